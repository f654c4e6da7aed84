#pragma once
// The game's rules for naming Sim animations: which animation list fits a Sim's age, the kind
// that a name carries in parentheses, and the age letters of an interaction's prefix.

#include <cstdint>
#include <string>
#include <string_view>

namespace ts2::content {

// Kinds of an animation name, from its parenthesised suffix.
enum AnimationKind : int {
    kAnimationUnknownKind = 0,
    kAnimationPlain = 1,
    kAnimationAnimation = 2,
    kAnimationCarry = 3,
    kAnimationIdle = 4,
    kAnimationGesture = 5,
    kAnimationReaction = 6,
    kAnimationFacial = 7,
    kAnimationFacialIdle = 8,
    kAnimationReceptivity = 9,
};

// List 129 (ages 19 to 50) replaced by the list for the age; any other list unchanged.
std::uint8_t animationAgeCode(std::uint8_t list, std::int16_t age);
// The age that stands for one of the game's age flags.
std::int16_t animationAgeFromFlags(int flag);
int animationKindOf(std::string_view name);
// The name without its parenthesised kind, blanks trimmed.
std::string animationBaseName(std::string_view name);
// The overlay list that replaces list 134 for an overlay kind and an age.
int overlayAnimationId(std::int16_t kind, std::int16_t age);
// "a2c-" for an adult and a child.
std::string agePairPrefix(std::int16_t a, std::int16_t b);

} // namespace ts2::content

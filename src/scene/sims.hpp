#pragma once
// A Sim's body as the lot scene asks for it: the look of a character file and the posable actor
// made from it. Until the Sim bodies are built from the character files, every Sim looks like a
// default adult and its actor is one box on a one-bone skeleton; the animation and slot
// look-ups answer empty.

#include "scene/builder.hpp"
#include "scene/rig.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ts2::scene {

inline constexpr std::uint32_t kAdultAge = 8;

struct SimLook {
    std::uint32_t outfit = 0;
    std::uint32_t age = 0;
    std::uint32_t gender = 0;
    std::uint32_t species = 1;
    std::string skinColor;
    std::string skeleton;
    float stretch = 1.0f;
    std::vector<std::string> notes;
};

// The skeletons made for actors, by skeleton name, shared by the actors of one scene build.
struct RigCache {
    std::map<std::string, std::shared_ptr<const Rig>> rigs;
};

// The look of the character file in its default outfit.
SimLook characterSimLook(Assets& assets, const std::filesystem::path& characterFile);
// The Sim's listed idle animation and its neutral pose; empty when missing.
std::string listedAnimation(Assets& assets, std::uint32_t age, std::uint32_t species);
std::string neutralPoseAnimation(Assets& assets, std::uint32_t age, std::uint32_t species);
// The names of the character's container slots (selector 0) or of its other slots (1).
std::vector<std::string> simSlots(Assets& assets, const std::filesystem::path& characterFile, int selector);
// The name of container slot `slot`; empty past the end.
std::string simSlotName(Assets& assets, const std::filesystem::path& characterFile, std::int32_t slot);
// Adds the actor's part meshes and instances to the scene and gives the actor posed at time 0;
// `bones` receives the posed bone transforms in bone order.
Actor makeActor(SceneBuilder& builder, RigCache& rigs, const SimLook& look, const Transform& placement, int level,
                const std::string& name, const std::string& animation, std::vector<Transform>& bones);

} // namespace ts2::scene

#pragma once
// Names of the game's walk, step and turn clips by age, gender and motion, and the Sim's list of
// locomotion clips built from its walk style. Only walkStyleClips and styleEntryClips look clips up.

#include "sim/walk/walk_plan.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::sim {

struct WalkStyle;

struct StepClipNames {
    std::string name;
    std::string shortName;
    bool mirrored = false;
    float angle = 0;
    std::string nameR;
    std::string shortNameR;
};

struct TurnClipName {
    std::string name;
    bool mirrored = false;
    float angle = 0;
};

std::string walkName(int age, int gender);
std::string walkShortName(int age, int gender);
std::string walkVariantName(int age, int gender, int variant, bool shortClip);
std::string stepInPlaceName(int age);
// The walk pose of a Sim with no walk style.
std::string walkPoseName(int age);
// The walk pose of a Sim: the first walk-pose clip of its style, or the plain name without one.
std::string walkPoseName(const WalkStyle* style, int age, int gender, const ClipLookup& lookup, int species);
std::string adultClipName(std::string_view name);

std::optional<TurnClipName> turnInPlaceName(float from, float to, int age);
std::optional<StepClipNames> stepClipNames(float angle, int age);
std::optional<StepClipNames> turnAndClipNames(std::string_view word, float from, float to, int age);
std::optional<StepClipNames> goClipNames(float from, float to, int age);
std::optional<StepClipNames> stopClipNames(float from, float to, int age);

std::vector<LocoClip> walkStyleClips(const WalkStyle& style, int age, int gender, const ClipLookup& lookup,
                                     int species);
bool styleEntryClips(std::string_view entry, std::string_view prefix, std::string_view genderWord,
                     std::string_view fallbackPrefix, const ClipLookup& lookup, std::vector<LocoClip>& out);
std::optional<LocoClip> firstClipOfKind(const std::vector<LocoClip>& clips, int kind);
std::optional<LocoClip> secondClipOfKind(const std::vector<LocoClip>& clips, int kind);
std::optional<TurnClipName> turnInPlaceFromStyle(const std::vector<LocoClip>& clips, float from, float to);
std::optional<StepClipNames> stepClipNamesFromStyle(const std::vector<LocoClip>& clips, int kind, float from, float to);

} // namespace ts2::sim

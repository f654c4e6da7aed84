#pragma once
// Walk planning of a Sim: its route turned into a walk path and a walk plan of its own clips
// (by age, gender, walk style and walk variant), with the turns before and after the walk and
// the walk distances at which the route's passages fire.

#include "sim/walk/walk_clip_names.hpp"
#include "sim/walk/walking.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ts2::sim {

// When a walk continues the Sim's last one, the time it starts at, and whether it continues.
std::pair<double, bool> continuedWalkStart(const SimObject& sim, const Walking& walking, double now);

} // namespace ts2::sim

namespace ts2::sim::vm_detail {

class Execution;

// A clip by name through the World's look-up; an elder's unknown clip is tried as the adult's.
std::optional<LocoClip> findClip(Execution& exec, const std::string& name);
// The Sim's walk style; loads the World's default styles on first use.
const WalkStyle* walkStyle(Execution& exec, const SimObject& sim);
std::vector<LocoClip> styleClipsOf(Execution& exec, const SimObject& sim);

// The names of a Sim's step and turn clips: from its walk style when it has one, else by age.
struct WalkClipChooser {
    std::vector<LocoClip> styleClips;
    int age = 0;

    std::optional<StepClipNames> step(float angle) const;
    std::optional<StepClipNames> turnAndGo(float from, float to) const;
    std::optional<StepClipNames> turnAndStop(float from, float to) const;
};

// The clips found for a choice, picked by angle and step phase.
std::optional<LocoBlend> stepClipOf(Execution& exec, const std::optional<StepClipNames>& names, float phase);
// A choice's short clip (else its long one) with the long one as the blend partner.
std::optional<LocoBlend> pickStopClip(Execution& exec, const std::optional<StepClipNames>& names);

void planWalkFor(Execution& exec, const SimObject& sim, Walking& walking);

} // namespace ts2::sim::vm_detail

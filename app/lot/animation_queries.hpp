#pragma once
// The simulation's questions about animations, answered from the scene's animation cache: their
// lengths, whether they carry, the locomotion clips of walks, the time of an animation's first
// event of kind 0, its events and the turn of its root at a clip time.

#include "formats/anim.hpp"
#include "sim/vm/animation_events.hpp"
#include "sim/walk/walk_plan.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene {
class AnimationCache;
class Assets;
} // namespace ts2::scene
namespace ts2::sim {
class World;
}

namespace app {

// Each clip's events, read once: its numbered events, then its named ones, stably by time.
using AnimationEventCache = std::map<std::string, std::vector<ts2::sim::AnimationEvent>>;

// The clip as walking sees it: the header's first five figures (distance, phase, velocity,
// speed, turn), each 0 when not finite, and the animation's locomotion kind.
ts2::sim::LocoClip locoClipOf(const std::string& name, const ts2::anim::Animation& animation);

// The events of a clip, read on the first question and kept in `events`.
const std::vector<ts2::sim::AnimationEvent>& clipEvents(ts2::scene::AnimationCache& cache, AnimationEventCache& events,
                                                        const std::string& name);

// The turn of the clip's root (its "root_rot" rotation channel of more than one key) at a clip
// time, in radians; 0 without such a channel, none without the animation.
std::optional<float> rootTurn(ts2::scene::AnimationCache& cache, const std::string& name, float time);

// Installs every animation question in the World over the cache and the event cache, which must
// outlive the World's use of them.
void installAnimationQueries(ts2::sim::World& world, ts2::scene::AnimationCache& cache, AnimationEventCache& events);
// The same over a cache of its own over the assets, kept alive by the questions.
void installAnimationQueries(ts2::sim::World& world, ts2::scene::Assets& assets);

} // namespace app

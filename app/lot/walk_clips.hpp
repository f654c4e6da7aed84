#pragma once
// The World's walking callbacks from the scene's animations: locomotion clips by name and
// animation lengths, each animation loaded once.

#include "formats/anim.hpp"
#include "sim/walk/walk_plan.hpp"

#include <string>

namespace ts2::scene {
class Assets;
}
namespace ts2::sim {
class World;
}

namespace app {

// The clip as walking sees it: the header's first five figures (distance, phase, velocity,
// speed, turn), each 0 when not finite, and the animation's locomotion kind.
ts2::sim::LocoClip locoClipOf(const std::string& name, const ts2::anim::Animation& animation);

// Sets the World's clip look-up and animation length from one animation cache over the assets.
void installWalkClips(ts2::sim::World& world, ts2::scene::Assets& assets);

} // namespace app

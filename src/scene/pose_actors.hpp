#pragma once
// Posing a scene's actors for one scene time. Sims have no bodies yet, so no actor is posed: the
// pose is emptied of the previous frame's matrices and placements and keeps only its caches.

#include "scene/rig.hpp"

namespace ts2::scene {

struct Scene;

void poseActors(const Scene& scene, double seconds, ScenePose& pose);

} // namespace ts2::scene

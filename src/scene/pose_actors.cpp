#include "scene/pose_actors.hpp"

#include "scene/scene.hpp"

namespace ts2::scene {

void poseActors(const Scene& scene, double seconds, ScenePose& pose) {
    (void)scene;
    (void)seconds;
    pose.skins.clear();
    pose.placements.clear();
    pose.simBones.clear();
    pose.morphWeights.clear();
    pose.morphMeshes.clear();
    pose.eyeParams.clear();
}

} // namespace ts2::scene

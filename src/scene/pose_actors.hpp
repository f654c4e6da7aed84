#pragma once
// Posing every actor of a scene for one scene time into the pose its caller keeps from frame to
// frame: object actors from their clips, then Sims (carriers before what they carry) from their
// clips or base clip, their skinning matrices, morph weights and eye parameters, the placements
// of carried Sims and of everything attached to a bone, objects carried by objects included.
// Never throws; what can't be used is left out. Per-thread scratch: several threads may pose
// different scenes at once.

#include "scene/rig.hpp"

#include <span>

namespace ts2::scene {

struct Scene;

void poseActors(const Scene& scene, double seconds, ScenePose& pose);

// The morph weights and eye parameters one pass makes, which replace the pose's at its end.
struct MorphTables {
    std::unordered_map<std::uint64_t, std::vector<float>> morphWeights;
    std::unordered_map<std::uint64_t, std::int32_t> morphMeshes;
    std::unordered_map<std::uint64_t, std::array<float, 4>> eyeParams;
};

// The morph weights and eye parameters of one part instance (mesh `meshIndex` of the scene) from
// the previous pass, the actor's requests and the current layers. `previous` is read and its
// weights are moved from.
void instanceMorphs(MorphTables& tables, ScenePose& previous, const Scene& scene, std::uint64_t instance,
                    std::int32_t meshIndex, std::span<const LayeredClip> layers, std::span<const MorphWeight> requests);

} // namespace ts2::scene

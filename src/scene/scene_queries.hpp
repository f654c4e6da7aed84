#pragma once
// The simulation's questions about the drawn world: where a target is (an object, a slot, a bone
// of a character, a point on a body) and what a segment between two targets crosses.

#include "scene/picking.hpp"
#include "scene/scene.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ts2::scene {

struct TargetSpec {
    std::int32_t id = 0;
    std::int32_t mode = 0; // 0 the object, 1 an actor's bone (second list), 3 a slot or a bone (first list)
    std::size_t index = 0;
    Transform offset;
    bool hasOffset = false;
};

struct SegmentHit {
    std::uint8_t kind = 0; // 0 an object, 1 a floor, ceiling or water, 2 a wall
    std::int32_t id = 0;
    float t = 0;
};

struct SegmentTrace {
    std::vector<SegmentHit> hits;
    bool failed = false;
    bool notFound = false;
};

// The inverse of a general affine transform; none when it is singular.
std::optional<Transform> affineInverse(const Transform& t);

class SceneQueries {
public:
    explicit SceneQueries(const Scene& scene) : scene(scene) {}

    const Scene& scene;
    std::vector<std::vector<PickBounds>> partBoxes;
    // Each instance's last placement and its inverse: most of a lot stands still between traces,
    // and inverting every placement for every ray was most of a trace's time.
    struct KeptInverse {
        Transform of;
        std::int32_t mesh = -1;
        std::optional<Transform> inverse;
        bool made = false;
        // The world box around the mesh's unskinned parts, a little widened, that a ray must reach
        // before its parts are tried; not kept for a mesh with skinned parts.
        bool boxed = false;
        std::array<float, 3> min{0, 0, 0}, max{0, 0, 0};
    };
    std::vector<KeptInverse> inverses;
    std::vector<std::int64_t> actorOfInstance; // the actor id of each instance, -1 for none

    const KeptInverse& inverseOf(std::size_t instance, const Transform& placement);

    const Mesh* meshOfInstance(std::size_t instance) const;
    const PickBounds& partBounds(std::size_t mesh, std::size_t part);
    std::optional<Transform> placementOf(const TargetSpec& target, const ScenePose& pose, bool& failed, bool& notFound,
                                         bool allowBones);
    SegmentTrace traceSegment(const TargetSpec& from, const std::optional<TargetSpec>& to, const ScenePose& pose,
                              const std::vector<std::uint8_t>& shown);
};

} // namespace ts2::scene

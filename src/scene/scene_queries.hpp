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

    const Mesh* meshOfInstance(std::size_t instance) const;
    const PickBounds& partBounds(std::size_t mesh, std::size_t part);
    std::optional<Transform> placementOf(const TargetSpec& target, const ScenePose& pose, bool& failed, bool& notFound,
                                         bool allowBones);
    SegmentTrace traceSegment(const TargetSpec& from, const std::optional<TargetSpec>& to, const ScenePose& pose,
                              const std::vector<std::uint8_t>& shown);
};

} // namespace ts2::scene

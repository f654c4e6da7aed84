#pragma once
// Route data of an object model: how far it reaches on the ground, its named bones at rest and
// its node tree, and where a bone sits under the object's current bone poses.

#include "formats/scenegraph.hpp"
#include "sim/route/route_hooks.hpp"
#include "sim/route/route_world.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ts2::sim {

// One node of a model's resource-node tree, in walk order; a parent comes before its child.
struct ModelNode {
    std::string name; // lower case, empty without a name
    std::int32_t parent = -1;
    std::array<float, 3> translation{};
    std::array<float, 4> rotation{0, 0, 0, 1}; // quaternion x, y, z, w
};

struct RouteModel {
    std::optional<scenegraph::DataValue> footprint;
    std::optional<RouteRect> bounds;
    std::map<std::string, ModelBone> bones; // lower-case name to rest placement
    std::vector<ModelNode> nodes;
};

// Where the lot simulation asks for fences and route models; `model` never answers null and its
// answers stay valid as long as the sources live.
struct RouteSources {
    FenceBlocks fenceBlocks;
    FencePostBounds fencePostBounds;
    ModelOf model;
};

// The current pose of one bone of an animated object.
struct BonePose {
    std::string name;
    std::array<float, 3> translation{};
    std::array<float, 4> rotation{0, 0, 0, 1};
};

// Where a named bone of the model sits: at rest without poses, else composed down the bone's
// chain with the poses that name its nodes. None for an unknown bone or a result that is not
// finite.
std::optional<ModelBone> boneOfModel(const RouteModel& model, const std::string& bone, std::span<const BonePose> poses);

} // namespace ts2::sim

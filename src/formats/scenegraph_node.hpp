#pragma once
// Resource nodes ("cResourceNode", the game's "_cres" resources): the root of a
// model, a small tree of transforms (bones), shape and light references,
// viewers (cameras and mirror planes) and data lists. Each block is found by a
// search for its id, so blocks of unknown kinds are passed over.

#include "formats/scenegraph.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ts2::scenegraph {

inline constexpr std::uint32_t kResourceNodeBlockId = 0xE519C933;
inline constexpr std::uint32_t kTransformNodeBlockId = 0x65246462;
inline constexpr std::uint32_t kShapeRefNodeBlockId = 0x65245517;
inline constexpr std::uint32_t kLightRefNodeBlockId = 0x253D2018;
inline constexpr std::uint32_t kViewerRefNodeBlockId = 0xDCA76DBB;
inline constexpr std::uint32_t kViewerRefNodeRecursiveBlockId = 0x0C152B8E;
inline constexpr std::uint32_t kBoneDataBlockId = 0xE9075BC5;

enum class NodeKind : std::uint32_t {
    other = 0,
    root = 1,
    transform = 2,
    shapeReference = 3,
    lightReference = 4,
    innerResourceNode = 5,
    dataList = 6,
    viewer = 7,
};

struct NodeCamera {
    float fieldOfView = 0; // radians
    float near = 0;
    float far = 0;
};

struct NodePlane {
    std::uint32_t value = 0;
    float a = 0, b = 0, c = 0, d = 0; // (a, b, c) of unit length
};

struct SceneNode {
    NodeKind kind = NodeKind::other;
    std::string name;
    std::vector<std::uint32_t> children;
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::int32_t boneIndex = -1;
    std::vector<std::uint32_t> shapeLinks;
    std::vector<std::uint32_t> extensions;
    std::optional<std::array<std::uint32_t, 8>> boneData;
    std::shared_ptr<const DataValue> dataList;
    std::optional<NodeCamera> camera;
    std::optional<NodePlane> plane;
};

struct ResourceNode {
    Header header;
    std::vector<SceneNode> nodes;
};

ResourceNode readResourceNode(std::span<const std::byte> bytes);
void readTransformNode(BinaryReader& r, SceneNode& node);
std::optional<NodePlane> readViewerPlane(BinaryReader& r);

} // namespace ts2::scenegraph

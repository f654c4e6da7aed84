#pragma once
// A lot's wall graph ("cWallGraph"): points on the lot and the straight walls between them.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ts2::lotrecords {

inline constexpr std::uint32_t kWallGraphType = 0x0A284D0B;

struct WallGraph {
    struct Node {
        std::uint32_t id = 0;
        float x = 0;
        float y = 0;
        std::int32_t level = 0;
    };
    struct Wall {
        std::int32_t id = 0;
        std::uint32_t nodeA = 0;
        std::int32_t valueA = 0;
        std::uint32_t nodeB = 0;
        std::int32_t valueB = 0;
    };

    std::uint32_t typeId = 0;
    std::uint32_t version = 0;
    std::string className;
    std::array<std::int32_t, 2> firstWords{0, 0};
    std::int32_t lowestLevel = 0; // floor number of the lowest level; negative with basements
    std::int32_t tilesX = 0;
    std::int32_t tilesY = 0;
    std::int32_t levelCount = 0;
    std::array<std::int32_t, 2> lastWords{0, 0}; // next free node id, next free wall id
    std::vector<Node> nodes;
    std::vector<std::int32_t> values; // room numbers named by the walls' sides
    std::vector<Wall> walls;

    // The first node with this id, or null.
    const Node* node(int id) const;
    // Removes the levels below floor 0: their nodes and every wall touching one of them.
    void dropBasementLevels();
};

WallGraph readWallGraph(std::span<const std::byte> bytes);
std::vector<std::byte> writeWallGraph(const WallGraph& graph);

// Node id to node; points into the graph's nodes and is valid while they are unchanged.
using WallNodeIndex = std::unordered_map<std::uint32_t, const WallGraph::Node*>;
WallNodeIndex indexWallNodes(const WallGraph& graph);
const WallGraph::Node* findWallNode(const WallNodeIndex& index, int id);

// A wall's place independent of the order of its ends: the larger end point, the smaller
// one (coordinates doubled and rounded) and the level of its first node.
struct WallKey {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::int32_t level = 0;
    friend bool operator==(const WallKey&, const WallKey&) = default;
    friend auto operator<=>(const WallKey&, const WallKey&) = default;
};

std::optional<WallKey> wallKey(const WallGraph::Wall& wall, const WallNodeIndex& index);

} // namespace ts2::lotrecords

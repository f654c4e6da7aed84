#pragma once
// Which tile edges of the lot carry a wall or a fence, for the placement tests of objects
// that must stand against a wall, keep a side free of walls or not reach across one.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace ts2::content {
struct Lot;
}

namespace ts2::sim {

struct WallEdgeGrid {
    std::array<std::int32_t, 2> origin{}; // i, j of the first cell
    std::array<std::int32_t, 3> sizes{};  // sizeI, sizeJ, levels
    std::int32_t lowestLevel = 0;
    std::vector<std::uint8_t> allEdges;
    std::vector<std::uint8_t> layeredEdges;
    std::vector<std::uint8_t> lowValueEdges;
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::uint8_t>, std::uint32_t> fences;

    using FenceTest = std::function<bool(std::uint32_t guid)>;

    static WallEdgeGrid fromLot(const content::Lot& lot);
    void markEdge(int level, int i, int j, std::uint8_t bit, bool layered, bool lowValue, std::uint32_t fence);
    std::uint8_t edgesAt(const std::vector<std::uint8_t>& grid, int level, int i, int j) const;
    // The first wall strictly inside a rectangle (i0, j0, i1, j1).
    std::optional<std::pair<float, float>> wallInside(std::array<float, 4> rect, int level, bool wallsOnly) const;
    // Why a tile fails an object's wall-adjacency word, with the edge's point.
    std::optional<std::pair<std::int16_t, std::pair<float, float>>> adjacencyRefusal(std::uint16_t word, int i, int j,
                                                                                     int level, std::int16_t rotation,
                                                                                     bool paired, bool wallsOnly,
                                                                                     const FenceTest& fenceTest) const;

private:
    std::optional<std::size_t> cell(int level, int i, int j) const;
};

// The tile edges (i and j of end A, i and j of end B) an adjacency mask names, turned by a rotation.
std::vector<std::array<int, 4>> adjacentEdges(std::uint16_t mask, int i, int j, std::int16_t rotation);

} // namespace ts2::sim

/*
 * Turns the walls of a lot into per-tile edge bits and answers placement questions from them.
 * fromLot walks the wall graph once and marks each unit of wall through markEdge in up to three
 * parallel byte grids: all edges, those with a wall layer entry, and those whose entry is at most
 * 0xFFFF. Larger entries are also kept by edge in the fence map. adjacencyRefusal then checks a
 * tile's edges against a requirement word, and wallInside looks for an edge within a rectangle.
 * Both read through cell, so a tile outside the grid counts as having no edges.
 */
#include "sim/route/wall_edge_grid.hpp"

#include "content/lot.hpp"
#include "sim/route/lot_axes.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ts2::sim {

namespace {

// One edge of a tile: the word bit that requires it, the bit about its being free, and its two
// corners as direction numbers. The first four entries are sides and the last two diagonals, an
// order adjacencyRefusal relies on.
struct TileEdge {
    std::uint16_t need;
    std::uint16_t free;
    int a;
    int b;
};
constexpr TileEdge kTileEdges[6] = {{1, 0x100, 3, 1}, {2, 0x200, 1, 7},   {4, 0x400, 7, 5},
                                    {8, 0x800, 5, 3}, {0x10, 0x20, 7, 3}, {0x40, 0x80, 1, 5}};

// The corner (di, dj) of a tile by direction number; even numbers give (0, 0).
std::pair<int, int> cornerOf(int direction) {
    // Direction 3 is the real (0, 0) corner and takes the default; turning keeps odd numbers odd,
    // so the table's corners never reach it as even ones.
    switch (direction & 7) {
    case 1: return {0, 1};
    case 5: return {1, 0};
    case 7: return {1, 1};
    default: return {0, 0};
    }
}

// Rotation 2 leaves a direction as it is, and rotation 0 turns it back by two: 3 becomes 1, and 1
// becomes 7. An odd rotation drops to the even step toward zero, and the second remainder keeps
// negative sums within 0 to 7.
int turned(int direction, std::int16_t rotation) {
    const int r = (rotation / 2) * 2;
    return (((direction + r - 2) % 8) + 8) % 8;
}

} // namespace

// Lists the end corners of the edges whose need bit is set, ignoring the free bits. Mask 1 at tile
// (5, 7) with rotation 2 gives {5, 7, 5, 8}.
std::vector<std::array<int, 4>> adjacentEdges(std::uint16_t mask, int i, int j, std::int16_t rotation) {
    std::vector<std::array<int, 4>> edges;
    for (const auto& edge : kTileEdges) {
        if (!(mask & edge.need)) continue;
        const auto [ai, aj] = cornerOf(turned(edge.a, rotation));
        const auto [bi, bj] = cornerOf(turned(edge.b, rotation));
        edges.push_back({i + ai, j + aj, i + bi, j + bj});
    }
    return edges;
}

WallEdgeGrid WallEdgeGrid::fromLot(const content::Lot& lot) {
    WallEdgeGrid grid;
    if (!lot.wallGraph) return grid;
    const auto& graph = *lot.wallGraph;
    const int sizeI = graphRows(graph);
    const int sizeJ = graphColumns(graph);
    // Out-of-range sizes give the same empty grid as a lot without walls; cell recognises it by
    // its empty edge list. The limits also bound the three allocations below.
    if (sizeI < 1 || sizeI > 256 || sizeJ < 1 || sizeJ > 256 || graph.levelCount < 1 || graph.levelCount > 16)
        return grid;
    if (lot.worldBounds) grid.origin = {lot.worldBounds->minX, lot.worldBounds->minY};
    grid.sizes = {sizeI, sizeJ, graph.levelCount};
    grid.lowestLevel = graph.lowestLevel;
    const auto cells = static_cast<std::size_t>(sizeI) * sizeJ * graph.levelCount;
    grid.allEdges.assign(cells, 0);
    grid.layeredEdges.assign(cells, 0);
    grid.lowValueEdges.assign(cells, 0);

    std::map<std::int32_t, std::uint32_t> layer;
    // A negative type becomes a large unsigned value and so lands above 0xFFFF; for a repeated
    // wall id the last entry wins.
    for (const auto& entry : lot.wallLayer) layer[entry.wallId] = static_cast<std::uint32_t>(entry.type);
    std::unordered_map<std::uint32_t, const lotrecords::WallGraph::Node*> nodes;
    for (const auto& node : graph.nodes) nodes[node.id] = &node;
    // Also false for a value that is not a number, so the rounding to int below always gets a
    // small finite value.
    const auto usable = [](float v) { return v >= -256 && v <= 512; };
    for (const auto& wall : graph.walls) {
        const auto a = nodes.find(wall.nodeA);
        const auto b = nodes.find(wall.nodeB);
        if (a == nodes.end() || b == nodes.end() || a->second->level != b->second->level) continue;
        const float i0 = nodeY(*a->second), j0 = nodeX(*a->second);
        const float i1 = nodeY(*b->second), j1 = nodeX(*b->second);
        if (!usable(i0) || !usable(j0) || !usable(i1) || !usable(j1)) continue;
        const int I = static_cast<int>(std::lround(std::min(i0, i1)));
        const int J = static_cast<int>(std::lround(std::min(j0, j1)));
        const float di = i1 - i0;
        const float dj = j1 - j0;
        const int dI = static_cast<int>(std::lround(std::fabs(di)));
        const int dJ = static_cast<int>(std::lround(std::fabs(dj)));
        const auto found = layer.find(wall.id);
        const bool layered = found != layer.end();
        const bool lowValue = layered && found->second <= 0xFFFF;
        // Zero can stand for no fence, because a value kept here is above 0xFFFF.
        const std::uint32_t fence = layered && !lowValue ? found->second : 0;
        const int level = a->second->level;
        // Bit 2 is a tile's side at its low j, bit 1 its side at its low i; the high sides belong
        // to the next tiles, so each edge is stored once. A wall that rounds to zero length marks
        // nothing, and neither does a slope other than straight or 45 degrees.
        if (dJ == 0) {
            for (int k = 0; k < dI; ++k) grid.markEdge(level, I + k, J, 2, layered, lowValue, fence);
        } else if (dI == 0) {
            for (int k = 0; k < dJ; ++k) grid.markEdge(level, I, J + k, 1, layered, lowValue, fence);
        } else if (dI == dJ) {
            for (int k = 0; k < dI; ++k) {
                // Bit 4 joins a tile's (0, 0) and (1, 1) corners, bit 8 the other two. A wall from
                // (2, 5) to (4, 3) has I = 2, J = 3 and opposite signs, so it marks bit 8 on (2,
                // 4) and then (3, 3).
                if (di * dj > 0) grid.markEdge(level, I + k, J + k, 4, layered, lowValue, fence);
                else grid.markEdge(level, I + k, J + dJ - 1 - k, 8, layered, lowValue, fence);
            }
        }
    }
    return grid;
}

std::optional<std::size_t> WallEdgeGrid::cell(int level, int i, int j) const {
    if (allEdges.empty()) return std::nullopt;
    const int l = level - lowestLevel;
    const int ci = i - origin[0];
    const int cj = j - origin[1];
    if (l < 0 || l >= sizes[2] || ci < 0 || ci >= sizes[0] || cj < 0 || cj >= sizes[1]) return std::nullopt;
    // Level, then i, then j: with sizes {4, 5, 2} and origin 0, tile (2, 3) one level above the
    // lowest is (1 * 4 + 2) * 5 + 3 = 33.
    return (static_cast<std::size_t>(l) * sizes[0] + ci) * sizes[1] + cj;
}

void WallEdgeGrid::markEdge(int level, int i, int j, std::uint8_t bit, bool layered, bool lowValue,
                            std::uint32_t fence) {
    const auto at = cell(level, i, j);
    if (!at) return;
    allEdges[*at] |= bit;
    if (layered) layeredEdges[*at] |= bit;
    if (lowValue) lowValueEdges[*at] |= bit;
    // The byte grids gather bits from overlapping walls, while the fence map keeps just the last
    // fence. Its key uses lot coordinates, not ones relative to the origin.
    if (fence) fences[{level, i, j, bit}] = fence;
}

std::uint8_t WallEdgeGrid::edgesAt(const std::vector<std::uint8_t>& grid, int level, int i, int j) const {
    const auto at = cell(level, i, j);
    return at && *at < grid.size() ? grid[*at] : 0;
}

std::optional<std::pair<std::int16_t, std::pair<float, float>>>
WallEdgeGrid::adjacencyRefusal(std::uint16_t word, int i, int j, int level, std::int16_t rotation, bool paired,
                               bool wallsOnly, const FenceTest& fenceTest) const {
    // The first edge in table order that breaks the word decides the refusal code and the point,
    // which is the middle of that edge. Walls without a layer entry play no part here.
    if (word == 0) return std::nullopt;
    const bool fenceMode = (word & 0x1000) != 0;
    const bool ownDiagonal = (edgesAt(layeredEdges, level, i, j) & 0xC) != 0;
    for (std::size_t n = 0; n < 6; ++n) {
        const auto& entry = kTileEdges[n];
        const auto [aI, aJ] = cornerOf(turned(entry.a, rotation));
        const auto [bI, bJ] = cornerOf(turned(entry.b, rotation));
        int ci = i;
        int cj = j;
        std::uint8_t bit = 0;
        // Finds the tile and bit that store the turned edge. Corners (1, 0) and (1, 1) share i, so
        // that edge is bit 1 of tile i + 1; a diagonal stays in its own tile.
        if (aI == bI) {
            ci = i + aI;
            cj = j + std::min(aJ, bJ);
            bit = 1;
        } else if (aJ == bJ) {
            ci = i + std::min(aI, bI);
            cj = j + aJ;
            bit = 2;
        } else {
            bit = aI == aJ ? 4 : 8;
        }
        const std::pair<float, float> point{static_cast<float>(i) + static_cast<float>(aI + bI) / 2,
                                            static_cast<float>(j) + static_cast<float>(aJ + bJ) / 2};
        const bool layered = (edgesAt(layeredEdges, level, ci, cj) & bit) != 0;
        const bool lowValue = (edgesAt(lowValueEdges, level, ci, cj) & bit) != 0;
        bool present = lowValue;
        if (fenceMode) {
            const auto fence = fences.find({level, ci, cj, bit});
            // In fence mode an edge that also carries a low-value wall does not count, and without
            // a fence test no requirement can be met.
            present = layered && !lowValue && fence != fences.end() && fenceTest && fenceTest(fence->second);
        }
        const bool side = n < 4;
        const bool freeAsked = (word & entry.free) != 0;
        // The free bit works in opposite ways: on a side it demands that no edge be there, on a
        // diagonal it permits one. An unmentioned diagonal therefore refuses, and this comes
        // before the need test.
        if ((side ? freeAsked : !freeAsked) && (wallsOnly ? lowValue : layered))
            return std::pair{std::int16_t{8}, point};
        if ((word & entry.need) && !present) {
            const std::int16_t code = paired ? 1 : fenceMode ? 137 : ownDiagonal ? 59 : 7;
            return std::pair{code, point};
        }
    }
    return std::nullopt;
}

std::optional<std::pair<float, float>> WallEdgeGrid::wallInside(std::array<float, 4> rect, int level,
                                                                bool wallsOnly) const {
    if (allEdges.empty() || !(rect[0] < rect[2]) || !(rect[1] < rect[3])) return std::nullopt;
    if (level < lowestLevel || level >= lowestLevel + sizes[2]) return std::nullopt;
    const float lowI = static_cast<float>(origin[0]);
    const float lowJ = static_cast<float>(origin[1]);
    const float highI = static_cast<float>(origin[0] + sizes[0] - 1);
    const float highJ = static_cast<float>(origin[1] + sizes[1] - 1);
    // The shrink by 0.001 keeps walls on the rectangle's border out: 2 to 4 becomes 2.001 to
    // 3.999, tiles 2 and 3. The clamp keeps the indices on existing tiles.
    const float i0 = std::clamp(rect[0] + 0.001f, lowI, highI);
    const float j0 = std::clamp(rect[1] + 0.001f, lowJ, highJ);
    const float i1 = std::clamp(rect[2] - 0.001f, lowI, highI);
    const float j1 = std::clamp(rect[3] - 0.001f, lowJ, highJ);
    const int firstI = static_cast<int>(std::floor(i0));
    const int firstJ = static_cast<int>(std::floor(j0));
    const int lastI = static_cast<int>(std::floor(i1));
    const int lastJ = static_cast<int>(std::floor(j1));
    const auto upperHalf = [](float v) { return v - std::floor(v) >= 0.5f; };
    for (int i = firstI; i <= lastI; ++i) {
        for (int j = firstJ; j <= lastJ; ++j) {
            std::uint8_t tested = 4 | 8;
            // The low sides of the first row and column lie on or before the rectangle's start, so
            // only later tiles test them.
            if (i != firstI) tested |= 1;
            if (j != firstJ) tested |= 2;
            // A rectangle that covers just one quarter of a corner tile cannot cross the diagonal
            // that passes that quarter by. Starting at (2.5, 3.5), it takes only the high quarter
            // of tile (2, 3), so bit 8 is dropped there; the other three corners work alike.
            if (i == firstI && j == firstJ && upperHalf(i0) && upperHalf(j0)) tested &= ~8;
            if (i == lastI && j == lastJ && !upperHalf(i1) && !upperHalf(j1)) tested &= ~8;
            if (i == firstI && j == lastJ && upperHalf(i0) && !upperHalf(j1)) tested &= ~4;
            if (i == lastI && j == firstJ && !upperHalf(i1) && upperHalf(j0)) tested &= ~4;
            std::uint8_t edges = edgesAt(allEdges, level, i, j);
            // Drops edges whose only layer entries are above 0xFFFF but keeps walls with no entry,
            // unlike adjacencyRefusal, where wallsOnly counts low-value edges alone.
            if (wallsOnly)
                edges &= static_cast<std::uint8_t>(edgesAt(lowValueEdges, level, i, j) |
                                                   ~edgesAt(layeredEdges, level, i, j));
            const std::uint8_t hit = edges & tested;
            if (!hit) continue;
            // Gives the middle of the edge; a tile with several hits reports its low-i side first,
            // then its low-j side, then a diagonal.
            if (hit & 1) return std::pair{static_cast<float>(i), static_cast<float>(j) + 0.5f};
            if (hit & 2) return std::pair{static_cast<float>(i) + 0.5f, static_cast<float>(j)};
            return std::pair{static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f};
        }
    }
    return std::nullopt;
}

} // namespace ts2::sim

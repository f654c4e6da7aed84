#pragma once
// The simulation names a lot point (y, x): y is the row, x the column, and a real game lot's
// walls and saved rooms agree with that reading. The lot grids, wall nodes and bounds call
// their first coordinate x and their second y. Every call from the simulation into a lot grid,
// the lot's heights or its roofs goes through this one mapping, so the two namings never mix.

#include "content/lot_heights.hpp"
#include "formats/lot_grid.hpp"
#include "formats/wall_graph.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ts2::sim {

template <class T>
struct GridOrder {
    T first;  // the grids' first coordinate: the row y
    T second; // the grids' second coordinate: the column x
};

// A point (y, x) of the simulation in the grids' (first, second) order.
template <class T>
constexpr GridOrder<T> gridOrder(T y, T x) {
    return {y, x};
}

// Cell reads of a lot grid at the simulation's (level, y, x).
inline bool gridContains(const lotrecords::LevelGrid& grid, int level, int y, int x) {
    const auto at = gridOrder(y, x);
    return grid.contains(level, at.first, at.second);
}
inline std::span<const std::byte> gridCell(const lotrecords::LevelGrid& grid, int level, int y, int x) {
    const auto at = gridOrder(y, x);
    return grid.cell(level, at.first, at.second);
}
inline std::uint16_t gridU16(const lotrecords::LevelGrid& grid, int level, int y, int x, std::size_t k) {
    const auto at = gridOrder(y, x);
    return grid.u16At(level, at.first, at.second, k);
}
inline std::uint32_t gridU32(const lotrecords::LevelGrid& grid, int level, int y, int x, std::size_t k) {
    const auto at = gridOrder(y, x);
    return grid.u32At(level, at.first, at.second, k);
}
inline float gridFloat(const lotrecords::LevelGrid& grid, int level, int y, int x, std::size_t k) {
    const auto at = gridOrder(y, x);
    return grid.floatAt(level, at.first, at.second, k);
}
// Rows (y) and columns (x) of a grid.
inline std::uint32_t gridRows(const lotrecords::LevelGrid& grid) { return grid.sizeX; }
inline std::uint32_t gridColumns(const lotrecords::LevelGrid& grid) { return grid.sizeY; }

// The lot's heights at the simulation's corner (y, x) and at its point (y, x) between corners.
inline float cornerHeight(const content::Heights& heights, int level, int y, int x) {
    const auto at = gridOrder(y, x);
    return heights.at(level, at.first, at.second);
}
inline float groundHeightAt(const content::Heights& heights, int level, float y, float x) {
    const auto at = gridOrder(y, x);
    return heights.interpolated(level, at.first, at.second);
}

// A wall-graph node's row y and column x (stored as its first and second coordinate).
inline float nodeY(const lotrecords::WallGraph::Node& node) { return node.x; }
inline float nodeX(const lotrecords::WallGraph::Node& node) { return node.y; }
// The wall graph's rows (y) and columns (x).
inline std::int32_t graphRows(const lotrecords::WallGraph& graph) { return graph.tilesX; }
inline std::int32_t graphColumns(const lotrecords::WallGraph& graph) { return graph.tilesY; }

} // namespace ts2::sim

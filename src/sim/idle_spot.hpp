#pragma once
// Wall sides of the lot's tiles: per (level, x, y) a byte of the tile's segments that carry
// a wall.

#include <cstdint>
#include <map>
#include <tuple>

namespace ts2::sim {

// Bits of a tile's wall sides, corners written (x, y).
enum WallSide : std::uint8_t {
    wallLowY = 1,      // (x, y) to (x + 1, y)
    wallLowX = 2,      // (x, y) to (x, y + 1)
    wallHighY = 4,     // (x, y + 1) to (x + 1, y + 1)
    wallHighX = 8,     // (x + 1, y) to (x + 1, y + 1)
    wallDiagonalA = 16, // (x, y + 1) to (x + 1, y)
    wallDiagonalB = 32, // (x, y) to (x + 1, y + 1)
};

// (level, x, y) -> wall side bits; levels are wall-graph levels (an object's level - 1).
using WallSideMap = std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::uint8_t>;

} // namespace ts2::sim

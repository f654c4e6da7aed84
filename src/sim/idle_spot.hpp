#pragma once
// Wall sides of the lot's tiles: per (level, x, y) a byte of the tile's segments that carry
// a wall.

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

namespace ts2::content {
struct Lot;
}

namespace ts2::sim {

// Bits of a tile's wall sides, corners written (x, y).
enum WallSide : std::uint8_t {
    wallLowY = 1,       // (x, y) to (x + 1, y)
    wallLowX = 2,       // (x, y) to (x, y + 1)
    wallHighY = 4,      // (x, y + 1) to (x + 1, y + 1)
    wallHighX = 8,      // (x + 1, y) to (x + 1, y + 1)
    wallDiagonalA = 16, // (x, y + 1) to (x + 1, y)
    wallDiagonalB = 32, // (x, y) to (x + 1, y + 1)
};

// (level, x, y) -> wall side bits; levels are wall-graph levels (an object's level - 1).
using WallSideMap = std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, std::uint8_t>;

class World;
struct SimObject;

// A point of the wall-side tests, x the column and y the row.
struct SidePoint {
    float x = 0;
    float y = 0;
};

// Records one wall from (x0, y0) to (x1, y1) on a level.
void markWallSides(WallSideMap& map, int level, float x0, float y0, float x1, float y1);
// Every wall of the lot's wall graph; those the wall layer names; those whose layer value is
// a wall rather than a fence (at most 0xFFFF).
WallSideMap wallSidesOfGraph(const content::Lot& lot);
WallSideMap wallSidesOfLayer(const content::Lot& lot);
WallSideMap wallSidesOfWalls(const content::Lot& lot);
std::uint8_t wallSideFlags(const WallSideMap& map, int level, int x, int y);

// Segments ab and cd cross properly (end points on the other segment never count).
bool segmentsCross(SidePoint a, SidePoint b, SidePoint c, SidePoint d);
// The closed segments ab and cd meet.
bool segmentsTouch(SidePoint a, SidePoint b, SidePoint c, SidePoint d);
bool wallCrossed(const WallSideMap& map, int level, float x0, float y0, float x1, float y1);
bool wallTouched(const WallSideMap& map, int level, float x0, float y0, float x1, float y1);
// Distance from the point to the nearest wall side of its own tile; infinity without one.
float wallDistance(const WallSideMap& map, int level, float x, float y);
// The room at the wall ahead of an object (1.5 tiles along its direction), if a wall is there.
std::optional<int> roomAtFacingWall(const World& world, const SimObject& object);

} // namespace ts2::sim

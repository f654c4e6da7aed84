#pragma once
// The lot's rooms: a room id for each quarter of every tile of every level, one record per
// room, and the wall pieces with their planar outline. Points are (y, x): y the row and x
// the column of the lot grids.

#include "formats/lot_grid.hpp"
#include "formats/wall_graph.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace ts2::sim {

class World;
struct SimObject;

// Quarters of a tile by room quarter: 0 toward x - 1, 1 toward y + 1, 2 toward x + 1,
// 3 toward y - 1. The game's files number the same triangles by tile quarter = 3 - room quarter.
struct RoomMap {
    struct Room {
        std::int32_t id = 0;
        std::int32_t level = 0;
        std::int32_t quarterCount = 0;
        bool reachesLotEdge = false;
        std::array<std::int32_t, 2> layerRegion{-1, -1}; // majority room of layer 7, of layer 6
    };

    std::int32_t ySize = 0;
    std::int32_t xSize = 0;
    std::int32_t baseLevel = 0;
    std::int32_t levelCount = 0;
    // Element (((level - baseLevel) * xSize + x) * ySize + y) * 4 + room quarter; -1 no room.
    std::vector<std::int32_t> quarters;
    std::map<std::int32_t, Room> rooms;

    // The game's saved room grid (8-byte cells of four 16-bit room numbers in tile-quarter
    // order); baseLevel is the wall graph's level offset.
    static RoomMap fromSavedRooms(const lotrecords::LevelGrid& grid, int baseLevel);
    // The room of one quarter; -1 outside the map.
    int roomAt(int level, int y, int x, int quarter) const;
    // The room at a point of a level; -1 when the map is empty, the level is outside it, or
    // the point is negative, not below the sizes or not a number.
    int roomAtPoint(int level, float y, float x) const;
    const Room* room(int id) const;
    // The room left of the wall piece from p to q, on p's level; -1 when none.
    int roomLeftOfWall(const lotrecords::WallGraph::Node& p, const lotrecords::WallGraph::Node& q) const;
};

// The room quarter (0..3) of a point inside its tile, from the point's fractions.
int roomQuarterOf(double fy, double fx);

// Copies the object's place (x, y, level) and room (object data 29) to every object in its
// slots and, recursively, to theirs; nothing at depth 16 or more.
void copyPlaceToContents(World& world, const SimObject& object, int depth);

// One wall-graph node as a wall piece's end: (id, y, x, level).
struct WallNodePoint {
    std::int32_t id = 0;
    float y = 0;
    float x = 0;
    std::int32_t level = 0;
    friend bool operator==(const WallNodePoint&, const WallNodePoint&) = default;
};

// A wall piece between two wall-graph nodes with its wall-layer value.
struct WallPiece {
    WallNodePoint a;
    WallNodePoint b;
    std::uint32_t kind = 0;
    friend bool operator==(const WallPiece&, const WallPiece&) = default;
};

// A wall whose style is drawn floor to floor: its two nodes, found = 0 (and both nodes zero)
// when the wall or a node is missing from the wall graph.
struct WallSegment {
    WallNodePoint a;
    WallNodePoint b;
    std::uint8_t found = 0;
};

// The wall pieces as a planar graph: edges in twin pairs (2k, 2k + 1), each point's outgoing
// edges sorted by angle.
struct WallOutline {
    struct Point {
        float y = 0;
        float x = 0;
        std::int32_t level = 0;
        std::vector<std::size_t> edges;
    };
    struct Edge {
        std::size_t from = 0;
        std::size_t to = 0;
        std::uint32_t kind = 0;
        float angle = 0; // atan2(x(to) - x(from), y(to) - y(from))
    };
    std::vector<Point> points;
    std::vector<Edge> edges;
    // (y * 256 rounded, x * 256 rounded, level) -> point index.
    std::map<std::tuple<std::int64_t, std::int64_t, std::int32_t>, std::size_t> pointIndex;

    // Look-ups of the built outline (wall_outline.cpp).
    std::optional<std::size_t> pointAt(float y, float x, int level) const;
    std::optional<std::size_t> edgeFrom(std::size_t a, std::size_t b) const;
    // The edge after e around the face on e's left.
    std::size_t next(std::size_t e) const;
    // The wall nearest a point, (from, to) with the point on its left.
    std::optional<std::pair<std::size_t, std::size_t>> nearestEdge(const RoomMap& rooms, float y, float x,
                                                                   int level) const;
    // The pieces around the face left of a piece, starting with it.
    std::vector<WallPiece> faceLoop(const WallPiece& piece) const;
};

WallOutline buildWallOutline(const std::vector<WallPiece>& pieces);
bool wallPieceEndValid(const WallNodePoint& end);
// More than half of the walls around the room have a kind in the set.
bool roomFieldFromWalls(const WallOutline& outline, const RoomMap& rooms, int room,
                        const std::set<std::uint32_t>& kinds);

// The rooms of a wall graph: its walls rasterised into tile quarters, the quarters flood-filled
// into regions and each region named by the room numbers its walls give it (room_build.cpp).
RoomMap buildRoomMap(const lotrecords::WallGraph& graph);
// Sets layerRegion[index] of every room of `map` to the room of `layer` that most of its
// quarters lie in; nothing for an index of 2 or more.
void markLayerRegions(RoomMap& map, unsigned index, const RoomMap& layer);
// A straight or diagonal wall as unit pieces (y, x, y', x'); empty for any other wall.
std::vector<std::array<int, 4>> rasterizeWall(float y0, float x0, float y1, float x1);

} // namespace ts2::sim

#pragma once
// The lot's walls face by face: the wall map (whole-tile wall segments with level and type), and
// the wall runs, where every wall is cut into one-tile unit segments in both directions (one a
// face), chained along the faces of the rooms and cut into straight walls that know the room
// they face, their neighbours on the chain and the same face one level up and down.

#include "content/lot.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <vector>

namespace ts2::scene::walllight {

// A light pixel of a wall face: blue, green, red, alpha; read as one 32-bit number, 0xAARRGGBB.
struct Pixel {
    std::uint8_t b = 0, g = 0, r = 0, a = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

} // namespace ts2::scene::walllight

namespace ts2::scene::wallruns {

inline constexpr std::size_t kUnitSegmentLimit = 4096;
inline constexpr int kLevelLimit = 64;
inline constexpr int kTileLimit = 256;

struct MappedWall {
    std::int32_t level = 0;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // whole tiles
    std::int32_t type = 0;
    friend bool operator==(const MappedWall&, const MappedWall&) = default;
};

// One face of a unit segment, named by the tile on the face's side.
struct Key {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    // The tile's wall bit the face lies on: 1 low-y edge, 2 low-x edge, 4 high-y edge, 8 high-x
    // edge, 16 diagonal from (x+1, y) to (x, y+1), 32 diagonal from (x, y) to (x+1, y+1).
    std::int32_t side = 0;
    // 0 for edges; for diagonals the tile half the face looks into (1..4).
    std::int32_t half = 0;

    friend auto operator<=>(const Key&, const Key&) = default;
    // Bit q for each floor quarter q next to the face (0 low-x, 1 high-y, 2 high-x, 3 low-y).
    std::uint32_t quarters() const;
};

struct Segment {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // in the face's direction of travel
    std::array<walllight::Pixel, 12> light{};
    std::int64_t above = -1; // wall index in the low 32 bits, segment index in the high 32 bits
    std::int64_t below = -1;
    std::array<walllight::Pixel, 32> picture{};
};

struct Wall {
    std::vector<Segment> segments;
    std::int32_t level = 0;
    std::int16_t room = 0; // 0 outside
    std::uint8_t diagonal = 0;
    std::uint8_t marked = 0;
    std::int32_t previous = -1;
    std::int32_t next = -1;
    float angle = 0; // direction of travel of the first segment, radians
};

struct Runs {
    std::vector<Wall> walls;
    std::vector<std::vector<Key>> keys; // per wall, per segment
    bool complete = true;
};

using WallFilter = std::function<bool(std::int32_t type)>;
using RoomLookup = std::function<std::int16_t(std::int32_t level, float x, float y)>;
using FloorSolid = std::function<bool(std::int32_t level, const Key& key)>;

// The lot's walls whose nodes exist on one level, whose type is known and accepted by the filter
// (every type without one) and whose corners are whole tiles in 0..256, in wall-graph order.
std::vector<MappedWall> wallMap(const content::Lot& lot, const WallFilter& filter);
// Whether the floor under a face is solid, so that no light passes to the same face below.
FloorSolid floorSolidOf(const content::Lot& lot);
Runs buildRuns(const std::vector<MappedWall>& map, const RoomLookup& roomAt, const FloorSolid& floorSolid);

Key keyOf(std::int32_t level, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
// The point a face's room is looked up at: the tile centre moved a third towards the face.
std::array<float, 2> samplePoint(const Key& key);
std::int16_t roomOf(const Key& key, const RoomLookup& roomAt);

} // namespace ts2::scene::wallruns

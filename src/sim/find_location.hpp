#pragma once
// A free tile near a reference point for an object, and the facing it may take there: a square
// spiral (or a line) of tiles around a start tile, tested with the World's placement refusal.

#include <cstdint>
#include <utility>

namespace ts2::sim {

class World;
struct SimObject;

struct LocationRequest {
    std::int32_t x = 0; // 16.16 tiles
    std::int32_t y = 0;
    std::int32_t level = 1;
    std::int16_t facing = 0;       // the base facing of the mask
    std::uint8_t directions = 0;   // bit k allows facing (facing + k) & 7; 0 keeps the object's own
    bool avoidObjects = false;
    bool sameRoom = false;
    std::int32_t preferredDirection = -1;
    std::int32_t lineDirection = -1;
};

struct FoundLocation {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int16_t facing = 0;
    bool hasFacing = false;
    bool found = false;
};

FoundLocation findLocation(World& world, SimObject& object, const LocationRequest& request,
                           std::uint32_t& randomState);
// The offset after this one on the spiral that starts in that direction.
std::pair<int, int> nextSpiralPoint(int startDirection, std::pair<int, int> offset);

} // namespace ts2::sim

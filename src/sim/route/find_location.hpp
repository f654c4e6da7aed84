#pragma once
// The search for a free tile near a reference point where an object may be put, and the
// facing it may take there.

#include <cstdint>
#include <utility>

namespace ts2::sim {

class World;
struct SimObject;

struct LocationRequest {
    std::int32_t x = 0; // 16.16
    std::int32_t y = 0;
    int level = 1;
    std::int16_t facing = 0;
    std::uint8_t directions = 0; // facings relative to `facing`; 0 keeps the object's own
    bool avoidObjects = false;
    bool sameRoom = false;
    int preferredDirection = -1;
    int lineDirection = -1;
};

struct FoundLocation {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int16_t facing = 0;
    bool hasFacing = false;
    bool found = false;
};

FoundLocation findLocation(World& world, SimObject& object, const LocationRequest& request, std::uint32_t& randomState);
// The offset after `offset` on the square spiral that starts toward `startDirection`.
std::pair<int, int> nextSpiralPoint(int startDirection, std::pair<int, int> offset);

} // namespace ts2::sim

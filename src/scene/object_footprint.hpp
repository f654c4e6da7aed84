#pragma once
// Where an object stands: the centre of its footprint.

#include <array>
#include <cstdint>

namespace ts2::scene {

// The object's x, y; moved half a tile along its facing when its placement flags say it stands
// between two tiles (flag 0x10).
std::array<float, 2> footprintCentre(float x, float y, std::int16_t facing, std::int16_t placementFlags);

} // namespace ts2::scene

#pragma once
// Where an object stands: the centre of its footprint.

#include <array>
#include <cstdint>
#include <optional>

namespace ts2::content {
struct Lot;
struct LotObject;
} // namespace ts2::content

namespace ts2::scene {

// The object's x, y; moved half a tile along its facing when its placement flags say it stands
// between two tiles (the flag of value 4, as the lot heights' stand height reads it too).
std::array<float, 2> footprintCentre(float x, float y, std::int16_t facing, std::int16_t placementFlags);

// The height the lot stores for the object, when it was stored for where the object stands.
std::optional<float> storedObjectHeight(const content::Lot& lot, const content::LotObject& object);

} // namespace ts2::scene

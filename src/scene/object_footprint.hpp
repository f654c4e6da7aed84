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

// Where a lot-plane point lies in the lot's scene. An object's (x, y), as the simulation and its
// saved object record keep it, stands at scene-local (y, x): the scene lays the lot out in the
// order of its grids and wall-graph nodes, row first, so walls, floors and ground are drawn there,
// and the lot's scene records name the axes the same way.
constexpr std::array<float, 2> scenePointOf(float x, float y) { return {y, x}; }

// The scene point of a saved object's recorded place.
std::array<float, 2> scenePointOf(const content::LotObject& object);

// The object's scene point; moved half a tile along its facing when its placement flags say it stands
// between two tiles (the flag of value 4, as the lot heights' stand height reads it too).
std::array<float, 2> footprintCentre(float x, float y, std::int16_t facing, std::int16_t placementFlags);

// The height the lot stores for the object, when it was stored for where the object stands (the
// stored place is a scene point).
std::optional<float> storedObjectHeight(const content::Lot& lot, const content::LotObject& object);

} // namespace ts2::scene

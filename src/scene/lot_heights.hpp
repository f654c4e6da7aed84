#pragma once
// The scene's floor, stand and tile-floor heights over a lot's corner heights.

#include "content/lot_heights.hpp"

namespace ts2::content {
struct Lot;
}

namespace ts2::scene {

struct Scene;

using content::heightGridOf;
using content::Heights;
using content::kFloorGridKey;
using content::kHeightGridKey;
using content::kStoreyHeight;
using content::kWaterSurfaceArray;

// Gives the scene its floor, stand and tile-floor heights over a copy of the lot's heights,
// and its lowest and stored level indices.
void setLotHeights(Scene& scene, const content::Lot& lot);

} // namespace ts2::scene

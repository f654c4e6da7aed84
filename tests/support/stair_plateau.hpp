#pragma once
// A raised patch of lot ground for laying stairs down from it, shared by the stairs tool's tests
// and its benchmark.

#include "content/lot.hpp"
#include "content/stair_world.hpp"
#include "content/terrain_grids.hpp"

#include <cstring>

namespace ts2::test {

// Raises the ground corners x <= 3 by one tile's drop, 0.75, and x = 4 by half of it (the
// building rules keep heights within 28.125): a run from the top tile (2, y) towards +x goes down
// tiles 3 and 4, cutting the slope under its steps, and lands at the far edge of tile 3.
inline void raiseStairPlateau(content::Lot& lot) {
    const auto b = content::grids::editBounds(lot);
    auto* heights = content::grids::heightGrid(lot);
    if (heights == nullptr) return;
    for (int x = 0; x <= 4; ++x)
        for (int y = 0; y <= 10; ++y) {
            const auto c = content::stairCorner(b, {x, y, 0});
            const auto cell = content::grids::cellOf(lot, *heights, b, c.x, c.y, 0);
            const float h = x == 4 ? 0.375f : 0.75f;
            if (cell.size() >= 4) std::memcpy(cell.data(), &h, 4);
        }
}

} // namespace ts2::test

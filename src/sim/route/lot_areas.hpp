#pragma once
// The lot's roof areas with a shared copy of its floor heights: placement refuses a spot where a
// roof comes down too close above the floor.

#include "content/roof_shapes.hpp"
#include "formats/array3d.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ts2::content {
struct Lot;
}

namespace ts2::sim {

struct LotAreas {
    struct Area {
        std::int32_t level = 0; // the roof record's level
        std::int32_t kind = 0;  // the roof record's kind
        std::optional<content::RoofShape> shape;
    };
    std::vector<Area> areas;
    std::int32_t levelOffset = 0;
    std::shared_ptr<const array3d::Array3D> heights;

    static LotAreas fromLot(const content::Lot& lot);
    // Whether a roof over the point lies more than 0.1 and less than 3 above the level's floor.
    bool lowRoofAt(float y, float x, int level) const;
};

} // namespace ts2::sim

#include "scene/object_footprint.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ObjectFootprint, CentresBetweenTilesMoveAlongTheFacing) {
    const struct {
        std::int16_t facing, flags;
        float x, y;
    } cases[] = {{0, 0x04, 3.0f, 2.0f}, {2, 0x04, 2.5f, 1.5f}, {4, 0x04, 2.0f, 2.0f}, {6, 0x04, 2.5f, 2.5f},
                 {2, 0x2F, 2.5f, 1.5f}, {2, 0x10, 2.5f, 2.0f}, {2, 0x0B, 2.5f, 2.0f}};
    for (const auto& c : cases) {
        const auto [x, y] = ts2::scene::footprintCentre(2.5f, 2.0f, c.facing, c.flags);
        EXPECT_NEAR(x, c.x, 1e-6f) << c.facing << " " << c.flags;
        EXPECT_NEAR(y, c.y, 1e-6f) << c.facing << " " << c.flags;
    }
}

} // namespace

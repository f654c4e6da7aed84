#include "scene/object_footprint.hpp"

#include "content/lot.hpp"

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

// A saved object's lot-plane (x, y) stands at the scene's (y, x); the height the lot keeps for it
// was stored with its scene point, as a save writes it, and counts only there.
TEST(ObjectFootprint, SavedPlacesAndTheirStoredHeightsLieAtTheScenesSwappedPoint) {
    ts2::content::Lot lot;
    ts2::content::LotObject object;
    object.id = 3;
    object.record.reals1 = {2.5f, 7.5f, 0, 0};
    EXPECT_EQ(ts2::scene::scenePointOf(object), (std::array<float, 2>{7.5f, 2.5f}));
    const struct {
        float x, y;
        std::optional<float> height;
    } cases[] = {{7.5f, 2.5f, 1.25f}, {7.505f, 2.495f, 1.25f}, {2.5f, 7.5f, std::nullopt}, {7.5f, 2.52f, std::nullopt}};
    for (const auto& c : cases) {
        lot.objectPositions[3] = {c.x, c.y, 1.25f};
        EXPECT_EQ(ts2::scene::storedObjectHeight(lot, object), c.height) << c.x << " " << c.y;
    }
    EXPECT_EQ(ts2::scene::storedObjectHeight(ts2::content::Lot{}, object), std::nullopt);
}

// The stair world over a lot that is not square and does not start at 0: stair tiles swap the
// lot's axes, and their terrain corners add the bounds' origin.

#include "content/stair_world.hpp"
#include "terrain_fixture.hpp"

#include <gtest/gtest.h>

namespace ts2::content {
namespace {

using test::TerrainLot;

TEST(StairWorldBinding, StairTilesSwapTheAxesAndCornersAddTheOrigin) {
    TerrainLot t(6, 3, 0, 1, 2, 5); // x 2..7, y 5..7
    const WorldBounds b = *t.lot.worldBounds;
    EXPECT_EQ(stairCorner(b, {1, 3, 0}), (TerrainCorner{5, 6, 0}));
    EXPECT_EQ(stairCorner(b, {0, 0, 1}), (TerrainCorner{2, 5, 1}));

    StairWorld w;
    bindStairTerrain(w, *t.edit);
    t.setHeight(5, 6, 0, 1.25f);
    EXPECT_FLOAT_EQ(w.cornerHeight({1, 3, 0}), 1.25f);
    EXPECT_FLOAT_EQ(w.cornerHeight({3, 1, 0}), 0.0f);
    EXPECT_FLOAT_EQ(w.cornerHeight({3, 1, 1}), 3.0f);

    // Bounds take the stair x for the lot's y and the stair y for its x.
    EXPECT_TRUE(w.tileInBounds({5, 2, 0}));
    EXPECT_TRUE(w.tileInBounds({7, 7, 1}));
    EXPECT_FALSE(w.tileInBounds({4, 2, 0}));
    EXPECT_FALSE(w.tileInBounds({5, 8, 0}));
    EXPECT_FALSE(w.tileInBounds({5, 2, 2}));
    EXPECT_TRUE(w.cornerInBounds({8, 8, 0}));
    EXPECT_FALSE(w.cornerInBounds({9, 8, 0}));
    EXPECT_EQ(w.minLevel, 0);

    // The platform grid's cell (i, j) is the stair tile (j, i).
    t.setPlatform(2 + 1, 5 + 0, 1, 4);
    EXPECT_TRUE(w.platformTile({0, 1, 1}));
    EXPECT_TRUE(w.platformQuarter({0, 1, 1}, 8));
    EXPECT_FALSE(w.platformTile({1, 0, 1}));
    t.setPlatform(2 + 2, 5 + 1, 0, 3);
    EXPECT_FALSE(w.regionBelow({1, 2, 1})); // the tile below lies outside the stair bounds

    // Corner moves go through the edit, so its record undoes them byte for byte.
    const auto before = t.snapshot();
    ASSERT_TRUE(w.canSetCorner({1, 3, 0}, 0.5f));
    w.setCorner({1, 3, 0}, 0.5f);
    EXPECT_FLOAT_EQ(t.height(5, 6, 0), 0.5f);
    t.changes.applyTo(t.lot);
    EXPECT_EQ(t.snapshot(), before);

    // The pond grid is read at (y, x) and compared with the ground of the swapped corner.
    t.setWater(3, 1, 10.0f);
    EXPECT_TRUE(w.waterAt(1, 3));
    EXPECT_FALSE(w.waterAt(3, 1));
}

TEST(StairWorldBinding, WallsComeFromTheWallGraphWithTheirCoordinatesSwapped) {
    TerrainLot t(6, 3, 0, 1, 2, 5);
    auto& graph = *t.lot.wallGraph;
    graph.nodes.push_back({1, 3.0f, 6.0f, 0});
    graph.nodes.push_back({2, 4.0f, 6.0f, 0});
    graph.walls.push_back({7, 1, 0, 2, 0});
    graph.walls.push_back({8, 1, 0, 99, 0}); // a node that does not exist
    StairWorld w;
    bindStairTerrain(w, *t.edit);
    const auto walls = w.walls();
    ASSERT_EQ(walls.size(), 1u);
    EXPECT_EQ(walls[0].x0, 6.0f);
    EXPECT_EQ(walls[0].y0, 3.0f);
    EXPECT_EQ(walls[0].x1, 6.0f);
    EXPECT_EQ(walls[0].y1, 4.0f);
}

} // namespace
} // namespace ts2::content

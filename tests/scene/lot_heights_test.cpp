#include "scene/lot_heights.hpp"

#include "lot_model.hpp"
#include "scene/scene.hpp"
#include "scene/water_look.hpp"
#include "sim/route/lot_axes.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2;
using scene::Heights;

TEST(LotHeights, SceneHeightFunctions) {
    auto lot = lotmodel::flatLot(4, 2);
    lot.levelGrids[1] =
        lotmodel::heightGrid(5, 5, 2, [](int l, int x, int) { return float(l) * 3.0f + 0.5f * float(x); });
    lotmodel::setU16(lot.levelGrids[0], 0, 1, 1, 2, 7);
    lot.tileGrids[scene::kWaterSurfaceArray] = lotmodel::floatArray(5, 5, [](int, int) { return 2.0f; });
    scene::Scene s;
    scene::setLotHeights(s, lot);
    EXPECT_EQ(s.groundLevelIndex, 0);
    EXPECT_EQ(s.storedLevelIndex, 1);
    EXPECT_FLOAT_EQ(s.floorHeight(1, 1.5f, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(s.floorHeight(2, 1.5f, 0.5f), 3.75f);
    // Object heights: the pond's surface lifts a floating object on storey 1 only.
    EXPECT_FLOAT_EQ(s.standHeight(1, 1.0f, 1.0f, 0, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(s.standHeight(1, 1.0f, 1.0f, 0, 0, 0x4000), 2.0f);
    EXPECT_FLOAT_EQ(s.standHeight(2, 1.0f, 1.0f, 0, 0, 0x4000), 3.5f);
    // Placement flag 4 moves the point half a tile along the facing: facing 0 is +x, 2 is -y.
    EXPECT_FLOAT_EQ(s.standHeight(1, 1.0f, 1.0f, 0, 4, 0), 0.75f);
    EXPECT_NEAR(s.standHeight(1, 1.0f, 1.0f, 4, 4, 0), 0.25f, 1e-6f);
    // Floor tops: a tile with a covering, one without, one outside.
    ASSERT_TRUE(s.tileFloorHeight);
    EXPECT_EQ(s.tileFloorHeight(0, 1, 1), 0.5f);
    EXPECT_FALSE(s.tileFloorHeight(0, 2, 1));
    EXPECT_FALSE(s.tileFloorHeight(0, -1, 1));
    EXPECT_FALSE(s.tileFloorHeight(0, 9, 1));
    // The functions keep the heights of the moment they were made.
    lot.levelGrids.clear();
    EXPECT_FLOAT_EQ(s.floorHeight(1, 1.5f, 0.5f), 0.75f);
}

TEST(LotHeights, WaterSurfaceTriangles) {
    const auto grid =
        lotmodel::floatArray(3, 2, [](int x, int y) { return x == 2 && y == 1 ? 5.0f : float(x + 10 * y); });
    EXPECT_EQ(scene::terrainValueAt(grid, 2.0f, 1.0f), 5.0f);
    EXPECT_FLOAT_EQ(*scene::terrainValueAt(grid, 0.25f, 0.75f), 0.25f + 7.5f);
    EXPECT_FALSE(scene::terrainValueAt(grid, 2.5f, 0.0f));
    EXPECT_FALSE(scene::terrainValueAt(grid, -0.1f, 0.0f));
    const auto holed = lotmodel::floatArray(2, 2, [](int x, int) { return x == 1 ? std::nanf("") : 1.0f; });
    EXPECT_FALSE(scene::terrainValueAt(holed, 0.2f, 0.2f));
    EXPECT_FALSE(scene::terrainValue(holed, 1, 0));
}

TEST(LotHeights, SimulationAxesReachTheGridsFirstCoordinate) {
    // A sloped, non-square grid: the simulation's (y, x) is the grid's (first, second).
    auto lot = lotmodel::flatLot(4, 1);
    lot.levelGrids[1] =
        lotmodel::heightGrid(3, 6, 1, [](int, int first, int second) { return float(first) + 0.1f * float(second); });
    const auto heights = Heights::fromLot(lot);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(sim::cornerHeight(heights, 0, y, x), heights.at(0, y, x));
            EXPECT_EQ(sim::cornerHeight(heights, 0, y, x), float(y) + 0.1f * float(x));
        }
    EXPECT_FLOAT_EQ(sim::groundHeightAt(heights, 0, 1.5f, 2.0f), 1.5f + 0.2f);
}

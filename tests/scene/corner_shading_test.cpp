/*
 * Checks how corners between lit and unlit walls shade the wall pictures and the floor's light
 * grid. One helper builds a closed ring of two walls, another a small grid with full light in each
 * slot, and the tests compare exact bytes or weights after shading. Corners found from walls and
 * keys have the same form as those handed to the floor shading, so the floor tests write them by
 * hand and need no walls.
 */
#include "scene/corner_shading.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace {

using namespace ts2::scene::walllight;
using ts2::scene::LevelFloor;
using ts2::scene::LightGrid;
using ts2::scene::wallruns::Key;
using ts2::scene::wallruns::Segment;
using ts2::scene::wallruns::Wall;

constexpr float kQuarter = float(std::numbers::pi / 2);

// Two one-segment walls in a ring: along +x, then turning right (towards -y).
Walls turningPair(bool firstLit, bool secondLit, float turn = kQuarter) {
    Walls walls;
    walls.outsideWallLight = {0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 2; ++i) {
        Wall wall;
        Segment s;
        s.picture.fill({100, 100, 100, 255});
        wall.segments.push_back(s);
        // With two walls, 1 - i names the other one, so each wall is both neighbour before and
        // neighbour after.
        wall.previous = 1 - i;
        wall.next = 1 - i;
        walls.walls.push_back(wall);
    }
    walls.walls[0].angle = 0;
    walls.walls[1].angle = -turn;
    walls.walls[0].marked = firstLit ? 1 : 0;
    walls.walls[1].marked = secondLit ? 1 : 0;
    return walls;
}

// One key list per wall. Both keys begin 3, -1, 0, which the corner found between the walls
// repeats.
const std::vector<std::vector<Key>> kKeys{{{3, -1, 0, 4, 0}}, {{3, -1, 0, 8, 0}}};

TEST(CornerShading, RightAngles) {
    EXPECT_TRUE(meetAtRightAngle(0, -kQuarter));
    EXPECT_TRUE(meetAtRightAngle(float(std::numbers::pi), kQuarter));
    // Angles wrap: pi minus -pi/2 is 3pi/2, the same turn as -pi/2.
    EXPECT_TRUE(meetAtRightAngle(-kQuarter, float(std::numbers::pi)));
    EXPECT_FALSE(meetAtRightAngle(0, kQuarter)); // the other turning sense
    EXPECT_FALSE(meetAtRightAngle(0, -kQuarter / 2));
    // The tolerance ends between 0.09 and 0.095 radians.
    EXPECT_TRUE(meetAtRightAngle(0, -kQuarter + 0.09f));
    EXPECT_FALSE(meetAtRightAngle(0, -kQuarter + 0.095f));
}

TEST(CornerShading, LamplitFacesDarkenTowardsTheAmbient) {
    Walls walls = turningPair(true, false);
    shadeWallCorners(walls);
    const auto& picture = walls.walls[0].segments[0].picture;
    // Its end corner: strips 3 and 2 by 0.8, strips 1 and 0 by 0.4.
    const Pixel by08{123, 123, 123, 255}, by04{112, 112, 112, 255};
    // A strip is eight pixels in a row, so strip 3 starts at index 24.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(picture[24 + i], by08);
        EXPECT_EQ(picture[16 + i], by08);
        EXPECT_EQ(picture[8 + i], by04);
        EXPECT_EQ(picture[i], by04);
    }
    EXPECT_EQ(walls.walls[1].segments[0].picture[0], (Pixel{100, 100, 100, 255}));

    // Walls that are both marked or both unmarked have no lit edge to shade, so the picture keeps
    // its 100.
    for (const auto& [a, b] : {std::pair{true, true}, {false, false}}) {
        Walls same = turningPair(a, b);
        shadeWallCorners(same);
        EXPECT_EQ(same.walls[0].segments[0].picture[0], (Pixel{100, 100, 100, 255}));
    }
    Walls slanted = turningPair(true, false, kQuarter / 2);
    shadeWallCorners(slanted);
    EXPECT_EQ(slanted.walls[0].segments[0].picture[0], (Pixel{100, 100, 100, 255}));
}

TEST(CornerShading, CornersOfAChain) {
    // The way back from wall 1 to wall 0 turns by +pi/2, the other sense, so the ring gives one
    // corner and not two.
    EXPECT_EQ(findCorners(turningPair(true, false), kKeys), (std::vector<Corner>{{3, -1, 0, 1, 1}}));
    EXPECT_EQ(findCorners(turningPair(false, false), kKeys), (std::vector<Corner>{{3, -1, 0, 1, 1}}));
    EXPECT_TRUE(findCorners(turningPair(true, true), kKeys).empty());
    EXPECT_TRUE(findCorners(turningPair(false, false, kQuarter / 2), kKeys).empty());
    EXPECT_TRUE(findCorners(turningPair(false, false), {{}, {}}).empty());
}

LightGrid litGrid() {
    LevelFloor plan;
    plan.width = 4;
    plan.height = 4;
    plan.floor.assign(16, 1);
    plan.walls.assign(16, 0);
    LightGrid grid = ts2::scene::makeLightGrid(plan);
    for (auto& cell : grid.cells)
        for (auto& slot : cell.slots) slot.light = {1, 1, 1};
    return grid;
}

TEST(CornerShading, FloorCellsInsideCorners) {
    LightGrid small = litGrid();
    shadeFloorCorners(small, {{1, 1, 0, 1, 1}});
    // The light moves towards the ambient by weight / 255. Here the ambient counts as 0, so weight
    // 185 leaves about 0.275 of 1.
    EXPECT_FLOAT_EQ(small.cellAt(3, 3)->slots[0].light[0], 1 - 185 / 255.0f);
    EXPECT_FLOAT_EQ(small.cellAt(3, 2)->slots[0].light[0], 1 - 72 / 255.0f);
    EXPECT_FLOAT_EQ(small.cellAt(2, 3)->slots[0].light[0], 1 - 72 / 255.0f);
    EXPECT_FLOAT_EQ(small.cellAt(2, 2)->slots[0].light[0], 1 - 12 / 255.0f);
    EXPECT_EQ(small.cellAt(1, 1)->slots[0].light[0], 1.0f);
    EXPECT_EQ(small.cellAt(3, 3)->slots[1].light[0], 1.0f); // an unused slot keeps its light

    LightGrid large = litGrid();
    large.insideAmbient = {0.5f, 0.5f, 0.5f};
    // Cells not marked outside take the inside ambient of 0.5, so weight 232 removes only half of
    // 232 / 255 and leaves about 0.545.
    for (auto& cell : large.cells) cell.slots[0].outside = 0;
    shadeFloorCorners(large, {{1, 1, 0, 1, 0}});
    EXPECT_FLOAT_EQ(large.cellAt(3, 3)->slots[0].light[0], 1 - 232 / 255.0f * 0.5f);
    EXPECT_FLOAT_EQ(large.cellAt(1, 2)->slots[0].light[0], 1 - 70 / 255.0f * 0.5f);
    EXPECT_EQ(large.cellAt(0, 0)->slots[0].light[0], 1.0f); // the farthest cell: weight 0

    LightGrid untouched = litGrid();
    // None of these may touch the grid: a fourth value of 2, a third value of 1, and a position
    // far beyond the cells.
    shadeFloorCorners(untouched, {{1, 1, 0, 2, 0}, {1, 1, 1, 1, 0}, {2000000, 1, 0, 1, 0}});
    for (const auto& cell : untouched.cells) EXPECT_EQ(cell.slots[0].light[0], 1.0f);
    LightGrid empty;
    shadeFloorCorners(empty, {{1, 1, 0, 1, 1}});
}

} // namespace

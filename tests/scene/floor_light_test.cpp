/*
 * Checks the light worked out for one level's floor and the samples read from it. makeLightGrid
 * turns a floor plan into two by two cells per tile, lightFloor seeds the cells under the sources
 * and spreads their light, and sampleFloorLight reads a cell at twice its value. The ambient light
 * and the step count are fields of the grid, to be set before lightFloor. Each run starts afresh,
 * so a test can light one grid repeatedly.
 */
#include "scene/floor_light.hpp"

#include "diagnostics/log.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ts2::scene::LevelFloor;
using ts2::scene::lightFloor;
using ts2::scene::LightGrid;
using ts2::scene::LightSource;
using ts2::scene::makeLightGrid;
using ts2::scene::sampleFloorLight;

std::string recentLog() {
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    return std::string(buffer.data(), ts2::log::copyRecentLines(buffer.data(), buffer.size()));
}

LightGrid gridOf(int width, int height, std::vector<std::uint8_t> walls = {}, int level = 0) {
    LevelFloor plan;
    plan.level = level;
    plan.width = width;
    plan.height = height;
    plan.floor.assign(std::size_t(width * height), 1);
    plan.walls = walls.empty() ? std::vector<std::uint8_t>(std::size_t(width * height)) : std::move(walls);
    return makeLightGrid(plan);
}

// A white source over one cell, (cx, cy), of a tile grid.
LightSource sourceAt(int cx, int cy, float falloff = 1.0f, int level = 0) {
    LightSource s;
    s.color = {1, 1, 1};
    s.level = level;
    // A cell is half a tile wide: cell 15 covers x from 7.5 to 8.
    s.minX = 0.5f * float(cx);
    s.minY = 0.5f * float(cy);
    s.maxX = s.minX + 0.5f;
    s.maxY = s.minY + 0.5f;
    s.falloff = falloff;
    return s;
}

float red(const LightGrid& grid, int cx, int cy, int slot = 0) {
    return grid.cellAt(cx, cy)->slots[std::size_t(slot)].light[0];
}

// The light one step away, worked out in double and rounded to float once, because the tests
// compare exactly. For b = 1 and x = 0.4 this gives 1 / 1.4 + 0.01 = 0.72429, and the diagonal 1 /
// 1.56 + 0.01 = 0.65103.
float edge(float b, float x) { return float(double(b) * (1.0 / (1.0 + double(x))) + 0.01); }
float diagonal(float b, float x) { return float(double(b) * (1.0 / (1.0 + double(x) * 1.4)) + 0.01); }

TEST(FloorLight, LightSpreadsByItsFactor) {
    LightGrid grid = gridOf(1, 1);
    EXPECT_TRUE(lightFloor(grid, {sourceAt(0, 0)}, {}));
    EXPECT_EQ(red(grid, 0, 0), 1.0f);
    EXPECT_EQ(red(grid, 1, 0), edge(1, 0.4f));
    EXPECT_EQ(red(grid, 0, 1), edge(1, 0.4f));
    EXPECT_EQ(red(grid, 1, 1), diagonal(1, 0.4f));
    EXPECT_NEAR(red(grid, 1, 0), 0.72428f, 1e-5f);
    EXPECT_NEAR(red(grid, 1, 1), 0.65103f, 1e-5f);

    // A negative count means no spreading: only the seeded cell is lit, and the neighbour's light
    // from the first run is gone.
    grid.propagationSteps = -5;
    EXPECT_TRUE(lightFloor(grid, {sourceAt(0, 0)}, {}));
    EXPECT_EQ(red(grid, 0, 0), 1.0f);
    EXPECT_EQ(red(grid, 1, 0), 0.0f);
}

TEST(FloorLight, NearFalloffsSpreadTogether) {
    LightGrid grid = gridOf(8, 1);
    // 1.005 joins the group of 1.0; 1.012 is 0.01 or more from 1.0 and starts its own.
    const std::vector<LightSource> sources{sourceAt(15, 0, 1.012f), sourceAt(7, 0, 1.005f), sourceAt(0, 0, 1.0f)};
    // 1.005 is also within 0.01 of the 1.012 listed before it, so groups can't simply follow the
    // list's order. Cell 8 must show the factor 1.0 * 0.4, not 1.005 * 0.4.
    EXPECT_TRUE(lightFloor(grid, sources, {}));
    EXPECT_EQ(red(grid, 8, 0), edge(1, 1.0f * 0.4f));
    EXPECT_EQ(red(grid, 1, 0), edge(1, 1.0f * 0.4f));
    EXPECT_EQ(red(grid, 14, 0), edge(1, 1.012f * 0.4f));
}

TEST(FloorLight, WallsKeepTheFarSideAtItsAmbient) {
    LevelFloor plan;
    plan.width = 2;
    plan.height = 1;
    plan.floor = {1, 1};
    plan.walls = {8, 2};
    plan.roomAt = [](float x, float) -> std::int16_t { return x < 1 ? 1 : 2; };
    LightGrid grid = makeLightGrid(plan);
    grid.insideAmbient = {0.1f, 0.1f, 0.1f};
    grid.outsideAmbient = {0.3f, 0.3f, 0.3f};
    LightSource lamp = sourceAt(0, 0);
    lamp.room = 1;
    lamp.maxX = 2; // over both rooms: it lights its own only
    EXPECT_TRUE(lightFloor(grid, {lamp}, {}));
    // 1.0 and not 1.1: the ambient light is a lower bound and is not added to the lamp's.
    EXPECT_EQ(red(grid, 1, 0), 1.0f);
    EXPECT_EQ(red(grid, 1, 1), edge(1, 0.4f));
    for (int cy = 0; cy < 2; ++cy)
        for (int cx = 2; cx < 4; ++cx) EXPECT_EQ(red(grid, cx, cy), 0.1f) << cx << "," << cy;

    // A source in no room of its area, or off the grid, adds nothing.
    LightSource stray = sourceAt(0, 0);
    stray.room = 7;
    LightSource away = sourceAt(0, 0);
    away.room = 1;
    away.minX = 40;
    away.maxX = 41;
    EXPECT_TRUE(lightFloor(grid, {stray, away}, {}));
    EXPECT_EQ(red(grid, 0, 0), 0.1f);
}

TEST(FloorLight, LightFromLevelsAbove) {
    LightGrid grid = gridOf(1, 1);
    int tests = 0;
    const ts2::scene::FloorStop open = [&](std::int32_t, std::int32_t, std::int32_t) {
        ++tests;
        return false;
    };
    LightSource high = sourceAt(0, 0, 1.0f, 32);
    high.interFloorFalloff = 0.5f;
    grid.propagationSteps = 0;
    EXPECT_TRUE(lightFloor(grid, {high}, open));
    // Each level down keeps 1 - 0.5 of the light, so 32 levels leave 0.5 to the power of 32, which
    // is 1 / 4294967296.
    EXPECT_EQ(red(grid, 0, 0), 1.0f / 4294967296.0f);
    EXPECT_EQ(tests, 64); // 32 to admit it, 32 to seed the cell

    LightSource twoUp = sourceAt(0, 0, 1.0f, 2);
    twoUp.interFloorFalloff = 0.5f;
    EXPECT_TRUE(lightFloor(grid, {twoUp}, {}));
    EXPECT_EQ(red(grid, 0, 0), 0.25f);
    // A falloff of 1 keeps nothing per level. The falloff of 0 after it keeps everything, so there
    // only the stop at level 1, between source and floor, makes the cell dark.
    twoUp.interFloorFalloff = 1.0f;
    EXPECT_TRUE(lightFloor(grid, {twoUp}, {}));
    EXPECT_EQ(red(grid, 0, 0), 0.0f);
    twoUp.interFloorFalloff = 0;
    EXPECT_TRUE(lightFloor(grid, {twoUp}, [](std::int32_t, std::int32_t, std::int32_t level) { return level == 1; }));
    EXPECT_EQ(red(grid, 0, 0), 0.0f);

    high.level = 33;
    EXPECT_TRUE(lightFloor(grid, {high}, {}));
    EXPECT_EQ(red(grid, 0, 0), 0.0f);
    EXPECT_NE(recentLog().find("floor light: a light more than 32 levels above a floor leaves it unlit"),
              std::string::npos);
    LightSource below = sourceAt(0, 0, 1.0f, -1);
    // This source lies right over the cell on its own level, so an infinite falloff must drop the
    // source itself and not just its spreading.
    LightSource endless = sourceAt(0, 0, INFINITY);
    EXPECT_TRUE(lightFloor(grid, {below, endless}, {}));
    EXPECT_EQ(red(grid, 0, 0), 0.0f);
}

TEST(FloorLight, Samples) {
    LevelFloor plan;
    plan.width = 2;
    plan.height = 2;
    plan.floor = {1, 0, 1, 1};
    plan.walls = {0, 0, 32, 0};
    plan.roomAt = [](float x, float) -> std::int16_t { return x < 1 ? 1 : 0; };
    LightGrid grid = makeLightGrid(plan);
    grid.outsideAmbient = {0.25f, 0.25f, 0.25f};
    grid.insideAmbient = {0.5f, 0.5f, 0.5f};
    grid.propagationSteps = 0;
    LightSource lamp = sourceAt(1, 1);
    lamp.room = 1;
    lamp.color = {0.75f, 0.75f, 0.75f};
    ASSERT_TRUE(lightFloor(grid, {lamp}, {}));
    // The greater of the lamp's 0.75 and the ambient 0.5, doubled. The next sample's cell has only
    // the ambient: 2 * 0.5 = 1.
    EXPECT_EQ(sampleFloorLight(grid, 0.5f, 0.5f)[0], 1.5f); // the centre falls into the higher cell
    EXPECT_EQ(sampleFloorLight(grid, 0.49f, 0.49f)[0], 1.0f);
    EXPECT_EQ(sampleFloorLight(grid, 1.5f, 0.5f)[0], 0.0f); // no floor
    EXPECT_EQ(sampleFloorLight(grid, -0.1f, 0.5f)[0], 0.0f);
    EXPECT_EQ(sampleFloorLight(grid, 2.0f, 0.5f)[0], 0.0f);
    EXPECT_EQ(sampleFloorLight(grid, 1.5f, 1.5f)[1], 0.5f); // outside: twice the outside ambient
    grid.outdoorSampleLessAmbient = true;
    // The flag takes the outside ambient off again, which leaves 0; the sample in room 1 keeps its
    // 1.5.
    EXPECT_EQ(sampleFloorLight(grid, 1.5f, 1.5f)[1], 0.0f);
    EXPECT_EQ(sampleFloorLight(grid, 0.5f, 0.5f)[0], 1.5f);
    // The diagonal tile (0, 1): slot 0 below the line, slot 1 above it.
    EXPECT_EQ(sampleFloorLight(grid, 0.75f, 1.25f)[0], 2 * grid.cellAt(1, 2)->slots[0].light[0]);
    EXPECT_EQ(sampleFloorLight(grid, 0.25f, 1.75f)[0], 2 * grid.cellAt(0, 3)->slots[1].light[0]);

    LightGrid empty;
    EXPECT_TRUE(lightFloor(empty, {lamp}, {}));
    EXPECT_EQ(sampleFloorLight(empty, 0, 0), (std::array<float, 3>{0, 0, 0}));
}

TEST(FloorLight, BudgetStopsTheWork) {
    LightGrid grid = gridOf(256, 256);
    grid.propagationSteps = 1;
    std::vector<LightSource> sources;
    // Falloffs 0.02 apart put each source in a group of its own, so 512 by 512 cells would need
    // spreading 130 times. Even at one step that is over the budget, and the call returns false.
    for (int i = 0; i < 130; ++i) sources.push_back(sourceAt(i, 0, 1.0f + 0.02f * float(i)));
    EXPECT_FALSE(lightFloor(grid, sources, {}));
}

} // namespace

/*
 * Builds small lots by hand as raw level grids, hands them to buildOutsideGrid or
 * OutsideGridInputs::of, and compares the open bits, roofs and heights that come back. A lot
 * starts in flatLot, which allocates zeroed grids through gridOf; put and floorAt then write into
 * those grids, so they must exist first. The finished lot is read once per build, and openAt looks
 * up a tile in the result. Cases run from single tiles through rooms, roofs and levels below the
 * ground to missing, oversized and random grids.
 */
#include "sim/route/outside_grid.hpp"

#include "../geometry_test_support.hpp"
#include "content/lot.hpp"
#include "sim/rooms.hpp"
#include "sim/route/lot_axes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace ts2::sim {
namespace {

// Rows go to sizeX and columns to sizeY, and the cells are zeroed bytes: 5 by 5 corners on 2
// levels with 4 bytes per cell make 200 bytes.
lotrecords::LevelGrid gridOf(int rows, int columns, int levels, std::size_t bytesPerCell) {
    lotrecords::LevelGrid g;
    g.sizeX = static_cast<std::uint32_t>(rows);
    g.sizeY = static_cast<std::uint32_t>(columns);
    g.levelCount = static_cast<std::uint32_t>(levels);
    g.bytesPerCell = bytesPerCell;
    g.cells.assign(static_cast<std::size_t>(rows) * columns * levels * bytesPerCell, std::byte{0});
    return g;
}

// Writes the k-th value of type T inside one cell, at byte k * sizeof(T), so a 32-bit value with k
// = 2 fills bytes 8 to 11. Callers must keep k within the cell size of that grid, as nothing here
// checks it. gridOrder turns (y, x) into the index order of the stored cells, which is why callers
// can think in y and x.
template <class T>
void put(lotrecords::LevelGrid& g, int level, int y, int x, std::size_t k, T value) {
    const auto at = gridOrder(y, x);
    auto cell = g.mutableCell(level, at.first, at.second);
    std::memcpy(cell.data() + k * sizeof(T), &value, sizeof(T));
}

// A flat lot of 4 by 4 tiles with `levels` levels 3 apart (ground first, `below` levels under it).
content::Lot flatLot(int levels, int below = 0, int tiles = 4) {
    content::Lot lot;
    // The lowest level is stored in the wall graph, so a lot that starts at the ground gets none.
    // With one level below, stored level 0 is the cellar and the ground moves to index 1.
    if (below > 0) {
        lot.wallGraph = test::wallGraphOf(tiles, tiles, {});
        lot.wallGraph->lowestLevel = -below;
    }
    // Heights belong to tile corners, so 4 tiles need 5 values per axis. Subtracting `below` puts
    // the ground at 0: three levels with one below get -3, 0 and 3.
    auto heights = gridOf(tiles + 1, tiles + 1, levels, 4);
    for (int l = 0; l < levels; ++l)
        for (int y = 0; y <= tiles; ++y)
            for (int x = 0; x <= tiles; ++x) put(heights, l, y, x, 0, 3.0f * static_cast<float>(l - below));
    lot.levelGrids[1] = heights;
    // The remaining grids hold one value per tile quarter: 8 bytes are four 16-bit values, 4 bytes
    // are four single bytes and 16 bytes are four 32-bit values.
    lot.levelGrids[0] = gridOf(tiles, tiles, levels, 8);
    lot.levelGrids[21] = gridOf(tiles, tiles, levels, 4);
    lot.levelGrids[20] = gridOf(tiles, tiles, levels, 16);
    return lot;
}

// Marks one quarter in both floor grids so that they agree: quarter 3 sets byte 3 of the cell in
// grid 21 and bytes 6 and 7 of the cell in grid 0.
void floorAt(content::Lot& lot, int level, int y, int x, int quarter) {
    put<std::uint8_t>(lot.levelGrids[21], level, y, x, static_cast<std::size_t>(quarter), 1);
    put<std::uint16_t>(lot.levelGrids[0], level, y, x, static_cast<std::size_t>(quarter), 7);
}

// Bits 0 to 3 stand for open quarters, so 15 is a fully open tile, and 16 is a separate mark.
// Level 0 here is the ground even when the lot has levels below it. On a 4 by 4 lot, level 1, y 2,
// x 3 is index (1 * 4 + 2) * 4 + 3 = 27.
std::uint8_t openAt(const OutsideGrid& g, int level, int y, int x) {
    return g.openBits[(static_cast<std::size_t>(level) * g.ySize + y) * g.xSize + x];
}

TEST(OutsideGrid, OpenGroundAndCarriedFloor) {
    auto lot = flatLot(2);
    for (int q = 0; q < 4; ++q) floorAt(lot, 1, 1, 1, q);
    const auto grid = buildOutsideGrid(lot, RoomMap{});
    ASSERT_EQ(grid.levelCount, 2);
    EXPECT_EQ(grid.ySize, 4);
    EXPECT_EQ(openAt(grid, 0, 0, 0), 15); // no floor, no roof: open
    EXPECT_EQ(openAt(grid, 0, 1, 1), 16); // under the upper floor
    EXPECT_EQ(openAt(grid, 1, 1, 1), 15); // the upper floor itself lies open
    EXPECT_EQ(openAt(grid, 1, 2, 2), 15); // no floor of its own up there
}

// The order of the quarters matters. A covered quarter sets the tile to 16 and drops the bits
// gathered so far, while open quarters after it add theirs again. With quarter 3 covered, 1 | 2 |
// 4 is lost and 16 remains; with quarter 0 covered, the tile ends at 16 | 2 | 4 | 8 = 30.
TEST(OutsideGrid, LaterCoveredQuarterClearsTheTile) {
    auto lot = flatLot(2);
    floorAt(lot, 1, 2, 3, 3);
    floorAt(lot, 1, 2, 2, 0);
    const auto grid = buildOutsideGrid(lot, RoomMap{});
    EXPECT_EQ(openAt(grid, 0, 2, 3), 16); // quarters 0..2 open, then quarter 3 covered
    EXPECT_EQ(openAt(grid, 0, 2, 2), 16 | 2 | 4 | 8);
}

TEST(OutsideGrid, RoomsForcedCellsAndPlatformsBelow) {
    // Stored level 0 is below the ground and stored level 1 is the ground. The built grid leaves
    // the lower one out, so it has 2 levels and its level 0 is stored level 1.
    auto lot = flatLot(3, 1);
    ASSERT_EQ(lot.levelIndex(0), 1);
    put<std::uint32_t>(lot.levelGrids[20], 0, 0, 1, 2, 3); // below the ground, quarter 2
    put<std::uint32_t>(lot.levelGrids[20], 1, 3, 3, 1, 5); // the ground's own marks
    auto forced = gridOf(4, 4, 3, 8);
    // All ones leaves a cell to the normal rules, and the zero written at (3, 0) afterwards forces
    // it to 16. Other stored levels stay zero, which does not matter because the open bits are
    // read on the ground alone.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) put<std::uint32_t>(forced, 1, y, x, 0, 0xFFFFFFFFu);
    put<std::uint32_t>(forced, 1, 3, 0, 0, 0);
    lot.levelGrids[27] = forced;
    RoomMap rooms;
    rooms.ySize = rooms.xSize = 4;
    rooms.levelCount = 1;
    rooms.quarters.assign(4 * 4 * 4, 0);
    // The room map runs x first, then y, then quarter: x 2, y 1 gives ((0 * 4 + 2) * 4 + 1) * 4 =
    // 36, so entries 36 to 39 are set. The open bits run y first.
    for (int r = 0; r < 4; ++r) rooms.quarters[((0 * 4 + 2) * 4 + 1) * 4 + r] = 6; // tile (y 1, x 2)
    const auto grid = buildOutsideGrid(lot, rooms);
    ASSERT_EQ(grid.levelCount, 2);
    EXPECT_EQ(openAt(grid, 0, 1, 2), 0);  // inside a layer room
    EXPECT_EQ(openAt(grid, 0, 3, 0), 16); // forced cell
    EXPECT_EQ(openAt(grid, 0, 0, 1), 15); // platform below: E 0.25 under h, open by the platform
    EXPECT_EQ(openAt(grid, 0, 0, 0), 15);
    EXPECT_TRUE(grid.isPlatformMarked(0, 3, 3, 1));
    EXPECT_FALSE(grid.isPlatformMarked(0, 3, 3, 0));
    // A tile has quarters 0 to 3, so quarter 4 answers false, as does level 5 below, instead of
    // reading a neighbouring entry.
    EXPECT_FALSE(grid.isPlatformMarked(0, 3, 3, 4));
    EXPECT_FALSE(grid.isPlatformMarked(0, 0, 1, 2)); // marks of the level below are not this level's
    EXPECT_FALSE(grid.isPlatformMarked(5, 3, 3, 1));
}

TEST(OutsideGrid, RoofCoversItsRectangle) {
    auto lot = flatLot(2);
    lotrecords::Roof roof;
    roof.x1 = 1; // rows 1..3
    roof.y1 = 2; // columns 2..3
    roof.x2 = 3;
    roof.y2 = 3;
    roof.level = 1;
    roof.kind = 1;
    roof.slope = 0.5f;
    lot.roofs.push_back(roof);
    const auto inputs = OutsideGridInputs::of(lot);
    ASSERT_EQ(inputs.roofs.size(), 1u);
    EXPECT_TRUE(inputs.roofs[0].shape);
    // The roof's x axis is the grid's y axis, so y0 comes from roof.x1. Tile (2, 2) lies under the
    // rectangle, while (2, 0) shares its row but lies before column 2 and stays open.
    EXPECT_EQ(inputs.roofs[0].y0, 1.0f);
    EXPECT_EQ(inputs.roofs[0].x1, 3.0f);
    const auto grid = buildOutsideGrid(lot, RoomMap{});
    EXPECT_EQ(openAt(grid, 0, 2, 2), 16);
    EXPECT_EQ(openAt(grid, 0, 0, 0), 15);
    EXPECT_EQ(openAt(grid, 0, 2, 0), 15);
}

TEST(OutsideGrid, PointQueries) {
    auto lot = flatLot(1);
    floorAt(lot, 0, 3, 3, 0);
    auto grid = buildOutsideGrid(lot, RoomMap{});
    // Replaces the computed bits of index 15 with 1 << 2. Both points asked for in that tile have
    // x 3.5, and only y 3.9 falls in quarter 2; y 3.1 falls in another quarter and reads as not
    // outside.
    grid.openBits[(3 * 4) + 3] = 4; // only tile quarter 2 of tile (3, 3)
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int level;
        float y, x;
        std::optional<bool> expected;
    };
    // Points or levels off the grid answer nullopt, which is distinct from false. The far edge is
    // exclusive, so y 4.0 on a 4-tile lot is already off, and a NaN must be turned away before it
    // becomes an index.
    const Case cases[] = {
        {0, 3.9f, 3.5f, true},          {0, 3.1f, 3.5f, false},       {0, -0.1f, 1.0f, std::nullopt},
        {0, 4.0f, 1.0f, std::nullopt},  {0, nan, 1.0f, std::nullopt}, {1, 1.0f, 1.0f, std::nullopt},
        {-1, 1.0f, 1.0f, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(grid.isOutsideAt(c.level, c.y, c.x), c.expected) << c.y << " " << c.x;
}

TEST(OutsideGrid, EmptyWithoutSupportAndClippedWhenHuge) {
    auto lot = flatLot(1);
    lot.levelGrids.erase(21);
    const auto empty = buildOutsideGrid(lot, RoomMap{});
    EXPECT_EQ(empty.levelCount, 0);
    EXPECT_EQ(empty.isOutsideAt(0, 1, 1), std::nullopt);

    // 300 rows are cut to 256 while 200 columns fit and stay, which shows that the two axes are
    // limited separately and that an oversized lot still yields a grid.
    content::Lot big;
    big.levelGrids[1] = gridOf(301, 201, 1, 4);
    big.levelGrids[21] = gridOf(300, 200, 1, 4);
    const auto clipped = buildOutsideGrid(big, RoomMap{});
    EXPECT_EQ(clipped.ySize, 256);
    EXPECT_EQ(clipped.xSize, 200);
    EXPECT_TRUE(test::logMentions("outside grid: tiles past 256 and levels past 16 are left out"));
}

TEST(OutsideGrid, FloorHeights) {
    auto lot = flatLot(2);
    // Raises one corner to 1 among zeros. Halfway along a tile edge this gives 0.5, and in the
    // middle of tile (1, 1) it gives 0.5 * 0.5 * 1 = 0.25.
    put(lot.levelGrids[1], 0, 1, 1, 0, 1.0f);
    const auto in = OutsideGridInputs::of(lot);
    EXPECT_FLOAT_EQ(in.heightAt(0, 1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(in.heightAt(0, 0.5f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(in.heightAt(0, 1.5f, 1.5f), 0.25f);
    EXPECT_FLOAT_EQ(in.heightAt(0, -5.0f, 99.0f), 0.0f); // clamped to the grid
    EXPECT_FLOAT_EQ(in.heightAt(1, 2.0f, 2.0f), 3.0f);
    EXPECT_FLOAT_EQ(in.heightAt(3, 2.0f, 2.0f), 9.0f); // above the top level: 3 per level
    content::Lot bare;
    // Without a height grid the same 3 per level is used, so level 2 lies at 6.
    EXPECT_FLOAT_EQ(OutsideGridInputs::of(bare).heightAt(2, 1, 1), 6.0f);
}

TEST(OutsideGrid, FuzzedGridsNeverCrash) {
    // The fixed seed repeats the same 60 lots on each run, so a failing round can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        const int rows = 1 + static_cast<int>(random() % 6);
        const int columns = 1 + static_cast<int>(random() % 6);
        const int levels = 1 + static_cast<int>(random() % 4);
        content::Lot lot;
        const auto fill = [&](std::uint32_t key, int r, int c, int l, std::size_t bytes) {
            auto g = gridOf(r, c, l, bytes);
            for (auto& b : g.cells) b = std::byte(random() % 4 == 0 ? random() : 0);
            lot.levelGrids[key] = g;
        };
        // The sizes disagree on purpose: heights may lack their extra row of corners, grid 0 may
        // have 4-byte cells and grid 21 may have one level more than the others.
        fill(1, rows + static_cast<int>(random() % 2), columns + 1, levels, 4);
        fill(0, rows, columns, levels, random() % 2 ? 8 : 4);
        fill(21, rows, columns, levels + static_cast<int>(random() % 2), 4);
        fill(20, rows, columns, levels, 16);
        fill(27, rows, columns, levels, 8);
        if (random() % 2) {
            lot.wallGraph = test::wallGraphOf(rows, columns, {});
            lot.wallGraph->lowestLevel = -static_cast<int>(random() % 3);
        }
        lotrecords::Roof roof;
        // The roof may start at -1 or reach past the lot, and its level may not exist, so clipping
        // against the grid is exercised too.
        roof.x1 = static_cast<float>(random() % 8) - 1.0f;
        roof.y1 = static_cast<float>(random() % 8);
        roof.x2 = roof.x1 + 2.0f;
        roof.y2 = roof.y1 + 1.0f;
        roof.level = static_cast<int>(random() % 3);
        roof.kind = random() % 22;
        lot.roofs.push_back(roof);
        const auto grid = buildOutsideGrid(lot, RoomMap{});
        ASSERT_EQ(grid.openBits.size(), static_cast<std::size_t>(grid.levelCount) * grid.ySize * grid.xSize);
        // Runs one level past both ends. The answers are not judged; the calls just have to
        // return.
        for (int l = -1; l <= grid.levelCount; ++l) (void)grid.isOutsideAt(l, 0.5f, 0.5f);
    }
}

} // namespace
} // namespace ts2::sim

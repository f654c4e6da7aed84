/*
 * Checks how a lot's floors and walls become a per-level plan, and how that plan becomes a grid of
 * linked light cells. makeLevelFloor reads floors and marks walls as bits on tiles; makeLightGrid
 * then splits each tile into 2 × 2 cells and decides in which of eight directions light may pass.
 * A cell has two slots, the second for the other side of a diagonal wall. Most grid tests finish
 * with expectConsistentLinks, which checks that links agree from both ends.
 */
#include "scene/light_grid.hpp"

#include "diagnostics/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ts2::scene::kLightGridSteps;
using ts2::scene::LevelFloor;
using ts2::scene::LightGrid;
using ts2::scene::makeLevelFloor;
using ts2::scene::makeLightGrid;
using ts2::scene::wallruns::MappedWall;

// The returned length bounds the string, so unused buffer space is not searched.
std::string recentLog() {
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    return std::string(buffer.data(), ts2::log::copyRecentLines(buffer.data(), buffer.size()));
}

// Cells start zeroed, so a lot has no stored floors until a test writes one. Each cell is eight
// bytes, which puts its fourth 16-bit value at byte 6.
ts2::content::Lot lotOf(std::uint32_t sizeX, std::uint32_t sizeY, std::uint32_t levels) {
    ts2::content::Lot lot;
    ts2::lotrecords::LevelGrid grid;
    grid.sizeX = sizeX;
    grid.sizeY = sizeY;
    grid.levelCount = levels;
    grid.bytesPerCell = 8;
    grid.cells.resize(std::size_t(sizeX) * sizeY * levels * 8);
    lot.levelGrids[0] = grid;
    return lot;
}

// An open plan of floored tiles with the given wall bits.
LevelFloor planOf(int width, int height, std::vector<std::uint8_t> walls) {
    // roomAt is left unset; tests that need rooms on either side of a wall assign it themselves.
    LevelFloor plan;
    plan.width = width;
    plan.height = height;
    plan.floor.assign(std::size_t(width * height), 1);
    plan.walls = std::move(walls);
    return plan;
}

// Directions run 0 to 7 around the cell: 0 is towards low y, 2 low x, 4 high y and 6 high x, with
// the diagonals on the odd numbers between them.
bool opens(const LightGrid::Slot& slot, int k) { return (slot.open >> k) & 1u; }

// Every open direction is answered by the slot met there, and every open diagonal has a way round.
void expectConsistentLinks(const LightGrid& grid) {
    for (int cy = 0; cy < 2 * grid.height; ++cy) {
        for (int cx = 0; cx < 2 * grid.width; ++cx) {
            for (int s = 0; s < 2; ++s) {
                const LightGrid::Slot& slot = grid.cellAt(cx, cy)->slots[std::size_t(s)];
                if (!slot.used) continue;
                for (int k = 0; k < 8; ++k) {
                    if (!opens(slot, k)) continue;
                    const auto* r =
                        grid.cellAt(cx + kLightGridSteps[std::size_t(k)][0], cy + kLightGridSteps[std::size_t(k)][1]);
                    ASSERT_NE(r, nullptr) << cx << "," << cy;
                    // Bit k of farSlot names the slot met in direction k. The way back is (k + 4)
                    // % 8, so leaving by 6 must be answered by 2, and its farSlot bit must lead
                    // back to s.
                    const LightGrid::Slot& met = r->slots[(slot.farSlot >> k) & 1u];
                    EXPECT_TRUE(met.used && opens(met, (k + 4) % 8)) << cx << "," << cy << " slot " << s << " k " << k;
                    EXPECT_EQ((met.farSlot >> ((k + 4) % 8)) & 1u, unsigned(s)) << cx << "," << cy << " k " << k;
                }
            }
        }
    }
}

TEST(LightGrid, FloorsOfALevel) {
    ts2::content::Lot lot = lotOf(3, 2, 3);
    lot.levelGrids[0].mutableCell(2, 1, 0)[6] = std::byte{1}; // the fourth value on grid level 2
    const LevelFloor ground = makeLevelFloor(lot, 0, {});
    EXPECT_EQ(ground.width, 3);
    EXPECT_EQ(ground.height, 2);
    // The ground level counts as floored throughout, even where the lot stores nothing.
    EXPECT_EQ(ground.floor, (std::vector<std::uint8_t>(6, 1)));
    // Level 1 counts the floor of level 1 and of the level above it; level 2 only its own.
    EXPECT_EQ(makeLevelFloor(lot, 1, {}).floor, (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(makeLevelFloor(lot, 2, {}).floor, (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0}));
    // A level above the stored ones still has the lot's size, only without floors.
    EXPECT_EQ(makeLevelFloor(lot, 3, {}).floor, (std::vector<std::uint8_t>(6, 0)));
    EXPECT_EQ(makeLevelFloor(lot, -1, {}).width, 0); // below the lowest basement
    EXPECT_EQ(makeLevelFloor(ts2::content::Lot{}, 0, {}).width, 0);
}

TEST(LightGrid, LimitsOfLevelsAndSizes) {
    EXPECT_EQ(makeLevelFloor(lotOf(2, 2, 1), 64, {}).width, 0);
    EXPECT_NE(recentLog().find("light grid: a level past 64 or a lot larger than 256 tiles is left unlit"),
              std::string::npos);
    // Levels count from 0, so 63 is the last one accepted. The lot holds a single level, yet the
    // plan still gets its width.
    EXPECT_EQ(makeLevelFloor(lotOf(2, 2, 1), 63, {}).width, 2);
    EXPECT_EQ(makeLevelFloor(lotOf(257, 1, 1), 0, {}).width, 0);
    EXPECT_EQ(makeLevelFloor(lotOf(256, 1, 1), 0, {}).width, 256);

    // The grid applies its own size limit, since a plan can be built without makeLevelFloor. At
    // the limit, 256 × 1 tiles give 256 × 4 = 1024 cells.
    EXPECT_FALSE(makeLightGrid(planOf(257, 1, std::vector<std::uint8_t>(257))).valid());
    EXPECT_NE(recentLog().find("light grid: a level larger than 256 tiles is left unlit"), std::string::npos);
    const LightGrid wide = makeLightGrid(planOf(256, 1, std::vector<std::uint8_t>(256)));
    EXPECT_TRUE(wide.valid());
    EXPECT_EQ(wide.cells.size(), 1024u);
    // Three wall entries for four tiles do not match the plan's size, so the grid stays empty and
    // its look-ups return null.
    LevelFloor shortWalls = planOf(2, 2, {0, 0, 0});
    const LightGrid empty = makeLightGrid(shortWalls);
    EXPECT_FALSE(empty.valid());
    EXPECT_EQ(empty.cellAt(0, 0), nullptr);
    EXPECT_FALSE(makeLightGrid(LevelFloor{}).valid());
}

TEST(LightGrid, WallsMarkTheirTiles) {
    const ts2::content::Lot lot = lotOf(3, 3, 1);
    const std::vector<MappedWall> walls{
        {0, 0, 1, 2, 1, 1}, // along x: both tiles of the edge
        {0, 2, 0, 2, 1, 1}, // along y
        {0, 0, 2, 1, 3, 1}, // diagonal, signs equal
        {0, 3, 2, 2, 3, 1}, // diagonal, signs differ
        {0, 0, 0, 2, 1, 1}, // neither straight nor diagonal
        {0, 1, 1, 1, 1, 1}, // no length
        {1, 0, 0, 3, 0, 1}, // another level
        {0, 3, 0, 3, 5, 1}, // partly off the plan
    };
    const LevelFloor plan = makeLevelFloor(lot, 0, walls);
    // Bits 1, 2, 4 and 8 are the low-y, low-x, high-y and high-x edges; 16 and 32 are the two
    // diagonals. The first wall puts 4 on tiles 0 and 1 and 1 on tiles 3 and 4. The wall along x =
    // 3 puts 8 on tiles 2, 5 and 8, and its part beyond y = 3 is dropped.
    EXPECT_EQ(plan.walls, (std::vector<std::uint8_t>{4, 4 | 8, 2 | 8, 1, 1, 8, 32, 0, 16 | 8}));
}

TEST(LightGrid, WallsStopLightBothWays) {
    // Tiles (0, 0) and (0, 1) share a wall on y = 1.
    const LightGrid grid = makeLightGrid(planOf(1, 2, {4, 1}));
    ASSERT_TRUE(grid.valid());
    for (int cx = 0; cx < 2; ++cx) {
        // Cell row 1 is the last of the upper tile and row 2 the first of the lower one. The wall
        // closes the slanting directions across it as well as the straight one.
        for (const int k : {3, 4, 5}) EXPECT_FALSE(opens(grid.cellAt(cx, 1)->slots[0], k)) << cx << " " << k;
        for (const int k : {0, 1, 7}) EXPECT_FALSE(opens(grid.cellAt(cx, 2)->slots[0], k)) << cx << " " << k;
    }
    EXPECT_TRUE(opens(grid.cellAt(0, 0)->slots[0], 4));
    // The border closes what points out of the grid.
    EXPECT_EQ(grid.cellAt(0, 0)->slots[0].open, (1u << 4) | (1u << 5) | (1u << 6));
    EXPECT_EQ(grid.cellAt(1, 3)->slots[0].open, (1u << 0) | (1u << 1) | (1u << 2));
    // A tile without a diagonal wall uses slot 0 alone.
    EXPECT_FALSE(grid.cellAt(0, 0)->slots[1].used);
    expectConsistentLinks(grid);
}

TEST(LightGrid, DiagonalWallsSplitTiles) {
    // The middle tile of 3 x 3 carries a diagonal from (1, 1) to (2, 2).
    LevelFloor plan = planOf(3, 3, {0, 0, 0, 0, 32, 0, 0, 0, 0});
    // The wall runs along x = y, so points with larger x fall in room 1 and the others in room 2.
    plan.roomAt = [](float x, float y) -> std::int16_t { return x - 1 > y - 1 ? 1 : 2; };
    const LightGrid grid = makeLightGrid(plan);
    EXPECT_EQ(grid.tiles[4].diagonal, 2);
    EXPECT_EQ(grid.tiles[4].hasFloor, 1);
    // Cell (2, 2) is the tile's low corner, which the diagonal cuts through, so both slots are in
    // use with a room each.
    const LightGrid::Cell& low = *grid.cellAt(2, 2);
    EXPECT_EQ(low.slots[0].room, 1);
    EXPECT_EQ(low.slots[1].room, 2);
    EXPECT_EQ(low.slots[0].outside, 0);
    // Towards low x only the high-y side (slot 1) opens, and meets the neighbour's slot 0.
    EXPECT_FALSE(opens(low.slots[0], 2));
    EXPECT_TRUE(opens(low.slots[1], 2));
    // Seen from the neighbour, direction 6 must lead to slot 1: a set farSlot bit means the second
    // slot.
    EXPECT_EQ(grid.cellAt(1, 2)->slots[0].farSlot & (1u << 6), 1u << 6);
    EXPECT_TRUE(opens(low.slots[0], 0));
    EXPECT_FALSE(opens(low.slots[1], 0));
    expectConsistentLinks(grid);

    // Both diagonal directions lie side by side here, and the last two tiles also share a straight
    // wall, marked 8 on one side and 2 on the other.
    const LightGrid both = makeLightGrid(planOf(2, 2, {16, 32 | 1, 16 | 8, 32 | 2}));
    EXPECT_EQ(both.tiles[0].diagonal, 1);
    expectConsistentLinks(both);
}

TEST(LightGrid, DiagonalsNeedAWayRound) {
    // Two diagonal walls meeting at (1, 1): the cells beside the meeting point touch only at a corner.
    const LightGrid grid = makeLightGrid(planOf(2, 2, {32, 16, 16, 32}));
    expectConsistentLinks(grid);
    for (int cy = 0; cy < 4; ++cy) {
        for (int cx = 0; cx < 4; ++cx) {
            for (const auto& slot : grid.cellAt(cx, cy)->slots) {
                if (!slot.used) continue;
                for (int d = 1; d < 8; d += 2) {
                    if (!opens(slot, d)) continue;
                    // The slot the diagonal step lands in; a detour counts only if it ends in this
                    // same slot.
                    const bool side = (slot.farSlot >> d) & 1u;
                    // Takes one straight step, then the other from the slot met there. The middle
                    // cell needs no null check, because the link check above has already required
                    // open directions to stay inside the grid.
                    const auto way = [&](int first, int second) {
                        if (!opens(slot, first)) return false;
                        const auto* mid = grid.cellAt(cx + kLightGridSteps[std::size_t(first)][0],
                                                      cy + kLightGridSteps[std::size_t(first)][1]);
                        const auto& met = mid->slots[(slot.farSlot >> first) & 1u];
                        return met.used && opens(met, second) && bool((met.farSlot >> second) & 1u) == side;
                    };
                    // A diagonal lies between two straight directions, and one order of them is
                    // enough: for 5 that is 4 then 6, or 6 then 4. The remainder turns 8 into 0
                    // when d is 7.
                    EXPECT_TRUE(way(d - 1, (d + 1) % 8) || way((d + 1) % 8, d - 1)) << cx << "," << cy << " " << d;
                }
            }
        }
    }
    // Without a room look-up every slot is outside.
    for (const auto& cell : grid.cells) {
        // Unused slots are checked too, so these values must hold whether or not a slot takes part
        // in the links.
        for (const auto& slot : cell.slots) {
            EXPECT_EQ(slot.room, 0);
            EXPECT_EQ(slot.outside, 1);
        }
    }
}

} // namespace

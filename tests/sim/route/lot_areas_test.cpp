#include "sim/route/lot_areas.hpp"

#include "content/lot.hpp"
#include "sim/route/lot_axes.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace ts2::sim {
namespace {

// A flat roof over rows and columns 0..6 of the given level whose surface lies at `top`.
LotAreas::Area flatRoof(std::int32_t level, float top) {
    content::RoofGrid grid;
    grid.kind = 1;
    grid.level = level;
    grid.columns = grid.rows = 13;
    grid.slope = 0.0f;
    grid.samples.assign(13 * 13, 0.0f);
    grid.base = 0.0f;
    grid.base = top - grid.heightAt(3.0f, 3.0f, level);
    LotAreas::Area area;
    area.level = level;
    area.kind = 1;
    area.shape = content::RoofShape{};
    area.shape->grid = grid;
    return area;
}

LotAreas::Area glass(std::int32_t level) {
    LotAreas::Area area;
    area.level = level;
    area.kind = 15;
    return area;
}

TEST(LotRoofAreas, LowRoofWindow) {
    struct Case {
        const char* what;
        std::vector<LotAreas::Area> areas;
        float y, x;
        int level;
        bool expected;
    };
    const Case cases[] = {
        {"roof 2.5 above", {flatRoof(1, 2.5f)}, 3.0f, 3.0f, 1, true},
        {"roof 3 above", {flatRoof(1, 3.05f)}, 3.0f, 3.0f, 1, false},
        {"roof 0.1 above", {flatRoof(1, 0.05f)}, 3.0f, 3.0f, 1, false},
        {"greatest in the window counts", {flatRoof(1, 2.5f), flatRoof(3, 3.5f)}, 3.0f, 3.0f, 1, false},
        {"above the window left out", {flatRoof(1, 2.5f), flatRoof(4, 3.5f)}, 3.0f, 3.0f, 1, true},
        {"glass with no shape over the point", {glass(1)}, 3.0f, 3.0f, 1, false},
        {"glass counts 0.2 above", {flatRoof(5, -1.0f), glass(1)}, 3.0f, 3.0f, 1, true},
        {"outside every shape", {flatRoof(1, 2.5f), glass(1)}, 9.0f, 9.0f, 1, false},
        {"level below 0", {flatRoof(0, 2.5f)}, 3.0f, 3.0f, -1, false},
    };
    for (const auto& c : cases) {
        LotAreas areas;
        areas.areas = c.areas;
        EXPECT_EQ(areas.lowRoofAt(c.y, c.x, c.level), c.expected) << c.what;
    }
}

TEST(LotRoofAreas, FloorHeightFromTheSharedGridRoundsHalfToEven) {
    content::Lot lot;
    lotrecords::LevelGrid heights;
    heights.sizeX = heights.sizeY = 6;
    heights.levelCount = 1;
    heights.bytesPerCell = 4;
    heights.cells.assign(6 * 6 * 4, std::byte{0});
    const auto setRow = [&](int row, float value) {
        for (int x = 0; x < 6; ++x) {
            const auto at = gridOrder(row, x);
            std::memcpy(heights.mutableCell(0, at.first, at.second).data(), &value, 4);
        }
    };
    setRow(2, 1.0f);
    setRow(3, 5.0f);
    setRow(4, 2.0f);
    lot.levelGrids[1] = heights;
    auto areas = LotAreas::fromLot(lot);
    ASSERT_TRUE(areas.heights);
    lot.levelGrids.clear(); // the copy outlives the lot's grid
    areas.areas = {flatRoof(1, 3.6f)};
    // Row 3's floor lies above the roof, so only the right row gives a low roof.
    EXPECT_TRUE(areas.lowRoofAt(3.0f, 3.0f, 0)); // 2.5 rounds to row 2: floor 1, roof 2.6 above
    EXPECT_TRUE(areas.lowRoofAt(4.0f, 3.0f, 0)); // 3.5 rounds to row 4: floor 2, roof 1.6 above
    LotAreas bare = LotAreas::fromLot(content::Lot{});
    EXPECT_FALSE(bare.heights);
    bare.areas = {flatRoof(1, 2.5f)};
    EXPECT_TRUE(bare.lowRoofAt(3.0f, 3.0f, 0)); // no height grid: the floor lies at 0
}

} // namespace
} // namespace ts2::sim

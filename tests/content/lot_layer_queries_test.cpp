// Floor coverings by quarter with the covering table's use counts, and the height cells
// under upper-level floors levelled and put back.

#include "content/lot_layer_queries.hpp"
#include "lot_fixture.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace ts2::content {
namespace {

// A lot with a floor covering grid, a quarter flag grid and a height grid of 3 x 4 cells
// on two levels (level 1 at 3.0).
Lot floorLot() {
    Lot lot;
    auto grid = [](std::size_t bytes) {
        auto g = test::emptyLevelGrid(3, 2, bytes);
        g.sizeY = 4;
        g.cells.assign(3 * 4 * 2 * bytes, std::byte{0});
        return g;
    };
    lot.levelGrids[0] = grid(8);
    lot.levelGrids[32] = grid(2);
    lot.levelGrids[1] = grid(4);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            const float h = 3.0f;
            std::memcpy(lot.levelGrids[1].mutableCell(1, i, j).data(), &h, 4);
        }
    return lot;
}

float heightOf(Lot& lot, int level, int i, int j) {
    float h;
    std::memcpy(&h, heightCell(lot, level, i, j).data(), 4);
    return h;
}

TEST(FloorCoverings, PaintingAndLiftingKeepTheTableCounts) {
    Lot lot = floorLot();
    const auto before =
        setFloorCoverings(lot, {{0, 1, 2, 0, "Tile", 0}, {0, 1, 2, 1, "tile", 0}, {0, 2, 2, 3, "Wood", 2}});
    EXPECT_EQ(before, (std::vector<QuarterCovering>{{0, 1, 2, 0, "", 0}, {0, 1, 2, 1, "", 0}, {0, 2, 2, 3, "", 0}}));
    // Names are looked up exactly in the table; "tile" is a covering of its own.
    EXPECT_EQ(floorCoveringAt(lot, 0, 1, 2, 0), "Tile");
    EXPECT_EQ(floorCoveringAt(lot, 0, 1, 2, 1), "tile");
    ASSERT_EQ(lot.floorPatternMap.size(), 3u);
    EXPECT_EQ(lot.floorPatternMap.at(1), (lotrecords::StringMapEntry{"Tile", 1}));
    EXPECT_EQ(lot.floorPatternMap.at(3), (lotrecords::StringMapEntry{"Wood", 1}));
    EXPECT_EQ(lot.levelGrids[32].cell(0, 2, 2)[1], std::byte{0x20});

    // The same name in other letters keeps its id and count but still writes the flags.
    const auto same = setFloorCoverings(lot, {{0, 1, 2, 0, "TILE", 1}});
    EXPECT_EQ(same, (std::vector<QuarterCovering>{{0, 1, 2, 0, "Tile", 0}}));
    EXPECT_EQ(lot.floorPatternMap.at(1).useCount, 1u);
    EXPECT_EQ(lot.levelGrids[32].cell(0, 1, 2)[0], std::byte{0x01});

    // Lifting the last quarter of a covering frees its id for the next new name.
    setFloorCoverings(lot, {{0, 1, 2, 0, "", 1}});
    EXPECT_FALSE(lot.floorPatternMap.contains(1));
    EXPECT_EQ(floorCoveringId(lot, "Stone"), 1);
    EXPECT_EQ(lot.floorPatternMap.at(1).useCount, 0u);

    // What a write returns puts the quarters back.
    Lot undo = floorLot();
    const auto previous = setFloorCoverings(undo, {{0, 0, 0, 2, "Tile", 1}});
    setFloorCoverings(undo, previous);
    EXPECT_EQ(floorCoveringAt(undo, 0, 0, 0, 2), "");
    EXPECT_TRUE(undo.floorPatternMap.empty());
    EXPECT_EQ(undo.levelGrids[32].cells, floorLot().levelGrids[32].cells);
}

TEST(FloorCoverings, AFullTablePaintsBareAndBadRequestsAreSkipped) {
    Lot lot = floorLot();
    for (std::uint32_t id = 1; id <= 65535; ++id)
        lot.floorPatternMap[std::uint16_t(id)] = {"c" + std::to_string(id), 1};
    EXPECT_EQ(floorCoveringId(lot, "new"), 0);
    EXPECT_EQ(floorCoveringId(lot, ""), 0);
    EXPECT_EQ(floorCoveringId(lot, "c7"), 7);
    setFloorCoverings(lot, {{0, 0, 0, 0, "new", 0}});
    EXPECT_EQ(floorCoveringAt(lot, 0, 0, 0, 0), "");

    Lot bad = floorLot();
    const auto none = setFloorCoverings(bad, {{0, 0, 0, 4, "a", 0}, {0, 9, 0, 0, "a", 0}, {-1, 0, 0, 0, "a", 0}});
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(bad.floorPatternMap.empty());
    EXPECT_EQ(floorCoveringAt(bad, 0, 0, 0, -1), "");
    bad.levelGrids[0].bytesPerCell = 4;
    EXPECT_TRUE(setFloorCoverings(bad, {{0, 0, 0, 0, "a", 0}}).empty());
    bad.levelGrids.clear();
    EXPECT_TRUE(heightCell(bad, 0, 0, 0).empty());
    EXPECT_TRUE(levelUnderFloors(bad, {{1, 0, 0, 0, "a", 0}}, 0).empty());
}

TEST(LevelUnderFloors, NeighbouringPiecesRecordEachCellOnceAndRestore) {
    Lot lot = floorLot();
    const float raised = 3.5f;
    std::memcpy(heightCell(lot, 1, 1, 1).data(), &raised, 4);
    const auto cells0 = lot.levelGrids[1].cells;
    const auto recorded =
        levelUnderFloors(lot, {{1, 1, 1, 0, "Tile", 0}, {1, 1, 2, 0, "Tile", 0}, {0, 0, 0, 0, "Tile", 0}}, 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(heightOf(lot, 1, i, j), 3.5f) << i << "," << j;
    std::set<std::tuple<int, int, int>> keys;
    for (const auto& c : recorded) EXPECT_TRUE(keys.emplace(c.level, c.i, c.j).second);
    EXPECT_EQ(recorded.size(), 11u);
    restoreHeightCells(lot, recorded);
    EXPECT_EQ(lot.levelGrids[1].cells, cells0);
}

} // namespace
} // namespace ts2::content

// The lot model's level indices, edge bands, the carrying of the wall layer between
// graphs, the empty layer graphs, the sync after wall edits and the copy without
// basements.

#include "content/lot.hpp"
#include "lot_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ts2::content {
namespace {

// An absent lowestLevel leaves the lot without a wall graph and an absent referenceLevels leaves
// it without grid 0, so each source of level information can be missing on its own.
Lot lotWithLevels(std::optional<std::int32_t> lowestLevel, std::optional<std::uint32_t> referenceLevels) {
    Lot lot;
    if (lowestLevel) {
        lot.wallGraph = test::emptyWallGraph(4);
        lot.wallGraph->lowestLevel = *lowestLevel;
    }
    if (referenceLevels) lot.levelGrids[0] = test::emptyLevelGrid(2, *referenceLevels, 1);
    return lot;
}

TEST(LotLevels, IndicesFollowTheLowestLevel) {
    struct Case {
        std::optional<std::int32_t> lowest;
        std::optional<std::uint32_t> levels;
        std::int64_t floor;
        int index, objectIndex, ground;
    } cases[] = {
        {std::nullopt, std::nullopt, 2, 2, 0, 0},
        {-1, 2, 0, 1, 1, 1},
        {-1, 1, 0, 1, 1, 0}, // floor 0 is not stored
        {0, 3, 5000, 1000, 0, 0},
        {0, 3, -5000, -1000, 0, 0},
        {-2, 5, std::numeric_limits<std::int64_t>::min(), -1000, 2, 2},
    };
    // levelIndex is the floor minus the lowest level, held within -1000 to 1000: floor 0 over
    // lowest -1 gives 1, and 5000 over 0 gives 1000. Object levels count from 1, so level 1 lands
    // on floor 0's index. The ground index falls back to 0 when grid 0 has too few levels to hold
    // it.
    for (const auto& c : cases) {
        const Lot lot = lotWithLevels(c.lowest, c.levels);
        EXPECT_EQ(lot.levelIndex(c.floor), c.index) << c.floor;
        EXPECT_EQ(lot.objectLevelIndex(1), c.objectIndex) << c.floor;
        EXPECT_EQ(lot.groundLevelIndex(), c.ground) << c.floor;
    }
}

TEST(LotLevels, StoredLevelIndexNeedsBoundsAndAStoredLevel) {
    Lot lot = lotWithLevels(-1, 3);
    EXPECT_EQ(lot.storedLevelIndex(), -1);
    // The top level 1 over the lowest level -1 gives index 2, the last of the three stored levels.
    // Raising the top to 2 gives index 3, which is not stored, so the answer turns back to -1.
    lot.worldBounds = WorldBounds{0, 0, -1, 9, 9, 1};
    EXPECT_EQ(lot.storedLevelIndex(), 2);
    lot.worldBounds->maxLevel = 2;
    EXPECT_EQ(lot.storedLevelIndex(), -1);
}

// Edge 0 is measured from high x, 1 from low y, 2 from low x and 3 from high y. The high outer
// line lies at 60, one past the maximum of 59, so with bands 0 the position 60 is in and 59 is
// out. Bands is not a plain distance: x 44 is in with 4 but out with 2, and x 30 is out even with
// 7.
TEST(LotBounds, EdgeBands) {
    const WorldBounds b{0, 0, 0, 59, 59, 0};
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<std::uint8_t> edge;
        double x, y;
        int bands;
        bool in;
    } cases[] = {
        {0, 55, 10, 1, true},  {0, 30, 10, 7, false}, {2, 10, 5, 2, true},    {std::nullopt, 55, 10, 1, false},
        {0, 61, 10, 1, false}, {0, 44, 10, 4, true},  {0, 44, 10, 2, false},  {0, 50, 10, 2, true},
        {1, 5, 3, 1, true},    {3, 5, 55, 1, true},   {3, 5, 50, 1, false},   {0, 60, 10, 0, true},
        {0, 59, 10, 0, false}, {2, 0, 10, 0, true},   {0, inf, 10, 1, false}, {5, 55, 10, 7, false},
        {0, 55, -1, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b.inEdgeBand(c.edge, c.x, c.y, c.bands), c.in)
            << int(c.edge.value_or(255)) << " (" << c.x << ", " << c.y << ") bands " << c.bands;
}

TEST(LotWallLayer, EntriesFollowTheirWallsToTheOtherGraph) {
    auto source = test::emptyWallGraph(8);
    source.nodes = {{0, 1, 1, 0}, {1, 1, 4, 0}, {2, 5, 5, 0}, {3, 6, 5, 0}};
    source.walls = {{10, 0, 0, 1, 0}, {11, 2, 0, 3, 0}};
    auto target = test::emptyWallGraph(8);
    target.nodes = {{7, 1, 4, 0}, {8, 1, 1, 0}, {9, 2, 2, 0}};
    target.walls = {{3, 7, 0, 8, 0}, {4, 8, 0, 9, 0}, {5, 8, 0, 7, 0}};
    const std::vector<lotrecords::WallLayerEntry> entries = {
        {10, 1, 5, 6}, {10, 2, 7, 8}, {11, 1, 0, 0}, {99, 1, 0, 0}};
    // Walls are matched by the positions of their ends, in either direction, not by id. Wall 10
    // runs from (1, 1) to (1, 4), so target walls 3 and 5 both take its first entry, unswapped
    // although 3 runs backwards. Its second entry is dropped, as are wall 11, which has no
    // counterpart, and 99, which the source doesn't have.
    const auto carried = carryWallLayer(entries, source, target);
    EXPECT_EQ(carried, (std::vector<lotrecords::WallLayerEntry>{{3, 1, 5, 6}, {5, 1, 5, 6}}));
}

TEST(LotWallLayer, MissingLayersGetEmptyGraphsUnlessTheyFailed) {
    Lot lot;
    lot.addMissingLayerWallGraphs({});
    EXPECT_TRUE(lot.wallGraphs.empty()); // nothing to copy the header from

    auto all = test::emptyWallGraph(8);
    all.nodes = {{0, 1, 1, 0}};
    all.lastWords = {4, 5};
    lot.wallGraphs[24] = all;
    const std::uint32_t failed[] = {26};
    lot.addMissingLayerWallGraphs(failed);
    // Layer 24 plus ten made graphs; 26 was reported as failed and must stay absent instead of
    // looking like an empty layer.
    EXPECT_EQ(lot.wallGraphs.size(), 11u);
    EXPECT_FALSE(lot.wallGraphs.count(26));
    const auto& made = lot.wallGraphs.at(31);
    EXPECT_TRUE(made.nodes.empty());
    EXPECT_EQ(made.values, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(made.lastWords, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ(made.tilesX, 8);
    EXPECT_EQ(lot.wallGraphs.at(24).nodes.size(), 1u);
}

TEST(LotSync, NothingChangesWithoutTheLotGraph) {
    Lot lot;
    lot.wallGraphs[7] = test::emptyWallGraph(3);
    lot.wallGraphs[28] = test::emptyWallGraph(3);
    // Two layer graphs are present, but without the lot graph the sync must leave the room and
    // stage graphs unset.
    lot.syncFromElements();
    EXPECT_FALSE(lot.wallGraph);
    EXPECT_TRUE(lot.roomWallGraphs.empty());
    EXPECT_FALSE(lot.stageWallGraph);
}

TEST(LotBasements, LevelsBelowFloorZeroAreDropped) {
    Lot flat = lotWithLevels(0, 2);
    // With the lowest level at 0 nothing is cut, so even a post on level -1 survives.
    flat.fencePosts = {{-1, 1, 1, 5}};
    const Lot same = withoutBasementLevels(flat);
    EXPECT_EQ(same.fencePosts, flat.fencePosts);
    EXPECT_EQ(same.levelGrids.at(0).levelCount, 2u);

    Lot lot = lotWithLevels(-2, 5);
    lot.levelGrids[9] = test::emptyLevelGrid(2, 5, 8);
    // Two levels of 2 by 2 cells with 8 bytes each take 64 bytes, so this byte must move to offset
    // 0 once levels -2 and -1 are gone.
    lot.levelGrids[9].cells[2 * 2 * 8 * 2] = std::byte{7}; // first cell of level 2
    // Four levels instead of the five in grid 0, so this grid is expected to come through uncut.
    lot.levelGrids[3] = test::emptyLevelGrid(2, 4, 1);
    lot.listGrids[12] = {2, 2, 5, std::vector<std::vector<std::uint32_t>>(20)};
    // Four lists per level make index 8 the first list of floor 0; after the cut it is index 0 and
    // 12 of the 20 lists remain.
    lot.listGrids[12].lists[8] = {42};
    lot.wallGraph->nodes = {{0, 1, 1, -2}, {1, 2, 1, -2}, {2, 1, 1, 0}};
    // Both ends of this wall lie on level -2, so it has to go along with its nodes.
    lot.wallGraph->walls = {{0, 0, 0, 1, 0}};
    lot.wallGraph->levelCount = 5;
    lot.fencePosts = {{-1, 1, 1, 5}, {0, 1, 1, 5}};
    const Lot cut = withoutBasementLevels(lot);
    EXPECT_EQ(cut.levelGrids.at(0).levelCount, 3u);
    EXPECT_EQ(cut.levelGrids.at(9).levelCount, 3u);
    EXPECT_EQ(cut.levelGrids.at(9).cells.size(), 3u * 4 * 8);
    EXPECT_EQ(cut.levelGrids.at(9).cells[0], std::byte{7});
    EXPECT_EQ(cut.levelGrids.at(3).levelCount, 4u);
    EXPECT_EQ(cut.listGrids.at(12).lists.size(), 12u);
    EXPECT_EQ(cut.listGrids.at(12).lists[0], (std::vector<std::uint32_t>{42}));
    EXPECT_EQ(cut.wallGraph->nodes.size(), 1u);
    EXPECT_TRUE(cut.wallGraph->walls.empty());
    EXPECT_EQ(cut.wallGraph->lowestLevel, 0);
    EXPECT_EQ(cut.fencePosts, (std::vector<lotrecords::FencePost>{{0, 1, 1, 5}}));
    EXPECT_EQ(lot.levelGrids.at(9).levelCount, 5u); // the original stays
}

} // namespace
} // namespace ts2::content

// Edits written back into the lot, synced, written with the record writers and read
// again give the same lot.

#include "content/lot_reader.hpp"
#include "lot_fixture.hpp"
#include "lot_package.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ts2::content {
namespace {

using test::seg;

// name ends up in the test's own name and in the printed parameter; edit runs against the walls of
// a lot that has just been read from disk.
struct EditBatch {
    std::string name;
    std::function<void(WallManager&)> edit;
};
// gtest finds this by argument-dependent lookup; without it a failing case would print the batch
// as raw bytes.
void PrintTo(const EditBatch& b, std::ostream* out) { *out << b.name; }

// ASSERT_TRUE returns from this helper alone, so after a refused wall the calling batch still goes
// on to its next step.
void drawLoop(WallManager& walls, std::uint32_t type, std::initializer_list<std::pair<int, int>> corners) {
    for (const auto& s : test::loop(corners)) ASSERT_TRUE(walls.add(type, "brick", "paint", s));
}

const EditBatch kBatches[] = {
    {"nothing", [](WallManager&) {}},
    {"a room with a split",
     [](WallManager& w) {
         drawLoop(w, test::kPlainWall, {{1, 1}, {4, 1}, {4, 4}, {1, 4}});
         // Three diagonal pieces run from corner (1, 1) to corner (4, 4) and cut the 3 by 3 room
         // in two.
         for (const auto& s : {seg(1, 1, 2, 2), seg(2, 2, 3, 3), seg(3, 3, 4, 4)})
             ASSERT_TRUE(w.add(test::kPlainWall, "tile", "", s));
         ASSERT_TRUE(w.paintWall(seg(2, 1, 1, 1), "stone"));
     }},
    {"rooms merged and a wall removed",
     [](WallManager& w) {
         drawLoop(w, test::kPlainWall, {{1, 1}, {3, 1}, {3, 2}, {1, 2}});
         ASSERT_TRUE(w.add(test::kRoofWall, "", "", seg(2, 1, 2, 2)));
         // The wall at x 2 had divided the 2 by 1 room; it is removed with its ends swapped, so
         // the direction of a segment must not matter. The next removal opens the outline.
         ASSERT_TRUE(w.remove(seg(2, 2, 2, 1)));
         ASSERT_TRUE(w.remove(seg(1, 1, 2, 1)));
     }},
    {"fences, posts, an arch and a stage side",
     [](WallManager& w) {
         for (int x = 1; x < 6; ++x) ASSERT_TRUE(w.add(test::kFence, "", "", seg(float(x), 6, float(x + 1), 6)));
         ASSERT_TRUE(w.add(test::kArch, "", "", seg(6, 6, 7, 6)));
         // Five fence pieces cover x 1 to 6 on y 6 and the arch carries on to 7; the posts come
         // after the fences, with a predicate that accepts every position.
         w.placeFencePosts(test::kFence, 1, 6, 6, 6, 0, 5, [](float, float) { return true; });
         ASSERT_TRUE(w.addStageSide(seg(2, 3, 3, 3), "top", "side"));
         ASSERT_TRUE(w.add(test::kHalfWall, "", "", seg(3, 3, 4, 3)));
     }},
};

class LotRoundTrip : public testing::TestWithParam<EditBatch> {};

TEST_P(LotRoundTrip, WrittenRecordsReadBackToTheSameLot) {
    test::TempFolder folder;
    test::LotPackage original;
    original.putBuildState(test::emptyLot(8));
    test::EditedLot edited(readLot(original.write(folder, "before.package")));
    GetParam().edit(*edited.walls);
    // The manager's edits have to reach the lot before syncFromElements runs, or the sync would
    // work from the walls as they were read.
    edited.walls->writeBack();
    edited.lot.syncFromElements();
    const Lot& lot = edited.lot;

    test::LotPackage saved;
    saved.putBuildState(lot);
    const Lot again = readLot(saved.write(folder, "after.package"));

    EXPECT_TRUE(again.problems.empty());
    ASSERT_EQ(again.wallGraphs.size(), lot.wallGraphs.size());
    // Graphs are compared as written records. Equal map sizes together with at(), which throws on
    // a missing id, prove that both lots hold the same ids.
    for (const auto& [id, graph] : lot.wallGraphs)
        EXPECT_EQ(lotrecords::writeWallGraph(again.wallGraphs.at(id)), lotrecords::writeWallGraph(graph)) << id;
    EXPECT_EQ(lotrecords::writeWallGraph(*again.wallGraph), lotrecords::writeWallGraph(*lot.wallGraph));
    for (const std::uint32_t id : {7u, 6u})
        EXPECT_EQ(lotrecords::writeWallGraph(again.roomWallGraphs.at(id)),
                  lotrecords::writeWallGraph(lot.roomWallGraphs.at(id)));
    EXPECT_EQ(lotrecords::writeWallGraph(*again.stageWallGraph), lotrecords::writeWallGraph(*lot.stageWallGraph));
    EXPECT_EQ(again.wallLayer, lot.wallLayer);
    EXPECT_EQ(again.wallLayerAsRead, lot.wallLayerAsRead);
    EXPECT_EQ(again.archWallLayer, lot.archWallLayer);
    EXPECT_EQ(again.stageWallLayer, lot.stageWallLayer);
    EXPECT_EQ(again.wallPatternMap, lot.wallPatternMap);
    EXPECT_EQ(again.stagePatternMap, lot.stagePatternMap);
    EXPECT_EQ(again.fencePosts, lot.fencePosts);
    for (const auto& [id, grid] : lot.levelGrids) EXPECT_EQ(again.levelGrids.at(id).cells, grid.cells) << id;

    // The synced lot's wall layer names its walls in the lot's own graph.
    ASSERT_EQ(lot.wallLayer.size(), lot.wallLayerAsRead.size());
    for (const auto& entry : lot.wallLayer)
        EXPECT_TRUE(std::any_of(lot.wallGraph->walls.begin(), lot.wallGraph->walls.end(),
                                [&](const auto& w) { return w.id == entry.wallId; }));
}

// gtest allows just letters, digits and underscores here, so "a room with a split" becomes
// a_room_with_a_split. Two batches must not reduce to the same name. The cast is needed because
// isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(, LotRoundTrip, testing::ValuesIn(kBatches), [](const auto& info) {
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

} // namespace
} // namespace ts2::content

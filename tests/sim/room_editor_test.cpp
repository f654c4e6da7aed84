// Walls drawn with the wall editor and written back give the same rooms from the walls as the
// room grid the editor keeps, room numbers included.

#include "sim/rooms.hpp"

#include "../content/lot_fixture.hpp"
#include "content/wall_manager.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

TEST(RoomsFromEditedWalls, MatchTheEditorsRoomGrid) {
    test::EditedLot edited(test::emptyLot(10));
    for (const auto& s : test::loop({{2, 2}, {6, 2}, {6, 5}, {2, 5}}))
        ASSERT_TRUE(edited.walls->add(test::kPlainWall, "front", "back", s));
    ASSERT_TRUE(edited.walls->add(test::kPlainWall, "front", "back", test::seg(4, 2, 4, 5)));
    edited.walls->writeBack();
    edited.lot.syncFromElements();
    ASSERT_TRUE(edited.lot.wallGraph);
    const auto fromWalls = buildRoomMap(*edited.lot.wallGraph);
    const auto fromGrid = RoomMap::fromSavedRooms(edited.lot.levelGrids.at(9), edited.lot.wallGraph->lowestLevel);
    // The grids keep one row and column more than the lot has tiles.
    ASSERT_EQ(fromWalls.ySize + 1, fromGrid.ySize);
    ASSERT_EQ(fromWalls.xSize + 1, fromGrid.xSize);
    int differing = 0;
    for (int y = 0; y < fromWalls.ySize; ++y)
        for (int x = 0; x < fromWalls.xSize; ++x)
            for (int q = 0; q < 4; ++q)
                if (fromWalls.roomAt(0, y, x, q) != fromGrid.roomAt(0, y, x, q)) ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(fromWalls.roomAt(0, 0, 0, 0), 0);
    EXPECT_GT(fromWalls.roomAt(0, 3, 3, 0), 0);
    EXPECT_TRUE(fromWalls.room(0)->reachesLotEdge);
    EXPECT_FALSE(fromWalls.room(fromWalls.roomAt(0, 3, 3, 0))->reachesLotEdge);
}

} // namespace
} // namespace ts2::sim

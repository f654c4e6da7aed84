/*
 * Checks how a wall graph is turned into a room map that names a room for each quarter of a tile.
 * Rooms are closed off by walls, and the walls' left and right room numbers vote on what each one
 * is called. Coordinates are given with y before x, and levels are the walls' own numbers, not
 * offsets from the lowest. The later tests cover the size limits, several levels, a second map
 * laid over the first, and random graphs.
 */
#include "sim/rooms.hpp"

#include "geometry_test_support.hpp"

#include <gtest/gtest.h>

#include <random>

namespace ts2::sim {
namespace {

using test::squareWalls;
using test::wallGraphOf;

TEST(RoomBuild, NodesWithoutWallsGiveNoRooms) {
    auto graph = wallGraphOf(4, 4, {});
    const auto map = buildRoomMap(graph);
    EXPECT_EQ(map.levelCount, 1);
    // 4 by 4 tiles with four quarters each; -1 marks a quarter that belongs to no room.
    ASSERT_EQ(map.quarters.size(), 64u);
    for (const auto q : map.quarters) EXPECT_EQ(q, -1);
    EXPECT_TRUE(map.rooms.empty());
}

TEST(RoomBuild, ClosedSquareIsARoomInsideTheYard) {
    const auto map = buildRoomMap(wallGraphOf(8, 10, squareWalls(2, 2, 5, 5, 3, 0)));
    ASSERT_EQ(map.ySize, 8);
    ASSERT_EQ(map.xSize, 10);
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(map.roomAt(0, 3, 3, q), 3);
        EXPECT_EQ(map.roomAt(0, 2, 2, q), 3);
        EXPECT_EQ(map.roomAt(0, 0, 0, q), 0);
        EXPECT_EQ(map.roomAt(0, 5, 4, q), 0);
    }
    ASSERT_NE(map.room(3), nullptr);
    // 3 by 3 tiles with four quarters each make 36; the yard gets the remaining 320 - 36 = 284.
    EXPECT_EQ(map.room(3)->quarterCount, 36);
    EXPECT_FALSE(map.room(3)->reachesLotEdge);
    ASSERT_NE(map.room(0), nullptr);
    EXPECT_EQ(map.room(0)->quarterCount, 8 * 10 * 4 - 36);
    EXPECT_TRUE(map.room(0)->reachesLotEdge);

    // The inside lies left of every wall as it was walked, the yard right.
    const lotrecords::WallGraph::Node p{1, 2, 2, 0}, q{2, 2, 5, 0}, r{3, 5, 5, 0}, s{4, 5, 2, 0};
    EXPECT_EQ(map.roomLeftOfWall(p, q), 3);
    EXPECT_EQ(map.roomLeftOfWall(q, p), 0);
    EXPECT_EQ(map.roomLeftOfWall(q, r), 3);
    EXPECT_EQ(map.roomLeftOfWall(r, s), 3);
    EXPECT_EQ(map.roomLeftOfWall(s, p), 3);
    EXPECT_EQ(map.roomLeftOfWall(p, s), 0);
}

TEST(RoomBuild, ADiagonalSplitsARoomInTwo) {
    auto walls = squareWalls(1, 1, 4, 4, 7, 0);
    // From (1, 1) to (4, 4): left of it lies toward +y, below the diagonal.
    walls.push_back({1, 1, 4, 4, 8, 7});
    walls[2].left = 8; // the walls of the lower half name it 8
    walls[3].left = 8;
    const auto map = buildRoomMap(wallGraphOf(6, 6, walls));
    // Tile (2, 1) lies below the diagonal (y > x), tile (1, 2) above it.
    for (int q = 0; q < 4; ++q) EXPECT_NE(map.roomAt(0, 2, 1, q), map.roomAt(0, 1, 2, q));
    // The upper half still has two square walls naming 7, and the diagonal names 7 on its right
    // side, so the vote is clear.
    EXPECT_EQ(map.roomAt(0, 1, 2, 0), 7);
    EXPECT_EQ(map.roomAt(0, 1, 2, 3), 7);
    EXPECT_EQ(map.roomAt(0, 2, 1, 1), map.roomAt(0, 3, 2, 0));
    // The cut tile on the diagonal: its quarters toward x - 1 and y + 1 lie below.
    EXPECT_EQ(map.roomAt(0, 2, 2, 0), map.roomAt(0, 2, 1, 2));
    EXPECT_EQ(map.roomAt(0, 2, 2, 2), map.roomAt(0, 1, 2, 1));
}

TEST(RoomBuild, EqualVotesGoToTheSmallerRoom) {
    auto walls = squareWalls(1, 1, 4, 4, 5, 0);
    // Two walls now name 2 and two still name 5. The tie goes to the lower number, and the losing
    // number must not remain as an empty room.
    walls[2].left = 2;
    walls[3].left = 2;
    const auto map = buildRoomMap(wallGraphOf(6, 6, walls));
    EXPECT_EQ(map.roomAt(0, 2, 2, 0), 2);
    EXPECT_EQ(map.room(5), nullptr);
}

TEST(RoomBuild, RasterisingWalls) {
    EXPECT_EQ(rasterizeWall(0, 0, 0, 3).size(), 3u);
    // A diagonal becomes one step for each tile crossed, in the direction walked, so 4 to 1 gives
    // three steps.
    EXPECT_EQ(rasterizeWall(4, 4, 1, 1), (std::vector<std::array<int, 4>>{{4, 4, 3, 3}, {3, 3, 2, 2}, {2, 2, 1, 1}}));
    // Ends are rounded to grid points with halves going away from zero: 0.5 becomes 1, -0.5
    // becomes -1 and 1.4 becomes 1.
    EXPECT_EQ(rasterizeWall(0.5f, -0.5f, 0.5f, 1.4f), (std::vector<std::array<int, 4>>{{1, -1, 1, 0}, {1, 0, 1, 1}}));
    EXPECT_TRUE(rasterizeWall(0, 0, 1, 2).empty()); // 30 degrees: divides nothing, says nothing
    // Checked before the long wall and the NaN wall, to prove that the slanted wall above logged
    // nothing and that the later message comes from those two.
    EXPECT_FALSE(test::logMentions("rooms: a wall past 512 tiles"));
    EXPECT_TRUE(rasterizeWall(0, 0, 0, 600).empty());
    EXPECT_TRUE(rasterizeWall(0, 0, 0, std::numeric_limits<float>::quiet_NaN()).empty());
    EXPECT_TRUE(test::logMentions("rooms: a wall past 512 tiles or with broken numbers divides no rooms"));
}

TEST(RoomBuild, LotsTooLargeOrTooTallHaveNoRooms) {
    auto wide = buildRoomMap(wallGraphOf(257, 10, squareWalls(1, 1, 3, 3, 1, 0)));
    EXPECT_TRUE(wide.quarters.empty());
    // The size is kept even though the quarters are empty, so a caller must test the quarters and
    // not the size.
    EXPECT_EQ(wide.ySize, 257);
    EXPECT_TRUE(test::logMentions("rooms: a lot larger than 256 tiles has no rooms"));
    EXPECT_TRUE(buildRoomMap(wallGraphOf(0, 10, squareWalls(1, 1, 3, 3, 1, 0))).quarters.empty());

    auto walls = squareWalls(1, 1, 3, 3, 1, 0);
    // The last number is the level. Level 17 together with the square on level 0 spans 18 levels,
    // over the limit of 16.
    walls.push_back({1, 1, 1, 2, 1, 0, 17});
    EXPECT_TRUE(buildRoomMap(wallGraphOf(8, 8, walls)).quarters.empty());
    EXPECT_TRUE(test::logMentions("rooms: walls spread over more than 16 levels leave the lot without rooms"));
}

TEST(RoomBuild, TwoLevelsKeepTheirRoomsApart) {
    auto walls = squareWalls(1, 1, 3, 3, 4, 0, 1);
    auto lower = squareWalls(2, 2, 5, 5, 6, 0, 2);
    walls.insert(walls.end(), lower.begin(), lower.end());
    const auto map = buildRoomMap(wallGraphOf(8, 8, walls));
    // The lowest wall level becomes the base, and roomAt still takes the real level: 1 and 2 here,
    // not 0 and 1.
    EXPECT_EQ(map.baseLevel, 1);
    EXPECT_EQ(map.levelCount, 2);
    EXPECT_EQ(map.roomAt(1, 1, 1, 0), 4);
    // Tile (1, 1) is inside the square on level 1 but outside the one on level 2, so it is yard
    // there.
    EXPECT_EQ(map.roomAt(2, 1, 1, 0), 0);
    EXPECT_EQ(map.roomAt(2, 3, 3, 0), 6);
    EXPECT_EQ(map.room(4)->level, 1);
    EXPECT_EQ(map.room(6)->level, 2);
}

TEST(RoomBuild, LayerRegionsTakeTheMajorityRoom) {
    auto map = buildRoomMap(wallGraphOf(8, 8, squareWalls(2, 2, 5, 5, 3, 1)));
    // This square covers 3 by 2 tiles, so 24 of room 3's 36 quarters fall in region 9 and 12 in
    // region 2; the majority gives 9.
    const auto layer = buildRoomMap(wallGraphOf(8, 8, squareWalls(2, 2, 5, 4, 9, 2)));
    markLayerRegions(map, 1, layer);
    EXPECT_EQ(map.room(3)->layerRegion[1], 9);
    EXPECT_EQ(map.room(1)->layerRegion[1], 2);
    EXPECT_EQ(map.room(3)->layerRegion[0], -1);
    markLayerRegions(map, 2, layer); // no such index: nothing
    EXPECT_EQ(map.room(3)->layerRegion[0], -1);
}

TEST(RoomBuild, FuzzedWallGraphsNeverBreakTheBuilder) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-20, 40);
    std::uniform_int_distribution<int> small(-2, 20);
    for (int round = 0; round < 200; ++round) {
        std::vector<test::WallSpec> walls;
        // Gives 0 to 22 walls, so graphs without walls are tried too.
        const int count = small(random) + 2;
        for (int i = 0; i < count; ++i) {
            const float y = std::round(coordinate(random));
            const float x = std::round(coordinate(random));
            const int length = small(random);
            // Kind 0 keeps y, kind 1 keeps x, kind 2 is a diagonal, and kind 3 gets an unrounded y
            // and so mostly fits no grid direction. Lengths may be zero or negative, and ends may
            // lie outside the lot.
            const int kind = random() % 4;
            const float y1 = kind == 0 ? y : y + length;
            const float x1 = kind == 1 ? x : (kind == 2 ? x + length : x - length);
            walls.push_back(
                {y, x, kind == 3 ? coordinate(random) : y1, x1, small(random), small(random), small(random) % 3});
        }
        const auto map = buildRoomMap(wallGraphOf(small(random) + 3, small(random) + 3, walls));
        std::int64_t total = 0;
        for (const auto& [id, room] : map.rooms) total += room.quarterCount;
        std::int64_t named = 0;
        for (const auto q : map.quarters) named += q != -1;
        // Holds for good and broken graphs alike: a quarter with a room is counted once in that
        // room, and one with -1 in none.
        EXPECT_EQ(total, named);
    }
}

} // namespace
} // namespace ts2::sim

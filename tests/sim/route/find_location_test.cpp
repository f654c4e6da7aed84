/*
 * Checks the search that finds an object a tile near a requested point. The tests hand
 * findLocation a World whose room map sets the lot's size and whose spotBlocked callback refuses
 * spots, then read back the place, the optional facing and the random state. That state is passed
 * by reference and advances when a facing is drawn, so equal states give equal answers. The spiral
 * stepping between candidate tiles is also tested by itself.
 */
#include "sim/route/find_location.hpp"

#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

// A square one-level map with four quarter entries per tile, each set to 1, so a 16 x 16 map holds
// 1024.
RoomMap roomsOf(int size) {
    RoomMap rooms;
    rooms.ySize = rooms.xSize = size;
    rooms.levelCount = 1;
    rooms.quarters.assign(static_cast<std::size_t>(size) * size * 4, 1);
    return rooms;
}

ObjectType plain(std::uint16_t word10 = 0) {
    ObjectType type;
    type.words.assign(64, 0);
    type.words[10] = word10;
    return type;
}

// Each point is computed from the previous one alone. Mode 0 moves one tile at a time and goes
// from the end of ring 1 at (1, -1) straight to (1, -2).
TEST(FindLocation, SpiralPoints) {
    std::vector<std::pair<int, int>> points{{0, 0}};
    for (int i = 0; i < 16; ++i) points.push_back(nextSpiralPoint(0, points.back()));
    EXPECT_EQ(points, (std::vector<std::pair<int, int>>{{0, 0},
                                                        {0, -1},
                                                        {-1, -1},
                                                        {-1, 0},
                                                        {-1, 1},
                                                        {0, 1},
                                                        {1, 1},
                                                        {1, 0},
                                                        {1, -1},
                                                        {1, -2},
                                                        {0, -2},
                                                        {-1, -2},
                                                        {-2, -2},
                                                        {-2, -1},
                                                        {-2, 0},
                                                        {-2, 1},
                                                        {-2, 2}}));
    // Mode 1 starts a ring at its corner instead: after (1, 0) comes (2, -2).
    points = {{0, 0}};
    for (int i = 0; i < 10; ++i) points.push_back(nextSpiralPoint(1, points.back()));
    EXPECT_EQ(points,
              (std::vector<std::pair<int, int>>{
                  {0, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {2, -2}, {1, -2}}));
}

TEST(FindLocation, FindsTheNearestFreeTile) {
    World world;
    world.takeRooms(roomsOf(16));
    auto* chair = world.newObject(1, plain(), 0);
    // The callback gets positions in tiles, while the result is in fixed point. Refusing
    // everything up to 9 on either axis forces the search far from its start.
    world.spotBlocked = [](const SimObject&, float x, float y, int, std::int16_t) { return !(x > 9 && y > 9); };
    LocationRequest request;
    request.x = 0;
    request.y = 0;
    std::uint32_t random = 5;
    auto found = findLocation(world, *chair, request, random);
    ASSERT_TRUE(found.found);
    EXPECT_GT(found.x, 9 * kFixedOne);
    EXPECT_GT(found.y, 9 * kFixedOne);
    EXPECT_FALSE(found.hasFacing);
    // No directions were requested, so no facing is drawn and the random state stays at 5.
    EXPECT_EQ(random, 5u);

    world.spotBlocked = {};
    found = findLocation(world, *chair, request, random);
    EXPECT_EQ(found.x, 1 * kFixedOne + 0x8000); // tile (0, 0) starts at (1, 1)
    EXPECT_EQ(found.y, 1 * kFixedOne + 0x8000);
}

TEST(FindLocation, RandomFacingsRepeatForOneState) {
    World world;
    world.takeRooms(roomsOf(12));
    auto* chair = world.newObject(1, plain(), 0);
    LocationRequest request;
    request.x = 5 * kFixedOne;
    request.y = 5 * kFixedOne;
    request.directions = 0xFF;
    std::uint32_t first = 77;
    std::uint32_t second = 77;
    const auto a = findLocation(world, *chair, request, first);
    const auto b = findLocation(world, *chair, request, second);
    EXPECT_TRUE(a.hasFacing);
    EXPECT_EQ(a.facing, b.facing);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, 77u);

    // Word 10 set to 1 rules out odd facings. The mask 0xAA has just bits 1, 3, 5 and 7, so no
    // facing is left and the search fails.
    auto* sofa = world.newObject(1, plain(1), 0);
    request.directions = 0xAA; // odd facings only
    EXPECT_FALSE(findLocation(world, *sofa, request, first).found);
}

TEST(FindLocation, SmallLotsAndLines) {
    World world;
    world.takeRooms(roomsOf(2));
    auto* chair = world.newObject(1, plain(), 0);
    LocationRequest request;
    std::uint32_t random = 1;
    EXPECT_FALSE(findLocation(world, *chair, request, random).found);

    World open; // no room map: 256 x 256
    auto* lamp = open.newObject(1, plain(), 0);
    request.x = 100 * kFixedOne;
    request.y = 100 * kFixedOne;
    request.lineDirection = 2;
    std::vector<int> tried;
    // The first three spots are refused and the fourth accepted, which exposes the order along the
    // line: offsets 0, +1, -1, +2.
    open.spotBlocked = [&](const SimObject&, float x, float, int, std::int16_t) {
        tried.push_back(static_cast<int>(x));
        return tried.size() < 4;
    };
    const auto found = findLocation(open, *lamp, request, random);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(tried, (std::vector<int>{100, 101, 99, 102}));
}

} // namespace
} // namespace ts2::sim

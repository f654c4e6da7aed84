/*
 * Checks how wall lines become side bits on the tiles beside them, and how those bits and the
 * places of other Sims decide whether a Sim may idle where it stands. The wall tests fill a
 * WallSideMap through markWallSides and then ask it for flags, crossings and distances. The spot
 * tests mark walls straight into the World's own map, set objects down with place and ask the
 * World, so walls and places have to be set before each question. A fuzz run at the end holds the
 * marking to its limits.
 */
#include "sim/idle_spot.hpp"

#include "content/lot.hpp"
#include "geometry_test_support.hpp"
#include "sim/walk/walking.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ts2::sim {
namespace {

ObjectType personType() { return test::typeOfKind(2); }

// Takes tile coordinates and stores them as fixed point, rounded to the nearest step, so tests can
// speak in tiles.
void place(SimObject& object, float x, float y, int direction = 0) {
    object.x = static_cast<std::int32_t>(std::lround(x * kFixedOne));
    object.y = static_cast<std::int32_t>(std::lround(y * kFixedOne));
    object.objectData[od::direction] = static_cast<std::int16_t>(direction);
}

TEST(WallSides, StraightAndDiagonalWallsMarkTheirTiles) {
    // Each expected tile is x, y and its bits. A wall along y = 2 sets bit 1 on the tiles at y = 2
    // and bit 4 on those at y = 1; a wall along x = 2 sets 2 and 8 in the same way. A diagonal
    // sets one bit, 32 or 16 by its slope, on each tile it runs through.
    struct Case {
        float x0, y0, x1, y1;
        std::vector<std::tuple<int, int, std::uint8_t>> tiles;
    };
    const std::vector<Case> cases{
        {3, 2, 5, 2, {{3, 2, 1}, {4, 2, 1}, {3, 1, 4}, {4, 1, 4}}},
        {5, 2, 3, 2, {{3, 2, 1}, {4, 2, 1}, {3, 1, 4}, {4, 1, 4}}},
        {2, 3, 2, 5, {{2, 3, 2}, {2, 4, 2}, {1, 3, 8}, {1, 4, 8}}},
        {2, 3, 4, 5, {{2, 3, 32}, {3, 4, 32}}},
        {2, 5, 4, 3, {{2, 4, 16}, {3, 3, 16}}},
    };
    for (const auto& c : cases) {
        WallSideMap map;
        markWallSides(map, 0, c.x0, c.y0, c.x1, c.y1);
        // The loop below looks only at the listed tiles; the size check is what catches a tile
        // marked in excess.
        EXPECT_EQ(map.size(), c.tiles.size());
        for (const auto& [x, y, bits] : c.tiles) EXPECT_EQ(wallSideFlags(map, 0, x, y), bits) << x << "," << y;
    }
}

TEST(WallSides, EmptyAndOverlongWallsAreLeftOut) {
    WallSideMap map;
    markWallSides(map, 0, 3, 3, 3, 3);
    EXPECT_TRUE(map.empty());
    // From -128 to 129 is 257 tiles, one more than the limit.
    markWallSides(map, 0, -128, 0, 129, 0);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(test::logMentions("idle spots: a wall longer than 256 tiles is left out"));
    markWallSides(map, 0, 0, 0, 300, 0);
    markWallSides(map, 0, 0, 0, std::nanf(""), 0);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(test::logMentions("idle spots: a wall past 256 tiles is left out"));
}

TEST(WallSides, CrossingAndTouching) {
    WallSideMap map;
    markWallSides(map, 0, 3, 2, 5, 2); // along y = 2
    EXPECT_TRUE(wallCrossed(map, 0, 3.5f, 1.5f, 3.5f, 2.5f));
    // Crossing needs the path to pass through to the other side, while touching counts an end that
    // lies on the wall.
    EXPECT_FALSE(wallCrossed(map, 0, 3.5f, 1.5f, 3.5f, 2.0f)); // ends on the wall
    EXPECT_TRUE(wallTouched(map, 0, 3.5f, 1.5f, 3.5f, 2.0f));
    EXPECT_FALSE(wallTouched(map, 0, 3.5f, 1.5f, 3.5f, 1.9f));
    EXPECT_FALSE(wallCrossed(map, 1, 3.5f, 1.5f, 3.5f, 2.5f));  // another level
    EXPECT_TRUE(segmentsTouch({0, 0}, {2, 0}, {1, 0}, {3, 0})); // collinear overlap
    EXPECT_FALSE(segmentsTouch({0, 0}, {1, 0}, {2, 0}, {3, 0}));
    // The second segment starts at (1, 1), on the first one, but does not pass through it.
    EXPECT_FALSE(segmentsCross({0, 0}, {2, 2}, {1, 1}, {2, 0}));
    EXPECT_TRUE(segmentsCross({0, 0}, {2, 2}, {0, 2}, {2, 0}));
}

TEST(WallSides, DistanceToTheWallsOfATile) {
    WallSideMap map;
    markWallSides(map, 0, 3, 2, 5, 2);
    EXPECT_FLOAT_EQ(wallDistance(map, 0, 3.5f, 2.25f), 0.25f);
    // This point is in tile (3, 1), which knows the same wall by its far side: 2 - 1.9 = 0.1.
    EXPECT_FLOAT_EQ(wallDistance(map, 0, 3.5f, 1.9f), 0.1f);
    // A tile with no wall bits answers infinity, so a comparison with a minimum distance passes
    // without a special case.
    EXPECT_TRUE(std::isinf(wallDistance(map, 0, 7.5f, 7.5f)));
    markWallSides(map, 0, 7, 7, 8, 8);
    // The distance is measured square to the diagonal: from (7.5, 7) to the line y = x it is 0.5 /
    // sqrt(2), about 0.354.
    EXPECT_NEAR(wallDistance(map, 0, 7.5f, 7.0f), 0.5f / std::sqrt(2.0f), 1e-6);
}

TEST(IdleSpots, OtherStandingSimsAndWallsKeepASimFromIdling) {
    World world;
    auto* sim = world.newObject(1, personType(), 0);
    auto* other = world.newObject(1, personType(), 0);
    markWallSides(world.wallSides, 0, 0, 2, 10, 2);
    place(*sim, 5.5f, 5.5f);
    place(*other, 5.5f, 6.0f);
    EXPECT_FALSE(world.isIdleSpotClear(*sim));
    EXPECT_EQ(world.standingPersonNear(*sim, 5.5f, 5.5f), other);
    // At 0.5 tiles the other Sim was in the way; at 0.6 it no longer is.
    place(*other, 5.5f, 6.1f);
    EXPECT_TRUE(world.isIdleSpotClear(*sim));
    // The wall lies at y = 2, so 0.390625 tiles is too close and 0.40625, tried next, is enough.
    place(*sim, 5.5f, 2.390625f);
    EXPECT_FALSE(world.isIdleSpotClear(*sim));
    place(*sim, 5.5f, 2.40625f);
    EXPECT_TRUE(world.isIdleSpotClear(*sim));
    sim->x = kNoPlace;
    EXPECT_TRUE(world.isIdleSpotClear(*sim));
}

TEST(IdleSpots, AWalkingSimStandsNowhereWhileItsStackHoldsTheWalk) {
    World world;
    auto* sim = world.newObject(1, personType(), 0);
    auto* other = world.newObject(1, personType(), 0);
    place(*sim, 5.5f, 5.5f);
    place(*other, 5.5f, 6.0f);
    Frame frame;
    frame.treeGroup = 0x7F000001;
    frame.treeId = 0x1001;
    frame.node = 4;
    other->thread.frames = {Frame{}, frame};
    other->walk = Owned<Walking>::make();
    // The last three values repeat the frame's group, tree and node. While they match, the Sim
    // counts as walking and blocks nobody.
    other->walk->mark = {1, 0x7F000001, 0x1001, 4};
    EXPECT_EQ(world.standingPersonNear(*sim, 5.5f, 5.5f), nullptr);
    // The walk's frame has moved on (or is gone): the record is stale and the Sim stands.
    other->thread.frames[1].node = 5;
    EXPECT_EQ(world.standingPersonNear(*sim, 5.5f, 5.5f), other);
    other->thread.frames.resize(1);
    EXPECT_EQ(world.standingPersonNear(*sim, 5.5f, 5.5f), other);
}

TEST(IdleSpots, RoomAtTheWallAhead) {
    World world;
    auto* chair = world.newObject(1, personType(), 0);
    markWallSides(world.wallSides, 0, 0, 4, 10, 4); // along y = 4
    RoomMap rooms;
    rooms.ySize = 8;
    rooms.xSize = 8;
    rooms.levelCount = 1;
    rooms.quarters.assign(8 * 8 * 4, 1);
    // Quarters are stored by x, then y, then quarter: tile (3, 3) starts at (3 * 8 + 3) * 4 = 108
    // and keeps room 1, tile (3, 4) starts at 112 and gets room 2.
    for (int x = 0; x < 8; ++x)
        for (int y = 4; y < 8; ++y)
            for (int q = 0; q < 4; ++q) rooms.quarters[static_cast<std::size_t>((x * 8 + y) * 4 + q)] = 2;
    world.takeRooms(rooms);
    place(*chair, 3.5f, 3.5f, 4); // facing +y toward the wall
    // The answer is the room on the chair's own side of the wall, not room 2 beyond it.
    EXPECT_EQ(roomAtFacingWall(world, *chair), std::optional<int>(1));
    place(*chair, 3.5f, 3.5f, 0); // facing away
    EXPECT_EQ(roomAtFacingWall(world, *chair), std::nullopt);
    chair->x = kNoPlace;
    EXPECT_EQ(roomAtFacingWall(world, *chair), std::nullopt);
}

TEST(WallSides, MapsOfALotsWalls) {
    content::Lot lot;
    // Both walls are two tiles long and mark a tile on either side, so each adds four entries to a
    // map.
    lot.wallGraph = test::wallGraphOf(8, 8, {{2, 1, 2, 3, 1, 0}, {5, 1, 5, 3, 1, 0}});
    lot.wallLayer = {{1, 0x1234}, {2, 0x10000}};
    EXPECT_EQ(wallSidesOfGraph(lot).size(), 8u);
    EXPECT_EQ(wallSidesOfLayer(lot).size(), 8u);
    // Wall 2 is a fence: not among the plain walls.
    const auto plain = wallSidesOfWalls(lot);
    EXPECT_EQ(plain.size(), 4u);
    EXPECT_EQ(wallSideFlags(plain, 0, 1, 2), wallLowY);
    // The graph still has wall 2, but the layer map takes only walls that have a layer entry.
    lot.wallLayer.pop_back();
    EXPECT_EQ(wallSidesOfLayer(lot).size(), 4u);
}

} // namespace
} // namespace ts2::sim

namespace ts2::sim {
namespace {

TEST(WallSides, FuzzedWallsStayInsideTheirLimits) {
    // The fixed seed gives the same walls on each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-300, 300);
    for (int round = 0; round < 300; ++round) {
        WallSideMap map;
        const float x0 = coordinate(random), y0 = coordinate(random);
        // A third of the rounds hold x, a third hold y, and the rest run at a free slope.
        const float x1 = round % 3 == 0 ? x0 : coordinate(random);
        const float y1 = round % 3 == 1 ? y0 : coordinate(random);
        markWallSides(map, round % 4, x0, y0, x1, y1);
        EXPECT_LE(map.size(), 2u * 257u);
        // The six side bits, 1 to 32, fill 0x3F; nothing may be set above them.
        for (const auto& [key, bits] : map) EXPECT_EQ(bits & ~0x3F, 0);
        EXPECT_FALSE(std::isnan(wallDistance(map, round % 4, x0, y0)));
        // The answers are not looked at: with coordinates this far out the calls only have to come
        // back.
        wallCrossed(map, round % 4, x0, y0, x1, y1);
        wallTouched(map, round % 4, x1, y1, x0, y0);
    }
}

} // namespace
} // namespace ts2::sim

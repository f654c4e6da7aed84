/*
 * Checks how wall pieces are joined into a graph of points and paired directed edges, and what is
 * then read from it: the loop around a face, the wall nearest to a position, and whether walls of
 * given kinds make up enough of a room. The room questions also need a room map, which is built
 * separately over the same square, so outline and map have to agree on coordinates. Positions are
 * given with y before x throughout.
 */
#include "sim/rooms.hpp"

#include "geometry_test_support.hpp"

#include <gtest/gtest.h>

#include <random>

namespace ts2::sim {
namespace {

// Both ends lie on the same level, and each is given as y and then x.
WallPiece piece(float y0, float x0, float y1, float x1, std::uint32_t kind = 1, int level = 0) {
    return {{0, y0, x0, level}, {0, y1, x1, level}, kind};
}

// The square (1, 1) to (4, 4) in unit pieces, counterclockwise; side k of it has kind kinds[k].
std::vector<WallPiece> square(std::array<std::uint32_t, 4> kinds = {1, 1, 1, 1}) {
    // Each side starts at the corner where the one before it ended, so the twelve pieces form a
    // closed ring. The float counters are exact for these small whole numbers.
    std::vector<WallPiece> pieces;
    for (float i = 1; i < 4; ++i) pieces.push_back(piece(1, i, 1, i + 1, kinds[0]));
    for (float i = 1; i < 4; ++i) pieces.push_back(piece(i, 4, i + 1, 4, kinds[1]));
    for (float i = 4; i > 1; --i) pieces.push_back(piece(4, i, 4, i - 1, kinds[2]));
    for (float i = 4; i > 1; --i) pieces.push_back(piece(i, 1, i - 1, 1, kinds[3]));
    return pieces;
}

TEST(WallOutline, PiecesBecomeTwinEdges) {
    // Two of the six pieces make edges, two each: the first wall and the diagonal from (1, 1) to
    // (2, 2). The piece on level 40 adds none.
    const auto outline = buildWallOutline({piece(0, 0, 0, 2), piece(0, 2, 0, 0), piece(0, 0, 0, 2.001f),
                                           piece(3, 3, 3, 3.001f), piece(1, 1, 2, 2, 1, 0), piece(1, 1, 9, 9, 1, 40)});
    // The reversed repeat and the near-same end make no new pair; a piece on one point makes none.
    EXPECT_EQ(outline.edges.size(), 4u);
    EXPECT_EQ(outline.edges[0].from, outline.edges[1].to);
    EXPECT_EQ(outline.edges[0].to, outline.edges[1].from);
    // A look-up accepts a point a small distance away, so 2.0005 finds the end at 2, while 2.5
    // finds nothing.
    EXPECT_TRUE(outline.pointAt(0, 2.0005f, 0));
    EXPECT_FALSE(outline.pointAt(0, 2.5f, 0));
}

TEST(WallOutline, FaceLoops) {
    const auto lone = buildWallOutline({piece(0, 0, 0, 2)});
    // A wall with nothing attached is walked along one side and back along the other, so its loop
    // has two edges.
    const auto back = lone.faceLoop(piece(0, 0, 0, 2));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].a.x, 2);
    EXPECT_EQ(back[1].b.x, 0);

    const auto outline = buildWallOutline(square());
    const auto loop = outline.faceLoop(piece(1, 1, 1, 2));
    ASSERT_EQ(loop.size(), 12u);
    // Sides are three pieces long, so index 3 is the first piece of the second side, and index 11
    // has to end at the starting corner.
    EXPECT_EQ(loop[3].a, (WallNodePoint{0, 1, 4, 0}));
    EXPECT_EQ(loop[3].b, (WallNodePoint{0, 2, 4, 0}));
    EXPECT_EQ(loop[11].b, (WallNodePoint{0, 1, 1, 0}));
    // A piece that is not in the outline has no face to follow and gives an empty loop.
    EXPECT_TRUE(outline.faceLoop(piece(0, 0, 5, 5)).empty());
}

TEST(WallOutline, NearestWallAndGreenhouseRooms) {
    const auto rooms = buildRoomMap(test::wallGraphOf(6, 6, test::squareWalls(1, 1, 4, 4, 3, 0)));
    const auto outline = buildWallOutline(square({7, 7, 1, 1}));
    const auto nearest = outline.nearestEdge(rooms, 1.2f, 2.5f, 0);
    ASSERT_TRUE(nearest);
    // The wall along y = 1, turned so that the point lies on its left.
    EXPECT_EQ(outline.points[nearest->first].x, 2);
    EXPECT_EQ(outline.points[nearest->first].y, 1);
    EXPECT_EQ(outline.points[nearest->second].x, 3);
    EXPECT_EQ(outline.points[nearest->second].y, 1);
    // y = 7 lies outside the 6 by 6 map, so there is no room to search in.
    EXPECT_FALSE(outline.nearestEdge(rooms, 7, 2, 0));
    EXPECT_FALSE(buildWallOutline({}).nearestEdge(rooms, 2, 2, 0));

    // Two sides of kind 7 out of four are not enough, three are. Room 42 is not on the map and
    // gives false.
    EXPECT_FALSE(roomFieldFromWalls(outline, rooms, 3, {7}));
    EXPECT_TRUE(roomFieldFromWalls(buildWallOutline(square({7, 7, 7, 1})), rooms, 3, {7}));
    EXPECT_FALSE(roomFieldFromWalls(outline, rooms, 42, {7}));
}

TEST(WallOutline, TooManyPiecesAreCutAndFuzzedOnesAreSafe) {
    // All the pieces are the same wall, so however many are kept there is one pair of edges; the
    // log line is what shows the cut.
    std::vector<WallPiece> pieces(70000, piece(0, 0, 0, 1));
    EXPECT_EQ(buildWallOutline(pieces).edges.size(), 2u);
    EXPECT_TRUE(test::logMentions("rooms: more than 65536 wall pieces, the rest are left out of the wall outline"));

    // The fixed seed gives the same random sequence on each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(0, 6);
    const auto rooms = buildRoomMap(test::wallGraphOf(6, 6, test::squareWalls(1, 1, 4, 4, 3, 0)));
    for (int round = 0; round < 100; ++round) {
        std::vector<WallPiece> walls;
        for (int i = 0; i < 12; ++i)
            walls.push_back(piece(static_cast<float>(coordinate(random)), static_cast<float>(coordinate(random)),
                                  static_cast<float>(coordinate(random)), static_cast<float>(coordinate(random)),
                                  static_cast<std::uint32_t>(i % 3)));
        const auto outline = buildWallOutline(walls);
        // A loop that failed to close would go on past the number of edges, so this bound shows
        // that following a face ends even for crossing, repeated or empty pieces.
        for (const auto& w : walls) EXPECT_LE(outline.faceLoop(w).size(), outline.edges.size() + 1);
        // The result does not matter here; the call only has to return for any set of walls.
        roomFieldFromWalls(outline, rooms, 3, {1});
    }
}

} // namespace
} // namespace ts2::sim

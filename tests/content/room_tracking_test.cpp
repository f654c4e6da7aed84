// Rooms made and merged as walls are drawn and removed, seen in the layer's room list,
// the walls' sides and the room grids of the three room layers.

#include "content/room_grid.hpp"
#include "lot_fixture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace ts2::content {
namespace {

using test::EditedLot;
using test::emptyLot;
using test::loop;
using test::seg;

// One expected reading of a room grid. The quarter is a bit: 1 borders the neighbour at x - 1, 2
// the one at y + 1, 4 the one at x + 1 and 8 the one at y - 1. So {1, 2, 4, 0} asks for the part
// of tile (1, 2) that touches tile (2, 2).
struct QuarterRoom {
    int x, y, quarter;
    std::uint16_t room;
};

// The order of the walls matters: which of them closes a loop decides where a new number goes, so
// a step is a list and not a set.
struct Step {
    bool add = true;
    std::vector<WallSegment> walls; // drawn or removed in order
};
Step draw(std::vector<WallSegment> walls) { return {true, std::move(walls)}; }
Step erase(std::vector<WallSegment> walls) { return {false, std::move(walls)}; }

struct WallLayout {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::int32_t> rooms;   // the room layers' rooms afterwards
    std::vector<QuarterRoom> quarters; // in every room grid
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in WallLayout's namespace.
// Without it a failing case is described by a dump of the struct's bytes.
void PrintTo(const WallLayout& layout, std::ostream* out) { *out << layout.name; }

// Corner to corner across kSquare in three pieces, all running towards higher x and y. The first
// two end inside the room, so the split waits for the third.
std::vector<WallSegment> diagonal() { return {seg(2, 2, 3, 3), seg(3, 3, 4, 4), seg(4, 4, 5, 5)}; }

// Both corners are inclusive: (2, 2, 4, 4) names nine tiles and gives 9 * 4 = 36 entries, while
// walls around the same area run from 2 to 5.
std::vector<QuarterRoom> wholeTiles(int x0, int y0, int x1, int y1, std::uint16_t room) {
    std::vector<QuarterRoom> out;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            for (int q : {1, 2, 4, 8}) out.push_back({x, y, q, room});
    return out;
}

std::vector<QuarterRoom> join(std::vector<std::vector<QuarterRoom>> parts) {
    std::vector<QuarterRoom> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// kLayouts copies walls out of these lists while it is being initialised, so they must stay above
// it: objects of one source file at namespace scope are built in the order they are defined.
const auto kSquare = loop({{2, 2}, {5, 2}, {5, 5}, {2, 5}});
const auto kTile = loop({{2, 2}, {3, 2}, {3, 3}, {2, 3}});
// The walls around tile (3, 2) except the one at x = 3, which kTile has already drawn. Drawn
// without kTile they would close nothing.
const auto kNextTile = std::vector<WallSegment>{seg(3, 2, 4, 2), seg(4, 2, 4, 3), seg(4, 3, 3, 3)};

// Number 0 in these cases is the outside. In the diagonal case the walls run towards higher x and
// y, so their right is the side of low y: tiles (3, 2), (4, 2) and (4, 3) turn into room 2, while
// (2, 3), (2, 4) and (3, 4) stay 1. Tile (3, 3) is cut, with quarters 1 and 2 in room 1 and
// quarters 4 and 8 in room 2. The shared wall is erased from (3, 3) to (3, 2), against the order
// of kTile's corners, so removal must accept either direction.
const std::vector<WallLayout> kLayouts = {
    {"three walls of a tile make no room", {draw({kTile[0], kTile[1], kTile[2]})}, {0}, wholeTiles(2, 2, 2, 2, 0)},
    {"four walls around a tile make room 1",
     {draw(kTile)},
     {0, 1},
     join({wholeTiles(2, 2, 2, 2, 1), {{1, 2, 4, 0}, {2, 1, 2, 0}, {3, 2, 1, 0}, {2, 3, 8, 0}}})},
    {"a loop drawn clockwise makes the same room",
     {draw(loop({{2, 2}, {2, 3}, {3, 3}, {3, 2}}))},
     {0, 1},
     join({wholeTiles(2, 2, 2, 2, 1), {{1, 2, 4, 0}, {2, 1, 2, 0}, {3, 2, 1, 0}, {2, 3, 8, 0}}})},
    {"a loop around 3 by 3 tiles fills all 36 quarters",
     {draw(kSquare)},
     {0, 1},
     join(
         {wholeTiles(2, 2, 4, 4, 1), wholeTiles(1, 2, 1, 4, 0), wholeTiles(5, 2, 5, 4, 0), wholeTiles(2, 5, 4, 5, 0)})},
    {"a diagonal splits the room: the new room lies right of the last wall drawn",
     {draw(kSquare), draw(diagonal())},
     {0, 1, 2},
     join({wholeTiles(2, 3, 2, 4, 1),
           wholeTiles(3, 4, 3, 4, 1),
           wholeTiles(3, 2, 4, 2, 2),
           wholeTiles(4, 3, 4, 3, 2),
           {{3, 3, 1, 1}, {3, 3, 2, 1}, {3, 3, 4, 2}, {3, 3, 8, 2}}})},
    {"removing a piece of the diagonal merges the halves again",
     {draw(kSquare), draw(diagonal()), erase({seg(3, 3, 4, 4)})},
     {0, 1},
     wholeTiles(2, 2, 4, 4, 1)},
    {"removing an outer wall merges the room into the outside",
     {draw(kSquare), erase({seg(2, 2, 3, 2)})},
     {0},
     wholeTiles(2, 2, 4, 4, 0)},
    {"closing the loop again takes the freed number",
     {draw(kTile), erase({kTile[1]}), draw({kTile[1]})},
     {0, 1},
     wholeTiles(2, 2, 2, 2, 1)},
    {"a second tile beside the first gets room 2",
     {draw(kTile), draw(kNextTile)},
     {0, 1, 2},
     join({wholeTiles(2, 2, 2, 2, 1), wholeTiles(3, 2, 3, 2, 2)})},
    {"removing the shared wall merges the two rooms",
     {draw(kTile), draw(kNextTile), erase({seg(3, 3, 3, 2)})},
     {0, 1},
     wholeTiles(2, 2, 3, 2, 1)},
    {"opening the merged room gives it to the outside",
     {draw(kTile), draw(kNextTile), erase({seg(3, 3, 3, 2), seg(4, 2, 4, 3)})},
     {0},
     wholeTiles(2, 2, 3, 2, 0)},
};

class RoomLayouts : public testing::TestWithParam<WallLayout> {};

// Replays the steps wall by wall on an empty lot, then compares the end state. A refused wall ends
// the case at once, because the rooms expected afterwards assume that all of them were taken.
TEST_P(RoomLayouts, RoomListsAndGridsFollowTheWalls) {
    const WallLayout& layout = GetParam();
    EditedLot edited(emptyLot(8));
    for (const auto& step : layout.steps)
        for (const auto& s : step.walls)
            ASSERT_TRUE(step.add ? edited.walls->add(test::kPlainWall, "", "", s) : edited.walls->remove(s));

    // No layer is named when a wall is added, so one edit has to reach all three room layers and
    // their grids alike.
    for (int layer : {4, 5, 6}) EXPECT_EQ(edited.walls->layer(layer)->rooms, layout.rooms) << "layer " << layer;
    for (const std::uint32_t grid : {9u, 10u, 11u})
        for (const auto& q : layout.quarters)
            EXPECT_EQ(edited.room(grid, q.x, q.y, q.quarter), q.room)
                << "grid " << grid << " tile (" << q.x << ", " << q.y << ") quarter " << q.quarter;
    // A layer without a room grid never makes rooms: both sides are its lowest room.
    for (const auto& e : edited.walls->layer(0)->edges) {
        EXPECT_EQ(e->rooms[0], 0);
        EXPECT_EQ(e->rooms[1], 0);
    }
}

// Test names must be unique and may hold letters, digits and underscores, so other characters turn
// into '_': "splits the room: the new" becomes "splits_the_room__the_new". Two layouts whose names
// differ just in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(, RoomLayouts, testing::ValuesIn(kLayouts), [](const auto& info) {
    std::string name;
    // The cast is needed because isalnum is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(RoomTracking, WallSidesReferToTheRoomsOnTheirSides) {
    EditedLot edited(emptyLot(8));
    for (const auto& s : test::loop({{2, 2}, {3, 2}, {3, 3}, {2, 3}})) edited.walls->add(test::kPlainWall, "", "", s);
    const LayerGraph* placement = edited.walls->layer(6);
    ASSERT_EQ(placement->edges.size(), 4u);
    // Drawn counter-clockwise: the right of every wall is outside.
    for (const auto& e : placement->edges) {
        // Index 0 is the wall's right side and index 1 its left, as seen walking from its start to
        // its end.
        EXPECT_EQ(e->rooms[0], 0);
        EXPECT_EQ(e->rooms[1], 1);
    }
}

// The loop encloses tiles 1 to 5 in both directions as room 1. The short wall inside touches none
// of its walls and closes nothing, so the same room lies on both sides and no number is used up.
TEST(RoomTracking, FreeStandingWallTakesTheRoomOnItsRight) {
    EditedLot edited(emptyLot(8));
    for (const auto& s : loop({{1, 1}, {6, 1}, {6, 6}, {1, 6}})) edited.walls->add(test::kPlainWall, "", "", s);
    ASSERT_TRUE(edited.walls->add(test::kPlainWall, "", "", seg(3, 3, 4, 3)));
    // Relies on a new edge being appended, so that the last one is the wall just added.
    const auto& e = edited.walls->layer(6)->edges.back();
    EXPECT_EQ(e->rooms[0], 1);
    EXPECT_EQ(e->rooms[1], 1);
}

TEST(RoomTracking, NewRoomTakesTheSmallestFreeNumber) {
    auto lot = emptyLot(8);
    // A list with a gap, set before the lot is handed over because EditedLot works on the lot it
    // was given. The new room must fill the gap and get 2, not 4, and the list must stay in
    // ascending order.
    lot.wallGraphs[5].values = {0, 1, 3};
    EditedLot edited(std::move(lot));
    for (const auto& s : loop({{2, 2}, {3, 2}, {3, 3}, {2, 3}})) edited.walls->add(test::kPlainWall, "", "", s);
    EXPECT_EQ(edited.walls->layer(6)->rooms, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(edited.room(9, 2, 2, 1), 2);
}

// Splitting room 4 must leave 4 on the left of the new wall and give the smallest free number, 1,
// to the right.
TEST(RoomTracking, SplitOfAnInnerRoomKeepsItsNumberOnTheLeft) {
    // A loop made inside a room numbered 4 on the grid: the wall across it splits it.
    auto lot = emptyLot(8);
    lot.wallGraphs[5].values = {0, 4};
    EditedLot edited(std::move(lot));
    const auto walls = loop({{2, 2}, {4, 2}, {4, 3}, {2, 3}});
    for (const auto& s : walls) edited.walls->add(test::kPlainWall, "", "", s);
    // The loop took number 1; renumber it to 4 as a loaded lot would have it.
    auto* placement = const_cast<LayerGraph*>(edited.walls->layer(6));
    for (int x = 2; x <= 3; ++x)
        for (int q = 0; q < 4; ++q) {
            // A cell holds four room numbers of two bytes, low byte first, so room 4 is written as
            // the bytes 4 and 0 four times over.
            auto cell = edited.lot.levelGrids.at(9).mutableCell(0, x, 2);
            cell[2 * q] = std::byte{4};
            cell[2 * q + 1] = std::byte{0};
        }
    // The loop was drawn counter-clockwise, which puts the room on the left, index 1, of all its
    // walls.
    for (auto& e : placement->edges) e->rooms[1] = 4;
    placement->rooms = {0, 4};

    ASSERT_TRUE(edited.walls->add(test::kPlainWall, "", "", seg(3, 3, 3, 2)));
    EXPECT_EQ(placement->rooms, (std::vector<std::int32_t>{0, 1, 4}));
    // Drawn downwards, the wall's right is the tile at low x.
    for (int q : {1, 2, 4, 8}) {
        EXPECT_EQ(edited.room(9, 2, 2, q), 1);
        EXPECT_EQ(edited.room(9, 3, 2, q), 4);
    }
}

// The bounds cover level -1 alone, so a level below zero has to be turned into a cell position
// correctly.
TEST(RoomGridCells, ReadsAndWritesOnlyCellsOfEightBytes) {
    auto grid = test::emptyLevelGrid(4, 1, 8);
    RoomGrid rooms(grid, -1, {0, 0, -1, 3, 3, -1});
    // The quarters are a mask: 6 is 2 + 4, so those two take room 7 and quarter 1 keeps its 0.
    rooms.setQuarters({1, 1, -1, 6}, 7);
    EXPECT_EQ(rooms.roomAt({1, 1, -1, 2}), 7);
    EXPECT_EQ(rooms.roomAt({1, 1, -1, 4}), 7);
    EXPECT_EQ(rooms.roomAt({1, 1, -1, 1}), 0);
    EXPECT_EQ(rooms.roomAt({1, 1, 0, 2}), kNoRoom);  // above the grid's levels
    EXPECT_EQ(rooms.roomAt({9, 1, -1, 2}), kNoRoom); // outside
    EXPECT_EQ(rooms.roomAt({1, 1, -1, 0}), kNoRoom); // no quarter named
    // A y of 1 << 30 times four tiles a row no longer fits a 32-bit int, so the range has to be
    // checked before an index is worked out.
    rooms.setQuarters({-5, 1 << 30, -1, 15}, 3);     // far away: nothing written

    auto wide = test::emptyLevelGrid(4, 1, 4);
    // Four bytes can't hold four two-byte rooms. Such a grid must read as having no room and must
    // not change by a single byte.
    RoomGrid wrong(wide, 0, {0, 0, 0, 3, 3, 0});
    wrong.setQuarters({1, 1, 0, 1}, 5);
    EXPECT_EQ(wrong.roomAt({1, 1, 0, 1}), kNoRoom);
    EXPECT_EQ(wide.cells, test::emptyLevelGrid(4, 1, 4).cells);
}

TEST(RoomGridCells, QuarterNeighboursFollowTheTable) {
    // Step 2 crosses the tile's border: from quarter 1 to quarter 4 of the tile at x - 1, and in
    // the next check from quarter 2 to quarter 8 of the tile at y + 1.
    EXPECT_EQ(quarterNeighbour({5, 5, 0, 1}, 2), (TileEdge{4, 5, 0, 4}));
    EXPECT_EQ(quarterNeighbour({5, 5, 0, 2}, 2), (TileEdge{5, 6, 0, 8}));
    // Step 0 stays in the tile and goes to the quarter beside it.
    EXPECT_EQ(quarterNeighbour({5, 5, 0, 8}, 0), (TileEdge{5, 5, 0, 1}));
    // Masks of two quarters are the halves of a tile cut by a diagonal. 3 is 1 + 2, and step 2
    // crosses the diagonal to 12, which is 4 + 8.
    EXPECT_EQ(quarterNeighbour({5, 5, 0, 3}, 2), (TileEdge{5, 5, 0, 12}));
    EXPECT_EQ(quarterNeighbour({5, 5, 0, 12}, 1), (TileEdge{5, 4, 0, 2}));
    EXPECT_EQ(quarterNeighbour({5, 5, 0, 0}, 2), (TileEdge{6, 5, 0, 1}));
}

} // namespace
} // namespace ts2::content

namespace ts2::content {
namespace {

// Tiles joined where no wall stands between them, outside joined to the lot's edge: the
// rooms the grid must show for walls along tile sides.
std::vector<int> componentsOf(const WallManager& walls, int tiles) {
    // Tile (x, y) is stored at y * tiles + x, and -1 means not reached yet.
    std::vector<int> component(std::size_t(tiles * tiles), -1);
    const auto blocked = [&](int x0, int y0, int x1, int y1) {
        return walls.hasPlacementWall(test::seg(x0, y0, x1, y1));
    };
    int next = 1;
    for (int start = 0; start < tiles * tiles; ++start) {
        if (component[std::size_t(start)] != -1) continue;
        const int id = next++;
        std::vector<int> stack{start};
        // Tiles are marked when pushed, not when popped, so none is put on the stack twice.
        component[std::size_t(start)] = id;
        while (!stack.empty()) {
            const int t = stack.back();
            stack.pop_back();
            const int x = t % tiles, y = t / tiles;
            // A tile spans the corners (x, y) to (x + 1, y + 1). For tile (2, 2) the way to x + 1
            // is barred by a wall from (3, 2) to (3, 3).
            const struct {
                int dx, dy;
                bool wall;
            } steps[] = {{1, 0, blocked(x + 1, y, x + 1, y + 1)},
                         {-1, 0, blocked(x, y, x, y + 1)},
                         {0, 1, blocked(x, y + 1, x + 1, y + 1)},
                         {0, -1, blocked(x, y, x + 1, y)}};
            for (const auto& s : steps) {
                const int nx = x + s.dx, ny = y + s.dy;
                if (s.wall || nx < 0 || ny < 0 || nx >= tiles || ny >= tiles) continue;
                auto& c = component[std::size_t(ny * tiles + nx)];
                if (c == -1) {
                    c = id;
                    stack.push_back(ny * tiles + nx);
                }
            }
        }
    }
    return component;
}

// After each of 400 random edits the areas are worked out afresh and compared with the rooms kept
// up step by step. Area ids and room numbers come from different counts, so the two are matched
// one to one instead of compared as equal.
TEST(RoomTracking, GridRoomsMatchTheAreasWallsEnclose) {
    constexpr int kTiles = 10;
    EditedLot edited(emptyLot(kTiles));
    // A fixed seed repeats the same edits in each run, so the step printed on failure can be
    // reached again.
    std::uint32_t seed = 12345;
    const auto random = [&](int n) {
        // The unsigned product wraps without undefined behaviour. The result comes from the upper
        // bits, as the low bits of such a generator repeat after short cycles.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    for (int step = 0; step < 400; ++step) {
        // Walls along tile sides strictly inside the lot, so that the outside stays one area.
        const int x = 1 + random(kTiles - 2), y = 1 + random(kTiles - 2);
        const auto s = random(2) ? seg(float(x), float(y), float(x + 1), float(y))
                                 : seg(float(x), float(y), float(x), float(y + 1));
        // About one edit in three removes. The results go unchecked, since a random pick may name
        // a wall that already stands or one that isn't there.
        if (random(3) == 0) edited.walls->remove(s);
        else edited.walls->add(test::kPlainWall, "", "", s);

        const auto areas = componentsOf(*edited.walls, kTiles);
        std::map<int, std::uint16_t> roomOfArea;
        std::map<std::uint16_t, int> areaOfRoom;
        for (int t = 0; t < kTiles * kTiles; ++t) {
            const int tx = t % kTiles, ty = t / kTiles;
            const std::uint16_t room = edited.room(9, tx, ty, 1);
            for (int q : {2, 4, 8}) ASSERT_EQ(edited.room(9, tx, ty, q), room) << "step " << step;
            const int area = areas[std::size_t(t)];
            // emplace leaves an earlier entry alone, so the check compares this tile's room with
            // the first one seen in its area. The second map does the reverse and catches two
            // separate areas sharing a number.
            const auto [a, newArea] = roomOfArea.emplace(area, room);
            ASSERT_EQ(a->second, room) << "step " << step << " tile " << tx << "," << ty;
            const auto [r, newRoom] = areaOfRoom.emplace(room, area);
            ASSERT_EQ(r->second, area) << "step " << step << " tile " << tx << "," << ty;
        }
        ASSERT_EQ(roomOfArea.at(areas[0]), 0) << "step " << step; // the outside
        std::vector<std::int32_t> expected;
        // A map is walked in ascending order, so this also demands that the layer's list is sorted
        // and has dropped the numbers of merged rooms.
        for (const auto& [room, area] : areaOfRoom) expected.push_back(room);
        ASSERT_EQ(edited.walls->layer(6)->rooms, expected) << "step " << step;
    }
}

} // namespace
} // namespace ts2::content

/*
 * Checks the route grid, a quadtree whose leaves list the areas covering them, together with the
 * code that fills it from lot data. The grid tests add and remove areas directly and then look up
 * leaves, their lists and their costs. The lot tests build small wall, floor, water and fence post
 * records in memory and inspect the areas derived from them, without a grid. The world tests go
 * the whole way from a lot to one grid per level and then place occupants on it. Tests share no
 * state; each builds its own grid or records through the helpers here.
 */
#include "sim/route/route_world.hpp"

#include "content/lot.hpp"

#include "../route_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace ts2;
using namespace ts2::sim;

using ts2::test::routeArea;

RouteArea floorArea(RouteRect r, float cost = 1.0f) { return routeArea(r, cost, 0, route_kind::ground, 1); }

// Copies the grid's view into a vector, so that lists can be compared by value and held against
// literal lists.
std::vector<std::int32_t> listOf(const RouteGrid& grid, const RouteGrid::Node& node) {
    const auto list = grid.leafAreas(node);
    return {list.begin(), list.end()};
}

// Every reachable node's children are in range, every area index is valid, only leaves hold areas
// and no two leaves' lists share storage.
void expectSound(const RouteGrid& grid) {
    // Holds the start and length of each list; once sorted by address, any overlap must show
    // between neighbours, so one pass over adjacent pairs is enough.
    std::vector<std::pair<const std::int32_t*, std::size_t>> lists;
    for (const auto& node : grid.nodes()) {
        const auto list = grid.leafAreas(node);
        if (!node.isLeaf()) {
            EXPECT_TRUE(list.empty());
        }
        // Empty lists occupy no storage, so their pointers say nothing about sharing and are left
        // out.
        if (!list.empty()) lists.emplace_back(list.data(), list.size());
    }
    std::sort(lists.begin(), lists.end());
    // Equality is allowed because one list may end exactly where the next begins.
    for (std::size_t i = 1; i < lists.size(); ++i) ASSERT_LE(lists[i - 1].first + lists[i - 1].second, lists[i].first);
    // Walks the tree from the root, which is always node 0, checking each index before it is used
    // to read a node.
    std::vector<std::int32_t> stack{0};
    std::size_t seen = 0;
    while (!stack.empty()) {
        const auto n = stack.back();
        stack.pop_back();
        ASSERT_GE(n, 0);
        ASSERT_LT(static_cast<std::size_t>(n), grid.nodes().size());
        ++seen;
        for (const auto a : grid.leafAreas(grid.nodes()[static_cast<std::size_t>(n)]))
            ASSERT_LT(static_cast<std::size_t>(a), grid.areas().size());
        // A negative child index stands for no child, so it is skipped rather than checked for
        // range.
        for (const auto c : grid.nodes()[static_cast<std::size_t>(n)].children())
            if (c >= 0) stack.push_back(c);
    }
    EXPECT_EQ(seen, grid.nodes().size()); // compacted: nothing unreachable
}

TEST(RouteGrid, RootSizeDepthAndLookUp) {
    RouteGrid grid(64, 40);
    EXPECT_EQ(grid.nodes()[0].size(), 64);
    // The root of 64 halved nine times gives 64 / 512 = 0.125, the side of the smallest leaf.
    EXPECT_EQ(grid.maxDepth(), 9);
    // Sizes are brought into range instead of refused: 300 becomes 256, and a NaN becomes 1.
    EXPECT_EQ(RouteGrid(300, 10).width(), 256);
    EXPECT_EQ(RouteGrid(NAN, 10).width(), 1);
    // The upper edge is exclusive, so x = 64 already lies outside while 63.9 is inside; a NaN
    // coordinate is outside as well.
    EXPECT_EQ(grid.leafAt(64, 1), -1);
    EXPECT_EQ(grid.leafAt(-0.01f, 1), -1);
    EXPECT_EQ(grid.leafAt(NAN, 1), -1);
    // y = 50 is beyond the height of 40 but still within the square root of side 64, so the lookup
    // succeeds. Nothing has been added yet, so the root itself is the leaf.
    EXPECT_EQ(grid.leafAt(63.9f, 50), 0);
    // A quarter covered whole is stored in that quarter without splitting it further.
    grid.add(floorArea({0, 0, 32, 32}));
    // One split only: the root and its four quarters. Node 1 is the low x, low y quarter and node
    // 2 the one at high x, low y.
    ASSERT_EQ(grid.nodes().size(), 5u);
    EXPECT_EQ(grid.leafAt(31.9f, 0), 1);
    EXPECT_EQ(grid.leafAt(32, 0), 2); // the centre line belongs to the high side
    EXPECT_EQ(listOf(grid, grid.nodes()[1]), std::vector<std::int32_t>{0});
    EXPECT_TRUE(listOf(grid, grid.nodes()[2]).empty());
}

TEST(RouteGrid, EdgesRefineToAnEighthAndMergeBack) {
    RouteGrid grid(16, 16);
    grid.add(floorArea({0, 0, 16, 16}));
    // Taken while only the floor is stored, as the node count the tree must return to once the
    // walls are gone.
    const auto before = grid.nodes().size();
    grid.add(routeArea({2, 3, 5, 3.1f}, kBlockedCost, 15, route_kind::wall, 0, 7));
    grid.add(routeArea({2, 3, 5, 3.1f}, kBlockedCost, 15, route_kind::wall, 0, 7));
    const auto& leaf = grid.nodes()[static_cast<std::size_t>(grid.leafAt(3.01f, 3.01f))];
    // The wall is 0.1 thick, less than an eighth, so its edges force splitting down to the
    // smallest leaf, here the one spanning 3.0 to 3.125 on both axes.
    EXPECT_EQ(leaf.size(), 0.125f);
    const auto list = listOf(grid, leaf);
    // Areas 1 and 2 are identical walls, yet both are kept as separate entries, and each is listed
    // once in the leaf.
    EXPECT_EQ(std::count(list.begin(), list.end(), 1), 1);
    EXPECT_EQ(std::count(list.begin(), list.end(), 2), 1);
    EXPECT_EQ(grid.leafCost(leaf).blockClass, 15);
    EXPECT_EQ(grid.areasOf(route_kind::wall, 7).size(), 2u);
    // Zero-sized and invalid areas reach no leaf.
    grid.add(routeArea({1, 1, 1, 2}, 1, 0, route_kind::ground, 1));
    grid.add(routeArea({2, 1, 1, 2}, 1, 0, route_kind::ground, 1));
    grid.add(routeArea({1, 1, 2, 2}, NAN, 0, route_kind::ground, 1));
    // The floor, the two walls and the zero-width area make 4. A zero-sized area is stored though
    // it reaches no leaf, while the reversed rectangle and the NaN cost are not stored at all.
    EXPECT_EQ(grid.areas().size(), 4u);

    // Owner 3 has no wall here and is passed over; both areas of owner 7 go in the one call,
    // leaving the floor and the zero-width area.
    grid.remove(route_kind::wall, {3, 7});
    EXPECT_EQ(grid.areas().size(), 2u);
    EXPECT_EQ(grid.nodes().size(), before);
    expectSound(grid);
    // Removal has merged nodes away, so the leaf is looked up again instead of reusing the earlier
    // reference into the node storage.
    const auto& merged = grid.nodes()[static_cast<std::size_t>(grid.leafAt(3.01f, 3.01f))];
    EXPECT_EQ(grid.leafCost(merged).blockClass, 0);
}

TEST(RouteGrid, RemovalRenumbersTheLastArea) {
    RouteGrid grid(8, 8);
    grid.add(floorArea({0, 0, 8, 8}));
    grid.add(routeArea({1, 1, 1.5f, 1.5f}, kBlockedCost, 11, route_kind::object, 0, 4));
    grid.add(routeArea({6, 6, 6.5f, 6.5f}, kBlockedCost, 9, route_kind::object, 0, 5));
    // Frees slot 1, which the area of owner 5 then takes over from slot 2. Leaf lists that named
    // area 2 must now name 1, or they would point past the end of the areas.
    grid.remove(route_kind::object, {4});
    ASSERT_EQ(grid.areas().size(), 2u);
    EXPECT_EQ(grid.areas()[1].owner, 5u);
    // Looks through the leaf list under owner 5's object, so a stale index would show up as a
    // wrong class or a bad access, even with the area array itself correct.
    const auto& leaf = grid.nodes()[static_cast<std::size_t>(grid.leafAt(6.2f, 6.2f))];
    EXPECT_EQ(grid.leafCost(leaf).blockClass, 9);
    expectSound(grid);
}

// Objects coming and going many times (their lists growing, moving and being packed) leave every
// point under the same areas as a grid built afresh from what remains.
TEST(RouteGrid, ChurnMatchesAFreshGrid) {
    RouteGrid grid(32, 32);
    grid.add(floorArea({0, 0, 32, 32}));
    // Objects are 1.2 by 0.8 and set off the tile lines, so their edges cut through leaves and
    // force deep splits.
    const auto objectAt = [](std::uint32_t owner, float x, float y) {
        return routeArea({x + 0.1f, y + 0.1f, x + 1.3f, y + 0.9f}, kBlockedCost, 11, route_kind::object, 0, owner);
    };
    std::uint32_t seed = 1;
    // A small fixed-seed generator keeps runs repeatable. The top 24 bits are scaled to between 0
    // and 30, so the farthest edge, at x + 1.3, stays inside the 32 wide grid.
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f * 30;
    };
    for (std::uint32_t owner = 1; owner <= 60; ++owner) grid.add(objectAt(owner, next(), next()));
    for (int round = 0; round < 40; ++round) {
        // Two owners move in each round, for example 1 and 4 in round 0, then 2 and 11 in round 1.
        // They are sorted and freed of repeats so that no owner could be added back twice.
        std::vector<std::uint32_t> moved{static_cast<std::uint32_t>(1 + round % 60),
                                         static_cast<std::uint32_t>(1 + (round * 7 + 3) % 60)};
        std::sort(moved.begin(), moved.end());
        moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
        grid.remove(route_kind::object, moved);
        for (const auto owner : moved) grid.add(objectAt(owner, next(), next()));
    }
    expectSound(grid);
    RouteGrid fresh(32, 32);
    for (const auto& area : grid.areas()) fresh.add(area);
    const auto ownersAt = [](const RouteGrid& g, float x, float y) {
        std::vector<std::uint32_t> owners;
        for (const auto a : g.leafAreas(g.nodes()[static_cast<std::size_t>(g.leafAt(x, y))]))
            owners.push_back(g.areas()[static_cast<std::size_t>(a)].owner);
        // Order within a leaf list may depend on the history of adding and removing, so only the
        // set of owners is compared, with repeats kept.
        std::sort(owners.begin(), owners.end());
        return owners;
    };
    // Starts at half of an eighth and steps by an eighth, which samples the centre of every
    // smallest possible leaf and never falls on a boundary.
    for (float y = 0.0625f; y < 32; y += 0.125f)
        for (float x = 0.0625f; x < 32; x += 0.125f)
            ASSERT_EQ(ownersAt(grid, x, y), ownersAt(fresh, x, y)) << x << "," << y;
}

// A grid made from a whole list at once is the grid that adding its areas in turn makes: the same
// nodes in the same order, the same lists, invalid areas left out.
TEST(RouteGrid, TakingAListOverMatchesAddingInTurn) {
    std::vector<RouteArea> areas{
        routeArea({2, 3, 5, 3.15f}, kBlockedCost, 15, route_kind::wall, 0, 1),
        routeArea({1.875f, 2.9f, 5.125f, 3.3f}, kBlockedCost, 14, route_kind::wall, 0, 1),
        routeArea({1.7f, 2.7f, 2.3f, 3.3f}, 12.0f, 0, route_kind::wallEnd, 0, 0),
        routeArea({1, 1, 2, 2}, NAN, 0, route_kind::ground, 1), // invalid: left out
        routeArea({3, 1, 2, 2}, 1, 0, route_kind::ground, 1),   // invalid: left out
        routeArea({4, 4, 4, 6}, 1, 0, route_kind::ground, 1),   // stored, reaches no leaf
        routeArea({6.1f, 6.1f, 6.9f, 6.9f}, kBlockedCost, 11, route_kind::object, 0, 9),
        routeArea({6.1f, 6.1f, 6.9f, 6.9f}, kBlockedCost, 11, route_kind::object, 0, 9),
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            areas.push_back(floorArea(
                {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 1), static_cast<float>(y + 1)},
                x == 3 ? 4.0f : 1.0f));
    areas.push_back(routeArea({0, 0, 8, 0.125f}, 1, 2, route_kind::ground, 1));
    RouteGrid added(8, 8);
    for (const auto& area : areas) added.add(area);
    areas.reserve(100000);
    const RouteGrid taken(8, 8, areas);
    expectSound(taken);
    // Only the two invalid areas are missing; the zero-width one still counts.
    ASSERT_EQ(taken.areas().size(), areas.size() - 2);
    EXPECT_TRUE(std::equal(taken.areas().begin(), taken.areas().end(), added.areas().begin(), added.areas().end()));
    EXPECT_LE(taken.areas().capacity(), 2 * taken.areas().size() + 64); // the spare room is given back
    ASSERT_EQ(taken.nodes().size(), added.nodes().size());
    // Compares the trees node by node at the same index, and the lists with their order, which is
    // stricter than the comparison by owners in the churn test.
    for (std::size_t n = 0; n < taken.nodes().size(); ++n) {
        const auto &a = taken.nodes()[n], &b = added.nodes()[n];
        ASSERT_EQ(a.column, b.column);
        ASSERT_EQ(a.row, b.row);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(a.children(), b.children());
        ASSERT_EQ(listOf(taken, a), listOf(added, b)) << n;
    }
}

TEST(RouteGrid, LeafCosts) {
    struct Case {
        std::vector<RouteArea> areas;
        LeafCost expected;
    };
    const RouteRect r{0, 0, 1, 1};
    auto dynamicObject = routeArea(r, kBlockedCost, 5, route_kind::object, 0, 9);
    dynamicObject.dynamic = 1;
    // Each case pairs the areas on one leaf with the expected class and cost. Without ground the
    // result is class 17 and blocked, even where a wall of class 15 lies there. A door opening
    // cancels the wall over the floor. An occupant's 7.5 replaces the floor's 1.3 instead of
    // adding to it, a door area leaves the floor's cost alone, and class 2 ground makes the cost
    // blocked. The dynamic object takes the cost of 3.5 from the answer and loses its class 5.
    const Case cases[] = {
        {{}, {17, kBlockedCost}},
        {{floorArea(r), routeArea(r, kBlockedCost, 15, route_kind::wall, 0),
          routeArea(r, 1, 0, route_kind::doorOpening, 0)},
         {0, 1}},
        {{routeArea(r, kBlockedCost, 15, route_kind::wall, 0)}, {17, kBlockedCost}},
        {{floorArea(r, 1.3f), routeArea(r, 7.5f, 1, route_kind::occupant, 0)}, {1, 7.5f}},
        {{floorArea(r, 4.0f)}, {0, 4.0f}},
        {{floorArea(r), routeArea(r, 17, 1, route_kind::doorArea, 0)}, {0, 1}},
        {{floorArea(r), routeArea(r, 1, 2, route_kind::ground, 1)}, {2, kBlockedCost}},
        {{floorArea(r), dynamicObject}, {0, 3.5f}},
    };
    // Gives a cost for owner 9 only; an empty result means there is no answer for that owner.
    const IntersectionAnswer answer = [](std::uint32_t owner) -> std::optional<float> {
        if (owner == 9) return 3.5f;
        return std::nullopt;
    };
    int i = 0;
    for (const auto& c : cases) {
        // Each area covers this 1 by 1 grid whole, so the root never splits and can be asked for
        // its cost as a leaf.
        RouteGrid grid(1, 1);
        for (const auto& a : c.areas) grid.add(a);
        const auto cost = grid.leafCost(grid.nodes()[0], &answer);
        EXPECT_EQ(cost.blockClass, c.expected.blockClass) << i;
        EXPECT_EQ(cost.cost, c.expected.cost) << i;
        ++i;
    }
    RouteGrid blocked(1, 1);
    blocked.add(floorArea(r));
    blocked.add(dynamicObject);
    EXPECT_EQ(blocked.leafCost(blocked.nodes()[0]).blockClass, 5); // without an answer it blocks
}

TEST(RouteAreas, EqualityComparesEveryMember) {
    auto a = routeArea({0, 0, 1, 1}, 1, 0, route_kind::object, 0, 3);
    auto b = a;
    EXPECT_EQ(a, b);
    b.passage = RouteRect{0, 0, 1, 0};
    EXPECT_FALSE(a == b);
    a.passage = RouteRect{0, 0, 1, 0};
    EXPECT_EQ(a, b);
    b.objectFlag = 1;
    EXPECT_FALSE(a == b);
    auto n = a;
    n.rect.x0 = NAN;
    // Members are compared as floats, so an area holding a NaN is not even equal to itself, which
    // a comparison of raw bytes would get wrong.
    EXPECT_FALSE(n == n);
}

lotrecords::WallGraph::Node node(std::uint32_t id, float routeX, float routeY, int level = 0) {
    // Nodes keep the row y first and the column x second.
    return {id, routeY, routeX, level};
}

// Collects a wall graph and its matching layer entries. Every wall brings two nodes of its own, so
// walls that meet share a position but not a node id, and junctions have to be found by position.
struct Walls {
    lotrecords::WallGraph graph;
    std::vector<lotrecords::WallLayerEntry> layer;
    void add(std::int32_t id, lotrecords::WallGraph::Node a, lotrecords::WallGraph::Node b, std::int32_t type = 1) {
        graph.nodes.push_back(a);
        graph.nodes.push_back(b);
        graph.walls.push_back({id, a.id, 0, b.id, 0});
        layer.push_back({id, type, 0, 0});
    }
    std::vector<RouteArea> areas(const FenceBlocks& blocks = {}) const {
        return wallRouteAreas(graph, layer, 0, blocks, 16, 16, nullptr);
    }
};

// Keeps the original order, which the tests rely on when they take index 0 for the wall itself and
// index 1 for its margin.
std::vector<RouteArea> ofKind(const std::vector<RouteArea>& all, std::int16_t kind) {
    std::vector<RouteArea> out;
    for (const auto& a : all)
        if (a.kind == kind) out.push_back(a);
    return out;
}

TEST(LotAreas, StraightWallItsMarginAndEnds) {
    Walls walls;
    walls.add(4, node(1, 2, 3), node(2, 5, 3));
    const auto all = walls.areas();
    const auto wall = ofKind(all, route_kind::wall);
    ASSERT_EQ(wall.size(), 2u);
    EXPECT_EQ(wall[0].rect.x0, 2);
    // The wall runs along y = 3 and reaches 0.075 to either side, giving 2.925 to 3.075.
    EXPECT_EQ(wall[0].rect.y0, 2.925f);
    EXPECT_EQ(wall[0].rect.x1, 5);
    EXPECT_EQ(wall[0].rect.y1, 3.075f);
    EXPECT_EQ(wall[0].blockClass, 15);
    EXPECT_EQ(wall[0].owner, 4u);
    // The margin lies an eighth outside the wall, drawn in by 0.00001: 2 - 0.125 + 0.00001 =
    // 1.87501 and 3.075 + 0.125 - 0.00001 = 3.19999.
    EXPECT_NEAR(wall[1].rect.x0, 1.87501, 1e-5);
    EXPECT_NEAR(wall[1].rect.y1, 3.19999, 1e-5);
    EXPECT_EQ(wall[1].blockClass, 14);
    const auto ends = ofKind(all, route_kind::wallEnd);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].cost, 12.0f);
    // End areas reach 0.3 past the wall's end points: 2 - 0.3 = 1.7 and 5 + 0.3 = 5.3.
    EXPECT_NEAR(ends[0].rect.x0, 1.7, 1e-6);
    EXPECT_NEAR(ends[1].rect.x1, 5.3, 1e-6);
}

TEST(LotAreas, WallEndsAtCornersNotAtJunctions) {
    Walls corner;
    corner.add(1, node(1, 2, 2), node(2, 5, 2));
    corner.add(2, node(3, 2, 2), node(4, 2, 6));
    // The two outer ends count, and the shared corner at (2, 2) counts once, not once per wall.
    EXPECT_EQ(ofKind(corner.areas(), route_kind::wallEnd).size(), 3u);
    Walls tee;
    tee.add(1, node(1, 2, 2), node(2, 5, 2));
    tee.add(2, node(3, 5, 2), node(4, 8, 2));
    tee.add(3, node(5, 5, 2), node(6, 5, 6));
    EXPECT_EQ(ofKind(tee.areas(), route_kind::wallEnd).size(), 3u); // the three free ends only
    // The pairs are the directions in which walls leave a point. Two opposite ones are a wall
    // running straight on, so there is no open end, while a single one is a free end.
    const std::vector<std::pair<float, float>> straight{{1, 0}, {-1, 0}};
    EXPECT_FALSE(isOpenWallEnd(straight));
    const std::vector<std::pair<float, float>> single{{0, 1}};
    EXPECT_TRUE(isOpenWallEnd(single));
}

TEST(LotAreas, DiagonalWallsAndFences) {
    Walls diagonal;
    diagonal.add(1, node(1, 0, 0), node(2, 2, 2));
    diagonal.add(2, node(3, 2, 2), node(4, 0, 0));
    // The same diagonal is laid in both directions, and each run is cut into 16 squares with a
    // margin apiece: 2 * 16 * 2 = 64.
    EXPECT_EQ(ofKind(diagonal.areas(), route_kind::wall).size(), 64u); // 32 squares and their margins
    Walls skewed;
    // A slope of 2 by 3 is neither along an axis nor at 45 degrees, and such a wall yields no wall
    // areas.
    skewed.add(1, node(1, 0, 0), node(2, 2, 3));
    EXPECT_TRUE(ofKind(skewed.areas(), route_kind::wall).empty());

    Walls fence;
    // Here the layer type is a fence's id, which is handed to the callback. If that says the fence
    // does not block, not even end areas remain; if it does, the classes are 13 and 12 in place of
    // 15 and 14.
    fence.add(1, node(1, 2, 2), node(2, 5, 2), 0x12345678);
    EXPECT_TRUE(fence.areas([](std::uint32_t) { return false; }).empty());
    const auto blocking = fence.areas([](std::uint32_t guid) { return guid == 0x12345678; });
    const auto wall = ofKind(blocking, route_kind::wall);
    ASSERT_EQ(wall.size(), 2u);
    EXPECT_EQ(wall[0].blockClass, 13);
    EXPECT_EQ(wall[1].blockClass, 12);

    // A wall without a layer entry counts only when the second graph has it.
    Walls unlisted;
    unlisted.add(1, node(1, 2, 2), node(2, 5, 2));
    unlisted.layer.clear();
    EXPECT_TRUE(unlisted.areas().empty());
    auto second = unlisted.graph;
    // Only the storage order of the nodes changes; the wall still names them by id, so it must be
    // found in the second graph all the same.
    std::swap(second.nodes[0], second.nodes[1]);
    EXPECT_EQ(ofKind(wallRouteAreas(unlisted.graph, {}, 0, {}, 16, 16, &second), route_kind::wall).size(), 2u);
}

// Note that sizeX counts rows and sizeY columns. All cells start as zero bytes, which the floor
// tests use as no floor.
lotrecords::LevelGrid levelGrid(std::uint32_t rows, std::uint32_t columns, std::uint32_t levels, std::size_t bytes) {
    lotrecords::LevelGrid g;
    g.sizeX = rows;
    g.sizeY = columns;
    g.levelCount = levels;
    g.bytesPerCell = bytes;
    g.cells.assign(rows * columns * levels * bytes, std::byte{0});
    return g;
}

// k picks the 16-bit value within the cell, so an 8 byte cell takes k from 0 to 3. The bytes are
// copied with memcpy because the cell storage need not be aligned for the value.
void setU16(lotrecords::LevelGrid& g, int level, int y, int x, std::size_t k, std::uint16_t v) {
    std::memcpy(g.mutableCell(level, y, x).data() + 2 * k, &v, 2);
}
void setFloat(lotrecords::LevelGrid& g, int level, int y, int x, float v) {
    std::memcpy(g.mutableCell(level, y, x).data(), &v, 4);
}

TEST(LotAreas, FloorsRoadsAndGroundEdges) {
    auto floors = levelGrid(3, 4, 2, 8);
    setU16(floors, 0, 0, 0, 2, 7); // road_ pattern
    setU16(floors, 0, 0, 1, 0, 8); // "road"
    setU16(floors, 0, 0, 2, 0, 9); // "roadx"
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 2; ++y) setU16(floors, 1, y, x, 0, 1);
    lotrecords::StringMap names;
    names[7] = {"road_asphalt", 1};
    names[8] = {"road", 1};
    names[9] = {"roadx", 1};
    FloorSources s;
    s.floors = &floors;
    s.floorNames = &names;
    const auto ground = floorRouteAreas(s, 0, 0, 4, 3);
    // Finds the one tile wide, class 0 area starting at (x, y); -1 says there is none, which no
    // expected cost can match.
    const auto costAt = [&](float x, float y) {
        for (const auto& a : ground)
            if (a.blockClass == 0 && a.rect.x0 == x && a.rect.y0 == y && a.rect.x1 == x + 1) return a.cost;
        return -1.0f;
    };
    // Any one of the cell's patterns can make it a road, here the one at k = 2. The name must
    // begin with "road_", so "road" and "roadx" cost the ordinary 1.0, and the bare tile at (3, 2)
    // costs 1.3.
    EXPECT_EQ(costAt(0, 0), 4.0f);
    EXPECT_EQ(costAt(1, 0), 1.0f);
    EXPECT_EQ(costAt(2, 0), 1.0f);
    EXPECT_EQ(costAt(3, 2), 1.3f);
    // Ground edges only at the lot's border: 4 + 4 + 3 + 3 strips.
    std::size_t strips = 0;
    for (const auto& a : ground) strips += a.blockClass == 2 ? 1 : 0;
    EXPECT_EQ(strips, 14u);

    // On level 1 an L of three floor tiles gets strips on its open sides and an inner corner.
    setU16(floors, 1, 1, 1, 0, 0);
    const auto upper = floorRouteAreas(s, 1, 0, 4, 3);
    std::size_t upperStrips = 0, corners = 0;
    for (const auto& a : upper) {
        if (a.blockClass != 2) continue;
        // Strips are an eighth wide and a tile long, so only a corner piece is an eighth both
        // ways. Exact comparison works since these values are exact in binary.
        const bool square = a.rect.x1 - a.rect.x0 == 0.125f && a.rect.y1 - a.rect.y0 == 0.125f;
        (square ? corners : upperStrips) += 1;
    }
    // Three tiles in an L have 8 outer edges. The corner piece fills the notch where the cleared
    // tile (1, 1) meets the other tiles.
    EXPECT_EQ(upperStrips, 8u);
    EXPECT_EQ(corners, 1u);
}

TEST(LotAreas, WaterAndLowPlatforms) {
    auto floors = levelGrid(2, 2, 2, 8);
    // Heights belong to tile corners, so two by two tiles need three by three values, and
    // neighbouring tiles share some of them.
    auto heights = levelGrid(3, 3, 2, 4);
    auto platforms = levelGrid(2, 2, 2, 4);
    lotrecords::TileGrid water;
    water.width = 3;
    water.height = 3;
    water.bytesPerCell = 4;
    water.cells.assign(9 * 4, std::byte{0});
    const float waterLevel = 1.0f;
    for (int i = 0; i < 9; ++i) std::memcpy(water.cells.data() + 4 * i, &waterLevel, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            setFloat(heights, 0, y, x, 2.0f);
            setFloat(heights, 1, y, x, 4.5f);
        }
    setFloat(heights, 0, 0, 0, 0.5f); // tile (0, 0) dips below the water
    // Tile (1, 1) has a full platform 2.5 above the ground; tile (0, 1) one 3.0 above.
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{0, 1}}) {
        for (std::size_t k = 0; k < 4; ++k) setU16(floors, 1, y, x, k, 1);
        std::memset(platforms.mutableCell(1, y, x).data(), 1, 4);
    }
    // Raises the four corners of tile (0, 1) to 5.0, which is 3.0 above the ground. Tile (1, 1)
    // shares the two at x = 1, so it keeps 4.5 only at x = 2, yet it still has to count as low.
    setFloat(heights, 1, 2, 0, 5.0f);
    setFloat(heights, 1, 1, 0, 5.0f);
    setFloat(heights, 1, 1, 1, 5.0f);
    setFloat(heights, 1, 2, 1, 5.0f);
    FloorSources s{&floors, &heights, &platforms, nullptr, &water};
    EXPECT_TRUE(isUnderLowPlatform(s, 0, 1, 1));
    EXPECT_FALSE(isUnderLowPlatform(s, 0, 0, 1));
    const auto ground = floorRouteAreas(s, 0, 0, 2, 2);
    const auto classAt = [&](float x, float y, std::int32_t cls) {
        return std::any_of(ground.begin(), ground.end(),
                           [&](const RouteArea& a) { return a.blockClass == cls && a.rect.x0 == x && a.rect.y0 == y; });
    };
    // One corner at 0.5 below the water at 1.0 is enough to block the tile, with a margin of class
    // 14 starting an eighth outside it.
    EXPECT_TRUE(classAt(0, 0, 15));
    EXPECT_TRUE(classAt(-0.125f, -0.125f, 14));
    EXPECT_TRUE(classAt(1, 1, 7));
    EXPECT_TRUE(classAt(0.875f, 0.875f, 6));
    EXPECT_FALSE(classAt(0, 1, 7));
}

TEST(LotAreas, FencePostsNeedBounds) {
    const std::vector<lotrecords::FencePost> posts{{0, 3, 2, 77}, {0, 1, 1, 78}, {1, 3, 2, 77}};
    const auto areas = fencePostRouteAreas(posts, 0, [](std::uint32_t guid) -> std::optional<RouteRect> {
        if (guid == 77) return RouteRect{-0.1f, -0.1f, 0.1f, 0.1f};
        return std::nullopt;
    });
    // Only the first post counts: the second has no bounds and the third is on level 1. It gives
    // two areas, the post and its margin.
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].rect.x0, 2 - 0.1f); // route x is the post's second coordinate
    EXPECT_EQ(areas[0].rect.y0, 3 - 0.1f);
    EXPECT_EQ(areas[0].blockClass, 15);
    EXPECT_EQ(areas[1].blockClass, 14);
    EXPECT_EQ(areas[1].kind, route_kind::fencePost);
}

// The offset is the lowest level. The wall graph and the floor grid get separate level counts so
// that tests can make them disagree.
content::Lot lotWithLevels(std::int32_t offset, std::int32_t graphLevels, std::uint32_t floorLevels) {
    content::Lot lot;
    lotrecords::WallGraph graph;
    graph.lowestLevel = offset;
    graph.levelCount = graphLevels;
    lot.wallGraph = graph;
    lot.levelGrids[0] = levelGrid(8, 10, floorLevels, 8);
    return lot;
}

TEST(RouteWorldLevels, TheSmallerCountWinsAndOffsetsClamp) {
    const auto world = RouteWorld::build(lotWithLevels(-1, 2, 3), {}, {});
    EXPECT_EQ(world.lowestLevel, -1);
    ASSERT_EQ(world.grids.size(), 2u);
    // Two grids from level -1 upwards cover levels -1 and 0, so level 1 has none.
    EXPECT_EQ(world.level(-1), &world.grids[0]);
    EXPECT_EQ(world.level(1), nullptr);
    EXPECT_EQ(world.grids[0].width(), 10);
    EXPECT_EQ(world.grids[0].height(), 8);
    // The lowest level is clamped at both ends: -3 becomes -1 and 2 becomes 0. The number of grids
    // is limited too, 200 levels giving 64.
    EXPECT_EQ(RouteWorld::build(lotWithLevels(-3, 3, 3), {}, {}).lowestLevel, -1);
    EXPECT_EQ(RouteWorld::build(lotWithLevels(2, 3, 3), {}, {}).lowestLevel, 0);
    EXPECT_EQ(RouteWorld::build(lotWithLevels(0, 200, 200), {}, {}).grids.size(), 64u);
    content::Lot bare;
    EXPECT_TRUE(RouteWorld::build(bare, {}, {}).grids.empty());
}

TEST(RouteWorldOccupants, RingsAreSetOnceAndTakenBack) {
    auto world = RouteWorld::build(lotWithLevels(0, 2, 2), {}, {});
    const RouteOccupant standing{0, {3, 3, 3.2f, 3.2f}, 0};
    // The returned list tells which levels changed, so setting the same occupant again returns
    // nothing and leaves its three areas as they were.
    EXPECT_EQ(world.setOccupant(5, standing), std::vector<std::int32_t>{0});
    EXPECT_TRUE(world.setOccupant(5, standing).empty());
    EXPECT_EQ(world.grids[0].areasOf(route_kind::occupant, 5).size(), 3u);
    const RouteOccupant goal{1, {3, 3, 3.2f, 3.2f}, 1};
    // Moving to another level changes both: the areas on level 0 are taken back before or as new
    // ones appear on level 1.
    EXPECT_EQ(world.setOccupant(5, goal), (std::vector<std::int32_t>{0, 1}));
    EXPECT_TRUE(world.grids[0].areasOf(route_kind::occupant, 5).empty());
    EXPECT_EQ(world.grids[1].areasOf(route_kind::occupant, 5).size(), 2u);
    EXPECT_EQ(world.occupantIds(), std::vector<std::int16_t>{5});
    EXPECT_EQ(world.setOccupant(5, std::nullopt), std::vector<std::int32_t>{1});
    // Removing an unknown occupant changes nothing, and one placed on a level without a grid is
    // not recorded either, which the empty id list below confirms.
    EXPECT_TRUE(world.setOccupant(9, std::nullopt).empty());
    EXPECT_TRUE(world.setOccupant(9, RouteOccupant{7, {}, 0}).empty()); // no such level
    EXPECT_TRUE(world.occupantIds().empty());
}

} // namespace

// Loading, searching, editing and writing back one wall layer graph.

#include "content/layer_graph.hpp"
#include "lot_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace ts2::content {
namespace {

using test::seg;

// Room lookup for insertEdge and removeEdge that answers 0 for every wall, so the edit tests
// depend on geometry and ids alone.
const RoomFunction kNoRooms = [](const WallSegment&) { return 0; };

// Sets both counters one past the highest id, lastWords[0] for nodes and lastWords[1] for walls:
// nodes 10 and 11 give 12, wall 40 gives 41, and an empty list gives 0. A test that wants a
// lagging counter overwrites them afterwards.
lotrecords::WallGraph graphWith(std::vector<lotrecords::WallGraph::Node> nodes,
                                std::vector<lotrecords::WallGraph::Wall> walls,
                                std::vector<std::int32_t> values = {0}) {
    auto g = test::emptyWallGraph(8);
    g.nodes = std::move(nodes);
    g.walls = std::move(walls);
    g.values = std::move(values);
    std::int32_t next = 0;
    for (const auto& n : g.nodes) next = std::max<std::int32_t>(next, static_cast<std::int32_t>(n.id) + 1);
    g.lastWords[0] = next;
    next = 0;
    for (const auto& w : g.walls) next = std::max(next, w.id + 1);
    g.lastWords[1] = next;
    return g;
}

// Each row pairs a directed wall with the tile on its right and a side code. From (2,3) to (2,4)
// the right-hand tile is (2,3) with code 1; the other way round it is (1,3) with code 4. A
// diagonal stays in one tile and adds the codes of the two sides it cuts off: (2,3) to (3,4) gives
// 4 + 8 = 12, and its reverse 1 + 2 = 3.
TEST(TileEdges, RightSideOfEachDirection) {
    struct Case {
        WallSegment segment;
        TileEdge edge;
    } cases[] = {
        {seg(2, 3, 2, 4), {2, 3, 0, 1}}, {seg(2, 4, 2, 3), {1, 3, 0, 4}},  {seg(2, 3, 3, 3), {2, 2, 0, 2}},
        {seg(3, 3, 2, 3), {2, 3, 0, 8}}, {seg(2, 3, 3, 4), {2, 3, 0, 12}}, {seg(3, 4, 2, 3), {2, 3, 0, 3}},
        {seg(2, 4, 3, 3), {2, 3, 0, 9}}, {seg(3, 3, 2, 4), {2, 3, 0, 6}},
    };
    for (const auto& c : cases) EXPECT_EQ(tileEdgeOf(c.segment), c.edge) << c.segment.x0 << "," << c.segment.y0;
    for (std::uint8_t code : {1, 2, 3, 6}) EXPECT_EQ(oppositeEdgeCode(oppositeEdgeCode(code)), code);
    EXPECT_EQ(oppositeEdgeCode(3), 12);
    EXPECT_EQ(oppositeEdgeCode(0), 0);
    // Coordinates no lot has land on a tile far outside every lot instead of overflowing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_GT(std::abs(tileEdgeOf(seg(nan, 0, nan, 1)).x), 1 << 29);
    EXPECT_GT(tileEdgeOf(seg(0, 1e30f, 1, 1e30f)).y, 1 << 29);
}

// Just under 1 neighbouring floats are about 0.00000006 apart. The nearest float below the vertex
// is one step away and finds it, while 0.999 is some 16,800 steps away and doesn't.
TEST(LayerGraphSearch, VerticesAreFoundWithinThirtyTwoUnitsBelow) {
    LayerGraph g(graphWith({{0, 1.0f, 2.0f, 0}}, {}));
    EXPECT_NE(g.findVertex(1.0f, 2.0f, 0), nullptr);
    EXPECT_NE(g.findVertex(std::nextafter(1.0f, 0.0f), 2.0f, 0), nullptr);
    EXPECT_EQ(g.findVertex(std::nextafter(1.0f, 2.0f), 2.0f, 0), nullptr); // the lower bound lies past it
    EXPECT_EQ(g.findVertex(0.999f, 2.0f, 0), nullptr);
    EXPECT_EQ(g.findVertex(1.0f, 2.0f, 1), nullptr);
    EXPECT_EQ(g.findVertex(std::numeric_limits<float>::quiet_NaN(), 2.0f, 0), nullptr);
    EXPECT_EQ(g.vertexAt(std::numeric_limits<float>::infinity(), 2.0f, 0), nullptr);
}

TEST(LayerGraphSearch, RingListsWallsByAngleFromSouth) {
    LayerGraph g(test::emptyWallGraph(8));
    // The walls go in as east, north, west, south, so the order expected below can't simply be the
    // order of insertion.
    for (const auto& s : {seg(4, 4, 5, 4), seg(4, 4, 4, 5), seg(4, 4, 3, 4), seg(4, 4, 4, 3)})
        ASSERT_TRUE(g.insertEdge(s, nullptr, kNoRooms));
    const auto around = g.edgesAt(4, 4, 0);
    ASSERT_EQ(around.size(), 4u);
    EXPECT_EQ(around[0], seg(4, 4, 4, 3)); // -pi/2
    EXPECT_EQ(around[1], seg(4, 4, 5, 4)); // 0
    EXPECT_EQ(around[2], seg(4, 4, 4, 5)); // pi/2
    EXPECT_EQ(around[3], seg(4, 4, 3, 4)); // pi
    // This wall was inserted from (4,4) to (4,5). Asking with the ends swapped finds the same
    // wall, and rot 2 marks the opposite direction.
    EXPECT_EQ(g.findEdge(seg(4, 5, 4, 4)).rot, 2);
    EXPECT_EQ(g.findEdge(seg(4, 4, 4, 5)).rot, 0);
    EXPECT_FALSE(g.findEdge(seg(4, 4, 5, 5)));
    EXPECT_TRUE(g.edgesAt(7, 7, 0).empty());
}

TEST(LayerGraphLoad, UnorderedNodesSortedValuesAndLeftOutWalls) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Wall 2 has node 5 at both ends and wall 3 starts at node 9, so walls 0, 1 and 4 remain.
    // Loading sorts the value list but leaves the numbers on the walls alone: wall 0 still carries
    // 2 and 1.
    LayerGraph g(graphWith({{7, 3, 1, 0}, {2, 1, 1, 0}, {5, 2, 1, 0}, {9, nan, 1, 0}, {4, 2e6f, 1, 0}, {6, 1, 1, 0}},
                           {{0, 7, 2, 2, 1}, {1, 2, 0, 5, 2}, {2, 5, 1, 5, 1}, {3, 9, 0, 2, 0}, {4, 2, 0, 6, 0}},
                           {2, 0, 1}));
    EXPECT_EQ(g.rooms, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(g.vertices.size(), 4u); // the non-finite and the huge node are left out
    EXPECT_NE(g.findVertex(3, 1, 0), nullptr);
    EXPECT_NE(g.findVertex(2, 1, 0), nullptr);
    // Two nodes at one point stay two vertices; the wall between them stands.
    const auto out = g.toWallGraph();
    ASSERT_EQ(out.walls.size(), 3u); // a loop wall and one to a left-out node are dropped
    EXPECT_EQ(out.walls[0].valueA, 2);
    EXPECT_EQ(out.walls[0].valueB, 1);
    EXPECT_EQ(out.walls[1].valueA, 0);
    EXPECT_EQ(out.walls[1].valueB, 2);
    EXPECT_EQ(out.walls[2].id, 4);
    EXPECT_EQ(out.values, (std::vector<std::int32_t>{0, 1, 2}));
}

TEST(LayerGraphEdit, RemovingTheOnlyWallRemovesItsVertices) {
    LayerGraph g(test::emptyWallGraph(8));
    ASSERT_TRUE(g.insertEdge(seg(1, 1, 2, 1), nullptr, kNoRooms));
    ASSERT_TRUE(g.insertEdge(seg(2, 1, 2, 2), nullptr, kNoRooms));
    // The ends are given in reverse and still match. Point (2,2) loses its last wall and
    // disappears, while (2,1) stays because the first wall uses it.
    ASSERT_TRUE(g.removeEdge(seg(2, 2, 2, 1), nullptr, kNoRooms));
    const auto out = g.toWallGraph();
    ASSERT_EQ(out.nodes.size(), 2u);
    EXPECT_EQ(out.walls.size(), 1u);
    ASSERT_TRUE(g.removeEdge(seg(1, 1, 2, 1), nullptr, kNoRooms));
    EXPECT_TRUE(g.toWallGraph().nodes.empty());
    EXPECT_FALSE(g.removeEdge(seg(1, 1, 2, 1), nullptr, kNoRooms));
    EXPECT_FALSE(g.insertEdge(seg(3, 3, 3, 3), nullptr, kNoRooms)); // both ends on one vertex
}

TEST(LayerGraphEdit, NewIdsNeverRepeatIdsInUse) {
    // A stored counter that lags behind the graph's ids.
    auto graph = graphWith({{10, 1, 1, 0}, {11, 2, 1, 0}}, {{40, 10, 0, 11, 0}});
    graph.lastWords = {3, 5};
    LayerGraph g(graph);
    // The start point is the loaded node 11, so just one node is added. It gets 12 and the wall
    // gets 41, one past the ids in use, although the stored counters say 3 and 5.
    ASSERT_TRUE(g.insertEdge(seg(2, 1, 3, 1), nullptr, kNoRooms));
    EXPECT_EQ(g.edgeId(seg(2, 1, 3, 1)), 41);
    EXPECT_EQ(g.findVertex(3, 1, 0)->id, 12);
    EXPECT_EQ(g.header.lastWords[0], 13);
    EXPECT_EQ(g.header.lastWords[1], 42);

    // No id is handed out past the largest one.
    graph.lastWords = {3, std::numeric_limits<std::int32_t>::max()};
    LayerGraph full(graph);
    EXPECT_TRUE(full.insertEdge(seg(2, 1, 3, 1), nullptr, kNoRooms));
    EXPECT_FALSE(full.insertEdge(seg(3, 1, 4, 1), nullptr, kNoRooms));
    // The refused insertion must leave no trace: the loaded wall and the one accepted make two.
    EXPECT_EQ(full.edges.size(), 2u);
}

TEST(LayerGraphEdit, ManyEditsKeepEveryRingConsistent) {
    LayerGraph g(test::emptyWallGraph(16));
    // A grid of walls, then every other one removed again.
    std::vector<WallSegment> walls;
    // 36 cells with three walls each make 108 walls. Removing the even indexes leaves 54, spread
    // over all three directions.
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 6; ++y) {
            walls.push_back(seg(float(x), float(y), float(x + 1), float(y)));
            walls.push_back(seg(float(x), float(y), float(x), float(y + 1)));
            walls.push_back(seg(float(x), float(y), float(x + 1), float(y + 1)));
        }
    for (const auto& s : walls) ASSERT_TRUE(g.insertEdge(s, nullptr, kNoRooms));
    for (std::size_t i = 0; i < walls.size(); i += 2) ASSERT_TRUE(g.removeEdge(walls[i], nullptr, kNoRooms));
    for (const auto& v : g.vertices) {
        ASSERT_TRUE(v->hasEdge);
        int count = 0;
        auto e = v->firstEdge;
        // The bound on count ends the walk if the ring never gets back to its first edge. The
        // count is then degree + 1, so the comparison fails instead of the test hanging.
        do {
            EXPECT_EQ(LayerGraph::origin(e), v.get());
            e = LayerGraph::onext(e);
            ++count;
        } while (e != v->firstEdge && count <= v->degree);
        EXPECT_EQ(count, v->degree);
    }
    for (std::size_t i = 1; i < walls.size(); i += 2) EXPECT_TRUE(g.findEdge(walls[i])) << i;
}

} // namespace
} // namespace ts2::content

// Pointing in build mode: the nearest rail or arch wall, the unit step of a wall piece under a
// point, the rows that map the world onto a wall step's or floor tile's highlight, and the hover
// highlight moved between instances with the renderer told once per change.

#include "app/lot/pointing_rules.hpp"

#include "scene/scene.hpp"
#include "support/render_state_only.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using app::RailOrArchHit;
using Graph = ts2::lotrecords::WallGraph;
using Entry = ts2::lotrecords::WallLayerEntry;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Nodes store the wall store's point order: (x, y) of a node is the lot plane's (y, x).
Graph::Node node(std::uint32_t id, float planeX, float planeY, std::int32_t floor = 0) {
    return {id, planeY, planeX, floor};
}

// Three walls on floor 0: two parallel rails one tile apart along the plane's x and a short one of
// another type; one wall of no length; one wall upstairs.
Graph railGraph() {
    Graph g;
    g.nodes = {node(1, 0, 0), node(2, 3, 0),       node(3, 0, 1),       node(4, 3, 1),    node(5, 5, 5),
               node(6, 5, 5), node(7, 0, 0.5f, 1), node(8, 3, 0.5f, 1), node(9, 4.2f, 2), node(10, 4.2f, 3)};
    g.walls = {{10, 1, 0, 2, 0}, {11, 3, 0, 4, 0}, {12, 5, 0, 6, 0}, {13, 7, 0, 8, 0}, {14, 9, 0, 10, 0}};
    return g;
}

std::optional<RailOrArchHit> search(const Graph& g, const std::vector<Entry>& entries, std::array<float, 2> p,
                                    float& best, int level = 0) {
    std::optional<RailOrArchHit> hit;
    app::nearestRailOrArch(
        g, entries, [](std::uint32_t type) { return type == 7 || type == 9; },
        [](std::int64_t floor) { return static_cast<int>(floor); }, level, p, best, hit);
    return hit;
}

TEST(PointingRules, TheNearestRailWithinReachIsFoundAndALaterWallWinsATie) {
    const Graph g = railGraph();
    // A later entry for the same wall wins: wall 11 is a rail, wall 14 a rail of type 9, wall 10's
    // first entry is overridden by one of an unwanted type.
    const std::vector<Entry> entries{{10, 7}, {11, 7}, {12, 7}, {13, 7}, {14, 9}, {10, 5}};
    struct Case {
        std::array<float, 2> point;
        std::optional<std::uint32_t> type;
        std::optional<RailOrArchHit> hit;
        float best;
    };
    const RailOrArchHit upper{{0, 1, 1}, {3, 1, 1}, 7};
    const Case cases[] = {
        {{1.5f, 0.6f}, 7, upper, 0.4f},                                  // wall 10 is no rail now: only 11
        {{1.5f, 0.2f}, std::nullopt, std::nullopt, 0.5f},                // 0.8 from wall 11: out of reach
        {{-0.3f, 1.0f}, 7, upper, 0.3f},                                 // beyond the end: to the end corner
        {{4.5f, 2.5f}, 9, RailOrArchHit{{4, 2, 1}, {4, 3, 1}, 9}, 0.3f}, // rounded corners
        {{kNaN, 1.0f}, std::nullopt, std::nullopt, 0.5f},                // no number finds nothing
    };
    for (const Case& c : cases) {
        float best = 0.5f;
        const auto hit = search(g, entries, c.point, best);
        EXPECT_EQ(hit, c.hit) << c.point[0] << "," << c.point[1];
        EXPECT_NEAR(best, c.best, 1e-5f) << c.point[0] << "," << c.point[1];
    }

    // Exactly between two rails: the later wall of the graph answers.
    const std::vector<Entry> both{{10, 7}, {11, 7}};
    float best = 0.5f;
    const auto between = search(g, both, {1.5f, 0.5f}, best);
    ASSERT_TRUE(between);
    EXPECT_EQ(between->from, (app::WallTool::Corner{0, 1, 1}));
    // A best already nearer than any wall keeps the earlier answer.
    std::optional<RailOrArchHit> kept = RailOrArchHit{{9, 9, 1}, {9, 8, 1}, 3};
    float nearer = 0.1f;
    app::nearestRailOrArch(
        g, both, [](std::uint32_t) { return true; }, [](std::int64_t f) { return static_cast<int>(f); }, 0,
        {1.5f, 0.5f}, nearer, kept);
    EXPECT_EQ(kept->type, 3u);
    // Upstairs only the upper wall counts, with its corners one floor up.
    best = 0.5f;
    const auto up = search(g, entries, {1, 0.6f}, best, 1);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->from, (app::WallTool::Corner{0, 1, 2})); // 0.5 rounds away from zero
}

TEST(PointingRules, AWallPieceIsSmashedAndHighlightedOneUnitStepAtATime) {
    struct Case {
        std::array<float, 2> e0, e1, point;
        std::optional<int> count, index;
        std::array<std::array<int, 2>, 2> corners;
    };
    const Case cases[] = {
        {{2, 1}, {5, 1}, {3.6f, 1.1f}, 3, 1, {{{3, 1}, {4, 1}}}},    // the middle step of three
        {{2, 1}, {5, 1}, {9, 1}, 3, 2, {{{4, 1}, {5, 1}}}},          // beyond the end: the last
        {{2, 1}, {5, 1}, {-9, 1}, 3, 0, {{{2, 1}, {3, 1}}}},         // before the start: the first
        {{5, 1}, {2, 1}, {3.6f, 1.1f}, 3, 1, {{{4, 1}, {3, 1}}}},    // the other way round
        {{0, 0}, {2, 2}, {1.7f, 1.2f}, 2, 1, {{{1, 1}, {2, 2}}}},    // a diagonal piece
        {{2, 1}, {5, 1}, {kNaN, 1}, 3, 0, {{{2, 1}, {3, 1}}}},       // no number: the first
        {{2, 1}, {2.3f, 1}, {2, 1}, std::nullopt, std::nullopt, {}}, // shorter than half a step
        {{kNaN, 1}, {5, 1}, {2, 1}, std::nullopt, std::nullopt, {}},
        {{0, 0}, {1e30f, 0}, {2, 1}, std::nullopt, std::nullopt, {}}, // longer than any lot
    };
    for (const Case& c : cases) {
        const auto step = app::unitStepAt(c.e0, c.e1, c.point);
        ASSERT_EQ(step.has_value(), c.count.has_value()) << c.e0[0] << " " << c.point[0];
        if (!step) continue;
        EXPECT_EQ(step->count, *c.count);
        EXPECT_EQ(step->index, *c.index);
        EXPECT_EQ(step->corners(c.e0), c.corners);
    }
}

float apply(const std::array<float, 4>& row, const std::array<float, 3>& p) {
    return row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3];
}

TEST(PointingRules, TheHighlightRowsMapAWallStepAndAFloorTileOntoTheirSquare) {
    // A wall step on a slope: from (4, 2, 1) to (4, 3, 1.5), three high.
    const std::array<float, 3> p{4, 2, 1}, q{4, 3, 1.5f};
    const auto wall = app::wallSelectionRows(p, q, 3);
    ASSERT_TRUE(wall);
    struct Point {
        std::array<float, 3> at;
        float u, v;
    };
    for (const Point& c : {Point{p, 0, 0}, Point{q, 1, 0}, Point{{4, 2, 4}, 0, 1}, Point{{4, 3, 4.5f}, 1, 1},
                           Point{{4, 2.5f, 2.75f}, 0.5f, 0.5f}}) {
        EXPECT_NEAR(apply((*wall)[0], c.at), c.u, 1e-5f) << c.at[1] << "," << c.at[2];
        EXPECT_NEAR(apply((*wall)[1], c.at), c.v, 1e-5f) << c.at[1] << "," << c.at[2];
    }
    EXPECT_FALSE(app::wallSelectionRows(p, {4, 2, 3}, 3)); // no length on the plane
    EXPECT_FALSE(app::wallSelectionRows(p, q, 0));
    EXPECT_FALSE(app::wallSelectionRows(p, q, kNaN));

    // A raised floor tile turned as a lot may be: its corners (j, i), (j, i + 1), (j + 1, i).
    const std::array<float, 3> p0{10, 20, 3}, p1{10, 21, 3}, p2{11, 20, 3};
    const auto floor = app::floorSelectionRows(p0, p1, p2);
    ASSERT_TRUE(floor);
    for (const Point& c : {Point{p0, 0, 0}, Point{p1, 1, 0}, Point{p2, 0, 1}, Point{{11, 21, 3}, 1, 1},
                           Point{{10.5f, 20.5f, 9}, 0.5f, 0.5f}}) { // whatever the height
        EXPECT_NEAR(apply((*floor)[0], c.at), c.u, 1e-5f);
        EXPECT_NEAR(apply((*floor)[1], c.at), c.v, 1e-5f);
    }
    EXPECT_FALSE(app::floorSelectionRows(p0, p1, {10, 22, 3})); // corners on a line
    EXPECT_FALSE(app::floorSelectionRows(p0, p1, {kNaN, 20, 3}));
}

// Counts what the renderer is told.
struct TintCounter : ts2::test::StateOnly {
    std::vector<std::pair<std::size_t, bool>> tints;
    std::vector<std::pair<std::size_t, std::uint8_t>> marks;
    void setInstanceTint(std::size_t index, const std::optional<std::array<float, 4>>& tint) override {
        tints.emplace_back(index, tint.has_value());
    }
    void setInstanceMark(std::size_t index, std::uint8_t mark) override { marks.emplace_back(index, mark); }
};

TEST(PointingRules, TheHoverHighlightMovesBetweenInstancesAndForgetsOnesThatAreGone) {
    ts2::scene::Scene scene;
    scene.instances.resize(3);
    TintCounter renderer;
    std::optional<std::size_t> highlighted;
    app::moveHighlight(scene, renderer, highlighted, 1);
    ASSERT_EQ(highlighted, 1u);
    EXPECT_EQ(scene.instances[1].mark, 1);
    EXPECT_EQ(scene.instances[1].tint, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.9f}));
    // One frame from one rail to the other: off the first, on the second.
    app::moveHighlight(scene, renderer, highlighted, 2);
    EXPECT_EQ(renderer.tints, (std::vector<std::pair<std::size_t, bool>>{{1, true}, {1, false}, {2, true}}));
    EXPECT_EQ(renderer.marks, (std::vector<std::pair<std::size_t, std::uint8_t>>{{1, 1}, {1, 0}, {2, 1}}));
    EXPECT_EQ(scene.instances[1].mark, 0);
    EXPECT_FALSE(scene.instances[1].tint);
    // The same instance again tells the renderer nothing.
    app::moveHighlight(scene, renderer, highlighted, 2);
    EXPECT_EQ(renderer.tints.size(), 3u);
    // An instance the scene no longer has is forgotten without a call, and one beyond it is not marked.
    scene.instances.resize(2);
    app::moveHighlight(scene, renderer, highlighted, 7);
    EXPECT_EQ(renderer.tints.size(), 3u);
    EXPECT_EQ(highlighted, 7u);
    app::moveHighlight(scene, renderer, highlighted, std::nullopt);
    EXPECT_EQ(renderer.tints.size(), 3u);
    EXPECT_FALSE(highlighted);
}

} // namespace

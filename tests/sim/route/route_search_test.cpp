/*
 * Checks the route search from its bottom layer up: LeafAdjacency lists which quadtree leaves of a
 * RouteGrid share an edge, planRoute searches over those leaves, level links and doors, and
 * smoothPath reworks the points found. An adjacency must match its grid, so it is built after the
 * areas are added and rebuilt when more follow. The search reads and advances two random states
 * through pointers, and equal states give equal routes. Small helpers make levels, goals and
 * points, and Planned bundles a grid with its adjacency.
 */
#include "sim/route/leaf_adjacency.hpp"
#include "sim/route/path_smoothing.hpp"
#include "sim/route/route_search.hpp"

#include "../route_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

using namespace ts2::sim;

using ts2::test::routeArea;

// A floored level of the given size with blocking rectangles.
RouteGrid level(float size, std::initializer_list<RouteRect> walls = {}) {
    RouteGrid grid(size, size);
    grid.add(routeArea({0, 0, size, size}, 1, 0, route_kind::ground, 1));
    for (const auto& w : walls) grid.add(routeArea(w, kBlockedCost, 15, route_kind::wall, 0, 1));
    return grid;
}

std::vector<std::int32_t> neighboursOf(const LeafAdjacency& adjacency, std::int32_t cell) {
    const auto list = adjacency.of(cell);
    return {list.begin(), list.end()};
}

TEST(LeafAdjacency, EdgesNotCorners) {
    RouteGrid one(1, 1);
    const auto single = makeLeafAdjacency(one);
    ASSERT_EQ(single.cellCount(), 1u);
    EXPECT_TRUE(single.of(0).empty());
    RouteGrid four(2, 2);
    four.add(routeArea({0, 0, 1, 1}, 1, 0, route_kind::ground, 1));
    const auto a = makeLeafAdjacency(four);
    // The area covers one quarter, so the root splits once: node 0 is the root and 1 to 4 are its
    // leaves. The root is no leaf and gets no neighbours, and leaves 1 and 4 meet at a corner
    // only, so neither lists the other.
    ASSERT_EQ(a.cellCount(), 5u);
    EXPECT_TRUE(a.of(0).empty());
    auto sorted = [](std::vector<std::int32_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(neighboursOf(a, 1)), (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(sorted(neighboursOf(a, 4)), (std::vector<std::int32_t>{2, 3}));

    // A big leaf beside a quarter split twice lists the four small leaves along the edge.
    RouteGrid fine(4, 4);
    fine.add(routeArea({0, 0, 0.25f, 0.25f}, 1, 0, route_kind::ground, 1));
    auto adjacency = makeLeafAdjacency(fine);
    const auto big = fine.leafAt(3, 1); // the high-x low-y quarter of the root
    std::size_t small = 0;
    // The big leaf covers x 2 to 4 and y 0 to 2. Along x = 2 it meets two leaves of size 1; the
    // finer splits stay near the origin and do not touch it.
    for (const auto n : adjacency.of(big)) small += fine.nodes()[static_cast<std::size_t>(n)].size() == 1 ? 1 : 0;
    EXPECT_EQ(small, 2u);
    for (const auto n : adjacency.of(big)) {
        // Neighbourhood runs both ways: a leaf listed by the big one must list the big one too, or
        // a route could pass in one direction alone.
        const auto back = neighboursOf(adjacency, n);
        EXPECT_NE(std::find(back.begin(), back.end(), big), back.end());
    }
    // Every neighbour once, though each edge is met from both sides.
    for (std::size_t c = 0; c < adjacency.cellCount(); ++c) {
        const auto list = sorted(neighboursOf(adjacency, static_cast<std::int32_t>(c)));
        EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end()) << c;
    }
    fine.add(routeArea({2, 2, 2.5f, 2.5f}, 1, 0, route_kind::ground, 1));
    // Adding an area may split leaves and change the node list, so the old lists no longer fit.
    // The flag is set by hand here, rebuild clears it, and the result must equal a fresh build
    // down to the order of neighbours.
    adjacency.stale = true;
    adjacency.rebuild(fine);
    EXPECT_FALSE(adjacency.stale);
    const auto fresh = makeLeafAdjacency(fine);
    EXPECT_EQ(adjacency.offsets, fresh.offsets);
    EXPECT_EQ(adjacency.neighbours, fresh.neighbours);
}

TEST(RouteSearch, NextRandom) {
    std::int32_t state = 1;
    // The result is the new signed state divided by 2^32 plus 0.5, which maps it to the range from
    // 0 to 1: 663608941 gives about 0.6545.
    EXPECT_DOUBLE_EQ(nextRandom(&state), 663608941.0 / 4294967296.0 + 0.5);
    EXPECT_EQ(state, 663608941);
    std::int32_t zero = 0;
    // Zero is a fixed point: the state stays 0 and each draw gives 0.5, so a state meant to vary
    // must not start at zero.
    EXPECT_EQ(nextRandom(&zero), 0.5);
    EXPECT_EQ(zero, 0);
}

struct Planned {
    RouteGrid grid;
    LeafAdjacency adjacency;
    // The adjacency is made from the member grid, not from the moved-from parameter. That works
    // because grid is declared first and so is initialised first.
    explicit Planned(RouteGrid g) : grid(std::move(g)), adjacency(makeLeafAdjacency(grid)) {}
    // Both states are taken by value, so each call starts from the given numbers and one plan does
    // not influence the next.
    std::optional<RoutePlan> plan(std::vector<RouteStart> starts, std::vector<RouteGoal> goals, std::int32_t noise = 1,
                                  std::int32_t random = 7, std::vector<DoorRule> rules = {}) {
        // The aim point is the mean of the goals: (30, 30) and (28, 3) give (29, 16.5). With no
        // goals the loop is skipped and it stays at (0, 0).
        float ax = 0, ay = 0;
        for (const auto& g : goals) {
            ax += g.x / static_cast<float>(goals.size());
            ay += g.y / static_cast<float>(goals.size());
        }
        return planRouteOnLevel(grid, adjacency, starts, goals, ax, ay, rules, &noise, &random, nullptr);
    }
};

RouteGoal goalAt(float x, float y, float score = 100) {
    RouteGoal g;
    g.x = x;
    g.y = y;
    g.score = score;
    return g;
}

// Samples 21 points on each step, both ends included, so a step of length 4 is looked at every
// 0.2. Leaving the grid counts as crossing something blocked, and so does a class above 1.
bool crossesBlocked(const RouteGrid& grid, const std::vector<RoutePoint>& points) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        for (int k = 0; k <= 20; ++k) {
            const float t = static_cast<float>(k) / 20;
            const float x = points[i - 1].x + t * (points[i].x - points[i - 1].x);
            const float y = points[i - 1].y + t * (points[i].y - points[i - 1].y);
            const auto leaf = grid.leafAt(x, y);
            if (leaf < 0 || grid.leafCost(grid.nodes()[static_cast<std::size_t>(leaf)]).blockClass > 1) return true;
        }
    }
    return false;
}

TEST(RouteSearch, AroundAWallToTheGoal) {
    Planned lot(level(16, {{7.9f, 0, 8.1f, 12}}));
    const auto plan = lot.plan({{2, 2, 0}}, {goalAt(13, 2)});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->goal, 0);
    ASSERT_GE(plan->points.size(), 3u);
    EXPECT_EQ(plan->points.front().kind, RoutePointKind::Start);
    EXPECT_EQ(plan->points.back().kind, RoutePointKind::Goal);
    EXPECT_FLOAT_EQ(plan->points.back().x, 13);
    EXPECT_FALSE(crossesBlocked(lot.grid, plan->points));
    const auto highest = std::max_element(plan->points.begin(), plan->points.end(),
                                          [](const RoutePoint& a, const RoutePoint& b) { return a.y < b.y; });
    // The wall reaches from y 0 to y 12, so the route has to pass above its end.
    EXPECT_GT(highest->y, 12);
    // The straight distance is 11, but the way over the wall's end at (8, 12) is about 11.7 + 11.2
    // = 22.8, so a cost of 20 or less would mean a shortcut.
    EXPECT_GT(plan->points.back().cost, 20);
}

TEST(RouteSearch, SameStatesSameRoute) {
    Planned lot(level(32, {{10, 4, 10.2f, 30}, {20, 0, 20.2f, 26}}));
    const auto a = lot.plan({{2, 2, 0}}, {goalAt(30, 30), goalAt(28, 3, 90)}, 5, 11);
    const auto b = lot.plan({{2, 2, 0}}, {goalAt(30, 30), goalAt(28, 3, 90)}, 5, 11);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->points.size(), b->points.size());
    for (std::size_t i = 0; i < a->points.size(); ++i) {
        // Compares bits rather than values, so that even a difference in the last place fails.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a->points[i].x), std::bit_cast<std::uint32_t>(b->points[i].x));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a->points[i].y), std::bit_cast<std::uint32_t>(b->points[i].y));
    }
    EXPECT_EQ(a->goal, 0); // the higher score wins over the nearer goal
}

TEST(RouteSearch, GoalsAndStartsThatCannotBeUsed) {
    Planned lot(level(8, {{4, 0, 5, 8}}));
    // The wall spans the whole height of the level, which leaves no way from x 1 to x 6.
    EXPECT_FALSE(lot.plan({{1, 1, 0}}, {goalAt(6, 1)})); // walled off
    EXPECT_FALSE(lot.plan({{-1, 1, 0}}, {goalAt(2, 1)}));
    // Equal scores: the nearer goal wins.
    const auto near = lot.plan({{1, 1, 0}}, {goalAt(3, 7), goalAt(2, 1)});
    ASSERT_TRUE(near);
    EXPECT_EQ(near->goal, 1);
    // A goal just inside a blocked cell's edge is moved out beside it.
    const auto moved = lot.plan({{1, 1, 0}}, {goalAt(4.01f, 1)});
    ASSERT_TRUE(moved);
    // The point at 4.01 is 0.01 inside the wall that begins at 4, and it lands 0.001 outside the
    // edge. The raw points are checked because smoothing has not touched them.
    EXPECT_FLOAT_EQ(moved->rawPoints.back().x, 3.999f);
    // A start inside the wall escapes from it (to the side its first step takes).
    const auto escaped = lot.plan({{4.5f, 1, 0}}, {goalAt(6, 1), goalAt(3, 1)});
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->rawPoints.front().x, 4.5f);
}

TEST(RouteSearch, LimitsAnswerNoRoute) {
    Planned lot(level(8));
    const RouteLevel one{&lot.grid, &lot.adjacency};
    std::vector<RouteStart> starts(1, {1, 1, 0});
    std::vector<RouteGoal> goals(1, goalAt(2, 2));
    std::int32_t noise = 1, random = 1;
    // Repeats one valid level, start and goal as often as asked, so the counts and the aim are
    // what differ between calls.
    const auto plan = [&](std::size_t levels, std::size_t links, std::size_t s, std::size_t g, float aim) {
        std::vector<RouteLevel> ls(levels, one);
        std::vector<LevelLink> lk(links);
        std::vector<RouteStart> st(s, starts[0]);
        std::vector<RouteGoal> gl(g, goals[0]);
        return planRoute(ls, lk, st, gl, aim, 2, {}, &noise, &random, nullptr).has_value();
    };
    // The largest accepted sizes: 64 levels, 4096 links, 64 starts and 256 goals. Below, each is
    // exceeded by one in turn, then starts and goals are left empty and the aim is NaN.
    EXPECT_TRUE(plan(64, 4096, 64, 256, 2));
    // Taken after the plan that succeeds, because that search may advance the state.
    const std::int32_t before = noise;
    EXPECT_FALSE(plan(65, 0, 1, 1, 2));
    EXPECT_FALSE(plan(1, 4097, 1, 1, 2));
    EXPECT_FALSE(plan(1, 0, 65, 1, 2));
    EXPECT_FALSE(plan(1, 0, 1, 257, 2));
    EXPECT_FALSE(plan(1, 0, 0, 1, 2));
    EXPECT_FALSE(plan(1, 0, 1, 0, 2));
    EXPECT_FALSE(plan(1, 0, 1, 1, NAN));
    EXPECT_EQ(noise, before); // refused without searching
    // An empty adjacency has no cells while the grid has at least one, and such a mismatch is
    // refused rather than searched.
    LeafAdjacency wrong;
    const RouteLevel mismatched{&lot.grid, &wrong};
    EXPECT_FALSE(planRoute(std::span(&mismatched, 1), {}, starts, goals, 2, 2, {}, &noise, &random, nullptr));
}

TEST(RouteSearch, StairsMakeTwoPieces) {
    Planned ground(level(8));
    Planned upper(level(8));
    const RouteLevel levels[] = {{&ground.grid, &ground.adjacency}, {&upper.grid, &upper.adjacency}};
    // The link leads from (6, 2) on level 0 to (6, 5) on level 1. Start and goal are on different
    // levels, so the route has to use it.
    LevelLink stairs;
    stairs.ax = 6;
    stairs.ay = 2;
    stairs.bx = 6;
    stairs.by = 5;
    stairs.levelA = 0;
    stairs.levelB = 1;
    stairs.cost = 4;
    const RouteStart start{1, 1, 0};
    auto goal = goalAt(1, 6);
    goal.level = 1;
    std::int32_t noise = 1, random = 3;
    const auto plan = planRoute(levels, std::span(&stairs, 1), std::span(&start, 1), std::span(&goal, 1), 1, 6, {},
                                &noise, &random, nullptr);
    ASSERT_TRUE(plan);
    const auto entry = std::find_if(plan->points.begin(), plan->points.end(),
                                    [](const RoutePoint& p) { return p.kind == RoutePointKind::LinkEntry; });
    ASSERT_NE(entry, plan->points.end());
    EXPECT_EQ(entry->level, 0);
    EXPECT_EQ(entry->link, 0);
    // The exit follows the entry directly, with no cell point between them, and it carries the
    // level and the position of the link's far end.
    const auto exit = entry + 1;
    ASSERT_NE(exit, plan->points.end());
    EXPECT_EQ(exit->kind, RoutePointKind::LinkExit);
    EXPECT_EQ(exit->level, 1);
    EXPECT_FLOAT_EQ(exit->x, 6);
    EXPECT_FLOAT_EQ(exit->y, 5);
    EXPECT_EQ(plan->points.back().level, 1);

    // One way only: from the upper level there is no way down.
    stairs.twoWay = 0;
    RouteStart above{1, 6, 1};
    auto below = goalAt(1, 1);
    EXPECT_FALSE(planRoute(levels, std::span(&stairs, 1), std::span(&above, 1), std::span(&below, 1), 1, 1, {}, &noise,
                           &random, nullptr));
    stairs.twoWay = 1;
    // A negative cost closes the link even though it may now be used both ways.
    stairs.cost = -1;
    EXPECT_FALSE(planRoute(levels, std::span(&stairs, 1), std::span(&above, 1), std::span(&below, 1), 1, 1, {}, &noise,
                           &random, nullptr));
}

// A wall across the level at y = 4 with a door opening in it at x = 4.
RouteGrid walledWithDoor() {
    // The wall runs the full width, so the opening is the one way across. Its passage line from
    // (4, 3.5) to (4, 4.5) begins and ends clear of the wall, and owner 9 is the id that door
    // rules refer to.
    auto grid = level(8, {{0, 3.925f, 8, 4.075f}});
    auto opening = routeArea({3.8f, 3.8f, 4.2f, 4.2f}, 1, 0, route_kind::doorOpening, 0, 9);
    opening.passage = RouteRect{4, 3.5f, 4, 4.5f};
    grid.add(opening);
    return grid;
}

TEST(RouteSearch, ThroughADoorAndItsRules) {
    Planned lot(walledWithDoor());
    const auto plan = lot.plan({{1, 1, 0}}, {goalAt(1, 7)});
    ASSERT_TRUE(plan);
    const auto door = std::find_if(plan->rawPoints.begin(), plan->rawPoints.end(),
                                   [](const RoutePoint& p) { return p.kind == RoutePointKind::Door; });
    ASSERT_NE(door, plan->rawPoints.end());
    EXPECT_EQ(door->object, 9u);
    // A crossing is recorded as a Door point followed at once by its DoorMid point.
    EXPECT_EQ((door + 1)->kind, RoutePointKind::DoorMid);

    DoorRule closed;
    closed.door = 9;
    // As with links, a negative cost closes the door from both sides.
    closed.crossCost = -1;
    EXPECT_FALSE(lot.plan({{1, 1, 0}}, {goalAt(1, 7)}, 1, 7, {closed}));
    DoorRule oneSide;
    oneSide.door = 9;
    // Blocks crossings that start on the low-y side. The way from y 1 to y 7 is refused, while the
    // way back from y 7 is still allowed.
    oneSide.blockedFrom[0] = 1; // crossing from the low-y side
    EXPECT_FALSE(lot.plan({{1, 1, 0}}, {goalAt(1, 7)}, 1, 7, {oneSide}));
    EXPECT_TRUE(lot.plan({{1, 7, 0}}, {goalAt(1, 1)}, 1, 7, {oneSide}));
}

// The result keeps a pointer and a reference to the grid, so the grid must outlive it. A leaf can
// be crossed when its class is below 2, and its cost is passed on for segmentCost.
SmoothingWorld smoothingOver(const RouteGrid& grid) {
    SmoothingWorld w;
    w.grid = &grid;
    w.passage = [&grid](std::int32_t cell) {
        const auto c = grid.leafCost(grid.nodes()[static_cast<std::size_t>(cell)]);
        return LeafPassage{c.blockClass < 2, c.cost};
    };
    return w;
}

RoutePoint pointAt(float x, float y, RoutePointKind kind = RoutePointKind::Cell, float cost = 0) {
    RoutePoint p;
    p.x = x;
    p.y = y;
    p.kind = kind;
    p.cost = cost;
    return p;
}

TEST(PathSmoothing, SubdividesAndKeepsAnchors) {
    const auto grid = level(16);
    const auto world = smoothingOver(grid);
    std::vector<RoutePoint> one{pointAt(1, 1, RoutePointKind::Start)};
    // A single point has no step to work on and comes back as it was.
    smoothPath(one, world);
    EXPECT_EQ(one.size(), 1u);
    std::vector<RoutePoint> two{pointAt(1, 1, RoutePointKind::Start), pointAt(6, 1, RoutePointKind::Goal, 5)};
    smoothPath(two, world);
    // Five tiles in steps of at most 0.5 need at least 10 pieces, hence 11 points. The first and
    // last points keep their places.
    ASSERT_GE(two.size(), 11u);
    for (std::size_t i = 1; i < two.size(); ++i) EXPECT_LE(two[i].x - two[i - 1].x, 0.5f + 1e-6f);
    EXPECT_EQ(two.front().x, 1);
    EXPECT_EQ(two.back().x, 6);
    std::vector<RoutePoint> bad{pointAt(1, NAN), pointAt(2, 2)};
    smoothPath(bad, world);
    // A NaN coordinate stops the smoothing, and the list keeps its two points.
    EXPECT_EQ(bad.size(), 2u);
}

TEST(PathSmoothing, ZigzagBecomesStraightAndStaysClear) {
    const auto grid = level(16, {{6, 6, 8, 8}});
    const auto world = smoothingOver(grid);
    std::vector<RoutePoint> zig{pointAt(1, 1, RoutePointKind::Start, 0), pointAt(3, 1.5f, RoutePointKind::Cell, 2),
                                pointAt(3.5f, 3, RoutePointKind::Cell, 4), pointAt(5, 3.5f, RoutePointKind::Cell, 6),
                                pointAt(5.5f, 5.5f, RoutePointKind::Goal, 9)};
    smoothPath(zig, world);
    EXPECT_EQ(zig.front().kind, RoutePointKind::Start);
    EXPECT_EQ(zig.back().kind, RoutePointKind::Goal);
    EXPECT_FLOAT_EQ(zig.back().x, 5.5f);
    // The ends lie on the line y = x, while the second point began 1.5 off it. After smoothing no
    // point may be more than 0.3 off, which shows the zigzag is gone.
    for (const auto& p : zig) EXPECT_NEAR(p.x, p.y, 0.3f);

    // A step across a blocked block gets points every eighth of a tile, pushed out of the block.
    std::vector<RoutePoint> through{pointAt(5, 6.5f, RoutePointKind::Start), pointAt(9, 6.5f, RoutePointKind::Goal)};
    smoothPath(through, world);
    // The step is 4 tiles long, and eighths of a tile would make 32 pieces, far more than the
    // half-tile spacing of open ground.
    EXPECT_GT(through.size(), 20u);
    EXPECT_EQ(through.front().x, 5);
    EXPECT_EQ(through.back().x, 9);
    std::size_t outside = 0;
    // At y 6.5 the low edge of the block at y 6 is 0.5 away and the high edge at y 8 is 1.5 away,
    // so the points pushed out are counted below 6.
    for (const auto& p : through) outside += p.y < 6 ? 1 : 0;
    EXPECT_GT(outside, 4u);
}

TEST(PathSmoothing, SlabClipAndCost) {
    // t0 and t1 are both input and output: each call narrows the range it is given, so they are
    // set back to 0 and 1 before the next one.
    float t0 = 0, t1 = 1;
    EXPECT_FALSE(clipSlab(1, 2, 0, 1, t0, t1)); // touches from outside
    t0 = 0, t1 = 1;
    EXPECT_TRUE(clipSlab(1, 2, 0, 4, t0, t1));
    // Starting at 0 and moving by 4, the segment enters the slab at 1 / 4 and leaves it at 2 / 4.
    // In the call before, it arrives at t = 1, where the range is already empty, and that counts
    // as a miss.
    EXPECT_FLOAT_EQ(t0, 0.25f);
    EXPECT_FLOAT_EQ(t1, 0.5f);
    float length = 0;
    EXPECT_TRUE(clipSegmentToBox({1, 1, 2, 2}, 0, 0, 1.5f, 4, 1.5f, &length));
    EXPECT_FLOAT_EQ(length, 1);
    auto grid = level(8);
    // The second area raises the cost to 4 from x = 4 on. The segment from x 2 to 6 then has two
    // tiles at cost 1 and two at cost 4, 10 in total, and is not uniform.
    grid.add(routeArea({4, 0, 8, 8}, 4, 0, route_kind::ground, 1));
    const auto world = smoothingOver(grid);
    float cost = 0;
    EXPECT_TRUE(segmentCost(world, 2, 1, 6, 1, cost));
    EXPECT_NEAR(cost, 2 + 2 * 4, 0.01); // boxes grown by the cost tolerance
    EXPECT_FALSE(segmentUniform(world, 2, 1, 6, 1));
    EXPECT_TRUE(segmentUniform(world, 1, 1, 3, 1));
    const RouteGrid single(1, 1);
    EXPECT_FALSE(segmentBlocked(smoothingOver(single), 0, 0, 1, 1, 0.04f));
}

} // namespace

namespace {

TEST(PathSmoothing, DerivedHeadingsOnlyWhenAsked) {
    const auto grid = level(16);
    const auto world = smoothingOver(grid);
    std::vector<RoutePoint> plain{pointAt(1, 1, RoutePointKind::Start), pointAt(4, 1, RoutePointKind::Goal, 3)};
    smoothPath(plain, world);
    // By default smoothing leaves headings unset, so the route's follower is not told to face a
    // particular way.
    EXPECT_EQ(plain.front().heading, kNoHeading);
    EXPECT_EQ(plain.back().heading, kNoHeading);
    std::vector<RoutePoint> derived{pointAt(1, 1, RoutePointKind::Start), pointAt(4, 4.2f, RoutePointKind::Goal, 3)};
    SmoothingOptions options;
    // Headings are derived and then snapped. The step of 3 in x and 3.2 in y points at about -46.8
    // degrees, since angles fall as y grows, and the nearest eighth is -45.
    options.deriveHeadings = 1;
    options.snapHeadings = 1;
    options.referenceAngle = 0;
    smoothPath(derived, world, options);
    // Towards +x and +y: -45 degrees, snapped to the eighth.
    EXPECT_FLOAT_EQ(derived.front().heading, -0.7853982f);
    EXPECT_FLOAT_EQ(derived.back().heading, -0.7853982f);
    EXPECT_FLOAT_EQ(derived.front().startPull, 0.2f);
}

} // namespace

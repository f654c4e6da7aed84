/*
 * Checks how a route of a few points becomes a smooth walk. densePath adds points along each leg
 * and settles the end heading, buildWalkPath turns them into curve controls with a table of
 * running lengths, and pointAt and nearestDistance are then asked for places along it.
 * walkHeadings is tested apart, for the way the body faces on short moves. The last tests check
 * that the bucket look-up changes no result and that huge or very long routes stay within a fixed
 * number of points.
 */
#include "sim/walk/walk_path.hpp"

#include "sim/route/route_facing.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2::sim;

constexpr float deg(float d) { return d * kPi / 180.0f; }

// Sets only the position; the other fields of each point keep their defaults.
std::vector<RoutePoint> route(std::initializer_list<std::pair<float, float>> xy) {
    std::vector<RoutePoint> r;
    for (auto [x, y] : xy) {
        RoutePoint p;
        p.x = x;
        p.y = y;
        r.push_back(p);
    }
    return r;
}

TEST(WalkPath, DensePolygonOfAStraightLeg) {
    float F = 0;
    auto poly = densePath(route({{0, 0}, {3, 0}}), 0, 0, F);
    // P0, lead-out, the anchor again, 12 inner points, lead-in, P1.
    ASSERT_EQ(poly.size(), 17u);
    EXPECT_EQ(poly[0], PathXY(0, 0));
    EXPECT_FLOAT_EQ(poly[1].first, 0.25f);
    EXPECT_EQ(poly[2], poly[1]);
    // The lead-out lies 0.25 from the start, leaving 2.75. Twelve inner points cut that into 13
    // parts of about 0.2115, so the last one is at 2.788 and the lead-in, a third of a part before
    // the end, at about 2.93.
    const float part = 2.75f / 13;
    EXPECT_NEAR(poly[3].first, 0.25f + part, 1e-5);
    EXPECT_NEAR(poly[14].first, 0.25f + 12 * part, 1e-5);
    EXPECT_NEAR(poly[15].first, 3 - 0.3333f * part, 1e-5);
    EXPECT_EQ(poly[16], PathXY(3, 0));
    EXPECT_FLOAT_EQ(F, 0);

    // The end heading is rounded to 45 degrees and kept within 40 degrees of the last stretch.
    const std::pair<float, float> ends[] = {{deg(90), deg(45)}, {deg(60), deg(45)}, {deg(-30), 0}, {NAN, 0}};
    for (auto [b, want] : ends) {
        float out = 0;
        // With +y as negative heading this stretch runs at +10 degrees. An end heading of 90 is 80
        // away and comes back to 45. One of -30 rounds to -45, which is 55 away, and so ends at 0.
        // NaN gives 0 here.
        densePath(route({{0, 0}, {std::cos(deg(10)), -std::sin(deg(10))}}), 0, b, out);
        EXPECT_NEAR(out, want, 1e-5) << b;
    }
    EXPECT_EQ(densePath(route({{1, 2}}), 0, 0, F).size(), 1u);
    EXPECT_TRUE(densePath({}, 0, 0, F).empty());
    // A leg of length 0 keeps the start as anchor and stays finite.
    auto still = densePath(route({{1, 1}, {1, 1}}), NAN, INFINITY, F);
    for (auto [x, y] : still) EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST(WalkPath, BuildAndQuery) {
    // The last argument asks for a straight walk: the middle point at (1, 1) is passed over, so
    // the length is 2 and y stays 0.
    auto p = buildWalkPath(route({{0, 0}, {1, 1}, {2, 0}}), 0, 0, true);
    EXPECT_EQ(p.controls.size(), 8u);
    // 161 is five stretches of 32 samples plus the start, and five is the 8 controls less 3.
    EXPECT_EQ(p.lengths.size(), 161u);
    EXPECT_NEAR(p.length(), 2, 1e-4);
    // Distances outside the path are held to its ends, so 5 reads as 2 and -1 as 0. NaN reads as
    // the start.
    const std::pair<float, float> at[] = {{0, 0}, {1, 1}, {2, 2}, {5, 2}, {-1, 0}, {NAN, 0}};
    for (auto [d, x] : at) {
        auto q = p.pointAt(d);
        EXPECT_NEAR(q.x, x, 1e-3) << d;
        EXPECT_NEAR(q.y, 0, 1e-5) << d;
        ASSERT_TRUE(q.heading) << d;
        EXPECT_NEAR(*q.heading, 0, 1e-3) << d;
    }
    // The tolerance is needed because the answer is only as fine as the search along the curve.
    EXPECT_NEAR(p.nearestDistance(1.2f, 0.5f, 0), 1.2f, 0.02f);
    EXPECT_NEAR(p.nearestDistance(0, 0, 1.5f), 1.5f, 0.05f); // never before `from`
    EXPECT_NEAR(p.nearestDistance(0, 0, NAN), 0, 1e-6);

    auto one = buildWalkPath(route({{4, 5}}), 0, 0, false);
    EXPECT_EQ(one.controls.size(), 4u);
    auto q = one.pointAt(1);
    EXPECT_FLOAT_EQ(q.x, 4);
    EXPECT_FLOAT_EQ(q.y, 5);
    // A single point has a place but no direction, so the heading is left empty, as it is for an
    // empty route.
    EXPECT_FALSE(q.heading);
    EXPECT_FALSE(buildWalkPath({}, 0, 0, false).pointAt(0).heading);

    // A curved path arrives at the last point heading along the end heading (+y is heading -pi/2).
    auto curve = buildWalkPath(route({{0, 0}, {2, 0}, {2, 2}}), 0, deg(-90), false);
    auto end = curve.pointAt(curve.length());
    EXPECT_NEAR(end.x, 2, 1e-4);
    EXPECT_NEAR(end.y, 2, 1e-4);
    EXPECT_NEAR(*end.heading, -kPi / 2, 0.02f);
    // Near its start the curve still follows the start heading, 0, before it bends towards the
    // corner.
    EXPECT_NEAR(*curve.pointAt(0.05f).heading, 0, 0.05f);
}

TEST(WalkPath, HeadingsOfShortMoves) {
    struct Row {
        std::vector<RoutePoint> points;
        float facing, wanted;
        bool canStep, straight;
        float turnTo;
        bool hasFinal;
    };
    // In the last two rows nothing moves, so the present facing 1 is kept and the wanted 2 is
    // ignored, whether the route has one point or two equal ones.
    const Row rows[] = {
        {route({{0, 0}, {0.15f, 0}, {0.2f, 0}}), deg(90), deg(90), false, false, 0, true}, // curved small move
        {route({{0, 0}, {0.3f, 0}}), deg(90), deg(80), false, true, deg(90), false}, // 0.3 > 0.25: straight, faces D
        {route({{0, 0}, {0.5f, 0}, {0.5f, 0.5f}}), deg(45), 0, false, false, deg(45), false}, // length 1: default
        {route({{0, 0}, {-0.2f, 0}}), 0, deg(90), true, true, deg(90), false},                // step backwards
        {route({{0, 0}, {0.2f, 0}}), deg(45), deg(45), true, true, deg(45), false},           // already facing D
        {route({{0, 0}}), 1, 2, true, false, 1, false},
        {route({{0, 0}, {0, 0}}), 1, 2, true, false, 1, false},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        auto h = walkHeadings(r.points, r.facing, r.wanted, r.canStep);
        EXPECT_EQ(h.straight, r.straight) << i;
        EXPECT_NEAR(h.turnTo, r.turnTo, 1e-5) << i;
        // Compared exactly, because the walk has to set off at the very heading the body was
        // turned to.
        EXPECT_EQ(h.startHeading, h.turnTo) << i;
        EXPECT_EQ(h.finalFacing.has_value(), r.hasFinal) << i;
    }
}

} // namespace

namespace {

TEST(WalkPath, BucketLookUpsMatchAFullSearch) {
    std::vector<RoutePoint> zig;
    // Each leg goes 0.8 along and 0.6 up or down, so it has length 1 and the path bends at every
    // point.
    for (int i = 0; i < 30; ++i) zig.push_back(route({{10.0f + 0.8f * i, 10.0f + (i % 2 ? 0.6f : 0.0f)}})[0]);
    const WalkPath fast = buildWalkPath(zig, 0.3f, -1.2f, false);
    ASSERT_FALSE(fast.buckets.empty());
    WalkPath plain = fast;
    // The copy has the same curve and lengths but must find its place without the buckets, which
    // makes it the reference.
    plain.buckets.clear();
    const float L = fast.length();
    std::vector<float> ds{0, L, L - 0.005f, -3, 2 * L, NAN, INFINITY};
    for (int i = 0; i <= 2000; ++i) ds.push_back(L * static_cast<float>(i) / 2000.0f);
    // Distances equal to a stored length lie on the border between two stretches, where the two
    // searches could most easily pick different neighbours. The comparisons below are exact for
    // that reason.
    for (std::size_t i = 1; i < fast.lengths.size(); i += 7) ds.push_back(fast.lengths[i]);
    for (const float d : ds) {
        const auto a = fast.pointAt(d), b = plain.pointAt(d);
        EXPECT_EQ(a.x, b.x) << d;
        EXPECT_EQ(a.y, b.y) << d;
        EXPECT_EQ(a.heading, b.heading) << d;
    }
}

TEST(WalkPath, HugeCoordinatesStayCheap) {
    struct Row {
        std::vector<std::pair<float, float>> xy;
    };
    // Close to the largest float, so the difference between -big and big overflows to infinity.
    const float big = 3e38f;
    const Row rows[] = {{{{0, 0}, {1e6f, 1e6f}, {0, 2e6f}}},
                        {{{-big, -big}, {big, big}}},
                        {{{0, 0}, {50000, 0}, {50000, 50000}, {0, 50000}, {0, 0}}}};
    for (const auto& row : rows) {
        std::vector<RoutePoint> pts;
        for (auto [x, y] : row.xy) pts.push_back(route({{x, y}})[0]);
        float heading = 0;
        const auto dense = densePath(pts, 0, 0, heading);
        // At the usual spacing of about 0.2 the first route would need millions of points. The
        // limit is 4096 plus a few for each route point, which makes 4106 for its three.
        EXPECT_LE(dense.size(), 4096u + 2 * pts.size() + 4);
        EXPECT_EQ(dense.back(), (PathXY{pts.back().x, pts.back().y}));
        const WalkPath p = buildWalkPath(pts, 0, 0, false);
        EXPECT_LE(p.lengths.size(), 32 * (4096u + 2 * pts.size() + 10));
        // Only checks that the query returns; the value itself is not compared.
        const auto q = p.pointAt(p.length() / 2);
        (void)q;
    }
    // An overlong route keeps its last point.
    std::vector<RoutePoint> many(20000);
    for (std::size_t i = 0; i < many.size(); ++i) many[i].x = static_cast<float>(i % 100) * 0.01f;
    many.back().y = 7;
    float heading = 0;
    EXPECT_EQ(densePath(many, 0, 0, heading).back().second, 7.0f);
}

} // namespace

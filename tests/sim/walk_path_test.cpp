/*
 * Checks the geometry that a walk follows, from route points to a polygon, to a path that can be
 * asked for positions, and to the headings of short moves. densePath and buildWalkPath both take
 * route points with a start and an end heading, and the built path is then queried by distance
 * walked or searched for the distance nearest to a position. Headings are radians with 0 along +x
 * and -pi/2 along +y, so a direction's y part is the negative sine. The tests use no world or VM.
 */
#include "sim/walk_path.hpp"

#include "sim/route_facing.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2::sim;

constexpr float deg(float d) { return d * kPi / 180.0f; }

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
    // The 12 inner points cut the stretch from 0.25 to 3 into 13 parts of about 0.2115. The
    // lead-in point lies a third of such a part before the end.
    const float part = 2.75f / 13;
    EXPECT_NEAR(poly[3].first, 0.25f + part, 1e-5);
    EXPECT_NEAR(poly[14].first, 0.25f + 12 * part, 1e-5);
    EXPECT_NEAR(poly[15].first, 3 - 0.3333f * part, 1e-5);
    EXPECT_EQ(poly[16], PathXY(3, 0));
    EXPECT_FLOAT_EQ(F, 0);

    // The end heading is rounded to 45 degrees and kept within 40 degrees of the last stretch.
    const std::pair<float, float> ends[] = {{deg(90), deg(45)}, {deg(60), deg(45)}, {deg(-30), 0}, {NAN, 0}};
    // The leg itself runs at 10 degrees. An end heading of 90 is 80 away, so it falls back to 45,
    // which is 35 away. 60 rounds to 45 and stays. -30 rounds to -45, which is 55 away, and falls
    // back to 0. NaN gives 0 as well.
    for (auto [b, want] : ends) {
        float out = 0;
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
    // A straight path skips the middle point: its length is 2, where the way over (1, 1) would be
    // 2.83.
    auto p = buildWalkPath(route({{0, 0}, {1, 1}, {2, 0}}), 0, 0, true);
    EXPECT_EQ(p.controls.size(), 8u);
    EXPECT_EQ(p.lengths.size(), 161u);
    EXPECT_NEAR(p.length(), 2, 1e-4);
    // Distances outside the path are clamped, so 5 reads as the end at 2, and -1 and NaN read as
    // the start. A heading is still given there.
    const std::pair<float, float> at[] = {{0, 0}, {1, 1}, {2, 2}, {5, 2}, {-1, 0}, {NAN, 0}};
    for (auto [d, x] : at) {
        auto q = p.pointAt(d);
        EXPECT_NEAR(q.x, x, 1e-3) << d;
        EXPECT_NEAR(q.y, 0, 1e-5) << d;
        ASSERT_TRUE(q.heading) << d;
        EXPECT_NEAR(*q.heading, 0, 1e-3) << d;
    }
    EXPECT_NEAR(p.nearestDistance(1.2f, 0.5f, 0), 1.2f, 0.02f);
    EXPECT_NEAR(p.nearestDistance(0, 0, 1.5f), 1.5f, 0.05f); // never before `from`
    EXPECT_NEAR(p.nearestDistance(0, 0, NAN), 0, 1e-6);

    auto one = buildWalkPath(route({{4, 5}}), 0, 0, false);
    EXPECT_EQ(one.controls.size(), 4u);
    auto q = one.pointAt(1);
    EXPECT_FLOAT_EQ(q.x, 4);
    EXPECT_FLOAT_EQ(q.y, 5);
    // A single point has no direction, so the heading stays empty while the position is still
    // valid.
    EXPECT_FALSE(q.heading);
    EXPECT_FALSE(buildWalkPath({}, 0, 0, false).pointAt(0).heading);

    // A curved path arrives at the last point heading along the end heading (+y is heading -pi/2).
    auto curve = buildWalkPath(route({{0, 0}, {2, 0}, {2, 2}}), 0, deg(-90), false);
    auto end = curve.pointAt(curve.length());
    EXPECT_NEAR(end.x, 2, 1e-4);
    EXPECT_NEAR(end.y, 2, 1e-4);
    EXPECT_NEAR(*end.heading, -kPi / 2, 0.02f);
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
    // Row 0 is 0.2 tiles long, under the 0.25 limit: it stays curved, leaves along the travel
    // heading 0 and keeps the wanted facing for the end. Row 1 is just over the limit and turns to
    // the wanted facing first. Row 3 travels against its facing and may step, so it goes straight.
    // The last two have no length, and the Sim's facing of 1 stays whatever is wanted.
    const Row rows[] = {
        {route({{0, 0}, {0.15f, 0}, {0.2f, 0}}), deg(90), deg(90), false, false, 0, true},  // curved small move
        {route({{0, 0}, {0.3f, 0}}), deg(90), deg(80), false, true, deg(90), false},        // 0.3 > 0.25: straight, faces D
        {route({{0, 0}, {0.5f, 0}, {0.5f, 0.5f}}), deg(45), 0, false, false, deg(45), false}, // length 1: default
        {route({{0, 0}, {-0.2f, 0}}), 0, deg(90), true, true, deg(90), false},             // step backwards
        {route({{0, 0}, {0.2f, 0}}), deg(45), deg(45), true, true, deg(45), false},        // already facing D
        {route({{0, 0}}), 1, 2, true, false, 1, false},
        {route({{0, 0}, {0, 0}}), 1, 2, true, false, 1, false},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        auto h = walkHeadings(r.points, r.facing, r.wanted, r.canStep);
        EXPECT_EQ(h.straight, r.straight) << i;
        EXPECT_NEAR(h.turnTo, r.turnTo, 1e-5) << i;
        // The path has to leave in the heading the turn ends at, or the Sim would jump between
        // turning and walking.
        EXPECT_EQ(h.startHeading, h.turnTo) << i;
        EXPECT_EQ(h.finalFacing.has_value(), r.hasFinal) << i;
    }
}

} // namespace

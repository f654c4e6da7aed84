/*
 * Checks the conversions between angles, vectors and eight numbered directions, and the helpers
 * that wrap, round and snap angles. Direction 0 is a quarter turn, or low y, and the numbers rise
 * as the angle falls.
 */
#include "sim/route/route_facing.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ts2::sim;

constexpr float deg(float d) { return d * kPi / 180.0f; }

TEST(RouteFacing, DirectionsAndAngles) {
    const std::pair<float, int> angles[] = {{0, 2},           {kPi / 2, 0},    {-kPi / 2, 4},   {kPi, 6},
                                            {3 * kPi / 4, 7}, {deg(22.5f), 2}, {deg(22.6f), 1}, {-0.1f, 2}};
    for (auto [a, d] : angles) EXPECT_EQ(directionOfAngle(a), d) << a;
    EXPECT_EQ(directionOfAngle(kTwoPi + 0.1f), directionOfAngle(0.1f));
    // The angle is kPi / 2 minus an eighth turn per step and is not wrapped: 6 steps give -kPi and
    // 7 give -5 * kPi / 4.
    EXPECT_FLOAT_EQ(angleOfDirection(6), -kPi);
    EXPECT_FLOAT_EQ(angleOfDirection(0), kPi / 2);
    EXPECT_FLOAT_EQ(angleOfDirection(7), -5 * kPi / 4);
    EXPECT_FLOAT_EQ(snapAngle(3.0f), -kPi);
    EXPECT_FLOAT_EQ(roundToOctant(deg(22.5f)), kQuarterPi);
    EXPECT_FLOAT_EQ(roundToOctant(deg(20)), 0);
    EXPECT_FLOAT_EQ(roundToOctant(deg(400)), 9 * kQuarterPi);
}

TEST(RouteFacing, VectorsByOctant) {
    const std::tuple<float, float, int> cases[] = {{1, 0.4f, 2}, {1, 0.42f, 3}, {0, -1, 0}, {-1, -1, 7}, {0, 0, 3},
                                                   {-1, 0, 6},   {0, 1, 4},     {-1, 1, 5}, {1, -1, 1}};
    for (auto [x, y, d] : cases) EXPECT_EQ(directionOfVector(x, y), d) << x << "," << y;
}

TEST(RouteFacing, WrapsTurnsAndSnaps) {
    EXPECT_FLOAT_EQ(wrapAngle(kPi), kPi);
    EXPECT_FLOAT_EQ(wrapAngle(-kPi), kPi);
    EXPECT_NEAR(wrapAngle(3 * kPi / 2), -kPi / 2, 1e-6);
    // An eighth counts slightly before it is complete: 39 degrees gives 0 but 41 gives 1. A half
    // turn is -4 from either side.
    const std::pair<float, int> turns[] = {{170, 3}, {175, -4}, {180, -4}, {-180, -4}, {-170, -3},
                                           {39, 0},  {41, 1},   {84, 1},   {86, 2}};
    for (auto [to, n] : turns) EXPECT_EQ(turnSteps(0, deg(to)), n) << to;
    // A zero vector has no direction, so the given angle stays.
    EXPECT_FLOAT_EQ(snapTowards(0.1f, 0, 0), 0.1f);
    EXPECT_FLOAT_EQ(snapTowards(0, 0, -1), kPi / 2);
    EXPECT_FLOAT_EQ(snapTowards(0, -1, 0.01f), -kPi);
}

} // namespace

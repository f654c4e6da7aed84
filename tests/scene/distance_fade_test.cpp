/*
 * Pins down the fade by distance and the box and rectangle helpers around it, mostly at their
 * limits.
 */
#include "scene/distance_fade.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2::scene;

TEST(DistanceFade, Falloff) {
    EXPECT_EQ(fadeFalloff(5, 4, 100, 2), 1.0f);
    // 50 / 100 is 0.5, and its fourth power is 0.0625.
    EXPECT_FLOAT_EQ(fadeFalloff(50, 100, 100, 4), 0.0625f);
    EXPECT_EQ(fadeFalloff(0, 1, 1, 2), 0.0f);
    EXPECT_EQ(fadeFalloff(99.99999f, 200, 100, 1), 1.0f);
    EXPECT_EQ(fadeFalloff(std::nanf(""), 1, 1, 2), 1.0f);
}

TEST(DistanceFade, RectAndBoxes) {
    EXPECT_EQ(distanceOutsideRect({-3, 4, 0}, {10, 10}), 64.0f);
    EXPECT_FALSE(distanceOutsideRect({0, 4, 0}, {10, 10}));
    EXPECT_FALSE(instanceFade({{0, 0, -5}, {1, 1, -1}}, {0, 0, 0}, 100, 100));
    const Bounds tall{{0, 0, 0}, {1, 1, 30}};
    // For a box 30 tall the eye's height makes no difference, unlike the 10-tall box below.
    EXPECT_EQ(instanceFade(tall, {0.5f, 5, 100}, 1000, 1000), instanceFade(tall, {0.5f, 5, 0}, 1000, 1000));
    // 16 (horizontal) + 100 (eye 10 above the top of a 10-tall box).
    EXPECT_FLOAT_EQ(*instanceFade({{0, 0, 0}, {1, 1, 10}}, {0.5f, 4.5f, 20}, 1000, 1000),
                    static_cast<float>(std::pow(116.0 / 1000.0, 4)));
    // Tiles are 10 wide and edges round to the nearest: 0.95 gives 1, 2.05 gives 2.
    EXPECT_EQ(tileRect({9.5f, 0, 20.5f, 10}), (std::array<int, 4>{1, 0, 2, 1}));
    EXPECT_EQ(tileRect({1e9f, 0, 0, 0})[0], 1048576);
    EXPECT_FALSE(meshWorldBox(Mesh{}, {}));
    EXPECT_TRUE(nearLotArea({{0, 0, 0}, {1, 1, 16}}, {100, 100, 101, 101}, {0, 0, 5, 5}));
    // The gap to the lot is 4 here and 3 in the next line, so the limit lies between.
    EXPECT_FALSE(nearLotArea({{0, 0, 0}, {1, 1, 1}}, {-6, 0, -4, 1}, {0, 0, 5, 5}));
    EXPECT_TRUE(nearLotArea({{0, 0, 0}, {1, 1, 1}}, {-6, 0, -3, 1}, {0, 0, 5, 5}));
    Mesh m;
    m.parts.resize(1);
    m.parts[0].positions = {0, 0, 0, 2, 1, 1};
    // A quarter turn takes (2, 1) to (-1, 2), and the shift by 10 makes that (9, 2).
    const auto box = meshWorldBox(m, Transform::fromPositionYaw(10, 0, 0, 1.5707964f));
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->min[0], 9.0f, 1e-5f);
    EXPECT_NEAR(box->max[1], 2.0f, 1e-5f);
}

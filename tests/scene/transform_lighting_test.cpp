// A lighting record carried with its scene: directions turned and made unit, positions moved.

#include "scene/transform_lighting.hpp"

#include <gtest/gtest.h>

namespace ts2::scene {
namespace {

void expectNear(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
}

TEST(TransformLighting, TurnsDirectionsAndMovesOnlyPositionedLights) {
    ObjectLighting lighting;
    ObjectLight sun;
    sun.direction = {2, 0, 0}; // not unit: made unit after the turn
    sun.position = {1, 1, 1};  // no position: left alone
    ObjectLight lamp;
    lamp.local = true;
    lamp.direction = {0, 0, 0}; // length 0 stays
    lamp.position = {1, 0, 0};
    lighting.lights = {sun, lamp};
    lighting.simLights = {lamp};
    const auto quarter = Transform::fromPositionYaw(10, 20, 30, 1.5707963f);
    transformLighting(lighting, quarter);
    expectNear(lighting.lights[0].direction, {0, 1, 0});
    expectNear(lighting.lights[0].position, {1, 1, 1});
    expectNear(lighting.lights[1].direction, {0, 0, 0});
    expectNear(lighting.lights[1].position, {10, 21, 30});
    expectNear(lighting.simLights[0].position, {10, 21, 30});
}

} // namespace
} // namespace ts2::scene

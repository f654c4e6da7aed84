/*
 * Checks the 3 x 4 placement matrix and the choice of lights for an object. The matrix is stored
 * row by row, with the translation in elements 3, 7 and 11, and its tests go through composing,
 * applying and turning back into a quaternion. The light tests use colours with red only, so
 * brightness can be read from a single number.
 */
#include "scene/object_lights.hpp"
#include "scene/transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using ts2::scene::ObjectLight;
using ts2::scene::ObjectLighting;
using ts2::scene::Transform;

namespace {

void expectNear(const Transform& a, const Transform& b) {
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << "element " << i;
}

// The squares of x, y and z add up to 0.04 + 0.16 + 0.16 = 0.36, so w = 0.8 makes the quaternion
// unit length. All axes take part, which lets a swapped row or sign show up.
Transform sample() { return Transform::fromPositionRotation({1, 2, 3}, {0.2f, -0.4f, 0.4f, std::sqrt(1 - 0.36f)}); }

} // namespace

TEST(Transform, IdentityAndInverseCompose) {
    const Transform t = sample();
    expectNear(Transform{}.compose(t), t);
    expectNear(t.compose(Transform{}), t);
    expectNear(t.compose(t.inverse()), Transform{});
    std::array<float, 3> p{0.5f, -1, 2};
    std::array<float, 3> q = p;
    const Transform u = Transform::fromPositionYaw(4, 0, 1, 0.7f);
    // Fixes the order of composition: t.compose(u) applies u first and t second. Two turned and
    // moved transforms do not commute, so the reverse order would give another point.
    t.compose(u).apply(p, true);
    u.apply(q, true);
    t.apply(q, true);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], q[i], 1e-5f);
}

TEST(Transform, ApplyPointAndDirection) {
    Transform t;
    t.m[3] = 5;
    std::array<float, 3> dir{1, 0, 0}, point{1, 0, 0};
    t.apply(dir, false);
    t.apply(point, true);
    EXPECT_EQ(dir, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(point, (std::array<float, 3>{6, 0, 0}));
}

TEST(Transform, YawTurnsXTowardsY) {
    const Transform t = Transform::fromPositionYaw(0, 0, 0, std::numbers::pi_v<float> / 2);
    std::array<float, 3> v{1, 0, 0};
    t.apply(v, true);
    EXPECT_NEAR(v[0], 0, 1e-6f);
    EXPECT_NEAR(v[1], 1, 1e-6f);
    EXPECT_EQ(t.m[10], 1.0f);
}

TEST(Transform, RotationBranches) {
    struct Case {
        std::array<float, 4> q;
    };
    // The first three are half turns, where w is 0 and the matrix trace is -1; a conversion that
    // divides by w cannot recover them and must start from the largest component instead. The last
    // two have w as the largest.
    for (const auto& c : {Case{{1, 0, 0, 0}}, Case{{0, 1, 0, 0}}, Case{{0, 0, 1, 0}}, Case{{0, 0, 0, 1}},
                          Case{{0.2f, -0.4f, 0.4f, std::sqrt(1 - 0.36f)}}}) {
        const auto r = Transform::fromPositionRotation({0, 0, 0}, c.q).rotation();
        // q and -q are the same rotation, so the result may come back with either sign. A negative
        // dot product means it came back flipped, and the comparison flips it again.
        const float sign = (r[0] * c.q[0] + r[1] * c.q[1] + r[2] * c.q[2] + r[3] * c.q[3]) < 0 ? -1.f : 1.f;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(sign * r[i], c.q[i], 1e-5f);
    }
}

namespace {
ObjectLight light(bool local, bool spot, float brightness) {
    ObjectLight l;
    l.local = local;
    l.spot = spot;
    l.color = {brightness, 0, 0};
    return l;
}
} // namespace

TEST(ObjectLights, PickLights) {
    ObjectLighting empty;
    EXPECT_EQ(pickLights(empty, 8).count, 0u);
    ObjectLighting four;
    four.lights.assign(4, light(false, false, 1));
    EXPECT_EQ(pickLights(four, 0).count, 0u);
    const auto p = pickLights(four, 8);
    // Three is the most that fits the index array, even though the limit passed in is 8.
    EXPECT_EQ(p.count, 3u);
    EXPECT_EQ(p.indexes, (std::array<std::size_t, 3>{0, 1, 2}));
    ObjectLighting mixed;
    // The light without a position comes first although it is second in the list, then the plain
    // lamp at index 2. The spot lamp at index 0 is passed over, hence two out of three.
    mixed.lights = {light(true, true, 1), light(false, false, 1), light(true, false, 1)};
    const auto m = pickLights(mixed, 8);
    EXPECT_EQ(m.count, 2u);
    EXPECT_EQ(m.indexes[0], 1u);
    EXPECT_EQ(m.indexes[1], 2u);
    // With the plain lamp gone, the spot lamp takes the second place.
    mixed.lights.pop_back();
    EXPECT_EQ(pickLights(mixed, 8).indexes[1], 0u);
}

TEST(ObjectLights, KeepBrightestJoinsSortsAndCuts) {
    ObjectLighting g;
    for (int i = 0; i < 5; ++i) g.lights.push_back(light(false, false, static_cast<float>(i)));
    for (int i = 0; i < 5; ++i) g.simLights.push_back(light(true, false, static_cast<float>(i) + 0.5f));
    // Replaces 4.5 by 4. The ten lights then sort as 4, 4, 3.5, 3, 2.5, 2, 1.5, 1, 0.5, 0, and the
    // cut to eight drops the last two.
    g.simLights[4].color = {4, 0, 0}; // ties with the first list's brightest
    g.ambient = {0.1f, 0.2f, 0.3f};
    const auto out = ts2::scene::objectlights::keepBrightest(g);
    ASSERT_EQ(out.lights.size(), 8u);
    EXPECT_TRUE(out.simLights.empty());
    EXPECT_EQ(out.ambient, g.ambient);
    EXPECT_FALSE(out.lights[0].local); // equal brightness keeps the first list first
    EXPECT_TRUE(out.lights[1].local);
    for (std::size_t i = 1; i < out.lights.size(); ++i) EXPECT_GE(out.lights[i - 1].color[0], out.lights[i].color[0]);
}

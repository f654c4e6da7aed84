#include "render/sdl_gpu_renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2::render;

MirrorCandidate candidate(std::array<float, 4> plane, std::array<float, 4> rect) { return {plane, rect}; }

TEST(Mirrors, GroupsShareTargetsWhenTheyDontOverlap) {
    std::vector<int> groupOf;
    // Two parts on one wall join one group over the union of their rectangles.
    auto groups = groupMirrors(
        {candidate({0, 1, 0, 2}, {-0.5f, 0, -0.5f, 0.5f}), candidate({0, 1, 0, 2.0005f}, {0, 0.5f, -0.5f, 0.5f})}, 3,
        groupOf);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].rect, (std::array<float, 4>{-0.5f, 0.5f, -0.5f, 0.5f}));
    EXPECT_EQ(groupOf, (std::vector<int>{0, 0}));

    // Four overlapping planes: three slots, the fourth none.
    std::vector<MirrorCandidate> four;
    for (int i = 0; i < 4; ++i) four.push_back(candidate({1, 0, 0, float(i)}, {-1, 1, -1, 1}));
    groups = groupMirrors(four, 3, groupOf);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[2].slot, 2);
    EXPECT_EQ(groups[3].slot, -1);
    EXPECT_EQ(groupOf[3], -1);

    // Rectangles that only touch share slot 0.
    groups =
        groupMirrors({candidate({1, 0, 0, 0}, {-1, 0, -1, 1}), candidate({0, 0, 1, 0}, {0, 1, -1, 1})}, 3, groupOf);
    EXPECT_EQ(groups[1].slot, 0);
}

TEST(Mirrors, ReflectedViewHasTheMirrorAsItsNearPlane) {
    Camera cam;
    cam.eye = {0, -6, 0};
    cam.target = {0, 0, 0};
    cam.far = 100;
    const View v = viewFor(cam, 64, 64);
    const std::array<float, 4> plane{0, -1, 0, 2}; // y = 2, facing -y
    const auto m = reflectedViewProjection(v.viewProjection, plane, 0);
    auto clip = [&](float x, float y, float z) {
        std::array<float, 4> c{};
        for (int r = 0; r < 4; ++r)
            c[size_t(r)] =
                m[size_t(r * 4)] * x + m[size_t(r * 4 + 1)] * y + m[size_t(r * 4 + 2)] * z + m[size_t(r * 4 + 3)];
        return c;
    };
    // A point on the plane lies on the near clip plane (z = w); one behind the mirror is clipped,
    // one on the camera's side is kept.
    const auto on = clip(0.3f, 2, 0.1f);
    EXPECT_NEAR(on[2], on[3], 1e-4f);
    const auto behind = clip(0, 3, 0);
    EXPECT_GT(behind[2], behind[3]);
    const auto room = clip(0, 1, 0);
    EXPECT_LT(room[2], room[3]);
    // x is mirrored.
    const auto plain = v.viewProjection;
    const float xPlain = plain[0] * 0.5f + plain[1] * 2 + plain[3];
    EXPECT_NEAR(clip(0.5f, 2, 0)[0], -xPlain, 1e-4f);

    const auto zoomed = zoomToRect(m, {0, 1, 0, 1});
    const auto c = clip(0.3f, 2, 0.1f);
    const float x = zoomed[0] * 0.3f + zoomed[1] * 2 + zoomed[2] * 0.1f + zoomed[3];
    EXPECT_NEAR(x / c[3], 2 * (c[0] / c[3]) - 1, 1e-4f);
}

} // namespace

namespace {

TEST(Caustics, AtlasCellFollowsTheClock) {
    const auto a = causticsFrameRect(2.5f, 0.75f);
    EXPECT_FLOAT_EQ(a[0], 0.0f);
    EXPECT_FLOAT_EQ(a[1], 0.5f);
    EXPECT_FLOAT_EQ(a[2], 0.125f);
    EXPECT_FLOAT_EQ(a[4], 0.75f);
    const auto b = causticsFrameRect(2.53125f, 1.0f);
    EXPECT_FLOAT_EQ(b[0], 0.125f);
    EXPECT_FLOAT_EQ(b[1], 0.5f);
}

TEST(Caustics, LightStraightDownAndTheWaterFrame) {
    ts2::scene::Transform placement = ts2::scene::Transform::fromPositionYaw(10, 20, 1, 0);
    std::array<float, 16> a{}, b{}, v{};
    causticsMatrices(placement, {0, 0, -2, 4, 3, 0}, {0, 0, -1}, a, b, v);
    // r = (1, 0, 0): the first row of the light projection looks along x only.
    EXPECT_NEAR(a[1], 0.0f, 1e-6f);
    EXPECT_NEAR(a[2], 0.0f, 1e-6f);
    EXPECT_GT(a[0], 0.0f);
    // V takes the water's origin to zero.
    EXPECT_NEAR(v[0] * 10 + v[1] * 20 + v[2] * 1 + v[3], 0.0f, 1e-5f);
    EXPECT_NEAR(v[8] * 10 + v[9] * 20 + v[10] * 1 + v[11], 0.0f, 1e-5f);
    // B maps the light's clip square to picture coordinates 0..1.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(b[size_t(c)], 0.5f * a[size_t(c)] + 0.5f * a[size_t(12 + c)], 1e-6f);
}

} // namespace

namespace {

TEST(ObjectShadows, CellTableHoldsEightCastersPerCell) {
    ts2::scene::objectshadow::Layout layout;
    layout.models.resize(2);
    for (int i = 0; i < 10; ++i) {
        ts2::scene::objectshadow::ShadowObject o;
        o.model = i == 9 ? 5 : 0; // a picture the layout lacks: skipped
        o.groundRect = {0.5f, 1.5f, 2.2f, 2.8f};
        layout.objects.push_back(o);
    }
    const auto t = objectShadowTables(layout);
    EXPECT_EQ(t.casterRows.size(), 9u * 20);
    EXPECT_EQ(t.grid, (std::array<float, 4>{0, 2, 2, 1}));
    EXPECT_TRUE(t.tooMany);
    EXPECT_FLOAT_EQ(t.cells[7], 7.0f);
    EXPECT_FLOAT_EQ(t.cells[8 + 7], 7.0f);

    // The layout's matrix reaches the picture's clip square (y up); the rows the ground reads reach
    // its tile from 0 to 1, the top row first.
    layout.objects.resize(1);
    auto& m = layout.objects[0].matrix;
    m = {0.5f, 0, 0, -1, 0, 0.25f, 0, 2, 0, 0, 1, 0, 0, 0, 0, 1};
    const auto one = objectShadowTables(layout).casterRows;
    ASSERT_EQ(one.size(), 20u);
    const auto at = [&](int r, float x, float y) {
        return one[size_t(4 * r)] * x + one[size_t(4 * r + 1)] * y + one[size_t(4 * r + 3)];
    };
    // World (0, -12) is the clip square's corner (-1, -1): the tile's left, bottom.
    EXPECT_FLOAT_EQ(at(0, 0, -12), 0.0f);
    EXPECT_FLOAT_EQ(at(1, 0, -12), 1.0f);
    // World (4, -4) is its corner (1, 1): the tile's right, top.
    EXPECT_FLOAT_EQ(at(0, 4, -4), 1.0f);
    EXPECT_FLOAT_EQ(at(1, 4, -4), 0.0f);
    EXPECT_FLOAT_EQ(one[10], 1.0f); // depth as the layout gives it

    layout.objects[0].groundRect = {0, std::nanf(""), 0, 1};
    EXPECT_TRUE(objectShadowTables(layout).casterRows.empty());
}

} // namespace

// The family picture's ground shadow: posed bounds, caster triangles, the light's coverage
// map and its blur, and the darkening of the picture where the ground lies in shadow.

#include "app/game/family_shadow.hpp"

#include "scene/light_projection.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace app;
using ts2::scene::Transform;

namespace {

Transform moved(float x, float y, float z) {
    Transform t;
    t.m[3] = x;
    t.m[7] = y;
    t.m[11] = z;
    return t;
}

// A mesh of one skinned part: a triangle and a lone vertex, all on joint 0.
ts2::scene::Mesh skinnedMesh(bool skinned = true) {
    ts2::scene::Mesh mesh;
    ts2::scene::MeshPart part;
    part.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 2};
    part.indices = {0, 1, 2, 0, 1, 9};
    if (skinned) {
        for (int v = 0; v < 4; ++v) {
            part.boneIndices.insert(part.boneIndices.end(), {0, 255, 255, 255});
            part.boneWeights.insert(part.boneWeights.end(), {1, 0, 0, 0});
        }
    }
    mesh.parts = {part};
    mesh.joints = {{"root", {}, moved(0, 0, 1), {}}};
    return mesh;
}

// The whole map in shadow.
std::vector<float> fullShadow() { return std::vector<float>(128 * 128, 1.0f); }

ts2::tga::Pixels clearPicture(int side) {
    return {side, side, std::vector<std::uint8_t>(std::size_t(side) * std::size_t(side) * 4, 0)};
}

} // namespace

TEST(FamilyShadow, UnitVectorsAndInverses) {
    std::array<float, 3> v{3, 0, 4};
    EXPECT_TRUE(unitVector(v));
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    std::array<float, 3> tiny{1e-9f, 0, 0};
    EXPECT_FALSE(unitVector(tiny));
    EXPECT_EQ(tiny[0], 1e-9f);
    std::array<float, 3> bad{NAN, 0, 0};
    EXPECT_FALSE(unitVector(bad));

    Transform scaled = Transform::fromPositionYaw(1, 2, 3, 0.5f);
    for (int i = 0; i < 3; ++i) scaled.m[std::size_t(4 * i)] *= 2;
    const auto inverse = invertAffine(scaled);
    ASSERT_TRUE(inverse);
    const Transform identity = scaled.compose(*inverse);
    for (std::size_t k = 0; k < 12; ++k) EXPECT_NEAR(identity.m[k], Transform{}.m[k], 1e-5) << k;
    Transform flat;
    flat.m[10] = 0;
    EXPECT_FALSE(invertAffine(flat));
}

TEST(FamilyShadow, APosedMeshGrowsTheBoxByItsBonesAndPlacement) {
    const auto mesh = skinnedMesh();
    // The joint's frame lifts the vertices by 1; the pose moves them by (1, 0, 0) instead.
    FamilyBox box = emptyFamilyBox();
    familyMeshBounds(box, mesh, {moved(1, 0, 0)}, moved(0, 10, 0));
    EXPECT_NEAR(box[0], 1, 1e-5);
    EXPECT_NEAR(box[1], 10, 1e-5);
    EXPECT_NEAR(box[2], 0, 1e-5);
    EXPECT_NEAR(box[3], 2, 1e-5);
    EXPECT_NEAR(box[4], 11, 1e-5);
    EXPECT_NEAR(box[5], 2, 1e-5);

    // Without skinned parts, or with no pose for the joint, the box stays empty.
    for (const auto& [m, bones] : {std::pair{skinnedMesh(false), std::vector<Transform>{Transform{}}},
                                   std::pair{skinnedMesh(), std::vector<Transform>{}}}) {
        FamilyBox empty = emptyFamilyBox();
        familyMeshBounds(empty, m, bones, Transform{});
        EXPECT_LT(empty[3], empty[0]);
        EXPECT_FALSE(familyShadowProjection(empty));
    }
}

TEST(FamilyShadow, CasterTrianglesStopAtTheFirstBadIndex) {
    std::vector<float> triangles;
    appendCasterTriangles(triangles, skinnedMesh(), {moved(0, 0, 1)}, moved(5, 0, 0));
    ASSERT_EQ(triangles.size(), 9u);
    EXPECT_FLOAT_EQ(triangles[0], 5);
    EXPECT_FLOAT_EQ(triangles[2], 1);
    EXPECT_FLOAT_EQ(triangles[3], 6);
    auto unshadowed = skinnedMesh();
    unshadowed.parts[0].material = -2;
    appendCasterTriangles(triangles, unshadowed, {Transform{}}, Transform{});
    EXPECT_EQ(triangles.size(), 9u);
}

TEST(FamilyShadow, TheLightSeesTheSimsFromAboveAndBehind) {
    const auto projection =
        ts2::scene::objectshadow::lightProjection({-1, -1, -0.5f}, {1, 1, 1.8f}, kFamilyShadowLight);
    ASSERT_TRUE(projection);
    // The box's corners land within -1..1 across the map, with a margin.
    for (int corner = 0; corner < 8; ++corner) {
        const std::array<float, 3> p{corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.8f : 0.0f};
        const float x = (*projection)[0] * p[0] + (*projection)[1] * p[1] + (*projection)[2] * p[2] + (*projection)[3];
        EXPECT_LT(std::fabs(x), 1.0f) << corner;
    }
    EXPECT_FALSE(ts2::scene::objectshadow::lightProjection({0, 0, 0}, {0.1f, 0.1f, 0.1f}, kFamilyShadowLight));
    EXPECT_FALSE(ts2::scene::objectshadow::lightProjection({0, 0, 0}, {1, 1, 1}, {0, 0, 1}));
    EXPECT_FALSE(ts2::scene::objectshadow::lightProjection({0, 0, 0}, {1, 1, 1}, {1, 0, 0}));
    EXPECT_FALSE(ts2::scene::objectshadow::lightProjection({0, 0, 0}, {1, 1, 1}, {0, 0, 0}));
}

TEST(FamilyShadow, TrianglesCoverTheMapAndFlatOnesNothing) {
    ShadowProjection projection{};
    projection[0] = 1;  // x across
    projection[5] = -1; // y down the map
    projection[15] = 1;
    const auto covered = rasterShadowMask({-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0}, projection);
    ASSERT_EQ(covered.size(), 128u * 128u);
    EXPECT_EQ(shadowMaskAt(covered, 40, 40), 1.0f);
    EXPECT_EQ(shadowMaskAt(covered, 90, 90), 0.0f);
    // Both windings cover alike.
    EXPECT_EQ(rasterShadowMask({-0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0}, projection), covered);
    const auto line = rasterShadowMask({-0.5f, -0.5f, 0, 0, 0, 0, 0.5f, 0.5f, 0}, projection);
    EXPECT_EQ(std::count(line.begin(), line.end(), 1.0f), 0);
    const auto few = rasterShadowMask({0, 0, 0, 1, 1, 1}, projection);
    EXPECT_EQ(std::count(few.begin(), few.end(), 1.0f), 0);
    // A triangle reaching past the map is cut at its edge.
    const auto big = rasterShadowMask({-5, -5, 0, 5, -5, 0, -5, 5, 0}, projection);
    EXPECT_EQ(shadowMaskAt(big, 0, 0), 1.0f);
}

TEST(FamilyShadow, TheBlurRepeatsTheEdgeAndKeepsFullCoverage) {
    std::vector<float> corner(128 * 128, 0.0f);
    corner[0] = 1;
    const auto blurred = blurShadowMask(corner);
    // The corner texel is met by the nine kernel cells that clamp to it, 10 each.
    EXPECT_NEAR(shadowMaskAt(blurred, 0, 0), 90 / 255.0f, 1e-6);
    EXPECT_NEAR(shadowMaskAt(blurred, 2, 0), 3 * 10 / 255.0f, 1e-6);
    EXPECT_EQ(shadowMaskAt(blurred, 3, 0), 0.0f);
    for (float v : blurShadowMask(fullShadow())) ASSERT_NEAR(v, 1.0f, 1e-5);
    const auto wrong = blurShadowMask(std::vector<float>(10, 1.0f));
    EXPECT_EQ(wrong.size(), 128u * 128u);
    EXPECT_EQ(std::count(wrong.begin(), wrong.end(), 0.0f), 128 * 128);
}

TEST(FamilyShadow, TheShadowDarkensOnlyGroundPixelsTheSimsLeaveOpen) {
    const auto projection = *ts2::scene::objectshadow::lightProjection({-1, -1, 0}, {1, 1, 1.8f}, kFamilyShadowLight);
    auto picture = clearPicture(32);
    // One pixel fully covered by a Sim, one half covered.
    const std::size_t covered = (30 * 32 + 16) * 4, half = (30 * 32 + 17) * 4;
    for (int c = 0; c < 4; ++c) picture.rgba[covered + std::size_t(c)] = 200;
    picture.rgba[covered + 3] = 255;
    for (int c = 0; c < 4; ++c) picture.rgba[half + std::size_t(c)] = 100;
    const std::array<float, 3> eye{0, -3, 1}, target{0, 0, 0}, up{0, 0, 1};
    castFamilyShadow(picture, eye, target, up, 0.8f, projection, fullShadow());
    // A transparent pixel looking at the ground near the middle: black at the greatest strength.
    const std::size_t ground = (30 * 32 + 15) * 4;
    EXPECT_EQ(picture.rgba[ground], 0);
    EXPECT_EQ(picture.rgba[ground + 3], 128);
    EXPECT_EQ(picture.rgba[covered], 200);
    EXPECT_EQ(picture.rgba[covered + 3], 255);
    EXPECT_EQ(picture.rgba[half], 50);
    EXPECT_EQ(picture.rgba[half + 3], 178);
    // The top rows look above the horizon and stay clear.
    for (std::size_t j = 0; j < 32; ++j) EXPECT_EQ(picture.rgba[j * 4 + 3], 0) << j;

    // A camera low and far away: its middle rows meet the ground near the Sims, its top row
    // beyond 4 units, which stays clear.
    auto far = clearPicture(8);
    castFamilyShadow(far, {0, -10, 1}, {0, 0, 0}, up, 0.2f, projection, fullShadow());
    EXPECT_EQ(far.rgba[(4 * 8 + 4) * 4 + 3], 128);
    EXPECT_EQ(far.rgba[(0 * 8 + 4) * 4 + 3], 0);

    for (const float fov : {0.0f, 3.1f}) {
        auto unchanged = clearPicture(8);
        castFamilyShadow(unchanged, eye, target, up, fov, projection, fullShadow());
        EXPECT_EQ(unchanged.rgba, clearPicture(8).rgba) << fov;
    }
    auto level = clearPicture(8);
    castFamilyShadow(level, {0, -3, 0}, {0, 0, 0}, up, 0.001f, projection, fullShadow());
    EXPECT_EQ(level.rgba, clearPicture(8).rgba);
}

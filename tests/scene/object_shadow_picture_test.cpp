// Object shadow pictures: the suns that give none, models shared by mesh and facing, picture
// sizes from the box, the limits on models and mask levels, the kinds an object casts, stands as
// and is shown as, the blur weights, the shadow tint and the renderer's views.

#include "scene/object_shadow_picture.hpp"
#include "scene/scene.hpp"

#include "diagnostics/log.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

namespace {

using namespace ts2::scene;
using namespace ts2::scene::objectshadow;

std::string recentLog() {
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    return std::string(buffer.data(), ts2::log::copyRecentLines(buffer.data(), buffer.size()));
}

// Bits 0, 1 and 2 of the corner number pick x, y and z. The box is centred on the origin in x and
// y but runs from bottom to size in z, so size 1 with bottom -0.5 stands 1.5 high.
Mesh boxMesh(float size, float bottom = 0) {
    MeshPart part;
    for (int i = 0; i < 8; ++i)
        part.positions.insert(part.positions.end(), {(i & 1) ? size / 2 : -size / 2, (i & 2) ? size / 2 : -size / 2,
                                                     (i & 4) ? size : bottom});
    return {"box", {part}};
}

// Facings count eighths of a turn (0.7853982 is a quarter of pi), so facing 2 is 90 degrees. The
// yaw comes from the facing so that the placement and shadowFacing agree.
Instance caster(std::int32_t mesh, float x, float y, std::uint8_t facing = 0, std::int32_t level = 0) {
    Instance inst;
    inst.mesh = mesh;
    inst.kind = instance_kind::object;
    inst.shadowKind = 2;
    inst.shadowFacing = facing;
    inst.level = level;
    inst.placement = Transform::fromPositionYaw(x, y, 0, float(facing) * 0.7853982f);
    return inst;
}

// A unit vector towards the sun. Its slope, 0.6 / 0.8, throws the top of a box of height 1 out by
// 0.75 along -x.
const std::array<float, 3> kSun{0.6f, 0, 0.8f};

TEST(ObjectShadowPicture, SunsModelsAndPictureSizes) {
    Scene scene;
    for (const float size : {0.1f, 0.4f, 1.0f, 2.0f}) scene.meshes.push_back(boxMesh(size));
    scene.meshes.push_back(boxMesh(1.0f, -0.5f));
    for (std::int32_t m = 0; m < 5; ++m) scene.instances.push_back(caster(m, float(2 * m), 1));
    scene.instances.push_back(caster(2, 3, 5, 2)); // turned by 90 degrees: another model
    scene.instances.push_back(caster(2, 7, 5));    // the same facing: shared
    scene.instances.push_back(caster(9, 7, 5));    // no such mesh
    const Layout layout = makeLayout(scene, kSun, Transform{});
    ASSERT_EQ(layout.models.size(), 5u); // the 0.1 box is too small
    EXPECT_EQ(layout.models[0].pictureSize, 32);
    EXPECT_EQ(layout.models[1].pictureSize, 64);
    EXPECT_EQ(layout.models[2].pictureSize, 128);
    EXPECT_FLOAT_EQ(layout.models[3].boxMin[2], -0.5f); // projected from 0 up, the box kept
    EXPECT_EQ(layout.models[4].facing, 2);
    // Of the eight instances, the 0.1 box and the one naming mesh 9 drop out. Object 1 is
    // therefore mesh 2 at (4, 1), and object 5 is its twin at (7, 5).
    ASSERT_EQ(layout.objects.size(), 6u);
    EXPECT_EQ(layout.objects[5].model, layout.objects[1].model);
    // The object's matrix takes its own position to the middle of its picture's width.
    const auto& m = layout.objects[1].matrix;
    const float x = m[0] * 4 + m[1] * 1 + m[2] * 0.5f + m[3];
    EXPECT_NEAR(x, 0, 1e-5);
    // Its shadow reaches away from the sun, towards -x, past where the box's top falls (0.75 out),
    // and covers the box itself.
    const auto& rect = layout.objects[1].groundRect;
    // The rectangle is ordered least x, greatest x, least y, greatest y. The box itself spans 3.5
    // to 4.5 in x and 0.5 to 1.5 in y.
    EXPECT_LT(rect[0], 4 - 0.5f - 0.75f);
    EXPECT_GE(rect[1], 4.5f);
    EXPECT_LE(rect[2], 0.5f);
    EXPECT_GE(rect[3], 1.5f);

    for (const std::array<float, 3> sun :
         {std::array<float, 3>{0.9999995f, 0, 0.001f}, std::array<float, 3>{0, 0, 1}, std::array<float, 3>{0, 0, 0}})
        EXPECT_TRUE(makeLayout(scene, sun, Transform{}).models.empty()) << sun[2];
}

TEST(ObjectShadowPicture, ModelAndMaskLevelLimits) {
    Scene scene;
    // Each instance has its own mesh, so 257 of them need one model more than the limit. Instance
    // 1 is on level 9 and the rest on 0, a span of ten levels against eight mask levels.
    for (int i = 0; i < 257; ++i) {
        scene.meshes.push_back(boxMesh(1));
        scene.instances.push_back(caster(i, 1, 1, 0, i == 1 ? 9 : 0));
    }
    scene.roomAt = [](int, float x, float) -> std::int16_t { return x < 0.6f ? 1 : 0; };
    scene.lotSize = {2, 2};
    const Layout layout = makeLayout(scene, kSun, Transform{});
    EXPECT_EQ(layout.models.size(), 256u);
    EXPECT_EQ(layout.objects.size(), 256u);
    EXPECT_NE(recentLog().find("object shadows: models past 256 cast no shadow"), std::string::npos);
    EXPECT_NE(recentLog().find("object shadows: levels past 8 above the lowest shadow lay them on every floor"),
              std::string::npos);
    EXPECT_EQ(layout.firstMaskLevel, 0);
    EXPECT_EQ(layout.maskLevels, 8);
    ASSERT_EQ(layout.masks.size(), 8u * 2 * 2);
    EXPECT_EQ(layout.masks[0], 0b0100); // tile (0, 0): only its point at x = 5/6 lies outside
    // Entry 1 is tile (1, 0), since x runs fastest. Its points have x of 1 or more, past the
    // room's end at 0.6, so all four bits are set.
    EXPECT_EQ(layout.masks[1], 0b1111);
}

TEST(ObjectShadowPicture, Kinds) {
    struct Case {
        ShadowTraits t;
        std::uint8_t cast;
    };
    const auto traits = [](std::uint32_t type, int model, int mesh, int a, int b, int style) {
        return ShadowTraits{
            type, std::uint8_t(model), std::uint8_t(mesh), std::uint8_t(a), std::uint8_t(b), std::int16_t(style)};
    };
    // Style 1 casts nothing even with flags set, while styles 2 and 3 give kinds 1 and 3. With
    // style 0 the flags decide: 2 and 1 give kind 1, 1 and 1 leave kind 2. The two cases of type 9
    // differ only in their mesh value.
    for (const Case c :
         {Case{traits(0, 1, 1, 6, 63, 1), 0}, Case{traits(9, 1, 1, 0, 0, 0), 1}, Case{traits(9, 1, 0, 0, 0, 0), 0},
          Case{traits(0, 0, 0, 0, 0, 0), 0}, Case{traits(0, 1, 0, 2, 1, 0), 1}, Case{traits(0, 1, 0, 1, 1, 0), 2},
          Case{traits(0, 1, 0, 0, 0, 2), 1}, Case{traits(0, 1, 0, 0, 0, 3), 3}, Case{traits(0, 1, 0, 0, 0, 0), 2}})
        EXPECT_EQ(castKind(c.t), c.cast) << c.t.objectType << " " << c.t.style << " " << int(c.t.flagsA);
    const ShadowTraits plain = traits(0, 1, 0, 0, 0, 0), door = traits(8, 1, 1, 0, 0, 0);
    EXPECT_EQ(placedShadowKind(2, true, plain), 2);
    EXPECT_EQ(placedShadowKind(2, false, plain), 1);
    EXPECT_EQ(placedShadowKind(1, true, plain), 4);
    EXPECT_EQ(placedShadowKind(1, true, door), 1);
    EXPECT_EQ(placedShadowKind(1, false, plain), 1);
    EXPECT_EQ(placedShadowKind(3, true, plain), 3);
    EXPECT_EQ(shownShadowKind(2, plain, true, true), 2);
    // With the first flag off, kind 2 becomes 4 for the plain traits but 1 for type 8.
    EXPECT_EQ(shownShadowKind(2, plain, false, true), 4);
    EXPECT_EQ(shownShadowKind(2, door, false, true), 1);
    EXPECT_EQ(shownShadowKind(1, door, true, false), 4);
    EXPECT_EQ(shownShadowKind(0, plain, true, true), 0);
}

TEST(ObjectShadowPicture, BlurWeightsTintAndViews) {
    EXPECT_EQ(blurWeight(-1, -1, 1), 28);
    int sum = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) sum += blurWeight(dx, dy, 1);
    // Nine cells of 28 would make only 252, so the weights cannot all equal the corner's; the
    // other eight must share 227 for the sum to reach 255.
    EXPECT_EQ(sum, 255);
    EXPECT_EQ(blurWeight(0, 0, -3), 255);
    EXPECT_EQ(blurWeight(9, 0, 20), 0);

    lotlighting::Settings s;
    s.lights = {{{1, 1, 1}, 0.5f, {0, 0, 1}}};
    s.skylightColor = {0.2f, 0.2f, 0.2f};
    s.outdoorStrength = 1;
    // Full: 0.5 + 0.2 × 0.5 = 0.6; without the sun: 0.2; 256 × 1/3 rounded.
    EXPECT_FLOAT_EQ(shadowTint(s, 1)[0], 85.0f / 255);
    EXPECT_FLOAT_EQ(shadowTint(s, 0)[0], 1.0f);
    // A strength that is not a number counts as full strength.
    EXPECT_FLOAT_EQ(shadowTint(s, NAN)[0], 85.0f / 255);

    const std::array<float, 3> centre{3, 4, 1};
    const Matrix sun = sunShadowView({0.6f, 0, 0.8f}, centre);
    // Matrices are stored row by row. Row 0 puts the centre at 0 across the view, and row 2 gives
    // its depth, 8/9.
    EXPECT_NEAR(sun[0] * 3 + sun[1] * 4 + sun[2] + sun[3], 0, 1e-5);
    EXPECT_NEAR(sun[8] * 3 + sun[9] * 4 + sun[10] + sun[11], 0.8888889f, 1e-5);
    EXPECT_EQ(sun[15], 1);
    const Matrix wall = wallShadowView({0, 0}, centre); // no direction: (0, 1)
    EXPECT_NEAR(wall[4] * 3 + wall[5] * (4 + 0.125f) + wall[7], 0, 1e-5);
    // The direction has length 2, yet the zero of row 1 lies 0.125 past the centre, not 0.25, so
    // only its heading matters for the offset.
    const Matrix plane = wallShadowPlane({2, 0}, centre);
    EXPECT_FLOAT_EQ(plane[4], 1.6f);
    EXPECT_NEAR(plane[4] * (3 + 0.125f) + plane[7], 0, 1e-5);
}

} // namespace

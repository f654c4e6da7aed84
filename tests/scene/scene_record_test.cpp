/*
 * Checks a scene's plain data records in memory, without an install: starting values, the size
 * test on drawn ground, copy and move of a Scene, skinning of a mesh part, shadow mesh names and
 * the binding of animation channels to bones. Each test builds its own records, so they share no
 * state and can run in any order.
 */
#include "scene/object_shadow.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

using namespace ts2::scene;

TEST(SceneRecord, Defaults) {
    const Instance i;
    EXPECT_EQ(i.mesh, -1);
    EXPECT_EQ(i.placement, Transform{});
    EXPECT_EQ(i.lightScale, 2.0f);
    EXPECT_EQ(i.ambientScale, 3.6f);
    EXPECT_EQ(i.causticsBrightness, 0.75f);
    const Material m;
    EXPECT_TRUE(m.fadeable);
    EXPECT_TRUE(m.environmentLit);
    EXPECT_EQ(m.waterNormalMaps, (std::array<std::int32_t, 2>{-1, -1}));
    const Scene s;
    EXPECT_EQ(s.storedLevelIndex, -1);
    // An empty scene has no mesh 0, and -1 is what an unset Instance holds, so both lookups must
    // give null.
    EXPECT_EQ(s.meshAt(0), nullptr);
    EXPECT_EQ(s.meshAt(-1), nullptr);
    EXPECT_EQ(s.levelOfObjectLevel(1), 0);
}

TEST(SceneRecord, DrawnGroundUsable) {
    Scene::DrawnGround g{1, 2, 2, {0, 0, 0, 0}, 0};
    EXPECT_TRUE(g.usable());
    g.samplesPerTile = 17;
    EXPECT_FALSE(g.usable());
    g.samplesPerTile = 1;
    g.heights.pop_back();
    EXPECT_FALSE(g.usable());
    // All 1029 by 5 heights are present, so the refusal comes from the size: (1029 - 1) / 4 is 257
    // tiles along one side.
    Scene::DrawnGround wide{4, 4 * 257 + 1, 5, std::vector<float>((4 * 257 + 1) * 5), 0};
    EXPECT_FALSE(wide.usable());
}

TEST(SceneRecord, MoveEmptiesAndCopySharesWalls) {
    Scene s;
    s.meshes.resize(3);
    s.walls = std::make_shared<LotWalls>();
    s.ground = std::make_shared<LotGround>();
    s.floorHeight = [](int, float, float) { return 1.0f; };
    Scene copy = s;
    EXPECT_EQ(copy.walls, s.walls);
    EXPECT_EQ(copy.meshes.size(), 3u);
    copy.walls->recordBase = 7;
    EXPECT_EQ(s.walls->recordBase, 7);
    Scene moved = std::move(s);
    EXPECT_TRUE(s.meshes.empty());
    EXPECT_EQ(s.walls, nullptr);
    // The standard leaves a moved-from std::function unspecified, so this asks for more than a
    // plain member move promises.
    EXPECT_FALSE(static_cast<bool>(s.floorHeight));
    EXPECT_EQ(moved.meshes.size(), 3u);
    EXPECT_EQ(moved.floorHeight(1, 0, 0), 1.0f);
}

TEST(SceneRecord, SkinnedPositions) {
    MeshPart part;
    part.positions = {1, 0, 0, 0, 1, 0};
    std::vector<float> out;
    part.skinnedPositions({}, out);
    EXPECT_EQ(out, std::vector<float>(6, 0.0f)); // not skinned
    part.boneIndices = {0, 1, 255, 255, 0, 9, 255, 255};
    part.boneWeights = {0.5f, 0.5f, 0, 0, 1.0f, 0.0f, 0, 0};
    Transform a, b;
    a.m[3] = 2;
    b.m[7] = 4;
    part.skinnedPositions({a, b}, out);
    // The first point lies halfway between (3, 0, 0) under a and (1, 4, 0) under b, which is (2,
    // 2, 0). The second is wholly on a; its bone 9 is out of range but weighs 0.
    EXPECT_EQ(out, (std::vector<float>{2, 2, 0, 2, 1, 0}));
    // Seven weights no longer match eight bone indices, so the output is zeros again instead of
    // the earlier result.
    part.boneWeights.pop_back();
    part.skinnedPositions({a, b}, out);
    EXPECT_EQ(out, std::vector<float>(6, 0.0f));
}

TEST(SceneRecord, ShadowMeshNames) {
    EXPECT_TRUE(objectshadow::isShadowMesh("GroundShadow"));
    EXPECT_TRUE(objectshadow::isShadowMesh("westwallshadow"));
    EXPECT_FALSE(objectshadow::isShadowMesh("groundshadow2"));
    EXPECT_FALSE(objectshadow::isShadowMesh(""));
}

TEST(SceneRecord, BindAnimationByLowerCasedName) {
    Rig rig;
    rig.bones = {Bone{}, Bone{.name = "l_hand"}, Bone{.name = "r_hand"}, Bone{.name = "root_trans"}};
    rig.bones[1].parent = 0;
    auto a = std::make_shared<ts2::anim::Animation>();
    const auto channel = [](std::string name, std::uint32_t kind, std::size_t curves) {
        ts2::anim::Channel c;
        c.name = std::move(name);
        // The kind starts at bit 22 of the flags. Here 3 rotates a bone, 4 moves it, and 0 with
        // one curve becomes the fade of its translation.
        c.flags = kind << 22;
        c.curves.resize(curves);
        return c;
    };
    a->channels = {channel("L_Hand", 3, 3), channel("root_trans", 4, 3), channel("root_trans", 0, 1),
                   channel("nobone", 3, 3), channel("r_hand", 3, 2)};
    const auto plain = bindAnimation(rig, a, 0);
    // Bone 1 takes channel 0 in spite of the capitals in its name. The r_hand channel has two
    // curves where the bound ones have three, so bone 2 stays at -1.
    EXPECT_EQ(plain.rotationChannels, (std::vector<std::int32_t>{-1, 0, -1, -1}));
    EXPECT_EQ(plain.translationChannels[3], 1);
    // The fade points into the animation itself, so it holds only while the animation lives and
    // its channels stay in place.
    EXPECT_EQ(plain.translationScales[3].fade, &a->channels[2].curves);
    const auto none = bindAnimation(rig, nullptr, 0);
    EXPECT_EQ(none.rotationChannels, std::vector<std::int32_t>(4, -1));
    EXPECT_EQ(none.translationScales.size(), 4u);
}

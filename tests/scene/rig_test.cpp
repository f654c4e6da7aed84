/*
 * Checks how a skeleton is read from a package and what is then done with its bones: name lookup,
 * arm marking, stretching, joint matching and skinning. The loading tests build a record of blocks
 * in memory, write it into a fixture install and read it back through Assets and loadRig; the
 * others fill a Rig or MeshPart by hand. Blocks refer to each other by their index in the record,
 * and blockTypes runs parallel to blocks, so inserting a block shifts both lists and the
 * references.
 */
#include "scene/rig.hpp"

#include "pose_fixture.hpp"
#include "scene/assets.hpp"
#include "scene/scene.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace ts2::scene;
using namespace scenetest;

namespace {

// The eight words are raw bits: the turn, mirror and stretch axes as integers, then the stretch
// weight and the orientation's x, y, z and w as floats passed through fbits.
sg::BoneDataBlock boneData(std::array<std::uint32_t, 8> words) {
    sg::BoneDataBlock b;
    b.header = header("cBoneDataExtension", 5, 0xE9075BC5);
    b.extension = header("cExtension", 3);
    b.words = words;
    return b;
}

// The children are block indices in the record. The resource name gets the same _cres suffix that
// loaded() puts in the package key.
sg::ResourceNodeBlock rootBlock(const std::string& name, std::vector<std::uint32_t> children) {
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kCres);
    root.hasResource = 1;
    root.resource = resourcePart(name + "_cres");
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {}};
    for (auto c : children) root.composition.children.push_back({1, 0, c});
    root.u8Value = 1;
    return root;
}

// The rig comes back by value, so it outlives the install and the assets, which are destroyed on
// return.
Rig loaded(const sg::Record& record, const std::string& name = "testskel") {
    FixtureInstall install;
    ts2::dbpf::PackageImage models;
    models.put(keyOf(kCres, name + "_cres"), sg::writeRecord(record));
    install.write(models);
    Assets assets(install.install());
    return loadRig(assets, name);
}

} // namespace

TEST(Rig, LoadsBonesWithTheirBoneDataAndNamesLowered) {
    sg::Record r;
    r.versioned = true;
    r.blockTypes = {kCres, 0x65246462, 0xE9075BC5, 0x65246462, 0xE9075BC5, 0xE9075BC5};
    auto top = transformBlock("Root_Trans", {0, 0, 1}, {3});
    // Bone data hangs on the node's graph references, not on its children; index 2 is the first
    // boneData block below.
    top.composition.graph.refs = {{1, 0, 2}};
    top.rotation = {fbits(0), fbits(0), fbits(0.6f), fbits(0.8f)};
    auto child = transformBlock("l_Hand", {0, 0.5f, 0}, {});
    // Two bone data blocks: the later one wins; out-of-range axes become none, a weight that is
    // not finite becomes 0.
    child.composition.graph.refs = {{1, 0, 4}, {1, 0, 5}};
    r.blocks = {rootBlock("testskel", {1}),
                top,
                boneData({2, 0, 4, fbits(0.5f), fbits(0), fbits(0), fbits(0.1f), fbits(0.995f)}),
                child,
                boneData({1, 1, 0, fbits(1), 0, 0, 0, fbits(1)}),
                boneData({7, 9, 5, fbits(std::numeric_limits<float>::quiet_NaN()), 0, 0, 0, fbits(1)})};
    const Rig rig = loaded(r);
    ASSERT_EQ(rig.bones.size(), 3u);
    EXPECT_EQ(rig.stretch, 1.0f);
    // Bone 0 is the resource node itself, which takes neither a name nor a parent although its
    // resource is called testskel_cres.
    EXPECT_TRUE(rig.bones[0].name.empty());
    EXPECT_EQ(rig.bones[0].parent, -1);
    const Bone& trans = rig.bones[1];
    EXPECT_EQ(trans.name, "root_trans");
    EXPECT_EQ(trans.parent, 0);
    EXPECT_EQ(trans.translation, (Vec3{0, 0, 1}));
    EXPECT_EQ(trans.rotation, (Quaternion{0, 0, 0.6f, 0.8f}));
    EXPECT_EQ(trans.turnAxis, 2);
    EXPECT_EQ(trans.mirrorAxis, 0);
    EXPECT_EQ(trans.stretchAxis, 4);
    EXPECT_EQ(trans.stretchWeight, 0.5f);
    EXPECT_EQ(trans.orientation, (Quaternion{0, 0, 0.1f, 0.995f}));
    const Bone& hand = rig.bones[2];
    EXPECT_EQ(hand.name, "l_hand");
    EXPECT_EQ(hand.parent, 1);
    EXPECT_EQ(hand.turnAxis, -1);
    EXPECT_EQ(hand.mirrorAxis, -1);
    // The stretch axis of 5 falls back to 3, the value for no stretching, while the other two axes
    // fall back to -1.
    EXPECT_EQ(hand.stretchAxis, 3);
    EXPECT_EQ(hand.stretchWeight, 0.0f);
    EXPECT_EQ(rig.boneIndex("l_hand"), 2);
    // The lookup is case-sensitive. Names are lowered on loading, so a caller has to pass lower
    // case.
    EXPECT_EQ(rig.boneIndex("L_Hand"), -1);
    EXPECT_EQ(rig.boneIndex(""), 0);
}

TEST(Rig, ABlockReachedTwiceIsOneBoneAndDeepTreesAreCut) {
    // A cycle back to the root and a block named by two parents.
    sg::Record cyclic;
    cyclic.versioned = true;
    cyclic.blockTypes = {kCres, 0x65246462, 0x65246462};
    cyclic.blocks = {rootBlock("testskel", {1, 2}), transformBlock("a", {}, {0, 2}), transformBlock("b", {}, {1})};
    const Rig rig = loaded(cyclic);
    ASSERT_EQ(rig.bones.size(), 3u);
    EXPECT_EQ(rig.bones[1].name, "a");
    EXPECT_EQ(rig.bones[2].name, "b");
    // The walk goes depth first: b is reached through a before the root's own reference to it
    // comes up, so its parent is bone 1 and not 0.
    EXPECT_EQ(rig.bones[2].parent, 1);

    // Seventy transform nodes each under the last: the walk stops past depth 64.
    sg::Record deep;
    deep.versioned = true;
    deep.blockTypes = {kCres};
    deep.blocks = {rootBlock("testskel", {1})};
    // Block i names block i + 1 as its only child, and block 70 ends the chain.
    for (std::uint32_t i = 1; i <= 70; ++i) {
        deep.blockTypes.push_back(0x65246462);
        deep.blocks.push_back(
            transformBlock("j" + std::to_string(i), {0, 0.1f, 0},
                           i < 70 ? std::vector<std::uint32_t>{i + 1} : std::vector<std::uint32_t>{}));
    }
    const Rig cut = loaded(deep);
    // The root at depth 0 and j1 to j64 are kept; j65 to j70 are cut.
    ASSERT_EQ(cut.bones.size(), 65u);
    for (std::size_t i = 1; i < cut.bones.size(); ++i) EXPECT_EQ(cut.bones[i].parent, std::int32_t(i) - 1);
    // A child naming a block past the end is passed over.
    sg::Record outside = cyclic;
    // Block a loses its links to the root and to b, but b is still reached from the root, so the
    // count stays at three.
    std::get<sg::TransformNodeBlock>(outside.blocks[1]).composition.children = {{1, 0, 99}};
    EXPECT_EQ(loaded(outside).bones.size(), 3u);
}

TEST(Rig, AMissingOrDamagedSkeletonIsAnEmptyRig) {
    FixtureInstall install;
    ts2::dbpf::PackageImage models;
    models.put(keyOf(kCres, "broken_cres"), Bytes{std::byte{1}, std::byte{2}, std::byte{3}});
    sg::Record r;
    r.versioned = true;
    r.blockTypes = {kCres, 0x65246462};
    r.blocks = {rootBlock("cut", {1}), transformBlock("a", {}, {})};
    auto bytes = sg::writeRecord(r);
    bytes.resize(bytes.size() / 2);
    models.put(keyOf(kCres, "cut_cres"), bytes);
    install.write(models);
    Assets assets(install.install());
    EXPECT_TRUE(loadRig(assets, "missing").bones.empty());
    EXPECT_TRUE(loadRig(assets, "broken").bones.empty());
    // For a record cut in half only the absence of an exception is required; the number of bones
    // it yields is left open.
    EXPECT_NO_THROW(loadRig(assets, "cut"));
}

TEST(Rig, ArmBonesStretchAlongTheirLength) {
    Rig rig;
    rig.bones = {posetest::bone("l_upperarm", -1), posetest::bone("r_upperarm", -1), posetest::bone("l_upperarm", -1)};
    // Starting from 3, no stretching, makes a change to axis 1 visible as the work of
    // markArmBones.
    for (auto& b : rig.bones) b.stretchAxis = 3;
    rig.markArmBones();
    EXPECT_EQ(rig.bones[0].stretchAxis, 1);
    EXPECT_EQ(rig.bones[1].stretchAxis, 1);
    EXPECT_EQ(rig.bones[2].stretchAxis, 3); // only the first of a name
    Rig other;
    other.bones = {posetest::bone("spine", -1)};
    other.bones[0].stretchAxis = 4;
    other.markArmBones();
    EXPECT_EQ(other.bones[0].stretchAxis, 4);
}

TEST(Rig, StretchScalesTranslationsByAxisAndWeight) {
    Rig rig;
    rig.bones = {posetest::bone("", -1, {1, 1, 1}), posetest::bone("all", 0, {1, 2, 3}),
                 posetest::bone("y", 1, {1, 2, 3}), posetest::bone("none", 2, {1, 2, 3}),
                 posetest::bone("half", 3, {1, 2, 3})};
    // The root gets the all-axes value too, so that its unchanged translation below can only come
    // from its missing name.
    rig.bones[0].stretchAxis = 4;
    rig.bones[1].stretchAxis = 4;
    rig.bones[2].stretchAxis = 1;
    rig.bones[3].stretchAxis = 3;
    rig.bones[4].stretchAxis = 2;
    rig.bones[4].stretchWeight = 0.5f;
    // A factor that is zero, negative or not finite is refused: the rig comes back unchanged, with
    // its stretch still 1.
    for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), INFINITY}) {
        const Rig same = stretchRig(rig, bad);
        EXPECT_EQ(same.stretch, 1.0f);
        EXPECT_EQ(same.bones[1].translation, rig.bones[1].translation);
    }
    const Rig tall = stretchRig(rig, 1.2f);
    EXPECT_EQ(tall.stretch, 1.2f);
    EXPECT_EQ(tall.bones[0].translation, (Vec3{1, 1, 1})); // no name: not stretched
    EXPECT_NEAR(tall.bones[1].translation[0], 1.2f, 1e-6f);
    EXPECT_NEAR(tall.bones[1].translation[2], 3.6f, 1e-6f);
    EXPECT_EQ(tall.bones[2].translation[0], 1.0f);
    EXPECT_NEAR(tall.bones[2].translation[1], 2.4f, 1e-6f);
    EXPECT_EQ(tall.bones[3].translation, (Vec3{1, 2, 3}));
    EXPECT_NEAR(tall.bones[4].translation[2], 3.3f, 1e-6f); // half the weight: 1.1
    // Stretching again goes from the rig's stretch, not from 1.
    const Rig back = stretchRig(tall, 1.0f);
    EXPECT_NEAR(back.bones[1].translation[2], 3.0f, 1e-6f);
    // The weighted factor has to be divided out: 3.3 / 1.1 = 3. Weighting the ratio 1 / 1.2
    // instead would give about 3.025 and fail.
    EXPECT_NEAR(back.bones[4].translation[2], 3.0f, 1e-6f);
}

TEST(Rig, JointBonesMatchNamesExactly) {
    Rig rig;
    rig.bones = {posetest::bone("", -1), posetest::bone("spine", 0), posetest::bone("head", 1)};
    Mesh mesh;
    for (const char* name : {"head", "Spine", "", "spine", "tail"}) mesh.joints.push_back({name, {}, {}, {}});
    // The result has one entry per mesh joint, in joint order. A joint without a name gets -1 even
    // though the rig's root bone has no name either.
    EXPECT_EQ(jointBones(mesh, rig), (std::vector<std::int32_t>{2, -1, -1, 1, -1}));
}

TEST(Rig, SoftwareSkinningSumsTheWeightedBones) {
    MeshPart part;
    part.positions = {1, 0, 0, 0, 1, 0};
    // Each vertex has four index and weight pairs. Vertex 0 gives its two 255 slots a weight of 1,
    // and they must still add nothing.
    part.boneIndices = {0, 1, 255, 255, 5, 0, 255, 255};
    part.boneWeights = {0.5f, 0.5f, 1, 1, 1, 0.25f, 0, 0};
    std::vector<Transform> bones{Transform::fromPositionYaw(0, 0, 1, 0), Transform::fromPositionYaw(2, 0, 0, 0)};
    ASSERT_TRUE(part.isSkinned());
    std::vector<float> out;
    part.skinnedPositions(bones, out);
    // Vertex 0: half up one, half moved two along x; vertex 1: bone 5 is outside, a quarter of bone 0.
    ASSERT_EQ(out.size(), 6u);
    // Half of (1, 0, 1) plus half of (3, 0, 0) is (2, 0, 0.5). Weights are not rescaled to sum to
    // 1, which is why vertex 1 shrinks to a quarter.
    EXPECT_FLOAT_EQ(out[0], 2.0f);
    EXPECT_FLOAT_EQ(out[2], 0.5f);
    EXPECT_FLOAT_EQ(out[4], 0.25f);
    EXPECT_FLOAT_EQ(out[5], 0.25f);
    // Seven weights no longer match eight indices, so the part stops counting as skinned.
    part.boneWeights.resize(7);
    EXPECT_FALSE(part.isSkinned());
    part.skinnedPositions(bones, out);
    // The output is overwritten with zeros of the full size, so nothing of the previous call's
    // result remains.
    EXPECT_EQ(out, std::vector<float>(6, 0.0f));
}

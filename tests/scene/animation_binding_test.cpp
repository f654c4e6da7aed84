#include "pose_fixture.hpp"
#include "scene/rig.hpp"

#include <gtest/gtest.h>

using namespace ts2::scene;
using namespace posetest;

namespace {

// root (0) -> root_trans (1) -> l_upper (2) -> l_lower (3) -> l_hand (4), and r_hand (5) under root_trans.
Rig limbRig() {
    Rig rig;
    rig.bones = {bone("", -1),
                 bone("root_trans", 0),
                 bone("l_upper", 1),
                 bone("l_lower", 2, {0, 0.3f, 0}),
                 bone("l_hand", 3, {0, 0.25f, 0}),
                 bone("r_hand", 1)};
    rig.bones[1].turnAxis = 2;
    rig.bones[4].mirrorAxis = 1;
    rig.bones[4].turnAxis = 0;
    return rig;
}

} // namespace

TEST(AnimationBinding, MirroredNames) {
    const std::pair<const char*, const char*> table[] = {{"l_hand", "r_hand"},
                                                         {"r_foot", "l_foot"},
                                                         {"L_hand", "L_hand"},
                                                         {"l", "l"},
                                                         {"l_", "r_"},
                                                         {"la_b", "la_b"},
                                                         {"", ""}};
    for (const auto& [in, out] : table) EXPECT_EQ(mirrorBoneName(in), out) << in;
}

TEST(AnimationBinding, ANullAnimationBindsNothing) {
    const Rig rig = limbRig();
    const RigAnimation none = bindAnimation(rig, nullptr, true);
    EXPECT_EQ(none.rotationChannels, std::vector<std::int32_t>(rig.bones.size(), -1));
    EXPECT_EQ(none.translationChannels, std::vector<std::int32_t>(rig.bones.size(), -1));
    ASSERT_EQ(none.translationScales.size(), rig.bones.size());
    EXPECT_EQ(none.translationScales[1].axis, -1);
    EXPECT_EQ(none.translationScales[1].offset, -1.0f);
    EXPECT_TRUE(none.ikChains.empty());
    EXPECT_TRUE(none.groupWeights.empty());
    EXPECT_FALSE(none.animation);
}

TEST(AnimationBinding, ChannelsBindToBonesByLoweredNameAndMirrorSwapsSides) {
    const Rig rig = limbRig();
    const auto a = animation({rotation("l_hand", 0, 0, 0), rotation("L_Hand", 0, 0, 0),
                              channel("r_hand", kRotation, {constant(0), constant(0)}), scalar("l_hand", 1),
                              translation("nobone", {0, 0, 0})});
    const RigAnimation plain = bindAnimation(rig, a, false);
    // "L_Hand" (index 1) is lowered to l_hand and, being later, wins; two curves are no rotation.
    EXPECT_EQ(plain.rotationChannels[4], 1);
    EXPECT_EQ(plain.rotationChannels[5], -1);
    const RigAnimation mirrored = bindAnimation(rig, a, true);
    EXPECT_TRUE(mirrored.mirrored);
    EXPECT_EQ(mirrored.rotationChannels[5], 0); // l_hand drives r_hand
    EXPECT_EQ(mirrored.rotationChannels[4], 1); // L_Hand is not mirrored: it drives l_hand
}

TEST(AnimationBinding, TranslationScalesFollowStretchAndTheAnimationsScale) {
    Rig rig = limbRig();
    rig.stretch = 1.1f;
    rig.bones[2].stretchAxis = 1;
    rig.bones[3].stretchAxis = 3;
    rig.bones[4].stretchAxis = 4;
    rig.bones[1].stretchAxis = 2;
    auto a = animation({translation("l_upper", {0, 1, 0}), translation("l_lower", {0, 1, 0}),
                        translation("l_hand", {0, 1, 0}), translation("root_trans", {0, 0, 1}),
                        channel("root_trans", kScalar, {}), scalar("root_trans", 0.5f)});
    a->headerValues[7] = 0.25f; // the root offset
    const RigAnimation bound = bindAnimation(rig, a, false);
    EXPECT_EQ(bound.translationScales[2].axis, 1);
    EXPECT_NEAR(bound.translationScales[2].scale, 1.1f, 1e-6f);
    EXPECT_EQ(bound.translationScales[2].fade, nullptr);
    EXPECT_EQ(bound.translationScales[3].axis, -1); // stretch axis 3: neutral
    EXPECT_EQ(bound.translationScales[4].axis, -1); // 4: neutral too
    EXPECT_EQ(bound.translationScales[1].axis, 2);
    EXPECT_EQ(bound.translationScales[1].offset, 0.25f);
    // The first scalar "root_trans" with curves fades the root.
    EXPECT_EQ(bound.translationScales[1].fade, &a->channels[5].curves);
    a->headerValues[6] = 1.1f;
    EXPECT_NEAR(bindAnimation(rig, a, false).translationScales[2].scale, 1.0f, 1e-6f);
    rig.bones[1].stretchAxis = 4;
    EXPECT_EQ(bindAnimation(rig, a, false).translationScales[1].axis, -1);
}

TEST(AnimationBinding, LimbRecordsBindToChains) {
    const Rig rig = limbRig();
    auto a = animation({translation("goal", {0, 0.5f, 0}, true, 0), translation("pole", {1, 0, 0}, true, 0),
                        scalar("ik", 1), rotation("goal_rot", 0, 0, 0), scalar("g0", 0.5f)});
    a->extras = {limbRecord("l_upper", "l_hand", "pole", "root_trans", "ik", {target(0, "", "goal")}),
                 // Four bones from l_upper: no chain.
                 limbRecord("root_trans", "l_hand", "pole", "", "", {target(0, "", "goal")}),
                 // The end bone above the first: no chain.
                 limbRecord("l_hand", "l_upper", "pole", "", "", {target(0, "", "goal")}),
                 // Translation goals but no pole: no chain; rotation goals alone: a chain.
                 limbRecord("l_upper", "l_hand", "", "", "", {target(0, "", "goal")}),
                 limbRecord("l_upper", "l_hand", "", "", "", {target(1, "l_upper", "", "goal_rot")}),
                 // Another kind of record.
                 limbRecord("l_upper", "l_hand", "pole", "", "", {target(0, "", "goal")}),
                 // Bones the rig doesn't have, and none at all.
                 limbRecord("nobone", "l_hand", "pole", "", "", {target(0, "", "goal")}),
                 limbRecord("l_upper", "nobone", "pole", "", "", {target(0, "", "goal")}),
                 limbRecord("", "", "pole", "", "", {target(0, "", "goal")})};
    a->extras[5].values[0] = 0x12345678;
    a->extras[1].values[10] = ts2::dbpf::crc32("g0");
    const RigAnimation bound = bindAnimation(rig, a, false);
    ASSERT_EQ(bound.ikChains.size(), 2u);
    const IkChain& c = bound.ikChains[0];
    EXPECT_EQ(c.bones, (std::vector<std::int32_t>{2, 3, 4}));
    EXPECT_EQ(c.poleChannel, 1);
    EXPECT_EQ(c.poleSpace, 1);
    EXPECT_EQ(c.poleTurnAxis, 2);
    EXPECT_EQ(c.poleMirror, -1);
    EXPECT_EQ(c.weightChannel, 2);
    ASSERT_EQ(c.targets.size(), 1u);
    EXPECT_EQ(c.targets[0].translationChannel, 0);
    EXPECT_EQ(c.targets[0].space, 0);               // root space: the parent of root_trans
    EXPECT_EQ(c.targets[0].translationTurnAxis, 2); // from root_trans
    EXPECT_EQ(c.targets[0].translationMirror, -1);
    const IkChain& r = bound.ikChains[1];
    EXPECT_EQ(r.poleChannel, -1);
    EXPECT_EQ(r.poleSpace, 0);
    ASSERT_EQ(r.targets.size(), 1u);
    EXPECT_EQ(r.targets[0].rotationChannel, 3);
    EXPECT_EQ(r.targets[0].space, 2);
    // One weight channel per record: the weight hash's scalar channel.
    EXPECT_EQ(bound.groupWeights, (std::vector<std::int32_t>{2, 4, -1, -1, -1, -1, -1, -1, -1}));

    // Mirrored: each target mirrors by its bone's axis, 0 without a bone; the pole by its space bone's.
    const RigAnimation mirrored = bindAnimation(rig, a, true);
    ASSERT_EQ(mirrored.ikChains.size(), 2u);
    EXPECT_EQ(mirrored.ikChains[0].targets[0].translationMirror, 0);
    EXPECT_EQ(mirrored.ikChains[0].targets[0].rotationMirror, -1);
    EXPECT_EQ(mirrored.ikChains[0].poleMirror, 0);
}

TEST(AnimationBinding, ObjectTargetsAndRigsWithoutRoot) {
    Rig rig;
    rig.bones = {bone("a", -1), bone("b", 0, {0, 1, 0}), bone("c", 1, {0, 1, 0})};
    rig.bones[0].turnAxis = 1;
    auto a = animation({translation("goal", {0, 0.5f, 0}), translation("b", {1, 0, 0}), rotation("c", 0, 0, 0)});
    a->extras = {limbRecord("a", "c", "b", "", "",
                            {target(2, "", "goal", "", "", 0x6E80A11A), target(2, "", "goal", "", "", 0xABCD),
                             target(1, "nobone", "goal"), target(3, "", "goal"), target(0, "", "", "")})};
    const RigAnimation bound = bindAnimation(rig, a, true);
    ASSERT_EQ(bound.ikChains.size(), 1u);
    const IkChain& c = bound.ikChains[0];
    // The bone of kind 1 missing, kind 3, and no channels: left out.
    ASSERT_EQ(c.targets.size(), 2u);
    EXPECT_TRUE(c.targets[0].objectSpace);
    EXPECT_EQ(c.targets[0].objectId, 0u);
    EXPECT_EQ(c.targets[1].objectId, 0xABCDu);
    EXPECT_EQ(c.targets[0].space, -1); // no root_trans
    EXPECT_EQ(c.targets[0].translationTurnAxis, -1);
    // The pole channel is named like bone "b": its mirror axis; no pole space, no turn axis.
    EXPECT_EQ(c.poleChannel, 1);
    EXPECT_EQ(c.poleMirror, 0);
    EXPECT_EQ(c.poleSpace, -1);
    EXPECT_EQ(c.poleTurnAxis, -1);
    // Mirrored, a pole channel that names no bone is dropped with its mirror.
    a->channels[1].name = "pole";
    a->extras[0].values[5] = ts2::dbpf::crc32("pole");
    const RigAnimation dropped = bindAnimation(rig, a, true);
    EXPECT_TRUE(dropped.ikChains.empty()); // translation goals without a pole
}

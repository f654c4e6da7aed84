#include "scene/rig_pose.hpp"

#include "pose_fixture.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/ik_chains.hpp"
#include "scene/pose_maths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ts2::scene;
using namespace posetest;

namespace {

struct Clip {
    std::shared_ptr<const RigAnimation> bound;
    LayeredClip layer(float weight = 1, std::int32_t layer = 0, float timeMs = 0) const {
        LayeredClip l;
        l.animation = bound.get();
        l.weight = weight;
        l.layer = layer;
        l.timeMs = timeMs;
        return l;
    }
};

Clip clipOf(const Rig& rig, std::vector<ts2::anim::Channel> channels) {
    return {std::make_shared<const RigAnimation>(bindAnimation(rig, animation(std::move(channels)), false))};
}

Vec3 localTranslation(const std::vector<Transform>& bones, const Rig& rig, std::size_t b) {
    const std::int32_t p = rig.bones[b].parent;
    const Transform local = p >= 0 ? bones[std::size_t(p)].inverse().compose(bones[b]) : bones[b];
    return positionOf(local);
}

// root (0), "spine" (1) turning +Y up, "head" (2) one unit up it, "head_grip" (3) 0.1 above.
Rig headRig() {
    Rig rig;
    rig.bones = {bone("", -1), bone("spine", 0, {0, 0, 0}, turnAbout(0, 90)), bone("head", 1, {0, 1, 0}),
                 bone("head_grip", 2, {0, 0.1f, 0})};
    return rig;
}

Vec3 columnOf(const Transform& t, int c) {
    return {t.m[std::size_t(c)], t.m[std::size_t(4 + c)], t.m[std::size_t(8 + c)]};
}

} // namespace

TEST(RigPose, LayersBlendByWeightAndLayer) {
    const Rig rig = armRig();
    const Clip x = clipOf(rig, {translation("upper", {1, 0, 0})});
    const Clip y = clipOf(rig, {translation("upper", {0, 1, 0})});
    struct Case {
        float xWeight;
        std::int32_t xLayer;
        float yWeight;
        std::int32_t yLayer;
        Vec3 expected;
    };
    const Case cases[] = {
        {0.6f, 2, 1, 1, {0.6f, 0.4f, 0}},      // the higher layer first, the lower takes the rest
        {0.6f, 1, 0.6f, 1, {0.5f, 0.5f, 0}},   // a layer summing above 1 is normalised
        {0.9995f, 2, 1, 1, {1, 0, 0}},         // 0.0005 left: dropped
        {0.25f, 0, 0.25f, 0, {0.5f, 0.5f, 0}}, // what a layer gives is all there is
        {1.5f, 3, 1, 1, {1, 0, 0}},            // a layer over 1 leaves nothing below
        {0, 3, 0.5f, 1, {0, 1, 0}},            // a weight of 0 takes no part
    };
    for (const Case& c : cases) {
        const LayeredClip layers[] = {x.layer(c.xWeight, c.xLayer), y.layer(c.yWeight, c.yLayer)};
        std::vector<Transform> bones;
        rig.pose(layers, bones, nullptr, nullptr);
        const Vec3 t = positionOf(bones[1]);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(t[i], c.expected[i], 1e-6f) << c.xWeight << " " << c.xLayer;
    }
}

TEST(RigPose, RelativeChannelsActOnlyOnABlendedAbsoluteValue) {
    const Rig rig = armRig();
    const Clip relative = clipOf(rig, {translation("lower", {0, 0.1f, 0}, false), rotation("upper", 0, 0, 90, false)});
    std::vector<Transform> bones;
    const LayeredClip alone[] = {relative.layer()};
    rig.pose(alone, bones, nullptr, nullptr);
    EXPECT_NEAR(positionOf(bones[2])[1], 0.3f, 1e-6f); // the rest pose
    EXPECT_NEAR(positionOf(bones[3])[1], 0.55f, 1e-6f);
    // Over an absolute value they add (translations, by their weight) and turn (rotations).
    const Clip absolute = clipOf(rig, {translation("lower", {0, 0.5f, 0}), rotation("upper", 0, 0, 0)});
    const LayeredClip both[] = {absolute.layer(), relative.layer(0.5f)};
    rig.pose(both, bones, nullptr, nullptr);
    const Vec3 lower = positionOf(bones[2]);
    // Upper turned 45 degrees (half of 90) about z, lower 0.55 along it.
    EXPECT_NEAR(lower[0], -0.55f * std::sin(0.7853982f), 1e-5f);
    EXPECT_NEAR(lower[1], 0.55f * std::cos(0.7853982f), 1e-5f);
}

TEST(RigPose, HeldPosesStandWhereNoClipActs) {
    const Rig rig = armRig();
    const Clip upper = clipOf(rig, {rotation("upper", 0, 0, 0)});
    std::vector<HeldJoint> state(4);
    state[3].translation = {0, 0.4f, 0};
    state[3].rotation = turnAbout(0, 30);
    state[2].translation = {0, 0.3f, 0};
    std::vector<Transform> bones;
    const LayeredClip layers[] = {upper.layer(), upper.layer(1, -2)};
    rig.pose(layers, bones, &state, nullptr);
    EXPECT_NEAR(localTranslation(bones, rig, 3)[1], 0.4f, 1e-6f);
    // The state now holds this pose.
    EXPECT_NEAR(state[3].translation[1], 0.4f, 1e-6f);
    EXPECT_NEAR(state[3].rotation[0], turnAbout(0, 30)[0], 1e-6f);
    // Without a valid state the rest pose; the state is made one per bone.
    std::vector<HeldJoint> fresh;
    rig.pose(layers, bones, &fresh, nullptr);
    EXPECT_NEAR(localTranslation(bones, rig, 3)[1], 0.25f, 1e-6f);
    EXPECT_EQ(fresh.size(), 4u);

    // With a valid held pose clips of negative layers are ignored; without it they play.
    const Clip turned = clipOf(rig, {rotation("upper", 0, 0, 90)});
    const LayeredClip negative[] = {turned.layer(1, -1)};
    rig.pose(negative, bones, &state, nullptr);
    EXPECT_NEAR(positionOf(bones[2])[0], 0, 1e-6f);
    rig.pose(negative, bones, nullptr, nullptr);
    EXPECT_NEAR(positionOf(bones[2])[0], -0.3f, 1e-6f);

    // A held-joints layer freezes its pose.
    std::vector<HeldJoint> frozen(4);
    frozen[2].translation = {0, 0.7f, 0};
    LayeredClip hold;
    hold.heldJoints = &frozen;
    hold.weight = 1;
    const LayeredClip holding[] = {hold};
    rig.pose(holding, bones, nullptr, nullptr);
    EXPECT_NEAR(positionOf(bones[2])[1], 0.7f, 1e-6f);
}

TEST(RigPose, PosesThatAreNotFiniteAreNotHeld) {
    const Rig rig = armRig();
    const Clip broken = clipOf(rig, {translation("lower", {std::numeric_limits<float>::quiet_NaN(), 0, 0})});
    std::vector<HeldJoint> state;
    std::vector<Transform> bones;
    const LayeredClip layers[] = {broken.layer()};
    EXPECT_NO_THROW(rig.pose(layers, bones, &state, nullptr));
    ASSERT_EQ(state.size(), 4u);
    EXPECT_EQ(state[2].translation, (Vec3{0, 0.3f, 0}));
}

TEST(RigPose, RootBonesCanBeSkipped) {
    Rig rig;
    rig.bones = {bone("", -1), bone("root_trans", 0, {0, 0, 1}), bone("root_rot", 1)};
    const Clip moving = clipOf(rig, {translation("root_trans", {2, 0, 1}), rotation("root_rot", 0, 0, 90)});
    std::vector<Transform> bones;
    LayeredClip l = moving.layer();
    l.skipRootBones = true;
    rig.pose(std::span(&l, 1), bones, nullptr, nullptr);
    EXPECT_EQ(positionOf(bones[1]), (Vec3{0, 0, 1}));
    EXPECT_NEAR(quaternionOf(bones[2])[3], 1.0f, 1e-6f);
    l.skipRootBones = false;
    l.skipRootTranslation = true;
    rig.pose(std::span(&l, 1), bones, nullptr, nullptr);
    EXPECT_EQ(positionOf(bones[1]), (Vec3{0, 0, 1}));
    EXPECT_NEAR(quaternionOf(bones[2])[2], std::sin(0.7853982f), 1e-6f);
    l.skipRootTranslation = false;
    rig.pose(std::span(&l, 1), bones, nullptr, nullptr);
    EXPECT_NEAR(positionOf(bones[1])[0], 2.0f, 1e-6f);
}

TEST(RigPose, AClipsPlacementCorrectsTheRootBones) {
    Rig rig;
    rig.bones = {bone("", -1, {0, 0, 2}, turnAbout(2, 90)), bone("root_trans", 0, {0, 0, 1}), bone("root_rot", 1)};
    LayeredClip clip;
    clip.placement = Transform::fromPositionYaw(1, 0, 0, 0);
    std::vector<std::optional<RootCorrection>> out;
    const LayeredClip clips[] = {LayeredClip{}, clip};
    rootCorrections(rig, clips, 1, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(out[0]);
    ASSERT_TRUE(out[1]);
    // A move along world x is a move along the turned root's -y.
    const Vec3 moved = positionOf(out[1]->transform);
    EXPECT_NEAR(moved[0], 0, 1e-6f);
    EXPECT_NEAR(moved[1], -1, 1e-6f);
    EXPECT_NEAR(out[1]->rotation[3], 1, 1e-6f);
    rootCorrections(rig, clips, -1, out);
    EXPECT_FALSE(out[1]);
}

TEST(RigPose, TheHeadTurnsToWhatItLooksAt) {
    const Rig rig = headRig();
    ASSERT_EQ(rig.headBones(), std::make_pair(2, 3));
    const Vec3 target{2, -1, 1.3f};
    float seenWeight = 0;
    HeadPlace seen;
    const HeadLookFunction look = [&](const HeadPlace& place) -> std::optional<HeadLook> {
        seen = place;
        return HeadLook{seenWeight, target, {0, 0, 10}};
    };
    std::vector<Transform> bones;
    // A look of 0.00075 or less does nothing.
    seenWeight = 0.0005f;
    rig.pose({}, bones, nullptr, &look);
    EXPECT_NEAR(columnOf(bones[2], 2)[1], -1, 1e-6f);
    EXPECT_NEAR(seen.headPosition[2], 1, 1e-6f);
    EXPECT_EQ(seen.gripOffset, (Vec3{0, 0.1f, 0}));
    EXPECT_NEAR(seen.parentRotation[0], turnAbout(0, 90)[0], 1e-6f);
    EXPECT_NEAR(seen.headRotation[3], 1, 1e-6f);

    // Half a look on a head no clip turns is the whole of the head's share: the grip faces the target.
    seenWeight = 0.5f;
    rig.pose({}, bones, nullptr, &look);
    const Vec3 grip = positionOf(bones[3]);
    const Vec3 z = columnOf(bones[2], 2);
    const Vec3 toTarget = normalized({target[0] - grip[0], target[1] - grip[1], target[2] - grip[2]});
    EXPECT_NEAR(z[0] * toTarget[0] + z[1] * toTarget[1] + z[2] * toTarget[2], 1.0f, 1e-5f);
    EXPECT_GT(columnOf(bones[2], 1)[2], 0); // still upright

    // Against a clip of layer 9 that turns the head absolutely, the look gets nothing.
    const Clip turned = clipOf(rig, {rotation("head", 0, 0, 0)});
    const LayeredClip high[] = {turned.layer(1, 9)};
    rig.pose(high, bones, nullptr, &look);
    EXPECT_NEAR(columnOf(bones[2], 2)[1], -1, 1e-5f);

    // A target inside the grip's reach leaves the head unaimed.
    std::vector<Transform> locals(rig.bones.size());
    for (std::size_t i = 0; i < rig.bones.size(); ++i)
        locals[i] = Transform::fromPositionRotation(rig.bones[i].translation, rig.bones[i].rotation);
    composeRig(rig, locals, bones);
    const auto before = locals;
    EXPECT_FALSE(aimHead(rig, rig.headBones(), {0, -0.05f, 1.0f}, {0, 0, 10}, locals, bones));
    EXPECT_EQ(locals, before);
    EXPECT_FALSE(aimHead(rig, {-1, -1}, target, {0, 0, 10}, locals, bones));
    EXPECT_FALSE(aimHead(rig, rig.headBones(), target, {0, 0, 10}, locals, {}));
    EXPECT_TRUE(aimHead(rig, rig.headBones(), target, {0, 0, 10}, locals, bones));
}

TEST(RigPose, HeadBonesAndPlace) {
    Rig rig = headRig();
    rig.bones[3].parent = 1; // the grip must hang from the head
    EXPECT_EQ(rig.headBones(), std::make_pair(-1, -1));
    EXPECT_EQ(Rig{}.headBones(), std::make_pair(-1, -1));
    const Rig good = headRig();
    std::vector<Transform> bones;
    poseRig(good, nullptr, 0, bones, nullptr);
    EXPECT_TRUE(headPlace(good, good.headBones(), bones));
    EXPECT_FALSE(headPlace(good, good.headBones(), {}));
    EXPECT_FALSE(headPlace(good, {-1, 3}, bones));
}

/*
 * Checks the way from an actor's clip requests to posed bones. clipPhase and clipWeight turn a
 * time into a position within the clip and a strength; clipsAt applies such timing to every
 * request of an Actor and lists the layers to play, in coordinates relative to the actor. poseRig
 * samples a bound animation into one transform per bone, each built on its parent's. An animation
 * has to be bound to the rig before either can use it, and mirroring is chosen at that point. The
 * remaining tests cover bone adjustments, which change a rig's rest pose.
 */
#include "scene/clip_sampling.hpp"

#include "pose_fixture.hpp"
#include "scene/ik_chains.hpp"
#include "scene/pose_maths.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

using namespace ts2::scene;
using namespace posetest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Binds an animation to a rig, plain or mirrored. The caller may keep its own pointer and bind the
// same animation twice.
std::shared_ptr<const RigAnimation> bound(const Rig& rig, std::shared_ptr<ts2::anim::Animation> a,
                                          bool mirrored = false) {
    return std::make_shared<const RigAnimation>(bindAnimation(rig, std::move(a), mirrored));
}

} // namespace

TEST(ClipSampling, ClipPhase) {
    struct Case {
        double length, elapsed;
        float rate;
        bool loops;
        float expected;
    };
    // Length and elapsed time are in milliseconds. A looping clip wraps, 1500 to 500, and at rate
    // 2 it reaches 3000 and wraps to 0. A negative rate runs from the end: 400 gives 600, 5000
    // stops at 0 without a loop, and 250 with a loop gives 750. A length of zero or less, or an
    // input that is not finite, gives 0.
    const Case cases[] = {{0, 100, 1, true, 0},
                          {-5, 100, 1, false, 0},
                          {1000, 250, 1, false, 250},
                          {1000, 1500, 1, false, 1000},
                          {1000, 1500, 1, true, 500},
                          {1000, 1500, 2, true, 0},
                          {1000, 0, -1, false, 1000},
                          {1000, 400, -1, false, 600},
                          {1000, 5000, -1, false, 0},
                          {1000, 250, -1, true, 750},
                          {1000, 250, 0.5f, false, 125},
                          {1000, 100, kNaN, true, 0},
                          {1000, std::numeric_limits<double>::quiet_NaN(), 1, true, 0},
                          {1000, INFINITY, 1, true, 0},
                          {std::numeric_limits<double>::quiet_NaN(), 100, 1, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(clipPhase(c.length, c.elapsed, c.rate, c.loops), c.expected)
            << c.length << " " << c.elapsed << " " << c.rate << " " << c.loops;
}

TEST(ClipSampling, ClipWeightFades) {
    ActorClip clip;
    clip.weight = 0.8f;
    clip.start = 10;
    // Without a fade the start time plays no part: the weight is full even at time 0, ten seconds
    // early.
    EXPECT_FLOAT_EQ(clipWeight(0, clip), 0.8f);
    clip.fadesIn = true;
    clip.fadeIn = 0.5f;
    // Fading in begins at a thousandth of the weight, not at zero: 0.8 * 0.001.
    EXPECT_FLOAT_EQ(clipWeight(10, clip), 0.0008f);
    // Halfway through the fade the factor is 0.001 + 0.999 * 0.5 = 0.5005.
    EXPECT_FLOAT_EQ(clipWeight(10.25, clip), 0.8f * 0.5005f);
    // Before its start the clip stays at that smallest weight.
    EXPECT_FLOAT_EQ(clipWeight(9, clip), 0.0008f);
    EXPECT_FLOAT_EQ(clipWeight(20, clip), 0.8f);
    clip.fadesIn = false;
    clip.fadesOut = true;
    clip.end = 12;
    // With no fade length set yet, the weight is full right up to the end and zero from the end
    // on.
    EXPECT_FLOAT_EQ(clipWeight(11.999, clip), 0.8f);
    EXPECT_EQ(clipWeight(12, clip), 0.0f);
    clip.fadeOut = 1;
    // Half a second is left of a fade of one second, so half of 0.8 remains. Fading out does reach
    // zero.
    EXPECT_FLOAT_EQ(clipWeight(11.5, clip), 0.4f);
    EXPECT_EQ(clipWeight(13, clip), 0.0f);
    clip.end = 5; // an end before the start: no fading out
    EXPECT_FLOAT_EQ(clipWeight(11.5, clip), 0.8f);
}

TEST(ClipSampling, LayersOfAnActor) {
    const Rig rig = armRig();
    auto a = animation({rotation("upper", 0, 0, 90)}, 1000);
    a->headerValues[0] = 0.5f; // the clip's own turn
    const auto plain = bound(rig, a), mirrored = bound(rig, a, true);
    Actor actor;
    // The actor stands at (1, 2, 0) without a turn, so a layer's relative positions are the world
    // positions less this point.
    actor.placement = Transform::fromPositionYaw(1, 2, 0, 0);
    ActorClip looping;
    looping.animation = plain;
    looping.start = 1;
    looping.loops = true;
    looping.layer = 3;
    looping.turnAngle = 0.25f;
    looping.placement = Transform::fromPositionYaw(1, 2, 1, 0);
    looping.objectFrame = Transform::fromPositionYaw(4, 2, 0, 0);
    ActorClip later = looping;
    later.start = 5;
    ActorClip holding = looping;
    holding.animation = mirrored;
    // A held request samples at holdTime whatever the current time is. This one also names an
    // object, so its layer has to get a joint resolver.
    holding.holds = true;
    holding.holdTime = 5000;
    holding.objectId = 77;
    holding.placement.reset();
    ActorClip held;
    held.holdsJoints = true;
    held.animation = plain;
    held.start = 0;
    held.layer = 2;
    // A request with no animation yields no layer and is no error.
    ActorClip empty;
    actor.clips = {looping, later, holding, held, empty};

    std::vector<LayeredClip> layers;
    std::vector<const RigAnimation*> playing;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
    // Answers in world space and records each question, so the test can see which object and joint
    // were asked for.
    const JointResolver resolver = [&](std::uint32_t id, std::uint32_t hash) -> std::optional<Transform> {
        asked.emplace_back(id, hash);
        return Transform::fromPositionYaw(3, 2, 0, 0);
    };
    clipsAt(actor, 2.5, layers, playing, resolver, nullptr);
    // The later request has not started; the held request without a held pose plays its clip.
    ASSERT_EQ(layers.size(), 3u);
    ASSERT_EQ(playing.size(), 3u);
    EXPECT_EQ(layers[0].animation, plain.get());
    // 2.5 s less the start at 1 s is 1500 ms, which a loop of 1000 ms wraps to 500.
    EXPECT_FLOAT_EQ(layers[0].timeMs, 500);
    EXPECT_EQ(layers[0].layer, 3);
    EXPECT_EQ(layers[0].start, 1);
    // The request's 0.25 and the clip's own 0.5 add up. The mirrored layer below gets 0.25 - 0.5 =
    // -0.25.
    EXPECT_FLOAT_EQ(layers[0].turnAngle, 0.75f);
    ASSERT_TRUE(layers[0].placement && layers[0].objectFrame);
    EXPECT_EQ(positionOf(*layers[0].placement), (Vec3{0, 0, 1}));
    EXPECT_EQ(positionOf(*layers[0].objectFrame), (Vec3{3, 0, 0}));
    EXPECT_FALSE(layers[0].objectResolver);
    // Held at its hold time, clamped to the length; mirrored, the clip's turn counts backwards.
    EXPECT_FLOAT_EQ(layers[1].timeMs, 1000);
    EXPECT_FLOAT_EQ(layers[1].turnAngle, -0.25f);
    ASSERT_TRUE(layers[1].objectResolver);
    // The layer's resolver supplies object 77 itself and moves the answer (3, 2, 0) into the
    // actor's frame, giving (2, 0, 0).
    const auto joint = layers[1].objectResolver(0x1234);
    ASSERT_TRUE(joint);
    EXPECT_EQ(positionOf(*joint), (Vec3{2, 0, 0}));
    EXPECT_EQ(asked, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{77, 0x1234}}));
    EXPECT_EQ(layers[2].heldJoints, nullptr);
    EXPECT_EQ(layers[2].animation, plain.get());

    // Given a held pose, the held-joints request is a layer of that pose.
    const std::vector<HeldJoint> pose(rig.bones.size());
    // The output lists are cleared on each call, so there are three layers again and not six. The
    // layer keeps a pointer to the pose, which must therefore outlive it.
    clipsAt(actor, 2.5, layers, playing, resolver, &pose);
    ASSERT_EQ(layers.size(), 3u);
    // Only layers with an animation count as playing; the held pose is left out.
    EXPECT_EQ(playing.size(), 2u);
    EXPECT_EQ(layers[2].heldJoints, &pose);
    EXPECT_EQ(layers[2].animation, nullptr);
    EXPECT_EQ(layers[2].timeMs, 0.0f);
    EXPECT_EQ(layers[2].layer, 2);

    // Times that are not numbers sample the clip at its start.
    actor.clips = {looping};
    actor.clips[0].start = std::numeric_limits<double>::quiet_NaN();
    clipsAt(actor, 2.5, layers, playing, resolver, nullptr);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].timeMs, 0.0f);
    actor.clips[0].start = 0;
    actor.clips[0].holds = true;
    actor.clips[0].holdTime = kNaN;
    clipsAt(actor, 2.5, layers, playing, resolver, nullptr);
    EXPECT_EQ(layers[0].timeMs, 0.0f);
    actor.clips[0].holds = false;
    actor.clips[0].rate = kNaN;
    clipsAt(actor, 2.5, layers, playing, resolver, nullptr);
    EXPECT_EQ(layers[0].timeMs, 0.0f);
}

TEST(ClipSampling, PoseRigSamplesTheBoundChannels) {
    Rig rig = armRig();
    // The mirror axis belongs to the bone and is set before binding, so that the mirrored binding
    // below can use it.
    rig.bones[1].mirrorAxis = 0;
    const auto a = animation({rotation("upper", 0, 0, 90), translation("lower", {0, 0.5f, 0})});
    std::vector<Transform> bones;
    poseRig(rig, bound(rig, a).get(), 0, bones, nullptr);
    ASSERT_EQ(bones.size(), 4u);
    // The upper bone turns +Y to -X: the lower one 0.5 along it, the hand 0.25 further.
    const Vec3 lower = positionOf(bones[2]), hand = positionOf(bones[3]);
    EXPECT_NEAR(lower[0], -0.5f, 1e-6f);
    EXPECT_NEAR(lower[1], 0, 1e-6f);
    EXPECT_NEAR(hand[0], -0.75f, 1e-6f);
    // Mirrored across x: the upper bone turns the other way.
    poseRig(rig, bound(rig, a, true).get(), 0, bones, nullptr);
    EXPECT_NEAR(positionOf(bones[3])[0], 0.75f, 1e-6f);

    // A base pose of the right length stands in for the rest pose; of another length it is ignored.
    std::vector<HeldJoint> base(4);
    base[3].translation = {0, 1, 0};
    poseRig(rig, nullptr, 0, bones, &base);
    EXPECT_NEAR(positionOf(bones[3])[1], 1.0f, 1e-6f);
    base.resize(3);
    poseRig(rig, nullptr, 0, bones, &base);
    // Three joints do not match four bones, so the rest pose applies: 0.3 for the lower bone and
    // 0.25 for the hand.
    EXPECT_NEAR(positionOf(bones[3])[1], 0.55f, 1e-6f);
    // An empty rig must also clear the transforms left from the call before.
    poseRig(Rig{}, nullptr, 0, bones, nullptr);
    EXPECT_TRUE(bones.empty());
}

TEST(ClipSampling, ABoneInAnIkGroupWithoutWeightKeepsItsRestTranslation) {
    const Rig rig = armRig();
    auto a =
        animation({translation("lower", {0, 9, 0}, true, 0), translation("hand", {0, 2, 0}, true, 1), scalar("w", 0)});
    // The order of these records numbers the groups: the last argument of each translation above
    // puts "lower" in group 0 and "hand" in group 1. Only the second record names a weight
    // channel.
    a->extras = {limbRecord("upper", "hand", "", "", "", {}), limbRecord("upper", "hand", "", "", "w", {})};
    const auto ra = bound(rig, a);
    // A group's weight is the index of its channel: "w" is the third, index 2, and -1 means there
    // is none.
    ASSERT_EQ(ra->groupWeights, (std::vector<std::int32_t>{-1, 2}));
    std::vector<Transform> bones;
    poseRig(rig, ra.get(), 0, bones, nullptr);
    EXPECT_NEAR(positionOf(bones[2])[1], 0.3f, 1e-6f); // group 0 has no weight channel: never applied
    // The lower bone rests at 0.3 and the hand's sampled 2 is added to it.
    EXPECT_NEAR(positionOf(bones[3])[1], 2.3f, 1e-6f); // group 1's weight 0 leaves a mask of 1
}

TEST(ClipSampling, BoneAdjustmentsOfAPart) {
    namespace sg = ts2::scenegraph;
    const auto text = [](std::string name, std::string value) {
        sg::DataValue v;
        v.kind = 6;
        v.name = std::move(name);
        v.text = std::move(value);
        return v;
    };
    // The numbers are stored as the bit patterns of floats, so they are cast bit by bit and not
    // converted.
    const auto numbers = [](std::string name, std::uint8_t kind, std::vector<float> values) {
        sg::DataValue v;
        v.kind = kind;
        v.name = std::move(name);
        for (float f : values) v.words.push_back(std::bit_cast<std::uint32_t>(f));
        return v;
    };
    const auto adjust = [](std::vector<sg::DataValue> children) {
        sg::DataValue v;
        v.kind = 7;
        v.name = "bone_adjust";
        v.children = std::move(children);
        return v;
    };
    const std::vector<sg::DataValue> values = {
        adjust({text("bone_adjust_bone_tag", "head"), numbers("bone_adjust_translation", 5, {0, 0.1f, 0}),
                numbers("bone_adjust_rotation", 8, {0, 0, 0, 1})}),
        // A rotation of three numbers is ignored, the translation still holds.
        adjust({text("bone_adjust_bone_tag", "spine"), numbers("bone_adjust_translation", 5, {1, 2, 3}),
                numbers("bone_adjust_rotation", 5, {0, 0, 0})}),
        // A NaN drops the whole adjustment, a valid translation with it.
        adjust({text("bone_adjust_bone_tag", "neck"), numbers("bone_adjust_translation", 5, {1, 2, 3}),
                numbers("bone_adjust_rotation", 8, {0, kNaN, 0, 1})}),
        adjust({text("bone_adjust_bone_tag", ""), numbers("bone_adjust_translation", 5, {1, 2, 3})}),
        adjust({numbers("bone_adjust_bone_tag", 5, {1, 2, 3})}),
        text("bone_adjust", "not a list"),
        adjust({text("bone_adjust_bone_tag", "head"), numbers("bone_adjust_rotation", 8, {0, 0, 1, 0})}),
        adjust({text("bone_adjust_bone_tag", "nobone"), numbers("bone_adjust_translation", 5, {1, 1, 1})}),
    };
    const auto adjustments = boneAdjustments(values);
    // Four of the eight values survive: both for "head", "spine" and "nobone". A tag that matches
    // no bone is kept here and has no effect on the rig later.
    ASSERT_EQ(adjustments.size(), 4u);
    EXPECT_EQ(adjustments[0].tag, "head");
    EXPECT_EQ(adjustments[1].tag, "spine");
    EXPECT_EQ(*adjustments[1].translation, (Vec3{1, 2, 3}));
    EXPECT_FALSE(adjustments[1].rotation);
    // This is the second "head" entry, which has only a rotation.
    EXPECT_FALSE(adjustments[2].translation);

    Rig rig;
    rig.bones = {bone("spine", -1), bone("head", 0, {0, 0.5f, 0})};
    rig.applyAdjustments(adjustments);
    EXPECT_EQ(rig.bones[0].translation, (Vec3{1, 2, 3}));
    // An adjustment replaces the rest translation and does not add to it: the height is 0.1, not
    // 0.6.
    EXPECT_EQ(rig.bones[1].translation, (Vec3{0, 0.1f, 0}));    // the later one has no translation
    EXPECT_EQ(rig.bones[1].rotation, (Quaternion{0, 0, 1, 0})); // and its rotation wins
}

TEST(ClipSampling, AMirroredClipPosesTheMirrorImage) {
    // A rig whose right side is the mirror image of its left across x = 0.
    const Quaternion armRest = turnAbout(2, -150);
    const Quaternion mirroredRest = mirrorRotation(armRest, 0);
    Rig rig;
    rig.bones = {bone("", -1),
                 bone("spine", 0, {0, 0, 1}),
                 bone("l_arm", 1, {0.2f, 0.5f, 0}, armRest),
                 bone("l_fore", 2, {0, 0.3f, 0}),
                 bone("r_arm", 1, {-0.2f, 0.5f, 0}, mirroredRest),
                 bone("r_fore", 4, {0, 0.3f, 0})};
    // Only the spine and the left side have channels, so any movement of the right arm in the
    // mirrored pose must come from swapping the sides.
    const auto a = animation({rotation("spine", 15, 0, 0), rotation("l_arm", 20, 30, -40),
                              rotation("l_fore", 10, 0, 25), translation("l_fore", {0.05f, 0.3f, 0.02f})});
    std::vector<Transform> plain, mirrored;
    poseRig(rig, bound(rig, a).get(), 0, plain, nullptr);
    poseRig(rig, bound(rig, a, true).get(), 0, mirrored, nullptr);
    // Bone indices of the arm and the forearm, left with right. Each position in one pose is
    // compared with its partner in the other after its x is negated.
    for (const auto& [left, right] : {std::pair{2, 4}, std::pair{3, 5}}) {
        Vec3 l = positionOf(plain[std::size_t(left)]);
        l[0] = -l[0];
        EXPECT_LT(distance(positionOf(mirrored[std::size_t(right)]), l), 1e-5f) << right;
        // The side no channel drives is at rest, the mirror of the other side at rest.
        Vec3 r = positionOf(plain[std::size_t(right)]);
        r[0] = -r[0];
        EXPECT_LT(distance(positionOf(mirrored[std::size_t(left)]), r), 1e-5f);
    }
    // Turned out of line: the mirror is not a trivial one.
    EXPECT_GT(std::fabs(positionOf(plain[3])[2]), 0.05f);
}

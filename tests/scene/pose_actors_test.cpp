#include "scene/pose_actors.hpp"

#include "pose_fixture.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace ts2::scene;
using namespace posetest;

namespace {

std::shared_ptr<const Rig> sharedArm() { return std::make_shared<const Rig>(armRig()); }

// A scene whose meshes each have the arm's joints (upper, lower, hand) and the given morphs.
struct SceneMaker {
    Scene scene;
    std::size_t mesh(std::vector<std::pair<std::string, std::string>> morphs = {}) {
        Mesh m;
        for (const char* joint : {"upper", "lower", "hand"}) m.joints.push_back({joint, {}, {}, {}});
        m.parts.resize(1);
        m.namePairs = std::move(morphs);
        scene.meshes.push_back(std::move(m));
        return scene.meshes.size() - 1;
    }
    std::uint64_t instance(std::int32_t mesh) {
        scene.instances.push_back(Instance{.mesh = mesh});
        return scene.instances.size() - 1;
    }
    Actor& sim(std::uint32_t id, std::shared_ptr<const Rig> rig, Transform placement = {}) {
        Actor a;
        a.id = id;
        a.rig = std::move(rig);
        a.placement = placement;
        scene.actors.push_back(std::move(a));
        return scene.actors.back();
    }
    Actor& object(std::uint32_t id, std::shared_ptr<const Rig> rig, Transform placement = {}) {
        Actor a;
        a.id = id;
        a.rig = std::move(rig);
        a.placement = placement;
        scene.extraActors.push_back(std::move(a));
        return scene.extraActors.back();
    }
    PartInstance part(std::uint64_t instance) {
        return {instance, jointBones(scene.meshes.at(std::size_t(scene.instances.at(instance).mesh)), armRig())};
    }
};

std::shared_ptr<const RigAnimation> clipOf(const Rig& rig, std::vector<ts2::anim::Channel> channels) {
    return std::make_shared<const RigAnimation>(bindAnimation(rig, animation(std::move(channels)), false));
}

ActorClip request(std::shared_ptr<const RigAnimation> a, double start = 0) {
    ActorClip c;
    c.animation = std::move(a);
    c.start = start;
    c.loops = true;
    return c;
}

const Transform* placementOf(const ScenePose& pose, std::uint64_t instance) {
    const Transform* found = nullptr;
    int count = 0;
    for (const auto& [i, t] : pose.placements)
        if (i == instance) {
            found = &t;
            ++count;
        }
    return count == 1 ? found : nullptr;
}

const std::vector<Transform>* simBonesOf(const ScenePose& pose, std::uint64_t index) {
    for (const auto& [i, bones] : pose.simBones)
        if (i == index) return &bones;
    return nullptr;
}

void expectNear(const Transform& a, const Transform& b, float e = 1e-5f) {
    for (std::size_t k = 0; k < 12; ++k) EXPECT_NEAR(a.m[k], b.m[k], e) << k;
}

} // namespace

TEST(PoseActors, ActorsWithoutRigAreSkipped) {
    SceneMaker s;
    const auto m = s.mesh();
    s.sim(1, nullptr).parts = {s.part(s.instance(std::int32_t(m)))};
    s.object(2, nullptr).parts = {s.part(s.instance(std::int32_t(m)))};
    ScenePose pose;
    poseActors(s.scene, 1, pose);
    EXPECT_TRUE(pose.skins.empty());
    EXPECT_TRUE(pose.placements.empty());
    EXPECT_TRUE(pose.simBones.empty());
    EXPECT_TRUE(pose.objectBones.empty());
}

TEST(PoseActors, PartsOutsideTheSceneGetNothing) {
    SceneMaker s;
    const auto m = s.mesh();
    Actor& sim = s.sim(1, sharedArm());
    const auto good = s.instance(std::int32_t(m));
    const auto noMesh = s.instance(-1);
    const auto badMesh = s.instance(7);
    sim.parts = {s.part(good), {noMesh, {}}, {badMesh, {0, 1}}, {99, {0}}};
    ScenePose pose;
    EXPECT_NO_THROW(poseActors(s.scene, std::numeric_limits<double>::quiet_NaN(), pose));
    ASSERT_EQ(pose.skins.size(), 1u);
    EXPECT_EQ(pose.skins[0].first, good);
    EXPECT_EQ(pose.skins[0].second.size(), 3u);
    EXPECT_EQ(pose.placements.size(), 1u);
    // A steady scene keeps its lists' sizes from frame to frame.
    poseActors(s.scene, 1, pose);
    poseActors(s.scene, 2, pose);
    EXPECT_EQ(pose.skins.size(), 1u);
    EXPECT_EQ(pose.simBones.size(), 1u);
}

TEST(PoseActors, ACarriedSimSitsOnItsCarriersSlot) {
    SceneMaker s;
    const auto m = s.mesh();
    const auto rig = sharedArm();
    const auto raise = clipOf(*rig, {rotation("upper", 0, 0, 90)});
    // The carried Sims come first in the list: carriers are posed before what they carry.
    Actor& rider = s.sim(3, rig, Transform::fromPositionYaw(9, 9, 9, 0));
    rider.carrierId = 2;
    rider.slotBones = {2};
    const auto riderPart = s.instance(std::int32_t(m));
    rider.parts = {s.part(riderPart)};
    Actor& carried = s.sim(2, rig, Transform::fromPositionYaw(5, 5, 5, 0));
    carried.carrierId = 1;
    carried.carrierSlot = 0;
    carried.slotBones = {3};
    Actor& carrier = s.sim(1, rig, Transform::fromPositionYaw(1, 0, 0, 0));
    carrier.slotBones = {-1, 3};
    carrier.clips = {request(raise)};
    Actor& lost = s.sim(4, rig, Transform::fromPositionYaw(7, 0, 0, 0));
    lost.carrierId = 1;
    lost.carrierSlot = 5; // no such slot
    Actor& self = s.sim(5, rig, Transform::fromPositionYaw(8, 0, 0, 0));
    self.carrierId = 5;
    ScenePose pose;
    poseActors(s.scene, 0.5, pose);
    // Slot 0 of the carrier is bone -1: the carried Sim stays; move it to slot 1, the hand.
    EXPECT_FALSE(pose.carriedPlacements.contains(2));
    s.scene.actors[1].carrierSlot = 1;
    poseActors(s.scene, 0.5, pose);
    ASSERT_TRUE(pose.carriedPlacements.contains(2));
    // The carrier's hand after its upper arm turned +Y to -X: 0.55 along -x from (1, 0, 0).
    const Transform& onHand = pose.carriedPlacements.at(2);
    EXPECT_NEAR(onHand.m[3], 1 - 0.55f, 1e-5f);
    EXPECT_NEAR(onHand.m[7], 0, 1e-5f);
    EXPECT_EQ(pose.actorPlacements.at(2), onHand);
    // The rider sits on the carried Sim's slot, its hand, from the carried Sim's placement of this pass.
    ASSERT_TRUE(pose.carriedPlacements.contains(3));
    const auto* carriedBones = simBonesOf(pose, 1);
    ASSERT_TRUE(carriedBones);
    expectNear(pose.carriedPlacements.at(3), onHand.compose((*carriedBones)[3]));
    ASSERT_TRUE(placementOf(pose, riderPart));
    EXPECT_EQ(*placementOf(pose, riderPart), pose.carriedPlacements.at(3));
    // No slot, or a carrier that is the Sim itself: its own placement.
    EXPECT_FALSE(pose.carriedPlacements.contains(4));
    EXPECT_EQ(pose.actorPlacements.at(4), Transform::fromPositionYaw(7, 0, 0, 0));
    EXPECT_EQ(pose.actorPlacements.at(5), Transform::fromPositionYaw(8, 0, 0, 0));

    // Two Sims carrying each other are posed once each, at their own placements' slots.
    s.scene.actors[0].carrierId = 0;
    s.scene.actors[2].carrierId = 2;
    s.scene.actors[2].carrierSlot = 0;
    EXPECT_NO_THROW(poseActors(s.scene, 0.5, pose));
    EXPECT_EQ(pose.simBones.size(), 5u);
}

TEST(PoseActors, AttachmentsFollowTheirBones) {
    SceneMaker s;
    const auto m = s.mesh();
    const auto rig = sharedArm();
    const auto raise = clipOf(*rig, {rotation("upper", 0, 0, 90)});
    const auto held = s.instance(std::int32_t(m));     // an object actor's part, held by the Sim
    const auto onPlace = s.instance(std::int32_t(m));  // attached at the Sim's own placement
    const auto onObject = s.instance(std::int32_t(m)); // carried by the held object's hand
    const auto nowhere = s.instance(std::int32_t(m));  // on the object's bone -1
    Actor& sim = s.sim(1, rig, Transform::fromPositionYaw(2, 0, 0, 0));
    sim.clips = {request(raise)};
    const Transform offset = Transform::fromPositionYaw(0, 0, 0.1f, 0);
    sim.attachments = {{held, 3, offset}, {onPlace, -1, offset}};
    Actor& object = s.object(10, rig, Transform::fromPositionYaw(50, 0, 0, 0));
    object.parts = {s.part(held)};
    object.attachments = {{onObject, 3, {}}, {nowhere, -1, {}}};
    ScenePose pose;
    poseActors(s.scene, 0.5, pose);
    const auto* bones = simBonesOf(pose, 0);
    ASSERT_TRUE(bones);
    const Transform world = sim.placement.compose((*bones)[3]).compose(offset);
    ASSERT_TRUE(placementOf(pose, held)); // only by the attachment, once
    expectNear(*placementOf(pose, held), world);
    expectNear(pose.actorPlacements.at(10), world);
    ASSERT_TRUE(placementOf(pose, onPlace));
    expectNear(*placementOf(pose, onPlace), sim.placement.compose(offset));
    // The object's own hand carries on from where the Sim put it.
    ASSERT_TRUE(placementOf(pose, onObject));
    expectNear(*placementOf(pose, onObject), world.compose(pose.objectBones.at(10)[3]));
    EXPECT_FALSE(placementOf(pose, nowhere));
    ASSERT_TRUE(pose.objectBones.contains(10));
    EXPECT_EQ(pose.skins.size(), 1u);
}

TEST(PoseActors, ObjectsCarryingEachOtherAreSettledWithinEightPasses) {
    SceneMaker s;
    const auto m = s.mesh();
    const auto rig = sharedArm();
    const auto a = s.instance(std::int32_t(m)), b = s.instance(std::int32_t(m));
    Actor& first = s.object(1, rig, Transform::fromPositionYaw(1, 0, 0, 0));
    first.parts = {s.part(a)};
    first.attachments = {{b, 3, {}}};
    Actor& second = s.object(2, rig, Transform::fromPositionYaw(0, 1, 0, 0));
    second.parts = {s.part(b)};
    second.attachments = {{a, 3, {}}};
    ScenePose pose;
    EXPECT_NO_THROW(poseActors(s.scene, 0, pose));
    ASSERT_TRUE(placementOf(pose, a));
    ASSERT_TRUE(placementOf(pose, b));
    // Each pass moves each along by the other's hand: after eight passes the last placements stand.
    EXPECT_GT(std::fabs(placementOf(pose, a)->m[7]), 1.0f);
    EXPECT_EQ(pose.objectBones.size(), 2u);
    // An object that is gone from the scene loses its bones.
    s.scene.extraActors.pop_back();
    poseActors(s.scene, 0, pose);
    EXPECT_EQ(pose.objectBones.size(), 1u);
}

TEST(PoseActors, MorphWeightsFollowRequestsClipsAndMeshChanges) {
    SceneMaker s;
    const auto first = s.mesh({{"face", "a"}, {"face", "b"}});
    const auto second = s.mesh({{"face", "b"}, {"face", "c"}});
    const auto rig = sharedArm();
    const auto instance = s.instance(std::int32_t(first));
    Actor& sim = s.sim(1, rig);
    sim.parts = {s.part(instance)};
    sim.morphs = {{"Face", "A", 0.3f}, {"face", "b", 0.6f}, {"face", "b", std::numeric_limits<float>::quiet_NaN()}};
    ScenePose pose;
    poseActors(s.scene, 0, pose);
    EXPECT_EQ(pose.morphWeights.at(instance), (std::vector<float>{0.3f, 0.6f}));
    EXPECT_EQ(pose.morphMeshes.at(instance), std::int32_t(first));
    // A new mesh keeps the weights of the morphs both have.
    s.scene.instances[instance].mesh = std::int32_t(second);
    poseActors(s.scene, 0, pose);
    EXPECT_EQ(pose.morphWeights.at(instance), (std::vector<float>{0.6f, 0.0f}));
    // A clip's morph channel sets its morph.
    auto a = animation({});
    a->sideParts = {{7, "*", {scalar("c", 0.9f)}}};
    auto bound = std::make_shared<RigAnimation>(bindAnimation(*rig, a, false));
    s.scene.actors[0].clips = {request(bound)};
    poseActors(s.scene, 0, pose);
    EXPECT_EQ(pose.morphWeights.at(instance), (std::vector<float>{0.6f, 0.9f}));
    EXPECT_FALSE(pose.eyeParams.contains(instance)); // no part carries eyes
}

TEST(PoseActors, HeldJointsFreezeThePoseOfTheirStart) {
    SceneMaker s;
    s.mesh();
    const auto rig = sharedArm();
    const auto left = clipOf(*rig, {rotation("upper", 0, 0, 90)});
    const auto right = clipOf(*rig, {rotation("upper", 0, 0, -90)});
    s.sim(6, rig);
    ScenePose pose;
    s.scene.actors[0].clips = {request(left)};
    poseActors(s.scene, 1, pose);
    const std::vector<Transform> leftBones = *simBonesOf(pose, 0);
    ActorClip hold;
    hold.holdsJoints = true;
    hold.start = 2;
    s.scene.actors[0].clips = {hold};
    poseActors(s.scene, 2, pose);
    ASSERT_TRUE(pose.heldPoses.contains(6));
    EXPECT_EQ(pose.heldPoses.at(6).first, 2.0);
    for (std::size_t b = 0; b < 4; ++b) expectNear((*simBonesOf(pose, 0))[b], leftBones[b]);
    // Half a turn the other way on top: the pose moves, the held pose stays.
    ActorClip halfRight = request(right);
    halfRight.weight = 0.5f;
    halfRight.layer = 1;
    s.scene.actors[0].clips = {hold, halfRight};
    poseActors(s.scene, 2.5, pose);
    const std::vector<Transform> blended = *simBonesOf(pose, 0);
    EXPECT_GT(std::fabs(blended[2].m[3] - leftBones[2].m[3]), 0.1f);
    ScenePose restarted = pose;
    // The same start: still the first pose. A new start: the pose of the frame before.
    s.scene.actors[0].clips = {hold};
    poseActors(s.scene, 3, pose);
    for (std::size_t b = 0; b < 4; ++b) expectNear((*simBonesOf(pose, 0))[b], leftBones[b]);
    s.scene.actors[0].clips[0].start = 3;
    poseActors(s.scene, 3, restarted);
    for (std::size_t b = 0; b < 4; ++b) expectNear((*simBonesOf(restarted, 0))[b], blended[b]);

    // Another rig drops the actor's state: nothing is left to hold, the rest pose shows.
    s.scene.actors[0].rig = sharedArm();
    s.scene.actors[0].clips[0].start = 4;
    poseActors(s.scene, 4, restarted);
    EXPECT_NEAR(simBonesOf(restarted, 0)->at(2).m[7], 0.3f, 1e-6f);
    EXPECT_FALSE(restarted.heldPoses.contains(6));
}

TEST(PoseActors, ClipGoalsFollowAnotherObjectsJoints) {
    SceneMaker s;
    s.mesh();
    const auto rig = sharedArm();
    const std::uint32_t joint = ts2::dbpf::crc32("hand");
    auto a = animation({translation("goal", {0, 0, 0}), translation("pole", {0, 0, 1})});
    a->extras = {limbRecord("upper", "hand", "pole", "", "", {target(2, "", "goal", "", "", joint)})};
    const auto reach = std::make_shared<const RigAnimation>(bindAnimation(*rig, a, false));
    ASSERT_EQ(reach->ikChains.size(), 1u);
    ActorClip follow = request(reach);
    follow.objectId = 42;
    s.sim(1, rig).clips = {follow};
    // A placed object's joint.
    PlacedObject placed;
    placed.id = 42;
    placed.joints = {{joint, Transform::fromPositionYaw(0.3f, 0.2f, 0.1f, 0)}};
    s.scene.placedObjects.push_back(placed);
    ScenePose pose;
    poseActors(s.scene, 0, pose);
    EXPECT_LT(distance(positionOf(simBonesOf(pose, 0)->at(3)), {0.3f, 0.2f, 0.1f}), 1e-5f);
    // An object actor of that id wins: its posed hand, at its placement.
    s.object(42, rig, Transform::fromPositionYaw(0, -0.2f, 0.1f, 0));
    poseActors(s.scene, 0, pose);
    EXPECT_LT(distance(positionOf(simBonesOf(pose, 0)->at(3)), {0, 0.35f, 0.1f}), 1e-5f);
    // An object that has no such joint: the goal is dropped, and the arm, which no clip turns, keeps
    // the pose it had; a new pose starts it at rest.
    s.scene.actors[0].clips[0].objectId = 77;
    poseActors(s.scene, 0, pose);
    EXPECT_LT(distance(positionOf(simBonesOf(pose, 0)->at(3)), {0, 0.35f, 0.1f}), 1e-5f);
    ScenePose fresh;
    poseActors(s.scene, 0, fresh);
    EXPECT_LT(distance(positionOf(simBonesOf(fresh, 0)->at(3)), {0, 0.55f, 0}), 1e-5f);
}

TEST(PoseActors, SkinMatricesKeepRestOffsetsOfBonesNoClipDrives) {
    const Rig rig = armRig();
    Mesh mesh;
    const Transform frame = Transform::fromPositionYaw(0, 0, 1, 0);
    const Transform inverseBind = Transform::fromPositionYaw(0, -0.3f, 0, 0);
    const Transform restLocal = Transform::fromPositionYaw(0, 0.35f, 0, 0);
    mesh.joints = {{"lower", inverseBind, frame, restLocal},
                   {"hand", inverseBind, frame, std::nullopt},
                   {"none", inverseBind, frame, restLocal}};
    std::vector<Transform> bones;
    const auto turn = clipOf(rig, {rotation("upper", 0, 0, 90)});
    poseRig(rig, turn.get(), 0, bones, nullptr);
    const std::vector<std::int32_t> map{2, 3, -1};
    std::vector<Transform> matrices;
    mesh.skinMatrices(map, rig, nullptr, bones, matrices);
    ASSERT_EQ(matrices.size(), 3u);
    expectNear(matrices[0], frame.compose(bones[1]).compose(restLocal).compose(inverseBind));
    expectNear(matrices[1], frame.compose(bones[3]).compose(inverseBind));
    EXPECT_EQ(matrices[2], frame);
    // A clip driving the lower bone, or all bones animated: the bone's own transform.
    const auto lower = clipOf(rig, {rotation("lower", 0, 0, 0)});
    mesh.skinMatrices(map, rig, lower.get(), bones, matrices);
    expectNear(matrices[0], frame.compose(bones[2]).compose(inverseBind));
    mesh.skinMatrices(map, rig, {}, bones, matrices, true);
    expectNear(matrices[0], frame.compose(bones[2]).compose(inverseBind));
    // A map shorter than the joints, bones fewer than the rig's: the joints' frames.
    mesh.skinMatrices(std::vector<std::int32_t>{}, rig, nullptr, {}, matrices);
    EXPECT_EQ(matrices[0], frame);
}

// A scene time that is no number poses the actors as the time 0 does, fading clips included.
TEST(PoseActors, ANonFiniteSceneTimeIsTimeZero) {
    const auto rig = sharedArm();
    const auto turn = clipOf(*rig, {rotation("upper", 0, 0, 90, false)});
    ScenePose atZero, atNaN;
    for (ScenePose* pose : {&atZero, &atNaN}) {
        SceneMaker s;
        const auto m = s.mesh();
        Actor& sim = s.sim(1, rig);
        sim.parts = {s.part(s.instance(std::int32_t(m)))};
        ActorClip clip = request(turn, 0);
        clip.fadesIn = true;
        clip.fadeIn = 0.5;
        sim.clips = {clip};
        poseActors(s.scene, pose == &atZero ? 0.0 : std::numeric_limits<double>::quiet_NaN(), *pose);
    }
    const auto* zero = simBonesOf(atZero, 0);
    const auto* nan = simBonesOf(atNaN, 0);
    ASSERT_TRUE(zero && nan);
    ASSERT_EQ(zero->size(), nan->size());
    for (std::size_t b = 0; b < zero->size(); ++b) EXPECT_EQ((*zero)[b], (*nan)[b]) << b;
}

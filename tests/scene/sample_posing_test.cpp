// The sample install's adult skeleton "auskel" and its clips, posed: the wave clip on a hand-made
// one-Sim scene, the reach clip's IK chain plain and mirrored, reachable and out of reach.
// ORVANE_SAMPLE_MAKER names the sample maker (the tests are skipped without it).

#include "scene/animation_cache.hpp"
#include "scene/assets.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/ik_chains.hpp"
#include "scene/pose_actors.hpp"
#include "scene/scene.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

using namespace ts2::scene;

namespace {

// Runs the sample maker and owns the temporary folder it writes into. The install path is set even
// when the run fails, so look at made before loading anything from it.
struct Sample {
    ts2::test::TempFolder folder;
    std::filesystem::path install;
    bool made = false;
    explicit Sample(const char* maker) {
        const auto root = folder.path() / "sample";
        // Both paths are quoted so that a space in either stays inside one argument. Just the
        // maker's standard output is dropped; what it writes to standard error still reaches the
        // test log.
        const std::string command = "\"" + std::string(maker) + "\" \"" + root.string() + "\" >/dev/null";
        made = std::system(command.c_str()) == 0;
        install = root / "install";
    }
};

class SamplePosing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
        // Returning here leaves sample null, which SetUp turns into a skip. A maker that ran and
        // failed leaves sample set but assets, cache and rig null, which SetUp turns into a
        // failure instead.
        if (!maker) return;
        sample = new Sample(maker);
        if (!sample->made) return;
        assets = new Assets(sample->install);
        cache = new AnimationCache(*assets);
        rig = std::make_shared<const Rig>(loadRig(*assets, "auskel"));
    }
    static void TearDownTestSuite() {
        // The cache was built from the assets and the assets from the sample's folder, so they go
        // in the reverse order. After an early return in SetUpTestSuite some of these are null,
        // and deleting null does nothing.
        delete cache;
        delete assets;
        delete sample;
        rig.reset();
    }
    void SetUp() override {
        if (!sample) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
        // Has to come before the rig is read, because the rig is null when the maker failed. A
        // fatal failure in SetUp also keeps the test body from running.
        ASSERT_TRUE(sample->made);
        ASSERT_FALSE(rig->bones.empty());
    }
    static std::int32_t bone(const char* name) { return rig->boneIndex(name); }
    static std::array<float, 3> position(const std::vector<Transform>& bones, const char* name) {
        // The twelve floats are three rows of four, with the translation at the end of each row: x
        // at 3, y at 7, z at 11. The checked at() throws on an index out of range rather than
        // reading past the bones.
        const auto& m = bones.at(std::size_t(bone(name))).m;
        return {m[3], m[7], m[11]};
    }

    static Sample* sample;
    static Assets* assets;
    static AnimationCache* cache;
    static std::shared_ptr<const Rig> rig;
};
Sample* SamplePosing::sample = nullptr;
Assets* SamplePosing::assets = nullptr;
AnimationCache* SamplePosing::cache = nullptr;
std::shared_ptr<const Rig> SamplePosing::rig;

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The angle in degrees between the rotations of two transforms.
float angleBetween(const Transform& a, const Transform& b) {
    const auto qa = quaternionOf(a), qb = quaternionOf(b);
    // The dot product of two unit quaternions is the cosine of half the angle between them. The
    // absolute value is needed because q and -q are the same rotation.
    const float d = std::fabs(qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3]);
    // Rounding can push the dot product just above 1, where acos gives NaN, hence the min. For
    // example d = 0.5 gives acos = 60 degrees, doubled to 120.
    return 2.0f * std::acos(std::min(1.0f, d)) * 57.29578f;
}

// Samples the goal's x, y and z curves at a time in milliseconds, as the position the IK should
// bring the hand to. The search result is used unchecked, so the clip must have an "l_hand_goal"
// channel with at least three curves.
std::array<float, 3> goalAt(const RigAnimation& reach, float ms) {
    const auto& channels = reach.animation->channels;
    const auto& goal =
        *std::find_if(channels.begin(), channels.end(), [](const auto& c) { return c.name == "l_hand_goal"; });
    return {ts2::anim::sampleCurve(goal.curves[0], ms), ts2::anim::sampleCurve(goal.curves[1], ms),
            ts2::anim::sampleCurve(goal.curves[2], ms)};
}

} // namespace

TEST_F(SamplePosing, TheSkeletonHasItsBonesAndBoneData) {
    EXPECT_EQ(rig->bones.size(), 22u);
    EXPECT_TRUE(rig->bones[0].name.empty());
    EXPECT_EQ(rig->bones[std::size_t(bone("root_trans"))].parent, 0);
    EXPECT_EQ(rig->bones[std::size_t(bone("root_trans"))].turnAxis, 2);
    EXPECT_EQ(rig->bones[std::size_t(bone("root_trans"))].stretchAxis, 2);
    EXPECT_EQ(rig->bones[std::size_t(bone("l_forearm"))].parent, bone("l_upperarm"));
    EXPECT_EQ(rig->bones[std::size_t(bone("l_hand"))].turnAxis, -1);
    // sin(5 degrees), about 0.0872, is the x part of a unit quaternion that turns 10 degrees about
    // x.
    EXPECT_NEAR(rig->bones[std::size_t(bone("head"))].orientation[0], std::sin(5 * 0.017453292f), 1e-6);
    EXPECT_EQ(rig->headBones(), std::make_pair(bone("head"), bone("head_grip")));
    // With parents ahead of their children, one pass in index order can build each bone on a
    // finished parent. Bone 0 is the start of the tree and is left out.
    for (std::size_t i = 1; i < rig->bones.size(); ++i) EXPECT_LT(rig->bones[i].parent, std::int32_t(i));
}

TEST_F(SamplePosing, TheWaveLeavesBindByItsAuthoredAnglesAtHalfASecond) {
    const auto wave = cache->rigAnimation(rig, "wave", 0);
    const auto stand = cache->rigAnimation(rig, "stand", 0);
    ASSERT_TRUE(wave && stand);
    std::vector<Transform> bind;
    // Posing without an animation gives the reference that the wave and the base clip are both
    // measured against.
    poseRig(*rig, nullptr, 0, bind, nullptr);

    Scene scene;
    // One part with eyes and a "smile" morph, skinned by the right arm's bones.
    Mesh mesh;
    mesh.name = "body";
    MeshPart part;
    part.positions = {0, 0, 0};
    part.uvs2 = {0, 0};
    mesh.parts = {part};
    // Joint order sets the order of the skin matrices checked below. The joints' other fields stay
    // at their defaults, so a skin matrix is expected to equal its bone's transform.
    for (const char* joint : {"r_upperarm", "r_forearm", "spine"}) mesh.joints.push_back({joint, {}, {}, {}});
    // The wave is expected to drive "smile" and leave "frown" at zero, which shows that weights
    // are matched by name and keep the order of these pairs.
    mesh.namePairs = {{"face", "smile"}, {"face", "frown"}};
    scene.meshes.push_back(mesh);
    scene.instances.push_back(Instance{.mesh = 0});
    Actor sim;
    sim.id = 7;
    sim.rig = rig;
    sim.baseClip = stand;
    sim.parts = {{0, jointBones(scene.meshes[0], *rig)}};
    ActorClip request;
    request.animation = wave;
    request.loops = true;
    sim.clips = {request};
    scene.actors.push_back(sim);

    ScenePose pose;
    // Scene time is in seconds, while poseRig and the curves take milliseconds.
    poseActors(scene, 0.5, pose);
    ASSERT_EQ(pose.simBones.size(), 1u);
    const auto& posed = pose.simBones[0].second;
    ASSERT_EQ(posed.size(), rig->bones.size());
    const std::set<std::string> arm{"r_upperarm", "r_forearm", "r_hand"};
    for (std::size_t b = 0; b < posed.size(); ++b) {
        const std::string& name = rig->bones[b].name;
        if (arm.contains(name)) {
            // The transforms include the parents' turns, so these are totals down the arm: the
            // forearm's 150 degrees holds the upper arm's 120, and the hand is expected to follow
            // the forearm.
            const float expected = name == "r_upperarm" ? 120.0f : 150.0f;
            EXPECT_NEAR(angleBetween(posed[b], bind[b]), expected, 0.5f) << name;
        } else {
            for (std::size_t k = 0; k < 12; ++k) EXPECT_NEAR(posed[b].m[k], bind[b].m[k], 1e-5f) << name << " " << k;
        }
    }
    // The arm stays joined: the forearm starts where the upper arm's 0.3 m end is.
    EXPECT_NEAR(distance(position(posed, "r_forearm"), position(posed, "r_upperarm")), 0.3f, 1e-5f);

    // The part's skin, its eyes and its morph at the same time.
    ASSERT_EQ(pose.skins.size(), 1u);
    EXPECT_EQ(pose.skins[0].second.size(), 3u);
    EXPECT_EQ(pose.skins[0].second[0], posed[std::size_t(bone("r_upperarm"))]);
    ASSERT_TRUE(pose.eyeParams.contains(0));
    const auto eyes = pose.eyeParams.at(0);
    EXPECT_NEAR(eyes[0], 0.3f, 1e-6f);
    EXPECT_NEAR(eyes[1], -0.2f, 1e-6f);
    EXPECT_NEAR(eyes[2], 0.5f, 1e-6f);
    EXPECT_NEAR(eyes[3], 0.25f, 1e-6f);
    ASSERT_EQ(pose.morphWeights.at(0).size(), 2u);
    EXPECT_NEAR(pose.morphWeights.at(0)[0], 0.8f, 1e-6f);
    EXPECT_EQ(pose.morphWeights.at(0)[1], 0.0f);
    ASSERT_EQ(pose.placements.size(), 1u);
    EXPECT_EQ(pose.actorPlacements.at(7), Transform{});

    // Without the request the base clip stands the Sim in its rest pose.
    scene.actors[0].clips.clear();
    // The pose still holds the wave's result, so this also checks that posing again replaces it.
    poseActors(scene, 0.5, pose);
    for (std::size_t b = 0; b < posed.size(); ++b)
        for (std::size_t k = 0; k < 12; ++k)
            EXPECT_NEAR(pose.simBones[0].second[b].m[k], bind[b].m[k], 1e-5f) << rig->bones[b].name;
}

TEST_F(SamplePosing, TheReachBringsTheHandToItsGoal) {
    const auto reach = cache->rigAnimation(rig, "reach", 0);
    ASSERT_TRUE(reach);
    ASSERT_EQ(reach->ikChains.size(), 1u);
    // The chain runs from the shoulder end to the hand; the mirrored test relies on the upper arm
    // being at its front.
    EXPECT_EQ(reach->ikChains[0].bones,
              (std::vector<std::int32_t>{bone("l_upperarm"), bone("l_forearm"), bone("l_hand")}));
    Scene scene;
    Actor sim;
    sim.id = 3;
    sim.rig = rig;
    ActorClip request;
    request.animation = reach;
    sim.clips = {request};
    scene.actors.push_back(sim);
    ScenePose pose;
    // These times have goals within the arm's reach; 750 ms, where the goal is too far away, has
    // its own test.
    for (const float ms : {0.0f, 250.0f, 500.0f}) {
        std::vector<Transform> bones;
        poseRig(*rig, reach.get(), ms, bones, nullptr);
        EXPECT_LT(distance(position(bones, "l_hand"), goalAt(*reach, ms)), 1e-4f) << ms;
        // The same through the scene's posing, with the layers blended.
        poseActors(scene, ms / 1000.0, pose);
        EXPECT_LT(distance(position(pose.simBones.at(0).second, "l_hand"), goalAt(*reach, ms)), 1e-4f) << ms;
        // The arm keeps its lengths; the right arm is left alone.
        EXPECT_NEAR(distance(position(bones, "l_hand"), position(bones, "l_forearm")), 0.25f, 1e-5f);
        // The two bone lengths, 0.3 and 0.25, add up to the 0.55 used as the full reach in the
        // out-of-reach test.
        EXPECT_NEAR(distance(position(bones, "l_forearm"), position(bones, "l_upperarm")), 0.3f, 1e-5f);
    }
}

TEST_F(SamplePosing, TheMirroredReachBringsTheRightHandToTheMirroredGoal) {
    const auto plain = cache->rigAnimation(rig, "reach", 0);
    const auto mirrored = cache->rigAnimation(rig, "reach", 1);
    ASSERT_TRUE(mirrored && mirrored->mirrored);
    ASSERT_EQ(mirrored->ikChains.size(), 1u);
    EXPECT_EQ(mirrored->ikChains[0].bones.front(), bone("r_upperarm"));
    for (const float ms : {0.0f, 250.0f, 500.0f}) {
        std::vector<Transform> left, right;
        poseRig(*rig, plain.get(), ms, left, nullptr);
        poseRig(*rig, mirrored.get(), ms, right, nullptr);
        auto goal = goalAt(*plain, ms);
        // Mirroring is across the plane x = 0, so just x changes sign. The goal is read from the
        // plain clip, whose channel carries the left hand's name.
        goal[0] = -goal[0];
        EXPECT_LT(distance(position(right, "r_hand"), goal), 1e-4f) << ms;
        // The whole right arm mirrors the left one.
        for (const char* side : {"upperarm", "forearm", "hand"}) {
            // The hand's position alone leaves the elbow free to swing around the line from
            // shoulder to hand, so the upper arm and forearm are compared as well.
            auto l = position(left, (std::string("l_") + side).c_str());
            l[0] = -l[0];
            EXPECT_LT(distance(position(right, (std::string("r_") + side).c_str()), l), 1e-4f) << side << " " << ms;
        }
    }
}

TEST_F(SamplePosing, AnUnreachableGoalStraightensTheArmTowardsIt) {
    const auto reach = cache->rigAnimation(rig, "reach", 0);
    std::vector<Transform> bones;
    poseRig(*rig, reach.get(), 750, bones, nullptr);
    const auto shoulder = position(bones, "l_upperarm");
    const auto goal = goalAt(*reach, 750);
    const float d = distance(goal, shoulder);
    // Guards the premise of the test: with a nearer goal the arm would bend, and the straight-line
    // points worked out below would not apply.
    ASSERT_GT(d, 0.55f);
    std::array<float, 3> expected{};
    // The hand should stop 0.55 from the shoulder on the line to the goal. With d = 1.1, for
    // instance, that is half way there.
    for (std::size_t i = 0; i < 3; ++i) expected[i] = shoulder[i] + (goal[i] - shoulder[i]) * 0.55f / d;
    EXPECT_LT(distance(position(bones, "l_hand"), expected), 1e-4f);
    std::array<float, 3> elbow{};
    // The elbow belongs 0.3 along the same line; together with the hand's position this shows that
    // the arm is straight.
    for (std::size_t i = 0; i < 3; ++i) elbow[i] = shoulder[i] + (goal[i] - shoulder[i]) * 0.3f / d;
    EXPECT_LT(distance(position(bones, "l_forearm"), elbow), 1e-4f);
}

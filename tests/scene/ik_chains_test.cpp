/*
 * Runs the IK solver on small rigs and checks where the bones end up, after first checking on bare
 * numbers how clips and layers share their weight. The solving tests share one path: build an
 * animation whose channels hold goal and pole, point an IkClip at it and at a list of chains, pose
 * the rig at rest, then let solveIkChains change locals and worlds in place. Goal distances are
 * chosen against the arm's two segment lengths, 0.3 and 0.25.
 */
#include "scene/ik_chains.hpp"

#include "pose_fixture.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/pose_maths.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2::scene;
using namespace posetest;

namespace {

constexpr float kPi = 3.1415927f;

// Both vectors are indexed by bone. Locals are relative to the parent and worlds are composed from
// them, so a solve has to start with the two in agreement.
struct Posed {
    std::vector<Transform> locals, worlds;
};

Posed restOf(const Rig& rig) {
    Posed p;
    for (const Bone& b : rig.bones) p.locals.push_back(Transform::fromPositionRotation(b.translation, b.rotation));
    composeRig(rig, p.locals, p.worlds);
    return p;
}

IkChain armChain() {
    IkChain c;
    c.bones = {1, 2, 3};
    return c;
}

// An arm whose goal and pole come from an animation in root space.
struct ReachClip {
    std::shared_ptr<ts2::anim::Animation> animation;
    std::vector<IkChain> chains;
    // The clip only borrows: it holds raw pointers to this object's animation and chains, so the
    // ReachClip must outlive it. Calling this on a temporary would leave both pointers dangling.
    IkClip clip(float weight = 1, std::int32_t layer = 0, double start = 0) const {
        IkClip c;
        c.animation = animation.get();
        c.chains = &chains;
        c.weight = weight;
        c.layer = layer;
        c.start = start;
        return c;
    }
};

ReachClip reachFor(Vec3 goal, Vec3 pole, float weight = 1) {
    ReachClip r;
    // The chain names channels by index, so the order of this list matters: 0 is the goal, 1 the
    // pole, 2 the weight.
    r.animation = animation({translation("goal", goal), translation("pole", pole), scalar("w", weight)});
    IkChain c = armChain();
    IkTarget t;
    t.translationChannel = 0;
    c.targets = {t};
    c.poleChannel = 1;
    c.weightChannel = 2;
    r.chains = {c};
    return r;
}

} // namespace

TEST(IkChains, ContributionsAreWeighedByLayerThenStart) {
    std::vector<IkContribution> one{{0, 0, 0.5f, 0, 0, 0, 0, 0}};
    weighContributions(one);
    EXPECT_FLOAT_EQ(one[0].final, 1.0f); // renormalised: it is all there is
    // The list is sorted in place, higher layer first, so the results are read at new indexes.
    // Layer 2 claims 0.6, which leaves 1 - 0.6 = 0.4 for layer 1 although its weight is 1.
    std::vector<IkContribution> layered{{1, 0, 1.0f, 0, 1, 0, 0, 0}, {2, 0, 0.6f, 0, 0, 0, 0, 0}};
    weighContributions(layered);
    EXPECT_EQ(layered[0].layer, 2);
    EXPECT_FLOAT_EQ(layered[0].final, 0.6f);
    EXPECT_FLOAT_EQ(layered[1].final, 0.4f);
    std::vector<IkContribution> starts{{0, 1, 0.5f, 0, 0, 0, 0, 0}, {0, 3, 0.5f, 0, 1, 0, 0, 0}};
    weighContributions(starts);
    EXPECT_EQ(starts[0].clip, 1u); // the later start first
    EXPECT_FLOAT_EQ(starts[0].final, 0.5f);
    // A claim of 1 or more saturates: lower layers get nothing; tiny finals are dropped. The
    // saturating layer's goal weighs remaining / total, then over what was gathered (0.5).
    std::vector<IkContribution> claimed{
        {3, 0, 0.5f, 0.5f, 0, 0, 0, 0}, {1, 0, 1, 0, 1, 0, 0, 0}, {0, 0, 0.0005f, 0, 2, 0, 0, 0}};
    // Layer 3 carries 0.5 twice, a total of 1, so it takes everything: 1 / 1 = 1, then 1 / 0.5 =
    // 2. A final weight may therefore exceed 1.
    weighContributions(claimed);
    EXPECT_FLOAT_EQ(claimed[0].final, 2.0f);
    EXPECT_EQ(claimed[1].final, 0.0f);
    EXPECT_EQ(claimed[2].final, 0.0f);
}

// The numbers here agree with a layer claiming its first value plus the larger of the other two.
// Layer 0 claims 0.6 and gets a full share; layer 1 claims 1 but finds 0.4 left, so its share is
// 0.4.
TEST(IkChains, LayerSharesAndIkShares) {
    const std::array<float, 3> layers[] = {{0.6f, 0, 0}, {0, 1, 0.5f}};
    float shares[2];
    EXPECT_FLOAT_EQ(layerShares(layers, shares), 0.4f);
    EXPECT_FLOAT_EQ(shares[0], 1.0f);
    EXPECT_FLOAT_EQ(shares[1], 0.4f);
    const std::array<float, 3> small[] = {{0.2f, 0.1f, 0.3f}};
    float share = 0;
    // s = 0.5 is all the layers claim: shares are divided by it.
    EXPECT_FLOAT_EQ(layerShares(small, std::span(&share, 1)), 0.3f);
    EXPECT_FLOAT_EQ(share, 2.0f);
    // The share is the weight over the sum of both arguments: 0.5 / (0.5 + 1.5) = 0.25, and 0.5 /
    // 0.5 = 1 when nothing competes. A tiny weight would also give 1 that way, so it is cut to 0
    // first.
    EXPECT_EQ(ikShare(0.0005f, 0), 0.0f);
    EXPECT_EQ(ikShare(0.5f, 0), 1.0f);
    EXPECT_FLOAT_EQ(ikShare(0.5f, 1.5f), 0.25f);
}

TEST(IkChains, TheLimbReachesAReachableGoal) {
    const Rig rig = armRig();
    // The goals lie about 0.37, 0.42 and 0.46 from the shoulder, all inside the 0.05 to 0.55 the
    // arm can reach.
    for (const Vec3 goal : {Vec3{0.3f, 0.2f, 0.1f}, Vec3{-0.2f, 0.1f, 0.35f}, Vec3{0.1f, -0.4f, 0.2f}}) {
        const ReachClip reach = reachFor(goal, {0, 0, 1});
        Posed p = restOf(rig);
        const IkClip clip = reach.clip();
        solveIkChains(rig, std::span(&clip, 1), p.locals, p.worlds, nullptr);
        EXPECT_LT(distance(positionOf(p.worlds[3]), goal), 1e-5f);
        // The shoulder sits at the origin, so this checks that the solve turned the upper arm
        // without stretching it.
        EXPECT_NEAR(distance(positionOf(p.worlds[2]), {0, 0, 0}), 0.3f, 1e-5f);
        // The elbow bends towards the pole's side of the line to the goal.
        const Vec3 elbow = positionOf(p.worlds[2]);
        // Projects the elbow on the line from shoulder to goal. What is left in off is
        // perpendicular to that line, so its z alone tells the side, the pole being (0, 0, 1).
        const float along = (elbow[0] * goal[0] + elbow[1] * goal[1] + elbow[2] * goal[2]) /
                            (goal[0] * goal[0] + goal[1] * goal[1] + goal[2] * goal[2]);
        const Vec3 off{elbow[0] - along * goal[0], elbow[1] - along * goal[1], elbow[2] - along * goal[2]};
        EXPECT_GT(off[2], 0) << goal[0];
    }
}

TEST(IkChains, FarGoalsStraightenNearOnesFold) {
    const Rig rig = armRig();
    {
        // A goal at 2 is out of reach, so the arm lies straight towards it: elbow at 0.3, hand at
        // 0.3 + 0.25 = 0.55.
        const ReachClip reach = reachFor({2, 0, 0}, {0, 0, 1});
        Posed p = restOf(rig);
        const IkClip clip = reach.clip();
        solveIkChains(rig, std::span(&clip, 1), p.locals, p.worlds, nullptr);
        EXPECT_LT(distance(positionOf(p.worlds[3]), {0.55f, 0, 0}), 1e-5f);
        EXPECT_LT(distance(positionOf(p.worlds[2]), {0.3f, 0, 0}), 1e-5f);
    }
    {
        // Closer than 0.05: the elbow folds fully, the upper arm points at the goal (it is longer).
        const ReachClip reach = reachFor({0.02f, 0, 0}, {0, 0, 1});
        Posed p = restOf(rig);
        const IkClip clip = reach.clip();
        solveIkChains(rig, std::span(&clip, 1), p.locals, p.worlds, nullptr);
        EXPECT_LT(distance(positionOf(p.worlds[2]), {0.3f, 0, 0}), 1e-5f);
        EXPECT_LT(distance(positionOf(p.worlds[3]), {0.05f, 0, 0}), 1e-5f);
        const Matrix3 bend = pose_detail::rotationOf(p.locals[2]);
        // The middle entry tells how far the forearm's Y axis still follows its parent's. It is
        // cos(pi) = -1 after the half turn of a full fold.
        EXPECT_NEAR(bend[4], std::cos(kPi), 1e-5f);
    }
}

TEST(IkChains, APoleInLineWithTheGoalLeavesTheChainAsPosed) {
    const Rig rig = armRig();
    // Shoulder, goal and pole all lie on the x axis, so they span no plane for the elbow to bend
    // in. The comparisons are exact because the pose must not even pick up rounding.
    const ReachClip reach = reachFor({0.3f, 0, 0}, {0.6f, 0, 0});
    Posed p = restOf(rig);
    const Posed before = p;
    const IkClip clip = reach.clip();
    solveIkChains(rig, std::span(&clip, 1), p.locals, p.worlds, nullptr);
    EXPECT_EQ(p.locals, before.locals);
    EXPECT_EQ(p.worlds, before.worlds);
    // A goal whose weight blends to 0 leaves it too, as does a clip without chains.
    ReachClip light = reachFor({0.3f, 0.1f, 0}, {0, 0, 1}, 0.0f);
    // Takes the weight channel away from the chain and gives it to the target, so the 0 now weighs
    // the goal itself. The same pose p is used again below, which works because each earlier solve
    // must have left it at rest.
    light.chains[0].weightChannel = -1;
    light.chains[0].targets[0].weightChannel = 2;
    const IkClip faint = light.clip();
    solveIkChains(rig, std::span(&faint, 1), p.locals, p.worlds, nullptr);
    EXPECT_EQ(p.worlds, before.worlds);
    IkClip none;
    solveIkChains(rig, std::span(&none, 1), p.locals, p.worlds, nullptr);
    EXPECT_EQ(p.worlds, before.worlds);
    // A chain naming bones the rig doesn't have changes nothing.
    ReachClip bad = reachFor({0.3f, 0.1f, 0}, {0, 0, 1});
    // Bones 1 and 2 exist, yet the one bad index must stop the whole chain and not just its last
    // bone.
    bad.chains[0].bones = {1, 2, 9};
    const IkClip outside = bad.clip();
    solveIkChains(rig, std::span(&outside, 1), p.locals, p.worlds, nullptr);
    EXPECT_EQ(p.worlds, before.worlds);
}

TEST(IkChains, BoneAmountsBlendBackToTheClipPose) {
    const Rig rig = armRig();
    const ReachClip reach = reachFor({0.3f, 0.2f, 0.1f}, {0, 0, 1});
    const IkClip clip = reach.clip();
    Posed solved = restOf(rig);
    // One amount per bone. All ones must match passing null, and all zeros must bring back the
    // pose from before the solve.
    std::vector<float> all(4, 1.0f);
    solveIkChains(rig, std::span(&clip, 1), solved.locals, solved.worlds, &all);
    Posed full = restOf(rig);
    solveIkChains(rig, std::span(&clip, 1), full.locals, full.worlds, nullptr);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t k = 0; k < 12; ++k) EXPECT_NEAR(solved.worlds[i].m[k], full.worlds[i].m[k], 1e-6f);
    Posed kept = restOf(rig);
    const Posed rest = kept;
    std::vector<float> none(4, 0.0f);
    solveIkChains(rig, std::span(&clip, 1), kept.locals, kept.worlds, &none);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t k = 0; k < 12; ++k) EXPECT_NEAR(kept.worlds[i].m[k], rest.worlds[i].m[k], 1e-6f);
}

TEST(IkChains, TwoClipsOfOneChainBlendIntoOneSolve) {
    const Rig rig = armRig();
    const ReachClip low = reachFor({0.3f, 0.2f, 0}, {0, 0, 1});
    const ReachClip high = reachFor({0, 0.2f, 0.3f}, {0, 0, 1});
    // The higher layer claims 0.5 first, the lower gets the rest: the goal is half way.
    const IkClip clips[] = {low.clip(1, 0), high.clip(0.5f, 4)};
    Posed p = restOf(rig);
    solveIkChains(rig, clips, p.locals, p.worlds, nullptr);
    // Half of each goal gives (0.15, 0.2, 0.15). The hand lands exactly there because the goals
    // are blended before the solve; blending two solved poses would in general miss the point.
    EXPECT_LT(distance(positionOf(p.worlds[3]), {0.15f, 0.2f, 0.15f}), 1e-5f);
}

TEST(IkChains, FiveBoneChainsShareTheirTwist) {
    // upper, upper twist, lower, lower twist, hand, each along +Y.
    Rig rig;
    // The twist bones split the segments, but the lengths stay those of the arm: 0.15 + 0.15 = 0.3
    // and 0.1 + 0.15 = 0.25.
    rig.bones = {bone("root", -1),
                 bone("b0", 0),
                 bone("b1", 1, {0, 0.15f, 0}),
                 bone("b2", 2, {0, 0.15f, 0}),
                 bone("b3", 3, {0, 0.1f, 0}),
                 bone("b4", 4, {0, 0.15f, 0})};
    auto a = animation(
        {translation("goal", {0.3f, 0.1f, 0.2f}), translation("pole", {0, 0, 1}), rotation("end", 30, 50, 20)});
    IkChain c;
    c.bones = {1, 2, 3, 4, 5};
    IkTarget t;
    t.translationChannel = 0;
    t.rotationChannel = 2;
    c.targets = {t};
    c.poleChannel = 1;
    const std::vector<IkChain> chains{c};
    IkClip clip;
    clip.animation = a.get();
    clip.chains = &chains;
    clip.weight = 1;
    Posed p = restOf(rig);
    solveIkChains(rig, std::span(&clip, 1), p.locals, p.worlds, nullptr);
    // The hand reaches and has the goal's rotation; the twist bones turn about their length only.
    EXPECT_LT(distance(positionOf(p.worlds[5]), {0.3f, 0.1f, 0.2f}), 1e-5f);
    const Quaternion goal = sampleRotation(a->channels[2], 0);
    const Quaternion hand = quaternionOf(p.worlds[5]);
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // ignored.
    EXPECT_NEAR(std::fabs(goal[0] * hand[0] + goal[1] * hand[1] + goal[2] * hand[2] + goal[3] * hand[3]), 1.0f, 1e-5f);
    for (const std::size_t twist : {2u, 4u}) {
        const Matrix3 m = pose_detail::rotationOf(p.locals[twist]);
        EXPECT_NEAR(m[4], 1.0f, 1e-6f) << twist; // Y stays Y
    }
    // b1 took 65 % of the root's measure, and b3 75 % of the end's.
    const Matrix3 root = pose_detail::rotationOf(p.locals[1]);
    const Matrix3 twist1 = pose_detail::rotationOf(p.locals[2]);
    // For a turn about Y, entries 2 and 0 are the sine and cosine of the angle.
    const float a1 = std::atan2(twist1[2], twist1[0]);
    // Multiplying parent by twist bone restores the rotation as it was before the split. The
    // measure is read from its first column: a plain 40 degree turn about Y would give b1 26
    // degrees and leave 14 to b0.
    const Matrix3 whole = multiply3x3(root, twist1);
    EXPECT_NEAR(a1, 0.65f * std::atan2(-whole[6], std::sqrt(whole[0] * whole[0] + whole[3] * whole[3])), 1e-5f);
    const Matrix3 twist3 = pose_detail::rotationOf(p.locals[4]);
    // The same at the other end. The twist bone is the hand's parent, so it stands on the left of
    // the product.
    const Matrix3 end = multiply3x3(twist3, pose_detail::rotationOf(p.locals[5]));
    EXPECT_NEAR(std::atan2(twist3[2], twist3[0]),
                0.75f * std::atan2(end[3], std::sqrt(end[0] * end[0] + end[6] * end[6])), 1e-5f);
}

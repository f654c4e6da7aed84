/*
 * Runs a look controller through whole looks and checks the state codes it reports. A target given
 * to setSecondTarget waits until update takes it on; update then moves the look on to the given
 * time and appends its changes to a list the caller keeps, so a test that wants just the latest
 * ones must clear it first. The last two tests check the angle helpers and the byte parser without
 * a controller.
 */
#include "sim/walk/look_at.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ts2::sim {
namespace {

// An unlimited target gets a time limit of 0 whatever is passed. Both speeds are 3 because a zero
// or non-finite speed makes setSecondTarget drop the target.
LookController::Target target(std::int32_t id, double start, float timeLimit = 1000, bool unlimited = false) {
    LookController::Target t;
    t.id = id;
    t.startTime = start;
    t.turnInSpeed = 3.0f;
    t.turnOutSpeed = 3.0f;
    t.timeLimit = unlimited ? 0 : timeLimit;
    t.unlimited = unlimited ? 1 : 0;
    return t;
}

// A head at the origin looking down +z, its eyes 0.1 up.
content::HeadPlace head() {
    content::HeadPlace place;
    place.gripOffset = {0, 0.1f, 0};
    return place;
}

std::vector<std::int32_t> states(const std::vector<LookController::Change>& changes) {
    std::vector<std::int32_t> out;
    for (const auto& change : changes) out.push_back(change.state);
    return out;
}

TEST(LookAt, BadSpeedsAreIgnored) {
    LookController look;
    for (float speed : {0.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        auto t = target(1, 0);
        t.turnOutSpeed = speed;
        look.setSecondTarget(t);
        EXPECT_FALSE(look.secondTarget);
    }
    look.setSecondTarget(target(1, 0));
    // With 0 as its second argument, blendOut leaves the waiting target in place, and lookTarget
    // already names it before an update has run.
    look.blendOut(0, 0);
    EXPECT_EQ(look.secondTarget->state, 9900);
    EXPECT_EQ(look.lookTarget(), 1);
    EXPECT_EQ(LookController().lookTarget(), 0);
}

TEST(LookAt, BlendOutBeforeTakenOnFinishesWith9906) {
    LookController look;
    look.setSecondTarget(target(4, 0));
    // No update has run yet, so the look ends without a 9901: the next update reports 9906 alone.
    look.blendOut(5, 2.0f);
    std::vector<LookController::Change> changes;
    look.update(10, head(), {0, 0.1f, 5}, changes);
    EXPECT_EQ(states(changes), (std::vector<std::int32_t>{9906}));
    EXPECT_EQ(look.active(), nullptr);
}

TEST(LookAt, TurnsHoldsAndGoesBack) {
    LookController look;
    look.setSecondTarget(target(1, 0, 500));
    std::vector<LookController::Change> changes;
    // Straight ahead: the goal is the rest pose.
    look.update(0, head(), {0, 0.1f, 5}, changes);
    EXPECT_EQ(states(changes).front(), 9901);
    // The target now stands atan(1/5), about 0.2 radians, off the axis, so there is a real turn to
    // make. The bound of 3000 ends the loop if the look never finishes.
    for (double t = 16; t < 3000 && look.active(); t += 16) look.update(t, head(), {1, 0.1f, 5}, changes);
    const auto seen = states(changes);
    EXPECT_NE(std::find(seen.begin(), seen.end(), 9902), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), 9903), seen.end());
    EXPECT_EQ(seen.back(), 9905);
}

TEST(LookAt, ATargetToTheSideIsOutOfRange) {
    for (bool keep : {false, true}) {
        LookController look;
        auto t = target(2, 0, 0, true);
        t.keepOutOfRange = keep ? 1 : 0;
        look.setSecondTarget(t);
        std::vector<LookController::Change> changes;
        for (double time = 0; time < 2000; time += 16) look.update(time, head(), {5, 0.1f, 0}, changes);
        const auto seen = states(changes);
        if (keep) {
            EXPECT_EQ(seen.back(), 9902);
            // The target is 90 degrees to the side; a kept look stops at 70 degrees, which is
            // 1.2217305 radians.
            EXPECT_NEAR(look.angles[1], 1.2217305f, 1e-4);
            EXPECT_FLOAT_EQ(look.remainingEstimate, 2147483392.0f);
            EXPECT_EQ(changes[0].progress, 0);
            EXPECT_EQ(changes[0].remaining, -1);
        } else {
            EXPECT_NE(std::find(seen.begin(), seen.end(), 9904), seen.end());
        }
    }
}

TEST(LookAt, ATooCloseTargetReleasesTheLook) {
    LookController look;
    look.setSecondTarget(target(3, 0));
    std::vector<LookController::Change> changes;
    look.update(0, head(), {0, 0.1f, 0.1f}, changes);
    // Still at rest, the head is back at once.
    EXPECT_EQ(states(changes), (std::vector<std::int32_t>{9901, 9904, 9906}));
    // The release replaces the target's own speed of 3 with 200 degrees expressed in radians.
    EXPECT_FLOAT_EQ(look.firstTarget->turnOutSpeed, 3.4906585f);
}

TEST(LookAt, ASecondLookReplacesTheFirst) {
    LookController look;
    look.setSecondTarget(target(1, 0, 0, true));
    std::vector<LookController::Change> changes;
    for (double t = 0; t < 1000; t += 16) look.update(t, head(), {0.5f, 0.1f, 5}, changes);
    changes.clear();
    // The last update ran at 992, so this release waits for the update at 1000, which then ends
    // the first look and starts the second in one call.
    look.release(990);
    look.setSecondTarget(target(2, 1000));
    look.update(1000, head(), {0.5f, 0.1f, 5}, changes);
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes[0].state, 9904); // the pending release
    EXPECT_EQ(changes[1].targetId, 1);
    EXPECT_EQ(changes[1].state, 9906);
    EXPECT_EQ(changes[2].targetId, 2);
    EXPECT_EQ(changes[2].state, 9901);
}

TEST(LookAt, AnglesAndHelpers) {
    const Vec3 zero{0, 0, 0};
    const auto q = anglesToQuaternion(zero);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    Vec3 angles{0.3f, -0.4f, 0.1f};
    const auto back = quaternionToAngles(anglesToQuaternion(angles));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], angles[i], 1e-5);
    Vec3 wide{1, 2, -1};
    // The clamp returns true when it had to change an angle. The smaller angles above are within
    // the limits and give false.
    EXPECT_TRUE(clampHeadAngles(wide));
    EXPECT_FLOAT_EQ(wide[0], 0.62831855f);
    EXPECT_FALSE(clampHeadAngles(angles));
    // This ramp is a step: 0 up to and including 10, then 1 right after.
    const WeightRamp ramp{0, 1, 10, 0};
    EXPECT_EQ(ramp.valueAt(10), 0.0f);
    EXPECT_EQ(ramp.valueAt(10.5f), 1.0f);
}

TEST(LookAt, ParseLookAt) {
    // Fields are read low byte first, even at an odd offset: bytes 9 and 10 hold 0x01 and 0x10 and
    // give 0x1001.
    std::array<std::uint8_t, 16> bytes{};
    bytes[0] = 0x82;
    bytes[2] = 0x34;
    bytes[3] = 0x12;
    bytes[4] = 90;
    bytes[6] = 0xFF;
    bytes[7] = 0xFF;
    bytes[9] = 0x01;
    bytes[10] = 0x10;
    bytes[14] = 7;
    const auto p = parseLookAt(bytes);
    EXPECT_EQ(p.flags, 0x82);
    EXPECT_EQ(p.objectData, 0x1234);
    EXPECT_EQ(p.timeLimit, -1);
    EXPECT_EQ(p.eventTree, 0x1001);
    EXPECT_EQ(p.requestHigh, 7);
    EXPECT_NEAR(lookSpeedRadians(p.turnInSpeed), 3.14159265f, 1e-5);
    // One byte short of 16 leaves the fields at zero, even those whose bytes are present.
    const auto empty = parseLookAt(std::span(bytes).first(15));
    EXPECT_EQ(empty.flags, 0);
    EXPECT_EQ(empty.objectData, 0);
}

} // namespace
} // namespace ts2::sim

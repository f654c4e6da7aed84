/*
 * Checks what a finished walk plan answers while it is played. Its speed segments turn a time into
 * a distance and a fade weight, and its clips turn a distance into the animations in play, each
 * with weight, phase and turn. The tests fill the plans by hand, so every expected value can be
 * worked out from the few numbers set. Times are in milliseconds and distances in tiles.
 */
#include "sim/walk/walk_plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace ts2::sim;

LocoClip clip(const char* name, float distance) {
    LocoClip c;
    c.name = name;
    c.distance = distance;
    return c;
}

TEST(WalkPlan, DurationAndWeightByTotalTime) {
    struct Row {
        std::vector<float> durations;
        float duration, weightAt0, weightLate, lateTime;
    };
    // The late time is the duration plus the 233.33 of the fade-out, after which 0.001 is left as
    // the floor. A lone segment at walking speed counts for half its time, 116.665, and starts at
    // half weight: 0.5 * 0.999 + 0.001 = 0.5005. An infinite duration counts as 0.
    const Row rows[] = {
        {{}, 0, 1, 0.001f, 233.33f},
        {{233.33f}, 116.665f, 0.5f * 0.999f + 0.001f, 0.001f, 116.665f + 233.33f},
        {{100, 100}, 200, 1, 0.001f, 433.33f},
        {{std::numeric_limits<float>::infinity()}, 0, 0.5f * 0.999f + 0.001f, 0.001f, 233.33f},
    };
    for (const auto& r : rows) {
        WalkPlan p;
        for (float d : r.durations) p.speeds.push_back({0.001f, 0.001f, d});
        EXPECT_NEAR(p.duration(), r.duration, 1e-3) << r.durations.size();
        EXPECT_NEAR(p.weightAt(0), r.weightAt0, 1e-4) << r.duration;
        EXPECT_NEAR(p.weightAt(r.lateTime), r.weightLate, 1e-4) << r.duration;
    }
    WalkPlan p;
    // A lone segment with both speeds at 0 is not halved: at 199 of 200 the weight is still full.
    p.speeds.push_back({0, 0, 200});
    EXPECT_FLOAT_EQ(p.weightAt(199), 1.0f);
    EXPECT_FLOAT_EQ(p.weightAt(NAN), 1.0f);
}

TEST(WalkPlan, DistanceAtFollowsSpeedsAndStopsAtLength) {
    WalkPlan p;
    p.length = 2.5f;
    p.speeds = {{0, 0.002f, 1000}, {0.002f, 0.002f, 1000}}; // 1 tile ramping up, then 2 more tiles
    const std::pair<float, float> rows[] = {{0, 0},       {500, 0.25f}, {1000, 1}, {1500, 2},
                                            {5000, 2.5f}, {-3, 0},      {NAN, 0},  {INFINITY, 0}};
    // Halfway up the ramp the speed is 0.001, so 500 ms at an average of 0.0005 make 0.25 tiles.
    // The segments reach 3 tiles in all, but the length stops the walk at 2.5. Negative, NaN and
    // infinite times read as the start.
    for (auto [t, d] : rows) EXPECT_NEAR(p.distanceAt(t), d, 1e-5) << t;
    p.length = 10;
    EXPECT_NEAR(p.distanceAt(1e9f), 3, 1e-5); // past the segments the walk stays where they end
    p.speeds = {{NAN, 0, 10}};
    EXPECT_EQ(p.distanceAt(5), 0);
}

TEST(WalkPlan, ClipsAtFadesAndBlendsClips) {
    WalkPlan p;
    WalkClip hard;
    hard.kind = 2;
    hard.clips.main = clip("stop", 1);
    hard.start = 1;
    hard.end = 2;
    p.clips.push_back(hard);
    std::vector<ClipInPlay> out;
    // Without a blend the clip is in play at full weight from start to end, both ends included.
    const std::pair<float, std::size_t> counts[] = {{0.999f, 0}, {1, 1}, {2, 1}, {2.001f, 0}};
    for (auto [c, n] : counts) {
        p.clipsAt(c, out, false);
        ASSERT_EQ(out.size(), n) << c;
        if (n) {
            EXPECT_FLOAT_EQ(out[0].weight, 1);
        }
    }
    p.clipsAt(1.5f, out, false);
    EXPECT_FLOAT_EQ(out[0].phase, 0.5f);

    // The blend is centred on the start: with 0.2 the weight is a half at 1 and reaches zero at
    // 0.9, where the clip is left out.
    p.clips[0].blend = 0.2f;
    p.clipsAt(1, out, false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].weight, 0.5f, 1e-5);
    p.clipsAt(0.9f, out, false);
    EXPECT_TRUE(out.empty());

    // A step blends main and second by its length, turns by its own turn, negated when mirrored.
    WalkClip step;
    step.kind = 3;
    step.clips.main = clip("stepShort", 0.5f);
    step.clips.main.turn = 0.7f;
    step.clips.second = clip("step", 1.5f);
    step.clips.second->turn = 0.7f;
    step.clips.mirrored = true;
    step.start = 0;
    step.end = 1;
    // The second clip's share is (1.25 - 0.5) / (1.5 - 0.5) = 0.75, and the main clip gets the
    // rest.
    step.length = 1.25f;
    p.clips = {step};
    p.clipsAt(0.5f, out, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].clip->name, "stepShort");
    EXPECT_NEAR(out[0].weight, 0.25f, 1e-5);
    EXPECT_NEAR(out[1].weight, 0.75f, 1e-5);
    EXPECT_FLOAT_EQ(out[0].turn, -0.7f);
    EXPECT_TRUE(out[1].mirrored);

    // Equal distances give the main clip all weight; tiny shares are dropped.
    p.clips[0].clips.second->distance = 0.5f;
    p.clipsAt(0.5f, out, false);
    ASSERT_EQ(out.size(), 1u);
    p.clips[0].clips.second->distance = 1.5f;
    // The main clip's share falls to 0.0005 and is dropped, so the second clip moves up to index
    // 0.
    p.clips[0].length = 1.4995f;
    p.clipsAt(0.5f, out, false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].clip->name, "step");

    // Normalising makes the weights sum to 1.
    p.clips[0].length = 1.25f;
    p.clips[0].weight = 0.5f;
    // The clip weight of 0.5 would leave shares that sum to 0.5; normalising scales them back up.
    p.clipsAt(0.5f, out, true);
    EXPECT_NEAR(out[0].weight + out[1].weight, 1, 1e-6);
}

TEST(WalkPlan, CycleAtThroughTheRamp) {
    WalkClip c;
    c.kind = 1;
    c.length = 2;
    c.endLength = 1;
    c.cycleOrigin = 0;
    c.rampStart = 4;
    c.rampDistance = 0.5f;
    c.rampOrigin = 3.5f;
    c.hasRamp = true;
    // The ramp's numbers have to agree: 250 ms at 0.002 cover its 0.5 tiles.
    c.rampStartSpeed = 0.002f;
    c.rampEndSpeed = 0.002f;
    c.rampDuration = 250;
    struct Row {
        float x, length, phase;
    };
    // Before the ramp the phase counts from cycleOrigin in strides of 2, so x = 1 gives 0.5.
    // Halfway through the ramp the stride is 1.5. After it the phase counts from rampOrigin in
    // strides of 1: 4.6 - 3.5 = 1.1, which leaves 0.1.
    const Row rows[] = {{1, 2, 0.5f}, {4, 2, 0}, {4.25f, 1.5f, 0.25f}, {4.6f, 1, 0.1f}, {5.25f, 1, 0.75f}};
    for (const auto& r : rows) {
        auto [len, phase] = c.cycleAt(r.x);
        EXPECT_NEAR(len, r.length, 1e-4) << r.x;
        EXPECT_NEAR(phase, r.phase, 1e-4) << r.x;
    }
    c.length = 0; // a zero stride reads as phase 0, not NaN
    EXPECT_EQ(c.cycleAt(1).second, 0);
}

} // namespace

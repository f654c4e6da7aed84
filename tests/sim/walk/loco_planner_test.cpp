/*
 * Checks the walk planner's arithmetic with small hand-built clips instead of real animation data.
 * A request goes either through sanitizeRequest and then layoutWalk, to inspect how the length is
 * shared out, or raw into planWalk, whose clips and speed segments are then queried by time.
 * stopAt rewrites a plan in place, so the tests that cut a walk work on copies. Distances and
 * speeds are chosen so that the expected values can be worked out by hand, with speeds as distance
 * per millisecond. The last test repeats the main calls with non-finite and extreme values.
 */
#include "sim/walk/loco_planner.hpp"

#include "sim/route/route_facing.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2::sim;

constexpr float deg(float d) { return d * kPi / 180.0f; }

// The default speed of 0.001 makes a clip of distance 0.5 last 500 ms.
LocoClip clip(const char* name, float distance, float speed = 0.001f, float velocity = 0, float phase = 0,
              float turn = 0) {
    LocoClip c;
    c.name = name;
    c.distance = distance;
    c.speed = speed;
    c.velocity = velocity;
    c.phase = phase;
    c.turn = turn;
    return c;
}

LocoBlend blend(LocoClip main, std::optional<LocoClip> second = std::nullopt, bool mirrored = false) {
    return LocoBlend{std::move(main), std::move(second), mirrored};
}

// Each blend pairs a shorter, slower clip of velocity 1 with a longer, faster one of velocity 2.
// The two stops differ only in their names, which is how a test can tell which of them the plan
// took.
WalkRequest adultWalk(float length) {
    WalkRequest r;
    r.length = length;
    r.start = blend(clip("start", 0.5f, 0.001f, 1), clip("startLong", 0.7f, 0.0012f, 2));
    r.stop = blend(clip("stop", 0.5f, 0.001f, 1), clip("stopLong", 0.7f, 0.0012f, 2));
    r.altStop = blend(clip("stopR", 0.5f, 0.001f, 1), clip("stopRLong", 0.7f, 0.0012f, 2));
    r.variants.push_back({blend(clip("walkShort", 1.0f, 0.0015f, 1), clip("walk", 1.4f, 0.002f, 2)), 1});
    r.speed = 0.0018f;
    r.naturalSpeed = 0.0018f;
    r.slowSpeed = 0.001f;
    return r;
}

TEST(LocoPlanner, SanitisesRequests) {
    WalkRequest r;
    // The request has no variants and an infinite length: sanitising must supply one variant of
    // weight 1 and turn the length into 0.
    r.length = INFINITY;
    sanitizeRequest(r);
    ASSERT_EQ(r.variants.size(), 1u);
    EXPECT_EQ(r.variants[0].weight, 1);
    EXPECT_EQ(r.length, 0);

    r = WalkRequest{};
    r.scale = 2;
    // One variant more than the 20 that are kept, each with weight 0. With no weight to choose by,
    // the first variant gets 1 and the others stay at 0.
    for (int i = 0; i < 21; ++i) r.variants.push_back({blend(clip("v", 1)), 0});
    r.variants[0].clips.main.distance = NAN;
    sanitizeRequest(r);
    ASSERT_EQ(r.variants.size(), 20u);
    EXPECT_EQ(r.variants[0].weight, 1);
    EXPECT_EQ(r.variants[1].weight, 0);
    EXPECT_EQ(r.variants[0].clips.main.distance, 0);
    // Distances are multiplied by the request's scale, here 1 * 2, while the NAN distance of the
    // first variant becomes 0.
    EXPECT_EQ(r.variants[1].clips.main.distance, 2);

    // Figures out of range are clamped to the nearest limit and NAN becomes 0. The turn of 100 is
    // cut to a full turn, not wrapped around it.
    auto c = sanitizedClip(clip("x", 5000, 3, NAN, 2, 100));
    EXPECT_EQ(c.distance, 1000);
    EXPECT_EQ(c.speed, 1);
    EXPECT_EQ(c.velocity, 0);
    EXPECT_EQ(c.phase, 1);
    EXPECT_FLOAT_EQ(c.turn, kTwoPi);
}

TEST(LocoPlanner, LayoutsOfShortAndLongWalks) {
    // Shorter than both main clips: no cycles, shares in proportion.
    WalkRequest r = adultWalk(0.5f);
    sanitizeRequest(r);
    auto lay = layoutWalk(r);
    EXPECT_FALSE(lay.laysCycles);
    EXPECT_EQ(lay.cycles, 0);
    // Both main clips are 0.5 long, so each gets half of the walk: 0.5 * 0.5 / (0.5 + 0.5) = 0.25.
    EXPECT_NEAR(lay.startLength, 0.25f, 1e-5);
    EXPECT_NEAR(lay.stopLength, 0.25f, 1e-5);

    // Long walks have whole half cycles; the plan adds up to the walk's length.
    for (float x : {3.0f, 4.1f, 7.3f, 20.0f}) {
        WalkRequest w = adultWalk(x);
        sanitizeRequest(w);
        auto l = layoutWalk(w);
        EXPECT_TRUE(l.laysCycles) << x;
        // Doubling the count must give a whole number, so 2.5 cycles pass and 2.3 would not.
        EXPECT_EQ(l.cycles * 2, std::floor(l.cycles * 2)) << x;
        EXPECT_NEAR(l.startLength + l.cycles * l.cycleLength + l.stopLength + l.leftover, x, 1e-3) << x;
        // planWalk gets a fresh, unsanitised request of the same length, so its clips can be
        // compared with the layout worked out above.
        auto plan = planWalk(adultWalk(x));
        // A squeezed walk carries its leftover on the ramp of the cycle clips.
        EXPECT_EQ(plan.clips[1].hasRamp, l.leftover > 0) << x;
        EXPECT_NEAR(plan.clips[1].rampDistance, l.leftover, 1e-6) << x;
        EXPECT_NEAR(plan.distanceAt(plan.rawDuration()), x, 0.02f) << x;
        EXPECT_EQ(plan.clips.front().kind, 0u);
        EXPECT_EQ(plan.clips.back().kind, 2u);
        EXPECT_EQ(plan.clips.back().clips.main.name, l.useAltStop ? "stopR" : "stop") << x;
    }

    // Variants without distance count no cycles.
    WalkRequest flat = adultWalk(10);
    flat.variants = {{blend(clip("w", 0)), 1}};
    sanitizeRequest(flat);
    EXPECT_EQ(layoutWalk(flat).cycles, 0);
}

TEST(LocoPlanner, RampsAndCorners) {
    auto plan = planWalk(adultWalk(20));
    ASSERT_GE(plan.speeds.size(), 4u);
    // A walk with more than one cycle ramps up from 0.7 cruise + 0.3 slow.
    EXPECT_NEAR(plan.speeds[1].startSpeed, 0.7f * 0.0018f + 0.3f * 0.001f, 1e-6);
    EXPECT_NEAR(plan.speeds[1].endSpeed, 0.0018f, 1e-6);
    // Without ramps the corner blends last at most 50 ms.
    WalkRequest r = adultWalk(2.2f);
    r.stop.reset();
    r.altStop.reset();
    auto p2 = planWalk(r);
    // Segments of zero length must not be left in the plan, even when there is no stop clip.
    for (const auto& s : p2.speeds) EXPECT_GT(s.duration, 0);
    ASSERT_GE(p2.speeds.size(), 2u);
    EXPECT_LE(p2.speeds[1].duration, 50);
}

TEST(LocoPlanner, ShortSteps) {
    auto chooser = [](float a) -> std::optional<StepClip> {
        // Answers with the nearest multiple of 45 degrees, as a clip set with eight directions
        // would.
        float snapped = std::round(a / kQuarterPi) * kQuarterPi;
        if (std::fabs(a - deg(30)) < 1e-4) snapped = 0; // asked for 30 degrees, answers with the straight step
        return StepClip{blend(clip("stepShort", 0.3f, 0.001f), clip("step", 0.6f, 0.002f)), snapped};
    };
    auto p = planShortStep(0.45f, deg(30), 1, chooser, std::nullopt);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->clips.size(), 2u);
    // 30 degrees lies two thirds of the way from the straight step to the 45 degree one, so the
    // straight step weighs 1/3 and the diagonal 2/3.
    EXPECT_NEAR(p->clips[0].weight, 1.0f / 3, 1e-4);
    EXPECT_NEAR(p->clips[1].weight, 2.0f / 3, 1e-4);
    EXPECT_TRUE(p->inPlace);
    ASSERT_EQ(p->speeds.size(), 1u);
    // 0.45 is halfway between the step distances 0.3 and 0.6, so the speed is halfway between
    // 0.001 and 0.002, and steps play at 1.4 times that: 0.0021.
    EXPECT_NEAR(p->speeds[0].startSpeed, 1.4f * 0.0015f, 1e-6);

    // Shorter than the short step with a step-in-place clip: standing blends into stepping.
    auto still = planShortStep(0.1f, 0, 1, chooser, clip("stepInPlace", 0.2f, 0.001f));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->clips[0].clips.main.name, "stepInPlace");
    // The clip was passed in with distance 0.2; the plan sets it to 0, so the blend runs from
    // standing at 0 to the short step at 0.3.
    EXPECT_EQ(still->clips[0].clips.main.distance, 0);
    EXPECT_EQ(still->clips[0].clips.second->name, "stepShort");

    EXPECT_FALSE(planShortStep(2, 0, 1, chooser, std::nullopt)); // too long for a step
    EXPECT_FALSE(planShortStep(0, 0, 1, chooser, std::nullopt));
    // An empty chooser gives no plan instead of being called.
    EXPECT_FALSE(planShortStep(0.3f, 0, 1, {}, std::nullopt));
    // NAN in the second and third arguments does not prevent a plan; only the length decides here.
    EXPECT_TRUE(planShortStep(0.3f, NAN, NAN, chooser, std::nullopt));
}

TEST(LocoPlanner, PickStepClipByPhaseAndTurn) {
    // The wanted phase is 0 and these clips have 0.5, half a cycle away, so they fit only when
    // mirrored. "other" at 0.25 fits neither way. The shorter match becomes the main clip whatever
    // the list order.
    std::vector<LocoClip> list{clip("long", 1, 0, 0, 0.5f), clip("other", 0.2f, 0, 0, 0.25f),
                               clip("short", 0.5f, 0, 0, 0.5f)};
    auto b = pickStepClip(list, 0, 0);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->mirrored);
    EXPECT_EQ(b->main.name, "short");
    EXPECT_EQ(b->second->name, "long");
    // Mirroring flips the turn from 0.5 to -0.5 as well as moving the phase by half a cycle, so
    // this clip meets both wishes.
    auto turned = pickStepClip({clip("t", 1, 0, 0, 0, 0.5f)}, -0.5f, 0.5f);
    ASSERT_TRUE(turned);
    EXPECT_TRUE(turned->mirrored);
    // No clip in the list turns by 1, so there is nothing to pick.
    EXPECT_FALSE(pickStepClip(list, 1, 0));
}

TEST(LocoPlanner, StopAtCutsTheWalk) {
    auto plan = planWalk(adultWalk(10));
    WalkPlan still;
    // stopAt reports 0 when it cut the walk, 1 when a stop is already playing and 2 when the plan
    // has nothing to stop.
    EXPECT_EQ(still.stopAt(10, blend(clip("stop", 0.5f)), 1, 0.0018f), 2);
    // During the start clip: cycles and stop go, a new stop follows the start clip.
    auto p = plan;
    auto stop = blend(clip("stopA", 0.5f, 0.001f, 1, 0.5f), clip("stopB", 0.7f, 0.0012f, 2, 0.5f));
    ASSERT_EQ(p.stopAt(10, stop, 1, 0.0018f), 0);
    ASSERT_EQ(p.clips.size(), 2u);
    EXPECT_EQ(p.clips[0].kind, 0u);
    EXPECT_EQ(p.clips[1].kind, 2u);
    EXPECT_FLOAT_EQ(p.clips[1].start, plan.clips[0].end);
    // The start and stop clips are at most 0.7 long each, so what remains of the walk of 10 stays
    // below 2.
    EXPECT_LT(p.length, 2);
    EXPECT_NEAR(p.distanceAt(p.rawDuration()), p.length, 0.02f);
    // Mid-walk: the cycles end at the next foot fall and the stop follows.
    auto mid = plan;
    ASSERT_EQ(mid.stopAt(2000, stop, 1, 0.0018f), 0);
    EXPECT_EQ(mid.clips.back().kind, 2u);
    EXPECT_LT(mid.length, 10);
    EXPECT_EQ(mid.stopAt(mid.rawDuration() - 1, stop, 1, 0.0018f), 1); // the stop is already playing
}

TEST(LocoPlanner, SmallDecisions) {
    const std::pair<float, float> speeds[] = {{0.1f, 0.5f}, {0.4f, 0.62f}, {0.75f, 0.85f}, {1, 1}, {9, 1}};
    for (auto [len, f] : speeds) EXPECT_NEAR(walkSpeedFor(2, len), 2 * f, 1e-5) << len;
    EXPECT_EQ(walkSpeedFor(NAN, 1), 0);
    EXPECT_EQ(walkSpeedFor(-1, 1), 0);

    struct Cont {
        double now, first, second;
        bool small;
        std::optional<double> want;
    };
    // In the third row the second time has already passed, so the walk continues at once, at 1000.
    // A time as far ahead as 2000 gives no continuation, and neither does a NAN clock.
    const Cont conts[] = {
        {1000, 900, 0, false, 970},       {1000, 0, 1100, false, 1030},       {1000, 0, 900, false, 1000},
        {1000, 0, 1030, true, 1010},      {1000, 980, 0, true, std::nullopt}, {1000, 0, 2000, false, std::nullopt},
        {NAN, 0, 0, false, std::nullopt},
    };
    for (const auto& c : conts) EXPECT_EQ(walkContinuationTime(c.now, c.first, c.second, c.small), c.want) << c.now;

    // The two nearly equal lengths pass, and a full turn in the third argument does not rule the
    // move out. The next two cases show that equal lengths of 1 are too much and that 0.5 against
    // 0.3 differs too far.
    EXPECT_TRUE(isStepInPlaceMove(0.5f, 0.51f, kTwoPi));
    EXPECT_FALSE(isStepInPlaceMove(1, 1, 0));
    EXPECT_FALSE(isStepInPlaceMove(0.5f, 0.3f, 0));

    auto pts = [](std::initializer_list<std::pair<float, float>> xy) {
        std::vector<RoutePoint> r;
        for (auto [x, y] : xy) {
            RoutePoint p;
            p.x = x;
            p.y = y;
            r.push_back(p);
        }
        return r;
    };
    EXPECT_TRUE(isSmallMove(pts({{9, 9}, {0.3f, 0}}), 0, 0)); // the first point is skipped
    EXPECT_FALSE(isSmallMove(pts({{0, 0}, {0.6f, 0}}), 0, 0));
    // Each leg is only 0.4, but the path adds up to 0.8 and ends about 0.57 from the origin, so
    // the legs must not be judged one by one.
    EXPECT_FALSE(isSmallMove(pts({{0, 0}, {0.4f, 0}, {0.4f, 0.4f}}), 0, 0));
    // Once the first point is skipped nothing is left, and an empty route is not a small move.
    EXPECT_FALSE(isSmallMove(pts({{0, 0}}), 0, 0));
}

} // namespace

namespace {

// Hostile figures everywhere: plans come out finite and within their length, queries never hang.
TEST(LocoPlanner, HostileFiguresStaySane) {
    // 3e-39f is a subnormal float: it is greater than zero, yet dividing 2 by it overflows to
    // infinity, which a plain check against zero would not prevent.
    const float bad[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0, -1, 3e-39f};
    for (float v : bad) {
        WalkRequest r = adultWalk(v);
        r.start->main.distance = v;
        r.stop->second->speed = v;
        r.variants[0].clips.main.velocity = v;
        r.variants[0].weight = v;
        r.speed = v;
        r.scale = v;
        auto plan = planWalk(r);
        EXPECT_TRUE(std::isfinite(plan.length)) << v;
        EXPECT_TRUE(std::isfinite(plan.duration())) << v;
        for (float t : {0.0f, 100.0f, v, 1e9f}) {
            const float d = plan.distanceAt(t);
            // Comparisons with NAN are false, so this range check also fails on a NAN distance.
            // The times include v itself, so negative and non-finite times are covered too.
            EXPECT_TRUE(d >= 0 && d <= plan.length) << v;
            const float w = plan.weightAt(t);
            // Weights keep a floor of 0.001 instead of reaching zero; the 1e-6 only allows for
            // rounding.
            EXPECT_TRUE(w >= 0.001f - 1e-6f && w <= 1) << v;
        }
        std::vector<ClipInPlay> out;
        plan.clipsAt(v, out, true);
        for (const auto& c : out) EXPECT_TRUE(std::isfinite(c.weight)) << v;
        (void)plan.stopAt(v, r.stop, v, v);
        // Hands the asked angle back unchanged, so a non-finite angle returns to the planner in
        // the answer as well as in the clip's figures.
        auto chooser = [v](float a) -> std::optional<StepClip> {
            return StepClip{LocoBlend{clip("s", v, v, v, v, v), std::nullopt, false}, a};
        };
        auto step = planShortStep(v, v, v, chooser, clip("still", v, v));
        // Having no step is an acceptable answer for such input; only a plan that is returned must
        // have finite durations.
        if (step) {
            for (const auto& s : step->speeds) EXPECT_TRUE(std::isfinite(s.duration)) << v;
        }
    }
}

} // namespace

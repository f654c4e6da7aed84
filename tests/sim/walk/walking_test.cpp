// The walking record's legs and passages, walker contact and a Sim's walk planning.

#include "../vm_fixture.hpp"
#include "sim/route/route_facing.hpp"
#include "sim/walk/walk_planning.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace ts2;
using namespace ts2::sim;
using namespace ts2::test;

namespace {

// `point` is an index into the route's points. It is signed so that a test can also name a point
// before the route.
RoutePassage passageAt(std::int64_t point, std::int16_t a = 0) {
    RoutePassage p;
    p.point = point;
    p.objectA = a;
    return p;
}

// The leg passage at point 1 ends the first leg, which keeps points 0 and 1 and takes that
// passage's facing. The rest begins at old point 2, so its passages are counted down by 2: leg
// passage 3 becomes 1, and inner passages 2 and 4 become 0 and 2. The route's own facing and goal
// tag belong to its end and move to the rest.
TEST(Walking, SplitLegsCutsAfterTheFirstLegPassage) {
    Walking w;
    w.leg.points = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
    w.leg.legPassages = {passageAt(1, 7), passageAt(3, 8)};
    w.leg.legPassages[0].facing = 2;
    w.leg.innerPassages = {passageAt(0, 1), passageAt(2, 2), passageAt(4, 3)};
    w.leg.facing = 6;
    w.leg.goalTag = 5;
    w.splitLegs();
    EXPECT_EQ(w.leg.points.size(), 2u);
    ASSERT_EQ(w.leg.legPassages.size(), 1u);
    EXPECT_EQ(w.leg.facing, std::optional<std::int16_t>(2));
    ASSERT_EQ(w.leg.innerPassages.size(), 1u);
    ASSERT_TRUE(w.remaining);
    EXPECT_EQ(w.remaining->points, (RoutePoints{{2, 0}, {2, 1}, {2, 2}}));
    ASSERT_EQ(w.remaining->legPassages.size(), 1u);
    EXPECT_EQ(w.remaining->legPassages[0].point, 1);
    ASSERT_EQ(w.remaining->innerPassages.size(), 2u);
    EXPECT_EQ(w.remaining->innerPassages[0].point, 0);
    EXPECT_EQ(w.remaining->innerPassages[1].point, 2);
    EXPECT_EQ(w.remaining->facing, std::optional<std::int16_t>(6));
    EXPECT_EQ(w.remaining->goalTag, 5);

    // A leg passage at the last point, or none, leaves a single leg.
    Walking one;
    one.leg.points = {{0, 0}, {1, 0}};
    one.leg.legPassages = {passageAt(1)};
    // A rest left from an earlier split is put here on purpose, since splitLegs has to clear it
    // when there is nothing to cut.
    one.remaining = RouteLegs{};
    one.splitLegs();
    EXPECT_FALSE(one.remaining);
    EXPECT_EQ(one.leg.points.size(), 2u);
}

TEST(Walking, LinkStepFacingWordsBecomeLegPassageFacings) {
    // The route-to-slot service writes a link end's facing with its engaged byte above it.
    struct Row {
        std::int32_t word;
        std::optional<std::int16_t> facing;
    };
    // The low half counts only when the byte above it is set: 0x10002 gives 2, while 0x00003 gives
    // nothing. An engaged value must also be a direction from 0 to 7, so 0x10008 and 0x1FFFF give
    // nothing either. 0x10000 is a real facing of 0, not a missing one.
    for (const Row row : {Row{0x10002, 2}, Row{0x10000, 0}, Row{0x10007, 7}, Row{0x00003, std::nullopt},
                          Row{0x00000, std::nullopt}, Row{0x10008, std::nullopt}, Row{0x1FFFF, std::nullopt}}) {
        SlotRoute route;
        route.points = {{0, 0}, {1, 0}};
        RoutePassage step;
        step.point = 1;
        step.facingWord = row.word;
        route.linkSteps = {step};
        const auto legs = routeLegsOf(route);
        ASSERT_EQ(legs.legPassages.size(), 1u);
        EXPECT_EQ(legs.legPassages[0].facing, row.facing) << std::hex << row.word;
    }
}

TEST(Walking, PassageDistancesLeadThePassageAndSkipPointsPastTheRoute) {
    Walking w;
    w.leg.points = {{0, 0}, {4, 0}};
    std::vector<RoutePoint> pts(2);
    pts[1].x = 4;
    w.path = buildWalkPath(pts, 0, 0, true);
    // The route has points 0 and 1 only, so 9 lies past it and -1 before it. Both keep an entry
    // that never fires, which keeps the distances in step with innerPassages by index.
    w.leg.innerPassages = {passageAt(1), passageAt(9), passageAt(-1)};
    // Planning starts the passages over, so a stale index must come back as 0.
    w.nextPassage = 3;
    w.planPassageDistances(0.001f); // 0.42 tiles of lead
    ASSERT_EQ(w.passageDistances.size(), 3u);
    EXPECT_NEAR(w.passageDistances[0], 4 - 0.42f, 0.01f);
    EXPECT_EQ(w.passageDistances[1], kNeverFires);
    EXPECT_EQ(w.passageDistances[2], kNeverFires);
    EXPECT_EQ(w.nextPassage, 0u);
    // From (0, 0) to point 1 at (3, 4) is 5, and on to (3, 0) is 4, together 9. In the next check
    // index 1 is past a list of one point, and the length is 0.
    EXPECT_FLOAT_EQ(pathLengthFrom({{0, 0}, {3, 4}, {3, 0}}, 1, 0, 0), 9);
    EXPECT_FLOAT_EQ(pathLengthFrom({{0, 0}}, 1, 0, 0), 0);
}

TEST(Walking, VariantWeights) {
    struct Row {
        std::array<std::int16_t, 6> pd; // 112..117
        std::map<int, float> want;
    };
    // 112 and 113 are percentages for variants 0 and 1; 114 with 115 and 116 with 117 are a
    // variant and its percentage. The last pair takes its share first and scales the others down.
    // In the second row variant 7 takes 0.4, so 0 and 1 keep 1.0 * 0.6 = 0.6 and variant 5 keeps
    // 0.8 * 0.6 = 0.48.
    const Row rows[] = {
        {{50, 25, 0, 0, 0, 0}, {{0, 0.5f}, {1, 0.25f}}},
        {{100, 100, 5, 80, 7, 40}, {{0, 0.6f}, {1, 0.6f}, {5, 0.48f}, {7, 0.4f}}},
        {{100, 0, 4, 100, 4, 100}, {{4, 1.0f}}},           // all of it on the variant of 116
        {{100, 0, 4, 100, 4, 50}, {{0, 0.5f}, {4, 1.0f}}}, // 114 = 116: both shares
        {{0, 0, 1, 100, 20, 0}, {}},                       // 1 and 20 name no variant
        {{300, -50, 0, 0, 0, 0}, {{0, 1.0f}}},             // shares clamp to 0..1
    };
    for (const auto& row : rows) {
        std::array<std::int16_t, 256> pd{};
        // The function gets the whole person data and reads from index 112 itself, so the six
        // words have to sit at their real place.
        std::copy(row.pd.begin(), row.pd.end(), pd.begin() + 112);
        const auto w = walkVariantWeights(pd.data());
        // Going through all 20 variants also proves that those not listed in the row weigh 0.
        for (int i = 0; i < 20; ++i) {
            const auto it = row.want.find(i);
            EXPECT_NEAR(w[static_cast<std::size_t>(i)], it == row.want.end() ? 0.0f : it->second, 1e-6)
                << i << " of " << row.pd[0];
        }
    }
}

TEST(Walking, WalkerContact) {
    // Head-on at 1 tile apart, each walking 1 tile: the front discs (0.35 ahead, 0.204) touch first.
    const WalkerPose a0{0, 0, 1, 0}, a1{1, 0, 1, 0}, b0{2, 0, -1, 0}, b1{1, 0, -1, 0};
    // The front discs start at x = 0.35 and 1.65, a gap of 1.3 that closes by 2 tiles per step, so
    // they are 0.204 apart at (1.3 - 0.204) / 2 = 0.548 of the step. The body circles, 2 tiles
    // apart, need until 0.842.
    const auto front = walkerContactTime(a0, a1, b0, b1);
    const auto body = circleContactTime(0, 0, 1, 0, 2, 0, 1, 0, 0.3165f);
    ASSERT_TRUE(front && body);
    EXPECT_LT(*front, *body);
    EXPECT_NEAR(*front, (1.3f - 0.204f) / 2, 1e-5);
    EXPECT_NEAR(*body, (2 - 0.3165f) / 2, 1e-5);
    // A standing Sim has no heading: its front disc sits on its centre.
    const WalkerPose s{2, 0, 0, 0}, far{2, 0, 1, 0}, near{0, 0, 1, 0};
    EXPECT_NEAR(*walkerContactTime(near, far, s, s), (1.65f - 0.204f) / 2, 1e-5);
    EXPECT_FALSE(walkerContactTime(a0, a1, s, s)); // only after the step
    struct Row {
        float p0x, p0y, p1x, p1y, q0x, q0y, q1x, q1y, r;
        std::optional<float> t;
    };
    // Times are fractions of the step. In the fifth row a gap of 2 has to shrink to 0.5, which
    // takes 1.5 of the 2 tiles walked, hence 0.75. The last row has finite inputs whose difference
    // overflows a float, and it must give no contact just like NaN.
    const Row rows[] = {
        {0, 0, 1, 0, 0.1f, 0, 0.1f, 0, 0.3f, 0.0f},     // already within: 0
        {0, 0, 0, 0, 2, 0, 2, 0, 0.3f, std::nullopt},   // no relative motion
        {0, 0, 1, 0, 0, 5, 1, 5, 0.3f, std::nullopt},   // parallel, far apart
        {0, 0, 1, 0, 3, 0, 3, 0, 0.5f, std::nullopt},   // would touch after the step
        {0, 0, 2, 0, 2, 0, 2, 0, 0.5f, 0.75f},          // touches three quarters through
        {NAN, 0, 1, 0, 0, 0, 0, 0, 0.3f, std::nullopt}, // not finite
        {3e38f, 0, 1, 0, -3e38f, 0, 0, 0, 0.3f, std::nullopt},
    };
    for (const auto& r : rows) {
        const auto t = circleContactTime(r.p0x, r.p0y, r.p1x, r.p1y, r.q0x, r.q0y, r.q1x, r.q1y, r.r);
        ASSERT_EQ(t.has_value(), r.t.has_value()) << r.p0x << " " << r.q0x;
        if (t) EXPECT_NEAR(*t, *r.t, 1e-6);
    }
    // A step is the time to walk 0.05 tiles, cut to whole ms and kept within 1 to 200: speed 1.5
    // gives 33.3, so 33, and 70 gives 0.7, raised to 1. Zero and NaN take the longest step.
    const std::pair<float, std::int32_t> steps[] = {{0.01f, 200}, {0, 200}, {NAN, 200}, {1.0f, 50},
                                                    {1.5f, 33},   {70, 1},  {1e9f, 1}};
    for (auto [speed, ms] : steps) EXPECT_EQ(collisionStepMs(speed), ms) << speed;
    WalkPlan plan;
    // Speeds are stored in tiles per ms, and topSpeed gives the greatest start or end speed in
    // tiles per second: 0.0015 becomes 1.5. One speed that is not finite makes the whole answer 0
    // instead of being skipped.
    plan.speeds = {{0.001f, 0.0015f, 10}, {0.0012f, 0.0002f, 10}};
    EXPECT_FLOAT_EQ(plan.topSpeed(), 1.5f);
    plan.speeds[0].endSpeed = INFINITY;
    EXPECT_EQ(plan.topSpeed(), 0);
}

// A walking fixture: the clip look-up answers from a table.
struct WalkFixture : VmFixture {
    std::map<std::string, LocoClip> clips;
    // Each name looked up, found or not, in order of asking, so a test can see which fallback
    // names were tried.
    std::vector<std::string> asked;
    WalkFixture() {
        // The look-up captures this fixture by pointer, so the fixture must stay at its address
        // for as long as its world is used.
        world.clipLookup = [this](const std::string& name) -> std::optional<LocoClip> {
            asked.push_back(name);
            auto it = clips.find(name);
            if (it == clips.end()) return std::nullopt;
            return it->second;
        };
    }
    void addClip(const std::string& name, float distance, float duration, int kind = 0, float turn = 0) {
        LocoClip c;
        c.name = name;
        c.distance = distance;
        c.duration = duration;
        // A clip without duration gets speed 0, which avoids a division by zero.
        c.speed = duration > 0 ? distance / duration : 0;
        c.turn = turn;
        c.kind = static_cast<std::int16_t>(kind);
        clips[name] = c;
    }
};

// The start position is the first point, read before the points are moved away. The list must not
// be empty, because front() needs an element.
Walking walkingAlong(RoutePoints points) {
    Walking w;
    w.startX = points.front().first;
    w.startY = points.front().second;
    w.leg.points = std::move(points);
    return w;
}

TEST(Walking, PlanWithoutClipsUsesTheFallbackSpeeds) {
    WalkFixture f;
    f.sim->objectData[od::direction] = 2; // facing +x
    vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    Walking w = walkingAlong({{1, 1}, {5, 1}});
    // The route has two points, so a passage at point 7 can never be reached and must end as
    // kNeverFires.
    w.leg.innerPassages = {passageAt(7)};
    vm_detail::planWalkFor(exec, *f.sim, w);
    EXPECT_NEAR(w.path.length(), 4, 0.01f);
    EXPECT_NEAR(w.plan.length, 4, 0.01f);
    EXPECT_FALSE(w.turn.pending);
    ASSERT_FALSE(w.plan.speeds.empty());
    EXPECT_NEAR(w.plan.topSpeed(), 1.75f, 1e-4); // 0.00175 tiles per ms
    EXPECT_EQ(w.passageDistances, std::vector<float>{kNeverFires});
    // Walking 4 tiles at 1.75 tiles a second.
    EXPECT_NEAR(w.plan.distanceAt(w.plan.rawDuration()), 4, 0.01f);
    // 4 tiles at 0.00175 tiles per ms take about 2286 ms. A walk may take longer than that but not
    // shorter, apart from 1 ms for rounding.
    EXPECT_GT(w.plan.rawDuration(), 4 / 0.00175f - 1);
    // The World's default styles were loaded once (texts 6..8 of the global list, missing here).
    EXPECT_TRUE(f.world.walkStyle);
}

TEST(Walking, PlanTurnsFirstAndUsesTheSimsClips) {
    WalkFixture f;
    f.sim->objectData[od::direction] = 0; // facing -y, the route runs along +x
    f.sim->personData()[58] = 60;         // an elder: names tried as the adult's
    f.addClip("a-male-walk-alt0-normal", 1.6f, 1000);
    f.addClip("a-male-walkShort-alt0-normal", 0.8f, 500);
    vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    // The second point is almost the same as the first, so the opening stretch has next to no
    // length, and the plan still has to cover the real 5 tiles.
    Walking w = walkingAlong({{1, 1}, {1.00001f, 1}, {6, 1}});
    w.leg.facing = 4;
    vm_detail::planWalkFor(exec, *f.sim, w);
    EXPECT_FALSE(w.turn.pending); // a long walk leaves along the Sim's facing
    // Goal facing 4 is +y, which is heading -pi/2.
    EXPECT_NEAR(w.finalFacing, -kPi / 2, 0.01f);
    EXPECT_NEAR(w.path.length(), 5, 0.3f);
    ASSERT_FALSE(w.plan.clips.empty());
    // The walk clip covers 1.6 tiles in 1000 ms. Getting 1.6 and not the fallback's 1.75 shows
    // that the clips set the speed.
    EXPECT_NEAR(w.plan.topSpeed(), 1.6f, 1e-3);
    EXPECT_NE(std::find(f.asked.begin(), f.asked.end(), "e-male-walk-alt0-normal"), f.asked.end());
    EXPECT_NE(std::find(f.asked.begin(), f.asked.end(), "a-male-walk-alt0-normal"), f.asked.end());

    // Half a tile sideways: the Sim turns to the goal facing first.
    Walking shortMove = walkingAlong({{1, 1}, {1.5f, 1}});
    shortMove.leg.facing = 4;
    vm_detail::planWalkFor(exec, *f.sim, shortMove);
    EXPECT_TRUE(shortMove.turn.pending);
    // The turn runs from the Sim's facing, direction 0 or heading pi/2, to goal facing 4, heading
    // -pi/2, and not to the travel heading 0.
    EXPECT_NEAR(shortMove.turn.from, kPi / 2, 1e-5);
    EXPECT_NEAR(shortMove.turn.to, -kPi / 2, 1e-5);
}

TEST(Walking, PlanWithoutAWorldStops) {
    WalkFixture f;
    vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    // Only the execution loses its world; the fixture's own world stays as it was.
    exec.worldPtr = nullptr;
    Walking w = walkingAlong({{1, 1}, {5, 1}});
    try {
        vm_detail::planWalkFor(exec, *f.sim, w);
        // Reached only if planning returns normally, so a missing stop fails the test instead of
        // passing unnoticed.
        ADD_FAILURE() << "no stop";
    } catch (const vm_detail::Stop& s) {
        EXPECT_EQ(s.kind, 3);
        EXPECT_EQ(s.message, "run has no world");
    }
}

} // namespace

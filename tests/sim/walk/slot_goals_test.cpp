/*
 * Checks how candidate standing spots around an object are found, priced and refused. The goal
 * finders work out spots from a slot entry and run them through goalTest, which asks the walls and
 * the optional callbacks in SpotTests and yields a cost or nothing; refusals leave marks in
 * GoalFlags that goalFailureCode turns into a number. The last test covers the spot checks on a
 * route grid. SpotTests holds a pointer to the wall map, so the map must outlive it.
 */
#include "sim/route/spot_tests.hpp"
#include "sim/walk/slot_goals.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace ts2;
using namespace ts2::sim;

// Converts tiles to 16.16 fixed point, cutting the fraction towards zero.
std::int32_t fixed(float v) { return static_cast<std::int32_t>(v * 65536); }

SimObject objectAt(std::int16_t id, float x, float y, int facing = 0) {
    SimObject o;
    o.id = id;
    o.x = fixed(x);
    o.y = fixed(y);
    o.level = 1;
    o.objectData[sim::od::direction] = static_cast<std::int16_t>(facing);
    return o;
}

TEST(SlotGoals, WallDirectionsByTileSide) {
    WallSideMap map;
    map[{0, 3, 3}] = wallLowX;
    // Bit n of the mask stands for direction n, and a wall side blocks its own direction and the
    // diagonals on both sides of it. The two sides here share direction 1, so five bits are set
    // and not six.
    map[{0, 4, 4}] = wallLowY | wallHighX;
    // A diagonal wall gives an empty mask, the same as a tile that has no entry at all.
    map[{0, 5, 5}] = wallDiagonalA;
    const std::tuple<int, int, int, std::uint8_t> cases[] = {
        {3, 3, 0, 0b11100000}, // directions 5, 6, 7
        {3, 3, 2, 0b00111000}, // the same walls seen from facing 2
        {4, 4, 0, 0b10001111}, // 7, 0, 1 and 1, 2, 3
        {5, 5, 0, 0},          {9, 9, 0, 0},
    };
    for (const auto& [x, y, facing, mask] : cases)
        EXPECT_EQ(wallDirections(map, 0, x, y, facing), mask) << x << "," << facing;
}

TEST(SlotGoals, GoalTestCostsAndRefusals) {
    WallSideMap walls;
    markWallSides(walls, 0, 5, 0, 5, 10); // a wall along x = 5
    SpotTests tests;
    tests.wallSides = &walls;
    // The first refusal marks entry 1, which becomes code 9 further down. The array is kept apart
    // from the later one so that each holds a single reason.
    GoalFlags flags{};
    EXPECT_FALSE(goalTest(tests, 0, 4.5f, 2.5f, 5.5f, 2.5f, 1, 1, true, GoalFit::box, &flags)); // through the wall
    EXPECT_EQ(flags[1], 1);
    EXPECT_FALSE(goalTest(tests, 0, 3.5f, 2.5f, 4.8f, 2.5f, 1, 1, true, GoalFit::box, nullptr)); // 0.2 from it
    // At 4.65 the spot is 0.35 from the wall: far enough to pass, near enough to cost 10. At 2.5
    // the wall costs nothing. A cost of 0 is still a pass, unlike the empty result of a refusal.
    EXPECT_EQ(goalTest(tests, 0, 3.5f, 2.5f, 4.65f, 2.5f, 1, 1, true, GoalFit::box, nullptr), 10.0f);
    EXPECT_EQ(goalTest(tests, 0, 1.5f, 2.5f, 2.5f, 2.5f, 1, 1, true, GoalFit::box, nullptr), 0.0f);
    tests.doorTile = [](int, int x, int) { return x == 2; };
    tests.simNear = [](int, float, float, std::int16_t) { return true; };
    // The door tile and the nearby sim cost 35 together. Passing false as the ninth argument takes
    // 30 of that away.
    EXPECT_EQ(goalTest(tests, 0, 1.5f, 2.5f, 2.5f, 2.5f, 1, 1, true, GoalFit::box, nullptr), 35.0f);
    EXPECT_EQ(goalTest(tests, 0, 1.5f, 2.5f, 2.5f, 2.5f, 1, 1, false, GoalFit::box, nullptr), 5.0f);
    tests.spotFree = [](int, float, float, std::int16_t, GoalFit) { return false; };
    GoalFlags refused{};
    EXPECT_FALSE(goalTest(tests, 0, 1.5f, 2.5f, 2.5f, 2.5f, 1, 1, true, GoalFit::box, &refused));
    EXPECT_EQ(refused[0], 1);
    EXPECT_EQ(goalFailureCode(refused), 7);
    EXPECT_EQ(goalFailureCode(flags), 9);
    EXPECT_EQ(goalFailureCode({}), 6);
    // Skipping wall tests: a spot behind the wall passes at cost 0 when the spot check passes.
    tests.skipWallTests = true;
    // An unset callback refuses nothing, so clearing it undoes the refusal from the lambda above.
    tests.spotFree = {};
    EXPECT_EQ(goalTest(tests, 0, 4.5f, 2.5f, 5.5f, 2.5f, 1, 1, true, GoalFit::box, nullptr), 0.0f);
}

TEST(SlotGoals, TargetAndBoneGoals) {
    WallSideMap walls;
    SpotTests tests;
    tests.wallSides = &walls;
    const auto chair = objectAt(3, 4.5f, 4.5f, 0);
    slot::Entry entry;
    entry.x = 0;
    entry.y = 1; // one tile in front
    const auto target = slotTargetGoal(chair, entry, tests, nullptr);
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target[0].score, 100.0f);
    EXPECT_EQ(target[0].slot, -1);
    // Without a wall map there are no goals at all, not even for a spot in the open.
    EXPECT_TRUE(slotTargetGoal(chair, entry, SpotTests{}, nullptr).empty());

    slot::Entry bone;
    // Bit 0x20000 in both fields makes this a bone slot, whose spots come from the list of bones
    // and not from the entry's x and y.
    bone.flags = 0x20000;
    bone.int7 = 0x20000;
    // The missing first bone is skipped but still takes up index 0, so the two goals carry slots 1
    // and 2.
    const std::vector<std::optional<ModelBone>> bones{std::nullopt, ModelBone{0, 0.2f, 0, 0}, ModelBone{0, 1.0f, 0, 0}};
    auto sim = objectAt(9, 1, 1);
    std::int32_t random = 1;
    const auto goals = slotGoals(chair, bone, bones, sim, tests, &random, nullptr);
    ASSERT_EQ(goals.size(), 2u);
    EXPECT_EQ(goals[0].slot, 1);
    EXPECT_EQ(goals[0].score, 125.0f); // on the object's own tile: always the bonus
    EXPECT_EQ(goals[1].slot, 2);
    EXPECT_EQ(random, 1); // no jitter asked for
    EXPECT_TRUE(slotGoals(chair, bone, {std::nullopt}, sim, tests, &random, nullptr).empty());
}

// Describes a ring search: nearest, farthest and best distance, then the step between rings, with
// straight ahead as the sole direction.
slot::Entry ringSlot(float minD, float maxD, float best, float step) {
    slot::Entry e;
    e.flags = 0x1; // straight ahead only
    e.float1 = minD;
    e.float2 = maxD;
    e.float3 = best;
    e.float5 = step;
    e.float4 = 0;
    return e;
}

TEST(DirectionGoals, RingsAreCountedInTiles) {
    WallSideMap walls;
    SpotTests tests;
    tests.wallSides = &walls;
    std::vector<std::pair<float, float>> tested;
    // Records each spot that gets as far as this check, so the test can see which candidates were
    // tried and not just which were returned.
    tests.spotFree = [&](int, float x, float y, std::int16_t, GoalFit) {
        tested.emplace_back(x, y);
        return true;
    };
    const auto table = objectAt(3, 8.5f, 8.5f, 0);
    const auto sim = objectAt(9, -1, -1);
    std::int32_t random = 1;
    // Facing 0 looks towards lower y, so one tile ahead of 8.5 is 7.5.
    const auto one = slotDirectionGoals(table, ringSlot(1, 1, 1, 1), sim, tests, &random, nullptr);
    EXPECT_EQ(tested.size(), 1u); // lateral -1 and 1 lie outside the wedge's half width at distance 1
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].x, 8.5f);
    EXPECT_FLOAT_EQ(one[0].y, 7.5f);
    EXPECT_FLOAT_EQ(one[0].score, 100 + 10 + 25);

    tested.clear();
    slotDirectionGoals(table, ringSlot(0, 3, 1.5f, 0.25f), sim, tests, &random, nullptr);
    std::vector<float> radii;
    // Straight ahead changes y alone, so 8.5 - y is the ring's distance; spots side by side on one
    // ring share it and are merged below.
    for (const auto& [x, y] : tested) radii.push_back(8.5f - y);
    std::sort(radii.begin(), radii.end());
    radii.erase(std::unique(radii.begin(), radii.end()), radii.end());
    // The range 0 to 3 would allow many rings, yet just the best distance of 1.5 and one step of
    // 0.25 to either side are tried.
    EXPECT_EQ(radii, (std::vector<float>{1.25f, 1.5f, 1.75f}));

    // A best distance of 35 gives nothing, although it lies within the range and the spot check
    // accepts everything.
    EXPECT_TRUE(slotDirectionGoals(table, ringSlot(0, 40, 35, 1), sim, tests, &random, nullptr).empty());
    auto fallback = ringSlot(1, 1, 1, 1);
    // This flag replaces the direction bit. Eight goals come back, each scoring below 2, so they
    // rank far behind an ordinary goal such as the 135 above.
    fallback.flags = 0x100000;
    const auto weak = slotDirectionGoals(table, fallback, sim, tests, &random, nullptr);
    ASSERT_EQ(weak.size(), 8u);
    for (const auto& g : weak) EXPECT_LT(g.score, 2.0f);
}

TEST(DirectionGoals, SeatsThatFaceTheObject) {
    WallSideMap walls;
    SpotTests tests;
    tests.wallSides = &walls;
    auto chair = objectAt(5, 8.5f, 6.5f, 4); // north of the table, facing it
    chair.slotContents = {0};
    slot::Entry seatSlot;
    seatSlot.flags = 0x20000;
    seatSlot.int7 = 0x20000;
    // Seats hold a pointer to the chair, so it has to outlive the search, and the later change to
    // its slot contents is seen here without setting the callback again.
    tests.seatsAt = [&](int, int x, int y) {
        std::vector<Seat> seats;
        if (x == 8 && y == 6)
            seats.push_back({&chair, true, true, {{seatSlot, {ModelBone{0, 0, 0, 0}, ModelBone{0, 0.1f, 0, 0}}}}});
        return seats;
    };
    const auto table = objectAt(3, 8.5f, 8.5f, 0);
    const auto sim = objectAt(9, -1, -1);
    auto entry = ringSlot(1, 3, 2, 1);
    entry.int1 = 0;
    entry.int2 = 5;
    entry.int3 = 0;
    std::int32_t random = 1;
    const auto goals = slotDirectionGoals(table, entry, sim, tests, &random, nullptr);
    ASSERT_FALSE(goals.empty());
    // The goal takes its tag from int2 of the table's entry and its slot from the free seat on the
    // chair.
    EXPECT_EQ(goals[0].tag, 5);
    EXPECT_EQ(goals[0].slot, 0);

    // A nonzero id means the seat is taken. With no other goal left the result is empty, and the
    // refusal is marked in entry 0.
    chair.slotContents = {42};
    GoalFlags flags{};
    EXPECT_TRUE(slotDirectionGoals(table, entry, sim, tests, &random, &flags).empty());
    EXPECT_EQ(flags[0], 1);
}

// Classes 0 and 1 stay walkable at cost 1; a higher class, such as the object's 11, gets the
// blocked cost.
RouteArea area(RouteRect r, std::int32_t cls, std::int16_t kind, std::uint8_t floor, std::uint32_t owner = 0) {
    RouteArea a;
    a.rect = r;
    a.cost = cls > 1 ? kBlockedCost : 1.0f;
    a.blockClass = cls;
    a.kind = kind;
    a.floor = floor;
    a.owner = owner;
    return a;
}

TEST(SpotTests, FreeSpotsFloorsAndBodies) {
    RouteGrid grid(8, 8);
    grid.add(area({0, 0, 8, 8}, 0, route_kind::ground, 1));
    grid.add(area({4, 4, 5, 5}, 11, route_kind::object, 0, 7));
    grid.add(area({2, 2, 2.5f, 2.5f}, 1, route_kind::doorArea, 0, 8));
    EXPECT_FALSE(spotFreeAt(grid, 8.5f, 1, 0, nullptr, GoalFit::box));
    EXPECT_FALSE(floorAtPoint(grid, -1, 1));
    // Outside the 8 by 8 grid the cost falls back to 1, while the spot check and the floor lookup
    // above refuse such a point.
    EXPECT_EQ(leafCostAt(grid, 9, 9), 1.0f);
    EXPECT_TRUE(spotFreeAt(grid, 2.2f, 2.2f, 0, nullptr, GoalFit::box)); // door areas never block
    EXPECT_TRUE(spotFreeAt(grid, 4.5f, 4.5f, 7, nullptr, GoalFit::box)); // its own footprint
    EXPECT_FALSE(spotFreeAt(grid, 4.5f, 4.5f, 6, nullptr, GoalFit::point));
    EXPECT_FALSE(spotFreeAt(grid, 4.5f, 4.5f, 6, nullptr, GoalFit::box));
    // The object's edge is at x = 4. A body in mode 1 reaches between 0.29 and 0.35, so 3.71
    // touches it and the answer is the owner's id, 7.
    EXPECT_EQ(bodyBlocker(grid, 3.71f, 4.5f, 0, nullptr, 1), 7u); // 0.29 beside it
    EXPECT_FALSE(bodyBlocker(grid, 3.65f, 4.5f, 0, nullptr, 1));  // 0.35 away
    EXPECT_FALSE(bodyBlocker(grid, 3.5f, 4.5f, 0, nullptr, 1));   // 0.5 away
    EXPECT_FALSE(bodyBlocker(grid, 3.71f, 4.5f, 0, nullptr, 0));  // no reach in mode 0
    const IntersectionAnswer pass = [](std::uint32_t) -> std::optional<float> { return 2.0f; };
    // Added last so that the checks above run without it. A dynamic area blocks unless an
    // intersection answer is supplied that lets the walker through.
    auto dynamic = area({6, 6, 7, 7}, 5, route_kind::object, 0, 9);
    dynamic.dynamic = 1;
    grid.add(dynamic);
    EXPECT_FALSE(spotFreeAt(grid, 6.5f, 6.5f, 0, nullptr, GoalFit::point));
    EXPECT_TRUE(spotFreeAt(grid, 6.5f, 6.5f, 0, &pass, GoalFit::point));
}

} // namespace

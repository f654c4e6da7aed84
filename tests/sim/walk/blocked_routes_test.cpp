/*
 * Checks how a Sim gets around something in its way, and how the helper objects used for that are
 * cleaned up. One test asks for numbered fallback slots beside a blocker and compares their flag
 * bits as the two objects move. The other prunes a Sim's list of helper objects, first sparing
 * those its queue still targets and then sparing none.
 */
#include "sim/walk/blocked_routes.hpp"

#include "../geometry_test_support.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

ObjectType typeOf(std::uint16_t kind) { return test::typeOfKind(kind); }

void place(SimObject& o, double x, double y) {
    o.x = static_cast<std::int32_t>(x * kFixedOne);
    o.y = static_cast<std::int32_t>(y * kFixedOne);
}

TEST(BlockedRoutes, SlotsBesideABlocker) {
    SimObject sim;
    SimObject blocker;
    place(sim, 5, 5);
    place(blocker, 7, 5);
    // Exactly two tiles apart still yields a slot; 7.01 below is just too far.
    const auto entry = blockedRouteSlot(0, sim, blocker);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, 3);
    // Facing 0, the Sim on the -x side: direction 6 is nearer, so side 7.
    EXPECT_EQ(entry->flags, 0x48000u | (1u << 7));
    EXPECT_EQ(entry->int5, 2);
    place(blocker, 3, 5); // the Sim on the +x (direction 2) side
    EXPECT_EQ(blockedRouteSlot(0, sim, blocker)->flags, 0x48002u);
    place(blocker, 7.01, 5);
    EXPECT_FALSE(blockedRouteSlot(0, sim, blocker));
    blocker.x = kNoPlace;
    EXPECT_FALSE(blockedRouteSlot(0, sim, blocker));
    // Slot 1 does not depend on the blocker's place, so it exists even when the blocker is
    // unplaced.
    EXPECT_EQ(blockedRouteSlot(1, sim, blocker)->flags, 0x14A0C6u);
    EXPECT_FALSE(blockedRouteSlot(2, sim, blocker));
}

TEST(BlockedRoutes, AidObjectsNothingRefersToAreRemoved) {
    World world;
    auto* sim = world.newObject(1, typeOf(2), 0);
    auto* kept = world.newObject(1, typeOf(4), 0);
    auto* loose = world.newObject(1, typeOf(4), 0);
    QueuedInteraction queued;
    queued.target = kept->id;
    sim->queue.push_back(queued);
    // 999 names no object and must simply drop off the list.
    sim->routeAids = {kept->id, 999, loose->id};
    pruneRouteAids(world, *sim, false);
    EXPECT_EQ(sim->routeAids, std::vector<std::int16_t>{kept->id});
    EXPECT_TRUE(loose->removed);
    // With true, even an object the queue still targets is removed.
    pruneRouteAids(world, *sim, true);
    EXPECT_TRUE(sim->routeAids.empty());
    EXPECT_TRUE(kept->removed);
}

} // namespace
} // namespace ts2::sim

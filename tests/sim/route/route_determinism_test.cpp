// One lot and one pair of random states give one route, bit for bit, whatever the build.
#include "sim/route/leaf_adjacency.hpp"
#include "sim/route/route_search.hpp"

#include "formats/resource_key.hpp"

#include "../route_test_support.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace {

using namespace ts2::sim;

using ts2::test::routeArea;

// A hash of every number of the plan's points.
std::uint32_t planHash(const RoutePlan& plan) {
    // Numbers go in as their four raw bytes, so the hash depends on their order and on the byte
    // order of the machine.
    std::string bytes;
    const auto add = [&](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    add(static_cast<std::uint32_t>(plan.goal));
    // Both the raw and the smoothed points count, so a change in the search shows even if
    // smoothing would hide it.
    for (const auto& list : {plan.rawPoints, plan.points})
        for (const auto& p : list) {
            // Hashing the bits rather than the value makes a difference in the last place, or
            // between 0.0 and -0.0, visible.
            add(std::bit_cast<std::uint32_t>(p.x));
            add(std::bit_cast<std::uint32_t>(p.y));
            add(std::bit_cast<std::uint32_t>(p.cost));
            add(static_cast<std::uint32_t>(p.kind));
            add(static_cast<std::uint32_t>(p.level));
        }
    return ts2::dbpf::crc32(bytes);
}

TEST(RouteDeterminism, OneLotOneRouteInEveryBuild) {
    RouteGrid grid(32, 32);
    grid.add(routeArea({0, 0, 32, 32}, 1, 0, route_kind::ground, 1, 0));
    // The wall ends at x = 26, so the way to the upper half leads through the gap from 26 to 32.
    grid.add(routeArea({0, 15.925f, 26, 16.075f}, kBlockedCost, 15, route_kind::wall, 0, 1));
    grid.add(routeArea({10, 3, 11.5f, 9}, kBlockedCost, 11, route_kind::object, 0, 2));
    grid.add(routeArea({18, 20, 30, 22}, 4.0f, 0, route_kind::ground, 1, 0));
    grid.add(routeArea({5, 22, 6, 23}, 7.5f, 1, route_kind::occupant, 0, 3));
    const auto adjacency = makeLeafAdjacency(grid);
    const RouteStart start{2.25f, 2.75f, 0};
    RouteGoal goals[3];
    goals[0].x = 4.5f, goals[0].y = 28.5f, goals[0].score = 100;
    goals[1].x = 28.5f, goals[1].y = 28.5f, goals[1].score = 110;
    goals[2].x = 28.5f, goals[2].y = 3.5f, goals[2].score = 90;
    // The unsigned product wraps to 1401181143, which fits the signed state.
    std::int32_t noise = 1, random = static_cast<std::int32_t>(7u * 2654435761u);
    const auto plan =
        planRouteOnLevel(grid, adjacency, std::span(&start, 1), goals, 20.5f, 20.2f, {}, &noise, &random, nullptr);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->goal, 1);
    EXPECT_EQ(plan->points.size(), 101u);
    // The final states pin the number of draws as well, since one draw more or less would leave
    // other values.
    EXPECT_EQ(noise, -109300431);
    EXPECT_EQ(random, 636645511);
    EXPECT_EQ(planHash(*plan), 3946015324u);
}

} // namespace

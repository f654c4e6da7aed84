// The lot simulation's route hooks see its own records and answer through the World.

#include "sim/lot_simulation.hpp"

#include "../small_install.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

TEST(LotRouteWiring, HooksShareTheSimulationsRecords) {
    test::SmallInstall install;
    LotSimulation s(install.install, install.lot, nullptr, 1, std::int16_t{5}, nullptr);
    s.connectRouteHooks();
    EXPECT_EQ(s.routeHooks.loadModelNames, &s.loadModelNames);
    EXPECT_EQ(s.routeHooks.routeDraws, &s.routeDraws);
    EXPECT_EQ(s.routeHooks.placementGrids, s.placementGrids ? &*s.placementGrids : nullptr);
    EXPECT_EQ(s.routeHooks.routeWorld(), nullptr); // no route sources yet
    EXPECT_FALSE(s.world.slotRoute);

    s.routeHooks.setRouteSources(RouteSources{{}, {}, [](const std::string&) { return nullptr; }});
    ASSERT_TRUE(s.world.slotRoute);
    const auto* definition = s.codeSource.definition(test::kLampGuid);
    ASSERT_NE(definition, nullptr);
    SimObject& lamp = *s.world.newObject(definition->group, definition->type, 0);
    // Draws count the slot requests of the simulation itself.
    s.world.slotRoute(lamp, lamp, slot::Entry{}, {});
    EXPECT_EQ(s.routeDraws[1], s.routeHooks.routeWorld() ? 1 : 0);
}

} // namespace
} // namespace ts2::sim

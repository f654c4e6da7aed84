// The lot the scripted build road saved, read again beside the lot as it was: the test that
// child-process road calls (ORVANE_BUILD_ROAD_INSTALL, ORVANE_BUILD_ROAD_BEFORE and
// ORVANE_BUILD_ROAD_AFTER name the install and the two lots; ORVANE_BUILD_ROAD_PIECES and
// ORVANE_BUILD_ROAD_FUNDS the wall pieces the build added and the funds left); skipped without
// them.

#include "content/lot_reader.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The pieces of every wall graph the lot keeps (walls, fences and arches alike).
std::size_t piecesOf(const ts2::content::Lot& lot) {
    std::size_t n = 0;
    for (const auto& [key, graph] : lot.wallGraphs) n += graph.walls.size();
    return n;
}

TEST(BuildRoadSaved, TheSavedLotKeepsWhatTheStepsBuiltAndPaidFor) {
    const char* install = std::getenv("ORVANE_BUILD_ROAD_INSTALL");
    const char* before = std::getenv("ORVANE_BUILD_ROAD_BEFORE");
    const char* after = std::getenv("ORVANE_BUILD_ROAD_AFTER");
    const char* pieces = std::getenv("ORVANE_BUILD_ROAD_PIECES");
    const char* funds = std::getenv("ORVANE_BUILD_ROAD_FUNDS");
    if (!install || !before || !after || !pieces || !funds) GTEST_SKIP() << "no saved lot named";
    const ts2::content::Lot old = ts2::content::readLot(before);
    const ts2::content::Lot built = ts2::content::readLot(after);
    EXPECT_EQ(piecesOf(built) - piecesOf(old), std::stoul(pieces));
    ts2::sim::LotSimulation simulation(install, after, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    EXPECT_EQ(ts2::sim::familyFunds(simulation.vm.globals), std::stol(funds));
}

} // namespace

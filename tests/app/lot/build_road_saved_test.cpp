// The lot the scripted build road saved, read again beside the lot as it was: the test that
// child-process road calls (ORVANE_BUILD_ROAD_INSTALL, ORVANE_BUILD_ROAD_BEFORE and
// ORVANE_BUILD_ROAD_AFTER name the install and the two lots; ORVANE_BUILD_ROAD_WALLS,
// ORVANE_BUILD_ROAD_ROOMS, ORVANE_BUILD_ROAD_PAINTED (the covering's name and its sides) and
// ORVANE_BUILD_ROAD_FUNDS what the build added and the funds left); skipped without them.

#include "content/lot_reader.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

std::size_t wallsOf(const ts2::content::Lot& lot) { return lot.wallGraph ? lot.wallGraph->walls.size() : 0; }

// The rooms the walls bound: every room number on either side of a wall.
std::size_t roomsOf(const ts2::content::Lot& lot) {
    std::set<std::int32_t> rooms;
    if (lot.wallGraph)
        for (const auto& wall : lot.wallGraph->walls)
            for (const std::int32_t room : {wall.valueA, wall.valueB})
                if (room > 0) rooms.insert(room);
    return rooms.size();
}

// The wall sides that carry the covering of that name.
std::size_t sidesPainted(const ts2::content::Lot& lot, const std::string& covering) {
    std::size_t n = 0;
    const auto named = [&](std::uint16_t pattern) {
        const auto it = lot.wallPatternMap.find(pattern);
        return it != lot.wallPatternMap.end() && it->second.name == covering;
    };
    for (const auto& entry : lot.wallLayer)
        n += (named(entry.frontPattern) ? 1 : 0) + (named(entry.backPattern) ? 1 : 0);
    return n;
}

TEST(BuildRoadSaved, TheSavedLotKeepsWhatTheStepsBuiltAndPaidFor) {
    const char* install = std::getenv("ORVANE_BUILD_ROAD_INSTALL");
    const char* before = std::getenv("ORVANE_BUILD_ROAD_BEFORE");
    const char* after = std::getenv("ORVANE_BUILD_ROAD_AFTER");
    const char* walls = std::getenv("ORVANE_BUILD_ROAD_WALLS");
    const char* rooms = std::getenv("ORVANE_BUILD_ROAD_ROOMS");
    const char* painted = std::getenv("ORVANE_BUILD_ROAD_PAINTED");
    const char* funds = std::getenv("ORVANE_BUILD_ROAD_FUNDS");
    if (!install || !before || !after || !walls || !rooms || !painted || !funds) GTEST_SKIP() << "no saved lot named";
    const ts2::content::Lot old = ts2::content::readLot(before);
    const ts2::content::Lot built = ts2::content::readLot(after);
    EXPECT_EQ(wallsOf(built) - wallsOf(old), std::stoul(walls));
    EXPECT_EQ(roomsOf(built) - roomsOf(old), std::stoul(rooms));
    const std::string paint = painted;
    const auto space = paint.find(' ');
    ASSERT_NE(space, std::string::npos);
    const std::string covering = paint.substr(0, space);
    EXPECT_EQ(sidesPainted(old, covering), 0u);
    EXPECT_EQ(sidesPainted(built, covering), std::stoul(paint.substr(space + 1)));
    ts2::sim::LotSimulation simulation(install, after, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    EXPECT_EQ(ts2::sim::familyFunds(simulation.vm.globals), std::stol(funds));
}

} // namespace

// The lot a scripted road of the pie menu or the phone book saved, loaded again: the test those
// child-process runs call (ORVANE_ROAD_INSTALL, ORVANE_ROAD_LOT and ORVANE_ROAD_CHECK name the
// install, the saved lot and what to check); skipped without them.

#include "sim/lot_simulation.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(RoadSaved, TheSavedLotKeepsWhatTheRoadChose) {
    const char* install = std::getenv("ORVANE_ROAD_INSTALL");
    const char* lot = std::getenv("ORVANE_ROAD_LOT");
    const char* check = std::getenv("ORVANE_ROAD_CHECK");
    if (!install || !lot || !check) GTEST_SKIP() << "no saved lot named";
    ts2::sim::LotSimulation simulation(install, lot, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    const std::string what = check;
    // "queued SIM NAME": that Sim's queue ends with the chosen entry, on the chair (object 1).
    if (what.rfind("queued ", 0) == 0) {
        const auto space = what.find(' ', 7);
        ASSERT_NE(space, std::string::npos);
        const auto sim = static_cast<std::int16_t>(std::stoi(what.substr(7, space - 7)));
        const auto* actor = simulation.world.object(sim);
        ASSERT_NE(actor, nullptr);
        ASSERT_FALSE(actor->queue.empty());
        EXPECT_EQ(actor->queue.back().name, what.substr(space + 1));
        EXPECT_EQ(actor->queue.back().target, 1);
    } else if (what.rfind("called ", 0) == 0) {
        // "called PHONE SIM": the phone's first object array and its tree's second parameter hold the
        // Sim the phone book called.
        const auto space = what.find(' ', 7);
        ASSERT_NE(space, std::string::npos);
        const auto phone = static_cast<std::int16_t>(std::stoi(what.substr(7, space - 7)));
        const auto sim = static_cast<std::int16_t>(std::stoi(what.substr(space + 1)));
        const auto* object = simulation.world.object(phone);
        ASSERT_NE(object, nullptr);
        ASSERT_FALSE(object->objectArrays.empty());
        EXPECT_EQ(object->objectArrays[0], std::vector<std::int16_t>{sim});
        ASSERT_FALSE(object->thread.frames.empty());
        ASSERT_GE(object->thread.frames.front().params.size(), 2u);
        EXPECT_EQ(object->thread.frames.front().params[1], sim);
    } else {
        FAIL() << "nothing to check for " << what;
    }
}

} // namespace

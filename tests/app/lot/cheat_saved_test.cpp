// The lot a cheat console run saved, loaded again: the test the console's child-process run calls
// (ORVANE_CHEAT_INSTALL, ORVANE_CHEAT_LOT and ORVANE_CHEAT_CHECK name the install, the saved lot
// and what to check); skipped without them.

#include "sim/lot_simulation.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(CheatSaved, TheSavedLotKeepsWhatTheCommandDid) {
    const char* install = std::getenv("ORVANE_CHEAT_INSTALL");
    const char* lot = std::getenv("ORVANE_CHEAT_LOT");
    const char* check = std::getenv("ORVANE_CHEAT_CHECK");
    if (!install || !lot || !check) GTEST_SKIP() << "no saved lot named";
    ts2::sim::LotSimulation simulation(install, lot, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    const std::string what = check;
    if (what == "maxMotives") {
        int persons = 0;
        for (const auto& [id, object] : simulation.world.objects) {
            if (!object || object->removed || !object->isPerson()) continue;
            ++persons;
            for (std::size_t m = 0; m < 16; ++m) {
                if (m == 2 || (m >= 10 && m <= 13)) continue;
                EXPECT_EQ(object->motives[m], 100.0f) << "Sim " << id << " motive " << m;
            }
        }
        EXPECT_GT(persons, 0);
    } else if (what == "setHour 18") {
        const auto& g = simulation.vm.globals;
        EXPECT_EQ(g[0], 18);
        EXPECT_EQ(g[5], 0);
        EXPECT_EQ(g[29], 30);
        EXPECT_EQ(g[4], 1) << "the day period of hour 18";
    } else {
        FAIL() << "nothing to check for " << what;
    }
}

} // namespace

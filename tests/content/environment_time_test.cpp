/*
 * Checks how the name of a lighting environment is picked from the period, season, weather and
 * vacation, and how such a name gives a time of day and a sky cube. Helpers build the two inputs,
 * a context of conditions and a lighting whose states are empty entries known only by name. Which
 * name comes out depends on the states present, so each test first chooses its set of states.
 */
#include "content/environment_time.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

using ts2::content::EnvironmentContext;
using ts2::content::environmentName;
using ts2::content::environmentTimeOfDay;
using ts2::content::Lighting;
using ts2::content::seasonEnvironment;
using ts2::content::skyCubeName;

namespace {

EnvironmentContext context(std::optional<int> season, bool overcast = false, bool vacation = false, int destination = 0,
                           bool skipNoPortals = false) {
    EnvironmentContext c;
    c.season = season;
    c.overcast = overcast;
    c.vacation = vacation;
    c.destination = destination;
    c.skipNoPortals = skipNoPortals;
    return c;
}

Lighting withStates(std::initializer_list<const char*> names) {
    Lighting l;
    for (const char* name : names) l.states[name] = {};
    return l;
}

} // namespace

// The times are 0 morning, 1 day, 2 evening and 3 night, with case ignored. A name without one of
// the known words, such as "dusk" or a bare "NoPortals", counts as day, while "demonight" is night
// because the word may sit inside a longer name.
TEST(EnvironmentTime, TimeOfDayByName) {
    const struct {
        const char* name;
        int time;
    } cases[] = {{"NIGHT", 3},
                 {"nightNoPortals", 3},
                 {"NoPortals", 1},
                 {"morningnoportals", 0},
                 {"Evening", 2},
                 {"dusk", 1},
                 {"neighborhoodNight", 3},
                 {"vacationNightNoPortals", 3},
                 {"demonight", 3},
                 {"day", 1}};
    for (const auto& c : cases) EXPECT_EQ(environmentTimeOfDay(c.name), c.time) << c.name;
}

// Time 0, the morning, shares the night cube with time 3; a value outside the four times, such as
// 7, gets the day cube.
TEST(EnvironmentTime, SkyCubes) {
    EXPECT_EQ(skyCubeName(0), "skymap-generic-night-envcube");
    EXPECT_EQ(skyCubeName(3), "skymap-generic-night-envcube");
    EXPECT_EQ(skyCubeName(1), "skymap-generic-day-highres-envcube");
    EXPECT_EQ(skyCubeName(2), "skymap-generic-day-highres-envcube");
    EXPECT_EQ(skyCubeName(7), "skymap-generic-day-highres-envcube");
}

TEST(EnvironmentTime, StateLookupFallsBackToAnyCase) {
    Lighting l = withStates({"DAY", "Day", "day", "Night"});
    std::string found;
    // Comparing addresses proves which entry was found, since the states are equally empty.
    EXPECT_EQ(l.stateOf("Day", &found), &l.states.at("Day"));
    EXPECT_EQ(found, "Day");
    // No exact match: the first in name order ("DAY" sorts before "Day" and "day").
    EXPECT_EQ(l.stateOf("dAy", &found), &l.states.at("DAY"));
    EXPECT_EQ(found, "DAY");
    EXPECT_EQ(l.stateOf("NIGHT", &found), &l.states.at("Night"));
    EXPECT_EQ(found, "Night");
    // A failed lookup must leave the caller's string untouched, so it is given a known value
    // first.
    found = "kept";
    EXPECT_EQ(l.stateOf("dusk", &found), nullptr);
    EXPECT_EQ(found, "kept");
}

// A known season outranks the vacation destination: season 2 with destination 5 gives "autumn",
// not "spring". Overcast counts only when a season is set, and a season without a state of its own
// falls back to "day".
TEST(EnvironmentTime, SeasonEnvironment) {
    const Lighting l = withStates({"day", "Spring", "autumn", "overcast"});
    const struct {
        EnvironmentContext context;
        const char* name;
    } cases[] = {
        {{}, "day"},
        {context(0), "spring"}, // as chosen, not as stored
        {context(2), "autumn"},
        {context(3), "day"}, // no winter state
        {context(1), "day"},
        {context(3, true), "overcast"},
        {context({}, true), "day"},
        {context({}, false, true, 5), "spring"},
        {context({}, false, true, 6), "autumn"},
        {context({}, false, true, 2), "day"},
        {context(2, false, true, 5), "autumn"},
    };
    for (const auto& c : cases) EXPECT_EQ(seasonEnvironment(l, c.context), c.name) << c.name;
}

// Periods are numbered differently from times of day: 0 is day, 1 evening, 2 night and 3 morning,
// and 9 is treated as day. A vacation turns periods 1 to 3 into "vacationNight".
TEST(EnvironmentTime, EnvironmentNameByPeriod) {
    Lighting l = withStates({"day", "Evening", "morning", "night", "nightNoPortals", "spring", "vacationNight"});
    const EnvironmentContext plain{};
    const EnvironmentContext skip = context({}, false, false, 0, true);
    const EnvironmentContext vacation = context({}, false, true, 5, true);
    const struct {
        int period;
        const EnvironmentContext* context;
        const char* name;
    } on[] = {{0, &plain, "day"},
              {1, &plain, "Evening"},
              {2, &plain, "nightNoPortals"},
              {2, &skip, "night"},
              {3, &skip, "morning"},
              {9, &skip, "day"},
              {0, &vacation, "spring"},
              {1, &vacation, "vacationNight"},
              {2, &vacation, "vacationNight"},
              {3, &vacation, "vacationNight"}};
    for (const auto& c : on) EXPECT_EQ(environmentName(l, c.period, *c.context), c.name) << c.period;

    // Switching this variable off folds morning into night and evening into day. "FALSE" and "0"
    // switch it off, but "0.0" does not, so the value isn't compared as a number.
    l.variables["morningEvening"] = "FALSE";
    EXPECT_EQ(environmentName(l, 3, skip), "night");
    EXPECT_EQ(environmentName(l, 1, skip), "day");
    EXPECT_EQ(environmentName(l, 1, vacation), "spring"); // the season, without the vacation night
    l.variables["morningEvening"] = "0";
    EXPECT_EQ(environmentName(l, 3, skip), "night");
    l.variables["morningEvening"] = "0.0";
    EXPECT_EQ(environmentName(l, 3, skip), "morning");

    // Night has no fallback to "day": without a night state the name is empty.
    const Lighting noNight = withStates({"day"});
    EXPECT_EQ(environmentName(noNight, 2, plain), "");
}

/*
 * Checks the clock, funds and household selection that live in an array of 256 signed 16-bit
 * globals. The clock tests build such an array from a date and time, advance it or format it, and
 * read single globals back. The later tests add a World, whose persons supply the household list
 * and the interaction queue.
 */
#include "sim/sim_clock.hpp"

#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <array>

namespace ts2::sim {
namespace {

using GlobalArray = std::array<std::int16_t, 256>;

// Globals not named here stay 0. The weekday is stored as given and need not fit the date.
GlobalArray at(int year, int month, int day, int hour, int minute, int part, int weekdayValue) {
    GlobalArray g{};
    g[global::year] = static_cast<std::int16_t>(year);
    g[global::month] = static_cast<std::int16_t>(month);
    g[global::day] = static_cast<std::int16_t>(day);
    g[global::hour] = static_cast<std::int16_t>(hour);
    g[global::minute] = static_cast<std::int16_t>(minute);
    g[global::minutePart] = static_cast<std::int16_t>(part);
    g[global::weekday] = static_cast<std::int16_t>(weekdayValue);
    return g;
}

TEST(SimClock, MidnightTurnsTheDayAndTheYear) {
    auto g = at(2024, 12, 31, 23, 59, 58, 6);
    // One step adds 2 to the minute part, so 58 reaches 60 and the carry runs through every field
    // up to the year.
    advanceClock(g);
    EXPECT_EQ(g[global::hour], 0);
    EXPECT_EQ(g[global::minute], 0);
    EXPECT_EQ(g[global::minutePart], 0);
    EXPECT_EQ(g[global::weekday], 0);
    EXPECT_EQ(g[global::day], 1);
    EXPECT_EQ(g[global::month], 1);
    EXPECT_EQ(g[global::year], 2025);
    EXPECT_EQ(g[global::dayPeriod], 2);
    auto minute = at(2024, 1, 1, 6, 0, 0, 0);
    // 30 steps of 2 make 60 parts, which is one minute.
    for (int i = 0; i < 30; ++i) advanceClock(minute);
    EXPECT_EQ(minute[global::minute], 1);
    EXPECT_EQ(minute[global::dayPeriod], 3);
}

TEST(SimClock, LeapYearsAndWeekdays) {
    EXPECT_EQ(daysInMonth(2, 2000), 29);
    EXPECT_EQ(daysInMonth(2, 2024), 29);
    // Century years are leap years only when divisible by 400, so 2000 has the extra day and 1900
    // and 2100 do not.
    EXPECT_EQ(daysInMonth(2, 1900), 28);
    EXPECT_EQ(daysInMonth(2, 2100), 28);
    EXPECT_EQ(daysInMonth(13, 2000), 31);
    const auto g = at(2024, 12, 18, 0, 0, 0, 9); // a Wednesday, found from the date
    // 9 is no valid weekday, so the date decides; counting starts with Monday as 0.
    EXPECT_EQ(weekday(g), 2);
    EXPECT_EQ(weekday(at(1900, 1, 1, 0, 0, 0, -1)), 0);
}

TEST(SimClock, DayTimeText) {
    // The stored weekday 2 is printed, although this date was a Monday. Hour 0 shows as 12 am.
    EXPECT_EQ(dayTimeText(at(2024, 1, 1, 0, 5, 0, 2)), "Wed 12:05 am");
    EXPECT_EQ(dayTimeText(at(2024, 1, 1, 12, 30, 0, 6)), "Sun 12:30 pm");
    EXPECT_EQ(dayTimeText(std::span<const std::int16_t>()), "");
}

TEST(SimClock, DayPeriods) {
    const std::pair<int, int> periods[] = {{0, 2}, {5, 2}, {6, 3}, {7, 0}, {17, 0}, {18, 1}, {19, 2}, {23, 2}};
    for (const auto& [hour, period] : periods) EXPECT_EQ(dayPeriodOfHour(hour), period) << hour;
}

TEST(SimClock, FundsAreClamped) {
    GlobalArray g{};
    setFamilyFunds(g, -5);
    EXPECT_EQ(g[global::fundsLow], 0);
    EXPECT_EQ(g[global::fundsHigh], 0);
    setFamilyFunds(g, 400000000);
    // Funds are split in decimal: 32767 * 10000 + 9999 = 327679999 is the most that fits when the
    // high part is a signed 16-bit value. Product flags below are split at bit 16 instead.
    EXPECT_EQ(g[global::fundsLow], 9999);
    EXPECT_EQ(g[global::fundsHigh], 32767);
    EXPECT_EQ(familyFunds(g), 327679999);
    setProductFlags(g, 0x00030005);
    EXPECT_EQ(g[global::productsLow], 5);
    EXPECT_EQ(g[global::productsHigh], 3);
}

ObjectType person() {
    ObjectType type;
    type.words.assign(20, 0);
    type.words[9] = 2;
    return type;
}

TEST(SimClock, UnselectableSimIsReplacedByTheNextWrapping) {
    World world;
    // Ids 1, 2, 3 give the names b, c, d, so name order and id order agree while ranks are equal.
    const auto name = [](const SimObject& o) { return std::string(1, static_cast<char>('a' + o.id)); };
    std::vector<SimObject*> sims;
    for (int i = 0; i < 3; ++i) {
        auto* sim = world.newObject(0, person(), 0);
        sim->personData()[158] = 1;
        sims.push_back(sim);
    }
    EXPECT_EQ(householdList(world, name), (std::vector<std::int16_t>{1, 2, 3}));
    sims[0]->personData()[58] = 1; // greater rank comes first
    EXPECT_EQ(householdList(world, name), (std::vector<std::int16_t>{1, 2, 3}));
    sims[2]->personData()[58] = 2;
    EXPECT_EQ(householdList(world, name), (std::vector<std::int16_t>{3, 1, 2}));
    GlobalArray g{};
    g[global::selectedSim] = 2;
    // Bit 1 keeps the sim in the household list, and adding bit 2 makes it unselectable.
    sims[1]->personData()[158] = 1 | 2;
    nextSelectableSim(world, name, g);
    EXPECT_EQ(g[global::selectedSim], 3); // wraps from the end of 3, 1, 2
    for (auto* sim : sims) sim->personData()[158] = 3;
    // With all three unselectable the search ends with 0, meaning no sim.
    nextSelectableSim(world, name, g);
    EXPECT_EQ(g[global::selectedSim], 0);
}

TEST(SimClock, ShowableIcons) {
    World world;
    auto* sim = world.newObject(0, person(), 0);
    auto* chair = world.newObject(0, person(), 0);
    GlobalArray g{};
    g[global::selectedSim] = sim->id;
    QueuedInteraction byObject;
    byObject.target = chair->id;
    // Both entries have the same target, so iconWasNegative alone makes the difference.
    QueuedInteraction none;
    none.iconWasNegative = 1;
    none.target = chair->id;
    sim->queue = {byObject, none};
    markShowableIcons(world, g);
    EXPECT_EQ(sim->queue[0].showable, 1);
    EXPECT_EQ(sim->queue[1].showable, 0);
    EXPECT_TRUE(iconShowable(world, 0, 5));
    EXPECT_FALSE(iconShowable(world, 0, -1));
}

} // namespace
} // namespace ts2::sim

#pragma once
// The lot's time, date, household funds, installed products and selected Sim as the
// simulator globals hold them, and the tick's bookkeeping of selectable Sims.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ts2::sim {

class World;
struct SimObject;

using Globals = std::span<std::int16_t>;
using ConstGlobals = std::span<const std::int16_t>;

namespace global {
inline constexpr std::size_t hour = 0;
inline constexpr std::size_t day = 1;
inline constexpr std::size_t selectedSim = 3;
inline constexpr std::size_t dayPeriod = 4;
inline constexpr std::size_t minute = 5;
inline constexpr std::size_t minutePart = 6;
inline constexpr std::size_t month = 7;
inline constexpr std::size_t year = 8;
inline constexpr std::size_t fundsLow = 13;
inline constexpr std::size_t fundsHigh = 14;
inline constexpr std::size_t productsLow = 20;
inline constexpr std::size_t weekday = 34;
inline constexpr std::size_t productsHigh = 58;
} // namespace global

// One tick of the clock: 2 parts of a minute, 60 parts a minute.
void advanceClock(Globals globals);
int daysInMonth(int month, int year);
// 0 Monday .. 6 Sunday.
int weekday(ConstGlobals globals);
// "Wed 12:05 am"; empty with 8 globals or fewer.
std::string dayTimeText(ConstGlobals globals);
std::int16_t dayPeriodOfHour(int hour);
void updateDayPeriod(Globals globals);
std::int32_t familyFunds(ConstGlobals globals);
void setFamilyFunds(Globals globals, std::int64_t value);
void setProductFlags(Globals globals, std::uint32_t flags);

bool isPlayable(const SimObject& object);
bool isUnselectable(const SimObject& object);

// The name a Sim is sorted by: its definition's catalog text.
using CatalogNameOf = std::function<std::string(const SimObject&)>;
// The playable Sims of the lot in the household panel's order.
std::vector<std::int16_t> householdList(const World& world, const CatalogNameOf& nameOf);
// Keeps global 3 on a selectable Sim: the next one after it in the household list, or 0.
void nextSelectableSim(const World& world, const CatalogNameOf& nameOf, Globals globals);
// Marks the selected Sim's interactions whose icon can be shown.
void markShowableIcons(World& world, ConstGlobals globals);
bool iconShowable(const World& world, std::int16_t iconObject, std::int32_t iconNumber);

} // namespace ts2::sim

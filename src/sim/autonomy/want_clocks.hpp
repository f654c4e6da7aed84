#pragma once
// A Sim's want clock with its want history, and the note of what filled a want slot.

#include "formats/wants_and_fears.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace ts2::sim {

struct WantClock {
    std::int32_t clock = 0;
    std::int32_t lastCounter = 0;                             // the World's want counter when `clock` was last advanced
    std::map<std::uint32_t, std::vector<swaf::Want>> history; // want id -> records, oldest first
};

// The tree and depth of the candidate that filled a want slot.
struct SlotNote {
    std::int32_t treeId = 0;
    std::int32_t depth = 0;
};

// The start event every want clock's history begins with.
inline constexpr std::uint32_t kWantStartEvent = 0xAD9ACD9A;

// A clock's time for a time stamp: at least one unit later than the last.
std::int32_t stampWantClock(WantClock& clock, std::int32_t counter);
// A clock's time for reading: never earlier than before.
std::int32_t readWantClock(WantClock& clock, std::int32_t counter);

// The want tuning's age group of an age (person data 58).
int wantAgeGroup(std::int16_t age);
// The highest level 1..5 whose threshold the value reaches; 0 when none.
int wantLevelIndex(const std::array<std::int32_t, 7>& row, std::int32_t value);
// The value as a percentage -100..100 over the level thresholds.
int wantLevelPercent(const std::array<std::int32_t, 7>& row, std::int32_t value);

} // namespace ts2::sim

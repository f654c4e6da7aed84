/*
 * Keeps a want clock and history per Sim and the queue of Sims whose wants need refilling. The
 * clocks advance by how far the World's want counter has moved since they were last touched, and
 * wantClockOf builds one on first use from the saved neighborhood. History records and the refill
 * in want_refill.cpp take their times from these clocks. The functions at the end turn ages and
 * scores into tuning groups and levels.
 */
#include "sim/autonomy/want_clocks.hpp"

#include "diagnostics/log.hpp"
#include "sim/autonomy/want_refill.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {

namespace {

constexpr std::size_t kMostHistory = 20000;

std::size_t historySize(const WantClock& clock) {
    std::size_t total = 0;
    for (const auto& [id, list] : clock.history) total += list.size();
    return total;
}

} // namespace

// A clock of 50 last touched at counter 10 becomes 51 at counter 10 and 54 at counter 14.
std::int32_t stampWantClock(WantClock& clock, std::int32_t counter) {
    clock.clock += std::max<std::int32_t>(counter - clock.lastCounter, 1);
    clock.lastCounter = counter;
    return clock.clock;
}

// A counter that went back adds nothing, but lastCounter still follows it.
std::int32_t readWantClock(WantClock& clock, std::int32_t counter) {
    clock.clock += std::max<std::int32_t>(counter - clock.lastCounter, 0);
    clock.lastCounter = counter;
    return clock.clock;
}

// Creates the clock if needed, so a call can change wantClocks and add a start event.
WantClock& World::wantClockOf(std::int16_t id) {
    if (const auto found = wantClocks.find(id); found != wantClocks.end()) return found->second;
    WantClock clock;
    if (savedNeighborhood) {
        if (const auto saved = savedNeighborhood->wantHistory.find(id); saved != savedNeighborhood->wantHistory.end()) {
            clock.clock = saved->second.value;
            for (const auto& [wantId, list] : saved->second.lists) {
                // A want without a definition keeps an empty list; its saved records are not
                // copied.
                auto& copy = clock.history[static_cast<std::uint32_t>(wantId)];
                if (wantDefinitions && wantDefinitions->definitions.contains(static_cast<std::uint32_t>(wantId)))
                    copy = list;
            }
        }
    }
    // Must come before the stamp below, or the whole counter would be added to the saved clock.
    clock.lastCounter = wantCounter;
    const auto& starts = clock.history[kWantStartEvent];
    const bool started =
        std::any_of(starts.begin(), starts.end(), [](const swaf::Want& w) { return !(w.flag & 0x10); });
    if (!started) {
        swaf::Want start;
        start.version = 10;
        start.simId = static_cast<std::uint16_t>(id);
        start.wantId = kWantStartEvent;
        // With the counter just synchronised the stamp is clock + 1, so a Sim without saved
        // history starts at 1.
        start.numbers = {static_cast<std::uint32_t>(stampWantClock(clock, wantCounter)), 0, 0};
        clock.history[kWantStartEvent].push_back(std::move(start));
    }
    return wantClocks.emplace(id, std::move(clock)).first->second;
}

// A record with a stamp of its own keeps it and pulls the clock forward if it is later; a missing
// or zero stamp is replaced by a new one.
void World::addWantHistory(std::int16_t id, swaf::Want record) {
    WantClock& clock = wantClockOf(id);
    if (record.numbers.empty()) record.numbers.push_back(0);
    const auto stamp = static_cast<std::int32_t>(record.numbers[0]);
    if (stamp != 0) clock.clock = std::max(clock.clock, stamp);
    else record.numbers[0] = static_cast<std::uint32_t>(stampWantClock(clock, wantCounter));
    auto& list = clock.history[record.wantId];
    // The limit counts the records of all wants, but the one dropped comes from this want's list.
    // An empty list drops nothing, so the total can still grow.
    if (historySize(clock) >= kMostHistory && !list.empty()) {
        log::warnOnce("wants: a Sim's history is past its limit and drops its oldest records", "src/sim/want_clocks",
                      __LINE__);
        list.erase(list.begin());
    }
    list.push_back(std::move(record));
}

// The lowest level wins: 3 followed by 1 leaves 1. A Sim already waiting gets no new snapshot, and
// the unsigned cast keeps negative levels from taking one.
void World::noteWantChange(std::int16_t id, std::int32_t level) {
    if (id == 0) return;
    const auto found = pendingRefills.find(id);
    if (found != pendingRefills.end()) {
        found->second = std::min(found->second, level);
        return;
    }
    pendingRefills.emplace(id, level);
    if (static_cast<std::uint32_t>(level) <= 1) wantSnapshots[id] = {wantsOf(id), fearsOf(id)};
}

// The snapshot is taken before the live records lose their time stamps, so it still holds them.
void World::snapshotWants(std::int16_t id) {
    auto& wants = wantsOf(id);
    auto& fears = fearsOf(id);
    wantSnapshots[id] = {wants, fears};
    for (auto* list : {&wants, &fears})
        for (auto& record : *list)
            if (!record.numbers.empty()) record.numbers[0] = 0;
}

bool World::refillPending(std::int16_t id) const {
    if (pendingRefills.contains(id)) return true;
    // At stage 3 the slots are filled and the work merely waits to be released.
    return runningRefill && runningRefill->sim == id && runningRefill->stage < 3;
}

void World::forgetSlot(std::int16_t id, std::uint64_t slot, bool isFear) {
    const auto notes = slotNotes.find(id);
    // Fear slots are keyed from 1000 up, as in Refill::place.
    if (notes != slotNotes.end()) notes->second.erase(isFear ? slot + 1000 : slot);
}

int wantAgeGroup(std::int16_t age) {
    if (age <= 1) return 13;
    if (age == 2) return 2;
    if (age <= 15) return 1;
    if (age <= 18) return 3;
    if (age <= 50) return 0;
    return 4;
}

// Searches from the top, so the thresholds must ascend; entries 0 and 6 are not tested.
int wantLevelIndex(const std::array<std::int32_t, 7>& row, std::int32_t value) {
    for (int i = 5; i >= 1; --i)
        if (value >= row[static_cast<std::size_t>(i)]) return i;
    return 0;
}

int wantLevelPercent(const std::array<std::int32_t, 7>& row, std::int32_t value) {
    // The bounds are the signed 16-bit range times ten.
    value = std::clamp(value, -327680, 327670);
    const int i = wantLevelIndex(row, value);
    const auto low = row[static_cast<std::size_t>(i)];
    const auto high = row[static_cast<std::size_t>(i + 1)];
    float f = 0;
    // Value 50 between thresholds 0 and 100 at index 2 lies halfway from 0 to 25, which rounds to
    // 13. Equal thresholds give the lower point.
    if (high != low) f = std::clamp(static_cast<float>(value - low) / static_cast<float>(high - low), 0.0f, 1.0f);
    static constexpr float kPoints[7] = {-100, -50, 0, 25, 50, 75, 100};
    const long percent = std::lroundf((kPoints[i + 1] - kPoints[i]) * f + kPoints[i]);
    return static_cast<int>(std::clamp(percent, -100L, 100L));
}

} // namespace ts2::sim

/*
 * Checks the want records that World keeps for each Sim: the clock and history, the requests for a
 * refill, the snapshots of current wants, and the level arithmetic. A clock is built from the
 * saved neighborhood the first time it is asked for, so the saved data and definitions are set
 * before wantClockOf is called. Later records move that clock on, and tests hold a reference to it
 * to watch it change.
 */
#include "sim/autonomy/want_clocks.hpp"

#include "../geometry_test_support.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

// The stamp goes into the first number. Left at 0, it is filled in from the Sim's clock when the
// want enters a history.
swaf::Want want(std::uint32_t id, std::uint32_t stamp = 0, std::uint8_t flag = 0) {
    swaf::Want w;
    w.wantId = id;
    w.numbers = {stamp, 0, 0};
    w.flag = flag;
    return w;
}

TEST(WantClocks, AClockStartsWithTheStartEventOnce) {
    World world;
    auto saved = std::make_shared<SavedNeighborhood>();
    saved->wantHistory[4].value = 100;
    saved->wantHistory[4].lists[7] = {want(7, 50)};
    saved->wantHistory[4].lists[9] = {want(9, 60)};
    saved->wantHistory[5].lists[static_cast<std::int32_t>(kWantStartEvent)] = {want(kWantStartEvent, 3, 0x10)};
    world.setSavedNeighborhood(saved);
    auto definitions = std::make_shared<content::WantDefinitions>();
    definitions->definitions[7].id = 7;
    world.wantDefinitions = definitions;
    world.wantCounter = 10;

    auto& clock = world.wantClockOf(4);
    // The saved value 100 counts here, not the world's counter of 10. The start event moves it on
    // by one and takes that 101 as its stamp.
    EXPECT_EQ(clock.clock, 101);
    ASSERT_EQ(clock.history[kWantStartEvent].size(), 1u);
    EXPECT_EQ(clock.history[kWantStartEvent][0].numbers[0], 101u);
    EXPECT_EQ(clock.history[7].size(), 1u);
    EXPECT_TRUE(clock.history[9].empty()); // no definition
    world.wantClockOf(4);
    EXPECT_EQ(world.wantClockOf(4).history[kWantStartEvent].size(), 1u);
    // Start events all marked 0x10 get a new one.
    EXPECT_EQ(world.wantClockOf(5).history[kWantStartEvent].size(), 1u); // the saved one has no definition
}

TEST(WantClocks, HistoryStampsAndLimits) {
    World world;
    world.addWantHistory(3, want(8));
    world.addWantHistory(3, want(8));
    auto& clock = world.wantClockOf(3);
    ASSERT_EQ(clock.history[8].size(), 2u);
    EXPECT_EQ(clock.history[8][1].numbers[0], clock.history[8][0].numbers[0] + 1);
    world.addWantHistory(3, want(8, 500));
    // A stamp ahead of the clock pulls the clock up to it.
    EXPECT_EQ(clock.clock, 500);
    swaf::Want bare;
    bare.wantId = 9;
    world.addWantHistory(3, bare);
    EXPECT_EQ(clock.history[9].at(0).numbers.size(), 1u);

    // The limit holds for the whole history, summed over all want ids, and not for each list.
    for (int i = 0; i < 20005; ++i) world.addWantHistory(3, want(8, 600));
    std::size_t total = 0;
    for (const auto& [id, list] : clock.history) total += list.size();
    EXPECT_EQ(total, 20000u);
    EXPECT_TRUE(test::logMentions("wants: a Sim's history is past its limit and drops its oldest records"));
}

TEST(WantClocks, AskedRefillsKeepTheLowestLevel) {
    World world;
    world.wantsOf(2) = {want(1, 40)};
    // Sim 2 asks at level 3 and then at 0, and the lower level stays pending. Neither takes a
    // snapshot, while level 1 for Sim 6 below does.
    world.noteWantChange(2, 3);
    EXPECT_FALSE(world.wantSnapshots.contains(2));
    world.noteWantChange(2, 0);
    EXPECT_EQ(world.pendingRefills.at(2), 0);
    EXPECT_FALSE(world.wantSnapshots.contains(2));
    EXPECT_TRUE(world.refillPending(2));
    world.noteWantChange(0, 1);
    EXPECT_FALSE(world.refillPending(0));
    world.noteWantChange(6, 1);
    EXPECT_TRUE(world.wantSnapshots.contains(6));

    // The snapshot has to be taken before the live stamps are cleared: it keeps 40 while the want
    // itself goes back to 0.
    world.snapshotWants(2);
    EXPECT_EQ(world.wantSnapshots.at(2).first.at(0).numbers[0], 40u);
    EXPECT_EQ(world.wantsOf(2).at(0).numbers[0], 0u);

    world.slotNotes[2][1001] = {5, 1};
    world.slotNotes[2][1] = {5, 1};
    world.forgetSlot(2, 1, true);
    EXPECT_EQ(world.slotNotes[2].size(), 1u);
}

TEST(WantClocks, LevelsAndPercentages) {
    EXPECT_EQ(wantAgeGroup(2), 2);
    EXPECT_EQ(wantAgeGroup(1), 13);
    EXPECT_EQ(wantAgeGroup(15), 1);
    EXPECT_EQ(wantAgeGroup(18), 3);
    EXPECT_EQ(wantAgeGroup(50), 0);
    EXPECT_EQ(wantAgeGroup(51), 4);
    const std::array<std::int32_t, 7> row{-1000, -500, 0, 250, 500, 750, 1000};
    EXPECT_EQ(wantLevelIndex(row, -2000), 0);
    EXPECT_EQ(wantLevelIndex(row, 600), 4);
    EXPECT_EQ(wantLevelPercent(row, -2000), -100);
    EXPECT_EQ(wantLevelPercent(row, -500), -50);
    EXPECT_EQ(wantLevelPercent(row, 0), 0);
    // 375 lies halfway between 250 (25 percent) and 500 (50 percent), and 37.5 rounds to 38.
    EXPECT_EQ(wantLevelPercent(row, 375), 38);
    EXPECT_EQ(wantLevelPercent(row, 5000), 100);
    // Two entries hold 250 and the later one counts, giving 50 and not 25. The step between them
    // has no width to interpolate over.
    const std::array<std::int32_t, 7> flat{-1000, -500, 0, 250, 250, 750, 1000};
    EXPECT_EQ(wantLevelPercent(flat, 250), 50);
}

} // namespace
} // namespace ts2::sim

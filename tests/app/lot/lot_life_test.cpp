// The tick clock's arithmetic and the live lot over a small install's simulation: ticks, pause,
// speed, selection, queries and the pose trace.

#include "lot_life_fixture.hpp"

#include "../../sim/small_install.hpp"
#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/scene.hpp"
#include "sim/object_defaults.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace app {
namespace {

using test::logOf;
using test::Lot;

using ts2::sim::SimObject;
using ts2::test::SmallInstall;

// Stands in for what the clock calls back: a tick counter, the time in milliseconds and the work
// reading. The test sets now and work by hand, so a run doesn't depend on real time. The ticks add
// up over several runs, while run returns what the clock reports for that one call.
struct ClockRun {
    int ticks = 0;
    std::int64_t now = 0;
    double work = 0;
    int run(TickClock& clock, bool ultra = false) {
        return clock.run(
            ultra, [this] { ++ticks; }, [this] { return now; }, [this] { return work; });
    }
};

TEST(TickClock, FirstFrameRunsOneTickAtOnce) {
    TickClock clock;
    ClockRun r;
    // 16 ms is less than the 42 ms of a tick, yet the first frame runs one. The backlog ends at 0
    // rather than below it, and the tick is noted in the first history slot.
    r.now = 16;
    EXPECT_EQ(r.run(clock), 1);
    EXPECT_EQ(clock.due, 0);
    EXPECT_EQ(clock.scaledTime, 16);
    EXPECT_EQ(clock.lastScaledTime, 16);
    EXPECT_EQ(clock.history[0], 1);
    EXPECT_EQ(clock.historyNext, 1u);
}

TEST(TickClock, SixtyFramesASecondRunAtMostOneTickAFrame) {
    TickClock clock;
    ClockRun r;
    int ticked = 0;
    for (int frame = 1; frame <= 300; ++frame) {
        // Whole-number division gives readings of 16, 33, 50, 67 and so on, so the steps change
        // between 16 and 17 ms without drifting: frame 300 reads 5000.
        r.now = frame * 50 / 3; // 16.7 ms frames
        const int n = r.run(clock);
        ASSERT_LE(n, 1) << "frame " << frame;
        ticked += n;
    }
    // 5000 ms of time at 42 ms a tick, give or take the first tick and the one in hand.
    EXPECT_NEAR(ticked, 5000 / 42, 2);
    // About 119 ticks have run by now, so a sum below 10 shows that the history covers just the
    // latest frames and not the whole run.
    double sum = 0;
    for (const auto h : clock.history) sum += static_cast<double>(h);
    EXPECT_LT(sum, 10);
}

TEST(TickClock, UltraCapsTheBacklogAndRunsUpTo125Ticks) {
    TickClock clock;
    // The time reading stays 0, so this frame adds no time of its own and the ticks come out of
    // the backlog set below.
    clock.scaledTime = clock.lastScaledTime = 1000;
    // At 42 ms a tick this backlog would be worth about 2380 ticks. The run stops at 125 and the
    // rest is dropped, not kept for the next frame.
    clock.due = 100000;
    ClockRun r;
    EXPECT_EQ(r.run(clock, true), 125);
    EXPECT_EQ(clock.due, 0);
}

TEST(TickClock, AReadingGrantsAtMost200ScaledMilliseconds) {
    struct Case {
        float rate;
        std::int64_t step;
        std::int64_t granted;
        float fraction;
    };
    // The step is multiplied by the rate and then capped: 1 x 3000 and 21 x 10 = 210 both give
    // 200, while 3 x 10 = 30 and 21 x 5 = 105 pass unchanged. A step of 0 grants nothing.
    for (const Case c :
         {Case{1, 3000, 200, 0}, Case{21, 10, 200, 0}, Case{3, 10, 30, 0}, Case{1, 0, 0, 0}, Case{21, 5, 105, 0}}) {
        TickClock clock;
        clock.rate = c.rate;
        clock.scaledTime = clock.lastScaledTime = 7;
        ClockRun r;
        r.now = c.step;
        r.run(clock);
        EXPECT_EQ(clock.scaledTime - 7, c.granted) << c.rate << " " << c.step;
        // The last reading keeps the full step even where the grant was capped, so the time cut
        // off isn't granted by a later frame.
        EXPECT_EQ(clock.lastReading, c.step);
    }
}

TEST(TickClock, TheWorkLimitStopsAfterTheFirstTick) {
    TickClock clock;
    ClockRun r;
    // The work reading is over the limit from the start, yet one tick still runs. A slow machine
    // therefore keeps moving by a tick a frame, even at ultra.
    r.work = 251;
    EXPECT_EQ(r.run(clock, true), 1);
}

TEST(TickClock, SetRateScalesTheHistoryAndDropsTheBacklog) {
    TickClock clock;
    // The history is rescaled by new rate over old rate, from 1 to 21 here, so every entry of 1
    // becomes 21. The second change starts from 21, not from 1.
    clock.history.fill(1);
    clock.due = 300;
    clock.lastScaledTime = 55;
    clock.setRate(21);
    for (const auto h : clock.history) EXPECT_EQ(h, 21);
    EXPECT_EQ(clock.due, 0);
    EXPECT_EQ(clock.lastScaledTime, 0);
    clock.history.fill(10);
    clock.setRate(3); // 10 x 3/21 = 1.43
    for (const auto h : clock.history) EXPECT_EQ(h, 1);
    EXPECT_EQ(clock.rate, 3.0f);
}

TEST(LoadSimulation, AnUnreadableLotGivesNoSimulationAndOneError) {
    SmallInstall install;
    // Twenty bytes of 1 make no readable lot package. The failure has to come back as an empty
    // simulation and a log line, not as an exception out of loadSimulation.
    ts2::test::writeBytes(install.lot, std::vector<std::byte>(20, std::byte{1}));
    LoadedSimulation loaded;
    const auto log = logOf([&] { loaded = loadSimulation(install.install, install.lot, 1u, std::nullopt); });
    EXPECT_FALSE(loaded.simulation);
    EXPECT_NE(log.find("the lot's Sims won't come to life: "), std::string::npos) << log;
}

TEST(LotLife, KeepsTheStartGuidsOfObjectsButNotSims) {
    Lot lot;
    // A Sim has no entry at all, so callers must look an id up before they use its guid.
    EXPECT_EQ(lot.life->startGuids.count(lot.sim), 0u);
    EXPECT_EQ(lot.life->startGuids.at(lot.lamp), ts2::test::kLampGuid);
}

TEST(LotLife, RunsTicksOnlyWhileNotPausedAndNeverCatchesUpAPause) {
    Lot lot;
    ts2::scene::Scene scene;
    lot.life->update(0, scene);
    EXPECT_EQ(lot.ticks(), 1u); // the clock starts with one tick in hand
    lot.life->setPaused(true);
    const double clockBefore = lot.life->lotClockMs;
    // Two seconds of paused frames would be worth about 47 ticks. Neither the tick count nor the
    // lot clock may move during them.
    for (int i = 0; i < 20; ++i) lot.life->update(100, scene);
    EXPECT_EQ(lot.ticks(), 1u);
    EXPECT_EQ(lot.life->lotClockMs, clockBefore);
    EXPECT_TRUE(lot.life->wasPaused);
    lot.life->setPaused(false);
    // A frame of 0 ms after the pause runs a single tick, which shows that the two paused seconds
    // were not saved up.
    lot.life->update(0, scene);
    EXPECT_EQ(lot.ticks(), 2u);
    EXPECT_FALSE(lot.life->wasPaused);
    // A second of frames grants a second of ticks, part of it still in hand as the lead time.
    // (The clock's first reading of 0 ms leaves it without a last scaled time, so the next frame's
    // time only starts it.)
    lot.life->update(100, scene);
    // Ticks run times 42 ms plus the time in hand. Counting both keeps the sum from depending on
    // where inside a tick a frame happens to end.
    const auto grantedSoFar = [&] { return static_cast<double>(lot.ticks()) * 42 + lot.life->leadMs; };
    const double before = grantedSoFar();
    for (int i = 0; i < 10; ++i) lot.life->update(100, scene);
    const double granted = grantedSoFar() - before;
    // Ten frames of 100 ms should grant 1000 ms. The bounds leave one tick below and two above,
    // 958 to 1084.
    EXPECT_GE(granted, 1000 - 42);
    EXPECT_LE(granted, 1000 + 84);
    // 1000 ms is about 23 ticks, so ten frames must have run more than one tick each on average.
    EXPECT_GT(lot.ticks(), 3u + 10);
    EXPECT_TRUE(lot.life->changedInstances.empty());
}

TEST(LotLife, SpeedPauseAndSelectionLogOnlyChanges) {
    Lot lot;
    auto& globals = lot.life->simulation().vm.globals;
    // The state before the call goes straight into the script globals, 16 for the speed and 17 for
    // the pause, so that setSpeed finds it there. The rest is what the call must log and the clock
    // rate it must leave.
    struct Case {
        std::int16_t speedBefore;
        bool pausedBefore;
        std::int16_t speed;
        const char* log; // lines in order, "" for none
        float rate;
    };
    // A change from paused 2 to 3 logs the speed first and then the unpause. From 7 to 2 nothing
    // is logged, since 7 already counts as normal. From 4 to 9 logs normal and sets rate 1,
    // although the global keeps the 9 as given.
    for (const Case c : {Case{2, true, 3, "speed: high\nunpaused\n", 3}, Case{7, false, 2, "", 1},
                         Case{3, false, 4, "speed: ultra\n", 21}, Case{4, false, 9, "speed: normal\n", 1}}) {
        globals[16] = c.speedBefore;
        globals[17] = c.pausedBefore ? 1 : 0;
        const auto log = logOf([&] { lot.life->setSpeed(c.speed); });
        std::string lines;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);) {
            // "unpaused" has to be tried before "paused", which is also found inside it and would
            // cut the line down to the wrong word. Cutting at the word drops whatever the log puts
            // in front of it.
            for (const char* word : {"speed: ", "unpaused", "paused"}) {
                const auto at = line.find(word);
                if (at != std::string::npos) {
                    lines += line.substr(at) + "\n";
                    break;
                }
            }
        }
        EXPECT_EQ(lines, c.log) << c.speed;
        EXPECT_EQ(globals[16], c.speed);
        EXPECT_EQ(globals[17], 0);
        EXPECT_EQ(lot.life->clock.rate, c.rate);
        EXPECT_FALSE(lot.life->paused());
    }
    EXPECT_EQ(lot.life->speed(), 2); // 9 reads as normal
    lot.life->selectSim(lot.sim);
    EXPECT_EQ(lot.life->selectedSim(), lot.sim);
    // The selection lives in script global 3, where the simulation's scripts read the same id.
    EXPECT_EQ(globals[3], lot.sim);
    EXPECT_EQ(logOf([&] { lot.life->selectSim(lot.sim); }).find("selected Sim"), std::string::npos);
    // The speed changes above left the lot unpaused, so this call changes nothing. The search
    // would find "unpaused" as well, so it rules out both messages.
    EXPECT_EQ(logOf([&] { lot.life->setPaused(false); }).find("paused"), std::string::npos);
    EXPECT_NE(logOf([&] { lot.life->setPaused(true); }).find("paused"), std::string::npos);
    EXPECT_TRUE(lot.life->paused());
}

TEST(LotLife, QueriesAnswerEmptyForMissingObjects) {
    Lot lot;
    // None of these ids names an object: zero, the lowest 16-bit value, a negative one and one
    // past the small lot's objects. Each query has to answer with its empty value instead of
    // failing.
    for (const std::int16_t id : {std::int16_t{0}, std::int16_t{-32768}, std::int16_t{-1}, std::int16_t{500}}) {
        EXPECT_FALSE(lot.life->object(id));
        EXPECT_FALSE(lot.life->isPerson(id));
        EXPECT_EQ(lot.life->neighborIdOf(id), 0);
        EXPECT_TRUE(lot.life->personData(id).empty());
        EXPECT_TRUE(lot.life->offeredActions(id, 1).empty());
        EXPECT_EQ(logOf([&] { lot.life->tellSelectedSim(id, {}); }), "");
    }
    // An object that exists but is no person still gives the full 256 words, all zero. An empty
    // vector therefore means that there is no object, not that it is no person.
    const auto lampData = lot.life->personData(lot.lamp);
    ASSERT_EQ(lampData.size(), 256u);
    for (const auto w : lampData) EXPECT_EQ(w, 0);
    // Written through the object itself, then read back through the lot's query, which must show
    // the Sim's present data.
    lot.life->object(lot.sim)->personData()[58] = 19;
    ASSERT_EQ(lot.life->personData(lot.sim).size(), 256u);
    EXPECT_EQ(lot.life->personData(lot.sim)[58], 19);
    EXPECT_TRUE(lot.life->isPerson(lot.sim));
    EXPECT_FALSE(lot.life->isPerson(lot.lamp));
    // Nothing selected: no offers and no destination.
    EXPECT_TRUE(lot.life->offeredActions(lot.lamp, 0).empty());
    // With no Sim selected a click on the ground has nobody to send, and destination 0 stands for
    // none.
    EXPECT_EQ(lot.life->groundClicked({1, 2, 0}, 1).destination, 0);
    EXPECT_TRUE(lot.life->householdSims().empty());
}

TEST(LotLife, ObjectPositionAndTheLotPlane) {
    Lot lot;
    ts2::scene::Scene scene;
    scene.instances.resize(2);
    scene.instances[1].placement = ts2::scene::Transform::fromPositionYaw(4, 5, 6, 0);
    // Two entries carry the lamp's id. The first names instance 9 of a scene with two, so the
    // search must pass over it without reading beyond the end and go on to the second.
    ts2::scene::PlacedObject gone;
    gone.id = lot.lamp;
    gone.instance = 9; // past the instances
    gone.placement = ts2::scene::Transform::fromPositionYaw(10, 20, 0, 0);
    ts2::scene::PlacedObject placed;
    placed.id = lot.lamp;
    placed.instance = 1;
    placed.placement = ts2::scene::Transform::fromPositionYaw(10, 20, 0, 0);
    scene.placedObjects = {gone, placed};
    // The answer is the placement of instance 1, where the object is shown now, and not the 10,
    // 20, 0 of its placed entry.
    EXPECT_EQ(lot.life->objectPosition(lot.lamp, scene), (std::array<float, 3>{4, 5, 6}));
    EXPECT_FALSE(lot.life->objectPosition(lot.sim, scene));
    ts2::scene::ScenePose pose;
    const std::vector<std::uint8_t> shown;
    lot.life->traceIn(scene, pose, shown);
    // The lot's x runs along the scene's y.
    const auto p = lot.life->toLotPlane({13, 22, 0});
    // The axes are swapped after taking off an origin of 10, 20: 22 - 20 = 2 becomes x and 13 - 10
    // = 3 becomes y.
    EXPECT_FLOAT_EQ(p[0], 2);
    EXPECT_FLOAT_EQ(p[1], 3);
    // A direction is turned but not moved, so the origin plays no part: the lot's x axis comes out
    // as the scene's y axis.
    const auto d = lot.life->lotDirectionToWorld(1, 0);
    EXPECT_FLOAT_EQ(d[0], 0);
    EXPECT_FLOAT_EQ(d[1], 1);
}

// A file that is empty or can't be opened reads as "", because inserting no characters just sets
// the stream's fail bit. The shortest trace below relies on this.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LotLife, PoseTraceWritesABlockEveryTracedSecond) {
    struct Case {
        double seconds;
        std::uint64_t ticksAtLeast;
        std::string blocks;
    };
    // 0.04 s is shorter than a tick and ends before the first traced second, so the file has no
    // block. 1.26 s is about 30 ticks and writes second 1. 2.0 s also writes the second it ends
    // on. The tick counts are lower bounds with some slack.
    for (const Case& c : {Case{0.04, 0, ""}, Case{1.26, 20, "time 1.0\n"}, Case{2.0, 40, "time 1.0\ntime 2.0\n"}}) {
        Lot lot;
        // The trace has to unpause the lot itself, or no tick would run. It leaves the lot
        // unpaused afterwards.
        lot.life->setPaused(true);
        auto* sim = lot.life->object(lot.sim);
        // Positions are fixed point with 16 fraction bits: 3 << 16 is 3.0 and 5 << 15 is 2.5. The
        // facing is in radians, and 1.5707964 comes out as 90 degrees in the trace.
        sim->x = 3 << 16;
        sim->y = 5 << 15;
        sim->facingIndex = -1;
        sim->facing = 1.5707964f;
        ts2::scene::Scene scene;
        const auto path = lot.install.folder.path() / "t.txt";
        ASSERT_TRUE(lot.life->tracePoses(scene, c.seconds, path));
        EXPECT_FALSE(lot.life->paused());
        // The ray answer held the trace's own pose and shown list: it goes with them.
        EXPECT_FALSE(lot.life->simulation().world.rayTrace);
        EXPECT_GE(lot.ticks(), c.ticksAtLeast);
        std::string times;
        const std::string text = readText(path);
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("time ")) times += line + "\n";
        EXPECT_EQ(times, c.blocks);
        if (!c.blocks.empty()) {
            EXPECT_NE(text.find(fmt::format("script sim {} at 3.000 2.500 level 1 facing 90 -\n", lot.sim)),
                      std::string::npos)
                << text;
        }
    }
    Lot lot;
    ts2::scene::Scene scene;
    // The folders don't exist, so the file can't be opened, and the trace reports that by its
    // result.
    EXPECT_FALSE(lot.life->tracePoses(scene, 1, lot.install.folder.path() / "no" / "such" / "t.txt"));
}

TEST(LotLife, PoseTraceRefusesTimesItCouldNotRunBeforeItOpensTheFile) {
    Lot lot;
    ts2::scene::Scene scene;
    // NaN needs its own care, since every ordered comparison with it is false and a plain check
    // against a limit would let it through. 3600.5 lies just over an hour, and 1e300 is finite but
    // far beyond any run.
    for (const double seconds : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), 3600.5, 1e300}) {
        const auto path = lot.install.folder.path() / "refused.txt";
        EXPECT_FALSE(lot.life->tracePoses(scene, seconds, path)) << seconds;
        EXPECT_FALSE(std::filesystem::exists(path)) << seconds;
    }
    EXPECT_EQ(lot.ticks(), 0u) << "nothing ran";
}

TEST(PoseTrace, VectorTextAndTheBlockOfPlacedObjects) {
    struct Case {
        float x, y, z;
        const char* text;
    };
    // Values are rounded to three decimals and a zero result loses its sign: -0.0004 and -0.0 both
    // print as 0.000. -3.0006 rounds away to -3.001 and keeps its minus.
    for (const Case c : {Case{-0.0004f, 1, 2, " 0.000 1.000 2.000"}, Case{1.2344f, -7.5f, 0, " 1.234 -7.500 0.000"},
                         Case{-0.0f, 0.0005f, -3.0006f, " 0.000 0.001 -3.001"}}) {
        ts2::scene::Transform t;
        // Elements 3, 7 and 11 are the last column of the rows, which holds the translation.
        t.m[3] = c.x;
        t.m[7] = c.y;
        t.m[11] = c.z;
        EXPECT_EQ(vectorText(t), c.text);
    }
    Lot lot;
    ts2::scene::Scene scene;
    scene.instances.resize(3);
    scene.instances[2].objectId = lot.lamp;
    std::map<std::uint64_t, ts2::scene::Transform> placements;
    // The map's keys are instance indices. Instance 2 is the lamp's and prints its id. Index 7
    // lies past the three instances and prints object 0 instead of being read. The map's order
    // puts 2 before 7.
    placements[2] = ts2::scene::Transform::fromPositionYaw(1, 2, 3, 0);
    placements[7] = ts2::scene::Transform{};
    ts2::scene::ScenePose pose;
    std::ostringstream out;
    writeTraceStep(out, *lot.life, scene, pose, 3, placements);
    EXPECT_EQ(out.str(),
              fmt::format("time 3.0\nscript sim {} at -1.000 -1.000 level 1 facing 0 -\n"
                          "object {} instance 2 at 1.000 2.000 3.000\nobject 0 instance 7 at 0.000 0.000 0.000\n",
                          lot.sim, lot.lamp));
}

} // namespace
} // namespace app

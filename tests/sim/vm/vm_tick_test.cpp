// A small lot ticked ten thousand times, twice: objects that sleep, draw random
// numbers, keep arrays and timers and push interactions onto a Sim that idles
// and runs them. Both runs end in the same state, and in the state recorded here.

#include "../vm_fixture.hpp"
#include "sim/autonomy/interaction_queue.hpp"
#include "sim/save/state_digest.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;

// One tick as the lot simulation runs it: objects in id order, waits counted
// down, then the timers.
void tick(VmFixture& f, std::vector<std::string>& failures) {
    std::vector<std::int16_t> ids;
    for (const auto& [id, o] : f.world.objects) ids.push_back(id);
    for (std::int16_t id : ids) {
        sim::SimObject* o = f.world.object(id);
        if (!o || o->thread.frames.empty()) continue;
        if (o->thread.sleepTicks > 0 && --o->thread.sleepTicks > 0) continue;
        auto r = f.vm.runObjectThread(*o);
        const auto k = static_cast<std::int32_t>(r.kind);
        if (k != 0 && k != 1 && k != 7 && k != 8) failures.push_back(r.message + " " + r.detail);
    }
    for (std::int16_t id : ids) {
        sim::SimObject* o = f.world.object(id);
        if (!o || o->timers.empty()) continue;
        std::vector<std::uint16_t> timerIds;
        for (const auto& t : o->timers) timerIds.push_back(t.id);
        for (std::uint16_t tid : timerIds) {
            auto find = [&] {
                return std::find_if(o->timers.begin(), o->timers.end(), [&](const auto& t) { return t.id == tid; });
            };
            auto it = find();
            if (it == o->timers.end() || --it->remaining >= 1) continue;
            const sim::ObjectTimer timer = *it;
            auto r = f.vm.runTreeWithTemps(*o, o->groupId, timer.tree, timer.setter, timer.parameters, false);
            it = find();
            if (it == o->timers.end()) continue;
            if (timer.repeat && r.kind == sim::RunKind::returnedTrue) it->remaining = it->interval;
            else o->timers.erase(it);
        }
    }
    ++f.world.tickCount;
}

struct LotOutcome {
    std::uint64_t digest = 0;
    std::int16_t timerRuns = 0;
    int started = 0;
};

LotOutcome runLot(int ticks, std::vector<std::string>& failures) {
    VmFixture f;
    LotOutcome out;
    f.vm.interactionStartedHook = [&](const sim::SimObject&, const sim::QueuedInteraction&) { ++out.started; };
    // The object's interaction: the Sim draws a number into its person data and returns.
    auto table = std::make_shared<ttab::InteractionTable>();
    ttab::Interaction e;
    e.index = 1;
    e.actionTree = 0x1001;
    e.flags = 0x40;
    table->interactions.push_back(e);
    f.code.tables[{kObjGroup, 0x80}] = table;
    f.obj->type.words[7] = 0x80;
    f.code.put(kObjGroup, 0x1001, tree("Play", {op(8, 1, 1, {90, 0, 18, 0, 100, 0, 7}), op(0, T, T, {0, 0})}));
    // The object's main tree: a random sleep, an array that grows and shrinks,
    // a repeating timer set once, and every few turns an interaction pushed onto the Sim.
    f.code.put(kObjGroup, 0x1002, tree("Tick", {expr(3, 40, 3, 7, 1)}));
    f.code.put(kObjGroup, 0x1000,
               tree("Main",
                    {
                        /*0*/ op(8, 1, 1, {0, 0, 8, 0, 4, 0, 7}),         // temp0 := random 0..3
                        /*1*/ expr(9, 0, 5, 8, 0, 2, 2),                  // param0 := temp0
                        /*2*/ op(0, 3, 3, {0, 0}),                        // sleep param0
                        /*3*/ op(118, 4, 4, {0, 5, 0, 0, 0, 8, 0, 0}),    // append temp0 to array 0
                        /*4*/ op(118, 5, 5, {0, 1, 0, 0, 0, 8, 1, 0}),    // temp1 := length
                        /*5*/ expr(8, 1, 0, 7, 20, 6, 7),                 // more than 20?
                        /*6*/ op(118, 7, 7, {0, 7}),                      // drop the first
                        /*7*/ expr(3, 41, 0, 7, 0, 10, 8),                // timer already set?
                        /*8*/ op(122, 9, 9, {6, 0, 0, 0x02, 0x10, 0x02}), // repeating timer, tree 0x1002
                        /*9*/ expr(3, 41, 5, 7, 1, 10, 10),
                        /*10*/ expr(3, 42, 11, 7, 5, 0, 11), // every fifth turn
                        /*11*/ expr(3, 42, 5, 7, 0, 12, 12),
                        /*12*/ expr(10, 0, 5, 7, 2, 13, 13),   // stack object := the Sim
                        /*13*/ expr(25, 0, 5, 7, 1, 14, 14),   // local0 := this object
                        /*14*/ op(13, 15, 15, {1, 0, 3, 0x2}), // push interaction 1
                        /*15*/ expr(10, 0, 5, 7, 1, 0, 0),     // stack object := itself
                    },
                    1, 1));
    // The Sim idles for input, five turns at a time, then sleeps a tick.
    f.code.put(kSimGroup, 0x1000,
               tree("Sim main", {op(17, 1, 1, {0, 0, 1, 0}), expr(9, 0, 5, 7, 5, 2, 2), op(0, 0, 0, {1, 0})}));
    f.sim->personData()[33] = 0;
    f.obj->objectArrays[0].clear();
    startThread(f.code, *f.obj, 0x1000);
    startThread(f.code, *f.sim, 0x1000, {5, 1});
    for (int i = 0; i < ticks; ++i) tick(f, failures);
    out.digest = sim::stateDigest(f.world, f.vm.globals, f.vm.randomState);
    out.timerRuns = f.obj->objectData[sim::od::moreFlags];
    return out;
}

} // namespace

TEST(VmTick, TenThousandTicksTwiceGiveTheSameState) {
    std::vector<std::string> failures1, failures2;
    const auto a = runLot(10000, failures1);
    const auto b = runLot(10000, failures2);
    ASSERT_TRUE(failures1.empty()) << failures1.size() << " failures, first: " << failures1.front();
    EXPECT_GT(a.timerRuns, 1000);
    EXPECT_GT(a.started, 500);
    EXPECT_EQ(a.digest, b.digest);
    EXPECT_EQ(a.digest, 0x1ffe479819304adbull) << std::hex << a.digest;
}

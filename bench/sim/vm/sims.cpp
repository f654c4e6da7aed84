// The Sims-and-outputs primitives on a busy lot: a tick with Sims in Animate Sim and objects
// carrying overlays, and a Message broadcast over objects without handlers.

#include "../../../tests/sim/vm_fixture.hpp"

#include <benchmark/benchmark.h>

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;

// One tick as the lot simulation runs it: waits counted down, threads resumed.
void tick(VmFixture& f, const std::vector<sim::SimObject*>& all) {
    for (sim::SimObject* o : all) {
        if (o->thread.frames.empty()) continue;
        if (o->thread.sleepTicks > 0 && --o->thread.sleepTicks > 0) continue;
        f.vm.runObjectThread(*o);
    }
    f.world.clockMs += 33.333;
    ++f.world.tickCount;
}

void BM_TickWithAnimatingSims(benchmark::State& state) {
    VmFixture f;
    f.code.texts[{sim::kGlobalGroup, 129}] = {"a-wave", "a-dance"};
    f.code.texts[{kObjGroup, 0x86}] = {"o-glow"};
    f.world.animationLength = [](const std::string& n) -> std::optional<float> {
        return n == "a-wave" ? 1000.0f : n == "a-dance" ? 1500.0f : 400.0f;
    };
    // Sims: Animate Sim (list 0x80) on two animations in turn, for ever.
    f.code.put(kSimGroup, 0x1001,
               tree("Dance", {op(106, 1, 1, {0, 0, 0, 32, 0, 0, 0x80}), op(106, 0, 0, {1, 0, 0, 32, 0, 0, 0x80})}));
    // Objects: an overlay now and then, otherwise asleep.
    f.code.put(kObjGroup, 0x1001,
               tree("Glow", {op(107, 1, 1, {0, 0, 0, 32, 0, 0, 10, 0, 0, 0x86, 100}), op(0, 0, 0, {0, 0})}));
    std::vector<sim::SimObject*> all;
    for (int i = 0; i < 200; ++i) {
        auto* o = f.world.newObject(kObjGroup, f.code.definition(kObjGuid)->type, 0);
        startThread(f.code, *o, 0x1001, {static_cast<std::int16_t>(30 + i % 20)});
        all.push_back(o);
    }
    for (int i = 0; i < 10; ++i) {
        auto* s = f.world.newObject(kSimGroup, f.code.definition(kSimGuid)->type, 0);
        s->personData()[sim::person::age] = 30;
        startThread(f.code, *s, 0x1001);
        all.push_back(s);
    }
    for (int i = 0; i < 400; ++i) tick(f, all); // every object holds its 8 overlays
    for (auto _ : state) tick(f, all);
    state.counters["overlays"] = static_cast<double>(all.front()->overlays.size());
}
BENCHMARK(BM_TickWithAnimatingSims)->Unit(benchmark::kMicrosecond);

void BM_MessageBroadcastWithoutHandlers(benchmark::State& state) {
    VmFixture f;
    for (int i = 0; i < 199; ++i) f.world.newObject(kObjGroup, f.code.definition(kObjGuid)->type, 0);
    f.code.put(kSimGroup, 0x1000, tree("Broadcast", {op(119, T, T, {2, 0, 0, 7, 0, 7, 0, 0, 0, 7, 0, 0, 7, 0, 0, 7})}));
    for (auto _ : state) {
        auto r = f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_MessageBroadcastWithoutHandlers)->Unit(benchmark::kMicrosecond);

} // namespace

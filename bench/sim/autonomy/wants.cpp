// Want Satisfy on a Sim with 20 open want slots, half of which match the event.

#include "../../../tests/sim/vm_fixture.hpp"

#include <benchmark/benchmark.h>

using namespace ts2;
using namespace ts2::test;

namespace {

// Times a Want Satisfy node run against one Sim's want slots. The saved neighborhood links
// neighbor 3 to the fixture's Sim, one want definition describes the want that the slots share,
// and a one-node tree carries the event. A trial run comes first and ends the benchmark with an
// error if no slot matches, so a miss is never timed.
void BM_WantSatisfyTwentySlots(benchmark::State& state) {
    VmFixture f;
    auto hood = std::make_shared<sim::SavedNeighborhood>();
    hood->neighbors[3].guid = kSimGuid;
    f.world.setSavedNeighborhood(hood);
    auto defs = std::make_shared<content::WantDefinitions>();
    content::WantDefinition d;
    d.id = 0x100;
    d.objectType = content::WantSubject::Skill;
    d.integerOperator = content::WantOperator::Equals;
    defs->definitions[d.id] = d;
    defs->levels[0] = {-1000, -500, 0, 2000, 5000, 8000, 16000};
    f.world.wantDefinitions = defs;
    std::vector<swaf::Want> slots;
    for (int i = 0; i < 20; ++i) {
        swaf::Want w;
        w.simId = 3;
        w.wantId = 0x100;
        w.argType = 4;
        // Odd slots ask for skill 7, the one in the event, and even slots for 8, so ten can match.
        w.arg = i % 2 ? 7 : 8;
        w.numbers = {0, 10, 0};
        slots.push_back(w);
    }
    // Want Satisfy: neighbor 3, want 0x100, skill 7, value 0.
    f.code.put(kSimGroup, 0x1000,
               tree("Satisfy", {op(124, bhav::kReturnTrue, bhav::kReturnFalse,
                                   {7, 3, 0, 0x00, 0x01, 0, 0, 7, 7, 0, 7, 0, 0, 0x01})}));
    f.world.wantsOf(3) = slots;
    if (f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, f.obj->id, {}, false).kind != sim::RunKind::returnedTrue) {
        state.SkipWithError("no slot matched");
        return;
    }
    for (auto _ : state) {
        // Slots and clocks are put back for each pass, so each run starts from the same state.
        // Copying the 20 slots is counted in the time.
        f.world.wantsOf(3) = slots;
        f.world.wantClocks.clear();
        auto r = f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, f.obj->id, {}, false);
        benchmark::DoNotOptimize(r);
    }
}

} // namespace

BENCHMARK(BM_WantSatisfyTwentySlots)->Unit(benchmark::kMicrosecond);

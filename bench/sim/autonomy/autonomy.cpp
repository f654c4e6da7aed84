// Autonomy and the object primitives: Find Best Interaction over 20 and 200 advertising
// objects with check trees, the view list of Set To Next type 24, filling a text's tokens, and
// Create Object with its creation runs.

#include "../../../tests/sim/vm_fixture.hpp"
#include "sim/world.hpp"

#include <benchmark/benchmark.h>

using namespace ts2;
using namespace ts2::test;

namespace {

// Times autonomy, the view list, text tokens and object creation against a small simulated world.
// Each benchmark makes its own VmFixture and, apart from the text one, stores a one-node tree for
// the Sim and runs it through the VM; the text one calls the execution directly. The stored trees,
// tables and functions are found by group and id, so the numbers in the setup must agree with each
// other. The tree loops reset the relevant state for each pass, so that one run does not shape the
// next.
constexpr std::uint32_t kAdGroup = 0x7F000061;
constexpr std::uint32_t kAdGuid = 0x61610001;

// Sets the fixed-point position to the middle of the tile and the tile record to match, so the two
// agree: x 20 becomes 20.5 tiles. The tile is stored in bytes, so x and y must lie from 0 to 255.
void place(sim::SimObject& o, int x, int y) {
    o.x = x * sim::kFixedOne + sim::kFixedOne / 2;
    o.y = y * sim::kFixedOne + sim::kFixedOne / 2;
    o.tile = sim::TilePlace{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 1};
}

// n objects advertising food, comfort and hygiene, each interaction with a check tree.
void addAdvertisers(VmFixture& f, int n) {
    auto words = objectWords();
    // The same number keys the interaction table below, which is how the object is tied to its
    // table.
    words[7] = 0x80;
    auto& d = f.code.define(kAdGroup, kAdGuid, words, "advertiser");
    auto table = std::make_shared<ttab::InteractionTable>();
    for (std::uint32_t i = 0; i < 3; ++i) {
        ttab::Interaction e = tableEntry(i, 0x1001, 0x1002, 0x41);
        e.attenuationCode = 2 + i;
        e.advertisements.assign(1, std::vector<ttab::Advertisement>(16));
        // Entry i advertises one of the motives 0, 5 and 8, with 10000, 15000 and 20000, all
        // within 16 bits.
        e.advertisements[0][std::array{0, 5, 8}[i]] = {static_cast<std::uint16_t>(10000 + 5000 * i), 0, 0};
        table->interactions.push_back(e);
    }
    f.code.tables[{kAdGroup, 0x80}] = table;
    f.code.put(kAdGroup, 0x1001, tree("use", {expr(8, 0, 5, 7, 1)}));
    f.code.put(kAdGroup, 0x1002, tree("check", {expr(8, 1, 5, 7, 1, 1, 1), expr(8, 1, 0, 7, 0)}));
    // Rows of 40 starting at y 1: object 199 stands at x 39, y 5.
    for (int i = 0; i < n; ++i) place(*f.world.newObject(kAdGroup, d.type, 0), i % 40, 1 + i / 40);
    std::vector<std::string> curves(16, "");
    // The same three motives as are advertised, so the curves must follow if that list changes.
    for (int m : {0, 5, 8}) curves[static_cast<std::size_t>(m)] = "(-100;-100)(0;-20)(100;0)";
    f.code.texts[{sim::kGlobalGroup, 651}] = curves;
    place(*f.sim, 20, 3);
    f.sim->motives[0] = -40;
    f.sim->motives[5] = -20;
    f.sim->motives[8] = -30;
}

void BM_FindBestInteraction(benchmark::State& state) {
    VmFixture f;
    addAdvertisers(f, static_cast<int>(state.range(0)));
    f.code.put(kSimGroup, 0x1000, tree("find", {op(3, bhav::kReturnTrue, bhav::kReturnFalse, {0, 0, 0, 0})}));
    for (auto _ : state) {
        ++f.world.tickCount;
        // Clearing the memory and moving the tick on keep an earlier choice from weighing on this
        // pass.
        f.sim->autonomyMemory.clear();
        const auto r = f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false);
        if (r.kind != sim::RunKind::returnedTrue) state.SkipWithError("nothing found");
    }
}
BENCHMARK(BM_FindBestInteraction)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ViewListRebuild(benchmark::State& state) {
    VmFixture f;
    addAdvertisers(f, 200);
    f.sim->objectData[sim::od::direction] = 4;
    f.sim->thread.temps[0] = 16;
    f.code.put(kSimGroup, 0x1000, tree("next", {op(31, bhav::kReturnTrue, bhav::kReturnFalse, {0, 0, 0, 0, 24})}));
    for (auto _ : state) {
        // Marked stale before each run, so a pass does not just step along the list left by the
        // last one.
        f.sim->nearbyStale = 1;
        f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, true);
        benchmark::DoNotOptimize(f.sim->nearbyIds.size());
    }
}
BENCHMARK(BM_ViewListRebuild)->Unit(benchmark::kMicrosecond);

void BM_FillTextTokens(benchmark::State& state) {
    VmFixture f;
    sim::Frame frame;
    // The numbers in the tokens go up to 4, within the eight locals given here.
    frame.locals = {1500, 3, 12, 65, 7, 0, 0, 0};
    sim::vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    std::string text;
    const char* tokens[] = {"$Money:0", "$Local:4", "$TimeLocal:2", "$Cash:0", "$Local:1"};
    for (int i = 0; i < 10; ++i) text += std::string(90, 'a') + " " + tokens[i % 5] + " ";
    // The ten pieces come to 1006 characters, so this pads with 18 more and cuts no token.
    text.resize(1024, 'b');
    for (auto _ : state) {
        auto out = exec.fillTextTokens(text, frame, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FillTextTokens)->Unit(benchmark::kMicrosecond);

void BM_CreateObject(benchmark::State& state) {
    VmFixture f;
    constexpr std::uint32_t kGroup = 0x7F000062;
    constexpr std::uint32_t kGuid = 0x62620001;
    f.code.define(kGroup, kGuid, objectWords(), "made");
    sim::CodeSource::FunctionTable made(2);
    made[0].actionTree = 0x1001;
    made[1].actionTree = 0x1002;
    // Keyed by the low 16 bits of the guid, here 1. Its two entries name the init and main trees
    // stored next.
    f.code.functions[{kGroup, kGuid & 0xFFFF}] = made;
    f.code.put(kGroup, 0x1001, tree("init", {expr(3, 70, 5, 7, 7)}));
    f.code.put(kGroup, 0x1002, tree("main", {expr(3, 71, 3, 7, 1)}));
    // The first four operand bytes are kGuid, lowest byte first: 01 00 62 62 is 0x62620001. They
    // must change together.
    f.code.put(kSimGroup, 0x1000,
               tree("make", {op(42, bhav::kReturnTrue, bhav::kReturnFalse, {0x01, 0x00, 0x62, 0x62, 6, 0})}));
    for (auto _ : state) {
        f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false);
        state.PauseTiming();
        // Takes away what the pass created, off the clock; otherwise the world would grow with
        // each pass. The guid test spares the Sim and the fixture's other objects.
        for (auto& [id, o] : f.world.objects)
            if (o->guid() == kGuid && !o->removed) f.world.removeObject(*o);
        // Runs after the walk has ended, so no entry is dropped from the map while it is being
        // walked.
        f.world.collectRemoved();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateObject)->Unit(benchmark::kMicrosecond);

} // namespace

// The behaviour machine's hot paths: instructions per second, a steady tick
// without heap allocations, a runaway tree's stop, cached tree look-ups, the pie
// menu and the first look-up of a tree by name.

#include "../../../tests/sim/vm_fixture.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/vm/index_code_source.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {
// Constant-initialized, so it is ready even for allocations made by static constructors before
// main.
std::atomic<std::uint64_t> allocations{0};
}

// Replaces the global operator for the whole program, which may hold only one such definition; a
// file that defines its own, as the walking and ui benchmarks do, needs a separate executable.
// Relaxed order is enough because only the total is read. A size of zero asks for one byte, since
// malloc(0) may return null, which would be taken for a failure here.
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The memory comes from malloc, so both forms of delete have to hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;

void BM_ExpressionAndTreeCalls(benchmark::State& state) {
    VmFixture f;
    f.code.put(kSimGroup, 0x1001, tree("Callee", {expr(6, 0, 3, 9, 0)}, 1));
    // Instructions 1 to 3 form the loop, with a call to Callee inside it. The last one goes back
    // to 1 or leaves with T, and carries the bound of 20000.
    f.code.put(kSimGroup, 0x1000,
               tree("Loop", {expr(8, 0, 5, 7, 0, 1, 1), expr(8, 0, 3, 7, 1, 2, 2), op(0x1001, 3, 3, {1, 0}),
                             expr(8, 0, 1, 7, 20000, 1, T)}));
    std::uint64_t steps = 0;
    for (auto _ : state) {
        auto r = f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false);
        steps += r.steps;
    }
    // kIsRate divides the summed steps by the measured time, which turns them into instructions
    // per second.
    state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExpressionAndTreeCalls);

void BM_SteadyTick(benchmark::State& state) {
    VmFixture f;
    f.code.put(kObjGroup, 0x1000, tree("Sleeper", {op(0, 0, 0, {0, 0})}));
    f.code.put(kSimGroup, 0x1000, tree("Idler", {op(17, 1, 1, {0, 0, 1, 0}), op(0, 0, 0, {1, 0})}));
    std::vector<sim::SimObject*> all;
    for (int i = 0; i < 200; ++i) {
        auto* o = f.world.newObject(kObjGroup, f.code.definition(kObjGuid)->type, 0);
        // The argument cycles through 10 to 29, ten objects on each value, so the threads do not
        // all run with the same number.
        startThread(f.code, *o, 0x1000, {static_cast<std::int16_t>(10 + i % 20)});
        all.push_back(o);
    }
    for (int i = 0; i < 10; ++i) {
        auto* s = f.world.newObject(kSimGroup, f.code.definition(kSimGuid)->type, 0);
        startThread(f.code, *s, 0x1000, {30000, 1});
        all.push_back(s);
    }
    auto tick = [&] {
        for (sim::SimObject* o : all) {
            // A thread with sleepTicks 3 is skipped twice and runs on the third tick, when the
            // count reaches 0. The first test keeps a count of 0 from going negative and lets that
            // thread run at once.
            if (o->thread.sleepTicks > 0 && --o->thread.sleepTicks > 0) continue;
            f.vm.runObjectThread(*o);
        }
    };
    for (int i = 0; i < 50; ++i) tick(); // warm the pools
    // Read after the warm-up, so that setup and first-use growth are not charged to the measured
    // ticks.
    const auto before = allocations.load();
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        tick();
        ++ticks;
    }
    state.counters["allocations/tick"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(ticks));
}
BENCHMARK(BM_SteadyTick)->Unit(benchmark::kMicrosecond);

void BM_RunawayStop(benchmark::State& state) {
    VmFixture f;
    // Both exits lead back to the same instruction, so the tree never returns and only the
    // machine's own limit ends the run.
    f.code.put(kSimGroup, 0x1000, tree("Runaway", {op(115, 0, 0)}));
    for (auto _ : state) {
        auto r = f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false);
        benchmark::DoNotOptimize(r.kind);
    }
}
BENCHMARK(BM_RunawayStop)->Unit(benchmark::kMillisecond);

struct IndexedTrees {
    PackageSet set;
    content::ResourceIndex index;
    explicit IndexedTrees(int count) {
        std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>> res;
        for (int i = 0; i < count; ++i) {
            // A group holds 1,000 trees. Tree 29999 lands in group 0x7F10001D with instance
            // 0x13E7, which is the group the name look-up below asks for.
            const std::uint32_t group = 0x7F100000 + static_cast<std::uint32_t>(i / 1000);
            res.push_back({{kBhavType, group, 0x1000u + static_cast<std::uint32_t>(i % 1000), 0},
                           behaviorBytes(tree("Tree " + std::to_string(i), {op(115, T, T)}))});
        }
        set.add(index, res);
    }
};

void BM_CachedTreeLookup(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count, and the index need not be rebuilt.
    static IndexedTrees trees(100);
    sim::IndexCodeSource source(trees.index);
    // The first look-up is done here, outside the timing, so the loop measures repeated ones.
    source.tree(0x7F100000, 0x1010);
    for (auto _ : state) benchmark::DoNotOptimize(source.tree(0x7F100000, 0x1010));
}
BENCHMARK(BM_CachedTreeLookup);

void BM_FirstTreeIdByName(benchmark::State& state) {
    static IndexedTrees trees(30000);
    for (auto _ : state) {
        // A new source per iteration, so that no names learned in the previous one are reused.
        sim::IndexCodeSource source(trees.index);
        benchmark::DoNotOptimize(source.treeIdByName(0x7F10001D, "Tree 29999"));
    }
}
BENCHMARK(BM_FirstTreeIdByName)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OfferedActions(benchmark::State& state) {
    VmFixture f;
    auto table = std::make_shared<ttab::InteractionTable>();
    f.code.put(kObjGroup, 0x1001, tree("Check", {expr(3, 104, 5, 7, 1, 1, 1), op(115, T, T)}));
    for (std::uint32_t i = 0; i < 30; ++i) {
        ttab::Interaction e;
        e.index = i;
        e.actionTree = 0x1001;
        e.testTree = 0x1001;
        e.flags = 0x40;
        table->interactions.push_back(e);
    }
    f.code.tables[{kObjGroup, 0x80}] = table;
    // Must equal the id in the table's key above; this word ties the object to its 30
    // interactions.
    f.obj->type.words[7] = 0x80;
    for (auto _ : state) benchmark::DoNotOptimize(sim::offeredActions(f.vm, f.code, *f.sim, *f.obj, {}).size());
}
BENCHMARK(BM_OfferedActions)->Unit(benchmark::kMicrosecond);

} // namespace

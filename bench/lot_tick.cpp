// The lot simulation's tick with 10 Sims and 200 sleeping objects, steady (no heap
// allocations once every object has run), and the construction of a lot.

#include "../tests/sim/small_install.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/object_defaults.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> allocations{0};
}

// Replaces the allocator for the whole program, so allocations inside the simulation count too.
// Zero bytes become one because malloc(0) may return null, which would look like exhausted memory.
// Relaxed order is enough for a plain tally.
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory comes from malloc above, so both the plain and the sized form must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ts2;

// The definition is looked up once and used unchecked, so the code source must know the guid.
void add(sim::LotSimulation& s, std::uint32_t guid, int count) {
    const auto* definition = s.codeSource.definition(guid);
    for (int i = 0; i < count; ++i) {
        auto& object = *s.world.newObject(definition->group, definition->type, 0);
        sim::initFromDefinition(object, *definition, s.codeSource);
        object.personData();
    }
}

void BM_TickOf10SimsAnd200SleepingObjects(benchmark::State& state) {
    test::SmallInstall install(false, 1000, 1);
    sim::LotSimulation s(install.install, install.lot, nullptr, 1u, std::int16_t{0}, nullptr);
    add(s, test::kSimGuid, 10);
    add(s, test::kLampGuid, 200);
    for (int i = 0; i < 200; ++i) s.tick(); // every object has run and every cache is warm
    // Read after the warm-up, so allocations made by the setup and the first 200 ticks stay out of
    // the average.
    const auto before = allocations.load();
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        s.tick();
        ++ticks;
    }
    state.counters["allocations per tick"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(ticks));
}
BENCHMARK(BM_TickOf10SimsAnd200SleepingObjects)->Unit(benchmark::kMicrosecond);

void BM_ConstructionOfASmallLot(benchmark::State& state) {
    test::SmallInstall install;
    for (auto _ : state) {
        // The lot is local to the iteration, so its destruction is timed along with its
        // construction.
        sim::LotSimulation s(install.install, install.lot, nullptr, 1u, std::int16_t{0}, nullptr);
        benchmark::DoNotOptimize(s.tickCount);
    }
}
BENCHMARK(BM_ConstructionOfASmallLot)->Unit(benchmark::kMillisecond);

} // namespace

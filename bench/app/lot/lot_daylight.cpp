// The daylight of the shown sample lot 1 in the game object over the renderer's stored state: a
// steady frame's update, with nothing to gather again, counting the heap allocations it makes.

#include "../game/lot_frame_setup.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/lot_light.hpp"
#include "scene/assets.hpp"
#include "sim/lot_simulation.hpp"
#include "support/render_state_only.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic because any thread may allocate; relaxed order is enough, as no other data is published
// through the count.
std::atomic<std::uint64_t> allocations{0};

} // namespace

// Replaces the program's global operator new, and the default array form forwards here too, so
// allocations inside the game code count as well.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for exhausted memory, so a request of 0
    // bytes asks for 1.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void BM_DaylightSteadyUpdate(benchmark::State& state) {
    ts2::test::StateOnly renderer;
    bench_lot::EnteredLot lot;
    if (!bench_lot::enterWithoutDevice(state, renderer, lot)) return;
    auto& game = *lot.game;
    auto& shown = *game.shownLot;
    if (!shown.lotDaylight || !shown.lotLife) {
        state.SkipWithError("the lot has no daylight");
        return;
    }
    const auto assets = game.assets.get();
    auto& life = *shown.lotLife;
    const auto& g = life.simulation().vm.globals;
    // Copied once before the timed loop, so the copy's own allocation stays out of the count and
    // each update gets the same values.
    const std::vector<std::int16_t> globals(g.begin(), g.end());
    auto& daylight = *shown.lotDaylight;
    // Past the first gathering and its fade.
    for (int i = 0; i < 200 && (daylight.working() || daylight.blend() < 1); ++i) {
        // At most 200 steps of 0.05, 10 in all, so a daylight that never settles cannot hang the
        // benchmark.
        daylight.update(0.05, globals, *assets, game.scene, renderer, life);
        daylight.showNow(game.scene, renderer, life);
    }
    std::uint64_t made = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocations.load(std::memory_order_relaxed);
        auto relit = daylight.update(1.0 / 60, globals, *assets, game.scene, renderer, life);
        // Allocations by other threads during the update are included.
        made += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(relit.data());
    }
    // The total is divided by the iterations: 30 allocations over 10 updates show as 3.
    state.counters["allocations"] = benchmark::Counter(double(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DaylightSteadyUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

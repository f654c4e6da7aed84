// One frame of the game on the sample's lot 1, and one of its main menu, at 1280 x 800, drawn by
// the real renderer (run it under Xvfb with the software Vulkan driver for the lavapipe figures);
// median of the repetitions. The menu's frames also give their 95th percentile ("p95_ms"), the
// figure its frame goal is set in. Both give what the program holds once their frames are drawn:
// the resident set ("rss_MiB", its peak so far "hwm_MiB") and the engine's own allocations
// ("own_MiB", their peak in the benchmark "own_peak_MiB"); the rest of the resident set is the
// driver's, LLVM's and SDL's. The lot's frames also give how many pipelines the renderer made.

#include "lot_frame_setup.hpp"

#define OWN_ALLOCATIONS
#include "memory_use.hpp"

#include "render/sdl_gpu_renderer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

void memoryCounters(benchmark::State& state) {
    state.counters["rss_MiB"] = bench_memory::residentMiB();
    state.counters["hwm_MiB"] = bench_memory::peakResidentMiB();
    state.counters["own_MiB"] = bench_memory::ownMiB();
    state.counters["own_peak_MiB"] = bench_memory::ownPeakMiB();
}

void BM_LotFrameDrawn(benchmark::State& state) {
    bench_memory::resetOwnPeak();
    bench_lot::Drawn drawn;
    bench_lot::EnteredLot lot;
    if (!drawn.open(state) || !lot.enter(state, *drawn.renderer)) return;
    for (auto _ : state) lot.game->frame();
    memoryCounters(state);
    if (auto* gpu = dynamic_cast<ts2::render::SdlGpuRenderer*>(drawn.renderer.get()))
        state.counters["pipelines"] = double(gpu->pipelinesMade());
}
BENCHMARK(BM_LotFrameDrawn)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(5)->ReportAggregatesOnly(true);

// The same frame with the lot's graphics options panel open over it (0), or a pie menu of 12
// entries (1).
void BM_LotFrameDrawnWithPanel(benchmark::State& state) {
    bench_lot::Drawn drawn;
    bench_lot::EnteredLot lot;
    if (!drawn.open(state) || !lot.enter(state, *drawn.renderer)) return;
    app::Game& game = *lot.game;
    if (state.range(0) == 0) {
        game.lotUi.mode = 3;
        game.lotUi.graphicsOptions.setShown(true);
    } else {
        std::vector<ts2::sim::PieMenuEntry> entries(12);
        for (std::size_t i = 0; i < entries.size(); ++i) entries[i].name = "Interaction " + std::to_string(i);
        game.shownLot->pieMenu.open(entries, game.uiWidth / 2, game.uiHeight / 2, game.uiWidth, game.uiHeight);
    }
    for (auto _ : state) game.frame();
}
BENCHMARK(BM_LotFrameDrawnWithPanel)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same frame with every lot panel hidden (the lot-mode interface's share of a frame is the
// difference to BM_LotFrameDrawn), and with them shown, run side by side so that both meet the
// same load.
void BM_LotFrameDrawnPanelsShownOrHidden(benchmark::State& state) {
    bench_lot::Drawn drawn;
    bench_lot::EnteredLot lot;
    if (!drawn.open(state) || !lot.enter(state, *drawn.renderer)) return;
    app::Game& game = *lot.game;
    if (state.range(0) == 0) game.lotUi.setHidden(true);
    for (int i = 0; i < 10; ++i) game.frame();
    for (auto _ : state) game.frame();
}
BENCHMARK(BM_LotFrameDrawnPanelsShownOrHidden)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_MenuFrameDrawn(benchmark::State& state) {
    bench_memory::resetOwnPeak();
    bench_lot::Drawn drawn;
    if (!drawn.open(state)) return;
    bench_lot::EnteredLot menu;
    if (!menu.makeMenu(*drawn.renderer, 1280, 800)) {
        state.SkipWithError(menu.error.c_str());
        return;
    }
    std::vector<double> ms;
    ms.reserve(std::size_t(state.max_iterations));
    for (auto _ : state) {
        const std::uint64_t start = ts2::platform::ticksNs();
        menu.game->frame();
        ms.push_back(double(ts2::platform::ticksNs() - start) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    memoryCounters(state);
}
BENCHMARK(BM_MenuFrameDrawn)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

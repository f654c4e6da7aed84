// The neighborhood view's per-frame and per-pick costs: both callout glows of a 400 x 300 lot
// panel, the wedge alone as the camera moves, the plumbobs of 1000 lots posed for a frame (with
// the allocations it makes), and the panels' data read from the sample install's N001.

#include "app/game/neighborhood_ui.hpp"
#include "scene/neighborhood_plumbobs.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

namespace {

std::atomic<std::uint64_t> allocations{0};

} // namespace

// Every allocation counted; the deletes free what malloc gave.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// The glow round a 400 x 300 target and the wedge from a lot 300 pixels to its left, on a
// 1280 x 1024 screen.
void BM_LotPanelGlows(benchmark::State& state) {
    for (auto _ : state) {
        const auto shape = app::roundedPanelShape(700, 300, 1100, 600);
        const auto panel = app::panelGlow(shape, 1280, 1024);
        const auto wedge = app::pointerGlow(shape, panel, 400, 500, 1280, 1024);
        benchmark::DoNotOptimize(wedge.picture.rgba.data());
    }
}
BENCHMARK(BM_LotPanelGlows)->Unit(benchmark::kMillisecond);

void BM_LotPanelWedge(benchmark::State& state) {
    const auto shape = app::roundedPanelShape(700, 300, 1100, 600);
    const auto panel = app::panelGlow(shape, 1280, 1024);
    int x = 400;
    for (auto _ : state) {
        const auto wedge = app::pointerGlow(shape, panel, x, 500, 1280, 1024);
        benchmark::DoNotOptimize(wedge.picture.rgba.data());
        x = x == 400 ? 401 : 400;
    }
}
BENCHMARK(BM_LotPanelWedge)->Unit(benchmark::kMillisecond);

void BM_PlumbobsAnimate(benchmark::State& state) {
    ts2::scene::NeighborhoodPlumbobs plumbobs;
    plumbobs.blocks.resize(2);
    for (std::uint64_t i = 0; i < 1000; ++i)
        plumbobs.shown.push_back({i, i % 2, static_cast<float>(i), static_cast<float>(i % 37), 10, 1, 0, 0.5f, 0});
    std::vector<std::pair<std::uint64_t, ts2::scene::Transform>> changed;
    changed.reserve(plumbobs.shown.size());
    double seconds = 0;
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        changed.clear();
        const std::uint64_t before = allocations.load(std::memory_order_relaxed);
        plumbobs.animate(seconds, {1, 0, 0}, {0, 0, 1}, changed);
        allocated += allocations.load(std::memory_order_relaxed) - before;
        seconds += 1.0 / 60;
        benchmark::DoNotOptimize(changed.data());
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlumbobsAnimate)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The panels' data of the sample install's N001 as the neighborhood job reads it: family bin, lot
// catalog, lived-in lots and the lots' cards with their values and portraits.
void BM_PanelData(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    const char* env = std::getenv("ORVANE_SAMPLE_MAKER");
    const fs::path maker = env ? fs::path(env) : self.parent_path() / "tools" / "orvane-sample-install";
    const fs::path root = fs::temp_directory_path() / ("orvane-panel-data-" + std::to_string(::getpid()));
    fs::remove_all(root);
    if (std::system(("\"" + maker.string() + "\" \"" + root.string() + "\" >/dev/null").c_str()) != 0) {
        state.SkipWithError("the sample install could not be made");
        return;
    }
    const fs::path save = root / "save" / "The Sims 2";
    for (auto _ : state) {
        auto data = app::NeighborhoodUi::readData(save / "Neighborhoods" / "N001", save);
        benchmark::DoNotOptimize(data.cards.size());
    }
    fs::remove_all(root);
}
BENCHMARK(BM_PanelData)->Unit(benchmark::kMillisecond);

} // namespace

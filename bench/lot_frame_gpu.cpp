// One frame of the game on the sample's lot 1 at 1280 x 800, drawn by the real renderer (run it
// under Xvfb with the software Vulkan driver for the lavapipe figure); median of the repetitions.

#include "lot_frame_setup.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_LotFrameDrawn(benchmark::State& state) {
    if (!ts2::platform::init()) {
        state.SkipWithError("the platform layer could not start");
        return;
    }
    std::unique_ptr<ts2::platform::Window> window;
    ts2::platform::WindowOptions wo;
    wo.width = 1280;
    wo.height = 800;
    wo.hidden = true;
    std::unique_ptr<ts2::render::IRenderer> renderer;
    try {
        renderer = app::openRenderer(window, ts2::render::RendererKind::SdlGpu, wo,
                                     std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                                         "app" / "shaders",
                                     true);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    {
        bench_lot::EnteredLot lot;
        if (!lot.make(*renderer, 1280, 800)) {
            state.SkipWithError(lot.error.c_str());
            return;
        }
        for (auto _ : state) lot.game->frame();
    }
    renderer.reset();
    window.reset();
}
BENCHMARK(BM_LotFrameDrawn)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

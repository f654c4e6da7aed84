// One frame of the game on the sample's lot 1, alive and unpaused, with the renderer's stored
// state only (no device): the camera, storey view, lot life, daylight, scene pose, the changes
// handed over and the interface layer. The frame's share of the lot update is what it costs.

#include "lot_frame_setup.hpp"

#include "app/lot/lot_life.hpp"
#include "support/render_state_only.hpp"

#include <benchmark/benchmark.h>

namespace {

// Draws nothing, and says it drew, so that the frame does not wait for the display.
struct NoDevice : ts2::test::StateOnly {
    bool drawFrame(const ts2::render::Camera&) override { return true; }
};

void BM_LotFrameStateOnly(benchmark::State& state) {
    NoDevice renderer;
    bench_lot::EnteredLot lot;
    if (!bench_lot::enterWithoutDevice(state, renderer, lot)) return;
    for (auto _ : state) lot.game->frame();
    state.counters["ticks"] = static_cast<double>(lot.game->shownLot->lotLife->simulation().tickCount);
}
BENCHMARK(BM_LotFrameStateOnly)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

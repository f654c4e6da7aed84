// The game's lot update alone on the sample's lot 1, alive and unpaused, with the renderer's
// stored state only (no device) and the mouse moving every frame: in live mode (the hover, cursor
// and name label) and in build mode with the sledgehammer (the tools' hover).

#include "lot_frame_setup.hpp"

#include "support/render_state_only.hpp"

#include <benchmark/benchmark.h>

namespace {

void runUpdates(benchmark::State& state, int mode, int tool) {
    ts2::test::StateOnly renderer;
    bench_lot::EnteredLot lot;
    if (!bench_lot::enterWithoutDevice(state, renderer, lot)) return;
    app::Game& game = *lot.game;
    game.lotUi.mode = mode;
    game.shownLot->updateLot(game.lastFrameAt);
    if (tool != 0) game.shownLot->chooseTool(tool);
    std::uint64_t now = game.lastFrameAt;
    int step = 0;
    for (auto _ : state) {
        now += 16'666'667;
        game.pointerX = static_cast<float>(400 + (step % 200));
        game.pointerY = static_cast<float>(300 + (step % 150));
        game.mouseMoved = true;
        ++step;
        game.shownLot->updateLot(now);
        game.lastFrameAt = now;
    }
}

void BM_UpdateLotLive(benchmark::State& state) { runUpdates(state, 0, 0); }
void BM_UpdateLotBuildTools(benchmark::State& state) { runUpdates(state, 2, 3); }
BENCHMARK(BM_UpdateLotLive)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_UpdateLotBuildTools)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

// The lot's effects step alone on the sample's lot 1, alive and unpaused, with the renderer's
// stored state only (no device): "lotfx" and a start of every object's effect showing a money
// headline, stepped, placed and handed to the renderer each frame.

#include "lot_frame_setup.hpp"

#include "sim/effect_command.hpp"
#include "support/render_state_only.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_UpdateLotEffects(benchmark::State& state) {
    ts2::test::StateOnly renderer;
    bench_lot::EnteredLot lot;
    if (!bench_lot::enterWithoutDevice(state, renderer, lot)) return;
    app::Game& game = *lot.game;
    std::int64_t amount = 0;
    for (const auto& placed : game.scene.placedObjects) {
        ts2::sim::EffectCommand start;
        start.objectId = static_cast<std::int16_t>(placed.id);
        start.effect = "lotfx";
        start.pictureTemp = static_cast<std::int32_t>(amount += 25);
        game.shownLot->runEffectCommand(start);
    }
    for (auto _ : state) game.shownLot->updateLotEffects(1.0f / 60);
    state.counters["effects"] =
        static_cast<double>(game.shownLot->lotEffects ? game.shownLot->lotEffects->effects.size() : 0);
}

BENCHMARK(BM_UpdateLotEffects)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

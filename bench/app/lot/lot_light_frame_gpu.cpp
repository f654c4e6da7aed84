// A frame of the game on the sample's lot 1 at 1280 x 800 drawn by the real renderer (run it under
// Xvfb with the software Vulkan driver for the lavapipe figures), lit by the lot light, and the
// same frame in the same run with the lot light taken out of the shown scene: plain grey light
// maps, no sun shadows, object lighting, object shadow pictures or lit ground. Median of the
// repetitions.

#include "../game/lot_frame_setup.hpp"
#include "app/lot/lot_light.hpp"

#include <benchmark/benchmark.h>

namespace {

// The shown scene as the lot scene built it, before the lot light.
void takeLightOut(app::Game& game) {
    game.shownLot->lotDaylight.reset();
    auto& scene = game.scene;
    if (scene.lotLightMaps)
        for (const auto index : app::lightMapPictureIndexes(*scene.lotLightMaps))
            if (index >= 0 && std::size_t(index) < scene.textures.size()) {
                auto& image = scene.textures[std::size_t(index)];
                std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t(128));
            }
    scene.objectLightings.clear();
    for (auto& inst : scene.instances) {
        inst.lightingIndex = -1;
        inst.lightingIndexes.clear();
        inst.partValues.clear();
    }
    scene.objectShadowLayout.reset();
    scene.litGround.reset();
    scene.shadowSun.reset();
    game.renderer.setScene(game.renderer.prepareScene(scene));
}

void lotFrame(benchmark::State& state, bool lit) {
    bench_lot::Drawn drawn;
    bench_lot::EnteredLot lot;
    if (!drawn.open(state) || !lot.enter(state, *drawn.renderer)) return;
    if (!lit) {
        takeLightOut(*lot.game);
        for (int i = 0; i < 10; ++i) lot.game->frame(); // past the new scene's uploads
    }
    for (auto _ : state) lot.game->frame();
}

void BM_LitLotFrame(benchmark::State& state) { lotFrame(state, true); }
BENCHMARK(BM_LitLotFrame)->Unit(benchmark::kMillisecond)->Iterations(60)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_UnlitLotFrame(benchmark::State& state) { lotFrame(state, false); }
BENCHMARK(BM_UnlitLotFrame)->Unit(benchmark::kMillisecond)->Iterations(60)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

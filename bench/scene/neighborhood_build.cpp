// The neighborhood scene's build on its job: a terrain of 257 x 257 points with 30 lots shown by
// their imposters and 500 trees, over a fixture install whose assets are made once (the game
// shares its assets too, so later builds find the models and textures already read).

#include "scene/neighborhood_hood.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_NeighborhoodBuild257(benchmark::State& state) {
    hoodtest::Hood hood;
    hood.terrain(257, 257);
    for (std::uint32_t i = 0; i < 30; ++i) {
        const std::uint32_t id = i + 1;
        hood.lot(hoodtest::lotRecord(id, 10 + 40 * (i % 6), 10 + 45 * (i / 6), 3, 3));
        hoodtest::writeImposterLot(hood.lotPackage(id), "N001_Lot" + std::to_string(id), 30, 6);
    }
    ts2::nhoodobjects::NeighborhoodObjects objects;
    for (std::uint32_t i = 0; i < 500; ++i) {
        ts2::nhoodobjects::PlacedItem tree;
        tree.objectId = 1;
        tree.x = static_cast<float>(17 + (i * 97) % 2520);
        tree.y = static_cast<float>(23 + (i * 61) % 2510);
        tree.angle = static_cast<float>(i % 360);
        objects.plants.push_back(tree);
    }
    hood.objects(objects);
    const auto first = hood.build();
    if (first.lotsShown != 30 || first.plantsPlaced != 500) {
        state.SkipWithError("the fixture neighborhood did not build whole");
        return;
    }
    for (auto _ : state) {
        ts2::scene::SceneBuilder builder(*hood.assets);
        ts2::scene::TerrainLight light;
        auto stats = ts2::scene::addNeighborhood(builder, hood.folder(), hood.tunables, light, hood.roads, 0.25f,
                                                 hood.catalog, 7, {});
        benchmark::DoNotOptimize(stats.lots.data());
        benchmark::DoNotOptimize(builder.scene.instances.data());
    }
}
BENCHMARK(BM_NeighborhoodBuild257)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

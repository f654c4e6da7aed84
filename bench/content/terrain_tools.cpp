// The terrain tools' work per frame: one dab of the largest brush over a pond on a 64 x 64 lot,
// and the price of levelling 30 x 30 tiles of uneven ground.

#include "content/terrain_sculpt.hpp"
#include "terrain_fixture.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using ts2::test::TerrainLot;

ts2::content::SculptProfile roundProfile() {
    ts2::content::SculptProfile p{64, 64, {}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 32.0f;
            p.values.push_back(static_cast<std::uint8_t>(std::fmax(0.0f, 1.0f - d) * 255.0f));
        }
    return p;
}

void BM_RadiusTenDabOverAPond(benchmark::State& state) {
    TerrainLot t(64, 64);
    // A hollow with water standing in it under the brush.
    for (int x = 24; x <= 40; ++x)
        for (int y = 24; y <= 40; ++y) {
            t.setHeight(x, y, 0, -0.75f);
            t.setWater(x, y, -0.25f);
        }
    const auto profile = roundProfile();
    const auto operation = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        ts2::content::SculptStroke stroke;
        const auto result =
            ts2::content::sculptDab(*t.edit, profile, operation, 0.002f, 2, {32.0f, 32.0f}, 3, 1'000'000, stroke);
        benchmark::DoNotOptimize(result.changed);
        state.PauseTiming();
        t.changes.applyTo(t.lot);
        t.changes = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RadiusTenDabOverAPond)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_LevelCostOfThirtyByThirtyTiles(benchmark::State& state) {
    TerrainLot t(40, 40);
    for (int x = 1; x <= 39; ++x)
        for (int y = 1; y <= 39; ++y) t.setHeight(x, y, 0, 0.1875f * float((x * 7 + y * 3) % 5));
    for (auto _ : state) benchmark::DoNotOptimize(ts2::content::levelCost(*t.edit, {2, 2, 0}, {31, 31, 0}, 0.375f, 4));
}
BENCHMARK(BM_LevelCostOfThirtyByThirtyTiles)->Unit(benchmark::kMillisecond);

} // namespace

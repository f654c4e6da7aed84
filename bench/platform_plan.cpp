// The platform tool's plan of a 20 x 20 deck dragged over a lot of 24 x 24 tiles: area, corner
// heights, prices and both previews, once per drag frame.

#include "app/lot/platform_tool.hpp"

#include "content/build_scripts.hpp"
#include "content/terrain_fixture.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_PlanPlatform20x20Deck(benchmark::State& state) {
    ts2::test::TerrainLot land(24, 24, 0, 2);
    ts2::content::WallStyle side;
    side.deleteTool = ts2::content::kDeleteLevelRoom;
    land.catalog.wallStyles[23] = side;
    land.catalog.deckFoundations[2] = {ts2::content::kDeck, 23, 0, ts2::content::kSupportCorners, 0, 0};
    land.open();
    std::vector<app::SmashedPlatform> records;
    app::PlatformSite site;
    site.lot = &land.lot;
    site.walls = land.walls.get();
    site.catalog = &land.catalog;
    site.records = &records;
    site.objectsAt = [](int, int, int) { return std::vector<ts2::content::TerrainObject>{}; };
    site.platformPrice = [](int) { return 100; };
    int end = 22;
    for (auto _ : state) {
        // Alternate the end corner so that every frame plans afresh.
        end = end == 22 ? 21 : 22;
        const app::PlatformPlan plan =
            app::planPlatform(site, {2, ts2::content::kDeck, false}, {2, 2, 0}, {end, 22, 0}, false);
        benchmark::DoNotOptimize(plan.price);
    }
}
BENCHMARK(BM_PlanPlatform20x20Deck)->Unit(benchmark::kMillisecond);

} // namespace

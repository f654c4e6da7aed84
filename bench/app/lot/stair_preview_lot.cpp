// The stairs tool's preview on the sample's lot 1 (made by ORVANE_SAMPLE_MAKER, else the maker
// built beside this program) with the sample's modular stair kind: the stair world bound over a
// terrain edit and lot life's placement probes, a run down a raised edge of the ground planned and
// its laying checked, the scratch record put back and the probes removed, as each preview does.

#include "app/lot/lot_life.hpp"
#include "app/lot/stairs_tool.hpp"
#include "content/lot.hpp"
#include "content/lot_reader.hpp"
#include "content/stair_world.hpp"
#include "content/terrain_grids.hpp"
#include "content/wall_manager.hpp"
#include "scene/assets.hpp"
#include "support/stair_plateau.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct SampleLot {
    fs::path root;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<app::LotLife> life;
    ts2::content::Lot lot;
    std::unique_ptr<ts2::content::WallManager> walls;
    std::string error;

    SampleLot() {
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        const char* env = std::getenv("ORVANE_SAMPLE_MAKER");
        const fs::path maker = env ? fs::path(env) : self.parent_path() / "tools" / "orvane-sample-install";
        root = fs::temp_directory_path() / ("orvane-stair-preview-" + std::to_string(::getpid()));
        fs::remove_all(root);
        if (std::system(("\"" + maker.string() + "\" \"" + root.string() + "\" >/dev/null").c_str()) != 0) {
            error = "the sample install could not be made by " + maker.string();
            return;
        }
        const fs::path path = root / "save" / "The Sims 2" / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
        assets = std::make_unique<ts2::scene::Assets>(root / "install");
        lot = ts2::content::readLot(path);
        auto loaded = app::loadSimulation(root / "install", path, 1u, std::nullopt);
        if (!loaded.simulation) {
            error = "the sample's lot 1 can't be loaded";
            return;
        }
        life = std::make_unique<app::LotLife>(std::move(loaded), *assets, nullptr);
        walls = std::make_unique<ts2::content::WallManager>(lot.wallGraphs, lot.levelGrids, lot.wallLayerAsRead,
                                                            lot.wallPatternMap, lot.worldBounds, assets->buildScripts);
        // The ground corners x <= 3 a tile's drop up, x = 4 half of it.
        ts2::test::raiseStairPlateau(lot);
    }
    ~SampleLot() {
        life.reset();
        assets.reset();
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
};

void BM_StairPreviewOnTheSampleLot(benchmark::State& state) {
    SampleLot t;
    if (!t.error.empty()) {
        state.SkipWithError(t.error.c_str());
        return;
    }
    const auto& kinds = t.assets->buildScripts.modularStairs;
    const auto stairs = kinds.find(7);
    if (stairs == kinds.end()) {
        state.SkipWithError("the sample has no stair kind 7");
        return;
    }
    const auto& s = stairs->second;
    const ts2::content::StairStyle style{s.landing, s.placeholder, s.step, s.topstep, s.bottomstep, 30};
    app::StairSite site;
    site.life = t.life.get();
    site.lot = &t.lot;
    site.walls = t.walls.get();
    site.catalog = &t.assets->buildScripts;
    site.objectsAt = [](int, int, int) { return std::vector<ts2::content::TerrainObject>{}; };
    bool good = true;
    for (auto _ : state) {
        const auto preview = app::previewStairRun(site, style, {2.8f, 4.5f, 0});
        good = good && preview.good;
        benchmark::DoNotOptimize(preview.markers.data());
    }
    if (!good) state.SkipWithError("the run was refused");
}
BENCHMARK(BM_StairPreviewOnTheSampleLot)->Unit(benchmark::kMicrosecond);

} // namespace

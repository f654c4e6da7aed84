// A frame of a floor drag on a 64 x 64 lot of two levels: the drag's end moves to the next tile
// (or a fill changes its covering), so the preview is planned, priced and applied again, and the
// ground level's floors are drawn again and put into the lot's scene for a renderer that stores
// what it is given. Synthetic assets.

#include "app/lot/floor_tool.hpp"
#include "app/lot/wall_scene.hpp"
#include "content/lot_layer_queries.hpp"
#include "scene/lot_model.hpp"
#include "scene/lot_scene.hpp"
#include "scene/picking.hpp"
#include "scene/scene_fixture.hpp"
#include "support/render_state_only.hpp"

#include <benchmark/benchmark.h>

using namespace ts2;
using namespace ts2::scene;

namespace {

struct BenchInstall : scenetest::FixtureInstall {
    BenchInstall() {
        dbpf::PackageImage models;
        for (const std::string name : {"oak", "marble", "slate"}) {
            scenetest::putTexture(models, name, 16, {156, 108, 62, 255});
            models.put(scenetest::keyOf(scenetest::kTxmt, "floor_" + name + "_txmt"),
                       scenetest::material("floor_" + name, "StandardMaterial", {{"stdMatBaseTextureName", name}}));
        }
        write(models);
    }
};

// A drag of 11 x 12 tiles (range 0), a Shift fill of the whole level's one room (range 1), or one
// of the oak floor over the whole level outside any room (range 2), which spreads quarter by quarter.
void floorDragFrame(benchmark::State& state) {
    const bool fill = state.range(0) != 0, open = state.range(0) == 2;
    BenchInstall install;
    Assets assets(install.install());
    content::Lot lot = lotmodel::flatLot(64, 2);
    Scene live;
    app::TextureIndex textures;
    {
        SceneBuilder builder(assets);
        lotscene::buildLotScene(builder, lot, "lot", false);
        const auto names = builder.textureNames();
        live = std::move(builder.scene);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!names[i].empty()) textures.emplace(names[i], i);
    }
    test::StateOnly renderer;
    Picker picker;
    SceneBuilder scratch(assets);

    app::FloorTool tool;
    app::FloorSite site;
    site.lot = &lot;
    site.price = [](std::string_view) { return std::optional<int>(12); };
    site.redrawFloors = [&](const std::set<std::int32_t>& levels) {
        scratch.scene.meshes.clear();
        scratch.scene.instances.clear();
        scratch.meshCache.clear();
        lotscene::redrawFloors(scratch, lot, *live.lotLightMaps, levels);
        auto changes = app::putFloorsInScene(live, scratch.scene, scratch.textureNames(), textures, levels);
        app::uploadSceneChanges(renderer, picker, live, std::move(changes));
    };
    if (fill) {
        auto& rooms = lot.levelGrids[9] = lot.levelGrids.at(0);
        if (!open)
            for (std::size_t k = 0; k + 1 < rooms.cells.size(); k += 2) rooms.cells[k] = std::byte{1};
    }
    if (open) {
        const auto& floors = lot.levelGrids.at(0);
        std::vector<content::QuarterCovering> oak;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(floors.sizeX); ++i)
            for (std::int32_t j = 0; j < static_cast<std::int32_t>(floors.sizeY); ++j)
                for (std::int32_t q = 0; q < 4; ++q) oak.push_back({0, i, j, q, "oak", 0});
        content::setFloorCoverings(lot, oak);
        site.redrawFloors({0});
    }
    tool.dragStart = app::FloorQuarter{0, 10, 10, 0};
    int step = 0;
    for (auto _ : state) {
        tool.hover = app::FloorQuarter{0, 20 + step % 2, 20, 0};
        ++step;
        app::updateFloorPreview(tool, site, {false, fill}, step % 2 ? (open ? "slate" : "oak") : "marble");
        benchmark::DoNotOptimize(tool.preview.data());
    }
    state.counters["quarters"] = static_cast<double>(tool.preview.size());
}

} // namespace

BENCHMARK(floorDragFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

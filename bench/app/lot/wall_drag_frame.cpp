// A frame of a wall drag on a 64 x 64 lot of two levels with 150 walls standing: the pointer's
// end corner moves a tile (a run of 10 walls becomes one of 11 and back), so the tool plans the
// run, its preview takes the last run out of the wall store and puts the new one in, the store is
// written back into the lot, and the lot's walls are drawn again, put into the lot's scene and
// handed to a renderer that stores what it is given. The phases are given per frame: the tool's
// plan ("tool_ms"), the preview in the wall store ("preview_ms", its write-back "store_ms"
// within), the scene ("scene_ms": the walls drawn "draw_ms", put "put_ms" and uploaded
// "upload_ms"). Also the frame of the same drag with the pointer still. Synthetic assets.

#include "app/lot/wall_scene.hpp"
#include "app/lot/wall_tool.hpp"
#include "brick_walls_install.hpp"
#include "content/terrain_fixture.hpp"
#include "scene/lot_scene.hpp"
#include "scene/picking.hpp"
#include "scene/scene_fixture.hpp"
#include "support/render_state_only.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace ts2;
using namespace ts2::scene;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Phases {
    double tool = 0, preview = 0, store = 0, draw = 0, put = 0, upload = 0;
};

app::Placement placed(std::uint64_t) { return app::Placement::yes; }

// The lot with its walls, its shown scene and the wall tool over it; the drag's anchor is set.
struct DragLot {
    bench_walls::BrickWallsInstall install;
    Assets assets{install.install()};
    test::TerrainLot land{64, 64, 0, 1};
    Scene live;
    app::TextureIndex textures;
    test::StateOnly renderer;
    Picker picker;
    std::unique_ptr<SceneBuilder> scratch;
    std::vector<std::int32_t> freeMeshes;
    app::WallTool tool;
    app::WallSite site;
    Phases phases;
    std::size_t meshesListed = 0;
    std::size_t standing = 0; // the walls before the drag

    DragLot() {
        land.catalog.wallStyles[test::kPlainWall].defaultPattern = "brick";
        land.lot.levelGrids[0] = test::emptyLevelGrid(65, 2, 8);
        land.lot.levelGrids[0].sizeY = 65;
        land.lot.levelGrids[0].cells.assign(std::size_t(65) * 65 * 2 * 8, std::byte{0});
        // Seven rooms of 5 x 5 tiles (20 walls each) and a run of 10 walls.
        const auto wall = [&](int x0, int y0, int x1, int y1) {
            land.walls->add(test::kPlainWall, "brick", "brick", {float(x0), float(y0), float(x1), float(y1), 0});
        };
        for (int r = 0; r < 7; ++r) {
            const int x = 2 + (r % 4) * 12, y = 2 + (r / 4) * 12;
            for (int k = 0; k < 5; ++k) {
                wall(x + k, y, x + k + 1, y);
                wall(x + k, y + 5, x + k + 1, y + 5);
                wall(x, y + k, x, y + k + 1);
                wall(x + 5, y + k, x + 5, y + k + 1);
            }
        }
        for (int k = 0; k < 10; ++k) wall(2 + k, 28, 3 + k, 28);
        land.walls->writeBack();
        land.lot.syncFromElements();
        standing = land.lot.wallLayer.size();

        SceneBuilder builder(assets);
        lotscene::buildLotScene(builder, land.lot, "lot", false);
        const auto names = builder.textureNames();
        live = std::move(builder.scene);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!names[i].empty()) textures.emplace(names[i], i);

        site.lot = &land.lot;
        site.walls = land.walls.get();
        site.catalog = &land.catalog;
        site.fenceEntry = [](std::uint32_t) -> const FenceEntry* { return nullptr; };
        site.objectsAt = [](int, int, int) { return std::vector<content::TerrainObject>{}; };
        site.piece = test::kPlainWall;
        site.piecePrice = 14;
        site.writeBackWalls = [this] { writeBackAndRedraw(); };
        tool.anchor = app::WallTool::Corner{40, 10, 1};
    }

    // What the shown lot does when the wall store changed: written back, drawn again and merged.
    void writeBackAndRedraw() {
        auto at = Clock::now();
        land.walls->writeBack();
        land.lot.syncFromElements();
        phases.store += msSince(at);

        at = Clock::now();
        if (!scratch) scratch = std::make_unique<SceneBuilder>(assets);
        SceneBuilder& builder = *scratch;
        builder.scene.meshes.clear();
        builder.scene.instances.clear();
        builder.scene.wallRecords.clear();
        builder.scene.walls.reset();
        builder.scene.lotLightMaps.reset();
        builder.meshCache.clear();
        app::releaseWallCuts(live, placed);
        LotWalls previous = *live.walls;
        previous.keptCutWalls = app::returningWallCuts(previous, placed);
        lotscene::drawWalls(builder, land.lot, previous, *live.lotLightMaps, nullptr);
        phases.draw += msSince(at);

        at = Clock::now();
        app::SceneChanges changes =
            app::putWallsInScene(live, builder.scene, builder.textureNames(), textures, placed, &freeMeshes);
        phases.put += msSince(at);
        meshesListed += changes.meshes.size();

        at = Clock::now();
        app::uploadSceneChanges(renderer, picker, live, std::move(changes));
        phases.upload += msSince(at);
    }

    // One frame of the tool with the pointer at a lot-plane point.
    void frame(std::array<float, 2> pointer) {
        const auto start = Clock::now();
        tool.cursor = pointer;
        tool.hover = app::WallTool::snapCorner(pointer[0], pointer[1], tool.anchor->level);
        const app::WallTool::Plan plan = tool.currentPlan(tool.mode);
        phases.tool += msSince(start);
        const Phases before = phases;
        const auto preview = Clock::now();
        app::showPlannedWalls(tool, site, plan);
        const double inScene =
            (phases.draw - before.draw) + (phases.put - before.put) + (phases.upload - before.upload);
        phases.preview += msSince(preview) - inScene;
    }

    void report(benchmark::State& state) {
        const auto perFrame = [&](double ms) { return benchmark::Counter(ms, benchmark::Counter::kAvgIterations); };
        state.counters["walls"] = double(standing);
        state.counters["preview walls"] = double(tool.placedWalls.size());
        state.counters["tool_ms"] = perFrame(phases.tool);
        state.counters["preview_ms"] = perFrame(phases.preview);
        state.counters["store_ms"] = perFrame(phases.store);
        state.counters["scene_ms"] = perFrame(phases.draw + phases.put + phases.upload);
        state.counters["draw_ms"] = perFrame(phases.draw);
        state.counters["put_ms"] = perFrame(phases.put);
        state.counters["upload_ms"] = perFrame(phases.upload);
        state.counters["meshes listed"] = perFrame(double(meshesListed));
    }
};

void BM_WallDragFrame64x64With150Walls(benchmark::State& state) {
    DragLot d;
    if (d.standing != 150) {
        state.SkipWithError("the lot does not hold 150 walls");
        return;
    }
    d.frame({50.2f, 10.1f});
    d.phases = {};
    d.meshesListed = 0;
    bool longer = true;
    for (auto _ : state) {
        d.frame({longer ? 51.2f : 50.2f, 10.1f});
        longer = !longer;
    }
    d.report(state);
}
BENCHMARK(BM_WallDragFrame64x64With150Walls)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The pointer still, its corner unchanged: the preview stands as it is.
void BM_WallDragFrameUnchanged(benchmark::State& state) {
    DragLot d;
    d.frame({50.2f, 10.1f});
    d.phases = {};
    d.meshesListed = 0;
    for (auto _ : state) d.frame({50.2f, 10.1f});
    d.report(state);
}
BENCHMARK(BM_WallDragFrameUnchanged)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

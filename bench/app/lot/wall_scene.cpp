// The wall rebuild after a wall drag is released: the merge of the drawn walls into the lot's
// scene alone (unchanged walls and one wall more), and the whole rebuild, on a lot of the
// sample's size (20 x 20, two rooms) and on a 64 x 64 lot of 500 walls. Synthetic assets.

#include "app/lot/wall_scene.hpp"
#include "brick_walls_install.hpp"
#include "scene/lot_model.hpp"
#include "scene/lot_scene.hpp"
#include "scene/scene_fixture.hpp"

#include <benchmark/benchmark.h>

using namespace ts2;
using namespace ts2::scene;

namespace {

struct Walls {
    content::Lot lot;
    std::uint32_t node = 1;
    std::int32_t id = 1;
    explicit Walls(std::int32_t tiles) : lot(lotmodel::flatLot(tiles, 2)) {
        lotrecords::WallGraph graph;
        graph.tilesX = graph.tilesY = tiles;
        graph.levelCount = 2;
        lot.wallGraph = graph;
        lot.wallPatternMap[1] = {"brick", 1};
    }
    void add(float x0, float y0, float x1, float y1) {
        lot.wallGraph->nodes.push_back({node, x0, y0, 0});
        lot.wallGraph->nodes.push_back({node + 1, x1, y1, 0});
        lot.wallGraph->walls.push_back({id, node, 1, node + 1, 0});
        lot.wallLayer.push_back({id, 1, 1, 1});
        node += 2;
        ++id;
    }
    // A room of unit walls round w x h tiles from (x, y).
    void room(int x, int y, int w, int h) {
        for (int k = 0; k < w; ++k) add(float(x + k), float(y), float(x + k + 1), float(y));
        for (int k = 0; k < w; ++k) add(float(x + k), float(y + h), float(x + k + 1), float(y + h));
        for (int k = 0; k < h; ++k) add(float(x), float(y + k), float(x), float(y + k + 1));
        for (int k = 0; k < h; ++k) add(float(x + w), float(y + k), float(x + w), float(y + k + 1));
    }
};

// The sample's lot: 20 x 20 tiles, a room of 4 x 4 tiles and a second one beside it.
Walls sampleLot() {
    Walls w(20);
    w.room(8, 8, 4, 4);
    w.room(12, 8, 4, 4);
    return w;
}

// 64 x 64 tiles, 500 unit walls in rooms of 5 x 5 tiles (20 walls each).
Walls largeLot() {
    Walls w(64);
    for (int r = 0; r < 25; ++r) w.room(2 + (r % 5) * 12, 2 + (r / 5) * 12, 5, 5);
    return w;
}

struct Shown {
    Scene scene;
    app::TextureIndex textures;
};

Shown show(Assets& assets, const content::Lot& lot) {
    SceneBuilder builder(assets);
    lotscene::buildLotScene(builder, lot, "lot", false);
    Shown shown;
    const auto names = builder.textureNames();
    shown.scene = std::move(builder.scene);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty()) shown.textures.emplace(names[i], i);
    return shown;
}

struct Drawn {
    Scene scene;
    std::vector<std::string> names;
};

Drawn drawWalls(Assets& assets, const content::Lot& lot, const Scene& live) {
    SceneBuilder scratch(assets);
    lotscene::drawWalls(scratch, lot, *live.walls, *live.lotLightMaps, nullptr);
    return {std::move(scratch.scene), scratch.textureNames()};
}

app::Placement placed(std::uint64_t) { return app::Placement::yes; }

// The merge alone: the drawn walls are made before the clock runs.
void putWalls(benchmark::State& state, Walls (*make)(), bool addOne) {
    bench_walls::BrickWallsInstall install;
    Assets assets(install.install());
    const Walls before = make();
    Walls after = make();
    if (addOne) after.add(0, 1, 1, 1);
    Shown shown = show(assets, before.lot);
    const Drawn drawnBefore = drawWalls(assets, before.lot, shown.scene);
    const Drawn drawnAfter = drawWalls(assets, after.lot, shown.scene);
    std::size_t meshes = 0;
    bool second = false;
    for (auto _ : state) {
        state.PauseTiming();
        const Drawn& next = second ? drawnAfter : drawnBefore;
        Scene rebuilt = next.scene;
        second = addOne && !second;
        state.ResumeTiming();
        const auto changes = app::putWallsInScene(shown.scene, rebuilt, next.names, shown.textures, placed);
        meshes += changes.meshes.size();
        benchmark::DoNotOptimize(changes.instances.data());
    }
    state.counters["walls"] = double(before.lot.wallLayer.size());
    state.counters["meshes listed"] = benchmark::Counter(double(meshes), benchmark::Counter::kAvgIterations);
}

void BM_PutWallsUnchangedSampleLot(benchmark::State& state) { putWalls(state, sampleLot, false); }
void BM_PutWallsUnchanged500(benchmark::State& state) { putWalls(state, largeLot, false); }
void BM_PutWallsOneMore500(benchmark::State& state) { putWalls(state, largeLot, true); }
BENCHMARK(BM_PutWallsUnchangedSampleLot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PutWallsUnchanged500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutWallsOneMore500)->Unit(benchmark::kMillisecond);

// The whole rebuild of a release on the sample-sized lot: cuts released, walls drawn, merged.
void BM_WallRebuildSampleLot(benchmark::State& state) {
    bench_walls::BrickWallsInstall install;
    Assets assets(install.install());
    const Walls before = sampleLot();
    Walls after = sampleLot();
    after.add(0, 1, 1, 1);
    Shown shown = show(assets, before.lot);
    bool second = false;
    for (auto _ : state) {
        const content::Lot& lot = second ? after.lot : before.lot;
        second = !second;
        app::releaseWallCuts(shown.scene, placed);
        LotWalls previous = *shown.scene.walls;
        previous.keptCutWalls = app::returningWallCuts(previous, placed);
        SceneBuilder scratch(assets);
        lotscene::drawWalls(scratch, lot, previous, *shown.scene.lotLightMaps, nullptr);
        const auto changes =
            app::putWallsInScene(shown.scene, scratch.scene, scratch.textureNames(), shown.textures, placed);
        benchmark::DoNotOptimize(changes.instances.data());
    }
}
BENCHMARK(BM_WallRebuildSampleLot)->Unit(benchmark::kMillisecond);

} // namespace

// The lot scene's hot paths: the storey view's shown instances and the lot heights' subdivided grid.

#include "scene/lot_heights.hpp"
#include "scene/lot_levels.hpp"

#include <benchmark/benchmark.h>

#include <bit>
#include <memory>

using namespace ts2;
using namespace ts2::scene;

namespace {

// 5000 instances of every kind on three storeys, a third of them on 1000 wall records.
Scene manyInstances() {
    // Records and instances derive from their index alone, so every call returns the same scene
    // and timings from different runs can be compared.
    Scene s;
    // The walls fill a grid 64 wide, row by row: even ones run one unit along x, odd ones one unit
    // along y. Wall 65, for example, starts at (1, 1) and ends at (1, 2).
    for (int w = 0; w < 1000; ++w) {
        WallRecord r;
        r.from = {float(w % 64), float(w / 64)};
        r.to = {float(w % 64) + (w % 2 == 0 ? 1.0f : 0.0f), float(w / 64) + (w % 2 == 0 ? 0.0f : 1.0f)};
        // The moduli 3, 4, 5 and 7 share no factor, so the storeys and flags meet in every
        // combination within 420 walls instead of changing together.
        setSceneWall(r, {w % 3, w % 4 != 0, w % 5 != 0, true, w % 7 == 0});
        s.wallRecords.push_back(r);
    }
    for (int i = 0; i < 5000; ++i) {
        Instance inst;
        inst.kind = std::uint8_t(i % 10);
        // 3 and 10 share no factor, so each kind turns up on all three storeys within 30
        // instances.
        inst.level = i % 3;
        inst.cutVersion = i % 2 == 0;
        if (inst.kind == instance_kind::object || inst.kind == instance_kind::wallPiece ||
            inst.kind == instance_kind::wallHub)
            inst.wallRecords = {i % 1000, (i * 7) % 1000};
        // Of the 5000 instances 100 get a floor part, and all of them are of kind 0, since a
        // multiple of 50 is also a multiple of 10.
        if (i % 50 == 0) inst.floorPart = 1;
        s.instances.push_back(std::move(inst));
    }
    return s;
}

void BM_ShownInstances(benchmark::State& state) {
    const Scene s = manyInstances();
    const LevelView view{kWallsCutaway, 1, 0.6f, 0.8f, true, true, true, 2.0f};
    for (auto _ : state) benchmark::DoNotOptimize(shownInstances(s, view));
}
BENCHMARK(BM_ShownInstances)->Unit(benchmark::kMicrosecond);

void BM_SubdividedHeights(benchmark::State& state) {
    auto grid = std::make_shared<lotrecords::LevelGrid>();
    grid->sizeX = grid->sizeY = 65;
    grid->levelCount = 1;
    grid->bytesPerCell = 4;
    // One four-byte float for each point: 65 points a side bound 64 cells.
    grid->cells.resize(65 * 65 * 4);
    for (std::size_t k = 0; k < 65 * 65; ++k) {
        // Heights climb from 0 to about 1.2 in steps of 0.1 and start again every 13 points. As 65
        // is 5 times 13, every row begins at 0 and all rows are alike, so the ground varies along
        // one axis only.
        const auto bits = std::bit_cast<std::uint32_t>(float(k % 13) * 0.1f);
        // The float's bits are stored low byte first whatever the machine's own order: 0.1f,
        // 0x3DCCCCCD, becomes CD CC CC 3D.
        for (int b = 0; b < 4; ++b) grid->cells[k * 4 + std::size_t(b)] = std::byte((bits >> (8 * b)) & 0xFF);
    }
    const Heights heights(grid);
    for (auto _ : state) benchmark::DoNotOptimize(heights.subdivided(0, 4, 0.5f));
}
BENCHMARK(BM_SubdividedHeights)->Unit(benchmark::kMillisecond);

} // namespace

// ---- passes over the 64 x 64 two-storey lot of the benchmarks' lots, synthetic assets ----

#include "../../tests/scene/lot_model.hpp"
#include "../../tests/scene/scene_fixture.hpp"
#include "furnished_lot.hpp"
#include "scene/lot_scene.hpp"
#include "scene/lot_skirt.hpp"

namespace {

// The textures are written while the fixture is constructed, so they are in place before install()
// is handed to Assets. The benchmarks declare the fixture ahead of their Assets, which also makes
// it the later of the two to be destroyed.
struct PassInstall : scenetest::FixtureInstall {
    PassInstall() {
        ts2::dbpf::PackageImage models;
        scenetest::putTexture(models, "floor-grid", 4, {255, 255, 255, 255});
        scenetest::putTexture(models, "floor-grid-active", 4, {255, 255, 0, 255});
        scenetest::putTexture(models, "grass", 16, {0, 200, 0, 255});
        scenetest::putTexture(models, "sand", 16, {200, 200, 0, 255});
        write(models);
    }
};

using furnishedlot::twoStoreyLot;

void BM_LotTerrain(benchmark::State& state) {
    PassInstall install;
    Assets assets(install.install());
    const content::Lot lot = twoStoreyLot();
    for (auto _ : state) {
        // A new builder for each iteration keeps the scene from growing from one to the next.
        // Assets stays outside the loop, so whatever it keeps from the first iteration serves the
        // later ones.
        SceneBuilder builder(assets);
        lotscene::LotSceneBuilder b(builder, lot, "lot", false);
        b.drawTerrain();
        benchmark::DoNotOptimize(builder.scene.meshes.size());
    }
}
BENCHMARK(BM_LotTerrain)->Unit(benchmark::kMillisecond);

void BM_LotFloors(benchmark::State& state) {
    PassInstall install;
    Assets assets(install.install());
    const content::Lot lot = twoStoreyLot();
    for (auto _ : state) {
        SceneBuilder builder(assets);
        lotscene::LotSceneBuilder b(builder, lot, "lot", false);
        // The edge materials are made within the loop because they belong to this iteration's
        // builder, so their cost is part of the floors' time.
        b.edgeMaterials();
        b.drawFloors();
        benchmark::DoNotOptimize(builder.scene.meshes.size());
    }
}
BENCHMARK(BM_LotFloors)->Unit(benchmark::kMillisecond);

void BM_RefreshLotGround(benchmark::State& state) {
    PassInstall install;
    Assets assets(install.install());
    content::Lot lot = twoStoreyLot();
    SceneBuilder builder(assets);
    lotscene::LotSceneBuilder b(builder, lot, "lot", false);
    b.drawTerrain();
    // The height changes after the terrain is drawn, so the refresh starts from a scene made with
    // the old value. The change is made once; the scene and runs then carry over from iteration to
    // iteration.
    lotmodel::setFloat(lot.levelGrids[1], 0, 32, 32, 0.7f);
    std::vector<std::pair<std::int32_t, std::int32_t>> runs;
    for (auto _ : state) benchmark::DoNotOptimize(refreshLotGround(builder.scene, lot, &runs));
}
BENCHMARK(BM_RefreshLotGround)->Unit(benchmark::kMillisecond);

void BM_LotWalls(benchmark::State& state) {
    PassInstall install;
    Assets assets(install.install());
    const content::Lot lot = twoStoreyLot();
    for (auto _ : state) {
        SceneBuilder builder(assets);
        lotscene::LotSceneBuilder b(builder, lot, "lot", false);
        b.edgeMaterials();
        b.collectWalls();
        b.drawWallPieces();
        benchmark::DoNotOptimize(builder.scene.instances.size());
    }
}
BENCHMARK(BM_LotWalls)->Unit(benchmark::kMillisecond);

void BM_LotScene(benchmark::State& state) {
    PassInstall install;
    Assets assets(install.install());
    const content::Lot lot = twoStoreyLot();
    for (auto _ : state) {
        SceneBuilder builder(assets);
        benchmark::DoNotOptimize(lotscene::buildLotScene(builder, lot, "lot", false));
    }
}
BENCHMARK(BM_LotScene)->Unit(benchmark::kMillisecond);

// The skirt around a 64 x 64 lot on a 64-unit grid of terrain, edges blended, with the lot's
// ground blended in.
void BM_LotSkirtAndBlend(benchmark::State& state) {
    PassInstall install;
    Assets assets(install.install());
    const content::Lot lot = twoStoreyLot();
    const Heights heights = Heights::fromLot(lot);
    const LotGroundLook look = lotGroundLook(lot);
    PaintedTerrain terrain;
    // 33 points a side, 10 units apart, span 320 units.
    terrain.width = terrain.height = 33;
    terrain.cellSize = 10.0f;
    terrain.waterLevel = -5.0f;
    // The first three points of each row lie at -8, below the water level of -5, and the rest at
    // 0, so the terrain has both water and dry land.
    for (std::uint32_t k = 0; k < 33 * 33; ++k) terrain.heights.push_back(k % 33 < 3 ? -8.0f : 0.0f);
    terrain.normals.assign(33 * 33 * 3, 0.0f);
    LotFootprint footprint;
    // 120 to 184 is 64 units, the lot's own size, and the placement below starts at the same
    // corner without a turn. Bounds and placement have to be moved together.
    footprint.bounds = {120, 120, 184, 184};
    footprint.placement = Transform::fromPositionYaw(120, 120, 0, 0);
    footprint.groundTexture = "grass";
    for (auto _ : state) {
        SceneBuilder builder(assets);
        builder.smoothLotSkirts = true;
        // The heights and the look are passed by address and worked out before the loop, so they
        // outlive each call and their making is not timed.
        addLotSkirt(builder, terrain, footprint, 8, "set", {}, &heights, lot.groundLevelIndex(), nullptr, &look);
        benchmark::DoNotOptimize(builder.scene.meshes.size());
    }
}
BENCHMARK(BM_LotSkirtAndBlend)->Unit(benchmark::kMillisecond);

// The wall masks among 20000 material names, a tenth of them masks.
void BM_WallMaskNames(benchmark::State& state) {
    // The index in each name keeps all 20000 different. Masks and plain materials share the ending
    // _txmt, so the ending alone does not tell them apart.
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i)
        names.push_back(i % 10 == 0 ? "door" + std::to_string(i) + "_1e_0_0_n_wallmask_txmt"
                                    : "material_" + std::to_string(i) + "_txmt");
    for (auto _ : state) benchmark::DoNotOptimize(lotscene::wallMaskTextures(names));
}
BENCHMARK(BM_WallMaskNames)->Unit(benchmark::kMillisecond);

} // namespace

// The lot light's CPU passes over the benchmarks' furnished 64 x 64 two-storey lot: 400 unit walls
// (diagonal ones among them) around 15 rooms, and 300 objects, of which 60 lamps, 8 doors and 12
// windows give light.

#include "furnished_lot.hpp"
#include "scene/assets.hpp"
#include "scene/corner_shading.hpp"
#include "scene/floor_light.hpp"
#include "scene/incidence_paint.hpp"
#include "scene/light_grid.hpp"
#include "scene/lot_light_objects.hpp"
#include "scene/lot_lighting.hpp"
#include "scene/wall_light.hpp"
#include "scene/wall_runs.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace ts2;

// The furnished lot, its install's assets with the lights' sections, and what gathering its
// objects finds, made once for all the benchmarks.
struct Lit {
    // Declared before the assets and the gathered lights, as both are made from the install, lot
    // and package it holds.
    furnishedlot::FurnishedLot house;
    std::unique_ptr<scene::Assets> assets;
    content::Lighting::State day = furnishedlot::dayState();
    scene::lotlightobjects::Queries queries;
    scene::lotlightobjects::Found found;

    // The order matters: the assets need the install written by the house, and the light sections
    // and the room query must be in place before gather is handed them.
    Lit() {
        assets = std::make_unique<scene::Assets>(house.install.install());
        furnishedlot::addLightSections(assets->lighting);
        queries.roomAt = furnishedlot::roomAt;
        found = gather();
    }
    // Returns a fresh result and leaves the stored one alone, so timing it doesn't change the
    // lights that the other benchmarks read.
    scene::lotlightobjects::Found gather() {
        return scene::lotlightobjects::gather(*assets, house.lot, house.package, day, queries);
    }
};

// Built on the first call, which each benchmark makes ahead of its timed loop, and shared from
// then on. A benchmark that changed it would change the input of those run after it.
Lit& lit() {
    static Lit once;
    return once;
}

// Fixes the storey to the ground one, for a level's plan, whose room query takes only a position.
std::int16_t roomAt(float x, float y) { return furnishedlot::roomAt(0, x, y); }

// Makes the ground storey's grid, not yet lit by any lamp. The room query has to be set on the
// plan before the grid is made from it; the two ambients are set on the finished grid.
scene::LightGrid groundGrid(const content::Lot& lot, const std::vector<scene::wallruns::MappedWall>& map) {
    scene::LevelFloor plan = scene::makeLevelFloor(lot, 0, map);
    plan.roomAt = roomAt;
    scene::LightGrid grid = scene::makeLightGrid(plan);
    grid.insideAmbient = {0.1f, 0.1f, 0.1f};
    grid.outsideAmbient = {0.3f, 0.3f, 0.3f};
    return grid;
}

// The floor stop test of a grid in half tiles, as the lot lighting asks it.
scene::FloorStop stopsOf(const content::Lot& lot) {
    // The query is held by value in the returned function, so it outlives this call. Half tiles
    // are divided as floats: cx = 33 asks at x = 16.5, where integer division would give 16. The
    // level moves from last argument to first.
    return [stops = scene::lotlighting::FloorStops::of(lot)](std::int32_t cx, std::int32_t cy, std::int32_t level) {
        return stops(level, float(cx) / 2, float(cy) / 2);
    };
}

// Gathering the lot's lights on the main thread: the lot package opened and every object's scene
// record read, its model's lights placed and turned into lamps, area lights and portal records.
void BM_GatherObjects(benchmark::State& state) {
    Lit& l = lit();
    // Declared outside the loop so that the counters can report the last pass's counts after it.
    std::size_t lamps = 0, sources = 0, portals = 0;
    for (auto _ : state) {
        const auto found = l.gather();
        lamps = found.lamps.size();
        sources = found.sources.size();
        portals = found.portals.size();
        benchmark::DoNotOptimize(found.lamps.data());
    }
    // With the house as built this is 60 lamps (four in each of 15 rooms), 8 doors, 12 windows and
    // 220 chairs, 300 in all.
    state.counters["objects"] = double(l.house.lot.objects.size());
    state.counters["walls"] = double(l.house.lot.wallGraph->walls.size());
    state.counters["lamps"] = double(lamps);
    state.counters["sources"] = double(sources);
    state.counters["portals"] = double(portals);
}
BENCHMARK(BM_GatherObjects)->Unit(benchmark::kMillisecond);

// Times the wall map together with the runs built from it, and the solid floor query too, as all
// are made anew in each pass. The counter gives the walls of the result, not the graph's unit
// walls that BM_GatherObjects counts.
void BM_WallRuns(benchmark::State& state) {
    const content::Lot& lot = lit().house.lot;
    std::size_t walls = 0;
    for (auto _ : state) {
        const auto map = scene::wallruns::wallMap(lot, {});
        const auto runs = scene::wallruns::buildRuns(map, furnishedlot::roomAt, scene::wallruns::floorSolidOf(lot));
        walls = runs.walls.size();
        benchmark::DoNotOptimize(runs.walls.data());
    }
    state.counters["walls"] = double(walls);
}
BENCHMARK(BM_WallRuns)->Unit(benchmark::kMillisecond);

// The wall map is made once outside the loop, so the time is that of the level's plan and the grid
// alone.
void BM_LightGrid(benchmark::State& state) {
    const content::Lot& lot = lit().house.lot;
    const auto map = scene::wallruns::wallMap(lot, {});
    for (auto _ : state) benchmark::DoNotOptimize(groundGrid(lot, map));
}
BENCHMARK(BM_LightGrid)->Unit(benchmark::kMillisecond);

// The ground storey's floor light from all 60 lamps, those upstairs stopped by the floor between.
void BM_LightFloor(benchmark::State& state) {
    const Lit& l = lit();
    const content::Lot& lot = l.house.lot;
    const auto map = scene::wallruns::wallMap(lot, {});
    // Made once and handed to every pass, so that making the grid stays out of the measured time.
    scene::LightGrid grid = groundGrid(lot, map);
    const auto stops = stopsOf(lot);
    for (auto _ : state) benchmark::DoNotOptimize(scene::lightFloor(grid, l.found.sources, stops));
    state.counters["sources"] = double(l.found.sources.size());
}
BENCHMARK(BM_LightFloor)->Unit(benchmark::kMillisecond);

// Both storeys' walls lit by all 60 lamps over the floor light below them, and their corners.
void BM_LightWalls(benchmark::State& state) {
    const Lit& l = lit();
    const content::Lot& lot = l.house.lot;
    const auto map = scene::wallruns::wallMap(lot, {});
    const auto runs = scene::wallruns::buildRuns(map, furnishedlot::roomAt, scene::wallruns::floorSolidOf(lot));
    // Both storeys' floors are lit here, before the timed loop, because the walls' pass samples
    // them through the floor function below.
    std::vector<scene::LightGrid> grids;
    for (std::int32_t level = 0; level < 2; ++level) {
        scene::LevelFloor plan = scene::makeLevelFloor(lot, level, map);
        // The level is captured by value, so the query doesn't depend on the loop's variable.
        plan.roomAt = [level](float x, float y) { return furnishedlot::roomAt(level, x, y); };
        grids.push_back(scene::makeLightGrid(plan));
        grids.back().insideAmbient = {0.1f, 0.1f, 0.1f};
        grids.back().outsideAmbient = {0.3f, 0.3f, 0.3f};
        scene::lightFloor(grids.back(), l.found.sources, stopsOf(lot));
    }
    scene::walllight::Walls walls;
    walls.walls = runs.walls;
    walls.insideWallLight = {0.1f, 0.1f, 0.1f};
    walls.outsideWallLight = {0.3f, 0.3f, 0.3f};
    const auto stops = scene::lotlighting::FloorStops::of(lot);
    // Positions are in whole tiles here, so they go through unscaled, unlike the half tiles of
    // stopsOf. The query is captured by reference and must live as long as this function is used.
    const scene::walllight::FloorStopAt stop = [&stops](float x, float y, std::int32_t level) {
        return stops(level, x, y);
    };
    // The range test keeps the index within the two grids; a level outside them counts as black.
    const scene::walllight::FloorSampler floor = [&grids](float x, float y, std::int32_t level) {
        return level >= 0 && level < 2 ? scene::sampleFloorLight(grids[std::size_t(level)], x, y)
                                       : scene::walllight::Color{0, 0, 0};
    };
    for (auto _ : state) {
        // The same walls go through both steps in each pass, the lamps' light first and the
        // corners after it.
        benchmark::DoNotOptimize(scene::walllight::lightWalls(walls, l.found.sources, stop, floor));
        scene::walllight::shadeWallCorners(walls);
    }
    state.counters["walls"] = double(walls.walls.size());
}
BENCHMARK(BM_LightWalls)->Unit(benchmark::kMillisecond);

// Inside 0.1 and outside 0.3 are the ambients that the single passes above set by hand, here given
// alike for floors and walls.
scene::lotlighting::Settings benchSettings() {
    scene::lotlighting::Settings s;
    s.insideFloorAmbient = s.insideWallAmbient = 0.1f;
    s.outsideFloorAmbient = s.outsideWallAmbient = 0.3f;
    s.sunColor = {1, 0.95f, 0.9f};
    s.sunIntensity = 1.2f;
    // Of unit length to three decimals: 0.09 + 0.16 + 0.75 = 1.
    s.sunDirection = {0.3f, 0.4f, 0.866f};
    s.skylightColor = {0.4f, 0.5f, 0.7f};
    s.insidePortals = {1, 1, 1, 1};
    s.outsidePortals = {1, 1, 1, 1};
    s.insidePortalSpills = {0.6f, 1, 0.8f, 1};
    s.outsidePortalSpills = {0.6f, 1, 0.8f, 1};
    s.unlitRoomColor = {0.1f, 0.1f, 0.15f};
    s.unlitRoomThreshold = 0.2f;
    return s;
}

// The whole lot's light: both storeys' lamps, the windows and doors, the ground around the lot.
void BM_Compute(benchmark::State& state) {
    const Lit& l = lit();
    scene::lotlighting::Inputs in;
    in.lot = &l.house.lot;
    in.lights = l.found.sources;
    in.portals = l.found.portals;
    in.roomAt = furnishedlot::roomAt;
    in.quarterRoom = furnishedlot::quarterRoom;
    // One more than the largest room id, 15, so that ids can index directly; roomAt gives 0 for
    // places outside the house.
    in.roomCount = furnishedlot::kRoomCount;
    const auto settings = benchSettings();
    bool complete = true;
    std::size_t portalLights = 0;
    for (auto _ : state) {
        const auto result = scene::lotlighting::compute(in, settings);
        // One incomplete result in any pass is enough to bring the counter down to 0.
        complete = complete && result.complete;
        portalLights = result.portalLights.size();
        benchmark::DoNotOptimize(result.rooms.size());
    }
    state.counters["complete"] = complete ? 1 : 0;
    state.counters["portal lights"] = double(portalLights);
}
BENCHMARK(BM_Compute)->Unit(benchmark::kMillisecond);

void BM_IncidenceMap(benchmark::State& state) {
    scene::Image picture;
    picture.width = picture.height = 512;
    picture.pixels.resize(512 * 512 * 4);
    // A fixed pattern that varies from byte to byte and is the same in every run: bytes 0, 1 and 2
    // are 0, 247 and 494 - 256 = 238.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = std::uint8_t((i * 7919) >> 5);
    for (auto _ : state) benchmark::DoNotOptimize(scene::incidenceMap(picture, 20, 1));
}
BENCHMARK(BM_IncidenceMap)->Unit(benchmark::kMillisecond);

// A neighbourhood terrain of 257 x 257 vertices: hills, a sea and roads.
void BM_PaintWeights(benchmark::State& state) {
    content::TerrainTunables rules;
    rules.paints[1] = {1.0f, "grass", 1, "", {{0, 1}, {30, 0}}};
    rules.paints[2] = {0.8f, "dirt", 1, "", {{0, 1}, {20, 0}}};
    rules.paints[3] = {1.0f, "rock", 1, "", {{0, 1}, {10, 0}}};
    rules.paints[4] = {1.0f, "sand", 1, "", {{0, 1}, {20, 0}}};
    content::TerrainTypeInfo type;
    // The cliff and beach paints, like the ids in the paint map, are keys into the paints above,
    // so each must have an entry there.
    type.cliffPaint = 3;
    type.beachPaint = 4;
    // Grass and dirt alternate like a chessboard: row 0, column 0 gives paint 1 and column 1 gives
    // paint 2.
    for (std::size_t row = 0; row < 32; ++row)
        for (std::size_t col = 0; col < 16; ++col) type.paintMap[row][col] = std::uint8_t(1 + (row + col) % 2);
    rules.terrainTypes["Temperate"] = type;
    scene::PaintTerrain terrain;
    // Must be the key under which the terrain type was stored above.
    terrain.type = "Temperate";
    terrain.waterLevel = 300;
    auto& g = terrain.grid;
    g.width = g.height = 257;
    g.cellSize = 10;
    // Heights go in row by row, x running fastest. They lie on both sides of the water level of
    // 300: in row 0, x = 31 gives about 346 and x = 94 about 279.
    for (std::uint32_t y = 0; y < 257; ++y)
        for (std::uint32_t x = 0; x < 257; ++x)
            g.heights.push_back(300 + 40 * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.04f) + float(x) * 0.2f);
    // One byte for each cell between the vertices, 256 to a side where the grid has 257.
    std::vector<std::uint8_t> mask(256 * 256, 0);
    // Marks all of row 128 and all of column 64; they cross at index 128 * 256 + 64 = 32832, so
    // 511 cells are set.
    for (std::size_t i = 0; i < 256; ++i) mask[128 * 256 + i] = mask[i * 256 + 64] = 1;
    for (auto _ : state) benchmark::DoNotOptimize(scene::paintWeights(terrain, rules, 1, mask, {}));
}
BENCHMARK(BM_PaintWeights)->Unit(benchmark::kMillisecond);

} // namespace

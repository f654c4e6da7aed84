// The lot light's CPU passes over a furnished 64 x 64 two-storey lot built in code: rooms of
// 8 x 8 tiles on both storeys with diagonal walls in some of them, and 60 lamps.

#include "../../tests/scene/lot_model.hpp"
#include "scene/corner_shading.hpp"
#include "scene/floor_light.hpp"
#include "scene/incidence_paint.hpp"
#include "scene/light_grid.hpp"
#include "scene/lot_lighting.hpp"
#include "scene/wall_light.hpp"
#include "scene/wall_runs.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace ts2;

content::Lot furnishedLot() {
    content::Lot lot = lotmodel::flatLot(64, 2);
    auto& cover = lot.levelGrids[0];
    for (int l = 0; l < 2; ++l)
        for (int x = 8; x < 56; ++x)
            for (int y = 8; y < 56; ++y)
                for (std::size_t q = 0; q < 4; ++q) lotmodel::setU16(cover, l, x, y, q, 1);
    lotrecords::WallGraph graph;
    std::uint32_t node = 1;
    std::int32_t id = 1;
    const auto addWall = [&](float x0, float y0, float x1, float y1, int floor) {
        graph.nodes.push_back({node, x0, y0, floor});
        graph.nodes.push_back({node + 1, x1, y1, floor});
        graph.walls.push_back({id, node, 1, node + 1, 1});
        lot.wallLayer.push_back({id, 1, 0xFFFF, 0xFFFF});
        node += 2;
        ++id;
    };
    for (int floor = 0; floor < 2; ++floor) {
        for (int line = 8; line <= 56; line += 8) {
            addWall(float(line), 8, float(line), 56, floor);
            addWall(8, float(line), 56, float(line), floor);
        }
        for (int k = 0; k < 4; ++k) addWall(float(8 + 16 * k), 8, float(16 + 16 * k), 16, floor);
    }
    lot.wallGraph = graph;
    return lot;
}

std::int16_t roomAt(float x, float y) {
    if (x < 8 || y < 8 || x >= 56 || y >= 56) return 0;
    return std::int16_t(1 + int(x - 8) / 8 + 6 * (int(y - 8) / 8));
}

std::vector<scene::LightSource> lamps(int level) {
    std::vector<scene::LightSource> sources;
    for (int i = 0; i < 60; ++i) {
        scene::LightSource s;
        s.color = {0.8f, 0.7f, 0.6f};
        s.level = level;
        const float x = 9.5f + float(i % 8) * 6.0f, y = 9.5f + float(i / 8) * 6.0f;
        s.room = roomAt(x, y);
        s.minX = x - 2;
        s.maxX = x + 2;
        s.minY = y - 2;
        s.maxY = y + 2;
        s.falloff = 1.0f + 0.1f * float(i % 5);
        sources.push_back(s);
    }
    return sources;
}

scene::LightGrid groundGrid(const content::Lot& lot, const std::vector<scene::wallruns::MappedWall>& map) {
    scene::LevelFloor plan = scene::makeLevelFloor(lot, 0, map);
    plan.roomAt = roomAt;
    scene::LightGrid grid = scene::makeLightGrid(plan);
    grid.insideAmbient = {0.1f, 0.1f, 0.1f};
    grid.outsideAmbient = {0.3f, 0.3f, 0.3f};
    return grid;
}

void BM_WallRuns(benchmark::State& state) {
    const content::Lot lot = furnishedLot();
    for (auto _ : state) {
        const auto map = scene::wallruns::wallMap(lot, {});
        benchmark::DoNotOptimize(scene::wallruns::buildRuns(
            map, [](std::int32_t, float x, float y) { return roomAt(x, y); }, scene::wallruns::floorSolidOf(lot)));
    }
}
BENCHMARK(BM_WallRuns)->Unit(benchmark::kMillisecond);

void BM_LightGrid(benchmark::State& state) {
    const content::Lot lot = furnishedLot();
    const auto map = scene::wallruns::wallMap(lot, {});
    for (auto _ : state) benchmark::DoNotOptimize(groundGrid(lot, map));
}
BENCHMARK(BM_LightGrid)->Unit(benchmark::kMillisecond);

void BM_LightFloor(benchmark::State& state) {
    const content::Lot lot = furnishedLot();
    const auto map = scene::wallruns::wallMap(lot, {});
    scene::LightGrid grid = groundGrid(lot, map);
    const auto sources = lamps(0);
    for (auto _ : state) benchmark::DoNotOptimize(scene::lightFloor(grid, sources, {}));
}
BENCHMARK(BM_LightFloor)->Unit(benchmark::kMillisecond);

void BM_LightWalls(benchmark::State& state) {
    const content::Lot lot = furnishedLot();
    const auto map = scene::wallruns::wallMap(lot, {});
    const auto runs = scene::wallruns::buildRuns(
        map, [](std::int32_t, float x, float y) { return roomAt(x, y); }, scene::wallruns::floorSolidOf(lot));
    scene::LightGrid grid = groundGrid(lot, map);
    const auto sources = lamps(0);
    scene::lightFloor(grid, sources, {});
    scene::walllight::Walls walls;
    walls.walls = runs.walls;
    walls.insideWallLight = {0.1f, 0.1f, 0.1f};
    const scene::walllight::FloorSampler floor = [&](float x, float y, std::int32_t level) {
        return level == 0 ? scene::sampleFloorLight(grid, x, y) : scene::walllight::Color{0, 0, 0};
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene::walllight::lightWalls(walls, sources, {}, floor));
        scene::walllight::shadeWallCorners(walls);
    }
    state.counters["walls"] = double(walls.walls.size());
}
BENCHMARK(BM_LightWalls)->Unit(benchmark::kMillisecond);

// Twenty windows along the outer walls at y = 8 and x = 8 of the ground floor, lit from outside.
std::vector<scene::portalrecords::PortalRecord> windows() {
    std::vector<scene::portalrecords::PortalRecord> records;
    for (int i = 0; i < 20; ++i) {
        scene::portalrecords::PortalRecord r;
        const bool alongX = i < 10;
        const float at = 9.0f + float(i % 10) * 4.5f;
        r.window.segment = alongX ? std::array<float, 4>{at + 1, 8, at, 8} : std::array<float, 4>{8, at, 8, at + 1};
        r.window.normal = alongX ? std::array<float, 2>{0, 1} : std::array<float, 2>{1, 0};
        r.window.toRoom = alongX ? roomAt(at + 0.5f, 8.5f) : roomAt(8.5f, at + 0.5f);
        r.window.door = i % 5 == 0;
        r.window.intensity = 1;
        auto& d = r.window.diffusion;
        d.color = {1, 1, 1};
        d.room = r.window.toRoom;
        d.minX = alongX ? at - 1 : 8;
        d.maxX = alongX ? at + 2 : 11;
        d.minY = alongX ? 8 : at - 1;
        d.maxY = alongX ? 11 : at + 2;
        records.push_back(r);
    }
    return records;
}

scene::lotlighting::Settings benchSettings() {
    scene::lotlighting::Settings s;
    s.insideFloorAmbient = s.insideWallAmbient = 0.1f;
    s.outsideFloorAmbient = s.outsideWallAmbient = 0.3f;
    s.sunColor = {1, 0.95f, 0.9f};
    s.sunIntensity = 1.2f;
    s.sunDirection = {0.3f, 0.4f, 0.866f};
    s.skylightColor = {0.4f, 0.5f, 0.7f};
    s.insidePortals = {1, 1, 1, 1};
    s.insidePortalSpills = {0.6f, 1, 0.8f, 1};
    s.unlitRoomColor = {0.1f, 0.1f, 0.15f};
    s.unlitRoomThreshold = 0.2f;
    return s;
}

// The whole lot's light: both storeys' lamps, the windows and doors, the ground around the lot.
void BM_Compute(benchmark::State& state) {
    const content::Lot lot = furnishedLot();
    scene::lotlighting::Inputs in;
    in.lot = &lot;
    in.lights = lamps(0);
    for (const auto& s : lamps(1)) in.lights.push_back(s);
    in.portals = windows();
    in.roomAt = [](std::int32_t, float x, float y) { return roomAt(x, y); };
    in.quarterRoom = [](std::int32_t, std::int32_t x, std::int32_t y, std::int32_t) {
        return roomAt(float(x) + 0.5f, float(y) + 0.5f);
    };
    in.roomCount = 37;
    const auto settings = benchSettings();
    bool complete = true;
    for (auto _ : state) {
        const auto result = scene::lotlighting::compute(in, settings);
        complete = complete && result.complete;
        benchmark::DoNotOptimize(result.rooms.size());
    }
    state.counters["complete"] = complete ? 1 : 0;
}
BENCHMARK(BM_Compute)->Unit(benchmark::kMillisecond);

void BM_IncidenceMap(benchmark::State& state) {
    scene::Image picture;
    picture.width = picture.height = 512;
    picture.pixels.resize(512 * 512 * 4);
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
    type.cliffPaint = 3;
    type.beachPaint = 4;
    for (std::size_t row = 0; row < 32; ++row)
        for (std::size_t col = 0; col < 16; ++col) type.paintMap[row][col] = std::uint8_t(1 + (row + col) % 2);
    rules.terrainTypes["Temperate"] = type;
    scene::PaintTerrain terrain;
    terrain.type = "Temperate";
    terrain.waterLevel = 300;
    auto& g = terrain.grid;
    g.width = g.height = 257;
    g.cellSize = 10;
    for (std::uint32_t y = 0; y < 257; ++y)
        for (std::uint32_t x = 0; x < 257; ++x)
            g.heights.push_back(300 + 40 * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.04f) + float(x) * 0.2f);
    std::vector<std::uint8_t> mask(256 * 256, 0);
    for (std::size_t i = 0; i < 256; ++i) mask[128 * 256 + i] = mask[i * 256 + 64] = 1;
    for (auto _ : state) benchmark::DoNotOptimize(scene::paintWeights(terrain, rules, 1, mask, {}));
}
BENCHMARK(BM_PaintWeights)->Unit(benchmark::kMillisecond);

} // namespace

// The lot light's CPU passes over a furnished 64 x 64 two-storey lot built in code: rooms of
// 8 x 8 tiles on both storeys with diagonal walls in some of them, and 60 lamps.

#include "../../tests/scene/lot_model.hpp"
#include "scene/corner_shading.hpp"
#include "scene/floor_light.hpp"
#include "scene/light_grid.hpp"
#include "scene/wall_light.hpp"
#include "scene/wall_runs.hpp"

#include <benchmark/benchmark.h>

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

} // namespace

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
    Scene s;
    for (int w = 0; w < 1000; ++w) {
        WallRecord r;
        // Walls start on a grid 64 wide, even ones running one unit along x and odd ones along y.
        // Wall 65 goes from (1, 1) to (1, 2).
        r.from = {float(w % 64), float(w / 64)};
        r.to = {float(w % 64) + (w % 2 == 0 ? 1.0f : 0.0f), float(w / 64) + (w % 2 == 0 ? 0.0f : 1.0f)};
        // The different divisors keep the storey and the flags from changing in step, so the
        // records cover many combinations.
        setSceneWall(r, {w % 3, w % 4 != 0, w % 5 != 0, true, w % 7 == 0});
        s.wallRecords.push_back(r);
    }
    for (int i = 0; i < 5000; ++i) {
        Instance inst;
        inst.kind = std::uint8_t(i % 10);
        inst.level = i % 3;
        inst.cutVersion = i % 2 == 0;
        // Each of these instances gets two different records: i and 7i agree modulo 1000 only when
        // i is a multiple of 500, and those have kind 0.
        if (inst.kind == 1 || inst.kind == 4 || inst.kind == 5) inst.wallRecords = {i % 1000, (i * 7) % 1000};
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
    grid->cells.resize(65 * 65 * 4);
    for (std::size_t k = 0; k < 65 * 65; ++k) {
        const auto bits = std::bit_cast<std::uint32_t>(float(k % 13) * 0.1f);
        // Each height is stored as its four float bytes, lowest first whatever the host's byte
        // order. A height of 1.0, bits 0x3F800000, becomes 00 00 80 3F.
        for (int b = 0; b < 4; ++b) grid->cells[k * 4 + std::size_t(b)] = std::byte((bits >> (8 * b)) & 0xFF);
    }
    const Heights heights(grid);
    for (auto _ : state) benchmark::DoNotOptimize(heights.subdivided(0, 4, 0.5f));
}
BENCHMARK(BM_SubdividedHeights)->Unit(benchmark::kMillisecond);

} // namespace

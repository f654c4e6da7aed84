// Roof meshes, plane roofs with their joins, corner cuts and the imposter finish.

#include "scene/corner_cuts.hpp"
#include "scene/imposter_parts.hpp"
#include "scene/lot_scene_roofs.hpp"

#include <benchmark/benchmark.h>

using namespace ts2::scene;

namespace {

// Times drawing roof meshes by two routes, cutting a tile's corners, and finishing and compressing
// imposter pictures. On the grid route roofGrid runs before the clock and drawRoofGrid is what is
// timed; on the plane route planeRoof fills one RoofShape per roof and drawRoofJoins then takes
// the shapes in pairs, so the shapes must be filled before the joins. Each timed roof pass starts
// with fresh RoofParts, so no geometry piles up from pass to pass. The roofs share one slope and
// differ in kind, rectangle and id.
Roof roofOf(unsigned kind, float x1, float y1, float x2, float y2, std::uint32_t id = 1) {
    Roof r;
    r.id = id;
    r.kind = kind;
    r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
    r.slope = 0.5f;
    return r;
}

constexpr RoofMaterials kSlots{0, 1, 2, 3, 4, 5, 6};

void gridMesh(benchmark::State& state, Roof roof) {
    // Made once outside the loop, so its cost is not counted. The roof must be one that yields a
    // grid, because the result is dereferenced as it stands.
    const auto grid = roofGrid(roof, 3, nullptr);
    for (auto _ : state) {
        RoofParts parts;
        drawRoofGrid(parts, *grid, {}, kSlots);
        benchmark::DoNotOptimize(parts);
    }
}

void BM_GableOneTile(benchmark::State& state) { gridMesh(state, roofOf(4, 0, 0, 1, 1)); }
BENCHMARK(BM_GableOneTile);

void BM_HipTwentyTiles(benchmark::State& state) { gridMesh(state, roofOf(5, 0, 0, 20, 20)); }
BENCHMARK(BM_HipTwentyTiles)->Unit(benchmark::kMicrosecond);

void BM_TwoOverlappingGables(benchmark::State& state) {
    const auto a = roofGrid(roofOf(4, 0, 0, 30, 30, 1), 3, nullptr);
    const auto b = roofGrid(roofOf(3, 10, 10, 40, 40, 2), 3, nullptr);
    // Holds pointers into a and b, which must outlive it. The rectangles share the square from 10
    // to 30 on both axes.
    const std::vector<const RoofGrid*> list{&*a, &*b};
    for (auto _ : state) {
        RoofParts parts;
        drawRoofGrid(parts, *a, list, kSlots);
        drawRoofGrid(parts, *b, list, kSlots);
        benchmark::DoNotOptimize(parts);
    }
}
BENCHMARK(BM_TwoOverlappingGables)->Unit(benchmark::kMillisecond);

void BM_TwentyPlaneRoofsWithJoins(benchmark::State& state) {
    std::vector<Roof> roofs;
    for (int i = 0; i < 20; ++i) {
        // Five roofs to a row, five units apart. Roof 7 starts at x 10, y 5 and runs to 16 and 9,
        // so it overlaps its neighbour in the row by one unit and stays one unit short of the next
        // row.
        const float x = static_cast<float>((i % 5) * 5), y = static_cast<float>((i / 5) * 5);
        roofs.push_back(roofOf(i % 2 ? 15 : 5, x, y, x + 6, y + 4, static_cast<std::uint32_t>(i)));
    }
    for (auto _ : state) {
        RoofParts parts;
        std::vector<RoofShape> shapes(roofs.size());
        for (std::size_t i = 0; i < roofs.size(); ++i) planeRoof(shapes[i], parts, roofs[i], 3, 1, kSlots);
        // Starting j after i takes each pair once: 20 roofs give 190 calls.
        for (std::size_t i = 0; i < shapes.size(); ++i)
            for (std::size_t j = i + 1; j < shapes.size(); ++j) drawRoofJoins(parts, shapes[i], shapes[j], 7);
        benchmark::DoNotOptimize(parts);
    }
}
BENCHMARK(BM_TwentyPlaneRoofsWithJoins)->Unit(benchmark::kMicrosecond);

void BM_CutCornersFourCuts(benchmark::State& state) {
    const CutPolygon tile{{5, 7}, {6, 7}, {6, 8}, {5, 8}};
    std::vector<CornerCut> cuts;
    // One cut on each corner of the tile, in the polygon's own order, each with a different
    // direction.
    for (const auto& [x, y, d] : {std::array<std::uint32_t, 3>{5, 7, 4}, {6, 7, 6}, {6, 8, 0}, {5, 8, 2}}) {
        CornerCut c;
        c.x = x, c.y = y, c.direction = d;
        cuts.push_back(c);
    }
    for (auto _ : state) benchmark::DoNotOptimize(cutCorners(tile, cuts));
}
BENCHMARK(BM_CutCornersFourCuts);

Image canvasPicture(std::uint8_t seed) {
    Image i;
    i.width = i.height = 512;
    i.pixels.resize(512 * 512 * 4);
    // The pattern repeats after 253 bytes while a row has 2048, so each row starts 24 steps
    // further on and rows are not copies of the one above.
    for (std::size_t k = 0; k < i.pixels.size(); ++k) i.pixels[k] = static_cast<std::uint8_t>((k * 7 + seed) % 253);
    return i;
}

void BM_ImposterFinish(benchmark::State& state) {
    const Image lightMap = canvasPicture(3);
    for (auto _ : state) {
        // The clock stands still while the two 1 MiB pictures and the bleeds are rebuilt, so the
        // result covers finish() alone.
        state.PauseTiming();
        ImposterCanvas canvas;
        canvas.pictures["terrain"] = canvasPicture(1);
        canvas.pictures["walls_0"] = canvasPicture(2);
        // Strips 28 wide at a step of 32 leave gaps of 4; the last runs from 480 to 508, inside
        // the 512 wide picture.
        for (int i = 0; i < 16; ++i) canvas.bleeds.push_back({"walls_0", i * 32, 0, i * 32 + 28, 256});
        state.ResumeTiming();
        benchmark::DoNotOptimize(canvas.finish(&lightMap, 40, 30));
    }
}
BENCHMARK(BM_ImposterFinish)->Unit(benchmark::kMillisecond);

void BM_ImposterCompress(benchmark::State& state) {
    ImposterPictures pictures;
    pictures["terrain"] = canvasPicture(1);
    for (auto _ : state) benchmark::DoNotOptimize(compressImposterPictures(pictures));
    // Items are pixels, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_ImposterCompress)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

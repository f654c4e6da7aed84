// Room tracking after one wall edit on a full-size lot (64 × 64 tiles): a wall that
// closes a loop and so splits a room, then its removal that merges the two again. Every
// wall goes into the three room layers, each with its room grid.

#include "content/lot.hpp"
#include "content/build_catalog.hpp"
#include "content/wall_manager.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace ts2;
using content::WallSegment;

constexpr int kTiles = 64;
constexpr std::uint32_t kWall = 1;

lotrecords::WallGraph emptyGraph() {
    lotrecords::WallGraph g;
    g.typeId = lotrecords::kWallGraphType;
    g.version = 3;
    g.className = "cWallGraph";
    g.tilesX = g.tilesY = kTiles;
    g.levelCount = 1;
    g.values = {0};
    return g;
}

lotrecords::LevelGrid roomGrid() {
    lotrecords::LevelGrid g;
    g.sizeX = g.sizeY = kTiles + 1;
    g.levelCount = 1;
    g.bytesPerCell = 8;
    g.cells.assign(std::size_t(g.sizeX) * g.sizeY * 8, std::byte{0});
    return g;
}

struct FullLot {
    content::Lot lot;
    content::BuildCatalog catalog;
    std::unique_ptr<content::WallManager> walls;

    // Walls along every `spacing`-th tile line inside a loop around the lot, leaving out
    // the segment `gap` so that the room it would close stays open.
    FullLot(int spacing, WallSegment gap) {
        lot.worldBounds = content::WorldBounds{0, 0, 0, kTiles - 1, kTiles - 1, 0};
        for (const auto id : content::kWallLayerIds) lot.wallGraphs[id] = emptyGraph();
        for (const std::uint32_t id : {9u, 10u, 11u}) lot.levelGrids[id] = roomGrid();
        catalog.wallStyles[kWall] = {};
        walls = std::make_unique<content::WallManager>(lot.wallGraphs, lot.levelGrids, lot.wallLayerAsRead,
                                                       lot.wallPatternMap, lot.worldBounds, catalog);
        const auto add = [&](float x0, float y0, float x1, float y1) {
            const WallSegment s{x0, y0, x1, y1, 0};
            if (!content::WallManager::sameSegment(s, gap)) walls->add(kWall, "paint", "", s);
        };
        for (int line = 1; line < kTiles; line += spacing)
            for (int i = 1; i < kTiles - 1; ++i) {
                add(float(i), float(line), float(i + 1), float(line));
                add(float(line), float(i), float(line), float(i + 1));
            }
    }
};

void editAndUndo(benchmark::State& state, FullLot& lot, const WallSegment& gap) {
    for (auto _ : state) {
        if (!lot.walls->add(kWall, "paint", "", gap)) state.SkipWithError("the wall was not added");
        if (!lot.walls->remove(gap)) state.SkipWithError("the wall was not removed");
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// One big room split in two halves and merged again: each flood covers half the lot.
void BM_SplitAndMergeBigRoom(benchmark::State& state) {
    // Two walls around the lot and one line across it, with one gap in the line.
    const WallSegment gap{32, 20, 32, 21, 0};
    FullLot lot(kTiles - 2, gap);
    for (int i = 1; i < kTiles - 1; ++i) {
        const WallSegment s{32, float(i), 32, float(i + 1), 0};
        if (!content::WallManager::sameSegment(s, gap)) lot.walls->add(kWall, "paint", "", s);
    }
    editAndUndo(state, lot, gap);
}
BENCHMARK(BM_SplitAndMergeBigRoom)->Unit(benchmark::kMicrosecond);

// A lot full of 4 × 4 rooms: one small room split and merged; the renumbering passes
// over every wall of the layer.
void BM_SplitAndMergeSmallRoom(benchmark::State& state) {
    const WallSegment gap{31, 30, 31, 31, 0};
    FullLot lot(4, WallSegment{-1, -1, -1, -1, 0});
    for (int i = 29; i < 33; ++i) {
        const WallSegment s{31, float(i), 31, float(i + 1), 0};
        if (!content::WallManager::sameSegment(s, gap)) lot.walls->add(kWall, "paint", "", s);
    }
    state.counters["walls"] = double(lot.walls->layer(7)->edges.size());
    editAndUndo(state, lot, gap);
}
BENCHMARK(BM_SplitAndMergeSmallRoom)->Unit(benchmark::kMicrosecond);

} // namespace

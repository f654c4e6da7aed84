// The stairs tool's preview work on a 64 x 64 lot of three levels: the stair world bound over a
// terrain edit, the run planned and its laying checked with terrain editing on, and the scratch
// record put back, as each preview does. One run lands a level down, the other walks the whole
// lot on every level and finds no floor.

#include "content/stair_world.hpp"
#include "content/terrain_fixture.hpp"

#include <benchmark/benchmark.h>

namespace {

namespace tc = ts2::content;

constexpr tc::StairStyle kStyle{0x10, 0x11, 0x12, 0x13, 0x14, 30};

// `deck`: an upper-level deck four tiles wide over ground; otherwise only the start tile has a
// floor, the ground none, so that the walk goes on to the lot's far side on every level.
void previewOnce(ts2::test::TerrainLot& t, const tc::StairTile& start, std::uint8_t side, bool deck) {
    tc::TerrainChanges changes;
    tc::TerrainEdit edit(t.lot, *t.walls, t.catalog, t.edit->objectsAt, changes, std::nullopt);
    tc::StairWorld w;
    tc::bindStairTerrain(w, edit);
    w.floorAt = [deck, start](const tc::StairTile& tile) {
        return deck ? tile.level == 0 || tile.x < 4 : tile == start;
    };
    w.pieceBlocked = [](std::uint32_t, const tc::StairTile&, int) { return false; };
    tc::BuildRefusals refusals;
    const auto end = tc::planStairs(w, kStyle, start, side, refusals);
    bool good = end && tc::layStairs(w, kStyle, start, side, *end, true, nullptr, refusals);
    changes.applyTo(t.lot);
    benchmark::DoNotOptimize(good);
}

void BM_StairPreviewLevelDown(benchmark::State& state) {
    ts2::test::TerrainLot t(64, 64, 0, 2, 0, 0);
    for (auto _ : state) previewOnce(t, {3, 30, 1}, 4, true);
}
BENCHMARK(BM_StairPreviewLevelDown)->Unit(benchmark::kMicrosecond);

void BM_StairPreviewNoFloorAcrossTheLot(benchmark::State& state) {
    ts2::test::TerrainLot t(64, 64, 0, 2, 0, 0);
    for (auto _ : state) previewOnce(t, {0, 30, 2}, 4, false);
}
BENCHMARK(BM_StairPreviewNoFloorAcrossTheLot)->Unit(benchmark::kMicrosecond);

} // namespace

// The build and buy hand's placement check of a lamp on a 64 x 64 lot among 200 placed objects.

#include "content/lot.hpp"
#include "sim/route/lot_route_hooks.hpp"
#include "sim/world.hpp"

#include "../../../tests/sim/fake_code_source.hpp"
#include "../../../tests/sim/geometry_test_support.hpp"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace ts2;

constexpr std::uint32_t kLamp = 0x5A3C0002;
constexpr std::uint32_t kSize = 64;

// A square grid with all bytes zero. gridOf(8, 65, 2) holds 65 * 65 * 2 * 8 = 67600 bytes.
lotrecords::LevelGrid gridOf(std::size_t bytes, std::uint32_t size, std::uint32_t levels) {
    lotrecords::LevelGrid grid;
    grid.sizeX = grid.sizeY = size;
    grid.levelCount = levels;
    grid.bytesPerCell = bytes;
    grid.cells.assign(static_cast<std::size_t>(size) * size * levels * bytes, std::byte{0});
    return grid;
}

content::Lot floorLot() {
    content::Lot lot;
    lot.worldBounds = content::WorldBounds{0, 0, 0, kSize - 1, kSize - 1, 1};
    lot.levelGrids[0] = gridOf(8, kSize + 1, 2);
    lot.levelGrids[1] = gridOf(4, kSize + 1, 2);
    lot.levelGrids[20] = gridOf(16, kSize + 1, 2);
    lot.levelGrids[21] = gridOf(4, kSize + 1, 2);
    // Runs up to and including kSize, because the grids are 65 cells a side.
    for (std::uint32_t i = 0; i <= kSize; ++i)
        for (std::uint32_t j = 0; j <= kSize; ++j) {
            const float high = 3.0f;
            // Copies the float's bytes into the 4-byte cell of level 1. Level 0 keeps the zero
            // fill, which reads as 0.0, so the two levels lie 3 apart.
            std::memcpy(lot.levelGrids[1].mutableCell(1, i, j).data(), &high, 4);
            // Grids 0 and 21 are filled on level 0 alone, and their upper level stays zero.
            for (int grid : {0, 21}) {
                auto cell = lot.levelGrids[grid].mutableCell(0, i, j);
                std::memset(cell.data(), 1, cell.size());
            }
        }
    std::vector<test::WallSpec> walls;
    // Seven closed squares along the diagonal, 4 tiles a side: at 8 gives 2 to 6 and at 40 gives
    // 34 to 38. The spot tested below, 33.5, lies just outside the latter.
    for (float at = 8; at < kSize; at += 8) {
        for (auto& w : test::squareWalls(at - 6, at - 6, at - 2, at - 2, 1, 0)) walls.push_back(w);
    }
    lot.wallGraph = test::wallGraphOf(kSize, kSize, walls);
    return lot;
}

void BM_CheckPlacementAmong200(benchmark::State& state) {
    sim::World world;
    test::FakeCodeSource code;
    std::vector<std::uint16_t> words(80, 0);
    words[9] = 4;
    code.define(kLamp, 0x7F000001, words);
    const auto lot = floorLot();
    const auto grids = sim::PlacementGrids::fromLot(lot);
    const auto walls = sim::WallEdgeGrid::fromLot(lot);
    sim::LotRouteHooks hooks{world, code, nullptr};
    // The hooks keep plain pointers to these two, so both locals must outlive them.
    hooks.placementGrids = &grids;
    hooks.wallEdges = &walls;
    *hooks.routeLot = std::make_unique<content::Lot>(lot);
    sim::RouteModel model;
    model.bounds = sim::RouteRect{-0.3f, -0.3f, 0.3f, 0.3f};
    hooks.modelOf = [](const sim::SimObject&) { return std::string("lamp"); };
    // The source answers every name with the same model and holds it by reference, so the model
    // has to stay alive as long as the hooks.
    hooks.setRouteSources(sim::RouteSources{{}, {}, [&model](const std::string&) { return &model; }});
    // Writes the place twice, as fixed point with 65536 to a tile and as the whole tile. For x =
    // 1.5 that is 98304 and tile 1.
    const auto place = [&](float x, float y) {
        auto* object = world.newObject(1, code.definition(kLamp)->type, 0);
        object->x = static_cast<std::int32_t>(x * 65536);
        object->y = static_cast<std::int32_t>(y * 65536);
        object->tile = sim::TilePlace{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 1};
        object->objectData[sim::od::slotKinds] = 1;
        object->objectData[sim::od::surfaceFlags] = 1;
        return object;
    };
    // Twenty to a row, 3 tiles apart: x goes from 1.5 to 58.5 and y from 31.5 to 58.5. The nearest
    // lamps to 33.5, 33.5 stand at 31.5 and 34.5 on each axis. With boxes reaching 0.3 from the
    // centre, that leaves a gap of 0.4.
    for (int n = 0; n < 200; ++n) place(static_cast<float>(n % 20) * 3 + 1.5f, static_cast<float>(n / 20) * 3 + 31.5f);
    auto* held = place(-1, -1);
    // Takes the held lamp off the lot again, both its position and its tile, so it is not one of
    // the placed ones.
    held->x = held->y = sim::kNoPlace;
    held->tile.reset();
    // An answer that tests true is a refusal. This trial run before the timing makes sure that the
    // route world exists and that the loop measures an accepted spot, since a refusal could end
    // the check sooner.
    if (!hooks.routeWorld() || hooks.checkPlacement(*held, 33.5f, 33.5f, 1, 0, false)) {
        state.SkipWithError("the free spot is refused");
        return;
    }
    for (auto _ : state) {
        auto answer = hooks.checkPlacement(*held, 33.5f, 33.5f, 1, 0, false);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_CheckPlacementAmong200)->Unit(benchmark::kMicrosecond);

} // namespace

// Routing on a 64 by 64 lot: planning corner to corner (with tightening and smoothing), an
// unreachable goal, building and updating the route world, leaf adjacency and direction goals.
#include "../../../tests/sim/fake_code_source.hpp"
#include "content/lot.hpp"
#include "sim/route/leaf_adjacency.hpp"
#include "sim/route/route_search.hpp"
#include "sim/route/route_world.hpp"
#include "sim/walk/slot_goals.hpp"
#include "sim/world.hpp"

#include "../../../tests/sim/route_test_support.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace ts2;
using namespace ts2::sim;

using ts2::test::routeArea;

// A floored 64 by 64 level with about 40 wall pieces (rooms with gaps for doorways) and 100
// objects in between.
RouteGrid furnishedLevel() {
    RouteGrid grid(64, 64);
    // The ground comes first and covers the whole level. The walls and objects are laid over it.
    grid.add(routeArea({0, 0, 64, 64}, 1, 0, route_kind::ground, 1, 0));
    std::uint32_t id = 1;
    for (int k = 1; k < 8; ++k) {
        const float at = static_cast<float>(k * 8);
        for (int part = 0; part < 3; ++part) {
            // Each line has three pieces of 18 tiles, from 2 to 20, 23 to 41 and 44 to 62, which
            // leaves gaps of 3 tiles between them. Even k run one way and odd k the other.
            const float from = static_cast<float>(part * 21 + 2), to = from + 18;
            if (k % 2 == 0)
                grid.add(routeArea({at - 0.075f, from, at + 0.075f, to}, kBlockedCost, 15, route_kind::wall, 0, id++));
            else grid.add(routeArea({from, at - 0.075f, to, at + 0.075f}, kBlockedCost, 15, route_kind::wall, 0, id++));
        }
    }
    for (int i = 0; i < 100; ++i) {
        // A fixed scatter that is the same in each run: i = 1 gives 39, 55. Both factors are
        // coprime to 60, so the first 60 places differ, and from i = 60 on they repeat with new
        // ids.
        const float x = static_cast<float>(2 + (i * 37) % 60), y = static_cast<float>(2 + (i * 53) % 60);
        // Each object has two blocked areas under one id: an inner one 0.1 inside its tile and an
        // outer one 0.025 beyond it. Ids from 1000 up stay clear of the wall ids, which count from
        // 1.
        grid.add(routeArea({x + 0.1f, y + 0.1f, x + 0.9f, y + 0.9f}, kBlockedCost, 11, route_kind::object, 0,
                           1000u + static_cast<std::uint32_t>(i)));
        grid.add(routeArea({x - 0.025f, y - 0.025f, x + 1.025f, y + 1.025f}, kBlockedCost, 10, route_kind::object, 0,
                           1000u + static_cast<std::uint32_t>(i)));
    }
    return grid;
}

// Sorts a copy and needs at least one value. With the 100 repetitions used below the index is 99,
// so the result is the slowest one; with 200 values it would be 198, the second largest.
double percentile99(const std::vector<double>& v) {
    auto sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size())))];
}

void BM_PlanCornerToCorner(benchmark::State& state) {
    const auto grid = furnishedLevel();
    const auto adjacency = makeLeafAdjacency(grid);
    const RouteStart start{0.5f, 0.5f, 0};
    RouteGoal goal;
    goal.x = 63.5f;
    goal.y = 63.5f;
    goal.score = 100;
    // Declared outside the loop and passed by pointer, so the plans share one random state that is
    // not set back between iterations.
    std::int32_t noise = 1;
    std::int32_t random = 1;
    for (auto _ : state) {
        auto plan = planRouteOnLevel(grid, adjacency, std::span(&start, 1), std::span(&goal, 1), 63.5f, 63.5f, {},
                                     &noise, &random, nullptr);
        if (!plan) state.SkipWithError("no route");
        benchmark::DoNotOptimize(plan);
    }
}
// The p99 is taken over 100 repetitions, each of which supplies its mean time per plan. It is
// therefore not the 99th percentile of single plans.
BENCHMARK(BM_PlanCornerToCorner)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(100)
    ->ComputeStatistics("p99", percentile99)
    ->ReportAggregatesOnly(true);

void BM_PlanUnreachable(benchmark::State& state) {
    auto grid = furnishedLevel();
    // These two walls meet at 60, 60 and, with the edges of the lot, close off the corner that
    // holds the goal. They must be in the grid before the adjacency is made from it. The start
    // lies outside, so the search can end just by running out of places to go.
    grid.add(routeArea({60, 60, 64, 60.2f}, kBlockedCost, 15, route_kind::wall, 0, 9000));
    grid.add(routeArea({59.8f, 60, 60, 64}, kBlockedCost, 15, route_kind::wall, 0, 9001));
    const auto adjacency = makeLeafAdjacency(grid);
    const RouteStart start{0.5f, 0.5f, 0};
    RouteGoal goal;
    goal.x = 62.5f;
    goal.y = 62.5f;
    goal.score = 100;
    std::int32_t noise = 1, random = 1;
    for (auto _ : state) {
        auto plan = planRouteOnLevel(grid, adjacency, std::span(&start, 1), std::span(&goal, 1), 62.5f, 62.5f, {},
                                     &noise, &random, nullptr);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_PlanUnreachable)->Unit(benchmark::kMillisecond);

void BM_LeafAdjacency(benchmark::State& state) {
    const auto grid = furnishedLevel();
    // One adjacency is rebuilt in place each time, so the storage it already has can serve again
    // after the first iteration.
    LeafAdjacency adjacency;
    for (auto _ : state) {
        adjacency.rebuild(grid);
        benchmark::DoNotOptimize(adjacency.neighbours.data());
    }
}
BENCHMARK(BM_LeafAdjacency)->Unit(benchmark::kMillisecond);

// A two-level 64 by 64 lot with 400 walls: 200 per level, short pieces in a grid of rooms.
content::Lot wallLot() {
    content::Lot lot;
    lotrecords::WallGraph graph;
    graph.levelCount = 2;
    std::uint32_t node = 1;
    std::int32_t wall = 1;
    for (int level = 0; level < 2; ++level) {
        for (int k = 0; k < 200; ++k) {
            // Fourteen starting points to a row, 4 tiles apart. Even k run 3 tiles along x and odd
            // k 3 along y: k = 0 goes from x 4 to 7 at y 4, and k = 1 stands at x 8 from y 4 to 7.
            // The pieces are shorter than the spacing, so gaps remain between them.
            const float a = static_cast<float>(4 + (k % 14) * 4), b = static_cast<float>(4 + (k / 14) * 4);
            const bool across = (k % 2) == 0;
            graph.nodes.push_back({node, b, a, level});
            graph.nodes.push_back({node + 1, across ? b : b + 3, across ? a + 3 : a, level});
            graph.walls.push_back({wall, node, 0, node + 1, 0});
            lot.wallLayer.push_back({wall, 1, 0, 0});
            node += 2;
            ++wall;
        }
    }
    lot.wallGraph = graph;
    lotrecords::LevelGrid floors;
    floors.sizeX = floors.sizeY = 64;
    floors.levelCount = 2;
    floors.bytesPerCell = 8;
    floors.cells.assign(64 * 64 * 2 * 8, std::byte{0});
    // Sets the first byte of each 8-byte cell on both levels, so each tile has a value that is not
    // zero.
    for (std::size_t c = 0; c < 64 * 64 * 2; ++c) floors.cells[c * 8] = std::byte{1};
    lot.levelGrids[0] = floors;
    return lot;
}

void BM_BuildRouteWorld(benchmark::State& state) {
    const auto lot = wallLot();
    for (auto _ : state) {
        auto world = RouteWorld::build(lot, {}, {});
        benchmark::DoNotOptimize(world.grids.data());
        // The same lot is built each time, so it does not matter that the last iteration's count
        // is the one kept.
        state.counters["nodes"] = static_cast<double>(world.grids[0].nodes().size());
    }
}
BENCHMARK(BM_BuildRouteWorld)->Unit(benchmark::kMillisecond);

void BM_UpdateMovedObject(benchmark::State& state) {
    test::FakeCodeSource code;
    std::vector<std::uint16_t> words(80, 0);
    words[9] = 4;
    words[67] = 16;
    code.define(0x100, 0x7F000100, words);
    World world;
    for (std::int16_t id = 1; id <= 100; ++id) {
        // The ids are chosen here rather than handed out by the world, so that object 50 can be
        // looked up below.
        auto* o = world.newObjectWithId(id, 0, code.definition(0x100)->type);
        // The added 32768 is half a tile and puts the object at its centre. Id 50 starts at 52.5,
        // 12.5.
        o->x = (2 + (id * 37) % 60) * 65536 + 32768;
        o->y = (2 + (id * 53) % 60) * 65536 + 32768;
        o->objectData[sim::od::flags] = 0x80;
    }
    auto route = RouteWorld::build(wallLot(), {}, {});
    // The objects must be in the route world before the loop, so that each update moves one that
    // is already there instead of adding it.
    route.addObjects(world, code, {}, {});
    auto* moved = world.object(50);
    const std::set<std::int16_t> changed{50};
    bool flip = false;
    for (auto _ : state) {
        // The first step goes one tile back and the next one forward again, so the object swaps
        // between x 52.5 and 51.5 and never drifts, however many iterations run. The move has to
        // come before update, which is told which id changed but not where it went.
        moved->x += flip ? 65536 : -65536;
        flip = !flip;
        auto levels = route.update(world, code, {}, changed);
        benchmark::DoNotOptimize(levels.data());
    }
}
BENCHMARK(BM_UpdateMovedObject)->Unit(benchmark::kMicrosecond);

void BM_DirectionGoals(benchmark::State& state) {
    const auto grid = furnishedLevel();
    WallSideMap walls;
    markWallSides(walls, 0, 16, 0, 16, 18);
    SpotTests tests;
    tests.wallSides = &walls;
    // The tests ask the grid directly and ignore the level, as there is one level here. They hold
    // the grid by reference, so it has to outlive them.
    tests.spotFree = [&](int, float x, float y, std::int16_t id, GoalFit fit) {
        return spotFreeAt(grid, x, y, static_cast<std::uint32_t>(id), nullptr, fit);
    };
    tests.floorAt = [&](int, float x, float y) { return floorAtPoint(grid, x, y); };
    tests.leafCost = [&](int, float x, float y) { return leafCostAt(grid, x, y); };
    SimObject chair;
    chair.id = 1000;
    // Fixed point again: the chair stands at 20.5 on both axes and the Sim at 2.0.
    chair.x = 20 * 65536 + 32768;
    chair.y = 20 * 65536 + 32768;
    SimObject sim;
    sim.id = 5;
    sim.x = sim.y = 2 * 65536;
    slot::Entry slot;
    slot.flags = 0xFF;
    slot.float1 = 0.5f;
    slot.float2 = 2.5f;
    slot.float3 = 1.0f;
    slot.float5 = 0.25f;
    // Carried on from one iteration to the next and not set back.
    std::int32_t random = 1;
    for (auto _ : state) {
        auto goals = slotDirectionGoals(chair, slot, sim, tests, &random, nullptr);
        benchmark::DoNotOptimize(goals.data());
    }
}
BENCHMARK(BM_DirectionGoals)->Unit(benchmark::kMicrosecond);

} // namespace

// The lot's shape builders, the simulation taking a changed lot's shape, the free-tile search, the want refill's stages
// and the advertisement index at the sizes of a full lot.

#include "content/lot.hpp"
#include "sim/autonomy/advertisements.hpp"
#include "sim/autonomy/want_refill.hpp"
#include "sim/idle_spot.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/rooms.hpp"
#include "sim/route/find_location.hpp"
#include "sim/route/wall_edge_grid.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include "../../tests/sim/small_install.hpp"
#include "../../tests/sim/table_code_source.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ts2;

// A two-level 64 x 64 lot of rooms 8 tiles wide, walled in pieces 4 tiles long: 448 walls.
content::Lot gridLot() {
    content::Lot lot;
    lotrecords::WallGraph graph;
    graph.tilesX = graph.tilesY = 64;
    graph.levelCount = 2;
    std::uint32_t node = 1;
    std::int32_t wall = 1;
    // Takes y before x, the order in which a graph node stores them. Each call adds two nodes of
    // its own, even where pieces meet, so touching walls share a position but no node id. The
    // first call uses nodes 1 and 2, the second 3 and 4, and the same wall id links the graph
    // entry to its layer entry.
    const auto add = [&](float y0, float x0, float y1, float x1, int level) {
        graph.nodes.push_back({node, y0, x0, level});
        graph.nodes.push_back({node + 1, y1, x1, level});
        graph.walls.push_back({wall, node, wall % 7 + 1, node + 1, 0});
        lot.wallLayer.push_back({wall, 1});
        node += 2;
        ++wall;
    };
    for (int level = 0; level < 2; ++level)
        for (int line = 8; line < 64; line += 8)
            for (int at = 0; at < 64; at += 4) {
                add(static_cast<float>(line), static_cast<float>(at), static_cast<float>(line),
                    static_cast<float>(at + 4), level);
                add(static_cast<float>(at), static_cast<float>(line), static_cast<float>(at + 4),
                    static_cast<float>(line), level);
            }
    lot.wallGraph = graph;
    return lot;
}

void shapeBuilders(benchmark::State& state) {
    const auto lot = gridLot();
    std::vector<sim::WallPiece> pieces;
    // The pieces are converted once, outside the timed loop. Both ends of a wall were pushed by
    // the same add call in gridLot, so the node lookups are used without a null test.
    for (const auto& w : lot.wallGraph->walls) {
        const auto* a = lot.wallGraph->node(static_cast<int>(w.nodeA));
        const auto* b = lot.wallGraph->node(static_cast<int>(w.nodeB));
        pieces.push_back({{0, a->x, a->y, a->level}, {0, b->x, b->y, b->level}, 1});
    }
    // One iteration runs all five builders, so the reported time is their sum, and a change in it
    // does not tell which builder caused it.
    for (auto _ : state) {
        benchmark::DoNotOptimize(sim::buildRoomMap(*lot.wallGraph));
        benchmark::DoNotOptimize(sim::wallSidesOfGraph(lot));
        benchmark::DoNotOptimize(sim::wallSidesOfWalls(lot));
        benchmark::DoNotOptimize(sim::buildWallOutline(pieces));
        benchmark::DoNotOptimize(sim::WallEdgeGrid::fromLot(lot));
    }
}
BENCHMARK(shapeBuilders)->Unit(benchmark::kMillisecond);

// The wall tool's call after a change: every piece of the shape built again and swapped in.
void retakeLotShape(benchmark::State& state) {
    auto lot = gridLot();
    lot.worldBounds = content::WorldBounds{};
    // The bounds are inclusive: 64 tiles give a last index of 63, and two levels a last level of
    // 1.
    lot.worldBounds->maxX = lot.worldBounds->maxY = 63;
    lot.worldBounds->maxLevel = 1;
    // Each pair is a grid key and its bytes per cell. Grid 1 gets 65 cells a side, one more than
    // the tiles, while the other two get 64. Grid 0 thus takes 64 * 64 * 2 * 8 = 65536 bytes and
    // grid 1 takes 65 * 65 * 2 * 4 = 33800. The cell array has to match the sizes set just above
    // it.
    for (const auto& [key, bytes] : {std::pair{0u, 8u}, std::pair{1u, 4u}, std::pair{21u, 1u}}) {
        lotrecords::LevelGrid grid;
        grid.sizeX = grid.sizeY = key == 1 ? 65 : 64;
        grid.levelCount = 2;
        grid.bytesPerCell = bytes;
        grid.cells.assign(static_cast<std::size_t>(grid.sizeX) * grid.sizeY * 2 * bytes, std::byte{1});
        lot.levelGrids[key] = grid;
    }
    // This is a copy, so a later change to wallGraph would have to be made here as well.
    lot.wallGraphs[6] = *lot.wallGraph;
    test::SmallInstall install;
    // The simulation starts on the install's small lot. The grid lot reaches it through
    // retakeLotShape alone, and from the second iteration on the same shape is taken again.
    sim::LotSimulation s(install.install, install.lot, nullptr, 1u, std::int16_t{0}, nullptr);
    for (auto _ : state) s.retakeLotShape(lot);
}
BENCHMARK(retakeLotShape)->Unit(benchmark::kMillisecond);

// The search starts near one corner while the hook leaves nothing free but the opposite one, so it
// has to get across the lot before it can succeed.
void findLocationFarCorner(benchmark::State& state) {
    sim::World world;
    world.rooms.ySize = world.rooms.xSize = 64;
    world.rooms.levelCount = 1;
    // Four quarters per tile make 16384 entries, all of the same room, so room borders play no
    // part in the layout.
    world.rooms.quarters.assign(64 * 64 * 4, 1);
    sim::ObjectType type;
    type.words.assign(64, 0);
    auto* chair = world.newObject(1, type, 0);
    world.spotBlocked = [](const sim::SimObject&, float x, float y, int, std::int16_t) { return !(x > 62 && y > 62); };
    sim::LocationRequest request;
    // Positions are fixed point with 65536 to a tile, so this is tile 1 on both axes.
    request.x = request.y = 65536;
    for (auto _ : state) {
        // Set again for each search, so that all iterations start from the same random state and
        // do comparable work.
        std::uint32_t random = 1;
        const auto found = sim::findLocation(world, *chair, request, random);
        // A search that gave up early would look fast, so a miss marks the run as failed.
        if (!found.found) state.SkipWithError("nothing found");
    }
}
BENCHMARK(findLocationFarCorner)->Unit(benchmark::kMillisecond);

// Sets up one Sim, id 1, with a want tree of 2000 nodes, 500 past wants and empty slots for 4
// wants and 3 fears. The driver points at the world in the same object, so a fixture must not be
// copied or moved: the copy's driver would still use the first world.
struct RefillFixture {
    sim::World world;
    sim::RefillDriver driver;
    RefillFixture() {
        auto saved = std::make_shared<sim::SavedNeighborhood>();
        saved->neighbors[1].personData.assign(256, 0);
        world.setSavedNeighborhood(saved);
        auto definitions = std::make_shared<content::WantDefinitions>();
        want_trees::TreeFile tree;
        tree.id = 1;
        for (std::uint32_t i = 0; i < 2000; ++i) {
            want_trees::Tree n;
            n.wantId = static_cast<std::int32_t>(i == 0 ? sim::kWantStartEvent : 0x1000 + i);
            n.visible = true;
            n.maxScore = static_cast<std::int32_t>(i % 97);
            // Builds a tree with four children to a node: nodes 1 to 4 hang under 0, and 5 to 8
            // under 1, since (5 - 1) / 4 = 1. A parent's index is always below its child's, so the
            // parent is already in the vector when the child is added to its list.
            n.parent = i == 0 ? -1 : static_cast<std::int32_t>((i - 1) / 4);
            n.ads[2].weight = 1;
            n.ads[2].max = 100;
            tree.trees.push_back(n);
            if (i > 0) tree.trees[static_cast<std::size_t>(n.parent)].children.push_back(i);
            definitions->definitions[static_cast<std::uint32_t>(n.wantId)].id = static_cast<std::uint32_t>(n.wantId);
        }
        world.wantDefinitions = definitions;
        world.wantTrees = std::make_shared<const std::vector<want_trees::TreeFile>>(std::vector{tree});
        for (std::uint32_t i = 0; i < 500; ++i) {
            swaf::Want done;
            done.simId = 1;
            // The ids run from 0x1001 to 0x11F4, which are the wants of tree nodes 1 to 500, so
            // the history overlaps the tree instead of missing it.
            done.wantId = 0x1000 + 1 + i;
            world.addWantHistory(1, done);
        }
        world.wantsOf(1).assign(4, swaf::Want{});
        world.fearsOf(1).assign(3, swaf::Want{});
        driver.world = &world;
        driver.gameVersionFlags = 1;
    }
};

// Times a single step of the refill. The untimed part drops the refill left by the last iteration,
// notes a new change and takes 1 + stage steps, so argument 0 times the second step and argument 2
// the fourth.
void refillStage(benchmark::State& state) {
    RefillFixture f;
    const auto stage = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        f.world.runningRefill.reset();
        f.world.noteWantChange(1, 0);
        f.driver.step(0);
        for (int i = 0; i < stage; ++i) f.driver.step(0);
        state.ResumeTiming();
        f.driver.step(0);
    }
}
BENCHMARK(refillStage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void adIndex(benchmark::State& state) {
    sim::World world;
    test::TableCodeSource code;
    auto table = std::make_shared<ttab::InteractionTable>();
    for (int i = 0; i < 30; ++i) {
        ttab::Interaction interaction;
        interaction.advertisements.assign(5, std::vector<ttab::Advertisement>(16));
        // One of the 80 advertisements of each interaction is given a value, and its place moves
        // with i: interaction 17 uses row 2, column 1. The rest keep their defaults.
        interaction.advertisements[static_cast<std::size_t>(i % 5)][static_cast<std::size_t>(i % 16)].first = 10;
        interaction.advertisementTables.assign(8, std::vector<std::vector<ttab::Advertisement>>(16));
        table->interactions.push_back(interaction);
    }
    // The 1 and 9 of this key return below as the group given to newObject and as word 7 of the
    // type. Changing one side alone would part the objects from their table.
    code.tables[{1, 9}] = table;
    sim::ObjectType type;
    type.words.assign(64, 0);
    type.words[7] = 9;
    for (int i = 0; i < 200; ++i) world.newObject(1, type, 0);
    for (auto _ : state) benchmark::DoNotOptimize(sim::buildAdIndex(world, code, std::nullopt));
}
BENCHMARK(adIndex)->Unit(benchmark::kMillisecond);

} // namespace

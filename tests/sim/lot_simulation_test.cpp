// A lot simulation built from a small install and a lot package, ticked on the real machine.

#include "sim/lot_simulation.hpp"

#include "geometry_test_support.hpp"
#include "sim/autonomy/want_refill.hpp"
#include "sim/object_defaults.hpp"
#include "sim/save/saved_neighborhood.hpp"
#include "small_install.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace ts2::sim {
namespace {

using test::kGroup;
using test::kLampGuid;
using test::kSimGuid;
using test::SmallInstall;

// The seed ends up in the machine's randomState and the world's first random seed, and the 5 in
// global 43, as the first test checks.
std::unique_ptr<LotSimulation> simulation(const SmallInstall& install, std::uint32_t seed = 1) {
    return std::make_unique<LotSimulation>(install.install, install.lot, nullptr, seed, std::int16_t{5}, nullptr);
}

// Makes an object the way its definition says: look up the guid, create it in the world, then fill
// it in and start its thread. The guid must be one the install defines, because the definition is
// used right after the check; an ASSERT cannot stand here, as it needs a function that returns
// void. The world owns the object, so tests that delete one keep its id instead of the reference.
SimObject& add(LotSimulation& s, std::uint32_t guid) {
    const auto* definition = s.codeSource.definition(guid);
    EXPECT_NE(definition, nullptr);
    SimObject& object = *s.world.newObject(definition->group, definition->type, 0);
    initFromDefinition(object, *definition, s.codeSource);
    return object;
}

TEST(LotSimulation, BuildsWithoutANeighborhoodWithDefaultWeather) {
    SmallInstall install;
    const auto s = simulation(install);
    EXPECT_EQ(s->world.weather[0], 1u);
    EXPECT_FALSE(s->world.savedNeighborhood);
    EXPECT_EQ(s->vm.globals[43], 5);
    EXPECT_EQ(s->vm.globals[4], 2); // hour 0 is night
    EXPECT_EQ(s->vm.randomState, 1u);
    EXPECT_EQ(s->world.randomSeeds[0], 1u);
    EXPECT_TRUE(s->loaded.refusals.empty());
    EXPECT_NE(s->codeSource.definition(kLampGuid), nullptr);
    EXPECT_FALSE(s->characterFileOf(1));
    EXPECT_TRUE(s->householdSims().empty());
    EXPECT_TRUE(s->characterFiles.empty());
}

TEST(LotSimulation, ADamagedScriptPackageCostsOnlyTheScripts) {
    SmallInstall install;
    // Forty bytes of 7 make no readable package. The simulation must still be built and tick, only
    // without a Lua runtime.
    test::writeBytes(install.install / "TSData" / "Res" / "ObjectScripts" / "objectscripts.package",
                     std::vector<std::byte>(40, std::byte{7}));
    const auto s = simulation(install);
    EXPECT_FALSE(s->world.luaRuntime);
    add(*s, kLampGuid);
    s->tick();
    EXPECT_EQ(s->tickCount, 1u);
}

TEST(LotSimulation, TakeLotShapeKeepsWallsAndGridAnswers) {
    SmallInstall install;
    const auto s = simulation(install);
    content::Lot lot;
    lotrecords::WallGraph graph;
    // Nodes are id, row, column, level: wall 10 runs along row 2 from column 3 to 5. Wall 11 names
    // node 9, which the graph does not have.
    graph.nodes = {{1, 2, 3, 0}, {2, 2, 5, 0}};
    graph.walls = {{10, 1, 0, 2, 0}, {11, 1, 0, 9, 0}};
    lot.wallGraph = graph;
    lot.wallLayer = {{10, 302}, {10, 300}, {11, 302}, {99, 302}};
    s->buildCatalog.wallStyles[302] = {};
    s->takeLotShape(lot);
    ASSERT_TRUE(s->world.wallSegments);
    // Four layer entries give three segments. The one with 300 is dropped; wall 11, with its
    // missing node, and 99, which is no wall of the graph, stay in the list with `found` at 0.
    ASSERT_EQ(s->world.wallSegments->size(), 3u);
    const auto& first = (*s->world.wallSegments)[0];
    EXPECT_EQ(first.found, 1);
    EXPECT_EQ(first.a.y, 2.0f); // the graph's first coordinate is the row
    EXPECT_EQ(first.b.x, 5.0f);
    EXPECT_EQ((*s->world.wallSegments)[1].found, 0);
    EXPECT_EQ((*s->world.wallSegments)[2].found, 0);
    // The lot has brought no grids yet, so the lookups stay unset and callers can test for them.
    EXPECT_FALSE(s->world.cornerHeight);
    EXPECT_FALSE(s->world.quarterWord);
    EXPECT_EQ(s->groundHeight(1, 1, 1), 0.0f); // no height grid: the ground floor lies at 0

    lotrecords::LevelGrid quarters;
    quarters.sizeX = 2;
    quarters.sizeY = 3;
    quarters.levelCount = 1;
    quarters.bytesPerCell = 8;
    quarters.cells.assign(2 * 3 * 8, std::byte{0});
    // A cell of 8 bytes holds four 16-bit words; byte 6 is the low byte of word 3, so that word
    // reads 9.
    quarters.mutableCell(0, 1, 2)[6] = std::byte{9};
    lot.levelGrids[0] = quarters;
    s->takeLotShape(lot);
    ASSERT_TRUE(s->world.quarterWord);
    EXPECT_EQ(s->world.quarterWord(0, 1, 2, 3), 9);
    // Word 4 lies past the cell's four words, and row 2 on the next line past the grid's two rows;
    // both give no value instead of reading outside the cells.
    EXPECT_FALSE(s->world.quarterWord(0, 1, 2, 4));
    EXPECT_FALSE(s->world.quarterWord(0, 2, 0, 0));
}

TEST(LotSimulation, ObjectArchivesAreReadAgainWhenTheNeighborhoodChanges) {
    SmallInstall install;
    // The neighborhood package lies two folders above the lot file.
    const auto hood = install.lot.parent_path().parent_path() / "N001_Neighborhood.package";
    const auto writeHood = [&](std::vector<std::byte> archive) {
        dbpf::PackageImage image;
        image.put({0x4F6FD33D, 0xFFFFFFFF, 5, 0}, archive);
        test::writeBytes(hood, image.toBytes());
    };
    writeHood({std::byte{1}, std::byte{2}, std::byte{3}});
    // The package is written before this line so that the simulation finds it when it is built.
    const auto s = simulation(install);
    ASSERT_TRUE(s->world.objectArchive);
    EXPECT_EQ(s->world.objectArchive(5), (std::vector<std::byte>{std::byte{1}, std::byte{2}, std::byte{3}}));
    EXPECT_FALSE(s->world.objectArchive(6));
    // The lot save replaces the file: the reader takes the new index.
    writeHood({std::byte{9}, std::byte{9}, std::byte{9}, std::byte{9}, std::byte{9}});
    // The new archive is five bytes where the old was three, so an index kept from the first file
    // would show in the size.
    EXPECT_EQ(s->world.objectArchive(5)->size(), 5u);
    EXPECT_TRUE(s->world.savedNeighborhood);
}

TEST(LotSimulation, DefinitionPackages) {
    test::TempFolder folder;
    const auto install = folder.path() / "Game";
    const std::vector<std::filesystem::path> paths{
        install / "A" / "objects.package", install / "B" / "Objects.package ", install / "C" / "other.package",
        folder.path() / "Save" / "Characters" / "c.package", folder.path() / "Save" / "characters" / "d.package"};
    content::ResourceIndex index;
    for (const auto& path : paths) {
        // Empty but well-formed packages are enough, as only the paths matter to the choice.
        test::writeBytes(path, dbpf::PackageImage().toBytes());
        index.addPackage(path);
    }
    // Packages are numbered in the order they were added, so `n` below serves both as package
    // number and as index into `paths`.
    ASSERT_EQ(index.packageCount(), 5);
    const auto isDefinitionPackage = definitionPackages(index, install);
    // Names are matched exactly, letter case and trailing space included: "objects.package" and
    // the "Characters" folder are kept out, while "Objects.package " and "characters" pass.
    const std::vector<bool> expected{false, true, true, false, true};
    for (std::size_t n = 0; n < paths.size(); ++n)
        EXPECT_EQ(isDefinitionPackage(static_cast<std::int64_t>(n)), expected[n]) << paths[n];
    // A number that belongs to no package answers false.
    EXPECT_FALSE(isDefinitionPackage(99));
}

TEST(LotSimulation, InteractionStartsAreLoggedOncePerChangeAndAtMost5000) {
    SmallInstall install;
    const auto s = simulation(install);
    auto& sim = add(*s, kSimGuid);
    QueuedInteraction q;
    s->logInteractionStart(sim, q); // target 0, interaction 0: as the Sim's first start, not logged
    EXPECT_EQ(s->startsLogged, 0u);
    q.target = 1;
    s->logInteractionStart(sim, q);
    s->logInteractionStart(sim, q);
    EXPECT_EQ(s->startsLogged, 1u);
    // The number flips between 0 and 1, so from the second round on each start differs from the
    // one before. That offers 5999 changes, well past the limit, and the counter must stop at
    // 5001.
    for (int i = 0; i < 6000; ++i) {
        q.number = static_cast<std::uint16_t>(i % 2);
        s->logInteractionStart(sim, q);
    }
    EXPECT_EQ(s->startsLogged, 5001u);
}

TEST(LotSimulation, WhilePausedOnlyObjectsThatRunAloneTakeTurns) {
    // With 1 as the second argument the lamp counts on each run, where the lamp of a default
    // install counts once in three ticks.
    SmallInstall install(false, 1);
    const auto s = simulation(install);
    auto& alone = add(*s, kLampGuid);
    auto& other = add(*s, kLampGuid);
    alone.runsAlone = 1;
    // Called directly and not through tick(), so the tick count and the clock must stay at zero.
    for (int i = 0; i < 4; ++i) s->runMarkedObjects();
    EXPECT_EQ(alone.thread.temps[0], 4);
    EXPECT_EQ(other.thread.temps[0], 0);
    EXPECT_EQ(s->tickCount, 0u);
    EXPECT_EQ(s->world.clockMs, 0.0);
}

TEST(LotSimulation, HouseholdFollowsTheRichestFamilyOfTheLot) {
    SmallInstall install;
    const auto s = simulation(install);
    auto& first = add(*s, kSimGuid);
    add(*s, kSimGuid);
    auto hood = std::make_shared<SavedNeighborhood>();
    hood->familyLot[4] = 1;
    // One member has objects on the lot; 77 matches none and must simply be passed over.
    hood->familyMembers[4] = {static_cast<std::int32_t>(kSimGuid), 77};
    hood->neighbors[9].guid = kSimGuid;
    s->world.setSavedNeighborhood(hood);
    // The family is found by this number, which has to equal its familyLot entry.
    s->world.lotNumber = 1;
    const auto& sims = s->householdSims();
    // Two objects share the guid, yet only the first one made stands for the family member.
    EXPECT_EQ(sims, (std::vector<std::int16_t>{first.id}));
    // The list is handed out by reference, and a second call must give the same one, not a copy.
    EXPECT_EQ(&s->householdSims(), &sims);
    s->setCharacterFileOf(9, "/x/Characters/a.package");
    EXPECT_EQ(s->characterFileOf(9), std::filesystem::path("/x/Characters/a.package"));
    // The group is reached through the neighbor's guid and the definition behind it, not through
    // an object on the lot.
    EXPECT_EQ(s->neighborGroup(9), kGroup);
}

TEST(LotSimulation, TicksRunThreadsAndSleeps) {
    SmallInstall install;
    const auto s = simulation(install);
    auto& lamp = add(*s, kLampGuid);
    // The object starts with one frame on its thread; without it the ticks would have nothing to
    // run.
    ASSERT_EQ(lamp.thread.frames.size(), 1u);
    for (int i = 0; i < 12; ++i) s->tick();
    // One run every three ticks: the count reaches 4 in twelve ticks.
    EXPECT_EQ(lamp.thread.temps[0], 4);
    EXPECT_EQ(s->tickCount, 12u);
    // Global 6 moves by two a tick, so twelve ticks make 24.
    EXPECT_EQ(s->vm.globals[6], 24);
    // The clock moves by the same step each tick, twelve of them coming to about 503.567 ms; the
    // small tolerance leaves room for rounding in the sum.
    EXPECT_NEAR(s->world.clockMs, 12 * 41.963911036508605, 1e-9);
}

TEST(LotSimulation, TwoConstructionsTickToTheSameDigest) {
    std::vector<std::uint64_t> digests[2];
    // Each run gets its own install and simulation with the same seed and the same objects in the
    // same order, so any difference in the digests comes from the ticking itself.
    for (auto& run : digests) {
        SmallInstall install;
        const auto s = simulation(install, 1);
        add(*s, kLampGuid);
        add(*s, kSimGuid);
        add(*s, kLampGuid);
        for (int i = 1; i <= 10000; ++i) {
            s->tick();
            // Ten digests are taken, one per thousand ticks, so a mismatch also tells roughly when
            // the two runs parted.
            if (i % 1000 == 0) run.push_back(s->digest());
        }
    }
    EXPECT_EQ(digests[0], digests[1]);
}

TEST(LotSimulation, AFailedRunReinitialisesAndIsLoggedOnce) {
    // The first argument makes the lamp's code fail when it runs.
    SmallInstall install(true);
    const auto s = simulation(install);
    auto& lamp = add(*s, kLampGuid);
    s->tick();
    s->tick();
    // Equal failures share one entry and raise its count: two ticks, one entry, count 2.
    EXPECT_EQ(s->errorStats.size(), 1u);
    EXPECT_EQ(s->errorStats.begin()->second.count, 2u);
    // Function 3 ran on the re-initialisation and the thread started again.
    EXPECT_EQ(lamp.objectData[od::walkOverCost], 7);
    EXPECT_EQ(lamp.thread.frames.size(), 1u);
}

TEST(LotSimulation, ErrorReportsWaitWithTestingCheats) {
    SmallInstall install;
    const auto s = simulation(install);
    auto& lamp = add(*s, kLampGuid);
    s->world.testingCheats = 1;
    RunResult failure;
    failure.kind = RunKind::stepLimit;
    failure.message = "too long";
    EXPECT_TRUE(s->queueErrorReport(lamp, failure));
    // A second report for the same object is accepted, but it joins the one that is waiting
    // instead of adding another.
    EXPECT_TRUE(s->queueErrorReport(lamp, failure));
    ASSERT_EQ(s->errorReports.size(), 1u);
    // The text is chosen by the kind of failure; the message "too long" does not appear in it.
    EXPECT_EQ(s->errorReports.front().text, "Too many iterations.");
    // Answer 2 closes the report and deletes the object it was about.
    s->answerErrorReport(2);
    EXPECT_TRUE(s->errorReports.empty());
    EXPECT_EQ(s->world.object(lamp.id), nullptr);
    s->world.testingCheats = 0;
    // Without the cheats the report is turned down, and the return value tells the caller so.
    EXPECT_FALSE(s->queueErrorReport(lamp, failure));
}

TEST(LotSimulation, RunResultsAreCountedAndTheFirst32Logged) {
    SmallInstall install;
    const auto s = simulation(install);
    for (int i = 0; i < 40; ++i) {
        RunResult failure;
        failure.kind = RunKind::error;
        failure.message = "bad";
        // The number goes into the detail and so into the key, which makes 40 separate failures.
        // All are counted, also those past the number that is logged.
        failure.detail = std::to_string(i);
        s->reportRunResult(failure, 3);
    }
    RunResult fine;
    // A default result is no failure and must add no entry.
    s->reportRunResult(fine, 3);
    EXPECT_EQ(s->errorStats.size(), 40u);
    EXPECT_EQ(s->errorStats.at("error: bad (7)").objectId, 3);
}

TEST(LotSimulation, RemovedObjectsRunTheirCleanupAndGo) {
    SmallInstall install;
    const auto s = simulation(install);
    auto& lamp = add(*s, kLampGuid);
    // The id is copied first, since the reference is of no use once the tick has deleted the
    // object.
    const auto id = lamp.id;
    s->world.removeObject(lamp);
    s->tick();
    // This lookup also finds objects that are only marked as removed, so a null answer proves the
    // object is really gone.
    EXPECT_EQ(s->world.objectIncludingRemoved(id), nullptr);
}

TEST(LotSimulation, TheTickRefillsAskedWantsAStepAtATime) {
    SmallInstall install;
    const auto s = simulation(install);
    auto saved = std::make_shared<SavedNeighborhood>();
    saved->neighbors[1].personData.assign(256, 0);
    s->world.setSavedNeighborhood(saved);
    auto definitions = std::make_shared<content::WantDefinitions>();
    for (const auto id : {kWantStartEvent, std::uint32_t{0x100}}) {
        definitions->definitions[id].id = id;
        // With all flag bits set, no choice of installed products can rule the want out.
        definitions->definitions[id].gameVersionFlags = 0xFFFFFFFF;
    }
    s->world.wantDefinitions = definitions;
    want_trees::TreeFile tree;
    tree.id = 9;
    // The root is the start event, with no parent and one child. The child, 0x100, is the only
    // want that is visible and has a score, so it is the one the refill has to choose.
    tree.trees.resize(2);
    tree.trees[0].wantId = static_cast<std::int32_t>(kWantStartEvent);
    tree.trees[0].parent = -1;
    tree.trees[0].children = {1};
    tree.trees[1].wantId = 0x100;
    tree.trees[1].visible = true;
    tree.trees[1].maxScore = 100;
    s->world.wantTrees = std::make_shared<const std::vector<want_trees::TreeFile>>(std::vector{tree});
    // Two blank wants give the refill slots to fill.
    s->world.wantsOf(1).assign(2, swaf::Want{});
    const auto counter = s->world.wantCounter;

    s->world.noteWantChange(1, 0);
    s->tick();
    // One tick starts the refill but must not finish it; the four after it do, so the work is
    // spread over several ticks.
    EXPECT_TRUE(s->world.refillPending(1));
    for (int i = 0; i < 4; ++i) s->tick();
    EXPECT_FALSE(s->world.refillPending(1));
    EXPECT_EQ(s->world.wantsOf(1).at(0).wantId, 0x100u);
    EXPECT_EQ(s->world.wantCounter, counter + 10);

    // A refill asked between ticks is finished whole on request and leaves nothing asked.
    s->world.wantsOf(1).assign(2, swaf::Want{});
    s->world.noteWantChange(1, 0);
    // The driver works on the same world and machine as the tick, but runs through all the steps
    // in one call.
    RefillDriver{&s->world, &s->codeSource, &s->vm, s->productFlags}.finishAll();
    EXPECT_TRUE(s->world.pendingRefills.empty());
    EXPECT_FALSE(s->world.refillPending(1));
    EXPECT_EQ(s->world.wantsOf(1).at(0).wantId, 0x100u);
}

TEST(LotSimulation, TakeLotShapeFillsWallSidesRoomsOutlineAndGrids) {
    SmallInstall install;
    const auto s = simulation(install);
    content::Lot lot;
    lot.wallGraph = test::wallGraphOf(8, 8, test::squareWalls(2, 2, 5, 5, 3, 0));
    lot.wallLayer = {{1, 302}, {2, 300}, {3, 302}, {4, 0x10000}};
    // This second graph has room 9 inside where the main one has 3, so the 9 read below shows that
    // layerRooms comes from graph 6.
    lot.wallGraphs[6] = test::wallGraphOf(8, 8, test::squareWalls(2, 2, 5, 5, 9, 0));
    s->takeLotShape(lot);
    // The three maps are taken from the same walls by different rules: the graph alone, the walls
    // with a layer entry, and the plain ones among those.
    EXPECT_FALSE(s->world.wallSides.empty());
    EXPECT_FALSE(s->world.layerWallSides.empty());
    EXPECT_LT(s->world.plainWallSides.size(), s->world.layerWallSides.size()); // 0x10000 is not plain
    ASSERT_TRUE(s->world.wallOutline);
    EXPECT_EQ(s->world.wallOutline->edges.size(), 6u); // three pieces in twin pairs; 300 is left out
    for (const auto& edge : s->world.wallOutline->edges) EXPECT_NE(edge.kind, 300u);
    EXPECT_EQ(s->world.layerRooms.roomAt(0, 3, 3, 0), 9);
    EXPECT_TRUE(s->placementGrids);
    EXPECT_TRUE(s->wallEdges);

    // A lot without walls or a layer-6 graph: empty sides and outline, the layer rooms kept.
    s->retakeLotShape(content::Lot{});
    EXPECT_TRUE(s->world.wallSides.empty());
    EXPECT_TRUE(s->world.plainWallSides.empty());
    EXPECT_TRUE(s->world.layerWallSides.empty());
    ASSERT_TRUE(s->world.wallOutline);
    EXPECT_TRUE(s->world.wallOutline->edges.empty());
    EXPECT_EQ(s->world.layerRooms.roomAt(0, 3, 3, 0), 9);
    EXPECT_TRUE(s->placementGrids);
}

TEST(LotSimulation, TheTickPrunesRouteAidsAndDeletesContentsOfDeletedObjects) {
    SmallInstall install;
    const auto s = simulation(install);
    auto& sim = add(*s, kSimGuid);
    const auto aid = add(*s, kLampGuid).id;
    // One aid exists and 999 does not. The tick has to empty the list in both cases and delete the
    // lamp as well.
    sim.routeAids = {aid, 999};
    s->tick();
    EXPECT_TRUE(sim.routeAids.empty());
    EXPECT_EQ(s->world.objectIncludingRemoved(aid), nullptr);

    auto& tableRef = add(*s, kLampGuid);
    const auto table = tableRef.id;
    const auto held = add(*s, kLampGuid).id;
    tableRef.slotContents = {held};
    // Only the container is removed here; the object in its slot has to go in the same tick
    // without being asked for.
    s->world.removeObject(tableRef);
    s->tick();
    EXPECT_EQ(s->world.objectIncludingRemoved(table), nullptr);
    EXPECT_EQ(s->world.objectIncludingRemoved(held), nullptr);
}

TEST(LotSimulation, GroundHeightReadsACopyOfTheHeightGridInTheSimulationsAxes) {
    SmallInstall install;
    const auto s = simulation(install);
    {
        // A sloped, non-square grid: the simulation's row y is the grid's first coordinate.
        content::Lot lot;
        lotrecords::LevelGrid heights;
        // The sides differ and the slope is twice as steep along rows as along columns, so swapped
        // axes would give other heights.
        heights.sizeX = 3;
        heights.sizeY = 6;
        heights.levelCount = 1;
        heights.bytesPerCell = 4;
        heights.cells.assign(3 * 6 * 4, std::byte{0});
        for (int first = 0; first < 3; ++first)
            for (int second = 0; second < 6; ++second) {
                const float h = float(first) + 0.5f * float(second);
                // Cells are raw bytes, so the float is copied in byte by byte.
                std::memcpy(heights.mutableCell(0, first, second).data(), &h, 4);
            }
        // Grid 1 holds the heights, while grid 0 was the one read for the quarter words.
        lot.levelGrids[1] = heights;
        s->takeLotShape(lot);
    } // the lot is gone; the simulation keeps its own copy
    // x = 4 is the second coordinate and y = 2 the first: 2 + 0.5 * 4 = 4. With the axes swapped
    // the slope would give 5.
    EXPECT_FLOAT_EQ(s->groundHeight(1, 4.0f, 2.0f), 2.0f + 2.0f);
    // Row 0.5 lies between grid points: at x = 1 rows 0 and 1 hold 0.5 and 1.5, and halfway
    // between them is 1.
    EXPECT_FLOAT_EQ(s->groundHeight(1, 1.0f, 0.5f), 0.5f + 0.5f);
}

} // namespace
} // namespace ts2::sim

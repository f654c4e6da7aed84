// The stairs tool on the sample's lot 1, in-process: a staircase laid down a raised edge of the
// ground with the sample's modular stair kind, one down a storey from the house's upper floor,
// priced, sold, and every placement and sale undone
// and redone by its record with the hand's money, the World's objects, the stair groups and the
// height grid byte for byte; a laid staircase saved with the lot and opened again is one staircase,
// sold in one step; its steps stand at their heights live, in the saved records, in the saved
// lot's scene and opened again, and its landings stand on their floor where the live lot drew
// them. ORVANE_SAMPLE_MAKER names the sample maker (skipped without it).

#include "app/lot/buy_hand.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/stairs_tool.hpp"
#include "content/lot.hpp"
#include "content/lot_reader.hpp"
#include "content/save_folder.hpp"
#include "content/stair_world.hpp"
#include "content/terrain_grids.hpp"
#include "content/wall_manager.hpp"
#include "platform/save_file_ops.hpp"
#include "scene/assets.hpp"
#include "scene/lot_heights.hpp"
#include "scene/lot_scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/save/lot_save_entered.hpp"
#include "sim/sim_clock.hpp"
#include "support/sample_install.hpp"
#include "support/stair_plateau.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* sampleMaker() { return std::getenv("ORVANE_SAMPLE_MAKER"); }

struct StairLot {
    ts2::test::TempFolder folder;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<app::LotLife> life;
    ts2::content::Lot lot;
    std::unique_ptr<ts2::content::WallManager> walls;
    app::StairsToolState tool;
    app::BuyHand hand;

    std::filesystem::path root() const { return folder.path() / "sample"; }
    std::filesystem::path lotPath() const {
        return root() / "save" / "The Sims 2" / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
    }
    explicit StairLot(const char* maker) {
        if (!ts2::test::makeSample(maker, root())) return;
        assets = std::make_unique<ts2::scene::Assets>(root() / "install");
        lot = ts2::content::readLot(lotPath());
        reopen();
        walls = std::make_unique<ts2::content::WallManager>(lot.wallGraphs, lot.levelGrids, lot.wallLayerAsRead,
                                                            lot.wallPatternMap, lot.worldBounds, assets->buildScripts);
        hand.buildStepUndo[5] = [this](unsigned step, bool undo) { app::applyStairRecord(site(), tool, step, !undo); };
    }
    // The lot's simulation from its package, with a lot life over it.
    void reopen() {
        life.reset();
        auto loaded = app::loadSimulation(root() / "install", lotPath(), 1u, std::nullopt);
        if (loaded.simulation) life = std::make_unique<app::LotLife>(std::move(loaded), *assets, nullptr);
    }
    // The simulation saved into the lot's package.
    std::string save() {
        const ts2::paths::SaveFolder saves(root() / "save" / "The Sims 2");
        ts2::platform::SaveFileOps ops;
        return ts2::sim::saveEnteredLot(life->simulation(), lotPath(), lotPath().parent_path().parent_path(), saves, {},
                                        ops)
            .error;
    }
    app::StairSite site() {
        app::StairSite s;
        s.life = life.get();
        s.lot = &lot;
        s.walls = walls.get();
        s.catalog = &assets->buildScripts;
        s.objectsAt = [](int, int, int) { return std::vector<ts2::content::TerrainObject>{}; };
        s.buildIsFree = !life->lotPays();
        return s;
    }
    std::optional<ts2::content::StairStyle> style() {
        const auto& stairs = assets->buildScripts.modularStairs;
        const auto it = stairs.find(7);
        if (it == stairs.end()) return std::nullopt;
        const auto& s = it->second;
        return ts2::content::StairStyle{s.landing, s.placeholder, s.step, s.topstep, s.bottomstep, 30};
    }
    std::int32_t funds() { return ts2::sim::familyFunds(life->simulation().vm.globals); }
    void raisePlateau() { ts2::test::raiseStairPlateau(lot); }
    // Every ground corner at one height.
    void flatGround(float h) {
        const auto b = ts2::content::grids::editBounds(lot);
        auto* heights = ts2::content::grids::heightGrid(lot);
        if (heights == nullptr) return;
        for (int x = 0; x <= b.maxX - b.minX + 1; ++x)
            for (int y = 0; y <= b.maxY - b.minY + 1; ++y) {
                const auto c = ts2::content::stairCorner(b, {x, y, 0});
                const auto cell = ts2::content::grids::cellOf(lot, *heights, b, c.x, c.y, 0);
                if (cell.size() >= 4) std::memcpy(cell.data(), &h, 4);
            }
    }
    // What undo and redo must give back.
    struct State {
        std::vector<std::int16_t> objects;
        std::int32_t funds = 0;
        std::map<std::int32_t, std::vector<std::int16_t>> groups;
        std::vector<std::byte> heights;
        friend bool operator==(const State&, const State&) = default;
    };
    State state() {
        State s;
        life->simulation().world.objectIds(0, s.objects);
        s.funds = funds();
        s.groups = life->simulation().world.staircases;
        s.heights = ts2::content::grids::heightGrid(lot)->cells;
        return s;
    }
};

TEST(StairsToolSample, TheSampleStairKindNamesFivePiecesThatAreObjects) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    StairLot t(sampleMaker());
    ASSERT_TRUE(t.life);
    const auto style = t.style();
    ASSERT_TRUE(style);
    for (const std::uint32_t guid :
         {style->landing, style->placeholder, style->step, style->topStep, style->bottomStep}) {
        EXPECT_NE(guid, 0u);
        EXPECT_TRUE(t.life->simulation().codeSource.definition(guid)) << std::hex << guid;
    }
}

TEST(StairsToolSample, AStaircaseIsLaidSoldAndEveryStepUndoneAndRedoneByteForByte) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    StairLot t(sampleMaker());
    ASSERT_TRUE(t.life);
    const auto style = t.style();
    ASSERT_TRUE(style);
    t.raisePlateau();
    ts2::sim::setFamilyFunds(t.life->simulation().vm.globals, 5000);
    const ts2::content::StairPoint point{2.8f, 4.5f, 0};

    // The preview finds the run and leaves the lot as it was.
    const auto before = t.state();
    const auto preview = app::previewStairRun(t.site(), *style, point);
    EXPECT_EQ(t.state(), before);
    ASSERT_TRUE(preview.good) << (preview.refusal ? preview.refusal->code : 0);
    EXPECT_EQ(preview.side, 4);
    EXPECT_EQ(preview.price, t.life->lotPays() ? 4 * 30 : 4 * 30);
    EXPECT_TRUE(t.life->temporaryObjects.empty());

    // Placed: the pieces stand in one stair group, the steps are paid for.
    const auto placed = app::placeStairRun(t.site(), t.tool, *style, point);
    ASSERT_TRUE(placed.placed) << (placed.refusal ? placed.refusal->code : 0);
    const std::int64_t cost = t.life->lotPays() ? 4 * 30 : 0;
    EXPECT_EQ(placed.cost, cost);
    EXPECT_EQ(t.funds(), before.funds - cost);
    t.hand.pushStairStep(static_cast<unsigned>(placed.record), placed.cost);
    const auto afterPlace = t.state();
    ASSERT_EQ(afterPlace.groups.size(), before.groups.size() + 1);
    const app::StairsRecord record = t.tool.records.at(placed.record);
    EXPECT_FALSE(record.sold);
    EXPECT_TRUE(placed.terrainChanged);
    EXPECT_NE(afterPlace.heights, before.heights) << "the slope under the steps is cut";
    EXPECT_GE(record.group, 0);
    EXPECT_EQ(record.ids.size(), 1u + 4u + 1u); // two landings and four steps, no placeholder
    EXPECT_EQ(t.life->simulation().world.staircases.at(record.group).size(), record.ids.size());

    // Sold by one of its steps: every piece goes, the steps' values come back.
    const auto sale = app::sellStairGroup(t.site(), t.tool, record.ids[2]);
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->paid, cost);
    t.hand.pushStairStep(static_cast<unsigned>(sale->record), -sale->paid);
    const auto afterSale = t.state();
    EXPECT_EQ(afterSale.objects, before.objects);
    EXPECT_EQ(afterSale.heights, afterPlace.heights) << "a sale leaves the ground as the placement cut it";
    EXPECT_EQ(afterSale.groups, before.groups);
    EXPECT_EQ(afterSale.funds, before.funds);
    EXPECT_FALSE(app::sellStairGroup(t.site(), t.tool, record.ids[2])) << "a sold piece is no staircase";

    // Undo the sale, then the placement; redo both.
    ASSERT_TRUE(t.hand.undo(*t.life));
    EXPECT_EQ(t.state(), afterPlace);
    ASSERT_TRUE(t.hand.undo(*t.life));
    EXPECT_EQ(t.state(), before);
    ASSERT_TRUE(t.hand.redo(*t.life));
    EXPECT_EQ(t.state(), afterPlace);
    ASSERT_TRUE(t.hand.redo(*t.life));
    EXPECT_EQ(t.state(), afterSale);
}

TEST(StairsToolSample, AStaircaseGoesDownFromAnUpperFloorPastTheWallBelowItsEdge) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    StairLot t(sampleMaker());
    ASSERT_TRUE(t.life);
    const auto style = t.style();
    ASSERT_TRUE(style);
    ts2::sim::setFamilyFunds(t.life->simulation().vm.globals, 5000);
    // The house's upper floor ends over its east wall (x 14): the landing stands on that floor,
    // the first step past its edge over the wall, the rest down a whole storey to the ground.
    const ts2::content::StairPoint point{13.8f, 9.5f, 1};
    const auto preview = app::previewStairRun(t.site(), *style, point);
    ASSERT_TRUE(preview.good) << (preview.refusal ? preview.refusal->code : 0);
    EXPECT_EQ(preview.side, 4);
    EXPECT_EQ(preview.price, 16 * 30);
    const auto placed = app::placeStairRun(t.site(), t.tool, *style, point);
    ASSERT_TRUE(placed.placed) << (placed.refusal ? placed.refusal->code : 0);
    const app::StairsRecord& record = t.tool.records.at(placed.record);
    EXPECT_EQ(record.ids.size(), 1u + 16u + 4u + 1u); // two landings, sixteen steps, four placeholders
    const auto* landing = t.life->simulation().world.object(static_cast<std::int16_t>(record.ids.front()));
    ASSERT_TRUE(landing);
    EXPECT_EQ(landing->level, 2);
}

TEST(StairsToolSample, ARefusedPlacementLeavesTheLotAsItWasAndTellsWhy) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    StairLot t(sampleMaker());
    ASSERT_TRUE(t.life);
    const auto style = t.style();
    ASSERT_TRUE(style);
    ts2::sim::setFamilyFunds(t.life->simulation().vm.globals, 5000);
    // Flat ground half a tile's drop above the lowest the building rules allow (-28.125): the
    // first tile already meets the floor and may not be cut a whole tile (0.75) down (121).
    t.flatGround(-27.75f);
    const auto before = t.state();
    const auto placed = app::placeStairRun(t.site(), t.tool, *style, {3.8f, 4.5f, 0});
    EXPECT_FALSE(placed.placed);
    ASSERT_TRUE(placed.refusal);
    EXPECT_EQ(placed.refusal->code, 121u);
    EXPECT_EQ(t.state(), before);
    EXPECT_TRUE(t.tool.records.empty());
    EXPECT_TRUE(t.life->temporaryObjects.empty());
}

// Each piece's staircase and its links to the steps before and after it.
struct PieceLinks {
    std::int32_t staircase;
    std::int16_t previous, next;
    friend bool operator==(const PieceLinks&, const PieceLinks&) = default;
};

std::map<std::int32_t, PieceLinks> linksOf(const app::LotLife& life, const std::vector<std::int32_t>& ids) {
    std::map<std::int32_t, PieceLinks> out;
    for (const std::int32_t id : ids)
        if (const auto* o = life.simulation().world.object(static_cast<std::int16_t>(id)))
            out[id] = {o->staircase, o->previousPiece, o->nextPiece};
    return out;
}

TEST(StairsToolSample, AStaircaseSavedAndOpenedAgainIsOneStaircaseSoldInOneStep) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    StairLot t(sampleMaker());
    ASSERT_TRUE(t.life);
    const auto style = t.style();
    ASSERT_TRUE(style);
    t.raisePlateau();
    ts2::sim::setFamilyFunds(t.life->simulation().vm.globals, 5000);
    const auto placed = app::placeStairRun(t.site(), t.tool, *style, {2.8f, 4.5f, 0});
    ASSERT_TRUE(placed.placed) << (placed.refusal ? placed.refusal->code : 0);
    const app::StairsRecord laid = t.tool.records.at(placed.record);
    const auto staircases = t.life->simulation().world.staircases;
    const auto links = linksOf(*t.life, laid.ids);
    ASSERT_EQ(links.size(), laid.ids.size());

    ASSERT_EQ(t.save(), "");
    t.reopen();
    ASSERT_TRUE(t.life);
    t.tool = {};
    EXPECT_EQ(t.life->simulation().world.staircases, staircases);
    EXPECT_EQ(linksOf(*t.life, laid.ids), links);

    // The hammer's sale by one step takes every piece at once and pays for the steps.
    const std::int32_t funds = t.funds();
    const auto sale = app::sellStairGroup(t.site(), t.tool, laid.ids[2]);
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->paid, placed.cost);
    t.hand.pushStairStep(static_cast<unsigned>(sale->record), -sale->paid);
    EXPECT_EQ(t.hand.undoSteps.size(), 1u);
    for (const std::int32_t id : laid.ids)
        EXPECT_EQ(t.life->simulation().world.object(static_cast<std::int16_t>(id)), nullptr) << id;
    auto left = staircases;
    left.erase(laid.group);
    EXPECT_EQ(t.life->simulation().world.staircases, left);
    EXPECT_EQ(t.funds(), funds + placed.cost);

    // Undone, the staircase stands again as it was opened.
    ASSERT_TRUE(t.hand.undo(*t.life));
    EXPECT_EQ(t.life->simulation().world.staircases, staircases);
    EXPECT_EQ(linksOf(*t.life, laid.ids), links);
    EXPECT_EQ(t.funds(), funds);
}

// The laid steps' drawn heights in a live scene over the lot, by object id.
std::map<std::int32_t, float> drawnHeights(app::LotLife& life, const ts2::content::Lot& lot,
                                           const std::vector<std::int32_t>& ids) {
    ts2::scene::Scene scene;
    ts2::scene::setLotHeights(scene, lot);
    life.syncDrawnObjects(scene, false);
    life.placeObjects(scene);
    std::map<std::int32_t, float> out;
    for (const auto& placed : scene.placedObjects)
        if (std::find(ids.begin(), ids.end(), placed.id) != ids.end())
            out[placed.id] =
                life.lotTransform.inverse().compose(scene.instances.at(placed.instance).placement).at(2, 3);
    return out;
}

TEST(StairsToolSample, TheStepsStandAtTheirHeightsLiveSavedAndOpenedAgain) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    StairLot t(sampleMaker());
    ASSERT_TRUE(t.life);
    const auto style = t.style();
    ASSERT_TRUE(style);
    t.raisePlateau();
    // The simulation's ground rises with the plateau, as the terrain tools tell it.
    t.life->simulation().retakeLotShape(t.lot);
    ts2::sim::setFamilyFunds(t.life->simulation().vm.globals, 5000);
    const auto placed = app::placeStairRun(t.site(), t.tool, *style, {2.8f, 4.5f, 0});
    ASSERT_TRUE(placed.placed) << (placed.refusal ? placed.refusal->code : 0);
    const auto ids = t.tool.records.at(placed.record).ids;
    // And with the ground the run cut under its steps.
    t.life->simulation().retakeLotShape(t.lot);

    // Down from the plateau at 0.75, a step's height lower each; the landings stay on the ground.
    std::map<std::int32_t, float> steps;
    std::vector<std::int32_t> landings;
    for (const std::int32_t id : ids) {
        const auto* o = t.life->simulation().world.object(static_cast<std::int16_t>(id));
        ASSERT_TRUE(o) << id;
        if (o->guid() == style->landing) {
            landings.push_back(id);
            EXPECT_FALSE(o->fixedHeight()) << id;
        } else {
            steps[id] = 0.75f - 0.1875f * static_cast<float>(steps.size() + 1);
            EXPECT_EQ(o->fixedHeight(), std::optional<float>(steps[id])) << id;
        }
    }
    ASSERT_EQ(steps.size(), 4u);
    ASSERT_EQ(landings.size(), 2u);
    const auto live = drawnHeights(*t.life, t.lot, ids);
    ASSERT_EQ(live.size(), ids.size());
    std::map<std::int32_t, std::array<std::int32_t, 3>> places;
    for (const std::int32_t id : landings) {
        const auto* o = t.life->simulation().world.object(static_cast<std::int16_t>(id));
        places[id] = {o->x, o->y, o->level};
    }
    for (const auto& [id, height] : steps) EXPECT_NEAR(live.at(id), height, 1e-5f) << id;

    // Saved: each step's record stands it at its height, whatever the ground under it, and so
    // does the saved lot's scene.
    ASSERT_EQ(t.save(), "");
    const auto saved = ts2::content::readLot(t.lotPath());
    std::size_t seen = 0;
    for (const auto& object : saved.objects) {
        const auto step = steps.find(static_cast<std::int32_t>(object.id));
        if (step == steps.end()) continue;
        ++seen;
        EXPECT_GE(object.record.number2, 0) << object.id;
        EXPECT_EQ(object.record.real1, step->second) << object.id;
        EXPECT_EQ(object.record.reals1[2], step->second) << object.id;
    }
    EXPECT_EQ(seen, steps.size());
    // The sample's pieces have no model of their own: the saved lot's scene draws them with the
    // chair's, from the lot model in memory.
    auto drawn = saved;
    ASSERT_TRUE(drawn.objectNames.contains(1));
    for (const std::int32_t id : ids) drawn.objectNames[static_cast<std::uint32_t>(id)] = drawn.objectNames.at(1);
    ts2::scene::SceneBuilder builder(*t.assets);
    ts2::scene::lotscene::LotSceneBuilder lotScene(builder, drawn, "lot", true);
    ts2::scene::setLotHeights(builder.scene, drawn);
    lotScene.drawObjects();
    std::map<std::int32_t, float> shown;
    for (const auto& placement : lotScene.lotObjects)
        shown[static_cast<std::int32_t>(placement.object->id)] = placement.placement.at(2, 3);
    for (const auto& [id, height] : steps) {
        ASSERT_TRUE(shown.contains(id)) << id << ::testing::PrintToString(lotScene.report.notes);
        EXPECT_NEAR(shown.at(id), height, 1e-5f) << id;
    }
    // The landings follow their floor: the saved scene stands them where the live lot drew them.
    for (const std::int32_t id : landings) {
        ASSERT_TRUE(shown.contains(id)) << id;
        EXPECT_NEAR(shown.at(id), live.at(id), 1e-5f) << id;
    }

    // Opened again, the steps have their heights back and are drawn at them.
    t.reopen();
    ASSERT_TRUE(t.life);
    for (const auto& [id, height] : steps)
        EXPECT_EQ(t.life->simulation().world.object(static_cast<std::int16_t>(id))->fixedHeight(),
                  std::optional<float>(height))
            << id;
    for (const std::int32_t id : landings) {
        const auto* o = t.life->simulation().world.object(static_cast<std::int16_t>(id));
        EXPECT_FALSE(o->fixedHeight()) << id;
        const auto& before = places.at(id);
        EXPECT_EQ((std::array<std::int32_t, 3>{o->x, o->y, o->level}), before) << id;
    }
}

} // namespace

// The level and sculpt tools on the sample's lot 2 with its pond: a levelled rectangle and a
// held raise brush priced and charged, refusals that change nothing, and each step undone and
// redone by the hand with every grid, the pond water and the funds as before.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"
#include "content/lot.hpp"
#include "content/terrain_grids.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"

#include <algorithm>

namespace {

using namespace game_test;

struct LotState {
    std::map<std::uint32_t, std::vector<std::byte>> levelGrids, tileGrids;
    std::int64_t funds = 0;
    friend bool operator==(const LotState&, const LotState&) = default;
};

struct TerrainToolTest : GameTest {
    std::uint64_t clock = 0;

    app::ShownLot& lot() { return *game->shownLot; }
    app::TerrainTools& tools() { return game->shownLot->buildTools.terrain; }
    LotState state() {
        LotState s;
        for (const auto& [id, grid] : lot().lot->levelGrids) s.levelGrids[id] = grid.cells;
        for (const auto& [id, grid] : lot().lot->tileGrids) s.tileGrids[id] = grid.cells;
        s.funds = ts2::sim::familyFunds(lot().lotLife->simulation().vm.globals);
        return s;
    }
    float groundAt(int x, int y) {
        ts2::content::TerrainChanges scratch;
        return lot().levelEdit(scratch).heightAt({x, y, 0});
    }
    // Build mode with the terrain catalog's entry of that name chosen.
    void chooseTerrain(const std::string& name) {
        auto& ui = game->lotUi;
        if (ui.terrainTools.empty()) ui.buildBuildModeLists();
        ui.mode = 2;
        ui.buildCatalog.selector = 7;
        const auto entry =
            std::find_if(ui.terrainTools.begin(), ui.terrainTools.end(), [&](const auto& e) { return e.name == name; });
        ASSERT_NE(entry, ui.terrainTools.end()) << name;
        ui.chosenTerrainIndex = static_cast<std::size_t>(entry - ui.terrainTools.begin());
        ui.terrainToolPicked = true;
        game->frame();
        tools().clockMs = [this] { return clock; };
    }
    // Lot 2's box of tiles is that of its grids, 20 tiles square over the pool's level, the ground
    // and the floor above.
    void enterPondLot() {
        openFirstNeighborhood();
        enter(2);
        lot().lotLife->setPaused(true);
        auto& model = lot().editedLot();
        ASSERT_TRUE(model.worldBounds);
        EXPECT_EQ(*model.worldBounds, (ts2::content::WorldBounds{0, 0, -1, 19, 19, 1}));
        ASSERT_EQ(model.levelGrids.at(ts2::content::grids::kHeightGrid).sizeX, 21u);
        ts2::sim::setFamilyFunds(lot().lotLife->simulation().vm.globals, kFunds);
    }
    static constexpr std::int64_t kFunds = 20000;
    // Undone by the hand: as before; redone: as after.
    void undoAndRedo(const LotState& before, const LotState& after) {
        auto& life = *lot().lotLife;
        ASSERT_TRUE(lot().buyHand.undo(life));
        EXPECT_TRUE(state() == before) << "undone";
        ASSERT_TRUE(lot().buyHand.redo(life));
        EXPECT_TRUE(state() == after) << "redone";
    }
};

// Build mode entered as the control panel's button enters it: the first frame there fills the wall
// tools, platforms and terrain catalog, and lists and prices the stair kind.
TEST_F(TerrainToolTest, TheFirstFrameInBuildModeFillsTheBuildLists) {
    openFirstNeighborhood();
    enter(1);
    if (HasFatalFailure()) return;
    auto& ui = game->lotUi;
    game->frame();
    EXPECT_TRUE(ui.terrainTools.empty()) << "live mode reads no build lists";
    ui.setMode(2);
    game->frame();
    std::vector<std::string> terrain;
    for (const auto& t : ui.terrainTools) terrain.push_back(t.name);
    EXPECT_EQ(terrain,
              (std::vector<std::string>{"Sample Paint", "Sample Sculpt Tool", "Sample Raise", "Sample Lower"}));
    EXPECT_FALSE(ui.wallTools.empty());
    EXPECT_FALSE(ui.platforms.empty());
    EXPECT_EQ(ui.catalogIdPrice(7), 30);
}

TEST_F(TerrainToolTest, ALevelledRectangleIsPricedChargedAndUndoneWithThePond) {
    enterPondLot();
    chooseTerrain("Sample Sculpt Tool");
    ASSERT_EQ(lot().toolKind, 9);
    EXPECT_EQ(game->lotUi.levelToolPrice(), 1);
    const ts2::content::WorldBounds bounds = lot().lot->worldBounds.value_or(ts2::content::WorldBounds{});
    auto& t = tools();
    // From tile (1, 1) with the cursor on its far side: the anchor corner is (1, 1), ground height.
    t.levelHover = ts2::content::ToolTile{1, 1, 0};
    t.levelPoint = std::array<float, 2>{1.75f, 1.75f};
    const LotState before = state();
    lot().levelButton(true);
    ASSERT_TRUE(t.levelAnchor);
    const float height = groundAt(bounds.minX + 1, bounds.minY + 1);
    EXPECT_FLOAT_EQ(t.levelHeight, height);
    // The pressed tile is marked on the ground, bare and whole.
    const auto& marks = lot().lotLife->levelTiles;
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(lot().lotLife->levelTilesLevel, 1);
    EXPECT_EQ(marks[0].quarters, 15);
    EXPECT_EQ(marks[0].onGrid, 1);
    EXPECT_EQ(marks[0].refused, 0);
    // A drag's marks: every tile of the rectangle with its corners in the lot plane's order.
    lot().showLevelMarks(*t.levelAnchor, {3, 2, 0}, true);
    ASSERT_EQ(marks.size(), 3u * 2u);
    EXPECT_EQ(marks[1].x, 1.0f);
    EXPECT_EQ(marks[1].y, 2.0f);
    EXPECT_FLOAT_EQ(marks[1].corners[1], groundAt(bounds.minX + 2, bounds.minY + 2));
    EXPECT_FLOAT_EQ(marks[1].corners[2], groundAt(bounds.minX + 3, bounds.minY + 1));
    EXPECT_EQ(app::dragSizeText({1, 1}, {4, 3}, false), "3 x 2");
    t.levelHover = ts2::content::ToolTile{7, 7, 0};
    const std::int64_t cost = lot().levelCost(*t.levelAnchor, *t.levelHover);
    const bool pays = lot().toolsPayingFunds().has_value();
    if (pays) {
        EXPECT_GT(cost, 0) << "the pond's hollow is below the anchor";
    }
    lot().levelButton(false);
    EXPECT_FALSE(t.levelAnchor);
    ASSERT_EQ(t.history.size(), 1u);
    for (int x = 1; x <= 8; ++x)
        for (int y = 1; y <= 8; ++y) EXPECT_FLOAT_EQ(groundAt(bounds.minX + x, bounds.minY + y), height);
    const LotState after = state();
    EXPECT_NE(after.tileGrids.at(ts2::content::grids::kPondWaterGrid),
              before.tileGrids.at(ts2::content::grids::kPondWaterGrid))
        << "the pond follows the ground";
    EXPECT_EQ(after.funds, before.funds - (pays ? cost : 0));
    undoAndRedo(before, after);

    // A press outside the lot starts nothing; a drag already level costs nothing and keeps no step.
    t.levelHover = ts2::content::ToolTile{bounds.maxY - bounds.minY + 3, 1, 0};
    t.levelPoint = std::array<float, 2>{0, 0};
    lot().levelButton(true);
    EXPECT_FALSE(t.levelAnchor);
    t.levelHover = ts2::content::ToolTile{2, 2, 0};
    t.levelPoint = std::array<float, 2>{2.25f, 2.25f};
    lot().levelButton(true);
    ASSERT_TRUE(t.levelAnchor);
    t.levelHover = ts2::content::ToolTile{4, 4, 0};
    EXPECT_EQ(lot().levelCost(*t.levelAnchor, *t.levelHover), 0);
    lot().levelButton(false);
    EXPECT_EQ(t.history.size(), 1u);
    EXPECT_TRUE(state() == after);

    // A household that can't pay gets the tip and no change.
    if (pays) {
        ts2::sim::setFamilyFunds(lot().lotLife->simulation().vm.globals, 0);
        lot().buyHand.undo(*lot().lotLife);
        ts2::sim::setFamilyFunds(lot().lotLife->simulation().vm.globals, 0);
        const LotState poor = state();
        t.levelHover = ts2::content::ToolTile{1, 1, 0};
        t.levelPoint = std::array<float, 2>{1.75f, 1.75f};
        lot().levelButton(true);
        t.levelHover = ts2::content::ToolTile{7, 7, 0};
        lot().levelButton(false);
        EXPECT_TRUE(state() == poor);
    }
}

TEST_F(TerrainToolTest, AHeldRaiseBrushDabsEveryHundredMillisecondsAndIsOneStep) {
    enterPondLot();
    chooseTerrain("Sample Raise");
    ASSERT_EQ(lot().toolKind, 10);
    auto& t = tools();
    const ts2::content::WorldBounds bounds = lot().lot->worldBounds.value_or(ts2::content::WorldBounds{});
    const std::array<float, 2> centre{static_cast<float>(bounds.minX + 10), static_cast<float>(bounds.minY + 4)};
    const auto update = [&] { lot().updateSculptTool(lot().shownInstances, std::nullopt); };
    t.sculptPoint = centre;
    t.sculptLevel = 1;
    update();
    ASSERT_TRUE(t.sculptBrush);
    EXPECT_EQ(t.sculptBrush->operation, ts2::content::kSculptOther);
    const float start = groundAt(bounds.minX + 10, bounds.minY + 4);

    // Held for 250 ms: dabs at 0, 100 and 200 ms, each raising the brush's middle by 0.5625.
    const LotState before = state();
    lot().sculptButton(true);
    ASSERT_TRUE(t.sculpting);
    for (clock = 0; clock <= 250; clock += 50) update();
    lot().sculptButton(false);
    EXPECT_FLOAT_EQ(groundAt(bounds.minX + 10, bounds.minY + 4), start + 3 * 0.5625f);
    EXPECT_FLOAT_EQ(groundAt(bounds.minX + 1, bounds.minY + 4), groundAt(bounds.minX + 1, bounds.minY + 3))
        << "beyond the brush";
    ASSERT_EQ(t.history.size(), 1u);
    const LotState after = state();
    const bool pays = lot().toolsPayingFunds().has_value();
    EXPECT_EQ(after.funds, before.funds - (pays ? t.stroke.cost : 0));
    if (pays) {
        EXPECT_GT(t.stroke.cost, 0);
    }
    undoAndRedo(before, after);

    // Released within 100 ms: one dab.
    clock = 1000;
    lot().sculptButton(true);
    clock = 1099;
    update();
    lot().sculptButton(false);
    EXPECT_FLOAT_EQ(groundAt(bounds.minX + 10, bounds.minY + 4), start + 4 * 0.5625f);
    EXPECT_EQ(t.history.size(), 2u);

    // Brush sizes the player chose are clamped.
    for (const auto& [chosen, size] : {std::pair{7, 2}, {-1, 0}, {1, 1}}) {
        game->lotUi.chosenBrushSize = chosen;
        update();
        EXPECT_EQ(t.brushSize, size) << chosen;
        EXPECT_FALSE(game->lotUi.chosenBrushSize);
    }

    // Away from the ground, or with a profile the install lacks, nothing changes and no step is kept.
    const LotState kept = state();
    t.sculptLevel = 2;
    lot().sculptButton(true);
    EXPECT_FALSE(t.sculpting);
    t.sculptLevel = 1;
    t.sculptBrush->profileTextureId = 0x77;
    lot().sculptButton(true);
    clock += 300;
    update();
    lot().sculptButton(false);
    EXPECT_TRUE(state() == kept);
    EXPECT_EQ(t.history.size(), 2u);
    EXPECT_TRUE(t.profileCache.count(0x77) && !t.profileCache.at(0x77));

    // Leaving the tool ends it.
    game->lotUi.mode = 0;
    game->frame();
    EXPECT_FALSE(t.sculptBrush);
    EXPECT_FALSE(t.sculpting);
}

} // namespace

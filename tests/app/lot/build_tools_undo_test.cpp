// The build tools of the shown sample lot 1 on a renderer double, driven as the player drives
// them: rays under the pointer, the tools' buttons, Shift and Ctrl held, the hand's undo and redo.
// The room's floor by a drag and a Shift fill, a deck on columns beside it, one deck tile
// demolished, a levelling, a raise dab, stairs down from the levelled ground and the sledgehammer
// on a wall step and a floor tile: each step is undone newest first to the lot, the World's
// objects and the funds byte for byte as they were, and redone to the state after it. Then the
// platform tool's plan, preview, price and refusal, and what Shift does to a held raise or lower
// brush.
// ORVANE_SAMPLE_MAKER names the sample maker (the tests are skipped without it).

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/platform_tool.hpp"
#include "app/lot/refusal_text.hpp"
#include "app/lot/shown_lot.hpp"
#include "app/start_up.hpp"
#include "content/lot.hpp"
#include "content/lot_layer_queries.hpp"
#include "content/terrain_grids.hpp"
#include "content/ui_data.hpp"
#include "formats/lot_layers.hpp"
#include "platform/platform_window.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"
#include "sim/world.hpp"
#include "support/render_state_only.hpp"
#include "support/sample_install.hpp"
#include "ui/fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace grids = ts2::content::grids;
using Corner = app::WallTool::Corner;

constexpr std::uint32_t kSampleMarble = 0x5A0000F2;
constexpr int kSledgehammer = 3, kWallTool = 4, kFloorTool = 5, kStairsTool = 7, kPlatformTool = 8;
// The terrain rules keep the ground within this height of 0.
constexpr float kHeightLimit = 28.125f;

// Shift and Ctrl held for one block, let go at its end.
struct Held {
    Held(bool shift, bool ctrl) { ts2::platform::holdModifiers(shift, ctrl); }
    ~Held() { ts2::platform::holdModifiers(false, false); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// What a build step and its undo may change: every grid of the lot (the floor coverings 0, the
// heights 1, the room grid 9, the platforms 20, the floor permissions 21, the quarter flags 32 and
// the pond's water among them), the walls by what stands, the fence posts, the covering maps, the
// World's objects and the funds.
struct LotState {
    std::map<std::uint32_t, std::vector<std::byte>> levelGrids, tileGrids;
    std::vector<ts2::content::WallManager::Kept> walls;
    std::vector<ts2::lotrecords::FencePost> posts;
    std::vector<std::byte> floorPatterns, wallPatterns, stagePatterns;
    std::vector<std::int16_t> objects;
    std::map<std::int32_t, std::vector<std::int16_t>> staircases;
    std::int32_t funds = 0;
    friend bool operator==(const LotState&, const LotState&) = default;
};

// The game over the sample install and a renderer that keeps state but draws nothing.
struct ShownSample : ::testing::Test {
    std::unique_ptr<ts2::test::FreshSample> sample;
    std::optional<ts2::paths::SaveFolder> claim;
    std::unique_ptr<ts2::content::UiData> ui;
    std::unique_ptr<ts2::ui::Fonts> fonts;
    ts2::test::StateOnly renderer;
    app::MenuOptions options; // the game keeps them
    std::unique_ptr<app::Game> game;
    std::uint64_t clock = 0;

    void SetUp() override {
        const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
        if (!maker) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
        sample = std::make_unique<ts2::test::FreshSample>(maker);
        ASSERT_TRUE(sample->made);
        ASSERT_TRUE(ts2::platform::init());
        ASSERT_EQ(app::checkSaveFolder(sample->install, sample->save, claim), "");
        ui = std::make_unique<ts2::content::UiData>(sample->install);
        fonts = std::make_unique<ts2::ui::Fonts>(sample->install);
        options.width = 800;
        options.height = 600;
        options.noAudio = true;
        options.saveFolder = &*claim;
        game = std::make_unique<app::Game>(*ui, *fonts, renderer, sample->install, options);
        game->startRun();
        game->chosenNeighborhood = 0;
        game->openNeighborhoodChosen();
        ASSERT_TRUE(frameUntil([&] { return game->neighborhoodShown; }));
        game->enterLot(1);
        ASSERT_TRUE(frameUntil([&] { return game->onLot && game->shownLot && game->shownLot->lotLife; }));
        life().setPaused(true);
        game->lotUi.mode = 2;
        for (int frame = 0; frame < 3; ++frame) game->frame(); // the build catalogs read
        shown().startWallManager();
        shown().buildTools.terrain.clockMs = [this] { return clock; };
    }
    void TearDown() override {
        ts2::platform::holdModifiers(false, false);
        game.reset();
    }
    // The lot and its simulation are made on jobs: frames run until they are there, at most 2000.
    bool frameUntil(const std::function<bool()>& test) {
        for (int frame = 0; frame < 2000 && !test(); ++frame) game->frame();
        return test();
    }
    app::ShownLot& shown() { return *game->shownLot; }
    app::LotLife& life() { return *game->shownLot->lotLife; }
    ts2::content::Lot& lot() { return shown().editedLot(); }
    std::int32_t funds() { return ts2::sim::familyFunds(life().simulation().vm.globals); }
    float groundAt(int x, int y) {
        ts2::content::TerrainChanges scratch;
        return shown().levelEdit(scratch).heightAt({x, y, 0});
    }
    // The pointer's ray straight down onto a lot-plane point of a storey (1 the ground).
    app::Ray down(float x, float y, int storey = 1) {
        const auto p = life().worldPoint(x, y, storey, game->scene);
        return app::Ray{{p[0], p[1], p[2] + 20}, {0, 0, -1}};
    }
    LotState state() {
        LotState s;
        for (const auto& [id, grid] : lot().levelGrids) s.levelGrids[id] = grid.cells;
        for (const auto& [id, grid] : lot().tileGrids) s.tileGrids[id] = grid.cells;
        // The wall graph numbers its walls anew as they come back: walls are compared by what stands.
        for (int x = 0; x <= 20; ++x)
            for (int y = 0; y <= 20; ++y)
                for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}, {1, -1}})
                    for (int level = 0; level <= 1; ++level)
                        if (const auto kept = shown().buildTools.wallManager->patternsAt(
                                {float(x), float(y), float(x + dx), float(y + dy), level}))
                            s.walls.push_back(*kept);
        s.posts = lot().fencePosts;
        s.floorPatterns = ts2::lotrecords::writeStringMap(lot().floorPatternMap);
        s.wallPatterns = ts2::lotrecords::writeStringMap(lot().wallPatternMap);
        s.stagePatterns = ts2::lotrecords::writeStringMap(lot().stagePatternMap);
        life().simulation().world.objectIds(0, s.objects);
        s.staircases = life().simulation().world.staircases;
        s.funds = funds();
        return s;
    }
    // The terrain rules move no corner past their height limit: the sample's ground lies within it.
    void groundWithinLimits() {
        ASSERT_LE(std::fabs(groundAt(0, 0)), kHeightLimit) << "the lot's ground, read from it";
    }
    // The sample's lots keep no platform grid, without which no deck may be planned: an empty one
    // (every quarter -1) of the floor permission grid's shape is given to a lot that lacks it.
    void givePlatformGrid() {
        if (grids::levelGrid(lot(), grids::kPlatformGrid, 16)) return;
        ts2::lotrecords::LevelGrid grid = lot().levelGrids.at(grids::kFloorPermissionGrid);
        grid.bytesPerCell = 16;
        grid.cells.assign(std::size_t{grid.levelCount} * grid.sizeX * grid.sizeY * 16, std::byte{0xFF});
        lot().levelGrids[grids::kPlatformGrid] = std::move(grid);
    }
    // One ground corner (lot-plane x, y) set apart from its neighbours, so that a levelling has
    // something to level.
    void raiseCorner(int x, int y, float by) {
        const auto b = grids::editBounds(lot());
        auto* heights = grids::heightGrid(lot());
        ASSERT_TRUE(heights);
        const auto cell = grids::cellOf(lot(), *heights, b, b.minX + y, b.minY + x, 0);
        ASSERT_GE(cell.size(), 4u);
        float h;
        std::memcpy(&h, cell.data(), 4);
        h += by;
        std::memcpy(cell.data(), &h, 4);
        shown().redrawTerrain();
    }
    // The catalog's plain wall at 15 a tile, for the room's walls.
    void chooseWall() {
        auto& ui = game->lotUi;
        for (std::size_t k = 0; k < ui.wallTools.size(); ++k)
            if (ui.wallTools[k].key == 1) {
                ui.chosenWallTool = k;
                ui.wallToolPicked = true;
            }
        ASSERT_TRUE(ui.wallToolPicked);
        shown().chooseTool(kWallTool);
    }
    bool hasWall(Corner a, Corner b) {
        return shown().buildTools.wallManager->hasWall(app::WallTool::segmentOf({a, b}));
    }
    void wallDrag(Corner from, float x, float y) {
        auto& tool = shown().buildTools.walls;
        tool.hover = tool.anchor = from;
        tool.cursor = {x, y};
        shown().updateWallTool(shown().shownInstances, std::nullopt);
        shown().wallButton(false);
    }
    // The 4 x 3 room west of the house, its four walls dragged round its corners; the hand's
    // history starts after it.
    void buildRoom() {
        chooseWall();
        if (HasFatalFailure()) return;
        wallDrag({2, 11, 1}, 6, 11);
        wallDrag({6, 11, 1}, 6, 14);
        wallDrag({6, 14, 1}, 2, 14);
        wallDrag({2, 14, 1}, 2, 11);
        ASSERT_TRUE(hasWall({2, 12, 1}, {2, 13, 1}));
        ASSERT_TRUE(hasWall({3, 11, 1}, {4, 11, 1}));
        shown().buyHand.undoSteps.clear();
    }
    void floorDrag(float x0, float y0, float x1, float y1) {
        shown().updateFloorTool(shown().shownInstances, down(x0, y0));
        shown().floorButton(true);
        shown().updateFloorTool(shown().shownInstances, down(x1, y1));
        shown().floorButton(false);
    }
    std::size_t platformIndex(const std::string& name) {
        const auto& list = game->lotUi.platforms;
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.name == name; });
        EXPECT_NE(found, list.end()) << name;
        return static_cast<std::size_t>(found - list.begin());
    }
    void platformDrag(float x0, float y0, float x1, float y1) {
        shown().updatePlatformTool(shown().shownInstances, down(x0, y0));
        shown().platformButton(true);
        shown().updatePlatformTool(shown().shownInstances, down(x1, y1));
        shown().platformButton(false);
    }
    // Build mode with the terrain catalog's entry of that name chosen, the tool taken up by a frame.
    void chooseTerrain(const std::string& name) {
        auto& ui = game->lotUi;
        if (ui.terrainTools.empty()) ui.buildBuildModeLists();
        ui.buildCatalog.selector = 7;
        const auto entry =
            std::find_if(ui.terrainTools.begin(), ui.terrainTools.end(), [&](const auto& e) { return e.name == name; });
        ASSERT_NE(entry, ui.terrainTools.end()) << name;
        ui.chosenTerrainIndex = static_cast<std::size_t>(entry - ui.terrainTools.begin());
        ui.terrainToolPicked = true;
        game->frame();
    }
    std::size_t columnsOnDeck(int x0, int y0, int x1, int y1) {
        std::size_t count = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y)
                if (app::columnOn(life().simulation().world, y, x, 0)) ++count; // grid order: (y, x)
        return count;
    }
};

TEST_F(ShownSample, EveryBuildStepOfTheRoadIsUndoneToTheBytesBeforeItAndRedoneToThoseAfter) {
    if (HasFatalFailure() || IsSkipped()) return;
    groundWithinLimits();
    givePlatformGrid();
    buildRoom();
    if (HasFatalFailure()) return;
    const int g = lot().groundLevelIndex();
    // A bump in the yard east of the room for the levelling to take away.
    raiseCorner(16, 3, 0.75f);
    if (HasFatalFailure()) return;

    std::vector<LotState> states{state()};
    std::vector<const char*> names;
    std::vector<std::int64_t> amounts;
    const auto stepDone = [&](const char* what) {
        SCOPED_TRACE(what);
        const LotState after = state();
        EXPECT_FALSE(after == states.back()) << "the step changed the lot";
        ASSERT_EQ(shown().buyHand.undoSteps.size(), states.size()) << "one step of the hand's history";
        const std::int64_t amount = shown().buyHand.undoSteps.back().amount;
        EXPECT_EQ(after.funds, states.back().funds - amount) << "the funds pay the step's amount";
        amounts.push_back(amount);
        names.push_back(what);
        states.push_back(after);
    };

    // The room's floor: a drag over two tiles of it, then a Shift fill of the rest, with the lower
    // storey shown as the road's first step shows it (the room's walls would carry a floor above).
    game->stepStorey(game->storeys.lowest - game->storeys.storey);
    shown().chooseTool(kFloorTool);
    game->lotUi.floorCoveringId = kSampleMarble;
    ASSERT_TRUE(game->lotUi.chosenFloorCovering());
    floorDrag(2.5f, 11.5f, 3.5f, 11.5f);
    const std::string marble = ts2::content::floorCoveringAt(lot(), g, 11, 3, 2);
    EXPECT_FALSE(marble.empty());
    EXPECT_TRUE(ts2::content::floorCoveringAt(lot(), g, 13, 5, 0).empty());
    stepDone("floor drag");
    {
        const Held shift(true, false);
        floorDrag(5.5f, 13.5f, 5.5f, 13.5f);
    }
    for (int i = 11; i < 14; ++i)
        for (int j = 2; j < 6; ++j)
            EXPECT_EQ(ts2::content::floorCoveringAt(lot(), g, i, j, 1), marble) << i << ", " << j;
    EXPECT_TRUE(ts2::content::floorCoveringAt(lot(), g, 14, 3, 0).empty()) << "the fill keeps to the room";
    stepDone("floor fill");

    // A 2 x 2 deck on columns south of the room, one column at each corner tile.
    shown().chooseTool(kPlatformTool);
    game->lotUi.chosenPlatformIndex = platformIndex("Sample Column Deck");
    platformDrag(2, 15, 4, 17);
    for (const auto& [x, y] : {std::pair{2, 15}, {3, 15}, {2, 16}, {3, 16}})
        EXPECT_EQ(ts2::content::platformTypeAt(lot(), g, y, x, 0), 2) << x << ", " << y;
    EXPECT_EQ(columnsOnDeck(2, 15, 4, 17), 4u);
    for (const auto& [x, y] : {std::pair{2, 15}, {3, 15}, {2, 16}, {3, 16}})
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(ts2::content::floorCoveringAt(lot(), g + 1, y, x, q), "floor_wood")
                << "the deck's floor on " << x << ", " << y << ", quarter " << q;
    stepDone("deck and its four columns");

    // One of its tiles demolished by a Ctrl drag: three columns stand on what is left.
    {
        const Held ctrl(false, true);
        platformDrag(3, 16, 4, 17);
    }
    EXPECT_EQ(ts2::content::platformTypeAt(lot(), g, 16, 3, 0), -1);
    EXPECT_EQ(ts2::content::platformTypeAt(lot(), g, 15, 3, 0), 2);
    EXPECT_EQ(columnsOnDeck(2, 15, 4, 17), 3u);
    stepDone("deck tile demolished");

    // A 3 x 3 levelling from the bump's tile: a plateau a tile's drop above the yard.
    chooseTerrain("Sample Sculpt Tool");
    if (HasFatalFailure()) return;
    ASSERT_EQ(shown().toolKind, 9);
    const float plateau = groundAt(3, 16);
    EXPECT_FLOAT_EQ(plateau, groundAt(3, 15) + 0.75f);
    // Pressed on its tile and dragged away from the bump, whose corner then anchors the height.
    shown().updateLevelTool(shown().shownInstances, down(16.5f, 3.5f));
    shown().levelButton(true);
    shown().updateLevelTool(shown().shownInstances, down(18.5f, 5.5f));
    shown().levelButton(false);
    for (const auto& [x, y] : {std::pair{16, 3}, {19, 3}, {16, 6}, {19, 6}})
        EXPECT_FLOAT_EQ(groundAt(y, x), plateau) << x << ", " << y;
    EXPECT_FLOAT_EQ(groundAt(5, 15), groundAt(6, 15)) << "the yard beyond stays";
    stepDone("levelling");

    // One raise dab: pressed and let go within 100 ms.
    chooseTerrain("Sample Raise");
    if (HasFatalFailure()) return;
    ASSERT_EQ(shown().toolKind, 10);
    const float before = groundAt(16, 10);
    clock = 1000;
    shown().updateSculptTool(shown().shownInstances, down(10, 16));
    shown().sculptButton(true);
    clock = 1050;
    shown().updateSculptTool(shown().shownInstances, down(10, 16));
    shown().sculptButton(false);
    EXPECT_GT(groundAt(16, 10), before);
    stepDone("raise dab");

    // Stairs down from the plateau's far edge, clicked on its tile beside that edge.
    shown().chooseTool(kStairsTool);
    game->lotUi.chosenStair = 7;
    ASSERT_TRUE(shown().chosenStairStyle());
    shown().updateStairsTool(down(17.5f, 5.8f));
    ASSERT_TRUE(shown().buildTools.stairs.floorPoint);
    shown().stairsButton(true);
    shown().stairsButton(false);
    EXPECT_EQ(shown().buildTools.stairs.records.size(), 1u);
    stepDone("stairs");

    // The sledgehammer on a step of the room's west wall and on a tile of its floor.
    shown().chooseTool(kSledgehammer);
    shown().smashWallSegment({2, 12, 1}, {2, 13, 1}, {2.0f, 12.5f});
    EXPECT_FALSE(hasWall({2, 12, 1}, {2, 13, 1}));
    stepDone("wall step smashed");
    shown().smashFloor(g, {4.5f, 12.5f});
    EXPECT_TRUE(ts2::content::floorCoveringAt(lot(), g, 12, 4, 0).empty());
    stepDone("floor tile smashed");
    ASSERT_EQ(states.size(), 10u);
    std::int64_t paid = 0;
    for (const std::int64_t amount : amounts) paid += amount;
    EXPECT_EQ(states.back().funds, states.front().funds - paid) << "the funds are the start less every amount";
    for (const std::uint32_t id : {grids::kFloorCoveringGrid, grids::kHeightGrid, std::uint32_t{9},
                                   grids::kPlatformGrid, grids::kFloorPermissionGrid, grids::kQuarterFlagGrid})
        EXPECT_TRUE(states.back().levelGrids.count(id)) << "grid " << id << " is compared";
    EXPECT_TRUE(states.back().tileGrids.count(grids::kPondWaterGrid)) << "the pond grid is compared";

    // Undone newest first, each to the state before it; redone oldest first, each to the state after.
    for (std::size_t k = names.size(); k-- > 0;) {
        shown().undoRedo(false);
        EXPECT_TRUE(state() == states[k]) << "undoing " << names[k];
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        shown().undoRedo(true);
        EXPECT_TRUE(state() == states[k + 1]) << "redoing " << names[k];
    }
}

// The platform tool as the player drags it: the plan follows the pointer with its outline, its
// tiles and its price label, the release builds it and the hand's history keeps its price; a
// deck over an object is refused with the game's code and the text of its build-mode table.
TEST_F(ShownSample, ADeckDragIsPlannedPreviewedPricedAndPlacedAndOneOverAnObjectIsRefused) {
    if (HasFatalFailure() || IsSkipped()) return;
    groundWithinLimits();
    if (HasFatalFailure()) return;
    givePlatformGrid();
    const int g = lot().groundLevelIndex();
    shown().chooseTool(kPlatformTool);
    game->lotUi.chosenPlatformIndex = platformIndex("Sample Column Deck");
    const auto chosen = game->lotUi.chosenPlatform();
    ASSERT_TRUE(chosen);
    const std::int64_t perTile = game->lotUi.platformPrice(chosen->id);
    EXPECT_EQ(perTile, 20);
    auto& tool = shown().buildTools.platforms;

    // Over the corner (2, 15): the tool follows it with its create effect and no plan yet.
    shown().updatePlatformTool(shown().shownInstances, down(2.1f, 14.9f));
    ASSERT_TRUE(tool.current);
    EXPECT_EQ(*tool.current, (app::PlatformCorner{2, 15, 0}));
    EXPECT_FALSE(tool.anchor);
    EXPECT_FALSE(tool.labelShown);

    // Pressed and dragged to (4, 17): a valid 2 x 2 plan with its outline, four tiles and the label.
    const LotState before = state();
    shown().platformButton(true);
    ASSERT_TRUE(tool.anchor);
    shown().updatePlatformTool(shown().shownInstances, down(3.9f, 17.2f));
    EXPECT_EQ(*tool.current, (app::PlatformCorner{4, 17, 0}));
    ASSERT_TRUE(tool.area);
    EXPECT_TRUE(tool.planValid);
    EXPECT_EQ(tool.planPrice, 4 * perTile);
    EXPECT_EQ(tool.sizeText, "2 x 2");
    EXPECT_TRUE(tool.labelShown);
    EXPECT_TRUE(life().deckPreview.shown);
    EXPECT_EQ(life().levelTiles.size(), 4u);
    EXPECT_TRUE(life().levellingAllowed);
    EXPECT_TRUE(state() == before) << "the plan leaves the lot as it was";

    // Released: built, paid and kept as one step of the hand's history.
    shown().platformButton(false);
    EXPECT_FALSE(tool.anchor);
    EXPECT_FALSE(tool.labelShown);
    EXPECT_FALSE(life().deckPreview.shown);
    EXPECT_TRUE(life().levelTiles.empty());
    ASSERT_EQ(tool.records.size(), 1u);
    ASSERT_EQ(shown().buyHand.undoSteps.size(), 1u);
    EXPECT_EQ(shown().buyHand.undoSteps.back().amount, 4 * perTile);
    EXPECT_EQ(funds(), before.funds - 4 * perTile);
    EXPECT_EQ(ts2::content::platformTypeAt(lot(), g, 16, 3, 2), chosen->id);

    // Over the object standing on tile (4, 7), whose corners may not be lifted: refused with code
    // 130, its text shown as the tip, and nothing built or paid on release.
    const LotState built = state();
    shown().updatePlatformTool(shown().shownInstances, down(4, 7));
    shown().platformButton(true);
    shown().updatePlatformTool(shown().shownInstances, down(6, 9));
    EXPECT_FALSE(tool.planValid);
    app::PlatformSite site = shown().platformSite();
    const app::PlatformPlan plan =
        app::planPlatform(site, {chosen->id, chosen->kind, chosen->group != 0}, *tool.anchor, *tool.current, false);
    ASSERT_TRUE(plan.refusal);
    EXPECT_EQ(plan.refusal->code, 130);
    const std::string text = app::refusalText(
        [this](unsigned table, unsigned number) { return game->uiData.text(0x7FA7DC7C, table << 16 | number, 1); }, 130,
        0, 0);
    EXPECT_EQ(game->screen.balloonText, text) << "the tip says the table's words, none when it has none";
    EXPECT_FALSE(life().levellingAllowed);
    shown().platformButton(false);
    EXPECT_EQ(tool.records.size(), 1u);
    EXPECT_EQ(shown().buyHand.undoSteps.size(), 1u);
    EXPECT_TRUE(state() == built);
}

// Shift turns the raise brush into the catalog's lower brush and the lower brush into its raise
// brush, for the effect and for each dab; the held button dabs at 0 and 100 ms on the tools' clock.
TEST_F(ShownSample, ShiftLowersWithTheRaiseBrushAndRaisesWithTheLowerBrush) {
    if (HasFatalFailure() || IsSkipped()) return;
    groundWithinLimits();
    if (HasFatalFailure()) return;
    const float ground = groundAt(10, 4);
    struct Case {
        const char* brush;
        bool shift;
        std::uint32_t operation;
        const char* effect;
        float sign;
    };
    float step = 0;
    for (const Case& c : {Case{"Sample Raise", false, ts2::content::kSculptOther, "terrainRaiseInactive", 1},
                          Case{"Sample Raise", true, ts2::content::kSculptLower, "terrainLowerInactive", -1},
                          Case{"Sample Lower", false, ts2::content::kSculptLower, "terrainLowerInactive", -1},
                          Case{"Sample Lower", true, ts2::content::kSculptOther, "terrainRaiseInactive", 1}}) {
        SCOPED_TRACE(std::string(c.brush) + (c.shift ? " with Shift" : ""));
        chooseTerrain(c.brush);
        if (HasFatalFailure()) return;
        ASSERT_EQ(shown().toolKind, 10);
        auto& t = shown().buildTools.terrain;
        const Held shift(c.shift, false);
        const LotState before = state();
        shown().updateSculptTool(shown().shownInstances, down(4, 10));
        ASSERT_TRUE(t.sculptBrush);
        EXPECT_EQ(t.sculptBrush->operation, c.operation);
        EXPECT_EQ(t.sculptEffectName, c.effect);
        clock = 5000;
        shown().sculptButton(true);
        for (clock = 5000; clock <= 5150; clock += 50) shown().updateSculptTool(shown().shownInstances, down(4, 10));
        shown().sculptButton(false);
        const float moved = groundAt(10, 4) - ground;
        if (step == 0) step = moved / 2;
        EXPECT_FLOAT_EQ(step, 0.5625f) << "a dab moves the brush's middle three height steps";
        EXPECT_FLOAT_EQ(moved, c.sign * 2 * step) << "two dabs, at 5000 and 5100 ms";
        ASSERT_FALSE(shown().buyHand.undoSteps.empty());
        shown().undoRedo(false);
        EXPECT_TRUE(state() == before) << "the stroke undone";
    }
}

} // namespace

// The wall tool's edits on the shown lot: a wall over a raised corner levels it, and the ground
// on screen and every level's floors are drawn again; undo through the hand raises it once more.

#include "app/lot/lot_life.hpp"
#include "content/terrain_grids.hpp"
#include "formats/lot_layers.hpp"
#include "formats/wall_graph.hpp"
#include "game_fixture.hpp"
#include "sim/sim_clock.hpp"

#include <cstring>

namespace {

using namespace game_test;

TEST_F(GameTest, AWallOverARaisedCornerRedrawsTheGroundAndTheFloors) {
    openFirstNeighborhood();
    enter(1);
    app::ShownLot& shown = *game->shownLot;
    ASSERT_TRUE(game->scene.ground);
    const auto groundPositions = [&] { return game_test::groundPositions(game->scene); };

    // A patch of ground lowered to 0 (the building rules keep heights within 28.125) two tiles in
    // from the lot's low corner, with one corner raised a quarter, shown so.
    ts2::content::Lot& lot = shown.editedLot();
    ASSERT_TRUE(lot.worldBounds);
    const auto& bounds = *lot.worldBounds;
    auto* heights = ts2::content::grids::heightGrid(lot);
    ASSERT_NE(heights, nullptr);
    const int level = lot.levelIndex(0);
    const auto setHeight = [&](int x, int y, float h) {
        const auto cell = heights->mutableCell(level, x, y);
        ASSERT_EQ(cell.size(), 4u);
        std::memcpy(cell.data(), &h, 4);
    };
    for (int x = 0; x <= 5; ++x)
        for (int y = 1; y <= 7; ++y) setHeight(x, y, 0.0f);
    setHeight(2, 4, 0.25f);
    shown.redrawTerrain();
    const std::vector<float> raised = groundPositions();

    // A wall from the corner beside it up to the raised one (the tool's corners keep the lot
    // plane's axes: x is the wall store's second coordinate).
    shown.buildTools.floorSupports.draw.emplace(lot, ts2::sim::FloorSupport::PartitionQuery{},
                                                ts2::sim::FloorSupport::ObjectQuery{});
    app::WallTool& tool = shown.buildTools.walls;
    const app::WallTool::Corner from{bounds.minY + 3, bounds.minX + 2, 1};
    tool.anchor = from;
    tool.cursor = {static_cast<float>(from.x + 1), static_cast<float>(from.y)};
    tool.shownMode = app::WallTool::Walls;
    app::WallSite site = shown.wallSite();
    std::vector<int> codes;
    site.refuse = [&](int code, float, float, int) { codes.push_back(code); };
    app::showPlannedWalls(tool, site, tool.currentPlan(app::WallTool::Walls));
    EXPECT_EQ(codes, std::vector<int>{});
    app::placeWalls(tool, site);
    tool.anchor.reset();
    ASSERT_EQ(tool.steps.size(), 1u);
    ASSERT_FALSE(tool.steps[0].terrain.heights.empty()) << "the raised corner was levelled";
    EXPECT_NE(groundPositions(), raised) << "the levelled corner is drawn";
    EXPECT_FALSE(shown.buildTools.floorSupports.draw) << "every floor was drawn again with a fresh support";

    ASSERT_TRUE(shown.buyHand.undo(*shown.lotLife));
    EXPECT_EQ(groundPositions(), raised) << "undo raises the corner again on screen";
}

TEST_F(GameTest, TheWallSiteBuildsWithTheFenceChosenInTheShownFenceList) {
    openFirstNeighborhood();
    enter(1);
    app::ShownLot& shown = *game->shownLot;
    app::LotUi& ui = game->lotUi;
    ui.mode = 2;
    ui.fenceListB = {{0x200, "Picket", "", 12, true}, {0x201, "Rail", "", 20, true}};
    ui.buildCatalogPanel.tool = 5;
    ui.chosenFenceB = 0x201;
    const app::WallSite site = shown.wallSite();
    EXPECT_EQ(site.piece, 0x201u);
    EXPECT_EQ(site.piecePrice, 20);
    ui.buildCatalogPanel.tool = 3;
    ui.wallTools.clear();
    EXPECT_FALSE(shown.wallSite().piece) << "no piece chosen: the preview builds with piece 1 for nothing";
}

// Rooms, a diagonal room and a stamp made through the wall tool's button, keys and frame on the
// shown lot, undone through the hand to the lot's bytes and funds from before and redone to those
// after.
TEST_F(GameTest, WallToolStepsOnTheShownLotUndoAndRedoToTheSameBytes) {
    openFirstNeighborhood();
    enter(1);
    app::ShownLot& shown = *game->shownLot;
    app::LotLife& life = *shown.lotLife;
    app::LotUi& ui = game->lotUi;
    ui.mode = 2;
    shown.toolKind = 4;
    ui.buildCatalogPanel.tool = 3;
    ui.wallTools = {{1, 0, 10, "Wall", "", {}},
                    {1, 1, 10, "Room", "", {}},
                    {1, 2, 10, "Diagonal room", "", {}},
                    {1, 3, 10, "Room stamp", "", {}}};
    life.selectSim(life.selectedSim() ? life.selectedSim() : 1); // the household pays
    struct State {
        std::vector<std::vector<std::byte>> bytes;
        std::int32_t funds = 0;
        bool operator==(const State&) const = default;
    };
    const auto state = [&] {
        const ts2::content::Lot& lot = shown.editedLot();
        State s;
        for (const auto& [id, g] : lot.wallGraphs) s.bytes.push_back(ts2::lotrecords::writeWallGraph(g));
        for (const auto& [id, g] : lot.levelGrids) s.bytes.push_back(g.cells);
        s.bytes.push_back(ts2::lotrecords::writeWallLayer(lot.wallLayerAsRead));
        s.bytes.push_back(ts2::lotrecords::writeStringMap(lot.wallPatternMap));
        s.bytes.push_back(ts2::lotrecords::writeFencePostLayer(lot.fencePosts));
        s.funds = ts2::sim::familyFunds(life.simulation().vm.globals);
        return s;
    };
    app::WallTool& tool = shown.buildTools.walls;
    const std::vector<std::uint8_t> noneShown;
    const auto drag = [&](std::size_t entry, app::WallTool::Corner from, std::array<float, 2> to) {
        ui.chosenWallTool = entry;
        tool.hover = from;
        shown.updateWallTool(noneShown, std::nullopt);
        if (tool.mode == app::WallTool::RoomStamp) EXPECT_TRUE(shown.wallToolKey(31)); // one size up, pressed
        else shown.wallButton(true);
        ASSERT_TRUE(tool.anchor);
        tool.cursor = to;
        tool.hover = app::WallTool::snapCorner(to[0], to[1], from.level);
        shown.updateWallTool(noneShown, std::nullopt);
        shown.wallButton(false);
    };
    // The wall store keeps a graph's nodes in (level, x, y) order, so the lot as the store first
    // writes it back is the state edits start from.
    shown.startWallManager();
    shown.writeBackWalls();
    const State before = state();
    drag(1, {3, 3, 1}, {6, 5});
    drag(0, {8, 3, 1}, {8, 6});
    drag(2, {4, 10, 1}, {6.9f, 10.5f});
    // The stamp stands in the yard: the house corner at (12, 12) has objects beside it now.
    drag(3, {14, 4, 1}, {14, 4});
    EXPECT_EQ(tool.steps.size(), 4u);
    EXPECT_EQ(shown.buyHand.undoSteps.size(), 4u);
    const State after = state();
    EXPECT_LT(after.funds, before.funds);
    while (shown.buyHand.undo(life)) {}
    EXPECT_TRUE(state() == before) << "undo gives the bytes and funds back";
    while (shown.buyHand.redo(life)) {}
    EXPECT_TRUE(state() == after) << "redo gives the built lot back";
}

} // namespace

// The floor tool of the game on the sample's lot 1: the sample's marble chosen in build mode, a
// ray straight down finding the ground's quarter, a drag over two tiles bought with the price
// label's amount, and the hand's undo and redo of the step with the lot's coverings and the funds.

#include "app/lot/lot_life.hpp"
#include "content/lot.hpp"
#include "content/lot_layer_queries.hpp"
#include "game_fixture.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"

namespace {

using namespace game_test;

constexpr std::uint32_t kSampleMarble = 0x5A0000F2; // priced 20

TEST_F(GameTest, TheFloorToolBuysADragOfMarbleThatTheHandUndoesAndRedoes) {
    openFirstNeighborhood();
    enter(1);
    auto& shown = *game->shownLot;
    auto& life = *shown.lotLife;
    game->lotUi.mode = 2;
    game->frame();
    shown.chooseTool(5);
    game->lotUi.floorCoveringId = kSampleMarble;
    ASSERT_TRUE(game->lotUi.chosenFloorCovering());
    const auto funds = [&] { return ts2::sim::familyFunds(life.simulation().vm.globals); };
    const std::int32_t start = funds();
    const auto down = [&](float x, float y) {
        const auto p = life.worldPoint(x, y, 1, game->scene);
        return app::Ray{{p[0], p[1], p[2] + 20}, {0, 0, -1}};
    };
    const int g = shown.lot->groundLevelIndex();
    const auto covering = [&](int i, int j) { return ts2::content::floorCoveringAt(*shown.lot, g, i, j, 0); };

    // Over the grass of tile (2, 2): the preview shows one tile, priced at a quarter of 20 a quarter.
    shown.updateFloorTool(shown.shownInstances, down(2.5f, 2.3f));
    ASSERT_TRUE(shown.buildTools.floor.hover);
    EXPECT_EQ(*shown.buildTools.floor.hover, (app::FloorQuarter{g, 2, 2, 0}));
    EXPECT_EQ(shown.buildTools.floor.preview.size(), 4u);
    EXPECT_FLOAT_EQ(shown.buildTools.floor.dragPrice, 20);
    EXPECT_FALSE(covering(2, 2).empty()) << "the preview is on the lot";

    // Pressed there, dragged to the next tile along j, released: bought for 40.
    shown.floorButton(true);
    shown.updateFloorTool(shown.shownInstances, down(3.5f, 2.5f));
    EXPECT_EQ(shown.buildTools.floor.preview.size(), 8u);
    shown.floorButton(false);
    EXPECT_EQ(funds(), start - 40);
    ASSERT_EQ(shown.buildTools.floor.steps.size(), 1u);
    ASSERT_EQ(shown.buyHand.undoSteps.size(), 1u);
    EXPECT_EQ(shown.buyHand.undoSteps[0].kind, 5);
    const std::string marble = covering(2, 3);
    EXPECT_FALSE(marble.empty());
    EXPECT_TRUE(shown.buildTools.floor.preview.empty());

    // The hand's undo takes the floors and the money back; its redo buys them again.
    shown.undoRedo(false);
    EXPECT_TRUE(covering(2, 2).empty());
    EXPECT_TRUE(covering(2, 3).empty());
    EXPECT_EQ(funds(), start);
    shown.undoRedo(true);
    EXPECT_EQ(covering(2, 3), marble);
    EXPECT_EQ(funds(), start - 40);

    // Ctrl+F switches single quarters on and off in build mode, and only with Ctrl alone.
    Event f = key(Key::F);
    f.ctrl = true;
    game->handleEvent(f);
    EXPECT_TRUE(shown.buildTools.floor.quarterMode);
    f.shift = true;
    game->handleEvent(f);
    EXPECT_TRUE(shown.buildTools.floor.quarterMode) << "not with Shift";
    f.shift = false;
    game->handleEvent(f);
    EXPECT_FALSE(shown.buildTools.floor.quarterMode);

    // Leaving build mode with a preview shown puts the lot back.
    shown.updateFloorTool(shown.shownInstances, down(6.5f, 6.5f));
    EXPECT_FALSE(covering(6, 6).empty());
    game->lotUi.mode = 0;
    shown.updateFloorTool(shown.shownInstances, std::nullopt);
    EXPECT_TRUE(covering(6, 6).empty());
    EXPECT_FALSE(shown.buildTools.floor.hover);
}

} // namespace

// The stairs tool on the shown sample lot: the preview of a run down a raised edge shows its
// markers, a placement through the shown lot is one step of the hand's history, undone and redone
// with the lot's heights and objects byte for byte, and a staircase is sold by one of its pieces.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"
#include "content/lot.hpp"
#include "content/stair_world.hpp"
#include "content/terrain_grids.hpp"
#include "sim/sim_clock.hpp"
#include "sim/world.hpp"
#include "support/stair_plateau.hpp"

namespace {

using namespace game_test;

struct StairsTool : GameTest {
    // Lot 1 entered in build mode with the stairs tool and the sample's stair kind, and the
    // ground corners x <= 3 raised a tile's drop (x = 4 half of it).
    void enterWithPlateau() {
        openFirstNeighborhood();
        enter(1);
        ASSERT_TRUE(game->shownLot && game->shownLot->lotLife);
        game->lotUi.mode = 2;
        game->shownLot->toolKind = 7;
        game->lotUi.chosenStair = 7;
        ASSERT_TRUE(game->shownLot->chosenStairStyle());
        ts2::test::raiseStairPlateau(game->shownLot->editedLot());
    }
    struct State {
        std::vector<std::int16_t> objects;
        std::map<std::int32_t, std::vector<std::int16_t>> groups;
        std::vector<std::byte> heights;
        friend bool operator==(const State&, const State&) = default;
    };
    State state() {
        State s;
        auto& world = game->shownLot->lotLife->simulation().world;
        world.objectIds(0, s.objects);
        s.groups = world.staircases;
        s.heights = ts2::content::grids::heightGrid(game->shownLot->editedLot())->cells;
        return s;
    }
};

TEST_F(StairsTool, APlacementIsOneHandStepUndoneAndRedoneAndASaleGivesThePiecesBack) {
    enterWithPlateau();
    if (HasFatalFailure()) return;
    auto& shown = *game->shownLot;
    const ts2::content::StairPoint point{2.8f, 4.5f, 0};
    const auto before = state();

    shown.previewStairs(point);
    EXPECT_EQ(state(), before) << "the preview leaves the lot as it was";
    std::vector<std::string> names;
    for (const auto& m : shown.lotLife->modelPreviews) names.push_back(m.model);
    EXPECT_EQ(names, (std::vector<std::string>{"objectPlacementIconGood", "modularStairsPreview",
                                               "modularStairsTargetIconGood"}));

    shown.placeStairsAt(point);
    ASSERT_EQ(shown.buildTools.stairs.records.size(), 1u);
    ASSERT_EQ(shown.buyHand.undoSteps.size(), 1u);
    EXPECT_EQ(shown.buyHand.undoSteps.back().kind, 8);
    const auto placed = state();
    EXPECT_NE(placed.heights, before.heights);
    EXPECT_EQ(placed.groups.size(), before.groups.size() + 1);

    ASSERT_TRUE(shown.buyHand.undo(*shown.lotLife));
    EXPECT_EQ(state(), before);
    ASSERT_TRUE(shown.buyHand.redo(*shown.lotLife));
    EXPECT_EQ(state(), placed);

    const std::int32_t piece = shown.buildTools.stairs.records.front().ids.at(1);
    EXPECT_TRUE(shown.sellStairs(piece, true));
    EXPECT_FALSE(shown.sellStairs(piece, true)) << "a sold piece belongs to no staircase";
    const auto sold = state();
    EXPECT_EQ(sold.objects, before.objects);
    EXPECT_EQ(sold.groups, before.groups);
    ASSERT_TRUE(shown.buyHand.undo(*shown.lotLife));
    EXPECT_EQ(state(), placed);
}

TEST_F(StairsTool, ThePreviewWaits250MsAfterTheCursorStops) {
    enterWithPlateau();
    if (HasFatalFailure()) return;
    auto& shown = *game->shownLot;
    std::uint64_t now = 5000;
    shown.buildTools.stairs.clock = [&now] { return now; };
    shown.buildTools.stairsMoved = true;
    shown.updateStairsTool(std::nullopt);
    EXPECT_TRUE(shown.buildTools.stairs.pending);
    now += 249;
    shown.updateStairsTool(std::nullopt);
    EXPECT_TRUE(shown.buildTools.stairs.pending);
    now += 1;
    shown.updateStairsTool(std::nullopt);
    EXPECT_FALSE(shown.buildTools.stairs.pending);
    // Leaving the tool takes its preview down.
    shown.previewStairs({2.8f, 4.5f, 0});
    EXPECT_FALSE(shown.lotLife->modelPreviews.empty());
    shown.toolKind = 0;
    shown.updateStairsTool(std::nullopt);
    EXPECT_TRUE(shown.lotLife->modelPreviews.empty());
}

} // namespace

// The hand's tools on the sample lot: the eyedropper takes an object into the hand or picks a
// build object's entry, the sledgehammer sells, the Design Tool applies its choices for 15, and a
// drag turns the held object.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"
#include "formats/object_data.hpp"
#include "sim/sim_clock.hpp"
#include "sim/world.hpp"

namespace {

using namespace game_test;

// Lot 1 of the sample entered, with its first drawn object.
struct HandTools : GameTest {
    std::int16_t id = 0;
    void enterLotOne() {
        openFirstNeighborhood();
        enter(1);
        ASSERT_FALSE(game->scene.placedObjects.empty());
        id = static_cast<std::int16_t>(game->scene.placedObjects.front().id);
        ASSERT_TRUE(game->shownLot->lotLife->object(id));
    }
};

TEST_F(HandTools, TheEyedropperTakesAnObjectsCatalogEntryIntoTheHand) {
    enterLotOne();
    if (HasFatalFailure()) return;
    ts2::sim::SimObject* object = game->shownLot->lotLife->object(id);
    object->objectData[ts2::xobj::objectDataIndex(107)] |= 0x2; // the hand may take it
    game->lotUi.mode = 1;
    game->shownLot->previousMode = 0;
    game->shownLot->toolKind = 2;
    game->shownLot->lotLife->highlightedObject = id;
    game->shownLot->objectToolClicked(id);
    ASSERT_TRUE(game->shownLot->buyHand.holdsNew());
    EXPECT_EQ(*game->shownLot->buyHand.heldGuid, object->guid());
    EXPECT_EQ(game->shownLot->toolKind, 0);
    EXPECT_EQ(game->shownLot->lotLife->highlightedObject, 0);
    EXPECT_EQ(game->shownLot->previousMode, game->lotUi.mode);
    EXPECT_EQ(game->lotUi.pendingPick, object->guid());
    EXPECT_EQ(game->lotUi.mode, 1);

    // Nothing happens for object 0 or without a tool.
    game->shownLot->buyHand.putBack(*game->shownLot->lotLife);
    game->shownLot->objectToolClicked(0);
    game->shownLot->toolKind = 0;
    game->shownLot->objectToolClicked(id);
    EXPECT_FALSE(game->shownLot->buyHand.holds());
    // Sims are never taken or sold.
    game->shownLot->toolKind = 2;
    for (const std::int16_t sim : game->shownLot->lotLife->householdSims()) {
        EXPECT_FALSE(game->shownLot->lotLife->maySell(sim, true));
        game->shownLot->objectToolClicked(sim);
    }
    EXPECT_FALSE(game->shownLot->buyHand.holds());
    EXPECT_TRUE(game->shownLot->lotLife->maySell(id, false));
}

TEST_F(HandTools, TheEyedropperOnABuildObjectChoosesItsBuildEntryAndLeavesTheHandEmpty) {
    enterLotOne();
    if (HasFatalFailure()) return;
    auto& world = game->shownLot->lotLife->simulation().world;
    ts2::sim::SimObject* object = world.object(id);
    ASSERT_GT(object->type.words.size(), 9u);
    object->type.words[9] = 12; // a window
    const std::uint32_t guid = object->guid();
    game->assets.get()->buildEntries = {{9, 0x1234, {guid, 0}}};
    game->lotUi.mode = 2;
    game->shownLot->toolKind = 2;
    game->shownLot->objectToolClicked(id);
    EXPECT_FALSE(game->shownLot->buyHand.holds());
    EXPECT_EQ(game->lotUi.chosenStair, 9);
    EXPECT_EQ(game->lotUi.pendingPick, 0x1234u);
    EXPECT_TRUE(game->lotUi.pendingPickIsStair);
    EXPECT_EQ(game->shownLot->toolKind, 0);
    game->assets.get()->buildEntries.clear();
}

TEST_F(HandTools, TheDesignToolAppliesItsChoicesForFifteen) {
    enterLotOne();
    if (HasFatalFailure()) return;
    auto& globals = game->shownLot->lotLife->simulation().vm.globals;
    const bool household = game->shownLot->lotLife->simulation().world.householdFamily().has_value() ||
                           !game->shownLot->lotLife->householdSims().empty();
    ts2::sim::setFamilyFunds(globals, 1000);
    const std::int32_t funds = ts2::sim::familyFunds(globals);
    // Choices the recolour catalog doesn't list change nothing on the object, but are paid for
    // and kept for undo all the same.
    const app::DesignChoices worn = game->shownLot->lotLife->designChoices(id);
    const ts2::content::RecolourCatalog::Choice green{"unlisted_cres", "frame", "unlisted_frame_green", "green"},
        red{"unlisted_cres", "frame", "unlisted_frame_red", "red"};
    const app::DesignChoices chosen{red};
    game->shownLot->handClickPoint = {40, 50};
    game->lotUi.designObject = id;
    // The Design Tool's one row: the object wears green, the player marked red.
    ts2::content::RecolourCatalog::PartChoices part;
    part.subset = "frame";
    part.choices = {green, red};
    game->lotUi.designToolOptions = {part};
    auto& grid = game->lotUi.designGrid;
    grid.rowCount = 1;
    grid.rows[0].items = app::PagedItems{{nullptr, nullptr}, {0, 1}, 1};
    game->shownLot->applyDesign(true);
    EXPECT_EQ(game->shownLot->lotLife->designChoices(id), worn);
    ASSERT_EQ(game->shownLot->buyHand.undoSteps.size(), 1u);
    EXPECT_EQ(game->shownLot->buyHand.undoSteps[0].newDesign, chosen);
    EXPECT_EQ(game->shownLot->buyHand.undoSteps[0].oldDesign, app::DesignChoices{green});
    ASSERT_EQ(game->shownLot->costIndicator.shown.size(), 1u);
    EXPECT_EQ(game->shownLot->costIndicator.shown[0].amount, 15);
    EXPECT_EQ(ts2::sim::familyFunds(globals), household ? funds - 15 : funds);
    EXPECT_TRUE(game->shownLot->buyHand.canUndo());
    EXPECT_EQ(game->lotUi.designObject, 0);

    // Closing without applying changes nothing.
    game->shownLot->costIndicator.shown.clear();
    game->lotUi.designObject = id;
    game->shownLot->applyDesign(false);
    EXPECT_EQ(game->shownLot->buyHand.undoSteps.size(), 1u);
    EXPECT_TRUE(game->shownLot->costIndicator.shown.empty());
    // A preview of an unlisted choice leaves the object as it was.
    game->lotUi.designObject = id;
    game->shownLot->previewDesign();
    EXPECT_EQ(game->shownLot->lotLife->designChoices(id), worn);
}

TEST_F(HandTools, ADragTurnsTheHeldObjectOnlyPastSixteenPixels) {
    enterLotOne();
    if (HasFatalFailure()) return;
    auto& life = *game->shownLot->lotLife;
    // The sample's objects stay where they stand: the first placed object nobody uses is made
    // movable by the hand.
    const auto handFlags = static_cast<std::size_t>(ts2::xobj::objectDataIndex(ts2::xobj::dataWord::handFlags));
    id = 0;
    for (const auto& placed : game->scene.placedObjects) {
        ts2::sim::SimObject* object = life.object(static_cast<std::int16_t>(placed.id));
        if (!object || object->isPerson() || handFlags >= object->objectData.size()) continue;
        const std::int16_t before = object->objectData[handFlags];
        object->objectData[handFlags] = static_cast<std::int16_t>(before | 0x2);
        if (!life.pickUpRefusal(object->id)) {
            id = object->id;
            break;
        }
        object->objectData[handFlags] = before;
    }
    ASSERT_NE(id, 0);
    ASSERT_EQ(game->shownLot->buyHand.click(life, static_cast<std::uint32_t>(id)).code, 4);
    // Facing 7, which no drag turns it to.
    const auto faceSeven = [&] {
        auto place = *life.objectPlace(id);
        place.facing = 7;
        life.moveObject(id, place);
    };
    game->shownLot->heldObjectPoint = game->orbit.target;
    game->shownLot->dragTurning = true;
    game->shownLot->dragTurnStart = {400, 300};
    faceSeven();
    game->shownLot->dragTurnHand(410, 306);
    EXPECT_EQ(life.objectFacing(id), 7);
    EXPECT_FALSE(game->shownLot->cursorOverride);
    game->shownLot->dragTurnHand(410, 307);
    EXPECT_NE(life.objectFacing(id), 7);
    EXPECT_EQ(life.objectFacing(id) % 2, 0);
    EXPECT_EQ(game->shownLot->cursorOverride, 31);
    // Without the drag turning on, nothing turns.
    game->shownLot->dragTurning = false;
    faceSeven();
    game->shownLot->dragTurnHand(300, 100);
    EXPECT_EQ(life.objectFacing(id), 7);
}

TEST_F(HandTools, AnObjectSoundsAtItsLotPlaceAndAnUnplacedOneNowhere) {
    enterLotOne();
    if (HasFatalFailure()) return;
    ts2::sim::SimObject* object = game->shownLot->lotLife->object(id);
    object->x = 3 * ts2::sim::kFixedOne + ts2::sim::kFixedOne / 2;
    object->y = 5 * ts2::sim::kFixedOne;
    const auto at = game->shownLot->soundPosition(id);
    ASSERT_TRUE(at);
    const auto expected = game->shownLot->lotLife->worldPoint(3.5f, 5, object->level);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ((*at)[i], expected[i]);
    object->x = ts2::sim::kNoPlace;
    EXPECT_FALSE(game->shownLot->soundPosition(id));
    EXPECT_FALSE(game->shownLot->soundPosition(0x7FF0));
}

} // namespace

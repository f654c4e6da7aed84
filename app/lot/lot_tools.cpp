// The build and buy tools as the lot frame drives them: the current tool kind with its cursor,
// the hand settled on leaving buy or build mode, the catalog's clicks and design changes, the
// tool buttons' one-shot choices with their fall-backs, the camera kind and the undo buttons;
// and the shown storey that follows the followed Sim.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"

#include "sim/sim_clock.hpp"

#include <utility>

namespace app {

int ShownLot::toolCursor() const {
    switch (toolKind) {
    case 1: return 57; // "designTool"
    case 2: return 56; // "eyedropperTool"
    case 3: return 60; // "Sledgehammer"
    default: return 1;
    }
}

void ShownLot::chooseTool(int kind) {
    if (!lotLife || buyHand.holdsMoved()) return;
    if (buyHand.holds()) buyHand.putBack(*lotLife);
    toolKind = kind;
    setCursor(toolCursor());
}

void ShownLot::settleHand(bool buyOrBuild, bool optionsMode) {
    if (!lotLife) return;
    if (buyHand.holds()) {
        if (optionsMode || buyHand.placeRefused || buyHand.holdsNew()) buyHand.putBack(*lotLife);
        else buyHand.click(*lotLife, 0);
    }
    if (!buyOrBuild) buyHand.clearHistory(*lotLife);
}

void ShownLot::followSimStorey(const ts2::sim::SimObject& sim) {
    if (!lotLife) return;
    if (const int steps =
            simStoreySteps(game.storeys.storey, game.storeys.lowest, sim, lotLife->simulation().world.rooms))
        game.storeys.step(steps, game.orbit);
}

void ShownLot::updateLotTools(int mode, bool buyOrBuild) {
    // A design chosen for the new object in the hand.
    if (std::exchange(game.lotUi.designChanged, false) && buyHand.holdsNew())
        buyHand.setDesign(*lotLife, game.lotUi.catalogDesignChoices());
    // A catalog entry clicked goes into the hand when the household can pay for it.
    if (const auto guid = std::exchange(game.lotUi.catalogClick, std::nullopt);
        guid && buyOrBuild && lotLife->canAfford(*guid)) {
        buyHand.takeFromCatalog(*lotLife, *guid, game.lotUi.catalogDesignChoices());
        toolKind = 0;
        setCursor(buyHand.holds() ? 26 : 1);
    }
    game.lotUi.setHeldObject(buyHand.holdsMoved() ? buyHand.heldObject : 0);
    game.lotUi.handBusy = buyHand.holds();
    if (newObjectHeldLastFrame && !buyHand.holds()) game.lotUi.catalogGrid.close();
    newObjectHeldLastFrame = buyHand.holdsNew();
    buyHand.setBuildMode(mode == 2);

    // The tool buttons' choices; a current tool that no longer fits the catalog falls back to the hand.
    struct Choice {
        bool& picked;
        int kind;
    };
    const bool paint = game.lotUi.chosenTerrainTool() && game.lotUi.chosenTerrainTool()->paint;
    const Choice choices[] = {{game.lotUi.wallToolPicked, 4},     {game.lotUi.floorToolPicked, 5},
                              {game.lotUi.coveringToolPicked, 6}, {game.lotUi.stairsToolPicked, 7},
                              {game.lotUi.platformToolPicked, 8}, {game.lotUi.terrainToolPicked, paint ? 10 : 9}};
    for (const Choice& choice : choices) {
        const bool terrain = choice.kind >= 9;
        if (std::exchange(choice.picked, false)) {
            chooseTool(choice.kind);
            if (choice.kind == 7) game.lotUi.stairsFreshStart = true;
            if (terrain) game.lotUi.terrainFreshStart = true;
        } else if ((toolKind == choice.kind || (terrain && toolKind >= 9)) &&
                   !toolFits(toolKind, mode, game.lotUi.buildCatalog)) {
            toolKind = 0;
        }
    }
    game.lotUi.setToolKind(toolKind);

    // Leaving buy or build mode: the day period follows the hour again.
    if (buyBuildLastFrame && !buyOrBuild) ts2::sim::updateDayPeriod(lotLife->simulation().vm.globals);
    // Live mode has the live camera; buy and build mode the camera asked for.
    if (mode == 0 && !liveModeLastFrame) switchCamera(0);
    else if (buyOrBuild && wantedCameraKind != cameraKind) switchCamera(wantedCameraKind);
    game.lotUi.setCameraButtons(cameraKind == 1, cameraKind == 2);
    if (toolKind == 0) lotLife->highlightedObject = 0;
    game.lotUi.setUndoButtons(buyHand.canUndo(), buyHand.canRedo());
}

} // namespace app

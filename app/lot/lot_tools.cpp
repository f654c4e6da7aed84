// The build and buy tools as the lot frame drives them: the current tool kind with its cursor,
// the hand settled on leaving buy or build mode, the catalog's clicks and design changes, the
// tool buttons' one-shot choices with their fall-backs, the camera kind and the undo buttons;
// and the shown storey that follows the followed Sim.

#include "app/game/game.hpp"

#include "sim/sim_clock.hpp"

#include <utility>

namespace app {

int Game::toolCursor() const {
    switch (toolKind) {
    case 1: return 57; // "designTool"
    case 2: return 56; // "eyedropperTool"
    case 3: return 60; // "Sledgehammer"
    default: return 1;
    }
}

void Game::chooseTool(int kind) {
    if (!lotLife || buyHand.holdsMoved()) return;
    if (buyHand.holds()) buyHand.putBack(*lotLife);
    toolKind = kind;
    setCursor(toolCursor());
}

void Game::settleHand(bool buyOrBuild, bool optionsMode) {
    if (!lotLife) return;
    if (buyHand.holds()) {
        if (optionsMode || buyHand.placeRefused || buyHand.holdsNew()) buyHand.putBack(*lotLife);
        else buyHand.click(*lotLife, 0);
    }
    if (!buyOrBuild) buyHand.clearHistory();
}

void Game::followSimStorey(const ts2::sim::SimObject& sim) {
    if (!lotLife) return;
    if (const int steps = simStoreySteps(storeys.storey, storeys.lowest, sim, lotLife->simulation().world.rooms))
        storeys.step(steps, orbit);
}

void Game::updateLotTools(int mode, bool buyOrBuild) {
    // A design chosen for the new object in the hand.
    if (std::exchange(lotUi.designChanged, false) && buyHand.holdsNew())
        buyHand.setDesign(*lotLife, lotUi.catalogDesignChoices());
    // A catalog entry clicked goes into the hand when the household can pay for it.
    if (const auto guid = std::exchange(lotUi.catalogClick, std::nullopt);
        guid && buyOrBuild && lotLife->canAfford(*guid)) {
        buyHand.takeFromCatalog(*lotLife, *guid, lotUi.catalogDesignChoices());
        toolKind = 0;
        setCursor(buyHand.holds() ? 26 : 1);
    }
    lotUi.setHeldObject(buyHand.holdsMoved() ? buyHand.heldObject : 0);
    if (newObjectHeldLastFrame && !buyHand.holds()) lotUi.catalogGrid.close();
    newObjectHeldLastFrame = buyHand.holdsNew();
    buyHand.setBuildMode(mode == 2);

    // The tool buttons' choices; a current tool that no longer fits the catalog falls back to the hand.
    struct Choice {
        bool& picked;
        int kind;
    };
    const bool paint = lotUi.chosenTerrainTool() && lotUi.chosenTerrainTool()->paint;
    const Choice choices[] = {{lotUi.wallToolPicked, 4},     {lotUi.floorToolPicked, 5},
                              {lotUi.coveringToolPicked, 6}, {lotUi.stairsToolPicked, 7},
                              {lotUi.platformToolPicked, 8}, {lotUi.terrainToolPicked, paint ? 10 : 9}};
    for (const Choice& choice : choices) {
        const bool terrain = choice.kind >= 9;
        if (std::exchange(choice.picked, false)) {
            chooseTool(choice.kind);
            if (choice.kind == 7) lotUi.stairsFreshStart = true;
            if (terrain) lotUi.terrainFreshStart = true;
        } else if ((toolKind == choice.kind || (terrain && toolKind >= 9)) &&
                   !toolFits(toolKind, mode, lotUi.buildCatalog)) {
            toolKind = 0;
        }
    }
    lotUi.setToolKind(toolKind);

    // Leaving buy or build mode: the day period follows the hour again.
    if (buyBuildLastFrame && !buyOrBuild) ts2::sim::updateDayPeriod(lotLife->simulation().vm.globals);
    // Live mode has the live camera; buy and build mode the camera asked for.
    if (mode == 0 && !liveModeLastFrame) switchCamera(0);
    else if (buyOrBuild && wantedCameraKind != cameraKind) switchCamera(wantedCameraKind);
    lotUi.setCameraButtons(cameraKind == 1, cameraKind == 2);
    if (toolKind == 0) lotLife->handHighlight = 0;
    lotUi.setUndoButtons(buyHand.canUndo(), buyHand.canRedo());
}

} // namespace app

// What showing a lot does beside moving the built lot in: the build tools start empty for it, the
// lot view keeps its record, and the camera is held near the lot.

#include "app/game/game.hpp"
#include "app/lot/shown_lot.hpp"

namespace app {

void ShownLot::resetBuildTools() {
    buildTools.resetForLot();
    costIndicator.screen = &game.screen;
    // The hand's history undoes a build step through the tool that made it, in the hand's order.
    for (int tool = 0; tool < BuildTools::ToolCount; ++tool)
        buyHand.buildStepUndo[static_cast<std::size_t>(tool)] = [this, tool](unsigned step, bool undo) {
            buildTools.undoStep(static_cast<BuildTools::Tool>(tool), step, undo);
        };
    buyHand.buildStepUndo[BuildTools::Walls] = [this](unsigned step, bool undo) { applyBuildStep(step, !undo); };
    editableLot.reset();
    postTest.clear();
    installCoveringSteps();
    installFloorSteps();
    installPlatformSteps();
    installTerrainSteps();
    installStairsSteps();
}

void ShownLot::keepLotView(const LotBuilt& built) {
    game.lotViewRecords.clear();
    shownLotViewKey = lotViewKey(built.lotNumber, skirtSource && skirtSource->seaPoolStyle);
    if (!skirtSource) return;
    LotViewRecord& record = game.lotViewRecords[shownLotViewKey];
    record.firstLotInstance = built.firstLotInstance;
    record.groundInstances = built.groundInstances;
    if (!game.scene.drawnGround.heights.empty()) record.groundHeights = game.scene.drawnGround.heights;
}

void ShownLot::constrainLotCamera(bool startView) {
    if (!game.orbit.settings) return;
    game.orbit.constraint = game.keepNearLot(game.orbit.settings->param("constraintwidth", 0.0f));
    if (!startView || !game.orbit.constraint) return;
    std::array<float, 3> goal = game.orbit.goal.value_or(game.orbit.target);
    game.orbit.constraint(goal);
    if (game.orbit.goal) game.orbit.goal = goal;
    game.orbit.target = goal;
}

} // namespace app

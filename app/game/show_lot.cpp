// What showing a lot does beside moving the built lot in: the build tools start empty for it, the
// lot view keeps its record, and the camera is held near the lot.

#include "app/game/game.hpp"

namespace app {

void Game::resetBuildTools() {
    buildTools.resetForLot();
    // The hand's history undoes a build step through the tool that made it, in the hand's order.
    for (int tool = 0; tool < BuildTools::ToolCount; ++tool)
        buyHand.buildStepUndo[static_cast<std::size_t>(tool)] = [this, tool](unsigned step, bool undo) {
            buildTools.undoStep(static_cast<BuildTools::Tool>(tool), step, undo);
        };
}

void Game::keepLotView(const LotBuilt& built) {
    lotViewRecords.clear();
    shownLotViewKey = lotViewKey(built.lotNumber, skirtSource && skirtSource->seaPoolStyle);
    if (!skirtSource) return;
    LotViewRecord& record = lotViewRecords[shownLotViewKey];
    record.firstLotInstance = built.firstLotInstance;
    record.groundInstances = built.groundInstances;
    if (!scene.drawnGround.heights.empty()) record.groundHeights = scene.drawnGround.heights;
}

void Game::constrainLotCamera(bool startView) {
    if (!orbit.settings) return;
    orbit.constraint = keepNearLot(orbit.settings->param("constraintwidth", 0.0f));
    if (!startView || !orbit.constraint) return;
    std::array<float, 3> goal = orbit.goal.value_or(orbit.target);
    orbit.constraint(goal);
    if (orbit.goal) orbit.goal = goal;
    orbit.target = goal;
}

} // namespace app

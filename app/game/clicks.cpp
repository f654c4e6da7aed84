// Clicks on the neighborhood view's panels and the pure rules of window clicks.

#include "app/game/game.hpp"
#include "app/widgets/window_clicks.hpp"
#include "diagnostics/log.hpp"

#include <fmt/format.h>

namespace app {

namespace log = ts2::log;

// Maps clicks to decisions and carries them out. The free functions decide from their arguments
// alone, while the Game methods gather the state of the running jobs, ask whether the action may
// run, and then change the view, the options or the lighting. Option changes are copied from the
// neighborhood's panels to the game's own holders before they are applied.
std::optional<LeaveChoice> leaveChoice(std::uint32_t button, bool offersSaving) {
    switch (button) {
    case kBoxCancel: return LeaveChoice{false, false};
    // Without an offer to save, this button gives the same answer as cancelling.
    case kBoxWithoutSaving: return LeaveChoice{offersSaving, false};
    case kBoxGoOn: return LeaveChoice{true, offersSaving};
    default: return std::nullopt;
    }
}

std::string clickedLine(std::uint32_t id) { return fmt::format("clicked 0x{:08x}", id); }

// Entering a lot replaces the lot and simulation jobs and hands the new job a pointer to the
// neighborhood, so it is refused while one of the three jobs is pending.
bool neighborhoodActionRuns(NeighborhoodUi::Action action, const ClickJobs& jobs) {
    switch (action) {
    case NeighborhoodUi::Action::None: return false;
    case NeighborhoodUi::Action::MainMenu: return !jobs.lotBuilding;
    case NeighborhoodUi::Action::EnterLot:
        return !jobs.lotBuilding && !jobs.simulationLoading && !jobs.neighborhoodBuilding;
    default: return true;
    }
}

void Game::neighborhoodClicked(int window) {
    const NeighborhoodUi::Action action = neighborhoodUi.windowClicked(window);
    const ClickJobs jobs{jobPending(lotJob), jobPending(simulationJob), jobPending(rebuildJob)};
    if (!neighborhoodActionRuns(action, jobs)) return;
    switch (action) {
    case NeighborhoodUi::Action::None: break;
    case NeighborhoodUi::Action::MainMenu: showMainMenu(); break;
    case NeighborhoodUi::Action::EnterLot: {
        // The choice is read before the panel closes, so closing cannot affect it.
        const std::uint32_t chosen = neighborhoodUi.chosenLot();
        neighborhoodUi.closeLotPanel();
        enterLot(chosen);
        break;
    }
    case NeighborhoodUi::Action::QuitGame: showLeaveBox(false, false); break;
    case NeighborhoodUi::Action::GameOptionsChanged:
        gameOptions.syncFrom(neighborhoodUi.gameOptions);
        rotateCameraSims1Mode = gameOptions.boolOption("rotateCameraSims1Mode", rotateCameraSims1Mode);
        if (const bool high = gameOptions.lotViewOptions().highImposters; high != highImposters)
            startImposterBaker(high);
        break;
    case NeighborhoodUi::Action::GraphicsOptionsChanged:
        lotUi.graphicsOptions.syncFrom(neighborhoodUi.graphicsOptions);
        applyGraphicsDetail();
        applyGraphicsOptions();
        break;
    case NeighborhoodUi::Action::AudioOptionsChanged:
        lotUi.audioOptions.syncFrom(neighborhoodUi.audioOptions);
        applyAudioOptions();
        break;
    case NeighborhoodUi::Action::ToggleDayNight: toggleDayNight(); break;
    }
}

void Game::toggleDayNight() {
    if (!neighborhoodLighting.night) return;
    // The flag flips first, because used() and the effect conditions below depend on it.
    neighborhoodLighting.showsAtNight = !neighborhoodLighting.showsAtNight;
    log::write(log::Level::step, neighborhoodLighting.showsAtNight ? "neighborhood: night" : "neighborhood: day");
    const ts2::scene::TerrainLight& state = neighborhoodLighting.used();
    shadeNeighborhoodTerrain(state);
    renderer.setSceneLighting(state.sceneLighting);
    renderer.setLightTint(state.shading.color);
    // A cube needs six faces; otherwise the renderer keeps its current one.
    if (state.skyCube.size() == 6) renderer.setSkyCube(state.skyCube);
    updateHoodEffectState();
}

} // namespace app

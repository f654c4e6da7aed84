// The scripted start of the game: the neighborhood and lot named on the command line, the time
// the lot runs, its save and the picture that ends the run.

#include "app/menu.hpp"

#include "diagnostics/log.hpp"

#include <fmt/format.h>

namespace app {

namespace log = ts2::log;

void Game::runStartOptions() {
    if (options->play >= 0) {
        if (static_cast<std::size_t>(options->play) < neighborhoodEntries.size()) {
            chosenNeighborhood = static_cast<std::uint64_t>(options->play);
            openNeighborhoodChosen();
        } else {
            const std::string text = fmt::format("there is no neighborhood {} to play", options->play);
            if (!options->shot.empty()) throw std::runtime_error(text);
            log::write(log::Level::error, text);
        }
    }
    if (!options->shot.empty() && !neighborhoodJob.valid()) {
        writePicture(menuCamera(), options->shot);
    }
}

bool Game::runScriptedShot() {
    if (!onLot) {
        writePicture(currentCamera(), options->shot);
        return true;
    }
    // The lot runs for the asked time once its simulation is alive (or known to have failed).
    if (simulationJob.valid()) return false;
    const std::uint64_t now = ts2::platform::ticksNs();
    if (!scriptStarted) {
        scriptStarted = true;
        scriptRunStart = now;
    }
    replayTimedClicks(static_cast<double>(now - scriptRunStart) / 1e9);
    if (static_cast<double>(now - scriptRunStart) / 1e9 < options->run) return false;
    if (options->saveLot) {
        if (const std::string error = saveLot(); !error.empty())
            log::write(log::Level::error, "the lot could not be saved: " + error);
    }
    writePicture(currentCamera(), options->shot);
    return true;
}

} // namespace app

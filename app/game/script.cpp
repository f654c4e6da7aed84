// The scripted start of the game: the neighborhood and lot named on the command line, the time
// the lot runs, its save and the picture that ends the run.

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/shown_lot.hpp"

#include "diagnostics/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace app {

namespace log = ts2::log;

void Game::runStartOptions() {
    // A steps file that can't be used ends the run before anything is shown.
    if (!options->buildSteps.empty()) buildSteps = readBuildStepsFile(options->buildSteps);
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
    const MenuOptions& o = *options;
    const std::uint64_t now = ts2::platform::ticksNs();
    const double seconds = static_cast<double>(now) / 1e9;
    // The scripted clicks of the command line, once in the neighborhood and once on a lot.
    if (!onLot && !scriptMarks.neighborhoodClicks) {
        scriptMarks.neighborhoodClicks = true;
        for (const auto& e : o.uiEvents) scriptedUiClick(static_cast<float>(e.x), static_cast<float>(e.y));
        drawInterface(seconds, onLot || neighborhoodShown);
    }
    if (!onLot && rebuildJob.valid()) return false;
    // The neighborhood's picture shows its lots at the quality asked for.
    if (!onLot && imposterBaker) return false;
    if (onLot) {
        // A lot's script runs once its simulation is alive, or known to have failed.
        if (simulationJob.valid()) return false;
        // Without a simulation by now there will never be one: a script that needs it would wait
        // forever.
        if (!shownLife() && (o.hoverX >= 0 || o.groundClick || o.choose))
            throw std::runtime_error("the scripted run needs the lot's simulation, which could not be made");
        if (!scriptMarks.lotClicks) {
            scriptMarks.lotClicks = true;
            for (const auto& e : o.uiEvents) {
                if (e.kind == 0) scriptedUiClick(static_cast<float>(e.x), static_cast<float>(e.y));
                else if (e.kind == 2) scriptedHover(static_cast<float>(e.x), static_cast<float>(e.y), seconds);
            }
            drawInterface(seconds, true);
        }
        if (o.hoverX >= 0 && !scriptMarks.hover) {
            if (!shownLife()) return false;
            scriptMarks.hover = true;
            pointerX = static_cast<float>(o.hoverX);
            pointerY = static_cast<float>(o.hoverY);
            return false;
        }
        if (o.groundClick) {
            if (!shownLife()) return false;
            if (!scriptMarks.groundClick) {
                scriptMarks.groundClick = true;
                scriptedGroundClick((*o.groundClick)[0], (*o.groundClick)[1], (*o.groundClick)[2]);
                drawInterface(seconds, true);
            }
        }
        if (o.choose) {
            if (!shownLife()) return false;
            if (!scriptMarks.choice) {
                scriptMarks.choice = true;
                const auto target = static_cast<std::int16_t>(std::clamp(o.choose->first, -32768, 32767));
                const auto actions = shownLife()->offeredActions(target, 0);
                if (o.choose->second >= 0 && static_cast<std::size_t>(o.choose->second) < actions.size())
                    shownLife()->tellSelectedSim(target, actions[static_cast<std::size_t>(o.choose->second)]);
            }
        }
    }
    // The scripted build runs on the living lot, each step a frame, before the run's time and the
    // save; its lot points are projected with the camera the tools saw in the frame, before the
    // view of the command line is set again.
    if (onLot && !buildSteps.empty() && !runBuildSteps()) return false;
    if (o.view) {
        orbit.yaw = orbit.yawTarget = (*o.view)[0];
        orbit.pitch = (*o.view)[1];
        orbit.distance = orbit.distanceTarget = (*o.view)[2];
        orbit.blending = false;
        orbit.blend = 1;
    }
    // The neighborhood waits out the run too when mouse events are to be replayed over it.
    const bool neighborhoodReplay = neighborhoodShown && !onLot && !o.mouseEvents.empty();
    if ((onLot || !neighborhoodShown || neighborhoodReplay) && o.run > 0) {
        if (!scriptStarted) {
            scriptStarted = true;
            scriptRunStart = now;
        }
        const double elapsed = static_cast<double>(now - scriptRunStart) / 1e9;
        replayTimedClicks(elapsed);
        replayMouseEvents(elapsed);
        replayKeysAndTexts(elapsed);
        if (elapsed < o.run) return false;
    }
    if (onLot && o.saveLot && !scriptMarks.save) {
        scriptMarks.save = true;
        // A scripted save that failed fails the run, after its picture.
        saveFailure = saveLot();
    }
    if (onLot && o.run > 0) {
        for (const auto& e : o.uiEvents)
            if (e.kind == 2) scriptedHover(static_cast<float>(e.x), static_cast<float>(e.y), seconds);
        drawInterface(seconds, true);
    }
    // Animated shading looks the same in every picture.
    renderer.setClock(0);
    if (neighborhoodShown && !onLot) animatePlumbobs(ts2::platform::ticksNs());
    writePicture(currentCamera(), o.shot);
    if (!saveFailure.empty()) throw std::runtime_error("the lot could not be saved: " + saveFailure);
    return true;
}

void Game::scriptedHover(float x, float y, double seconds) {
    const auto ui = [this](float v) { return static_cast<int>(std::clamp(v / uiScale, -1'000'000.0f, 1'000'000.0f)); };
    screen.handleMouse(ui(x), ui(y), false, seconds - 1);
}

void Game::replayMouseEvents(double elapsed) {
    const auto& events = options->mouseEvents;
    while (nextMouseEvent < events.size() && events[nextMouseEvent][0] <= elapsed) {
        const auto& m = events[nextMouseEvent++];
        ts2::platform::Event e;
        const int kind = static_cast<int>(m[1]);
        if (kind < 0 || kind > 2) continue;
        e.kind = kind == 0   ? ts2::platform::EventKind::ButtonDown
                 : kind == 1 ? ts2::platform::EventKind::MouseMove
                             : ts2::platform::EventKind::ButtonUp;
        e.button = kind == 1 ? 3 : 0;
        e.buttons = scriptButtonHeld ? 1 : 0;
        e.x = static_cast<float>(m[2]);
        e.y = static_cast<float>(m[3]);
        if (kind == 0) scriptButtonHeld = true;
        if (kind == 2) scriptButtonHeld = false;
        handleEvent(e);
    }
}

void Game::scriptedGroundClick(int x, int y, int entry) {
    if (!shownLife()) return;
    const auto pick = shownLot->pickAt(static_cast<float>(x), static_cast<float>(y));
    if (!pick) return;
    const auto* hit = &pick->hit;
    if (hit->objectId != 0) {
        // The object's pie menu: its entry for the selected Sim, when there is one; without an
        // entry the menu stays open.
        const auto target = static_cast<std::int16_t>(hit->objectId);
        shownLot->pieMenu.open(shownLife()->offeredActions(target, 0), target, uiCoordinate(static_cast<float>(x)),
                               uiCoordinate(static_cast<float>(y)), uiWidth, uiHeight);
        if (entry < 0) return;
        if (static_cast<std::size_t>(entry) < shownLot->pieMenu.entries().size())
            shownLife()->tellSelectedSim(target, shownLot->pieMenu.entries()[static_cast<std::size_t>(entry)]);
        shownLot->pieMenu.close();
        return;
    }
    const LotLife::GroundClick click = shownLife()->groundClicked(pick->point, storeys.storey);
    if (click.destination != 0 && !click.actions.empty())
        shownLife()->tellSelectedSim(click.destination, click.actions.front());
}

} // namespace app

// Entering a lot on background jobs, showing it, bringing it to life, saving it and leaving it.

#include "app/menu.hpp"

#include "app/route_sources.hpp"
#include "app/viewer.hpp"
#include "audio/system.hpp"
#include "content/cameras.hpp"
#include "content/lot.hpp"
#include "content/lot_reader.hpp"
#include "diagnostics/log.hpp"
#include "platform/save_file_ops.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_levels.hpp"
#include "scene/lot_scene.hpp"
#include "scene/water_daylight.hpp"
#include "sim/floor_support.hpp"
#include "sim/lot_save_entered.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace app {

namespace fs = std::filesystem;
namespace log = ts2::log;

// Moves the scene and the prepared render data out of the built lot, so that lot can't be shown a
// second time. The simulation is not part of this step: updateLot starts it in a later frame.
void Game::showLot(LotBuilt& built) {
    scene = std::move(built.scene);
    if (built.prepared) {
        auto old = renderer.swapScene(std::move(built.prepared));
        // The neighborhood's scene comes back; it is kept to be swapped in again on leaving.
        neighborhood.prepared = std::move(old);
    }
    lot = built.lot;
    routeModels = built.routeModels;
    takeLotSurroundings(built);
    storeys = built.storeyView;
    // Has to come before the orbit is overwritten, since leaveLot puts this copy back.
    neighborhoodOrbit = orbit;
    orbit = built.orbit;
    orbit.applyTuning();
    waitForSounds();
    cameraKind = wantedCameraKind = 0;
    closeSimDialog(false);
    // The pause records are emptied so that a state recorded on an earlier lot is never given back
    // on this one.
    simDialogPause = {};
    objectErrorWindow = -1;
    objectErrorPause = {};
    lotCameraSettings = orbit.settings;
    lotPlacement = built.placement;
    shownView.reset();
    freeCamera.reset();
    floorProbe = FloorProbe{};
    shownInstances.clear();
    // Keeps the saved view beside the target and yaw the camera starts with; saveLot passes all
    // three on when it works out the view to store.
    if (built.savedView) shownView = ShownView{*built.savedView, orbit.target, orbit.yaw};
    pose = {};
    onLot = true;
    neighborhoodShown = false;
    // Marks this frame as busy, which keeps updateLot from starting the simulation in the same
    // frame.
    busyFrame = true;
    log::write(log::Level::info, fmt::format("lot {} shown after {:.1f} s", enteredLotId,
                                             static_cast<double>(ts2::platform::ticksNs() - lotStart) / 1e9));
}

// Takes the finished simulation job and builds the lot's life from it. When the job gives no
// simulation, lotLife stays empty and the lot is shown without one.
void Game::startLotLife() {
    auto loaded = takeReady(simulationJob, "lot's simulation");
    if (!loaded) return;
    busyFrame = true;
    if (!loaded->simulation) return;
    lotLife = std::make_unique<LotLife>(std::move(*loaded), *assets.get(), routeModels);
    lotLife->lotTransform = lotPlacement;
    lotLife->simulation().fenceKind = [this](std::uint32_t id) -> std::optional<ts2::sim::LotSimulation::FenceKind> {
        // A shared reference of its own keeps the assets, and so the catalog entry, alive until
        // the answer is made.
        std::shared_ptr<ts2::scene::Assets> shared = assets.get();
        const ts2::scene::FenceEntry* entry = shared->catalogEntry(id);
        if (!entry) return std::nullopt;
        return ts2::sim::LotSimulation::FenceKind{fenceHeight(id, *entry), static_cast<std::uint8_t>(entry->isGreenhouse)};
    };
    startTvStations();
    log::write(log::Level::info, fmt::format("the lot's simulation is ready after {:.1f} s",
                                             static_cast<double>(ts2::platform::ticksNs() - lotStart) / 1e9));
}

// Numbers count from 1 and 0 means no text: number 5 reads index 4 of text list 301. A missing
// text gives an empty string.
std::string requestText(ts2::sim::CodeSource& source, std::uint32_t group, std::uint16_t number) {
    if (number == 0) return {};
    return source.text(group, 301, static_cast<std::size_t>(number) - 1).value_or(std::string());
}

// Measures a fence by its rail model, the diagonal rail when there is one, and remembers the
// result by id. A model without finite bounds gives 0, which is remembered as well.
float Game::fenceHeight(std::uint32_t id, const ts2::scene::FenceEntry& entry) {
    if (const auto known = fenceHeights.find(id); known != fenceHeights.end()) return known->second;
    if (!fenceBuilder) fenceBuilder = std::make_unique<ts2::scene::SceneBuilder>(*assets.get());
    const std::string& model = entry.diagonalRail.empty() ? entry.rail : entry.diagonalRail;
    float height = 0;
    // Limits the height to 0 to 16, so a bound of 22.5 gives 16.
    if (const auto bounds = fenceBuilder->modelBounds(model); bounds && std::isfinite((*bounds)[5]))
        height = std::clamp((*bounds)[5], 0.0f, 16.0f);
    fenceHeights.emplace(id, height);
    return height;
}

void Game::updateLot(std::uint64_t now) {
    // The clock counts nanoseconds. A frame counts for at most 100 ms, so after a stall of 250 ms
    // the simulation and camera move on by 100 ms only.
    const double frameMs = std::min(100.0, static_cast<double>(now - lastFrameAt) / 1e6);
    // Waits for a frame that isn't busy, so that showing the lot and starting its simulation don't
    // fall together.
    if (!busyFrame && !lotLife && simulationJob.valid()) startLotLife();
    if (lotLife) {
        lotLife->eyePoint = orbit.view().eye;
        lotLife->update(frameMs, scene);
        stepTvStations();
        updateSimDialog();
        showObjectError();
        placeTip(now);
    }
    const float dt = static_cast<float>(frameMs / 1000.0);
    if (freeCamera) {
        stepFreeCamera(dt);
    } else {
        orbit.modalOpen = messageBox.isOpen() || savingWindow >= 0;
        orbit.displayScale = ts2::platform::displayScale();
        orbit.update(dt, windowWidth, windowHeight, [this] { lotGoalHeight(); });
    }
    // The storeys and walls in view.
    ts2::scene::LevelView view;
    // Views 2 and 3 both draw full walls and differ in the roofs: 3 always has them, 2 only while
    // roofsShown is set.
    view.wallMode = storeys.wallView == 0 ? ts2::scene::kWallsDown
                    : storeys.wallView == 1 ? ts2::scene::kWallsCutaway
                                            : ts2::scene::kWallsUp;
    view.roofs = storeys.wallView == 3 || (storeys.wallView == 2 && roofsShown);
    view.level = storeys.shown;
    const ts2::render::Camera camera = currentCamera();
    // The height is left out, so the view direction used for the walls doesn't depend on the
    // camera's tilt.
    const auto horizontal = unitVector({camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1], 0});
    view.viewX = horizontal[0];
    view.viewY = horizontal[1];
    auto shown = ts2::scene::shownInstances(scene, view);
    if (shown != shownInstances) {
        // The copy is kept before the list is moved to the renderer, and the next frame compares
        // against it. An unchanged list is not sent again.
        shownInstances = shown;
        renderer.setShownInstances(std::move(shown));
    }
    updateScenePose(scene, static_cast<double>(now - lotStart) / 1e9, renderer, pose);
    renderer.setClock(static_cast<float>(static_cast<double>(now) / 1e9));
}

// Undoes showLot: swaps the neighborhood's render data back in, hands the lot's scene to a
// background task and restores the neighborhood's camera.
void Game::leaveLot() {
    log::write(log::Level::step, "back to the neighborhood");
    if (audio) audio->stopAllSounds();
    cancelCameraDrags();
    onLot = false;
    if (neighborhood.prepared) {
        auto old = renderer.swapScene(std::move(neighborhood.prepared));
        if (old) releasing = std::move(old);
    }
    // The lot's scene and simulation are destroyed away from the main thread.
    if (lotDisposal.valid()) lotDisposal.wait();
    auto doomedScene = std::make_shared<ts2::scene::Scene>(std::move(scene));
    // Moving it out leaves lotLife empty at once, which the other methods read as no simulation
    // running.
    std::shared_ptr<LotLife> doomedLife = std::move(lotLife);
    // The lot life refers to the shared assets: they go with it.
    auto kept = assets;
    lotDisposal = std::async(std::launch::async, [doomedScene, doomedLife, kept]() mutable {
        *doomedScene = ts2::scene::Scene{};
        doomedLife.reset();
    });
    // A moved-from scene has no dependable content, so it is set to an empty one.
    scene = ts2::scene::Scene{};
    pose = {};
    lot.reset();
    routeModels.reset();
    skirtSource.reset();
    lotLight.reset();
    screen.setHoverLabel("");
    if (freeCamera) {
        freeCamera.reset();
        pendingLook.reset();
        ts2::platform::showCursor();
    }
    floorProbe = FloorProbe{};
    orbit = neighborhoodOrbit;
    neighborhoodShown = true;
    if (audio && options->shot.empty()) audio->startMusic("nhood");
    // The pool styles may have changed since the neighborhood was built; it is rebuilt only when
    // one differs.
    if (neighborhood.seaPoolStyle != poolStyleSea || neighborhood.pondsPoolStyle != poolStylePonds) rebuildForWater();
}

// Actions in the first switch work before the simulation is ready. Those in the second need it and
// are ignored until then.
void Game::lotAction(LotUi::Action action) {
    switch (action) {
    case LotUi::GoToNeighborhood:
        pendingNeighborhood.reset();
        if (!onLot) return;
        // Unsaved changes bring up the leave box first; otherwise the lot is left at once.
        if (lotChanged) showLeaveBox(true, true);
        else leaveLot();
        return;
    case LotUi::QuitGame: showLeaveBox(lotChanged, false); return;
    case LotUi::SaveLot:
        if (savingWindow < 0)
            requestSave([](const std::string& error) {
                if (!error.empty()) log::write(log::Level::error, "the lot could not be saved: " + error);
            });
        return;
    case LotUi::MainMenu: openMainMenuOverGame(); return;
    case LotUi::LevelUp:
    case LotUi::LevelDown: stepStorey(action == LotUi::LevelUp ? 1 : -1); return;
    case LotUi::BuildCamera: cameraButton(1); return;
    case LotUi::CeilingCamera: cameraButton(2); return;
    case LotUi::ToggleDayNight: toggleLotDayNight(); return;
    case LotUi::ToggleCeilings:
        storeys.ceilings = !storeys.ceilings;
        log::write(log::Level::step, storeys.ceilings ? "view: ceilings on" : "view: ceilings off");
        return;
    default: break;
    }
    if (!lotLife) return;
    // Read before the action changes it, because speedSound is given the state from before the
    // click.
    const bool pausedBefore = lotLife->paused();
    switch (action) {
    case LotUi::TogglePause: lotLife->setPaused(!lotLife->paused()); speedSound(action, pausedBefore); return;
    case LotUi::Resume: lotLife->setPaused(false); return;
    case LotUi::SpeedNormal: lotLife->setSpeed(2); speedSound(action, pausedBefore); return;
    case LotUi::SpeedHigh: lotLife->setSpeed(3); speedSound(action, pausedBefore); return;
    case LotUi::SpeedUltra: lotLife->setSpeed(4); speedSound(action, pausedBefore); return;
    case LotUi::LeaveLiveMode:
        // Remembered so that BackToLiveMode can restore it: a game already paused before leaving
        // live mode stays paused on return.
        pausedBeforeLiveMode = lotLife->paused();
        lotLife->setPaused(true);
        return;
    case LotUi::SimPortraitClicked:
        // Clicking another Sim's portrait only selects that Sim. Clicking the selected one ends
        // any following and centres the camera on it.
        if (lotUi.chosenSim != lotLife->selectedSim()) {
            lotLife->selectSim(lotUi.chosenSim);
            return;
        }
        orbit.follow = nullptr;
        followedSim = 0;
        centreOn(lotUi.chosenSim);
        return;
    case LotUi::FollowSim: followSim(lotUi.chosenSim); return;
    case LotUi::BackToLiveMode:
        // Without a remembered state the pause is left as it is. The state is then cleared, so it
        // is given back once.
        if (pausedBeforeLiveMode) lotLife->setPaused(*pausedBeforeLiveMode);
        pausedBeforeLiveMode.reset();
        return;
    default: return;
    }
}

// Shows the saving window and leaves the work to runPendingSave, which reports to the callback: an
// empty text for success, otherwise the error.
void Game::requestSave(std::function<void(const std::string&)> after) {
    // A saving window still open is closed and its modal value restored first; otherwise the value
    // stored below would be the id of the destroyed window.
    if (savingWindow >= 0) {
        screen.destroyWindow(savingWindow);
        screen.modal = savingScreenValue;
        savingWindow = -1;
        savingScreenValue = -1;
    }
    savingWindow = screen.loadScript(0xA99D8A11, 0x49065010, 0, 0, -1);
    if (savingWindow >= 0) {
        screen.setPosition(savingWindow, (uiWidth - screen.width(savingWindow)) / 2,
                           (uiHeight - screen.height(savingWindow)) / 2);
        savingScreenValue = screen.modal;
        screen.bringToFront(savingWindow);
        screen.modal = savingWindow;
    }
    afterSave = std::move(after);
    // The first runPendingSave call lowers this to 1 and the second to 0, which saves. That leaves
    // a pass in between for the window to appear before saveLot holds up the thread.
    saveCountdown = 2;
}

void Game::runPendingSave() {
    if (saveCountdown == 0) return;
    if (--saveCountdown > 0) return;
    // The lot may have been left during the countdown; the callback then gets an error and not
    // silence.
    const std::string result = onLot ? saveLot() : std::string("not on a lot");
    if (savingWindow >= 0) {
        screen.destroyWindow(savingWindow);
        screen.modal = savingScreenValue;
        savingWindow = -1;
        savingScreenValue = -1;
    }
    // The callback is taken out and the member cleared before the call, so the callback can itself
    // request another save.
    auto after = std::move(afterSave);
    afterSave = nullptr;
    if (after) after(result);
}

// Returns an empty text on success, otherwise the reason. lotChanged is cleared only on success,
// so a failed save still brings up the leave box.
std::string Game::saveLot() {
    if (!onLot || !lotLife || lotPackage.empty()) return "no lot is being played";
    if (!options->saveFolder || !options->saveFolder->held) return "the save folder is not held by this game";
    ts2::sim::EnteredLotSave save;
    std::optional<ts2::sim::LotCameraView> camera;
    if (orbit.settings) camera = cameraViewToSave(orbit, lotPlacement, storeys, shownView);
    // The save holds plain pointers to the local camera view and the game's inventory, so both
    // must last until saveEnteredLot returns.
    save.camera = camera ? &*camera : nullptr;
    save.gameInventory = inventory ? &*inventory : nullptr;
    ts2::platform::SaveFileOps ops;
    const auto result = ts2::sim::saveEnteredLot(lotLife->simulation(), lotPackage, neighborhoodFile, *options->saveFolder,
                                                 std::move(save), ops);
    if (!result.error.empty()) return result.error;
    lotChanged = false;
    return {};
}

} // namespace app

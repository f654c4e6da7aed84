// Entering a lot on background jobs, showing it, bringing it to life, saving it and leaving it.

#include "app/game/game.hpp"
#include "app/lot/shown_lot.hpp"
#include "app/lot/tv_stations.hpp"

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_life_save.hpp"
#include "app/lot/route_sources.hpp"
#include "app/lot/scene_character_assets.hpp"
#include "app/viewer.hpp"
#include "audio/system.hpp"
#include "content/cameras.hpp"
#include "content/lot.hpp"
#include "content/lot_build_save.hpp"
#include "content/lot_reader.hpp"
#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "platform/save_file_ops.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_levels.hpp"
#include "scene/lot_scene.hpp"
#include "scene/sim_faces.hpp"
#include "scene/water_daylight.hpp"
#include "sim/floor_support.hpp"
#include "sim/save/lot_save_entered.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace app {

namespace fs = std::filesystem;
namespace log = ts2::log;

// Takes a lot from a finished build to the screen and back. showLot creates shownLot and moves the
// built scene, camera and light into place; startLotLife adds the simulation once its job has
// finished, so in between the lot is visible without a life and shownLife() has to be tested.
// lotAction turns panel actions into calls, saving runs through requestSave, runPendingSave and
// saveLot, and leaveLot hands the lot's parts to a background task and restores the neighborhood
// camera that showLot stored. shownLot must exist for startLotLife and leaveLot.
std::map<std::string, std::uint64_t> lotImageIndex(const std::vector<std::string>& names, std::uint64_t first,
                                                   std::size_t images) {
    std::map<std::string, std::uint64_t> index;
    for (std::size_t j = 0; j < names.size(); ++j) {
        const std::uint64_t at = first + j;
        // With first 100 and 102 images, three names give 100 and 101, and the third is left out
        // as past the end. Unnamed images cannot be looked up and are skipped.
        if (names[j].empty() || at >= images) continue;
        index.emplace(names[j], at); // the first of a name keeps it
    }
    return index;
}

// Uses up `built`: its scene, lot, light and prepared renderer scene are moved out, so the same
// build cannot be shown twice.
void Game::showLot(LotBuilt& built) {
    shownLot = std::make_unique<ShownLot>(*this);
    cancelCameraDrags();
    scene = std::move(built.scene);
    shownLot->lotImages = lotImageIndex(built.imageNames, built.firstLotImage, scene.textures.size());
    shownLot->routeModels = std::move(built.routeModels);
    shownLot->lot = std::move(built.lot);
    shownLot->resetBuildTools();
    shownLot->takeLotSurroundings(built);
    shownLot->keepLotView(built);
    applyLotViewOptions();

    // The lot's light: the tint of its environment, and the daylight that follows its clock.
    const std::shared_ptr<ts2::scene::Assets> shared = assets.get();
    const std::array<float, 3> tint = environmentTint(shared->lighting, built.environment);
    renderer.setLightTint(tint);
    shownLot->lotDaylight =
        std::make_unique<LotDaylight>(std::move(built.lotLight), built.environment, tint, built.placement);

    // The camera: the neighborhood's is kept for the way back; the ceilings choice carries over.
    neighborhoodOrbit = orbit;
    // Kept aside because the next line replaces the whole storey state with the lot's own.
    const bool ceilings = storeys.ceilings;
    storeys = built.storeys;
    storeys.ceilings = ceilings;
    orbit = built.orbit;
    shownLot->cameraRecords = {};
    shownLot->cameraKind = shownLot->wantedCameraKind = 0;
    orbit.smoothFollow = options->smoothFollow;
    // Goal and target start equal, so the camera has no way left to travel at the start.
    orbit.goal = orbit.target;
    orbit.applyTuning();
    shownLot->floorProbe = FloorProbe{};
    shownLot->lotPlacement = built.placement;
    shownLot->constrainLotCamera(built.startView.has_value());
    shownLot->shownView.reset();
    // Recorded after the camera was constrained, so target and yaw are the ones really shown.
    // saveLot passes this to cameraViewToSave together with the current orbit.
    if (built.startView) shownLot->shownView = ShownView{*built.startView, orbit.target, orbit.yaw};
    freeCamera.reset();
    orbitBeforeFreeCamera.reset();
    shownLot->lotCameraSettings = built.cameraSettings;
    busyFrame = true;

    if (built.prepared) {
        // The neighborhood's scene comes back; it is kept to be swapped in again on leaving.
        auto old = renderer.swapScene(std::move(built.prepared));
        neighborhood.prepared = std::move(old);
    }
    shownLot->shownInstances.clear();
    shownLot->pose = {};
    shownLot->picker.rebuild(scene);
    screen.setHoverLabel("");
    clearTip();
    shownLot->lotShownAt = ts2::platform::ticksNs();
    shownLot->shadingClock = 0;
    log::write(log::Level::info, fmt::format("lot {} shown after {:.1f} s", built.lotNumber,
                                             static_cast<double>(shownLot->lotShownAt - lotStart) / 1e9));
    if (audio) audio->stopMusic("nhood", 6000);
    neighborhoodUi.setHidden(true);
    neighborhoodUi.showOptions(false);
    neighborhoodUi.setBinMode(0);
    neighborhoodUi.showLotTip(0, 0, 0);
    lotUi.testingCheats = cheatBoolProp(cheatProps, "testingCheatsEnabled");
    lotUi.resetForLot();
    lotUi.open(1); // a lot built at once may have given the loading frames no chance to
    if (options->bin == "audiooptions" || options->bin == "graphicsoptions" || options->bin == "gameoptions") {
        if (options->bin == "audiooptions") waitForSounds();
        lotUi.setMode(3);
        lotUi.showOptionsArea(true);
        if (options->bin == "audiooptions") lotUi.audioOptions.setShown(true);
        else if (options->bin == "graphicsoptions") lotUi.graphicsOptions.setShown(true);
        else lotUi.gameOptions.setShown(true);
    }
    lotUi.setNeighborhoodName(neighborhoodName);
    neighborhoodShown = false;
    onLot = true;
    shownLot->refreshRealHouses();
}

// Can be called repeatedly while the simulation job runs; without a result it returns before
// touching the lot. With one, it builds the life, connects it to the game and runs the first
// ticks, in that order, so the ticks already find the callbacks, effects and sound events in
// place.
void Game::startLotLife() {
    auto loaded = takeReady(simulationJob, "lot's simulation");
    if (!loaded || !loaded->simulation) return;
    busyFrame = true;
    shownLot->lotLife = std::make_unique<LotLife>(std::move(*loaded), *assets.get(), shownLot->routeModels);
    shownLife()->loadSimsInBackground(installFolder);
    ts2::sim::LotSimulation& simulation = shownLife()->simulation();
    ts2::sim::World& world = simulation.world;
    // The behaviour code may show the game's dialogs on this lot.
    world.showsMessageBoxes = world.showsObjectChoices = world.showsGuidChoices = true;
    world.showsAppearanceDialogs = world.showsNeighborDialogs = true;
    // Answers for a catalog id with the fence's height and greenhouse flag, or with nothing for an
    // unknown id. It goes through shownLot, which must be alive whenever the simulation asks.
    simulation.fenceKind = [this](std::uint32_t id) -> std::optional<ts2::sim::LotSimulation::FenceKind> {
        std::shared_ptr<ts2::scene::Assets> shared = assets.get();
        const ts2::scene::FenceEntry* entry = shared->catalogEntry(id);
        if (!entry) return std::nullopt;
        return ts2::sim::LotSimulation::FenceKind{shownLot->fenceHeight(id, *entry),
                                                  static_cast<std::uint8_t>(entry->isGreenhouse)};
    };
    world.noGameTips = options->noGameTips;
    shownLot->connectLotSimulation();
    shownLot->startTvStations();
    shownLot->startLotEffects();
    startAudio(); // a game started without sound gets it for the lot
    shownLot->connectSoundEvents();
    shownLife()->traceIn(scene, shownLot->pose, shownLot->shownInstances);
    shownLife()->lotTransform = shownLot->lotPlacement;
    // Ten ticks run before the pause is set, so a lot that opens paused has still been through its
    // first steps.
    for (int i = 0; i < 10; ++i) simulation.tick();
    if (!options->unpaused) shownLife()->setPaused(true);
    if (options->speed) shownLife()->setSpeed(*options->speed);
    // A lot without a household opens in buy mode.
    if (shownLife()->selectedSim() == 0 && lotUi.mode == 0) lotAction(lotUi.pressModeButton(1));
    shownLot->showHouseholdWindow();
    // Cleared last, so that changes flagged by the ticks and the setup above are not taken for the
    // player's.
    shownLot->lotChanged = shownLot->buyHand.lotChanged = false; // the lot starts unchanged
    log::write(log::Level::step, fmt::format("the lot's simulation is ready after {:.1f} s",
                                             static_cast<double>(ts2::platform::ticksNs() - lotStart) / 1e9));
}

// Numbers count from 1 and 0 means no text: number 1 reads entry 0 of list 301. A missing entry
// gives an empty string as well.
std::string requestText(ts2::sim::CodeSource& source, std::uint32_t group, std::uint16_t number) {
    if (number == 0) return {};
    return source.text(group, 301, static_cast<std::size_t>(number) - 1).value_or(std::string());
}

// Worked out once per id and then remembered. A model without usable bounds is stored as 0 too, so
// it is not measured again at each question.
float ShownLot::fenceHeight(std::uint32_t id, const ts2::scene::FenceEntry& entry) {
    if (const auto known = fenceHeights.find(id); known != fenceHeights.end()) return known->second;
    if (!fenceBuilder) fenceBuilder = std::make_unique<ts2::scene::SceneBuilder>(*game.assets.get());
    // The diagonal rail's model is measured when the fence names one, the plain rail's otherwise.
    const std::string& model = entry.diagonalRail.empty() ? entry.rail : entry.diagonalRail;
    float height = 0;
    // Bounds that are not finite are refused first, as clamping would let a NaN through. A value
    // of 20 becomes 16 and -0.5 becomes 0.
    if (const auto bounds = fenceBuilder->modelBounds(model); bounds && std::isfinite((*bounds)[5]))
        height = std::clamp((*bounds)[5], 0.0f, 16.0f);
    fenceHeights.emplace(id, height);
    return height;
}

// Dialogs, menu and effects are closed while shownLot still exists; then the neighborhood's
// renderer scene is swapped in, the lot's heavy parts are moved out for the background task, and
// shownLot is reset. Moving the reset earlier would leave the steps before it with nothing to work
// on.
void Game::leaveLot() {
    log::write(log::Level::step, "back to the neighborhood");
    if (audio) audio->stopAllSounds();
    cancelCameraDrags();
    shownLot->closeLotDialogs();
    shownLot->pieMenu.close();
    shownLot->stopLotEffects();
    onLot = false;
    if (neighborhood.prepared) {
        auto old = renderer.swapScene(std::move(neighborhood.prepared));
        if (old) releasing = std::move(old);
    }
    // The lot's scene and simulation are destroyed away from the main thread.
    if (lotDisposal.valid()) lotDisposal.wait();
    auto doomedScene = std::make_shared<ts2::scene::Scene>(std::move(scene));
    std::shared_ptr<LotLife> doomedLife = std::move(shownLot->lotLife);
    std::shared_ptr<LotDaylight> doomedDaylight = std::move(shownLot->lotDaylight);
    std::shared_ptr<TvStations> doomedStations = std::move(shownLot->tvStations);
    shownLot->clearImposterFades();
    // A ring of surroundings still being built is waited for there, and dropped.
    auto doomedRing = std::make_shared<std::future<ShownLot::SurroundingsBuilt>>(std::move(shownLot->surroundingsJob));
    // So are the neighbors' houses still being built; the renderer shows every imposter again.
    auto doomedHouses = std::make_shared<std::vector<std::future<ShownLot::NeighborBuilt>>>();
    auto doomedAssets = std::make_shared<std::vector<std::future<std::shared_ptr<ts2::scene::Assets>>>>();
    // A future of std::async waits for its job when destroyed, so the valid ones are moved out of
    // the slots before these go; left there, they could hold up this thread.
    for (auto& slot : shownLot->houseSlots) {
        if (slot.houseJob.valid()) doomedHouses->push_back(std::move(slot.houseJob));
        if (slot.assetsJob.valid()) doomedAssets->push_back(std::move(slot.assetsJob));
    }
    shownLot->dropRealHouses();
    // The lot life refers to the shared assets: they go with it.
    auto kept = assets;
    // The task waits for the unfinished builds first and lets go of the scene, the life and the
    // stations after them. It holds its own copy of the assets handle, so the assets stay
    // available while the life is taken apart.
    lotDisposal = std::async(std::launch::async, [doomedScene, doomedLife, doomedDaylight, doomedStations, doomedRing,
                                                  doomedHouses, doomedAssets, kept]() mutable {
        if (doomedRing->valid()) doomedRing->wait();
        doomedRing.reset();
        for (auto& house : *doomedHouses) house.wait();
        doomedHouses.reset();
        for (auto& opening : *doomedAssets) opening.wait();
        doomedAssets.reset();
        doomedDaylight.reset();
        *doomedScene = ts2::scene::Scene{};
        doomedLife.reset();
        doomedStations.reset();
    });
    // What only the shown lot had goes with it.
    shownLot.reset();
    scene = ts2::scene::Scene{};
    // What the lot showed goes with it: the tip, the highlight and the lot's own light.
    clearTip();
    renderer.setHighlight(0, 0);
    renderer.setLightTint(neighborhoodLighting.used().shading.color);
    renderer.setImpostersShown(true); // the neighborhood shows its lots whatever the lot view chose
    neighborhoodUi.setHidden(false);
    screen.setHoverLabel("");
    // Leaving with the free camera on has to end it here, along with its pending look, and bring
    // the cursor back.
    if (freeCamera) {
        freeCamera.reset();
        pendingLook.reset();
        ts2::platform::showCursor();
    }
    orbit = neighborhoodOrbit;
    neighborhoodShown = true;
    neighborhoodUi.setHidden(false);
    if (audio && options->shot.empty()) audio->startMusic("nhood");
    startImposterBaker(gameOptions.lotViewOptions().highImposters);
    // The water styles may have changed while the lot was shown. The kept neighborhood records the
    // styles it was built with, so a difference in either one calls for a rebuild.
    if (neighborhood.seaPoolStyle != poolStyleSea || neighborhood.pondsPoolStyle != poolStylePonds) rebuildForWater();
}

// Runs in two halves. The first switch handles what works without a simulation and returns; the
// second is reached when a life exists, so an action such as a speed button does nothing while the
// simulation is still loading.
void Game::lotAction(LotUi::Action action) {
    if (action != LotUi::None) log::write(log::Level::step, fmt::format("lot action {}", LotUi::actionName(action)));
    switch (action) {
    case LotUi::GoToNeighborhood:
        pendingNeighborhood.reset();
        if (!onLot) return;
        if (lotHasChanges()) showLeaveBox(true, true);
        else leaveLot();
        return;
    case LotUi::QuitGame: showLeaveBox(lotHasChanges(), false); return;
    case LotUi::SaveLot:
        // With the saving window up a save is already on its way, and a second press is ignored.
        // The callback runs after that window has been taken down, so the message box does not
        // compete with it.
        if (savingWindow < 0)
            requestSave([this](const std::string& error) {
                if (error.empty()) return;
                log::write(log::Level::error, "the lot could not be saved: " + error);
                // The player hears of it in the game's own box, with its one button to close it.
                cancelCameraDrags();
                messageBox.open(screen, uiWidth, uiHeight, "", "The lot could not be saved: " + error,
                                {{2, uiData.text(0x7FA7DC7C, 0x8Eu << 16 | 1, 1)}}, std::nullopt);
                messageBox.offersSaving = messageBox.toNeighborhood = false;
            });
        return;
    case LotUi::MainMenu: showMainMenu(); return;
    case LotUi::LevelUp:
    case LotUi::LevelDown: stepStorey(action == LotUi::LevelUp ? 1 : -1); return;
    case LotUi::BuildCamera: shownLot->cameraButton(1); return;
    case LotUi::CeilingCamera: shownLot->cameraButton(2); return;
    case LotUi::ToggleDayNight: toggleLotDayNight(); return;
    case LotUi::WallViewChosen: storeys.setWalls(lotUi.wallView); return;
    case LotUi::ToggleCeilings:
        storeys.ceilings = !storeys.ceilings;
        log::write(log::Level::step, storeys.ceilings ? "view: ceilings on" : "view: ceilings off");
        return;
    default: break;
    }
    if (!shownLife()) return;
    // Read before the change, since speedSound is given the state the press started from.
    const bool pausedBefore = shownLife()->paused();
    switch (action) {
    case LotUi::TogglePause:
        shownLife()->setPaused(!shownLife()->paused());
        speedSound(action, pausedBefore);
        return;
    case LotUi::Resume: shownLife()->setPaused(false); return;
    case LotUi::SpeedNormal:
        shownLife()->setSpeed(2);
        speedSound(action, pausedBefore);
        return;
    case LotUi::SpeedHigh:
        shownLife()->setSpeed(3);
        speedSound(action, pausedBefore);
        return;
    case LotUi::SpeedUltra:
        shownLife()->setSpeed(4);
        speedSound(action, pausedBefore);
        return;
    case LotUi::SellHeldObject: shownLot->sellHeld(); return;
    case LotUi::Undo: shownLot->undoRedo(false); return;
    case LotUi::Redo: shownLot->undoRedo(true); return;
    case LotUi::LeaveLiveMode:
        // Remembers whether the lot was paused at this moment, for BackToLiveMode to restore. The
        // pausing tab has its own memory so that the two can nest: a running lot stores false and
        // pauses, a tab opened then stores true, closing it leaves the lot paused, and going back
        // sets it running.
        shownLot->pausedBeforeLiveMode = shownLife()->paused();
        shownLife()->setPaused(true);
        return;
    case LotUi::SimPortraitClicked:
        // A click on another Sim's portrait selects that Sim; a click on the one already selected
        // moves the camera there.
        if (lotUi.chosenSim != shownLife()->selectedSim()) {
            shownLife()->selectSim(lotUi.chosenSim);
            return;
        }
        shownLot->stopFollowingAndCentreOn(lotUi.chosenSim);
        return;
    case LotUi::FollowSim: shownLot->followSim(lotUi.chosenSim); return;
    case LotUi::HandTool:
    case LotUi::DesignTool:
    case LotUi::EyedropperTool:
    // The tool number is the distance from HandTool, so these four actions must stay next to each
    // other in the enumeration, in chooseTool's order.
    case LotUi::SledgehammerTool: shownLot->chooseTool(action - LotUi::HandTool); return;
    case LotUi::BackToLiveMode:
        if (shownLot->pausedBeforeLiveMode) shownLife()->setPaused(*shownLot->pausedBeforeLiveMode);
        shownLot->pausedBeforeLiveMode.reset();
        return;
    case LotUi::PausingTabOpened:
        shownLot->pausedBeforePausingTab = shownLife()->paused();
        shownLife()->setPaused(true);
        return;
    case LotUi::PausingTabClosed:
        if (shownLot->pausedBeforePausingTab) shownLife()->setPaused(*shownLot->pausedBeforePausingTab);
        shownLot->pausedBeforePausingTab.reset();
        return;
    case LotUi::GameOptionsChanged: {
        rotateCameraSims1Mode = gameOptions.boolOption("rotateCameraSims1Mode", rotateCameraSims1Mode);
        neighborhoodUi.gameOptions.syncFrom(gameOptions);
        applyLotViewOptions();
        // The panel's free-will pair sets the simulation's option word when the player clicked it.
        if (const auto freeWill = gameOptions.takeFreeWillChange())
            shownLife()->simulation().gameOptionWord = *freeWill ? 1 : 0;
        return;
    }
    case LotUi::GraphicsOptionsChanged:
        neighborhoodUi.graphicsOptions.syncFrom(lotUi.graphicsOptions);
        applyGraphicsDetail();
        applyGraphicsOptions();
        return;
    case LotUi::AudioOptionsChanged:
        neighborhoodUi.audioOptions.syncFrom(lotUi.audioOptions);
        applyAudioOptions();
        return;
    case LotUi::GoToNotificationSubject: {
        // The subject is a neighbor: the camera goes to that neighbor's Sim on the lot.
        const auto sims = shownLife()->simulation().world.personsOfNeighbor(lotUi.notificationSubject);
        if (!sims.empty() && sims.front() > 0) shownLot->stopFollowingAndCentreOn(sims.front());
        return;
    }
    case LotUi::DismissNotification: lotUi.dismissNotification(*shownLife()); return;
    default: return;
    }
}

// Puts up the saving window and leaves the work to the second runPendingSave call from now, which
// gives the window a chance to be drawn before saving blocks the thread. `after` gets an empty
// string on success or the reason otherwise. Asking again before the save has run replaces the
// earlier callback and restarts the countdown.
void Game::requestSave(std::function<void(const std::string&)> after) {
    // An earlier window is taken down first and the previous modal value put back; otherwise that
    // window's own number would be stored as the value to return to.
    if (savingWindow >= 0) {
        screen.destroyWindow(savingWindow);
        screen.modal = savingScreenValue;
        savingWindow = -1;
        savingScreenValue = -1;
    }
    savingWindow = screen.loadScript(0xA99D8A11, 0x49065010, 0, 0, -1);
    // If the window cannot be loaded, the save still goes ahead without one.
    if (savingWindow >= 0) {
        screen.setPosition(savingWindow, (uiWidth - screen.width(savingWindow)) / 2,
                           (uiHeight - screen.height(savingWindow)) / 2);
        savingScreenValue = screen.modal;
        screen.bringToFront(savingWindow);
        screen.modal = savingWindow;
    }
    afterSave = std::move(after);
    saveCountdown = 2;
}

void Game::runPendingSave() {
    if (saveCountdown == 0) return;
    // From 2, the first call leaves 1 and returns, and the second reaches 0 and saves.
    if (--saveCountdown > 0) return;
    const std::string result = onLot ? saveLot() : std::string("not on a lot");
    if (savingWindow >= 0) {
        screen.destroyWindow(savingWindow);
        screen.modal = savingScreenValue;
        savingWindow = -1;
        savingScreenValue = -1;
    }
    // Moved out and cleared before the call, so a callback that asks for another save keeps the
    // one it sets.
    auto after = std::move(afterSave);
    afterSave = nullptr;
    if (after) after(result);
}

// Gathers what the simulation alone does not hold, then writes it all in one saveEnteredLot call.
// `save` carries plain pointers to locals and to shownLot's data, so these must stay alive until
// that call returns. Returns an empty string on success, else the reason.
std::string Game::saveLot() {
    if (!onLot || !shownLife() || lotPackage.empty()) return "no lot is being played";
    if (!options->saveFolder || !options->saveFolder->held) return "the save folder is not held by this game";
    ts2::sim::EnteredLotSave save;
    std::optional<ts2::sim::LotCameraView> camera;
    if (orbit.settings) camera = cameraViewToSave(orbit, shownLot->lotPlacement, storeys, shownLot->shownView);
    save.camera = camera ? &*camera : nullptr;
    save.gameInventory = inventory ? &*inventory : nullptr;
    // Effects started while playing live in the effect player, not in the objects' loaded lists.
    if (shownLot->objectEffects) {
        const ts2::scene::ObjectEffects* effects = shownLot->objectEffects.get();
        save.runningEffects = [effects](std::int16_t id) { return runningEffectsOf(*effects, id); };
    }
    // Sims born or made on the lot get their character files from the install's assets, its baby
    // outfits and its outfit catalog.
    const std::shared_ptr<ts2::scene::Assets> shared = assets.get();
    ts2::scene::BabyCatalog babies = ts2::scene::loadBabyCatalog(shared->skinPackages());
    SceneCharacterAssets characterAssets(*shared, &babies, &shared->outfitCatalog());
    save.characterAssets = &characterAssets;
    addLotLifeLooks(*shownLife(), save);
    // The household's picture goes into the neighborhood's family pictures package in the same
    // transaction as the lot.
    if (auto picture = writeFamilyPicture())
        save.extraPackages.push_back({std::move(picture->first), std::move(picture->second), false});
    // The walls and coverings the build tools changed go into the lot's build records; a lot no
    // tool changed keeps them as loaded.
    const BuildTools& tools = shownLot->buildTools;
    if (!tools.walls.steps.empty() || !tools.covering.history.empty()) {
        const ts2::content::Lot* edited = &shownLot->editedLot();
        save.buildData = [edited](ts2::dbpf::PackageImage& image) {
            return ts2::content::putLotBuildData(image, *edited);
        };
    }
    ts2::platform::SaveFileOps ops;
    const auto result = ts2::sim::saveEnteredLot(shownLife()->simulation(), lotPackage, neighborhoodFile,
                                                 *options->saveFolder, std::move(save), ops);
    // Returning here leaves the change flags set, so a failed save does not make the lot look
    // unchanged.
    if (!result.error.empty()) return result.error;
    for (const auto& file : result.newFiles)
        log::write(log::Level::info, fmt::format("new character file {}", file.filename().string()));
    shownLot->lotChanged = shownLot->buyHand.lotChanged = false;
    return {};
}

} // namespace app

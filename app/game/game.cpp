// The game object: its construction, the main loop, the polls of the background jobs and the
// one handler that every input event goes through.

#include "app/game/game.hpp"
#include "app/lot/shown_lot.hpp"

#include "app/camera/input.hpp"
#include "app/lot/route_sources.hpp"
#include "app/start_up.hpp"
#include "app/viewer.hpp"
#include "audio/system.hpp"
#include "content/install_products.hpp"
#include "content/lot.hpp"
#include "content/ui_data.hpp"
#include "content/user_props.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/timing.hpp"
#include "scene/assets.hpp"
#include "ui/fonts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace app {

namespace fs = std::filesystem;
namespace log = ts2::log;
using ts2::platform::EventKind;
using ts2::platform::Key;

float uiScaleFor(int percent, int width, int height) {
    const float fit = std::min(static_cast<float>(height) / 600.0f, static_cast<float>(width) / 800.0f);
    const float wanted = static_cast<float>(percent) / 100.0f;
    const float scale = std::max(1.0f, std::min(fit, wanted));
    if (wanted > scale)
        log::write(log::Level::info, fmt::format("the UI is drawn at {:.0f}% to fit the window", scale * 100.0f));
    return scale;
}

ts2::render::Camera menuCamera() {
    ts2::render::Camera camera;
    camera.eye = {10, -10, 10};
    camera.target = {0, 0, 0};
    camera.verticalFov = 0.7f;
    camera.horizontalFov = 0;
    camera.far = 500;
    return camera;
}

namespace {

const fs::path* heldFolder(const MenuOptions& options) {
    return options.saveFolder && options.saveFolder->held ? &options.saveFolder->folder : nullptr;
}

} // namespace

Game::Game(ts2::content::UiData& ui, ts2::ui::Fonts& fonts, ts2::render::IRenderer& r, const fs::path& install,
           const MenuOptions& o)
    : uiData(ui), renderer(r), installFolder(install), options(&o), windowWidth(o.width), windowHeight(o.height),
      uiScale(uiScaleFor(o.uiScale, o.width, o.height)),
      uiWidth(static_cast<int>(static_cast<float>(o.width) / uiScale)),
      uiHeight(static_cast<int>(static_cast<float>(o.height) / uiScale)), screen(ui, fonts) {
    cursors.emplace(install, ui);
    const fs::path* save = heldFolder(o);
    // Without a save folder held by this game nothing of one is read or written: the game runs
    // on defaults and lists no neighborhoods.
    if (!save) log::write(log::Level::warning, "no save folder is held: no neighborhoods, options or inventory");
    inventory.emplace(save ? *save : fs::path());

    loadMainMenu();
    placeCornerPictures();
    setUpTiles();
    fillTilePage();

    assets =
        std::async(std::launch::async, [install] { return std::make_shared<ts2::scene::Assets>(install); }).share();

    neighborhoodWindow = screen.loadScript(0xA99D8A11, 0x49001021, mainMenuX, mainMenuY, -1);
    screen.setVisible(neighborhoodWindow, false);
    if (const int field = screen.findChild(neighborhoodWindow, 0x2002); field >= 0)
        TextEdit::attach(neighborhoodText, screen, field, 1000, false);

    const auto products = ts2::content::installProducts(install);
    installedProducts = ts2::content::productFlags(products);
    for (const std::uint32_t id : {0x2007u, 0x2008u, 0x2009u, 0x2010u}) {
        int last = -1;
        for (const int child : screen.children(neighborhoodWindow))
            if (screen.id(child) == id && screen.isVisible(child)) last = child;
        packTips.push_back(last >= 0 ? screen.tipText(last) : std::string());
    }

    // Only the lot interface's copies of the options panels are loaded; the neighborhood's take
    // theirs from them. Without a held save folder they load the install's defaults alone.
    neighborhoodUi.attach(screen, uiData, uiWidth, uiHeight);
    const fs::path saveFolder = save ? *save : fs::path();
    // The catalogs read the install's products and the save folder's thumbnails.
    lotUi.installFolder = install;
    lotUi.productFolders = products;
    lotUi.coveringTexture = coveringTextureSource(assets);
    if (save) {
        lotUi.objectThumbnailsPath = saveFolder / "Thumbnails" / "ObjectThumbnails.package";
        lotUi.setBuildThumbnailsPath(saveFolder / "Thumbnails" / "BuildModeThumbnails.package");
    }
    lotUi.gameOptions.load(install, saveFolder);
    lotUi.graphicsOptions.load(ui, install, saveFolder);
    lotUi.audioOptions.load(install, saveFolder);
    neighborhoodUi.gameOptions.syncFrom(lotUi.gameOptions);
    neighborhoodUi.audioOptions.syncFrom(lotUi.audioOptions);
    rotateCameraSims1Mode = gameOptions.boolOption("rotateCameraSims1Mode", false);

    applyStartGraphics();

    startAudio();
    if (audio && o.shot.empty()) audio->startMusic("splash");
    screen.onPress = [this](int window) { clickSound(window); };
    if (audio && !o.playSound.empty()) {
        const double seconds = audio->playToEnd(o.playSound);
        if (seconds > 0)
            log::write(log::Level::info, fmt::format("audio: played {} for {:.2f} s", o.playSound, seconds));
        else log::write(log::Level::info, fmt::format("audio: {} did not play", o.playSound));
    }
}

// The shown lot goes first: its pie menu and dialogs take their windows off the screen.
Game::~Game() {
    shownLot.reset();
    imposterBaker.reset();
    for (auto& job : bakerDisposals) job.wait();
}

bool Game::jobsIdle() const { return !neighborhoodJob.valid() && !lotJob.valid() && !jobPending(simulationJob); }

void Game::rebuildForWater() {
    if (neighborhoodJob.valid() || rebuildJob.valid()) return;
    // A lot job reads the neighborhood record, so no rebuild may replace it meanwhile.
    if (jobPending(lotJob) || lotJob.valid()) return;
    if (!neighborhoodShown) return;
    rebuildFolder = neighborhoodFile;
    rebuildJob = startNeighborhoodBuild(rebuildFolder);
}

LotLife* Game::shownLife() const { return shownLot ? shownLot->lotLife.get() : nullptr; }

bool Game::lotHasChanges() const { return shownLot && shownLot->lotHasChanges(); }

void Game::pollJobs() {
    if (neighborhoodJob.valid() && !jobPending(neighborhoodJob)) {
        const std::string name = "neighborhood " + neighborhoodFile.filename().string();
        if (auto built = takeReady(neighborhoodJob, name.c_str())) showNeighborhood(std::move(*built));
    }
    if (auto built = takeReady(rebuildJob, "neighborhood")) takeRebuiltNeighborhood(std::move(*built));
    if (shownLot)
        if (auto ring = takeReady(shownLot->surroundingsJob, "lot surroundings"))
            shownLot->takeSurroundings(std::move(*ring));
    if (shownLot && onLot) {
        for (auto& slot : shownLot->houseSlots)
            if (auto house = takeReady(slot.houseJob, "neighbor's house"))
                shownLot->takeNeighborHouse(std::move(*house));
        shownLot->buildNeighborHouses();
    }
    if (releasing) {
        releasing->releaseSome(32);
        // A scene whose textures are all released is dropped at once when it is next replaced.
    }
    if (jobPending(lotJob)) {
        // The lot panels are made in the frames while the lot loads.
        lotUi.testingCheats = cheatBoolProp(cheatProps, "testingCheatsEnabled");
        lotUi.open(1);
    }
    // A failure names the file it was about.
    if (lotJob.valid() && !jobPending(lotJob)) {
        const std::string name = "lot " + lotPackage.filename().string();
        if (auto built = takeReady(lotJob, name.c_str())) showLot(*built);
    }
}

void Game::slowFrameCheck(std::uint64_t now) {
    const double ms = static_cast<double>(now - lastFrameAt) / 1e6;
    if (ms > 100 && (lastSlowFrameLog == 0 || now - lastSlowFrameLog > 10'000'000'000ull)) {
        lastSlowFrameLog = now;
        const std::string where = onLot               ? fmt::format("in lot {}", enteredLotId)
                                  : neighborhoodShown ? std::string("in the neighborhood")
                                                      : std::string("in the menu");
        log::write(log::Level::warning, fmt::format("slow frame: {:.0f} ms {}", ms, where));
    }
    if (ts2::timing::enabled() && now - lastTimingReport > 10'000'000'000ull) {
        lastTimingReport = now;
        log::write(log::Level::info, "timings:\n" + ts2::timing::takeReport());
    }
}

ts2::render::Camera Game::currentCamera() const {
    if (freeCamera && (onLot || neighborhoodShown)) return freeCamera->view();
    if (onLot || neighborhoodShown) return orbit.view();
    return menuCamera();
}

void Game::drawInterface(double seconds, bool sceneBelow) {
    uiSprites_.clear();
    screen.draw(seconds, uiSprites_);
    scaleSprites(uiSprites_, uiScale, spriteScratch_);
    uploadChangedPictures();
    renderer.setUiScale(uiScale);
    // The renderer swaps the list with its own, so the buffer comes back for the next frame.
    renderer.setSprites(std::move(spriteScratch_), sceneBelow);
}

void Game::run() {
    startRun();
    while (running) frame();
    endRun();
}

void Game::startRun() {
    runStartOptions();
    if (!options->shot.empty() && !neighborhoodJob.valid()) running = false;
    const std::uint64_t start = ts2::platform::ticksNs();
    runStartedAt = start;
    pacedFrames = 0;
    lastFrameAt = start;
    lastTimingReport = start;
}

void Game::endRun() { inventory->save(options->saveFolder); }

void Game::frame() {
    ts2::timing::Scope scope("frame");
    busyFrame = false;
    ts2::platform::Event event;
    while (ts2::platform::pollEvent(event)) handleEvent(event);
    runPendingSave();
    if (running && ts2::platform::isMinimized() && !gameOptions.boolOption("simInBackground", false)) {
        ts2::platform::waitEvent(100);
        return;
    }
    if (options->damageReport && options->shot.empty()) {
        if (const std::string text = options->damageReport(); !text.empty())
            showMessageBox(1, text, ts2::platform::mouseFocusWindow());
    }
    pollJobs();
    tickCheatConsole();
    const std::uint64_t now = ts2::platform::ticksNs();
    slowFrameCheck(now);
    if (cursors) {
        if (!onLot && !neighborhoodShown) cursors->set(1);
        cursors->setBusy(neighborhoodJob.valid() || lotJob.valid() || jobPending(simulationJob));
        cursors->animate(static_cast<double>(now) / 1e9);
    }
    if (lastTileClick.pending && now - lastTileClick.time > 250'000'000ull) {
        chosenNeighborhood = lastTileClick.index;
        lastTileClick.pending = false;
        showNeighborhoodPreview();
    }
    if (lastLotClick != 0 && now - lastLotClickTime > 250'000'000ull) {
        // A single click on a lot shows its card once no second click came.
        const std::uint32_t clicked = lastLotClick;
        lastLotClick = 0;
        if (neighborhoodShown && !onLot) showLotCard(clicked);
    }
    updateOptionsPanels();
    updateAudio();
    const float dt = std::min(0.1f, static_cast<float>(static_cast<double>(now - lastFrameAt) / 1e9));
    if (onLot) {
        shownLot->updateLot(now);
    } else if (neighborhoodShown && freeCamera) {
        stepFreeCamera(dt);
    } else if (neighborhoodShown) {
        cameraButtons();
        orbit.modalOpen = messageBox.isOpen() || savingWindow >= 0;
        orbit.displayScale = ts2::platform::displayScale();
        orbit.update(dt, windowWidth, windowHeight, [this] {
            // Left alone, the neighborhood camera drifts; never in a run that takes a picture.
            if (neighborhood.drift && options->shot.empty())
                orbit.applyDrift(neighborhood.drift->step(orbit.target, 1.0f / 120));
        });
    }
    if (neighborhoodShown) updateHoodEffects(dt);
    if (neighborhoodShown && !onLot) animatePlumbobs(now);
    if (neighborhoodShown && !onLot) updateImposterBaker();
    if (neighborhoodShown && !onLot && !freeCamera) hoverNeighborhoodLot();
    if (neighborhoodShown) renderer.setClock(static_cast<float>(static_cast<double>(now) / 1e9));
    if (screen.isVisible(neighborhoodWindow)) neighborhoodText.repeat(screen, now / 1'000'000);
    if ((!onLot && !neighborhoodShown) || screen.isVisible(mainMenuWindow)) advanceTileVideos();
    animateMainMenu();
    lastFrameAt = now;
    drawInterface(static_cast<double>(now) / 1e9, onLot || neighborhoodShown);

    ++pacedFrames;
    const bool lotAsked = options->lot > 0 || options->clickX >= 0;
    if (!options->shot.empty() && ((lotAsked && onLot) || (!lotAsked && neighborhoodShown))) {
        if (runScriptedShot()) {
            running = false;
            log::write(log::Level::info,
                       fmt::format("the scripted run took {} frames in {:.1f} s", pacedFrames,
                                   static_cast<double>(ts2::platform::ticksNs() - runStartedAt) / 1e9));
            return;
        }
        // Until its picture the scripted run draws and waits for each frame as a played one does.
    }
    const bool drawn = renderer.drawFrame(currentCamera());
    if (!windowShown) {
        ts2::platform::showWindow();
        windowShown = true;
    }
    if (!drawn) ts2::platform::delay(16);
    else paceFrame(now);
}

unsigned frameWaitMs(std::uint64_t frameStart, std::uint64_t now, double refreshRate) {
    // A frame of the display's rate (60 Hz when unknown), less a little so that a frame that waited
    // for the display isn't held back once more.
    const double period = 1e9 / (refreshRate >= 1 ? refreshRate : 60.0) * 0.9;
    const double spent = static_cast<double>(now - frameStart);
    return spent >= period ? 0u : static_cast<unsigned>((period - spent) / 1e6);
}

void Game::paceFrame(std::uint64_t frameStart) {
    if (frameLimitChoice == 0 || frameLimitChoice == -1) {
        // The display paces the frames, or nothing does; a scripted run has no display to wait
        // for, so its drawn frame waits out the rest of one.
        if (options->shot.empty()) return;
        if (const unsigned wait = frameWaitMs(frameStart, ts2::platform::ticksNs(), refreshRate); wait > 0)
            ts2::platform::delay(wait);
        return;
    }
    if (renderer.refreshRate() != refreshRate) applyFrameLimit();
    if (pacing.presents >= 1) {
        bool shown = true;
        for (int i = 1; i < pacing.presents && shown; ++i) shown = renderer.presentKeptFrame();
        if (shown) {
            frameDeadline = 0;
            return;
        }
        // The kept frame can't be shown again: this frame falls back to the cap.
    }
    if (pacing.cap <= 0) return;
    std::uint64_t now = ts2::platform::ticksNs();
    if (now < frameDeadline) {
        // Sleeps all but the last millisecond and spins the rest, to meet the cap closely.
        if (const std::uint64_t wait = frameDeadline - now; wait > 2'000'000)
            ts2::platform::delay(static_cast<unsigned>(std::min<std::uint64_t>(wait / 1'000'000 - 1, 1000)));
        while ((now = ts2::platform::ticksNs()) < frameDeadline) {}
    }
    frameDeadline = nextFrameDeadline(frameDeadline, now, pacing.cap);
}

void Game::clickInNeighborhood(float x, float y) {
    if (messageBox.isOpen() || screen.isVisible(mainMenuWindow) || !jobsIdle()) return;
    if (!assets.valid() || assets.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    if (std::fabs(x - pressPoint[0]) >= 4 || std::fabs(y - pressPoint[1]) >= 4) return;
    const std::uint32_t lotId = lotUnderPointer(orbit.view(), windowWidth, windowHeight, x, y, neighborhood.lotRects);
    if (lotId == 0) return;
    // Until the neighborhood's panels are built every lot may be entered, and none has a household
    // panel of its own: a double click enters it.
    const std::uint64_t now = ts2::platform::ticksNs();
    if (lastLotClick == lotId && now - lastLotClickTime < 250'000'001ull) {
        lastLotClick = 0;
        enterLot(lotId);
        return;
    }
    lastLotClick = lotId;
    lastLotClickTime = now;
}

} // namespace app

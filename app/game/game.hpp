#pragma once
// The game program's controller: one object per run of the game mode that owns the screen, the
// cameras, the background jobs and their results, the open neighborhood and the entered lot with
// its simulation. It runs the main loop, sends every input event and click to its receiver,
// opens neighborhoods, enters, saves and leaves lots.

#include "app/camera/cursors.hpp"
#include "app/camera/free_camera.hpp"
#include "app/camera/orbit.hpp"
#include "app/game/build_steps.hpp"
#include "app/game/graphics_options.hpp"
#include "app/game/imposter_baker.hpp"
#include "app/game/jobs.hpp"
#include "app/game/neighborhood_built.hpp"
#include "app/game/neighborhood_lighting.hpp"
#include "app/game/neighborhood_ui.hpp"
#include "app/game/parts.hpp"
#include "app/game/show_records.hpp"
#include "app/game/tile_movies.hpp"
#include "app/lot/cheat_console.hpp"
#include "app/lot/effect_rules.hpp"
#include "app/lot/feedback_rules.hpp"
#include "app/lot/load_simulation.hpp"
#include "app/lot/lot_built.hpp"
#include "app/lot/lot_light.hpp"
#include "app/lot/lot_ui.hpp"
#include "app/start_options.hpp"
#include "app/widgets/text_edit.hpp"
#include "content/cameras.hpp"
#include "formats/reia.hpp"
#include "platform/platform_window.hpp"
#include "render/renderer.hpp"
#include "scene/camera_drift.hpp"
#include "scene/effect_models.hpp"
#include "scene/neighborhood_plumbobs.hpp"
#include "scene/neighborhood_stats.hpp"
#include "scene/scene.hpp"
#include "sim/save/lot_save.hpp"
#include "sim/vm/game_inventory.hpp"
#include "ui/screen.hpp"
#include "ui/widgets.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::audio {
class System;
}
namespace ts2::content {
struct Broadcasts;
class UiData;
class Effects;
struct Lot;
} // namespace ts2::content
namespace ts2::ui {
class Fonts;
}
namespace ts2::scene {
struct LotFootprint;
struct LevelView;
struct Instance;
class EffectPlayer;
class PlayingEffect;
} // namespace ts2::scene

namespace app {

struct RouteModelTable;
class ShownLot;

// The scale of the user interface: the larger of 1 and the smaller of the window's fit
// (against 800 x 600) and the chosen percentage; logs when the choice had to shrink.
float uiScaleFor(int percent, int width, int height);

class Game {
    friend class ShownLot;

public:
    using Built = NeighborhoodBuilt;
    using SkirtSource = app::SkirtSource;
    using LotBuilt = app::LotBuilt;

    Game(ts2::content::UiData& uiData, ts2::ui::Fonts& fonts, ts2::render::IRenderer& renderer,
         const std::filesystem::path& installFolder, const MenuOptions& options);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The main loop; returns when the player quits, the window closes or a scripted run is done.
    void run();
    // The loop's parts: before the first frame, one frame, after the last frame.
    void startRun();
    void frame();
    void endRun();

    // Operations of the frame, public so that tests and the scripted runs can drive them.
    void handleEvent(const ts2::platform::Event& event);
    bool handleKey(const ts2::platform::Event& event);
    void windowClicked(int window);
    void mainMenuClicked(int window, std::uint32_t id);
    void openNeighborhoodChosen();
    void showLeaveBox(bool unsaved, bool toNeighborhood);
    void showNeighborhoodPreview();
    void closeMainMenu();
    int showMainMenu();
    void closeMessageBox();
    void enterLot(unsigned lot);
    void leaveLot();
    void lotAction(LotUi::Action action);
    void requestSave(std::function<void(const std::string&)> after);
    void runPendingSave();
    std::string saveLot();
    // The household's picture drawn for a lot save and put into the neighborhood's family pictures
    // package: the package's path and new bytes, which the save writes with the lot. Empty when
    // nothing is to be written; what went wrong, a thrown error too, is logged and never fails the
    // save.
    std::optional<std::pair<std::filesystem::path, std::vector<std::byte>>> writeFamilyPicture();
    // The household's family picture: its Sims laid out on the family picture stage in the lot's
    // scene, drawn, and taken out again; the lot view shows what it showed before.
    std::optional<ts2::tga::Pixels> familyPicture();
    void pollJobs();
    void drawInterface(double seconds, bool sceneBelow);
    void runStartOptions();
    // The world drawn off screen with the screen's sprites over it, written as a PNG file; logs
    // "wrote" and the path, throws "couldn't save the picture", the path and the reason.
    void writePicture(const ts2::render::Camera& camera, const std::filesystem::path& path);
    bool runScriptedShot();
    bool jobsIdle() const;

    template <class T>
    std::optional<T> takeReady(std::future<T>& job, const char* name);
    template <class T>
    static bool jobPending(const std::future<T>& job);
    void rebuildForWater();
    void toggleFreeCamera();
    // Moves a point into the shown lot, `margin` from its edges; empty when the scene has no lot size.
    std::function<void(std::array<float, 3>&)> keepNearLot(float margin) const;
    // The lot camera's ground at a neighborhood point: the probe's height with four corner samples.
    float lotGround(float x, float y, std::array<float, 4>& corners, unsigned& counter);
    // The lot orbit's goal raised to the ground under it as the camera comes closer.
    void lotGoalHeight();
    // The middle and right button camera drags; true when the event was theirs.
    bool cameraDrag(const ts2::platform::Event& event, float x, float y);
    void cancelCameraDrags();
    // The storey and camera keys of a lot and the neighborhood; true when the key was one.
    bool storeyAndCameraKey(ts2::platform::Key key);
    void stepStorey(int steps);

    // The install's TV stations, read once a run as the first lot's stations start.
    std::shared_ptr<const ts2::content::Broadcasts> broadcasts;

    // The shown lot, from showing it to leaving it, and its life: none before its simulation is
    // ready or off a lot.
    std::unique_ptr<ShownLot> shownLot;
    LotLife* shownLife() const;
    // Whether leaving asks to save: the shown lot's changes or its buy hand's.
    bool lotHasChanges() const;

    // Requests and small records.
    std::optional<std::uint64_t> pendingNeighborhood;
    std::uint64_t openNeighborhood = ~std::uint64_t{0};
    std::array<ts2::content::CameraSettings, 3> cameraSlots{};
    bool busyFrame = false;

    // Frame pacing: the frames since the run started, and when it started. A scripted run's drawn
    // frame waits out the rest of a display frame (see app::frameWaitMs).
    std::uint64_t pacedFrames = 0;
    std::uint64_t runStartedAt = 0;
    void paceFrame(std::uint64_t frameStart);
    std::int32_t frameLimitChoice = 0;
    double refreshRate = 0;
    FramePacing pacing;              // of the frame limit choice on the display's rate
    std::uint64_t frameDeadline = 0; // when the next frame held to the cap may be drawn

    // Outside objects and the sound system.
    ts2::content::UiData& uiData;
    ts2::render::IRenderer& renderer;
    std::filesystem::path installFolder;
    const MenuOptions* options;
    std::unique_ptr<ts2::audio::System> audio;

    // Window, user-interface size and display flags.
    int windowWidth = 0, windowHeight = 0;
    float uiScale = 1;
    int uiScalePercent = 100;
    bool poolStylePonds = false, poolStyleSea = false, realisticSky = false;
    std::future<Built> rebuildJob;
    std::filesystem::path rebuildFolder;
    int uiWidth = 0, uiHeight = 0;
    ts2::ui::Screen screen;

    // Main menu and neighborhood list.
    int mainMenuWindow = -1;
    int mainMenuX = 0, mainMenuY = 0;
    int neighborhoodWindow = -1;
    std::uint32_t installedProducts = 0;
    std::vector<std::string> packTips;
    TextEdit neighborhoodText;
    std::vector<NeighborhoodEntry> neighborhoodEntries;
    std::vector<int> tileWindows;
    std::vector<TextEdit> tileEditors;
    std::vector<std::future<MovieFirstFrame>> movieJobs; // one per listed neighborhood
    std::vector<MovieFirstFrame> movieFrames;            // taken from the jobs
    int listWindow = -1;
    std::optional<ts2::ui::FrameAnimation> listAnimation;
    std::uint64_t listAnimationStart = 0;
    int tilePage = 0;
    int tilePageCount = 1;
    std::uint64_t tilePageTime = 0;
    std::uint64_t menuVideo = 0; // when the tiles' videos started
    struct TileVideo {
        std::shared_ptr<const std::vector<std::byte>> bytes; // the movie file, read again for its page
        ts2::movie::ReiaVideo video;                         // over `bytes`
        ts2::tga::Pixels picture;
        std::uint64_t shown = 0;
        int window = -1;
    };
    std::vector<TileVideo> tileVideos;

    // Shared assets and the open neighborhood.
    std::shared_future<std::shared_ptr<ts2::scene::Assets>> assets;
    std::future<Built> neighborhoodJob;
    bool neighborhoodShown = false;
    Built neighborhood;
    Orbit neighborhoodOrbit;

    // Boxes.
    MessageBox messageBox;
    int savingWindow = -1;
    int savingScreenValue = -1;
    std::function<void(const std::string&)> afterSave;
    int saveCountdown = 0;

    // The entered lot.
    std::future<LotBuilt> lotJob;
    ts2::scene::Scene scene;
    bool onLot = false;
    StoreyView storeys;
    std::future<LoadedSimulation> simulationJob;
    std::optional<ts2::sim::GameInventory> inventory;
    std::unique_ptr<ts2::render::IRenderer::PreparedBase> releasing; // a dropped scene, released a little a frame
    std::future<void> lotDisposal;

    // Lot view.
    LotViewOptions lotView;

    // User-interface objects and cameras.
    LotUi lotUi{&screen};
    // The lot interface's copy of the game options, the one loaded from the save folder.
    GameOptionsPanel& gameOptions = lotUi.gameOptions;
    Orbit orbit;
    bool rotateCameraSims1Mode = false;
    std::optional<FreeCamera> freeCamera;
    std::optional<Orbit> orbitBeforeFreeCamera;
    std::optional<std::pair<float, float>> pendingLook;
    std::optional<ts2::content::CameraSettings> neighborhoodCameraSettings;
    std::optional<Cursors> cursors;

    // Names, times and per-run state.
    std::string neighborhoodName;
    std::filesystem::path neighborhoodFile; // the open neighborhood's folder
    std::filesystem::path lotPackage;
    std::uint64_t chosenNeighborhood = 0;
    struct TileClick {
        std::uint64_t index = 0;
        bool pending = false;
        std::uint64_t time = 0;
    } lastTileClick;
    std::uint64_t neighborhoodStart = 0;
    std::uint64_t lotStart = 0;
    std::uint64_t neighborhoodShownAt = 0;
    std::int32_t enteredLotId = 0;
    bool running = true;
    std::uint64_t lastFrameAt = 0;
    std::uint64_t lastSlowFrameLog = 0;
    std::uint64_t lastTimingReport = 0;
    bool windowShown = false;
    float pointerX = 0, pointerY = 0;      // window coordinates
    std::array<float, 2> pressPoint{0, 0}; // window coordinates of the last left press
    std::uint32_t lastLotClick = 0;        // the last single click on a lot in the neighborhood
    std::uint64_t lastLotClickTime = 0;
    std::uint8_t swallowedButtons = 0;
    std::optional<std::array<float, 2>> middleDrag, rightDrag; // where the camera drags began
    int middleDragWindow = -1, rightDragWindow = -1;
    bool scriptStarted = false;
    bool startLotEntered = false;
    std::uint64_t scriptRunStart = 0;

    // Window fit, lot cameras, feedback and TV stations.
    void fitUiToWindow(bool force);
    void toggleLotDayNight();
    // Makes the sound system once, unless the start options turn sound off.
    void startAudio();
    // A window's click sound, through the screen's click-sound callback.
    void clickSound(int window);
    void applyAudioOptions();
    // Once a frame: the listener, pause, speed and object places of the lot's sounds, then the
    // sound system's own step.
    void updateAudio();
    // Waits until the sound system's sounds are loaded, at most 30 s.
    void waitForSounds();
    void speedSound(LotUi::Action action, bool pausedBefore);
    void showTip(const std::string& text, const std::array<float, 3>& point);
    void clearTip();
    // The tip times out after 3 s and goes with the free camera or when its point leaves the
    // window; else it stays over its point.
    void placeTip(std::uint64_t now);
    // Looks a camera up by name; the install's camera files by default.
    std::function<std::optional<ts2::content::CameraSettings>(std::string_view)> cameraByName;
    std::array<float, 3> tipAnchor{};
    std::optional<std::uint64_t> tipStart;
    // Enters the lot under the `--click` point; with a picture asked, no lot there is an error.
    void scriptedLotClick();
    // A click at a window point through the screen, as the player's; the scripted clicks whose
    // time of the run has come.
    void scriptedUiClick(float x, float y);
    void replayTimedClicks(double elapsed);
    std::size_t nextTimedClick = 0;

    // Clicks on the neighborhood view's panels, and its day and night.
    void neighborhoodClicked(int window);
    void toggleDayNight();
    // The world point of a bone of a posed Sim (see app::bonePosition).
    std::optional<std::array<float, 3>> bonePosition(std::uint32_t objectId, const std::string& bone) const;
    // The screen's changed pictures, uploaded a few a frame (see app::choosePictureUploads).
    void uploadChangedPictures();
    std::set<int> pendingPictures;
    std::vector<int> chosenPictures;
    std::vector<ts2::scene::Image> pictureImages;
    std::vector<ts2::render::PictureEntry> pictureEntries;
    NeighborhoodUi neighborhoodUi;
    NeighborhoodLighting neighborhoodLighting;
    // The message box's picture frame around a picture; none (warned once) without the frame's
    // three pictures.
    std::optional<ts2::tga::Pixels> framePicture(const ts2::tga::Pixels& picture);
    // After the water switches were set again: the shown neighborhood is built again when it was
    // built with other switches.
    void refreshSkirtSource();

    // The game's effects: the lot's player with its "lotfx" and its objects' effects, started with
    // lot life and stopped on leaving the lot; the neighborhood's player over its effect places.
    void startHoodEffects();
    void updateHoodEffects(float dt);
    void updateHoodEffectState();
    void applyEffectsQuality();
    std::unique_ptr<ts2::content::Effects> installEffects;
    std::unique_ptr<ts2::scene::EffectPlayer> hoodEffects;
    // The neighborhood's effect models shown, hidden and placed as its player says.
    void placeHoodEffectModels();
    // The textures that effects show: a money amount's text, a headline's pictures and the picture
    // named by a command; each becomes a material of the lot scene once. The headline answers its
    // material name (empty without a record); the command's answer tells whether its name has or
    // will have a material.
    // The material of a name that effects draw with, in the lot's and the neighborhood's scene.
    std::int32_t hoodEffectMaterial(const std::string& name, bool& added);
    // The frame's particle sprites of a player, seen by the camera, handed to the renderer; the
    // scene's new materials go to the renderer first.
    void handOverParticles(ts2::scene::EffectPlayer& player, const ts2::render::Camera& camera, bool lot);
    EffectMaterials hoodEffectMaterials;
    std::vector<ts2::scene::ParticleVertex> particleVertices;
    std::vector<ts2::scene::SpriteBatch> spriteBatches;
    std::vector<ts2::render::ParticleBatch> particleBatches;
    std::vector<ts2::scene::EffectModels::Placed> placedEffectModels;
    std::vector<std::uint8_t> hoodShownInstances;
    std::optional<ts2::scene::EffectTerrain> hoodEffectTerrain;

    // The simulation's sound events: connected when lot life starts; an object whose data word 98
    // has bit 0x2 set makes no sound of its own events.
    // Where an object sounds: a Sim at its "root_rot" bone, another object at its lot place on its
    // storey's floor; none for an unplaced one.
    // The camera buttons' sounds of this frame: zoom in held, zoom out held, turning.
    void cameraButtonSounds(bool zoomIn, bool zoomOut, bool turning);
    // The held camera button of the shown interface (the lot's on a lot) turns or zooms the orbit
    // camera with its sounds; called before the camera's step of each frame.
    void cameraButtons();
    CameraButtonSounds cameraSounds;

    // The entered lot's surroundings and light, and the graphics choices applied at start.
    // Takes the lot job's light, skirt and counts into the game as the lot is shown.
    // Starts the job "lot surroundings" for the shown lot with a ring of `size` tiles.
    // The ring the lot view options ask for: their skirt size when they carry one, else the source's.
    // Takes the game options' lot view choices into the game and shows the ring they ask for.
    void applyLotViewOptions();
    // The graphics options' quality groups, on the effect players, the renderer and the lot light.
    void applyGraphicsDetail();
    std::array<std::uint8_t, 2> lotLightSwitches{1, 1}; // height-map shadows, portal lighting, as last given
    // The display choices of the graphics copy whose display changed (the lot's first): window
    // mode and size, water and sky, UI scale, frame limit and the renderer's display settings.
    void applyGraphicsOptions();
    void applyDisplayChoices(const GraphicsOptions& choices);
    // Every frame: the graphics copies ticked (lot first), a changed copy copied into the other and
    // applied; the audio copies given the time; the lot's options area shown in its mode.
    void updateOptionsPanels();
    // The pointer given to the options panels of the interface in use (the lists' scroll bars,
    // the audio sliders); true when a panel took the event.
    bool optionsPointer(const ts2::platform::Event& event);
    // A changed audio copy copied into the other and applied.
    void takeAudioChange();
    // The frame-limit choice with the display's refresh rate, on the frame pacing.
    void applyFrameLimit();
    // Steps 13 to 19 of construction: the graphics choices on the panels, switches and renderer.
    void applyStartGraphics();
    // Where a lot's tip goes on the screen (its centre 2 below its top), in UI units; none for a lot
    // not in the list or behind the camera.
    std::optional<std::array<int, 2>> lotScreenPoint(std::uint32_t lot) const;
    // The camera looks at the object's "root_trans" and follows nothing; false without that bone.
    // The Sim's "root_trans" each frame, nothing once it is gone.
    // Follows the Sim, or stops following when it is the one followed.
    // Following stops, and the camera is centred on the object when its model has the bone for it.
    // Input: the modal tests, the buttons held, and the receivers before the pointer dispatch.
    bool mainMenuOverGame() const;
    bool menuOrBoxOpen() const;
    bool dialogOpen() const;
    std::uint8_t heldButtons = 0; // buttons 0 to 2 that are down
    // A window coordinate in UI units, clamped and truncated.
    int uiCoordinate(float v) const;
    // A text field of the game's own windows; true when it took the event. The card's field also
    // answers Return and Escape with the card's buttons; any other field ends its input on a
    // press it does not take.
    bool textFieldEvent(TextEdit& field, const ts2::platform::Event& event, bool card);
    // The name fields of the main menu's tiles; true when one took the event.
    bool tileFieldsEvent(const ts2::platform::Event& event);
    // The keys with the Sims 1 camera's turn keys traded.
    bool handleKey(const ts2::platform::Event& event, ts2::platform::Key turned);
    // Pointer motion and buttons: the screen's windows, the camera drags and the clicks.
    void handlePointer(const ts2::platform::Event& event);

    // What the scripted run has done, each once a run.
    struct ScriptMarks {
        bool neighborhoodClicks = false, lotClicks = false, hover = false, groundClick = false, choice = false,
             save = false;
    } scriptMarks;
    std::string saveFailure; // why the scripted save failed; empty when it didn't
    std::size_t nextMouseEvent = 0;
    bool scriptButtonHeld = false;
    // A hover at a window point, a second before `seconds`, through the screen.
    void scriptedHover(float x, float y, double seconds);
    // The `--mouse-at` events whose time of the run has come, through the game's input handling.
    void replayMouseEvents(double elapsed);
    // The `--key-at` and `--text-at` events whose time has come, through the game's input handling.
    std::size_t nextKeyEvent = 0, nextTextEvent = 0;
    void replayKeysAndTexts(double elapsed);
    // The `--build-steps` file's steps, read at the start, run one a frame once the lot lives;
    // each logs what it cost and the funds after, a frame later, once the tools have acted.
    std::vector<BuildStep> buildSteps;
    std::size_t nextBuildStep = 0;
    int buildStepWait = 0;
    struct BuildStepRun {
        std::size_t index = 0;
        std::int64_t fundsBefore = 0;
        std::optional<std::array<float, 2>> at; // the window point it acted at
        std::optional<std::uint64_t> tipBefore; // when the tip shown as it began was shown
    };
    std::optional<BuildStepRun> buildStepLog;
    // The modifiers the last step other than a wait holds down.
    bool buildStepShift = false, buildStepCtrl = false;
    // True once every step ran and was logged.
    bool runBuildSteps();
    std::optional<std::array<float, 2>> runBuildStep(const BuildStep& step);
    // A click on the lot at a window point: an object's pie menu entry for the selected Sim, or the
    // ground for the selected Sim to go to.
    void scriptedGroundClick(int x, int y, int entry);
    // Showing a lot and opening a neighborhood (game8): the build tools' per-lot state, emptied
    // for each shown lot, with the hand's undo of their build steps; the lot view's records by
    // key; the lot camera's constraint; the cheat properties; the numbers of the current and the
    // previous neighborhood; the lot card and the household box of a lot in the neighborhood.
    std::map<std::uint32_t, LotViewRecord> lotViewRecords;
    CheatProps cheatProps;
    // The cheat console: Ctrl+Shift+C on a lot opens and closes it; while open it takes the keys,
    // the typed text and the presses over it, and is ticked every frame.
    CheatConsole cheatConsole;
    bool cheatConsoleEvent(const ts2::platform::Event& event);
    void tickCheatConsole();
    NeighborhoodNumbers neighborhoodNumbers;
    // Forgets the tools' walls and builders, empties their per-lot state and gives the buy hand
    // their undo of a build step.
    // The lot view's record of the shown lot, made afresh: where the lot's instances begin, the
    // ground instances and the heights of the scene's terrain grid; none without a skirt source.
    // The lot camera kept near the lot by its settings' "constraintwidth"; a start view's goal is
    // held to it at once.
    // The message box of a lot where a household lives.
    void showHouseholdLotBox();
    // The neighborhood's lot panel at the lot's place on the screen; nothing while the main menu
    // or a message box is up or when the lot has no place on the screen.
    void showLotCard(std::uint32_t lot);
    // The neighborhood's panels opened for the shown neighborhood and its lots.
    void openNeighborhoodPanels();
    // The start options' way onto a lot, once a run, as the neighborhood is shown: `--lot`, else
    // `--click`, else `--card`.
    void scriptedEntry();
    // `--card`: the lot under the point gets its household box (no bin open) or its card.
    void scriptedLotCard();
    // The start option `--bin` on the shown neighborhood's panels.
    void runBinOption();
    bool mouseMoved = false;
    // Shift at the last press, and on a lot at the last motion too: it decides what the pie menu offers.
    bool shiftAtPress = false;
    // The neighborhood's hover: the lot under the mouse (or the `--hover` point) gets its tip over
    // its middle and the lot cursor; nothing while the main menu or a message box is up.
    void hoverNeighborhoodLot();

    // Lot life's start, the neighborhood's day and night, and the plumbobs: the simulation gets
    // the options word, texts, model test, game-wide inventory and object-gone sound stop; the lot
    // interface's household window is enabled only for a lot whose world names a household.
    // The neighborhood terrain shaded again for a lighting state: its light map and light level,
    // on the terrain and in the renderer; nothing without a terrain grid larger than 1 x 1.
    void shadeNeighborhoodTerrain(const ts2::scene::TerrainLight& state);
    // The neighborhood's plumbobs turned to the orbit's view for the time since the neighborhood
    // was shown (nanosecond clock), their placements handed to the renderer.
    void animatePlumbobs(std::uint64_t now);
    PlumbobPlacements plumbobChanges;

    // High lot imposters: a baker for the shown lots not at the wanted quality, stepped every
    // frame in the neighborhood (3 ms) and its lots merged into the shown terrain; an idle or
    // replaced baker is destroyed by a disposal job. The cache folder of a neighborhood folder.
    std::filesystem::path imposterFolder(const std::filesystem::path& folder, bool realisticWater) const;
    void startImposterBaker(bool high);
    void updateImposterBaker();
    void freeImposterBaker();
    std::unique_ptr<ImposterBaker> imposterBaker;
    bool highImposters = false;
    std::vector<std::future<void>> bakerDisposals;

private:
    void loadMainMenu();
    void setUpTiles();
    std::uint64_t fillTilePage();
    void fitMainMenuBackdrop();
    void startListAnimation();
    void animateMainMenu();
    void placeCornerPictures();
    void advanceTileVideos();
    std::future<Built> startNeighborhoodBuild(const std::filesystem::path& folder);
    void showNeighborhood(Built built);
    void takeRebuiltNeighborhood(Built built);
    void showLot(LotBuilt& built);
    void startLotLife();
    void leaveAnswer(bool confirmed, bool toNeighborhood);
    void slowFrameCheck(std::uint64_t now);
    void freeLook();
    void clickInNeighborhood(float x, float y);
    float hoodGround(float x, float y) const;
    void stepFreeCamera(float seconds);
    ts2::render::Camera currentCamera() const;
    std::vector<ts2::render::Sprite> spriteScratch_;
    std::vector<ts2::ui::Sprite> uiSprites_;
};

template <class T>
std::optional<T> Game::takeReady(std::future<T>& job, const char* name) {
    return app::takeReady(job, name, !options->shot.empty());
}

template <class T>
bool Game::jobPending(const std::future<T>& job) {
    return app::jobPending(job);
}

// Where a neighborhood lot's tip stands, in UI units: the middle of its area 2 below its top,
// projected to the window and divided by the UI scale; none off the window.
std::optional<std::array<int, 2>> lotTipPoint(const ts2::render::Camera& camera, int width, int height,
                                              const ts2::scene::NeighborhoodLotRect& lot, float uiScale);

// How long a frame begun at `frameStart` still waits at `now` to last nine tenths of a frame at
// the display's refresh rate (60 Hz when not known), in whole milliseconds.
unsigned frameWaitMs(std::uint64_t frameStart, std::uint64_t now, double refreshRate);

// The menu camera: eye (10, -10, 10) looking at the origin.
ts2::render::Camera menuCamera();

} // namespace app

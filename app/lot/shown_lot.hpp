#pragma once
// The lot the game shows: made when a lot is shown and dropped when it is left, it holds what
// only a shown lot has - the frame's hover and tool state, the hand's feedback, the pie menu,
// the behaviour code's dialogs and messages, the household's portraits and the TV stations - and
// runs the lot's frame and its pointer. What it shares with the rest of the game (the screen, the
// renderer, the cameras, the lot's scene and life, the options) it reaches through its game.

#include "app/camera/free_camera.hpp"
#include "app/camera/orbit.hpp"
#include "app/game/camera_view.hpp"
#include "app/game/parts.hpp"
#include "app/lot/build_tools.hpp"
#include "app/lot/buy_hand.hpp"
#include "app/lot/effect_rules.hpp"
#include "app/lot/lot_built.hpp"
#include "app/lot/lot_dialogs.hpp"
#include "app/lot/lot_frame.hpp"
#include "app/lot/pie_menu.hpp"
#include "app/lot/pointing_rules.hpp"
#include "app/lot/wall_tool.hpp"
#include "render/renderer.hpp"
#include "scene/distance_fade.hpp"
#include "scene/lot_skirt.hpp"
#include "scene/object_effects.hpp"
#include "scene/painted_terrain.hpp"
#include "scene/picking.hpp"
#include "scene/rig.hpp"
#include "scene/transform.hpp"
#include "sim/vm/vm_types.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ts2::platform {
struct Event;
}
namespace ts2::content {
struct Lot;
}
namespace ts2::tga {
struct Pixels;
}
namespace ts2::scene {
class AnimationCache;
class Assets;
struct FenceEntry;
class SceneBuilder;
} // namespace ts2::scene
namespace ts2::sim {
struct EffectCommand;
}
namespace ts2::swaf {
struct Want;
}

namespace app {

class Game;
struct RouteModelTable;
class LotDaylight;
class LotLife;
class TvStations;

class ShownLot {
public:
    explicit ShownLot(Game& game);
    ~ShownLot();
    ShownLot(const ShownLot&) = delete;
    ShownLot& operator=(const ShownLot&) = delete;

    Game& game;

    // The lot as read, its route models, the pose of its Sims and objects, and which of the
    // scene's instances the storey and walls views show.
    std::shared_ptr<const ts2::content::Lot> lot;
    std::shared_ptr<const RouteModelTable> routeModels;
    ts2::scene::ScenePose pose;
    std::vector<std::uint8_t> shownInstances;

    // The live lot, once its simulation is ready.
    std::unique_ptr<LotLife> lotLife;
    // The shown lot's images by name, its daylight, when it was shown, the shading clock of its
    // animated materials, its picking bounds and the Sim the camera follows.
    std::map<std::string, std::uint64_t> lotImages;
    std::unique_ptr<LotDaylight> lotDaylight;
    std::uint64_t lotShownAt = 0;
    double shadingClock = 0;
    ts2::scene::Picker picker;
    std::int16_t followedSim = 0;

    // The lot's changes since it was shown or saved; leaving asks to save when it or the buy hand
    // has some.
    bool lotChanged = false;
    bool lotHasChanges() const { return lotChanged || buyHand.lotChanged; }

    // The buy hand and the build tools' per-lot state, emptied for each shown lot, with the hand's
    // undo of their build steps; whether the simulation was paused before live mode and before
    // the pausing tab.
    BuyHand buyHand;
    BuildTools buildTools;
    std::optional<bool> pausedBeforeLiveMode;
    std::optional<bool> pausedBeforePausingTab;
    // Forgets the tools' walls and builders, empties their per-lot state and gives the buy hand
    // their undo of a build step.
    void resetBuildTools();
    // The height of a fence's model, at most 16, measured once per fence id.
    float fenceHeight(std::uint32_t id, const ts2::scene::FenceEntry& entry);
    std::unique_ptr<ts2::scene::SceneBuilder> fenceBuilder; // over the shared assets, made on first use
    std::map<std::uint32_t, float> fenceHeights;

    // The lot's cameras: one saved camera of each kind, the kind shown and the kind buy and build
    // mode ask for, the lot's camera settings, where the lot stands in the neighborhood, the view
    // the lot was saved with and the ground probe under the camera.
    struct CameraRecord {
        std::optional<ts2::content::CameraSettings> settings;
        float distance = 0, distanceTarget = 0;
        float nearest = 0, farthest = 0;
        float minFar = 0, tiltTarget = 0;
        float pivotHeight = 0;
        bool saved = false;
    };
    std::array<CameraRecord, 3> cameraRecords{};
    int cameraKind = 0;
    int wantedCameraKind = 0;
    std::optional<ts2::content::CameraSettings> lotCameraSettings;
    ts2::scene::Transform lotPlacement;
    std::optional<ShownView> shownView;
    FloorProbe floorProbe;
    void cameraButton(int kind);
    void switchCamera(int kind);
    // The lot camera kept near the lot by its settings' "constraintwidth"; a start view's goal is
    // held to it at once.
    void constrainLotCamera(bool startView);
    // The camera looks at the object's "root_trans" and follows nothing; false without that bone.
    bool centreOn(std::int32_t objectId);
    // The Sim's "root_trans" each frame, nothing once it is gone.
    std::function<std::optional<std::array<float, 3>>()> trackSim(std::int16_t sim);
    // Follows the Sim, or stops following when it is the one followed.
    void followSim(std::int16_t sim);
    // Following stops, and the camera is centred on the object when its model has the bone for it.
    void stopFollowingAndCentreOn(std::int32_t objectId);

    // The lot's surroundings and light: the skirt's source (none without a footprint on a
    // terrain), the tiles the shown skirt was built with, the lot's light and environment, the
    // counts of neighborhood and surrounding instances and images before the lot's own, and the
    // lot's texture names.
    std::shared_ptr<const SkirtSource> skirtSource;
    std::uint32_t skirtSize = 0;
    std::shared_ptr<const LotLightBase> lotLight;
    std::string lotEnvironment;
    std::uint64_t neighborhoodInstances = 0, surroundInstances = 0, surroundImages = 0;
    std::vector<std::string> lotTextureNames;
    // Takes the lot job's light, skirt and counts as the lot is shown.
    void takeLotSurroundings(LotBuilt& built);
    // Shows a ring of `size` tiles round the lot: at once when it is built, else by starting the
    // job "lot surroundings" (one at a time) that builds it.
    void showMargin(std::int32_t size);
    std::uint32_t shownMarginKey = 0; // 2 x tiles of the shown ring, plus 1 with the pool-style sea
    // One ring of surroundings appended to the lot view scene: where its block of instances lies,
    // how many of them are the neighborhood's own (the rest are the skirt's), and the lot
    // imposters and second water flag the painted terrain holds while it is shown.
    // A ground instance's mesh box in the lot's own coordinates, and whether it may fade.
    struct InstanceFade {
        std::optional<ts2::scene::Bounds> box;
        bool candidate = false;
    };
    // The fades of its ground instances and the boxes of its lots' imposters, made on the first
    // frame that shows it.
    struct BuiltMargin {
        std::uint64_t firstInstance = 0;
        std::uint64_t instanceCount = 0;
        std::uint64_t groundInstanceCount = 0;
        std::vector<ts2::scene::ImposterPlacement> imposters;
        bool secondWaterFlag = false;
        std::vector<InstanceFade> fades;
        std::optional<std::map<std::uint32_t, ts2::scene::Bounds>> lotBoxes;
    };
    // What one job "lot surroundings" built: the ring's key and its neighborhood and skirt instances.
    struct SurroundingsBuilt {
        std::uint32_t key = 0;
        ts2::scene::Scene scene;
        std::uint64_t groundInstanceCount = 0;
    };
    std::map<std::uint32_t, BuiltMargin> builtMargins;
    std::future<SurroundingsBuilt> surroundingsJob;
    // Appends a finished ring to the lot view and shows the ring then wanted; a ring that comes
    // too late (its key built meanwhile, or no source) changes nothing.
    void takeSurroundings(SurroundingsBuilt built);
    // Hides the instances of every ring but the shown one, and the shown ring's neighborhood
    // instances while the options leave them out; the real houses while they are off, their grids,
    // and the shown ring's imposters of lots shown as real houses.
    void hideOtherMargins(std::vector<std::uint8_t>& shown) const;
    // What the lot view draws: the storey view's instances less what the rings and houses hide.
    std::vector<std::uint8_t> instanceVisibility() const;
    // Fades the shown ring's props and trees and the lots' imposters that stand between the eye
    // (in the lot's own coordinates) and the lot, by the options' fade distance.
    void fadeInstances(const std::array<float, 3>& eye);
    // Gives every faded imposter its full look back.
    void clearImposterFades();
    std::map<std::uint32_t, float> imposterFades; // as last given to the renderer
    // The ring the lot view options ask for: their skirt size when they carry one, else the source's.
    std::uint32_t wantedMargin() const;

    // Neighbors as real houses: with the options' real houses on, the lots whose imposters lie in
    // the shown ring are built whole, two at a time on the house jobs (nearest first, at most 32),
    // and appended to the lot view; the renderer leaves their imposters out.
    struct RealHouse {
        std::uint32_t lotId = 0;
        std::uint64_t firstInstance = 0, instanceCount = 0;
        ts2::scene::LotFootprint footprint;
        std::string lightName; // the lighting environment it was lit with
        // (image of the house's scene, image of the lot view) for each light map it brought
        std::vector<std::pair<std::uint64_t, std::uint64_t>> lightMapImages;
        std::array<float, 4> area{0, 0, 0, 0}; // x0, x1, y0, y1 in the neighborhood
        ts2::scene::Bounds box;                // in the entered lot's own coordinates
        float fade = 1.0f;                     // as last given to its instances
    };
    // What one house job built.
    struct NeighborBuilt {
        std::uint32_t lotId = 0;
        ts2::scene::Scene scene;
        std::vector<std::string> imageNames;
        std::vector<int> sharedImages; // the lot view's image of the same name as the job ran, or -1
        std::unique_ptr<ts2::render::IRenderer::AdditionBase> prepared;
        std::shared_ptr<ts2::scene::Assets> assets;
        std::uint64_t slot = 0;
        bool failed = false;
        std::string lightName;
        bool relight = false;
    };
    // A house job's place: its job, the lot it builds or built last, the assets its jobs reuse (a
    // job opens its own when the slot has none) and the job that opens them as the lot is shown.
    struct NeighborHouseSlot {
        std::future<NeighborBuilt> houseJob;
        std::int64_t lotId = -1;
        std::shared_ptr<ts2::scene::Assets> assets;
        std::future<std::shared_ptr<ts2::scene::Assets>> assetsJob;
    };
    std::vector<RealHouse> realHouses;                   // in the order taken
    std::vector<ts2::scene::LotFootprint> housesToBuild; // farthest first, nearest last
    std::vector<std::array<float, 4>> realHouseAreas;
    std::array<NeighborHouseSlot, 2> houseSlots;
    // The neighborhood's ground heights that the house jobs set the houses on, copied once.
    std::shared_ptr<const ts2::scene::PaintedTerrain> houseGround;
    // Tells the renderer, then plans the houses to build; when the lot is shown and the options change.
    void refreshRealHouses();
    void publishRealHouses();
    void planNeighborHouses();
    // Starts each free slot's next house job; every frame, after the finished ones were taken.
    void buildNeighborHouses();
    void buildNextNeighborHouse(std::uint64_t slot);
    // The ground a neighbor leaves to others: the entered lot's, and that of overlapping lots of
    // smaller ids; rectangles x0, y0, x1, y1.
    std::vector<std::array<float, 4>> coveringLots(const ts2::scene::LotFootprint& lot) const;
    // Takes a finished house into the lot view, or its new light maps into a shown house.
    void takeNeighborHouse(NeighborBuilt&& built);
    void relightNeighborHouse(NeighborBuilt&& built);
    // Fades the real houses between the eye (in the lot's own coordinates) and the lot.
    void fadeRealHouses(const std::array<float, 3>& eye);
    // Waits for the house jobs still held and gives the renderer no hidden imposters and no house areas.
    void dropRealHouses();
    // The lot view's record of the shown lot, made afresh: where the lot's instances begin, the
    // ground instances and the heights of the scene's terrain grid; none without a skirt source.
    void keepLotView(const LotBuilt& built);
    std::uint32_t shownLotViewKey = 0;

    // Lot life's start: the simulation gets the options word, texts, model test, game-wide
    // inventory and object-gone sound stop; the lot interface's household window is enabled only
    // for a lot whose world names a household.
    void connectLotSimulation();
    void showHouseholdWindow();

    // The lot's effects: its player with its "lotfx" and its objects' effects, started with lot
    // life and stopped on leaving the lot.
    void startLotEffects();
    void startLotfx();
    void updateLotEffects(float dt);
    void updateLotEffectState();
    void stopLotEffects();
    ts2::scene::ObjectEffects::WhereFunction effectPlaces();
    void runEffectCommand(const ts2::sim::EffectCommand& command);
    // The simulation time of the lot in seconds, the running tick's fraction included.
    double lotEffectSeconds() const;
    std::unique_ptr<ts2::scene::EffectPlayer> lotEffects;
    std::unique_ptr<ts2::scene::ObjectEffects> objectEffects;
    std::shared_ptr<ts2::scene::PlayingEffect> lotfx;
    double lastEffectTime = 0;
    // The textures that effects show: a money amount's text, a headline's pictures and the picture
    // named by a command; each becomes a material of the lot scene once. The headline answers its
    // material name (empty without a record); the command's answer tells whether its name has or
    // will have a material.
    std::string moneyHeadlineTexture(std::int64_t amount);
    std::string headlinePictureTexture(const ts2::swaf::Want& headline);
    bool headlineMaterial(const ts2::sim::EffectCommand& command);
    // The material of a name that effects draw with in the lot's scene.
    std::int32_t lotEffectMaterial(const std::string& name, bool& added);
    EffectMaterials lotEffectMaterials;

    // The simulation's sound events: connected when lot life starts; an object whose data word 98
    // has bit 0x2 set makes no sound of its own events.
    void connectSoundEvents();
    void simSoundEvent(std::int16_t objectId, const std::string& name);
    void playSoundEvent(const ts2::sim::SoundEvent& event, bool ownContext);
    // Where an object sounds: a Sim at its "root_rot" bone, another object at its lot place on its
    // storey's floor; none for an unplaced one.
    std::optional<std::array<float, 3>> soundPosition(std::int16_t id) const;

    std::unique_ptr<TvStations> tvStations;
    std::int64_t tvPreviousMs = 0;
    void startTvStations();
    void stepTvStations();

    // The behaviour code's messages: opened, answered by a button or by time, and closed.
    void updateSimDialog();
    void answerSimDialog(std::uint8_t button);
    bool simDialogClicked(int window);
    void closeSimDialog(bool restore);
    int simDialogWindow = -1;
    std::optional<std::pair<std::int16_t, std::string>> simDialogShown;
    std::optional<std::uint64_t> simDialogAnswerAt;
    PauseRecord simDialogPause;
    // The object error box: the oldest report of a failed behaviour, answered Cancel, Reset or Delete.
    void showObjectError();
    void closeObjectError();
    int objectErrorWindow = -1;
    PauseRecord objectErrorPause;

    // The behaviour code's other dialogs on a lot, driven every lot frame before its messages: each
    // opens for its queue's shown request and holds the simulation paused while open, or answers
    // at once with its fallback when its script is missing. Leaving the lot closes them all.
    void updateBabyNames();
    void updatePhoneBook();
    void updateObjectTypePicker();
    void updateChangeAppearance();
    void closeLotDialogs();
    // Whether any dialog or box of the lot is open.
    bool lotDialogOpen() const;
    void openLotDialog(PauseRecord& record);
    template <class Dialog>
    void closeLotDialog(Dialog& dialog, PauseRecord& record);
    // The pointer on the lot's dialogs, in UI units: each takes its presses, moves and releases
    // before the screen and answers its request when it is finished; true when a dialog is open.
    bool lotDialogPointer(const ts2::platform::Event& event, int ux, int uy, bool leftHeld);
    // The keys and typed text of the baby names dialog, the keys of the open pie menu and the
    // wheel over the lists of the phone book and the type picker; true when one took the event.
    bool lotKeyEvent(const ts2::platform::Event& event);
    // The phone book's portraits, one shared picture per Sim once the interface has one.
    std::map<std::int16_t, std::shared_ptr<const ts2::tga::Pixels>> phonePortraits;
    std::shared_ptr<const ts2::tga::Pixels> phonePortrait(std::int16_t sim);
    std::int16_t appearanceSim = 0; // the Sim the Change Appearance dialog is open for
    // The finished Change Appearance dialog: an accepted change for the Sim of the shown request
    // goes on that Sim (hair, then the face when the makeup changed) and its portrait is drawn
    // again; the request learns the answer and the dialog closes.
    void answerChangeAppearance(bool accepted);
    BabyNamesDialog babyNamesDialog;
    PhoneBookDialog phoneBookDialog;
    ObjectTypePicker objectTypePicker;
    ChangeAppearanceDialog changeAppearanceDialog;
    PauseRecord babyNamesPause, phoneBookPause, objectTypePause, appearancePause;
    std::optional<std::uint64_t> simDialogWaitStart; // a message waiting for its subject's picture

    // The hand's feedback: the sounds and cost of a click, a sale and a history step; a refusal
    // plays "ui_error" and shows its reason over its place. The hand-changed flag is read by the
    // lot frame; the click point is where costs show.
    void handClicked(const HandResult& result);
    void sellHeld();
    void sellObject(std::int16_t objectId);
    void undoRedo(bool redo);
    void refusedHand(const HandRefusal& refusal);
    void soldFeedback(std::int64_t refund);
    void playUi(const char* name);

    CostIndicator costIndicator;
    bool handChanged = false;
    std::array<int, 2> handClickPoint{};

    // Live mode's hover: the object under the mouse that offers the selected Sim an action, the
    // cursor for what lies there and the name label of a Sim.
    void hoverLot(std::uint64_t now);

    std::int16_t actionableObject = 0;
    bool actionableIsSim = false;
    std::array<float, 3> hoverPoint{};

    // Per-frame lot update: the frame itself, the build and buy tools with the hand, the name
    // label, the household portraits and the storey of the followed Sim.
    void updateLot(std::uint64_t now);
    // The frame's changes of the lot handed to the renderer.
    void pushLotChanges();
    // The ray through a window point of the current camera.
    std::optional<Ray> rayThrough(float x, float y) const;
    // The cursor of the current tool kind: 57, 56 and 60 for kinds 1 to 3, else 1.
    int toolCursor() const;
    // Makes a tool kind current: nothing without lot life or while a moved object is held; what
    // else the hand holds is put back.
    void chooseTool(int kind);
    // On leaving buy or build mode: a moved object is put down where it stands, unless the mode
    // goes to options, it doesn't fit there or it is new (then it is put back); live mode clears
    // the hand's history.
    void settleHand(bool buyOrBuild, bool optionsMode);
    // The shown storey follows the Sim up, and down only where its room asks for it.
    void followSimStorey(const ts2::sim::SimObject& sim);
    // Window pixels in UI units, clamped to +-1000000 and truncated.
    std::array<int, 2> toUiPoint(float x, float y) const;
    // The build tools' frame steps and their hover records.
    // [walls: wall tool members]
    // The wall tool's frame, its button (down, or up while a drag is under way) and its keys
    // (true when the tool used the key).
    void updateWallTool(const std::vector<std::uint8_t>& shown, const std::optional<Ray>& ray);
    void wallButton(bool down);
    bool wallToolKey(int key);
    void leaveWallTool();
    void setWallToolEffect(const std::string& name);
    // The poof at the anchor and the mouse-up sound after a wall edit.
    void finishWallEdit();
    // Undo (redo false) or redo of a committed wall step.
    void applyBuildStep(unsigned step, bool redo);
    // The wall store over the lot, made once per lot; the store written back into the lot.
    void startWallManager();
    void writeBackWalls();
    // The edited lot gives the scene its heights and the simulation its shape again.
    void handLotToSimulation();
    // Building costs nothing on a lot nobody pays for.
    bool buildIsFree() const;
    // What the wall edits reach of this lot.
    WallSite wallSite();
    // The lot as the tools edit it: a copy of the shown one made on the first edit, shown from then on.
    ts2::content::Lot& editedLot();
    std::shared_ptr<ts2::content::Lot> editableLot;
    // The objects of a tile as the terrain rules see them, and the post test of a model name.
    std::vector<ts2::content::TerrainObject> terrainObjectsAt(int x, int y, int level);
    bool modelHasPostTransform(const std::string& model);
    PostTest postTest;
    std::vector<std::shared_ptr<ts2::scene::PlayingEffect>> oneShotEffects;
    // The price of the dragged plan beside the pointer.
    PriceLabel wallPriceLabel;
    // [walls: end]
    // [coverings: covering tool, wall masks and floor support members]
    // The wall covering tool: each frame with the ray under the mouse, its button, the wall side
    // under the cursor, one side painted, the drag taken back, and a bought drag undone or redone
    // for the hand's history (which `installCoveringSteps` gives the hand).
    void updateCoveringTool(const std::optional<Ray>& ray);
    void coveringButton(bool down);
    std::optional<ts2::sim::WallPiece> wallFaceAt(const Ray& ray) const;
    bool paintWallFace(const ts2::sim::WallPiece& side, const std::string& covering);
    void cancelCoveringDrag();
    void applyCoveringStep(unsigned step, bool redo);
    void installCoveringSteps();
    // The door and window wall masks follow the objects; in build mode the floors are drawn again
    // when the objects that carry floors changed.
    void refreshWallMasks();
    void refreshCutouts() { refreshWallMasks(); }
    void watchFloorBearers();
    void dropFloorPreview() { watchFloorBearers(); }
    // What these tools use of the build tools' shared services: the lot they edit, its wall store,
    // the walls written back and drawn again, the floors drawn again, the held pieces and who pays
    // for building.
    ts2::content::Lot& toolsLot();
    ts2::content::WallManager& toolsWallStore();
    void toolsWriteBackWalls();
    void toolsRedrawWalls();
    void toolsRedrawFloors();
    HeldPieces toolsHeldPieces() const;
    std::optional<std::int64_t> toolsPayingFunds() const;
    CoveringWalls toolsCoveringWalls();
    // [coverings: end]
    // [scene: wall and floor scene rebuild members]
    // What a scene instance's object is to the build tools: placed (true), removed but able to
    // come back on undo (false), or gone (none); instances of no object count as placed.
    std::optional<bool> instanceObjectState(std::size_t instance) const;
    // The lot's walls drawn again and put into the lot's scene in place, then handed to the
    // renderer: only what changed is uploaded. Objects marked removed keep their cut-outs aside
    // and get them back when they return. Nothing without a lot, its walls or the shared assets.
    void redrawLotWalls();
    // The lot scene's mesh slots that wall rebuilds left empty, reused by the next ones.
    std::vector<std::int32_t> freeWallMeshes;
    // The floor layers and storey grids of the levels (every level when empty) drawn again and
    // put over the lot scene's layers of the same name and level, then handed to the renderer.
    void redrawFloors(const std::set<std::int32_t>& levels);
    // After corner heights changed: the lot ground reshaped from the lot and the meshes that
    // moved handed to the renderer.
    void redrawTerrain();
    // After walls or floor bearers changed which tiles carry floors: both floor supports dropped
    // and every level's floors drawn again; the caller hands the lot back to the simulation.
    void redrawAllFloors();
    // [scene: end]
    // [hand: buy hand members]
    // [hand: end]
    // [floor: floor tool members]
    // The floor tool: each frame with the ray under the mouse, its button (down, or up while a
    // drag is under way) and Ctrl+F, which switches single quarters on and off (true when used).
    void updateFloorTool(const std::vector<std::uint8_t>& shown, const std::optional<Ray>& ray);
    void floorButton(bool down);
    bool floorToolKey(int key, bool ctrl, bool shift, bool alt);
    // The quarter under the ray: on the shown storeys where floors may stand, the ground, then
    // the basements' floors; during a drag on the drag start's level.
    std::optional<FloorQuarter> floorQuarterUnder(const Ray& ray);
    // The preview taken off the lot and the drag forgotten; a bought step undone or redone for
    // the hand's history (which `installFloorSteps` gives the hand).
    void cancelFloorTool();
    void applyFloorStep(unsigned step, bool redo);
    void installFloorSteps();
    // After floors or corner heights changed: every level's floors drawn again, the lot handed back.
    void finishFloorEdit();
    FloorSite floorSite();
    PriceLabel floorPriceLabel;
    // [floor: end]
    // [platform: platform tool members]
    // The platform tool (foundations, decks and stages): its frame with the corner under the
    // cursor, its button, the plan of the drag, the build and the demolition of a plan, and an
    // edit undone or redone for the hand's history (which `installPlatformSteps` gives the hand).
    void updatePlatformTool(const std::vector<std::uint8_t>& shown, const std::optional<Ray>& ray);
    void platformButton(bool down);
    void planPlatform();
    void buildPlatform(int type, const ts2::content::PlatformArea& area, int level, float height, std::int64_t price);
    std::optional<int> demolishPlatform(const ts2::content::PlatformArea& area, int level, bool stage);
    void replayPlatform(unsigned index, bool redo);
    void installPlatformSteps();
    // The sledgehammer on a deck or foundation tile (a = grid level + 1, the tile in grid order):
    // true when the tile is such a platform, whether or not its demolition then refused. On a
    // platform's side wall: true when the platform beside it was smashed.
    bool smashPlatform(int a, int x, int y);
    bool smashPlatformSide(const ts2::content::WallSegment& segment);
    void setPlatformEffect(const std::string& name);
    void leavePlatformTool();
    void endPlatformDrag();
    PlatformSite platformSite();
    // [platform: end]
    // [terrain: level and sculpt tool members]
    // The level tool (build tool 9): each frame with the ray under the mouse, its button, the
    // price of levelling between two tiles, the levelling itself, the marks and posts of a drag,
    // and its end.
    void updateLevelTool(const std::vector<std::uint8_t>& shown, const std::optional<Ray>& ray);
    void levelButton(bool down);
    std::int64_t levelCost(const ts2::content::ToolTile& start, const ts2::content::ToolTile& end);
    void applyLevel(const ts2::content::ToolTile& start, const ts2::content::ToolTile& end, std::int64_t cost);
    void showLevelMarks(const ts2::content::ToolTile& start, const ts2::content::ToolTile& end, bool dragging);
    void placeLevelPosts(const std::array<float, 2>& point);
    void stopLevelTool();
    // The sculpt tool (build tool 10): each frame, its button, one dab and a refusal tip at a
    // world corner point.
    void updateSculptTool(const std::vector<std::uint8_t>& shown, const std::optional<Ray>& ray);
    void sculptButton(bool down);
    void sculptDab();
    void sculptTip(std::uint32_t code, const std::array<float, 2>& point);
    void stopSculptTool();
    // Both tools' edit context over the lot, recording into the changes; the redraw after any
    // terrain change; the hand's undo and redo of a terrain step, which `installTerrainSteps`
    // gives the hand.
    ts2::content::TerrainEdit levelEdit(ts2::content::TerrainChanges& changes);
    void terrainChanged();
    void applyTerrainStep(unsigned index, bool redo);
    void installTerrainSteps();
    // A finished levelling or stroke: kept in the history, given to the hand, charged and shown.
    void keepTerrainStep(ts2::content::TerrainChanges&& changes, std::int64_t cost);
    std::uint64_t terrainClockMs() const;
    // [terrain: end]
    // [stairs: stairs tool members]
    // The stairs tool: each frame with the ray under the mouse (the preview follows 250 ms after
    // the cursor stops), its button (a click places, Ctrl and a click sells), the preview of a
    // floor point, a staircase sold by one of its objects, and a stair record undone or redone
    // for the hand's history (which `installStairsSteps` gives the hand).
    void updateStairsTool(const std::optional<Ray>& ray);
    void stairsButton(bool down);
    void previewStairs(const ts2::content::StairPoint& point);
    bool sellStairs(std::int32_t objectId, bool plop);
    bool smashStairs(std::int32_t objectId, bool plop) { return sellStairs(objectId, plop); }
    void applyStairsRecord(std::size_t index, bool redo);
    void clearStairPreview();
    std::optional<ts2::content::StairStyle> chosenStairStyle() const;
    StairSite stairSite();
    void placeStairsAt(const ts2::content::StairPoint& point);
    void installStairsSteps();
    PriceLabel stairPriceLabel;
    // [stairs: end]
    struct RailOrArch {
        std::uint32_t id = 0;
        bool present = false;
    };
    struct BuildSelectionRecord {
        ts2::render::BuildSelection selection;
        bool shown = false;
    };
    struct Covering {
        std::string name;
        BuildSelectionRecord selection;
        std::string key; // the covering's texture key, by which the catalog chooses it
    };
    // [point: pointing, hover highlight, rail search and sledgehammer members]
    // The sledgehammer's smash of what lies under the cursor when it is no object: a staircase, a
    // rail or arch, the unit step of a wall, a floor tile; each edit is the tool's own undo step.
    void smashAt(std::size_t instance, const std::array<float, 3>& point);
    // The highlight of the wall step or floor tile under the cursor; none over anything else.
    std::optional<BuildSelectionRecord> showBuildSelection(std::size_t instance, const std::array<float, 3>& point);
    // The rail or arch under the cursor: the nearest within half a tile on the instance's level.
    RailOrArch railOrArchAt(std::size_t instance, const std::array<float, 3>& point);
    std::optional<RailOrArchHit> railOrArchHit(std::size_t instance, const std::array<float, 3>& point);
    // The wall side's or floor quarter's covering under the cursor, with its highlight.
    std::optional<Covering> coveringAt(std::size_t instance, const std::array<float, 3>& point);
    // The sledgehammer's wall steps (through the wall tool's demolition) and floor tiles; the
    // points are lot-plane points.
    void smashWallSegment(const WallTool::Corner& from, const WallTool::Corner& to, const std::array<float, 2>& point);
    void smashWallPiece(const ts2::scene::WallRecord& piece, const std::array<float, 2>& point);
    void smashFloor(std::int32_t level, const std::array<float, 2>& point);
    // The hover highlight moved to the wanted instance (none takes it off), each frame.
    void setHighlightedInstance(std::optional<std::size_t> wanted);
    std::optional<std::size_t> highlightedInstance;
    // The rail (not an arch) the last rail search found, which carries the hover highlight.
    std::optional<std::size_t> railHighlight;
    // A material of the lot scene made from a texture, once per name (failures kept as -1).
    std::int32_t materialForTexture(const std::string& texture);
    std::map<std::string, std::int32_t> textureMaterials;
    // [point: end]
    // [point: end]
    // [steps: scripted build steps members]
    // [steps: end]
    // [undo: build step undo members]
    // [undo: end]
    // [objects: lot-mode pictures and sample objects members]
    // [objects: end]
    // The build tools' hover tip: shown when the text changed, hidden by an empty text.
    void setHoverTip(const std::string& text, const std::array<float, 3>& point);
    std::string hoverTipText;
    // The household's portraits, drawn once a lot and again when the household changes; a Sim's
    // portrait drawn again after its look changed.
    void drawHouseholdPortraits(std::uint64_t clock);
    std::optional<ts2::tga::Pixels> drawSimPortrait(std::int16_t sim, std::mt19937& random);
    // The portraits' poses, bound to the Sims' rigs, over the shared assets; made on first use.
    std::unique_ptr<ts2::scene::AnimationCache> portraitAnimations;
    void drawChangedPortraits(std::uint64_t clock);
    // The interface's next picture (a catalog preview, an object's picture or a swatch) drawn
    // alone in the lot's scene and handed back to it; one a frame.
    void drawInterfacePicture();
    // Parts of the lot frame: buy and build mode's hover, the portraits' upkeep, and the hand,
    // catalog, tool choice and camera kind after lot life's step.
    void hoverTools(bool railTest);
    void updatePortraits(std::uint64_t now);
    void updateLotTools(int mode, bool buyOrBuild);
    int toolKind = 0;
    int previousMode = 0;
    std::int16_t hoverObject = 0;
    std::optional<int> cursorOverride;
    int currentCursor = 1;
    NameLabel nameLabel;
    BuildSelectionRecord buildSelection;
    RailOrArch railOrArch;
    bool handDragOffset = false;
    std::array<float, 2> dragOffset{};
    std::optional<std::array<float, 3>> grabPoint;
    std::array<float, 3> heldObjectPoint{};
    bool dragTurning = false;
    std::array<float, 2> dragTurnStart{};
    bool pressNotTurned = false;
    bool handHeldLastFrame = false;
    bool newObjectHeldLastFrame = false;
    bool portraitsDrawn = false;
    std::vector<std::int16_t> householdList;
    std::optional<std::int16_t> pendingPortrait;
    std::vector<std::int16_t> changedPortraitSims;
    bool liveModeLastFrame = true;
    bool buyBuildLastFrame = false;

    // Hand feedback: the eyedropper and the sledgehammer on an object, the Design Tool closed with
    // or without its choices and their preview, and the held object turned by a drag.
    void objectToolClicked(std::int16_t objectId);
    // The eyedropper on a build object (definition type 11 or 12): its build entry is chosen in the
    // build catalog; false when it is none or has no entry.
    bool eyedropBuildObject(std::int16_t objectId);
    void applyDesign(bool apply);
    void previewDesign();
    void dragTurnHand(float x, float y);

    // The pie menu of the object clicked on the lot; the free camera and leaving the lot close it.
    // The object it was opened for is remembered with it (`PieMenu::object`).
    PieMenu pieMenu;

    // Clicks on an entered lot: every pointer event in a fixed order of receivers (the lot's
    // dialogs, the pie menu, the hand's drag, the build tools, the hand's tools, the hand, the
    // live mode's pie menus, then the lot interface and the camera); x, y in window pixels.
    void handleLotPointer(const ts2::platform::Event& event, float x, float y);
    // A live-mode press on the lot's ground or a floor: the pie menu of what the selected Sim may
    // do there; true when one opened.
    bool openGroundMenu(float x, float y);
    // What lies under a window point of the current camera: the picked instance with its object
    // (0 for parts of the lot) and the world point hit.
    struct WorldPick {
        ts2::scene::Picker::Hit hit;
        std::array<float, 3> point{};
    };
    std::optional<WorldPick> pickAt(float x, float y);
    // The cursor, kept as the current one.
    void setCursor(int id);
    // The pointer in UI units at the last pointer event on the lot (where costs show).
    std::array<int, 2> uiPointer{};
    // The held object was picked up by the press that began the hand's drag (`dragTurning` from
    // `dragTurnStart`); its release then leaves it in the hand.
    bool handPicked = false;
    // The object pressed with the Design Tool, 0 for none or one it may not edit.
    std::int16_t designPressed = 0;
    // Where the world's hover looks, in window pixels; none while a pie menu has the pointer.
    std::optional<std::array<float, 2>> worldPointer;
};

} // namespace app

#pragma once
// The lot the game shows: made when a lot is shown and dropped when it is left, it holds what
// only a shown lot has - the frame's hover and tool state, the hand's feedback, the pie menu,
// the behaviour code's dialogs and messages, the household's portraits and the TV stations - and
// runs the lot's frame and its pointer. What it shares with the rest of the game (the screen, the
// renderer, the cameras, the lot's scene and life, the options) it reaches through its game.

#include "app/lot/buy_hand.hpp"
#include "app/lot/lot_dialogs.hpp"
#include "app/lot/lot_frame.hpp"
#include "app/lot/pie_menu.hpp"
#include "render/renderer.hpp"
#include "scene/picking.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ts2::platform {
struct Event;
}
namespace ts2::tga {
struct Pixels;
}

namespace app {

class Game;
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
    void closeLotDialog(ScriptDialog& dialog, PauseRecord& record);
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
    // The build tools' frame steps and their hover records. The tools come with their own
    // subsystem: until then they neither change the lot nor find a piece or covering.
    void updateWallTool(const std::vector<std::uint8_t>&, const std::optional<Ray>&) {}
    void updateFloorTool(const std::vector<std::uint8_t>&, const std::optional<Ray>&) {}
    void updateCoveringTool(const std::optional<Ray>&) {}
    void updateStairsTool(const std::optional<Ray>&) {}
    void updatePlatformTool(const std::vector<std::uint8_t>&, const std::optional<Ray>&) {}
    void updateLevelTool(const std::vector<std::uint8_t>&, const std::optional<Ray>&) {}
    void updateSculptTool(const std::vector<std::uint8_t>&, const std::optional<Ray>&) {}
    // The build tools' mouse buttons (down or up) and the sledgehammer's smash of a lot part.
    void wallButton(bool) {}
    void coveringButton(bool) {}
    void stairsButton(bool) {}
    void platformButton(bool) {}
    void sculptButton(bool) {}
    void levelButton(bool) {}
    void floorButton(bool) {}
    void smashAt(std::size_t, const std::array<float, 3>&) {}
    struct RailOrArch {
        std::uint32_t id = 0;
        bool present = false;
    };
    struct BuildSelectionRecord {
        ts2::render::BuildSelection selection;
        bool shown = false;
    };
    std::optional<BuildSelectionRecord> showBuildSelection(std::size_t, const std::array<float, 3>&) const {
        return std::nullopt;
    }
    RailOrArch railOrArchAt(std::size_t, const std::array<float, 3>&) const { return {}; }
    struct Covering {
        std::string name;
        BuildSelectionRecord selection;
    };
    std::optional<Covering> coveringAt(std::size_t, const std::array<float, 3>&) const { return std::nullopt; }
    void refreshCutouts() {}
    void dropFloorPreview() {}
    // The build tools' hover tip: shown when the text changed, hidden by an empty text.
    void setHoverTip(const std::string& text, const std::array<float, 3>& point);
    std::string hoverTipText;
    // The household's portraits, drawn once a lot and again when the household changes; a Sim's
    // portrait drawn again after its look changed.
    void drawHouseholdPortraits(std::uint64_t clock);
    std::optional<ts2::tga::Pixels> drawSimPortrait(std::int16_t sim, std::mt19937& random);
    void drawChangedPortraits(std::uint64_t clock);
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
    // The object it was opened for is its own (`PieMenu::object`).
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

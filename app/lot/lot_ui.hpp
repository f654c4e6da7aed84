#pragma once
// The lot-mode interface as far as the game controller needs it until its panels are built: no
// panels, opened at once, live mode, and no action for any click; it keeps what the game writes
// and the one-shot choices its panels will leave for the lot frame.

#include "app/lot/buy_hand.hpp"
#include "app/lot/catalog_grid.hpp"
#include "app/lot/cheat_commands.hpp"
#include "app/lot/interaction_queue.hpp"
#include "app/lot/lot_dialogs.hpp"
#include "app/lot/panel_support.hpp"
#include "app/lot/pause_frame.hpp"
#include "app/lot/personality_page.hpp"
#include "app/lot/pet_panel.hpp"
#include "app/lot/rewards_panel.hpp"
#include "app/lot/sim_panel.hpp"
#include "app/lot/skewer.hpp"
#include "app/lot/wants_panel.hpp"
#include "app/widgets/audio_options_panel.hpp"
#include "app/widgets/game_options_panel.hpp"
#include "app/widgets/graphics_options_panel.hpp"
#include "app/widgets/options_host.hpp"
#include "app/widgets/paged_grid.hpp"
#include "content/thumbnail_loader.hpp"
#include "content/wants.hpp"
#include "formats/tga.hpp"
#include "formats/wants_and_fears.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class LotLife;

// The two pictures of the live panel's portrait template (the portrait's mask and its shadow's)
// and the shadow's offset.
struct PortraitWindows {
    std::uint32_t maskWidth = 0, maskHeight = 0;
    std::vector<std::uint8_t> mask;
    std::uint32_t shadowWidth = 0, shadowHeight = 0;
    std::vector<std::uint8_t> shadow;
    int shadowOffsetX = 5;
    int shadowOffsetY = 5;
};
// Reads the portrait template of the live panel's script once.
PortraitWindows portraitWindows(ts2::ui::Screen& screen);
// Every occurrence of the placeholder, scanning on after each replacement.
std::string replaceAll(std::string text, std::string_view placeholder, std::string_view value);
// The lines a want's tip and title end in: its points or influence with their unit's text.
std::string wantPointsLine(ts2::ui::Screen& screen, int kind, int value);
std::string wantValueText(ts2::ui::Screen& screen, int kind, int value);
bool sameWants(const std::vector<ts2::swaf::Want>& a, const std::vector<ts2::swaf::Want>& b);
// pending: bg_core
int aspirationTextBlock(int aspiration);

// A household portrait for the lot-mode interface.
struct Portrait {
    std::int16_t sim = 0;
    std::optional<ts2::tga::Pixels> picture;
    bool special = false;
    bool marked = false;
};

// What the build catalog shows: its category (0 none, 3 floors, 4 wall coverings, 5 stairs,
// 9 wall-tool lists), its second selector (6 platforms, 7 terrain), the chosen entry per
// position and whether a wall-tool entry or a staircase is chosen.
struct BuildCatalogState {
    int category = 0;
    int selector = 0;
    std::map<int, std::uint32_t> chosen;
    bool wallTool = false;
    bool stairs = false;
    bool wallToolChosen() const { return wallTool; }
    bool stairsChosen() const { return stairs; }
};

class LotUi {
public:
    // What the Sim panel's fifth tab shows for the selected Sim.
    using RewardsContent = app::RewardsContent;
    // What the interface asks the game to do, for a click or a shortcut.
    enum Action : int {
        None = 0,
        GoToNeighborhood,
        QuitGame,
        SaveLot,
        TogglePause,
        Resume,
        SpeedNormal,
        SpeedHigh,
        SpeedUltra,
        LeaveLiveMode,
        BackToLiveMode,
        GameOptionsChanged,
        GraphicsOptionsChanged,
        AudioOptionsChanged,
        PausingTabOpened,
        PausingTabClosed,
        SimPortraitClicked,
        FollowSim,
        GoToNotificationSubject,
        DismissNotification,
        SellHeldObject,
        HandTool,
        DesignTool,
        EyedropperTool,
        SledgehammerTool,
        ToggleDayNight,
        BuildCamera,
        CeilingCamera,
        Undo,
        Redo,
        LevelUp,
        LevelDown,
        WallViewChosen,
        ToggleCeilings,
        MainMenu
    };

    int mode = 0;                          // live
    int screenWidth = 0, screenHeight = 0; // the logical UI size
    // The options area keeps its distance to the bottom of the screen.
    void setScreenSize(int width, int height);
    // Opening loads the options area (script 0x49060001) once, at the bottom left of the screen, and
    // builds the three options panels in it; the area shows in mode 3 only.
    bool open(int);
    void close() {}
    void setHidden(bool value) { hidden = value; }
    // Portraits and thumbnails come with the lot panels: none yet.
    std::optional<ts2::tga::Pixels> simPortrait(const LotLife&, std::int16_t) const { return std::nullopt; }
    std::optional<ts2::tga::Pixels> subjectPicture(const LotLife&, std::int16_t, std::uint32_t) const {
        return std::nullopt;
    }

    // The pictures of effect headlines: by want id, the material name, the Sim it is about (0 none)
    // and its two pictures. Headline panels are not built: a want without a record shows nothing.
    struct Headline {
        std::string material;
        std::int16_t sim = 0;
        std::optional<ts2::tga::Pixels> picture, overlay;
    };
    std::map<std::uint32_t, Headline> headlines;
    std::optional<Headline> headline(std::uint32_t wantId) const {
        const auto found = headlines.find(wantId);
        if (found == headlines.end()) return std::nullopt;
        return found->second;
    }
    // The catalog picture of an object definition by GUID; the catalogs are not built, so only
    // pictures put here are known.
    std::map<std::uint32_t, ts2::tga::Pixels> catalogPictures;
    std::optional<ts2::tga::Pixels> catalogPicture(std::uint32_t guid) const {
        const auto found = catalogPictures.find(guid);
        if (found == catalogPictures.end()) return std::nullopt;
        return found->second;
    }

    // The catalogs' entry chosen by the eyedropper: a buy or build catalog entry by GUID (switching
    // to buy or build mode), or a build entry by category and GUID (switching to build mode).
    std::optional<std::uint32_t> pickedCatalogEntry;
    std::optional<std::pair<std::int32_t, std::uint32_t>> pickedBuildEntry;
    void pickCatalogEntry(std::uint32_t guid, bool build) {
        mode = build ? 2 : 1;
        pickedCatalogEntry = guid;
    }
    void pickBuildEntry(std::int32_t category, std::uint32_t guid) {
        mode = 2;
        pickedBuildEntry = {category, guid};
    }
    // The Design Tool: the object it edits, its panel's grid and its choices, the chosen and those
    // the object had; the current choices and the changed ones are alike until the panel is built.
    struct DesignToolChoices {
        DesignChoices chosen, previous;
    };
    std::int16_t designObject = 0;
    PagedGrid designGrid;
    DesignChoices designChosen, designPrevious;
    DesignToolChoices designChoices(bool) const { return {designChosen, designPrevious}; }
    // Opens the Design Tool for an object at a UI point with its price. Its panel comes with the
    // lot panels: until then the tool opens at once, without a panel.
    bool openDesignTool(LotLife&, std::int16_t, int, int, std::int64_t) { return true; }
    // The eyedropper's choice of a railing or arch piece, or of a wall or floor covering, by name;
    // the build catalogs that show them are not built.
    void pickWallPiece(std::uint32_t) {}
    void pickCovering(const std::string&) {}
    // The pointer over the interface (UI units) and its left button, and the actions of a click
    // and of a right click (with Ctrl) on a window; no panel takes them yet.
    void mouseMoved(int, int) {}
    void mouseButton(int, int, bool, LotLife*) {}
    // A click goes to the graphics panel, then the audio panel, then the game options panel; a
    // handled click that changed choices gives their action. No other panel takes clicks yet.
    Action windowClicked(int window);

    // What the game writes for a shown lot and its frames, kept as it was written.
    bool testingCheats = false;
    std::string neighborhoodName;        // fills the "%s" of the lot interface's text
    bool householdWindowEnabled = false; // the window 0x27D97B2D
    int wallView = 3;                    // 0 walls down, 1 cutaway, 2 walls up, 3 walls up with roofs
    bool canGoUp = false, canGoDown = false;
    bool ceilingsShown = false;
    // A newly shown lot opens in live mode.
    void resetForLot() {
        mode = 0;
        catalogClick.reset();
        toolKind = 0;
    }
    // The mode button: the mode it shows, and leaving live mode asks the game to hold the lot.
    Action pressModeButton(int pressed) {
        const int before = mode;
        mode = pressed;
        if (before == 0 && pressed != 0) return LeaveLiveMode;
        if (before != 0 && pressed == 0) return BackToLiveMode;
        return None;
    }
    void setWallView(int view) { wallView = view; }
    void setLevelButtons(bool up, bool down) {
        canGoUp = up;
        canGoDown = down;
    }
    void setCeilingsButton(bool shown) { ceilingsShown = shown; }
    OptionsHost optionsHost;                   // the options area; its screen is the game's
    GameOptionsPanel gameOptions{optionsHost}; // the panels of this interface
    GraphicsOptionsPanel graphicsOptions{optionsHost};
    AudioOptionsPanel audioOptions{optionsHost};
    // The options area shown exactly in mode 3 while the interface isn't hidden.
    void showOptionsArea(bool onLot);
    bool hidden = false;
    std::int16_t chosenSim = 0; // the Sim of the last portrait or follow button clicked
    // The notification last clicked: the object it is about; notifications are not shown yet, so
    // dismissing one drops only that.
    std::int16_t notificationSubject = 0;
    void dismissNotification() { notificationSubject = 0; }

    // What the lot frame reads and writes (tools, catalog, hand, portraits and labels).
    // One-shot flags of the build tools' buttons and catalog entries, taken by the lot frame.
    bool wallToolPicked = false, floorToolPicked = false, coveringToolPicked = false, stairsToolPicked = false,
         platformToolPicked = false, terrainToolPicked = false;
    bool stairsFreshStart = false, terrainFreshStart = false;
    // The chosen terrain entry: a paint, or a sculpt kind.
    struct TerrainTool {
        bool paint = false;
        std::uint32_t value = 0;
    };
    std::optional<TerrainTool> terrainTool;
    std::optional<TerrainTool> chosenTerrainTool() const { return terrainTool; }
    // The catalogs, their thumbnails and recolour options.
    BuildCatalogState buildCatalog;
    // End of the catalogs.

    CatalogGrid catalogGrid;
    std::optional<std::uint32_t> catalogClick; // a catalog entry clicked, by GUID
    bool designChanged = false;                // the design panel changed the held object's choices
    DesignChoices catalogDesign;
    const DesignChoices& catalogDesignChoices() const { return catalogDesign; }
    std::int16_t heldObject = 0;
    void setHeldObject(std::int16_t id) { heldObject = id; }
    int toolKind = 0;
    void setToolKind(int kind) { toolKind = kind; }
    bool undoShown = false, redoShown = false;
    void setUndoButtons(bool undo, bool redo) {
        undoShown = undo;
        redoShown = redo;
    }
    bool buildCameraShown = false, ceilingCameraShown = false;
    void setCameraButtons(bool build, bool ceiling) {
        buildCameraShown = build;
        ceilingCameraShown = ceiling;
    }
    // Live panels and their contents.
    // The per-frame copy of the lot's state into the live panels, the skewer and the queue.
    void showLife(LotLife& lotLife);
    void showClock(const std::string& clock, int speed, bool paused, std::int32_t funds);
    void showLivePanel(bool shown);
    void showSimPanel(LotLife& lotLife, std::int16_t sim);
    void showPetPanel(LotLife& lotLife, std::int16_t sim);
    void showSimTips(LotLife& lotLife, std::int16_t selected);
    void showQueueIcons(LotLife& lotLife, std::int16_t sim);
    // The title, tip and description of one want or fear.
    void wantText(LotLife& lotLife, const ts2::swaf::Want& want, const ts2::content::WantDefinition& definition,
                  WantItem& item);
    // What the panels show of lot life: want items, the tab-4 items, relationship cards, tips and
    // the aspiration popup.
    std::vector<WantItem> wantItems(LotLife& lotLife, const std::vector<ts2::swaf::Want>& wants);
    std::vector<ItemGridItem> simItems(LotLife& lotLife, std::int16_t sim);
    std::vector<RelationshipEntry> relationshipEntries(LotLife& lotLife, std::int16_t sim);
    std::string simTipText(LotLife& lotLife, std::int16_t sim);
    AspirationPopup::Content aspirationPopupContent(LotLife& lotLife, std::int16_t sim);
    const ts2::tga::Pixels* rewardExtraPicture(LotLife& lotLife, std::uint32_t guid);
    // An object's picture as the catalog keeps it (number 0: the object's own), not resized.
    std::optional<ts2::tga::Pixels> objectPicture(LotLife& lotLife, std::uint32_t guid, std::uint32_t number);
    // The object's picture fitted into width x height (height 0: square), cached with its absence.
    const ts2::tga::Pixels* objectThumbnail(LotLife& lotLife, std::uint32_t guid, int width, int height, int variant);
    std::shared_ptr<const ts2::tga::Pixels> sharedThumbnail(LotLife& lotLife, std::uint32_t guid, int width, int height,
                                                            int variant);
    struct ThumbnailKey {
        int variant = 0;
        std::int64_t size = 0; // height + width * 65536
        std::uint32_t guid = 0;
        auto operator<=>(const ThumbnailKey&) const = default;
    };
    std::map<ThumbnailKey, std::shared_ptr<const ts2::tga::Pixels>> thumbnailCache;
    std::map<std::uint32_t, std::shared_ptr<const ts2::tga::Pixels>> memoryIcons; // by the memory's group
    bool petShown = false;
    bool pauseBlinkOn = false, wasPaused = false;
    std::uint64_t pauseBlinkTime = 0;
    bool pausedInTab5 = false;
    std::vector<std::int32_t> tipKey, newTipKey;
    std::vector<ts2::swaf::Want> cachedWants, cachedFears;
    std::vector<WantItem> shownWantItems, shownFearItems;
    std::int16_t wantsSim = 0;
    std::uint64_t wantsWorldStamp = 0;
    bool wantsStale = true;
    std::int16_t followSim = 0;
    // A right click (with Ctrl) on a window: a catalog entry's picture drawn again, a want held or
    // released, or the Sim of a skewer portrait followed.
    Action rightClicked(int window, LotLife* lotLife, bool catalogsActive);
    std::vector<InteractionQueue::Entry> queueIcons; // kept for its room

    // pending: bg_core
    ts2::ui::Screen* uiScreen() const;
    int livePanel = -1, petLivePanel = -1, fundsText = -1;
    int clockText = -1, pauseButton = -1, normalSpeedButton = -1, highSpeedButton = -1, ultraSpeedButton = -1;
    int petClockText = -1, petPauseButton = -1, petNormalSpeedButton = -1, petHighSpeedButton = -1,
        petUltraSpeedButton = -1;
    SimPanel simPanel;
    PetPanel petPanel;
    PauseFrame pauseFrame;
    InteractionQueue interactionQueue;
    Skewer skewer;
    PanelClock clock;
    void setMode(int mode);
    void showObjectPanel();
    void showToolButtons();
    // pending: bg_catalogs
    void showCatalogs(LotLife& lotLife);
    void redrawThumbnail(int id);
    // End of the live panels.

    void showNotifications(LotLife&, double) {}
    // The portraits of the household and their windows.
    // The household as the game hands it over, in the skewer's order.
    void setHousehold(std::vector<Skewer::Sim> sims);
    void setPortraits(std::vector<Portrait> list);
    void setPortrait(std::int16_t sim, const ts2::tga::Pixels& picture);
    void putDrawnPortrait(std::int16_t neighbor, std::optional<ts2::tga::Pixels> picture);
    const ts2::tga::Pixels* simPortrait(ts2::content::ThumbnailLoader& loader, LotLife& lotLife, std::int16_t neighbor);
    void setSelectedSim(std::int16_t sim);
    void showPortrait(std::int16_t selected);
    std::map<std::int16_t, ts2::tga::Pixels> portraits;
    std::map<std::int16_t, std::optional<ts2::tga::Pixels>> drawnPortraits;
    std::vector<std::int16_t> portraitsToDraw;
    bool householdPresent = false;
    std::int16_t portraitSim = -1;
    std::int16_t markedSim = 0;
    bool markerShown = false, markerApplied = false;
    PortraitWindows portraitWindows;
    // The picture loaders by size: the controller's large one, the notifications' two, wants,
    // relationships, tab-4 items, want details, the queue and the controller's small one.
    static std::optional<ts2::tga::Pixels> readPortraitFile(const std::filesystem::path& path, std::uint32_t instance);
    ts2::content::ThumbnailLoader largeLoader{readPortraitFile, 128}, notificationLoader{readPortraitFile, 0},
        notificationSmallLoader{readPortraitFile, 40}, wantLoader{readPortraitFile, 44},
        relationshipLoader{readPortraitFile, 56}, itemLoader{readPortraitFile, 64},
        wantDetailLoader{readPortraitFile, 46}, queueLoader{readPortraitFile, 40}, smallLoader{readPortraitFile, 46};
    // End of the portraits.

    // The name over a Sim under the mouse; the Sims' names come with the lot panels.
    std::string simLabel(const LotLife&, std::int16_t) const { return {}; }
    std::string wallPieceName(std::uint32_t) const { return {}; }
};

} // namespace app

#pragma once
// The lot-mode interface as far as the game controller needs it until its panels are built: no
// panels, opened at once, live mode, and no action for any click; it keeps what the game writes
// and the one-shot choices its panels will leave for the lot frame.

#include "app/lot/buy_hand.hpp"
#include "app/lot/catalog_grid.hpp"
#include "app/lot/cheat_commands.hpp"
#include "app/lot/rewards_panel.hpp"
#include "app/widgets/audio_options_panel.hpp"
#include "app/widgets/game_options_panel.hpp"
#include "app/widgets/graphics_options_panel.hpp"
#include "app/widgets/options_host.hpp"
#include "app/widgets/paged_grid.hpp"
#include "formats/tga.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

class LotLife;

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
    Action rightClicked(int, LotLife*, bool) const { return None; }

    // What the game writes for a shown lot and its frames, kept as it was written.
    bool testingCheats = false;
    std::string neighborhoodName;        // fills the "%s" of the lot interface's text
    bool householdWindowEnabled = false; // the window 0x27D97B2D
    int wallView = 3;                    // 0 walls down, 1 cutaway, 2 walls up, 3 walls up with roofs
    bool canGoUp = false, canGoDown = false;
    bool ceilingsShown = false;
    std::int16_t selectedSim = 0;
    // A newly shown lot opens in live mode.
    void resetForLot() {
        mode = 0;
        portraits.clear();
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
    void setSelectedSim(std::int16_t sim) { selectedSim = sim; }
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
    void showLife(LotLife&) {}
    // End of the live panels.

    void showNotifications(LotLife&, double) {}
    // The portraits of the household and their windows.
    // End of the portraits.

    // The household's portraits in their order, and a Sim's portrait drawn again.
    std::vector<Portrait> portraits;
    void setPortraits(std::vector<Portrait> list) { portraits = std::move(list); }
    void setPortrait(std::int16_t sim, ts2::tga::Pixels picture) {
        for (Portrait& p : portraits)
            if (p.sim == sim) {
                p.picture = std::move(picture);
                return;
            }
    }
    // The name over a Sim under the mouse; the Sims' names come with the lot panels.
    std::string simLabel(const LotLife&, std::int16_t) const { return {}; }
    std::string wallPieceName(std::uint32_t) const { return {}; }
};

} // namespace app

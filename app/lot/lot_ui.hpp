#pragma once
// The lot-mode interface as far as the game controller needs it until its panels are built: no
// panels, opened at once, live mode, and no action for any click; it keeps what the game writes
// and the one-shot choices its panels will leave for the lot frame.

#include "app/lot/build_catalog_panel.hpp"
#include "app/lot/buy_catalog_panel.hpp"
#include "app/lot/buy_hand.hpp"
#include "app/lot/catalog_grid.hpp"
#include "app/lot/cheat_commands.hpp"
#include "app/lot/panel_support.hpp"
#include "app/lot/rewards_panel.hpp"
#include "app/widgets/audio_options_panel.hpp"
#include "app/widgets/game_options_panel.hpp"
#include "app/widgets/graphics_options_panel.hpp"
#include "app/widgets/options_host.hpp"
#include "app/widgets/paged_grid.hpp"
#include "content/build_catalog.hpp"
#include "content/covering_colors.hpp"
#include "content/install_products.hpp"
#include "content/object_thumbnails.hpp"
#include "content/recolour_catalog.hpp"
#include "formats/tga.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace ts2::sim {
class CodeSource;
}
namespace ts2::ui {
class Screen;
}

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

    // The Design Tool: the object it edits, its panel's grid and its choices, the chosen and those
    // the object had; the current choices and the changed ones are alike until the panel is built.
    std::int16_t designObject = 0;
    PagedGrid designGrid;
    // The choices of the marks that differ from what the object wore: the marked options, or the
    // worn ones when asked.
    DesignChoices designChoices(bool worn) const;
    // Opens the Design Tool's grid for an object at a UI point with its price; false when the
    // object offers no recolours.
    bool openDesignTool(LotLife& life, std::int16_t object, int x, int y, std::int64_t price);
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
        std::optional<ts2::content::SculptBrush> brush; // the paint's copy
    };
    // The catalogs, their thumbnails and recolour options.
    BuildCatalogState buildCatalog;

    // What the game gives the catalogs when it makes the interface and when it enters a lot.
    std::vector<ts2::content::InstallProduct> productFolders; // pending: bg_core
    std::filesystem::path installFolder;                      // pending: bg_core
    std::filesystem::path buildThumbnailsPath;                // pending: bg_core
    std::filesystem::path objectThumbnailsPath;               // pending: bg_core
    BuyCatalogPanel buyCatalogPanel;                          // pending: bg_core
    BuildCatalogPanel buildCatalogPanel;                      // pending: bg_core
    ts2::ui::Screen* uiScreen() const;                        // pending: bg_core
    // The sized object thumbnails by (picture number, height + width << 16, GUID).
    std::map<std::tuple<int, std::uint32_t, std::uint32_t>, std::optional<ts2::tga::Pixels>>
        thumbnailCache; // pending: bg_live
    const ts2::tga::Pixels* objectThumbnail(LotLife& life, std::uint32_t guid, int width, int height,
                                            int variant); // pending: bg_live

    // The clock the per-frame picture budgets read; tests step their own.
    PanelClock catalogClock;
    static constexpr std::uint64_t kVisibleBudgetNs = 12'000'000, kPrepareBudgetNs = 2'000'000;
    static constexpr int kNewCoveringPictures = 4;

    // Wall (kind 1) and floor (kind 0) coverings, indexed by (is wall, id) and (is wall, file name).
    struct CoveringEntry {
        int kind = 0;
        std::uint32_t id = 0;
        std::string name, description, file, material;
        int price = 0;
    };
    std::vector<CoveringEntry> coverings;
    std::map<std::pair<bool, std::uint32_t>, std::size_t> coveringsById;
    std::map<std::pair<bool, std::string>, std::size_t> coveringsByFile;
    // The half walls (list A) and the fences with the arches after them (list B); the ids of list B
    // that the build scripts' arches gave.
    std::vector<ts2::content::CatalogFence> fenceListA, fenceListB;
    std::set<std::uint32_t> fenceListBObjects;
    // Entries of the terrain, platform and wall-tool catalogs, each with a 40 and a 117 pixel
    // picture when its source picture exists.
    struct EntryPictures {
        std::optional<ts2::tga::Pixels> thumbnail, preview;
    };
    struct TerrainPaintEntry {
        ts2::content::SculptBrush paint;
        bool listed = true;
        int price = 0;
    };
    struct TerrainToolEntry {
        int position = 0;
        bool paint = false;
        std::string name, description;
        int number = 0; // a paint's price, the sculpt tool's sculpt kind
        EntryPictures pictures;
    };
    struct PlatformEntry {
        int id = 0, second = 0, kind = 0, group = 0, textIndex = -1;
        std::string name, description;
        int price = 0;
        EntryPictures pictures;
    };
    struct WallToolEntry {
        int key = 0, item = 0, price = 0;
        std::string name, description;
        EntryPictures pictures;
    };
    struct BuildObject {
        std::string name, description;
        int price = 0;
        EntryPictures pictures;
    };
    std::vector<TerrainPaintEntry> terrainPaints;
    std::vector<TerrainToolEntry> terrainTools;
    std::vector<PlatformEntry> platforms;
    std::map<int, int> platformPrices;
    std::vector<WallToolEntry> wallTools;
    std::map<std::uint32_t, BuildObject> buildObjects; // the script object records by GUID
    std::map<std::uint32_t, int> pictureIds;           // of the second script object list
    std::map<std::uint32_t, int> stairIds;             // GUID to stair id
    std::size_t chosenTerrainIndex = 0, chosenPlatformIndex = 0, chosenWallTool = 0;
    bool listSixLoaded = false, listSevenLoaded = false, wallToolsLoaded = false, coveringsLoaded = false,
         fencesLoaded = false;

    // The build scripts' lists (each hands its numbers or GUIDs to the build panel).
    void buildTerrainList(const ts2::content::BuildCatalog& catalog);
    void buildPlatformList(const ts2::content::BuildCatalog& catalog);
    void buildBuildModeLists();
    void buildScriptObjectList1(ts2::sim::CodeSource& code);
    void buildScriptObjectList2(ts2::sim::CodeSource& code);
    // The same over a build catalog already read.
    void buildScriptObjectList1(ts2::sim::CodeSource& code, const ts2::content::BuildCatalog& catalog);
    void buildScriptObjectList2(ts2::sim::CodeSource& code, const ts2::content::BuildCatalog& catalog);
    void buildListSix(ts2::sim::CodeSource& code) { buildScriptObjectList1(code); }
    void buildListSeven(ts2::sim::CodeSource& code) { buildScriptObjectList2(code); }
    void buildWallTools() { buildBuildModeLists(); }
    struct ChosenPlatform {
        int id = 0, second = 0, kind = 0, group = 0, textIndex = -1, price = 0;
    };
    std::optional<ChosenPlatform> chosenPlatform() const;
    int platformPrice(int pieceKind) const;
    int defaultSculptKind() const;

    // Lookups of the build tools and the eyedropper's picks.
    const CoveringEntry* coveringEntry(std::string_view key, int kind) const;
    std::optional<int> floorCoveringPrice(std::string_view key) const;
    std::optional<std::pair<std::string, int>> chosenFloorCovering() const;
    std::optional<std::pair<std::string, int>> chosenWallCovering() const;
    std::optional<int> wallCoveringPrice(std::string_view key) const;
    void pickCovering(const CoveringEntry& entry);
    // The eyedropper names a covering by its texture key: a wall's, else a floor's.
    void pickCovering(const std::string& key);
    void pickWallPiece(std::uint32_t id);
    void pickCatalogEntry(std::uint32_t guid, bool build);
    void pickBuildEntry(std::int32_t category, std::uint32_t guid);
    std::string wallPieceName(std::uint32_t id) const;
    int catalogPrice(std::uint32_t id) const;
    std::optional<int> stairPrice(int stairId) const;
    std::optional<TerrainTool> chosenTerrainTool() const;
    std::uint32_t floorCoveringId = 0, wallCoveringId = 0;
    std::uint32_t chosenFenceA = 0, chosenFenceB = 0, pendingFenceB = 0;
    std::uint32_t pendingPick = 0;
    bool pendingPickIsStair = false;
    int chosenStair = -1;
    CatalogGrid* pendingObjectGrid = nullptr;
    std::map<const CatalogGrid*, std::uint32_t> chosenOfGrid;

    // Pictures of the catalogs: the stores open on first use; caches keep "none" too.
    std::optional<ts2::content::ObjectThumbnails> designThumbnailStore;
    std::optional<ts2::content::CoveringColors> coveringThumbnailStore;
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::optional<ts2::tga::Pixels>> designPictures;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::optional<ts2::tga::Pixels>> drawnDesignPictures;
    // A picture the game draws for the interface: an object's (GUID), a swatch's (GUID 0) or the
    // info popup's preview.
    struct DrawJob {
        std::uint32_t guid = 0;
        std::string key, second, third;
        std::uint32_t storeKey = 0, hash = 0;
        std::vector<std::pair<std::string, std::string>> pairs;
        bool preview = false;
    };
    std::map<std::pair<std::uint32_t, std::uint32_t>, DrawJob> designPictureRequests;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::optional<ts2::tga::Pixels>> coveringPictures;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::optional<ts2::tga::Pixels>> fencePictures;
    std::future<std::map<std::uint32_t, ts2::tga::Pixels>> coveringPicturesFuture, fencePicturesFuture;
    bool coveringPicturesStarted = false, fencePicturesStarted = false;
    // Gives a covering's texture (id, is wall) for a picture the store lacks.
    std::function<std::optional<ts2::tga::Pixels>(std::uint32_t, bool)> coveringTexture;
    const ts2::tga::Pixels* designThumbnail(std::uint32_t group, std::string_view model, std::string_view subset,
                                            std::string_view material, int width, int height);
    const ts2::tga::Pixels* coveringThumbnail(std::uint32_t id, bool wall, std::uint32_t size);
    const ts2::tga::Pixels* fenceThumbnail(std::uint32_t id, std::uint32_t size);
    // A new covering thumbnails path closes the store and forgets its pictures.
    void setBuildThumbnailsPath(std::filesystem::path path);
    void takeDrawnPicture(const DrawJob& job, std::optional<ts2::tga::Pixels> picture);
    // The preview of a catalog entry in the options marked in its details' two rows.
    std::optional<DrawJob> previewJobOf(std::uint32_t guid, const std::vector<std::uint64_t>& chosen) const;
    std::optional<DrawJob> previewJob;
    CatalogGrid* previewGrid = nullptr;
    std::optional<ts2::tga::Pixels> previewPicture;

    // Recolour swatches of a catalog entry or of the Design Tool's object: a row per part, small
    // (44) and large (117, catalog only) pictures, one per option, and the option marked.
    struct SwatchRow {
        std::vector<const ts2::tga::Pixels*> small, large;
        std::size_t marked = 0;
    };
    using PartRecolours = ts2::content::RecolourCatalog::PartChoices;
    using RecolourOption = ts2::content::RecolourCatalog::Choice;
    std::map<std::uint32_t, std::pair<std::vector<PartRecolours>, std::map<std::string, std::string>>> recolourOptions;
    std::vector<PartRecolours> activeBuyOptions, designToolOptions;
    bool swatchesChanged = false;
    std::vector<SwatchRow> catalogRecolourOptions(LotLife& life, std::uint32_t guid, bool active);
    std::vector<SwatchRow> designToolSwatches(LotLife& life);
    std::vector<PagedItems> designToolItems(LotLife& life);
    std::vector<PagedItems> optionRows(LotLife& life, std::uint32_t guid, bool current);
    std::vector<PagedItems> shownDesignItems; // what the Design Tool's grid shows

    // The per-frame catalog update and the grid of each build view.
    void showCatalogs(LotLife& life);
    void showCatalog(LotLife& life, CatalogGrid& grid);
    void showCoveringCatalog(CatalogGrid& grid, bool wall);
    void showFenceCatalog(CatalogGrid& grid, const std::vector<ts2::content::CatalogFence>& list,
                          std::uint32_t& chosen);
    void showWallToolCatalog(CatalogGrid& grid);
    void showPlatformCatalog(CatalogGrid& grid);
    void showElevationCatalog(CatalogGrid& grid);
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
};

} // namespace app

#pragma once
// The lot-mode interface: the game's own control panel, live, options, buy, build and object
// panels, the menu bar, the portrait skewer, the pause frame, the interaction queue and the
// notification boxes over an entered lot. It shows what the lot life and the game hand it and
// answers clicks with an action the game carries out; it never changes the lot itself.

#include "app/lot/build_catalog_panel.hpp"
#include "app/lot/buy_catalog_panel.hpp"
#include "app/lot/catalog_grid.hpp"
#include "app/lot/cheat_commands.hpp"
#include "app/lot/design_choices.hpp"
#include "app/lot/interaction_queue.hpp"
#include "app/lot/lot_dialogs.hpp"
#include "app/lot/panel_support.hpp"
#include "app/lot/pause_frame.hpp"
#include "app/lot/personality_page.hpp"
#include "app/lot/pet_panel.hpp"
#include "app/lot/queue_entry.hpp"
#include "app/lot/rewards_panel.hpp"
#include "app/lot/sim_panel.hpp"
#include "app/lot/skewer.hpp"
#include "app/lot/wants_panel.hpp"
#include "app/notification_stack.hpp"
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
#include "content/terrain_sculpt.hpp"
#include "content/thumbnail_loader.hpp"
#include "content/wants.hpp"
#include "formats/tga.hpp"
#include "formats/wants_and_fears.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace ts2::sim {
class CodeSource;
struct ObjectType;
} // namespace ts2::sim
namespace ts2::ui {
class Screen;
}
namespace ts2::content {
class UiData;
}
namespace ts2::scene {
class Assets;
}

namespace app {

class LotLife;

// A catalog entry described in a text list: its texts, number and pictures.
struct CatalogEntryText {
    std::string title, description;
    int number = 0;
    std::optional<ts2::tga::Pixels> small, large; // 40 x 40 and 117 x 117
};
// The entry's three strings (number, title, description) of list (group of the name, instance),
// an extra line from list 145 and the interface picture fitted into both sizes; none without
// the strings.
std::optional<CatalogEntryText> catalogEntryText(ts2::content::UiData& ui, std::string_view name, int listInstance,
                                                 int entry, int extraLine, std::uint32_t pictureGroup,
                                                 std::uint32_t pictureInstance);
// The first string of an aspiration kind's block of thirteen; 0 for an unknown kind.
int aspirationTextBlock(std::int16_t kind);
// A motive tip's line: the text, then the signed amount; or the amount first.
std::string tipLine(ts2::content::UiData& ui, int textNumber, int amount);
std::string tipLineAmountFirst(ts2::content::UiData& ui, int textNumber, int amount);
// Every occurrence of `what` replaced, the search going on after each inserted text.
std::string replaceAll(std::string text, std::string_view what, std::string_view with);
// "§1,234,567", "-§50".
std::string priceText(std::int64_t amount);
std::string moneyText(std::int64_t amount);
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
// The lines a want's tip and title end in: its points or influence with their unit's text.
std::string wantPointsLine(ts2::ui::Screen& screen, int kind, int value);
std::string wantValueText(ts2::ui::Screen& screen, int kind, int value);
bool sameWants(const std::vector<ts2::swaf::Want>& a, const std::vector<ts2::swaf::Want>& b);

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
    // The action's own name, as the game's log writes it.
    static const char* actionName(Action action);

    // Built once for the whole run; loads nothing until `open`.
    explicit LotUi(ts2::ui::Screen* screen = nullptr, int width = 0, int height = 0);
    LotUi(const LotUi&) = delete;
    LotUi& operator=(const LotUi&) = delete;

    ts2::ui::Screen* screen = nullptr;
    ts2::ui::Screen* uiScreen() const { return screen; }
    int screenWidth = 0, screenHeight = 0; // the logical UI size
    // The panels: their windows, -1 while not loaded.
    int controlPanel = -1, livePanel = -1, optionsPanel = -1, buyPanel = -1, buildPanel = -1, objectPanel = -1;
    int petLivePanel = -1, versionLabel = -1;
    int openState = 0;     // 0 nothing loaded, 1 scripts loaded, 2 open
    int mode = 0;          // 0 live, 1 buy, 2 build, 3 options
    bool petShown = false; // the selected Sim is not human: the second live panel serves it
    // The control panel's funds text (its child 0x3000) and wall-view popup (0x4000).
    int fundsText = -1, wallViewPopup = -1;
    // The five buttons of each live panel.
    int clockText = -1, pauseButton = -1, normalSpeedButton = -1, highSpeedButton = -1, ultraSpeedButton = -1;
    int petClockText = -1, petPauseButton = -1, petNormalSpeedButton = -1, petHighSpeedButton = -1,
        petUltraSpeedButton = -1;
    // The four camera buttons in the order of `heldCameraButton`.
    std::array<int, 4> cameraButtons{-1, -1, -1, -1};
    int wallViewShown = 2; // the wall view the control panel shows
    int wallView = 2;      // the wall view chosen in the popup
    // The menu bar, its drop-down menu and button group, and the menu's item-5 tip as loaded.
    int lotMenu = -1, lotMenuBox = -1, lotMenuButton = -1;
    std::string lotMenuTipTemplate;
    SimPanel simPanel;
    PetPanel petPanel;
    BuyCatalogPanel buyCatalogPanel;
    BuildCatalogPanel buildCatalogPanel;
    Skewer skewer;
    PauseFrame pauseFrame;
    InteractionQueue interactionQueue;
    NotificationStack notifications;
    // The dispatch's own values: tab 5 seen while paused, the hidden state, the mode before
    // hiding, the skewer holding Sims, and what the game reads after an action.
    bool pausedInTab5 = false;
    bool hidden = false;
    int modeBeforeHiding = 0;
    bool householdPresent = false;
    std::int16_t chosenSim = 0;           // the Sim of the last portrait clicked
    std::int16_t notificationSubject = 0; // the neighbor id of the last notification subject clicked
    std::int16_t dismissedNotification = 0;
    bool dismissPending = false;
    std::optional<std::int32_t> pressedQueueIcon; // the queue entry under the last press
    // The object panel's object and layout, and the object the buy hand holds (0 none), whether
    // it holds something, and the active tool (0 none, 1 Design Tool, 2 eyedropper, 3
    // sledgehammer, 4 a list tool).
    std::int16_t shownObject = 0;
    bool shownObjectBuild = false;
    std::int16_t heldObject = 0;
    bool handBusy = false;
    int tool = 0;

    // Loads the scripts on the first call and lays them out on the second; nothing once open.
    void open();
    void open(int) { open(); }
    void close();
    // Hides the panels, the wall-view popup, the queue and the menu bar (hiding the interface);
    // opening's first call and closing also clear the notifications and hide the pause frame.
    void hidePanels();
    void hideEverything();
    void setHidden(bool value);
    // A newly shown lot: the interface opens, shows its panels and starts in live mode.
    void resetForLot();
    // Moves a panel so that its window captioned "<hex id>:bl" lies on the control panel's
    // window of that id; a panel without one, or naming a missing id, stays.
    void anchorToControlPanel(int panel);
    void setScreenSize(int width, int height);
    void setMode(int mode);
    void showToolButtons();
    void showObjectPanel(LotLife& lotLife);
    void setLotMenuOpen(bool open);
    void setNeighborhoodName(const std::string& name);
    void showVersionLabel();
    void setHouseholdButton(bool on);
    void setCeilingsButton(bool shown);
    void setLevelButtons(bool up, bool down);
    void setWallView(int view);
    // The household's Sims for the skewer; a list with Sims lets the live button work.
    void setHouseholdSims(std::vector<Skewer::Sim> sims);
    // The sum of the y positions of the window and its parents; 0 for -1.
    int screenTop(int window) const;
    int absoluteY(int window) const { return screenTop(window); }
    // The camera button held down: 1 to 4 in the order of `cameraButtons`, 0 none.
    int heldCameraButton() const;
    // The name over an object under the mouse.
    std::string objectLabel(const LotLife& lotLife, int object) const;
    std::string simLabel(const LotLife& lotLife, std::int16_t object) const { return objectLabel(lotLife, object); }
    // The simulation's notifications handed to the stack; those that timed out leave the list.
    void showNotifications(LotLife& lotLife, double seconds);

    // A click on a window, the mode keys, the mouse, and the wall-view popup.
    Action windowClicked(int window);
    Action pressModeButton(int pressed);
    void mouseMoved(int x, int y);
    void mouseButton(int x, int y, bool down, LotLife* lotLife);
    void openWallViewPopup();
    void closeWallViewPopup();
    // Removes the notification a click dismissed from the simulation's list.
    void dismissNotification(LotLife& lotLife);

    // A Sim's portrait by its neighbor id, as the game asks for it outside the panels: from the
    // large loader; none while it loads or when the Sim has none.
    std::optional<ts2::tga::Pixels> simPortrait(LotLife& lotLife, std::int16_t neighbor);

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

    // What the game writes for a shown lot and its frames.
    bool testingCheats = false;
    std::string neighborhoodName;        // fills the "%s" of the lot interface's text
    bool householdWindowEnabled = false; // the window 0x27D97B2D
    bool canGoUp = false, canGoDown = false;
    bool ceilingsShown = false;
    std::int16_t selectedSim = 0;              // the Sim the camera follows
    OptionsHost optionsHost;                   // the options panel; its screen is the game's
    GameOptionsPanel gameOptions{optionsHost}; // the panels of this interface
    GraphicsOptionsPanel graphicsOptions{optionsHost};
    AudioOptionsPanel audioOptions{optionsHost};
    // The options panel shown exactly in mode 3 while the interface isn't hidden.
    void showOptionsArea(bool onLot);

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
    std::vector<ts2::content::InstallProduct> productFolders;
    std::filesystem::path installFolder;
    std::filesystem::path buildThumbnailsPath;
    std::filesystem::path objectThumbnailsPath;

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
    // The wall tool's piece: a fence, half wall or arch of the list shown in build mode (tool
    // kind 0), else the wall-tool catalog's chosen entry, whose place among its wall's entries
    // is its tool kind (1 room, 2 diagonal room, 3 room stamp).
    struct ChosenWallPiece {
        std::uint32_t id = 0;
        int toolKind = 0;
        int price = 0;
        friend bool operator==(const ChosenWallPiece&, const ChosenWallPiece&) = default;
    };
    std::optional<ChosenWallPiece> chosenWallPiece() const;
    void pickCatalogEntry(std::uint32_t guid, bool build);
    void pickBuildEntry(std::int32_t category, std::uint32_t guid);
    std::string wallPieceName(std::uint32_t id) const;
    int catalogPrice(std::uint32_t id) const;
    std::optional<int> stairPrice(int stairId) const;
    std::optional<int> catalogIdPrice(int stairId) const { return stairPrice(stairId); }
    std::optional<TerrainTool> chosenTerrainTool() const;
    // The terrain catalog as the terrain tools read it: the chosen entry, the first brush of an
    // operation, the level tool's price, and the brush size buttons with the size the player chose
    // there until the sculpt tool takes it.
    std::optional<ts2::content::TerrainPaint> chosenTerrainPaint() const;
    std::optional<ts2::content::TerrainPaint> terrainPaintById(int operation) const;
    std::int32_t levelToolPrice() const;
    void selectBrushSize(int size);
    std::optional<int> chosenBrushSize;
    int shownBrushSize = 0;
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
    // Rewards, ages, careers and drawn catalog pictures.
    // The fifth tab's content for a Sim; the reward lists are read from the definitions once.
    RewardsContent rewardsContent(LotLife& lotLife, std::int16_t sim);
    void buildRewardLists(ts2::sim::CodeSource& code);
    std::vector<std::uint32_t> pointRewardList, ownedRewardList; // by GUID, cheapest first
    bool rewardListsBuilt = false;
    // The career tokens the Sim holds with a first property of 333 or more.
    static int careerTokenCount(const LotLife& lotLife, std::int16_t sim);
    // The ratings lines of a catalog entry's info popup.
    std::string definitionExtraText(const ts2::sim::ObjectType& definition) const;
    // The object pictures the game draws: pending jobs by GUID, the drawn ones (also "none"),
    // those asked again, those that changed since the last frame, and the store drawings join.
    std::map<std::uint32_t, DrawJob> thumbnailJobs;
    std::map<std::uint32_t, std::optional<ts2::tga::Pixels>> drawnThumbnails;
    std::set<std::uint32_t> redrawRequested, changedThumbnails;
    std::optional<ts2::content::ObjectThumbnails> objectThumbnailStore;
    // One job a frame for the game: the preview first, then object pictures, then swatches.
    std::optional<DrawJob> nextDrawJob();
    // The selected Sim's interaction queue as lot life last gave it, kept for its room.
    std::vector<LotQueueEntry> queueBuffer;
    // End of the catalogs.

    CatalogGrid catalogGrid;
    std::optional<std::uint32_t> catalogClick; // a catalog entry clicked, by GUID
    bool designChanged = false;                // the design panel changed the held object's choices
    DesignChoices catalogDesign;
    const DesignChoices& catalogDesignChoices() const { return catalogDesign; }
    void setHeldObject(std::int16_t id) { heldObject = id; }
    void setToolKind(int kind) { tool = kind; }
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
    bool pauseBlinkOn = false, wasPaused = false;
    std::uint64_t pauseBlinkTime = 0;
    PanelClock clock; // the pause blink's time
    std::vector<std::int32_t> tipKey, newTipKey;
    std::vector<ts2::swaf::Want> cachedWants, cachedFears;
    std::vector<WantItem> shownWantItems, shownFearItems;
    std::int16_t wantsSim = 0;
    std::uint64_t wantsWorldStamp = 0;
    bool wantsStale = true;
    // A right click (with Ctrl) on a window: a catalog entry's picture drawn again, a want held or
    // released, or the Sim of a skewer portrait followed.
    Action rightClicked(int window, LotLife* lotLife, bool catalogsActive);
    std::vector<InteractionQueue::Entry> queueIcons; // kept for its room

    // Every cached picture of a catalog entry dropped, to be had again.
    void redrawThumbnail(int id);
    // Pictures of the live panels.
    // What the game makes a want's balloon of: the material's key, the Sim whose picture it shows
    // (0 unless the want is about a Sim) and two pictures (0 x 0 when none).
    struct WantBalloonPicture {
        std::string key;
        std::int16_t neighbor = 0;
        ts2::tga::Pixels first, second;
    };
    // The Sim's 128-pixel portrait under the portrait mask; none without a portrait.
    std::optional<ts2::tga::Pixels> maskedPortrait(LotLife& lotLife, std::int16_t sim);
    // A dialog's subject at 40 x 40: the Sim's portrait, else the object's thumbnail; none for neither.
    std::optional<ts2::tga::Pixels> subjectPicture(LotLife& lotLife, std::int16_t sim, std::uint32_t guid);
    // 128 x 128: an object's picture (number 0: its own), and a memory object's picture.
    std::optional<ts2::tga::Pixels> largeObjectPicture(LotLife& lotLife, std::uint32_t guid, std::uint32_t number);
    std::optional<ts2::tga::Pixels> memoryPicture(LotLife& lotLife, std::uint32_t guid);
    WantBalloonPicture wantBalloonPicture(LotLife& lotLife, const ts2::swaf::Want& want);
    // The ratings lines of a buy catalog entry, from its definition's words.
    std::string catalogRatingsText(const std::vector<std::uint16_t>& words) const;
    // The next picture for the game to draw, handed out once: the kept request (the catalog's
    // preview), then the objects', then the swatches'.
    std::optional<DrawJob> takeThumbnailRequest() { return nextDrawJob(); }
    std::optional<ts2::tga::Pixels> portraitMask; // read once; empty when the game has none
    // End of the live panels.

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
};

// The game's covering texture source for the lot interface: a covering's material ("wall_" or
// "floor_" and its id in hex, unless the catalogs name another) and that material's base texture,
// from the shared assets once they are loaded.
std::function<std::optional<ts2::tga::Pixels>(std::uint32_t, bool)>
coveringTextureSource(std::shared_future<std::shared_ptr<ts2::scene::Assets>> assets);

} // namespace app

// The lot interface's panels: loading the game's scripts, placing them around the control panel,
// and hiding, showing and closing them with the lot.

#include "app/lot/lot_ui.hpp"
#include "app/lot/panel_support.hpp"

#include "app/report/diagnostics_startup.hpp"
#include "content/text_format.hpp"
#include "ui/screen.hpp"

#include <charconv>
#include <string_view>

namespace app {

namespace {

constexpr std::uint32_t kScripts = 0xA99D8A11;
constexpr std::uint32_t kControlPanel = 0x4905F85B, kLivePanel = 0x49060005, kPetLivePanel = 0xFEED2000,
                        kOptionsPanel = 0x49060001, kBuyPanel = 0x49060004, kBuildPanel = 0x49060003,
                        kObjectPanel = 0x49060007, kLotMenu = 0x0BB40010, kVersionLabel = 0x12345678;
// The clock, pause and speed ids are looked up in both the live panel and the pet live panel, so a
// search must start from the right panel to get the right window.
constexpr std::uint32_t kClockText = 0x37D82A93, kPauseButton = 0x27D7258F, kNormalSpeed = 0x57E01CC1,
                        kHighSpeed = 0x37E01CC3, kUltraSpeed = 0x47E01CC5, kLiveButton = 0x37D97B25;

// The first window, depth first, whose caption ends in ":bl".
int markedWindow(const ts2::ui::Screen& screen, int window) {
    // A missing window gives -1, which callers test for, so a panel without a marked window is
    // simply not anchored.
    if (window < 0) return -1;
    const std::string& caption = screen.caption(window);
    // The length test comes first because the subtraction would wrap round on a caption shorter
    // than three characters.
    if (caption.size() >= 3 && caption.compare(caption.size() - 3, 3, ":bl") == 0) return window;
    for (const int child : screen.children(window))
        if (const int found = markedWindow(screen, child); found >= 0) return found;
    return -1;
}

} // namespace

// The screen pointer may be null: methods that can run without a screen test it, while
// hideEverything and hidePanels rely on their callers having done so.
LotUi::LotUi(ts2::ui::Screen* s, int width, int height) : screen(s), screenWidth(width), screenHeight(height) {
    optionsHost.screen = s;
}

// The action's numeric value is the index into the table, so the names must stay in the order of
// the enumeration: value 4 gives "TogglePause". A value outside the table gives "None".
const char* LotUi::actionName(Action action) {
    static constexpr const char* kNames[] = {"None",
                                             "GoToNeighborhood",
                                             "QuitGame",
                                             "SaveLot",
                                             "TogglePause",
                                             "Resume",
                                             "SpeedNormal",
                                             "SpeedHigh",
                                             "SpeedUltra",
                                             "LeaveLiveMode",
                                             "BackToLiveMode",
                                             "GameOptionsChanged",
                                             "GraphicsOptionsChanged",
                                             "AudioOptionsChanged",
                                             "PausingTabOpened",
                                             "PausingTabClosed",
                                             "SimPortraitClicked",
                                             "FollowSim",
                                             "GoToNotificationSubject",
                                             "DismissNotification",
                                             "SellHeldObject",
                                             "HandTool",
                                             "DesignTool",
                                             "EyedropperTool",
                                             "SledgehammerTool",
                                             "ToggleDayNight",
                                             "BuildCamera",
                                             "CeilingCamera",
                                             "Undo",
                                             "Redo",
                                             "LevelUp",
                                             "LevelDown",
                                             "WallViewChosen",
                                             "ToggleCeilings",
                                             "MainMenu"};
    const int i = static_cast<int>(action);
    return i >= 0 && i < static_cast<int>(std::size(kNames)) ? kNames[i] : "None";
}

// Opening takes two calls. The first loads the scripts, hides the panels and moves openState from
// 0 to 1; the second lays everything out and sets it to 2, after which further calls do nothing.
// resetForLot repeats the call until state 2 is reached.
void LotUi::open() {
    if (!screen || openState >= 2) return;
    ts2::ui::Screen& s = *screen;
    if (openState == 0) {
        const auto load = [&](std::uint32_t instance, int y) { return s.loadScript(kScripts, instance, 0, y, -1); };
        controlPanel = load(kControlPanel, 0);
        livePanel = load(kLivePanel, 0);
        petLivePanel = load(kPetLivePanel, 0);
        optionsPanel = load(kOptionsPanel, 0);
        buyPanel = load(kBuyPanel, 0);
        buildPanel = load(kBuildPanel, 0);
        objectPanel = load(kObjectPanel, 0);
        lotMenu = load(kLotMenu, 40);
        lotMenuBox = lotMenu >= 0 ? s.findChild(lotMenu, 0x46BE0001) : -1;
        lotMenuButton = lotMenu >= 0 ? s.findChild(lotMenu, 0x46BE0000) : -1;
        if (const int item = s.findChild(lotMenuBox, 5); item >= 0) lotMenuTipTemplate = s.tipText(item);
        versionLabel = s.findTopLevel(kVersionLabel);
        // Hiding waits until the handles are stored, because hidePanels works through those
        // members. The panels then stay out of sight between the two steps.
        hideEverything();
        // Without the control, live or options panel the state jumps straight to 2, so the layout
        // step is skipped for good. The other panels are optional and are tested where they are
        // used.
        openState = controlPanel < 0 || livePanel < 0 || optionsPanel < 0 ? 2 : 1;
        return;
    }

    openState = 2;
    // The size given at construction or by setScreenSize wins; the screen's own size only fills in
    // a value that is zero or negative.
    if (screenHeight <= 0 && s.screenHeight > 0) screenHeight = s.screenHeight;
    if (screenWidth <= 0 && s.screenWidth > 0) screenWidth = s.screenWidth;
    // The control panel goes to the bottom edge first, since anchoring the others reads the
    // positions of its windows. On a screen 768 high, a panel 150 high lands at y 618.
    s.setPosition(controlPanel, 0, screenHeight - s.height(controlPanel));
    for (const int panel : {livePanel, petLivePanel, optionsPanel, buyPanel, buildPanel, objectPanel})
        anchorToControlPanel(panel);
    if (buyPanel >= 0) buyCatalogPanel.attach(s, buyPanel);
    if (buildPanel >= 0) buildCatalogPanel.attach(s, buildPanel);
    s.bringToFront(controlPanel);

    // Of each live panel's own windows only the clock, the pause button and the speed buttons stay.
    clockText = s.findChild(livePanel, kClockText);
    pauseButton = s.findChild(livePanel, kPauseButton);
    normalSpeedButton = s.findChild(livePanel, kNormalSpeed);
    highSpeedButton = s.findChild(livePanel, kHighSpeed);
    ultraSpeedButton = s.findChild(livePanel, kUltraSpeed);
    // The speed buttons are kept through their parent window, as hiding that would hide them too.
    // The loop runs before simPanel.build, so it cannot hide what the build shows.
    const int speeds = s.parent(normalSpeedButton);
    for (const int child : s.children(livePanel))
        if (child != clockText && child != pauseButton && child != speeds) s.setVisible(child, false);
    simPanel.build(s, livePanel);
    if (petLivePanel >= 0) {
        petClockText = s.findChild(petLivePanel, kClockText);
        petPauseButton = s.findChild(petLivePanel, kPauseButton);
        petNormalSpeedButton = s.findChild(petLivePanel, kNormalSpeed);
        petHighSpeedButton = s.findChild(petLivePanel, kHighSpeed);
        petUltraSpeedButton = s.findChild(petLivePanel, kUltraSpeed);
        const int petSpeeds = s.parent(petNormalSpeedButton);
        // Unlike the loop for the live panel, this one does not test the clock and the pause
        // button by handle: it spares only the parent of the speed buttons and the child with this
        // id.
        for (const int child : s.children(petLivePanel))
            if (child != petSpeeds && s.id(child) != 0x7235F4C7) s.setVisible(child, false);
        petPanel.build(s, petLivePanel);
        s.setVisible(s.findChild(petLivePanel, 0x4BDEFFA4), false);
    }

    skewer.attach(s, controlPanel);
    pauseFrame.build(s, screenWidth, screenHeight);
    interactionQueue.build(s);

    for (const std::uint32_t id : {0x4BDEFFA4u, 0x1320BD2Fu, 0xA94E97E3u})
        s.setVisible(s.findChild(livePanel, id), false);
    s.setVisible(s.findChild(livePanel, 0xA94E97E4), true);
    s.setChecked(s.findChild(controlPanel, kLiveButton), true);
    s.setVisible(s.findChild(optionsPanel, 0xA211), false);

    fundsText = directChild(s, controlPanel, 0x3000);
    // The order of this array is not the order of the ids: entry 0 is 0x1001 and entry 1 is
    // 0x1000.
    cameraButtons = {directChild(s, controlPanel, 0x1001), directChild(s, controlPanel, 0x1000),
                     directChild(s, controlPanel, 0x1002), directChild(s, controlPanel, 0x1003)};
    wallViewPopup = directChild(s, controlPanel, 0x4000);
    s.setVisible(wallViewPopup, false);

    optionsHost.window = optionsPanel;
    optionsHost.openPanel = -1;
    gameOptions.open(0);
    graphicsOptions.open(0);
    audioOptions.open();
    showVersionLabel();
}

// Moves the panel so that its marked window lies exactly on the control panel window named in the
// caption. Every missing piece on the way leaves the panel where it is.
void LotUi::anchorToControlPanel(int panel) {
    if (!screen || panel < 0 || controlPanel < 0) return;
    ts2::ui::Screen& s = *screen;
    const int marked = markedWindow(s, panel);
    if (marked < 0) return;
    // The caption's front names the control panel's window in hexadecimal; any other text
    // leaves the panel where its script put it.
    const std::string& caption = s.caption(marked);
    // markedWindow only returns captions that end in the three-character mark, so the subtraction
    // cannot wrap. The view points into the caption, which must not change before it is parsed.
    const std::string_view front(caption.data(), caption.size() - 3);
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(front.data(), front.data() + front.size(), id, 16);
    // The whole front must be hexadecimal digits that fit 32 bits. "3000:bl" gives 0x3000, while
    // "0x3000:bl" is refused because parsing stops at the x.
    if (front.empty() || error != std::errc() || end != front.data() + front.size()) return;
    const int target = s.findChild(controlPanel, id);
    if (target < 0) return;
    // Positions are relative to the parent, so they are summed up the parent chain. The step limit
    // ends the walk even if the chain should loop.
    const auto absolute = [&](int w) {
        int x = 0, y = 0;
        for (std::size_t steps = 0; w >= 0 && steps < 4096; w = s.parent(w), ++steps) {
            x += s.x(w);
            y += s.y(w);
        }
        return std::pair{x, y};
    };
    const auto [tx, ty] = absolute(target);
    const auto [mx, my] = absolute(marked);
    // Shifting by the difference of two absolute positions works whatever the panel's own place
    // is. With the target at (200, 620), the marked window at (30, 10) and the panel at (0, 0),
    // the panel moves to (170, 610).
    s.setPosition(panel, s.x(panel) + tx - mx, s.y(panel) + ty - my);
}

// The windows stay loaded and openState is kept, so the next lot shows the same panels without
// loading the scripts again.
void LotUi::close() {
    if (screen) hideEverything();
}

void LotUi::hideEverything() {
    notifications.clear(*screen);
    pauseFrame.setShown(false);
    hidePanels();
}

// Leaves notifications and the pause frame alone, which is what separates it from hideEverything.
// The screen must not be null.
void LotUi::hidePanels() {
    ts2::ui::Screen& s = *screen;
    closeWallViewPopup();
    interactionQueue.setShown(false);
    for (const int w :
         {controlPanel, livePanel, petLivePanel, optionsPanel, buyPanel, buildPanel, objectPanel, versionLabel})
        if (w >= 0) s.setVisible(w, false);
    if (lotMenu >= 0) {
        s.setVisible(lotMenu, false);
        // The menu is put back to its closed state, button visible and box shut, while its parent
        // is hidden, so it does not reappear open.
        s.setVisible(lotMenuButton, true);
        setLotMenuOpen(false);
    }
}

void LotUi::setHidden(bool value) {
    // A repeated call must stop here: hiding twice would otherwise save the mode again and hide
    // the panels a second time.
    if (hidden == value) return;
    hidden = value;
    skewer.setHidden(value);
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    if (value) {
        // The mode is saved before the panels go, and setMode brings it back at the end of
        // showing.
        modeBeforeHiding = mode;
        hidePanels();
        return;
    }
    for (const int w : {controlPanel, versionLabel})
        if (w >= 0) s.setVisible(w, true);
    if (!petShown && livePanel >= 0) s.setVisible(livePanel, true);
    if (petShown && petLivePanel >= 0) s.setVisible(petLivePanel, true);
    setMode(modeBeforeHiding);
}

// The loop ends after at most two calls, since each call to open raises openState. What the
// previous lot left behind is then cleared before live mode is set.
void LotUi::resetForLot() {
    while (screen && openState < 2) open();
    if (screen)
        for (const int w : {controlPanel, livePanel, versionLabel})
            if (w >= 0) screen->setVisible(w, true);
    householdPresent = false;
    skewer.setSims({});
    interactionQueue.update({});
    portraits.clear();
    catalogClick.reset();
    tool = 0;
    setMode(0);
}

void LotUi::setHouseholdSims(std::vector<Skewer::Sim> sims) { setHousehold(std::move(sims)); }

void LotUi::setScreenSize(int width, int height) {
    // The difference is taken before the old height is overwritten. Each panel keeps its distance
    // from the bottom edge: from 600 to 768 the change is 168, so y 450 becomes 618.
    const int change = height - screenHeight;
    screenWidth = width;
    screenHeight = height;
    // Before the layout step only the size is stored; open then places the panels with it.
    if (!screen || openState < 2) return;
    ts2::ui::Screen& s = *screen;
    for (const int panel : {controlPanel, livePanel, petLivePanel, optionsPanel, buyPanel, buildPanel, objectPanel})
        if (panel >= 0) s.setPosition(panel, s.x(panel), s.y(panel) + change);
    pauseFrame.layOut(width, height);
    if (versionLabel >= 0) s.setPosition(versionLabel, screenWidth - s.width(versionLabel) - 5, 5);
    // The portraits stand on the screen on their own and follow the control panel; the open
    // catalog grid takes the columns the new width has room for.
    skewer.layOut();
    if (mode == 1) buyCatalogPanel.grid.layOut();
    if (mode == 2) buildCatalogPanel.grid.layOut();
}

void LotUi::showVersionLabel() {
    if (!testingCheats || !screen) return;
    ts2::ui::Screen& s = *screen;
    versionLabel = s.findTopLevel(kVersionLabel);
    if (versionLabel < 0) return;
    const std::string_view version = versionText();
    // Anything from the first plus sign on is dropped, so "1.2+abc" shows as "v1.2"; without a
    // plus sign the whole text is kept.
    s.setCaption(versionLabel, "v" + std::string(version.substr(0, version.find('+'))));
    // The label is fitted before it is placed because its x depends on the new width: 80 wide on a
    // 1024 screen gives x 939, five units from the right edge.
    s.fitToText(versionLabel);
    s.setPosition(versionLabel, screenWidth - s.width(versionLabel) - 5, 5);
}

// Sums y up the parent chain under the same step limit as the anchoring. A missing screen or a
// negative window gives 0.
int LotUi::screenTop(int window) const {
    if (!screen) return 0;
    int y = 0;
    for (std::size_t steps = 0; window >= 0 && steps < 4096; window = screen->parent(window), ++steps)
        y += screen->y(window);
    return y;
}

} // namespace app

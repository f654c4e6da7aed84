// The lot interface's answer to clicks, mode keys and the mouse: what a click means inside the
// interface, and the action it leaves for the game.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"

#include "ui/screen.hpp"

#include <algorithm>
#include <array>

namespace app {

namespace {

// The live, buy and build ids are also the ones pressModeButton looks up, so a mode key and a
// click on the panel run through the same tests in windowClicked.
constexpr std::uint32_t kLiveButton = 0x37D97B25, kBuyButton = 0x67D97B2A, kBuildButton = 0x77D97B28,
                        kOptionsButton = 0x67D97B2F;

// The tool buttons of the buy and build panels, in the order their ids are tried.
struct ToolButton {
    // The two panels give the same tool different window ids: undo is 0xCC607033 in the buy panel
    // and 0xA1 in the build panel. Only the column of the open panel is compared.
    std::uint32_t buy, build;
    LotUi::Action action;
};
constexpr std::array<ToolButton, 9> kToolButtons = {{{0xCC607031, 0xA5, LotUi::HandTool},
                                                     {0xCC607030, 0xAB, LotUi::DesignTool},
                                                     {0xCC607032, 0xA4, LotUi::EyedropperTool},
                                                     {0xAE, 0xAE, LotUi::SledgehammerTool},
                                                     {0xCC607035, 0xAA, LotUi::ToggleDayNight},
                                                     {0xCC607036, 0xA3, LotUi::BuildCamera},
                                                     {0xCC6070AF, 0xAF, LotUi::CeilingCamera},
                                                     {0xCC607033, 0xA1, LotUi::Undo},
                                                     {0xCC607034, 0xA2, LotUi::Redo}}};

// What the build catalog shows after a click, as the build tools ask it: wall coverings and floors
// by their categories, the wall tool's lists, platforms and terrain by the second selector.
void followBuildCatalog(const BuildCatalogPanel& panel, BuildCatalogState& state) {
    // A negative category makes the tool count as 0, which resets every field below. Tool 4 gives
    // category 9 with wallTool set and selector 0; tool 6 gives category 0 and selector 6.
    const int tool = panel.category >= 0 ? panel.tool : 0;
    state.category = tool == 1 ? 4 : tool == 2 ? 3 : tool >= 3 && tool <= 5 ? 9 : 0;
    state.selector = tool == 6 || tool == 7 ? tool : 0;
    state.wallTool = tool >= 3 && tool <= 5;
    state.stairs = panel.category >= 0 && panel.listSevenShown();
}

} // namespace

// Runs the tests from top to bottom and the first match wins, so their order is part of the
// behaviour. Changes within the interface are made here; the returned action is what remains for
// the game. None means either that the click was dealt with here or that nothing matched.
LotUi::Action LotUi::windowClicked(int window) {
    if (!screen || window < 0) return None;
    ts2::ui::Screen& s = *screen;
    const std::uint32_t id = s.id(window);
    const int parent = s.parent(window);
    const bool onControlPanel = controlPanel >= 0 && parent == controlPanel;

    // The id alone is not enough, since 2 also means a wall view in the popup and the main menu in
    // the lot menu box. The window must be a grandchild of the visible object panel.
    if (id == 2 && objectPanel >= 0 && s.isVisible(objectPanel) && parent >= 0 && s.parent(parent) == objectPanel)
        return SellHeldObject;
    if (const auto click = notifications.clicked(s, window)) {
        // The notification is only marked here; dismissNotification removes it from the world when
        // the game calls it.
        if (click->dismiss) {
            dismissedNotification = *click->dismiss;
            dismissPending = true;
            return DismissNotification;
        }
        if (click->goTo) {
            notificationSubject = *click->goTo;
            return GoToNotificationSubject;
        }
        return None;
    }
    // Ids 1 to 4 stand for wall views 0 to 3, so id 3 stores 2. Other children, such as the area
    // with id 5, do nothing.
    if (wallViewPopup >= 0 && parent == wallViewPopup) {
        if (id < 1 || id > 4) return None;
        wallView = static_cast<int>(id) - 1;
        closeWallViewPopup();
        return WallViewChosen;
    }
    // Ids not matched in this block fall through, because the options, buy, build and live buttons
    // sit on the same panel and are tested further down.
    if (onControlPanel) {
        if (id >= 0x1100 && id <= 0x1103) {
            openWallViewPopup();
            return None;
        }
        if (id == 0x2001) return LevelUp;
        if (id == 0x2000) return LevelDown;
        if (id == 0x7000) return ToggleCeilings;
    }
    if (id == 0x46000005 && lotMenuButton >= 0 && parent == lotMenuButton) {
        setLotMenuOpen(!s.isVisible(lotMenuBox));
        return None;
    }
    if (lotMenuBox >= 0 && parent == lotMenuBox) return id == 5 ? GoToNeighborhood : id == 2 ? MainMenu : None;
    // From live mode 0 this goes to 3 and reports the leaving; from 1 or 2 it also goes to 3 but
    // returns None, as live mode was already left. From 3 it returns to 0, and mode is read again
    // after setMode before that is reported.
    if (id == kOptionsButton && onControlPanel) {
        const int before = mode;
        setMode(before == 3 ? 0 : 3);
        if (before == 0) return LeaveLiveMode;
        return mode == 0 ? BackToLiveMode : None;
    }
    if ((id == kBuyButton || id == kBuildButton) && onControlPanel) {
        const int wanted = id == kBuyButton ? 1 : 2;
        if (mode == wanted) return None;
        const int before = mode;
        setMode(wanted);
        // Only a change from mode 0 concerns the game: 0 to 2 returns LeaveLiveMode, 1 to 2
        // returns None.
        return before == 0 ? LeaveLiveMode : None;
    }
    if (mode == 1 || mode == 2) {
        const bool buy = mode == 1;
        const int panel = buy ? buyPanel : buildPanel;
        // The child found under the panel must be the clicked window itself, so a window elsewhere
        // with the same id is not taken for a tool button.
        if (panel >= 0 && s.findChild(panel, id) == window)
            for (const ToolButton& b : kToolButtons)
                if ((buy ? b.buy : b.build) == id) {
                    // The hand tool is reported only if the hand is busy or another tool is
                    // active. Otherwise the loop ends and the click goes on to the tests below.
                    if (b.action != HandTool || handBusy || tool != 0) return b.action;
                    break;
                }
    }
    if (buyCatalogPanel.click(window)) return None;
    if (buildCatalogPanel.click(window)) {
        // Copied right after the panel has taken the click, so that buildCatalog does not keep
        // describing the previous choice.
        followBuildCatalog(buildCatalogPanel, buildCatalog);
        return None;
    }
    if (graphicsOptions.clicked(window)) return graphicsOptions.takeChanged() ? GraphicsOptionsChanged : None;
    if (audioOptions.clicked(window)) return audioOptions.takeChanged() ? AudioOptionsChanged : None;
    if (gameOptions.clicked(window)) return gameOptions.takeChanged() ? GameOptionsChanged : None;
    // Without a household the live button has no effect here, and mode stays as it is.
    if (id == kLiveButton && onControlPanel && mode != 0 && householdPresent) {
        setMode(0);
        return BackToLiveMode;
    }
    if (pauseFrame.pieces[0] >= 0 && window == pauseFrame.pieces[0]) return Resume;
    if (petShown) {
        if (petPanel.clicked(window)) return None;
    } else {
        // The open tab has to be read before simPanel handles the click, which may change it.
        // Going from 2 to 5 returns PausingTabOpened, 5 to 2 PausingTabClosed, and 2 to 3 None.
        const int before = simPanel.openTab;
        if (simPanel.clicked(window)) {
            const int after = simPanel.openTab;
            if ((before == 5) == (after == 5)) return None;
            pausedInTab5 = false;
            return after == 5 ? PausingTabOpened : PausingTabClosed;
        }
    }
    if (const auto sim = skewer.simAt(window)) {
        chosenSim = *sim;
        return SimPortraitClicked;
    }
    if (id >= 46929 && id <= 46931) {
        // A brush size button: the sculpt tool takes the size on its next frame.
        chosenBrushSize = static_cast<int>(id - 46929);
        return None;
    }
    switch (id) {
    // These three ids act only while mode is 3; the pause and speed ids below work in whatever
    // mode is open.
    case 0xA210: return mode == 3 ? GoToNeighborhood : None;
    case 0xA220: return mode == 3 ? QuitGame : None;
    case 0xA230: return mode == 3 ? SaveLot : None;
    case 0x27D7258F: return TogglePause;
    case 0x57E01CC1: return SpeedNormal;
    case 0x37E01CC3: return SpeedHigh;
    case 0x47E01CC5: return SpeedUltra;
    default: return None;
    }
}

// Turns 0, 1 or 2 into the live, buy or build button and passes it to windowClicked, so the key
// obeys the button's conditions. Nothing happens while the design grid has a window.
LotUi::Action LotUi::pressModeButton(int pressed) {
    if (designGrid.window >= 0 || !screen) return None;
    static constexpr std::array<std::uint32_t, 3> kButtons = {kLiveButton, kBuyButton, kBuildButton};
    if (pressed < 0 || pressed >= static_cast<int>(kButtons.size())) return None;
    const int button = screen->findChild(controlPanel, kButtons[static_cast<std::size_t>(pressed)]);
    return button < 0 ? None : windowClicked(button);
}

void LotUi::openWallViewPopup() {
    if (!screen || wallViewPopup < 0 || screen->isVisible(wallViewPopup)) return;
    ts2::ui::Screen& s = *screen;
    // The marks are set before the popup appears and follow wallViewShown, not the last choice in
    // wallView: a shown view of 0 checks the child with id 1.
    for (const int child : s.children(wallViewPopup))
        if (const std::uint32_t id = s.id(child); id >= 1 && id <= 4)
            s.setChecked(child, static_cast<int>(id) - 1 == wallViewShown);
    s.setVisible(wallViewPopup, true);
}

void LotUi::closeWallViewPopup() {
    if (!screen || wallViewPopup < 0 || !screen->isVisible(wallViewPopup)) return;
    screen->setVisible(wallViewPopup, false);
}

// The grids and the queue get each movement first, since the early returns below concern only the
// popup, which closes once the mouse leaves its area.
void LotUi::mouseMoved(int x, int y) {
    buyCatalogPanel.grid.mouseMoved(x, y);
    buildCatalogPanel.grid.mouseMoved(x, y);
    interactionQueue.hover(x, y);
    if (!screen || wallViewPopup < 0 || !screen->isVisible(wallViewPopup)) return;
    ts2::ui::Screen& s = *screen;
    int area = -1;
    for (const int child : s.children(wallViewPopup))
        if (s.id(child) == 5) area = child;
    if (area < 0) return;
    int left = 0, top = 0;
    // Window positions are relative to their parents, so the offsets are added up to the root
    // before comparing with the mouse.
    for (int w = area; w >= 0; w = s.parent(w)) {
        left += s.x(w);
        top += s.y(w);
    }
    // The right and bottom edges lie outside: with left 100 and width 50, x from 100 to 149 keeps
    // the popup open.
    if (x < left || y < top || x >= left + s.width(area) || y >= top + s.height(area)) closeWallViewPopup();
}

// A queued interaction is stopped only when press and release hit the same icon; the press just
// remembers which one it was.
void LotUi::mouseButton(int x, int y, bool down, LotLife* lotLife) {
    buyCatalogPanel.grid.mouseButton(x, y, down);
    buildCatalogPanel.grid.mouseButton(x, y, down);
    const std::optional<std::int32_t> icon = interactionQueue.hitTest(x, y);
    if (down) {
        pressedQueueIcon = icon;
        return;
    }
    // Each release clears the remembered icon, even when it does nothing else, so a later release
    // cannot pair with an old press.
    const std::optional<std::int32_t> pressed = std::exchange(pressedQueueIcon, std::nullopt);
    if (!icon || !pressed || *icon != *pressed || !lotLife) return;
    const std::int16_t sim = lotLife->selectedSim();
    if (lotLife->stopInteraction(sim, *icon)) showQueueIcons(*lotLife, sim);
}

// Completes the DismissNotification action. The pending flag is cleared first, so a second call
// without a new click does nothing.
void LotUi::dismissNotification(LotLife& lotLife) {
    if (!dismissPending) return;
    dismissPending = false;
    auto& world = lotLife.simulation().world;
    auto& list = world.notifications;
    const std::size_t before = list.size();
    std::erase_if(list, [&](const ts2::sim::Notification& n) { return n.id == dismissedNotification; });
    // The change counter moves only if an entry was really erased; the notification may already
    // have gone from the list.
    if (list.size() != before) ++world.notificationChanges;
}

} // namespace app

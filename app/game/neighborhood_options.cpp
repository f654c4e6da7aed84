// The neighborhood view's options window: the window its three options panels show in, and the
// clicks they take.

#include "app/game/neighborhood_ui.hpp"

#include "ui/screen.hpp"

namespace app {

namespace {

constexpr std::uint32_t kScriptGroup = 0xA99D8A11, kOptionsWindow = 0x49001028;

} // namespace

// Replaces the previous options window with a new hidden one at the bottom left; without a screen,
// just the call and its arguments are recorded.
void NeighborhoodUi::open(const std::filesystem::path& folder, const std::string& name,
                          std::vector<std::uint32_t> lots) {
    calls.push_back("open " + name);
    openedFolder = folder;
    openedName = name;
    openedLots = std::move(lots);
    ts2::ui::Screen* screen = optionsHost.screen;
    if (!screen) return;
    // The panels close while the window they show in still exists, so this must come before
    // destroyWindow.
    gameOptions.close();
    graphicsOptions.close();
    audioOptions.close();
    if (optionsHost.window >= 0) screen->destroyWindow(optionsHost.window);
    // Cleared before loading, so a failed load leaves -1 here and showOptions and setScreenSize
    // skip the window.
    optionsHost.window = optionsHost.openPanel = -1;
    const int window = screen->loadScript(kScriptGroup, kOptionsWindow, 0, 0, -1);
    if (window < 0) return;
    screenHeight = screen->screenHeight;
    screen->setPosition(window, 0, screenHeight - screen->height(window));
    screen->setVisible(window, false);
    // Cuts the window off at this child's right edge: with x 300 and width 10 it becomes 310 wide.
    if (const int edge = screen->findChild(window, kOptionsAreaPanelsBefore); edge >= 0)
        screen->setSize(window, screen->x(edge) + screen->width(edge), screen->height(window));
    // Set before the panels open, because all three work through this shared host.
    optionsHost.window = window;
    gameOptions.open(1);
    graphicsOptions.open(1);
    audioOptions.open();
}

// Keeps the window's distance from the bottom edge: going from 600 to 768 high moves it down 168.
// A stored height of 0 gives nothing to measure from, so the window stays put.
void NeighborhoodUi::setScreenSize(int, int height) {
    if (ts2::ui::Screen* screen = optionsHost.screen; screen && optionsHost.window >= 0 && screenHeight > 0)
        screen->setPosition(optionsHost.window, screen->x(optionsHost.window),
                            screen->y(optionsHost.window) + height - screenHeight);
    screenHeight = height;
}

void NeighborhoodUi::showOptions(bool shown) {
    calls.push_back(shown ? "showOptions true" : "showOptions false");
    if (shown) binMode = 0;
    ts2::ui::Screen* screen = optionsHost.screen;
    // The bin mode above is already cleared by now, even when there is no window to show.
    if (!screen || optionsHost.window < 0) return;
    if (!shown) optionsHost.close();
    screen->setVisible(optionsHost.window, shown);
}

void NeighborhoodUi::openOptions(const std::string& page) {
    calls.push_back("openOptions " + page);
    binMode = 0;
    showOptions(true);
    if (page == "game") gameOptions.setShown(true);
    else if (page == "graphics") graphicsOptions.setShown(true);
    else if (page == "audio") audioOptions.setShown(true);
}

// The first panel to claim the click decides the answer, even if that is None. An unclaimed click
// hands out nextAction once, then resets it.
NeighborhoodUi::Action NeighborhoodUi::windowClicked(int window) {
    calls.push_back("windowClicked " + std::to_string(window));
    if (graphicsOptions.clicked(window))
        return graphicsOptions.takeChanged() ? Action::GraphicsOptionsChanged : Action::None;
    if (audioOptions.clicked(window)) return audioOptions.takeChanged() ? Action::AudioOptionsChanged : Action::None;
    if (gameOptions.clicked(window)) return gameOptions.takeChanged() ? Action::GameOptionsChanged : Action::None;
    const Action answer = nextAction;
    nextAction = Action::None;
    return answer;
}

} // namespace app

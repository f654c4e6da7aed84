// The lot interface's options area: the window its three options panels show in, and the clicks
// they take.

#include "app/lot/lot_ui.hpp"

#include "ui/screen.hpp"

namespace app {

namespace {

constexpr std::uint32_t kScriptGroup = 0xA99D8A11, kOptionsArea = 0x49060001;

} // namespace

bool LotUi::open(int) {
    ts2::ui::Screen* screen = optionsHost.screen;
    if (!screen || optionsHost.window >= 0) return true;
    const int area = screen->loadScript(kScriptGroup, kOptionsArea, 0, 0, -1);
    if (area < 0) return true;
    if (screen->screenHeight > 0) screenHeight = screen->screenHeight;
    screen->setPosition(area, 0, screenHeight - screen->height(area));
    screen->setVisible(area, false);
    optionsHost.window = area;
    optionsHost.openPanel = -1;
    gameOptions.open(0);
    graphicsOptions.open(0);
    audioOptions.open();
    return true;
}

void LotUi::setScreenSize(int width, int height) {
    if (ts2::ui::Screen* screen = optionsHost.screen; screen && optionsHost.window >= 0 && screenHeight > 0)
        screen->setPosition(optionsHost.window, screen->x(optionsHost.window),
                            screen->y(optionsHost.window) + height - screenHeight);
    screenWidth = width;
    screenHeight = height;
}

void LotUi::showOptionsArea(bool onLot) {
    ts2::ui::Screen* screen = optionsHost.screen;
    if (!screen || optionsHost.window < 0) return;
    const bool shown = onLot && mode == 3 && !hidden;
    if (screen->isVisible(optionsHost.window) != shown) screen->setVisible(optionsHost.window, shown);
}

LotUi::Action LotUi::windowClicked(int window) {
    if (graphicsOptions.clicked(window)) return graphicsOptions.takeChanged() ? GraphicsOptionsChanged : None;
    if (audioOptions.clicked(window)) return audioOptions.takeChanged() ? AudioOptionsChanged : None;
    if (gameOptions.clicked(window)) return gameOptions.takeChanged() ? GameOptionsChanged : None;
    return None;
}

} // namespace app

// The game's interface fitted to the window: the UI scale and logical size follow the window's
// size, and the main menu stays centred.

#include "app/game/game.hpp"

#include "platform/platform_window.hpp"

namespace app {

void Game::fitUiToWindow(bool force) {
    int width = 0, height = 0;
    ts2::platform::windowSize(width, height);
    // A minimised window reports nothing to fit to.
    if (width < 1 || height <= 0) return;
    if (!force && width == windowWidth && height == windowHeight) return;
    windowWidth = width;
    windowHeight = height;
    uiScale = uiScaleFor(uiScalePercent, width, height);
    uiWidth = static_cast<int>(static_cast<float>(width) / uiScale);
    uiHeight = static_cast<int>(static_cast<float>(height) / uiScale);
    screen.screenWidth = uiWidth;
    screen.screenHeight = uiHeight;
    lotUi.setScreenSize(uiWidth, uiHeight);
    neighborhoodUi.fitToWindow(uiWidth, uiHeight);
    for (GraphicsOptionsPanel* panel : {&lotUi.graphicsOptions, &neighborhoodUi.graphicsOptions}) {
        panel->setScreenSize(width, height);
        panel->centerConfirmBox();
    }
    if (mainMenuWindow >= 0) {
        mainMenuX = (uiWidth - screen.width(mainMenuWindow)) / 2;
        mainMenuY = (uiHeight - screen.height(mainMenuWindow)) / 2;
        screen.setPosition(mainMenuWindow, mainMenuX, mainMenuY);
        if (neighborhoodWindow >= 0) screen.setPosition(neighborhoodWindow, mainMenuX, mainMenuY);
        fitMainMenuBackdrop();
    }
}

} // namespace app

// The scripted click of a visit's command line: the lot under a window point of the neighborhood.

#include "app/camera/input.hpp"
#include "app/game/game.hpp"

#include "diagnostics/log.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace app {

void Game::scriptedLotClick() {
    const std::uint32_t id =
        lotUnderPointer(orbit.view(), windowWidth, windowHeight, static_cast<float>(options->clickX),
                        static_cast<float>(options->clickY), neighborhood.lotRects);
    ts2::log::write(ts2::log::Level::step, fmt::format("clicked lot {}", id));
    if (id != 0) {
        enterLot(id);
        return;
    }
    // A picture that waits for a lot would wait forever.
    if (!options->shot.empty())
        throw std::runtime_error(fmt::format("the click at ({}, {}) hit no lot", options->clickX, options->clickY));
}

void Game::scriptedUiClick(float x, float y) {
    const auto ui = [this](float v) { return static_cast<int>(std::clamp(v / uiScale, -1'000'000.0f, 1'000'000.0f)); };
    const int ux = ui(x), uy = ui(y);
    const double time = static_cast<double>(ts2::platform::ticksNs()) / 1e9;
    screen.handleMouse(ux, uy, true, time);
    if (const auto clicked = screen.handleMouse(ux, uy, false, time); clicked && *clicked >= 0) windowClicked(*clicked);
}

void Game::replayTimedClicks(double elapsed) {
    const auto& clicks = options->uiClicksAt;
    while (nextTimedClick < clicks.size() && clicks[nextTimedClick][0] <= elapsed) {
        const auto& click = clicks[nextTimedClick++];
        const auto x = static_cast<float>(click[1]), y = static_cast<float>(click[2]);
        if (!onLot) {
            scriptedUiClick(x, y);
            continue;
        }
        // On a lot the click is a press and a release through the game's input, so the lot
        // interface answers it as it answers the mouse.
        for (const auto kind : {ts2::platform::EventKind::ButtonDown, ts2::platform::EventKind::ButtonUp}) {
            ts2::platform::Event e;
            e.kind = kind;
            e.button = 0;
            e.buttons = kind == ts2::platform::EventKind::ButtonDown ? 0 : 1;
            e.x = x;
            e.y = y;
            handleEvent(e);
        }
    }
}

} // namespace app

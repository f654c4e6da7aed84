// The cheat console's share of the game's input: its shortcut, and while it is open the keys, the
// typed text, the presses over it and the wheel over its output.

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "platform/platform_window.hpp"

#include <cmath>

namespace app {

using ts2::platform::EventKind;
using ts2::platform::Key;

// Offers an input event to the cheat console and returns true when the console used it, so that
// the game leaves it alone. The opening shortcut works on a lot even while the console is closed;
// everything else needs it open, and keys and text also need its focus. A separate tick drives the
// open console and closes it once the lot is left.
bool Game::cheatConsoleEvent(const ts2::platform::Event& e) {
    cheatConsole.props = &cheatProps;
    if (e.kind == EventKind::KeyDown && !e.repeat && !e.alt && e.ctrl && e.shift && e.key == Key::C && onLot) {
        cheatConsole.open(screen, screen.screenWidth);
        return true;
    }
    if (!cheatConsole.isOpen) return false;
    const int x = uiCoordinate(e.x), y = uiCoordinate(e.y);
    switch (e.kind) {
    case EventKind::KeyDown: {
        if (!cheatConsole.focused) return false;
        LotLife* life = shownLife();
        // The context is left empty while no lot life is shown, so the console still takes keys
        // without a simulation.
        cheatConsole.key(
            screen, e.key,
            life ? std::optional<CheatContext>(CheatContext{life->simulation().world, life->simulation().vm.globals})
                 : std::nullopt);
        return true;
    }
    case EventKind::KeyUp: return cheatConsole.focused;
    case EventKind::Text:
        if (!cheatConsole.focused) return false;
        cheatConsole.typeText(screen, e.text);
        return true;
    case EventKind::ButtonDown:
        return cheatConsole.mouse(screen, x, y, e.button == 0, ts2::platform::ticksNs() / 1'000'000);
    // Returning false lets pointer moves reach the rest of the game too.
    case EventKind::MouseMove: cheatConsole.dragHistory(screen, x, y); return false;
    case EventKind::ButtonUp:
        if (cheatConsole.scrollBar.pressed == 0) return false;
        cheatConsole.releaseHistory(screen, y);
        return true;
    // A wheel step counts as three, rounded: 0.5 gives 2.
    case EventKind::Wheel: return cheatConsole.wheel(screen, x, y, static_cast<int>(std::lround(e.wheel * 3)));
    default: return false;
    }
}

void Game::tickCheatConsole() {
    if (!cheatConsole.isOpen) return;
    if (!onLot) {
        cheatConsole.close(screen);
        return;
    }
    cheatConsole.tick(screen, ts2::platform::ticksNs() / 1'000'000);
}

} // namespace app

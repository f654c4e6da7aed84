// The one entry of every input event: each receiver in a fixed order, the first that takes an
// event ends its handling. Text fields and dialogs come before the cameras and the shortcuts,
// the pointer dispatch comes last.

#include "app/game/game.hpp"
#include "app/lot/shown_lot.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace log = ts2::log;
using ts2::platform::Event;
using ts2::platform::EventKind;
using ts2::platform::Key;

namespace {

std::uint64_t nowMs() { return ts2::platform::ticksNs() / 1'000'000; }

} // namespace

bool Game::mainMenuOverGame() const {
    // The main menu counts as over the game just while a lot or the neighborhood is shown behind
    // it.
    return (onLot || neighborhoodShown) && mainMenuWindow >= 0 && screen.isVisible(mainMenuWindow);
}

bool Game::menuOrBoxOpen() const { return mainMenuOverGame() || messageBox.isOpen(); }

// Unlike `menuOrBoxOpen`, this leaves out the main menu and takes in the lot's error and
// simulation dialogs and the saving window.
bool Game::dialogOpen() const {
    return messageBox.isOpen() || (shownLot && (shownLot->objectErrorWindow >= 0 || shownLot->simDialogWindow >= 0)) ||
           savingWindow >= 0;
}

int Game::uiCoordinate(float v) const { return static_cast<int>(std::clamp(v / uiScale, -1'000'000.0f, 1'000'000.0f)); }

// True means the event is used up. `card` marks a field whose Return and Escape press the window's
// buttons, and which keeps its input when the press lands elsewhere.
bool Game::textFieldEvent(TextEdit& field, const Event& e, bool card) {
    if (field.window < 0) return false;
    const int x = uiCoordinate(e.x), y = uiCoordinate(e.y);
    switch (e.kind) {
    case EventKind::ButtonDown:
        if (e.button != 0) return false;
        if (field.mouseDown(screen, x, y, nowMs(), e.shift)) return true;
        // The press ends the input but isn't taken, so it still reaches whatever it landed on.
        if (!card) field.endInput(screen);
        return false;
    case EventKind::MouseMove: {
        // Read before the field handles the move. A drag keeps the event to itself, while a plain
        // move passes on so that other things can follow the pointer.
        const bool dragging = field.selecting || field.scrollBar.pressed != 0;
        field.mouseMove(screen, x, y);
        return dragging;
    }
    case EventKind::ButtonUp:
        if (e.button == 0) field.mouseUp(screen, x, y);
        return false;
    // One wheel notch of 1.0 becomes 120, and half a notch back becomes -60.
    case EventKind::Wheel: return field.wheel(screen, x, y, static_cast<int>(std::lround(e.wheel * 120.0f)));
    case EventKind::KeyDown:
        // Tested before the focus, so both keys answer the card even when its field isn't being
        // edited. Key repeats go on to the field.
        if (card && !e.repeat && (e.key == Key::Return || e.key == Key::Escape)) {
            const std::uint32_t id = e.key == Key::Return ? 178 : 179;
            mainMenuClicked(screen.findVisibleChild(neighborhoodWindow, id), id);
            return true;
        }
        if (!field.focused) return false;
        field.key(screen, e.key, e.shift, e.ctrl);
        return true;
    case EventKind::Text:
        if (!field.focused) return false;
        field.insertText(screen, e.text);
        return true;
    default: return false;
    }
}

bool Game::tileFieldsEvent(const Event& e) {
    const int x = uiCoordinate(e.x), y = uiCoordinate(e.y);
    if (e.kind == EventKind::ButtonDown && e.button == 0) {
        TextEdit* taker = nullptr;
        for (TextEdit& field : tileEditors) {
            if (field.window < 0) continue;
            // The first field that accepts the press gets it. The others end their input, also
            // when no field accepts.
            if (!taker && field.mouseDown(screen, x, y, nowMs(), e.shift)) taker = &field;
            else field.endInput(screen);
        }
        // Waits until the loop is over and the other fields have ended their input.
        if (taker && taker->focused) ts2::platform::startTextInput();
        return taker != nullptr;
    }
    for (TextEdit& field : tileEditors) {
        if (field.window < 0) continue;
        // Drags are handled before the focus test below, which applies to typing alone.
        if (e.kind == EventKind::MouseMove && field.selecting) {
            field.mouseMove(screen, x, y);
            return true;
        }
        if (e.kind == EventKind::ButtonUp && e.button == 0 && field.selecting) {
            field.mouseUp(screen, x, y);
            return true;
        }
        if (!field.focused) continue;
        if (e.kind == EventKind::Text) {
            field.insertText(screen, e.text);
            return true;
        }
        // Escape and Return aren't taken here, so they go on to the later receivers.
        if (e.kind == EventKind::KeyDown && e.key != Key::Escape && e.key != Key::Return) {
            field.key(screen, e.key, e.shift, e.ctrl);
            return true;
        }
    }
    return false;
}

void Game::handleEvent(const Event& e) {
    // Buttons pressed while a background load runs are swallowed with their release.
    if ((e.kind == EventKind::ButtonDown || e.kind == EventKind::ButtonUp) && e.button < 8) {
        // One bit per button: button 0 is 1, button 1 is 2, button 2 is 4. The limit of 8 above
        // keeps the shift within the byte.
        const auto bit = static_cast<std::uint8_t>(1u << e.button);
        // Button 3 is left out of `heldButtons`, though its press can still be swallowed below.
        if (e.button != 3)
            heldButtons =
                static_cast<std::uint8_t>(e.kind == EventKind::ButtonDown ? heldButtons | bit : heldButtons & ~bit);
        // The held state is already updated here, so it stays right for swallowed presses too.
        if (e.kind == EventKind::ButtonDown && !jobsIdle()) {
            swallowedButtons = static_cast<std::uint8_t>(swallowedButtons | bit);
            return;
        }
        // Doesn't ask whether the load is still running: a release after it ended would otherwise
        // arrive without its press.
        if (e.kind == EventKind::ButtonUp && (swallowedButtons & bit)) {
            swallowedButtons = static_cast<std::uint8_t>(swallowedButtons & ~bit);
            return;
        }
    }
    // Any key, pointer or wheel input starts the neighborhood camera's drift over.
    if (neighborhoodShown && neighborhood.drift && e.kind >= EventKind::KeyDown && e.kind <= EventKind::Wheel)
        neighborhood.drift->reset();
    // The Sims 1 camera turns the other way round.
    Key turned = e.key;
    // Only the copy is swapped. Text fields, tools and the free camera still see the key that was
    // pressed.
    if (rotateCameraSims1Mode && (turned == Key::Comma || turned == Key::Period))
        turned = turned == Key::Comma ? Key::Period : Key::Comma;
    // Stops the turning before any receiver can take the release; a dialog opened during the turn
    // would otherwise leave the camera rotating.
    if (e.kind == EventKind::KeyUp && (turned == Key::Comma || turned == Key::Period)) orbit.rotateInput = 0;

    if (cheatConsoleEvent(e)) return;
    // The baby names dialog takes the keys and the typed text; the open pie menu takes the keys:
    // Tab turns its page, Shift does nothing, any other key closes it.
    if (shownLot && shownLot->lotKeyEvent(e)) return;
    // The text fields of the game's own windows.
    if (screen.isVisible(neighborhoodWindow) && !messageBox.isOpen() && textFieldEvent(neighborhoodText, e, true))
        return;
    if (screen.isVisible(mainMenuWindow) && !screen.isVisible(neighborhoodWindow) && !messageBox.isOpen() &&
        tileFieldsEvent(e))
        return;

    // The free camera: its switch, then its keys; its key repeats go nowhere.
    if (e.kind == EventKind::KeyDown && !e.repeat && !messageBox.isOpen()) {
        // Escape leaves the free camera but doesn't enter it. Y works on a lot alone, and without
        // Ctrl. In the neighborhood an open menu blocks the switch; on a lot it doesn't.
        const bool switchKey = (onLot && (e.physicalKey == Key::Tab || (e.physicalKey == Key::Y && !e.ctrl) ||
                                          (e.physicalKey == Key::Escape && freeCamera))) ||
                               (!onLot && neighborhoodShown && !menuOrBoxOpen() &&
                                (e.physicalKey == Key::Tab || (e.physicalKey == Key::Escape && freeCamera)));
        if (switchKey) {
            toggleFreeCamera();
            return;
        }
    }
    if (freeCamera && (e.kind == EventKind::KeyDown || e.kind == EventKind::KeyUp)) {
        if (e.repeat) return;
        // Keys the free camera refuses go on to the shortcuts.
        if (freeCamera->key(e.physicalKey, e.kind == EventKind::KeyDown)) return;
    }

    switch (e.kind) {
    case EventKind::Quit:
        log::write(log::Level::step, "window closed");
        running = false;
        return;
    case EventKind::KeyDown: handleKey(e, turned); return;
    case EventKind::Wheel:
        if (!freeCamera && optionsPointer(e)) return;
        // With the free camera on, the wheel still reaches the orbit camera on a lot, but not in
        // the neighborhood.
        if ((onLot || neighborhoodShown) && !menuOrBoxOpen() && !(freeCamera && !onLot) && !dialogOpen())
            orbit.handleEvent(e);
        return;
    case EventKind::MouseMove:
    case EventKind::ButtonDown:
    case EventKind::ButtonUp: handlePointer(e); return;
    default: return;
    }
}

// For callers that have just the event; it works out the same swap as `handleEvent`.
bool Game::handleKey(const Event& e) {
    Key turned = e.key;
    if (rotateCameraSims1Mode && (turned == Key::Comma || turned == Key::Period))
        turned = turned == Key::Comma ? Key::Period : Key::Comma;
    return handleKey(e, turned);
}

bool Game::handleKey(const Event& e, Key turned) {
    if (messageBox.isOpen()) {
        // Escape counts without modifiers and with none of the buttons 0 to 2 held, which is what
        // the mask 7 tests.
        if (e.key == Key::Escape && !e.repeat && !e.shift && !e.ctrl && !e.alt && (heldButtons & 7) == 0) {
            // The simulation's message answers its last button to Escape, its first to Return.
            if (shownLife() && shownLot->simDialogWindow >= 0 && messageBox.window == shownLot->simDialogWindow) {
                const std::size_t buttons = messageBox.buttonIds.size();
                // Answers count from 0, so a message with three buttons gets 2. One without
                // buttons gets 0 rather than a wrapped value.
                shownLot->answerSimDialog(static_cast<std::uint8_t>(buttons > 0 ? buttons - 1 : 0));
            } else {
                closeMessageBox();
            }
        } else if (e.key == Key::Return && !e.repeat && shownLife() && shownLot->simDialogWindow >= 0 &&
                   messageBox.window == shownLot->simDialogWindow) {
            shownLot->answerSimDialog(0);
        }
        // An open box takes every key that gets here, also those it has no answer for.
        return true;
    }
    if (neighborhoodShown && !onLot && !menuOrBoxOpen()) {
        if (!e.repeat && e.key == Key::Q) {
            showLeaveBox(false, false);
            return true;
        }
        if (!e.repeat && e.key == Key::L) {
            toggleDayNight();
            return true;
        }
        if (turned == Key::X || turned == Key::Z || turned == Key::Comma || turned == Key::Period) {
            // Repeats of the turning keys are taken without effect, while X and Z may repeat.
            if (e.repeat && (turned == Key::Comma || turned == Key::Period)) return true;
            if (dialogOpen()) return true;
            return storeyAndCameraKey(turned);
        }
        return false;
    }
    // From here on a held key acts once.
    if (e.repeat) return false;
    if (onLot) {
        // Escape puts back and Delete sells what the hand holds in buy and build mode.
        if ((e.key == Key::Escape || e.key == Key::Delete) && shownLife() && shownLot->buyHand.holds() &&
            (lotUi.mode == 1 || lotUi.mode == 2) && !dialogOpen()) {
            if (e.key == Key::Delete) {
                lotAction(LotUi::SellHeldObject);
            } else {
                shownLot->buyHand.putBack(*shownLife());
                shownLot->setCursor(1);
            }
            return true;
        }
        // The tools come before the shortcuts, so a key they take doesn't change speed or mode. A
        // dialog holds back the floor tool but not the wall tool.
        if (shownLot->wallToolKey(static_cast<int>(e.key))) return true;
        if (!dialogOpen() && shownLot->floorToolKey(static_cast<int>(e.key), e.ctrl, e.shift, e.alt)) return true;
        switch (e.key) {
        case Key::Q: lotAction(LotUi::QuitGame); return true;
        case Key::P:
        case Key::Pause:
        case Key::Keypad0: lotAction(LotUi::TogglePause); return true;
        case Key::Num1:
        case Key::Keypad1: lotAction(LotUi::SpeedNormal); return true;
        case Key::Num2:
        case Key::Keypad2: lotAction(LotUi::SpeedHigh); return true;
        case Key::Num3:
        case Key::Keypad3: lotAction(LotUi::SpeedUltra); return true;
        // F1 to F3 press the live, buy and build buttons.
        case Key::F1: lotAction(lotUi.pressModeButton(0)); return true;
        case Key::F2: lotAction(lotUi.pressModeButton(1)); return true;
        case Key::F3: lotAction(lotUi.pressModeButton(2)); return true;
        default: break;
        }
        // Keys without a lot shortcut end up here, with comma and period already swapped if the
        // Sims 1 mode asks for it.
        return storeyAndCameraKey(turned);
    }
    return false;
}

void Game::handlePointer(const Event& e) {
    pointerX = e.x;
    pointerY = e.y;
    mouseMoved = mouseMoved || e.kind == EventKind::MouseMove;
    if (e.kind == EventKind::ButtonDown) shiftAtPress = e.shift;
    if (freeCamera && e.kind == EventKind::MouseMove) {
        // Each move overwrites the last, so whoever reads it finds the newest position.
        pendingLook = std::pair{e.x, e.y};
        return;
    }
    // The options panels' lists and sliders take their presses and drags first.
    if (!messageBox.isOpen() && optionsPointer(e)) return;
    const int x = uiCoordinate(e.x), y = uiCoordinate(e.y);
    const bool left = e.button == 0;
    // Whether the left button is down after this event. A press counts if it is the left one, a
    // release gives false whichever button it was, and a move reads bit 0 of `buttons`.
    const bool down =
        e.kind == EventKind::ButtonDown ? left : (e.kind == EventKind::ButtonUp ? false : (e.buttons & 1) != 0);
    // The end of a right drag on a lot leaves the world's hover where the pointer is.
    const bool rightDragEnds = onLot && e.kind == EventKind::ButtonUp && e.button == 2 && rightDrag;
    // No drag starts while the pie menu is open: the press is the menu's.
    const bool pieHasPress = shownLot && shownLot->pieMenu.isOpen() && e.kind == EventKind::ButtonDown;
    // Camera drags come before the lot and the windows, so a drag under way keeps its events when
    // it crosses the UI.
    if ((onLot || neighborhoodShown) && !messageBox.isOpen() && savingWindow < 0 && !screen.isVisible(mainMenuWindow) &&
        !pieHasPress && cameraDrag(e, e.x, e.y)) {
        if (rightDragEnds) shownLot->worldPointer = std::array<float, 2>{e.x, e.y};
        return;
    }
    // The clicks of a lot; with the free camera on, the screen and the camera keep them.
    if (onLot && !freeCamera) {
        shownLot->handleLotPointer(e, e.x, e.y);
        return;
    }
    // A window that holds a press keeps getting the pointer after it has left the UI; otherwise
    // the window would miss the release.
    const bool overUi = screen.isOverUi(x, y) || screen.pressed >= 0;
    if (overUi || screen.modal >= 0) {
        // Over the UI or under a modal window, presses of the other buttons are dropped and don't
        // reach the camera.
        if (e.kind == EventKind::MouseMove || left) {
            const auto clicked = screen.handleMouse(x, y, down, static_cast<double>(ts2::platform::ticksNs()) / 1e9);
            if (clicked && *clicked >= 0) windowClicked(*clicked);
        }
        return;
    }
    // The screen hears of moves outside the UI too, with the button up, so that it can end a
    // hover.
    if (e.kind == EventKind::MouseMove)
        screen.handleMouse(x, y, false, static_cast<double>(ts2::platform::ticksNs()) / 1e9);
    // Remembered at the press, because the click in the neighborhood is handled at the release.
    if (e.kind == EventKind::ButtonDown && left) pressPoint = {e.x, e.y};
    if (e.kind == EventKind::ButtonUp && left && neighborhoodShown && !onLot) clickInNeighborhood(e.x, e.y);
    if ((onLot || neighborhoodShown) && !messageBox.isOpen()) orbit.handleEvent(e);
}

} // namespace app

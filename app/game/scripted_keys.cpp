// The scripted run's keys and texts, replayed through the game's input handling like the
// scripted mouse events.

#include "app/game/scripted_keys.hpp"

#include "app/game/game.hpp"
#include "app/start_options.hpp"
#include "platform/platform_window.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace app {

namespace {

using ts2::platform::Key;

// The keys a script may name, by the names of the platform's key table.
constexpr std::array<std::pair<std::string_view, Key>, 50> kKeys = {{
    {"A", Key::A},
    {"C", Key::C},
    {"D", Key::D},
    {"E", Key::E},
    {"F", Key::F},
    {"G", Key::G},
    {"H", Key::H},
    {"J", Key::J},
    {"L", Key::L},
    {"P", Key::P},
    {"Q", Key::Q},
    {"R", Key::R},
    {"S", Key::S},
    {"T", Key::T},
    {"W", Key::W},
    {"X", Key::X},
    {"Y", Key::Y},
    {"Z", Key::Z},
    {"Num1", Key::Num1},
    {"Num2", Key::Num2},
    {"Num3", Key::Num3},
    {"Keypad0", Key::Keypad0},
    {"Keypad1", Key::Keypad1},
    {"Keypad2", Key::Keypad2},
    {"Keypad3", Key::Keypad3},
    {"KeypadPlus", Key::KeypadPlus},
    {"KeypadMinus", Key::KeypadMinus},
    {"Comma", Key::Comma},
    {"Period", Key::Period},
    {"Minus", Key::Minus},
    {"Equals", Key::Equals},
    {"Grave", Key::Grave},
    {"Tab", Key::Tab},
    {"Escape", Key::Escape},
    {"Pause", Key::Pause},
    {"Backspace", Key::Backspace},
    {"Delete", Key::Delete},
    {"Return", Key::Return},
    {"PageUp", Key::PageUp},
    {"PageDown", Key::PageDown},
    {"Home", Key::Home},
    {"End", Key::End},
    {"F1", Key::F1},
    {"F2", Key::F2},
    {"F3", Key::F3},
    {"F5", Key::F5},
    {"Up", Key::Up},
    {"Down", Key::Down},
    {"Left", Key::Left},
    {"Right", Key::Right},
}};

} // namespace

std::optional<Key> keyNamed(std::string_view name) {
    for (const auto& [keyName, value] : kKeys)
        if (keyName == name) return value;
    return std::nullopt;
}

void Game::replayKeysAndTexts(double elapsed) {
    // Keys and texts go out in the order of their times, even when a slow frame passes several of
    // them at once: a console opened by a key must have its text typed before a later Return.
    const auto& keys = options->keysAt;
    const auto& texts = options->textsAt;
    for (;;) {
        const bool keyDue = nextKeyEvent < keys.size() && keys[nextKeyEvent].seconds <= elapsed;
        const bool textDue = nextTextEvent < texts.size() && texts[nextTextEvent].first <= elapsed;
        if (!keyDue && !textDue) return;
        if (textDue && (!keyDue || texts[nextTextEvent].first < keys[nextKeyEvent].seconds)) {
            ts2::platform::Event e;
            e.kind = ts2::platform::EventKind::Text;
            e.text = texts[nextTextEvent++].second;
            handleEvent(e);
            continue;
        }
        const MenuOptions::KeyAt& k = keys[nextKeyEvent++];
        const std::optional<Key> named = keyNamed(k.key);
        if (!named) continue;
        ts2::platform::Event e;
        e.kind = ts2::platform::EventKind::KeyDown;
        e.key = e.physicalKey = *named;
        e.shift = k.shift;
        e.ctrl = k.ctrl;
        handleEvent(e);
        e.kind = ts2::platform::EventKind::KeyUp;
        handleEvent(e);
    }
}

} // namespace app

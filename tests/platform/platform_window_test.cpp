// The window and the events run under whatever video driver SDL_VIDEO_DRIVER names (the display
// test runs them under Xvfb with x11), else under SDL's dummy driver, which needs no display.

#include "platform/platform_window.hpp"

#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace platform = ts2::platform;
using platform::EventKind;
using platform::Key;

// Starts SDL once for the suite and gives each test an empty event queue. Tests push raw SDL
// events and read the translated ones back with next(), in the order pushed.
class PlatformWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The hint counts when the video driver is started, so it has to come before init(). A
        // driver named in the environment is left to win.
        if (!std::getenv("SDL_VIDEO_DRIVER")) SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
        ASSERT_TRUE(platform::init()) << platform::lastError();
    }
    static void TearDownTestSuite() { platform::quit(); }
    void SetUp() override {
        // Pumping first moves waiting system events into the queue, where the flush can drop them;
        // a bare flush would let them turn up inside the test.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    static void push(const SDL_Event& e) {
        // SDL_PushEvent takes a pointer it may write through, for example to fill in the
        // timestamp.
        SDL_Event copy = e;
        ASSERT_TRUE(SDL_PushEvent(&copy)) << SDL_GetError();
    }
    static SDL_Event key(Uint32 type, SDL_Keycode code, SDL_Scancode scan, SDL_Keymod mod, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.key = code;
        e.key.scancode = scan;
        e.key.mod = mod;
        e.key.repeat = repeat;
        e.key.down = type == SDL_EVENT_KEY_DOWN;
        return e;
    }
    static platform::Event next() {
        platform::Event e;
        EXPECT_TRUE(platform::pollEvent(e));
        return e;
    }
};

// key follows the layout's key code, while physicalKey and virtualKey follow the scan code. The
// first row shows it: code A on scan code Q gives Key::A, Key::Q and 'Q'.
TEST_F(PlatformWindow, KeysByLayoutAndByPosition) {
    struct Case {
        SDL_Keycode code;
        SDL_Scancode scan;
        SDL_Keymod mod;
        Key key, physical;
        std::uint16_t virtualKey;
        bool shift, ctrl, alt;
    };
    // B has no Key of its own, so both are None while its virtual key is still reported. Right
    // Shift becomes the common Key::Shift but keeps its own virtual key, 0xA1.
    const std::vector<Case> cases{
        {SDLK_A, SDL_SCANCODE_Q, SDL_KMOD_NONE, Key::A, Key::Q, 'Q', false, false, false}, // Q's place types A
        {SDLK_B, SDL_SCANCODE_B, SDL_KMOD_LCTRL, Key::None, Key::None, 'B', false, true, false},
        {SDLK_GRAVE, SDL_SCANCODE_GRAVE, SDL_KMOD_RALT, Key::Grave, Key::Grave, 0xC0, false, false, true},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, SDL_KMOD_RSHIFT, Key::Shift, Key::Shift, 0xA1, true, false, false},
        {SDLK_F5, SDL_SCANCODE_F5, SDL_KMOD_NONE, Key::F5, Key::F5, 0x74, false, false, false},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, SDL_KMOD_NONE, Key::KeypadPlus, Key::KeypadPlus, 0x6B, false, false,
         false},
        {SDLK_UNKNOWN, SDL_SCANCODE_INTERNATIONAL1, SDL_KMOD_NONE, Key::None, Key::None, 0, false, false, false},
    };
    for (const Case& c : cases) {
        push(key(SDL_EVENT_KEY_DOWN, c.code, c.scan, c.mod, true));
        push(key(SDL_EVENT_KEY_UP, c.code, c.scan, c.mod));
        const platform::Event down = next();
        const platform::Event up = next();
        EXPECT_EQ(down.kind, EventKind::KeyDown);
        EXPECT_EQ(up.kind, EventKind::KeyUp);
        for (const platform::Event& e : {down, up}) {
            EXPECT_EQ(e.key, c.key) << c.scan;
            EXPECT_EQ(e.physicalKey, c.physical) << c.scan;
            EXPECT_EQ(e.virtualKey, c.virtualKey) << c.scan;
            EXPECT_EQ(e.shift, c.shift) << c.scan;
            EXPECT_EQ(e.ctrl, c.ctrl) << c.scan;
            EXPECT_EQ(e.alt, c.alt) << c.scan;
            // 3 stands for no left, middle or right button.
            EXPECT_EQ(e.button, 3);
        }
        EXPECT_TRUE(down.repeat);
        EXPECT_FALSE(up.repeat);
    }
    // Two events went in per row and two came out; nothing may be left over.
    platform::Event none;
    EXPECT_FALSE(platform::pollEvent(none));
}

TEST_F(PlatformWindow, MouseWheelTextAndQuit) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.x = 10.5f;
    e.motion.y = 20;
    e.motion.xrel = 1;
    e.motion.yrel = -2;
    // The mask is 1 + 4 + 16 = 21; the bit for X2 is dropped, which leaves 5, or 0b101.
    e.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK | SDL_BUTTON_X2MASK;
    push(e);
    // pollEvent has to pass over this event and go on to the next, or the first press below would
    // read wrong.
    SDL_Event window{};
    window.type = SDL_EVENT_WINDOW_MOVED; // skipped
    push(window);
    for (const Uint8 b :
         {Uint8(SDL_BUTTON_LEFT), Uint8(SDL_BUTTON_MIDDLE), Uint8(SDL_BUTTON_RIGHT), Uint8(SDL_BUTTON_X1)}) {
        SDL_Event press{};
        press.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
        press.button.button = b;
        press.button.x = 3;
        press.button.y = 4;
        push(press);
    }
    SDL_Event wheel{};
    wheel.type = SDL_EVENT_MOUSE_WHEEL;
    wheel.wheel.y = 0.5f;
    push(wheel);
    SDL_Event text{};
    text.type = SDL_EVENT_TEXT_INPUT;
    // A null text must come out as an empty string.
    text.text.text = nullptr;
    push(text);
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    push(quit);

    const platform::Event move = next();
    EXPECT_EQ(move.kind, EventKind::MouseMove);
    EXPECT_EQ(move.x, 10.5f);
    EXPECT_EQ(move.dy, -2.0f);
    EXPECT_EQ(move.buttons, 0b101) << "only left, middle and right are reported";
    EXPECT_EQ(move.button, 3);
    // SDL numbers these buttons 1 to 4, the platform 0 to 3, so X1 lands on the value that also
    // means none of the three.
    for (const std::uint8_t want : {0, 1, 2, 3}) {
        const platform::Event press = next();
        EXPECT_EQ(press.kind, EventKind::ButtonDown);
        EXPECT_EQ(press.button, want);
        EXPECT_EQ(press.x, 3.0f);
    }
    const platform::Event w = next();
    EXPECT_EQ(w.kind, EventKind::Wheel);
    EXPECT_EQ(w.wheel, 0.5f);
    EXPECT_FALSE(w.shift);
    const platform::Event t = next();
    EXPECT_EQ(t.kind, EventKind::Text);
    EXPECT_TRUE(t.text.empty());
    EXPECT_EQ(next().kind, EventKind::Quit);
}

TEST_F(PlatformWindow, ShiftIsEitherShiftKey) {
    // Pushed events don't alter SDL's own keyboard state, so the keys of other tests don't count
    // as held here.
    EXPECT_FALSE(platform::isKeyDown(Key::Shift));
    EXPECT_FALSE(platform::isKeyDown(Key::None));
}

TEST_F(PlatformWindow, MadeHiddenShownResizedAndFitted) {
    EXPECT_EQ(platform::displayScale(), 1.0f) << "no window yet";
    // Starting at -1 shows that windowSize writes 0 when there is no window.
    int w = -1, h = -1;
    platform::windowSize(w, h);
    EXPECT_EQ(w, 0);
    platform::WindowOptions options;
    options.title = "Orvane test";
    options.width = 320;
    options.height = 200;
    options.hidden = true;
    auto window = platform::createWindow(options);
    ASSERT_TRUE(window);
    EXPECT_EQ(platform::windows().size(), 1u);
    EXPECT_TRUE(SDL_GetWindowFlags(window->sdlWindow()) & SDL_WINDOW_HIDDEN);
    platform::showWindow();
    // Some window systems carry out a show request later; the sync waits for it, so the flags read
    // next are settled.
    SDL_SyncWindow(window->sdlWindow());
    EXPECT_FALSE(SDL_GetWindowFlags(window->sdlWindow()) & SDL_WINDOW_HIDDEN);
    platform::setWindowSize(400, 300);
    ASSERT_TRUE(window->size(w, h));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    // Without a window frame (Xvfb has no window manager, the dummy driver no borders) fitting
    // leaves the window as it is.
    platform::fitToUsableBounds(window->sdlWindow());
    ASSERT_TRUE(window->size(w, h));
    EXPECT_EQ(w, 400);
    EXPECT_EQ(platform::frameMargins(window->sdlWindow()), (std::array<int, 4>{0, 0, 0, 0}));
    const auto modes = platform::fullscreenModes();
    // Strictly less means sorted without duplicates. An empty list passes too, as the loop starts
    // at 1.
    for (std::size_t i = 1; i < modes.size(); ++i) EXPECT_LT(modes[i - 1], modes[i]);
    window->hide();
    // Destroying the handle takes the window out of windows(), and windowSize falls back to 0.
    window.reset();
    EXPECT_TRUE(platform::windows().empty());
    platform::windowSize(w, h);
    EXPECT_EQ(w, 0);
}

TEST(PlatformKeys, TableRowsAndVirtualKeys) {
    EXPECT_EQ(platform::platformKeys.size(), 52u);
    EXPECT_EQ(platform::platformKeys[17].key, Key::F) << "F stands after Z";
    EXPECT_EQ(platform::virtualKeyOfScanCode(SDL_SCANCODE_GRAVE), 0xC0);
    EXPECT_EQ(platform::virtualKeyOfScanCode(SDL_SCANCODE_0), '0');
    EXPECT_EQ(platform::virtualKeyOfScanCode(SDL_SCANCODE_Z), 'Z');
    EXPECT_EQ(platform::virtualKeyOfScanCode(SDL_SCANCODE_F12), 0x7B);
    // 1000 lies beyond SDL's scan codes and must give 0.
    EXPECT_EQ(platform::virtualKeyOfScanCode(1000), 0);
}

} // namespace

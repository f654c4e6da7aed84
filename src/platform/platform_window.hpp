#pragma once
// The program's window, keyboard, mouse, clock and standard folders over SDL3. Nothing above this
// layer sees an SDL event: events arrive as the program's own record with its own key codes.

#include "platform/system_paths.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;
struct SDL_Cursor;

namespace ts2::platform {

enum class EventKind : std::uint8_t {
    Quit = 0,
    KeyDown = 1,
    KeyUp = 2,
    MouseMove = 3,
    ButtonDown = 4,
    ButtonUp = 5,
    Wheel = 6,
    Text = 7
};

enum class Key : std::uint8_t {
    None = 0,
    A = 1,
    C = 2,
    D = 3,
    E = 4,
    F = 5,
    G = 6,
    H = 7,
    J = 8,
    L = 9,
    P = 10,
    Q = 11,
    R = 12,
    S = 13,
    T = 14,
    W = 15,
    X = 16,
    Y = 17,
    Z = 18,
    Num1 = 19,
    Num2 = 20,
    Num3 = 21,
    Keypad0 = 22,
    Keypad1 = 23,
    Keypad2 = 24,
    Keypad3 = 25,
    KeypadPlus = 26,
    KeypadMinus = 27,
    Comma = 28,
    Period = 29,
    Minus = 30,
    Equals = 31,
    Grave = 32,
    Tab = 33,
    Escape = 34,
    Pause = 35,
    Backspace = 36,
    Delete = 37,
    Return = 38,
    PageUp = 39,
    PageDown = 40,
    Home = 41,
    End = 42,
    F1 = 43,
    F2 = 44,
    F3 = 45,
    F5 = 46,
    Up = 47,
    Down = 48,
    Left = 49,
    Right = 50,
    Shift = 51
};

struct PlatformKey {
    Key key;
    std::uint32_t sdlKeyCode;
    std::uint32_t sdlScanCode;
};
// The only keys the program knows, searched in this order (Shift has two rows).
extern const std::array<PlatformKey, 52> platformKeys;

// The Windows virtual-key code of the key at that SDL scan code's position on a US keyboard; 0 for
// keys without one. Fixed, so "the key left of 1" is the same key on every layout.
std::uint16_t virtualKeyOfScanCode(std::uint32_t scanCode);

struct Event {
    EventKind kind = EventKind::Quit;
    Key key = Key::None;
    Key physicalKey = Key::None;
    std::uint16_t virtualKey = 0;
    bool repeat = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    float x = 0, y = 0;
    float dx = 0, dy = 0;
    std::uint8_t button = 3;
    std::uint8_t buttons = 0;
    float wheel = 0;
    std::string text;
};

struct WindowOptions {
    std::string title;
    int width = 1280;
    int height = 800;
    bool resizable = true;
    bool hidden = false;
    bool highPixelDensity = true;
    bool fitToUsableBounds = false;
    int glMajor = 0;
    int glMinor = 0;
    bool glCompatibility = false;
    int depthBits = 0;
    bool doubleBuffer = false;
    bool useOpenGL = false;
};

class Window {
public:
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdlWindow() const { return window_; }
    bool size(int& w, int& h) const;
    void setTitle(const std::string& title);
    void hide();
    void warpMouse(float x, float y);

private:
    explicit Window(SDL_Window* window) : window_(window) {}
    friend std::unique_ptr<Window> createWindow(const WindowOptions& options);
    SDL_Window* window_ = nullptr;
};

// Start and end.
bool init();
void quit();
std::string lastError();

// Windows; the free functions act on the first live window.
std::unique_ptr<Window> createWindow(const WindowOptions& options);
std::vector<Window*>& windows();
void windowSize(int& w, int& h);
void setWindowSize(int w, int h);
void setFullscreen(bool on);
bool isMinimized();
void showWindow();
void fitToUsableBounds(SDL_Window* window);
std::array<int, 4> frameMargins(SDL_Window* window);
float displayScale();
std::vector<std::pair<int, int>> fullscreenModes();
Window* mouseFocusWindow();
void* nativeHandle(const Window& window);

// Events and input state.
bool pollEvent(Event& event);
bool waitEvent(int milliseconds);
bool isKeyDown(Key key);
bool ctrlDown();
bool altDown();
// Shift and Ctrl held (or let go) as scripted input holds them, until the keyboard next changes
// its modifiers; the tools that read Shift or Ctrl while the pointer drags see them.
void holdModifiers(bool shift, bool ctrl);
std::uint32_t mouseState(float* x, float* y);
void startTextInput();
void stopTextInput();

// Cursors.
SDL_Cursor* makeColorCursor(const std::uint8_t* pixels, int w, int h, int hotX, int hotY);
void setCursor(SDL_Cursor* cursor);
void destroyCursor(SDL_Cursor* cursor);
void showCursor();
void hideCursor();

// Folders, clock, system (basePath, prefPath and systemInfo come from the platform layer).
std::filesystem::path documentsFolder();
std::filesystem::path pathFromUtf8(const char* text);
std::uint64_t ticksNs();
void delay(unsigned milliseconds);

// SDL's simple one-button box; kind 2 error, 1 warning, else information.
bool showSimpleMessageBox(int kind, const std::string& title, const std::string& message, Window* parent);

} // namespace ts2::platform

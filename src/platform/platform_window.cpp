/*
 * Wraps SDL3's windows, input, cursors and timing for the rest of the program. createWindow hands
 * ownership to the caller and enters the window in the list behind windows(), which the Window
 * destructor leaves again; most free functions work on the first entry and do nothing, or give a
 * neutral answer, when the list is empty. pollEvent turns SDL events into Event records, using
 * platformKeys and virtualKeyOfScanCode for keys. The modifier state kept by SDL is shared by
 * mouse events, isKeyDown, ctrlDown, altDown and holdModifiers.
 */
#include "platform/platform_window.hpp"

#include "platform/known_folders.hpp"
#include "platform/path_from_utf8.hpp"
#include "platform/wine_registry.hpp"

#include <SDL3/SDL.h>

#include <algorithm>
#include <stdexcept>

namespace ts2::platform {

// Each row ties a key to an SDL key code, which follows the keyboard layout, and to a scan code,
// which names a position. The size is also part of the header's declaration, so adding a row means
// raising the count in both places.
const std::array<PlatformKey, 52> platformKeys{{
    {Key::A, SDLK_A, 4},
    {Key::C, SDLK_C, 6},
    {Key::D, SDLK_D, 7},
    {Key::E, SDLK_E, 8},
    {Key::G, SDLK_G, 10},
    {Key::H, SDLK_H, 11},
    {Key::J, SDLK_J, 13},
    {Key::L, SDLK_L, 15},
    {Key::P, SDLK_P, 19},
    {Key::Q, SDLK_Q, 20},
    {Key::R, SDLK_R, 21},
    {Key::S, SDLK_S, 22},
    {Key::T, SDLK_T, 23},
    {Key::W, SDLK_W, 26},
    {Key::X, SDLK_X, 27},
    {Key::Y, SDLK_Y, 28},
    {Key::Z, SDLK_Z, 29},
    {Key::F, SDLK_F, 9},
    {Key::Num1, SDLK_1, 30},
    {Key::Num2, SDLK_2, 31},
    {Key::Num3, SDLK_3, 32},
    {Key::Keypad0, SDLK_KP_0, 98},
    {Key::Keypad1, SDLK_KP_1, 89},
    {Key::Keypad2, SDLK_KP_2, 90},
    {Key::Keypad3, SDLK_KP_3, 91},
    {Key::KeypadPlus, SDLK_KP_PLUS, 87},
    {Key::KeypadMinus, SDLK_KP_MINUS, 86},
    {Key::Comma, SDLK_COMMA, 54},
    {Key::Period, SDLK_PERIOD, 55},
    {Key::Minus, SDLK_MINUS, 45},
    {Key::Equals, SDLK_EQUALS, 46},
    {Key::Grave, SDLK_GRAVE, 53},
    {Key::Tab, SDLK_TAB, 43},
    {Key::Escape, SDLK_ESCAPE, 41},
    {Key::Pause, SDLK_PAUSE, 72},
    {Key::Backspace, SDLK_BACKSPACE, 42},
    {Key::Delete, SDLK_DELETE, 76},
    {Key::Return, SDLK_RETURN, 40},
    {Key::PageUp, SDLK_PAGEUP, 75},
    {Key::PageDown, SDLK_PAGEDOWN, 78},
    {Key::Home, SDLK_HOME, 74},
    {Key::End, SDLK_END, 77},
    {Key::F1, SDLK_F1, 58},
    {Key::F2, SDLK_F2, 59},
    {Key::F3, SDLK_F3, 60},
    {Key::F5, SDLK_F5, 62},
    {Key::Up, SDLK_UP, 82},
    {Key::Down, SDLK_DOWN, 81},
    {Key::Left, SDLK_LEFT, 80},
    {Key::Right, SDLK_RIGHT, 79},
    {Key::Shift, SDLK_LSHIFT, 225},
    {Key::Shift, SDLK_RSHIFT, 229},
}};

// Runs that are consecutive in both numberings are computed, the rest looked up: scan code 22
// gives 'A' + 18, which is 'S'. Digit 0 and keypad 0 stand apart because their scan codes come
// after 9, while their virtual-key codes come before 1.
std::uint16_t virtualKeyOfScanCode(std::uint32_t sc) {
    if (sc >= 4 && sc <= 29) return static_cast<std::uint16_t>('A' + (sc - 4));    // letters
    if (sc >= 30 && sc <= 38) return static_cast<std::uint16_t>('1' + (sc - 30));  // 1..9
    if (sc >= 58 && sc <= 69) return static_cast<std::uint16_t>(0x70 + (sc - 58)); // F1..F12
    if (sc >= 89 && sc <= 97) return static_cast<std::uint16_t>(0x61 + (sc - 89)); // keypad 1..9
    switch (sc) {
    case 39: return '0';
    case 40: return 0x0D;  // return
    case 41: return 0x1B;  // escape
    case 42: return 0x08;  // backspace
    case 43: return 0x09;  // tab
    case 44: return 0x20;  // space
    case 45: return 0xBD;  // minus
    case 46: return 0xBB;  // equals
    case 47: return 0xDB;  // [
    case 48: return 0xDD;  // ]
    case 49: return 0xDC;  // backslash
    case 50: return 0xDC;  // the key beside Return on ISO keyboards
    case 51: return 0xBA;  // ;
    case 52: return 0xDE;  // '
    case 53: return 0xC0;  // grave, the key left of 1
    case 54: return 0xBC;  // ,
    case 55: return 0xBE;  // .
    case 56: return 0xBF;  // /
    case 57: return 0x14;  // caps lock
    case 70: return 0x2C;  // print screen
    case 71: return 0x91;  // scroll lock
    case 72: return 0x13;  // pause
    case 73: return 0x2D;  // insert
    case 74: return 0x24;  // home
    case 75: return 0x21;  // page up
    case 76: return 0x2E;  // delete
    case 77: return 0x23;  // end
    case 78: return 0x22;  // page down
    case 79: return 0x27;  // right
    case 80: return 0x25;  // left
    case 81: return 0x28;  // down
    case 82: return 0x26;  // up
    case 83: return 0x90;  // num lock
    case 84: return 0x6F;  // keypad /
    case 85: return 0x6A;  // keypad *
    case 86: return 0x6D;  // keypad -
    case 87: return 0x6B;  // keypad +
    case 88: return 0x0D;  // keypad enter
    case 98: return 0x60;  // keypad 0
    case 99: return 0x6E;  // keypad .
    case 100: return 0xE2; // the ISO key left of Z
    case 101: return 0x5D; // application
    case 224: return 0xA2; // left ctrl
    case 225: return 0xA0; // left shift
    case 226: return 0xA4; // left alt
    case 227: return 0x5B; // left windows
    case 228: return 0xA3; // right ctrl
    case 229: return 0xA1; // right shift
    case 230: return 0xA5; // right alt
    case 231: return 0x5C; // right windows
    default: return 0;
    }
}

namespace {

// The oldest window still alive, since createWindow appends to the list. Null when there is none,
// so callers test it.
Window* firstWindow() {
    auto& list = windows();
    return list.empty() ? nullptr : list.front();
}

// Looks a key up by what the layout puts on it. A key without a row gives None, though its event
// still carries a virtual key if the position has one.
Key keyOfKeyCode(std::uint32_t code) {
    for (const PlatformKey& row : platformKeys)
        if (row.sdlKeyCode == code) return row.key;
    return Key::None;
}
// Looks a key up by position: on a French layout the key at the US Q position gives A from
// keyOfKeyCode but Q here.
Key keyOfScanCode(std::uint32_t code) {
    for (const PlatformKey& row : platformKeys)
        if (row.sdlScanCode == code) return row.key;
    return Key::None;
}

// The SDL masks cover the left and right key together, so either one sets the flag.
void setModifiers(Event& e, SDL_Keymod mod) {
    e.shift = (mod & SDL_KMOD_SHIFT) != 0;
    e.ctrl = (mod & SDL_KMOD_CTRL) != 0;
    e.alt = (mod & SDL_KMOD_ALT) != 0;
}

} // namespace

// The window leaves the list before its SDL handle is destroyed, so the free functions can't pick
// up a dead one.
Window::~Window() {
    auto& list = windows();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (window_) SDL_DestroyWindow(window_);
}

// The size is in window coordinates, which can differ from pixels on a high-density display. Both
// values are cleared first, so a failure doesn't leave the caller's old numbers standing.
bool Window::size(int& w, int& h) const {
    w = 0;
    h = 0;
    return SDL_GetWindowSize(window_, &w, &h);
}
void Window::setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }
void Window::hide() { SDL_HideWindow(window_); }
void Window::warpMouse(float x, float y) { SDL_WarpMouseInWindow(window_, x, y); }

bool init() {
    // Set before SDL_Init so that it already holds for cursors made from then on.
    SDL_SetHint("SDL_MOUSE_DPI_SCALE_CURSORS", "1");
    return SDL_Init(SDL_INIT_VIDEO);
}
void quit() { SDL_Quit(); }
// The text is copied, so later SDL calls don't change what the caller holds.
std::string lastError() { return SDL_GetError(); }

// The list is built on first use and doesn't own its windows; the unique_ptr from createWindow
// does. A window must not be deleted while someone loops over the list, as its destructor erases
// from it.
std::vector<Window*>& windows() {
    static std::vector<Window*> list;
    return list;
}

// Throws std::runtime_error with SDL's message when no window can be made; nothing has been listed
// by then.
std::unique_ptr<Window> createWindow(const WindowOptions& o) {
    SDL_WindowFlags flags = 0;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.highPixelDensity) flags |= SDL_WINDOW_HIGH_PIXEL_DENSITY;
    // A window that is to be fitted starts hidden, so its first size isn't seen; it is shown after
    // the fitting unless the caller wanted it hidden.
    if (o.hidden || o.fitToUsableBounds) flags |= SDL_WINDOW_HIDDEN;
    if (o.useOpenGL) {
        // SDL uses these attributes when it creates the window and later its context, so they must
        // be set before SDL_CreateWindow. They are global to SDL and stay in force until set
        // again.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, o.glMajor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, o.glMinor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            o.glCompatibility ? SDL_GL_CONTEXT_PROFILE_COMPATIBILITY : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, o.doubleBuffer ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, o.depthBits);
        flags |= SDL_WINDOW_OPENGL;
    }
    SDL_Window* sdl = SDL_CreateWindow(o.title.c_str(), o.width, o.height, flags);
    if (!sdl) throw std::runtime_error(SDL_GetError());
    if (o.fitToUsableBounds) {
        fitToUsableBounds(sdl);
        if (!o.hidden) SDL_ShowWindow(sdl);
    }
    // The constructor is private and createWindow is its friend, which std::make_unique is not,
    // hence the plain new. Should push_back throw, the unique_ptr still destroys the window.
    std::unique_ptr<Window> window(new Window(sdl));
    windows().push_back(window.get());
    return window;
}

void windowSize(int& w, int& h) {
    w = 0;
    h = 0;
    if (Window* win = firstWindow()) win->size(w, h);
}

void setWindowSize(int w, int h) {
    Window* win = firstWindow();
    if (!win) return;
    SDL_Window* sdl = win->sdlWindow();
    SDL_Rect usable{};
    int top = 0, left = 0, bottom = 0, right = 0;
    const bool haveBounds = SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(sdl), &usable);
    const bool haveBorders = SDL_GetWindowBordersSize(sdl, &top, &left, &bottom, &right);
    // The wanted size is that of the client area, so the borders come off first. With 1920 by 1040
    // usable, borders of 8 at the left, right and bottom and 31 at the top leave 1904 by 1001; a
    // request for 1600 by 1020 is too high and goes to fitToUsableBounds. If either query fails,
    // the size is requested as given.
    if (haveBounds && haveBorders && (usable.w - left - right < w || usable.h - top - bottom < h)) {
        fitToUsableBounds(sdl);
        return;
    }
    SDL_SetWindowSize(sdl, w, h);
    // Centred after the resize, so that the new size counts.
    SDL_SetWindowPosition(sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    // SDL may carry out size and position changes later; this waits for them, within a time limit,
    // so that a following windowSize can see the result.
    SDL_SyncWindow(sdl);
}

void setFullscreen(bool on) {
    if (Window* win = firstWindow()) {
        SDL_SetWindowFullscreen(win->sdlWindow(), on);
        // The switch is also only a request until the window system has handled it.
        SDL_SyncWindow(win->sdlWindow());
    }
}

bool isMinimized() {
    Window* win = firstWindow();
    return win && (SDL_GetWindowFlags(win->sdlWindow()) & SDL_WINDOW_MINIMIZED) != 0;
}

void showWindow() {
    if (Window* win = firstWindow()) SDL_ShowWindow(win->sdlWindow());
}

// Sizes the client area so that it and its borders fill the usable part of the window's display.
// When the bounds or borders can't be read, or no room is left inside them, the window keeps its
// size and place.
void fitToUsableBounds(SDL_Window* window) {
    SDL_Rect usable{};
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(window), &usable)) return;
    if (!SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right)) return;
    if (top <= 0) return; // no frame yet
    const int clientW = usable.w - left - right;
    const int clientH = usable.h - top - bottom;
    if (clientW <= 0 || clientH <= 0) return;
    SDL_SetWindowSize(window, clientW, clientH);
    // SDL places the client area, not the frame, so the left and top borders are added: with
    // usable.x 0 and a left border of 8, x is 8.
    SDL_SetWindowPosition(window, usable.x + left, usable.y + top);
    SDL_SyncWindow(window);
    const auto m = frameMargins(window);
    if (m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0) return;
    // m holds the left, top, right and bottom margins. Margins of 7, 0, 7 and 7 would make the
    // client area 14 wider and 7 higher and move it 7 to the left, pushing the unseen border past
    // the usable edge.
    SDL_SetWindowSize(window, clientW + m[0] + m[2], clientH + m[1] + m[3]);
    SDL_SetWindowPosition(window, usable.x + left - m[0], usable.y + top - m[1]);
    SDL_SyncWindow(window);
}

// Only Windows draws invisible resize borders around a window; elsewhere there are none.
std::array<int, 4> frameMargins(SDL_Window*) { return {0, 0, 0, 0}; }

float displayScale() {
    Window* win = firstWindow();
    if (!win) return 1.0f;
    const float scale = SDL_GetWindowDisplayScale(win->sdlWindow());
    // SDL answers 0 on failure; 1 leaves sizes multiplied by the scale unchanged.
    return scale > 0 ? scale : 1.0f;
}

std::vector<std::pair<int, int>> fullscreenModes() {
    std::vector<std::pair<int, int>> out;
    Window* win = firstWindow();
    if (!win) return out;
    int count = 0;
    SDL_DisplayMode** modes = SDL_GetFullscreenDisplayModes(SDL_GetDisplayForWindow(win->sdlWindow()), &count);
    if (!modes) return out;
    for (int i = 0; i < count; ++i) out.emplace_back(modes[i]->w, modes[i]->h);
    // The sizes are copied out by now, and one SDL_free releases the whole array.
    SDL_free(modes);
    // Modes that differ only in refresh rate or format give equal pairs, so 1920 by 1080 at 60 and
    // at 144 Hz becomes one entry. std::unique drops only neighbours, so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Null when the pointer is over none of the program's windows, or over one that isn't in the list.
Window* mouseFocusWindow() {
    SDL_Window* focus = SDL_GetMouseFocus();
    if (!focus) return nullptr;
    for (Window* w : windows())
        if (w->sdlWindow() == focus) return w;
    return nullptr;
}

// No native handle is needed where the task dialog isn't used.
void* nativeHandle(const Window&) { return nullptr; }

// Drops events the program has no kind for and returns at the first one it can translate. Callers
// must go by the return value: after false the record may have been reset, and its default kind is
// Quit.
bool pollEvent(Event& event) {
    SDL_Event e;
    // SDL ends each poll cycle with one empty answer even when events wait behind it; the
    // program's poll says "empty" only when nothing waits.
    const auto take = [&e] {
        return SDL_PollEvent(&e) || (SDL_HasEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST) && SDL_PollEvent(&e));
    };
    while (take()) {
        // A fresh record for each event, so no field from an earlier one shows through.
        event = Event{};
        switch (e.type) {
        case SDL_EVENT_QUIT: event.kind = EventKind::Quit; return true;
        case SDL_EVENT_KEY_DOWN:
        case SDL_EVENT_KEY_UP:
            event.kind = e.type == SDL_EVENT_KEY_DOWN ? EventKind::KeyDown : EventKind::KeyUp;
            event.key = keyOfKeyCode(e.key.key);
            event.physicalKey = keyOfScanCode(e.key.scancode);
            event.virtualKey = virtualKeyOfScanCode(e.key.scancode);
            event.repeat = e.key.repeat;
            setModifiers(event, e.key.mod);
            return true;
        case SDL_EVENT_TEXT_INPUT:
            event.kind = EventKind::Text;
            // The test matters because a std::string can't be assigned from a null pointer.
            if (e.text.text) event.text = e.text.text;
            return true;
        case SDL_EVENT_MOUSE_MOTION:
            event.kind = EventKind::MouseMove;
            event.x = e.motion.x;
            event.y = e.motion.y;
            event.dx = e.motion.xrel;
            event.dy = e.motion.yrel;
            // Bit 0 is left, bit 1 middle and bit 2 right, so left and right held together give 5;
            // the mask drops the side buttons.
            event.buttons = static_cast<std::uint8_t>(e.motion.state & 7u);
            // SDL's mouse events carry no modifiers, so the state at polling time is used, which
            // is also how holdModifiers reaches them.
            setModifiers(event, SDL_GetModState());
            return true;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
            event.kind = e.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? EventKind::ButtonDown : EventKind::ButtonUp;
            // The numbers match the bit positions in buttons; side buttons share 3.
            event.button = e.button.button == SDL_BUTTON_LEFT     ? 0
                           : e.button.button == SDL_BUTTON_MIDDLE ? 1
                           : e.button.button == SDL_BUTTON_RIGHT  ? 2
                                                                  : 3;
            event.x = e.button.x;
            event.y = e.button.y;
            setModifiers(event, SDL_GetModState());
            return true;
        case SDL_EVENT_MOUSE_WHEEL:
            event.kind = EventKind::Wheel;
            event.wheel = e.wheel.y;
            return true;
        default: break; // window, focus, display and device events are not the program's
        }
    }
    return false;
}

// With a null event SDL leaves what arrived in the queue for pollEvent. True may stand for an
// event that pollEvent then drops.
bool waitEvent(int milliseconds) { return SDL_WaitEventTimeout(nullptr, milliseconds); }

// Tests positions, not letters: Key::A asks for the key at the US A position whatever the layout.
// SDL refreshes this state as it processes events, so it is as recent as the last poll or wait.
bool isKeyDown(Key key) {
    int count = 0;
    const bool* state = SDL_GetKeyboardState(&count);
    if (!state) return false;
    for (const PlatformKey& row : platformKeys)
        if (row.key == key && static_cast<int>(row.sdlScanCode) < count && state[row.sdlScanCode]) return true;
    // Shift held by scripted input lives in the modifier state alone.
    return key == Key::Shift && (SDL_GetModState() & SDL_KMOD_SHIFT) != 0;
}
bool ctrlDown() { return (SDL_GetModState() & SDL_KMOD_CTRL) != 0; }
// Replaces the whole modifier state, so Alt and the lock keys are cleared as well.
void holdModifiers(bool shift, bool ctrl) {
    SDL_SetModState(static_cast<SDL_Keymod>((shift ? SDL_KMOD_LSHIFT : 0) | (ctrl ? SDL_KMOD_LCTRL : 0)));
}
bool altDown() { return (SDL_GetModState() & SDL_KMOD_ALT) != 0; }
std::uint32_t mouseState(float* x, float* y) { return SDL_GetMouseState(x, y); }

// SDL sends text events only for windows where text input was started; a window created later
// needs another call.
void startTextInput() {
    for (Window* w : windows()) SDL_StartTextInput(w->sdlWindow());
}
void stopTextInput() {
    for (Window* w : windows()) SDL_StopTextInput(w->sdlWindow());
}

// The surface borrows the caller's pixels, h rows of w * 4 bytes in R, G, B, A order, and can go
// once the cursor is made. Null on failure; otherwise the caller ends the cursor with
// destroyCursor.
SDL_Cursor* makeColorCursor(const std::uint8_t* pixels, int w, int h, int hotX, int hotY) {
    SDL_Surface* surface =
        SDL_CreateSurfaceFrom(w, h, SDL_PIXELFORMAT_RGBA32, const_cast<std::uint8_t*>(pixels), w * 4);
    if (!surface) return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_DestroySurface(surface);
    return cursor;
}
// Null is swapped for the default cursor because SDL_SetCursor takes null as a mere redraw of the
// current one.
void setCursor(SDL_Cursor* cursor) { SDL_SetCursor(cursor ? cursor : SDL_GetDefaultCursor()); }
void destroyCursor(SDL_Cursor* cursor) {
    if (cursor) SDL_DestroyCursor(cursor);
}
void showCursor() { SDL_ShowCursor(); }
void hideCursor() {
    // Otherwise SDL may answer repeated warpMouse calls on a hidden pointer by switching to
    // relative mode.
    SDL_SetHint("SDL_MOUSE_EMULATE_WARP_WITH_RELATIVE", "0");
    SDL_HideCursor();
}

std::filesystem::path documentsFolder() { return documentsFolder(currentEnvironment()); }
std::filesystem::path pathFromUtf8(const char* text) { return app::pathFromUtf8(text); }
// Counted from SDL's start, so good for differences, not for the time of day.
std::uint64_t ticksNs() { return SDL_GetTicksNS(); }
void delay(unsigned milliseconds) { SDL_Delay(milliseconds); }

// Blocks until the user closes the box. SDL allows this even before init, so it can report a
// failed start.
bool showSimpleMessageBox(int kind, const std::string& title, const std::string& message, Window* parent) {
    const SDL_MessageBoxFlags flags = kind == 2   ? SDL_MESSAGEBOX_ERROR
                                      : kind == 1 ? SDL_MESSAGEBOX_WARNING
                                                  : SDL_MESSAGEBOX_INFORMATION;
    return SDL_ShowSimpleMessageBox(flags, title.c_str(), message.c_str(), parent ? parent->sdlWindow() : nullptr);
}

} // namespace ts2::platform

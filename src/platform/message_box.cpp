/*
 * Shows boxes and a progress window through SDL and hands addresses to the desktop. The message
 * box leaves its event handling to SDL and maps the answer back to the caller's button ids. The
 * progress window runs its own loop on the calling thread: ask whether the work is done, take
 * events, draw a frame, wait. openFolder turns a path into a percent-escaped file address and
 * opens it in the same way as a web address.
 */
#include "platform/message_box.hpp"

#include <SDL3/SDL.h>

#include <cmath>

namespace ts2::platform {

namespace {

// Bytes that may stand in a file address as they are.
bool plainInFileAddress(unsigned char c) {
    // Plain ASCII ranges keep the answer independent of the locale; the slash stays so that the
    // path keeps its parts.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

// SDL counts the starts of a subsystem, so each successful start needs one quit, and a failed one
// needs none. In showProgressWindow it is declared first and so ends after the window and renderer
// are gone.
struct VideoSession {
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    ~VideoSession() {
        if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

} // namespace

std::optional<int> showMessageBox(const std::string& title, const std::string& message,
                                  const std::vector<MessageButton>& buttons, int closedId) {
    std::vector<SDL_MessageBoxButtonData> data;
    data.reserve(buttons.size());
    for (const MessageButton& b : buttons) {
        SDL_MessageBoxButtonFlags flags = 0;
        if (b.returnKey) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (b.escapeKey) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // SDL gets pointers into the caller's strings, which stay valid because the buttons
        // outlive the call.
        data.push_back({flags, b.id, b.text.c_str()});
    }
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                 nullptr,
                                 title.c_str(),
                                 message.c_str(),
                                 static_cast<int>(data.size()),
                                 data.data(),
                                 nullptr};
    int chosen = closedId;
    if (!SDL_ShowMessageBox(&box, &chosen)) return std::nullopt;
    // An id that belongs to no button, as when the box was closed, becomes closedId.
    for (const MessageButton& b : buttons)
        if (b.id == chosen) return chosen;
    return closedId;
}

std::optional<bool> showProgressWindow(const std::string& title, const std::string& heading, const std::string& text,
                                       const std::function<bool()>& done) {
    const VideoSession video;
    if (!video.started) return std::nullopt;
    constexpr int kWidth = 420, kHeight = 150;
    SDL_Window* window = SDL_CreateWindow(title.c_str(), kWidth, kHeight, SDL_WINDOW_ALWAYS_ON_TOP);
    if (window == nullptr) return std::nullopt;
    // Drawn in software: a process that reports a crash should not lean on the graphics driver.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, SDL_SOFTWARE_RENDERER);
    if (renderer == nullptr) {
        SDL_DestroyWindow(window);
        return std::nullopt;
    }
    const SDL_FRect cancel{kWidth - 110.0f, kHeight - 44.0f, 90.0f, 28.0f};
    bool cancelled = false;
    const Uint64 start = SDL_GetTicks();
    // done runs on this thread once a frame, so a slow one freezes the window. It isn't asked
    // again after a cancel, and if it holds at once no frame is drawn.
    while (!cancelled && !done()) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED ||
                (event.type == SDL_EVENT_KEY_DOWN && event.key.key == SDLK_ESCAPE))
                cancelled = true;
            if (event.type == SDL_EVENT_MOUSE_BUTTON_UP) {
                const SDL_FPoint at{event.button.x, event.button.y};
                if (SDL_PointInRectFloat(&at, &cancel)) cancelled = true;
            }
        }
        SDL_SetRenderDrawColor(renderer, 245, 245, 245, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 20, 60, 140, 255);
        // The scale applies to positions too: the heading at 10, 8 lands on pixel 20, 16. It goes
        // back to 1 before the rest is drawn, so that the button matches the mouse test.
        SDL_SetRenderScale(renderer, 2.0f, 2.0f);
        SDL_RenderDebugText(renderer, 10.0f, 8.0f, heading.c_str());
        SDL_SetRenderScale(renderer, 1.0f, 1.0f);
        SDL_SetRenderDrawColor(renderer, 30, 30, 30, 255);
        SDL_RenderDebugText(renderer, 20.0f, 50.0f, text.c_str());
        // The moving bar: nothing tells how far the upload is.
        const SDL_FRect track{20.0f, 72.0f, kWidth - 40.0f, 10.0f};
        SDL_SetRenderDrawColor(renderer, 210, 210, 210, 255);
        SDL_RenderFillRect(renderer, &track);
        // One sweep takes 1500 ms: after 750 ms the phase is 0.5 and the 80 wide bar starts at 20
        // + 0.5 * 300 = 170.
        const float phase = std::fmod(float(SDL_GetTicks() - start) / 1500.0f, 1.0f);
        const SDL_FRect bar{track.x + phase * (track.w - 80.0f), track.y, 80.0f, track.h};
        SDL_SetRenderDrawColor(renderer, 40, 160, 60, 255);
        SDL_RenderFillRect(renderer, &bar);
        SDL_SetRenderDrawColor(renderer, 225, 225, 225, 255);
        SDL_RenderFillRect(renderer, &cancel);
        SDL_SetRenderDrawColor(renderer, 90, 90, 90, 255);
        SDL_RenderRect(renderer, &cancel);
        // Debug glyphs are 8 pixels square, so six letters take 48 of the 90 pixels and the
        // offsets 21 and 10 centre them.
        SDL_RenderDebugText(renderer, cancel.x + 21.0f, cancel.y + 10.0f, "Cancel");
        SDL_RenderPresent(renderer);
        SDL_Delay(40);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    return cancelled;
}

bool openAddress(const std::string& address) { return !address.empty() && SDL_OpenURL(address.c_str()); }

bool openFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    std::string address = "file://";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(folder, ec);
    for (char ch : (ec ? folder : full).string()) {
        // Unsigned, since a negative char would give a wrong index into kHex. A space, 0x20,
        // becomes "%20".
        const auto c = static_cast<unsigned char>(ch);
        if (plainInFileAddress(c)) {
            address += ch;
        } else {
            address += '%';
            address += kHex[c >> 4];
            address += kHex[c & 0xF];
        }
    }
    return SDL_OpenURL(address.c_str());
}

} // namespace ts2::platform

// The launcher's start: the checks before any window, one launcher at a time, the fonts and
// style, and the frame loop that sizes the window to its content and draws only when something
// changes.
#include "launcher/launcher.hpp"

#include "content/path_prefix.hpp"
#include "launcher/fonts_data.hpp"
#include "launcher/imgui_sdl.hpp"
#include "platform/folder_lock.hpp"
#include "platform/process_info.hpp"

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

static_assert(IMGUI_VERSION_NUM == 19010, "the launcher is built against Dear ImGui 1.90.1 (tools/setup.sh)");

namespace launcher {
namespace {

// The glyphs both fonts carry: Latin to Extended-B, Greek, Cyrillic, punctuation, the trade mark.
const ImWchar kGlyphRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2000, 0x206F, 0x2122, 0x2122, 0};

float displayScale(SDL_Window* window) {
    const float s = SDL_GetDisplayContentScale(SDL_GetDisplayForWindow(window));
    return s > 0 ? s : 1.0f;
}

fs::path temporaryFolder() {
    if (const char* t = std::getenv("TMPDIR"); t && *t == '/') return t;
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : p;
}

} // namespace

void showMessageUtf8(const std::string& text, bool error) {
    std::fprintf(stderr, "%s\n", text.c_str());
    // Without a display there is no one to click OK; stderr has the text.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland))
        SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, "Orvane", text.c_str(),
                                 nullptr);
}

std::string noDisplayMessage(const char* display, const char* wayland, const char* videoDriver) {
    const auto given = [](const char* v) { return v && *v; };
    if (given(display) || given(wayland)) return {};
    // A driver that needs no display server (dummy, offscreen, kmsdrm) is the caller's choice.
    if (given(videoDriver) && std::string_view(videoDriver) != "x11" && std::string_view(videoDriver) != "wayland")
        return {};
    return "orvane-launcher needs a graphical session (no display found)";
}

std::string missingFilesMessageFor(const fs::path& folder, const fs::path& temp) {
    std::string list;
    for (const char* name : {"orvane", "shaders"}) {
        std::error_code ec;
        const auto st = fs::status(folder / name, ec);
        if (ec || !fs::exists(st)) list += std::string("\n    ") + name;
    }
    if (list.empty()) return {};
    if (!temp.empty() && ts2::content::hasPathPrefix(folder, temp))
        return "Orvane can't start from inside the temporary folder.\n\nExtract the whole archive into a folder of "
               "its own. Then open that folder and start orvane-launcher from there.";
    return "Some of Orvane's files are missing next to the launcher:\n" + list +
           "\n\nExtract the whole archive again, into a folder of its own.";
}

std::string missingFilesMessage() {
    const fs::path exe = ts2::platform::executablePath();
    if (exe.empty()) return {};
    return missingFilesMessageFor(exe.parent_path(), temporaryFolder());
}

bool anotherLauncherRunning() {
    // The lock lives as long as the process; the first launcher keeps the name taken.
    static const bool running = [] {
        fs::path folder = ts2::platform::runtimeFolder();
        if (folder.empty()) {
            if (char* pref = SDL_GetPrefPath(nullptr, "Orvane")) {
                folder = pref;
                SDL_free(pref);
            }
        }
        if (folder.empty()) return false;
        static ts2::platform::LockAttempt attempt = ts2::platform::claimLockFile(folder / "orvane-launcher.lock");
        return attempt.outcome == ts2::platform::LockOutcome::inUse;
    }();
    return running;
}

ImFont* addEmbeddedFont(const unsigned char* data, int size, float pixels) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(data), size, pixels, &config,
                                                      kGlyphRanges);
}

Fonts loadFonts(float scale) {
    const float s = std::clamp(scale, 1.0f, 4.0f);
    Fonts fonts;
    const auto regular = notoSansRegular();
    const auto bold = notoSansBold();
    fonts.regular = addEmbeddedFont(regular.data(), static_cast<int>(regular.size()), 20 * s);
    fonts.heading = addEmbeddedFont(bold.data(), static_cast<int>(bold.size()), 24 * s);
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(24, 20);
    style.FramePadding = ImVec2(12, 7);
    style.ItemSpacing = ImVec2(12, 10);
    style.ItemInnerSpacing = ImVec2(10, 6);
    style.IndentSpacing = 32;
    style.FrameRounding = 6;
    style.GrabRounding = 6;
    style.SeparatorTextBorderSize = 2;
    style.SeparatorTextPadding = ImVec2(0, 4);
    style.ScaleAllSizes(s);
    return fonts;
}

Fonts applyUiScale(float scale) {
    ImGui::GetIO().Fonts->Clear();
    ImGui::GetStyle() = ImGuiStyle();
    return loadFonts(scale);
}

namespace {

// After any event Dear ImGui needs a few frames to settle: a click opens a popup on the next frame,
// a new window sizes itself on a hidden first frame.
constexpr int kSettleFrames = 3;
// A started game is looked at this often for its end while nothing else wakes the loop.
constexpr Sint32 kGameWatchMs = 250;

bool modifierKey(ImGuiKey key) {
    return (key >= ImGuiKey_LeftCtrl && key <= ImGuiKey_RightSuper) ||
           (key >= ImGuiKey_ReservedForModCtrl && key <= ImGuiKey_ReservedForModSuper);
}

// How long the drawn frame stays right for Dear ImGui's own timed changes, in milliseconds: 0 when
// the next frame is due at once (a fade, a held key or button, a tooltip's hover delay running),
// -1 when nothing changes until the next event.
Sint32 imguiStillFor() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiStyle& style = g.Style;
    // The dimmed background behind a modal popup fades in while it is open and out after it.
    const bool modal = ImGui::GetTopMostPopupModal() != nullptr;
    if (modal ? g.DimBgRatio < 1.0f : g.DimBgRatio > 0.0f) return 0;
    // Held keys and buttons repeat (Backspace in a text field, a held scroll arrow) and drag.
    if (ImGui::IsAnyMouseDown()) return 0;
    for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_NamedKey_END; ++k) {
        const auto key = static_cast<ImGuiKey>(k);
        if (!modifierKey(key) && ImGui::IsKeyDown(key)) return 0;
    }
    // A tooltip shows once the mouse has rested on its item for a moment.
    const float hoverSettled = style.HoverStationaryDelay + std::max(style.HoverDelayShort, style.HoverDelayNormal);
    if ((g.HoveredId != 0 || g.HoverItemDelayId != 0) && g.MouseStationaryTimer < hoverSettled + 0.1f) return 0;
    // The text cursor of the field being edited blinks: shown for 0.8 s of every 1.2 s, and
    // steadily for a moment after each keystroke.
    const ImGuiInputTextState& text = g.InputTextState;
    if (g.IO.ConfigInputTextCursorBlink && text.ID != 0 && text.ID == g.ActiveId) {
        float wait = 0.8f - text.CursorAnim;
        if (text.CursorAnim > 0.0f) {
            const float phase = std::fmod(text.CursorAnim, 1.2f);
            wait = phase < 0.8f ? 0.8f - phase : 1.2f - phase;
        }
        return static_cast<Sint32>(std::ceil(wait * 1000.0f)) + 1;
    }
    return -1;
}

// Sizes the window to its content from the fourth frame on; shows it centred on that frame.
void fitWindow(SDL_Window* window, const Launcher& l, float wantedWidth, float wantedHeight, int frame) {
    const SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    SDL_Rect usable{0, 0, 1, 1};
    SDL_GetDisplayUsableBounds(display, &usable);
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    const int w = std::min(std::max(usable.w - right - left, 1), static_cast<int>(std::ceil(wantedWidth)));
    const int h = std::min(std::max(usable.h - bottom - top, 1), static_cast<int>(std::ceil(wantedHeight)));
    int cw = 0, ch = 0;
    SDL_GetWindowSize(window, &cw, &ch);
    const bool resized = cw != w || ch != h;
    if (resized) SDL_SetWindowSize(window, w, h);
    if (frame == 3) {
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        SDL_ShowWindow(window);
    } else if (resized) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        const int limit = usable.y + usable.h - bottom;
        if (y + h > limit) SDL_SetWindowPosition(window, x, std::max(usable.y + top, limit - h));
    }
    (void)l;
}

} // namespace

int run() {
    if (const std::string missing = missingFilesMessage(); !missing.empty()) {
        showMessageUtf8(missing, true);
        return 1;
    }
    if (anotherLauncherRunning()) {
        showMessageUtf8("The Orvane launcher is already open.", false);
        return 0;
    }
    // Said before SDL looks for a display, so the player reads one line rather than SDL's.
    if (const std::string none =
            noDisplayMessage(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("SDL_VIDEO_DRIVER"));
        !none.empty()) {
        std::fprintf(stderr, "%s\n", none.c_str());
        return 1;
    }
    return runWindow({});
}

int runWindow(const FrameHook& afterFrame) {
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        showMessageUtf8(std::string("The launcher couldn't start: ") + SDL_GetError(), true);
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Orvane", 640, 480, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, nullptr) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, "software");
    if (!window || !renderer) {
        showMessageUtf8(std::string("The launcher couldn't open its window: ") + SDL_GetError(), true);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    // Without vertical sync nothing paces frames drawn one after another: the loop then waits for
    // an event or a frame's time between them.
    const bool vsync = SDL_SetRenderVSync(renderer, 1);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    float scale = displayScale(window);
    Fonts fonts = applyUiScale(scale);
    imgui_sdl::platformInit(window);
    imgui_sdl::rendererInit(renderer);

    auto launcher = std::make_unique<Launcher>();
    launcher->settingsPath = settingsPath();
    LoadedSettings loaded = launcher->settingsPath.empty() ? LoadedSettings{} : loadSettings(launcher->settingsPath);
    launcher->applySettings(loaded.settings);
    launcher->status = loaded.message;

    // The first frames fit the window to its content and show it; the frames after them settle.
    int frame = 0;
    int owed = 4 + kSettleFrames;
    Uint64 timedRedraw = 0; // when Dear ImGui's next timed change is due (0: none)
    bool quit = false;
    while (!quit) {
        // Nothing to draw: sleep until an event, the next look at a running game or Dear ImGui's
        // next timed change.
        if (owed == 0) {
            Sint32 timeout = launcher->game ? kGameWatchMs : -1;
            if (timedRedraw != 0) {
                const Uint64 now = SDL_GetTicksNS();
                const auto left = static_cast<Sint32>(timedRedraw > now ? (timedRedraw - now + 999999) / 1000000 : 0);
                timeout = timeout < 0 ? left : std::min(timeout, left);
            }
            SDL_WaitEventTimeout(nullptr, timeout);
        }
        const Uint64 frameStart = SDL_GetTicksNS();
        bool scaleCheck = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            imgui_sdl::processEvent(e);
            owed = std::max(owed, kSettleFrames);
            if (e.type == SDL_EVENT_QUIT) quit = true;
            if (e.type == SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED) scaleCheck = true;
        }
        if (timedRedraw != 0 && frameStart >= timedRedraw) {
            timedRedraw = 0;
            owed = std::max(owed, 1);
        }
        if (scaleCheck) {
            const float now = displayScale(window);
            if (!(now == scale)) {
                scale = now;
                imgui_sdl::destroyFontTexture();
                fonts = applyUiScale(scale);
                imgui_sdl::createFontTexture();
            }
        }
        const SDL_Process* const watched = launcher->game;
        launcher->watchGame();
        if (launcher->game != watched) owed = std::max(owed, kSettleFrames);
        if (owed == 0) continue;
        --owed;
        imgui_sdl::rendererNewFrame();
        imgui_sdl::platformNewFrame();
        ImGui::NewFrame();
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->WorkPos, ImGuiCond_Always, ImVec2(0, 0));
        ImGui::SetNextWindowSize(viewport->WorkSize);
        ImGui::Begin("Orvane", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                         ImGuiWindowFlags_NoCollapse);
        SDL_Rect usable{0, 0, 1, 1};
        SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(window), &usable);
        int top = 0, left = 0, bottom = 0, right = 0;
        SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
        launcher->maxWidth = static_cast<float>(std::max(usable.w - left - right, 1));
        launcher->draw(window, fonts);
        const ImVec2 pad = ImGui::GetStyle().WindowPadding;
        const float wantedWidth =
            std::max({launcher->wantedWidth + pad.x, 2 * pad.x + launcher->playRowWidth, 760 * scale});
        const float wantedHeight = 2 * pad.y + launcher->wantedHeight;
        ImGui::End();
        ImGui::Render();
        if (frame >= 3) fitWindow(window, *launcher, wantedWidth, wantedHeight, frame);
        frame = std::min(frame + 1, 4);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        imgui_sdl::renderDrawData();
        if (afterFrame && !afterFrame(window, renderer, frame, *launcher)) quit = true;
        SDL_RenderPresent(renderer);
        if (const Sint32 still = imguiStillFor(); still == 0) {
            owed = std::max(owed, 1);
        } else {
            timedRedraw = still < 0 ? 0 : SDL_GetTicksNS() + static_cast<Uint64>(still) * 1000000;
        }
        // Pacing of the frames still owed when vertical sync is missing or didn't wait (software
        // renderer, a hidden window): the loop sleeps until an event comes or the next frame is due.
        if (owed > 0 && frame >= 4 && !quit) {
            const Uint64 spentMs = (SDL_GetTicksNS() - frameStart) / 1000000;
            const bool hidden =
                (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_OCCLUDED)) != 0;
            if (hidden) SDL_WaitEventTimeout(nullptr, 250);
            else if (!vsync || spentMs < 8) SDL_WaitEventTimeout(nullptr, 16);
        }
    }
    if (launcher->game) SDL_DestroyProcess(launcher->game); // the game goes on
    launcher.reset();
    imgui_sdl::rendererShutdown();
    imgui_sdl::platformShutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

} // namespace launcher

// Dear ImGui's platform and renderer sides for SDL 3.2. The state lives in the IO's backend
// user-data slots, so it belongs to the Dear ImGui context like the library's own backends.
#include "launcher/imgui_sdl.hpp"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <array>
#include <cstdint>
#include <vector>

namespace launcher::imgui_sdl {
namespace {

// Feeds SDL's events, clock, clipboard and cursors to Dear ImGui and draws its output with SDL's
// 2D renderer. Each half allocates its state at init, reaches it through the current context's IO,
// and frees it at shutdown, so the context must exist throughout. In a frame, events go through
// processEvent, both new-frame functions run before ImGui::NewFrame, and renderDrawData follows
// ImGui::Render. Text input and the cursor follow what Dear ImGui asked for in the frame before.
struct PlatformData {
    SDL_Window* window = nullptr;
    // Time of the last frame in nanoseconds; 0 until the first frame.
    Uint64 lastTicks = 0;
    bool textInput = false;
    // The text last handed to Dear ImGui, owned here and freed with SDL_free.
    char* clipboard = nullptr;
    std::array<SDL_Cursor*, ImGuiMouseCursor_COUNT> cursors{};
    // COUNT is no real shape, so the first frame always sets the cursor.
    ImGuiMouseCursor lastCursor = ImGuiMouseCursor_COUNT;
};

// The renderer is borrowed and must outlive this; the font texture is owned.
struct RendererData {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* font = nullptr;
    // Scratch space for one draw list's colours, kept so that its memory is reused between lists
    // and frames.
    std::vector<SDL_FColor> colours;
};

// Null before platformInit and after platformShutdown.
PlatformData* platform() { return static_cast<PlatformData*>(ImGui::GetIO().BackendPlatformUserData); }
RendererData* rendererData() { return static_cast<RendererData*>(ImGui::GetIO().BackendRendererUserData); }

// Letters and digits run in sequence in both enums, so an offset maps them: SDLK_C - SDLK_A = 2
// gives ImGuiKey_C. The keycodes follow the keyboard layout, so shortcuts go by the letter on the
// key. Keys not listed give ImGuiKey_None.
ImGuiKey keyOf(SDL_Keycode key) {
    if (key >= SDLK_A && key <= SDLK_Z) return static_cast<ImGuiKey>(ImGuiKey_A + (key - SDLK_A));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<ImGuiKey>(ImGuiKey_0 + (key - SDLK_0));
    switch (key) {
    case SDLK_TAB: return ImGuiKey_Tab;
    case SDLK_LEFT: return ImGuiKey_LeftArrow;
    case SDLK_RIGHT: return ImGuiKey_RightArrow;
    case SDLK_UP: return ImGuiKey_UpArrow;
    case SDLK_DOWN: return ImGuiKey_DownArrow;
    case SDLK_PAGEUP: return ImGuiKey_PageUp;
    case SDLK_PAGEDOWN: return ImGuiKey_PageDown;
    case SDLK_HOME: return ImGuiKey_Home;
    case SDLK_END: return ImGuiKey_End;
    case SDLK_INSERT: return ImGuiKey_Insert;
    case SDLK_DELETE: return ImGuiKey_Delete;
    case SDLK_BACKSPACE: return ImGuiKey_Backspace;
    case SDLK_SPACE: return ImGuiKey_Space;
    case SDLK_RETURN: return ImGuiKey_Enter;
    case SDLK_ESCAPE: return ImGuiKey_Escape;
    case SDLK_KP_ENTER: return ImGuiKey_KeypadEnter;
    case SDLK_LCTRL: return ImGuiKey_LeftCtrl;
    case SDLK_RCTRL: return ImGuiKey_RightCtrl;
    case SDLK_LSHIFT: return ImGuiKey_LeftShift;
    case SDLK_RSHIFT: return ImGuiKey_RightShift;
    case SDLK_LALT: return ImGuiKey_LeftAlt;
    case SDLK_RALT: return ImGuiKey_RightAlt;
    case SDLK_LGUI: return ImGuiKey_LeftSuper;
    case SDLK_RGUI: return ImGuiKey_RightSuper;
    default: return ImGuiKey_None;
    }
}

// Dear ImGui reads the returned text but doesn't free it, so it is held until the next call or the
// shutdown.
const char* getClipboard(void*) {
    PlatformData* d = platform();
    if (d->clipboard) SDL_free(d->clipboard);
    d->clipboard = SDL_GetClipboardText();
    return d->clipboard;
}

void setClipboard(void*, const char* text) { SDL_SetClipboardText(text); }

} // namespace

// Call once per context, after the context is created. The window is borrowed and must outlive the
// platform side.
bool platformInit(SDL_Window* window) {
    ImGuiIO& io = ImGui::GetIO();
    auto* d = new PlatformData;
    d->window = window;
    io.BackendPlatformUserData = d;
    io.BackendPlatformName = "orvane_launcher_sdl3";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.SetClipboardTextFn = setClipboard;
    io.GetClipboardTextFn = getClipboard;
    const std::pair<ImGuiMouseCursor, SDL_SystemCursor> cursors[] = {
        {ImGuiMouseCursor_Arrow, SDL_SYSTEM_CURSOR_DEFAULT},
        {ImGuiMouseCursor_TextInput, SDL_SYSTEM_CURSOR_TEXT},
        {ImGuiMouseCursor_ResizeAll, SDL_SYSTEM_CURSOR_MOVE},
        {ImGuiMouseCursor_ResizeNS, SDL_SYSTEM_CURSOR_NS_RESIZE},
        {ImGuiMouseCursor_ResizeEW, SDL_SYSTEM_CURSOR_EW_RESIZE},
        {ImGuiMouseCursor_ResizeNESW, SDL_SYSTEM_CURSOR_NESW_RESIZE},
        {ImGuiMouseCursor_ResizeNWSE, SDL_SYSTEM_CURSOR_NWSE_RESIZE},
        {ImGuiMouseCursor_Hand, SDL_SYSTEM_CURSOR_POINTER},
        {ImGuiMouseCursor_NotAllowed, SDL_SYSTEM_CURSOR_NOT_ALLOWED},
    };
    // A shape SDL can't make stays null; platformNewFrame then uses the arrow.
    for (const auto& [im, sdl] : cursors) d->cursors[im] = SDL_CreateSystemCursor(sdl);
    return true;
}

// Run this while the window and SDL are still up, since it stops text input on the window and
// destroys cursors. A second call finds the slot null and does nothing.
void platformShutdown() {
    ImGuiIO& io = ImGui::GetIO();
    PlatformData* d = platform();
    if (!d) return;
    if (d->textInput) SDL_StopTextInput(d->window);
    for (SDL_Cursor* c : d->cursors)
        if (c) SDL_DestroyCursor(c);
    if (d->clipboard) SDL_free(d->clipboard);
    delete d;
    io.BackendPlatformUserData = nullptr;
    io.BackendPlatformName = nullptr;
}

// Returns whether the event is of a kind handled here, not whether Dear ImGui wants to keep it
// from the rest of the program.
bool processEvent(const SDL_Event& e) {
    ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
    case SDL_EVENT_MOUSE_MOTION: io.AddMousePosEvent(e.motion.x, e.motion.y); return true;
    // SDL counts a scroll to the right as positive, Dear ImGui one to the left, hence the minus.
    case SDL_EVENT_MOUSE_WHEEL: io.AddMouseWheelEvent(-e.wheel.x, e.wheel.y); return true;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
        // SDL numbers the buttons left, middle, right, and Dear ImGui left, right, middle, so each
        // is mapped by hand. Others return false.
        int button = -1;
        if (e.button.button == SDL_BUTTON_LEFT) button = 0;
        else if (e.button.button == SDL_BUTTON_RIGHT) button = 1;
        else if (e.button.button == SDL_BUTTON_MIDDLE) button = 2;
        if (button < 0) return false;
        // The position goes first so that the click lands where it happened, even with no motion
        // event before it.
        io.AddMousePosEvent(e.button.x, e.button.y);
        io.AddMouseButtonEvent(button, e.type == SDL_EVENT_MOUSE_BUTTON_DOWN);
        return true;
    }
    // Typed characters come only from here; the key events below serve shortcuts and navigation.
    case SDL_EVENT_TEXT_INPUT: io.AddInputCharactersUTF8(e.text.text); return true;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP: {
        const SDL_Keymod mod = e.key.mod;
        // Modifiers are sent before the key, so that Ctrl is already down when the C of Ctrl+C
        // arrives.
        io.AddKeyEvent(ImGuiMod_Ctrl, (mod & SDL_KMOD_CTRL) != 0);
        io.AddKeyEvent(ImGuiMod_Shift, (mod & SDL_KMOD_SHIFT) != 0);
        io.AddKeyEvent(ImGuiMod_Alt, (mod & SDL_KMOD_ALT) != 0);
        io.AddKeyEvent(ImGuiMod_Super, (mod & SDL_KMOD_GUI) != 0);
        const ImGuiKey key = keyOf(e.key.key);
        if (key != ImGuiKey_None) io.AddKeyEvent(key, e.type == SDL_EVENT_KEY_DOWN);
        return true;
    }
    // This position means "no mouse" to Dear ImGui, so nothing stays hovered after the pointer
    // leaves.
    case SDL_EVENT_WINDOW_MOUSE_LEAVE: io.AddMousePosEvent(-FLT_MAX, -FLT_MAX); return true;
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
    case SDL_EVENT_WINDOW_FOCUS_LOST: io.AddFocusEvent(e.type == SDL_EVENT_WINDOW_FOCUS_GAINED); return true;
    default: return false;
    }
}

void platformNewFrame() {
    ImGuiIO& io = ImGui::GetIO();
    PlatformData* d = platform();
    int w = 0, h = 0;
    SDL_GetWindowSize(d->window, &w, &h);
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    // A scale of 1 matches renderDrawData, which draws the coordinates as they are.
    io.DisplayFramebufferScale = ImVec2(1, 1);
    const Uint64 now = SDL_GetTicksNS();
    // Nanoseconds to seconds: 20,000,000 becomes 0.02. The first frame, or a clock that hasn't
    // moved, gets 1/60, because Dear ImGui needs a step above zero.
    io.DeltaTime =
        d->lastTicks > 0 && now > d->lastTicks ? static_cast<float>(now - d->lastTicks) / 1e9f : 1.0f / 60.0f;
    d->lastTicks = now;
    // SDL is called only on a change, not every frame.
    if (io.WantTextInput != d->textInput) {
        if (io.WantTextInput) SDL_StartTextInput(d->window);
        else SDL_StopTextInput(d->window);
        d->textInput = io.WantTextInput;
    }
    const ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    if (cursor != d->lastCursor) {
        d->lastCursor = cursor;
        if (cursor == ImGuiMouseCursor_None || io.MouseDrawCursor) {
            SDL_HideCursor();
        } else {
            SDL_Cursor* c = cursor >= 0 && cursor < ImGuiMouseCursor_COUNT ? d->cursors[cursor] : nullptr;
            SDL_SetCursor(c ? c : d->cursors[ImGuiMouseCursor_Arrow]);
            SDL_ShowCursor();
        }
    }
}

// The renderer is borrowed. The flag lets Dear ImGui put more vertices in a list than 16-bit
// indices can reach, which makes VtxOffset in renderDrawData matter.
bool rendererInit(SDL_Renderer* renderer) {
    ImGuiIO& io = ImGui::GetIO();
    auto* d = new RendererData;
    d->renderer = renderer;
    io.BackendRendererUserData = d;
    io.BackendRendererName = "orvane_launcher_sdlrenderer3";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    return true;
}

// The texture goes first, because it is found through the data deleted next. The SDL renderer must
// still exist.
void rendererShutdown() {
    ImGuiIO& io = ImGui::GetIO();
    destroyFontTexture();
    delete rendererData();
    io.BackendRendererUserData = nullptr;
    io.BackendRendererName = nullptr;
}

// The pixels belong to the font atlas and aren't freed here. Returns false when SDL can't make the
// texture, which leaves font null.
bool createFontTexture() {
    ImGuiIO& io = ImGui::GetIO();
    RendererData* d = rendererData();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // ABGR8888 names a packed number; on a little-endian machine its bytes lie in memory as R, G,
    // B, A, the order the atlas gives.
    d->font = SDL_CreateTexture(d->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!d->font) return false;
    // The row length is in bytes, four per pixel: 512 pixels make 2048.
    SDL_UpdateTexture(d->font, nullptr, pixels, 4 * w);
    SDL_SetTextureBlendMode(d->font, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(d->font, SDL_SCALEMODE_LINEAR);
    io.Fonts->SetTexID((ImTextureID)(std::intptr_t)d->font); // a pointer or a 64-bit number, by version
    return true;
}

// After a change of fonts, calling this is enough: rendererNewFrame builds the texture again. The
// atlas drops its ID before the texture goes.
void destroyFontTexture() {
    RendererData* d = rendererData();
    if (!d || !d->font) return;
    ImGui::GetIO().Fonts->SetTexID(ImTextureID{});
    SDL_DestroyTexture(d->font);
    d->font = nullptr;
}

// Builds the texture on first use, and tries again on each frame while it is missing.
void rendererNewFrame() {
    if (!rendererData()->font) createFontTexture();
}

void renderDrawData() {
    ImDrawData* data = ImGui::GetDrawData();
    RendererData* d = rendererData();
    if (!data || data->DisplaySize.x <= 0 || data->DisplaySize.y <= 0) return;
    SDL_Renderer* r = d->renderer;
    const ImVec2 origin = data->DisplayPos;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        d->colours.resize(static_cast<std::size_t>(list->VtxBuffer.Size));
        for (int v = 0; v < list->VtxBuffer.Size; ++v) {
            const ImU32 c = list->VtxBuffer[v].col;
            // Dear ImGui packs red in the lowest byte and alpha in the highest, while SDL wants
            // four floats. 0xFF0000FF becomes red 1, green 0, blue 0, alpha 1.
            d->colours[v] = SDL_FColor{(c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f,
                                       ((c >> 24) & 0xFF) / 255.0f};
        }
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                cmd.UserCallback(list, &cmd);
                continue;
            }
            // Clip rectangles are in display coordinates, so the display's origin is taken off.
            // Empty ones are skipped below.
            const float x0 = cmd.ClipRect.x - origin.x, y0 = cmd.ClipRect.y - origin.y;
            const float x1 = cmd.ClipRect.z - origin.x, y1 = cmd.ClipRect.w - origin.y;
            if (x1 <= x0 || y1 <= y0) continue;
            const SDL_Rect clip{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                                static_cast<int>(y1 - y0)};
            SDL_SetRenderClipRect(r, &clip);
            // A command's indices count from its own VtxOffset, so positions, colours and texture
            // coordinates all start there and the vertex count shrinks to match. With 70,000
            // vertices and an offset of 65,000, SDL is told of 5,000.
            const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
            const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
            auto* tex = (SDL_Texture*)(std::intptr_t)cmd.GetTexID();
            SDL_RenderGeometryRaw(r, tex, &vtx->pos.x, sizeof(ImDrawVert), d->colours.data() + cmd.VtxOffset,
                                  sizeof(SDL_FColor), &vtx->uv.x, sizeof(ImDrawVert),
                                  list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset), idx,
                                  static_cast<int>(cmd.ElemCount), sizeof(ImDrawIdx));
        }
    }
    // Lifts the last command's clip, which would otherwise limit whatever is drawn next.
    SDL_SetRenderClipRect(r, nullptr);
}

} // namespace launcher::imgui_sdl

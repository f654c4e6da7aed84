#pragma once
// Dear ImGui on SDL 3.2: the platform side (events, keys, text input, cursors, clipboard) and the
// 2D renderer side (the font texture, draw lists through SDL_RenderGeometryRaw).

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;

namespace launcher::imgui_sdl {

bool platformInit(SDL_Window* window);
void platformShutdown();
bool processEvent(const SDL_Event& event);
void platformNewFrame();

bool rendererInit(SDL_Renderer* renderer);
void rendererShutdown();
bool createFontTexture();
void destroyFontTexture();
void rendererNewFrame();
void renderDrawData();

} // namespace launcher::imgui_sdl

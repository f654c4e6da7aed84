#pragma once
// The graphics choices that the save folder keeps for the window, and what they do to it.

#include <array>
#include <filesystem>
#include <optional>

namespace app {

struct MenuOptions;

// The window's graphics choices stored in the save folder; without any, no size, not
// fullscreen and the UI at 100 %.
struct GraphicsOptions {
    int width = 0, height = 0;
    bool fullscreen = false;
    int uiScale = 100;
};
GraphicsOptions readGraphicsOptions(const std::filesystem::path& saveFolder);
// What the stored choices do to the window: the UI scale unless the command line gave one;
// fullscreen, or else the stored size unless the command line sized or fitted the window.
struct WindowChoice {
    int uiScale = 100;
    bool fullscreen = false;
    std::optional<std::array<int, 2>> size;
};
WindowChoice windowChoice(const MenuOptions& options, const GraphicsOptions& stored);

} // namespace app

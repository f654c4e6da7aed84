// The graphics choices that the save folder keeps for the window: its size, fullscreen and the
// UI scale. The options panels don't store any of them yet, so every save folder gives the
// defaults; the choices the command line makes always win over stored ones.

#include "app/menu.hpp"

namespace app {

GraphicsOptions readGraphicsOptions(const std::filesystem::path& /*saveFolder*/) { return {}; }

WindowChoice windowChoice(const MenuOptions& options, const GraphicsOptions& stored) {
    WindowChoice choice;
    choice.uiScale = options.uiScaleGiven ? options.uiScale : stored.uiScale;
    if (stored.fullscreen) {
        choice.fullscreen = true;
    } else if (stored.width > 0 && stored.height > 0 && !options.sizeGiven && !options.fitScreen) {
        choice.size = std::array<int, 2>{stored.width, stored.height};
    }
    return choice;
}

} // namespace app

// The run of the game mode: everything the game object needs and that must outlive it, made in
// order, the game's loop, and the tear-down in the reverse order.

#include "app/game/run.hpp"
#include "app/game/folders.hpp"
#include "app/game/game.hpp"
#include "app/game/graphics_options.hpp"
#include "app/report/crash_handler.hpp"
#include "app/start_up.hpp"
#include "content/registered_packs.hpp"
#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/timing.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "platform/wine_registry.hpp"
#include "ui/fonts.hpp"

#include <fmt/format.h>

namespace app {

namespace log = ts2::log;

// Sets up what the game runs on, in order of need: UI data and fonts first, then the window and
// renderer, then the settings that depend on the window's real size. The Game object gets these by
// reference and lives in an inner block, so it is destroyed while they still exist. The caller's
// options are read, while changes to size and UI scale go into a copy that only the Game receives.
int runGame(const std::filesystem::path& install, const std::filesystem::path& shaders, MenuOptions& options) {
    log::write(log::Level::info, "loading the game's UI");
    ts2::content::UiData ui(install);
    ts2::ui::Fonts fonts(install);
    // The game's own console face is tried first, then a system font under the same style name. If
    // neither file exists, no font is added here and start-up goes on.
    if (const auto file = cheatConsoleFont(ts2::paths::fontsFolder(),
                                           ts2::platform::winePrefixCandidates(ts2::platform::currentEnvironment()));
        !file.empty())
        fonts.addFontFile(file, "CheatConsole \"Lucida Console\" \"10\" \"\" 0x00000000");
    else if (const std::filesystem::path mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
             std::filesystem::exists(mono)) {
        // Without the game's console face the console still has a fixed-width style of its name.
        fonts.addFontFile(mono, "CheatConsole \"DejaVu Sans Mono\" \"10\" \"\" 0x00000000");
        log::write(log::Level::info, "lucon.ttf not found: the cheat console uses DejaVu Sans Mono 10");
    }
    log::write(log::Level::info,
               fmt::format("{} UI and text packages, {} font faces", ui.index.packageCount(), fonts.faceCount()));
    ts2::platform::WindowOptions windowOptions;
    windowOptions.title = "Orvane";
    windowOptions.width = options.width;
    windowOptions.height = options.height;
    windowOptions.resizable = false;
    windowOptions.hidden = true;
    windowOptions.highPixelDensity = false;
    // A screenshot run keeps exactly the size asked for, so fitting to the screen applies only
    // when no shot is requested.
    windowOptions.fitToUsableBounds = options.fitScreen && options.shot.empty();
    std::unique_ptr<ts2::platform::Window> window;
    auto renderer = openRenderer(window, options.renderer, windowOptions, shaders, !options.shot.empty());

    MenuOptions adjusted = options;
    if (options.shot.empty()) {
        // Saved graphics options are read only from a save folder this run holds; otherwise
        // windowChoice works from default ones.
        const bool held = options.saveFolder && options.saveFolder->held;
        const WindowChoice choice =
            windowChoice(options, held ? readGraphicsOptions(options.saveFolder->folder) : GraphicsOptions{});
        adjusted.uiScale = choice.uiScale;
        if (choice.fullscreen) ts2::platform::setFullscreen(true);
        else if (choice.size) ts2::platform::setWindowSize((*choice.size)[0], (*choice.size)[1]);
    }
    // The window's measured size replaces the requested one, since the fullscreen switch or resize
    // above may have changed it. With no window or a zero size, the requested numbers stay.
    int w = 0, h = 0;
    if (window && window->size(w, h) && w > 0 && h > 0) {
        adjusted.width = w;
        adjusted.height = h;
    }
    renderer->setBumpMapping(options.bumps);
    renderer->setFloorAndWallNormalMapping(options.wallBumps);
    log::write(log::Level::info, fmt::format("drawing with {} in a {} x {} window", renderer->deviceDescription(),
                                             adjusted.width, adjusted.height));
    ts2::timing::setEnabled(options.timings);
    renderer->setClearColor(1.0f / 255, 35.0f / 255, 62.0f / 255);
    {
        Game game(ui, fonts, *renderer, install, adjusted);
        game.run();
        if (window) window->hide();
        // This starts while the Game still exists, so the destruction at the end of this block
        // already falls within its watch.
        startClosingWatchdog(30);
        if (ts2::timing::enabled()) log::write(log::Level::info, "timings:\n" + ts2::timing::takeReport());
    }
    // The renderer goes before the window it was opened with.
    renderer.reset();
    window.reset();
    return 0;
}

} // namespace app

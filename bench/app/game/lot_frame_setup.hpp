#pragma once
// The game object over a fresh copy of the sample install with lot 1 entered and alive, for the
// benchmarks of a lot frame. The sample install maker is ORVANE_SAMPLE_MAKER, else the one built
// beside this benchmark.

#include "app/game/game.hpp"
#include "app/lot/shown_lot.hpp"
#include "app/start_up.hpp"
#include "content/ui_data.hpp"
#include "platform/platform_window.hpp"
#include "ui/fonts.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace bench_lot {

namespace fs = std::filesystem;

struct EnteredLot {
    fs::path root;
    std::optional<ts2::paths::SaveFolder> claim;
    std::unique_ptr<ts2::content::UiData> ui;
    std::unique_ptr<ts2::ui::Fonts> fonts;
    app::MenuOptions options;
    std::unique_ptr<app::Game> game;
    std::string error;

    ~EnteredLot() {
        game.reset();
        claim.reset();
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }

    // make() at 1280 x 800 for a benchmark, which is skipped with the error when it fails.
    bool enter(benchmark::State& state, ts2::render::IRenderer& renderer) {
        if (make(renderer, 1280, 800)) return true;
        state.SkipWithError(error.c_str());
        return false;
    }

    // Makes the sample and the game showing its main menu; `error` tells what failed.
    bool makeMenu(ts2::render::IRenderer& renderer, int width, int height) {
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        const char* env = std::getenv("ORVANE_SAMPLE_MAKER");
        const fs::path maker = env ? fs::path(env) : self.parent_path() / "tools" / "orvane-sample-install";
        root = fs::temp_directory_path() / ("orvane-lot-frame-" + std::to_string(::getpid()));
        fs::remove_all(root);
        if (std::system(("\"" + maker.string() + "\" \"" + root.string() + "\" >/dev/null").c_str()) != 0) {
            error = "the sample install could not be made by " + maker.string();
            return false;
        }
        const fs::path install = root / "install", save = root / "save" / "The Sims 2";
        if (const std::string e = app::checkSaveFolder(install, save, claim); !e.empty()) {
            error = e;
            return false;
        }
        ui = std::make_unique<ts2::content::UiData>(install);
        fonts = std::make_unique<ts2::ui::Fonts>(install);
        options.width = width;
        options.height = height;
        options.noAudio = true;
        options.unpaused = true;
        options.saveFolder = &*claim;
        game = std::make_unique<app::Game>(*ui, *fonts, renderer, install, options);
        game->startRun();
        for (int i = 0; i < 30; ++i) game->frame(); // past the menu's first frames
        return true;
    }

    // Makes the sample and the game with lot 1 entered and alive; `error` tells what failed.
    bool make(ts2::render::IRenderer& renderer, int width, int height) {
        if (!makeMenu(renderer, width, height)) return false;
        game->chosenNeighborhood = 0;
        game->openNeighborhoodChosen();
        if (!until([&] { return game->neighborhoodShown; })) return false;
        game->enterLot(1);
        if (!until([&] { return game->onLot && game->shownLot->lotLife; })) return false;
        for (int i = 0; i < 30; ++i) game->frame(); // past the first frames' uploads
        return true;
    }

    bool until(const std::function<bool()>& test) {
        const std::uint64_t end = ts2::platform::ticksNs() + 60'000'000'000ull;
        while (!test()) {
            if (ts2::platform::ticksNs() > end) {
                error = "the sample lot did not come up in 60 s";
                return false;
            }
            game->frame();
        }
        return true;
    }
};

// Lot 1 entered at 1280 x 800 with SDL's dummy video driver, for a renderer that needs no device;
// false, with the benchmark skipped and the reason given, when it could not be.
inline bool enterWithoutDevice(benchmark::State& state, ts2::render::IRenderer& renderer, EnteredLot& lot) {
    ::setenv("SDL_VIDEO_DRIVER", "dummy", 0);
    if (!ts2::platform::init()) {
        state.SkipWithError("the platform layer could not start");
        return false;
    }
    if (!lot.make(renderer, 1280, 800)) {
        state.SkipWithError(lot.error.c_str());
        return false;
    }
    return true;
}

// The platform layer, a hidden 1280 x 800 window and the SDL GPU renderer on it.
struct Drawn {
    std::unique_ptr<ts2::platform::Window> window;
    std::unique_ptr<ts2::render::IRenderer> renderer;

    bool open(benchmark::State& state) {
        if (!ts2::platform::init()) {
            state.SkipWithError("the platform layer could not start");
            return false;
        }
        ts2::platform::WindowOptions wo;
        wo.width = 1280;
        wo.height = 800;
        wo.hidden = true;
        try {
            renderer = app::openRenderer(
                window, ts2::render::RendererKind::SdlGpu, wo,
                std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "shaders", true);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return false;
        }
        return true;
    }

    ~Drawn() {
        renderer.reset();
        window.reset();
    }
};

} // namespace bench_lot

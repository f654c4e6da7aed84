/*
 * Builds a running game for each test and tears it down again. The sample install is made by an
 * outside program on first use and shared by the whole run, while SetUp gives each test its own
 * copy of the save folder, claims it, and then opens a hidden window, a renderer and the game in
 * that order. Tests move the game on by calling frame themselves or through until, which the
 * helpers for opening a neighborhood and entering a lot use to wait for loading. Without a sample
 * install the tests skip rather than fail.
 */
#pragma once
// The game object in this process over a copy of the sample install's save folder, drawn by the
// real renderer under Xvfb: the fixture of the game's in-process tests.

#include "app/game/game.hpp"
#include "app/lot/shown_lot.hpp"
#include "app/start_up.hpp"
#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "platform/platform_window.hpp"
#include "ui/fonts.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>

namespace game_test {

namespace fs = std::filesystem;
using ts2::platform::Event;
using ts2::platform::EventKind;
using ts2::platform::Key;

// A behaviour message from Sim 7, already shown to the player, queued in the world; the returned
// record may be given more before the next frame.
inline ts2::sim::MessageBoxRequest& queueMessage(ts2::sim::World& world, std::string message,
                                                 std::vector<std::string> buttons, std::uint8_t kind = 4) {
    ts2::sim::MessageBoxRequest request;
    request.sim = 7;
    request.kind = kind;
    request.message = std::move(message);
    request.buttons = std::move(buttons);
    // The state is set by hand because no behaviour code runs to raise the message; the next frame
    // then opens the box for it.
    request.state = ts2::sim::kDialogShown;
    world.messageBoxes.push_back(std::move(request));
    // The reference points into the world's own list, so don't use it after that list has been
    // cleared or added to.
    return world.messageBoxes.back();
}

// Every vertex position of the lot ground's meshes, to see whether the ground on screen moved.
inline std::vector<float> groundPositions(const ts2::scene::Scene& scene) {
    std::vector<float> z;
    // Without a ground the result is empty, so two such results compare equal; check for a
    // non-empty one before concluding that nothing moved.
    if (!scene.ground) return z;
    for (const std::int32_t m : scene.ground->meshes)
        if (m >= 0 && static_cast<std::size_t>(m) < scene.meshes.size())
            for (const auto& part : scene.meshes[static_cast<std::size_t>(m)].parts)
                z.insert(z.end(), part.positions.begin(), part.positions.end());
    return z;
}

inline std::string recentLog() {
    std::string text(ts2::log::kRecentLinesBufferSize, '\0');
    // The copy reports how many characters it wrote, and the resize cuts the unused zero bytes off
    // the end, so searches and failure messages see only log text.
    text.resize(ts2::log::copyRecentLines(text.data(), text.size()));
    return text;
}

// The sample install, made once for the whole run and removed at its end.
struct SampleDir {
    // Empty when no install was made, in which case the destructor deletes nothing.
    fs::path path;
    ~SampleDir() {
        // The overload with an error code keeps a failed removal from throwing out of a
        // destructor.
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

inline fs::path sampleRoot() {
    static const SampleDir root = [] {
        SampleDir made;
        const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
        if (!maker) return made;
        // The process id keeps test programs running at the same time out of each other's folders.
        const fs::path dir = fs::temp_directory_path() / ("orvane-game-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        // The quotes keep a path with spaces as one argument. Only standard output is dropped, so
        // the maker's errors still show.
        const std::string command = std::string("\"") + maker + "\" \"" + dir.string() + "\" >/dev/null";
        // Any other exit status leaves the path empty, which SetUp turns into a skip.
        if (std::system(command.c_str()) == 0) made.path = dir;
        return made;
    }();
    return root.path;
}

struct GameTest : ::testing::Test {
    fs::path install, save;
    // options.saveFolder points into this value, so it must stay filled for as long as the game
    // lives.
    std::optional<ts2::paths::SaveFolder> claim;
    std::unique_ptr<ts2::content::UiData> ui;
    std::unique_ptr<ts2::ui::Fonts> fonts;
    std::unique_ptr<ts2::platform::Window> window;
    std::unique_ptr<ts2::render::IRenderer> renderer;
    app::MenuOptions options;
    std::unique_ptr<app::Game> game;

    void SetUp() override {
        const fs::path root = sampleRoot();
        if (root.empty()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample install maker";
        install = root / "install";
        // Named after the running test, so changes one test makes to its save never reach the
        // next.
        save = root / ("save-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(save);
        fs::copy(root / "save" / "The Sims 2", save, fs::copy_options::recursive);
        ASSERT_TRUE(ts2::platform::init());
        // An empty string means success; the claim must be filled by then, since its address goes
        // into the options below.
        ASSERT_EQ(app::checkSaveFolder(install, save, claim), "");
        ui = std::make_unique<ts2::content::UiData>(install);
        fonts = std::make_unique<ts2::ui::Fonts>(install);
        ts2::platform::WindowOptions wo;
        wo.width = 800;
        wo.height = 600;
        wo.hidden = true;
        // Fills in window as well as returning the renderer. The shaders are looked up beside the
        // test program itself, so the working directory doesn't matter.
        renderer = app::openRenderer(window, ts2::render::RendererKind::SdlGpu, wo,
                                     fs::read_symlink("/proc/self/exe").parent_path() / "shaders", true);
        options.width = 800;
        options.height = 600;
        options.noAudio = true;
        options.saveFolder = &*claim;
        game = std::make_unique<app::Game>(*ui, *fonts, *renderer, install, options);
        game->startRun();
    }
    void TearDown() override {
        // Taken down in reverse of SetUp: the game before the renderer it draws with, the renderer
        // before its window, and the claim only once no game can reach it through the options. The
        // folder is deleted last.
        game.reset();
        renderer.reset();
        window.reset();
        claim.reset();
        // This also runs after a skip, when save was never set.
        if (!save.empty()) fs::remove_all(save);
    }
    // Runs frames until the test holds, at most 30 s.
    bool until(const std::function<bool()>& test) {
        const std::uint64_t end = ts2::platform::ticksNs() + 30'000'000'000ull;
        // The condition is checked before the first frame, so one that already holds runs none.
        // The time is checked only between frames, so a single slow frame can overrun the limit.
        while (!test()) {
            if (ts2::platform::ticksNs() > end) return false;
            game->frame();
        }
        return true;
    }
    void openFirstNeighborhood() {
        game->chosenNeighborhood = 0;
        game->openNeighborhoodChosen();
        // A failed assertion here leaves only this helper; a test that can't go on must check
        // HasFatalFailure itself.
        ASSERT_TRUE(until([&] { return game->neighborhoodShown; }));
    }
    void enter(unsigned lot) {
        game->enterLot(lot);
        // onLot is checked first so that shownLot is looked into only once the lot has been
        // entered.
        ASSERT_TRUE(until([&] { return game->onLot && game->shownLot->lotLife; }));
    }
    static Event key(Key k) {
        Event e;
        e.kind = EventKind::KeyDown;
        // Both fields get the key, so a handler reading either one sees the same press. Modifiers
        // are left for the caller to set.
        e.key = e.physicalKey = k;
        return e;
    }
    static Event typed(std::string text) {
        Event e;
        e.kind = EventKind::Text;
        e.text = std::move(text);
        return e;
    }
};

} // namespace game_test

#pragma once
// Game-mode start-up: the save folder's check and claim, the install's damage scan and product
// report, the player's boxes and the opening of the renderer, and the sequence that ties them
// together up to the run of the game.

#include "app/start_options.hpp"
#include "content/save_folder.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ts2::platform {
class Window;
struct WindowOptions;
} // namespace ts2::platform
namespace ts2::render {
class IRenderer;
}

namespace app {

// Checks the save folder and claims it. Empty when the game may go on (the claim, when one was
// made, is left in `claim`); otherwise the whole refusal, ready for the log and the box.
std::string checkSaveFolder(const std::filesystem::path& install, const std::filesystem::path& folder,
                            std::optional<ts2::paths::SaveFolder>& claim);

// The look through the install for package files cut short, on a detached thread of its own.
class DamageScan {
public:
    struct State {
        std::mutex mutex;
        int count = 0;
        std::optional<std::vector<std::filesystem::path>> examples; // set once finished
    };

    // Starts the scan; throws std::system_error when the thread can't be started.
    explicit DamageScan(std::filesystem::path install);
    // Made with the result already stored, for tests of the report.
    DamageScan(std::filesystem::path install, std::shared_ptr<State> state);
    // The warning, once: empty before the scan has finished, after it was taken, and when nothing
    // was found.
    std::string report();

private:
    std::filesystem::path install_;
    std::shared_ptr<State> state_;
    bool reported_ = false;
};

// Logs the install's products and mask; the warning for the player when packs are still being
// downloaded, else empty. Never throws.
std::string reportInstall(const std::filesystem::path& install);

// The kinds of box: 2 error, 1 warning, anything else information.
// Tells the player something and waits until the box is closed; never throws.
// The box goes through the dialogs (so tests answer it), SDL's simple box when they can't show it.
class Dialogs;
void showMessageBox(int kind, const std::string& text, ts2::platform::Window* parent);
void showMessageBox(Dialogs& dialogs, int kind, const std::string& text, ts2::platform::Window* parent);

// Makes the window and the renderer; a renderer other than the default that can't start is
// reported (the box unless quiet) and replaced by the default one. Throws the failure's own text
// when the default renderer can't start; the window pointer is then empty.
using RendererMaker = std::function<std::unique_ptr<ts2::render::IRenderer>(
    ts2::render::RendererKind, ts2::platform::Window&, const std::filesystem::path&)>;
std::unique_ptr<ts2::render::IRenderer> openRenderer(std::unique_ptr<ts2::platform::Window>& window,
                                                     ts2::render::RendererKind kind,
                                                     ts2::platform::WindowOptions options,
                                                     const std::filesystem::path& shaders, bool quiet);
std::unique_ptr<ts2::render::IRenderer> openRenderer(std::unique_ptr<ts2::platform::Window>& window,
                                                     ts2::render::RendererKind kind,
                                                     ts2::platform::WindowOptions options,
                                                     const std::filesystem::path& shaders, bool quiet,
                                                     const RendererMaker& make);

// The folder "shaders" beside the program, or the relative "shaders" when that isn't known.
std::filesystem::path shadersFolder();

// The index file of a save folder's Downloads in the preference folder: "downloads-<hash>.index",
// the hash that of the folder's normalized path; empty when the preference folder is empty.
std::filesystem::path downloadsIndexPath(const std::filesystem::path& prefFolder,
                                         const std::filesystem::path& saveFolder);

// The run of the game: (install, shader folder, options) -> exit code.
using RunGame = std::function<int(const std::filesystem::path&, const std::filesystem::path&, MenuOptions&)>;

// The game-mode start-up from SDL's start to the run of the game, and its exit code. SDL is
// shut down before it returns.
int startGame(const std::filesystem::path& install, MenuOptions& options, const RunGame& runGame);

} // namespace app

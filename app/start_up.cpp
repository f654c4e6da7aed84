// Game-mode start-up, from SDL's start to the hand-over to the game.

#include "app/start_up.hpp"

#include "app/report/dialogs.hpp"
#include "content/downloads.hpp"
#include "content/install_products.hpp"
#include "content/install_scan.hpp"
#include "content/save_folder_setup.hpp"
#include "content/save_journal.hpp"
#include "content/shipped_content.hpp"
#include "diagnostics/log.hpp"
#include "formats/resource_key.hpp"
#include "platform/name_key.hpp"
#include "platform/platform_window.hpp"
#include "platform/system_paths.hpp"
#include "platform/utf8_name.hpp"
#include "render/renderer.hpp"

#include <fmt/format.h>

#include <system_error>
#include <thread>

namespace app {

namespace fs = std::filesystem;
namespace log = ts2::log;
using ts2::utf8Name;

namespace {

// Closes the refusals whose reason lies with the folder itself. The refusal for a folder another
// Orvane is using ends with its own advice instead.
constexpr const char* kChooseAnother = "\n\nChoose another save folder, one in your Documents for example.";

} // namespace

// Returns the refusal's text, or an empty string when the start may go on. An accepted folder
// normally leaves a held claim in `claim`, but an empty answer doesn't promise one, so callers
// test `claim` and its `held` as well.
std::string checkSaveFolder(const fs::path& install, const fs::path& folder,
                            std::optional<ts2::paths::SaveFolder>& claim) {
    const fs::path normal = ts2::paths::normalize(folder);
    // The normalized path can be empty, so the refusal then shows the folder as it was given.
    const std::string shown = "\n\n" + utf8Name(normal.empty() ? folder : normal) + "\n\n";
    if (auto problem = ts2::paths::saveFolderProblem(folder, install))
        return "Orvane can't use this save folder:" + shown + *problem + kChooseAnother;
    if (!normal.empty()) {
        if (!ts2::paths::isGameSaveFolder(normal)) {
            // A failure here isn't reported on its own; the claim taken below decides whether the
            // folder can be used.
            std::error_code ignored;
            fs::create_directories(normal.parent_path(), ignored);
        } else {
            std::error_code ec;
            // The game's own save folder doesn't get its missing parents created. Without them the
            // folder passes with no claim taken, and startGame then runs with a null save folder.
            if (!fs::is_directory(normal.parent_path(), ec)) return {};
        }
    }
    // A claim left from an earlier call is given up before the new one is taken.
    claim.reset();
    claim.emplace(folder);
    // Tested before `held`, so a folder in use gets the advice to close the other game rather than
    // the general refusal.
    if (claim->inUse)
        return "Another Orvane is already playing with this save folder:" + shown +
               "Close it first, or choose another save folder.";
    if (!claim->held) return "Orvane can't use this save folder:" + shown + claim->problem + kChooseAnother;
    // A save that was cut short is finished or undone before anything reads the folder; when
    // that can't be done the folder is refused like any other.
    ts2::content::recoverSaveFolderAtStartUp(*claim);
    // `held` is tested a second time because the recovery works on the claim itself and its result
    // is read from there, with the reason in `problem`.
    if (!claim->held) return "Orvane can't use this save folder:" + shown + claim->problem + kChooseAnother;
    return {};
}

// Looks for damaged packages on a detached thread, so the start doesn't wait for it. The thread
// captures its own copy of the path and a share of the state, never `this`, so the DamageScan may
// be destroyed while the search still runs.
DamageScan::DamageScan(fs::path install) : install_(std::move(install)), state_(std::make_shared<State>()) {
    std::thread([state = state_, folder = install_] {
        try {
            // The search runs before the lock is taken, so report() waits no longer than the two
            // assignments below take.
            auto found = ts2::paths::findDamagedPackages(folder);
            std::lock_guard lock(state->mutex);
            state->count = found.count;
            // Filling `examples` is also the sign that the search has finished, even when the list
            // is empty. It is set under the same lock as `count`, so report() sees both or
            // neither.
            state->examples = std::move(found.examples);
        } catch (const std::exception&) {
            // The scan never finishes; the game goes on without its report.
        }
    }).detach();
}

// Starts no thread: report() answers from whatever the given state holds.
DamageScan::DamageScan(fs::path install, std::shared_ptr<State> state)
    : install_(std::move(install)), state_(std::move(state)) {}

// Can be asked repeatedly: it gives the damage text once, and an empty string while the search
// runs, when nothing is damaged and on later calls. The lock guards the shared state but not the
// write to `reported_`, so calls belong on one thread.
std::string DamageScan::report() {
    int count = 0;
    std::vector<fs::path> examples;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->examples || reported_) return {};
        count = state_->count;
        examples = std::move(*state_->examples);
        // Moving from the vector leaves its contents unspecified, so it is emptied; the optional
        // stays set and still means finished.
        state_->examples->clear();
    }
    // Set before the count is looked at, so a clean result is also settled for good.
    reported_ = true;
    if (count == 0) return {};
    std::string list;
    for (const auto& example : examples) list += "\n" + utf8Name(example.lexically_relative(install_));
    log::write(log::Level::warning,
               fmt::format("{} of the install's packages are damaged or incomplete:{}", count, list));
    return fmt::format("{} of the game's files are damaged or incomplete, for example:\n{}\n\nRepair or reinstall the "
                       "game, then start Orvane again. Orvane goes on now, but some of the game may be missing.",
                       count, list);
}

// Logs the products found in the install and returns a line for the player only when downloads are
// still staged. A failure to list them becomes a warning in the log and an empty answer, so it
// doesn't stop the start.
std::string reportInstall(const fs::path& install) {
    try {
        const auto products = ts2::content::installProducts(install);
        std::string text;
        for (const auto& product : products) {
            // Points into `products`, which outlives the loop. An object package is preferred, and
            // a catalog bundle serves when there is none. A product with neither is missing from
            // the text but still counts in the logged total.
            const fs::path* first = nullptr;
            for (const auto* list : {&product.objectPackages, &product.catalogBundles})
                if (!first && !list->empty()) first = &list->front();
            if (!first) continue;
            // The product's folder is the one that holds its data folder.
            fs::path folder = first->parent_path();
            // Climbs from the package's folder until it meets the data folder, then takes that
            // folder's parent. With a data folder D, "Pack/D/Res/x.package" starts at
            // "Pack/D/Res", goes up to "Pack/D" and ends at "Pack". An empty name or a parent
            // equal to the folder itself ends the climb when there is no data folder.
            while (true) {
                const fs::path name = folder.filename();
                if (name.empty()) break;
                if (ts2::paths::nameKey(name) == ts2::paths::nameKeyOf(ts2::paths::kDataFolderName)) {
                    folder = folder.parent_path();
                    break;
                }
                const fs::path up = folder.parent_path();
                if (up == folder) break;
                folder = up;
            }
            const std::string label = product.code == "?" ? "unknown, left out" : std::string(product.name);
            text +=
                fmt::format("{}{} ({})", text.empty() ? "" : ", ", label, utf8Name(folder.lexically_relative(install)));
        }
        log::write(log::Level::info, fmt::format("{} products in {}: {} (installed mask 0x{:X})", products.size(),
                                                 utf8Name(install), text, ts2::content::productFlags(products)));
        if (ts2::paths::findStagedDownloads(install).stillDownloading) {
            log::write(log::Level::warning,
                       "some of the install's files are still downloading (_DiP_Staged), so their packs are missing");
            return "Some of the game's files are still downloading. Let the download finish, then start Orvane again.";
        }
    } catch (const std::exception& e) {
        log::write(log::Level::warning, std::string("the install's packs can't be listed: ") + e.what());
    }
    return {};
}

// Tries the given dialogs first and falls back to the platform's simple box when they report no
// success. `kind` and `parent` matter only to that fallback.
void showMessageBox(Dialogs& dialogs, int kind, const std::string& text, ts2::platform::Window* parent) {
    try {
        DialogBox box;
        box.text = text;
        box.buttons = {{0, "OK"}};
        box.returnButton = 0;
        box.escapeButton = 0;
        if (dialogs.show(box, 0)) return;
        ts2::platform::showSimpleMessageBox(kind, "Orvane", text, parent);
    } catch (const std::exception&) {
        // A box that can't be shown is not the caller's failure; the text is in the log.
    }
}

void showMessageBox(int kind, const std::string& text, ts2::platform::Window* parent) {
    showMessageBox(systemDialogs(), kind, text, parent);
}

// Supplies the real renderer factory; the retry logic is in the overload that takes the maker.
std::unique_ptr<ts2::render::IRenderer> openRenderer(std::unique_ptr<ts2::platform::Window>& window,
                                                     ts2::render::RendererKind kind,
                                                     ts2::platform::WindowOptions options, const fs::path& shaders,
                                                     bool quiet) {
    return openRenderer(window, kind, std::move(options), shaders, quiet,
                        [](ts2::render::RendererKind k, ts2::platform::Window& w, const fs::path& folder) {
                            return ts2::render::makeRenderer(k, w, folder);
                        });
}

// Makes at most two attempts. When the first kind isn't SdlGpu and fails, the loop runs again with
// SdlGpu; when SdlGpu fails, the reason is thrown. On success `window` holds the window the
// returned renderer was made for.
std::unique_ptr<ts2::render::IRenderer> openRenderer(std::unique_ptr<ts2::platform::Window>& window,
                                                     ts2::render::RendererKind kind,
                                                     ts2::platform::WindowOptions options, const fs::path& shaders,
                                                     bool quiet, const RendererMaker& make) {
    using ts2::render::RendererKind;
    while (true) {
        std::string failure;
        try {
            // `options` is passed without being moved, because a second attempt needs it again. A
            // window that can't be made counts as a failed attempt, just like a renderer that
            // can't start.
            auto made = ts2::platform::createWindow(options);
            if (!made) throw std::runtime_error("SDL: " + ts2::platform::lastError());
            window = std::move(made);
            auto renderer = make(kind, *window, shaders);
            if (!renderer) throw std::runtime_error("the renderer couldn't start");
            return renderer;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // Each attempt gets a fresh window, and after a throw the caller finds `window` empty.
        window.reset();
        if (kind == RendererKind::SdlGpu) throw std::runtime_error(failure);
        log::write(log::Level::error, "The OpenGL 2 renderer couldn't start: " + failure);
        if (!quiet)
            showMessageBox(1,
                           "The OpenGL 2 renderer couldn't start:\n\n" + failure +
                               "\n\nOrvane will draw with its default renderer instead. Choose Automatic under "
                               "Graphics in the launcher to stop seeing this.",
                           nullptr);
        kind = RendererKind::SdlGpu;
    }
}

// With no known base path the folder is relative, so it is looked up from the working directory.
fs::path shadersFolder() {
    const fs::path base = ts2::platform::basePath();
    return base.empty() ? fs::path("shaders") : base / "shaders";
}

// Gives each save folder its own index file, named by a hash of its normalized path, so different
// spellings that normalize alike share one. A hash of 7 gives "downloads-7.index". The path is
// empty when there is no preferences folder.
fs::path downloadsIndexPath(const fs::path& prefFolder, const fs::path& saveFolder) {
    if (prefFolder.empty()) return {};
    const std::uint32_t hash = ts2::dbpf::instanceOfName(utf8Name(ts2::paths::normalize(saveFolder)));
    return prefFolder / fmt::format("downloads-{}.index", hash);
}

// Starts SDL, settles and claims the save folder, prepares its content and then hands over to
// `runGame`, whose result it returns. It returns 1 when SDL can't start, the folder is refused or
// an exception reaches the catch below.
int startGame(const fs::path& install, MenuOptions& options, const RunGame& runGame) {
    if (!ts2::platform::init()) {
        log::write(log::Level::error, "SDL: " + ts2::platform::lastError());
        return 1;
    }
    // A screenshot run shows no message boxes from here, so it doesn't wait for a click; the
    // problems still go to the log.
    const bool boxes = options.shot.empty();
    if (options.user.empty()) {
        const fs::path documents = ts2::platform::documentsFolder();
        if (!documents.empty())
            options.user = documents / "EA Games" / fs::path(u8"The Sims\u2122 2 Ultimate Collection");
    }
    // The text only informs the player; the start goes on after it.
    if (const std::string text = reportInstall(install); !text.empty() && boxes) showMessageBox(1, text, nullptr);

    // The callback shares ownership of the scan, so the scan lives as long as `damageReport` does,
    // even beyond this function.
    auto scan = std::make_shared<DamageScan>(install);
    options.damageReport = [scan] { return scan->report(); };

    int result = 1;
    try {
        std::optional<ts2::paths::SaveFolder> claim;
        if (!options.user.empty()) {
            const std::string refusal = checkSaveFolder(install, options.user, claim);
            if (!refusal.empty()) {
                log::write(log::Level::error, refusal);
                if (boxes) showMessageBox(2, refusal, nullptr);
                // The claim is given up by hand because SDL is shut down inside its scope here. On
                // the other paths it ends with the try block, before the last quit().
                claim.reset();
                ts2::platform::quit();
                return 1;
            }
        }
        // Null when no folder is known or none was claimed; the preparation is then skipped and
        // the game runs without a save folder. The pointer leads into `claim`, so it is good only
        // inside this try block.
        ts2::paths::SaveFolder* held = claim && claim->held ? &*claim : nullptr;
        if (held) {
            // Three outcomes: done, a problem, or neither, which passes silently. A problem is
            // reported but doesn't stop the game.
            const auto filled = ts2::content::setUpSaveFolder(install, *held);
            if (filled.done) {
                log::write(log::Level::info,
                           fmt::format("Filled the new save folder with the packs' content ({} files, {} MB)",
                                       filled.files, filled.bytes >> 20));
            } else if (!filled.problem.empty()) {
                log::write(log::Level::error, "The new save folder wasn't filled: " + filled.problem);
                if (boxes)
                    showMessageBox(
                        1, "This save folder has no neighborhoods yet, and Orvane couldn't add them: " + filled.problem,
                        nullptr);
            }
            if (options.addNeighborhoods) {
                const auto added = ts2::content::addInstallNeighborhoods(install, *held);
                if (added.done) {
                    log::write(log::Level::info,
                               fmt::format("Added the install's neighborhoods to the save folder ({} files, {} MB)",
                                           added.files, added.bytes >> 20));
                } else if (!added.problem.empty()) {
                    log::write(log::Level::error, "The neighborhoods weren't added: " + added.problem);
                    if (boxes)
                        showMessageBox(1, "Orvane couldn't add the neighborhoods to this save folder: " + added.problem,
                                       nullptr);
                }
            }
            // Comes after the folder has been filled, so the scan sees what the steps above put
            // there.
            ts2::content::scanDownloads(held->folder,
                                        downloadsIndexPath(ts2::platform::prefPath("Orvane"), held->folder));
        }
        options.saveFolder = held;
        result = runGame(install, shadersFolder(), options);
        options.saveFolder = nullptr;
    } catch (const std::exception& e) {
        // The claim is already destroyed when the catch runs, so the caller's options must not
        // keep pointing to it.
        options.saveFolder = nullptr;
        log::write(log::Level::error, e.what());
        if (boxes)
            showMessageBox(2,
                           std::string("Orvane had to close.\n\n") + e.what() + "\n\nMore details are in the log in " +
                               utf8Name(log::filePath().parent_path()) + ".",
                           nullptr);
        result = 1;
    }
    ts2::platform::quit();
    return result;
}

} // namespace app

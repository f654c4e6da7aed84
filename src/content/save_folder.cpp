/*
 * Decides whether a folder may hold saves and claims it for one running game. The tests compare
 * paths in the form normalize gives, and isInside also compares them with links resolved, so
 * another route to the same place is recognised. The SaveFolder constructor makes only the checks
 * that need no install path and then claims the lock file; saveFolderProblem adds the overlap with
 * the install and the reserved name endings. folderState and hasNoNeighborhoods look at what a
 * folder holds without changing it.
 */
#include "content/save_folder.hpp"

#include "content/path_prefix.hpp"
#include "content/registered_packs.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "platform/system_folders.hpp"

#include <system_error>

namespace ts2::paths {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoFolder = "The path doesn't name a folder.";
constexpr std::string_view kSystemFolder = "It is a system folder, and Orvane never keeps saves in one.";
constexpr std::string_view kInstallOverlap =
    "It is inside the game's install, or holds it. Saves are kept apart from the install.";
constexpr std::string_view kWorkName = "Its name ends like the folders Orvane makes for itself while it works.";
constexpr std::string_view kLockUnchecked = "Its lock file can't be checked: ";
constexpr std::string_view kLockBlocked = "Something other than a file is in the way of its lock file.";
constexpr std::string_view kLockForeign =
    "A file of yours has the name Orvane uses for its lock file, so it was left alone.";
constexpr std::string_view kLockUnmade =
    "Its lock file, which keeps two games from saving to it at once, can't be made: ";
constexpr std::string_view kLauncherFolderPrefix = "The Sims 2 Orv - ";

bool notFound(const std::error_code& ec) {
    return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// True when the folder has no entries; nothing on an error.
std::optional<bool> isEmptyFolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    return it == fs::directory_iterator();
}

} // namespace

fs::path normalize(const fs::path& path) {
    if (path.empty()) return {};
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) return {};
    // This step is purely textual and follows no links. "/data/x/../saves/" becomes
    // "/data/saves/", and the loop then drops the trailing separator to give "/data/saves". A bare
    // root has no name left and ends as an empty path.
    p = p.lexically_normal();
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    if (!p.has_filename() || p == p.root_path()) return {};
    return p;
}

bool isInside(const fs::path& inner, const fs::path& outer) {
    const fs::path in = normalize(inner);
    const fs::path out = normalize(outer);
    if (in.empty() || out.empty()) return false;
    if (content::hasPathPrefix(in, out)) return true;
    // The names alone did not match, but a link may still lead into the outer folder, so both
    // paths are resolved and compared again. If either can't be resolved, the answer is false.
    std::error_code e1, e2;
    const fs::path cin = fs::weakly_canonical(in, e1);
    const fs::path cout = fs::weakly_canonical(out, e2);
    return !e1 && !e2 && content::hasPathPrefix(cin, cout);
}

std::vector<fs::path> systemFolders() { return platform::systemFolders(); }

bool isSystemFolder(const fs::path& folder) {
    const std::vector<fs::path> systems = systemFolders();
    auto isSystem = [&](const fs::path& p) {
        for (const auto& system : systems)
            if (isInside(p, system)) return true;
        return false;
    };
    if (!isSystem(folder)) return false;
    // The user's own places may lie below a system folder (a home under /var/home, a drive under
    // /run/media); a place that is a system folder itself earns nothing.
    for (const auto& place : platform::userPlaces(platform::currentEnvironment())) {
        // A place that equals or contains a system folder gives no exemption. If /var is a system
        // folder, a place at /var is passed over here, while a place at /var/home/me frees the
        // folders below it.
        bool isItself = false;
        for (const auto& system : systems) isItself = isItself || isInside(system, place);
        if (!isItself && isInside(folder, place)) return false;
    }
    return true;
}

bool hasWorkSuffix(const fs::path& pathOrName) {
    const std::string key = nameKey(pathOrName);
    // The endings are compared as they stand with a name key, so a new one must be written in the
    // form that nameKey gives.
    for (std::string_view suffix : workSuffixes)
        if (key.ends_with(suffix)) return true;
    return false;
}

std::optional<std::string> saveFolderProblem(const fs::path& folder, const fs::path& install) {
    const fs::path normal = normalize(folder);
    if (normal.empty()) return std::string(kNoFolder);
    if (isSystemFolder(normal)) return std::string(kSystemFolder);
    if (isInside(normal, install) || isInside(install, normal)) return std::string(kInstallOverlap);
    if (hasWorkSuffix(normal.filename())) return std::string(kWorkName);
    return std::nullopt;
}

bool isGameSaveFolder(const fs::path& folder, const std::vector<std::string>& registeredNames) {
    // Doubt counts as a yes: a path that can't be normalized or resolved is taken for a game
    // folder. Otherwise both the given and the resolved form are tried, so a link to a game folder
    // is caught too. A match needs a parent named "ea games" and then either a name beginning with
    // "the sims", the launcher's own prefix excepted, or a registered name.
    const fs::path normal = normalize(folder);
    if (normal.empty()) return true;
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(normal, ec);
    if (ec) return true;
    const std::string launcherPrefix = nameKeyOf(kLauncherFolderPrefix);
    for (const fs::path& form : {normal, canonical}) {
        if (nameKey(form.parent_path().filename()) != "ea games") continue;
        const std::string own = nameKey(form.filename());
        if (own.size() >= 8 && own.starts_with("the sims") && !own.starts_with(launcherPrefix)) return true;
        for (const auto& name : registeredNames)
            if (own == nameKeyOf(name)) return true;
    }
    return false;
}

bool isGameSaveFolder(const fs::path& folder) { return isGameSaveFolder(folder, gameRegistryNames()); }

int folderState(const fs::path& path) {
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    // The type is tested before the error, because a missing path may report an error as well and
    // must still count as 0.
    if (own.type() == fs::file_type::not_found) return 0;
    if (ec) return 3;
    if (fs::is_directory(own)) {
        const auto empty = isEmptyFolder(path);
        return !empty ? 3 : *empty ? 0 : 1;
    }
    const fs::file_status target = fs::status(path, ec);
    // The optional is tested here, not its value: a link to an empty folder also gives 2, as long
    // as the folder can be listed.
    if (!ec && fs::is_directory(target) && isEmptyFolder(path)) return 2;
    return 3;
}

bool hasNoNeighborhoods(const fs::path& folder) {
    // Only a real folder with content can pass. A missing or empty folder, a link or an unreadable
    // one gives false.
    if (folderState(folder) != 1) return false;
    const fs::path entry = platform::childNamed(folder, "neighborhoods");
    if (entry.empty()) return true;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(entry, ec);
    if (ec || !fs::is_directory(st)) return false;
    const auto empty = isEmptyFolder(entry);
    return empty && *empty;
}

fs::path lockFilePath(const fs::path& folder) {
    std::error_code ec;
    // Links are resolved first so that two routes to one folder lead to the same lock file: both
    // "/data/saves" and a link to it give "/data/saves.orvane-lock". Because the lock lies beside
    // the folder, it doesn't make an empty folder look used.
    fs::path base = fs::weakly_canonical(folder, ec);
    if (ec || !base.has_filename()) base = folder;
    fs::path name = base.filename();
    name += ".orvane-lock";
    return base.parent_path() / name;
}

SaveFolder::SaveFolder(const fs::path& chosen) : folder(normalize(chosen)) {
    if (folder.empty()) {
        problem = kNoFolder;
        return;
    }
    if (isSystemFolder(folder)) {
        problem = kSystemFolder;
        return;
    }
    const fs::path lockPath = lockFilePath(folder);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(lockPath, ec);
    // A missing lock file is the normal case for a first claim, so only other errors stop here.
    if (ec && !notFound(ec)) {
        problem = std::string(kLockUnchecked) + ec.message();
        return;
    }
    if (st.type() != fs::file_type::not_found && !fs::is_regular_file(st)) {
        problem = kLockBlocked;
        return;
    }
    platform::LockAttempt attempt = platform::claimLockFile(lockPath);
    switch (attempt.outcome) {
    case platform::LockOutcome::held:
        lock = std::move(attempt.lock);
        held = true;
        break;
    case platform::LockOutcome::inUse: inUse = true; break;
    case platform::LockOutcome::notEmpty: problem = kLockForeign; break;
    case platform::LockOutcome::failed: problem = std::string(kLockUnmade) + attempt.error.message(); break;
    }
}

} // namespace ts2::paths

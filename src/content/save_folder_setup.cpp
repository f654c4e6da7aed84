/*
 * Fills a new save folder with the data that an install ships. The copy is built in a work folder
 * beside the target and renamed into place as a whole, so a failed run leaves no half-filled save
 * folder. A mark file beside the work folder shows that its contents may be deleted, which lets a
 * later run clear what an interrupted one left. InstallCopy carries the totals and the first
 * problem through the steps, and settledSetUp turns the outcome into the result the caller sees.
 */
#include "content/save_folder_setup.hpp"

#include "content/path_prefix.hpp"
#include "content/shipped_content.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "platform/save_file_ops.hpp"
#include "platform/utf8_name.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <system_error>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

bool isAbsent(const fs::file_status& status) { return status.type() == fs::file_type::not_found; }

// The install's child by name key; the plain join when there is none, which later reads as
// absent.
fs::path installChild(const fs::path& folder, std::string_view name) {
    fs::path found = platform::childNamed(folder, paths::nameKeyOf(name));
    return found.empty() ? folder / fs::path(std::string(name)) : found;
}

bool createEmptyFileNew(const fs::path& path) {
    // "x": refused when anything is there already, so a mark is never written over something.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file) return false;
    return std::fclose(file) == 0;
}

bool fillSaveFolder(const fs::path& install, const paths::SaveFolder& claim, SetUpResult& result) {
    InstallCopy copy{&result, {}};
    const fs::path& folder = claim.folder;
    if (folder.empty()) return copy.fail("the save folder isn't a usable folder");
    if (!claim.held) {
        if (claim.inUse) return copy.fail("another Orvane is using " + utf8Name(folder));
        return copy.fail(claim.problem.empty() ? std::string("the save folder isn't held for this game")
                                               : claim.problem);
    }
    if (const auto problem = paths::saveFolderProblem(folder, install)) return copy.fail(*problem);
    switch (paths::folderState(folder)) {
    case 0: break;
    // Both cases return false with no problem text, which tells a folder already in use apart from
    // a failure.
    case 1:
    case 2: return false; // already in use: nothing to do
    default: return copy.fail("the save folder " + utf8Name(folder) + " can't be read");
    }
    if (paths::isGameSaveFolder(folder))
        return copy.fail("the save folder " + utf8Name(folder) +
                         " belongs to the original game. Start the original game once to make it, or choose "
                         "another folder.");

    const fs::path work = workFolderOf(folder, ".orvane-setup");
    if (!copy.useInstall(install)) return false;
    bool ok = startWorkFolder(copy, work);
    // The guard clears the work folder even when a later step throws. It is declared after copy
    // and work, which it uses, so it is destroyed before them.
    WorkFolderGuard guard(copy, work);

    // Every later step runs only while nothing has failed.
    const auto products = ok ? installProducts(install) : std::vector<InstallProduct>{};
    // The products are run through in order for each subfolder, and copyFile overwrites, so where
    // two products ship a file of the same name the later one stays. The break leaves only the
    // inner loop, but after a failure each further row stops at once.
    for (const auto& row : setUpSubfolders)
        for (const auto& product : products) {
            if (!ok) break;
            if (product.code == "?" || (row.baseOnly && product.code != "base")) continue;
            const auto userData = userDataFolder(product);
            if (!userData) continue;
            ok = copy.copyTree(installChild(*userData, row.folder), work / fs::path(std::string(row.folder)));
        }
    const auto ordered = orderedProducts(products);
    ok = ok && mergeShippedThumbnails(copy, ordered, work / "Thumbnails");
    ok = ok && importShippedLots(copy, ordered, work / "LotCatalog");
    for (const auto& product : products) {
        if (!ok) break;
        if (product.code == "?") continue;
        const auto userData = userDataFolder(product);
        if (!userData) continue;
        const fs::path cache = installChild(*userData, "Accessory.cache");
        std::error_code statusError;
        if (!fs::is_regular_file(fs::symlink_status(cache, statusError))) continue;
        // copyFile does not check where its source lies, so the folder that holds the cache is
        // checked first.
        const auto check = copy.checkInstallFolder(*userData);
        if (!check.ok) ok = false;
        else if (check.exists) ok = copy.copyFile(cache, work / "Accessory.cache");
    }
    if (ok) {
        // Copying can take a while, so the target is looked at again just before the move.
        if (paths::folderState(folder) != 0)
            ok = copy.fail("something was put in " + utf8Name(folder) + " while it was being set up");
        else ok = putWorkFolderInPlace(copy, work, folder);
    }
    // After a successful move the work folder is gone and at most a leftover mark is removed.
    // After a failure this deletes the partial copy.
    clearWorkFolder(copy, work);
    return ok;
}

} // namespace

bool InstallCopy::useInstall(const fs::path& folder) {
    std::error_code ec;
    // The resolved form is kept because checkInstallFolder compares it with other resolved paths,
    // so this must run before any copying.
    install = fs::canonical(folder, ec);
    if (ec) return fail("the install " + utf8Name(folder) + " can't be read");
    return true;
}

bool InstallCopy::fail(std::string_view text) {
    // The first problem is kept, since later ones often only follow from it. The result is false
    // so that callers can return it directly.
    if (result->problem.empty()) result->problem = std::string(text);
    return false;
}

bool InstallCopy::countBytes(std::uint64_t count) {
    // The sum stops at the largest value instead of wrapping to a small one that would pass the
    // limit. With 10 left, a count of 50 adds only 10.
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - result->bytes;
    result->bytes += count < room ? count : room;
    if (result->bytes > kMostSetUpBytes) return fail(kTooMuchShipped);
    return true;
}

bool InstallCopy::copyFile(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(source, ec);
    if (ec) return fail("can't read " + utf8Name(source));
    if (++result->files > kMostSetUpFiles) return fail(kTooMuchShipped);
    // The file is counted before it is copied, so the one that exceeds a limit is not written.
    if (!countBytes(size)) return false;
    fs::create_directories(target.parent_path(), ec);
    if (!ec) fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("can't copy " + utf8Name(source) + ": " + ec.message());
    return true;
}

bool InstallCopy::copyTree(const fs::path& source, const fs::path& target) {
    const auto check = checkInstallFolder(source);
    if (!check.ok) return false;
    if (!check.exists) return true;
    std::error_code ec;
    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
    if (ec) return fail("can't read " + utf8Name(source) + ": " + ec.message());
    // A failed increment turns the iterator into the end iterator, so the loop stops as if it were
    // finished. The check of ec after the loop tells the two apart.
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path entry = it->path();
        std::error_code statusError;
        const fs::file_status own = it->symlink_status(statusError);
        if (statusError) return fail("can't read " + utf8Name(entry));
        if (fs::is_directory(own)) {
            if (it.depth() >= kDeepestCopiedFolder) return fail("folders nest too deep in " + utf8Name(source));
        } else if (fs::is_regular_file(own)) {
            if (!copyFile(entry, target / entry.lexically_relative(source))) return false;
        }
        // Links and anything else are passed over; the walk does not enter folder links.
    }
    if (ec) return fail("can't read " + utf8Name(source) + ": " + ec.message());
    return true;
}

InstallCopy::FolderCheck InstallCopy::checkInstallFolder(const fs::path& folder) {
    std::error_code ec;
    // The folder itself must not be a link, and its resolved path must still lie in the install,
    // which catches a link further up. An absent folder is no failure: it gives exists false and
    // ok true.
    const fs::file_status own = fs::symlink_status(folder, ec);
    if (isAbsent(own)) return {false, true};
    if (!ec && fs::is_directory(own)) {
        const fs::path canonical = fs::canonical(folder, ec);
        if (!ec && hasPathPrefix(canonical, install)) return {true, true};
    }
    fail(utf8Name(folder) + " isn't a plain folder inside the install");
    return {true, false};
}

WorkFolderGuard::~WorkFolderGuard() {
    try {
        clearWorkFolder(copy_, workFolder_);
    } catch (...) {
        // A destructor must not throw; what is left is cleared by the next run.
    }
}

fs::path workMark(const fs::path& workFolder) {
    // For a save folder "Saves" the work folder is "Saves.orvane-setup" and its mark
    // "Saves.orvane-setup.orvane-mark". The mark lies beside the work folder, so the rename
    // doesn't carry it into the saves.
    return workFolder.parent_path() / fs::path(workFolder.filename().native() + ".orvane-mark");
}

fs::path workFolderOf(const fs::path& saveFolder, std::string_view suffix) {
    return saveFolder.parent_path() / fs::path(saveFolder.filename().native() + std::string(suffix));
}

bool clearWorkFolder(InstallCopy& copy, const fs::path& workFolder) {
    // Only a real folder that is marked or empty is deleted; anything else is reported and left
    // alone. The mark goes last, so that a clearing cut short leaves a folder the next run still
    // recognises. If the emptiness can't be read, the folder counts as not empty.
    const fs::path mark = workMark(workFolder);
    std::error_code workError;
    std::error_code markError;
    const fs::file_status work = fs::symlink_status(workFolder, workError);
    const fs::file_status markStatus = fs::symlink_status(mark, markError);
    const bool marked = fs::is_regular_file(markStatus);
    std::error_code ec;
    if (isAbsent(work)) {
        if (marked) fs::remove(mark, ec);
        return true;
    }
    if ((workError && !isAbsent(work)) || !fs::is_directory(work))
        return copy.fail(utf8Name(workFolder) + " isn't a plain folder, so it was left alone");
    const bool empty = fs::is_empty(workFolder, ec) && !ec;
    if (!marked && !empty) return copy.fail(utf8Name(workFolder) + " isn't a copy Orvane made, so it was left alone");
    fs::remove_all(workFolder, ec);
    if (ec) return copy.fail("can't clear " + utf8Name(workFolder) + ": " + ec.message());
    if (marked) fs::remove(mark, ec);
    return true;
}

bool startWorkFolder(InstallCopy& copy, const fs::path& workFolder) {
    if (!clearWorkFolder(copy, workFolder)) return false;
    const fs::path mark = workMark(workFolder);
    std::error_code ec;
    if (!isAbsent(fs::symlink_status(mark, ec)))
        return copy.fail(utf8Name(mark) + " isn't a mark Orvane made, so it was left alone");
    // The mark comes first, so the work folder never exists without it.
    if (!createEmptyFileNew(mark)) return copy.fail("can't mark " + utf8Name(workFolder));
    if (!fs::create_directory(workFolder, ec)) {
        // create_directory gives false without an error when the folder is already there, so an
        // error is supplied for the message.
        if (!ec) ec = std::make_error_code(std::errc::file_exists);
        return copy.fail("can't make " + utf8Name(workFolder) + ": " + ec.message());
    }
    return true;
}

bool putWorkFolderInPlace(InstallCopy& copy, const fs::path& workFolder, const fs::path& target) {
    std::error_code ec;
    bool removed = false;
    if (fs::is_directory(fs::symlink_status(target, ec))) {
        // Removes only an empty folder.
        if (!fs::remove(target, ec) || ec) {
            if (!ec) ec = std::make_error_code(std::errc::directory_not_empty);
            return copy.fail("can't put the copy in place: " + ec.message());
        }
        removed = true;
    }
    platform::SaveFileOps ops;
    // The empty target had to go first, since this rename refuses an existing one. If the rename
    // fails, the empty folder is made again so that the user's choice is still there.
    if (const int error = ops.renameNoReplace(workFolder, target)) {
        ec.assign(error, std::generic_category());
        std::error_code again;
        if (removed) fs::create_directory(target, again);
        return copy.fail("can't put the copy in place: " + ec.message());
    }
    fs::remove(workMark(workFolder), ec); // left for the next run when it fails
    return true;
}

std::optional<fs::path> userDataFolder(const InstallProduct& product) {
    if (product.objectPackages.empty()) return std::nullopt;
    // Climbs from the first object package to the nearest folder named "res":
    // "Res/Objects/a.package" leads to "Res/UserData". A root is its own parent, which ends the
    // climb when there is no such folder.
    fs::path at = product.objectPackages.front().parent_path();
    while (!at.empty()) {
        if (paths::nameKey(at.filename()) == "res") return installChild(at, "UserData");
        const fs::path up = at.parent_path();
        if (up == at) break;
        at = up;
    }
    return std::nullopt;
}

SetUpResult settledSetUp(std::string_view failurePrefix, const std::function<bool(SetUpResult&)>& fill) {
    try {
        SetUpResult result;
        result.done = fill(result);
        // Counts of a copy that was not put in place are cleared, so the totals only describe
        // files that are really there.
        if (!result.done) {
            result.files = 0;
            result.bytes = 0;
        }
        return result;
    } catch (const std::exception& e) {
        SetUpResult failed;
        failed.problem = std::string(failurePrefix) + e.what();
        return failed;
    }
}

SetUpResult setUpSaveFolder(const fs::path& install, const paths::SaveFolder& claim) {
    return settledSetUp("setting up the save folder failed: ",
                        [&](SetUpResult& result) { return fillSaveFolder(install, claim, result); });
}

} // namespace ts2::content

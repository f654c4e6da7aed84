#pragma once
// Filling a new save folder from the install: the user-data folders of the base game and its
// packs, their neighborhood thumbnails merged by name, their shipped lots numbered afresh and
// the accessory cache. Everything is built in a marked work folder beside the save folder and
// moved onto it by one rename, so a failed or interrupted set-up never leaves the save folder
// half filled, and nothing without the program's mark is ever removed.

#include "content/install_products.hpp"
#include "content/save_folder.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ts2::content {

struct SetUpResult {
    bool done = false;
    std::int32_t files = 0;
    std::uint64_t bytes = 0;
    std::string problem; // the first failure's text; empty when nothing failed
};

// Limits of one whole run, far above what any real install ships.
inline constexpr std::int32_t kMostSetUpFiles = 50000;
inline constexpr std::uint64_t kMostSetUpBytes = 8589934592ULL;
inline constexpr int kDeepestCopiedFolder = 16;
inline constexpr std::string_view kTooMuchShipped = "the install's shipped content is larger than any real install";

struct SubfolderRow {
    std::string_view folder;
    bool baseOnly;
};
// The user-data folders a new save folder gets, in the order they are copied.
inline constexpr std::array<SubfolderRow, 10> setUpSubfolders{{
    {"Neighborhoods", false},
    {"Storytelling", true},
    {"Collections", false},
    {"SC4Terrains", false},
    {"Cameras", false},
    {"PetBreeds", false},
    {"PetCoats", false},
    {"LockedBins", false},
    {"Paintings", false},
    {"Config", false},
}};

// The copy context of one run: counts into the result, keeps its first problem and copies only
// from plain folders inside the install.
struct InstallCopy {
    SetUpResult* result = nullptr;
    std::filesystem::path install; // canonical

    struct FolderCheck {
        bool exists = false;
        bool ok = false;
    };

    // Takes the install folder's canonical path; false when it can't be resolved.
    bool useInstall(const std::filesystem::path& folder);
    bool copyFile(const std::filesystem::path& source, const std::filesystem::path& target);
    // Copies the regular files below the folder; links are passed over. An absent source
    // copies nothing and succeeds.
    bool copyTree(const std::filesystem::path& source, const std::filesystem::path& target);
    // Adds the count; false past the run's byte limit.
    bool countBytes(std::uint64_t count);
    // Keeps the text unless a problem is kept already; returns false.
    bool fail(std::string_view text);
    FolderCheck checkInstallFolder(const std::filesystem::path& folder);
};

// Clears the work folder on every way out of a scope.
class WorkFolderGuard {
public:
    WorkFolderGuard(InstallCopy& copy, std::filesystem::path workFolder)
        : copy_(copy), workFolder_(std::move(workFolder)) {}
    ~WorkFolderGuard();
    WorkFolderGuard(const WorkFolderGuard&) = delete;
    WorkFolderGuard& operator=(const WorkFolderGuard&) = delete;

private:
    InstallCopy& copy_;
    std::filesystem::path workFolder_;
};

// The work folder's mark beside it: its name followed by ".orvane-mark".
std::filesystem::path workMark(const std::filesystem::path& workFolder);
// The work folder beside the save folder: the save folder's name followed by the suffix.
std::filesystem::path workFolderOf(const std::filesystem::path& saveFolder, std::string_view suffix);
// Removes a work folder that carries its mark, or is empty, and the mark.
bool clearWorkFolder(InstallCopy& copy, const std::filesystem::path& workFolder);
// Clears what an earlier run left, writes the mark, then makes the work folder.
bool startWorkFolder(InstallCopy& copy, const std::filesystem::path& workFolder);
// Moves the work folder onto the target (absent or an empty folder) by one rename.
bool putWorkFolderInPlace(InstallCopy& copy, const std::filesystem::path& workFolder,
                          const std::filesystem::path& target);

// The product's "UserData" folder: beside its first object package's folders, in the nearest
// ancestor named "Res". None for a product without object packages or such a folder.
std::optional<std::filesystem::path> userDataFolder(const InstallProduct& product);

// Runs a filling that never throws: a standard exception becomes a result holding only the
// prefix and the exception's text, and a filling that isn't done keeps no counts.
SetUpResult settledSetUp(std::string_view failurePrefix, const std::function<bool(SetUpResult&)>& fill);

// Fills an absent or empty save folder from the install. Never throws; an empty problem with
// done false means there was nothing to do.
SetUpResult setUpSaveFolder(const std::filesystem::path& install, const paths::SaveFolder& claim);

} // namespace ts2::content

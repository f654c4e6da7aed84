#pragma once
// Tests of a save folder before it is used, and the claim that keeps a second game program from
// saving into it at the same time. Refusals are fixed message texts, never exceptions.

#include "platform/folder_lock.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::paths {

// The endings of the files and folders the program makes for itself while it works.
inline constexpr std::array<std::string_view, 7> workSuffixes{".orvane-setup", ".orvane-neighborhoods", ".orvane-lock",
                                                              ".orvane-mark",  ".orvane-journal",       ".orvane-new",
                                                              ".orvane-old"};

// The claim of one save folder, held by its lock file beside it until destroyed.
class SaveFolder {
public:
    explicit SaveFolder(const std::filesystem::path& chosen);
    SaveFolder(SaveFolder&&) = default;
    SaveFolder& operator=(SaveFolder&&) = default;

    std::filesystem::path folder; // as normalize gives it
    std::string problem;          // why it can't be used; empty when held or in use
    platform::LockFile lock;
    bool held = false;
    bool inUse = false; // another game program has it
};

// Absolute, lexically normal, without a trailing separator; empty when that can't be made or
// names no folder below a root.
std::filesystem::path normalize(const std::filesystem::path& path);
// True when inner equals outer or lies below it, by name key or after links are resolved.
bool isInside(const std::filesystem::path& inner, const std::filesystem::path& outer);
bool isSystemFolder(const std::filesystem::path& folder);
std::vector<std::filesystem::path> systemFolders();
bool hasWorkSuffix(const std::filesystem::path& pathOrName);
std::optional<std::string> saveFolderProblem(const std::filesystem::path& folder, const std::filesystem::path& install);
// True when the folder is, or must be taken for, one of the game's own save folders.
bool isGameSaveFolder(const std::filesystem::path& folder);
bool isGameSaveFolder(const std::filesystem::path& folder, const std::vector<std::string>& registeredNames);
// 0 missing or empty folder, 1 folder with content, 2 link to a listable folder, 3 anything else.
int folderState(const std::filesystem::path& path);
bool hasNoNeighborhoods(const std::filesystem::path& folder);
// The lock file beside the folder: its name with ".orvane-lock" appended.
std::filesystem::path lockFilePath(const std::filesystem::path& folder);

} // namespace ts2::paths

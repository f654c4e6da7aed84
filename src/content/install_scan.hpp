#pragma once
// Two quick scans that tell whether an install can be played before any package is opened:
// whether its files are all there and downloaded, and which package files are damaged.

#include "content/registered_packs.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace ts2::paths {

struct InstallScan {
    bool baseGameFound = false;
    bool baseGameLinkBroken = false;
    std::int32_t dataFolders = 0;
    bool stillDownloading = false;
    bool tooManyEntries = false;
    bool walkFailed = false;
};

struct DamagedPackages {
    std::int32_t count = 0;
    std::vector<std::filesystem::path> examples; // the first 5 in walk order
};

// Never throws for file-system errors.
InstallScan findStagedDownloads(const std::filesystem::path& install);
InstallScan findStagedDownloads(const std::filesystem::path& install, const std::vector<RegisteredPack>& packs);
DamagedPackages findDamagedPackages(const std::filesystem::path& folder);
// True when the file's first 96 bytes form a plausible version 1 package header.
bool looksLikePackage(const std::filesystem::path& file, std::uint64_t size);

namespace install_scan_detail {

enum class WalkEnd { done, entryLimit, failed };
struct WalkResult {
    WalkEnd end = WalkEnd::done;
    std::size_t entries = 0;
};
// The walk both scans share: at most maxEntries entries, folders down to depth 10, never into a
// folder through a symbolic link. The visitor gets each entry and whether it is a folder
// (following links) that the walk enters.
WalkResult walk(const std::filesystem::path& folder, std::size_t maxEntries,
                const std::function<void(const std::filesystem::directory_entry&, bool isFolder, bool entered)>& visit);

} // namespace install_scan_detail

} // namespace ts2::paths

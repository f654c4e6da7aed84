#pragma once
// The save folder's own packages (above all its Downloads folder): found once
// per run at start-up, their headers and indexes read in parallel or taken
// from the Downloads index file, and kept as one process-wide Downloads set
// that every resource index may attach.

#include "content/downloads_index.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace ts2::content {

inline constexpr int kMaxDownloadsFolderDepth = 32;
inline constexpr std::size_t kMaxDownloadsPackages = 500000;
inline constexpr unsigned kMaxDownloadsReaders = 8;

// The start-up scan of the save folder; publishes its result. An empty index
// path means no index file is read or written.
void scanDownloads(const std::filesystem::path& folder, const std::filesystem::path& indexPath);

// Appends one record per package file below the folder, in walk order: each
// folder's entries sorted by lowered name, a sub-folder's packages at its
// place. Passes over the neighborhoods' thumbnail, character and lot folders,
// the lot catalog and ".files"/".sgfiles" folders. Never throws for
// file-system errors; names that are not valid text are left out. Enters no
// folder twice (a link loop is a warning), follows no link out of the folder
// given (a warning too) and lists only regular files.
void collectPackages(const std::filesystem::path& folder, int depth, std::vector<ScannedPackage>& out);

// Reads the packages on up to 8 threads (hardwareThreads clamped to 1..8) and
// logs one warning per package that can't be read.
void readScannedPackages(std::span<ScannedPackage* const> packages,
                         unsigned hardwareThreads = std::thread::hardware_concurrency());
// Reads one package's index into its record; on failure the record is left
// out and the reason is put into error.
void readScannedPackage(ScannedPackage& package, std::string& error);

// Makes the list the process-wide scan result; the next attachDownloads
// builds the Downloads set from it.
void publishDownloadsScan(std::vector<ScannedPackage> packages);

// The path's text as UTF-8 with ASCII capitals lowered; throws std::system_error
// when it can't be converted.
std::string lowerUtf8(const std::filesystem::path& text);

// The group a Downloads package's resources of group 0xFFFFFFFF take: the
// name hash of its lowered file name up to the first '.'.
std::uint32_t downloadsLocalGroup(const std::filesystem::path& path);

// The Downloads index file of a save folder in the preference folder; empty
// when the preference folder is not known.
std::filesystem::path downloadsIndexPath(const std::filesystem::path& preferenceFolder,
                                         const std::filesystem::path& saveFolder);

} // namespace ts2::content

#pragma once
// The Downloads index file: per save folder, every package file the Downloads
// scan found, with its size, write time, whether it could be used and its
// index entries, so that the next start reads only new or changed packages.
// It is a cache: whatever is wrong with it, the packages are simply read again.

#include "formats/package.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace ts2::content {

struct ScannedPackage {
    std::filesystem::path path;
    std::uint64_t fileSize = 0; // all ones when it could not be learned
    // Windows file time (100 ns ticks since 1601); the smallest value when it
    // could not be learned, 0 when the size could not be learned.
    std::int64_t writeTime = 0;
    bool usable = false;
    std::vector<dbpf::IndexEntry> entries; // keys as stored, no local group
};

inline constexpr std::uint32_t kDownloadsIndexVersion = 1;
inline constexpr std::uint32_t kMaxIndexPathBytes = 65536;
inline constexpr std::uint64_t kMaxDownloadsIndexFileSize = 0x40000000;

// Throws std::system_error when a path can't be turned into UTF-8.
std::vector<std::byte> writeDownloadsIndex(std::span<const ScannedPackage> packages);
// The whole index or nothing: empty for bytes that are not a whole index of
// this version. A path that is not UTF-8 throws std::system_error.
std::vector<ScannedPackage> readDownloadsIndex(std::span<const std::byte> bytes);
// Empty when the file is missing, too large or can't be read.
std::vector<ScannedPackage> loadDownloadsIndex(const std::filesystem::path& indexPath);
// Writes through "<index>.part"; a failure is logged once and the old index stays.
void saveDownloadsIndex(const std::filesystem::path& indexPath, std::span<const ScannedPackage> packages);

} // namespace ts2::content

#pragma once
// Packages copied from an install into a new save folder: the lots the install
// ships, and the one thumbnails package merged from the install's own.
// Failures are std::runtime_error with texts of no prefix; errors of the
// package reader and writer ("DBPF: ...") pass through.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace ts2::content {

// The length of a package up to the end of its last used part: header, data
// of the index entries, index and hole table.
std::uint64_t usedPackageLength(std::span<const std::byte> packageBytes);

// Copies a shipped lot byte for byte without what lies after its last used
// part, marking it as a save-folder lot of the given product. Returns the
// bytes written.
std::uint64_t importShippedLot(const std::filesystem::path& source, const std::filesystem::path& destination,
                               std::uint32_t productNumber, std::uint64_t bytesAllowed);

// Merges the thumbnails of the given packages (later ones win for the same
// type and instance) into one package under group 0xFFFFFFFF. Returns the
// size of the written file.
std::uint64_t buildThumbnailsPackage(const std::vector<std::filesystem::path>& sources,
                                     const std::filesystem::path& destination, std::uint64_t bytesAllowed);

} // namespace ts2::content

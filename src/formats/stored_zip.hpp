#pragma once
// A ZIP archive whose entries are stored without compression, built whole in memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ts2 {

struct ZipEntry {
    // Its bytes go into the archive as they are, without a character-set flag.
    std::string name;
    std::vector<std::byte> bytes;
};

// The archive; empty for an empty list, an entry of 0xFFFFFFFF bytes or more, a name longer
// than 65535 bytes, more than 65535 entries or an archive that would reach 0xFFFFFFFF bytes.
std::vector<std::byte> storedZip(std::span<const ZipEntry> entries);

// The CRC-32 of ZIP and zlib (reflected 0xEDB88320, complemented).
std::uint32_t zipCrc32(std::span<const std::byte> bytes);

} // namespace ts2

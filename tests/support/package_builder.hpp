/*
 * Assembles a package in memory from keys and ready-made bytes. Resource data is gathered first,
 * because the index needs each resource's offset and the header needs the sizes of both. Contents
 * are neither compressed nor checked, and putU32 can then patch single fields to make damaged
 * files.
 */
#pragma once
#include "support/error_text.hpp"
// Builds raw package files for tests, including ones no writer would make:
// every resource (a compression directory too) is laid out as given.

#include "formats/resource_key.hpp"
#include "support/byte_builder.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ts2::test {

struct RawResource {
    dbpf::ResourceKey key;
    std::vector<std::byte> bytes;
};

inline std::vector<std::byte> bytesOf(std::string_view s) {
    std::vector<std::byte> out;
    for (char c : s) out.push_back(std::byte(static_cast<unsigned char>(c)));
    return out;
}

// Compression directory records: key (with high instance when wide) and size.
struct DirectoryRecord {
    dbpf::ResourceKey key;
    std::uint32_t size = 0;
};
// A record takes 16 bytes, or 20 when wide. The flag has to match the choice buildPackage makes
// from its version arguments if the directory is to agree with the index.
inline std::vector<std::byte> directoryBytes(std::span<const DirectoryRecord> records, bool wide) {
    ByteBuilder b;
    for (const auto& r : records) {
        b.u32(r.key.type).u32(r.key.group).u32(r.key.instance);
        if (wide) b.u32(r.key.instanceHigh);
        b.u32(r.size);
    }
    return b.bytes;
}
inline RawResource directoryResource(std::span<const DirectoryRecord> records, bool wide) {
    return {{dbpf::kCompressionDirectoryType, 0xE86B1EEF, 0x286B1F03, 0}, directoryBytes(records, wide)};
}

// Header, then the resources' bytes in order, then the index.
inline std::vector<std::byte> buildPackage(std::span<const RawResource> resources, std::uint32_t indexMinor = 2,
                                           std::uint32_t minor = 1) {
    // Index entries carry the high instance only when both conditions hold, so the defaults give
    // 24-byte entries, while minor 0 gives 20-byte ones even with indexMinor 2.
    const bool wide = indexMinor == 2 && minor != 0;
    ByteBuilder data;
    std::vector<std::uint32_t> offsets;
    for (const auto& r : resources) {
        // Offsets count from the start of the file, past the 96-byte header: after a first
        // resource of 10 bytes at 96, the second lies at 106.
        offsets.push_back(static_cast<std::uint32_t>(96 + data.size()));
        data.raw(r.bytes);
    }
    ByteBuilder index;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const auto& k = resources[i].key;
        index.u32(k.type).u32(k.group).u32(k.instance);
        if (wide) index.u32(k.instanceHigh);
        index.u32(offsets[i]).u32(static_cast<std::uint32_t>(resources[i].bytes.size()));
    }
    ByteBuilder out;
    out.raw("DBPF").u32(1).u32(minor).zeros(20).u32(7).u32(static_cast<std::uint32_t>(resources.size()));
    out.u32(static_cast<std::uint32_t>(96 + data.size())).u32(static_cast<std::uint32_t>(index.size()));
    // The trailing zeros fill the header to exactly 96 bytes, which the offsets above rely on.
    out.u32(0).u32(0).u32(0).u32(indexMinor).zeros(32);
    out.raw(data.span()).raw(index.span());
    return out.bytes;
}

// Overwrites four existing bytes, low byte first, and never grows the vector, so offset + 4 must
// not exceed its size. In a built package the resource count is at offset 36.
inline void putU32(std::vector<std::byte>& bytes, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = std::byte((v >> (8 * i)) & 0xFF);
}
inline std::uint32_t getU32(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(bytes[offset + i]) << (8 * i);
    return v;
}

} // namespace ts2::test

#pragma once
// Writing packages: a whole package held in memory (`PackageImage`), or one
// streamed resource by resource (`PackageWriter`). Both write DBPF 1.2 with
// index 7.1, or 7.2 when any key has a high instance, and never 4 GB or more.

#include "formats/byte_append.hpp"
#include "formats/package.hpp"
#include "formats/resource_key.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <span>
#include <vector>

namespace ts2::dbpf {

class PackageImage {
public:
    struct Resource {
        ResourceKey key;
        std::vector<std::byte> bytes; // the stored form: QFS when compressed
        bool compressed = false;
        std::uint32_t uncompressedSize = 0;

        Resource() = default;
        // Packs the bytes when that pays (50 to 16,000,000 bytes, packed
        // under four fifths of the size); keeps them as they are otherwise.
        Resource(const ResourceKey& key, std::vector<std::byte> bytes);
    };

    PackageImage() = default;
    // Loads a package file's bytes, keeping the header bytes the writer does
    // not own, the data order and the compression directory's places.
    explicit PackageImage(std::span<const std::byte> packageBytes);

    void put(const ResourceKey& key, std::vector<std::byte> bytes);
    // Replaces the resource of the same key in place (its place in the data order stays), or
    // puts a new one at the end of the resources and of the data order.
    void setResource(const ResourceKey& key, std::vector<std::byte> bytes);
    void validate() const;
    std::vector<std::byte> toBytes() const;

    std::array<std::byte, kHeaderSize> header{};
    std::vector<Resource> resources;
    std::vector<std::uint64_t> dataOrder;
    std::uint64_t directoryIndexPlace = 0;
    std::uint64_t directoryDataPlace = 0;
    std::vector<ResourceKey> directoryKeys;
};

std::vector<std::byte> compressionDirectoryBytes(const PackageImage& image, bool withHighInstance);

// Reads the written bytes back and checks that they hold exactly the image.
void checkWritten(std::span<const std::byte> written, const PackageImage& image);

class PackageWriter {
public:
    // The stream must stand at its start; 96 zero bytes stand in for the header.
    explicit PackageWriter(std::ostream& out);

    void add(const ResourceKey& key, std::span<const std::byte> bytes, bool compressed, std::uint32_t uncompressedSize);
    // Writes compression directory, index and header (with `value` at offset 64).
    void finish(std::uint32_t value);

    std::ostream* out;
    std::uint64_t written = 0;
    std::vector<IndexEntry> entries;

private:
    void write(std::span<const std::byte> bytes);
};

// The pieces of the file layout that every writer of packages shares.
namespace package_detail {

// The key under which this system writes a compression directory.
inline constexpr ResourceKey kDirectoryKey{kCompressionDirectoryType, 0xE86B1EEF, 0x286B1F03, 0};

inline void appendKey(std::vector<std::byte>& out, const ResourceKey& key, bool wide) {
    appendU32(out, key.type);
    appendU32(out, key.group);
    appendU32(out, key.instance);
    if (wide) appendU32(out, key.instanceHigh);
}

inline void appendEntry(std::vector<std::byte>& out, const ResourceKey& key, bool wide, std::uint64_t offset,
                        std::uint64_t size) {
    appendKey(out, key, wide);
    appendU32(out, static_cast<std::uint32_t>(offset));
    appendU32(out, static_cast<std::uint32_t>(size));
}

inline void setU32(std::span<std::byte> bytes, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = std::byte((v >> (8 * i)) & 0xFF);
}

// Positions of the entries sorted by offset, then size, index order kept
// among equals: the order in which their data lies in the file.
template <class Entry>
std::vector<std::size_t> inFileOrder(const std::vector<Entry>& entries) {
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Entry& x = entries[a];
        const Entry& y = entries[b];
        return x.offset != y.offset ? x.offset < y.offset : x.size < y.size;
    });
    return order;
}

} // namespace package_detail

} // namespace ts2::dbpf

/*
 * Walks the record's lists in stored order, which the version decides, and keeps only the id pairs
 * as a map; below version 2 that map stays empty.
 */
#include "formats/neighbor_remap.hpp"

#include "formats/binary_reader.hpp"

namespace ts2::lotrecords {

namespace {

void skipList(BinaryReader& r, std::uint64_t itemSize) {
    const std::uint32_t count = r.readCount(itemSize);
    // Multiplied in 64 bits, so a large count cannot wrap to a short skip.
    r.skip(std::uint64_t(count) * itemSize);
}

} // namespace

NeighborRemap readNeighborRemap(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    NeighborRemap m;
    const std::uint32_t version = r.readU32();
    m.version = static_cast<int>(version);
    if (version >= 1) skipList(r, 8);
    if (version >= 2) {
        skipList(r, 8);
        skipList(r, 4);
        skipList(r, 4);
        skipList(r, 8);
        const std::uint32_t pairs = r.readCount(8);
        m.remap.reserve(pairs);
        for (std::uint32_t i = 0; i < pairs; ++i) {
            const auto key = static_cast<int>(r.readU32());
            // For a repeated key the last pair wins.
            m.remap[key] = static_cast<int>(r.readU32());
        }
        skipList(r, 8);
    }
    return m;
}

} // namespace ts2::lotrecords

/*
 * Turns the bytes of a reference list into resource keys, taking fixed-size entries after three
 * header words until the count or the bytes run out.
 */
#include "formats/reference_list.hpp"

#include "formats/binary_reader.hpp"

#include <algorithm>

namespace ts2::scenegraph {

std::vector<dbpf::ResourceKey> readReferenceList(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    r.readU32();
    const std::uint32_t version = r.readU32();
    const std::uint32_t count = r.readU32();
    // Version 2 adds the high instance word, so 28 bytes left hold one entry there but two in
    // version 1.
    const std::uint64_t entrySize = version >= 2 ? 16 : 12;
    std::vector<dbpf::ResourceKey> keys;
    keys.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, r.remaining() / entrySize)));
    for (std::uint32_t i = 0; i < count && r.remaining() >= entrySize; ++i) {
        dbpf::ResourceKey k;
        k.type = r.readU32();
        k.group = r.readU32();
        k.instance = r.readU32();
        if (version >= 2) k.instanceHigh = r.readU32();
        keys.push_back(k);
    }
    return keys;
}

} // namespace ts2::scenegraph

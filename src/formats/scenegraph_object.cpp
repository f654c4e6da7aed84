/*
 * Finds the first cObject block by scanning the raw bytes, then places a BinaryReader there to
 * read the object's name and string pairs. No match is an error, while an empty name ends the read
 * early with no pairs.
 */
#include "formats/scenegraph_object.hpp"

#include "formats/scenegraph.hpp"

#include <cstring>

namespace ts2::scenegraph {

ObjectBlock readObjectBlock(std::span<const std::byte> bytes) {
    static constexpr unsigned char kId[4] = {0xF7, 0x39, 0x1C, 0xFA};
    static constexpr unsigned char kClass[8] = {7, 'c', 'O', 'b', 'j', 'e', 'c', 't'};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint64_t size = bytes.size();
    std::uint64_t at = size;
    // The 16 bytes are id, version and length-prefixed class name. The version bytes are not
    // compared. Writing i + 16 instead of size - 16 avoids wrapping around on short input.
    for (std::uint64_t i = 0; i + 16 <= size; ++i) {
        if (std::memcmp(p + i, kId, 4) == 0 && std::memcmp(p + i + 8, kClass, 8) == 0) {
            at = i;
            break;
        }
    }
    if (at == size) fail("no cObject block");

    BinaryReader r = readerOf(bytes);
    r.position = at + 4;
    const std::uint32_t version = r.readU32();
    r.skip(8);
    ObjectBlock b;
    b.name = r.readString();
    if (b.name.empty()) return b;
    const std::uint32_t entries = readListCount(r, 5);
    for (std::uint32_t e = 0; e < entries; ++e) {
        r.readString();
        r.readU32();
        if (version >= 17) {
            const std::uint32_t pairs = readListCount(r, 2);
            for (std::uint32_t i = 0; i < pairs; ++i) {
                // Read on its own line because the order in which call arguments are evaluated is
                // not fixed.
                std::string first = r.readString();
                b.pairs.emplace_back(std::move(first), r.readString());
            }
        }
    }
    return b;
}

} // namespace ts2::scenegraph

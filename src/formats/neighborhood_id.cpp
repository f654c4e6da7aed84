/*
 * Reads the identity record in a single pass, where higher versions add fields and the order of
 * reads is the layout. Fields an old record lacks keep their defaults, except night and kindCode,
 * which are worked out from the kind.
 */
#include "formats/neighborhood_id.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace ts2::nhoodid {

std::string readCountedText(BinaryReader& reader) {
    const std::uint32_t count = reader.readU32();
    if (count > reader.remaining()) throw std::runtime_error(fmt::format("BinaryReader: bad count {}", count));
    return reader.readBytes(count);
}

namespace {

// Stands in for the stored code below version 8. A version 5 record of kind 3 gets code 2 and
// night 1.
std::uint32_t kindCodeOf(std::uint32_t kind) {
    switch (kind) {
    case 2: return 1;
    case 3: return 2;
    case 5:
    case 6:
    case 7: return 10;
    default: return 0;
    }
}

} // namespace

NeighborhoodId readNeighborhoodId(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    NeighborhoodId n;
    n.version = r.readU32();
    if (n.version < 2) readCountedText(r); // an older name, replaced by the one that follows
    n.name = readCountedText(r);
    n.id = r.readU32();
    if (n.version > 3) n.kind = r.readU32();
    if (n.version > 4) n.secondText = readCountedText(r);
    n.night = n.version >= 6 ? r.readU32() : (n.kind == 3 ? 1u : 0u);
    if (n.version > 6) n.addedInVersion7 = r.readU32();
    n.kindCode = n.version >= 8 ? r.readU32() : kindCodeOf(n.kind);
    if (n.version > 8) n.addedInVersion9 = r.readU32();
    // Bytes are signed, so 0xFF gives -1.
    if (n.version > 9)
        for (auto& season : n.quadrantSeasons) season = static_cast<std::int8_t>(r.readU8());
    return n;
}

} // namespace ts2::nhoodid

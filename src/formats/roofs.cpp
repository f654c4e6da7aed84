/*
 * Reads the roofs of a lot record in file order, refusing the record when its version is unknown
 * or its count can't fit.
 */
#include "formats/roofs.hpp"

#include "formats/binary_reader.hpp"
#include "formats/record_reading.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace ts2::lotrecords {

std::vector<Roof> readRoofs(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    r.skip(64);
    r.readU32(); // the type
    const std::uint32_t version = r.readU32();
    if (version < 1 || version > 3) throw std::runtime_error(fmt::format("roofs: version {} not supported", version));
    // Version 1 has nine 4-byte fields, 36 bytes; slope and then style add 4 each.
    const std::uint32_t entrySize = version == 1 ? 36 : version == 2 ? 40 : 44;
    const std::uint32_t count = r.readU32();
    // Dividing the bytes left avoids a product of count and entry size that could wrap, and the
    // test precedes the allocation.
    if (count > r.remaining() / entrySize) throw std::runtime_error("roofs: too many entries");
    std::vector<Roof> roofs(count);
    for (auto& roof : roofs) {
        roof.id = r.readU32();
        roof.x1 = readF32(r);
        roof.y1 = readF32(r);
        roof.level = readI32(r);
        roof.x2 = readF32(r);
        roof.y2 = readF32(r);
        roof.value6 = r.readU32();
        roof.kind = r.readU32();
        roof.pattern = r.readU32();
        if (version >= 2) roof.slope = readF32(r);
        if (version >= 3) roof.style = r.readU32();
    }
    return roofs;
}

} // namespace ts2::lotrecords

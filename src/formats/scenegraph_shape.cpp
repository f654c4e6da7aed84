#include "formats/scenegraph_shape.hpp"

#include <exception>

namespace ts2::scenegraph {

namespace {

// Version 8 items come in two layouts: a kind byte first, or the one the
// game's own shapes use (and that the record writer writes back): a u32, then
// the kind byte, then a name or a byte and a link index.
enum class ItemLayout { kindFirst, valueFirst };

Shape readShapeAs(std::span<const std::byte> bytes, ItemLayout layout) {
    BinaryReader r = readerOf(bytes);
    Shape s;
    s.header = readHeader(r);
    s.version = expectBlock(r, "cShape").version;
    expectBlock(r, "cSGResource");
    s.name = r.readString();
    expectBlock(r, "cReferentNode");
    skipObjectGraphNode(r);
    if (s.version >= 7) {
        const std::uint32_t levels = readListCount(r, 4);
        r.skip(std::uint64_t(levels) * 4);
    }

    const std::uint32_t itemCount = readListCount(r, 6);
    s.itemNames.reserve(itemCount);
    s.itemLinks.reserve(itemCount);
    s.itemLevels.reserve(itemCount);
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        s.itemLevels.push_back(s.version < 6 ? r.readU32() : 0);
        if (s.version >= 8) {
            if (layout == ItemLayout::valueFirst) r.readU32();
            if (r.readU8() != 0) {
                s.itemNames.push_back(r.readString());
                s.itemLinks.emplace_back(std::nullopt);
                continue;
            }
            if (layout == ItemLayout::kindFirst) r.readU8();
        } else {
            r.readU8();
        }
        r.readU8();
        s.itemNames.emplace_back();
        s.itemLinks.emplace_back(r.readU32());
    }

    const std::uint32_t partCount = readListCount(r, 11);
    s.parts.reserve(partCount);
    for (std::uint32_t i = 0; i < partCount; ++i) {
        ShapePart p;
        p.subset = r.readString();
        p.material = r.readString();
        r.readU8();
        const std::uint32_t names = readListCount(r, 1);
        for (std::uint32_t n = 0; n < names; ++n) r.readString();
        r.readU32();
        s.parts.push_back(std::move(p));
    }
    return s;
}

bool hasVersion8Items(std::span<const std::byte> bytes) {
    try {
        BinaryReader r = readerOf(bytes);
        readHeader(r);
        return expectBlock(r, "cShape").version >= 8;
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace

Shape readShape(std::span<const std::byte> bytes) {
    std::exception_ptr first;
    try {
        return readShapeAs(bytes, ItemLayout::kindFirst);
    } catch (const std::runtime_error&) {
        first = std::current_exception();
    }
    // Only version 8 items have a second layout to try; any failure there
    // reports the first reading's.
    if (hasVersion8Items(bytes)) {
        try {
            return readShapeAs(bytes, ItemLayout::valueFirst);
        } catch (const std::runtime_error&) {
        }
    }
    std::rethrow_exception(first);
}

} // namespace ts2::scenegraph

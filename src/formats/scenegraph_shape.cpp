#include "formats/scenegraph_shape.hpp"

#include <exception>

namespace ts2::scenegraph {

namespace {

// Version 8 items as the game stores them: the level of detail (u32), a kind byte, then a
// name or a byte and a link index. A shorter form without the level, the kind byte first and
// two bytes before the link, is read when the stored form does not fit the bytes.
enum class ItemLayout { stored, kindFirst };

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
        if (s.version >= 8) {
            // The game's version 8 items open with their level of detail
            // (0, or 15 for "LOD15" geometry), then a byte that says whether a
            // name or a link index follows.
            s.itemLevels.push_back(layout == ItemLayout::stored ? r.readU32() : 0);
            if (r.readU8() != 0) {
                s.itemNames.push_back(r.readString());
                s.itemLinks.emplace_back(std::nullopt);
                continue;
            }
            if (layout == ItemLayout::kindFirst) r.readU8();
        } else {
            s.itemLevels.push_back(s.version < 6 ? r.readU32() : 0);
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

} // namespace

Shape readShape(std::span<const std::byte> bytes) {
    std::exception_ptr first;
    try {
        return readShapeAs(bytes, ItemLayout::stored);
    } catch (const std::runtime_error&) {
        first = std::current_exception();
    }
    try {
        const Shape shape = readShapeAs(bytes, ItemLayout::kindFirst);
        if (shape.version >= 8) return shape;
    } catch (const std::runtime_error&) {}
    std::rethrow_exception(first);
}

} // namespace ts2::scenegraph

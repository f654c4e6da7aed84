/*
 * Converts an inventory token between its stored bytes and its struct; reading follows the
 * record's version, writing has one fixed layout.
 */
#include "formats/inventory_token.hpp"

#include "formats/record_writer.hpp"

namespace ts2::xobj {

InventoryToken readInventoryToken(BinaryReader& r, std::uint32_t version) {
    InventoryToken t;
    t.guid = r.readU32();
    t.flags = r.readU16();
    // The layout grew in steps: version 185 holds guid, flags and link, version 194 adds the
    // category before the link, version 203 the skip mark after it.
    if (version > 193) t.category = r.readU16();
    if (version >= 180) t.objectLink = r.readU32();
    if (version > 202) t.skipMark = r.readU16();
    const auto count = r.checkCount(static_cast<std::int32_t>(r.readU32()), 2);
    t.properties.resize(static_cast<std::size_t>(count));
    for (auto& p : t.properties) p = static_cast<std::int16_t>(r.readU16());
    return t;
}

void writeInventoryToken(std::vector<std::byte>& out, const InventoryToken& t) {
    checkListLength(t.properties.size());
    appendU32(out, t.guid);
    appendU16(out, t.flags);
    appendU16(out, t.category);
    appendU32(out, t.objectLink);
    appendU16(out, t.skipMark);
    appendU32(out, static_cast<std::uint32_t>(t.properties.size()));
    for (std::int16_t p : t.properties) appendI16(out, p);
}

} // namespace ts2::xobj

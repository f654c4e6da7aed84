/*
 * Reads a material definition in stored order: three strings, the property pairs, then the texture
 * names that only version 9 and later can carry.
 */
#include "formats/scenegraph_material.hpp"

namespace ts2::scenegraph {

MaterialDefinition readMaterialDefinition(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    MaterialDefinition m;
    readHeader(r);
    m.version = expectBlock(r, "cMaterialDefinition").version;
    expectBlock(r, "cSGResource");
    m.name = r.readString();
    m.description = r.readString();
    m.materialType = r.readString();
    const std::uint32_t count = readListCount(r, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The key needs its own statement: C++ does not fix the order in which call arguments are
        // evaluated, and the key is stored before its value.
        std::string key = r.readString();
        // A name stored twice keeps its later value.
        m.properties.insert_or_assign(std::move(key), r.readString());
    }
    if (m.version >= 9 && r.remaining() >= 4) {
        const std::uint32_t names = readListCount(r, 1);
        m.textureNames.reserve(names);
        for (std::uint32_t i = 0; i < names; ++i) m.textureNames.push_back(r.readString());
    }
    return m;
}

} // namespace ts2::scenegraph

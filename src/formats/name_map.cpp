/*
 * Reads a counted list of entries in stored order, each a group, an instance and a length-prefixed
 * name.
 */
#include "formats/name_map.hpp"

#include "formats/binary_reader.hpp"

#include <stdexcept>

namespace ts2::scenegraph {

std::vector<NameMapEntry> readNameMap(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    const std::uint32_t count = r.readU32();
    // An entry takes at least 12 bytes, so 24 left allow 2.
    if (count > r.remaining() / 12) throw std::runtime_error("NmaP: too many entries");
    std::vector<NameMapEntry> out(count);
    for (NameMapEntry& e : out) {
        e.group = r.readU32();
        e.instance = r.readU32();
        e.name = r.readBytes(r.readU32());
    }
    return out;
}

} // namespace ts2::scenegraph

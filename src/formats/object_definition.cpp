/*
 * Turns definition bytes into a name and as many whole 16-bit words as follow it, up to kMaxWords.
 */
#include "formats/object_definition.hpp"

#include "formats/binary_reader.hpp"
#include "formats/resource_name.hpp"

namespace ts2::objd {

ObjectDefinition readObjectDefinition(std::span<const std::byte> bytes) {
    BinaryReader reader = readerOf(bytes);
    ObjectDefinition def;
    def.name = readResourceName(reader);
    // The name read has already thrown on short input, so the subtraction cannot wrap; an odd last
    // byte is dropped, 5 bytes giving 2 words.
    const std::size_t count =
        bytes.size() < kResourceNameSize + 2 * kMaxWords ? (bytes.size() - kResourceNameSize) / 2 : kMaxWords;
    def.words.reserve(count);
    for (std::size_t i = 0; i < count; ++i) def.words.push_back(reader.readU16());
    return def;
}

} // namespace ts2::objd

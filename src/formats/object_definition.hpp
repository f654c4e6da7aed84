#pragma once
// Object definitions (OBJD): a name and a row of 16-bit words that other parts
// pick by index (7 the interaction table, 9 the object type, 14 and 15 the GUID).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ts2::objd {

inline constexpr std::size_t kMaxWords = 108;

struct ObjectDefinition {
    std::string name;
    std::vector<std::uint16_t> words; // at most kMaxWords
};

// Throws "BinaryReader: unexpected end of data" for fewer than 64 bytes.
ObjectDefinition readObjectDefinition(std::span<const std::byte> bytes);

} // namespace ts2::objd

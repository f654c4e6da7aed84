#pragma once
// Appending little-endian numbers to a growing byte vector: what every writer of
// the game's formats is built from.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ts2 {

inline std::uint32_t appendU32(std::vector<std::byte>& out, std::uint32_t value) {
    out.push_back(std::byte(value & 0xFF));
    out.push_back(std::byte((value >> 8) & 0xFF));
    out.push_back(std::byte((value >> 16) & 0xFF));
    out.push_back(std::byte((value >> 24) & 0xFF));
    return value;
}

} // namespace ts2

#pragma once
// The 64-byte file name that many of the game's resources begin with.

#include <cstring>
#include <string>

#include "formats/binary_reader.hpp"

namespace ts2 {

inline constexpr std::size_t kResourceNameSize = 64;

// Reads the 64-byte name field: the bytes up to the first zero byte, all 64
// when none is zero. Fewer than 64 bytes left is "unexpected end of data".
inline std::string readResourceName(BinaryReader& reader) {
    const auto field = reader.view(kResourceNameSize);
    const char* p = reinterpret_cast<const char*>(field.data());
    const void* zero = std::memchr(p, 0, kResourceNameSize);
    return std::string(p, zero ? static_cast<const char*>(zero) - p : kResourceNameSize);
}

} // namespace ts2

#pragma once
// Reads of the neighborhood and lot records that BinaryReader leaves to its callers:
// signed words, floats and signed 32-bit counts.

#include "formats/binary_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ts2 {

inline std::int32_t readI32(BinaryReader& r) { return static_cast<std::int32_t>(r.readU32()); }

inline float readF32(BinaryReader& r) {
    const std::uint32_t bits = r.readU32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A count stored as a signed 32-bit number: negative or more items than the bytes left
// hold is "BinaryReader: bad count " with the count shown signed.
inline std::size_t readSignedCount(BinaryReader& r, std::uint64_t itemSize) {
    return static_cast<std::size_t>(r.checkCount(readI32(r), itemSize));
}

} // namespace ts2

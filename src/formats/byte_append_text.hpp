#pragma once
// Appending 16-bit numbers, raw bytes and texts whose length is stored in 7-bit
// groups (low group first, top bit set when another group follows, as few groups
// as the length needs) — the text form the byte reader's readString reads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ts2 {

inline void appendU16(std::vector<std::byte>& out, std::uint16_t value) {
    out.push_back(std::byte(value & 0xFF));
    out.push_back(std::byte(value >> 8));
}

inline void appendBytes(std::vector<std::byte>& out, std::span<const std::byte> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void appendRaw(std::vector<std::byte>& out, std::string_view text) {
    for (char c : text) out.push_back(std::byte(static_cast<unsigned char>(c)));
}

// Number of bytes the shortest 7-bit length prefix of `length` takes.
inline std::size_t varLengthSize(std::uint64_t length) {
    std::size_t n = 1;
    while (length >>= 7) ++n;
    return n;
}

inline void appendVarText(std::vector<std::byte>& out, std::string_view text) {
    std::uint64_t n = text.size();
    do {
        const auto group = static_cast<std::uint8_t>(n & 0x7F);
        n >>= 7;
        out.push_back(std::byte(n ? (group | 0x80) : group));
    } while (n);
    appendRaw(out, text);
}

} // namespace ts2

#pragma once
// Builds little-endian test inputs byte by byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace ts2::test {

struct ByteBuilder {
    std::vector<std::byte> bytes;

    ByteBuilder& u8(std::uint32_t v) {
        bytes.push_back(std::byte(v & 0xFF));
        return *this;
    }
    ByteBuilder& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    ByteBuilder& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    ByteBuilder& u64(std::uint64_t v) { return u32(std::uint32_t(v)).u32(std::uint32_t(v >> 32)); }
    ByteBuilder& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    ByteBuilder& f32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    ByteBuilder& raw(std::string_view s) {
        for (char c : s) bytes.push_back(std::byte(static_cast<unsigned char>(c)));
        return *this;
    }
    ByteBuilder& raw(std::span<const std::byte> b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    ByteBuilder& zeros(std::size_t n) {
        bytes.insert(bytes.end(), n, std::byte{0});
        return *this;
    }
    // Text padded or cut to a fixed width with zero bytes (the game's 64-byte names).
    ByteBuilder& fixed(std::string_view s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
        return *this;
    }
    // Length as a 7-bit variable-length number, then the bytes.
    ByteBuilder& str7(std::string_view s) {
        std::uint64_t n = s.size();
        do {
            std::uint8_t b = n & 0x7F;
            n >>= 7;
            u8(n ? (b | 0x80) : b);
        } while (n);
        return raw(s);
    }
    // Length as a 32-bit number, then the bytes.
    ByteBuilder& str32(std::string_view s) { return u32(static_cast<std::uint32_t>(s.size())).raw(s); }
    std::size_t size() const { return bytes.size(); }
    std::span<const std::byte> span() const { return bytes; }
};

// The real packages written by modding tools; empty when the folder is absent.
inline const char* realTestData() {
    const char* p = std::getenv("ORVANE_REAL_TESTDATA");
    return p ? p : "";
}

} // namespace ts2::test

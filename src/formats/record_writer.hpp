#pragma once
// The byte writer the neighborhood and lot record writers share, and the guard that
// turns a failed exact read into "not in the written form".
//
// Every number is appended low byte first. 32-bit fields go through ts2::appendU32.

#include "formats/byte_append.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace ts2 {

inline void appendU8(std::vector<std::byte>& out, std::uint8_t value) { out.push_back(std::byte(value)); }

inline void appendU16(std::vector<std::byte>& out, std::uint16_t value) {
    out.push_back(std::byte(value & 0xFF));
    out.push_back(std::byte((value >> 8) & 0xFF));
}

inline void appendI16(std::vector<std::byte>& out, std::int16_t value) {
    appendU16(out, static_cast<std::uint16_t>(value));
}

inline void appendI32(std::vector<std::byte>& out, std::int32_t value) {
    appendU32(out, static_cast<std::uint32_t>(value));
}

inline void appendF32(std::vector<std::byte>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    appendU32(out, bits);
}

inline void appendBytes(std::vector<std::byte>& out, std::span<const std::byte> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void appendBytes(std::vector<std::byte>& out, std::string_view text) {
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    out.insert(out.end(), p, p + text.size());
}

// A length as the 7-bit variable-length number BinaryReader::readString reads:
// low group first, the top bit set on every byte but the last; always the shortest form.
inline void appendVarLength(std::vector<std::byte>& out, std::uint64_t length) {
    do {
        std::uint8_t b = length & 0x7F;
        length >>= 7;
        out.push_back(std::byte(length ? (b | 0x80) : b));
    } while (length);
}

// Refuses a list the game could not count in a signed 32-bit number.
inline void checkListLength(std::size_t count, const char* message = "a list is too long to write") {
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) throw std::runtime_error(message);
}

// A text as a u32 byte count and its bytes.
inline void appendCountedText(std::vector<std::byte>& out, std::string_view text,
                              const char* tooLong = "a text is too long to write") {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::runtime_error(tooLong);
    appendU32(out, static_cast<std::uint32_t>(text.size()));
    appendBytes(out, text);
}

// Runs an exact reader's body: anything it throws means the bytes are not in the one
// written form, which the caller sees as an empty result.
template <class F>
auto readExactly(F&& read) noexcept -> decltype(read()) {
    try {
        return read();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace ts2

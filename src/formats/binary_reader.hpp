#pragma once
// The one bounds-checked little-endian cursor every stored format is read with.
// It never owns the bytes and never reads past their end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ts2 {

struct BinaryReader {
    const std::byte* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;

    std::uint64_t remaining() const { return size - position; }

    std::uint8_t readU8() {
        need(1);
        return static_cast<std::uint8_t>(data[position++]);
    }
    std::uint16_t readU16() {
        need(2);
        const auto* p = reinterpret_cast<const unsigned char*>(data + position);
        position += 2;
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
    std::uint32_t readU32() {
        need(4);
        const auto* p = reinterpret_cast<const unsigned char*>(data + position);
        position += 4;
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
               (std::uint32_t(p[3]) << 24);
    }

    // Reads a 32-bit count and refuses one that the bytes after it could not hold.
    std::uint32_t readCount(std::uint64_t elementSize);
    // Checks a count read in another width against the bytes left; moves nothing.
    std::int64_t checkCount(std::int64_t count, std::uint64_t itemSize) const;

    void skip(std::uint64_t n) {
        need(n);
        position += n;
    }
    std::string readBytes(std::uint64_t n) {
        need(n);
        std::string s(reinterpret_cast<const char*>(data + position), static_cast<std::size_t>(n));
        position += n;
        return s;
    }
    std::span<const std::byte> view(std::uint64_t n) {
        need(n);
        std::span<const std::byte> s(data + position, static_cast<std::size_t>(n));
        position += n;
        return s;
    }
    // A string whose length comes first as a 7-bit variable-length number.
    std::string readString();
    std::string readZeroTerminated();

private:
    void need(std::uint64_t n) const {
        if (n > size - position) throwEnd();
    }
    [[noreturn]] static void throwEnd();
};

// Wraps a byte span; the reader sees exactly these bytes.
inline BinaryReader readerOf(std::span<const std::byte> bytes) { return BinaryReader{bytes.data(), bytes.size(), 0}; }

} // namespace ts2

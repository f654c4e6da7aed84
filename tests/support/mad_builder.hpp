#pragma once
// Builds MAD movies for tests: the bit stream of a frame and the frame chunks around it.

#include "support/byte_builder.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ts2::test {

// Bits most significant first into 16-bit words stored little-endian.
struct BitWriter {
    std::vector<bool> bits;
    BitWriter& put(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
        return *this;
    }
    BitWriter& step(int v) {
        if (v == 0) return put(0, 1);
        put(1, 1);
        return put(static_cast<std::uint32_t>(v < 0 ? v + 32 : v - 1), 5);
    }
    // A coded block holding only its DC value, then the end of block.
    BitWriter& dcBlock(int dc) { return put(static_cast<std::uint8_t>(dc), 8).put(0x2, 2); }
    std::vector<std::byte> bytes() const {
        std::vector<std::byte> out;
        for (std::size_t w = 0; w < (bits.size() + 15) / 16; ++w) {
            std::uint32_t word = 0;
            for (int i = 0; i < 16; ++i) {
                const std::size_t at = w * 16 + i;
                word = (word << 1) | (at < bits.size() && bits[at] ? 1 : 0);
            }
            out.push_back(std::byte(word & 0xFF));
            out.push_back(std::byte(word >> 8));
        }
        return out;
    }
};

inline ByteBuilder& frameChunk(ByteBuilder& b, std::string_view id, int w, int h, int q,
                               const std::vector<std::byte>& stream) {
    b.raw(id).u32(static_cast<std::uint32_t>(8 + 16 + stream.size()));
    b.zeros(6).u16(40).u16(w).u16(h).u8(0).u8(q).zeros(2);
    return b.raw(stream);
}

// A movie of grey frames of 40 ms (sides multiples of 16), every `keyEvery`-th one a key frame
// and the others predicted.
inline std::vector<std::byte> greyMadMovie(int frames, int keyEvery = 1, int width = 16, int height = 16) {
    BitWriter w;
    for (int i = 0; i < (width / 16) * (height / 16) * 6; ++i) w.dcBlock(0);
    const std::vector<std::byte> stream = w.bytes();
    ByteBuilder b;
    for (int f = 0; f < frames; ++f) frameChunk(b, f % keyEvery == 0 ? "MADk" : "MADm", width, height, 8, stream);
    return b.bytes;
}

} // namespace ts2::test

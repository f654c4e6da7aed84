/*
 * Cuts an RGBA picture into 4 x 4 blocks and has stb_dxt compress them one by one into a buffer
 * sized beforehand. The std::byte overload only reinterprets its span and calls the other.
 */
#include "formats/dxt5.hpp"

#include <algorithm>
#include <cstring>

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_dxt.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace ts2::scenegraph {

std::vector<std::byte> compressDxt5(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return {};
    // Dividing avoids the overflow that width * height * 4 could have: 60 bytes at width 4 hold 3
    // full rows, too few for height 4.
    if (rgba.size() / 4 / width < height) return {};
    // Rounded up, so a side of 5 takes 2 blocks.
    const std::uint64_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    std::vector<std::byte> out(bw * bh * 16);
    unsigned char block[64];
    for (std::uint64_t by = 0; by < bh; ++by) {
        for (std::uint64_t bx = 0; bx < bw; ++bx) {
            for (std::uint32_t y = 0; y < 4; ++y) {
                // Past the bottom edge the last row repeats, as the last column does below: at
                // height 5 the second row of blocks reads row 4 four times.
                const std::uint64_t sy = std::min<std::uint64_t>(by * 4 + y, height - 1);
                for (std::uint32_t x = 0; x < 4; ++x) {
                    const std::uint64_t sx = std::min<std::uint64_t>(bx * 4 + x, width - 1);
                    std::memcpy(block + (y * 4 + x) * 4, rgba.data() + (sy * width + sx) * 4, 4);
                }
            }
            // The 1 asks for the alpha half too, which makes a block 16 bytes instead of 8.
            stb_compress_dxt_block(reinterpret_cast<unsigned char*>(out.data() + (by * bw + bx) * 16), block, 1,
                                   STB_DXT_HIGHQUAL);
        }
    }
    return out;
}

std::vector<std::byte> compressDxt5(std::span<const std::byte> rgba, std::uint32_t width, std::uint32_t height) {
    return compressDxt5(std::span(reinterpret_cast<const std::uint8_t*>(rgba.data()), rgba.size()), width, height);
}

} // namespace ts2::scenegraph

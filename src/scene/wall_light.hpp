#pragma once
// The light on wall faces, kept in byte pixels.

#include <compare>
#include <cstdint>

namespace ts2::scene::walllight {

// Blue, green, red, alpha: read as one 32-bit number, 0xAARRGGBB.
struct Pixel {
    std::uint8_t b = 0, g = 0, r = 0, a = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

} // namespace ts2::scene::walllight

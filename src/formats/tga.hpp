#pragma once
// Pictures as the program holds them, and the readers that turn PNG, BMP, JPEG and
// TGA files into them. The readers never throw: a picture that cannot be read gives
// no result and the caller decides what to show instead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ts2::tga {

// A decoded picture: 4 bytes a pixel (red, green, blue, alpha), rows from the top,
// each row from the left; width * height * 4 bytes.
struct Pixels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// No picture may hold more pixels than this, whatever side limit the caller gives.
inline constexpr std::uint64_t maxPixels = 0x4000000;

// PNG, BMP and JPEG by their first bytes, anything else as TGA. Empty when the bytes
// can't be decoded or the picture is larger than maxSide on a side or maxPixels.
std::optional<Pixels> decodeImage(std::span<const std::byte> bytes, std::uint32_t maxSide);

// TGA files of types 2, 3, 10 and 11 only.
std::optional<Pixels> readTga(std::span<const std::byte> bytes, std::uint32_t maxSide);

} // namespace ts2::tga

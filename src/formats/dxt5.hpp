#pragma once
// DXT5 (BC3) compression of the program's own pictures, so that they are stored and
// uploaded like the game's textures.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ts2::scenegraph {

// RGBA rows from the top to 4 x 4 blocks of 16 bytes (alpha half, then colour half),
// rows of blocks from the top. Empty when a side is 0 or the bytes are too few.
std::vector<std::byte> compressDxt5(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
std::vector<std::byte> compressDxt5(std::span<const std::byte> rgba, std::uint32_t width, std::uint32_t height);

} // namespace ts2::scenegraph

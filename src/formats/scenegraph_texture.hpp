#pragma once
// Textures: image data resources ("cImageData", the game's "_txtr") with their
// levels stored inline or in level resources of their own ("cLevelInfo",
// "_lifo"), and the decoding of a level of any stored format to RGBA.

#include "formats/scenegraph.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ts2::scenegraph {

// Largest side and pixel count of any level read or decoded.
inline constexpr std::uint32_t kMaxTextureSide = 16384;
inline constexpr std::uint64_t kMaxTexturePixels = 0x4000000;

struct TextureLevel {
    std::vector<std::byte> bytes; // inline data
    std::string lifoName;         // or the level resource holding it
};

struct ImageData {
    std::uint32_t version = 0;
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    std::vector<TextureLevel> levels; // the first texture's, smallest first for inline levels
    std::vector<std::vector<TextureLevel>> textures;
    std::optional<std::uint32_t> trailingValue;
};

struct LevelInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::byte> bytes;
};

ImageData readImageData(std::span<const std::byte> bytes);
std::vector<TextureLevel> readInlineLevels(BinaryReader& r, const ImageData& image, std::uint32_t levelCount);
LevelInfo readLevelInfo(std::span<const std::byte> bytes);

std::uint64_t textureDataSize(std::uint32_t width, std::uint32_t height, std::uint32_t format);

// RGBA, 4 bytes a pixel, rows from the first stored row.
std::vector<std::byte> decodeTexture(std::span<const std::byte> bytes, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t format);

using DxtColor = std::array<std::uint8_t, 4>;
// The four colours of the 8-byte colour part of a DXT block.
std::array<DxtColor, 4> decodeDxtColors(std::span<const std::byte, 8> colorPart, bool dxt1);

// Throws the size message for sides above 16384 or more than 0x4000000 pixels.
void checkTextureSize(std::uint32_t width, std::uint32_t height);

} // namespace ts2::scenegraph

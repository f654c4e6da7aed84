#pragma once
// Texture levels to and from floating-point RGBA, for resizing a stored level
// and putting it back in its own format (raw B, G, R, A bytes or DXT1, DXT3,
// DXT5 blocks). The encoders work with the rounding mode set to round toward
// zero on the calling thread and restore the caller's mode; their source file
// must be compiled with -frounding-math so that the mode is honoured.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace ts2::scenegraph {

using FloatPixel = std::array<float, 4>;       // R, G, B, A
using FloatBlock = std::array<FloatPixel, 16>; // a 4 x 4 block, rows first
using ColorPoint = std::array<float, 3>;       // weighted R, G, B

constexpr float smallestNormalFloat() { return std::numeric_limits<float>::min(); }

bool canConvertFormat(std::uint32_t format);

// Four floats a pixel; empty for an unhandled format, a zero side, a side
// above 16384, more than 0x4000000 pixels, or too few bytes.
std::vector<float> decodeDxt(std::span<const std::byte> bytes, std::uint32_t width, std::uint32_t height,
                             std::uint32_t format);
// The level's bytes; empty for an unhandled format, a zero or too large size,
// or fewer than 4 x w x h floats.
std::vector<std::byte> encodeDxt(std::span<const float> pixels, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t format);

std::vector<float> rawToFloats(std::span<const std::byte> bytes, std::uint32_t width, std::uint32_t height,
                               std::uint32_t format);
std::vector<std::byte> floatsToRaw(std::span<const float> pixels, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t format);

// `block` holds 8 bytes (DXT1) or 16 (DXT3, DXT5).
void decodeDxtBlock(std::span<const std::byte> block, std::uint32_t format, FloatBlock& out);
void decodeDxtColorBlock(std::span<const std::byte, 8> colorPart, bool dxt1, FloatBlock& out);

// Appends 8 bytes (DXT1) or 16 (DXT3, DXT5).
void encodeDxtBlock(const FloatBlock& pixels, std::uint32_t format, std::vector<std::byte>& out);
std::array<std::byte, 8> encodeColorBlock(const FloatBlock& pixels, bool colorKey);
std::array<std::byte, 8> encodeAlphaBlock(const FloatBlock& pixels);

std::pair<ColorPoint, ColorPoint> fitColorEndpoints(std::span<const ColorPoint, 16> points, int steps);
std::pair<float, float> fitAlphaEndpoints(std::span<const float, 16> values, int steps);
std::uint16_t encode565(float r, float g, float b);

} // namespace ts2::scenegraph

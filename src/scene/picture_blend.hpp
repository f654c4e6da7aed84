#pragma once
// The byte-exact layer blends that composited textures stack pictures with. One core over RGBA
// bytes serves both the decoded pictures of the formats layer and the scene's images.

#include "formats/tga.hpp"
#include "scene/image.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ts2::scene {

namespace blend {
// Each does nothing when the byte counts differ or fewer than 4 bytes are given.
void over(std::span<std::uint8_t> base, std::span<const std::uint8_t> layer);
void throughMask(std::span<std::uint8_t> base, std::span<const std::uint8_t> layer, std::span<const std::uint8_t> mask,
                 std::uint8_t strength);
// mask may be empty: the layer's alpha then gives the coverage.
void eraseAlpha(std::span<std::uint8_t> base, std::span<const std::uint8_t> layer, std::span<const std::uint8_t> mask,
                bool withMask, std::uint8_t strength);
} // namespace blend

// The layer's colour over the picture by the layer's alpha; alpha bytes stay.
void blendOver(tga::Pixels& base, const tga::Pixels& layer);
void blendOver(Image& base, const Image& layer);
// The layer's colour by the mask's green byte scaled by strength, where the layer is not all zero.
void blendThroughMask(tga::Pixels& base, const tga::Pixels& layer, const tga::Pixels& mask, std::uint8_t strength);
void blendThroughMask(Image& base, const Image& layer, const Image& mask, std::uint8_t strength);
// Lowers the picture's alpha by the layer's coverage.
void eraseAlpha(tga::Pixels& base, const tga::Pixels& layer, const tga::Pixels* mask, std::uint8_t strength);
void eraseAlpha(Image& base, const Image& layer, const Image* mask, std::uint8_t strength);

// The mean over the vertices of p + (a[v] - b[v]); vertex indexes must lie inside both lists.
struct VertexReference {
    std::uint64_t first = 0;
    std::uint64_t vertex = 0;
};
std::array<float, 3> meanDisplacedPoint(const std::array<float, 3>& p, std::span<const VertexReference> references,
                                        std::span<const std::array<float, 3>> a,
                                        std::span<const std::array<float, 3>> b);

} // namespace ts2::scene

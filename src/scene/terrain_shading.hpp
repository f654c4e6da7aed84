#pragma once
// The shading of a neighborhood terrain: its light-map picture, one texel per quad of its height
// grid, under a lighting state. For now the picture is plain grey at the lighting colour's mean
// brightness: no sun shadows and no look-up in the state's light-map picture yet.

#include "scene/image.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ts2::scene {

struct TerrainLighting {
    std::array<float, 3> sun{0, 0, 1};   // unit direction towards the sun, z up
    std::array<float, 3> color{1, 1, 1}; // its mean sets the picture's brightness
    float shadowStrength = 0.47f;
    float blobWidth = 0.05f, blobHeight = 0.09f;
    Image lightMap; // looked up by the normal
};

// A picture of (a - 1) x (b - 1) RGBA texels, each colour channel the mean of the lighting colour
// x 255 rounded and clamped,
// alpha 255; empty unless a > 1, b > 1, there are a x b heights and 3 x a x b normal values.
Image shadeTerrain(std::uint32_t a, std::uint32_t b, const std::vector<float>& heights,
                   const std::vector<float>& normals, float spacing, const TerrainLighting& lighting);

} // namespace ts2::scene

#pragma once
// Picture operations the assets apply while loading textures: the recolouring of the three known
// sky cubes through colour tables of our own, and normal maps made from bump heights.

#include "scene/image.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ts2::scene {

// A 12 x 12 x 12 grid of RGB triples; point (r, g, b) at byte ((b * 12 + g) * 12 + r) * 3.
using SkyTintTable = std::array<std::uint8_t, 12 * 12 * 12 * 3>;

// The table of a cube name, or null for any other name (names compared exactly).
const SkyTintTable* skyTintTable(std::string_view cubeName);
// Recolours RGBA bytes in place, four at a time; alpha stays.
void tintPixels(const SkyTintTable& table, std::span<std::uint8_t> rgba);
// False, changing nothing, for a name that is none of the three known cubes.
bool tintSkyCube(std::string_view cubeName, std::vector<Image>& faces);

struct BumpTables {
    int shift = 0;
    std::vector<std::int16_t> scaleTable; // 16384 entries
    std::vector<std::int16_t> depthTable; // 16384 entries
};

BumpTables bumpTables(float bumpScale);
// RGBA normals of one height byte per pixel, edges wrapping; empty for a wrong byte count or a
// scale that is not finite and above 0.
std::vector<std::uint8_t> bumpNormals(std::span<const std::uint8_t> heights, std::uint32_t width, std::uint32_t height,
                                      float bumpScale);

} // namespace ts2::scene

#pragma once
// The sun's shadow over a height grid and what it is used for: the shade height at every vertex
// (the lot shadow compares heights with it), and the shading of a neighborhood terrain, whose
// light-map picture takes each quad's colour from the lighting's own light map by the quad's
// normal, tilted away from the sun where the vertex lies in a hill's shadow. Grids are row by
// row: vertex (x, y) of a grid a wide is entry y × a + x.

#include "scene/image.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ts2::scene {

struct TerrainLighting {
    std::array<float, 3> sun{0, 0, 1};   // unit direction towards the sun, z up
    std::array<float, 3> color{1, 1, 1}; // every texel is multiplied by it
    float shadowStrength = 0.47f;
    float blobWidth = 0.05f, blobHeight = 0.09f; // carried with the state
    Image lightMap;                              // looked up by the normal; sides are powers of two
};

// The shadow sweep: walks the grid along its major axis away from the sun, one line at a time,
// keeping one falling shadow height per line across that moves sideways by the minor component.
void sweepSunShadow(std::vector<float>& out, const std::vector<float>& heights, std::uint32_t a, std::uint32_t b,
                    float minor, float major, float sunZ, double spacing, bool majorIsX);

// The height of the sun's shadow at every vertex: a vertex lies in shadow when it is above the
// vertex's own height. All -1000 (nothing shaded) for grids of the wrong size and for a sun at
// or below the horizon or almost straight overhead.
std::vector<float> sunVisibility(const std::vector<float>& heights, std::uint32_t a, std::uint32_t b,
                                 const std::array<float, 3>& sun, double spacing);

// A picture of (a - 1) x (b - 1) RGBA texels; the empty picture unless a > 1, b > 1, there are
// a x b heights and 3 x a x b normal values, and the lighting's light map holds a non-empty
// picture of exactly width x height x 4 bytes.
Image shadeTerrain(std::uint32_t a, std::uint32_t b, const std::vector<float>& heights,
                   const std::vector<float>& normals, float spacing, const TerrainLighting& lighting);

// The colour of flat open ground under the lighting; (1, 1, 1) without a light map.
std::array<float, 3> shadeNeighborhoodTerrain(const TerrainLighting& lighting);

} // namespace ts2::scene

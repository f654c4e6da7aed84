#pragma once
// The ground's height and surface normal at any point of a lot, for the sun on outdoor floor
// texels and the ground under the lot shadow's cells: a sampler over the terrain the scene
// draws, and a grid of vertex normals made from that terrain or from the lot's ground-level
// corner heights.

#include "scene/lot_shadow.hpp"
#include "scene/scene.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ts2::scene {

struct NormalGrid {
    std::int32_t tilesX = 0;
    std::int32_t tilesY = 0;
    std::int32_t samplesPerTile = 1;
    // Unit vectors, (tilesX × s + 1) × (tilesY × s + 1), row by row: vertex (i, j) at
    // j × (tilesX × s + 1) + i.
    std::vector<std::array<float, 3>> normals;
};

// The drawn terrain's vertex normals, turned up towards straight up below the reference height
// (fully at one unit under it); empty for a terrain grid that is not usable.
NormalGrid terrainNormals(const Scene::DrawnGround& ground);
// The ground level's normals from the shadow inputs' corner heights, each tile split along its
// (x, y)-(x + 1, y + 1) diagonal; empty without heights or levels, or past 256 tiles.
NormalGrid lotGroundNormals(const lotshadow::Inputs& in);
// The bilinear normal at a point in tiles; (0, 0, 1) for an empty grid or a point not a number.
std::array<float, 3> sampleNormal(const NormalGrid& grid, float x, float y);
// The drawn terrain's height at a point in tiles, clamped to its edges; 0 for an unusable grid or
// a point that is not a number.
float sampleHeight(const Scene::DrawnGround& ground, float x, float y);

} // namespace ts2::scene

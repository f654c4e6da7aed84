#pragma once
// Writing a lot's worked-out light into the light-map pictures its scene laid out: one floor
// light map per level with the rooms' colour and the outdoor light, the wall light map, the
// margin light map that carries the ground-level light past the lot's edges, and the incidence
// maps made from them; with the sun, its shadows lie in the outdoor floor texels, on the wall
// faces that look towards it and in the margin map's alpha.

#include "scene/ground_normals.hpp"
#include "scene/light_map_texels.hpp"
#include "scene/lot_lighting.hpp"
#include "scene/lot_shadow.hpp"
#include "scene/scene.hpp"

#include <array>
#include <functional>

namespace ts2::scene::lotlightmaps {

// The sun handed to the light maps.
struct Sunlight {
    const lotshadow::Grid* grid = nullptr;
    const lotshadow::Inputs* shadowInputs = nullptr;
    float shadeScale = 1.0f;                       // turns a shade depth into a visibility
    std::function<bool(int x, int y)> outdoorTile; // no floor on the ground level
    std::function<std::array<float, 3>(float x, float y)> groundNormal;
    const lotshadow::Grid* wideGrid = nullptr; // cast over the lot and its margin

    bool usable() const { return grid != nullptr && shadowInputs != nullptr; }
};

// 1 at or above the shade height, falling by `shadeScale` per unit of depth below it.
float visibility(float shade, float z, float shadeScale);

// Throws nothing of its own; `sun` may be null.
void fill(Scene& scene, const lotlighting::Result& result, const lotlighting::Settings& settings, const Sunlight* sun);

} // namespace ts2::scene::lotlightmaps

namespace ts2::scene::lightmaptexels {
// The sun at sub-texel (subX, subY) of a tile on a level.
OutdoorTexel outdoorTexel(const lotlightmaps::Sunlight& sun, int level, int tileX, int tileY, int subX, int subY);
} // namespace ts2::scene::lightmaptexels

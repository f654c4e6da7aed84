#pragma once
// Three small grid algorithms: the incidence map of a light-map picture (the direction its
// brightness changes in, as a half-size normal map), the neighbourhood terrain's paint weights
// (which ground textures blend at each vertex and how strongly) and the mesh of a rotated
// rectangular decal laid on the terrain.

#include "content/terrain_tunables.hpp"
#include "scene/image.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ts2::scene {

struct HeightGrid {
    std::uint32_t width = 0;    // vertices along x
    std::uint32_t height = 0;   // vertices along y
    std::vector<float> heights; // vertex (x, y) at y × width + x
    float cellSize = 1;         // tile units per cell
};

struct PaintLayers {
    std::array<std::uint8_t, 3> ids{0, 0, 0}; // 0 = empty
    std::array<std::uint16_t, 3> weights{0, 0, 0};
    friend bool operator==(const PaintLayers&, const PaintLayers&) = default;
};

struct PaintWeights {
    std::uint32_t width = 0, height = 0;
    std::vector<PaintLayers> layers; // row by row
    std::vector<float> normals;      // three per vertex
};

struct PaintTerrain {
    HeightGrid grid;
    float waterLevel = 0;
    std::string type; // the terrain type name
};

struct DecalMesh {
    std::uint32_t id = 0;
    std::vector<float> positions; // three per vertex
    std::vector<float> normals;   // three per vertex
    std::vector<float> uvs;       // two per vertex
    std::vector<std::uint32_t> indices;
};

// Half the size (integer halves); empty when the picture or the numbers are unusable.
Image incidenceMap(const Image& picture, float strength, float bias);
void addLayer(PaintLayers& layers, std::uint8_t id, float weight);
std::vector<float> vertexNormals(const HeightGrid& grid, float heightScale);
// `mask`: a byte per cell of (width - 1) x (height - 1) cells, non-zero under a road.
PaintWeights paintWeights(const PaintTerrain& terrain, const content::TerrainTunables& rules, float heightScale,
                          const std::vector<std::uint8_t>& mask, const std::vector<float>& normals);
// `turn` in whole turns, `aspect` the length over the width.
DecalMesh decalMesh(const HeightGrid& grid, float centreX, float centreY, float width, float turn, std::uint32_t id,
                    float aspect);

} // namespace ts2::scene

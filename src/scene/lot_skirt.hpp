#pragma once
// The lot skirt: the band of neighborhood ground, sand, sea and roads drawn around an entered lot,
// and the water builders that its sea shares with the neighborhood's sea.

#include "content/lot.hpp"
#include "content/world_bounds.hpp"
#include "scene/builder.hpp"
#include "scene/lot_heights.hpp"
#include "scene/painted_terrain.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ts2::scene {

// A lot's footprint on the neighborhood terrain.
struct LotFootprint {
    std::uint32_t lotId = 0;
    std::array<float, 4> bounds{0, 0, 0, 0}; // world min x, min y, max x, max y
    Transform placement;                     // lot space to world
    std::string groundTexture;               // the skirt ground's texture: the description's last text
    std::uint8_t hasLot = 0;                 // the lot has a package
    std::optional<std::uint8_t> edge;        // 0 to 3
    float baseHeight = 0;                    // the lot's elevation
    float topHeight = 0;                     // its imposter's highest point once known
    bool hasImposter = false;
    std::uint32_t linkedLot = 0;                     // the lot a lot of type 9 names
    std::optional<std::vector<std::uint32_t>> units; // the units of an apartment base
    std::optional<std::uint8_t> rotation;            // the description's rotation byte when it is kept
    std::array<float, 3> plumbobPlace{0, 0, 0};      // where the lot's plumbob floats
};

// A lot's base ground texture and its paint layers, four weights per tile.
struct LotGroundLook {
    struct Paint {
        std::string texture;
        lotrecords::TileGrid weights;
    };
    std::string base;
    std::vector<Paint> paints;
};

// The look of the lot's ground: its base texture and the paints that have weights.
LotGroundLook lotGroundLook(const content::Lot& lot);

// Terrain cells x0 <= x < x1, y0 <= y < y1 (vertex indices at their corners).
struct SkirtArea {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const SkirtArea&, const SkirtArea&) = default;
};

using PlaneHeight = std::function<float(float x, float y)>;
using PointConversion = std::function<void(float* point)>;

// The footprint's cell rectangle widened by `margin` cells and clamped to the terrain.
SkirtArea footprintCells(const PaintedTerrain& terrain, const LotFootprint& footprint, int margin);

// Adds the skirt around the lot: ground, sand, sea (with caustics when the sea is drawn
// realistically) and roads. `heights` and `level` give the lot's own corner heights.
void addLotSkirt(SceneBuilder& builder, const PaintedTerrain& terrain, const LotFootprint& footprint, int margin,
                 const std::string& roadSet, const std::map<std::string, std::string>& roadMaterials,
                 const Heights* heights, int level, const content::WorldBounds* bounds, const LotGroundLook* look);

// The sea over the terrain's sea cells, with its caustics; whether the sea was added.
bool addNeighborhoodSea(SceneBuilder& builder, const PaintedTerrain& terrain, bool night);
// The water of every lot of the neighborhood that has some, one mesh per lot.
void addNeighborhoodPonds(SceneBuilder& builder, const PaintedTerrain& terrain, const std::vector<LotFootprint>& lots,
                          const std::filesystem::path& neighborhoodFolder, bool night, bool poolLook);

// An n × n grid of water quads over terrain cell (cx, cy) at the water level; each vertex keeps
// its depth over the ground, divided by `depthScale`, as its per-vertex value.
void addWaterGrid(MeshPart& part, const PaintedTerrain& terrain, int cx, int cy, const PlaneHeight& height,
                  const PointConversion& convert, float depthScale, int n);
// The caustics over the given sea cells; in lot space when a footprint is given.
void addSeaCaustics(SceneBuilder& builder, const PaintedTerrain& terrain, const LotFootprint* footprint,
                    const std::vector<std::pair<int, int>>& cells, const PlaneHeight& height);

} // namespace ts2::scene

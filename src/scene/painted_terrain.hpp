#pragma once
// The painted terrain of a neighbourhood or of a lot skirt: a height grid with paint layers, a
// light map, a sea with its sky, roads and the lots' far pictures. The neighbourhood view fills
// it; the renderer draws it.

#include "scene/image.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ts2::content {
class Heights;
}

namespace ts2::scene {

struct LotFootprint;
using content::Heights;

// One road quad: four corners of five floats (x, y, z, u, v), then its road texture layer.
struct RoadQuad {
    std::array<float, 20> corners{};
    std::uint32_t layer = 0;
    std::uint32_t roadType = 0; // the road texture id of the neighborhood's road piece
};

// The far picture of one lot placed on the terrain.
struct ImposterPlacement {
    std::uint8_t kind = 0;
    std::uint32_t lot = 0;
    std::uint32_t texture = 0;  // index into imposterImages
    std::int32_t texture2 = -1; // a second image or -1
    std::array<std::uint8_t, 8> values{};
    std::uint32_t value = 0;
    std::vector<float> vertices; // seven floats per vertex, the first three the position
    std::vector<std::uint32_t> indices;
};

struct PaintedTerrain {
    std::uint32_t width = 0;  // grid points along x
    std::uint32_t height = 0; // grid points along y
    float cellSize = 10.0f;
    std::vector<float> heights; // width x height, row by row
    std::vector<float> normals; // three per grid point
    std::uint32_t paintMapSize = 0;
    std::vector<std::uint8_t> paintWeights; // one paintMapSize² layer per paint
    std::shared_ptr<const std::vector<Image>> paintTextures;
    float textureDetail = 13.0f;
    std::uint32_t variantCellSize = 13;
    std::uint32_t variantMapWidth = 0;
    std::uint32_t variantMapHeight = 0;
    std::vector<std::uint8_t> variantLayers;
    Image lightMap;
    float lightMapCells = 128.0f;
    float waterShadeA = 312.45f;
    float waterShadeB = 40.0f;
    float waterLevel = 0.0f;
    std::vector<std::uint8_t> waterCells; // one per grid cell, non-zero = water
    Image waterTexture;
    Image underwaterGradient;
    std::vector<Image> skyFaces;
    bool hasSea = false;
    bool surroundingsSea = false;
    float lightLevel = 1.0f;
    std::array<float, 4> seaColor{0.55f, 0.6f, 0.65f, 0.75f};
    std::array<float, 3> seaValues{0.002f, 7.0f, 0.5f};
    std::vector<float> gridValues; // two per cell of gridWidth x gridHeight
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;
    std::array<float, 4> gridPlacement{0, 0, 0, 0};
    std::vector<RoadQuad> roads;
    std::shared_ptr<const std::vector<Image>> roadTextures;
    std::vector<ImposterPlacement> imposterPlacements;
    std::shared_ptr<const std::vector<Image>> imposterImages;
    float imposterZOffset = 0.0f;    // the install's lift of lot imposters over the ground
    std::vector<std::uint8_t> holes; // one per grid cell, non-zero = no ground; may be empty
    float lotLift = 0.0f;            // added to lot content drawn in the neighborhood
    // The sea's depth around an entered lot: per sample the smoothed depth, then the shore factor.
    std::int32_t lotSeaDepthX = 0, lotSeaDepthY = 0;
    std::array<float, 4> lotSeaDepthRect{0, 0, 0, 0}; // world x0, y0, x1, y1
    std::vector<float> lotSeaDepth;

    // Fills the lot sea depth map for the entered lot (defined with the lot skirt).
    void setLotSeaDepth(const LotFootprint& footprint, const Heights* heights, int level, bool smoothing);

    // Appends an image to one of the shared image lists and gives its index. A list another owner
    // still holds is copied first, so a list handed to another thread or the renderer never
    // changes under it; a missing list is made.
    static std::uint32_t appendImage(std::shared_ptr<const std::vector<Image>>& list, Image image);
    // Puts one baked lot into this terrain: the lot's imposter meshes are replaced by the baked
    // terrain's (its meshes and images are moved out). True when the image list was compacted, so
    // that every image index may have changed (defined with the lot imposters).
    bool replaceLotImposter(std::uint32_t lot, PaintedTerrain& baked);
};

} // namespace ts2::scene

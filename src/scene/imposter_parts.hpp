#pragma once
// The lot scene's share of high lot imposters: the shots to draw from the lot's imposter
// description, the canvas that gathers the drawn shots into pictures, their finishing and their
// DXT5 compression for the cache file.

#include "scene/image.hpp"
#include "scene/imposter_cache.hpp"
#include "scene/scene.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ts2::scene {

// One group of a lot's imposter description.
struct ImposterGroup {
    std::uint8_t kind = 0; // 0 terrain, 1 walls, 2 slices, 3 roofs
    std::string texture;
    std::string lightMapTexture;
    std::array<float, 4> tint{1, 1, 1, 1};
    std::vector<float> vertices;        // x, y, z, u, v, light-map u, v
    std::vector<std::uint32_t> indices; // triangle list
};

struct ImposterShot {
    std::uint8_t kind = 0; // 0 terrain, 1 roofs, 2 slice, 3 walls: also the instance layer drawn
    std::string name;
    float regionU0 = 0, regionV0 = 0, regionU1 = 1, regionV1 = 1;
    std::array<float, 3> eye{0, 0, 0}, target{0, 0, 0}, up{0, 0, 1};
    float left = 0, right = 0, bottom = 0, top = 0;
    float near = 0, far = 0;
};

struct ImposterPage {
    std::uint8_t kind = 0;
    std::string name;
    std::array<float, 3> origin{0, 0, 0}, axisU{0, 0, 0}, axisV{0, 0, 0};
    float umin = 0, vmin = 0, umax = 0, vmax = 0;
};

using TileTest = std::function<bool(int, int)>;

std::vector<float> imposterSliceHeights(const std::vector<ImposterGroup>& groups);
std::vector<ImposterPage> imposterPages(const std::vector<ImposterGroup>& groups);
ImposterShot pageShot(const ImposterPage& page);
std::vector<ImposterShot> imposterShots(const std::vector<ImposterGroup>& groups,
                                        const std::vector<float>& sliceHeights);
std::array<int, 4> shotRect(const ImposterShot& shot, std::uint32_t size);

// Whether an instance is drawn by the shots of a layer (a shot kind: 0 terrain, 1 roofs, 2 slice,
// 3 walls); hidden instances are in none.
bool inImposterLayer(const Instance& instance, int layer, int lowestLevel);
// Copies the part of the lot's own painted ground under water (tiles passing the test) into a
// part of its own that the next step keeps; at most one such part per scene.
void keepUnderwaterGround(Scene& scene, const TileTest& underWater);
// Takes the lot's own painted ground out of every ground instance's mesh.
void dropLotGround(Scene& scene);

// Picture operations of the canvas's finish.
void bleedRect(Image& picture, int x0, int y0, int x1, int y1, int steps);
void fadeLotBorder(Image& picture, int width, int depth, int pixels);
Image lightMapPicture(const Image& lightMap, std::uint32_t side);

struct ImposterCanvas {
    struct Bleed {
        std::string name;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    std::uint32_t size = 512;
    ImposterPictures pictures;
    std::vector<Bleed> bleeds;

    void put(const ImposterShot& shot, const Image& drawn, std::uint32_t factor);
    void markWater(const TileTest& underWater);
    ImposterPictures finish(const Image* terrainLightMap, int lotWidth, int lotDepth);
};

ImposterPictures compressImposterPictures(ImposterPictures pictures);

} // namespace ts2::scene

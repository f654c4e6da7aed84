#pragma once
// The light a lot's objects throw back: a grid over the lot in half-tile cells, 48 layers high,
// in which every cell tells for the six axis directions which light its lit object surfaces send
// out that way and how much of it they cover. Sampling the objects reads the scene and runs
// where the scene lives; filling the grid reads only the lit ground and the samples and may run
// on any thread.

#include "scene/lit_ground.hpp"
#include "scene/object_lighting.hpp"
#include "scene/scene.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ts2::scene::litground {

inline constexpr std::int32_t kDepth = 48;
inline constexpr std::uint64_t kCellLimit = 2097152; // level-0 cells

struct ObjectSamples {
    struct Shape {
        std::vector<float> positions; // the part's own coordinates, three per vertex
        std::vector<float> normals;   // empty unless one per position
        std::vector<std::uint32_t> indices;
    };
    struct Sample {
        std::int64_t shape = -1;
        Transform placement; // in the scene
        Transform toLot;     // scene to lot coordinates
        std::array<float, 3> color{1, 1, 1};
        std::int32_t lighting = -1;
        float sun = 1;
        bool unlit = false;
        float coverage = 1;
        bool sceneLit = false;
    };

    std::vector<std::shared_ptr<const Shape>> shapes;
    std::vector<Sample> samples;
    std::vector<ObjectLighting> lightings; // the scene's table, then the scene's own lighting
};

ObjectSamples sampleObjects(const Scene& scene, const Transform& toLot);
// Empty for a ground without cells, levels or floors, and past 2^21 cells.
std::shared_ptr<const LitGround::Grid> fillGrid(const LitGround& ground, const ObjectSamples& samples);
void fillObjectBounce(LitGround& ground, const Scene& scene, const Transform& toLot);
// The light arriving at a point of a surface with that normal (scene coordinates).
std::array<float, 3> lightingAt(const ObjectLighting& lighting, const std::array<float, 3>& point,
                                const std::array<float, 3>& normal, float sun);
// The picture's mean colour weighted by alpha, and its mean alpha; (1, 1, 1, 1) without texels.
std::array<float, 4> averageColor(const Image& picture);
std::uint32_t packDirection(const std::array<float, 4>& colourAndCoverage);

} // namespace ts2::scene::litground

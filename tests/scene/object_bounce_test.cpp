// The objects' bounce light over the lit ground: the grids that are not made, solid floors and
// walls (a damaged wall's endless heights walk at most the grid's layers), the light of a lit
// triangle per direction, triangles sampled by their centroid or at points, the lights and
// sun at a point, what is sampled from a scene, the packing, the coarser levels and a picture's
// mean colour.

#include "scene/object_bounce.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

using namespace ts2::scene;
using namespace ts2::scene::litground;

// w × h cells on one level, every cell floored at `floor`, outdoors.
LitGround groundOf(int w, int h, float floor = 0) {
    LitGround g;
    g.width = w;
    g.height = h;
    g.levels = 1;
    g.direct.assign(std::size_t(w * h), {0, 0, 0, floor});
    g.indirect.assign(std::size_t(w * h), {0, 0, 0, 0});
    g.ground.assign(std::size_t(w * h), {0, 0, 0, 0});
    return g;
}

std::uint32_t word(const LitGround::Grid& g, const std::array<float, 3>& p, std::size_t k) {
    EXPECT_GE(g.cellIndex(p), 0);
    return g.cells[std::size_t(g.cellIndex(p)) * 6 + k];
}
std::uint32_t coverage(std::uint32_t w) { return w >> 24; }
int red(std::uint32_t w) { return int(w & 0xFF); }

// One triangle in the lot's plane x = 1.1 (facing +x) over y, z; lit by a lighting of `ambient`.
ObjectSamples wall(float size, float ambient, float coverageShare = 1) {
    ObjectSamples s;
    auto shape = std::make_shared<ObjectSamples::Shape>();
    shape->positions = {1.1f, 0.3f, 0.3f, 1.1f, 0.3f + size, 0.3f, 1.1f, 0.3f, 0.3f + size};
    shape->indices = {0, 1, 2};
    s.shapes.push_back(shape);
    ObjectSamples::Sample sample;
    sample.shape = 0;
    sample.lighting = 0;
    sample.color = {0.5f, 0.5f, 0.5f};
    sample.coverage = coverageShare;
    s.samples.push_back(sample);
    ObjectLighting l;
    l.ambient = {ambient, ambient, ambient};
    s.lightings.push_back(l);
    return s;
}

TEST(ObjectBounce, GridsThatAreNotMadeAndSolidFloorsAndWalls) {
    EXPECT_FALSE(fillGrid(LitGround{}, {}));
    EXPECT_FALSE(fillGrid(groundOf(4, 4, -10000), {}));
    EXPECT_TRUE(fillGrid(groundOf(128, 128), {}));
    EXPECT_FALSE(fillGrid(groundOf(214, 214), {}));

    LitGround g = groundOf(4, 4);
    g.walls.assign(3 * 2 * 3 * 3, {0, 0, 0, 0});
    g.walls[3 * (0 * 9 + 0 * 3 + 1)] = {0, 3, 1, 0}; // along x from corner (1, 0), 0 to 3 high
    g.walls[3 * (1 * 9 + 1 * 3 + 0)] = {-std::numeric_limits<float>::infinity(), 1e30f, 1, 0}; // damaged
    const auto start = std::chrono::steady_clock::now();
    const auto grid = fillGrid(g, {});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_TRUE(grid);
    EXPECT_FLOAT_EQ(grid->origin[2], -0.5f);
    EXPECT_EQ(grid->depth, 48);
    EXPECT_EQ(coverage(word(*grid, {0.25f, 0.25f, -0.25f}, 0)), 255u); // the floor: layer 0
    EXPECT_EQ(coverage(word(*grid, {0.25f, 0.25f, 0.25f}, 0)), 0u);
    // The wall's layers from 0.25 to 2.75, on both sides of its line and along its tile.
    for (const float z : {0.25f, 1.25f, 2.75f})
        for (const float x : {1.25f, 1.75f}) EXPECT_EQ(coverage(word(*grid, {x, 0.25f, z}, 3)), 255u) << z;
    EXPECT_EQ(coverage(word(*grid, {1.25f, 0.25f, 3.25f}, 0)), 0u);
    EXPECT_EQ(coverage(word(*grid, {0.75f, 0.25f, 1.25f}, 0)), 0u);
    // The damaged wall could only fill the 48 layers: broken numbers, nothing marked.
    EXPECT_EQ(coverage(word(*grid, {0.25f, 1.25f, 5.0f}, 0)), 0u);
    LitGround tall = g;
    tall.walls[3 * (1 * 9 + 1 * 3 + 0)] = {-1e30f, 1e30f, 1, 0};
    const auto all = fillGrid(tall, {});
    ASSERT_TRUE(all);
    EXPECT_EQ(coverage(word(*all, {0.25f, 1.25f, 23.0f}, 0)), 255u);
}

TEST(ObjectBounce, ALitTrianglesLightPerDirection) {
    const LitGround g = groundOf(4, 4);
    // Longest edge under 0.25: its centroid alone, with its whole area.
    const auto small = fillGrid(g, wall(0.14f, 1));
    ASSERT_TRUE(small);
    const std::uint32_t x = word(*small, {1.1f, 0.37f, 0.37f}, 0);
    // C = min(0.5 × 1, 2) × (1 + 0.1) over (0.1 + 1): 0.5 → 0.5 × 0.25 + 0.5 = 0.625 → 159.
    EXPECT_EQ(red(x), 159);
    EXPECT_EQ(red(word(*small, {1.1f, 0.37f, 0.37f}, 2)), 159); // C_k / (0.1 + 0) = 0.5 as well
    EXPECT_EQ(coverage(x), 10u);                                // area 0.0098 × 4
    // Half covered: half the area.
    EXPECT_EQ(coverage(word(*fillGrid(g, wall(0.14f, 1, 0.5f)), {1.1f, 0.37f, 0.37f}, 0)), 5u);
    // Longest edge 0.99: 15 points, each a fifteenth of the area 0.245; four of them in the first cell.
    const auto big = fillGrid(g, wall(0.7f, 1));
    EXPECT_EQ(coverage(word(*big, {1.1f, 0.3f, 0.3f}, 0)), std::uint32_t(std::round(4 * 4 * 0.245f / 15 * 255)));
    // An unlit material reflects the tint times its colour.
    auto unlit = wall(0.2f, 0);
    unlit.samples[0].unlit = true;
    unlit.lightings[0].tint = {2, 2, 2};
    EXPECT_EQ(red(word(*fillGrid(g, unlit), {1.1f, 0.37f, 0.37f}, 0)), 191); // 1.0 → 0.75
    // Empty cells: zero words on level 0, mid grey with no coverage above.
    EXPECT_EQ(word(*small, {1.75f, 1.75f, 5.0f}, 0), 0u);
    ASSERT_EQ(small->levels, 3); // 4 × 4 × 48, 2 × 2 × 24, 1 × 1 × 12
    EXPECT_EQ(small->cells.back(), 0x00808080u);
}

TEST(ObjectBounce, LightingAtAPoint) {
    ObjectLighting l;
    l.ambient = {0.1f, 0, 0};
    ObjectLight sun;
    sun.sun = true;
    sun.direction = {0, 0, 1};
    sun.color = {1, 0, 0};
    l.lights.push_back(sun);
    EXPECT_FLOAT_EQ(lightingAt(l, {0, 0, 0}, {0, 0, 1}, 0.5f)[0], 0.6f);
    ObjectLight lamp;
    lamp.local = true;
    lamp.position = {0.4f, 0, 0};
    lamp.color = {0, 1, 0};
    lamp.radius = 3;
    l.lights = {lamp};
    // Closer than 0.5: lit from both sides.
    EXPECT_FLOAT_EQ(lightingAt(l, {0, 0, 0}, {-1, 0, 0}, 1)[1], 1.0f);
    l.lights[0].position = {2.9f, 0, 0};
    EXPECT_FLOAT_EQ(lightingAt(l, {0, 0, 0}, {1, 0, 0}, 1)[1], 1.0f);
    l.lights[0].position = {3.1f, 0, 0};
    EXPECT_FLOAT_EQ(lightingAt(l, {0, 0, 0}, {1, 0, 0}, 1)[1], 0.0f);
    EXPECT_EQ(packDirection({0, 2, -2, 0.5f}), 0x8000FF80u);
}

TEST(ObjectBounce, SamplesFromAScene) {
    Scene scene;
    MeshPart part;
    part.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    part.indices = {0, 1, 2};
    part.material = 0;
    scene.meshes.push_back({"thing", {part, part}});
    Material opaque;
    opaque.diffuse = {0.5f, 1, 1, 1};
    Image half;
    half.width = half.height = 1;
    half.pixels = {255, 0, 0, 128};
    scene.textures.push_back(half);
    opaque.texture = 0;
    opaque.blendMode = 1;
    scene.materials.push_back(opaque);
    Instance inst;
    inst.mesh = 0;
    inst.kind = instance_kind::object;
    inst.partValues = {0.25f};
    scene.instances = {inst, inst, inst};
    scene.instances[1].hold = 1;
    scene.instances[2].shapeWord = 9;                               // a window
    EXPECT_TRUE(sampleObjects(scene, Transform{}).samples.empty()); // no lighting at all
    scene.lighting = ObjectLighting{};
    const auto s = sampleObjects(scene, Transform{});
    ASSERT_EQ(s.samples.size(), 2u);
    ASSERT_EQ(s.shapes.size(), 2u);
    EXPECT_TRUE(s.samples[0].sceneLit);
    EXPECT_EQ(s.samples[0].lighting, 0);
    EXPECT_FLOAT_EQ(s.samples[0].sun, 0.25f);
    EXPECT_FLOAT_EQ(s.samples[1].sun, 1);
    EXPECT_FLOAT_EQ(s.samples[0].color[0], 0.5f);
    EXPECT_FLOAT_EQ(s.samples[0].color[1], 0);
    EXPECT_NEAR(s.samples[0].coverage, 128 / 255.0f, 1e-6);
}

TEST(ObjectBounce, AveragePictureColour) {
    EXPECT_EQ(averageColor(Image{}), (std::array<float, 4>{1, 1, 1, 1}));
    Image big;
    big.width = big.height = 128;
    big.pixels.assign(128 * 128 * 4, 0); // transparent: never read
    big.levels.push_back(std::vector<std::uint8_t>(64 * 64 * 4, 255));
    EXPECT_EQ(averageColor(big), (std::array<float, 4>{1, 1, 1, 1}));
    Image dxt;
    dxt.width = dxt.height = 4;
    dxt.compressedFormat = 4;
    // One DXT1 block of colour 0xF800 (red) at both ends, every index 0.
    dxt.compressedLevels.push_back({0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
    const auto c = averageColor(dxt);
    EXPECT_FLOAT_EQ(c[0], 1);
    EXPECT_FLOAT_EQ(c[1], 0);
    EXPECT_FLOAT_EQ(c[3], 1);
}

} // namespace

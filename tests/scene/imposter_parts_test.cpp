/*
 * Follows a lot's imposter pictures from geometry to cache file. Groups of textured triangles
 * become pages, pages become camera shots, and shots drawn at several times the final size are
 * averaged into a canvas, which is then finished, compressed and written through the cache.
 * Further tests cover which instances show in each of the four drawing layers, and how the ground
 * is split so that the part under water remains. Group kinds and shot kinds are numbered
 * differently, which matters when reading the expectations.
 */
#include "formats/dxt5.hpp"
#include "scene/imposter_parts.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

using namespace ts2::scene;
namespace fs = std::filesystem;

namespace {

// A vertical quad of a walls or slices texture: x from x0 to x1 at y, z from z0 to z1.
void addQuad(ImposterGroup& g, float x0, float x1, float y, float z0, float z1, float u0, float u1) {
    // A vertex is seven floats: position, u, v and two more, left 0 here. Indexes start at the
    // vertices already present, so several quads can share one group. v is 1 at z0 and 0 at z1,
    // which puts the picture's top at the upper edge.
    const auto base = static_cast<std::uint32_t>(g.vertices.size() / 7);
    const float v[4][7] = {
        {x0, y, z0, u0, 1, 0, 0}, {x1, y, z0, u1, 1, 0, 0}, {x1, y, z1, u1, 0, 0, 0}, {x0, y, z1, u0, 0, 0, 0}};
    for (const auto& p : v) g.vertices.insert(g.vertices.end(), p, p + 7);
    for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) g.indices.push_back(base + i);
}

// A horizontal slice square at height z, seen from above (u along x, v down along -y).
ImposterGroup slice(float z, float u0, float u1) {
    ImposterGroup g;
    g.kind = 2;
    g.texture = "slices_0";
    // v falls from 1 to 0 as y grows. This direction is what makes the square face up; reversed,
    // it would face down.
    const float v[4][7] = {
        {0, 0, z, u0, 1, 0, 0}, {10, 0, z, u1, 1, 0, 0}, {10, 10, z, u1, 0, 0, 0}, {0, 10, z, u0, 0, 0, 0}};
    for (const auto& p : v) g.vertices.insert(g.vertices.end(), p, p + 7);
    g.indices = {0, 1, 2, 0, 2, 3};
    return g;
}

Image drawnOf(std::uint32_t w, std::uint32_t h, std::uint8_t value) {
    Image i;
    i.width = w;
    i.height = h;
    // Sets all four channels, alpha included. The cast makes the product run in size_t, not in 32
    // bits.
    i.pixels.assign(static_cast<std::size_t>(w) * h * 4, value);
    return i;
}

} // namespace

TEST(ImposterShots, TopShotsOnlyWithTheirGroups) {
    ImposterGroup walls;
    walls.kind = 1;
    walls.texture = "walls_0";
    addQuad(walls, 0, 1, 0, 0, 3, 0, 0.25f);
    EXPECT_EQ(imposterShots({walls}, {}).size(), 1u);
    ImposterGroup terrain, roofs;
    // Group kinds are 0 terrain, 1 walls, 2 slices, 3 roofs, while shots use 0 terrain, 1 roofs, 2
    // slices, 3 walls. A walls group of kind 1 therefore gives a shot of kind 3.
    terrain.kind = 0;
    roofs.kind = 3;
    const auto shots = imposterShots({terrain, roofs, walls}, {});
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].name, "terrain");
    EXPECT_EQ(shots[1].name, "roofs");
    EXPECT_EQ(shots[1].kind, 1);
    EXPECT_EQ(shots[2].kind, 3);
    // With the eye 5 away, a near plane at 4.5 starts the view half a unit in front of the page.
    EXPECT_FLOAT_EQ(shots[2].near, 4.5f);
    // The walls shot looks at the page's centre from 5 away along its normal.
    EXPECT_NEAR(shots[2].target[0], 0.5f, 1e-5f);
    EXPECT_NEAR(shots[2].target[2], 1.5f, 1e-5f);
    // The page lies at y = 0, so the eye is at 5 or -5; the test accepts either side.
    EXPECT_NEAR(std::fabs(shots[2].eye[1]), 5.0f, 1e-5f);
    // The extents are half sizes around the target: the quad is 1 wide and 3 high.
    EXPECT_NEAR(shots[2].right, 0.5f, 1e-5f);
    EXPECT_NEAR(shots[2].top, 1.5f, 1e-5f);
}

TEST(ImposterShots, PagesMergeByNameAndMapping) {
    ImposterGroup walls;
    walls.kind = 1;
    walls.texture = "walls_0";
    addQuad(walls, 0, 1, 0, 0, 3, 0, 0.25f);
    // Continues the first quad in space and in u at the same scale, 4 units of x per unit of u.
    // Both therefore belong to one page, which now ends at u = 0.5.
    addQuad(walls, 1, 2, 0, 0, 3, 0.25f, 0.5f);
    const auto pages = imposterPages({walls});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FLOAT_EQ(pages[0].umax, 0.5f);
    ImposterGroup other = walls;
    other.texture = "walls_1";
    // Keeps just the first quad. Its mapping equals that of walls, so the texture name alone makes
    // it a second page.
    other.vertices.resize(4 * 7);
    other.indices.resize(6);
    EXPECT_EQ(imposterPages({walls, other}).size(), 2u);
    // Degenerate texture mapping and out-of-range indexes are skipped.
    ImposterGroup bad = walls;
    // u is the fourth of the seven floats. With u the same everywhere, no direction in space can
    // be derived from it, so the triangles give no page.
    for (std::size_t i = 3; i < bad.vertices.size(); i += 7) bad.vertices[i] = 0;
    bad.indices.push_back(999);
    EXPECT_TRUE(imposterPages({bad}).empty());
}

TEST(ImposterShots, SliceDepths) {
    const auto heights = imposterSliceHeights({slice(0, 0, 0.2f), slice(3, 0.3f, 0.5f), slice(6, 0.6f, 0.8f)});
    EXPECT_EQ(heights, (std::vector<float>{0, 3, 6}));
    const auto shots = imposterShots({slice(3, 0.3f, 0.5f)}, heights);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].kind, 2);
    EXPECT_FLOAT_EQ(shots[0].eye[2], 100);
    // The eye is at height 100, so 100 - near is the top of the band drawn and 100 - far its
    // bottom: half a unit either side of the slice at 3.
    EXPECT_FLOAT_EQ(100 - shots[0].near, 3.5f);
    EXPECT_FLOAT_EQ(100 - shots[0].far, 2.5f);
    // The next slice is only 0.4 higher, so the band stops half way at 0.2 to keep the two apart.
    // Below there is no neighbour, and the full 0.5 remains.
    const auto low = imposterShots({slice(0, 0, 0.2f)}, {0, 0.4f});
    ASSERT_EQ(low.size(), 1u);
    EXPECT_NEAR(100 - low[0].near, 0.2f, 1e-5f);
    EXPECT_NEAR(100 - low[0].far, -0.5f, 1e-5f);
    // Seen from below: no shot.
    ImposterGroup under = slice(3, 0, 0.2f);
    // v is the fifth float. Replacing it by 1 - v mirrors the mapping, which turns the visible
    // side downwards.
    for (std::size_t i = 4; i < under.vertices.size(); i += 7) under.vertices[i] = 1 - under.vertices[i];
    EXPECT_TRUE(imposterShots({under}, heights).empty());
}

TEST(ImposterCanvas, PutNeedsExactDrawingAndAverages) {
    ImposterCanvas canvas;
    ImposterShot shot;
    shot.kind = 3;
    shot.name = "walls_0";
    shot.regionU0 = 0, shot.regionV0 = 0, shot.regionU1 = 0.25f, shot.regionV1 = 0.5f;
    // A quarter of 512 in width and half in height make 128 by 256.
    EXPECT_EQ(shotRect(shot, 512), (std::array<int, 4>{0, 0, 128, 256}));
    // At 4 drawn pixels per texel the drawing must be exactly 512 by 1024. One row short and put
    // changes nothing, not even adding an empty picture.
    canvas.put(shot, drawnOf(512, 1023, 9), 4);
    EXPECT_TRUE(canvas.pictures.empty());
    Image drawn = drawnOf(512, 1024, 0);
    // One block of 16 drawn pixels with values 0..15: mean 7.5 rounds to 8.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            drawn.pixels[(static_cast<std::size_t>(i) * 512 + j) * 4] = static_cast<std::uint8_t>(i * 4 + j);
    canvas.put(shot, drawn, 4);
    ASSERT_EQ(canvas.pictures.count("walls_0"), 1u);
    // The values sum to 120, and 120 / 16 = 7.5 rounds up.
    EXPECT_EQ(canvas.pictures["walls_0"].pixels[0], 8);
    // One entry for two calls: the refused drawing left none.
    ASSERT_EQ(canvas.bleeds.size(), 1u);
}

TEST(ImposterCanvas, BleedFadeAndLightMap) {
    Image p = drawnOf(8, 8, 0);
    p.pixels[(3 * 8 + 3) * 4] = 200;
    // The second corner is exclusive, so this is the single texel (3, 3). Spread by 2 it covers 1
    // to 5 both ways, diagonals included, and (6, 6) stays 0.
    bleedRect(p, 3, 3, 4, 4, 2);
    EXPECT_EQ(p.pixels[(1 * 8 + 1) * 4], 200);
    EXPECT_EQ(p.pixels[(5 * 8 + 5) * 4], 200);
    EXPECT_EQ(p.pixels[(6 * 8 + 6) * 4], 0);
    bleedRect(p, 0, 0, 8, 8, 3); // at the picture's edge: nothing outside is touched
    Image lot = drawnOf(512, 512, 100);
    // The lot fills the bottom left corner: columns 0 to 239, rows 512 - 160 = 352 to 511.
    // Brightness climbs from 0 on its border to full 16 texels inside, so row 353 has 100 / 16,
    // rounded to 6. Row 351 and column 240 are outside and keep their value.
    fadeLotBorder(lot, 240, 160, 16);
    EXPECT_EQ(lot.pixels[(511 * 512 + 0) * 4], 0);
    EXPECT_EQ(lot.pixels[(352 * 512 + 100) * 4], 0);
    EXPECT_EQ(lot.pixels[(351 * 512 + 100) * 4], 100);
    EXPECT_EQ(lot.pixels[(353 * 512 + 100) * 4], static_cast<std::uint8_t>(std::lround(100.0 / 16)));
    EXPECT_EQ(lot.pixels[(400 * 512 + 100) * 4], 100);
    EXPECT_EQ(lot.pixels[(400 * 512 + 240) * 4], 100);
    Image map = drawnOf(512, 512, 100);
    map.pixels[(508 * 512 + 4) * 4] = 128; // the texel under the top-left pixel: rows count from the lot's front
    // Each output pixel covers 512 / 64 = 8 texels and samples their middle, so the first one
    // reads column 4 and row 512 - 4 = 508. Colours are doubled and capped: 128 becomes 255 and
    // 100 becomes 200. Alpha is 255 whatever the map holds.
    const Image pic = lightMapPicture(map, 64);
    EXPECT_EQ(pic.pixels[0], 255);
    EXPECT_EQ(pic.pixels[1], 200);
    EXPECT_EQ(pic.pixels[3], 255);
    EXPECT_EQ(pic.pixels[(63 * 64) * 4], 200);
    // Without a map the picture still has its full size, but is zero throughout, alpha too.
    EXPECT_EQ(lightMapPicture(Image{}, 8).pixels, std::vector<std::uint8_t>(8 * 8 * 4, 0));
}

TEST(ImposterCanvas, FinishCompressWriteRead) {
    ImposterCanvas canvas;
    ImposterShot terrain;
    terrain.kind = 0;
    terrain.name = "terrain";
    Image drawn = drawnOf(2048, 2048, 0);
    // The four channels of a pixel are equal. 251 does not divide the row length of 2048, so
    // neighbouring rows differ and a shifted row would show.
    for (std::size_t i = 0; i < drawn.pixels.size(); ++i) drawn.pixels[i] = static_cast<std::uint8_t>((i / 4) % 251);
    canvas.put(terrain, drawn, 4);
    canvas.markWater([](int x, int y) { return x == 3 && y == 60; });
    Image lightMap = drawnOf(512, 512, 64);
    auto pictures = canvas.finish(&lightMap, 30, 20);
    // finish hands the pictures over and leaves the canvas empty. Its result holds the terrain and
    // the light map made from the map passed in.
    EXPECT_TRUE(canvas.pictures.empty());
    ASSERT_EQ(pictures.size(), 2u);
    ASSERT_TRUE(pictures.count("terrainLmap"));
    const auto compressed = compressImposterPictures(pictures);
    for (const auto& [name, image] : compressed) {
        EXPECT_EQ(image.compressedFormat, 8);
        EXPECT_TRUE(image.pixels.empty());
        ASSERT_EQ(image.compressedLevels.size(), 1u);
        // Both pictures are 512 by 512, which is 128 by 128 blocks of 16 bytes.
        EXPECT_EQ(image.compressedLevels[0].size(), 128u * 128 * 16);
    }
    const fs::path path = fs::temp_directory_path() / ("orvane-canvas-" + std::to_string(::getpid()) + ".orvimposter");
    const FileStamp stamp{42, 7};
    ASSERT_TRUE(writeImposterCache(path, stamp, compressed));
    const auto back = readImposterCache(path, stamp);
    // Removed before the assertions, so a failed read does not leave the file in the temp folder.
    fs::remove(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), compressed.size());
    for (const auto& [name, image] : compressed) EXPECT_EQ(back->at(name).compressedLevels, image.compressedLevels);
    // Compressed in bands, the blocks are those of the whole picture at once.
    const auto& terrainPixels = pictures.at("terrain");
    // The two agree only while each band starts on a multiple of four rows; a cut through a block
    // would change its bytes.
    const auto whole = ts2::scenegraph::compressDxt5(std::span<const std::uint8_t>(terrainPixels.pixels), 512, 512);
    ASSERT_EQ(whole.size(), compressed.at("terrain").compressedLevels[0].size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), compressed.at("terrain").compressedLevels[0].begin(),
                           [](std::byte a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    // A picture without pixels stays as it was.
    ImposterPictures none;
    none["x"] = Image{};
    EXPECT_EQ(compressImposterPictures(none).at("x").compressedFormat, 0);
}

TEST(ImposterLayers, InstancesByLayer) {
    // make changes a fresh default instance, and layers lists the answers for layers 0 to 3:
    // ground, roofs, floors, then walls and objects.
    struct Case {
        const char* what;
        std::function<void(Instance&)> make;
        std::array<bool, 4> layers;
    };
    // The fields beside the kind decide too. A floor of the lowest level counts as ground unless
    // it is a stage floor, pool water is ground on whatever level, and hidden takes a wall out of
    // every layer.
    const std::vector<Case> cases{
        {"ground", [](Instance& i) { i.kind = instance_kind::plain; }, {true, false, false, false}},
        {"floor of the lowest level",
         [](Instance& i) {
             i.kind = instance_kind::floor;
             i.level = 1;
         },
         {true, false, false, false}},
        {"stage floor there",
         [](Instance& i) {
             i.kind = instance_kind::floor;
             i.level = 1;
             i.stageFloor = 1;
         },
         {false, false, true, false}},
        {"upper floor",
         [](Instance& i) {
             i.kind = instance_kind::floor;
             i.level = 2;
         },
         {false, false, true, false}},
        {"ceiling",
         [](Instance& i) {
             i.kind = instance_kind::floor;
             i.level = 2;
             i.floorPart = 1;
         },
         {false, false, false, false}},
        {"pool water",
         [](Instance& i) {
             i.kind = instance_kind::floor;
             i.level = 2;
             i.waterBody = 1;
         },
         {true, false, false, false}},
        {"roof", [](Instance& i) { i.kind = instance_kind::roof; }, {false, true, false, false}},
        {"wall", [](Instance& i) { i.kind = instance_kind::wallPiece; }, {false, false, false, true}},
        {"wall hub", [](Instance& i) { i.kind = instance_kind::wallHub; }, {false, false, false, true}},
        {"object", [](Instance& i) { i.kind = instance_kind::object; }, {false, false, false, true}},
        {"Sim",
         [](Instance& i) {
             i.kind = instance_kind::object;
             i.actor = 1;
         },
         {false, false, false, false}},
        {"object of class 11",
         [](Instance& i) {
             i.kind = instance_kind::object;
             i.shapeWord = 11;
         },
         {false, false, false, false}},
        {"hidden wall",
         [](Instance& i) {
             i.kind = instance_kind::wallPiece;
             i.hidden = 1;
         },
         {false, false, false, false}},
        {"skirt", [](Instance& i) { i.kind = instance_kind::lotSkirt; }, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        Instance instance;
        c.make(instance);
        for (int layer = 0; layer < 4; ++layer)
            EXPECT_EQ(inImposterLayer(instance, layer, 1), c.layers[std::size_t(layer)])
                << c.what << " layer " << layer;
        EXPECT_FALSE(inImposterLayer(instance, 4, 1)) << c.what;
    }
}

TEST(ImposterLayers, GroundUnderWaterStaysTheRestGoes) {
    Scene scene;
    Material plain, painted;
    painted.terrainLayer = true;
    scene.materials = {plain, painted};
    // Two tiles of painted ground, (0, 0) and (1, 0), two triangles each, and a plain part.
    MeshPart ground;
    ground.material = 1;
    ground.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0};
    // Both tiles share the vertices 1 and 2 on their common edge. The first six indexes are tile
    // (0, 0), the last six tile (1, 0).
    ground.indices = {0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2};
    MeshPart other = ground;
    other.material = 0;
    Mesh mesh;
    mesh.parts = {other, ground};
    scene.meshes = {mesh};
    Instance terrain;
    terrain.mesh = 0;
    scene.instances = {terrain};

    // A copy, because the function edits the scene in place. With no tile under water, neither a
    // part nor a material is added.
    Scene dry = scene;
    keepUnderwaterGround(dry, [](int, int) { return false; });
    EXPECT_EQ(dry.meshes[0].parts.size(), 2u);
    EXPECT_EQ(dry.materials.size(), 2u);

    keepUnderwaterGround(scene, [](int x, int y) { return x == 1 && y == 0; });
    ASSERT_EQ(scene.meshes[0].parts.size(), 3u);
    ASSERT_EQ(scene.materials.size(), 3u);
    // The wet triangles move to a new part in front, whose material is no longer marked as a
    // terrain layer. Their indexes are unchanged, so the part needs the full vertex list, not just
    // the corners of its own tile.
    EXPECT_FALSE(scene.materials[2].terrainLayer);
    EXPECT_EQ(scene.meshes[0].parts[0].material, 2);
    EXPECT_EQ(scene.meshes[0].parts[0].indices, (std::vector<std::uint32_t>{1, 4, 5, 1, 5, 2}));

    // Must come after keepUnderwaterGround: this drops the parts whose material is a terrain
    // layer, and the wet tile survives only because it already has its own material 2. The plain
    // part was never marked and stays.
    dropLotGround(scene);
    ASSERT_EQ(scene.meshes[0].parts.size(), 2u);
    EXPECT_EQ(scene.meshes[0].parts[0].material, 2);
    EXPECT_EQ(scene.meshes[0].parts[1].material, 0);
}

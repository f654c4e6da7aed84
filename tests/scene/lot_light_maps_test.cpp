// Filling a lot scene's light maps: outdoor floor texels with and without the sun's shadow in
// their alpha, wall faces lit by the sun through the shadow grid or by their side's light, the
// flat light of faces out in the open, the margin light map's difference and its rescaling at
// the lot's edge, the maps that are skipped, and the margin map's size and the water's mapping.

#include "scene/lot_light_maps.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2::scene;

LightGrid gridOf(int w, int h, float l, bool outside) {
    LightGrid g;
    g.width = w;
    g.height = h;
    g.cells.resize(std::size_t(4 * w * h));
    g.tiles.resize(std::size_t(w * h));
    for (auto& t : g.tiles) t.hasFloor = 1;
    for (auto& c : g.cells) {
        c.slots[0].used = 1;
        c.slots[0].light = {l, l, l};
        c.slots[0].open = 0;
        c.slots[0].outside = outside ? 1 : 0;
        c.slots[0].room = outside ? 0 : 1;
        c.slots[1].open = 0;
    }
    return g;
}

std::int32_t addImage(Scene& s, std::uint32_t w, std::uint32_t h, std::uint8_t fill = 7) {
    Image image;
    image.width = w;
    image.height = h;
    image.pixels.assign(std::size_t(w) * h * 4, fill);
    s.textures.push_back(image);
    return std::int32_t(s.textures.size() - 1);
}

lotlighting::Settings sunSettings() {
    lotlighting::Settings s;
    s.incidenceLights = {{{1, 1, 1}, 1, {0.6f, 0, 0.8f}}};
    s.skyColor = {0.2f, 0.2f, 0.2f};
    s.terrainStrength = 1;
    return s;
}

// A 2 × 2 lot, all of it outdoors, one floor map, a 16 × 16 wall map with two faces.
struct Fixture {
    Scene scene;
    lotlighting::Result result;
    lotlighting::Settings settings = sunSettings();
    lotshadow::Grid grid;
    lotshadow::Inputs inputs;
    lotlightmaps::Sunlight sun;

    Fixture() {
        auto& block = scene.lotLightMaps.emplace();
        block.levelTextures = {addImage(scene, 16, 16)};
        block.extraTextures = {addImage(scene, 8, 8)};
        block.wallAtlas = addImage(scene, 16, 16);
        block.extraTexture = addImage(scene, 8, 8);
        block.wallFaces[{0, 1, 0, 1, 2}] = {0, 0, 4, 8};  // faces +x, towards the sun
        block.wallFaces[{0, 2, 2, 2, 0}] = {4, 0, 8, 8};  // faces -x
        block.wallFaces[{0, 0, 1, 0, 1}] = {8, 0, 12, 8}; // no length
        result.levels = {gridOf(2, 2, 0, true)};
        wallruns::Wall wall;
        wall.segments.resize(3);
        wall.segments[0].x0 = 1, wall.segments[0].y0 = 0, wall.segments[0].x1 = 1, wall.segments[0].y1 = 2;
        wall.segments[1].x0 = 2, wall.segments[1].y0 = 2, wall.segments[1].x1 = 2, wall.segments[1].y1 = 0;
        wall.segments[2].x0 = 0, wall.segments[2].y0 = 1, wall.segments[2].x1 = 0, wall.segments[2].y1 = 1;
        result.wallLight.walls = {wall};
        grid.width = grid.height = 16;
        grid.ground.assign(256, 0.0f);
        grid.tops.assign(256, 0.0f);
        grid.shade.assign(256, lotshadow::kNothing);
        for (int y = 0; y < 16; ++y) grid.shade[std::size_t(y * 16 + 9)] = 1.0f; // one column of cells in shade
        grid.shade[3 * 16 + 3] = 1.0f;
        inputs.width = inputs.height = 2;
        inputs.levels = 1;
        inputs.heights = [](int, int, int level) { return 3.0f * float(level); };
        sun.grid = &grid;
        sun.shadowInputs = &inputs;
        sun.shadeScale = 0.5f;
        sun.outdoorTile = [](int, int) { return true; };
        sun.groundNormal = [](float, float) { return std::array<float, 3>{0, 0, 1}; };
    }

    const std::uint8_t* floorTexel(int x, int y) const {
        return &scene.textures[0].pixels[std::size_t(y * 16 + x) * 4];
    }
    const std::uint8_t* wallTexel(int x, int y) const {
        return &scene.textures[std::size_t(scene.lotLightMaps->wallAtlas)].pixels[std::size_t(y * 16 + x) * 4];
    }
};

std::vector<std::uint8_t> bytes(const std::uint8_t* p) { return {p, p + 4}; }

TEST(LotLightMaps, OutdoorFloorTexelsTakeTheSunAndItsShadow) {
    Fixture f;
    lotlightmaps::fill(f.scene, f.result, f.settings, nullptr);
    // The sun at full strength: 0.2 × 0.2 + 0.8, halved.
    EXPECT_EQ(bytes(f.floorTexel(3, 3)), (std::vector<std::uint8_t>{108, 108, 108, 255}));
    const auto incidence = f.scene.textures[1].pixels;
    EXPECT_NE(incidence, std::vector<std::uint8_t>(incidence.size(), 7)); // made from the room pass

    Fixture shaded;
    lotlightmaps::fill(shaded.scene, shaded.result, shaded.settings, &shaded.sun);
    // One unit under the shade: visibility 0.5, alpha round(256 × sqrt(0.5)).
    EXPECT_EQ(bytes(shaded.floorTexel(3, 3)), (std::vector<std::uint8_t>{67, 67, 67, 181}));
    EXPECT_EQ(bytes(shaded.floorTexel(4, 3)), (std::vector<std::uint8_t>{108, 108, 108, 255}));
}

TEST(LotLightMaps, WallFacesTakeTheSunOrTheirSidesLight) {
    Fixture f;
    lotlightmaps::fill(f.scene, f.result, f.settings, &f.sun);
    // Facing the sun: shaded low on the face, in the sun at its top (the shadow is 1 high).
    EXPECT_EQ(bytes(f.wallTexel(1, 0)), (std::vector<std::uint8_t>{87, 87, 87, 255}));
    EXPECT_LT(f.wallTexel(1, 7)[0], 87);
    // Facing away: the sky alone.
    EXPECT_EQ(bytes(f.wallTexel(5, 4)), (std::vector<std::uint8_t>{26, 26, 26, 255}));
    // A segment without length still writes its block, without the sun.
    EXPECT_EQ(bytes(f.wallTexel(9, 4)), (std::vector<std::uint8_t>{0, 0, 0, 255}));

    Fixture open;
    open.scene.lotLightMaps->faceRecords.push_back({{0, 1, 0, 1, 2}, {}});
    lotlightmaps::fill(open.scene, open.result, open.settings, &open.sun);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(bytes(open.wallTexel(2, y)), (std::vector<std::uint8_t>{87, 87, 87, 255}));
}

TEST(LotLightMaps, MarginMapDifferencesAndSkippedMaps) {
    Scene scene;
    auto& block = scene.lotLightMaps.emplace();
    block.levelTextures = {addImage(scene, 8, 8)}; // 8 texels a tile of another lot: skipped
    block.texture = addImage(scene, 32, 32);
    block.margin = 1;
    lotlighting::Result result;
    result.levels = {gridOf(2, 2, 0.75f, false)};
    result.around = gridOf(4, 4, 0.5f, true);
    for (int cy = 2; cy < 6; ++cy)
        for (int cx = 2; cx < 6; ++cx)
            result.around.cells[std::size_t(cy * 8 + cx)].slots[0].light = {0.25f, 0.25f, 0.25f};
    result.aroundWithoutSources = gridOf(4, 4, 0.25f, true);
    lotlightmaps::fill(scene, result, sunSettings(), nullptr);
    EXPECT_EQ(scene.textures[0].pixels, std::vector<std::uint8_t>(256, 7));
    const auto texel = [&](int x, int y) { return bytes(&scene.textures[1].pixels[std::size_t(y * 32 + x) * 4]); };
    EXPECT_EQ(texel(12, 12), (std::vector<std::uint8_t>{128, 128, 128, 255})); // inside: 192 - 64
    EXPECT_EQ(texel(2, 12), (std::vector<std::uint8_t>{64, 64, 64, 255}));     // outside, nothing at the edge: D

    Scene none;
    lotlightmaps::fill(none, result, sunSettings(), nullptr);
    EXPECT_TRUE(none.textures.empty());
}

TEST(LotLightMaps, MarginMapSizesAndTheWatersMapping) {
    struct Case {
        std::uint32_t tiles;
        std::int32_t margin;
    };
    for (const Case c : {Case{200, 16}, Case{230, 13}, Case{256, 0}}) {
        Scene scene;
        auto& block = scene.lotLightMaps.emplace();
        block.firstLevel = -1;
        block.levelTextures = {addImage(scene, 8, 8), addImage(scene, 8 * c.tiles, 8 * 100)};
        scene.addLightMapTexture();
        EXPECT_EQ(block.margin, c.margin) << c.tiles;
        if (c.margin == 0) {
            EXPECT_EQ(block.texture, -1);
            continue;
        }
        const Image& margin = scene.textures[std::size_t(block.texture)];
        EXPECT_EQ(margin.width, 8 * (c.tiles + 2 * std::uint32_t(c.margin)));
        EXPECT_EQ(margin.height, 8 * (100 + 2 * std::uint32_t(c.margin)));
        const auto made = block.texture;
        scene.addLightMapTexture();
        EXPECT_EQ(block.texture, made); // made once
    }

    Scene scene;
    auto& block = scene.lotLightMaps.emplace();
    block.levelTextures = {addImage(scene, 16, 16)};
    scene.addLightMapTexture();
    ASSERT_EQ(block.margin, 16);
    for (const char* name : {"lot skirt sea", "lot skirt Sea", "lot skirt ground"}) {
        Instance& inst = scene.instances.emplace_back();
        inst.kind = instance_kind::lotSkirt;
        inst.name = name;
    }
    scene.placeWaterLightMap(Transform::fromPositionYaw(10, 20, 0, 0));
    EXPECT_EQ(scene.instances[0].lightTexture, -1);
    EXPECT_EQ(scene.instances[0].lightMapStrength, 0);
    for (std::size_t i = 1; i < 3; ++i) {
        const auto& inst = scene.instances[i];
        EXPECT_EQ(inst.lightTexture, block.texture);
        EXPECT_FLOAT_EQ(inst.lightMapStrength, 1.8f);
        // The lot's corner (10, 20) maps to the margin's inner corner: 16 tiles of 34 across.
        const auto& m = inst.lightMapMapping;
        EXPECT_NEAR(m[0] * 10 + m[1] * 20 + m[3], 16.0 / 34.0, 1e-6);
        EXPECT_NEAR(m[4] * 10 + m[5] * 20 + m[7], 16.0 / 34.0, 1e-6);
    }
}

} // namespace

/*
 * Tests how material definitions and their text properties become materials and textures in a
 * SceneBuilder's scene. The first test calls the property readers alone; the others write a small
 * install, open it through Assets and ask the builder for materials by name. Builder calls return
 * an index into the scene's lists, or -1 when nothing can be made. Results are cached, so the
 * order of calls within a test matters: several checks rely on an earlier call having made an
 * entry already.
 */
#include "scene/builder.hpp"

#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace ts2::scene;
using namespace scenetest;

namespace {

ts2::scenegraph::MaterialDefinition definition(std::string type, std::map<std::string, std::string> properties) {
    ts2::scenegraph::MaterialDefinition d;
    d.materialType = std::move(type);
    d.properties = std::move(properties);
    return d;
}

// Writes the textures and material definitions that the builder tests look up. Definitions are
// stored under their name plus "_txmt", while the tests ask for the bare name. Each definition
// sets only the properties its case needs, so whatever else a test sees comes from defaults.
struct MaterialInstall : FixtureInstall {
    MaterialInstall() {
        ts2::dbpf::PackageImage models;
        putTexture(models, "wood", 16, {100, 60, 30, 255});
        putTexture(models, "lottexture-grass", 16, {0, 200, 0, 255});
        putTexture(models, "lottexture-beach", 16, {200, 200, 0, 255});
        const auto put = [&](const std::string& name, const std::string& type,
                             std::vector<std::pair<std::string, std::string>> p) {
            models.put(keyOf(kTxmt, name + "_txmt"), material(name, type, std::move(p)));
        };
        put("mask", "PhongTextureMask", {{"stdMatBaseTextureName", "wood"}});
        put("both", "StandardMaterial", {{"stdMatAlphaBlendMode", "blend"}, {"stdMatAlphaTestEnabled", "true"}});
        put("diff", "StandardMaterial", {{"stdMatDiffCoef", "2,3"}, {"stdMatLayer", "5000"}});
        put("alpha", "TextureAlpha", {{"stdMatDiffCoef", "2,3"}});
        put("tiles", "StandardMaterial",
            {{"stdMatBaseTextureEnabled", "true"},
             {"stdMatBaseTextureName", "wood"},
             {"stdMatTextureCoordAnimMode", "tile"},
             {"stdMatTextureCoordAnimNumTiles", "4,1"},
             {"stdMatTextureCoordTileAnimSpeed", "0.5"},
             {"floorMaterialScaleU", "100"},
             {"floorMaterialScaleV", "0.01"}});
        put("hairy", "SimStandardMaterial", {{"stdMatAlphaBlendMode", "blend"}, {"stdMatLayer", "2"}});
        put("nothing", "Null", {});
        put("glass_null", "StandardMaterial", {{"stdMatAlphaBlendMode", "blend"}, {"stdMatAlphaMultiplier", "0.5"}});
        put("spec", "StandardMaterial", {{"stdMatSpecPower", "1.0"}, {"stdMatSpecCoef", "1,1,1"}});
        write(models);
    }
};

} // namespace

TEST(MaterialProperties, Readers) {
    struct IntCase {
        const char* text;
        std::int32_t want;
    };
    // Reading stops at the first character that isn't part of the number, so "-3abc" gives -3. A
    // value too high for the range is cut to 1000, but one too large for a 32-bit integer gives 0,
    // as does text without leading digits.
    for (const auto& c : {IntCase{"5000", 1000}, IntCase{"-3abc", -3}, IntCase{"x1", 0}, IntCase{"", 0},
                          IntCase{"99999999999", 0}, IntCase{"-", 0}})
        EXPECT_EQ(intProperty(definition("", {{"n", c.text}}), "n"), c.want) << c.text;
    EXPECT_EQ(parseFloatList(""), std::vector<float>{});
    // The empty item and the unreadable "x" both come out as 1 and keep their places, so later
    // components don't shift. The comma at the end adds no item.
    EXPECT_EQ(parseFloatList("1,,x,2,"), (std::vector<float>{1, 1, 1, 2}));
    EXPECT_EQ(parseFloatList(" 0.5abc"), std::vector<float>{0.5f});
    EXPECT_TRUE(boolProperty(definition("", {{"b", "1"}}), "b"));
    // Matching is exact: "True" with a capital doesn't count as set.
    EXPECT_FALSE(boolProperty(definition("", {{"b", "True"}}), "b"));
    auto legacy = definition("PhongTextureMask", {{"stdMatDiffCoef", "0.5,0.5,0.5,0.25"}});
    // The return value tells whether the definition was changed. The fourth component of the
    // diffuse coefficient, 0.25, becomes the alpha multiplier, and numbers are written back with
    // six decimals.
    EXPECT_TRUE(normalizeLegacyMaterial(legacy));
    EXPECT_EQ(legacy.properties.at("stdMatAlphaRefValue"), "0");
    EXPECT_EQ(legacy.properties.at("stdMatAlphaMultiplier"), "0.250000");
    EXPECT_EQ(legacy.properties.at("stdMatDiffCoef"), "0.500000,0.500000,0.500000,0.250000");
    auto plain = definition("StandardMaterial", {});
    EXPECT_FALSE(normalizeLegacyMaterial(plain));
    // A power of 1 switches the highlight off even at full strength, and a coefficient of 0.1 does
    // so even at power 5.
    EXPECT_FALSE(specularSettings(definition("", {{"stdMatSpecPower", "1.0"}, {"stdMatSpecCoef", "1,1,1"}})));
    EXPECT_FALSE(specularSettings(definition("", {{"stdMatSpecPower", "5"}, {"stdMatSpecCoef", "0.1,0.1,0.1"}})));
    EXPECT_FALSE(environmentSettings(definition("", {{"stdMatEnvCubeMode", "none"}})));
}

TEST(MaterialsFromDefinitions, Table) {
    MaterialInstall install;
    Assets assets(install.install());
    SceneBuilder b(assets);
    // Names ignore case, so "MASK" finds "mask", and the lookup of "mask" below returns the same
    // index 0. The fields of each reference are read before the next call that adds a material,
    // since a growing list may move its elements.
    const Material& mask = b.scene.materials[static_cast<std::size_t>(b.materialFromTxmt("MASK", false))];
    EXPECT_EQ(mask.blendMode, 1u);
    // The cutoff lies half a step of an 8-bit alpha below zero, about -0.00196, so even a fully
    // transparent texel is above it.
    EXPECT_NEAR(mask.alphaCutoff, -0.5f / 255.0f, 1e-7f);
    EXPECT_GE(mask.texture, 0);
    EXPECT_EQ(b.materialFromTxmt("mask", false), 0);
    const Material& both = b.scene.materials[static_cast<std::size_t>(b.materialFromTxmt("both", false))];
    EXPECT_EQ(both.blendMode, 2u);
    EXPECT_EQ(both.alphaCutoff, 0.5f);
    EXPECT_EQ(both.drawOrder, 17);
    const Material& diff = b.scene.materials[static_cast<std::size_t>(b.materialFromTxmt("diff", false))];
    // Missing components are filled with 1, and values above 1 are kept: "2,3" becomes 2, 3, 1, 1.
    // The TextureAlpha material below has the same property and ignores it.
    EXPECT_EQ(diff.diffuse, (std::array<float, 4>{2, 3, 1, 1}));
    // Each layer spans 18 places in the draw order. The layer 5000 is first cut to 1000, and 1000
    // * 18 is 18000. The blended material above has no layer and gets 0 * 18 + 17.
    EXPECT_EQ(diff.drawOrder, 18000);
    EXPECT_EQ(b.scene.materials[static_cast<std::size_t>(b.materialFromTxmt("alpha", false))].diffuse,
              (std::array<float, 4>{1, 1, 1, 1}));
    const Material& tiles = b.scene.materials[static_cast<std::size_t>(b.materialFromTxmt("tiles", false))];
    EXPECT_EQ(tiles.animTiles, 4);
    EXPECT_EQ(tiles.animSpeed, 0.5f);
    // Floor scales are held between 0.125 and 64, so 100 and 0.01 end at the two limits.
    EXPECT_EQ(tiles.floorScale, (std::array<float, 2>{64, 0.125f}));
    // Asking for hair changes nothing for a StandardMaterial: both calls share one cached entry.
    // Only the sim material below turns into a hair blend.
    const int plainHair = b.materialFromTxmt("both", true);
    EXPECT_EQ(plainHair, b.materialFromTxmt("both", false));
    const Material& hair = b.scene.materials[static_cast<std::size_t>(b.materialFromTxmt("hairy", true))];
    EXPECT_TRUE(hair.simMaterial);
    EXPECT_TRUE(hair.hairBlend);
    EXPECT_EQ(hair.drawOrder, 2 * 18 + 3);
    EXPECT_GE(b.materialFromTxmt("nothing", false), 0);
    // A material of type Null still gets an index; its name is recorded so that it can be told
    // apart from a missing one.
    EXPECT_TRUE(b.nullMaterials.count("nothing"));
    EXPECT_EQ(b.scene.materials[static_cast<std::size_t>(b.materialFromTxmt("spec", false))].specularPower, 0.0f);
    EXPECT_EQ(b.materialFromTxmt("missing", false), -1);
    EXPECT_EQ(b.missingMaterialDefinitions, 1u);
    EXPECT_EQ(b.materialFromTxmt("MISSING", false), -1);
    // A missing name is remembered, ignoring case, so asking again doesn't raise the count.
    EXPECT_EQ(b.missingMaterialDefinitions, 1u);
    // A cutout name falls back to its base material with the texture as a mask, or to the base.
    const int cut = b.materialFromTxmt("mask-cutout-wood", false);
    EXPECT_NE(cut, b.materialFromTxmt("mask", false));
    EXPECT_GE(b.scene.materials[static_cast<std::size_t>(cut)].maskTexture, 0);
    // "0" names no texture, so no mask can be made and the base material itself is returned.
    EXPECT_EQ(b.materialFromTxmt("mask-cutout-0", false), b.materialFromTxmt("mask", false));
}

TEST(BuilderMaterials, Table) {
    MaterialInstall install;
    Assets assets(install.install());
    SceneBuilder b(assets);
    const int base = b.terrainMaterial("lottexture-grass", 8, 1.0f, false);
    // The number after the texture name is part of the identity: 8 and 9 give separate materials
    // for the same texture.
    EXPECT_NE(base, b.terrainMaterial("lottexture-grass", 9, 1.0f, false));
    EXPECT_TRUE(b.scene.materials[static_cast<std::size_t>(base)].terrainLayer);
    EXPECT_EQ(b.scene.materials[static_cast<std::size_t>(base)].detailTexture, -1);
    EXPECT_TRUE(b.scene.materials[static_cast<std::size_t>(base)].hasDetailTexture);
    EXPECT_TRUE(
        b.scene.materials[static_cast<std::size_t>(b.terrainMaterial("lottexture-grass", 8, 1.0f, true))].terrainLayer);
    EXPECT_FALSE(
        b.scene.materials[static_cast<std::size_t>(b.terrainMaterial("lottexture-beach", 8, 1.0f, true))].terrainLayer);
    const int one = b.textureMaterial("wood", 0.5f, false);
    const int twoSided = b.textureMaterial("wood", 0.5f, true);
    EXPECT_NE(one, twoSided);
    // The cache key spells out the opacity with six decimals, so any change to that format breaks
    // this lookup.
    EXPECT_TRUE(b.materialCache.count("wood texture 0.500000"));
    // Whole names key particles: names that differ after 200 characters get materials of their own.
    const std::string longA = std::string(250, 'a') + "x", longB = std::string(250, 'a') + "y";
    EXPECT_EQ(b.particleMaterial(longA, {1, 1, 1, 1}, false, 0), -1); // no such texture
    // A failed lookup must leave no entry under the name.
    EXPECT_EQ(b.materialCache.count(longA), 0u);
    const int p1 = b.particleMaterial("wood", {1, 1, 1, 1}, true, 2);
    EXPECT_EQ(b.scene.materials[static_cast<std::size_t>(p1)].blendMode, 4u);
    EXPECT_EQ(b.floorGridMaterial(false), -1);
    // Regions sample texel centres; sizes and coordinates that can't make a picture give none.
    const int tile = b.tileRegionMaterial("wood", 4, 2, 3, 1, {1, 1, 1});
    const Material& tileMaterial = b.scene.materials[static_cast<std::size_t>(tile)];
    ASSERT_GE(tileMaterial.texture, 0);
    EXPECT_EQ(b.scene.textures[static_cast<std::size_t>(tileMaterial.texture)].width, 128u);
    // A width of zero, a picture of 5000 by 5000 and a coordinate that isn't a number each give a
    // valid material without a texture. The index can therefore be used without a check, but its
    // texture can't.
    for (const auto& [w, h, u] : {std::tuple{0, 4, 0.0}, std::tuple{5000, 5000, 0.1}, std::tuple{4, 4, std::nan("")}}) {
        const int r = b.regionMaterial("wood", u, 0, 1, 1, w, h, {1, 1, 1});
        EXPECT_EQ(b.scene.materials[static_cast<std::size_t>(r)].texture, -1);
    }
    // Coordinates outside the texture, from -3 up, are no error as long as the size is sensible.
    const int clamped = b.regionMaterial("wood", -3, -3, 5, 5, 2, 2, {1, 1, 1});
    EXPECT_GE(b.scene.materials[static_cast<std::size_t>(clamped)].texture, 0);
    EXPECT_EQ(b.poolWallMaterialName("mask"), "mask|pool wall");
    const auto count = b.scene.materials.size();
    // The first call made the variant; the second, in other case, must find it and leave the
    // number of materials as it was. A name without a definition comes back unchanged, as the
    // "missing" check shows.
    EXPECT_EQ(b.poolWallMaterialName("MASK"), "mask|pool wall");
    EXPECT_EQ(b.scene.materials.size(), count);
    EXPECT_EQ(b.scene.materials[static_cast<std::size_t>(b.materialFromTxmt("mask|pool wall", false))].causticsPass,
              2u);
    EXPECT_EQ(b.poolWallMaterialName("missing"), "missing");
    const int body = b.waterBodyMaterial("pool", "missing-bump", "caustics", 3, {1, 1, 1}, 1.5f);
    EXPECT_EQ(body, -1);
    // Composites: one layer, alpha opaque; the key names the stack.
    const int c = b.compositeTexture({{"wood", "", 255}}, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(b.scene.textures[static_cast<std::size_t>(c)].pixels[3], 255);
    // The stack of layers is the key, so the same stack built another way finds this texture
    // again.
    EXPECT_EQ(b.textureCache.at("layers|wood"), c);
    EXPECT_EQ(b.compositeTexture({{"missing", "", 255}}, 0), -1);
    // The definition announces three textures but names only the first. The absent ones are
    // skipped, the stack is again just "wood", and the cached index c comes back.
    EXPECT_EQ(b.compositeFromDefinition(definition("", {{"numTexturesToComposite", "3"}, {"baseTexture0", "wood"}})),
              c);
}

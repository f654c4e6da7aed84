#include "scene/sim_materials.hpp"

#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

namespace ts2::scene {
namespace {

using simbody::partKey;

// SimSkin materials over flat textures, a standard one, one whose normal map is missing and one
// whose texture is missing; a default skin part of tone 2 for adults.
struct MaterialInstall : simbody::BodyInstall {
    MaterialInstall() {
        for (const auto& name : {"skin", "skin2", "top", "bottom", "body", "layer", "hair", "hairtone", "layerhair",
                                 "face", "defskin", "overlay"})
            simbody::putSimMaterial(models, name);
        simbody::putSimMaterial(models, "plain", {100, 100, 100, 255}, "StandardMaterial");
        simbody::putMaterial(models, "bumpy", "SimSkin",
                             {{"stdMatBaseTextureName", "top"}, {"stdMatNormalMapTextureName", "nowhere"}});
        simbody::putMaterial(models, "bare", "SimSkin", {{"stdMatBaseTextureName", "nowhere"}});
        simbody::putMaterial(models, "untextured", "SimSkin", {});
        simbody::putModel(models, "defbody", {{"body", "defskin"}});
        simbody::putPart(skins, partKey(1),
                         {{"age", "8"},
                          {"gender", "3"},
                          {"parts", "8"},
                          {"category", "128"},
                          {"skintone", "00000002-0000-0000-0000-000000000000"}},
                         "defbody", {{"defskin", "body"}});
        finish();
    }
};

SimPart part(std::uint32_t kind, std::vector<MaterialOverride> overrides) {
    SimPart p;
    p.kind = kind;
    p.overrides = std::move(overrides);
    return p;
}

TEST(SimMaterials, SubsetsAndSkinLists) {
    const std::vector<MaterialOverride> one{{"a", "top"}}, two{{"a", "Top"}, {"b", "body"}};
    EXPECT_EQ(materialForSubset({}, "top"), "");
    EXPECT_EQ(materialForSubset(one, "anything"), "a");
    EXPECT_EQ(materialForSubset(two, "TOP"), "a");
    EXPECT_EQ(materialForSubset(two, "body"), "b");
    EXPECT_EQ(materialForSubset(two, "hair"), "");

    SimLook look;
    look.category128Materials = {"hair", "top", "bottom", "body"};
    EXPECT_EQ(skinMaterials(look, 16), (std::vector<MaterialOverride>{{"bottom", ""}}));
    EXPECT_EQ(skinMaterials(look, 4), (std::vector<MaterialOverride>{{"body", ""}}));
    look.category128Materials[3].clear();
    EXPECT_EQ(skinMaterials(look, 8), (std::vector<MaterialOverride>{{"top", ""}}));
    look.category128Overrides[16] = {{"legs", "bottom"}};
    look.category128Overrides[8] = {{"whole", "body"}};
    EXPECT_EQ(skinMaterials(look, 8), (std::vector<MaterialOverride>{{"whole", "body"}}));
    EXPECT_EQ(skinMaterials(look, 4), (std::vector<MaterialOverride>{{"legs", "bottom"}}));
    EXPECT_TRUE(skinMaterials(SimLook{}, 8).empty());

    EXPECT_TRUE(hasMarkedSkin("6BAF064A-85AD-4E37-8D81-A987E9F8DA46"));
    EXPECT_FALSE(hasMarkedSkin("6baf064a85ad4e378d81a987e9f8da46"));
    EXPECT_TRUE(sameIgnoringCase("AbC", "aBc"));
    EXPECT_FALSE(sameIgnoringCase("ab", "abc"));
}

TEST(SimMaterials, CompositesPerSubset) {
    MaterialInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    SimLook look;
    look.age = 8;
    look.gender = 1;
    look.category128Overrides[8] = {{"skin", "body"}};
    look.category128Overrides[16] = {{"skin2", ""}};
    look.category2048Overrides = {{{"layer", "body"}, {"layer", "hands"}}};
    look.parts = {part(1, {{"hair", "hair"}}), part(4, {{"top", "top"}, {"plain", "belt"}}),
                  part(16, {{"bottom", "bottom"}, {"bottom", "Bottom"}}),
                  part(8, {{"body", "body"}, {"bumpy", "cape"}})};
    int defaults = 0;
    const DefaultSkinSource source = [&] {
        ++defaults;
        return std::vector<MaterialOverride>{};
    };
    const auto composites = skinComposites(builder, assets, look, source);
    // The top and the bottom share one composite under "top"; "Bottom" keeps its own; the belt's
    // standard material makes none; the body's skin, its layer and its clothing make one; the cape
    // adds its name but no texture (its normal map is missing). A skin list of one pair serves
    // every subset; a body layer of two only its own.
    const SkinComposites expected{{{1, 0}, "_skin2_top_bottom"},
                                  {{2, 0}, "_skin2_top_bottom"},
                                  {{2, 1}, "_skin2_bottom"},
                                  {{3, 0}, "_skin_layer_body"},
                                  {{3, 1}, "_skin_bumpy"}};
    EXPECT_EQ(composites, expected);
    EXPECT_EQ(defaults, 0);
    const int made = builder.compositeMaterial("_skin_layer_body", "body", {}, 0);
    ASSERT_GE(made, 0);
    EXPECT_GE(builder.scene.materials[static_cast<std::size_t>(made)].texture, 0);

    // A subset the skin list misses asks the default skin, once for all subsets.
    look.category128Overrides = {{8, {{"skin", "body"}, {"skin2", "legs"}}}};
    look.category2048Overrides.clear();
    look.parts = {part(8, {{"body", "hands"}, {"body", "feet"}})};
    skinComposites(builder, assets, look, source);
    EXPECT_EQ(defaults, 1);
    // Without a source the catalog's default skin of tone 2 serves: an adult's, also for 64.
    look.age = 64;
    const auto composed = skinComposites(builder, assets, look, {});
    EXPECT_EQ(composed.at({0, 0}), "_defskin_body");
    EXPECT_EQ(defaultSkin(assets, assets.outfitCatalog(), 64, 1, 1),
              (std::vector<MaterialOverride>{{"defskin", "body"}}));
    EXPECT_EQ(defaultSkinPart(assets.outfitCatalog(), 4, 1, 1), nullptr);
    // A skin without a texture still names the composite; the clothing's texture is its only one.
    look.category128Overrides = {{8, {{"bare", ""}}}};
    EXPECT_EQ(skinComposites(builder, assets, look, source).at({0, 1}), "_bare_body");
    // Without kinds 4, 8 and 16 there is nothing to compose.
    look.parts = {part(1, {{"hair", "hair"}}), part(2, {{"face", "face"}})};
    EXPECT_TRUE(skinComposites(builder, assets, look, source).empty());
}

TEST(SimMaterials, HairAndFaceLayers) {
    MaterialInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    SimLook look;
    EXPECT_EQ(hairMaterial(builder, assets, look, "hair"), "hair");
    look.category128Materials[0] = "untextured"; // no base texture: the hair stays
    EXPECT_EQ(hairMaterial(builder, assets, look, "hair"), "hair");
    look.category128Materials[0] = "hairtone";
    EXPECT_EQ(hairMaterial(builder, assets, look, "hair"), "_hairtone_hair");
    look.category2048Materials[0] = "layerhair";
    EXPECT_EQ(hairMaterial(builder, assets, look, "hair"), "_hairtone_layerhair_hair");
    EXPECT_EQ(hairMaterial(builder, assets, look, "missing"), "missing"); // no base material

    EXPECT_EQ(faceMaterial(builder, look, "face"), "face");
    look.overlayTextures = {"a", "b", "c"};
    EXPECT_EQ(faceMaterial(builder, look, "face"), "_face_a_b_c");
    EXPECT_EQ(lookSkinMaterial(builder, look, "nowhere"), "nowhere");

    EXPECT_EQ(baseTexture(assets, "top"), "top");
    EXPECT_EQ(baseTexture(assets, "nowhere"), "");
    EXPECT_EQ(compositeTexture(assets, "top"), "top");
    EXPECT_EQ(compositeTexture(assets, "bumpy"), "");
    EXPECT_EQ(compositeTexture(assets, "bare"), "");
    EXPECT_TRUE(isSkinMaterial(assets, {"top", ""}));
    EXPECT_FALSE(isSkinMaterial(assets, {"plain", ""}));
    EXPECT_FALSE(isSkinMaterial(assets, {"nowhere", ""}));
}

TEST(SimMaterials, OverlayMaterials) {
    MaterialInstall install;
    const dbpf::ResourceKey overlay{kTextureOverlaySetType, scenetest::kGroup, 5, 0};
    install.skins.put({simbody::kRefs, scenetest::kGroup, 5, 0},
                      simbody::referenceList({simbody::materialKey("missing"), simbody::materialKey("overlay")}));
    install.finish();
    Assets assets(install.install());
    const auto found = overlayMaterial(assets, overlay, {{"materialkeyidx", "1"}});
    EXPECT_EQ(found.texture, "overlay");
    EXPECT_EQ(found.material, "overlay");
    for (const char* index : {"0", "2", "x"}) {
        const auto none = overlayMaterial(assets, overlay, {{"materialkeyidx", index}});
        EXPECT_EQ(none.texture, "") << index;
        EXPECT_EQ(none.material, "") << index;
    }
    EXPECT_EQ(overlayMaterial(assets, {kTextureOverlaySetType, 1, 1, 0}, {}).material, "");
}

} // namespace
} // namespace ts2::scene

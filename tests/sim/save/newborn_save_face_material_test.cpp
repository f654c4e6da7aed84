/*
 * Turns catalog scenegraph materials into the materials of one character and checks the result
 * property by property. The tests build a small material record in memory, pass its bytes to
 * newFaceMaterial, newOverlayMaterial or recomposedFaceMaterial, then read the returned bytes back
 * and compare names, texture list and properties. No state is shared between tests, as the helpers
 * build a new record or request on every call. Refused input is recognised by the text of the
 * std::runtime_error it raises.
 */
#include "sim/save/newborn_save.hpp"

#include "formats/scenegraph_record_fixtures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

namespace ts2::sim {
namespace {

namespace sgr = scenegraph;
using namespace ts2::test::sg;

// An empty result stands for a run that didn't throw. An exception that isn't a std::runtime_error
// isn't caught here and fails the test, so a wrong exception type can't pass for a message.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The properties are an ordered list and not a map, so that a test can hand in the same name
// twice. They replace the fixture block's own list; its material type and texture names stay as
// materialBlock() made them.
std::vector<std::byte> catalogMaterial(std::vector<std::pair<std::string, std::string>> properties) {
    auto m = materialBlock();
    // Without its "_txmt" ending this name comes back as the "face_base" part of the composite
    // texture name.
    m.resource.name = "face_base_txmt";
    m.properties = std::move(properties);
    return sgr::writeRecord(recordOf({{0x49596978, m}}));
}

sgr::MaterialBlock readMaterial(const std::vector<std::byte>& bytes) {
    // Both steps throw on a surprise: at(0) when the record has no blocks, std::get when the first
    // block isn't a material.
    return std::get<sgr::MaterialBlock>(sgr::readRecord(bytes).blocks.at(0));
}

std::map<std::string, std::string> propertiesOf(const sgr::MaterialBlock& m) {
    std::map<std::string, std::string> map;
    // emplace keeps the first value of a repeated name, so a duplicate in the output shows up as a
    // map smaller than the property list.
    for (const auto& [k, v] : m.properties) map.emplace(k, v);
    return map;
}

NewFaceMaterialRequest request(bool made) {
    NewFaceMaterialRequest r;
    // The capital P shows where case matters: the resource name keeps it, the description is
    // lowercased.
    r.name = "ss_customPart_0x6f000001_3_1_cmpm";
    r.firstOverlay = {"brows_tex", 2, "brows_mat"};
    r.secondOverlay = {"eyes_tex", 2, "eyes_mat"};
    r.eyeColor = "blue";
    r.browFamily = "browfam";
    r.hairColor = "black";
    r.skinColor = "s2";
    // The second entry is an empty slot. It must take up no texture number and add nothing to the
    // composite name.
    r.facialHair = {{"beard_tex", 1, "beard_mat"}, {"", 0, ""}};
    r.ageIndex = 3;
    r.female = 1;
    // The flag changes the order of the two face overlays; the other fields are the same for both
    // kinds of Sim.
    r.made = made;
    return r;
}

TEST(FaceMaterial, NewFaceMaterialOfANewborn) {
    // The base texture name is given twice. The first value, "skin_base", is kept and "late" is
    // dropped.
    const auto out = readMaterial(newFaceMaterial(
        catalogMaterial({{"stdMatBaseTextureName", "skin_base"}, {"zeta", "1"}, {"stdMatBaseTextureName", "late"}}),
        0x7F000001, request(false)));
    // The group is written in front as eight lowercase hex digits, so 0x7F000001 becomes
    // "#0x7f000001!".
    EXPECT_EQ(out.resource.name, "#0x7f000001!ss_customPart_0x6f000001_3_1_cmpm_txmt");
    EXPECT_EQ(out.description, "ss_custompart_0x6f000001_3_1_cmpm");
    EXPECT_EQ(out.materialType, "SimSkin");
    // The parts are the base material's name, then the material names of the beard, the brows and
    // the eyes, in the same order as baseTexture1 to baseTexture3.
    const std::string composite = "_face_base_beard_mat_brows_mat_eyes_mat-diffuse";
    EXPECT_EQ(out.textureNames, (std::vector<std::string>{composite, "skin_base"}));
    // Written back sorted by name, once each.
    EXPECT_TRUE(std::is_sorted(out.properties.begin(), out.properties.end()));
    const auto p = propertiesOf(out);
    // Equal sizes prove that no name was written twice, since the map would have swallowed a
    // repeat.
    EXPECT_EQ(p.size(), out.properties.size());
    // Two counts that are easy to mix up: numTexturesToComposite is 4, for the base, beard, brows
    // and eyes textures, while cafNumOverlays is 2, for the eye color and brow family in
    // cafOverlay0 and cafOverlay1. The beard is in the first count but not in the second.
    const std::map<std::string, std::string> expected{{"baseTexture0", "skin_base"},
                                                      {"baseTexture1", "beard_tex"},
                                                      {"baseTexture2", "brows_tex"},
                                                      {"baseTexture3", "eyes_tex"},
                                                      {"cafHairTone", "black"},
                                                      {"cafNumOverlays", "2"},
                                                      {"cafOverlay0", "blue,"},
                                                      {"cafOverlay1", "browfam,"},
                                                      {"cafSkinTone", "s2"},
                                                      {"compositeBaseTextureName", composite},
                                                      {"eyeGizmoEnable", "true"},
                                                      {"numTexturesToComposite", "4"},
                                                      {"paramAge", "3"},
                                                      {"paramGender", "1"},
                                                      {"paramSpecies", "0"},
                                                      {"stdMatBaseTextureName", "skin_base"},
                                                      {"zeta", "1"}};
    EXPECT_EQ(p, expected);
}

// For a made Sim the second overlay takes texture 2 and the first texture 3, and the brow family
// comes before the eye color.
TEST(FaceMaterial, MadeSimOrdersItsOverlaysTheOtherWay) {
    auto r = request(true);
    // Both family lists go behind the two face entries, texture families first: 2 + 1 + 1 gives
    // the count of 4.
    r.textureOverlayFamilies = {"makeup"};
    r.meshOverlayFamilies = {"glasses"};
    const auto p = propertiesOf(readMaterial(newFaceMaterial(catalogMaterial({}), 1, r)));
    EXPECT_EQ(p.at("baseTexture2"), "eyes_tex");
    EXPECT_EQ(p.at("baseTexture3"), "brows_tex");
    EXPECT_EQ(p.at("cafNumOverlays"), "4");
    EXPECT_EQ(p.at("cafOverlay0"), "browfam,");
    EXPECT_EQ(p.at("cafOverlay1"), "blue,");
    EXPECT_EQ(p.at("cafOverlay2"), "makeup,");
    EXPECT_EQ(p.at("cafOverlay3"), "glasses,");
    // Without a base texture the property is added empty.
    EXPECT_EQ(p.at("stdMatBaseTextureName"), "");
    EXPECT_EQ(p.at("baseTexture0"), "");

    auto newborn = request(false);
    // An empty eye color is skipped and not written as a bare comma. The brow family moves down
    // from cafOverlay1 to cafOverlay0 and the count falls to 1.
    newborn.eyeColor.clear();
    const auto q = propertiesOf(readMaterial(newFaceMaterial(catalogMaterial({}), 1, newborn)));
    EXPECT_EQ(q.at("cafNumOverlays"), "1");
    EXPECT_EQ(q.at("cafOverlay0"), "browfam,");
}

TEST(FaceMaterial, Failures) {
    auto r = request(false);
    // The texture name is still set, so the missing material name alone is enough for the refusal.
    r.secondOverlay.materialName.clear();
    EXPECT_EQ(errorOf([&] { newFaceMaterial(catalogMaterial({}), 1, r); }),
              "a face overlay without its material's name");
    // These two records break the rule in different ways: one has a block too many, the other a
    // single block of the wrong kind. The three functions refuse both, each with a message of its
    // own.
    const auto two = sgr::writeRecord(recordOf({{0x49596978, materialBlock()}, {0x49596978, materialBlock()}}));
    const auto mesh = sgr::writeRecord(recordOf({{0xAC4F8687, geometryBlock()}}));
    for (const auto& bytes : {two, mesh}) {
        EXPECT_EQ(errorOf([&] { newFaceMaterial(bytes, 1, request(true)); }),
                  "a catalog face material that isn't one material");
        EXPECT_EQ(errorOf([&] { newOverlayMaterial(bytes, 1, "m", 0); }),
                  "a catalog mesh overlay material that isn't one material");
        EXPECT_EQ(errorOf([&] { recomposedFaceMaterial(bytes, "m", {}); }), "a face material that isn't one material");
    }
}

TEST(FaceMaterial, OverlayMaterial) {
    // simHairFlag comes in as "false" to show that an existing value is overwritten, while the
    // unrelated property "a" passes through.
    const auto out =
        readMaterial(newOverlayMaterial(catalogMaterial({{"simHairFlag", "false"}, {"a", "b"}}), 0x10, "Beard_Mat", 0));
    EXPECT_EQ(out.resource.name, "#0x00000010!Beard_Mat_txmt");
    EXPECT_EQ(out.description, "beard_mat");
    // Unlike a new face material, which becomes "SimSkin" and gets a new texture list, an overlay
    // keeps the type and textures of its catalog material.
    EXPECT_EQ(out.materialType, materialBlock().materialType);
    EXPECT_EQ(out.textureNames, materialBlock().textureNames);
    EXPECT_EQ(propertiesOf(out),
              (std::map<std::string, std::string>{
                  {"a", "b"}, {"paramSpecies", "0"}, {"simHairFlag", "true"}, {"stdMatAlphaBlendMode", "blend"}}));
}

TEST(FaceMaterial, Recomposed) {
    auto m = materialBlock();
    m.resource.name = "#0x1c0532fa!old_name_txmt";
    m.materialType = "SimSkin";
    // Old numbered entries must go, or baseTexture7 would outlive a composition that ends at
    // baseTexture2. What follows the prefix has to be a number: "baseTextureX" and the bare
    // "cafOverlay" stay. Of the two cafSkinTone values the result shows the later one, "s9".
    m.properties = {{"baseTexture7", "gone"},         {"baseTextureX", "stays"}, {"cafOverlay", "stays too"},
                    {"cafOverlay3", "gone"},          {"cafSkinTone", "s1"},     {"cafSkinTone", "s9"},
                    {"stdMatBaseTextureName", "skin"}};
    const FaceComposition composition{"ss_base", {{"t1", "m1"}, {"t2", "m2"}}, {"eyes", "brow"}};
    const auto out =
        readMaterial(recomposedFaceMaterial(sgr::writeRecord(recordOf({{0x49596978, m}})), "New_Name", composition));
    // The group prefix is taken over from the old name, as this function is given no group.
    EXPECT_EQ(out.resource.name, "#0x1c0532fa!New_Name_txmt");
    EXPECT_EQ(out.description, "new_name");
    EXPECT_EQ(out.materialType, "SimSkin");
    const std::string composite = "_ss_base_m1_m2-diffuse";
    EXPECT_EQ(out.textureNames, (std::vector<std::string>{composite, "skin"}));
    // The base texture "skin" plus t1 and t2 make 3 textures to composite; the two families make 2
    // overlays.
    EXPECT_EQ(propertiesOf(out), (std::map<std::string, std::string>{{"baseTexture0", "skin"},
                                                                     {"baseTexture1", "t1"},
                                                                     {"baseTexture2", "t2"},
                                                                     {"baseTextureX", "stays"},
                                                                     {"cafNumOverlays", "2"},
                                                                     {"cafOverlay", "stays too"},
                                                                     {"cafOverlay0", "eyes,"},
                                                                     {"cafOverlay1", "brow,"},
                                                                     {"cafSkinTone", "s9"},
                                                                     {"compositeBaseTextureName", composite},
                                                                     {"numTexturesToComposite", "3"},
                                                                     {"paramSpecies", "0"},
                                                                     {"stdMatBaseTextureName", "skin"}}));

    // A name without a "#0x...!" prefix gets none added, even with an empty composition.
    m.resource.name = "plain_txmt";
    const auto plain = readMaterial(recomposedFaceMaterial(sgr::writeRecord(recordOf({{0x49596978, m}})), "n", {}));
    EXPECT_EQ(plain.resource.name, "n_txmt");
}

} // namespace
} // namespace ts2::sim

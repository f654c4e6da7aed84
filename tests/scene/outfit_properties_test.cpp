#include "scene/outfit_properties.hpp"

#include "scene/assets.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

namespace ts2::scene {
namespace {

using simbody::partKey;
using simbody::Texts;

// A face part whose model's face is drawn with a material that names three overlay families; the
// skins' overlay descriptions of those families; parts with and without their flags.
struct OutfitInstall : simbody::BodyInstall {
    OutfitInstall() {
        simbody::putModel(models, "face", {{"face", "face_mat"}, {"lips", "lips_mat"}});
        simbody::putMaterial(models, "face_mat", "SimSkin",
                             {{"cafNumOverlays", "4"},
                              {"cafOverlay0", "Beard,extra"},
                              {"cafOverlay1", "glasses"},
                              {"cafOverlay3", "FORMAL"}});
        simbody::putModel(models, "hair", {{"hair", "hair_mat"}});
        simbody::putPart(skins, partKey(1), {{"parts", "2"}}, "face");
        simbody::putPart(skins, partKey(2), {{"parts", "1"}, {"flags", "2"}}, "hair");
        simbody::putPart(skins, partKey(3), {{"parts", "1"}, {"flags", "1"}}, "hair");
        simbody::putPart(skins, partKey(4), {{"parts", "8"}}, "hair");
        const auto overlay = [&](std::uint32_t instance, Texts texts, std::uint32_t type = kTextureOverlaySetType) {
            skins.put({type, scenetest::kGroup, instance, 0}, simbody::propertySet(texts));
        };
        overlay(10, {{"family", "beard"}, {"subtype", "0"}, {"category", "2"}}); // marks 3 for every category
        overlay(11, {{"family", "glasses"}, {"subtype", "5"}, {"bin", "16"}, {"category", "0"}});
        overlay(12, {{"family", "Formal"}, {"subtype", "5"}, {"bin", "15"}, {"category", "2"}}, kMeshOverlaySetType);
        overlay(13, {{"family", "formal"}, {"subtype", "8"}, {"category", "2"}});
        overlay(14, {{"subtype", "4"}}); // no family
        finish();
    }

    std::filesystem::path write(const std::string& name, const Texts& ageData, const std::vector<simbody::Key>& refs) {
        const auto path = folder.path() / "Characters" / (name + ".package");
        simbody::writeCharacter(path, ageData, refs);
        return path;
    }
};

TEST(OutfitProperties, OutfitListsAndWholeOutfits) {
    ReferencedSet set;
    set.properties = {{"listcnt", "9"}, {"lk0", "65544"}, {"ls0", "300"},     {"le0_0", "3"}, {"lk1", "65544"},
                      {"ls1", "1"},     {"le1_0", "4"},   {"lk2", "0x10100"}, {"ls2", "1"},   {"le2_0", "5"}};
    EXPECT_EQ(outfitList(set, 65544, false), std::vector<std::uint32_t>{4});  // the later list
    EXPECT_EQ(outfitList(set, 0x10001, true), std::vector<std::uint32_t>{5}); // the alternate list's part bit
    EXPECT_TRUE(outfitList(set, 0x10100, false).empty());
    set.properties = {{"listcnt", "1"}, {"lk0", "65544"}, {"ls0", "300"}};
    EXPECT_EQ(outfitList(set, 65544, false).size(), 256u);

    OutfitInstall install;
    Assets assets(install.install());
    const std::vector<simbody::Key> refs{partKey(4), partKey(1), partKey(99), {0x1234, 1, 1, 0}, partKey(2)};
    // Category 1 has its whole outfit; category 2's names a part that is missing, so it needs a
    // top and a bottom, of which the top is not a part set; category 4 has both.
    const auto file = install.write("N001_User00001",
                                    {{"listcnt", "6"},
                                     {"lk0", "65544"},
                                     {"ls0", "1"},
                                     {"le0_0", "0"},
                                     {"lk1", "131080"},
                                     {"ls1", "1"},
                                     {"le1_0", "2"},
                                     {"lk2", "131076"},
                                     {"ls2", "1"},
                                     {"le2_0", "3"},
                                     {"lk3", "131088"},
                                     {"ls3", "1"},
                                     {"le3_0", "4"},
                                     {"lk4", "262148"},
                                     {"ls4", "1"},
                                     {"le4_0", "1"},
                                     {"lk5", "262160"},
                                     {"ls5", "1"},
                                     {"le5_0", "4"}},
                                    refs);
    OutfitProperties outfits(assets);
    EXPECT_TRUE(outfits.hasOutfit(file, 1));
    EXPECT_FALSE(outfits.hasOutfit(file, 2));
    EXPECT_TRUE(outfits.hasOutfit(file, 4));
    EXPECT_FALSE(outfits.hasOutfit(file, 8));
    EXPECT_FALSE(outfits.hasOutfit(install.folder.path() / "Characters" / "none.package", 1));
    EXPECT_FALSE(assets.localGroup);
    EXPECT_FALSE(outfits.hasOutfit(0x7F001234, 1)); // a group without age data
}

TEST(OutfitProperties, PropertiesFromTheFaceOverlaysRememberedPerSim) {
    OutfitInstall install;
    Assets assets(install.install());
    // The normal hair list holds a hidden hair, the alternate one a hat.
    const std::vector<simbody::Key> refs{partKey(1), partKey(3), partKey(2)};
    const auto human = install.write("N001_User00002",
                                     {{"listcnt", "3"},
                                      {"lk0", "65538"},
                                      {"ls0", "1"},
                                      {"le0_0", "0"},
                                      {"lk1", "65537"},
                                      {"ls1", "1"},
                                      {"le1_0", "1"},
                                      {"lk2", "65792"},
                                      {"ls2", "1"},
                                      {"le2_0", "2"},
                                      {"petbodyoption1", "1"}},
                                     refs);
    OutfitProperties outfits(assets);
    struct Case {
        std::uint16_t category, property, answer;
    };
    // Category 1: the beard marks 3 (whatever its category); the glasses (every category, bin 16)
    // 9 and 11; the formal overlays don't apply. Category 2: those too, and bin 15 marks 4.
    const Case cases[] = {{1, 3, 1},  {1, 4, 0}, {1, 5, 0},  {1, 6, 0}, {1, 9, 1},  {1, 11, 1},
                          {1, 10, 0}, {2, 4, 1}, {2, 11, 1}, {1, 8, 0}, {1, 12, 0}, {1, 2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(outfits.outfitProperty(human, c.category, c.property), c.answer) << c.category << " " << c.property;
    // Property 7: the alternate hair list's part is flagged; property 8 and others outside are
    // answered 0 and not kept.
    EXPECT_EQ(outfits.outfitProperty(human, 1, 7), 1u);
    const auto text = human.u8string();
    const auto& kept = outfits.answers.at(std::string(text.begin(), text.end()));
    EXPECT_FALSE(kept.contains(1 << 16 | 8));
    EXPECT_TRUE(kept.contains(1 << 16 | 6));
    EXPECT_EQ(kept.at(1 << 16 | 7), 1u);
    // Answers are remembered: a changed file answers as before.
    std::filesystem::remove(human);
    EXPECT_EQ(outfits.outfitProperty(human, 1, 3), 1u);
    EXPECT_EQ(outfits.outfitProperty(human, 1, 6), 0u);
    EXPECT_FALSE(assets.localGroup);

    // A pet with a body option answers property 10, nothing else.
    const auto pet = install.write("N001_User00003", {{"species", "2"}, {"petbodyoption", "x"}}, {});
    EXPECT_EQ(outfits.outfitProperty(pet, 1, 10), 1u);
    EXPECT_EQ(outfits.outfitProperty(pet, 1, 3), 0u);
    // A Sim without age data answers 0.
    EXPECT_EQ(outfits.outfitProperty(0x7F005678, 1, 7), 0u);
    EXPECT_EQ(outfits.outfitProperty(0x7F005678, 1, 3), 0u);
    EXPECT_TRUE(outfits.answers.contains("group 2130728568"));
    OutfitProperties moved = std::move(outfits);
    EXPECT_EQ(moved.answers.size(), 3u);
    EXPECT_TRUE(moved.overlaysRead);
}

TEST(OutfitProperties, FaceMaterialsAndTheirOverlays) {
    OutfitInstall install;
    Assets assets(install.install());
    EXPECT_EQ(partFaceMaterial(assets, partKey(1)), "face_mat");
    EXPECT_EQ(partFaceMaterial(assets, partKey(2)), "");
    EXPECT_EQ(partFaceMaterial(assets, {kTextureOverlaySetType, 1, 1, 0}), "");
    EXPECT_EQ(materialOverlays(assets, "face_mat"), (std::vector<std::string>{"beard", "glasses", "formal"}));
    EXPECT_EQ(materialOverlays(assets, "face_mat_txmt"), (std::vector<std::string>{"beard", "glasses", "formal"}));
    EXPECT_TRUE(materialOverlays(assets, "missing").empty());
    EXPECT_EQ(partOverlayMaterials(assets, partKey(1)), faceOverlayNames(assets, partKey(1)));
    EXPECT_TRUE(partOverlayMaterials(assets, partKey(4)).empty());
}

} // namespace
} // namespace ts2::scene

#include "scene/sims.hpp"

#include "scene/assets.hpp"
#include "scene/made_looks.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

namespace ts2::scene {
namespace {

using simbody::partKey;
using simbody::Texts;

// Parts by instance: hairs, faces, bodies, tops and bottoms of several categories, the skin's
// parts of category 128 and a body layer of category 2048.
struct LookInstall : simbody::BodyInstall {
    LookInstall() {
        for (const auto& model : {"hairA", "hairB", "hairC", "face", "body", "top", "bottom", "skin", "layer"})
            simbody::putModel(models, model, {{"all", std::string(model) + "_mat"}});
        for (const auto& material : {"hairA_mat", "hairB_mat", "hairC_mat", "face_mat", "body_mat", "top_mat",
                                     "bottom_mat", "skin_mat", "skinhair_mat", "layer_mat", "layerhair_mat"})
            simbody::putSimMaterial(models, material);
        const auto part = [&](std::uint32_t instance, std::uint32_t kind, std::uint32_t category,
                              const std::string& model, std::vector<std::pair<std::string, std::string>> overrides) {
            simbody::putPart(skins, partKey(instance),
                             {{"age", "8"},
                              {"gender", "3"},
                              {"parts", std::to_string(kind)},
                              {"category", std::to_string(category)},
                              {"name", model + " part"}},
                             model, overrides);
        };
        part(1, 1, 0, "hairA", {{"hairA_mat", "hair"}});
        part(2, 1, 0, "hairB", {{"hairB_mat", "hair"}});
        part(3, 1, 2, "hairC", {{"hairC_mat", "hair"}}); // formal only
        part(4, 2, 0, "face", {});
        part(5, 8, 1, "body", {{"body_mat", "body"}});
        part(6, 4, 1, "top", {{"top_mat", "top"}});
        part(7, 16, 1, "bottom", {{"bottom_mat", "bottom"}});
        part(8, 8, 128, "skin", {{"skin_mat", "body"}});
        part(9, 1, 128, "hairB", {{"skinhair_mat", "hair"}});
        part(10, 8, 2048, "layer", {{"layer_mat", "body"}});
        part(11, 1, 2048, "layer", {{"layerhair_mat", "hair"}});
        part(12, 8, 8, "body", {{"body_mat", "body"}});
        part(13, 1, 8, "hairC", {{"hairC_mat", "hair"}});
        part(14, 2, 8, "face", {});
        // The model of this one is missing; the next names a model of the character's own group.
        simbody::putPart(skins, partKey(15), {{"name", "lost part"}}, "nowhere");
        skins.put(partKey(16), simbody::propertySet({{"resourcekeyidx", "0"}}));
        skins.put({simbody::kRefs, scenetest::kGroup, 16, 0},
                  simbody::referenceList({{scenetest::kCres, simbody::kLocal, 1, 0}}));
        finish();
    }

    // The assets keep a character package open once read: each look goes to a file of its own.
    int written = 0;
    std::filesystem::path character() const {
        return folder.path() / "Characters" / ("N001_User0000" + std::to_string(written) + ".package");
    }

    // A character whose lists are given by list key (each entry an instance of the parts above).
    void writeLook(Texts properties, const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>& lists,
                   ts2::dbpf::PackageImage image = {}) {
        ++written;
        std::vector<simbody::Key> references;
        properties.emplace_back("listcnt", std::to_string(lists.size()));
        for (std::size_t n = 0; n < lists.size(); ++n) {
            const std::string i = std::to_string(n);
            properties.emplace_back("lk" + i, std::to_string(lists[n].first));
            properties.emplace_back("ls" + i, std::to_string(lists[n].second.size()));
            for (std::size_t e = 0; e < lists[n].second.size(); ++e) {
                properties.emplace_back("le" + i + "_" + std::to_string(e), std::to_string(references.size()));
                const std::uint32_t instance = lists[n].second[e];
                references.push_back(instance >= 0x1000 ? simbody::Key{0x12345678, 1, instance, 0} : partKey(instance));
            }
        }
        simbody::writeCharacter(character(), properties, references, std::move(image));
    }
};

std::vector<std::string> models(const SimLook& look) {
    std::vector<std::string> out;
    for (const auto& part : look.parts) out.push_back(part.model);
    return out;
}

const Texts kAdult{{"age", "8"}, {"gender", "2"}, {"species", "0"}, {"skincolor", "tone"}};

TEST(SimLooks, TheWornOutfitsParts) {
    LookInstall install;
    Assets assets(install.install());
    install.writeLook(kAdult, {{0x10001, {1, 2}},
                               {0x10002, {4, 0x1001, 4}},
                               {0x10004, {6}},
                               {0x10008, {5}},
                               {0x10010, {7}},
                               {0x20001, {3}},
                               {0x800001, {9}},
                               {0x800008, {8}},
                               {0x8000001, {11}},
                               {0x8000008, {10}}});
    // No outfit and no "activecat": only category 0, which nothing lists, and the skin's hair.
    SimLook look = characterSimLook(assets, install.character());
    EXPECT_EQ(look.outfit, 0u);
    EXPECT_EQ(models(look), std::vector<std::string>{"hairB"});
    EXPECT_EQ(look.species, 1u);
    EXPECT_EQ(look.skinColor, "tone");
    EXPECT_EQ(look.skeleton, "");
    EXPECT_EQ(look.notes, std::vector<std::string>{"no skeleton"});

    // The everyday outfit: the last hair, every face entry, the top and bottom over the body.
    look = characterSimLook(assets, install.character(), 1);
    EXPECT_EQ(models(look), (std::vector<std::string>{"hairB", "face", "face", "top", "bottom"}));
    EXPECT_EQ(std::count(look.notes.begin(), look.notes.end(), "an outfit list holds no part property set"), 1);
    EXPECT_EQ(look.category128Materials[0], "skinhair_mat");
    EXPECT_EQ(look.category128Materials[3], "skin_mat");
    EXPECT_EQ(look.category2048Materials[0], "layerhair_mat");
    EXPECT_EQ(look.category2048Materials[1], "layer_mat");
    EXPECT_EQ(look.category128Overrides.at(8), (std::vector<MaterialOverride>{{"skin_mat", "body"}}));
    EXPECT_EQ(look.category2048Overrides, (std::vector<std::vector<MaterialOverride>>{{{"layer_mat", "body"}}}));
    EXPECT_EQ(look.parts[0].kind, 1u);
    EXPECT_EQ(look.parts[0].overrides, (std::vector<MaterialOverride>{{"hairB_mat", "hair"}}));
    EXPECT_EQ(look.parts[0].modelKey, simbody::modelKey("hairB"));
    EXPECT_FALSE(look.parts[3].edit);

    // The formal outfit: its own hair and nothing else.
    look = characterSimLook(assets, install.character(), 2);
    EXPECT_EQ(models(look), std::vector<std::string>{"hairC"});
}

TEST(SimLooks, TheSkinOutfitWearsTheSwimwearOfItsOwnCategory) {
    LookInstall install;
    Assets assets(install.install());
    // Outfit 128 takes its hair and face from category 8 and its body from the skin's lists.
    install.writeLook(kAdult, {{0x80001, {13}}, {0x80002, {14}}, {0x800001, {9}}, {0x800008, {8}}});
    const SimLook look = characterSimLook(assets, install.character(), 128);
    EXPECT_EQ(models(look), (std::vector<std::string>{"hairC", "face", "skin"}));
}

TEST(SimLooks, ARefusedHairLeavesTheSkinsHairAndNotesWhatIsMissing) {
    LookInstall install;
    Assets assets(install.install());
    // The last hair is formal only: the list gives none, and the earlier hair is not tried.
    install.writeLook({{"activecat", "1"}, {"age", "8"}}, {{0x10001, {1, 3}}, {0x10002, {15, 99}}, {0x800001, {9}}});
    const SimLook look = characterSimLook(assets, install.character());
    EXPECT_EQ(models(look), std::vector<std::string>{"hairB"});
    EXPECT_EQ(look.notes,
              (std::vector<std::string>{"no skeleton", "model of lost part not found", "part property set not found"}));
    // Without a category-128 hair there is no hair at all.
    install.writeLook({{"activecat", "1"}}, {{0x10001, {1, 3}}});
    EXPECT_TRUE(characterSimLook(assets, install.character()).parts.empty());
}

TEST(SimLooks, WithoutAgeDataTheLookIsTheDefault) {
    LookInstall install;
    Assets assets(install.install());
    scenetest::writeImage(install.character(), {});
    const SimLook look = characterSimLook(assets, install.character(), 4);
    EXPECT_EQ(look.outfit, 0u);
    EXPECT_EQ(look.species, 1u);
    EXPECT_EQ(look.stretch, 1.0f);
    EXPECT_EQ(look.notes, std::vector<std::string>{"no age data"});
    EXPECT_FALSE(readMadeLook(assets, install.character()));
}

TEST(SimLooks, PartsReadTheirOverrides) {
    LookInstall install;
    // More overrides asked than the set has keys: what is there is read. The second has no subset
    // and is left out with a note, the third's material is missing, the fourth's index is past the
    // list, the others' keys are missing (index 0, a missing material).
    install.skins.put(partKey(20), simbody::propertySet({{"numoverrides", "10"},
                                                         {"resourcekeyidx", "3"},
                                                         {"override0resourcekeyidx", "1"},
                                                         {"override0subset", "top"},
                                                         {"override1resourcekeyidx", "1"},
                                                         {"override2resourcekeyidx", "2"},
                                                         {"override3resourcekeyidx", "9"}}));
    install.skins.put({simbody::kRefs, scenetest::kGroup, 20, 0},
                      simbody::referenceList({simbody::materialKey("missing"), simbody::materialKey("top_mat"),
                                              simbody::materialKey("missing2"), simbody::modelKey("top")}));
    install.finish();
    Assets assets(install.install());
    std::vector<std::string> notes;
    const auto part = partFromPropertySet(assets, partKey(20), 4, notes, 0);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->model, "top");
    EXPECT_EQ(part->kind, 4u);
    EXPECT_EQ(part->overrides, (std::vector<MaterialOverride>{{"top_mat", "top"}}));
    EXPECT_EQ(notes, std::vector<std::string>{"an override without a subset is left out"});
    // The category filter refuses a part of another category unless the filter has 0x400.
    EXPECT_FALSE(partFromPropertySet(assets, partKey(3), 1, notes, 1));
    EXPECT_TRUE(partFromPropertySet(assets, partKey(3), 1, notes, 0x401));
    EXPECT_TRUE(partFromPropertySet(assets, partKey(1), 1, notes, 4)); // category 0 fits every outfit
    notes.clear();
    EXPECT_FALSE(partFromPropertySet(assets, partKey(99), 2, notes, 0));
    EXPECT_EQ(notes, std::vector<std::string>{"part property set not found"});
    // A model of the character's own group: without the character it isn't found; with it, the
    // part keeps no model key.
    notes.clear();
    EXPECT_FALSE(partFromPropertySet(assets, partKey(16), 2, notes, 0));
    EXPECT_EQ(notes, std::vector<std::string>{"model of a part not found"});
    dbpf::PackageImage own;
    own.put({scenetest::kCres, simbody::kLocal, 1, 0}, scenetest::resourceNode("ownFace", "", {0, 0, 0}));
    scenetest::writeImage(install.character(), own);
    assets.useCharacterPackage(install.character());
    const auto face = partFromPropertySet(assets, partKey(16), 2, notes, 0);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->model, "ownFace");
    EXPECT_FALSE(face->modelKey);
}

TEST(SimLooks, StretchesAndSuffixes) {
    const std::pair<std::string, float> stretches[] = {{"0", 0.02f},   {"100", 50.0f}, {"abc", 1.0f},
                                                       {"1.5x", 1.5f}, {"inf", 1.0f},  {"0.94", 0.94f}};
    for (const auto& [text, stretch] : stretches) {
        AgeData data;
        data.properties["stretch"] = text;
        EXPECT_FLOAT_EQ(data.stretch(), stretch) << text;
    }
    EXPECT_EQ(AgeData{}.stretch(), 1.0f);
    EXPECT_EQ(withoutSuffix("auSkel_CRES", "_cres"), "auSkel");
    EXPECT_EQ(withoutSuffix("_cres", "_cres"), "_cres");
    EXPECT_EQ(withoutSuffix("body_txmt", "_cres"), "body_txmt");
}

TEST(SimLooks, SkeletonNames) {
    LookInstall install;
    for (const char* name : {"auskel", "kuskel", "puskel", "duskel"}) simbody::putSkeleton(install.models, name, {});
    simbody::putSkeleton(install.models, "Keyed", {});
    const auto keyed = scenetest::keyOf(scenetest::kCres, "keyed_cres");
    install.finish();
    Assets assets(install.install());
    struct Case {
        std::uint32_t age, species;
        std::string name;
    };
    for (const Case& c :
         {Case{4, 8, "kuskel"}, Case{16, 1, "auskel"}, Case{1, 1, "puskel"}, Case{8, 2, "duskel"}, Case{32, 1, ""}}) {
        std::vector<std::string> notes;
        EXPECT_EQ(skeletonName(assets, {}, std::nullopt, c.age, c.species, notes), c.name) << c.age << c.species;
        EXPECT_EQ(notes.size(), c.name.empty() ? 1u : 0u);
    }
    std::vector<std::string> notes;
    EXPECT_EQ(skeletonName(assets, {}, keyed, 8, 1, notes), "Keyed");
    // "skeltype" names the key; without "skelinst" its instance is 0.
    EXPECT_EQ(skeletonName(assets,
                           {{"skeltype", std::to_string(keyed.type)}, {"skelgroup", std::to_string(keyed.group)}},
                           keyed, 8, 1, notes),
              "");
    EXPECT_EQ(notes, std::vector<std::string>{"no skeleton"});
    EXPECT_EQ(skeletonName(assets,
                           {{"skeltype", std::to_string(keyed.type)},
                            {"skelgroup", std::to_string(keyed.group)},
                            {"skelinst", std::to_string(keyed.instance)}},
                           std::nullopt, 8, 1, notes),
              "Keyed");
}

} // namespace
} // namespace ts2::scene

/*
 * Checks how a baby's look is put together from property sets. Loading a catalog keeps the part
 * and texture overlay sets meant for babies; a request with gender, skin tone and hair tone then
 * picks parts, a body and overlays from it. The last test follows the whole path, from an install
 * written on the spot to the finished look with its models, materials and overlay textures. The
 * first entry that fits generally decides, so the order of the catalog lists matters throughout.
 */
#include "scene/baby_bodies.hpp"

#include "scene/assets.hpp"
#include "scene/sims.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

namespace ts2::scene {
namespace {

using simbody::partKey;
using simbody::Texts;

constexpr std::string_view kTone = "00000003-0000-0000-0000-000000000000";

// Builds a catalog entry without going through a package. Gender defaults to 3, which has the bits
// of both 1 and 2, so such an entry fits a request for either.
BabyCatalog::Entry entry(std::uint32_t instance, Texts texts, std::uint32_t type = kPartSetType) {
    texts.emplace_back("age", "32");
    if (std::none_of(texts.begin(), texts.end(), [](const auto& t) { return t.first == "gender"; }))
        texts.emplace_back("gender", "3");
    return {{type, scenetest::kGroup, instance, 0}, {texts.begin(), texts.end()}};
}

TEST(BabyBodies, LoadsTheBabySetsOnly) {
    simbody::BodyInstall install;
    install.skins.put(partKey(1), simbody::propertySet({{"age", "32"}}));
    install.skins.put(partKey(2), simbody::propertySet({{"age", "8"}, {"gender", "3"}})); // not a baby's
    // The same age as 32, written in hexadecimal: both spellings must be understood.
    install.skins.put({kTextureOverlaySetType, 1, 3, 0}, simbody::propertySet({{"age", "0x20"}}));
    install.skins.put({kMeshOverlaySetType, 1, 4, 0}, simbody::propertySet({{"age", "32"}})); // not read
    auto cut = simbody::propertySet({{"age", "32"}});
    // Cutting off the last two bytes makes this set unreadable. It must be left out without
    // stopping the sets around it from loading.
    cut.resize(cut.size() - 2);
    install.skins.put(partKey(5), cut);
    install.finish();
    // The second path doesn't exist, and the catalog must still hold what the first one gives.
    const auto catalog = loadBabyCatalog({install.skinsPackage(), install.folder.path() / "missing.package"});
    ASSERT_EQ(catalog.parts.size(), 1u);
    EXPECT_EQ(catalog.parts[0].key, partKey(1));
    ASSERT_EQ(catalog.overlays.size(), 1u);
    EXPECT_EQ(catalog.overlays[0].key.instance, 3u);
}

TEST(BabyBodies, PartsBodiesAndOverlaysOfTheGenes) {
    BabyCatalog catalog;
    catalog.parts = {
        entry(
            1,
            {{"category", "128"}, {"outfit", "3"}, {"skintone", std::string(kAnyTone)}}), // any-tone skin parts: never
        entry(2, {{"category", "128"}, {"outfit", "11"}, {"skintone", "00000003-0000-0000-0000-000000000000"}}),
        entry(3, {{"category", "128"}, {"outfit", "2"}, {"skintone", std::string(kTone)}}), // the face is chosen
        entry(4, {{"category", "1"}, {"outfit", "8"}, {"skintone", std::string(kAnyTone)}}),
        entry(5, {{"category", "1"}, {"outfit", "8"}, {"skintone", std::string(kTone)}}),
        entry(6, {{"category", "128"}, {"outfit", "1"}, {"skintone", std::string(kTone)}, {"species", "2"}}),
        entry(7, {{"category", "128"}, {"outfit", "1"}, {"skintone", std::string(kTone)}, {"gender", "1"}}),
    };
    BabyRequest request;
    request.gender = 2;
    request.skinTone = std::string(kTone);
    BabyChoice choice = babyParts(catalog, request);
    // Outfit 11 is 1 + 2 + 8, so entry 2 (index 1) fills all three places. Entry 3 comes too late
    // for place 2, entry 6 is of another species, and entry 7 has gender 1 where the request has
    // 2.
    EXPECT_EQ(choice.parts, (std::map<std::uint32_t, dbpf::ResourceKey>{
                                {1, catalog.parts[1].key}, {2, catalog.parts[1].key}, {8, catalog.parts[1].key}}));
    // An earlier any-tone body wins over a later body of the baby's own tone.
    EXPECT_EQ(choice.body, catalog.parts[3].key);
    request.skinTone = std::string(kAnyTone); // only an any-tone baby takes the any-tone skin parts
    choice = babyParts(catalog, request);
    // Entry 1 now fits and fills places 1 and 2 (outfit 3). Place 8 stays empty because entry 2
    // has a definite tone.
    EXPECT_EQ(choice.parts.at(1), catalog.parts[0].key);
    EXPECT_FALSE(choice.parts.contains(8));

    catalog.overlays = {
        entry(10, {{"subtype", "1"}, {"layer", "2"}, {"family", "first"}}, kTextureOverlaySetType),
        entry(11, {{"subtype", "1"}, {"hairtone", "00000005-0000-0000-0000-000000000000"}}, kTextureOverlaySetType),
        entry(12, {{"subtype", "1"}, {"hairtone", std::string(kAnyTone)}, {"family", "second"}},
              kTextureOverlaySetType),
        entry(13, {{"subtype", "1"}, {"flags", "1"}}, kTextureOverlaySetType), // flagged: never
        entry(14, {{"subtype", "1"}, {"family", "third"}}, kTextureOverlaySetType),
        entry(15, {{"subtype", "3"}, {"layer", "4"}, {"family", "Blue"}}, kTextureOverlaySetType),
    };
    request.skinTone = std::string(kTone);
    request.hairTone = "00000004-0000-0000-0000-000000000000";
    // Entries 10, 12 and 14 remain as candidates, and the pick is spread over them by scaling:
    // pick * 3 / 2^32 gives 0, 1 and 2 for these values. Taking the remainder by 3 would give 0, 2
    // and 0 instead.
    const std::pair<std::uint32_t, std::string> picks[] = {{0, "first"}, {0x55555556, "second"}, {0xFFFFFFFF, "third"}};
    for (const auto& [pick, family] : picks) {
        request.pick = pick;
        EXPECT_EQ(hairToneOverlayFamily(catalog, request), family) << pick;
        EXPECT_EQ(catalog.familyFor(request), family);
    }
    // Gender 0 has no bit in common with any entry, so no overlay fits and the result is null.
    request.gender = 0;
    EXPECT_EQ(hairToneOverlay(catalog, request), nullptr);
    EXPECT_TRUE(fitsBaby({{"age", "32"}, {"gender", "2"}, {"skintone", "00000003-0000-0000-0000-000000000000"}},
                         {2, std::string(kTone), "", "", 0, nullptr}));
    // The gender fits, so the age alone is enough to refuse a set.
    EXPECT_FALSE(fitsBaby({{"age", "8"}, {"gender", "2"}}, {2, std::string(kTone), "", "", 0, nullptr}));
}

// The baby's models and materials, its overlays' materials and the baby skeleton.
struct BabyInstall : simbody::BodyInstall {
    BabyCatalog catalog;
    BabyInstall() {
        for (const auto& model : {"babyhair", "babyface", "babyskin", "babybody"})
            simbody::putModel(models, model, {{"all", std::string(model) + "_mat"}});
        for (const auto& material : {"babyhair_mat", "babyface_mat", "babyskin_mat", "babybody_mat", "eyes", "brows"})
            simbody::putSimMaterial(models, material);
        simbody::putSkeleton(models, "buskel", {"root_trans"});
        // Writes each part to the package and also adds it to the catalog, so the test needs no
        // call to loadBabyCatalog.
        const auto part = [&](std::uint32_t instance, Texts texts, const std::string& model) {
            simbody::putPart(skins, partKey(instance), texts, model, {{model + "_mat", "all"}});
            catalog.parts.push_back(entry(instance, texts));
        };
        part(1, {{"category", "128"}, {"outfit", "1"}, {"skintone", std::string(kTone)}}, "babyhair");
        part(2, {{"category", "128"}, {"outfit", "2"}, {"skintone", std::string(kTone)}}, "babyface");
        part(3, {{"category", "128"}, {"outfit", "8"}, {"skintone", std::string(kTone)}}, "babyskin");
        // The body names no skin tone, so it fits a baby of any tone, unlike the three parts
        // above.
        part(4, {{"category", "1"}, {"outfit", "8"}}, "babybody");
        for (const auto& [instance, texts, material] :
             {std::tuple{10u, Texts{{"subtype", "3"}, {"layer", "4"}, {"family", "Blue"}}, "eyes"},
              std::tuple{11u, Texts{{"subtype", "1"}, {"layer", "2"}, {"family", "brows"}}, "brows"}}) {
            auto e = entry(instance, texts, kTextureOverlaySetType);
            // Index 0 points to the first and only key of the reference list written below, which
            // shares the overlay's group and instance.
            e.properties["materialkeyidx"] = "0";
            skins.put({simbody::kRefs, scenetest::kGroup, instance, 0},
                      simbody::referenceList({simbody::materialKey(material)}));
            catalog.overlays.push_back(e);
        }
        // Comes after the last resource is put, as in the loading test above, and before a test
        // opens the install.
        finish();
    }
};

TEST(BabyBodies, ABabysLookWearsTheBabySet) {
    BabyInstall install;
    Assets assets(install.install());
    BabyRequest request;
    request.gender = 1;
    request.skinTone = std::string(kTone);
    // The overlay's family is "Blue": the eye colour must match whatever the case of its letters.
    request.eyeColor = "blue";
    const SimLook look = babyBody(assets, install.catalog, request);
    EXPECT_EQ(look.outfit, 1u);
    EXPECT_EQ(look.age, 32u);
    EXPECT_EQ(look.gender, 1u);
    EXPECT_EQ(look.skinColor, kTone);
    EXPECT_EQ(look.skeleton, "buskel");
    EXPECT_TRUE(look.notes.empty());
    std::vector<std::string> models;
    for (const auto& part : look.parts) models.push_back(part.model);
    // The hair and the face, then the body; the skin only gives the skin's material.
    EXPECT_EQ(models, (std::vector<std::string>{"babyhair", "babyface", "babybody"}));
    EXPECT_EQ(look.category128Materials[0], "babyhair_mat");
    // The index is the position of the outfit's bit: the hair, outfit 1, goes to 0 and the skin,
    // outfit 8, to 3.
    EXPECT_EQ(look.category128Materials[3], "babyskin_mat");
    EXPECT_TRUE(look.category128Overrides.empty());
    // The face carries the face edit, also an empty one; the brows' layer comes before the eyes'.
    EXPECT_FALSE(look.parts[1].edit);
    // The catalog lists the eyes first, but layer 2 comes before layer 4.
    EXPECT_EQ(look.overlayTextures, (std::vector<std::string>{"brows", "eyes"}));

    request.faceEdit = std::make_shared<const MeshEdit>(MeshEdit{"newborn face", {}});
    // Compares pointers, so the look must carry the very edit that was requested and not a copy of
    // it.
    EXPECT_EQ(babyBody(assets, install.catalog, request).parts[1].edit, request.faceEdit);
    request.skinTone = "00000004-0000-0000-0000-000000000000";
    // Removes the body, the last part added. The other three have a different tone from the new
    // request, so nothing is left to wear; the look then comes back without parts and with a note.
    install.catalog.parts.pop_back();
    const SimLook bare = babyBody(assets, install.catalog, request);
    EXPECT_TRUE(bare.parts.empty());
    EXPECT_EQ(bare.notes, std::vector<std::string>{"no baby body"});
    EXPECT_FALSE(install.catalog.outfitFor(request));
}

} // namespace
} // namespace ts2::scene

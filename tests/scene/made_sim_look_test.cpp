/*
 * Tests how a sim's look is put together from a catalog of parts, and how a finished look is
 * carried over to another age. A small catalog built in memory feeds madeSimLook and newAgeLook,
 * and the tests read back the properties, part lists, overlays and notes. Both functions take a
 * random state by reference, so a fixed start value makes each run repeatable. List numbers join a
 * category and a part bit as category << 16 | parts: 0x40008 is category 4, part 8. The last test
 * reads parts back from a package written to disk.
 */
#include "scene/made_sim_look.hpp"
#include "scene/new_age_look.hpp"

#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

namespace ts2::scene {
namespace {

using Key = dbpf::ResourceKey;

// Works for one digit only: the seven zeros plus n make the eight characters of a GUID's first
// group, and a two-digit n would make nine.
std::string tone(int n) { return "0000000" + std::to_string(n) + "-0000-0000-0000-000000000000"; }
Key key(std::uint32_t type, std::uint32_t instance) { return {type, 1, instance, 0}; }

// Adds gender 3, both gender bits, only when the caller gave none, because try_emplace leaves an
// existing value alone. A part given gender 1 therefore stays for that gender only.
CatalogPart entry(std::uint32_t type, std::uint32_t instance, PropertyMap properties) {
    properties.try_emplace("gender", "3");
    return readCatalogPart(key(type, instance), std::move(properties));
}

// Adults' and elders', children's and teens' skins, hairs of one family in two tones (for every
// category but the skin's), clothes,
// face overlays of every used subtype and face templates.
OutfitCatalog catalog(bool tones = true) {
    OutfitCatalog c;
    const auto part = [&](std::uint32_t instance, PropertyMap p) {
        c.parts.push_back(entry(kPartSetType, instance, p));
    };
    // Each age group gets its own block of instances, so a number in an expectation shows which
    // age was picked: 100s for age 2, 200s for age 4, 300s for age 24. The last is a mask, 8 | 16,
    // and so covers two ages. Offsets mean the same in every block: 204 is the teen's version of
    // 104.
    for (const std::string age : {"2", "4", "24"}) {
        const std::uint32_t base = age == "2" ? 100 : age == "4" ? 200 : 300;
        part(base + 1, {{"age", age}, {"parts", "2"}, {"category", "128"}});
        part(base + 2, {{"age", age}, {"parts", "8"}, {"category", "128"}, {"skintone", tone(2)}});
        part(base + 3, {{"age", age}, {"parts", "8"}, {"category", "128"}, {"skintone", tone(3)}});
        // Category 0x1F7F has every bit from 1 to 0x1000 except 0x80, the category of the skin
        // parts. This hair and the next share the family "aa" and differ only in tone, which is
        // what lets a test follow a recolouring from 304 to 305.
        part(base + 4, {{"age", age}, {"parts", "1"}, {"category", "0x1F7F"}, {"hairtone", tone(3)}, {"family", "aa"}});
        part(base + 5, {{"age", age}, {"parts", "1"}, {"category", "0x1F7F"}, {"hairtone", tone(5)}, {"family", "aa"}});
        part(base + 6, {{"age", age}, {"parts", "4"}, {"category", "1"}, {"flags", "4"}});
        part(base + 7, {{"age", age}, {"parts", "16"}, {"category", "1"}, {"flags", "4"}});
        part(base + 8, {{"age", age}, {"parts", "8"}, {"category", "4"}});
        // A second hair family without a hairtone, for category 2048 alone. 2048 is 0x800, so its
        // list number is 0x8000001.
        part(base + 9, {{"age", age}, {"parts", "1"}, {"category", "2048"}, {"family", "cc"}});
    }
    if (tones) {
        c.skinTones = {entry(kSkinToneType, 1, {{"age", "0x7F"}, {"family", tone(3)}}),
                       entry(kSkinToneType, 2, {{"age", "0x7F"}, {"family", tone(2)}})};
        // Only tone 3 is listed although hairs of tone 5 exist among the parts. A look whose hair
        // colour is drawn from the catalog can thus only get tone 3.
        c.hairTones = {entry(kHairToneType, 1, {{"age", "0x7F"}, {"family", tone(3)}})};
    }
    // Instance and subtype differ on purpose, so expectations on overlays use the instance:
    // instance 2 has subtype 3 and family "f3", and instance 3 has subtype 0.
    for (const auto& [instance, subtype] :
         {std::pair{1u, "1"}, std::pair{2u, "3"}, std::pair{3u, "0"}, std::pair{4u, "5"}, std::pair{5u, "9"}})
        c.overlays.push_back(entry(kTextureOverlaySetType, instance,
                                   {{"age", "0x7F"}, {"subtype", subtype}, {"family", "f" + std::string(subtype)}}));
    c.faceTemplates = {entry(kFaceTemplateType, 1, {{"age", "0x7F"}, {"family", "face"}})};
    // Puts the lists in catalogOrder whatever order they were filled in. The face templates hold a
    // single entry and need no sort.
    for (auto* member : {&c.parts, &c.skinTones, &c.hairTones, &c.overlays})
        std::sort(member->begin(), member->end(),
                  [](const CatalogPart& a, const CatalogPart& b) { return catalogOrder(a.key, b.key); });
    return c;
}

TEST(MadeSimLooks, AWholeLookWithoutTemplates) {
    const OutfitCatalog c = catalog();
    std::uint32_t state = 11;
    // A tone request of 0 leaves the skin tone open, so the checks below accept either tone of the
    // catalog and then follow the one drawn.
    const MadeSimLook look = madeSimLook({2, 2, 0}, {}, c, state);
    const auto& p = look.properties;
    EXPECT_EQ(p.at("age"), "2");
    EXPECT_EQ(p.at("gender"), "2");
    EXPECT_EQ(p.at("species"), "1");
    EXPECT_EQ(p.at("fitness"), "0");
    EXPECT_EQ(p.at("stretch"), "1");
    EXPECT_TRUE(sameGuid(p.at("haircolor"), tone(3)));
    EXPECT_TRUE(sameGuid(p.at("skincolor"), tone(3)) || sameGuid(p.at("skincolor"), tone(2)));
    EXPECT_FALSE(look.skeleton);
    // The skin parts of the final tone, a hair of the colour in every category, clothes.
    const bool tan = sameGuid(p.at("skincolor"), tone(3));
    // The skin part has to agree with the skincolor property: tone 3 belongs to part 103 and tone
    // 2 to part 102. A fixed number here would tie the test to one random draw.
    EXPECT_EQ(look.lists.at(0x800008), std::vector<Key>{key(kPartSetType, tan ? 103 : 102)});
    EXPECT_EQ(look.lists.at(0x800002), std::vector<Key>{key(kPartSetType, 101)});
    EXPECT_EQ(look.lists.at(0x10001), std::vector<Key>{key(kPartSetType, 104)});
    EXPECT_EQ(look.lists.at(0x20001), std::vector<Key>{key(kPartSetType, 104)});
    // The hairs' category mask leaves out 0x80, so no hair list may appear for the skin's
    // category.
    EXPECT_FALSE(look.lists.contains(0x800001));
    EXPECT_TRUE(look.lists.contains(0x10004) && look.lists.contains(0x10010));
    EXPECT_EQ(look.lists.at(0x40008), std::vector<Key>{key(kPartSetType, 108)});
    EXPECT_EQ(look.faceTemplate, guidKey("face"));
    // Brows and eyes always; the eyes give the eye colour. No subtype 0 for a child.
    ASSERT_GE(look.overlays.size(), 2u);
    EXPECT_EQ(look.overlays[0], key(kTextureOverlaySetType, 1));
    EXPECT_EQ(look.overlays[1], key(kTextureOverlaySetType, 2));
    // The eye colour is the family of the chosen eye overlay, here instance 2 with family "f3",
    // and not its subtype or instance.
    EXPECT_EQ(p.at("eyecolor"), guidKey("f3"));
    EXPECT_EQ(std::count(look.overlays.begin(), look.overlays.end(), key(kTextureOverlaySetType, 3)), 0);
    EXPECT_TRUE(look.notes.empty());
    // The same state makes the same look.
    std::uint32_t again = 11;
    const MadeSimLook second = makeLook({2, 2, 0}, {}, c, again);
    EXPECT_EQ(second.lists, look.lists);
    EXPECT_EQ(second.properties, look.properties);
    // The end state must match as well: it shows that both runs drew equally often, so whatever is
    // made next from the same state also repeats.
    EXPECT_EQ(again, state);
}

TEST(MadeSimLooks, RequestedTonesAgesAndGenders) {
    const OutfitCatalog c = catalog();
    std::uint32_t state = 1;
    MadeSimLook look = madeSimLook({64, 1, 2}, {}, c, state);
    EXPECT_EQ(look.properties.at("age"), "64");
    EXPECT_EQ(look.properties.at("stretch"), "1");
    EXPECT_EQ(look.properties.at("skincolor"), tone(2));
    // Age 64 shares no bit with 24 (8 | 16), so a search by the plain age would find no skin. Part
    // 302 comes from the adult block, in the requested tone 2, while the age property above stays
    // 64.
    EXPECT_EQ(look.lists.at(0x800008), std::vector<Key>{key(kPartSetType, 302)}); // searched as an adult
    look = madeSimLook({4, 1, 5}, {}, c, state);
    EXPECT_EQ(look.properties.at("stretch"), "0.94");
    // Women never get subtype-0 overlays; men of an adult age now and then do.
    bool women = false, men = false;
    for (std::uint32_t s = 0; s < 40; ++s) {
        // Each gender starts from its own copy of the seed, so one call can't shift the other's
        // draws. The overlay is a matter of chance for men, hence forty seeds and a check that at
        // least one of them has it; the seeds are fixed, so the result doesn't vary between runs.
        std::uint32_t a = s, b = s;
        const auto w = madeSimLook({8, 1, 0}, {}, c, a).overlays;
        const auto m = madeSimLook({8, 2, 0}, {}, c, b).overlays;
        women = women || std::count(w.begin(), w.end(), key(kTextureOverlaySetType, 3)) > 0;
        men = men || std::count(m.begin(), m.end(), key(kTextureOverlaySetType, 3)) > 0;
    }
    EXPECT_FALSE(women);
    EXPECT_TRUE(men);
    // Without tones in the catalog the fixed colours stand.
    const OutfitCatalog bare = catalog(false);
    look = madeSimLook({8, 2, -1}, {}, bare, state);
    EXPECT_EQ(look.properties.at("skincolor"), "b9a94827-7544-450c-a8f4-6f643ae89a71");
    EXPECT_EQ(look.properties.at("haircolor"), "00000001-0000-0000-0000-000000000000");
}

TEST(MadeSimLooks, TemplatesOfTheRequestedAgeAndGender) {
    const OutfitCatalog c = catalog();
    std::vector<MadeLook> templates(2);
    // A template is chosen by equal age and not by a shared bit. The second one's age 24 contains
    // 8, yet its part 9003 must not show up for a request of age 8.
    templates[0].properties = {{"age", "8"}, {"gender", "2"}, {"validparts", "0x1E"}, {"haircolor", tone(5)}};
    templates[0].lists = {{0x10002, {key(kPartSetType, 9001)}},
                          {0x10001, {key(kPartSetType, 304)}},
                          {0x10020, {key(kPartSetType, 9002)}}};
    templates[1].properties = {{"age", "24"}, {"gender", "2"}, {"validparts", "0x1E"}}; // shares a bit only
    templates[1].lists = {{0x10002, {key(kPartSetType, 9003)}}};
    std::uint32_t state = 5;
    const MadeSimLook look = madeSimLook({8, 2, 3}, templates, c, state);
    EXPECT_EQ(look.lists.at(0x10002), std::vector<Key>{key(kPartSetType, 9001)});
    EXPECT_EQ(look.lists.at(0x10020), std::vector<Key>{key(kPartSetType, 9002)});
    // The template's hair recoloured to its hair colour, then spread over the other categories.
    EXPECT_EQ(look.properties.at("haircolor"), tone(5));
    // Part 304 has tone 3, while the template asks for tone 5. The hair is replaced by the member
    // of the same family and age in that tone, 305. Tone 5 is missing from the catalog's hair
    // tones, so the template's colour stands without being listed there.
    EXPECT_EQ(look.lists.at(0x10001), std::vector<Key>{key(kPartSetType, 305)});
    EXPECT_EQ(look.lists.at(0x20001), std::vector<Key>{key(kPartSetType, 305)});
    EXPECT_TRUE(look.overlays.empty()); // its face brings no face extras
    EXPECT_TRUE(look.faceTemplate.empty());
    EXPECT_EQ(look.notes, std::vector<std::string>{"the face an outfit brings isn't made yet"});
}

// A look with one case for each rule of ageing: hairs with and without a tone, a hair part 999
// that the catalog lacks, clothes both as separates and as a whole body, a face, a skin, and a
// skeleton with its properties. Tests that change one property start from a fresh copy.
MadeLook childLook() {
    MadeLook look;
    look.properties = {{"age", "2"},           {"gender", "1"},         {"skincolor", tone(3)},
                       {"haircolor", tone(3)}, {"skeletonkeyidx", "2"}, {"skelinst", "4"}};
    look.skeleton = key(0xE519C933, 1);
    look.lists = {{0x10001, {key(kPartSetType, 104)}}, {0x80001, {key(kPartSetType, 104), key(kPartSetType, 999)}},
                  {0x10004, {key(kPartSetType, 106)}}, {0x10008, {key(kPartSetType, 9100)}},
                  {0x10002, {key(kPartSetType, 7)}},   {0x8000001, {key(kPartSetType, 109)}},
                  {0x800008, {key(kPartSetType, 103)}}};
    return look;
}

TEST(NewAgeLooks, AChildGrowsIntoATeen) {
    const OutfitCatalog c = catalog();
    std::uint32_t state = 9;
    const auto grown = newAgeLook(childLook(), 4, {}, c, state);
    ASSERT_TRUE(grown);
    const auto& p = grown->properties;
    EXPECT_EQ(p.at("age"), "4");
    EXPECT_EQ(p.at("stretch"), "0.94");
    EXPECT_EQ(p.at("haircolor"), tone(3));
    // The skeleton and the properties that describe it go together, since those of the old age
    // don't fit the new one.
    for (const char* k : {"skeletonkeyidx", "skeltype", "skelgroup", "skelinst"}) EXPECT_FALSE(p.contains(k)) << k;
    EXPECT_FALSE(grown->skeleton);
    // The family's hair for a teen in each category; a hair the catalog lacks is left out.
    EXPECT_EQ(grown->lists.at(0x10001), std::vector<Key>{key(kPartSetType, 204)});
    EXPECT_EQ(grown->lists.at(0x80001), std::vector<Key>{key(kPartSetType, 204)});
    // The teen's skin; the child's faces stay without faces of the file; the body layer aged.
    EXPECT_EQ(grown->lists.at(0x800008), std::vector<Key>{key(kPartSetType, 203)});
    EXPECT_EQ(grown->lists.at(0x10002), std::vector<Key>{key(kPartSetType, 7)});
    EXPECT_EQ(grown->lists.at(0x8000001), std::vector<Key>{key(kPartSetType, 209)});
    // New clothes: the teen's separates replace the child's, and its whole body, in the everyday
    // category.
    EXPECT_EQ(grown->lists.at(0x10004), std::vector<Key>{key(kPartSetType, 206)});
    // The whole body 9100 has to go once separates are chosen for category 1; otherwise the look
    // would wear both.
    EXPECT_FALSE(grown->lists.contains(0x10008));
}

TEST(NewAgeLooks, WhatAgesAndWhatDoesNot) {
    const OutfitCatalog c = catalog();
    std::uint32_t state = 2;
    MadeLook look = childLook();
    look.properties["species"] = "2";
    EXPECT_FALSE(newAgeLook(look, 4, {}, c, state));
    look = childLook();
    look.properties["age"] = "32";
    EXPECT_FALSE(newAgeLook(look, 1, {}, c, state));
    // An elder needs a face of its age in the file; the file's faces of the age and gender serve
    // every category.
    look = childLook();
    look.properties["age"] = "8";
    EXPECT_FALSE(newAgeLook(look, 64, {}, c, state));
    // Only part 50 is taken, because gender has to be equal: part 51 has gender 3, which merely
    // contains the requested 1. The face also reaches category 2, for which the old look had no
    // face list.
    const std::vector<CatalogPart> file{entry(kPartSetType, 50, {{"age", "64"}, {"gender", "1"}}),
                                        entry(kPartSetType, 51, {{"age", "64"}, {"gender", "3"}})};
    const auto elder = newAgeLook(look, 64, file, c, state);
    ASSERT_TRUE(elder);
    EXPECT_EQ(elder->lists.at(0x20002), std::vector<Key>{key(kPartSetType, 50)});
    EXPECT_EQ(elder->lists.at(0x10002), std::vector<Key>{key(kPartSetType, 50)});
    EXPECT_EQ(elder->lists.at(0x800002), std::vector<Key>{key(kPartSetType, 301)}); // the skin's face again
    EXPECT_EQ(elder->properties.at("stretch"), "1");
    // An elder's hairs are searched in tone 5.
    const auto old = newAgeLook(look, 16, {}, c, state);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->properties.at("haircolor"), tone(5));
    // The look began with part 104, family "aa" in tone 3. The new age moves it to the 300s and
    // the new hair colour to tone 5, which gives 305.
    EXPECT_EQ(old->lists.at(0x10001), std::vector<Key>{key(kPartSetType, 305)});
    // A skin colour the catalog lacks becomes tone 2 and the skin is made again.
    look = childLook();
    look.properties["skincolor"] = tone(7);
    const auto reskinned = newAgeLook(look, 4, {}, c, state);
    ASSERT_TRUE(reskinned);
    EXPECT_EQ(reskinned->properties.at("skincolor"), tone(2));
    EXPECT_EQ(reskinned->lists.at(0x800008), std::vector<Key>{key(kPartSetType, 202)});
}

TEST(NewAgeLooks, TheFilesOwnParts) {
    simbody::BodyInstall install;
    dbpf::PackageImage image;
    // Part 2 is stored before part 1, and the result must keep that order and not sort by key. The
    // overlay stored after them has another type and is left out.
    image.put(simbody::partKey(2), simbody::propertySet({{"age", "64"}, {"gender", "1"}}));
    image.put(simbody::partKey(1), simbody::propertySet({{"age", "8"}}));
    image.put({kTextureOverlaySetType, 1, 1, 0}, simbody::propertySet({{"age", "8"}}));
    const auto path = install.folder.path() / "character.package";
    scenetest::writeImage(path, image);
    const auto parts = characterFileParts(path);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].key, simbody::partKey(2));
    EXPECT_EQ(parts[0].age, 64u);
    EXPECT_EQ(parts[1].key, simbody::partKey(1));
    EXPECT_THROW(characterFileParts(install.folder.path() / "missing.package"), std::exception);
}

} // namespace
} // namespace ts2::scene

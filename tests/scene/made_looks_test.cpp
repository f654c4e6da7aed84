/*
 * Checks how a character's look is read, dressed and recoloured, using small catalogs in which a
 * part is known by the instance number of its key. A look holds properties and lists of part keys;
 * the upper 16 bits of a list's key are a category and the lower 16 the kind of part, so 0x10008
 * is category 1, part 8. The later tests share lookCatalog, whose parts are filtered by age,
 * gender, category, tone and flags. Random choices advance a state owned by the caller, which
 * makes them repeatable.
 */
#include "scene/made_looks.hpp"

#include <gtest/gtest.h>

namespace ts2::scene {
namespace {

using Key = dbpf::ResourceKey;

Key partKey(std::uint32_t instance) { return {kPartSetType, 1, instance, 0}; }

// The defaults go in only where the caller gave no value. Gender 3 has the bits of both 1 and 2,
// so such a part fits either.
CatalogPart part(std::uint32_t instance, PropertyMap properties) {
    properties.try_emplace("age", "8");
    properties.try_emplace("gender", "3");
    return readCatalogPart(partKey(instance), std::move(properties));
}

// The standard GUID text of a tone number.
std::string tone(int n) { return "0000000" + std::to_string(n) + "-0000-0000-0000-000000000000"; }

// Takes the catalog by value and sorts that copy, so "first" and "last" in the tests below mean
// key order, whatever order the parts were written in.
OutfitCatalog sorted(OutfitCatalog catalog) {
    for (auto* member : {&catalog.parts, &catalog.skinTones, &catalog.hairTones, &catalog.overlays})
        std::sort(member->begin(), member->end(),
                  [](const CatalogPart& a, const CatalogPart& b) { return catalogOrder(a.key, b.key); });
    return catalog;
}

TEST(MadeLooks, OutfitListsOfTheAgeData) {
    const std::vector<Key> refs{partKey(1), partKey(2), partKey(3)};
    MadeLook look = readOutfitLists(
        {{"listcnt", "2"}, {"lk0", "65537"}, {"ls0", "2"}, {"le0_0", "0"}, {"le0_1", "7"}, {"age", "8"}}, refs);
    // Entry 7 lies past the three references and is dropped. The second list has neither key nor
    // size, so it becomes an empty list under key 0. The properties that described the lists are
    // taken out, and age stays.
    EXPECT_EQ(look.lists, (std::map<std::uint32_t, std::vector<Key>>{{65537, {partKey(1)}}, {0, {}}}));
    EXPECT_EQ(look.properties, (PropertyMap{{"age", "8"}}));
    EXPECT_FALSE(look.skeleton);
    // The standard names win; equal keys join; the counts stay within the property map's size.
    look = readOutfitLists({{"listcnt", "1"},
                            {"lk0", "5"},
                            {"ls0", "1"},
                            {"le0_0", "0"},
                            {"listcntStd", "2"},
                            {"lks0", "9"},
                            {"lss0", "1"},
                            {"les0_0", "1"},
                            {"lks1", "9"},
                            {"lss1", "1"},
                            {"les1_0", "2"},
                            {"skeletonkeyidx", "2"}},
                           refs);
    // Both lists have key 9, so their entries are joined in reading order: references 1 and 2,
    // which are parts 2 and 3. Key 5 comes from the other set of names and is ignored.
    EXPECT_EQ(look.lists, (std::map<std::uint32_t, std::vector<Key>>{{9, {partKey(2), partKey(3)}}}));
    EXPECT_EQ(look.skeleton, partKey(3));
    EXPECT_TRUE(look.properties.contains("skeletonkeyidx"));
    look = readOutfitLists({{"listcnt", "10"}, {"lk0", "1"}, {"ls0", "9"}, {"skeletonkeyidx", "3"}}, refs);
    // Four keys: four lists at most, the first takes the whole budget (its missing entries name
    // reference 0), the others are empty under key 0.
    EXPECT_EQ(look.lists.size(), 2u);
    // The map has four properties, which cuts the count of 10 lists and the size of 9 entries to
    // four each. The other three lists share key 0, hence two lists in all.
    EXPECT_EQ(look.lists.at(1), std::vector<Key>(4, partKey(1)));
    EXPECT_TRUE(look.lists.at(0).empty());
    // Index 3 is one past the last of the three references, so there is no skeleton.
    EXPECT_FALSE(look.skeleton);
    EXPECT_TRUE(isOutfitListKey("lks3"));
    EXPECT_FALSE(isOutfitListKey("age"));
}

// Each step computes state * 1103515245 + 12345 in 64 bits. The low 32 bits become the new state,
// and the sum shifted right by 16, cut to 32 bits, is the draw. From 12345 the sum is
// 13622895711870, which gives the state 3554416254 and the draw 207868892.
TEST(MadeLooks, TheGeneratorsSequence) {
    std::uint32_t state = 0;
    const std::uint32_t states[] = {12345, 3554416254u, 2802067423u, 3596950572u};
    const std::uint32_t draws[] = {0, 207868892, 4275480324u, 1853937253};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(randomDraw(state), draws[i]);
        EXPECT_EQ(state, states[i]);
    }
    state = 0;
    // A percentage is the draw scaled to 100, not its remainder: 207868892 * 100 / 2^32 is 4.8, so
    // 4, where the remainder would be 92.
    const std::uint32_t percents[] = {0, 4, 99, 43};
    for (const auto p : percents) EXPECT_EQ(randomPercent(state), p);
    state = 5;
    // A limit of 0 returns 0 without drawing, so the state stays 5 and later choices are not
    // shifted.
    EXPECT_EQ(randomBelow(state, 0), 0u);
    EXPECT_EQ(state, 5u);
    state = 1;
    EXPECT_LT(randomBelow(state, 3), 3u);
    EXPECT_NE(state, 1u);
}

TEST(MadeLooks, ValidPartsTemplatesAndShadowedBodies) {
    MadeLook outfit;
    // A missing value and 255 both mean that all parts are valid; an explicit 0 means none.
    EXPECT_EQ(validParts(outfit), 0xFFFFu);
    outfit.properties["validparts"] = "255";
    EXPECT_EQ(validParts(outfit), 0xFFFFu);
    outfit.properties["validparts"] = "0";
    EXPECT_EQ(validParts(outfit), 0u);
    MadeLook target;
    EXPECT_TRUE(wearOutfitTemplate(target, outfit).empty());

    outfit.properties = {{"validparts", std::to_string(0x80 | 0x100 | 0x20 | 0x400 | 0x01)},
                         {"age", "4"},
                         {"gender", "1"},
                         {"fitness", "2"}};
    outfit.lists = {{0x10004, {partKey(1)}},
                    {0x10008, {partKey(2)}},
                    {0x20010, {partKey(3)}},
                    {0x800008, {partKey(4)}},
                    {0x8000001, {partKey(5)}}};
    target.properties = {{"stretch", "1.2"}, {"fitness", "1"}};
    // The target's 0x20008 gives way to the template's 0x20010, and its 0x8000008 goes although
    // the template brings only 0x8000001 in that category. Its 0x800001 stays, and the template's
    // 0x800008 is not taken over.
    target.lists = {{0x20008, {partKey(6)}}, {0x8000008, {partKey(7)}}, {0x800001, {partKey(8)}}};
    const auto notes = putOnOutfit(target, outfit);
    EXPECT_EQ(notes, std::vector<std::string>{"an outfit's skin, hair or face isn't put on yet"});
    // Age and stretch (missing in the template: kept), gender; not fitness without 0x40.
    EXPECT_EQ(target.properties, (PropertyMap{{"age", "4"}, {"fitness", "1"}, {"gender", "1"}, {"stretch", "1.2"}}));
    // Body layers replaced; a template with a top and a whole body of one category ends with the
    // body; the formal bottom replaces the formal body; the skin stays.
    EXPECT_EQ(
        target.lists,
        (std::map<std::uint32_t, std::vector<Key>>{
            {0x10008, {partKey(2)}}, {0x20010, {partKey(3)}}, {0x800001, {partKey(8)}}, {0x8000001, {partKey(5)}}}));

    // Age is a set of bits, so 24 fits ages 8 and 16. An age of 0 fits every age, and a missing
    // gender fits both. Age 8 with gender 2 therefore leaves the first and third templates.
    std::vector<MadeLook> templates(3);
    templates[0].properties = {{"age", "8"}, {"gender", "2"}};
    templates[1].properties = {{"age", "0"}, {"gender", "1"}};
    templates[2].properties = {{"age", "24"}};
    EXPECT_EQ(pickOutfitTemplate(templates, 4, 1, 0), &templates[1]); // only one fits: no draw
    const auto* picked = pickOutfitTemplate(templates, 8, 2, 12345);
    EXPECT_TRUE(picked == &templates[0] || picked == &templates[2]);
    // The same seed must give the same template again.
    EXPECT_EQ(pickOutfitTemplate(templates, 8, 2, 12345), picked);
    // Age 32 fits only the template with age 0, and that one is for gender 1, so nothing is left.
    EXPECT_EQ(outfitVariant(templates, 32, 2, 0), nullptr);

    MadeLook shadowed;
    shadowed.lists = {{0x10008, {partKey(1)}},
                      {0x10010, {partKey(2)}},
                      {0x20008, {partKey(3)}},
                      {0x20004, {}},
                      {0x40008, {partKey(4)}}};
    // A whole body is dropped when its category also has a filled top or bottom, as 0x10008 is by
    // 0x10010. The empty 0x20004 doesn't count, so 0x20008 stays. This is the reverse of
    // putOnOutfit, where a template's body wins over its top.
    shadowed = dropShadowedBodies(shadowed);
    EXPECT_FALSE(shadowed.lists.contains(0x10008));
    EXPECT_TRUE(shadowed.lists.contains(0x20008));
    EXPECT_TRUE(shadowed.lists.contains(0x40008));
    EXPECT_EQ(outfitReadyLook(shadowed).lists.size(), 4u);
}

// Parts 1 and 2 are faces, 3 and 4 bodies by skin tone, 5 to 7 a top, a bottom and a whole body,
// and 8 to 12 hairs. Tests name them by number, so a changed property can alter several expected
// picks.
OutfitCatalog lookCatalog() {
    OutfitCatalog c;
    c.parts = {
        part(1, {{"parts", "2"}, {"category", "128"}, {"fitness", "0"}}),
        part(2, {{"parts", "2"}, {"category", "128"}, {"fitness", "1"}}),
        part(3, {{"parts", "8"}, {"category", "128"}, {"skintone", tone(2)}}),
        part(4, {{"parts", "8"}, {"category", "128"}, {"skintone", tone(3)}, {"fitness", "2"}}),
        part(5, {{"parts", "4"}, {"category", "1"}, {"flags", "4"}}),
        part(6, {{"parts", "16"}, {"category", "1"}, {"flags", "4"}}),
        part(7, {{"parts", "8"}, {"category", "1"}, {"flags", "4"}}),
        part(8, {{"parts", "1"}, {"category", "1"}, {"hairtone", tone(3)}, {"family", "aa"}}),
        part(9, {{"parts", "1"}, {"category", "1"}, {"hairtone", tone(4)}, {"family", "aa"}, {"flags", "1"}}),
        part(10, {{"parts", "1"}, {"category", "1"}, {"hairtone", tone(4)}, {"family", "aa"}}),
        part(11, {{"parts", "1"}, {"category", "1"}, {"hairtone", tone(6)}, {"family", "bb"}}),
        part(12, {{"parts", "1"}, {"category", "8"}, {"hairtone", tone(4)}, {"family", "aa"}}),
    };
    c.hairTones = {part(20, {{"family", tone(4)}})};
    return sorted(c);
}

TEST(MadeLooks, SkinPartsClothesAndRecolouredHairs) {
    const OutfitCatalog catalog = lookCatalog();
    std::uint32_t state = 3;
    LookBuilder b{catalog, state, 8, {}};
    b.look.properties = {{"age", "8"}, {"gender", "1"}, {"fitness", "2"}, {"skincolor", tone(3)}};
    // A leftover entry in category 0x80; skinParts clears that category before it fills it, so the
    // entry must be gone afterwards.
    b.look.lists[0x800001] = {partKey(99)};
    b.skinParts(b.look);
    // Face: none of fitness 2, the last of fitness 0; body: the skin tone's and of its fitness.
    EXPECT_EQ(b.look.lists,
              (std::map<std::uint32_t, std::vector<Key>>{{0x800002, {partKey(1)}}, {0x800008, {partKey(4)}}}));
    // Part 5, with flags 4, is the only top. It is found when the third argument is 4 or 0 and
    // rejected when it is 1, while a 4 in the last place leaves nothing.
    EXPECT_EQ(b.clothesCandidates(4, 1, 4, 0).size(), 1u);
    EXPECT_EQ(b.clothesCandidates(4, 1, 1, 0).size(), 0u);
    EXPECT_EQ(b.clothesCandidates(4, 1, -1, 4).size(), 0u);
    EXPECT_EQ(b.clothesCandidates(4, 1, 0, 0).size(), 1u);
    b.chooseClothes(4, 0);
    // The everyday category has whole bodies and separates; either the one or both of the others.
    const bool whole = b.look.lists.contains(0x10008);
    // Top and bottom must appear together and only without a whole body. The test accepts either
    // outcome, since the choice depends on the draw.
    EXPECT_EQ(b.look.lists.contains(0x10004), !whole);
    EXPECT_EQ(b.look.lists.contains(0x10010), !whole);
    EXPECT_NE(state, 3u);
    for (const auto& [key, list] : b.look.lists) EXPECT_EQ(list.size(), 1u);

    LookKey key;
    key.age = 8;
    key.gender = 1;
    key.hairColor = tone(4);
    // The family's first hair of the colour (hats excluded for category 8); a hair of tone 6 and a
    // key the catalog lacks stay as they are.
    EXPECT_EQ(b.recolorHairs({partKey(8), partKey(11), partKey(99)}, 1, key),
              (std::vector<Key>{partKey(9), partKey(11), partKey(99)}));
    EXPECT_EQ(b.recolorHairs({partKey(8)}, 8, key), std::vector<Key>{partKey(12)});
    key.hairColor = "";
    EXPECT_EQ(b.recolorHairs({partKey(8)}, 1, key), std::vector<Key>{partKey(8)}); // tone 2: none of it
}

TEST(LookEdits, HairColoursAndHairsForCategories) {
    EXPECT_TRUE(isStandardHairColor("00000003-0000-0000-0000-000000000000"));
    EXPECT_TRUE(isStandardHairColor("{00000005-0000-0000-0000-000000000000}"));
    for (const char* text : {"00000006-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000", "00000003",
                             "10000003-0000-0000-0000-000000000000"})
        EXPECT_FALSE(isStandardHairColor(text)) << text;
    // GUID texts are compared without regard to case or dashes.
    EXPECT_TRUE(sameGuid("ABC-d", "abcd"));
    EXPECT_TRUE(isZeroGuid(""));
    // Gender 3 (both) and 0 (none) are narrowed to 2; only a plain 1 stays 1.
    EXPECT_EQ(hairKey({{"gender", "3"}}).gender, 2u);
    EXPECT_EQ(hairKey({{"gender", "0"}}).gender, 2u);
    EXPECT_EQ(hairKey({{"gender", "1"}}).gender, 1u);

    const OutfitCatalog catalog = lookCatalog();
    MadeLook look;
    const CategoryHairs none = wornHairs(look);
    EXPECT_EQ(std::count_if(none.begin(), none.end(), [](const auto& k) { return k.has_value(); }), 0);
    look.properties = {{"age", "8"}, {"gender", "1"}};
    look.lists = {{0x10001, {partKey(11), partKey(8)}}, {0x80001, {partKey(12)}}, {0x40001, {partKey(99)}}};
    const CategoryHairs worn = wornHairs(look);
    // The index is the bit position of the category: 1 gives 0, 4 gives 2 and 8 gives 3. Where a
    // list holds two hairs, the second is reported.
    EXPECT_EQ(worn[0], partKey(8));
    EXPECT_EQ(worn[3], partKey(12));
    EXPECT_EQ(worn[2], partKey(99));
    // A custom tone that fits stays with the flag; without it the family's shown hair of the colour.
    EXPECT_EQ(hairForCategory(catalog, look.properties, partKey(11), 1, tone(4), true), partKey(11));
    // Parts 9 and 10 both have the family and the colour, but 9 carries flag 1 and is passed over.
    // recolorHairs above does choose 9 for the same category.
    EXPECT_EQ(hairForCategory(catalog, look.properties, partKey(8), 1, tone(4), false), partKey(10));
    EXPECT_EQ(editLookPart(catalog, look.properties, partKey(10), 1, tone(4), false), partKey(10));
    // A hair the catalog lacks gives no result here, and setHairColor then leaves that category's
    // list as it was.
    EXPECT_EQ(hairForCategory(catalog, look.properties, partKey(99), 1, tone(4), false), std::nullopt);
    setHairColor(look, catalog, worn, tone(4));
    EXPECT_EQ(look.properties.at("haircolor"), tone(4));
    EXPECT_EQ(look.lists.at(0x10001), std::vector<Key>{partKey(10)}); // one hair only
    EXPECT_EQ(look.lists.at(0x80001), std::vector<Key>{partKey(12)});
    EXPECT_EQ(look.lists.at(0x40001), std::vector<Key>{partKey(99)}); // not in the catalog: unchanged
    EXPECT_EQ(hairsOfColor(catalog, hairKey(look.properties), 1, tone(4)).size(), 2u);
}

} // namespace
} // namespace ts2::scene

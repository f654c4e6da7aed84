/*
 * Turns text property sets into catalog parts and checks how those parts are read, ordered,
 * selected and loaded. readCatalogPart is the common entry: it makes a part from a resource key
 * and its texts, and the queries, filters and look-ups then work on lists of such parts. The later
 * tests write packages into a temporary install and load them, so that overriding, product numbers
 * and damaged input are covered as well. Downloads reach the catalog through a scan made before
 * loading, not through the list of package paths.
 */
#include "scene/outfit_catalog.hpp"

#include "content/downloads.hpp"
#include "content/install_products.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace ts2::scene {
namespace {

using simbody::Texts;

// A key keeps only the hexadecimal digits, in lower case. "0x12G4" loses its x and G and becomes
// "0124", which shows that a short text is not padded to 32 digits.
TEST(OutfitCatalog, GuidKeys) {
    const std::pair<std::string, std::string> cases[] = {
        {"{00000000-0000-0000-0000-000000000000}", std::string(32, '0')},
        {"", std::string(32, '0')},
        {"----", std::string(32, '0')},
        {"AbC", "abc"},
        {"0x12G4", "0124"},
        {"6BAF064A-85ad-4E37-8d81-a987e9f8da46", "6baf064a85ad4e378d81a987e9f8da46"},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(guidKey(text), key) << text;
    EXPECT_TRUE(isAllZeros(guidKey("")));
    EXPECT_FALSE(isAllZeros("0010"));
}

TEST(OutfitCatalog, PartCategories) {
    struct Case {
        Texts set;
        std::uint32_t category;
    };
    // Bit 0x1000 is added to category 1 for older sets. Kind 1 gets it at version 4 but not at 5;
    // kind 2 with gender 2 still gets it at 5 but not at 6, and gender 3 does not. Only the low 16
    // bits of the text count, so 0x10001 reads as 1.
    const Case cases[] = {
        {{{"category", "8"}}, 8},
        {{{"category", "1"}, {"version", "4"}, {"parts", "1"}}, 0x1001},
        {{{"category", "1"}, {"version", "5"}, {"parts", "1"}}, 1},
        {{{"category", "1"}, {"version", "5"}, {"parts", "2"}, {"gender", "2"}}, 0x1001},
        {{{"category", "1"}, {"version", "5"}, {"parts", "2"}, {"gender", "3"}}, 1},
        {{{"category", "1"}, {"version", "6"}, {"parts", "2"}, {"gender", "2"}}, 1},
        // Without "parts" the outfit gives the kinds; without "version" it counts as 1.
        {{{"category", "0x11"}, {"outfit", "1"}}, 0x1011},
        {{{"category", "0x10001"}}, 1},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> map(c.set.begin(), c.set.end());
        EXPECT_EQ(partCategory(map), c.category) << c.set.front().second;
    }
}

TEST(OutfitCatalog, CatalogPartsReadTheirKeys) {
    const dbpf::ResourceKey key{kPartSetType, 1, 2, 3};
    // Several values are out of range or malformed on purpose: age 0xFF is cut to its low seven
    // bits, gender 0x102 loses its high bit and leaves 2, and "12x" is read up to the first
    // character that is not a digit.
    auto part = readCatalogPart(key, {{"age", "0xFF"},
                                      {"gender", "0x102"},
                                      {"parts", "4"},
                                      {"outfit", "8"},
                                      {"flags", "12x"},
                                      {"skintone", "{00000002-0000-0000-0000-000000000000}"},
                                      {"family", "A-b"}});
    EXPECT_EQ(part.key, key);
    EXPECT_EQ(part.age, 0x7Fu);
    EXPECT_EQ(part.gender, 2u);
    EXPECT_EQ(part.species, 1u); // none read as a person
    EXPECT_EQ(part.parts, 4u);   // "parts" wins over "outfit"
    EXPECT_EQ(part.flags, 12u);
    // 0xFFFF marks a part whose texts name no product.
    EXPECT_EQ(part.product, 0xFFFFu);
    EXPECT_EQ(part.skinTone, "00000002000000000000000000000000");
    EXPECT_EQ(part.hairTone, std::string(32, '0'));
    EXPECT_EQ(part.family, "ab");
    // The texts are kept as they came, even one that lost to another key.
    EXPECT_EQ(part.properties.at("outfit"), "8");
    EXPECT_EQ(readCatalogPart(key, {{"outfit", "8"}, {"species", "4"}, {"product", "2"}}).parts, 8u);
    EXPECT_EQ(readCatalogPart(key, {{"species", "4"}, {"product", "2"}}).product, 2u);
    // A mesh overlay of the everyday category from before version 6 is made for the whole body; a
    // texture overlay is not.
    const Texts overlay{{"category", "1"}};
    const std::map<std::string, std::string> map(overlay.begin(), overlay.end());
    EXPECT_EQ(readCatalogPart({kMeshOverlaySetType, 1, 1, 0}, map).category, 0x1001u);
    EXPECT_EQ(readCatalogPart({kTextureOverlaySetType, 1, 1, 0}, map).category, 1u);
    EXPECT_EQ(readCatalogPart({kMeshOverlaySetType, 1, 1, 0}, {{"category", "1"}, {"version", "6"}}).category, 1u);
}

// Age 8 and gender 3 are fixed, so a query for another age, such as 4, finds none of these parts.
CatalogPart part(std::uint32_t instance, std::uint32_t parts, std::uint32_t category, std::string tone = "",
                 std::string family = "") {
    return readCatalogPart({kPartSetType, 1, instance, 0}, {{"age", "8"},
                                                            {"gender", "3"},
                                                            {"parts", std::to_string(parts)},
                                                            {"category", std::to_string(category)},
                                                            {"skintone", tone},
                                                            {"family", family}});
}

TEST(OutfitCatalog, QueriesMatchKindByKindUpToTheirLimit) {
    const std::vector<CatalogPart> parts{part(1, 4, 1), part(2, 1, 1),
                                         part(3, 5, 1), part(4, 1, 0),
                                         part(5, 1, 9), part(6, 1, 1, "00000007-0000-0000-0000-000000000000")};
    const auto instances = [](const std::vector<const CatalogPart*>& found) {
        std::vector<std::uint32_t> out;
        for (const auto* p : found) out.push_back(p->key.instance);
        return out;
    };
    PartQuery query;
    query.kinds = 1 | 4;
    // Kinds are searched one after the other, lowest bit first: 2 to 6 have kind 1, then 1 and 3
    // have kind 4. Part 3 has both bits (5 = 1 | 4) and is therefore listed twice.
    EXPECT_EQ(instances(findParts(parts, query)), (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 1, 3}));
    // The limit holds for the whole result, not for each kind; otherwise part 1 would follow.
    EXPECT_EQ(instances(findParts(parts, query, 1)), (std::vector<std::uint32_t>{2}));
    query.category = 8;
    // Part 5 matches because 9 contains bit 8, and part 4 because a category of 0 fits any wanted
    // one.
    EXPECT_EQ(instances(findParts(parts, query)), (std::vector<std::uint32_t>{4, 5}));
    query.category.reset();
    query.kinds = 1;
    query.skinTone = "00000007-0000-0000-0000-000000000000";
    EXPECT_EQ(instances(findParts(parts, query)), (std::vector<std::uint32_t>{2, 3, 4, 5, 6}));
    query.skinTone = "00000003-0000-0000-0000-000000000000";
    // Part 6 carries tone 7 and drops out.
    EXPECT_EQ(instances(findParts(parts, query)), (std::vector<std::uint32_t>{2, 3, 4, 5}));
    query.skinTone = "00000000-0000-0000-0000-000000000000"; // a wanted tone of zeros fits every part
    EXPECT_EQ(instances(findParts(parts, query)), (std::vector<std::uint32_t>{2, 3, 4, 5, 6}));
    // Starting afresh removes the tone, which would otherwise still narrow the queries below.
    query = {};
    query.kinds = 1;
    query.age = 4;
    EXPECT_TRUE(findParts(parts, query).empty());
    query.age = 8;
    query.requiredFlags = 1;
    EXPECT_TRUE(findParts(parts, query).empty());
    query.requiredFlags.reset();
    // An excluded mask of 0 has no bits to exclude, so it rejects nothing.
    query.excludedFlags = 0;
    query.family = "";
    EXPECT_EQ(findParts(parts, query).size(), 5u);
    EXPECT_TRUE(parts[1].matches(query));
    query.family = "aa";
    EXPECT_FALSE(parts[1].matches(query));
}

TEST(OutfitCatalog, FiltersTakeAZeroToneOnlyForZeroTones) {
    const std::vector<CatalogPart> parts{part(1, 8, 128, "00000002-0000-0000-0000-000000000000"), part(2, 8, 128),
                                         part(3, 8, 0, "00000003-0000-0000-0000-000000000000"), part(4, 8, 1)};
    PartFilter filter;
    filter.age = 8;
    filter.gender = 1;
    filter.kinds = 8;
    filter.category = 128;
    filter.skinTone = "00000002-0000-0000-0000-000000000000";
    const auto found = filterParts(parts, filter);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->key.instance, 1u);
    EXPECT_EQ(found[1]->key.instance, 2u);
    filter.skinTone = "";
    EXPECT_EQ(filterParts(parts, filter).size(), 1u);
    filter.skinTone.reset();
    filter.category = 0;
    // A wanted category of 0 does not narrow the result, so parts of categories 128, 0 and 1 all
    // pass.
    EXPECT_EQ(filterParts(parts, filter).size(), 4u);
    filter.species = 2;
    // The parts name no species and were read as species 1.
    EXPECT_TRUE(filterParts(parts, filter).empty());
}

TEST(OutfitCatalog, LookUpsByKeyAndSkinTones) {
    OutfitCatalog catalog;
    catalog.parts = {part(3, 1, 0), part(1, 1, 0)};
    catalog.overlays = {readCatalogPart({kTextureOverlaySetType, 1, 7, 0}, {})};
    // The parts are put in the order a loaded catalog has them. Instance 3 was added first but
    // moves to index 1, which the look-up below relies on.
    std::sort(catalog.parts.begin(), catalog.parts.end(),
              [](const CatalogPart& a, const CatalogPart& b) { return catalogOrder(a.key, b.key); });
    EXPECT_EQ(findPart(catalog, {kPartSetType, 1, 3, 0}), &catalog.parts[1]);
    EXPECT_EQ(catalog.find({kTextureOverlaySetType, 1, 7, 0}), &catalog.overlays[0]);
    // An overlay has instance 7, but the type belongs to the key, so it does not answer for a part
    // set.
    EXPECT_EQ(catalogPart(catalog, {kPartSetType, 1, 7, 0}), nullptr);
    EXPECT_EQ(findPart(catalog, {kMeshOverlaySetType, 1, 3, 0}), nullptr);
    // High instance before instance.
    EXPECT_TRUE(catalogOrder({1, 1, 9, 0}, {1, 1, 1, 1}));
    catalog.skinTones = {
        readCatalogPart({kSkinToneType, 1, 1, 0},
                        {{"family", "{00000002-0000-0000-0000-000000000000}"}, {"age", "24"}, {"gender", "3"}})};
    // The tone is matched against the family of the skin tone entry. Its ages are bits, 24 = 8 |
    // 16, so age 8 is covered and age 4 below is not.
    EXPECT_TRUE(catalog.hasSkinTone("00000002-0000-0000-0000-000000000000", 1, 8, 1));
    EXPECT_FALSE(catalog.hasSkinTone("00000002-0000-0000-0000-000000000000", 1, 4, 1));
    EXPECT_FALSE(catalog.hasSkinTone("00000003-0000-0000-0000-000000000000", 1, 8, 1));
}

TEST(OutfitCatalog, LoadsEveryKindSortedAndCorrectsProducts) {
    simbody::BodyInstall install;
    const auto base = install.folder.path() / "base.package";
    const auto pack = install.folder.path() / "pack.package";
    dbpf::PackageImage first, second;
    first.put(simbody::partKey(2), simbody::propertySet({{"age", "8"}}));
    first.put(simbody::partKey(1), simbody::propertySet({{"age", "8"}}));
    first.put(simbody::partKey(3), simbody::propertySet({{"product", "7"}}));
    first.put({kSkinToneType, 1, 1, 0}, simbody::propertySet({{"family", "tone"}}));
    first.put({kHairToneType, 1, 1, 0}, simbody::propertySet({{"family", "hair"}}));
    first.put({kMeshOverlaySetType, 1, 1, 0}, simbody::propertySet({{"category", "1"}}));
    first.put({kFaceTemplateType, 1, 1, 0}, simbody::propertySet({{"family", "face"}}));
    auto cut = simbody::propertySet({{"age", "8"}});
    // The damaged set must be skipped alone: instance 9 is missing from the result while the rest
    // of its package loads.
    cut.resize(cut.size() - 3); // a property set cut short
    first.put({kPartSetType, 1, 9, 0}, cut);
    second.put(simbody::partKey(2), simbody::propertySet({{"age", "8"}, {"product", "5"}}));
    second.put(simbody::partKey(1), simbody::propertySet({{"age", "16"}}));
    scenetest::writeImage(base, first);
    scenetest::writeImage(pack, second);
    // This file yields nothing but keeps its place in the list of paths, so the products 1, 2 and
    // 3 passed below still line up with their packages.
    std::ofstream(install.folder.path() / "broken.package") << "not a package";
    // A Downloads part keeps its own product.
    const auto save = install.folder.path() / "save";
    dbpf::PackageImage custom;
    custom.put(simbody::partKey(4), simbody::propertySet({{"product", "9"}}));
    custom.put(simbody::partKey(5), simbody::propertySet({{"age", "8"}}));
    scenetest::writeImage(save / "Downloads" / "custom.package", custom);
    // The scan has to come before the load, which is given no path to this folder.
    content::scanDownloads(save, {});

    const auto catalog = loadOutfitCatalog({base, install.folder.path() / "broken.package", pack}, {1, 2, 3});
    // Instances 1 to 3 come from the two readable packages, 4 and 5 from Downloads.
    ASSERT_EQ(catalog.parts.size(), 5u);
    std::vector<std::uint32_t> instances, products;
    for (const auto& p : catalog.parts) {
        instances.push_back(p.key.instance);
        products.push_back(p.product);
    }
    EXPECT_EQ(instances, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    // 1: in both without a product, the oldest package's; 2: the pack's "product"; 3: its own.
    EXPECT_EQ(products, (std::vector<std::uint32_t>{1, 5, 7, 9, 0xFFFF}));
    EXPECT_EQ(catalog.parts[0].age, 16u); // the later package wins
    EXPECT_EQ(catalog.skinTones.size(), 1u);
    EXPECT_EQ(catalog.hairTones.size(), 1u);
    ASSERT_EQ(catalog.overlays.size(), 1u);
    EXPECT_EQ(catalog.overlays[0].category, 0x1001u);
    EXPECT_EQ(catalog.faceTemplates.size(), 1u);
    // Without a product per package the products stay as read.
    EXPECT_EQ(loadOutfitCatalog({base, pack}, {1}).parts[1].product, 5u);
    EXPECT_EQ(loadOutfitCatalog({}, {}).parts.size(), 2u); // the Downloads alone
}

TEST(OutfitCatalog, SkinPackagesOfTheInstall) {
    simbody::BodyInstall install;
    install.finish();
    scenetest::writeImage(install.res() / "Catalog" / "Skins" / "Jewelry.package", {});
    scenetest::writeImage(install.res() / "Catalog" / "Skins" / "other.package", {});
    const auto products = content::installProducts(install.install());
    const auto skins = skinPackageList(products);
    // other.package lies in the same folder but is not taken. The order matters because
    // loadOutfitCatalog lets a later package replace parts of an earlier one.
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0].path.filename(), "Skins.package");
    EXPECT_EQ(skins[1].path.filename(), "Jewelry.package");
    // There is one product for each package, in the same order, which is the pairing
    // loadOutfitCatalog needs to correct products.
    EXPECT_EQ(skinPackageProducts(products), (std::vector<std::uint32_t>{1, 1}));
    EXPECT_EQ(skinPackagePaths(products).size(), 2u);
}

} // namespace
} // namespace ts2::scene

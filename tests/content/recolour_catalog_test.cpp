/*
 * Checks how material entries are read from the packages of several products, and how they are
 * looked up by model, subset, name, family and object. The tests write small packages under each
 * product's materials folder in a temporary root, build the catalog from the products in order,
 * and query it. The order matters: the first entry read with a given model, subset and name stays,
 * and later copies are dropped. The files have to be written before the catalog is built, as its
 * constructor reads them.
 */
#include "content/recolour_catalog.hpp"

#include "content/catalog_test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace ts2;
using namespace ts2::test;
using content::RecolourCatalog;

namespace {

// The keys differ only in their instance, which is also what the catalog reports and orders
// entries by.
dbpf::ResourceKey key(std::uint32_t instance) { return {content::kMaterialOverrideType, 0x1C0532FA, instance, 0}; }

// The extra properties come after the four basic ones, and the result is the XML text stored as
// the package entry.
std::string entry(const std::string& model, const std::string& subset, const std::string& name,
                  const std::string& family, Properties more = {}) {
    Properties p{{"modelName", model}, {"subsetName", subset}, {"name", name}, {"family", family}};
    p.insert(p.end(), more.begin(), more.end());
    return propertyXml(p);
}

std::filesystem::path materials(const content::InstallProduct& product, const std::string& name) {
    return resOf(product) / "Catalog" / "Materials" / name;
}

} // namespace

// A model key is lower case without its ending, so both spellings of a model meet. Only one ending
// is removed, and a name that is nothing but the ending is kept, since the key would otherwise be
// empty.
TEST(RecolourCatalog, ModelKeys) {
    EXPECT_EQ(RecolourCatalog::modelKey("Chair_CRES"), "chair");
    EXPECT_EQ(RecolourCatalog::modelKey("chair"), "chair");
    EXPECT_EQ(RecolourCatalog::modelKey("_cres"), "_cres");
    EXPECT_EQ(RecolourCatalog::modelKey("X_cres_cres"), "x_cres");
}

TEST(RecolourCatalog, ReadsEntriesOnceAndFindsThemIgnoringCase) {
    TempFolder root;
    const auto base = fakeProduct(root.path(), "Base", 0);
    const auto pack = fakeProduct(root.path(), "Pack", 1);
    writePackage(materials(base, "a.package"),
                 {{key(5), entry("chair", "seat", "wood", "Woods",
                                 {{"materialStateFlags", "0x10"}, {"defaultMaterial", "True"}, {"objectGUID", "010"}})},
                  {key(6), entry("Chair_CRES", "seat", "metal", "metals",
                                 {{"materialStateFlags", "12abc"}, {"defaultMaterial", "1"}})},
                  {key(7), entry("chair", "seat", "glass", "")},
                  {key(8), entry("chair", "seat", "stone", "stones", {{"materialStateFlags", "-1"}})},
                  {{0x12345678, 0, 9, 0}, entry("chair", "seat", "other", "others")}});
    // The same entry again in a later package: the first one read stays.
    writePackage(materials(pack, "b.package"),
                 {{key(50), entry("CHAIR", "Seat", "Wood", "woods", {{"objectGUID", "8"}})},
                  {key(51), entry("table", "top", "oak", "oaks", {{"objectGUID", "77"}})}});

    const RecolourCatalog catalog({base, pack});
    // Wood, metal and stone from the first package and oak from the second. Glass has no family,
    // the fifth entry has another resource type, and the second wood differs from the first only
    // in case and the model's ending.
    ASSERT_EQ(catalog.entries.size(), 4u);
    const auto* wood = catalog.find("chair_cres", "SEAT", "Wood");
    ASSERT_NE(wood, nullptr);
    // Instance 5 rather than 50 shows that the first copy stayed.
    EXPECT_EQ(wood->instance, 5u);
    EXPECT_EQ(wood->family, "woods");
    // The number texts are read with their prefix: 0x10 is hexadecimal 16, 010 is octal 8, reading
    // of 12abc stops after 12, and -1 wraps to the largest 32-bit value.
    EXPECT_EQ(wood->materialStateFlags, 16u);
    // The text "True" with a capital doesn't count as set, while "1" does.
    EXPECT_FALSE(wood->defaultMaterial);
    EXPECT_EQ(wood->objectGUID, 8u);
    const auto* metal = catalog.find("chair", "seat", "metal");
    ASSERT_NE(metal, nullptr);
    EXPECT_EQ(metal->materialStateFlags, 12u);
    EXPECT_TRUE(metal->defaultMaterial);
    EXPECT_EQ(catalog.find("chair", "seat", "stone")->materialStateFlags, 4294967295u);
    EXPECT_EQ(catalog.find("chair", "seat", "glass"), nullptr);
    EXPECT_EQ(catalog.find("sofa", "seat", "wood"), nullptr);

    EXPECT_EQ(catalog.modelEntries("CHAIR").size(), 3u);
    ASSERT_EQ(catalog.materialsOf("chair", "METALS").size(), 1u);
    EXPECT_TRUE(catalog.materialsOf("sofa", "metals").empty());
    // Object 0 means no filter, so every entry comes back.
    EXPECT_EQ(catalog.entriesOfObject(0).size(), 4u);
    ASSERT_EQ(catalog.entriesOfObject(77).size(), 1u);
    EXPECT_EQ(catalog.entriesOfObject(77)[0]->name, "oak");
    // The first entry's GUID text 010 reads as octal 8, which the later copy repeats.
    EXPECT_EQ(catalog.entriesOfObject(8).size(), 1u);
    EXPECT_TRUE(catalog.entriesOfObject(9).empty());
}

TEST(RecolourCatalog, ChoicesPerFamily) {
    TempFolder root;
    const auto base = fakeProduct(root.path(), "Base", 0);
    writePackage(materials(base, "a.package"),
                 {// Family "a": flags first, then a later entry without (by instance) takes its place.
                  {key(20), entry("m", "s", "a2", "a")},
                  {key(10), entry("m", "s", "a1", "a", {{"materialStateFlags", "4"}})},
                  // Family "b": both without flags, the first stays; the later one is the default.
                  {key(30), entry("m", "S", "b1", "b")},
                  {key(40), entry("m", "s", "b2", "b", {{"defaultMaterial", "true"}})},
                  {key(50), entry("m", "other", "c", "c", {{"objectGUID", "3"}})}});
    const RecolourCatalog catalog({base});
    // Each request is a subset, a model and an object GUID. A request without a model goes by the
    // GUID, and one that finds nothing leaves no record, so five requests give three records and
    // their positions shift.
    const auto records = catalog.recoloursFor(
        {{"S", "M_cres", 0}, {"missing", "m", 0}, {"other", "", 3}, {"other", "", 4}, {"s", "", 0}});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].subset, "s");
    ASSERT_EQ(records[0].choices.size(), 2u);
    // Entries are taken by instance, so a1 (10) comes before a2 (20) although it was written
    // later. a1 has state flags, and a2 without them replaces it in the same position.
    EXPECT_EQ(records[0].choices[0].name, "a2");
    EXPECT_EQ(records[0].choices[1].name, "b1");
    // Each family gives one choice. b2 is not shown, but its default mark still makes family b, at
    // index 1, the default.
    EXPECT_EQ(records[0].defaultChoice, 1u);
    ASSERT_EQ(records[1].choices.size(), 1u);
    // Only the entry with object GUID 3 matches. With no default mark in it, the default choice
    // falls back to the first.
    EXPECT_EQ(records[1].choices[0].name, "c");
    EXPECT_EQ(records[1].defaultChoice, 0u);
    // GUID 0 and no model: the whole catalog is searched.
    EXPECT_EQ(records[2].choices.size(), 2u);
}

// An entry that can't be read ends the reading of its package only: one and two before it stay,
// four after it is lost, and the next package is read as usual.
TEST(RecolourCatalog, UnreadableEntryLeavesOutTheRestOfItsPackage) {
    TempFolder root;
    const auto base = fakeProduct(root.path(), "Base", 0);
    writePackage(materials(base, "a.package"), {{key(1), entry("m", "s", "one", "f")},
                                                {key(2), entry("m", "s", "two", "f")},
                                                {key(3), brokenPropertySet()},
                                                {key(4), entry("m", "s", "four", "f")}});
    writePackage(materials(base, "b.package"), {{key(5), entry("m", "s", "five", "f")}});
    const RecolourCatalog catalog({base});
    ASSERT_EQ(catalog.entries.size(), 3u);
    EXPECT_EQ(catalog.entries[2].name, "five");
    EXPECT_NE(recentLog().find("recolours: a material catalog that can't be read is left out: BinaryReader: "),
              std::string::npos);
}

TEST(RecolourCatalog, RealMaterialOverride) {
    // The real file is optional, so the test is skipped without it rather than failed.
    const std::filesystem::path folder = realTestData();
    if (folder.empty() || !std::filesystem::exists(folder / "mmat.simpe"))
        GTEST_SKIP() << "real test data (mmat.simpe) is not there; set ORVANE_REAL_TESTDATA";
    // Binary mode keeps the bytes exact; text mode on Windows would change line endings inside the
    // data.
    std::ifstream in(folder / "mmat.simpe", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TempFolder root;
    const auto base = fakeProduct(root.path(), "Base", 0);
    writePackage(materials(base, "real.package"), {{key(0x77), bytes}});
    const RecolourCatalog catalog({base});
    // A material override written by another tool: binary, with a GUID as its family.
    const auto* entry =
        catalog.find("paintingSquareDaisy", "PaintingSquareDaisy_Painting", "paintingsquaredaisy_painting");
    // The name is asked for in lower case, so this also depends on the lookup ignoring case.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->objectGUID, 0x2CDA1013u);
    EXPECT_TRUE(entry->defaultMaterial);
    // The instance comes from the package key given above, not from the material's own bytes.
    EXPECT_EQ(entry->instance, 0x77u);
    EXPECT_EQ(entry->family, "0987cffd-cd46-4de6-a0ed-c10b21a71571");
}

/*
 * Checks the reading of two kinds of game data from package files built in a temporary folder. The
 * genetics tests write skin catalogs for one or two fake products and look at the skin, hair and
 * eye lists that the catalog gathers from them, where the order of products and packages decides
 * which duplicate is kept. The script tests cover reading modules and scripts out of one package,
 * and finding the package to read within an install. Both parts also check what becomes of damaged
 * input: logged and left out, listed as an error, or thrown.
 */
#include "content/genetics_catalog.hpp"

#include "content/catalog_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2;
using namespace ts2::test;
using content::GeneticsCatalog;

namespace {

// Group and the last field are fixed, so entries within a package differ by type and instance
// alone.
dbpf::ResourceKey key(std::uint32_t type, std::uint32_t instance) { return {type, 0xFFFFFFFF, instance, 0}; }

std::filesystem::path skins(const content::InstallProduct& product, const std::string& name) {
    return resOf(product) / "Catalog" / "Skins" / name;
}

std::string tone(const std::string& family, const std::string& genetic) {
    return propertyXml({{"family", family}, {"genetic", genetic}});
}

} // namespace

// A family is kept once per list, with case ignored, and the first one read wins: "Tan" in
// a.package beats "TAN" in b.package and "tan" in the pack. The lists are separate, so hair may
// have its own "tan".
TEST(GeneticsCatalog, FirstFamilyWinsPerList) {
    TempFolder root;
    const auto base = fakeProduct(root.path(), "Base", 0);
    const auto pack = fakeProduct(root.path(), "Pack", 1);
    using content::kEyeColourType, content::kHairToneType, content::kSkinToneType;
    // Entries 3 and 4 drop out, one for its missing genetic value and one for an infinite value.
    // Entry 5 stays, as an empty value counts as 0, and so does entry 9 with its empty family. Of
    // the eye colours only the one with subtype "3" stays; "03" is not accepted in its place.
    writePackage(skins(base, "a.package"),
                 {{key(kSkinToneType, 1), tone("Tan", "0.75abc")},
                  {key(kHairToneType, 2), tone("tan", "0.5")},
                  {key(kSkinToneType, 3), propertyXml({{"family", "nogenetic"}})},
                  {key(kSkinToneType, 4), tone("infinite", "inf")},
                  {key(kSkinToneType, 5), tone("empty", "")},
                  {key(kEyeColourType, 6), propertyXml({{"family", "blue"}, {"genetic", "1"}, {"subtype", "3"}})},
                  {key(kEyeColourType, 7), propertyXml({{"family", "green"}, {"genetic", "1"}, {"subtype", "03"}})},
                  {key(kEyeColourType, 8), propertyXml({{"family", "grey"}, {"genetic", "1"}, {"subtype", "4"}})},
                  {key(kSkinToneType, 9), tone("", "2")}});
    writePackage(skins(base, "b.package"), {{key(kSkinToneType, 1), tone("TAN", "9")}});
    writePackage(skins(pack, "a.package"),
                 {{key(kSkinToneType, 1), tone("tan", "8")}, {key(kSkinToneType, 2), tone("dark", "0.25")}});

    const GeneticsCatalog catalog({base, pack});
    ASSERT_EQ(catalog.skinColors.size(), 4u);
    EXPECT_EQ(catalog.skinColors[0].family, "tan");
    // The number is read as far as it goes, so "0.75abc" gives 0.75.
    EXPECT_EQ(catalog.skinColors[0].genetic, 0.75f);
    EXPECT_EQ(catalog.skinColors[1].family, "empty");
    EXPECT_EQ(catalog.skinColors[1].genetic, 0.0f);
    EXPECT_EQ(catalog.skinColors[2].family, "");
    // The pack's "tan" was a duplicate, so "dark" is all it adds.
    EXPECT_EQ(catalog.skinColors[3].family, "dark");
    ASSERT_EQ(catalog.hairColors.size(), 1u);
    EXPECT_EQ(catalog.hairColors[0].genetic, 0.5f);
    ASSERT_EQ(catalog.eyeColors.size(), 1u);
    EXPECT_EQ(catalog.eyeColors[0].family, "blue");

    // The lookup ignores case too: stored families are lower case, and "DARK" still matches.
    const auto* found = GeneticsCatalog::find(catalog.skinColors, "DARK");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->genetic, 0.25f);
    EXPECT_EQ(GeneticsCatalog::find(catalog.hairColors, "dark"), nullptr);
}

// Entries read before the broken one are kept, those after it are lost, and the next packages are
// read as usual. So "three" is missing while "four" from c.package is there, although it reuses
// instance 1.
TEST(GeneticsCatalog, BrokenEntryLeavesOutTheRestOfItsPackage) {
    TempFolder root;
    const auto base = fakeProduct(root.path(), "Base", 0);
    writePackage(skins(base, "a.package"), {{key(content::kSkinToneType, 1), tone("one", "1")},
                                            {key(content::kSkinToneType, 2), brokenPropertySet()},
                                            {key(content::kSkinToneType, 3), tone("three", "3")}});
    writeFile(skins(base, "b.package"), bytesOf("not a package"));
    writePackage(skins(base, "c.package"), {{key(content::kSkinToneType, 1), tone("four", "4")}});
    const GeneticsCatalog catalog({base});
    ASSERT_EQ(catalog.skinColors.size(), 2u);
    EXPECT_EQ(catalog.skinColors[0].family, "one");
    EXPECT_EQ(catalog.skinColors[1].family, "four");
    const std::string log = recentLog();
    EXPECT_NE(log.find("genetics: a skin catalog that can't be read is left out: BinaryReader: "), std::string::npos);
    // The failure is reported for the catalog as a whole, not with a separate message for the
    // entry.
    EXPECT_EQ(log.find("broken skin catalog entry"), std::string::npos);
}

namespace {

// Lays out a script resource: a 32-bit header, here 7, a 32-bit name length, the name without a
// terminator, then the chunk up to the end.
std::string scriptBytes(const std::string& name, const std::string& chunk) {
    ByteBuilder b;
    b.u32(7).u32(static_cast<std::uint32_t>(name.size()));
    std::string out = textOf(b.bytes) + name + chunk;
    return out;
}

// The bytes form no valid package, so the search tests can only pass if the choice rests on file
// name and size.
void writeSized(const std::filesystem::path& path, std::size_t size) {
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, std::vector<std::byte>(size, std::byte{1}));
}

} // namespace

TEST(ObjectScripts, ReadsModulesAndScriptsAndListsTheBadOnes) {
    TempFolder root;
    // Starts with the escape byte and "Lua", the signature of a precompiled Lua chunk; nothing
    // follows these few header bytes.
    const std::string chunk = "\x1bLua\x50\x01\x04\x04\x04";
    // Instance 13 holds two bytes, too few for the 32-bit header; its length is given explicitly
    // because the zero byte would otherwise end the string. The entry of unknown type is skipped
    // without an error.
    const auto path = writePackage(root / "objectscripts.package",
                                   {{{content::kScriptModuleType, 0, 10, 0}, scriptBytes("module", chunk)},
                                    {{content::kScriptType, 0, 11, 0}, scriptBytes("script", chunk)},
                                    {{content::kScriptType, 0, 12, 0}, scriptBytes("bad", "not lua")},
                                    {{content::kScriptType, 0, 13, 0}, std::string("\x01\x00", 2)},
                                    {{0x12345678, 0, 14, 0}, "ignored"}});
    const auto scripts = content::readObjectScripts(path);
    ASSERT_EQ(scripts.modules.size(), 1u);
    EXPECT_EQ(scripts.modules[0].name, "module");
    EXPECT_EQ(scripts.modules[0].header, 7u);
    EXPECT_EQ(scripts.modules[0].chunk.size(), chunk.size());
    ASSERT_EQ(scripts.scripts.size(), 1u);
    EXPECT_EQ(scripts.scripts[0].name, "script");
    // A bad script doesn't stop the others from being read; it becomes a message that starts with
    // its instance number.
    ASSERT_EQ(scripts.errors.size(), 2u);
    EXPECT_EQ(scripts.errors[0], "script 12: luascript: not a compiled Lua chunk");
    EXPECT_EQ(scripts.errors[1], "script 13: BinaryReader: unexpected end of data");

    // A file that isn't a package at all has no entries to report on, so this failure is thrown
    // instead of listed.
    writeFile(root / "broken.package", bytesOf("nope"));
    EXPECT_THROW(content::readObjectScripts(root / "broken.package"), std::runtime_error);
}

TEST(ObjectScripts, TheLargestPackageOfTheInstallIsRead) {
    TempFolder root;
    // An empty folder and a missing one both give no result rather than an error.
    EXPECT_EQ(content::objectScriptPackage(root.path()), std::nullopt);
    EXPECT_EQ(content::objectScriptPackage(root / "missing"), std::nullopt);
    writeSized(root / "Base" / "TSData" / "Res" / "ObjectScripts" / "objectscripts.package", 3000);
    writeSized(root / "Pack" / "TSData" / "Res" / "ObjectScripts" / "ObjectScripts.package", 5000);
    writeSized(root / "Empty" / "objectscripts.package", 0);
    // The largest file of all, but its name ends in ".bak" and must not match. The pack's file
    // does match despite its different case.
    writeSized(root / "Other" / "objectscripts.package.bak", 9000);
    EXPECT_EQ(content::objectScriptPackage(root.path()),
              root / "Pack" / "TSData" / "Res" / "ObjectScripts" / "ObjectScripts.package");
    // Of equal sizes the first in name-key order wins.
    writeSized(root / "A" / "objectscripts.package", 5000);
    EXPECT_EQ(content::objectScriptPackage(root.path()), root / "A" / "objectscripts.package");

    // An entry whose status can't be asked ends the search with the file system's error.
    std::filesystem::create_directories(root / "Loop");
    // A link that points to itself can't be resolved, so asking for its status fails.
    std::filesystem::create_symlink("objectscripts.package", root / "Loop" / "objectscripts.package");
    try {
        (void)content::objectScriptPackage(root.path());
        ADD_FAILURE() << "no error";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.code(), std::errc::too_many_symbolic_link_levels);
    }
}

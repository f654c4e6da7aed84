/*
 * Builds small game installs out of mostly empty files and checks which products are recognised,
 * under which code and number, and which of their files are used in what order. A product can be
 * named by its folder, by its sound settings files or by a Wine registry, so the fixture redirects
 * WINEPREFIX to keep a real prefix on the machine from changing the results. The tests at the end
 * need no registry and check the name rules, the load order of packages and the search for a
 * product's file directly.
 */
#include "content/install_products.hpp"

#include "support/package_builder.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace ts2::content;

// Creates the parent folders as well, and replaces the content of a file that is already there.
void touch(const fs::path& path, std::string_view text = "") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The keys differ only by instance, so the package holds exactly the given number of resources;
// the load order test depends on that count.
void writePackageWith(const fs::path& path, std::uint32_t resources) {
    std::vector<ts2::test::RawResource> list;
    for (std::uint32_t i = 0; i < resources; ++i) list.push_back({{0x1234, 1, i, 0}, ts2::test::bytesOf("x")});
    fs::create_directories(path.parent_path());
    ts2::test::writeFile(path, ts2::test::buildPackage(list));
}

// Points the registry at an empty prefix (or one given) for the test's lifetime.
class InstallProducts : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("WINEPREFIX");
        // Copied at once, because the pointer from getenv may no longer be valid after setenv.
        if (old) saved_ = old;
        had_ = old != nullptr;
        usePrefix(temp_.path() / "empty-prefix");
    }
    // An unset variable and an empty one are different states, so had_ decides between restoring
    // the old value and removing the variable.
    void TearDown() override {
        if (had_) ::setenv("WINEPREFIX", saved_.c_str(), 1);
        else ::unsetenv("WINEPREFIX");
    }
    void usePrefix(const fs::path& prefix) { ::setenv("WINEPREFIX", prefix.c_str(), 1); }
    const fs::path& root() const { return temp_.path(); }

    ts2::test::TempFolder temp_;

private:
    std::string saved_;
    bool had_ = false;
};

std::vector<std::string> codes(const std::vector<InstallProduct>& products) {
    std::vector<std::string> out;
    for (const auto& p : products) out.push_back(p.code);
    return out;
}

const fs::path kObjects = fs::path("TSData") / "Res" / "Objects" / "objects.package";

// Mixes the ways a folder name can identify a product with different cases of the inner folders.
// The products come back ordered by number, not by folder name.
TEST_F(InstallProducts, IdentifiesProductFoldersByWordCodeAndExactName) {
    const fs::path install = root() / "install";
    touch(install / "The Sims 2" / kObjects);
    touch(install / "The Sims 2 University" / "tsdata" / "RES" / "objects" / "Objects.package");
    touch(install / "EP2" / kObjects);
    touch(install / "The Sims 2 FreeTime" / kObjects);
    touch(install / "EP9" / "TSData" / "Res" / "StuffPack" / "Objects" / "spobjects.package");
    touch(install / "Holiday" / kObjects);
    touch(install / "Seasons" / kObjects);
    touch(install / "Seasons" / "TSData" / "Res" / "Catalog" / "Bins" / "b.bundle.package");
    touch(install / "Seasons" / "TSData" / "Res" / "Catalog" / "Bins" / "A.bundle.package");
    // This bundle and the next, whose name is nothing but the suffix, must not be listed, which
    // leaves two of the four.
    touch(install / "Seasons" / "TSData" / "Res" / "Catalog" / "Bins" / "globalcatbin.bundle.package");
    touch(install / "Seasons" / "TSData" / "Res" / "Catalog" / "Bins" / ".bundle.package");
    touch(install / "Pets" / "TSData" / "Objects" / "objects.package"); // no Res above: not an object package
    const auto products = installProducts(install);
    EXPECT_EQ(codes(products), (std::vector<std::string>{"base", "ep1", "ep2", "sp3", "ep5", "ep7", "sp9"}));
    // Fifth in number order, after base, ep1, ep2 and sp3.
    const InstallProduct& seasons = products[4];
    EXPECT_EQ(seasons.name, "Seasons");
    EXPECT_EQ(seasons.number, 8);
    ASSERT_EQ(seasons.catalogBundles.size(), 2u);
    EXPECT_EQ(seasons.catalogBundles[0].filename(), "A.bundle.package");
    EXPECT_EQ(seasons.catalogBundles[1].filename(), "b.bundle.package");
    EXPECT_EQ(products[6].objectPackages.front().filename(), "spobjects.package");

    // Release order differs from table order: "sp3" comes after "sp6", before "ep7".
    const auto ordered = orderedProducts(products);
    EXPECT_EQ(codes(ordered), (std::vector<std::string>{"base", "ep1", "ep2", "ep5", "sp3", "ep7", "sp9"}));
    // A product's bit is not simply its number: Seasons has number 8, yet bit 8 is not expected.
    // 0x1000 and 1u << 12 are the same bit, and the next check shows it set even with no products.
    EXPECT_EQ(productFlags(products), 0x1000u | 1u | 2u | 4u | (1u << 7) | (1u << 12) | (1u << 13) | (1u << 17));
    EXPECT_EQ(productFlags({}), 0x1000u);
}

// The code is taken from the end of the settings file's name. Case doesn't matter in the folder or
// the file name, and a trailing dot after the extension is tolerated.
TEST_F(InstallProducts, SoundSettingsFilesNameTheProductWhateverTheFolderIsCalled) {
    const fs::path install = root() / "install";
    touch(install / "Disc 1" / kObjects);
    touch(install / "Disc 1" / "TSData" / "sys" / "TSAudioPackedEP3.ini");
    touch(install / "Disc 2" / kObjects);
    touch(install / "Disc 2" / "TSData" / "Sys" / "tsaudiolocaleEP10.ini"); // too long: no code
    touch(install / "Disc 2" / "TSData" / "Sys" / "TSAudioUnpackedSP8.INI.");
    const auto products = installProducts(install);
    EXPECT_EQ(codes(products), (std::vector<std::string>{"ep3", "sp8"}));
}

// Unknown products are numbered from 18 upwards, after the known ones. Files that can't be
// identified are not merged, so two object packages in one folder give two records, 18 and 19,
// with the same name.
TEST_F(InstallProducts, UnidentifiedFilesEachOpenARecord) {
    // An install that is itself a product folder with no sound settings or registry entry.
    const fs::path product = root() / "Mystery";
    touch(product / kObjects);
    auto products = installProducts(product);
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].code, "?");
    EXPECT_EQ(products[0].name, "Mystery"); // the product folder's own name
    EXPECT_EQ(products[0].number, 18);

    // There is no TSData level here; the product's name is then taken from the folder above Res.
    const fs::path install = root() / "install";
    touch(install / "Unknown" / "Res" / "Objects" / "objects.package");
    touch(install / "Unknown" / "Res" / "StuffPack" / "Objects" / "spobjects.package");
    products = installProducts(install);
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[0].number, 18);
    EXPECT_EQ(products[1].number, 19);
    EXPECT_EQ(products[0].name, "Unknown");
    EXPECT_EQ(products[1].name, "Unknown");
}

// The folder most players pick is the base game's own: it and the packs beside it are taken as
// when the folder that holds them is given; other folders beside it are left out.
TEST_F(InstallProducts, AProductsOwnFolderBringsThePacksBesideIt) {
    const fs::path common = root() / "EA GAMES";
    touch(common / "The Sims 2" / kObjects);
    touch(common / "The Sims 2 University" / "TSData" / "Res" / "Objects" / "objects.package");
    touch(common / "Stuff Pack 8" / "TSData" / "Res" / "StuffPack" / "Objects" / "spobjects.package");
    touch(common / "Stuff Pack 8" / "TSData" / "Sys" / "TSAudioPackedSP8.ini");
    touch(common / "Other Game" / "TSData" / "Res" / "Objects" / "objects.package");
    touch(common / "Readme" / "Res" / "Objects" / "objects.package");
    // With a trailing slash the path's last component is empty and its parent is the folder
    // itself, so that spelling needs its own check. Starting from the University folder must give
    // the same set, the base game included.
    for (const fs::path& given : {common / "The Sims 2", common / "The Sims 2/", common / "The Sims 2 University"}) {
        const auto products = installProducts(given);
        std::vector<std::string> codes;
        for (const auto& p : products) codes.push_back(p.code);
        EXPECT_EQ(codes, (std::vector<std::string>{"base", "ep1", "sp8"})) << given;
    }
    // Three known products plus "Other Game" and "Readme".
    const auto all = installProducts(common);
    EXPECT_EQ(all.size(), 5u); // with the common folder, the unknown ones are listed (and left out)
}

TEST_F(InstallProducts, TheRegistryNamesAFolderAsAPack) {
    const fs::path install = root() / "install";
    touch(install / "Disc A" / kObjects);
    const fs::path prefix = root() / "prefix";
    fs::create_directories(prefix / "dosdevices");
    // Wine maps drive letters through links in dosdevices; with z: pointing to the root, a "Z:"
    // path leads back to the temporary folder.
    fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
    // The folder is written as "DISC A" while the disk has "Disc A", so the match must ignore
    // case.
    std::string windowsPath = "Z:" + (install / "DISC A").string();
    for (char& c : windowsPath)
        if (c == '/') c = '\\';
    std::string escaped;
    // Registry files escape a backslash by doubling it, so the path needs this before it is placed
    // in a quoted value.
    for (char c : windowsPath) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // The entries form a chain: the game's App Paths key names its registry key, whose
    // EPsInstalled lists the packs, and a pack's own App Paths key gives its folder. Sims2EP1.exe
    // is listed but has no such key, so only ep2 can be tied to a folder.
    touch(prefix / "system.reg", "WINE REGISTRY Version 2\n"
                                 "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Sims2.exe]\n"
                                 "\"Game Registry\"=\"Software\\\\EA GAMES\\\\The Sims 2\"\n"
                                 "[Software\\\\EA GAMES\\\\The Sims 2]\n"
                                 "\"EPsInstalled\"=\"Sims2EP1.exe,Sims2EP2.exe\"\n"
                                 "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Sims2EP2.exe]\n"
                                 "\"Installed\"=dword:00000001\n"
                                 "\"Path\"=\"" +
                                     escaped + "\"\n");
    // Must come after the registry is written and before the products are looked up.
    usePrefix(prefix);
    const auto products = installProducts(install);
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].code, "ep2");
}

TEST_F(InstallProducts, NamesThatAreNotUtf8AreLeftOut) {
    const fs::path install = root() / "install";
    // The byte 0xFF never occurs in UTF-8. The folder is skipped without an error, and EP1 beside
    // it is still found.
    touch(install / "Seasons\xFF" / kObjects);
    touch(install / "EP1" / kObjects);
    const auto products = installProducts(install);
    EXPECT_EQ(codes(products), std::vector<std::string>{"ep1"});
}

// The words are passed in lower case. A word that matches nothing gives -1, since 0 is the base
// game.
TEST(ProductRules, WordsAndFileTests) {
    EXPECT_EQ(productOfWord("the sims 2 university"), 1);
    EXPECT_EQ(productOfWord("ep1"), 1);
    EXPECT_EQ(productOfWord("the sims 2"), 0);
    EXPECT_EQ(productOfWord("the sims 2 freetime"), 13);
    EXPECT_EQ(productOfWord("ep9"), 17);
    // Two products are named here, and the result is the one for pets, 6, not Seasons with its 8.
    EXPECT_EQ(productOfWord("pets and seasons"), 6);
    EXPECT_EQ(productOfWord("res"), -1);

    EXPECT_TRUE(isCatalogBundle("x/Catalog/Bins/a.bundle.package"));
    EXPECT_FALSE(isCatalogBundle("x/Catalog/Bins/.bundle.package"));
    EXPECT_FALSE(isCatalogBundle("x/Catalog/Bins/GlobalCatBin.bundle.package"));
    EXPECT_FALSE(isCatalogBundle("x/Catalog/a.bundle.package"));
    EXPECT_TRUE(isObjectPackage("Res/StuffPack/Objects/objects.package"));
    EXPECT_TRUE(isObjectPackage("Res/Objects/spobjects.package"));
    // Without Res above Objects the path is no object package, whatever the file is called.
    EXPECT_FALSE(isObjectPackage("x/Objects/objects.package"));
}

TEST(ProductOrders, LoadOrderAndProductFiles) {
    ts2::test::TempFolder t;
    // Writes a real object package with the given number of resources, but only names the catalog
    // bundle and never creates it.
    auto product = [&](std::string code, int number, int resources) {
        InstallProduct p;
        p.code = code;
        p.number = number;
        const fs::path folder = t.path() / code;
        p.objectPackages.push_back(folder / kObjects);
        writePackageWith(p.objectPackages.back(), static_cast<std::uint32_t>(resources));
        p.catalogBundles.push_back(folder / "TSData" / "Res" / "Catalog" / "Bins" / "x.bundle.package");
        return p;
    };
    std::vector<InstallProduct> products{product("base", 0, 5), product("sp3", 7, 2), product("ep5", 8, 2),
                                         product("?", 18, 9)};
    // Its path is changed to an spobjects.package that is never written, and the ordering must
    // still succeed. Inserting it in second place keeps the list in number order: base, sp1, sp3,
    // ep5, "?".
    InstallProduct sp = product("sp1", 4, 0);
    sp.objectPackages[0] = t.path() / "sp1" / "TSData" / "Res" / "StuffPack" / "Objects" / "spobjects.package";
    products.insert(products.begin() + 1, sp);
    const auto order = objectPackages(products);
    // Packages named objects.package come first, those with fewer resources earlier: sp3 and ep5
    // with 2 each keep their list order, then base with 5 and "?" with 9. The spobjects.package
    // follows.
    std::vector<fs::path> expected{products[2].objectPackages[0], products[3].objectPackages[0],
                                   products[0].objectPackages[0], products[4].objectPackages[0], sp.objectPackages[0]};
    // Catalog bundles come after the object packages and keep the order of the products.
    for (const auto& p : products) expected.push_back(p.catalogBundles[0]);
    EXPECT_EQ(order, expected);

    touch(t.path() / "sp3" / "TSData" / "Res" / "Config" / "globalProps.xml");
    touch(t.path() / "ep5" / "TSData" / "RES" / "config" / "GlobalProps.xml");
    // With the file in both sp3 and ep5, the product later in the list wins. Release order would
    // put sp3 last, so it isn't what decides here. The result keeps the spelling found on disk,
    // not that of the request.
    EXPECT_EQ(findProductFile(products, "Res/Config/globalProps.xml"),
              t.path() / "ep5" / "TSData" / "RES" / "config" / "GlobalProps.xml");
    // Even an unidentified product takes part, and as the last in the list it now wins over ep5.
    touch(t.path() / "?" / "TSData" / "Res" / "Config" / "globalProps.xml");
    EXPECT_EQ(findProductFile(products, "Res/Config/globalProps.xml"),
              t.path() / "?" / "TSData" / "Res" / "Config" / "globalProps.xml");
    EXPECT_FALSE(findProductFile(products, "Res/Config/missing.xml"));

    // The order depends on resource counts, so an objects package that can't be read raises an
    // error rather than being skipped.
    products[0].objectPackages.push_back(t.path() / "broken.package");
    touch(products[0].objectPackages.back(), "not a package");
    EXPECT_THROW(objectPackages(products), std::runtime_error);
}

} // namespace

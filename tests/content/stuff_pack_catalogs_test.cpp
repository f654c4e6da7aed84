// A stuff pack keeps its object package in Res/StuffPack/Objects but its catalogs in Res/Catalog,
// as the base game and the expansion packs do: every catalog reader finds them there.

#include "content/build_scripts.hpp"
#include "content/catalog_folders.hpp"
#include "content/catalog_test_support.hpp"
#include "content/covering_catalog.hpp"
#include "content/genetics_catalog.hpp"
#include "content/nhood_catalog.hpp"
#include "content/recolour_catalog.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace ts2;
using namespace ts2::test;
namespace fs = std::filesystem;

// The answer is the nearest folder above the package that is called Res. Letter case and a
// trailing dot do not matter, so RES. counts, and the result keeps the spelling of the given path.
// A path without such a folder gives an empty path.
TEST(CatalogFolders, ResFolderOfAProductsPackages) {
    struct Case {
        const char* package;
        const char* res;
    };
    const Case cases[] = {
        {"/g/Base/TSData/Res/Objects/objects.package", "/g/Base/TSData/Res"},
        {"/g/SP8/TSData/Res/StuffPack/Objects/spobjects.package", "/g/SP8/TSData/Res"},
        {"/g/SP8/tsdata/RES./stuffpack/objects/SPObjects.package", "/g/SP8/tsdata/RES."},
        {"/g/SP8/TSData/Res/Catalog/Bins/sp8.bundle.package", "/g/SP8/TSData/Res"},
        {"/g/Res/Pack/TSData/Res/Objects/objects.package", "/g/Res/Pack/TSData/Res"}, // the nearest
        {"Res/Objects/objects.package", "Res"},
        {"/g/Pack/Objects/objects.package", ""},
        {"objects.package", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(content::resFolderOf(c.package), fs::path(c.res)) << c.package;
}

TEST(CatalogFolders, AStuffPacksCatalogsAreFoundInItsResFolder) {
    TempFolder root;
    content::InstallProduct pack;
    pack.code = "sp8";
    pack.name = "IKEA Home Stuff";
    pack.number = 15;
    const fs::path res = root.path() / "Stuff Pack 8" / "TSData" / "Res";
    const fs::path catalog = res / "catalog"; // looked up in any case
    // The package holds no records: its place on disk is what leads the readers to the pack's Res
    // folder.
    pack.objectPackages.push_back(writePackage(res / "StuffPack" / "Objects" / "spobjects.package", {}));
    // The bundle of the same Res folder leads to the same catalog folders, read once.
    pack.catalogBundles.push_back(writePackage(catalog / "Bins" / "sp8.bundle.package", {}));

    // The folders are made first because a file stream does not create them. The temporary stream
    // closes at the end of its statement, so the text is on disk before a reader opens it.
    const auto writeText = [](const fs::path& path, std::string_view text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    writeText(catalog / "Scripts" / "walls.txt", "wall 900\n\tdefaultPattern Wall_Birch\n");
    // Beside the object packages' folder is not where the game keeps a pack's catalog.
    writeText(res / "StuffPack" / "Catalog" / "Scripts" / "walls.txt", "wall 901\n");
    // The model name is stored with its _cres ending, while the lookup below asks for plain
    // "shelf".
    writePackage(
        catalog / "Materials" / "sp8_recolours.package",
        {{{content::kMaterialOverrideType, 0x1C0532FA, 1, 0},
          propertyXml(
              {{"modelName", "shelf_cres"}, {"subsetName", "frame"}, {"name", "birch"}, {"family", "Birch"}})}});
    writePackage(catalog / "Skins" / "sp8_skins.package",
                 {{{content::kSkinToneType, 0xFFFFFFFF, 1, 0}, propertyXml({{"family", "Pale"}, {"genetic", "0.5"}})}});
    // One package holds a wall covering and three fences, and each reader must pick out its own:
    // 4660 is the covering, 4661 the greenhouse fence, 4662 the half wall and 4664 the plain fence
    // with neither flag.
    writePackage(catalog / "Patterns" / "sp8_patterns.package",
                 {{{content::kCoveringType, 0xFFFFFFFF, 1, 0},
                   propertyXml({{"type", "wall"}, {"guid", "4660"}, {"filename", "wall_birch"}})},
                  {{content::kFenceType, 0xFFFFFFFF, 2, 0}, propertyXml({{"guid", "4661"}, {"isgreenhouse", "1"}})},
                  {{content::kFenceType, 0xFFFFFFFF, 3, 0}, propertyXml({{"guid", "4662"}, {"ishalfwall", "1"}})},
                  {{content::kFenceType, 0xFFFFFFFF, 4, 0}, propertyXml({{"guid", "4664"}})}});
    writePackage(catalog / "CANHObjects" / "sp8_hood.package",
                 {{{content::kNeighborhoodObjectType, 0xFFFFFFFF, 1, 0},
                   propertyXml({{"guid", "4663"}, {"modelname", "tree_cres"}, {"sort", "plants"}})}});
    // The vector takes a copy of the pack, so both package lists have to be filled before this
    // line.
    const std::vector<content::InstallProduct> products{pack};

    const auto build = content::readBuildCatalog(products);
    // A missing style has to end the test here, because at(900) would throw. The script spells the
    // pattern Wall_Birch and the catalog holds it in lower case.
    ASSERT_TRUE(build.wallStyles.contains(900));
    EXPECT_EQ(build.wallStyles.at(900).defaultPattern, "wall_birch");
    EXPECT_FALSE(build.wallStyles.contains(901));
    EXPECT_EQ(content::BuildCatalog::greenhouseIds(products), (std::set<std::uint32_t>{4661}));

    const content::RecolourCatalog recolours(products);
    // The object package and the bundle both lead to this catalog folder, so a count of one also
    // guards against taking the same recolour twice.
    EXPECT_EQ(recolours.entries.size(), 1u);
    EXPECT_NE(recolours.find("shelf", "frame", "birch"), nullptr);

    const content::GeneticsCatalog genetics(products);
    // The skin's family is written as Pale, and the lookup uses lower case.
    EXPECT_NE(content::GeneticsCatalog::find(genetics.skinColors, "pale"), nullptr);

    const auto patterns = content::readPatterns(products);
    ASSERT_EQ(patterns.size(), 1u);
    EXPECT_EQ(patterns[0].guid, 4660u);
    // The half wall is listed here and must stay out of the fence catalog below, where 4664 alone
    // is left of the three fence records.
    const auto halfWalls = content::readHalfWallCatalog(products);
    ASSERT_EQ(halfWalls.size(), 1u);
    EXPECT_EQ(halfWalls[0].guid, 4662u);
    const auto fences = content::buildFenceCatalog(products, {}); // the greenhouse fence is not shown
    ASSERT_EQ(fences.size(), 1u);
    EXPECT_EQ(fences[0].guid, 4664u);

    const auto hood = content::readNeighborhoodObjects(products);
    ASSERT_TRUE(hood.contains(4663));
    EXPECT_EQ(hood.at(4663).modelName, "tree_cres");
}

/*
 * Checks what the build catalogue reads from a list of products. Script files in each product's
 * Catalog/Scripts folder are merged in list order, and each kind of definition has its own rule
 * for a repeated id: the later one replaces the earlier, or the first one stays. Fence packages in
 * Catalog/Patterns are read separately for the ids whose flag is set, and those results are cached
 * by folder. Helpers write small products into a temporary folder, so the tests go through real
 * files.
 */
#include "content/build_scripts.hpp"

#include "content_test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
namespace tc = ts2::content;
using ts2::test::TempFolder;

namespace {

void writeText(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps the line ends exactly as the test wrote them on every platform.
    std::ofstream(path, std::ios::binary) << text;
}

// A product whose object packages lie in <root>/<folder>/TSData/Res/Objects.
tc::InstallProduct product(const fs::path& root, const std::string& folder, int number,
                           std::vector<std::string> packages = {"objects.package"}) {
    tc::InstallProduct p;
    p.code = folder;
    p.name = folder;
    p.number = number;
    for (const auto& name : packages) {
        const fs::path path = root / folder / "TSData" / "Res" / "Objects" / name;
        ts2::test::writePackage(path, {{{0x1234, 1, 1, 0}, "x"}});
        // No root folder is set on the product, so these package paths are what leads the reader
        // to the Catalog folder beside Objects.
        p.objectPackages.push_back(path);
    }
    return p;
}

fs::path scripts(const fs::path& root, const std::string& folder) {
    return root / folder / "TSData" / "Res" / "Catalog" / "Scripts";
}

std::vector<std::byte> fenceSet(const std::vector<std::pair<std::string, std::string>>& strings) {
    return ts2::test::stringPropertySet(strings);
}

void writeFences(const fs::path& path, const std::vector<std::vector<std::byte>>& sets) {
    ts2::dbpf::PackageImage image;
    std::uint32_t instance = 1;
    // Each set needs an instance number of its own, or a later one would take the same key as an
    // earlier one.
    for (const auto& s : sets) image.put({0x2CB230B8, 0x1, instance++, 0}, s);
    image.put({0x1234, 0x1, 99, 0}, fenceSet({{"guid", "0x77"}, {"isgreenhouse", "1"}})); // not a fence resource
    fs::create_directories(path.parent_path());
    ts2::test::writeFile(path, image.toBytes());
}

} // namespace

TEST(BuildCatalog, ProductsInLoadOrder) {
    TempFolder temp;
    const fs::path root = temp.path();
    auto base = product(root, "Base", 0, {"objects.package", "spobjects.package"});
    auto pack = product(root, "Pack", 1);
    auto bare = product(root, "Bare", 2); // no Catalog folder at all
    writeText(scripts(root, "Base") / "walls.txt", "wall 301\nnotRendered\nbuildTipIndices 3\n");
    writeText(scripts(root, "Base") / "modularstairs.txt", "modularstairs 7\nobjectid landing 1\n");
    writeText(scripts(root, "Base") / "deckfoundations.txt", "deck 6\ncatalogTextIndices 1 2\n");
    writeText(scripts(root, "Base") / "fencearches.txt", "fenceArch 4\narchPostModel base\n");
    writeText(scripts(root, "Base") / "floorPatterns.txt", "floorPattern A\nmaterial base\n");
    // the pack's files are found by name in any case
    writeText(scripts(root, "Pack") / "WALLS.TXT", "wall 301\nblocksLight false\n");
    writeText(scripts(root, "Pack") / "modularStairs.txt", "modularstairs 7\nobjectid landing 2\n");
    writeText(scripts(root, "Pack") / "deckfoundations.txt", "deck 6\ncatalogTextIndices 5 6\ndeck 9\n");
    writeText(scripts(root, "Pack") / "fencearches.txt", "fenceArch 4\narchPostModel pack\n");
    writeText(scripts(root, "Pack") / "floorpatterns.txt", "floorPattern a\nmaterial pack\n");

    const auto c = tc::readBuildCatalog({base, pack, bare});
    // The pack's wall 301 says nothing about rendering, yet the base game's notRendered is gone: a
    // later definition replaces the whole style instead of filling in its fields.
    EXPECT_TRUE(c.wallStyles.at(301).rendered); // the pack's definition replaced the base game's
    EXPECT_FALSE(c.wallStyles.at(301).blocksLight);
    EXPECT_EQ(c.modularStairs.at(7).landing, 1u); // the first stair definition stays
    // Base deck 6 gives two entries, one for each text index, and the pack's second deck 6 adds
    // none. Deck 9 names no indices and still gets two, which makes four, with deck 9 starting at
    // index 2.
    ASSERT_EQ(c.deckCatalogEntries.size(), 4u);
    EXPECT_EQ(c.deckCatalogEntries[0].catalogTextIndex, 1);
    EXPECT_EQ(c.deckCatalogEntries[2].id, 9u);
    ASSERT_EQ(c.fenceArches.size(), 1u);
    EXPECT_EQ(c.findById(4)->archPostModel, "pack");
    // The patterns "A" and "a" share one lower-case key, and the later product's material wins.
    EXPECT_EQ(c.floorPatternMaterials.at("a"), "pack");

    // two object packages of one product lead to one folder, which is read once: a second
    // reading would have added the deck's entries twice or kept its state
    const auto once = tc::readBuildCatalog({base});
    EXPECT_EQ(once.deckCatalogEntries.size(), 2u);
    EXPECT_EQ(once.wallStyles.size(), 1u);

    EXPECT_TRUE(tc::readBuildCatalog({bare}).wallStyles.empty());
    EXPECT_TRUE(tc::readBuildCatalog({}).fenceArches.empty());
}

TEST(BuildCatalog, FlaggedFenceIdsAreReadOnceAndCached) {
    TempFolder temp;
    const fs::path root = temp.path();
    auto base = product(root, "Base", 0);
    const fs::path patterns = root / "Base" / "TSData" / "Res" / "Catalog" / "Patterns";
    auto damaged = fenceSet({{"guid", "9"}, {"isgreenhouse", "1"}});
    // Cutting three bytes off the end leaves a property set that breaks off early. It must be
    // logged and left out without losing the other fences of the package.
    damaged.resize(damaged.size() - 3);
    writeFences(patterns / "fences.package",
                {fenceSet({{"guid", "0x1a"}, {"isgreenhouse", "true"}, {"maywalkover", "1"}}),
                 fenceSet({{"guid", "0X1b"}, {"isgreenhouse", "5"}}),        // upper-case X: 0
                 fenceSet({{"guid", "true"}, {"isgreenhouse", "2"}}),        // counts as 1
                 fenceSet({{"guid", "30"}, {"isgreenhouse", "True"}}),       // not set
                 fenceSet({{"guid", "31"}, {"isgreenhouse", "false"}}),      // not set
                 fenceSet({{"guid", "32"}, {"isgreenhouse", "0"}}),          // not set
                 fenceSet({{"isgreenhouse", "true"}}),                       // no guid
                 fenceSet({{"guid", "0x100000005"}, {"isgreenhouse", "1"}}), // cut to 32 bits
                 damaged});
    writeFences(patterns / "caps.PACKAGE", {fenceSet({{"guid", "40"}, {"isgreenhouse", "1"}})});
    writeText(patterns / "broken.package", "not a package");

    const auto green = tc::BuildCatalog::greenhouseIds({base});
    // 0 comes from "0X1b", 1 from "true" and 5 from 0x100000005 after the cut to 32 bits. Flag
    // values 5 and 2 count as set. Id 40 is absent because its package has a capital extension,
    // and 0x77 because its resource has another type.
    EXPECT_EQ(green, (std::set<std::uint32_t>{0, 1, 5, 0x1a}));
    EXPECT_EQ(tc::BuildCatalog::walkOverIds({base}), (std::set<std::uint32_t>{0x1a}));
    const std::string log = ts2::test::recentLog();
    EXPECT_NE(log.find("fences: a fence that can't be read is left out: "), std::string::npos);
    EXPECT_NE(log.find(" can't be read and is passed over: "), std::string::npos);

    // later calls with the same folders are served from the cache
    fs::remove_all(patterns);
    // The files are gone, so this answer can come only from memory. For the same reason a test
    // that rewrites fences under an already used root would still see the old ids.
    EXPECT_EQ(tc::BuildCatalog::greenhouseIds({base}), green);
    EXPECT_TRUE(tc::BuildCatalog::flaggedFenceIds({base}, "other").empty());
}

/*
 * Builds small fake installs in a temporary folder and checks what readNeighborhoodObjects
 * collects from their catalog packages. The tests write packages of property XML next to a
 * product's object packages, pass the products in, and look the results up by guid. Entries that
 * can't be used must not stop the rest from being read, so failures are checked through the log
 * instead of through exceptions. The guid text parser is also tested on its own, because its
 * exceptions supply one of those log messages.
 */
#include "content/nhood_catalog.hpp"

#include "content/catalog_test_support.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;
using content::kNeighborhoodObjectType;

namespace {

// Only the instance varies, so two entries made with the same number have equal keys even when
// they sit in different packages.
dbpf::ResourceKey entryKey(std::uint32_t instance) { return {kNeighborhoodObjectType, 0xFFFFFFFF, instance, 0}; }

// An empty name gives the catalog folder itself, which is how the folder is created further down.
std::filesystem::path catalogOf(const content::InstallProduct& product, const std::string& name) {
    return resOf(product) / "Catalog" / "CANHObjects" / name;
}

} // namespace

// Guid 100 is in both products. Base has number 0 and Pack has 6, so Pack's entry is applied last
// and its model name stays.
TEST(NeighborhoodCatalog, LaterProductsWinAndFoldersAreReadOnce) {
    TempFolder root;
    auto base = fakeProduct(root.path(), "Base", 0);
    auto pack = fakeProduct(root.path(), "Pack", 6);
    // A second package of the base game's Res folder leads to the same catalog folder.
    const auto sp = resOf(base) / "Objects" / "spobjects.package";
    writePackage(sp, {});
    base.objectPackages.push_back(sp);
    writePackage(catalogOf(base, "a.package"),
                 {{entryKey(1), propertyXml({{"guid", "100"}, {"modelname", "Tree_cres"}, {"sort", "plants"}})},
                  {entryKey(2), propertyXml({{"guid", "200"}, {"sort", "effects"}})},
                  {{0x12345678, 0, 3, 0}, propertyXml({{"guid", "300"}})}});
    writePackage(catalogOf(pack, "b.package"),
                 {{entryKey(1), propertyXml({{"guid", "100"}, {"modelname", "PackTree_cres"}, {"sort", "plants"}})}});
    // Capital letters in the extension: not a catalog.
    writePackage(catalogOf(pack, "c.PACKAGE"), {{entryKey(1), propertyXml({{"guid", "400"}})}});

    // Given out of order: the products are read by number.
    const auto objects = content::readNeighborhoodObjects({pack, base});
    // Only guids 100 and 200 remain: 300 has another resource type, and 400 is in the file with
    // the capital extension.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects.at(100).modelName, "PackTree_cres");
    // A missing modelname property leaves the name empty; the object is still listed.
    EXPECT_EQ(objects.at(200).modelName, "");
    EXPECT_EQ(objects.at(200).sort, "effects");
}

TEST(NeighborhoodCatalog, GuidTexts) {
    // Parsing is decimal and stops at the first character that isn't a digit, so "0x10" gives the
    // 0 before the x.
    EXPECT_EQ(content::guidOfText("0x10"), 0u);
    EXPECT_EQ(content::guidOfText("  +42abc"), 42u);
    // A minus sign wraps within 32 bits, so -1 becomes the largest guid.
    EXPECT_EQ(content::guidOfText("-1"), 0xFFFFFFFFu);
    EXPECT_EQ(content::guidOfText("4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(errorOf([] { content::guidOfText("abc"); }), "invalid stoul argument");
    // 4294967296 is one more than 32 bits can hold. It must be refused, since cutting it down
    // would give guid 0.
    EXPECT_EQ(errorOf([] { content::guidOfText("4294967296"); }), "stoul argument out of range");
}

// Three of the four entries can't be used: a guid without digits, an empty guid and a property set
// that doesn't parse. Guid 7 comes last in the package, so it is found only if reading goes on
// after the failures.
TEST(NeighborhoodCatalog, BrokenEntriesAndPackagesAreLeftOut) {
    TempFolder root;
    const auto base = fakeProduct(root.path(), "Base", 0);
    writePackage(catalogOf(base, "a.package"), {{entryKey(1), propertyXml({{"guid", "abc"}})},
                                                {entryKey(2), propertyXml({{"guid", ""}, {"modelname", "x"}})},
                                                {entryKey(3), brokenPropertySet()},
                                                {entryKey(4), propertyXml({{"guid", "7"}})}});
    // Not a package at all: left out, the other catalog still counts.
    std::filesystem::create_directories(catalogOf(base, ""));
    writeFile(catalogOf(base, "b.package"), bytesOf("not a package"));
    const auto objects = content::readNeighborhoodObjects({base});
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_TRUE(objects.contains(7));
    const std::string log = recentLog();
    EXPECT_NE(log.find("neighborhood objects: a broken catalog entry is left out: invalid stoul argument"),
              std::string::npos);
    // The search stops at the colon, so the reason given by the package reader may change freely.
    EXPECT_NE(log.find("neighborhood objects: a catalog that can't be read is left out: "), std::string::npos);
}

// The catalog stands in the same place relative to the object package as in the other tests. Only
// the folder above them differs, so the empty result comes from that folder and not from a missing
// catalog.
TEST(NeighborhoodCatalog, PackagesOutsideAResFolderFindNothing) {
    TempFolder root;
    content::InstallProduct product;
    product.objectPackages.push_back(root / "Objects" / "objects.package");
    writePackage(product.objectPackages.front(), {});
    writePackage(root / "Catalog" / "CANHObjects" / "a.package", {{entryKey(1), propertyXml({{"guid", "5"}})}});
    EXPECT_TRUE(content::readNeighborhoodObjects({product}).empty());
}

/*
 * Checks how catalog bins and the entries that put parts into them are read, ordered and filtered.
 * Property sets become bins and index entries, either directly or through loadCatalogBins;
 * binnedParts then joins the entries with an OutfitCatalog and returns the parts for one type bit
 * in display order. A separate set of filters picks the parts that suit a sim. The last tests go
 * through packages on disk, where scanning the downloads has to come before loading the bins.
 */
#include "scene/catalog_bins.hpp"

#include "content/downloads.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace ts2::scene {
namespace {

using simbody::partKey;

// Type names match by exact case, and an unknown or empty name gives no bits. A name can stand for
// several bits: 1280 is 1024 + 256.
TEST(CatalogBins, TypesAndSignedValues) {
    EXPECT_EQ(binTypeBits("clothing"), 128u);
    EXPECT_EQ(binTypeBits("Clothing"), 0u);
    EXPECT_EQ(binTypeBits("lotcollection"), 1280u);
    EXPECT_EQ(binTypeBits("hiddenpetbreed"), 262144u);
    EXPECT_EQ(binTypeBits(""), 0u);
    // Reading stops at the first character that is not a digit, so "12abc" is 12 and "0x" is 0. A
    // value that fits 32 bits wraps to signed, 4294967295 to -1, while one too large for that
    // gives 0.
    const std::pair<std::string, std::int32_t> values[] = {{"-3", -3},
                                                           {"0x10", 16},
                                                           {"12abc", 12},
                                                           {"abc", 0},
                                                           {"0x", 0},
                                                           {"4294967295", -1},
                                                           {"99999999999999999999", 0},
                                                           {"0xFFFFFFFF", -1}};
    for (const auto& [text, value] : values) EXPECT_EQ(signedValue({{"v", text}}, "v"), value) << text;
    EXPECT_EQ(signedValue({}, "v"), 0);
}

TEST(CatalogBins, IndexEntriesOfBothForms) {
    // The idx properties are positions in this list: 0 is the object, 1 the bin, 2 a key of type 0
    // and 3 a usable icon.
    const std::vector<dbpf::ResourceKey> refs{partKey(1), {kBinType, 1, 2, 0}, {0, 0, 0, 0}, {0x856DDBAC, 1, 3, 0}};
    auto entry = readBinIndexEntry({{"objectidx", "0"}, {"binidx", "1"}, {"sortindex", "-2"}, {"iconidx", "3"}}, refs);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->object, partKey(1));
    EXPECT_EQ(entry->bin, refs[1]);
    EXPECT_EQ(entry->sortIndex, -2);
    EXPECT_EQ(entry->icon, refs[3]);
    // An icon of type 0 or past the list is none; an object index at the list's end is no entry.
    EXPECT_FALSE(readBinIndexEntry({{"objectidx", "0"}, {"binidx", "1"}, {"iconidx", "2"}}, refs)->icon);
    EXPECT_FALSE(readBinIndexEntry({{"objectidx", "0"}, {"binidx", "1"}, {"iconidx", "9"}}, refs)->icon);
    EXPECT_FALSE(readBinIndexEntry({{"objectidx", "4"}, {"binidx", "1"}}, refs));
    // Here the keys are spelled out in the properties. The lone objectidx does not get in the way,
    // although the reference list is empty.
    entry = readBinIndexEntry({{"objectidx", "0"},
                               {"objectid", "5"},
                               {"objectrestypeid", "0xEBCF3E27"},
                               {"objectgroupid", "7"},
                               {"binid", "6"},
                               {"binrestypeid", std::to_string(kBinType)},
                               {"bingroupid", "7"},
                               {"iconrestypeid", "1"},
                               {"iconid", "9"}},
                              {});
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->object, (dbpf::ResourceKey{kPartSetType, 7, 5, 0}));
    EXPECT_EQ(entry->bin, (dbpf::ResourceKey{kBinType, 7, 6, 0}));
    // No icon group is given, so it is 0.
    EXPECT_EQ(entry->icon, (dbpf::ResourceKey{1, 0, 9, 0}));
    // Object and bin ids alone make an entry, and the types and groups may be absent. Without a
    // bin id there is none.
    EXPECT_FALSE(readBinIndexEntry({{"objectid", "5"}, {"binid", "6"}}, {})->icon);
    EXPECT_FALSE(readBinIndexEntry({{"objectid", "5"}}, {}));
}

// Makes a part for age 8 and both gender bits. The product is set afterwards because the ordering
// tests need it to vary from part to part.
CatalogPart part(std::uint32_t instance, std::uint32_t product, std::uint32_t type = kPartSetType) {
    auto p = readCatalogPart({type, 1, instance, 0}, {{"age", "8"}, {"gender", "3"}, {"parts", "1"}});
    p.product = product;
    return p;
}

TEST(CatalogBins, BinnedPartsInDisplayOrder) {
    CatalogBins bins;
    // Eight default bins are there before any package adds one.
    EXPECT_EQ(binList(bins).size(), 8u);
    OutfitCatalog catalog;
    catalog.parts = {part(1, 0), part(2, 0), part(3, 5), part(4, 5), part(5, 18), part(6, 1), part(7, 0xFFFF)};
    catalog.overlays = {part(8, 1, kTextureOverlaySetType)};
    // Parts reach a bin only through index entries, so a catalog without entries shows nothing.
    EXPECT_TRUE(binnedParts(bins, catalog, 128).empty());
    const dbpf::ResourceKey early{kBinType, 1, 1, 0}, late{kBinType, 1, 2, 0}, flagged{kBinType, 1, 3, 0},
        repeat{kBinType, 0x0FFEFEFE, 0x0FFE0080, 0};
    // Each bin is key, type bits, flags and sort index. The last one reuses the key of a default
    // bin and tries to give it type 4 and index 9.
    bins.bins = {{late, 128, 0, 2}, {early, 1280 | 128, 0, 1}, {flagged, 129, 1, 0}, {repeat, 4, 0, 9}};
    const auto key = [](std::uint32_t i) { return dbpf::ResourceKey{kPartSetType, 1, i, 0}; };
    // Each entry is object, bin, sort index and icon. Parts 1, 3 and 6 are entered twice, key 99
    // is in no catalog, and the overlay goes into a default bin.
    bins.binIndexLists = {{{key(1), early, 1, {}},
                           {key(2), early, 3, key(9)},
                           {key(3), early, 2, {}},
                           {key(4), early, 1, {}},
                           {key(5), late, 0, {}},
                           {key(6), early, 0, {}},
                           {key(7), early, 0, {}},
                           {key(99), early, 0, {}},
                           {key(1), late, 0, key(10)},
                           {{kTextureOverlaySetType, 1, 8, 0}, {kBinType, 0x0FFEFEFE, 0x0FFE0010, 0}, 0, {}},
                           {key(6), flagged, 0, {}}},
                          {{key(3), repeat, 0, {}}}};
    // The default bin of 128 keeps its place; the repeated default's group and instance stay the
    // default's; the list is by sort index.
    const auto list = binList(bins);
    // Eight defaults and four bins make twelve, less the repeated key. The bin with index 2 is
    // last, so the repeat's index 9 did not take effect.
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list.back().key, late);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const CatalogBin& b) { return b.key == repeat; }), 1);
    const auto instances = [](const std::vector<const CatalogPart*>& parts) {
        std::vector<std::uint32_t> out;
        for (const auto* p : parts) out.push_back(p->key.instance);
        return out;
    };
    // Product 0 first with larger sort indices first, then larger products (18 before 5 before
    // 1), earlier bins and then smaller sort indices first, parts without a product last; an object
    // met twice keeps its first place and icon; the flagged bin is left out, the overlay and the
    // missing part too.
    EXPECT_EQ(instances(binnedPartPointers(bins, catalog, 128)), (std::vector<std::uint32_t>{2, 1, 5, 3, 4, 6, 7}));
    const auto binned = binnedParts(bins, catalog, 128);
    // Part 2 brings the icon of its entry. Part 1 has none in its first entry, and the icon of its
    // second entry is not taken over.
    EXPECT_EQ(binned[0].icon, key(9));
    EXPECT_FALSE(binned[1].icon);
    EXPECT_EQ(instances(binnedPartPointers(bins, catalog, 16)), std::vector<std::uint32_t>{8});
    // Only the early bin carries bit 1024, so part 5 is gone. Parts 3 and 4 now sort by their
    // indices 2 and 1, giving 4 before 3; for 128, part 3 came first through the default bin.
    EXPECT_EQ(instances(binnedPartPointers(bins, catalog, 1024)), (std::vector<std::uint32_t>{2, 1, 4, 3, 6, 7}));
    EXPECT_EQ(catalogBinEntries(bins, catalog, 128).size(), 7u);
}

TEST(CatalogBins, ChoicesForASim) {
    std::vector<CatalogPart> parts{
        readCatalogPart(partKey(1), {{"age", "8"}, {"gender", "1"}, {"parts", "1"}, {"category", "1"}}),
        readCatalogPart(partKey(2), {{"age", "8"}, {"gender", "1"}, {"parts", "1"}, {"flags", "1"}}),
        readCatalogPart(partKey(3), {{"age", "8"}, {"gender", "1"}, {"hairtone", "00000003"}}),
        readCatalogPart(partKey(4), {{"age", "4"}, {"gender", "1"}}),
        readCatalogPart({kMeshOverlaySetType, 1, 5, 0}, {{"age", "8"}, {"gender", "1"}}),
    };
    // These pointers refer into the parts vector, which must not grow or move while they are used.
    std::vector<const CatalogPart*> all;
    for (const auto& p : parts) all.push_back(&p);
    PartChoiceFilter filter{8, 1, 1, 1, 1, std::nullopt, false};
    const auto instances = [](const std::vector<const CatalogPart*>& found) {
        std::vector<std::uint32_t> out;
        for (const auto* p : found) out.push_back(p->key.instance);
        return out;
    };
    // Part 2 is flagged and part 4 has another age. Parts 3 and 5 carry no category and still pass
    // the filter's category 1.
    EXPECT_EQ(instances(partChoices(all, filter)), (std::vector<std::uint32_t>{1, 3, 5}));
    filter.allowFlagged = true;
    filter.hairTone = "00000002";
    // Part 2 returns once flagged parts are allowed. Part 3 drops out because its hair tone
    // differs, while parts that name no hair tone fit any requested one.
    EXPECT_EQ(instances(fittingParts(all, filter)), (std::vector<std::uint32_t>{1, 2, 5}));
    filter.category = 0; // keeps only parts of category 0
    EXPECT_EQ(instances(partChoices(all, filter)), (std::vector<std::uint32_t>{2, 5}));
    // Only the part with the overlay type is considered here, although parts 1 and 3 fit the same
    // sim.
    EXPECT_EQ(instances(overlayChoices(all, {8, 1, 1, std::nullopt})), std::vector<std::uint32_t>{5});
    EXPECT_TRUE(fittingOverlays(all, {8, 2, 1, std::nullopt}).empty());
}

TEST(CatalogBins, LoadsBinPackagesAndTheDownloads) {
    simbody::BodyInstall install;
    dbpf::PackageImage image;
    image.put({kBinType, 1, 1, 0}, simbody::propertySet({{"type", "clothing"}, {"flags", "2"}, {"sortindex", "-1"}}));
    image.put({kBinIndexEntryType, 1, 2, 0}, simbody::propertySet({{"objectidx", "0"}, {"binidx", "1"}}));
    // The list is matched to its index entry by sharing group 1 and instance 2; only the type
    // differs.
    image.put({simbody::kRefs, 1, 2, 0}, simbody::referenceList({partKey(1), {kBinType, 1, 1, 0}}));
    // Without its reference list the index form gives nothing.
    image.put({kBinIndexEntryType, 1, 3, 0}, simbody::propertySet({{"objectidx", "0"}, {"binidx", "1"}}));
    image.put({kBinIndexEntryType, 1, 4, 0}, simbody::propertySet({{"objectid", "4"}, {"binid", "1"}}));
    const auto first = install.folder.path() / "bins.package";
    scenetest::writeImage(first, image);
    // A file that is not a package must not stop the load or cost the bins of the others.
    std::ofstream(install.folder.path() / "broken.package") << "no package";
    dbpf::PackageImage custom;
    custom.put({kBinType, 1, 9, 0}, simbody::propertySet({{"type", "cosmetics"}}));
    const auto save = install.folder.path() / "save";
    scenetest::writeImage(save / "Downloads" / "bins.package", custom);
    // Has to run before the load: loadCatalogBins is not given the save folder and finds the
    // custom package through this scan.
    content::scanDownloads(save, {});
    const auto bins = loadCatalogBins({first, install.folder.path() / "broken.package"});
    ASSERT_EQ(bins.bins.size(), 2u);
    EXPECT_EQ(bins.bins[0].type, 128u);
    EXPECT_EQ(bins.bins[0].flags, 2u);
    EXPECT_EQ(bins.bins[0].sortIndex, -1);
    EXPECT_EQ(bins.bins[1].type, 16u);
    // The entry without its list was dropped, leaving two in the first package. No other package
    // holds an entry, hence the empty second list.
    ASSERT_EQ(bins.binIndexLists.size(), 2u);
    ASSERT_EQ(bins.binIndexLists[0].size(), 2u);
    EXPECT_EQ(bins.binIndexLists[0][0].object, partKey(1));
    EXPECT_EQ(bins.binIndexLists[0][1].object, (dbpf::ResourceKey{0, 0, 4, 0}));
    EXPECT_TRUE(bins.binIndexLists[1].empty());
}

TEST(CatalogBins, TheInstallsBinPackages) {
    simbody::BodyInstall install;
    install.finish();
    const auto folder = install.res() / "Catalog" / "Bins";
    // Written in the order b, a, so the result shows that the packages are sorted by name.
    scenetest::writeImage(folder / "b.package", {});
    scenetest::writeImage(folder / "a.package", {});
    // The extension is matched by case, so this one is not found, nor is the folder below that
    // merely has a package's name.
    scenetest::writeImage(folder / "c.PACKAGE", {});
    std::filesystem::create_directories(folder / "d.package");
    const auto found = findCatalogBinsPackages(content::installProducts(install.install()));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].filename(), "a.package");
    EXPECT_EQ(found[1].filename(), "b.package");
}

} // namespace
} // namespace ts2::scene

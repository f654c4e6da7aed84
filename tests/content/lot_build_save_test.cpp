/*
 * Checks how content::putLotBuildData writes a lot's build state into a loaded package image. The
 * tests build package bytes with LotPackage, parse them into a PackageImage, hand over a lot that
 * differs from it, and compare the unpacked records with what the record writers make of that lot.
 * The number returned counts the records written, whether replaced or added. Records outside the
 * build state have to survive byte for byte, and a save that fails has to leave the image as it
 * was loaded.
 */
#include "content/lot_build_save.hpp"

#include "content/lot_fixture.hpp"
#include "content/lot_package.hpp"
#include "content/save_transaction.hpp"
#include "content/unpacked_bytes.hpp"
#include "support/error_text.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ts2;
using dbpf::PackageImage;

// A type that is no part of the build state, so its records show whether unrelated data is left
// alone.
constexpr std::uint32_t kOtherType = 0x12345678;

PackageImage imageOf(const test::LotPackage& package) { return PackageImage(test::buildPackage(package.resources)); }

// Compares type and instance and ignores the rest of the key; the first match wins. The pointer
// leads into image.resources, so don't hold it across a call that may add records.
const PackageImage::Resource* find(const PackageImage& image, std::uint32_t type, std::uint32_t instance) {
    for (const auto& r : image.resources)
        if (r.key.type == type && r.key.instance == instance) return &r;
    return nullptr;
}

// Gives the unpacked bytes, so a comparison doesn't depend on whether the image holds the record
// compressed. A missing record gives an empty vector, which then fails against the non-empty bytes
// expected.
std::vector<std::byte> plain(const PackageImage& image, std::uint32_t type, std::uint32_t instance) {
    const auto* r = find(image, type, instance);
    return r ? sim::unpackedBytes(*r) : std::vector<std::byte>{};
}

TEST(LotBuildSave, EditedBuildStateIsWrittenAndTheRestKept) {
    content::Lot lot = test::emptyLot(4);
    test::LotPackage package;
    package.putBuildState(lot);
    package.put(kOtherType, 7, test::bytesOf("kept as loaded"));
    package.put(lotrecords::kLevelGridType, 12, test::levelGridRecord(test::emptyLevelGrid(5, 1, 4)));
    package.put(lotrecords::kTileGridType, 23790, test::bytesOf("counted form"));
    // Taken before the edits below, so the image holds the unedited records and each difference
    // found later comes from the save.
    PackageImage image = imageOf(package);
    const std::size_t loaded = image.resources.size();

    // The player's edits: a wall, a floor, a covering name and a fence post.
    lot.wallGraphs[24].nodes.push_back({1, 1, 1, 0});
    lot.wallGraphs[24].nodes.push_back({2, 2, 1, 0});
    lot.wallGraphs[24].walls.push_back({1, 1, 0, 2, 0});
    lot.wallGraphs[24].lastWords = {3, 2};
    // The cells are 4 bytes wide, so byte 4 is the first byte of the second cell.
    lot.levelGrids[0].cells[4] = std::byte{7};
    lot.floorPatternMap[1] = {"floor_wood", 3};
    lot.fencePosts.push_back({});
    lot.listGrids[12] = {5, 5, 1, std::vector<std::vector<std::uint32_t>>(25, {1})}; // held as lists: never rewritten
    // The lot's copy now differs from the stored record, yet tile grids aren't among the 24
    // records written, so "counted form" must still be there.
    lot.tileGrids[23790].cells = test::bytesOf("changed");

    // 12 wall graphs, 5 level grids, 3 wall layers, 3 string maps, 1 fence post layer.
    EXPECT_EQ(content::putLotBuildData(image, lot), 24u);
    // The package already held a record for each of the 24, so they are replaced in place and
    // nothing is appended.
    EXPECT_EQ(image.resources.size(), loaded);
    EXPECT_EQ(plain(image, lotrecords::kWallGraphType, 24), lotrecords::writeWallGraph(lot.wallGraphs[24]));
    EXPECT_EQ(plain(image, lotrecords::kLevelGridType, 0), test::levelGridRecord(lot.levelGrids[0]));
    EXPECT_EQ(plain(image, lotrecords::kStringMapType, 14), lotrecords::writeStringMap(lot.floorPatternMap));
    EXPECT_EQ(plain(image, lotrecords::kFencePostLayerType, 1), lotrecords::writeFencePostLayer(lot.fencePosts));
    EXPECT_EQ(plain(image, kOtherType, 7), test::bytesOf("kept as loaded"));
    // The list grid held for 12 has the same 5 × 5 × 1 size as this record, so a size mismatch
    // can't be the reason it stays.
    EXPECT_EQ(plain(image, lotrecords::kLevelGridType, 12), test::levelGridRecord(test::emptyLevelGrid(5, 1, 4)));
    EXPECT_EQ(plain(image, lotrecords::kTileGridType, 23790), test::bytesOf("counted form"));

    // The image writes a package that reads back as the lot's build state.
    const auto bytes = image.toBytes();
    dbpf::checkWritten(bytes, image);
    dbpf::Package back(bytes);
    for (const auto& e : back.entries) {
        if (e.key.type == lotrecords::kWallGraphType && e.key.instance == 24) {
            EXPECT_EQ(lotrecords::readWallGraph(back.read(e)).walls.size(), 1u);
        }
    }
}

// With none of the build state in the image, the wall graphs and what belongs to the held graphs
// 19 and 28 are added. Level grids, wall layer 4, string maps 13 and 14 and the fence posts are
// not created.
TEST(LotBuildSave, MissingRecordsAreAddedAtTheEnd) {
    content::Lot lot = test::emptyLot(4);
    test::LotPackage package;
    package.put(kOtherType, 1, test::bytesOf("first"));
    PackageImage image = imageOf(package);

    // The image has no graph 19 either, so its absence from the lot is no error here; it only
    // keeps wall layer 18 from being added.
    lot.wallGraphs.erase(19);
    // 11 wall graphs, then wall layer 29 and string map 30 for the stage graph 28; no layer 18.
    EXPECT_EQ(content::putLotBuildData(image, lot), 13u);
    ASSERT_EQ(image.resources.size(), 14u);
    // The loaded record keeps index 0, the 11 graphs take 1 to 11, and layer 29 and map 30 follow
    // at 12 and 13.
    EXPECT_EQ(image.resources[0].key.type, kOtherType);
    EXPECT_EQ(image.resources[1].key, (dbpf::ResourceKey{lotrecords::kWallGraphType, 0xFFFFFFFF, 5, 0}));
    EXPECT_EQ(image.resources[12].key, (dbpf::ResourceKey{lotrecords::kWallLayerType, 0xFFFFFFFF, 29, 0}));
    EXPECT_EQ(image.resources[13].key, (dbpf::ResourceKey{lotrecords::kStringMapType, 0xFFFFFFFF, 30, 0}));
    EXPECT_EQ(find(image, lotrecords::kWallLayerType, 18), nullptr);
    // The data of the record added last is also written last.
    EXPECT_EQ(image.dataOrder.back(), 13u);

    // With graph 19 back the second save has both work to do: 13 records replaced and 2 appended,
    // which takes the image from 14 to 16.
    lot.wallGraphs[19] = test::emptyWallGraph(4);
    // 11 graphs, layer 29 and map 30 replaced; graph 19 and layer 18 added.
    EXPECT_EQ(content::putLotBuildData(image, lot), 15u);
    EXPECT_NE(find(image, lotrecords::kWallLayerType, 18), nullptr);
    EXPECT_EQ(image.resources.size(), 16u);
}

// Any record that can't be written fails the save and leaves the whole image as loaded.
TEST(LotBuildSave, ARecordThatCantBeWrittenFailsTheSave) {
    const content::Lot base = test::emptyLot(4);
    test::LotPackage package;
    package.putBuildState(base);
    package.put(lotrecords::kWallGraphType, 9, test::bytesOf("not a graph the lot holds"));
    // Goes through the image once so that the later toBytes() results are compared with bytes
    // written the same way.
    const auto loadedBytes = imageOf(package).toBytes();

    struct Case {
        const char* what;
        // A plain function pointer, so the edits below can't capture anything and work on the lot
        // they are given.
        void (*edit)(content::Lot&);
        std::string error;
    };
    // The first row fails because the image holds a graph 5 that the lot lacks; the second fails
    // in the string map writer, which takes names differing only in case as one name.
    const std::vector<Case> cases{
        {"a wall layer graph that wasn't read", [](content::Lot& l) { l.wallGraphs.erase(5); },
         "the lot's walls, floors and fences can't be saved: wall graph 5 wasn't read"},
        {"two covering names that differ in case",
         [](content::Lot& l) {
             l.wallPatternMap[1] = {"Brick", 1};
             l.wallPatternMap[2] = {"brick", 1};
         },
         "the lot's walls, floors and fences can't be saved: cStringMap: two entries with one name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        content::Lot lot = base;
        lot.levelGrids[0].cells[0] = std::byte{9}; // an edit that must not land alone
        c.edit(lot);
        // A fresh image for each case, so one failed save can't affect the next.
        PackageImage image(loadedBytes);
        EXPECT_EQ(test::errorOf([&] { content::putLotBuildData(image, lot); }), c.error);
        // Level grid 0 could be written by itself, so its edited byte would show up here if
        // records were stored before the whole set was known to be writable.
        EXPECT_EQ(image.toBytes(), loadedBytes);
        // The first call checks the message, this one the exception type.
        EXPECT_THROW(content::putLotBuildData(image, lot), content::SaveError);
    }

    // A graph of another instance that the lot doesn't hold is simply kept.
    PackageImage image(loadedBytes);
    EXPECT_EQ(content::putLotBuildData(image, base), 24u);
    EXPECT_EQ(plain(image, lotrecords::kWallGraphType, 9), test::bytesOf("not a graph the lot holds"));
}

// A stored grid is matched by byte count: equal counts take the lot's cells under the stored
// sizes, different counts leave the record alone.
TEST(LotBuildSave, GridsKeepTheirStoredSizes) {
    lotrecords::LevelGrid stored = test::emptyLevelGrid(3, 2, 4); // 3 × 3 × 2 cells of 4 bytes
    test::LotPackage package;
    package.put(lotrecords::kLevelGridType, 0, test::levelGridRecord(stored));
    package.put(lotrecords::kLevelGridType, 1, test::levelGridRecord(stored));
    PackageImage image = imageOf(package);
    // A compressed copy of the second reads the same way.
    image.resources[1] = PackageImage::Resource(image.resources[1].key, test::levelGridRecord(stored));
    ASSERT_TRUE(image.resources[1].compressed);

    content::Lot lot;
    // 6 × 6 × 1 cells of 2 bytes make 72 bytes, as do the stored 3 × 3 × 2 cells of 4.
    lot.levelGrids[0] = test::emptyLevelGrid(6, 1, 2); // same byte count, other sizes
    lot.levelGrids[0].cells[0] = std::byte{5};
    // 3 × 3 × 1 cells of 4 bytes make 36 bytes against the stored 72, so this grid isn't counted
    // below.
    lot.levelGrids[1] = test::emptyLevelGrid(3, 1, 4); // fewer bytes: the grid changed size
    EXPECT_EQ(content::putLotBuildData(image, lot), 1u);
    const auto grid = lotrecords::readGrid(plain(image, lotrecords::kLevelGridType, 0));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->sizeX, 3u);
    EXPECT_EQ(grid->levelCount, 2u);
    EXPECT_EQ(grid->cells[0], std::byte{5});
    EXPECT_EQ(plain(image, lotrecords::kLevelGridType, 1), test::levelGridRecord(stored));

    // A compressed grid that doesn't unpack fails the save.
    image.resources[1].bytes.resize(12);
    // The lot's grid has the stored size again, so the cut-off compressed data is what makes the
    // save fail.
    lot.levelGrids[1] = stored;
    EXPECT_THROW(content::putLotBuildData(image, lot), content::SaveError);
}

} // namespace

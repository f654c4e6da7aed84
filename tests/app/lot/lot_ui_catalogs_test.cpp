// The lot interface's catalogs: the buy and build object lists and their order, catalog numbers
// and prices, fitted pictures, the covering keys and the eyedropper's picks, the picture caches
// (swatches asked once, drawn swatches fitted anew, coverings without any picture remembered),
// the two picture tasks over good, damaged and missing packages, the pre-making budget on a
// stepped clock, the recolour swatch rows and the Design Tool's choices; and on the sample's lot
// 1 (ORVANE_SAMPLE_MAKER names the maker; skipped without it) buy mode's objects by price with
// their pictures.

#include "app/lot/catalog_lists.hpp"
#include "app/lot/lot_ui.hpp"
#include "content/covering_catalog.hpp"
#include "content/install_products.hpp"
#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "formats/jpeg.hpp"
#include "formats/package_append.hpp"
#include "formats/package_writer.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"
#include "lot_life_services_fixture.hpp"
#include "sim/fake_code_source.hpp"
#include "support/sample_install.hpp"
#include "support/temp_folder.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include "../../sim/sim_test_support.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using Choice = ts2::content::RecolourCatalog::Choice;
using Parts = ts2::content::RecolourCatalog::PartChoices;

// Solid, opaque picture of w times h pixels in row order, four bytes each. The full alpha matters:
// the fitting test tells the picture from its padding by alpha alone. Passing another red makes
// pictures that can be told apart by colour.
ts2::tga::Pixels flat(std::uint32_t w, std::uint32_t h, std::uint8_t red = 200) {
    ts2::tga::Pixels p;
    p.width = w;
    p.height = h;
    for (std::uint32_t i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {red, 20, 30, 255});
    return p;
}

// An object's data words: 108 of them, zero except for the index and value pairs given. The
// indexes are not checked, so each must stay below 108.
std::vector<std::uint16_t> words(std::initializer_list<std::pair<std::size_t, std::uint16_t>> set) {
    std::vector<std::uint16_t> w(108, 0);
    for (const auto& [i, v] : set) w[i] = v;
    return w;
}

// Each object differs from a listed one in the word that decides its place, so a changed rule
// moves or drops one id. Buy order follows word 18: 2 and 3 cost 20, 1 costs 50 and 8 costs 900.
// The build list goes by word 69 and doesn't need words 39 or 40: object 10 has neither and comes
// first at 5, while 1 and 3 lack word 69 and stay out.
TEST(CatalogLists, BuyAndBuildObjectsByPriceWithoutPartsOrHiddenOnes) {
    ts2::test::FakeCodeSource code;
    code.define(1, 7, words({{39, 1}, {40, 1}, {18, 50}}));
    code.define(2, 7, words({{39, 1}, {40, 2}, {94, 4}, {18, 20}, {69, 3}, {74, 9}}));
    code.define(3, 7, words({{39, 1}, {40, 1}, {18, 20}}));                                  // equal price: after 2
    code.define(4, 7, words({{39, 0}, {40, 1}, {18, 1}}));                                   // no word 39
    code.define(5, 7, words({{39, 1}, {40, 0}, {18, 1}}));                                   // no category
    code.define(6, 7, words({{39, 1}, {40, 1}, {16, 1}, {18, 1}, {69, 1}}));                 // hidden
    code.define(7, 7, words({{39, 1}, {40, 1}, {10, 3}, {11, 0}, {69, 1}}));                 // a part, not the lead
    code.define(8, 7, words({{39, 1}, {40, 4}, {10, 3}, {11, 0xFFFF}, {18, 900}, {69, 2}})); // the lead
    code.define(9, 7, {1, 2, 3});                                                            // short: every word 0
    code.define(10, 7, words({{69, 5}, {18, 5}}));
    std::vector<int> buy, build;
    for (const auto& o : app::buyCatalogObjects(code)) buy.push_back(o.id);
    for (const auto& o : app::buildCatalogObjects(code)) build.push_back(o.id);
    EXPECT_EQ(buy, (std::vector<int>{2, 3, 1, 8}));
    EXPECT_EQ(build, (std::vector<int>{10, 2, 8}));
    // The name means object id 2, which is first in the buy list and second in the build list
    // behind object 10. Its four distinct values show which word feeds which field: 40 gives 2, 94
    // gives 4, 69 gives 3 and 74 gives 9. The entry is copied because the list it comes from is a
    // temporary.
    const auto second = app::buyCatalogObjects(code)[0];
    EXPECT_EQ(second.functionBits, 2);
    EXPECT_EQ(second.subBits, 4);
    EXPECT_EQ(app::buildCatalogObjects(code)[1].typeBits, 3);
    EXPECT_EQ(app::buildCatalogObjects(code)[1].subTypeBits, 9);
    ts2::test::FakeCodeSource empty;
    EXPECT_TRUE(app::buyCatalogObjects(empty).empty());
}

// Reading stops at the first character that can't continue a decimal number, so "0x10" gives 0 and
// "12 apples" gives 12; text with no leading number also gives 0. The lowest int is written as a
// subtraction because 2147483648 doesn't fit an int literal.
TEST(CatalogLists, NumbersReadTheirLeadingDigitsAndSaturate) {
    const struct {
        const char* text;
        int number;
    } cases[] = {{"125", 125},
                 {"12 apples", 12},
                 {"apples", 0},
                 {"", 0},
                 {"-40", -40},
                 {" 7", 7},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1},
                 {"+3", 3},
                 {"0x10", 0}};
    for (const auto& c : cases) EXPECT_EQ(app::catalogNumber(c.text), c.number) << c.text;
    // The shift needs a 64-bit operand: shifting a 32-bit int by 40 places would be undefined, and
    // the point is a value beyond the int range that gets clamped to its ends.
    EXPECT_EQ(app::saturatedPrice(std::int64_t{1} << 40), 2147483647);
    EXPECT_EQ(app::saturatedPrice(-(std::int64_t{1} << 40)), -2147483647 - 1);
    EXPECT_EQ(app::saturatedPrice(300), 300);
}

// Three shapes, three outcomes: larger both ways, larger one way, and smaller both ways. The 30 by
// 20 picture leaves (40 - 30) / 2 = 5 columns at the left and (40 - 20) / 2 = 10 rows at the top,
// so it covers columns 5 to 34 and rows 10 to 29. The alpha checks sit on two corners and just
// outside them, so an offset wrong by one pixel fails.
TEST(CatalogPictures, FittingShrinksToTheBoxOrCentresOnIt) {
    const auto shrunk = app::fitPicture(flat(128, 128), 44, 44);
    EXPECT_EQ(shrunk.width, 44u);
    EXPECT_EQ(shrunk.height, 44u);
    const auto wide = app::fitPicture(flat(60, 10), 40, 40);
    EXPECT_EQ(wide.width, 40u) << "larger one way: exactly the box";
    const auto centred = app::fitPicture(flat(30, 20), 40, 40);
    ASSERT_EQ(centred.width, 40u);
    ASSERT_EQ(centred.height, 40u);
    // Pixels are stored row by row with four bytes each, so alpha is byte 3 of pixel y * 40 + x.
    // The 40 is the box width asserted just above; with any other width the index would read the
    // wrong pixel.
    const auto alpha = [&](std::uint32_t x, std::uint32_t y) { return centred.rgba[(y * 40 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(5, 10), 255);
    EXPECT_EQ(alpha(34, 29), 255);
    EXPECT_EQ(alpha(4, 10), 0);
    EXPECT_EQ(alpha(5, 9), 0);
    EXPECT_EQ(alpha(35, 29), 0);
}

// Fills the covering list and both of its indexes, which hold positions in the list instead of
// pointers. Kind 1 is a wall and kind 0 a floor. The kind is part of each index key because a wall
// and a floor may share an id, as 0xABCD does here.
void addCoverings(app::LotUi& ui) {
    const auto add = [&](int kind, std::uint32_t id, std::string file, int price) {
        // The entry goes into the list first, so that size() - 1 is its own position when the
        // indexes record it. With try_emplace the first entry keeps a key if a later one repeats
        // it.
        ui.coverings.push_back({kind, id, file, "", file, "", price});
        ui.coveringsById.try_emplace({kind == 1, id}, ui.coverings.size() - 1);
        ui.coveringsByFile.try_emplace({kind == 1, file}, ui.coverings.size() - 1);
    };
    add(1, 0xABCD, "wall_stripes", 7);
    add(0, 0xABCD, "floor_tiles", 4);
    add(1, 0x5A000001, "bricks", 9);
    add(0, 0, "floor_bare", 1);
}

// A key of up to eight hex digits is tried as an id, and after that as a file name without regard
// to case, bare or behind the kind's "wall_" or "floor_" prefix. So "Stripes" finds wall_stripes
// for kind 1 but nothing for kind 0, where floor_stripes would be needed. "bricks" has no prefix
// and is found by its bare name.
TEST(CatalogLookups, CoveringsByHexIdThenByNameWithTheKindsPrefix) {
    app::LotUi ui;
    addCoverings(ui);
    const struct {
        const char* key;
        int kind;
        const char* file; // "" none
    } cases[] = {{"ABCD", 1, "wall_stripes"},
                 {"abcd", 0, "floor_tiles"},
                 {"5A000001", 1, "bricks"},
                 {"05a000001", 1, ""}, // nine digits: by name only
                 {"Stripes", 1, "wall_stripes"},
                 {"wall_stripes", 1, "wall_stripes"},
                 {"stripes", 0, ""},
                 {"tiles", 0, "floor_tiles"},
                 {"BRICKS", 1, "bricks"},
                 {"abcg", 1, ""},
                 {"", 1, ""},
                 {"0", 0, "floor_bare"}};
    for (const auto& c : cases) {
        const auto* e = ui.coveringEntry(c.key, c.kind);
        // A missing entry is compared as an empty string, so rows with "" expect a null pointer.
        // Testing the pointer first also keeps a failing row from dereferencing null.
        EXPECT_EQ(e ? e->file : std::string(), c.file) << c.key << " " << c.kind;
    }
    EXPECT_EQ(ui.floorCoveringPrice("tiles"), 4);
    EXPECT_EQ(ui.floorCoveringPrice("stripes"), std::nullopt);
    EXPECT_EQ(ui.wallCoveringPrice("abcd"), 7);
}

TEST(CatalogLookups, ChosenCoveringsPicksAndPrices) {
    app::LotUi ui;
    addCoverings(ui);
    EXPECT_FALSE(ui.chosenFloorCovering()) << "id 0 is none even though a floor has it";
    ui.floorCoveringId = 0xABCD;
    // The choice comes back as the id in eight lower-case hex digits, padded with zeros, together
    // with the price. The same id on the wall side gives 7 instead of 4, as each side looks only
    // among its own kind.
    EXPECT_EQ(ui.chosenFloorCovering(), (std::pair<std::string, int>{"0000abcd", 4}));
    ui.floorCoveringId = 0x5A000001; // a wall's id only
    EXPECT_FALSE(ui.chosenFloorCovering());
    // The first covering is the striped wall. Picking it switches to build mode (2), sets the wall
    // id and marks the covering tool as picked, so one call leaves the interface ready to use the
    // covering.
    ui.pickCovering(ui.coverings[0]);
    EXPECT_EQ(ui.mode, 2);
    EXPECT_EQ(ui.wallCoveringId, 0xABCDu);
    EXPECT_TRUE(ui.coveringToolPicked);
    EXPECT_EQ(ui.chosenWallCovering(), (std::pair<std::string, int>{"0000abcd", 7}));

    struct Pick {
        std::uint32_t guid;
        bool build;
        int mode;
    };
    ui.buildObjects[0x77] = {"Stairs", "", 60, {}};
    // Mode 1 is buy and mode 2 is build. Either the build flag or a GUID listed in buildObjects
    // leads to build mode: 0x77 is picked without the flag and still gives 2. The mode is put back
    // to 0 before each pick so that no case passes on the result of the one before it.
    for (const Pick p : {Pick{0x55, false, 1}, {0x55, true, 2}, {0x77, false, 2}}) {
        ui.mode = 0;
        ui.pickCatalogEntry(p.guid, p.build);
        EXPECT_EQ(ui.mode, p.mode) << p.guid << " " << p.build;
        EXPECT_EQ(ui.pendingPick, p.guid);
    }
    ui.mode = 1;
    ui.pickWallPiece(33);
    EXPECT_EQ(ui.mode, 2);
    EXPECT_EQ(ui.pendingFenceB, 33u);

    // Id 33 is in both fence lists with different names and prices, which shows that the lookups
    // disagree on order: the name comes from list B ("Railing") and the price from list A (25).
    // Ids 34 and 36 are each found in the one list that holds them, and an unknown id gives an
    // empty name and price 0.
    ui.fenceListA = {{33, "Half wall", "", 25, true}};
    ui.fenceListB = {{33, "Railing", "", 40, true}, {34, "Arch", "", 50, true}};
    ui.wallTools = {{36, 0, 14, "Wall", "", {}}};
    EXPECT_EQ(ui.wallPieceName(33), "Railing");
    EXPECT_EQ(ui.wallPieceName(99), "");
    EXPECT_EQ(ui.catalogPrice(33), 25);
    EXPECT_EQ(ui.catalogPrice(34), 50);
    EXPECT_EQ(ui.catalogPrice(36), 14);
    EXPECT_EQ(ui.catalogPrice(99), 0);
    // A stair's price is found in two steps: the stair id 7 leads back to its placeholder GUID
    // 0x77, whose build object holds 60. An unknown stair gives no price, whereas an unknown
    // platform just below gives 0.
    ui.stairIds[0x77] = 7;
    EXPECT_EQ(ui.stairPrice(7), 60);
    EXPECT_EQ(ui.stairPrice(8), std::nullopt);

    ui.platformPrices = {{1, 10}};
    EXPECT_EQ(ui.platformPrice(1), 10);
    EXPECT_EQ(ui.platformPrice(2), 0);
    EXPECT_FALSE(ui.chosenPlatform());
    ui.platforms = {{1, 0, 0, 0, 2, "Foundation", "", 10, {}}};
    EXPECT_EQ(ui.chosenPlatform()->price, 10);

    // A paint entry's first number is its position in terrainPaints, so entry 0 gets its brush
    // from there. The default sculpt kind comes from the first entry that is no paint, and is 0
    // while there is none. An index past the list, such as 2 with two entries, chooses nothing.
    ts2::content::SculptBrush brush;
    brush.name = "flatten";
    ui.terrainPaints = {{brush, true, 5}};
    ui.terrainTools = {{0, true, "Paint", "", 5, {}}};
    EXPECT_EQ(ui.defaultSculptKind(), 0) << "paints only";
    ui.terrainTools.push_back({0, false, "Sculpt", "", 3, {}});
    EXPECT_EQ(ui.defaultSculptKind(), 3);
    EXPECT_EQ(ui.chosenTerrainTool()->brush->name, "flatten");
    ui.chosenTerrainIndex = 1;
    EXPECT_FALSE(ui.chosenTerrainTool()->paint);
    EXPECT_EQ(ui.chosenTerrainTool()->value, 3u);
    ui.chosenTerrainIndex = 2;
    EXPECT_FALSE(ui.chosenTerrainTool());
}

TEST(CatalogPictures, ASwatchIsAskedForOnceAndItsDrawingFittedToEverySize) {
    ts2::test::TempFolder folder;
    app::LotUi ui;
    // Only the object picture path is set. The swatch package is found under its own file name in
    // the same folder, which is why the test writes DesignModeThumbnails.package there.
    ui.objectThumbnailsPath = folder.path() / "ObjectThumbnails.package";
    // A kept 128-pixel swatch shrinks to exactly 44 x 44.
    const std::uint32_t keptKey = ts2::content::ObjectThumbnails::thumbnailKey(9, "chair", "frame", "oak");
    ts2::dbpf::PackageImage image;
    image.put({ts2::content::ObjectThumbnails::kThumbnailType, 0xFFFFFFFF, keptKey, 9},
              ts2::tga::encodeJpegAlfa(flat(128, 128)));
    // The package has to be on disk before the first swatch is asked for. A swatch found in it is
    // shrunk to the asked size and leaves no drawing request behind.
    ts2::test::writeFile(folder.path() / "DesignModeThumbnails.package", image.toBytes());
    const auto* kept = ui.designThumbnail(9, "chair", "frame", "oak", 44, 44);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->width, 44u);
    EXPECT_EQ(kept->height, 44u);
    EXPECT_TRUE(ui.designPictureRequests.empty());

    EXPECT_FALSE(ui.designThumbnail(9, "chair", "frame", "pine", 44, 44));
    EXPECT_FALSE(ui.designThumbnail(9, "chair", "frame", "pine", 44, 44));
    ASSERT_EQ(ui.designPictureRequests.size(), 1u) << "asked twice, requested once";
    // The job is copied, not referenced: handing in the drawing removes the request from the map,
    // and a reference into it would then dangle.
    const app::LotUi::DrawJob job = ui.designPictureRequests.begin()->second;
    // A swatch job has GUID 0 and is described by its names instead, the model in key and the
    // chosen option in third.
    EXPECT_EQ(job.guid, 0u);
    EXPECT_EQ(job.key, "chair");
    EXPECT_EQ(job.third, "pine");
    // One drawing serves all sizes. The request was made at 44 by 44, yet after this call the 117
    // by 117 swatch is there too, which shows that the drawn picture itself is kept and fitted
    // again for each size.
    ui.takeDrawnPicture(job, flat(30, 20));
    EXPECT_TRUE(ui.swatchesChanged);
    EXPECT_TRUE(ui.designPictureRequests.empty());
    const auto* small = ui.designThumbnail(9, "chair", "frame", "pine", 44, 44);
    const auto* large = ui.designThumbnail(9, "chair", "frame", "pine", 117, 117);
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->width, 44u);
    EXPECT_EQ(large->width, 117u);

    // A drawing without a picture leaves the swatch without one, and is not kept.
    EXPECT_FALSE(ui.designThumbnail(9, "chair", "seat", "red", 44, 44));
    ui.takeDrawnPicture(ui.designPictureRequests.begin()->second, std::nullopt);
    EXPECT_FALSE(ui.designThumbnail(9, "chair", "seat", "red", 44, 44));
    EXPECT_TRUE(ui.designPictureRequests.empty()) << "none is remembered, not asked again";
}

TEST(CatalogPictures, CoveringsComeFromTheStoreElseFromTheirTextureElseNone) {
    ts2::test::TempFolder folder;
    app::LotUi ui;
    // The path is set before the file exists. The package must therefore be read when a picture is
    // first wanted, not here, or the stored floor picture below would not be found.
    ui.setBuildThumbnailsPath(folder.path() / "BuildModeThumbnails.package");
    const std::string kept = ts2::content::hexGuid(0x11);
    ts2::dbpf::PackageImage image;
    // Stored coverings are keyed by two checksums of the id's hex name, not by the id itself. The
    // test builds the key the same way as the reader, from hexGuid.
    image.put({ts2::content::CoveringColors::kFloorType, 0xFFFFFFFF, ts2::content::CoveringColors::nameCrc32(kept),
               ts2::content::CoveringColors::nameCrc24(kept)},
              ts2::tga::encodeJpegAlfa(flat(64, 64)));
    ts2::test::writeFile(ui.buildThumbnailsPath, image.toBytes());
    int asked = 0;
    // Stands in for the source of covering textures and counts how often it is asked. It knows one
    // id, 0x22; other ids answer with no picture, which is how the remembered "none" is tested.
    ui.coveringTexture = [&](std::uint32_t id, bool) -> std::optional<ts2::tga::Pixels> {
        ++asked;
        if (id == 0x22) return flat(16, 16, 90);
        return std::nullopt;
    };
    const auto* stored = ui.coveringThumbnail(0x11, false, 40);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width, 40u);
    EXPECT_EQ(asked, 0);
    const auto* drawn = ui.coveringThumbnail(0x22, true, 40);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->height, 40u);
    EXPECT_FALSE(ui.coveringThumbnail(0x33, true, 40));
    EXPECT_FALSE(ui.coveringThumbnail(0x33, true, 40));
    // The two calls are one for 0x22 and one for 0x33. The stored 0x11 never reached the texture
    // source, and the second ask for 0x33 was answered from the cache. Without remembering the
    // failure, the count would be 3.
    EXPECT_EQ(asked, 2) << "none is remembered for that id and size";
    EXPECT_FALSE(ui.fenceThumbnail(0x44, 40));
    // A new path forgets what was cached.
    ui.setBuildThumbnailsPath(folder.path() / "Other.package");
    EXPECT_TRUE(ui.coveringPictures.empty());
    EXPECT_FALSE(ui.coveringThumbnail(0x11, false, 40));
}

TEST(CatalogPictures, TasksReadEveryGoodPictureOfTheirPackage) {
    ts2::test::TempFolder folder;
    const auto path = folder.path() / "BuildModeThumbnails.package";
    using ts2::content::CoveringColors;
    // Builds the key of a stored covering picture from its type and id. The two checksums are
    // taken from the id's hex name, so a wall and a floor of the same id differ in type alone.
    const auto keyed = [](std::uint32_t type, std::uint32_t id) {
        const std::string name = ts2::content::hexGuid(id);
        return ts2::dbpf::ResourceKey{type, 0xFFFFFFFF, CoveringColors::nameCrc32(name),
                                      CoveringColors::nameCrc24(name)};
    };
    ts2::dbpf::PackageImage image;
    image.put(keyed(CoveringColors::kWallType, 1), ts2::tga::encodeJpegAlfa(flat(64, 64)));
    image.put(keyed(CoveringColors::kFloorType, 2), ts2::tga::encodeJpegAlfa(flat(20, 20)));
    image.put(keyed(CoveringColors::kWallType, 3), {std::byte{1}, std::byte{2}, std::byte{3}}); // damaged
    // Fence pictures are keyed by the plain id, not by name checksums, and lie under two types.
    // One fence is stored under each type so that the task has to look in both.
    image.put({CoveringColors::kFenceType, 0xFFFFFFFF, 7, 0}, ts2::tga::encodeJpegAlfa(flat(64, 64)));
    image.put({CoveringColors::kOtherFenceType, 0xFFFFFFFF, 8, 0}, ts2::tga::encodeJpegAlfa(flat(64, 64)));
    ts2::test::writeFile(path, image.toBytes());
    // The flag says wall or floor. Wall 1 and floor 2 are found; wall 3 can't be decoded, and
    // floor 1 and wall 4 are not stored. The result is keyed by id alone, so the later miss for
    // floor 1 must not take away the picture found for wall 1.
    const auto coverings = app::coveringPicturesTask(path, {{1, true}, {2, false}, {3, true}, {1, false}, {4, true}});
    ASSERT_EQ(coverings.size(), 2u) << "the damaged and the missing picture give none";
    EXPECT_EQ(coverings.at(1).width, 40u);
    EXPECT_EQ(coverings.at(2).width, 40u) << "a small picture is centred on the 40-pixel box";
    // Each id is asked for with both flags but stored under one type, so there are two hits and
    // two misses. The misses leave the hits in place, and the result has one picture for each id.
    const auto fences = app::fencePicturesTask(path, {{7, true}, {8, false}, {7, false}, {8, true}});
    EXPECT_EQ(fences.size(), 2u);
    EXPECT_TRUE(app::coveringPicturesTask(folder.path() / "missing.package", {{1, true}}).empty());
}

TEST(CatalogPictures, ATaskThatThrowsGivesNoPictures) {
    app::LotUi ui;
    // Marked as started by hand so that showing the catalog uses the throwing future below instead
    // of starting a task of its own.
    ui.coveringPicturesStarted = true;
    ui.coveringPicturesFuture = std::async(std::launch::async, []() -> std::map<std::uint32_t, ts2::tga::Pixels> {
        throw std::runtime_error("no package");
    });
    // Waiting only makes the future ready and doesn't rethrow; the exception comes out when the
    // result is taken. With the result ready, the first showing must take and swallow it. Taking
    // it leaves the future invalid, so the second showing checks that a used-up future is not read
    // again.
    ui.coveringPicturesFuture.wait();
    app::CatalogGrid grid;
    ui.showCoveringCatalog(grid, true);
    ui.showCoveringCatalog(grid, true);
    EXPECT_TRUE(ui.coveringPictures.empty());
    EXPECT_FALSE(ui.coveringPicturesFuture.valid());
}

// A screen over an interface package holding catalog text sets: set "Paints" 1 and 2, "Decks" 4
// with its material notes (145), "Named" 6.
std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>> textSetOf(std::string_view name, std::uint32_t instance,
                                                                    std::vector<std::string> strings) {
    // Makes one text list resource with its key. The hash of the set's name goes into the group
    // and the set number into the instance, so a set is found by name and number together. All
    // strings get language code 1.
    ts2::str::TextList list;
    list.name = std::string(name);
    list.format = ts2::str::kFormatLanguages;
    for (auto& t : strings) list.entries.push_back({1, std::move(t), {}});
    return {{0x53545223, ts2::dbpf::instanceOfName(name), instance, 0}, ts2::str::writeTextList(list)};
}

// Strings come in threes of price, name and description, and text index n starts at string 3n:
// index 1 of "Paints" 1 is "7", "Grass", "Green.". The members must stay in this order, because
// the data reads from the install and the screen from the data and fonts, and members are built
// from top to bottom.
struct CatalogScreen {
    ts2::test::UiInstall install{{
        textSetOf("Paints", 1, {"5", "Sand", "Soft.", "7", "Grass", "Green.", "x9", "Moss", "Damp."}),
        textSetOf("Paints", 2, {"3", "Sculpt", "Raises the ground."}),
        textSetOf(
            "Decks", 4,
            {"10", "Foundation", "Low.", "12", "Foundation 2", "High.", "40", "Pool", "Wet.", "15", "Deck", "Wood."}),
        textSetOf("Decks", 145, {"Note one"}),
        textSetOf("Named", 6,
                  {"0", "Mantle A", "A.", "0", "Mantle B", "B.", "30", "Stair A", "A.", "30", "Stair B", "B."}),
    }};
    ts2::content::UiData data{install.install};
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen{data, fonts};
};

// The text index sorts the entries: b and the sculpt tool have 0, a and c have 1 and f has 2.
// Brush d has index 5, which would start at string 15 of a nine-string set, so it gets no entry,
// and e is marked as not shown.
TEST(CatalogLists, TerrainToolsByTextIndexKeepingTheirOrderAndEveryPaintListed) {
    CatalogScreen s;
    app::LotUi ui;
    ui.screen = ui.optionsHost.screen = &s.screen;
    ts2::content::BuildCatalog catalog;
    const auto brush = [](const char* name, int index, bool shown) {
        ts2::content::SculptBrush b;
        b.name = name;
        b.text = {"Paints", 1};
        b.catalogTextIndex = index;
        b.inCatalog = shown;
        return b;
    };
    catalog.sculptBrushes = {brush("a", 1, true), brush("b", 0, true),  brush("c", 1, true),
                             brush("d", 5, true), brush("e", 0, false), brush("f", 2, true)};
    ts2::content::UserToolProxy sculpt;
    sculpt.text = {"Paints", 2};
    sculpt.catalogTextIndex = 0;
    // The sculpt tool is taken from the user tool stored under this id. Its text comes from
    // "Paints" 2, so index 0 here means "Sculpt" and not "Sand".
    catalog.userToolProxies[0xAAE62C5B] = sculpt;
    ui.buildTerrainList(catalog);
    std::vector<std::string> names;
    for (const auto& e : ui.terrainTools) names.push_back(e.name);
    // Equal text indexes keep their order (b before the sculpt tool, a before c).
    EXPECT_EQ(names, (std::vector<std::string>{"Sand", "Sculpt", "Grass", "Grass", "Moss"}));
    ASSERT_EQ(ui.terrainPaints.size(), 6u) << "every paint, also those the catalog leaves out";
    EXPECT_EQ(ui.terrainPaints[3].price, 0) << "its texts are incomplete";
    EXPECT_EQ(ui.terrainPaints[5].price, 0) << "a price that is no number";
    // A position points into terrainPaints, not into the sorted list: "Sand" is brush b at 1 and
    // "Moss" is brush f at 5. This is why all six paints are kept, since dropping the unlisted
    // ones would shift the positions.
    EXPECT_EQ(ui.terrainTools[0].position, 1);
    EXPECT_EQ(ui.terrainTools[4].position, 5);
    EXPECT_EQ(ui.defaultSculptKind(), 3);
    // The panel's lists are numbered from 3, so list 9 is in slot 6. The ids in it are places in
    // terrainTools counted from 1.
    EXPECT_EQ(ui.buildCatalogPanel.lists[9 - 3], (std::vector<int>{1, 2, 3, 4, 5}));
    // Built again, nothing doubles.
    ui.chosenTerrainIndex = 3;
    // Building again replaces the entries and sets the choice back to the first one, as an old
    // index could point to another tool or past the end of the new list.
    ui.buildTerrainList(catalog);
    EXPECT_EQ(ui.terrainTools.size(), 5u);
    EXPECT_EQ(ui.chosenTerrainIndex, 0u);
    // Without the screen's texts, no entry.
    app::LotUi bare;
    bare.buildTerrainList(catalog);
    EXPECT_TRUE(bare.terrainTools.empty());
    EXPECT_EQ(bare.terrainPaints.size(), 6u);
}

// Both foundations have id 1 and differ in group, and the group decides the order before the
// position does: the deck of group 0 comes ahead of "Foundation 2" of group 1. The pool is left
// out for its kind although its texts are complete, and the last deck because text index 7 is past
// the set's end.
TEST(CatalogLists, PlatformsOfGroupZeroThenOneWithoutPools) {
    CatalogScreen s;
    app::LotUi ui;
    ui.screen = ui.optionsHost.screen = &s.screen;
    ts2::content::BuildCatalog catalog;
    catalog.deckText = {"Decks", 4};
    catalog.deckCatalogEntries = {{0, 1, ts2::content::kFoundation, 0, 0, 0},
                                  {1, 1, ts2::content::kFoundation, 1, 1, 0},
                                  {2, 6, ts2::content::kPool, 0, 2, 0},
                                  {3, 5, ts2::content::kDeck, 0, 3, 0},
                                  {4, 9, ts2::content::kDeck, 0, 7, 0}}; // incomplete texts
    ui.buildPlatformList(catalog);
    std::vector<std::string> names;
    for (const auto& p : ui.platforms) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Foundation", "Deck", "Foundation 2"}));
    EXPECT_EQ(ui.platforms[1].price, 15);
    EXPECT_EQ(ui.platforms[2].group, 1);
    EXPECT_EQ(ui.buildCatalogPanel.lists[8 - 3], (std::vector<int>{1, 2, 3}));
    ui.chosenPlatformIndex = 1;
    // The chosen index counts places in the sorted list. Place 1 is the deck with id 5, while
    // place 1 of the unsorted catalog entries is the second foundation.
    EXPECT_EQ(ui.chosenPlatform()->id, 5);
}

// The two lists get their prices from different places. A mantle's price is word 18 of its object
// and only its name is read from the texts, whose price is "0"; a stair's price of 30 comes from
// the texts, as its placeholder's words are all zero.
TEST(CatalogLists, ScriptObjectsByPriceAndThenByPictureId) {
    CatalogScreen s;
    app::LotUi ui;
    ui.screen = ui.optionsHost.screen = &s.screen;
    ts2::test::FakeCodeSource code;
    code.define(0xA1, 7, words({{18, 50}})).type.name = "Mantle_A";
    // With 16 words there is no word 18, so the price reads as 0 and this mantle sorts ahead of
    // the one for 50.
    code.define(0xA2, 7, std::vector<std::uint16_t>(16, 0)).type.name = "mantle_b"; // too short for a price
    code.define(0xA3, 7, words({{18, 5}})).type.name = "mantle_a";                  // a second GUID of the name
    code.define(0xB1, 7, words({}));
    code.define(0xB2, 7, words({}));
    ts2::content::BuildCatalog catalog;
    ts2::content::Fireplace a, b;
    a.mantle = "mantle_a";
    a.text = {"Named", 6};
    a.catalogTextIndex = 0;
    // Object names and mantle names are spelled in different cases on purpose, as they must match
    // regardless of case. Where two objects have the same name, 0xA1 and 0xA3 here, the first is
    // listed and the other is ignored.
    b.mantle = "MANTLE_B";
    b.text = {"Named", 6};
    b.catalogTextIndex = 1;
    catalog.fireplaces = {{1, a}, {2, b}};
    ui.buildScriptObjectList1(code, catalog);
    EXPECT_EQ(ui.buildCatalogPanel.lists[6 - 3], (std::vector<int>{0xA2, 0xA1}));
    EXPECT_EQ(ui.buildObjects.at(0xA1).price, 50);
    EXPECT_EQ(ui.buildObjects.at(0xA2).name, "Mantle B");

    ts2::content::ModularStair first, second, hidden, unknown;
    for (auto* stair : {&first, &second, &hidden, &unknown}) {
        stair->text = {"Named", 6};
        stair->catalogTextIndex = 2;
    }
    first.placeholder = 0xB1;
    second.placeholder = 0xB2;
    second.catalogTextIndex = 3;
    hidden.placeholder = 0xB1;
    hidden.inCatalog = false;
    unknown.placeholder = 0xCC;
    // The map key is the picture id and breaks the tie between equal prices. The hidden stair has
    // key 2 and the same placeholder as stair 9: if it were not skipped it would come first or
    // take over 0xB1, which must still lead to 9. The last stair's placeholder 0xCC is no known
    // object.
    catalog.modularStairs = {{9, first}, {4, second}, {2, hidden}, {3, unknown}};
    ui.buildScriptObjectList2(code, catalog);
    EXPECT_EQ(ui.buildCatalogPanel.lists[7 - 3], (std::vector<int>{0xB2, 0xB1})) << "equal prices: picture 4 first";
    EXPECT_EQ(ui.stairIds.at(0xB1), 9);
    EXPECT_EQ(ui.stairPrice(4), 30);
    ui.mode = 0;
    ui.pickCatalogEntry(0xB1, false);
    EXPECT_EQ(ui.mode, 2) << "a script object is build mode's";
}

// Model names and recolour records of the services counter, as the design tests give them.
struct DesignServices : app::test::ServicesLot {
    // The text list is added to the objects package by a callback that the base fixture gets, so
    // it is in place for the lot the base loads. The work on the recolour records has to wait for
    // the constructor body, when the life object exists.
    DesignServices()
        : ServicesLot([](const std::filesystem::path& objects) {
              using namespace ts2::test;
              std::vector<ts2::dbpf::PackageImage::Resource> resources;
              resources.emplace_back(k(kStrType, app::test::kServicesGroup, 0x85),
                                     textListBytes({{"Counter_cres", ""}, {"TablePart", ""}, {"", ""}}));
              ts2::dbpf::appendToPackage(objects, resources);
          }) {
        // Fills the parts cache directly, so the counter's parts are known without models to read
        // them from. The legs name no model of their own, yet their records below are filed under
        // the counter's model.
        life->designPartsCache["counter"] = {{"Body", "counter_cres"}, {"Legs", ""}};
        auto& catalog = life->simulation().recolours;
        add(catalog, {"counter_cres", "body", "counter_body_wood", "wood", 1, 0, true, app::test::kCounterGuid});
        add(catalog, {"counter_cres", "body", "counter_body_steel", "steel", 2, 0, false, app::test::kCounterGuid});
        add(catalog, {"counter_cres", "body", "counter_body_glass", "glass", 5, 0, false, app::test::kCounterGuid});
        add(catalog, {"counter_cres", "legs", "counter_legs_black", "black", 3, 0, true, app::test::kCounterGuid});
        add(catalog, {"counter_cres", "legs", "counter_legs_white", "white", 4, 0, false, app::test::kCounterGuid});
    }
    // Adds one record to the list and to both indexes. The indexes are written first, while size()
    // is still the position the record is about to get, and the record is moved last because its
    // model name and GUID are needed for the keys.
    static void add(ts2::content::RecolourCatalog& c, ts2::content::RecolourCatalog::Entry e) {
        c.byModel[ts2::content::RecolourCatalog::modelKey(e.modelName)].push_back(c.entries.size());
        c.byGuid[e.objectGUID].push_back(c.entries.size());
        c.entries.push_back(std::move(e));
    }
};

// The body has three options and the legs two, so there are five swatches. Each is shown small and
// large, but both sizes share a single drawing request, which is why five are expected and not
// ten.
TEST(CatalogRecolours, RowsPerPartWithASwatchPerOptionMarkedAtTheDefault) {
    DesignServices lot;
    app::LotUi ui;
    const auto rows = ui.catalogRecolourOptions(*lot.life, app::test::kCounterGuid, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].small.size(), 3u);
    EXPECT_EQ(rows[0].large.size(), 3u);
    EXPECT_EQ(rows[1].small.size(), 2u);
    EXPECT_EQ(ui.activeBuyOptions.size(), 2u);
    ASSERT_TRUE(ui.recolourOptions.count(app::test::kCounterGuid));
    EXPECT_EQ(ui.recolourOptions.at(app::test::kCounterGuid).second.at("body"), "Counter_cres");
    EXPECT_EQ(rows[0].marked, ui.activeBuyOptions[0].defaultChoice);
    // Every swatch is asked of the game once per size, in the counter's own group.
    EXPECT_EQ(ui.designPictureRequests.size(), 5u);
    EXPECT_EQ(ui.designPictureRequests.begin()->first.first, app::test::kServicesGroup);
    // Inactive asks leave the active options; an unknown GUID gives nothing and stores nothing.
    ui.activeBuyOptions.clear();
    ui.catalogRecolourOptions(*lot.life, app::test::kCounterGuid, false);
    EXPECT_TRUE(ui.activeBuyOptions.empty());
    EXPECT_TRUE(ui.catalogRecolourOptions(*lot.life, 0xDEAD, true).empty());
    EXPECT_FALSE(ui.recolourOptions.count(0xDEAD));

    // The Design Tool's rows for the placed counter carry small swatches only.
    const std::int16_t counter = lot.make(app::test::kCounterGuid);
    ui.designObject = counter;
    // The tool's options must be filled from the placed object before its swatches are asked for,
    // because the rows are made from this stored list and not from the catalog's options.
    ui.designToolOptions = lot.life->designOptions(counter);
    const auto tool = ui.designToolSwatches(*lot.life);
    ASSERT_EQ(tool.size(), 2u);
    EXPECT_EQ(tool[0].small.size(), 3u);
    EXPECT_TRUE(tool[0].large.empty());
}

// The worn option of each part is its default: a0 for the first and b1 for the second. With marks
// {2, 0} both parts differ, so the chosen list is a2, b0 and the worn list a0, b1. Both lists
// leave out the same rows, so they stay in step and a choice can be put back.
TEST(CatalogRecolours, DesignChoicesAreTheMarksThatDifferFromWhatIsWorn) {
    app::LotUi ui;
    const auto option = [](const char* name) { return Choice{"m", "s", name, name}; };
    Parts first{"a", {option("a0"), option("a1"), option("a2")}, 0};
    Parts second{"b", {option("b0"), option("b1")}, 1};
    ui.designToolOptions = {first, second};
    struct Case {
        std::vector<std::size_t> marks;
        std::vector<std::string> chosen, worn;
    };
    const std::vector<Case> cases = {
        {{0, 1}, {}, {}},                     // both as worn
        {{0, 0}, {"b0"}, {"b1"}},             // only the second differs
        {{2, 0}, {"a2", "b0"}, {"a0", "b1"}}, // both
        {{5, 0}, {"b0"}, {"b1"}},             // a mark past the options adds nothing
        {{2}, {"a2"}, {"a0"}},                // fewer marks than rows
    };
    for (const Case& c : cases) {
        // The row count limits what is read. In the last case it is 1, so whatever an earlier case
        // left in the second row must not count.
        ui.designGrid.rowCount = c.marks.size();
        for (std::size_t r = 0; r < c.marks.size(); ++r)
            ui.designGrid.rows[r].items = app::PagedItems{{}, {}, c.marks[r]};
        const auto names = [](const app::DesignChoices& list) {
            std::vector<std::string> out;
            for (const auto& o : list) out.push_back(o.name);
            return out;
        };
        EXPECT_EQ(names(ui.designChoices(false)), c.chosen) << c.marks.size();
        EXPECT_EQ(names(ui.designChoices(true)), c.worn) << c.marks.size();
    }
}

// The first part decides the job and the other parts ride along as pairs. Choice 1 for both gives
// body_steel with the pair legs_white. A choice of 5 for the legs is past their options and drops
// the pair, but for the body it means no job, and so does a list with fewer choices than parts.
TEST(CatalogRecolours, AnOptionPickedInTheDetailsAsksForAPreviewOfBothParts) {
    app::LotUi ui;
    const Parts body{
        "body", {{"Counter_cres", "body", "body_wood", "wood"}, {"Counter_cres", "body", "body_steel", "steel"}}, 0};
    const Parts legs{"legs", {{"", "legs", "legs_black", "black"}, {"", "legs", "legs_white", "white"}}, 0};
    // The legs' options have no model name, so their model comes from this map. It is spelled in
    // another case than the body's, and the legs must still count as part of the same model to be
    // paired.
    ui.recolourOptions[0x55] = {{body, legs}, {{"body", "Counter_cres"}, {"legs", "counter_CRES"}}};
    struct Case {
        std::vector<std::uint64_t> chosen;
        bool job;
        std::string third;
        std::size_t pairs;
    };
    for (const Case& c : {Case{{1, 1}, true, "body_steel", 1},
                          {{0, 5}, true, "body_wood", 0},
                          {{5, 0}, false, "", 0},
                          {{1}, false, "", 0}}) {
        const auto job = ui.previewJobOf(0x55, c.chosen);
        ASSERT_EQ(job.has_value(), c.job) << c.chosen.size();
        if (!job) continue;
        EXPECT_TRUE(job->preview);
        EXPECT_EQ(job->key, "Counter_cres");
        EXPECT_EQ(job->second, "body");
        EXPECT_EQ(job->third, c.third);
        ASSERT_EQ(job->pairs.size(), c.pairs);
        if (c.pairs) {
            EXPECT_EQ(job->pairs[0], (std::pair<std::string, std::string>{"legs_white", "legs"}));
        }
    }
    EXPECT_FALSE(ui.previewJobOf(0x66, {0, 0}));
    // The drawn preview is fitted to 117 and shown in the grid that asked.
    app::CatalogGrid grid;
    // The grid must be noted before the drawing is handed in. The preview flag makes the picture
    // go to previewPicture, fitted to a square, instead of to the swatches.
    ui.previewGrid = &grid;
    app::LotUi::DrawJob job;
    job.preview = true;
    ui.takeDrawnPicture(job, flat(200, 100));
    ASSERT_TRUE(ui.previewPicture);
    EXPECT_EQ(ui.previewPicture->width, 117u);
    EXPECT_EQ(ui.previewPicture->height, 117u);
}

TEST(CatalogBudgets, PreMakingStopsAfterTwoMillisecondsAFrame) {
    app::test::ServicesLot lot;
    app::LotUi ui;
    std::uint64_t now = 0;
    ui.catalogClock.now = [&] { return now += 500'000; }; // half a millisecond a reading
    app::CatalogGrid grid;
    std::vector<int> ids;
    for (int i = 1; i <= 10; ++i) ids.push_back(0x900 + i);
    grid.setEntries(ids, 1);
    // Totals after each frame, not pictures made in it. The fourth frame has one object left to
    // make, and the fifth shows that finished pictures are not made again.
    const std::size_t perFrame[] = {3, 6, 9, 10, 10};
    for (const std::size_t made : perFrame) {
        ui.showCatalog(*lot.life, grid);
        EXPECT_EQ(ui.thumbnailCache.size(), made);
    }
}

// A catalog grid of two rows of four entries on a screen of its own scripts, as the grid's own
// tests lay it out.
namespace grid_scripts {

constexpr std::uint32_t kScripts = 0xA99D8A11;
constexpr std::uint32_t kPanelScript = 0x7777;

// Writes one window line. The script's area holds left, top, right and bottom, while callers give
// a position and a size, so the size is added here: 10, 10, 188, 92 becomes (10,10,198,102).
std::string win(unsigned id, int x, int y, int w, int h, bool visible = true) {
    return fmt::format("<LEGACY iid=IGZWinGen id=0x{:X} area=({},{},{},{}){}>\n", id, x, y, x + w, y + h,
                       visible ? " winflag_visible=yes" : "");
}

// One layout: header pieces, a stretched strip, the inner area of the given height, page arrows
// (the next one and the expand button right of the inner area), the popup anchor and the bar.
std::string list(unsigned base, int innerHeight) {
    // All but a few ids are offsets from the base, so the two layouts can lie side by side in one
    // panel. The inner area is 188 wide, room for four 44-pixel entries with three gaps of 4. A
    // children block belongs to the window written just before it, so the order of the pieces
    // matters.
    std::string s = win(base, 0, 0, 300, innerHeight + 40) + "<CHILDREN>\n";
    if (base == 0x1000) s += win(0x1001, 0, 0, 10, 10) + win(183, 0, 0, 10, 10);
    s += win(base + 2, 10, 0, 200, 8) + win(base + 4, 0, 10, 10, 20) + win(base + 6, 10, 10, 188, innerHeight) +
         win(base + 5, 250, 10, 20, 20) + win(base + 9, 270, 10, 20, 20) + win(base + 7, 10, 0, 1, 1) +
         win(base + 8, 10, innerHeight + 14, 188, 16) + win(base + 0xA, 280, 40, 10, 10) + "<CHILDREN>\n" +
         win(10, 0, 0, 5, 5) + "</CHILDREN>\n" + win(0x3001, 0, 0, 5, 5) + "</CHILDREN>\n";
    return s;
}

std::string panelScript() {
    // The first layout is 92 high, two rows of 44 and one gap of 4; the second is 188 high, which
    // is four rows and three gaps. The test expects the smaller one, with eight entries.
    return win(0x5000, 100, 400, 300, 240) + "<CHILDREN>\n" + win(0x4000, 0, 0, 5, 5) + list(0x1000, 92) +
           list(0x2000, 188) + "</CHILDREN>\n";
}

std::string row(unsigned id, int y) {
    // A row is 46 high to match the 46-pixel option button below, with a small window at each end
    // of it. The same child ids appear in both rows of the details window, so they have to be
    // looked up inside their own row.
    return win(id, 10, y, 280, 46) + "<CHILDREN>\n" + win(4100, 0, 0, 8, 8) + win(4101, 270, 0, 8, 8) +
           win(4102, 10, 0, 46, 46) + win(0x2323, 10, 0, 100, 46) + "</CHILDREN>\n";
}

std::string infoScript() {
    // Id 1 appears twice, once directly in the window and once inside window 2. The nesting is
    // what tells them apart, so the children block must follow window 2 at once.
    return win(0x49063003, 0, 0, 300, 120) + "<CHILDREN>\n" + win(1, 0, 0, 300, 100) + win(2, 20, 100, 260, 20) +
           "<CHILDREN>\n" + win(1, 30, 0, 10, 20) + "</CHILDREN>\n" +
           "<LEGACY iid=IGZWinText id=0x3000 area=(10,17,290,31) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinText id=0x4000 area=(10,31,290,45) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinText id=0x5000 area=(10,45,290,59) winflag_visible=yes>\n" +
           win(0x7000, 10, 80, 100, 12) + win(0x1000, 120, 80, 50, 12) + win(0x2000, 180, 80, 50, 12) +
           win(0x8000, 0, 0, 20, 20) + win(0x8001, 200, 10, 40, 40) + row(0x9000, 60) + row(0xA000, 110) +
           win(0x6000, 0, 0, 5, 5) + win(0x7122A8B5, 0, 0, 5, 5) + win(0x8003, 0, 0, 5, 5) + "</CHILDREN>\n";
}

const std::string kEntryButton = "<LEGACY iid=IGZWinGen area=(0,0,44,44) winflag_visible=yes>\n<CHILDREN>\n"
                                 "<LEGACY iid=IGZWinBMP id=1 area=(0,0,44,44) winflag_visible=yes>\n"
                                 "<LEGACY iid=IGZWinBMP id=2 area=(0,0,44,44) winflag_visible=yes>\n"
                                 "<LEGACY iid=IGZWinBtn id=3 area=(0,0,44,44) winflag_visible=yes>\n</CHILDREN>\n";
const std::string kOptionButton = "<LEGACY iid=IGZWinGen area=(0,0,46,46) winflag_visible=yes>\n<CHILDREN>\n"
                                  "<LEGACY iid=IGZWinBtn id=1 area=(0,0,46,46) winflag_visible=yes>\n"
                                  "<LEGACY iid=IGZWinBMP id=2 winflag_visible=yes>\n</CHILDREN>\n";

} // namespace grid_scripts

TEST(CatalogBudgets, AFullPageOfUncachedObjectsFillsOverFramesWithinTwelveMilliseconds) {
    using namespace grid_scripts;
    ts2::test::UiInstall install(std::vector<std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>>>{
        {{0, kScripts, kPanelScript, 0}, ts2::test::scriptBytes(panelScript())},
        {{0, kScripts, 0x49063003, 0}, ts2::test::scriptBytes(infoScript())},
        {{0, kScripts, 0x49063002, 0}, ts2::test::scriptBytes(kEntryButton)},
        {{0, kScripts, 0x3C605F86, 0}, ts2::test::scriptBytes(kOptionButton)}});
    ts2::content::UiData data(install.install);
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen(data, fonts);
    screen.screenWidth = 420;
    app::CatalogGrid grid;
    // Attaching comes first, as it gives the grid the windows it lays out. The entries are set
    // before layOut, which makes the cells for the page in view.
    grid.attach(screen, screen.loadScript(kScripts, kPanelScript, 100, 400, -1));
    std::vector<int> ids;
    for (int i = 1; i <= 300; ++i) ids.push_back(0x5000 + i);
    grid.setEntries(ids, 1);
    grid.layOut();
    // The frame counts below rest on a page of exactly eight entries, so the test stops here if
    // the layout gives another number.
    ASSERT_EQ(grid.cells.size(), 8u);
    app::test::ServicesLot lot;
    app::LotUi ui;
    std::uint64_t now = 0;
    ui.catalogClock.now = [&] { return now += 5'000'000; }; // five milliseconds a reading
    // Two pictures fit in each frame's 12 ms, none in the 2 ms after them.
    for (const std::size_t made : {2u, 4u, 6u, 8u, 8u}) {
        // With five milliseconds a reading, two pictures start at 5 and 10 ms and the check at 15
        // ms is past the twelve. Pre-making then finds 5 ms gone at its first check, over its
        // limit of two, and makes none. The eight cells are full after four frames, and the fifth
        // adds nothing although 292 objects are still uncached.
        ui.showCatalog(*lot.life, grid);
        EXPECT_EQ(ui.thumbnailCache.size(), made);
    }
}

TEST(LotUiCatalogsSample, BuyModeListsTheSampleObjectsByPriceWithTheirPictures) {
    const auto* sample = ts2::test::sampleInstall();
    if (!sample || !sample->made) GTEST_SKIP() << "no sample maker";
    ts2::scene::Assets assets(sample->install());
    auto loaded =
        app::loadSimulation(sample->install(), sample->hood() / "Lots" / "N001_Lot1.package", 1u, std::nullopt);
    ASSERT_TRUE(loaded.simulation);
    app::LotLife life(std::move(loaded), assets, nullptr);
    app::LotUi ui;
    ui.mode = 1;
    ui.showCatalogs(life);
    std::vector<std::uint32_t> first, seating;
    for (const auto& o : ui.buyCatalogPanel.objects) {
        // The first list needs bit 1 set in both fields, the second only in functionBits. The
        // chair is in the second alone, so comparing the two lists shows that both bits are stored
        // and that neither changes the price order.
        if ((o.functionBits & 1) && (o.subBits & 1)) first.push_back(static_cast<std::uint32_t>(o.id));
        if (o.functionBits & 1) seating.push_back(static_cast<std::uint32_t>(o.id));
    }
    constexpr std::uint32_t kCounter = 0x5A3C0050, kMug = 0x5A3C0051, kTable = 0x5A3C0052, kChair = 0x5A3C0001;
    EXPECT_EQ(first, (std::vector<std::uint32_t>{kMug, kCounter, kTable}));
    EXPECT_EQ(seating, (std::vector<std::uint32_t>{kMug, kChair, kCounter, kTable})) << "the chair (80) by its price";
    // Mug, counter, table: green, red, blue.
    const std::array<std::array<std::uint8_t, 3>, 3> colours{{{40, 200, 40}, {200, 40, 40}, {40, 40, 200}}};
    for (std::size_t i = 0; i < first.size(); ++i) {
        const auto* picture = ui.objectThumbnail(life, first[i], 40, 40, 0);
        ASSERT_TRUE(picture) << std::hex << first[i];
        EXPECT_EQ(picture->width, 40u);
        // Byte offset of the pixel at column 20, row 20: (20 * 40 + 20) * 4 = 3280. The middle is
        // used because padding from the fitting would be at the edges, and the tolerance of 8
        // allows for small colour shifts.
        const auto at = (20u * 40u + 20u) * 4u;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(picture->rgba[at + c], colours[i][static_cast<std::size_t>(c)], 8) << i << " " << c;
    }
}

// The sample's interface scripts hold the Design Tool's grid; the recolourable counter stands on
// a small lot of its own.
TEST(LotUiCatalogsSample, TheDesignToolOpensItsGridWithTheObjectsSwatches) {
    // The two installs are mixed on purpose: the sample gives the screen its scripts, and the
    // fixture gives a counter whose recolour records are known.
    const auto* sample = ts2::test::sampleInstall();
    if (!sample || !sample->made) GTEST_SKIP() << "no sample maker";
    DesignServices lot;
    app::LotLife& life = *lot.life;
    ts2::content::UiData data(sample->install());
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen(data, fonts);
    app::LotUi ui;
    ui.screen = ui.optionsHost.screen = &screen;
    const std::int16_t object = lot.make(app::test::kCounterGuid);
    EXPECT_FALSE(ui.openDesignTool(life, 0, 100, 100, 15)) << "nothing to recolour";
    ASSERT_TRUE(ui.openDesignTool(life, object, 300, 300, 15));
    EXPECT_EQ(ui.designObject, object);
    EXPECT_GE(ui.designGrid.window, 0);
    const auto options = life.designOptions(object);
    // The grid shows at most two rows, so an object with more parts is cut to the first two. The
    // checks below look at row 0, which must have one swatch place for each option even while its
    // picture is still to be drawn.
    ASSERT_EQ(ui.designGrid.rowCount, std::min<std::size_t>(2, options.size()));
    ASSERT_TRUE(ui.designGrid.rows[0].items);
    EXPECT_EQ(ui.designGrid.rows[0].items->thumbnails.size(), options[0].choices.size());
    EXPECT_EQ(ui.designGrid.rows[0].items->chosen, options[0].defaultChoice);
    // The swatches the game hasn't drawn yet are asked of it; nothing is marked as changed.
    EXPECT_FALSE(ui.designPictureRequests.empty());
    // Opening marks the default option of each row, which is also the one worn, so there is
    // nothing to apply until another is marked.
    EXPECT_TRUE(ui.designChoices(false).empty());
}

TEST(LotUiCatalogsSample, BuildModeReadsTheScriptsListsCoveringsAndFencesWithTheirPictures) {
    const auto* sample = ts2::test::sampleInstall();
    if (!sample || !sample->made) GTEST_SKIP() << "no sample maker";
    ts2::scene::Assets assets(sample->install());
    auto loaded =
        app::loadSimulation(sample->install(), sample->hood() / "Lots" / "N001_Lot1.package", 1u, std::nullopt);
    ASSERT_TRUE(loaded.simulation);
    app::LotLife life(std::move(loaded), assets, nullptr);
    ts2::content::UiData data(sample->install());
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen(data, fonts);
    app::LotUi ui;
    ui.screen = ui.optionsHost.screen = &screen;
    ui.installFolder = sample->install();
    ui.productFolders = ts2::content::installProducts(sample->install().parent_path());
    // The paths, the screen and the product folders are all set before the first showing, because
    // that is when the build lists are read and the picture tasks are started.
    ui.setBuildThumbnailsPath(sample->save() / "Thumbnails" / "BuildModeThumbnails.package");
    ui.mode = 2;
    ui.buildCatalogPanel.tool = 1;
    ui.showCatalogs(life);
    std::vector<std::string> platforms, terrain;
    for (const auto& p : ui.platforms) platforms.push_back(p.name);
    for (const auto& t : ui.terrainTools) terrain.push_back(t.name);
    EXPECT_EQ(platforms, (std::vector<std::string>{"Sample Foundation", "Sample Deck", "Sample Column Deck",
                                                   "Sample Stage", "Sample Foundation (deck)",
                                                   "Sample Column Deck (diagonal)", "Sample Stage (diagonal)"}));
    EXPECT_TRUE(ui.platforms[0].pictures.thumbnail) << "the foundation's thumbnail";
    EXPECT_EQ(ui.platformPrice(1), 10);
    EXPECT_EQ(ui.platformPrice(2), 20) << "the deck on columns";
    EXPECT_EQ(terrain,
              (std::vector<std::string>{"Sample Paint", "Sample Sculpt Tool", "Sample Raise", "Sample Lower"}));
    EXPECT_EQ(ui.defaultSculptKind(), 1);
    // The stair kind's catalog texts price each step it lays.
    EXPECT_EQ(ui.catalogIdPrice(7), 30);
    // Slot 4 is list 7, the second list of script objects, as the lists are numbered from 3. It
    // holds the placeholder's GUID and not the stair's own id, which is 7.
    EXPECT_EQ(ui.buildCatalogPanel.lists[4], (std::vector<int>{0x5A3C0161})) << "the stair's placeholder is listed";
    ASSERT_EQ(ui.wallTools.size(), 2u);
    EXPECT_EQ(ui.wallTools[1].price, 20);
    EXPECT_EQ(ui.wallTools[0].key, 1);
    EXPECT_EQ(ui.catalogPrice(1), 14) << "wall style 1 is priced by its first wall-tool entry: no fence has its id";
    ASSERT_FALSE(ui.coverings.empty());
    const auto* stripes = ui.coveringEntry("sample_stripes", 1);
    ASSERT_TRUE(stripes);
    EXPECT_EQ(stripes->price, 7);
    // The covering task's pictures arrive within a few frames; the stripes have one.
    for (int frame = 0; frame < 400 && !ui.coveringPictures.count({0x5A000001, 40}); ++frame) {
        // Pictures are made on another thread and are taken over during a showing, so the loop has
        // to keep showing the catalogs and not just wait. The frame limit of 400 bounds the
        // sleeping at about two seconds, after which the check below fails instead of hanging.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ui.showCatalogs(life);
    }
    ASSERT_TRUE(ui.coveringPictures.count({0x5A000001, 40}));
    // Having an entry is not yet having a picture: the cache also remembers coverings that turned
    // out to have none. The check above proves that an answer arrived, and this one that it is a
    // picture.
    EXPECT_TRUE(ui.coveringPictures.at({0x5A000001, 40}));
    EXPECT_EQ(ui.wallPieceName(0x5A000003), "Sample Picket Fence");
    const auto* fence = ui.fenceThumbnail(0x5A000003, 40);
    ASSERT_TRUE(fence);
    EXPECT_EQ(fence->width, 40u);
}

} // namespace

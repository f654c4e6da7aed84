/*
 * Checks how a neighborhood's records, textures and lot packages become a scene, by building small
 * neighborhoods through the Hood fixture. Records and models are put into a Hood, lot packages are
 * written to disk where a test needs them, and build() then turns them into terrain, lots, roads
 * and placed objects. The results are read from the returned statistics, from t(), from the
 * builder's scene and from the notes and log, so whatever a test supplies has to be there before
 * build() runs. The footprint and resampling tests need no Hood and call their helpers directly.
 */
#include "scene/neighborhood_scene.hpp"

#include "effects_fixture.hpp"
#include "neighborhood_hood.hpp"
#include "scene/assets.hpp"
#include "scene/imposter_cache.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace hoodtest;
using ts2::scene::NeighborhoodSceneStats;

namespace {

namespace fs = std::filesystem;

// Pins both ends of the accepted terrain widths: 2 and 1025 vertices build, while 1 and 1026 are
// refused, each with its own message.
TEST(NeighborhoodScene, TerrainSizes) {
    struct Case {
        std::uint32_t w, h;
        // Null means that build() must succeed; otherwise this is the exact text of the error it
        // has to throw.
        const char* error;
    } const cases[] = {{2, 2, nullptr},
                       {1025, 3, nullptr},
                       {1026, 3, "the neighborhood's terrain is too large"},
                       {1, 4, "the neighborhood has no terrain"}};
    for (const auto& c : cases) {
        Hood hood;
        hood.terrain(c.w, c.h);
        if (c.error) {
            try {
                hood.build();
                // Reached only when build() returns normally; without it a refusal that no longer
                // happens would pass unnoticed.
                ADD_FAILURE() << c.w;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            const auto stats = hood.build();
            EXPECT_EQ(hood.t().width, c.w);
            // Width counts vertices and sizeX counts the cells between them, so 2 vertices give 1
            // and 1025 give 1024.
            EXPECT_EQ(stats.sizeX, c.w - 1);
        }
    }
    Hood bare;
    EXPECT_THROW(bare.build(), std::runtime_error) << "no terrain record";
}

TEST(NeighborhoodScene, StatisticsAndWaterFromTheRecords) {
    Hood hood;
    // The vertex grid (3 × 3) and the stated size (12 × 13) differ on purpose: the statistics must
    // take the stated size, while the terrain's width must come from the grid. The middle vertex,
    // at -1, is the one point below the sea level of 2.5.
    hood.package.put({ts2::nhoodterrain::kType, 0xFFFFFFFF, 0, 0},
                     terrainRecord(3, 3, {5, 5, 5, 5, -1, 5, 5, 5, 5}, 12, 13, 2.5f));
    // A second terrain record under the next instance, with other sizes throughout, so that any
    // value taken from it would show in the checks below.
    hood.package.put({ts2::nhoodterrain::kType, 0xFFFFFFFF, 1, 0}, terrainRecord(9, 9, flatHeights(9, 9, 1), 1, 1, 0));
    hood.package.put({0xEC44BDDC, 0xFFFFFFFF, 0, 0}, cameraRecord(120, 0.5f, {10, 20, 30}));
    const auto stats = hood.build();
    EXPECT_EQ(stats.sizeX, 12u);
    EXPECT_EQ(stats.sizeY, 13u);
    EXPECT_FLOAT_EQ(stats.seaLevel, 2.5f);
    EXPECT_EQ(stats.terrainType, "Temperate");
    ASSERT_TRUE(stats.savedCamera);
    // The camera is a flat array in the record's order: 120, 0.5, then the place 10, 20, 30, which
    // puts the last coordinate at index 4.
    EXPECT_FLOAT_EQ((*stats.savedCamera)[0], 120);
    EXPECT_FLOAT_EQ((*stats.savedCamera)[4], 30);
    EXPECT_FLOAT_EQ(stats.imposterZOffset, 0.25f);
    const auto& t = hood.t();
    EXPECT_EQ(t.width, 3u) << "the second terrain record is ignored";
    // Nine vertices make 2 × 2 cells, and the middle vertex is a corner of all four, so one low
    // vertex is enough to mark them as water.
    EXPECT_EQ(t.waterCells, (std::vector<std::uint8_t>{1, 1, 1, 1})) << "every cell touches the low corner";
    EXPECT_FALSE(t.waterTexture.pixels.empty());
    EXPECT_TRUE(hood.builder->neighborhoodScene);
    ASSERT_TRUE(hood.builder->decalTerrain);
}

// The power is strictly above its argument: 128 gives 256 and not 128, and 0 gives 1. The paint
// map applies this to the cells, not to the vertices.
TEST(NeighborhoodScene, PaintSizeIsThePowerOfTwoAbove) {
    EXPECT_EQ(ts2::scene::powerOfTwoAbove(128), 256u);
    EXPECT_EQ(ts2::scene::powerOfTwoAbove(127), 128u);
    EXPECT_EQ(ts2::scene::powerOfTwoAbove(0), 1u);
    Hood hood;
    // 129 vertices are 128 cells, which already is a power of two, so the paint map goes up to
    // 256. The 128 vertices further down are 127 cells and stay at 128.
    hood.terrain(129, 3);
    hood.build();
    EXPECT_EQ(hood.t().paintMapSize, 256u);
    Hood small;
    small.terrain(128, 3);
    small.build();
    EXPECT_EQ(small.t().paintMapSize, 128u);
    EXPECT_EQ(small.t().paintWeights.size(), 128u * 128u) << "one layer for the one paint";
}

TEST(NeighborhoodScene, PaintVariantNames) {
    struct Case {
        int variants;
        std::vector<std::string> missing;
        // How many textures the terrain must end up with: a variant count of 0 still gives one,
        // and of three variants with grass-02 absent the two found remain.
        std::size_t textures;
    } const cases[] = {{1, {}, 1}, {0, {}, 1}, {3, {"grass-02"}, 2}};
    for (const auto& c : cases) {
        Hood hood;
        hood.tunables = grassTunables(c.variants);
        putTexture(hood.models, "grass-00", 8, {0, 100, 0, 255});
        // Twice as wide as grass-00, so that the case with several variants shows the later
        // texture being resampled to 8.
        putTexture(hood.models, "grass-01", 16, {0, 120, 0, 255});
        hood.terrain(5, 5);
        hood.build();
        // Has to be an ASSERT, because the lines after it dereference the pointer.
        ASSERT_TRUE(hood.t().paintTextures) << c.variants;
        EXPECT_EQ(hood.t().paintTextures->size(), c.textures) << c.variants;
        for (const auto& m : c.missing) EXPECT_TRUE(hood.noted("neighborhood paint texture missing: " + m));
        for (const auto& image : *hood.t().paintTextures) EXPECT_EQ(image.width, 8u) << "brought to the first's size";
    }
}

// Four paints ask for 100 + 100 + 100 + 2 textures where 256 fit. Grass and sand take 200, rock-00
// to rock-55 take the last 56, and rock-56 is the first one refused.
TEST(NeighborhoodScene, PaintTexturesStopAt256) {
    Hood hood;
    hood.tunables.paints[1] = paintOf("grass", 100);
    hood.tunables.paints[2] = paintOf("sand", 100);
    hood.tunables.paints[3] = paintOf("rock", 100);
    hood.tunables.paints[4] = paintOf("snow", 2);
    auto& type = hood.tunables.terrainTypes["Temperate"];
    type.paintMap[31].fill(1);
    type.paintMap[19].fill(2);
    type.paintMap[7].fill(3);
    type.paintMap[0].fill(4);
    for (const char* name : {"grass", "sand", "rock", "snow"})
        for (int i = 0; i < 100; ++i) putTexture(hood.models, fmt::format("{}-{:02d}", name, i), 4, {1, 2, 3, 255});
    // Four bands of four rows, at heights 10, 200, 400 and 600, so that the terrain reaches all
    // four of the paints entered in the type's map.
    std::vector<float> heights;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 4; ++x) heights.push_back(y < 4 ? 10.0f : y < 8 ? 200.0f : y < 12 ? 400.0f : 600.0f);
    hood.package.put({ts2::nhoodterrain::kType, 0xFFFFFFFF, 0, 0}, terrainRecord(4, 16, heights, 3, 15, 0));
    hood.build();
    EXPECT_EQ(hood.t().paintTextures->size(), 256u);
    EXPECT_TRUE(hood.noted("too many neighborhood paint textures, skipped: rock-56"));
    EXPECT_FALSE(hood.noted("too many neighborhood paint textures, skipped: rock-57")) << "one line per type";
    EXPECT_TRUE(hood.noted("too many neighborhood paint textures, skipped: snow-00")) << "later types are tried too";
}

TEST(NeighborhoodScene, TheSameSeedPicksTheSameVariants) {
    // Builds a fresh Hood per call, so the seed is the one thing that differs between calls. The
    // layers are returned by value and outlive the Hood they came from.
    const auto picks = [](std::optional<std::uint32_t> seed) {
        Hood hood;
        hood.tunables = grassTunables(2);
        putTexture(hood.models, "grass-00", 8, {0, 100, 0, 255});
        putTexture(hood.models, "grass-01", 8, {0, 120, 0, 255});
        hood.terrain(17, 17);
        hood.build(seed);
        return hood.t().variantLayers;
    };
    EXPECT_EQ(picks(5), picks(5));
    EXPECT_NE(picks(5), picks(6));
    const auto some = picks(5);
    EXPECT_EQ(some.size(), 64u) << "(2 + 17 - 2) / 2 = 8 cells a side";
    // A pick is an index into the two variants, so a value of 2 or more would name a texture that
    // isn't there.
    EXPECT_TRUE(std::all_of(some.begin(), some.end(), [](std::uint8_t v) { return v < 2; }));
    std::uint32_t state = 1;
    EXPECT_EQ(ts2::scene::nextRandom(state, 256),
              static_cast<std::uint32_t>((std::uint64_t(1103527590u >> 16) * 256) >> 32));
    // nextRandom advances the caller's state in place: 1 × 1103515245 + 12345 = 1103527590.
    EXPECT_EQ(state, 1103527590u);
}

// Bounds are x0, y0, x1, y1 in units of a tenth of a cell step: the lot at cell (5, 7), 2 wide and
// 3 deep, covers 50 to 70 and 70 to 100. Orientation 1 swaps the sides to 30 × 20 and moves the
// origin to the corner (x0, y1).
TEST(NeighborhoodScene, LotFootprintsTurnsAndPlumbobPlaces) {
    struct Case {
        std::uint8_t rotation, orientation, roads;
        std::array<float, 4> bounds;
        std::array<float, 2> origin;
        std::array<float, 2> plumbob;
    } const cases[] = {
        {0, 0, 0, {50, 70, 70, 100}, {50, 70}, {60, 85}},
        {0, 1, 0, {50, 70, 80, 90}, {50, 90}, {65, 80}},
        // Road edges on sides 0 and 1 of an unturned lot: in by a cell from x0 and from y1.
        {0, 0, 3, {50, 70, 70, 100}, {50, 70}, {65, 80}},
    };
    for (const auto& c : cases) {
        auto d = lotRecord(3, 5, 7, 2, 3, c.rotation, c.orientation, 4);
        d.body.lotByte2 = c.roads;
        // Written and read back first, so the footprint is worked out from what a stored record
        // holds, the road byte included.
        const auto read = ts2::lotdesc::readLotDescription(ts2::lotdesc::writeLotDescription(d));
        const auto f = ts2::scene::lotFootprint(read);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(f.bounds[i], c.bounds[i]) << int(c.orientation) << i;
        EXPECT_FLOAT_EQ(f.placement.at(0, 3), c.origin[0]);
        EXPECT_FLOAT_EQ(f.placement.at(1, 3), c.origin[1]);
        // The plumbob stands in the middle of the bounds. With both road edges the bounds shrink
        // to x 60 to 70 and y 70 to 90 for this purpose, which gives (65, 80), while the footprint
        // itself stays as it was.
        EXPECT_FLOAT_EQ(f.plumbobPlace[0], c.plumbob[0]) << int(c.roads);
        EXPECT_FLOAT_EQ(f.plumbobPlace[1], c.plumbob[1]) << int(c.roads);
        // Two units above the lot's base height of 4.
        EXPECT_FLOAT_EQ(f.plumbobPlace[2], 6);
        EXPECT_FLOAT_EQ(f.baseHeight, 4);
    }
}

// Three lots, of which one can be shown: lot 1 has a package with an imposter, lot 2 has no
// package, and lot 3 has one but its flags rule the imposter out.
TEST(NeighborhoodScene, LotsWithAndWithoutImposters) {
    Hood hood;
    hood.terrain(9, 9);
    hood.lot(lotRecord(1, 1, 1, 2, 2, 0, 0, 10));
    hood.lot(lotRecord(2, 4, 4, 2, 2, 0, 0, 10)); // no package
    auto hidden = lotRecord(3, 6, 6, 1, 1, 0, 0, 10);
    hidden.body.flags = 0x10; // no imposter
    hood.lot(hidden);
    writeImposterLot(hood.lotPackage(1), "N001_Lot1", 20, 6);
    writeImposterLot(hood.lotPackage(3), "N001_Lot3", 10, 6);
    {
        // Writes lot 1's package again with an object tree of two chairs under its imposter node's
        // name, carrying over the entries of all types but one.
        ts2::dbpf::PackageImage lot;
        ts2::dbpf::Package existing(hood.lotPackage(1));
        for (const auto& e : existing.entries)
            if (e.key.type != 0xE86B1EEF) lot.put(e.key, existing.read(e));
        lot.put(keyOf(kCres, "N001_Lot1!imposter_cres"), objectTree("N001_Lot1!", 2, "chair", {1, 1, 0}));
        writeImage(hood.lotPackage(1), lot);
    }
    const auto stats = hood.build();
    EXPECT_EQ(stats.lotCount, 3u);
    EXPECT_EQ(stats.lotsShown, 1u);
    // The list of lots keeps those that can't be shown, in the order they were added; shownLots
    // holds just the one with an imposter.
    ASSERT_EQ(stats.lots.size(), 3u);
    EXPECT_TRUE(stats.lots[0].hasImposter);
    EXPECT_FALSE(stats.lots[1].hasImposter);
    EXPECT_FALSE(stats.lots[2].hasImposter) << "its flags keep it without one";
    // 10 of elevation + 0.25 of imposter offset + 6 of wall = 16.25, and the plumbob stands 2
    // above that. Lot 2 has no imposter and stays at its elevation of 10.
    EXPECT_FLOAT_EQ(stats.lots[0].topHeight, 16.25f) << "elevation, offset and the wall's top";
    EXPECT_FLOAT_EQ(stats.lots[0].plumbobPlace[2], 18.25f);
    EXPECT_FLOAT_EQ(stats.lots[1].topHeight, 10);
    ASSERT_EQ(stats.shownLots.size(), 1u);
    EXPECT_EQ(stats.shownLots[0].description.lotNumber, 1u);
    EXPECT_FALSE(stats.shownLots[0].high);
    EXPECT_EQ(stats.lotInstanceCount, 2u);
    EXPECT_EQ(stats.lotInstancesPlaced, 2u);
    const auto chair = std::find_if(hood.builder->scene.instances.begin(), hood.builder->scene.instances.end(),
                                    [](const auto& i) { return i.name == "chair"; });
    ASSERT_NE(chair, hood.builder->scene.instances.end());
    // This is 1 although the lot stands at index 0 of stats.lots, so it can't be used as an index
    // into that list.
    EXPECT_EQ(chair->lotIndex, 1);
    EXPECT_TRUE(std::all_of(hood.t().imposterPlacements.begin(), hood.t().imposterPlacements.end(),
                            [](const auto& m) { return m.lot == 1; }));
}

TEST(NeighborhoodScene, ABrokenLotIsLeftOutWithANote) {
    Hood hood;
    hood.terrain(9, 9);
    hood.lot(lotRecord(1, 1, 1, 2, 2));
    fs::create_directories(hood.folder() / "Lots");
    // Ten bytes are too few for a package header, so opening the lot fails; the build must go on
    // and still list the lot.
    ts2::test::writeFile(hood.lotPackage(1), std::vector<std::byte>(10, std::byte{1}));
    const auto stats = hood.build();
    EXPECT_EQ(stats.lotsShown, 0u);
    ASSERT_EQ(stats.lots.size(), 1u);
    const auto notes = hood.assets->notesSnapshot();
    // Just the file name and colon are compared, as the rest of the note is the reader's own
    // message.
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [](const std::string& n) { return n.starts_with("N001_Lot1.package: "); }));
}

TEST(NeighborhoodScene, CachedPicturesAreUsedWhileTheirStampHolds) {
    Hood hood;
    hood.terrain(9, 9);
    hood.lot(lotRecord(1, 1, 1, 2, 2));
    writeImposterLot(hood.lotPackage(1), "N001_Lot1", 20, 6);
    ts2::test::TempFolder cache;
    ts2::scene::ImposterPictures pictures;
    ts2::scene::Image page;
    page.width = page.height = 4;
    page.compressedFormat = 8;
    page.compressedLevels = {std::vector<std::uint8_t>(16, 0)};
    pictures["walls_0"] = page;
    // The stamp has to be taken after the lot's package is written, since it ties the cached
    // pictures to that state of the file.
    const auto stamp = ts2::scene::fileStamp(hood.lotPackage(1));
    ASSERT_TRUE(stamp);
    ASSERT_TRUE(ts2::scene::writeImposterCache(ts2::scene::imposterCachePath(cache.path(), hood.lotPackage(1)), *stamp,
                                               pictures));
    const auto stats = hood.build(7, cache.path());
    ASSERT_EQ(stats.shownLots.size(), 1u);
    EXPECT_TRUE(stats.shownLots[0].high);
    ASSERT_EQ(hood.t().imposterPlacements.size(), 1u) << "the ground's picture isn't in the cache";
    // The page comes through still compressed, which shows that it was taken from the cache and
    // not drawn again from the lot.
    EXPECT_EQ((*hood.t().imposterImages)[0].compressedFormat, 8);
}

TEST(NeighborhoodScene, RoadsByTheirTextureIds) {
    Hood hood;
    hood.terrain(9, 9);
    ts2::nhoodobjects::NeighborhoodObjects o;
    // Type 2 has no texture, so its two pieces are dropped and the two of type 1 move together at
    // indices 0 and 1, sharing one texture.
    for (std::uint32_t type : {1u, 2u, 2u, 1u}) {
        ts2::nhoodobjects::RoadPiece road;
        road.place = {35, 44, 0, 0};
        road.roadType = type;
        o.roads.push_back(road);
    }
    hood.objects(o);
    hood.build();
    ASSERT_EQ(hood.t().roads.size(), 2u);
    EXPECT_EQ(hood.t().roads[1].roadType, 1u);
    EXPECT_EQ(hood.t().roadTextures->size(), 1u);
    const auto notes = hood.assets->notesSnapshot();
    // Two pieces lack the same texture, yet the note may appear just once.
    EXPECT_EQ(std::count(notes.begin(), notes.end(),
                         "neighborhood road texture missing for neighborhood-roads-Temperate-00000002"),
              1);
}

TEST(NeighborhoodScene, PlantsDecorationsAndBridges) {
    Hood hood;
    hood.terrain(9, 9);
    ts2::nhoodobjects::NeighborhoodObjects first;
    first.plants.resize(1);
    hood.objects(first, 0);
    ts2::nhoodobjects::NeighborhoodObjects o;
    ts2::nhoodobjects::PlacedItem tree;
    tree.objectId = 1;
    tree.x = 10;
    tree.y = 20;
    tree.angle = 90;
    // The look is stored as raw words that hold the bits of floats; the first one, 0.5, has to
    // come back as the tint's first value.
    tree.look = {std::bit_cast<std::uint32_t>(0.5f), std::bit_cast<std::uint32_t>(1.0f),
                 std::bit_cast<std::uint32_t>(1.0f), std::bit_cast<std::uint32_t>(1.0f)};
    auto broken = tree;
    broken.angle = NAN;
    auto unknown = tree;
    unknown.objectId = 99;
    auto effectPlant = tree;
    effectPlant.objectId = 2;
    // Of these four, the tree and the effect plant can be placed; the others fail on an angle that
    // isn't a number and on an object id nobody defines.
    o.plants = {tree, broken, unknown, effectPlant};
    auto bench = tree;
    bench.objectId = 2;
    bench.look = {};
    o.decorations = {bench};
    const auto bridge = [](float length) {
        ts2::nhoodobjects::BridgePiece b;
        b.road.head = {std::bit_cast<std::uint32_t>(30.0f), std::bit_cast<std::uint32_t>(40.0f),
                       std::bit_cast<std::uint32_t>(5.0f)};
        b.model = 10;
        b.rotation = {0, 0, 0, length};
        return b;
    };
    // A rotation is accepted when its length is within about 0.01 of 1, so 1.009 and 1.0 pass and
    // 1.011 is left out. The model number 10 appears in hexadecimal in the name "000a-bridge".
    o.bridges = {bridge(1.009f), bridge(1.011f), bridge(1.0f)};
    hood.objects(o, 1);
    const auto stats = hood.build();
    EXPECT_EQ(stats.plantCount, 4u) << "the second objects record replaces the first";
    EXPECT_EQ(stats.plantsPlaced, 2u);
    EXPECT_EQ(stats.decorationCount, 1u);
    EXPECT_EQ(stats.decorationsPlaced, 1u);
    // The effect plant uses the same object as the bench, so what decides here is the list an item
    // stands in and not its object.
    ASSERT_EQ(stats.effectDecorations.size(), 1u) << "only the decoration is an effect carrier";
    EXPECT_EQ(stats.effectDecorations[0].name, "bench");
    EXPECT_FLOAT_EQ(stats.effectDecorations[0].angle, 90);
    EXPECT_EQ(stats.bridgesPlaced, 2u);
    const auto& scene = hood.builder->scene;
    std::vector<const ts2::scene::Instance*> bridges;
    for (const auto& i : scene.instances)
        if (i.name == "000a-bridge") bridges.push_back(&i);
    ASSERT_EQ(bridges.size(), 2u);
    EXPECT_EQ(bridges[0]->mesh, bridges[1]->mesh);
    EXPECT_FLOAT_EQ(bridges[0]->placement.at(2, 3), 5);
    const auto treeInstance =
        std::find_if(scene.instances.begin(), scene.instances.end(), [](const auto& i) { return i.name == "tree"; });
    ASSERT_NE(treeInstance, scene.instances.end());
    ASSERT_TRUE(treeInstance->tint);
    EXPECT_FLOAT_EQ((*treeInstance->tint)[0], 0.5f);
    EXPECT_NEAR(treeInstance->placement.at(1, 0), 1.0f, 1e-6) << "a quarter turn";
    // The plant of object 2 carries a look, so asking for a bench without a tint singles out the
    // decoration.
    const auto benchInstance = std::find_if(scene.instances.begin(), scene.instances.end(),
                                            [](const auto& i) { return i.name == "bench" && !i.tint; });
    EXPECT_NE(benchInstance, scene.instances.end()) << "a decoration without a look keeps no tint";
    const auto log = effectstest::recentLog();
    EXPECT_NE(log.find("neighborhood: a plant or decoration with a broken place is left out"), std::string::npos);
    EXPECT_NE(log.find("neighborhood: a bridge piece with a broken place is left out"), std::string::npos);
}

TEST(NeighborhoodScene, ResamplingTakesTheNearestPixel) {
    ts2::scene::Image p;
    p.width = 2;
    p.height = 1;
    p.pixels = {1, 1, 1, 1, 9, 9, 9, 9};
    const auto r = ts2::scene::resampleNearest(p, 4, 2);
    ASSERT_EQ(r.pixels.size(), 32u);
    // Each source pixel covers two columns and both rows: byte 4 is pixel 1, still from the left
    // one, byte 8 is pixel 2, from the right one, and byte 28 is the last pixel of the second row.
    EXPECT_EQ(r.pixels[4], 1);
    EXPECT_EQ(r.pixels[8], 9);
    EXPECT_EQ(r.pixels[28], 9);
}

} // namespace

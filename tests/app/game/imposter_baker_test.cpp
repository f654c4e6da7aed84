// The imposter baker over small lot packages and a renderer that answers every picture with one
// colour: "Original" quality, the cache, refusals and the water tiles; and, with the sample
// install (ORVANE_SAMPLE_MAKER names its maker), the sample's lots drawn anew at "High".

#include "app/game/imposter_baker.hpp"

#include "../../scene/neighborhood_fixture.hpp"
#include "../../support/render_state_only.hpp"
#include "../../support/sample_install.hpp"
#include "../../support/temp_folder.hpp"
#include "content/lot.hpp"
#include "content/lot_heights.hpp"
#include "content/lot_reader.hpp"
#include "content/neighborhood.hpp"
#include "diagnostics/log.hpp"
#include "formats/lot_description.hpp"
#include "formats/package.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using app::ImposterBaker;

// Stands in for the renderer so the tests can tell work done from work skipped: it counts prepared
// scenes and made textures and records each accepted shot. Pictures are ready at the first read,
// so no test has to wait for drawing.
class PictureRenderer : public ts2::test::StateOnly {
public:
    struct Prepared : PreparedBase {
        void releaseSome(std::size_t) override {}
    };
    struct Set : PicturesBase {
        // Keeps a copy of the shots because readPictures is handed nothing but this object and
        // must size its answers by them.
        std::vector<ts2::render::PictureShot> shots;
    };
    struct Textures : ImposterTexturesBase {};

    // Reported through capabilities(); with it off, a "High" baker queues nothing while an
    // "Original" one still works.
    bool canDraw = true;
    // Makes drawPictures answer null, which happens after the scene has been prepared, so
    // scenesPrepared still rises under refusal.
    bool refuses = false;
    std::atomic<int> scenesPrepared{0};
    std::atomic<int> texturesMade{0};
    // Grows over the renderer's whole life and is never cleared, so when several bakers share one
    // renderer any new drawing shows as a larger size.
    std::vector<ts2::render::PictureShot> requests;

    Capabilities capabilities() const override {
        Capabilities c;
        c.features[6] = canDraw;
        return c;
    }
    std::unique_ptr<PreparedBase> prepareScene(const Scene&) override {
        ++scenesPrepared;
        return std::make_unique<Prepared>();
    }
    std::unique_ptr<PicturesBase> drawPictures(const std::unique_ptr<PreparedBase>&,
                                               const std::vector<ts2::render::PictureShot>& shots) override {
        // Returns before recording, so requests holds accepted shots only.
        if (refuses) return nullptr;
        requests.insert(requests.end(), shots.begin(), shots.end());
        auto set = std::make_unique<Set>();
        set->shots = shots;
        return set;
    }
    ts2::render::PicturesResult readPictures(PicturesBase& base) override {
        ts2::render::PicturesResult result;
        result.ready = true;
        // Answers one picture per shot, in the order of the shots. The reference cast throws
        // std::bad_cast if the baker passes an object that drawPictures did not make.
        for (const auto& shot : dynamic_cast<Set&>(base).shots) {
            ts2::scene::Image image;
            image.width = shot.width;
            image.height = shot.height;
            // Four bytes per pixel, all 200, the fourth byte of each pixel included; an 8 by 4
            // shot gives 128 bytes. Widening the width first keeps the product out of 32-bit
            // arithmetic where std::size_t is larger.
            image.pixels.assign(std::size_t(shot.width) * shot.height * 4, 200);
            result.pictures.push_back(std::move(image));
        }
        return result;
    }
    std::unique_ptr<ImposterTexturesBase> makeImposterTextures(const ts2::render::ImposterPictures&) override {
        ++texturesMade;
        return std::make_unique<Textures>();
    }
};

std::string recentLog() {
    // The buffer starts at its full size so the log can write into it, and is then cut to the
    // count copyRecentLines returns, which keeps unused null characters out of the searched text.
    std::string text(ts2::log::kRecentLinesBufferSize, '\0');
    text.resize(ts2::log::copyRecentLines(text.data(), text.size()));
    return text;
}

// The two lists run in parallel: steps[i] belongs to baked[i].
struct Delivery {
    std::vector<ImposterBaker::Baked> baked;
    std::vector<std::size_t> steps; // the step each record came back in
};

// Steps the baker until it is idle or the limit is reached. Reaching the limit is not reported
// here, so callers check the records or idle() themselves. With the default limit the pauses alone
// add up to at least 4 seconds (20000 times 200 microseconds).
Delivery runUntilIdle(ImposterBaker& baker, int most = 20000) {
    Delivery d;
    for (int i = 0; i < most && !baker.idle(); ++i) {
        // Records handed back by one step all get the same step number.
        for (auto& b : baker.step(3'000'000)) {
            d.baked.push_back(std::move(b));
            d.steps.push_back(std::size_t(i));
        }
        // The pause gives a build in progress time to finish, so the limited steps are not used up
        // in a tight loop.
        if (!baker.idle()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return d;
}

// Lot packages in a folder: lot 1 with an imposter, lot 2 missing, lot 3 without an imposter shape.
struct Lots {
    ts2::test::TempFolder folder;
    // Separate from the package folder, so cache files never lie among the packages.
    ts2::test::TempFolder cache;
    fs::path package(std::uint32_t id) const { return folder.path() / ("N001_Lot" + std::to_string(id) + ".package"); }
    // Nothing is written for lot 2, so package(2) names a file that does not exist.
    Lots() {
        hoodtest::writeImposterLot(package(1), "N001_Lot1", 20, 6);
        ts2::dbpf::PackageImage image;
        hoodtest::putImposter(image, "N001_Lot3!", {hoodtest::square("walls", "ImposterWallMaterial", 10, 3)},
                              {{"walls_0", {1, 2, 3, 255}}}, false);
        hoodtest::writeImage(package(3), image);
    }
    // Keeps the order and the duplicates of the ids: {2, 1, 3, 1} gives four entries, two of them
    // naming the same package.
    std::vector<ImposterBaker::Lot> queue(std::vector<std::uint32_t> ids) const {
        std::vector<ImposterBaker::Lot> lots;
        for (auto id : ids) lots.push_back({hoodtest::lotAt(id, 1, 1, 2, 2, 0, 0), package(id)});
        return lots;
    }
};

TEST(ImposterBaker, OriginalQualityRereadsEachLotsOwnImposterAndSkipsWhatHasNone) {
    Lots lots;
    PictureRenderer renderer;
    renderer.canDraw = false; // "Original" queues whatever the renderer can do
    // The missing lot comes first and the shapeless one between the two good ones, so a lot that
    // gives nothing must not stop those behind it. Lot 1 is queued twice and must be delivered
    // twice.
    ImposterBaker baker("", renderer, lots.cache.path(), lots.queue({2, 1, 3, 1}), 0.25f, false, false);
    EXPECT_FALSE(baker.idle());
    const auto d = runUntilIdle(baker);
    ASSERT_EQ(d.baked.size(), 2u) << "the missing and the shapeless lot give nothing";
    for (const auto& b : d.baked) {
        EXPECT_EQ(b.lotId, 1u);
        EXPECT_FALSE(b.textures);
        EXPECT_EQ(b.terrain.imposterPlacements.size(), 2u);
        // The lot was written with a height of 6 and the baker was given an offset of 0.25, so the
        // first vertex stands at 6.25.
        EXPECT_FLOAT_EQ(b.terrain.imposterPlacements[0].vertices[2], 6.25f) << "the height offset";
    }
    // If the first record came in step 4, step 5 is the earliest that can start the next build and
    // step 6 the earliest that can return it, hence a gap of at least 2.
    EXPECT_GE(d.steps[1], d.steps[0] + 2) << "a build never starts in a step that hands one back";
    EXPECT_EQ(renderer.scenesPrepared, 0);
}

TEST(ImposterBaker, HighQualityWithoutPicturesOnTheRendererQueuesNothing) {
    Lots lots;
    PictureRenderer renderer;
    renderer.canDraw = false;
    ImposterBaker baker("", renderer, lots.cache.path(), lots.queue({1}), 0, true, false);
    // Idle before any step: the decision not to queue is already made in the constructor, and
    // stepping such a baker is allowed and returns nothing.
    EXPECT_TRUE(baker.idle());
    EXPECT_TRUE(baker.step(3'000'000).empty());
}

// The smallest page in this format: one 4 by 4 block takes 16 bytes, so a single level of 16 bytes
// is complete.
ts2::scene::Image dxt5Page() {
    ts2::scene::Image page;
    page.width = page.height = 4;
    page.compressedFormat = 8;
    page.compressedLevels = {std::vector<std::uint8_t>(16, 0)};
    return page;
}

TEST(ImposterBaker, ValidCachedPicturesAreDeliveredWithoutDrawingAndEmptyOnesNotAtAll) {
    struct Case {
        const char* name;
        std::vector<std::string> pictures;
        std::size_t meshes; // 0: nothing delivered
    };
    const Case cases[] = {
        {"both pages", {"walls_0", "terrain"}, 2},
        {"the walls' page", {"walls_0"}, 1},
        // The lot still has an imposter, but none of its groups finds its picture: an empty record
        // would take the shown imposter away.
        {"no page of the lot", {"roofs"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lots lots;
        ts2::scene::ImposterPictures pictures;
        for (const auto& name : c.pictures) pictures[name] = dxt5Page();
        // The cache file carries the stamp of the package it was made from. Taking it from the
        // package as it lies on disk is what makes the kept pictures count as valid.
        const auto stamp = ts2::scene::fileStamp(lots.package(1));
        ASSERT_TRUE(stamp);
        ASSERT_TRUE(ts2::scene::writeImposterCache(ts2::scene::imposterCachePath(lots.cache.path(), lots.package(1)),
                                                   *stamp, pictures));
        PictureRenderer renderer;
        ImposterBaker baker("", renderer, lots.cache.path(), lots.queue({1}), 0, true, false);
        const auto d = runUntilIdle(baker);
        EXPECT_EQ(renderer.scenesPrepared, 0) << "no scene is built";
        EXPECT_TRUE(renderer.requests.empty());
        // This case has already passed the two checks above, so a valid cache file without a
        // usable page is neither delivered nor drawn anew.
        if (c.meshes == 0) {
            EXPECT_TRUE(d.baked.empty());
            continue;
        }
        ASSERT_EQ(d.baked.size(), 1u);
        EXPECT_FALSE(d.baked[0].textures) << "cached pictures are uploaded with the terrain";
        // One placement for each group whose page was found: walls and terrain give 2, the walls
        // alone give 1.
        EXPECT_EQ(d.baked[0].terrain.imposterPlacements.size(), c.meshes);
        // The page arrives still compressed, just as it was written to the cache.
        EXPECT_EQ((*d.baked[0].terrain.imposterImages)[0].compressedFormat, 8);
    }
}

// The last part of the neighborhood path names the folder, also with a trailing slash, where
// std::filesystem's filename() would be empty. An empty save path gives an empty result and not a
// relative folder.
TEST(ImposterBaker, TheCacheFolderOfANeighborhood) {
    struct Case {
        const char* save;
        const char* hood;
        bool realisticWater;
        const char* folder;
    };
    const Case cases[] = {
        {"/s", "/s/Neighborhoods/N001", false, "/s/OrvaneCache/Imposters/N001"},
        {"/s", "/s/Neighborhoods/N001", true, "/s/OrvaneCache/Imposters/N001/RealisticWater"},
        {"/s", "/s/Neighborhoods/N002/", false, "/s/OrvaneCache/Imposters/N002"},
        {"", "/s/Neighborhoods/N001", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::imposterCacheFolder(c.save, c.hood, c.realisticWater), fs::path(c.folder)) << c.hood;
}

// The side counts points, not tiles: 3 points on an axis span 2 tiles.
ts2::lotrecords::TileGrid waterGrid(std::uint32_t side, float level) {
    ts2::lotrecords::TileGrid grid;
    grid.width = grid.height = side;
    grid.bytesPerCell = 4;
    grid.cells.resize(std::size_t(side) * side * 4);
    // The cells are raw bytes, so each float is copied in; point i starts at byte 4 * i.
    for (std::size_t i = 0; i < std::size_t(side) * side; ++i) std::memcpy(grid.cells.data() + 4 * i, &level, 4);
    return grid;
}

TEST(ImposterBaker, WaterTilesWhereTheWaterStandsAboveTheGround) {
    struct Case {
        const char* name;
        std::optional<ts2::lotrecords::TileGrid> water;
        int stride;
        std::size_t wetTiles;
    };
    auto oneCorner = waterGrid(3, -1);
    const float up = 0.5f;
    // Point index 2 * 3 + 2 = 8, so the level is written at byte 32; the other eight points stay
    // at -1.
    std::memcpy(oneCorner.cells.data() + 4 * (2 * 3 + 2), &up, 4); // corner (2, 2)
    const Case cases[] = {
        {"no water grid", std::nullopt, 0, 0},
        {"water above flat ground", waterGrid(3, 0.5f), 65, 4},
        {"water below the ground", waterGrid(3, -0.5f), 0, 0},
        {"a grid larger than 65 points", waterGrid(66, 0.5f), 0, 0},
        {"one point on an axis", waterGrid(1, 0.5f), 0, 0},
        {"one corner above", oneCorner, 65, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ts2::content::Lot lot;
        if (c.water) lot.tileGrids[ts2::content::kWaterSurfaceArray] = *c.water;
        // Starting at -1 shows that waterTiles sets the stride even when it returns no tiles.
        int stride = -1;
        const auto tiles = ImposterBaker::waterTiles(lot, stride);
        EXPECT_EQ(stride, c.stride);
        // The result is either a full square of 65 * 65 = 4225 tiles or empty with a stride of 0.
        // Water that is nowhere above the ground gives the empty form too.
        EXPECT_EQ(tiles.size(), std::size_t(c.stride) * std::size_t(c.stride));
        // The lot has no height array and its ground counts as 0. A 3-point grid at 0.5 therefore
        // wets all its 2 * 2 = 4 tiles.
        EXPECT_EQ(std::size_t(std::count(tiles.begin(), tiles.end(), 1)), c.wetTiles);
        if (c.wetTiles == 1) {
            // Tiles are indexed by row * 65 + column. Point (2, 2) is the last corner of the
            // 3-point grid, so the tile between points 1 and 2 on both axes is the only one it
            // touches.
            EXPECT_EQ(tiles[65 + 1], 1) << "the cell (1, 1) touches the corner";
        }
    }
}

using Sample = ts2::test::SampleInstall;
// Null means that no sample maker is named, and the tests skip. A sample that could not be made is
// not null but has made unset, and fails them.
const Sample* sample() { return ts2::test::sampleInstall(); }

// The lots come in the order of the package's entries. That order becomes the baker's queue,
// against which the deliveries are compared.
std::vector<ImposterBaker::Lot> sampleLots(const Sample& s) {
    std::vector<ImposterBaker::Lot> lots;
    ts2::dbpf::Package hood(ts2::content::neighborhoodPackagePath(s.hood()));
    for (const auto& entry : hood.entries)
        if (entry.key.type == 0x0BF999E7) {
            auto d = ts2::lotdesc::readLotDescription(hood.read(entry));
            lots.push_back({d, s.hood() / "Lots" / ("N001_Lot" + std::to_string(d.lotNumber) + ".package")});
        }
    return lots;
}

TEST(ImposterBakerSample, HighDrawsEachLotOnceKeepsItAndASecondBakerDrawsNothing) {
    const Sample* s = sample();
    if (!s) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    ASSERT_TRUE(s->made);
    const auto lots = sampleLots(*s);
    ASSERT_FALSE(lots.empty());
    ts2::test::TempFolder cache;
    // Shared by all three bakers below, so its counts add up from one to the next.
    PictureRenderer renderer;
    {
        ImposterBaker baker(s->install(), renderer, cache.path(), lots, 0.1f, true, false);
        const auto d = runUntilIdle(baker);
        ASSERT_EQ(d.baked.size(), lots.size());
        for (std::size_t i = 0; i < lots.size(); ++i) {
            EXPECT_EQ(d.baked[i].lotId, lots[i].description.lotNumber) << "in the order of the queue";
            EXPECT_TRUE(d.baked[i].textures);
            EXPECT_FALSE(d.baked[i].terrain.imposterPlacements.empty());
        }
        EXPECT_EQ(renderer.scenesPrepared, int(lots.size()));
        EXPECT_EQ(renderer.texturesMade, int(lots.size()));
        // A set, because several shots aim at the same ground and lots may share a height.
        std::set<float> grounds;
        for (const auto& shot : renderer.requests) {
            EXPECT_EQ(shot.width % 4, 0u) << "four times the page rectangle";
            EXPECT_FLOAT_EQ(shot.camera.verticalFov, 0.7f);
            if (shot.camera.target[0] == 32 && shot.camera.target[1] == 32 && shot.camera.orthoLeft == -32) {
                EXPECT_FLOAT_EQ(shot.camera.eye[2], shot.camera.target[2] + 100);
                grounds.insert(shot.camera.target[2]);
            }
        }
        std::set<float> ownGrounds;
        for (const auto& lot : lots) {
            const auto model = ts2::content::readLotGround(lot.package);
            const auto heights = ts2::content::Heights::fromLot(model);
            ASSERT_NE(heights.grid(), nullptr);
            // The middle index of the grid: 65 points give 64 / 2 = 32.
            const float middle = float(heights.grid()->sizeX - 1) / 2;
            ownGrounds.insert(heights.nearest(model.groundLevelIndex(), middle, middle));
        }
        // The heights are compared as exact floats, so the aim must be the very value that
        // nearest() returns.
        EXPECT_EQ(grounds, ownGrounds) << "the shots from above aim at each lot's own ground";
    }
    for (const auto& lot : lots) {
        std::ifstream in(ts2::scene::imposterCachePath(cache.path(), lot.package), std::ios::binary);
        // Zeroed first, so a missing or unreadable file fails the comparison of the name. The
        // header is 8 bytes of name followed by a 4-byte version.
        char head[12] = {};
        in.read(head, 12);
        EXPECT_EQ(std::string(head, 8), "ORVIMPST");
        std::uint32_t version = 0;
        std::memcpy(&version, head + 8, 4);
        EXPECT_EQ(version, 6u);
    }
    const std::size_t drawn = renderer.requests.size();
    ImposterBaker again(s->install(), renderer, cache.path(), lots, 0.1f, true, false);
    const auto d = runUntilIdle(again);
    // Every lot is still delivered, now from the files the first baker wrote.
    EXPECT_EQ(d.baked.size(), lots.size());
    EXPECT_EQ(renderer.requests.size(), drawn) << "the second baker draws nothing";
    EXPECT_EQ(renderer.scenesPrepared, int(lots.size()));

    // A package changed after its pictures were kept is drawn again and its file rewritten.
    const fs::path changed = lots[0].package;
    const auto cacheFile = ts2::scene::imposterCachePath(cache.path(), changed);
    const auto keptAt = fs::last_write_time(cacheFile);
    // Only the write time moves, not the contents, and that alone makes the kept pictures stale. A
    // whole hour makes the change certain on file systems with coarse times.
    fs::last_write_time(changed, fs::last_write_time(changed) + std::chrono::hours(1));
    ImposterBaker third(s->install(), renderer, cache.path(), lots, 0.1f, true, false);
    EXPECT_EQ(runUntilIdle(third).baked.size(), lots.size());
    // One scene more than before: the changed lot is built again while the others still come from
    // the cache.
    EXPECT_EQ(renderer.scenesPrepared, int(lots.size()) + 1);
    EXPECT_GT(renderer.requests.size(), drawn);
    EXPECT_NE(fs::last_write_time(cacheFile), keptAt);
}

TEST(ImposterBakerSample, DestroyingTheBakerWaitsForTheLotBeingBuilt) {
    const Sample* s = sample();
    if (!s) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    ASSERT_TRUE(s->made);
    ts2::test::TempFolder cache;
    PictureRenderer renderer;
    {
        ImposterBaker baker(s->install(), renderer, cache.path(), sampleLots(*s), 0, true, false);
        // The single step starts the first build and returns nothing; leaving the block then
        // destroys the baker in the middle of its work.
        EXPECT_TRUE(baker.step(3'000'000).empty());
        EXPECT_FALSE(baker.idle()) << "the first lot is being built";
    }
    // A count of 0 would mean that the destructor left before the build prepared its scene, and 2
    // that it went on with the queue.
    EXPECT_EQ(renderer.scenesPrepared, 1) << "its build ran to its end";
}

TEST(ImposterBakerSample, ARendererThatRefusesEveryDrawIsGivenUpAfterSixtyRefusals) {
    const Sample* s = sample();
    if (!s) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    ASSERT_TRUE(s->made);
    const auto lots = sampleLots(*s);
    ts2::test::TempFolder cache;
    PictureRenderer renderer;
    renderer.refuses = true;
    ImposterBaker baker(s->install(), renderer, cache.path(), lots, 0, true, false);
    const auto d = runUntilIdle(baker);
    // Tells a baker that gave up from a loop that merely ran out of steps.
    EXPECT_TRUE(baker.idle());
    EXPECT_TRUE(d.baked.empty());
    EXPECT_EQ(renderer.scenesPrepared, 1) << "the rest of the queue is given up";
    EXPECT_NE(recentLog().find("High lot imposters: the renderer can't draw them"), std::string::npos);
}

} // namespace

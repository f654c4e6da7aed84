// The neighborhood's build, camera, plumbobs and panel data: the sample's N001 built as the game's
// neighborhood job builds it (ORVANE_SAMPLE_MAKER names the sample maker; without it the sample's
// tests are skipped), and small installs and neighborhoods for the settings and their faults.

#include "app/camera/input.hpp"
#include "app/game/neighborhood_ui.hpp"
#include "app/game/neighborhood_view.hpp"

#include "../../scene/neighborhood_fixture.hpp"
#include "../../support/effects_builder.hpp"
#include "../../support/sample_install.hpp"
#include "../../support/temp_folder.hpp"
#include "diagnostics/log.hpp"
#include "formats/family.hpp"
#include "formats/neighborhood_id.hpp"
#include "formats/package.hpp"
#include "formats/text_list.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The buffer starts at the log's full capacity and is then cut to the length copyRecentLines
// returns, so no trailing zero bytes stay in the text. The tests below only search it with find,
// because lines logged before the checked call may be in it too.
std::string recentLog() {
    std::string text(ts2::log::kRecentLinesBufferSize, '\0');
    text.resize(ts2::log::copyRecentLines(text.data(), text.size()));
    return text;
}

using Sample = ts2::test::SampleInstall;
// The pointer is null when no sample maker is named. NEED_SAMPLE turns that into a skipped test,
// while a sample whose making failed is a failed test.
const Sample* sample() { return ts2::test::sampleInstall(); }

// This has to be a macro: GTEST_SKIP and ASSERT_TRUE return from the function they stand in, so
// inside a helper function they would leave the test running. It also declares s, which the rest
// of the test body uses, so it goes first in a test and only once.
#define NEED_SAMPLE()                                                                                                  \
    const Sample* s = sample();                                                                                        \
    if (!s) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";                                               \
    ASSERT_TRUE(s->made)

// The builder is constructed on a reference to the assets. Holding both by unique_ptr keeps the
// assets at the same address when a Built is moved, and declaring the assets first makes them
// outlive the builder, since members are destroyed in reverse order.
struct Built {
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<ts2::scene::SceneBuilder> builder;
    std::unique_ptr<ts2::content::Effects> effects;
    app::NeighborhoodLighting lighting;
    ts2::scene::NeighborhoodSceneStats stats;
    ts2::scene::NeighborhoodPlumbobs plumbobs;
};

// Runs the two steps in the order they depend on each other: buildNeighborhood fills the scene,
// the lighting and the stats, and addLotPlumbobs then reads those stats to place the plumbobs. The
// sea style is set on the builder before either runs, so it applies to the whole build.
Built build(const fs::path& install, const fs::path& hood, bool sea = false) {
    Built b;
    b.assets = std::make_unique<ts2::scene::Assets>(install);
    b.builder = std::make_unique<ts2::scene::SceneBuilder>(*b.assets);
    b.builder->poolStyleSea = sea;
    b.effects = std::make_unique<ts2::content::Effects>(install);
    b.stats = app::buildNeighborhood(*b.builder, install, hood, *b.effects, 3, &b.lighting);
    app::addLotPlumbobs(*b.builder, *b.effects, hood, b.stats, b.plumbobs);
    return b;
}

TEST(NeighborhoodBuild, TheSampleNeighborhoodWithItsLightSkyPlumbobAndDecal) {
    NEED_SAMPLE();
    const Built b = build(s->install(), s->hood());
    const auto& stats = b.stats;
    EXPECT_EQ(stats.sizeX, 64u);
    EXPECT_FLOAT_EQ(stats.seaLevel, 290);
    EXPECT_EQ(stats.lotCount, 3u);
    EXPECT_EQ(stats.lotsShown, 3u) << "every lot an imposter";
    EXPECT_EQ(stats.plantsPlaced, 4u);
    EXPECT_EQ(stats.decorationsPlaced, 1u);
    EXPECT_EQ(stats.bridgesPlaced, 1u);
    EXPECT_FLOAT_EQ(stats.imposterZOffset, 0.1f) << "Neighborhood.ini";
    ASSERT_EQ(stats.decalEffects.size(), 1u);
    // The name alone does not prove the placement, so the position is checked as well: the
    // fountain's x of 380 less the spout's 2 along, turned half round, gives 378. Without the turn
    // it would be 382.
    EXPECT_EQ(stats.decalEffects[0].name, "nhood_puddle");
    // The fountain at (380, 330) turned half round: its spout two along lands two back.
    EXPECT_NEAR(stats.decalEffects[0].x, 378, 1e-3);
    const auto& scene = b.builder->scene;
    EXPECT_TRUE(
        std::any_of(scene.instances.begin(), scene.instances.end(), [](const auto& i) { return i.name == "decal"; }));
    // Asserted rather than expected, because the sky faces are read through this optional terrain
    // just below.
    ASSERT_TRUE(scene.terrain);
    ASSERT_EQ(scene.terrain->skyFaces.size(), 6u);
    EXPECT_NEAR(scene.terrain->skyFaces[0].pixels[2], 245, 3) << "the day sky the day and night effect names";
    EXPECT_TRUE(b.lighting.night) << "the install has a night state";
    EXPECT_FALSE(b.lighting.showsAtNight);
    EXPECT_FLOAT_EQ(b.lighting.nightBrightness(), 1.0f) << "by day";
    // The build is const, so a copy gets the night flag. The same lighting then gives two answers:
    // 1 by day although a night state is loaded, and something between 0.05 and 0.6 once the flag
    // is set. The bounds leave room for the exact colors of the sample's night state.
    auto night = b.lighting;
    night.showsAtNight = true;
    EXPECT_LT(night.nightBrightness(), 0.6f);
    EXPECT_GT(night.nightBrightness(), 0.05f);
    // Lot 1's household is at home: one plumbob over lot 1, none over the empty lots.
    ASSERT_EQ(b.plumbobs.shown.size(), 1u);
    const auto& lot1 = stats.lots.at(0);
    EXPECT_EQ(lot1.lotId, 1u);
    EXPECT_FLOAT_EQ(b.plumbobs.shown[0].x, lot1.plumbobPlace[0]);
    EXPECT_FLOAT_EQ(b.plumbobs.shown[0].z, lot1.plumbobPlace[2] + 4 + 0) << "the meta-particle's height";
}

// The sample's lots keep their own ground at 0, lifted by their elevations to the street's at 300:
// the pointer finds each at the neighborhood's ground, 300, and at its elevation without a terrain.
TEST(NeighborhoodBuild, LotRectanglesLieAtTheGroundUnderTheLots) {
    NEED_SAMPLE();
    const Built b = build(s->install(), s->hood());
    ASSERT_TRUE(b.builder->scene.terrain);
    // The rectangles come back in the order of the stats' lots, which the loop below relies on
    // when it compares the two by index. The terrain is passed as a pointer because it may be
    // absent, and the null case follows below.
    const auto rects = app::lotRects(b.stats.lots, &*b.builder->scene.terrain);
    ASSERT_EQ(rects.size(), b.stats.lots.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_EQ(rects[i].id, b.stats.lots[i].lotId);
        EXPECT_FLOAT_EQ(rects[i].x0, b.stats.lots[i].bounds[0]);
        EXPECT_FLOAT_EQ(rects[i].y1, b.stats.lots[i].bounds[3]);
        EXPECT_FLOAT_EQ(rects[i].z, 300) << "lot " << rects[i].id;
    }
    const auto bare = app::lotRects(b.stats.lots, nullptr);
    ASSERT_EQ(bare.size(), 3u);
    for (std::size_t i = 0; i < bare.size(); ++i)
        EXPECT_FLOAT_EQ(bare[i].z, rects[i].z) << "lot " << bare[i].id << " without a terrain: at its elevation";
    // The saved view looks at lot 1's middle: the middle of a window picks lot 1.
    app::Orbit orbit;
    app::neighborhoodCamera(orbit, s->install(), b.stats);
    // The point (640, 400) is the exact middle of the 1280 x 800 window, so the ray runs along the
    // view's axis to its target. This ties the camera and the rectangles together: if either used
    // another height or axis order, the pick would miss lot 1.
    EXPECT_EQ(app::lotUnderPointer(orbit.view(), 1280, 800, 640, 400, rects), 1u);
}

TEST(NeighborhoodBuild, TheCameraStartsAtTheSavedViewHeldByTheMargins) {
    NEED_SAMPLE();
    const Built b = build(s->install(), s->hood());
    app::Orbit orbit;
    app::neighborhoodCamera(orbit, s->install(), b.stats);
    EXPECT_FLOAT_EQ(orbit.target[0], 310);
    EXPECT_FLOAT_EQ(orbit.target[2], 300);
    EXPECT_FLOAT_EQ(orbit.yaw, 0.6f);
    EXPECT_FLOAT_EQ(orbit.distance, 450);
    EXPECT_FLOAT_EQ(orbit.minDistance, 300);
    EXPECT_FLOAT_EQ(orbit.maxDistance, 900);
    ASSERT_TRUE(orbit.constraint);
    // A point outside the margins on both ground axes, with a height that has to pass through
    // unchanged. The neighborhood is 64 cells of 10 units, 640 in all, so x = -100 is raised to
    // 0.05 * 640 = 32 and y = 1000 is lowered to 640 - 32 = 608.
    std::array<float, 3> far{-100, 1000, 5};
    orbit.constraint(far);
    EXPECT_FLOAT_EQ(far[0], 32) << "0.05 of the 640 units";
    EXPECT_FLOAT_EQ(far[1], 608);
    EXPECT_FLOAT_EQ(far[2], 5);
    // Without a saved view: the middle of the neighborhood at the default zoom row.
    auto unsaved = b.stats;
    // Only the saved view is dropped and the other stats stay, so the differences below come from
    // the fallback alone: the middle is 640 / 2 = 320, the height is the sea level of 290, and the
    // distance is taken from the camera file's zoom table.
    unsaved.savedCamera.reset();
    app::Orbit middle;
    app::neighborhoodCamera(middle, s->install(), unsaved);
    EXPECT_FLOAT_EQ(middle.target[0], 320);
    EXPECT_FLOAT_EQ(middle.target[2], 290);
    EXPECT_FLOAT_EQ(middle.distance, 600);
}

TEST(NeighborhoodBuild, APanelDataOfCardsBinAndCatalog) {
    NEED_SAMPLE();
    const auto data = app::NeighborhoodUi::readData(s->hood(), s->save());
    // Asserted because the element is indexed on the next line. The bin's family and the lived-in
    // lot are different households, which is why one picture and one lived-in lot are expected
    // side by side.
    ASSERT_EQ(data.familyPictures.size(), 1u) << "the family waiting in the bin";
    EXPECT_EQ(data.familyPictures[0].width, 64) << "its picture from the Sims' pictures";
    ASSERT_EQ(data.catalogPictures.size(), 1u);
    EXPECT_EQ(data.catalogPictures[0].width, 16);
    EXPECT_EQ(data.livedInLots, (std::vector<std::uint32_t>{1}));
    ASSERT_EQ(data.cards.size(), 3u);
    const auto& home = data.cards.at(1);
    EXPECT_EQ(home.kind, app::NeighborhoodUi::CardKind::Household);
    EXPECT_FALSE(home.vacant);
    EXPECT_EQ(home.familyName, "Sample");
    EXPECT_EQ(home.lotName, "12 Sample Street");
    // The money is optional, and the check has to come before the value is dereferenced. The bound
    // of 20000 is only a lower one, since the sum also holds the lot's value.
    ASSERT_TRUE(home.money);
    EXPECT_GT(*home.money, 20000) << "the funds and the lot's value";
    EXPECT_EQ(home.picture.width, 16);
    const auto& forSale = data.cards.at(2);
    EXPECT_TRUE(forSale.vacant);
    EXPECT_EQ(forSale.lotName, "14 Sample Street");
    EXPECT_EQ(data.cards.at(3).kind, app::NeighborhoodUi::CardKind::Lot);
    EXPECT_FALSE(data.cards.at(3).description.empty());
}

// Works on copies of the install and the neighborhood, because the sample is shared with the other
// tests and both the lighting file and the package are rewritten here.
TEST(NeighborhoodBuild, AnIdentityAtNightWithoutANightStateShowsByDay) {
    NEED_SAMPLE();
    ts2::test::TempFolder copy;
    fs::copy(s->install(), copy.path() / "install", fs::copy_options::recursive);
    fs::copy(s->hood(), copy.path() / "N001", fs::copy_options::recursive);
    // The lighting without its night state, the identity at night.
    const fs::path lightingFile = copy.path() / "install" / "The Sims 2" / "TSData" / "Res" / "Lights" / "Lighting.txt";
    std::ifstream in(lightingFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Closed before the same path is opened for writing further down. The whole text is already in
    // memory by then.
    in.close();
    const auto at = text.find("lightingState neighborhoodnight");
    ASSERT_NE(at, std::string::npos);
    // Renaming the state, rather than deleting it, keeps the file's syntax intact, so the build
    // meets a readable lighting file that merely lacks the name it looks for. The assert above
    // keeps a changed sample from passing unnoticed, as replace would throw on npos.
    text.replace(at, std::string("lightingState neighborhoodnight").size(), "lightingState someothernight");
    std::ofstream(lightingFile) << text;
    const fs::path package = copy.path() / "N001" / "N001_Neighborhood.package";
    std::ifstream pin(package, std::ios::binary);
    const std::vector<char> chars((std::istreambuf_iterator<char>(pin)), std::istreambuf_iterator<char>());
    pin.close();
    // Both objects are made from the same bytes in memory: the package is read to find and decode
    // the identity, and the image is changed and written back. The file itself can therefore be
    // overwritten afterwards.
    ts2::dbpf::PackageImage image(std::as_bytes(std::span(chars.data(), chars.size())));
    ts2::dbpf::Package original(std::as_bytes(std::span(chars.data(), chars.size())));
    for (const auto& e : original.entries)
        if (e.key.type == ts2::nhoodid::kType) {
            // The identity is decoded, changed in one field and written out again by hand. The
            // order of the appends below has to match what readNeighborhoodId expects, with each
            // text preceded by its length in bytes. A word left out or swapped would shift the
            // fields after it.
            auto id = ts2::nhoodid::readNeighborhoodId(original.read(e));
            id.night = 1;
            std::vector<std::byte> out;
            ts2::appendU32(out, 10);
            ts2::appendU32(out, static_cast<std::uint32_t>(id.name.size()));
            ts2::appendBytes(out, id.name);
            for (std::uint32_t w : {id.id, id.kind}) ts2::appendU32(out, w);
            ts2::appendU32(out, static_cast<std::uint32_t>(id.secondText.size()));
            ts2::appendBytes(out, id.secondText);
            for (std::uint32_t w : {id.night, id.addedInVersion7, id.kindCode, id.addedInVersion9})
                ts2::appendU32(out, w);
            for (auto season : id.quadrantSeasons) ts2::appendU8(out, static_cast<std::uint8_t>(season));
            image.setResource(e.key, out);
        }
    ts2::test::writeFile(package, image.toBytes());
    // Checks the rewritten record before anything is built from it. If the identity did not read
    // back as night, the expectations below would say nothing about the fallback.
    ASSERT_TRUE(app::neighborhoodShowsAtNight(copy.path() / "N001"));
    const Built b = build(copy.path() / "install", copy.path() / "N001");
    // The two flags are independent: the identity still asks for night, but no night state was
    // found. The log line is what tells a maintainer why such a neighborhood appears in daylight.
    EXPECT_FALSE(b.lighting.night);
    EXPECT_TRUE(b.lighting.showsAtNight);
    EXPECT_NE(recentLog().find("neighborhood: the lighting has no usable neighborhoodnight state, it shows by day"),
              std::string::npos);
}

// A bare install: a base game product with the files a case writes.
struct BareInstall {
    // Declared before the constructor's work needs it: data() builds its path from this folder,
    // and the constructor writes below that path. The folder lives as long as the install object,
    // so the products read from it are valid only within one case.
    ts2::test::TempFolder folder;
    fs::path data() const { return folder.path() / "The Sims 2" / "TSData"; }
    BareInstall() { hoodtest::writeImage(data() / "Res" / "Objects" / "objects.package", ts2::dbpf::PackageImage{}); }
    // The parent folders are created first because an ofstream does not create them and would fail
    // silently, leaving the test with a missing file instead of the one it wrote. A second write
    // to the same path replaces the text.
    void write(const std::string& relative, const std::string& text) const {
        fs::create_directories((data() / relative).parent_path());
        std::ofstream(data() / relative) << text;
    }
};

TEST(NeighborhoodBuild, TheLotSkirtSizeOfTheGlobalProperties) {
    struct Case {
        const char* value;
        // A value of 0 is raised to 1, other values pass through, and a property that is missing
        // from an existing file gives the same 9 as a missing file. The null value stands for the
        // missing property.
        std::uint32_t size;
    } const cases[] = {{"0", 1}, {"1", 1}, {"5", 5}, {nullptr, 9}};
    for (const auto& c : cases) {
        BareInstall install;
        std::string props = "<?xml version=\"1.0\"?>\n<cGZPropertySetString>\n";
        if (c.value)
            props += std::string("  <AnyUint32 key=\"lotSkirtSizeIncrease\" type=\"0xeb61e4f7\">") + c.value +
                     "</AnyUint32>\n";
        props += "</cGZPropertySetString>\n";
        install.write("Res/Config/globalProps.xml", props);
        EXPECT_EQ(app::lotSkirtSize(install.folder.path()), c.size) << (c.value ? c.value : "missing");
    }
    BareInstall none;
    EXPECT_EQ(app::lotSkirtSize(none.folder.path()), 9u) << "no file";
}

TEST(NeighborhoodBuild, TheImposterLiftOfNeighborhoodIni) {
    struct Case {
        const char* text;
        float offset;
        // The last of two equal keys wins, so 0.5 then 0.75 gives 0.75. A space before the equals
        // sign makes it another key, and the offset stays 0. A carriage return after the number
        // does no harm. An empty value and one too large for a float are errors, not zeros.
        const char* error;
    } const cases[] = {{"ImposterZOffset=0.25\r\n", 0.25f, nullptr},
                       {"ImposterZOffset=0.5\nImposterZOffset=0.75\n", 0.75f, nullptr},
                       {"ImposterZOffset =0.5\n", 0.0f, nullptr},
                       {"ImposterZOffset=\n", 0, "invalid stof argument"},
                       {"ImposterZOffset=1e99\n", 0, "stof argument out of range"}};
    for (const auto& c : cases) {
        BareInstall install;
        install.write("Sys/Neighborhood.ini", c.text);
        const auto products = ts2::content::installProducts(install.folder.path());
        if (c.error) {
            // The catch takes std::runtime_error only. The standard exceptions for a bad or too
            // large number derive from std::logic_error, so they would escape it: the function has
            // to report these faults as runtime errors with exactly these texts. Reaching
            // ADD_FAILURE means nothing was thrown.
            try {
                app::neighborhoodImposterZOffset(products);
                ADD_FAILURE() << c.text;
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            EXPECT_FLOAT_EQ(app::neighborhoodImposterZOffset(products), c.offset) << c.text;
        }
    }
}

// The build is tried in two stages on the same builder. With nothing written, the missing terrain
// file stops it. Once that file exists, even with an empty section, the build gets as far as the
// light map. The order of the two checks is thus part of what is tested.
TEST(NeighborhoodBuild, WithoutTerrainTunablesOrLightMapTheBuildFails) {
    BareInstall install;
    ts2::content::Effects effects(install.folder.path());
    ts2::scene::Assets assets(install.folder.path());
    ts2::scene::SceneBuilder builder(assets);
    try {
        app::buildNeighborhood(builder, install.folder.path(), install.folder.path(), effects, 1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "NeighborhoodTerrain.ini was not found");
    }
    install.write("Sys/NeighborhoodTerrain.ini", "[PaintInfos]\n");
    try {
        app::buildNeighborhood(builder, install.folder.path(), install.folder.path(), effects, 1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the neighborhood light map image was not found");
    }
}

TEST(NeighborhoodBuild, TheCamerasZoomRowIsHeldToTheTable) {
    struct Case {
        int row;
        float distance;
    } const cases[] = {{-1, 900}, {1, 600}, {3, 300}, {9, 300}};
    // The row is a zero-based index into the three distances and is held to 0 and 2: -1 gives the
    // first, 900, row 1 gives 600, and 3 and 9 both give the last, 300.
    for (const auto& c : cases) {
        BareInstall install;
        install.write("Res/UserData/Cameras/cameras.txt",
                      "camera Neighborhood free\nzoom " + std::to_string(c.row) + " (900 600 300)\n");
        app::Orbit orbit;
        ts2::scene::NeighborhoodSceneStats stats;
        stats.sizeX = 10;
        stats.sizeY = 20;
        stats.seaLevel = 7;
        app::neighborhoodCamera(orbit, install.folder.path(), stats);
        EXPECT_FLOAT_EQ(orbit.distance, c.distance) << c.row;
        // Half of 20 cells of 10 units, so the middle is taken on each axis separately and sizeY
        // is not mistaken for sizeX. With no saved view the target's height is the sea level, 7.
        EXPECT_FLOAT_EQ(orbit.target[1], 100);
        EXPECT_FLOAT_EQ(orbit.target[2], 7);
        EXPECT_FALSE(orbit.constraint) << "no margins";
    }
    BareInstall pinned;
    pinned.write("Res/UserData/Cameras/cameras.txt",
                 "camera Neighborhood free\nzoom 0 (900 600)\nconstrain 0.5 0.1 0.5 0.2\n");
    app::Orbit orbit;
    ts2::scene::NeighborhoodSceneStats stats;
    stats.sizeX = stats.sizeY = 10;
    // A saved view outside the neighborhood, which is 100 units a side. The side margins of 0.5
    // and 0.5 meet at 50, leaving a single allowed x, so 600 becomes 50. Along y the margins of
    // 0.1 and 0.2 allow 10 to 80, so the target ends at 80. The limits thus apply to the saved
    // view at once, not only to later movement.
    stats.savedCamera = std::array<float, 5>{600, 0, 90, 99, 0};
    app::neighborhoodCamera(orbit, pinned.folder.path(), stats);
    EXPECT_FLOAT_EQ(orbit.target[0], 50) << "pinned to the middle";
    EXPECT_FLOAT_EQ(orbit.target[1], 80) << "held to 1 - 0.2";
}

// A neighborhood package of families and lots for the panel data and the plumbob questions.
struct Hood {
    // The records are collected in an image in memory, and the functions under test read the file
    // in this folder. A case therefore adds its families and lots first and calls write() before
    // it asks anything.
    ts2::test::TempFolder folder;
    ts2::dbpf::PackageImage package;
    fs::path path() const { return folder.path() / "N001"; }
    // The instance is the family's number, home the lot it belongs to and on the lot it is on now.
    // The cases use a home of 0 for a family in the bin and an empty member list for a household
    // that should not count.
    void family(std::uint32_t instance, std::uint32_t home, std::uint32_t on, std::vector<std::uint32_t> members) {
        ts2::fami::Family f;
        f.homeLot = home;
        f.currentLot = on;
        f.members = std::move(members);
        package.put({ts2::fami::kType, 0xFFFFFFFF, instance, 0}, ts2::fami::writeFamily(f));
    }
    void lot(const ts2::lotdesc::ExactLotDescription& d) {
        package.put({ts2::lotdesc::kType, 0xFFFFFFFF, d.lotNumber, 0}, ts2::lotdesc::writeLotDescription(d));
    }
    void write() const { hoodtest::writeImage(path() / "N001_Neighborhood.package", package); }
};

TEST(NeighborhoodBuild, LivedInLotsAndWhereabouts) {
    Hood hood;
    hood.family(1, 4, 4, {1});
    hood.family(2, 5, 4, {2});
    hood.family(3, 6, 6, {});
    hood.family(0x7FE0, 7, 7, {3});
    hood.family(4, 4, 9, {5}); // a second family on lot 4: the first read counts
    hood.write();
    // The list follows the order of the families and keeps duplicates: families 1, 2 and 4 give 4,
    // 5 and 4. Family 3 is left out for having no members, and 0x7FE0 for its instance, although
    // its members and home look ordinary.
    EXPECT_EQ(app::livedInLots(hood.path()), (std::vector<std::uint32_t>{4, 5, 4}));
    const auto where = app::familyWhereabouts(hood.path());
    // Families 1 and 4 both have lot 4 as their home, one on lot 4 and one on lot 9. The answer 4
    // shows that a later family does not overwrite the first.
    EXPECT_EQ(where.at(4), 4);
    EXPECT_EQ(where.at(5), 4);
    EXPECT_EQ(where.at(7), 7) << "every instance counts for the whereabouts";
}

TEST(NeighborhoodBuild, CardsOfHouseholdsVacantLotsAndApartments) {
    Hood hood;
    hood.lot(hoodtest::lotRecord(1, 0, 0, 2, 2));
    hood.lot(hoodtest::lotRecord(2, 3, 0, 2, 2));
    auto base = hoodtest::lotRecord(3, 6, 0, 2, 2);
    base.body.lotType = 8;
    // The entries name the lots of the units, 11 and 12. They have no descriptions of their own,
    // so they get no cards and appear only as units of lot 3's card.
    base.entries = {{11, 0, 0, 0}, {12, 0, 0, 0}};
    // Six units and the prices in falling order are chosen on purpose: the card limits the count
    // to 4 and sorts the prices into 100 to 250.
    hoodtest::setApartment(base, 6, 250, 100);
    hood.lot(base);
    hood.family(1, 2, 2, {1});
    hood.family(2, 2, 2, {2});  // the later family on lot 2 shows
    hood.family(5, 12, 4, {3}); // away
    hood.family(6, 0, 0, {4});  // in the bin
    hood.family(7, 9, 9, {});   // no members: nowhere
    // The text list is tied to its family by the instance, here 2. Its first entry becomes the
    // family's name and its second the description, so family 2 being the one shown on lot 2 can
    // be told from its texts.
    hood.package.put({0x53545223, 0xFFFFFFFF, 2, 0}, ts2::str::writeTextList([] {
                         ts2::str::TextList l;
                         l.format = ts2::str::kFormatLanguages;
                         l.entries = {{1, "Greens", ""}, {1, "A family.", ""}};
                         return l;
                     }()));
    hood.write();
    const auto cards = app::readLotCards(hood.path());
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_TRUE(cards.at(1).vacant);
    EXPECT_FALSE(cards.at(1).money) << "no lot package: no value";
    EXPECT_EQ(cards.at(2).familyName, "Greens");
    EXPECT_EQ(cards.at(2).description, "A family.");
    const auto& apartment = cards.at(3);
    EXPECT_FALSE(apartment.vacant);
    EXPECT_FALSE(apartment.apartmentBase && apartment.vacant);
    ASSERT_EQ(apartment.units.size(), 2u);
    // The units keep the order of the lot's entries. Nobody lives on lot 11, so the first is empty
    // but still holds its place. The second is family 5, whose home is lot 12 while it is on lot
    // 4, and so it is listed but not at home.
    EXPECT_FALSE(apartment.units[0]);
    ASSERT_TRUE(apartment.units[1]);
    EXPECT_FALSE(apartment.units[1]->atHome);
    EXPECT_EQ(apartment.units[1]->lotId, 12u);
    EXPECT_EQ(apartment.unitCount, 4) << "at most four";
    EXPECT_EQ(apartment.priceFrom, 100u);
    EXPECT_EQ(apartment.priceTo, 250u);
    EXPECT_EQ(app::readFamilyBinPictures(hood.path()).size(), 1u) << "only the family without a home";
}

TEST(NeighborhoodBuild, OneUnreadableRecordCostsOnlyItself) {
    Hood hood;
    hood.lot(hoodtest::lotRecord(1, 0, 0, 2, 2));
    hood.lot(hoodtest::lotRecord(2, 3, 0, 2, 2));
    // The three damaged records are too short to be read: a lot, a family and a text list. They
    // carry numbers the good records do not use, so a card lost from lot 1 or 2 would mean that
    // the fault had spread.
    hood.package.put({ts2::lotdesc::kType, 0xFFFFFFFF, 3, 0}, std::vector<std::byte>(3, std::byte{1}));
    hood.package.put({ts2::fami::kType, 0xFFFFFFFF, 4, 0}, std::vector<std::byte>(2, std::byte{1}));
    hood.package.put({0x53545223, 0xFFFFFFFF, 4, 0}, std::vector<std::byte>(2, std::byte{1}));
    hood.family(1, 2, 2, {1});
    hood.write();
    const auto cards = app::readLotCards(hood.path());
    EXPECT_EQ(cards.size(), 2u) << "the good descriptions keep their cards";
    EXPECT_EQ(cards.at(2).kind, app::NeighborhoodUi::CardKind::Household);
    EXPECT_NE(recentLog().find("neighborhood: a lot description that can't be read is left out: "), std::string::npos);
}

TEST(NeighborhoodBuild, ADamagedFamilyPicturePackageCostsOnlyThePictures) {
    Hood hood;
    hood.lot(hoodtest::lotRecord(1, 0, 0, 2, 2));
    hood.family(1, 1, 1, {1});
    hood.family(2, 0, 0, {2});
    hood.write();
    fs::create_directories(hood.path() / "Thumbnails");
    ts2::test::writeFile(hood.path() / "Thumbnails" / "N001_FamilyThumbnails.package",
                         std::vector<std::byte>(40, std::byte{7}));
    // Declared outside the assertion because ASSERT_NO_THROW runs its statement in a block of its
    // own, and the checks below need the result.
    app::NeighborhoodUi::Data data;
    ASSERT_NO_THROW(data = app::NeighborhoodUi::readData(hood.path(), hood.folder.path()));
    ASSERT_EQ(data.familyPictures.size(), 1u);
    // The family in the bin keeps its entry with an empty picture, so the list still has one
    // element per waiting family. The cards are read from the other package and are not affected.
    EXPECT_EQ(data.familyPictures[0].width, 0);
    EXPECT_EQ(data.cards.size(), 1u);
    EXPECT_NE(recentLog().find("neighborhood: the family pictures can't be read: "), std::string::npos);
}

TEST(NeighborhoodBuild, PicturesLargerThanAPortraitAreNotDecoded) {
    Hood hood;
    hood.family(2, 0, 0, {2});
    hood.write();
    // A bitmap 2000 pixels wide: 54 bytes of headers and rows of one pixel of height.
    std::vector<std::byte> bmp;
    const auto u16 = [&](std::uint16_t v) { ts2::appendU16(bmp, v); };
    const auto u32 = [&](std::uint32_t v) { ts2::appendU32(bmp, v); };
    // The 14-byte file header: the signature, the size of the whole file, a reserved word and the
    // offset of the pixels, 14 + 40 = 54. The info header's 40 bytes follow. The fields must be
    // appended in this order, as the format has no tags.
    u16(0x4D42);
    u32(54 + 2000 * 4);
    u32(0);
    u32(54);
    u32(40);
    u32(2000);
    u32(1);
    u16(1);
    u16(32);
    u32(0);
    u32(2000 * 4);
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    // Fills in the one row of 2000 * 4 = 8000 bytes, which needs no padding at 32 bits a pixel.
    // The file is complete this way, so its width is the only reason left to refuse it.
    bmp.resize(54 + 2000 * 4, std::byte{200});
    ts2::dbpf::PackageImage pictures;
    pictures.put({0x8C3CE95A, 0xFFFFFFFF, 2, 0}, bmp);
    hoodtest::writeImage(hood.path() / "Thumbnails" / "N001_FamilyThumbnails.package", pictures);
    const auto bin = app::readFamilyBinPictures(hood.path());
    ASSERT_EQ(bin.size(), 1u);
    EXPECT_EQ(bin[0].width, 0) << "the portrait limit of 1024";
}

TEST(NeighborhoodBuild, TheLotCatalogsPicturesByName) {
    ts2::test::TempFolder save;
    const fs::path catalog = save.path() / "LotCatalog";
    fs::create_directories(catalog);
    ts2::dbpf::PackageImage lot;
    lot.put({0x856DDBAC, 0xFFFFFFFF, 0x35CA0002, 0}, std::vector<std::byte>(4, std::byte{0}));
    // The same package is written under three names, so only the name can decide: cx_1 is taken,
    // cx_Character_2 is refused despite its prefix, and lot.package lacks the prefix. The text
    // file added next has the prefix but the wrong extension.
    for (const char* name : {"cx_1.package", "cx_Character_2.package", "lot.package"})
        hoodtest::writeImage(catalog / name, lot);
    std::ofstream(catalog / "cx_3.txt") << "";
    const auto pictures = app::readLotCatalogPictures(save.path());
    EXPECT_EQ(pictures.size(), 1u) << "only cx_1";
    EXPECT_EQ(pictures[0].width, 0) << "a picture that does not decode";
    // This save has no LotCatalog folder at all, which gives an empty list and not an exception.
    ts2::test::TempFolder empty;
    EXPECT_TRUE(app::readLotCatalogPictures(empty.path()).empty());
}

TEST(NeighborhoodBuild, TheSkyTextureNameFollowsTheConditions) {
    using Builder = ts2::test::EffectsBuilder;
    Builder f;
    f.kind11 = {5, 4};
    f.kind11Texts = {"sky-night", "not a sky"};
    auto night = Builder::part(11, 0);
    // The part is shown when the conditions under the mask equal the value, here when bit 0 is
    // clear. By day the conditions are 0x2801, whose bit 0 is set, so the part is left out and no
    // name is found. At night it matches.
    night.values.conditionMask = 1;
    night.values.conditionValue = 0;
    auto other = Builder::part(11, 1);
    // An effect that contains itself would recurse without end. The last argument of
    // skyCubeTextureName is the depth to start from, and the search gives up with an empty name.
    f.effect("self").parts = {Builder::part(0, 0, "self")};
    f.effect("sky").parts = {Builder::part(0, 0, "inner")};
    // The part that is not a sky comes first, so taking the first part of kind 11 would return the
    // wrong text. The sky effect reaches both only through the inner effect, which also tests the
    // descent.
    f.effect("inner").parts = {other, night};
    const auto file = f.file();
    EXPECT_EQ(app::skyCubeTextureName(file, "sky", app::neighborhoodEffectConditions(true), 0), "sky-night");
    EXPECT_EQ(app::skyCubeTextureName(file, "sky", app::neighborhoodEffectConditions(false), 0), "");
    EXPECT_EQ(app::skyCubeTextureName(file, "self", 0, 0), "") << "stops below depth 8";
    EXPECT_EQ(app::neighborhoodEffectConditions(false), 0x2801u);
}

} // namespace

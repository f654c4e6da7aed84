// The pictures the game asks the lot interface for, over a real lot life: masked portraits, a
// dialog's subject, large object and memory pictures and want balloons, each over a good, a
// missing and a damaged picture; the object pictures only the game can draw, asked of it once and
// handed out in order; and the ratings lines of a buy catalog entry.

#include "lot_life_services_fixture.hpp"

#include "app/lot/lot_ui.hpp"
#include "content/object_thumbnails.hpp"
#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "content/wants.hpp"
#include "diagnostics/log.hpp"
#include "formats/jpeg.hpp"
#include "formats/package_append.hpp"
#include "formats/package_writer.hpp"
#include "formats/text_list.hpp"
#include "sim/lot_simulation.hpp"
#include "support/temp_folder.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include "../../sim/sim_test_support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace app::test;
using ts2::tga::Pixels;
using Resource = std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>>;

constexpr std::int16_t kNeighbor = 7;
constexpr std::int16_t kStranger = 0x1234;
constexpr std::uint32_t kPictureType = 0x856DDBAC;
constexpr std::uint32_t kPlainGroup = 0x7F000300; // no pictures, one model name
constexpr std::uint32_t kBrokenGroup = 0x7F000400;
constexpr std::uint32_t kStoredGroup = 0x7F000500; // no pictures, its model's picture kept
constexpr std::uint32_t kPlainGuid = 0x0C0D0001;
constexpr std::uint32_t kStoredGuid = 0x0C0D0002; // its picture is in the object thumbnails
constexpr std::uint32_t kBrokenGuid = 0x0C0D0003;
// Shares its group with the broken object, so the one damaged picture serves both the object and
// the memory cases.
constexpr std::uint32_t kBrokenMemoryGuid = 0x0C0D0004;
// Instances under app::kPanelPictures, where the interface looks up its own pictures. These are
// not object pictures, though the resource type is the same.
constexpr std::uint32_t kMask = 0x4BBD01B6, kIcon = 0x100, kBadge = 0x101, kBrokenIcon = 0x102;

// An uncompressed 32-bit TGA picture, rows from the top; `alpha` gives each pixel's alpha.
template <class Alpha>
std::vector<std::byte> tga(std::uint16_t width, std::uint16_t height, std::uint8_t red, Alpha alpha) {
    // The TGA header is 18 bytes; the fields not set below stay 0, which means no id text and no
    // colour map.
    std::vector<std::byte> out(18, std::byte{0});
    out[2] = std::byte{2};
    // Width and height are stored with the low byte first.
    out[12] = std::byte(width & 0xFF);
    out[13] = std::byte(width >> 8);
    out[14] = std::byte(height & 0xFF);
    out[15] = std::byte(height >> 8);
    out[16] = std::byte{32};
    // 0x20 puts the first row at the top and the 8 in the low bits gives the number of alpha bits.
    // Without 0x20 the rows would be read from the bottom up.
    out[17] = std::byte{0x28};
    // TGA keeps a pixel as blue, green, red, alpha, so red is the third byte here but the first in
    // the decoded Pixels.
    for (std::uint16_t y = 0; y < height; ++y)
        for (std::uint16_t x = 0; x < width; ++x)
            for (const std::uint8_t b : {std::uint8_t{0}, std::uint8_t{0}, red, alpha(x, y)})
                out.push_back(std::byte{b});
    return out;
}
std::vector<std::byte> tga(std::uint16_t width, std::uint16_t height, std::uint8_t red) {
    return tga(width, height, red, [](int, int) { return std::uint8_t{255}; });
}
// Seven bytes are fewer than a TGA header needs, so reading them as a picture has to fail. It must
// stay above kInterface, which copies it: namespace-scope objects of one file are initialised from
// top to bottom.
const std::vector<std::byte> kDamaged(7, std::byte{1});

// Red tells the pictures apart: the tests read channel 0 and compare it with the value given here.
Pixels solid(int width, int height, std::uint8_t red) {
    Pixels p = ts2::tga::blankPicture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i] = red, p.rgba[i + 3] = 255;
    return p;
}

// Allocates the largest possible size, lets the log fill it, then cuts the string to the number of
// characters copied, so no trailing zeros remain.
std::string recentLog() {
    std::string recent(ts2::log::kRecentLinesBufferSize, '\0');
    recent.resize(ts2::log::copyRecentLines(recent.data(), recent.size()));
    return recent;
}

// The services objects' group gets picture 1 (the mug's and the memory's own); a group without
// pictures holds two objects and their model name, another a damaged picture 1.
void addPictures(const std::filesystem::path& objects) {
    using namespace ts2::test;
    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    resources.emplace_back(k(kPictureType, kServicesGroup, 1), tga(64, 32, 200));
    resources.emplace_back(k(kPictureType, kBrokenGroup, 1), kDamaged);
    // Adds the two resources that make up an object here, a definition and a function table with
    // 51 default entries. The kind goes into word 9 of the definition: 4 for the plain objects, 15
    // for the memory.
    const auto object = [&](std::uint32_t group, std::uint32_t instance, std::uint32_t guid, std::uint16_t kind) {
        auto words = definitionWords(guid, false);
        words[9] = kind;
        resources.emplace_back(k(kObjdType, group, instance), definitionBytes("object", words));
        resources.emplace_back(k(kObjfType, group, instance),
                               functionTableBytes(std::vector<ts2::objf::FunctionEntry>(51)));
    };
    object(kPlainGroup, 0x80, kPlainGuid, 4);
    object(kStoredGroup, 0x80, kStoredGuid, 4);
    object(kBrokenGroup, 0x80, kBrokenGuid, 4);
    object(kBrokenGroup, 0x81, kBrokenMemoryGuid, 15);
    // The model name list of each group. kBrokenGroup gets none, which is why the job for its
    // object later carries a hash of 0.
    resources.emplace_back(k(0x53545223, kPlainGroup, 0x85), textListBytes({{"plainmodel", ""}}));
    resources.emplace_back(k(0x53545223, kStoredGroup, 0x85), textListBytes({{"storedmodel", ""}}));
    ts2::dbpf::appendToPackage(objects, resources);
}

// Texts of a list in language 1.
Resource texts(std::uint32_t group, std::uint32_t list, const std::vector<std::string>& entries) {
    ts2::str::TextList t;
    t.format = ts2::str::kFormatLanguages;
    for (const std::string& text : entries) t.entries.push_back({1, text, ""});
    return {{ts2::content::kTextListType, group, list, 0}, ts2::str::writeTextList(t)};
}
Resource panelPicture(std::uint32_t instance, std::vector<std::byte> bytes) {
    return {{kPictureType, app::kPanelPictures, instance, 0}, std::move(bytes)};
}
// The portrait mask: opaque on the left half, transparent on the right.
std::vector<std::byte> halfMask() {
    // The edge lies between x = 63 and x = 64, so the tests read x = 10 for a kept pixel and x =
    // 100 for a cut one.
    return tga(128, 128, 0, [](int x, int) { return x < 64 ? std::uint8_t{255} : std::uint8_t{0}; });
}

// The services lot with those pictures, its Sim neighbor 7 of a saved neighborhood, two defined
// wants, and an interface on a screen over the interface resources given.
struct PicturesLot : ServicesLot {
    // Declared in the order they depend on each other, since members are built in that order: data
    // reads uiInstall, and screen takes data and fonts.
    ts2::test::UiInstall uiInstall;
    ts2::content::UiData data{uiInstall.install};
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen{data, fonts};
    app::LotUi ui;

    // addPictures goes to the base class, so the object package gets its additions while
    // ServicesLot is being built, before this body touches the world.
    explicit PicturesLot(const std::vector<Resource>& interface) : ServicesLot(addPictures), uiInstall(interface) {
        auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
        auto& self = hood->neighbors[kNeighbor];
        self.guid = ts2::test::kSimGuid;
        self.personData.assign(256, 0);
        world().setSavedNeighborhood(hood);
        auto wants = std::make_shared<ts2::content::WantDefinitions>();
        // Want 1 has two good icons and want 2 only a damaged one. Want 3 is left undefined, and
        // the balloon test relies on that.
        wants->definitions[1].primaryIcon = kIcon;
        wants->definitions[1].secondaryIcon = kBadge;
        wants->definitions[2].primaryIcon = kBrokenIcon;
        world().wantDefinitions = wants;
        ui.screen = ui.optionsHost.screen = &screen;
    }
};

// The interface resources for most tests; the mask test replaces them to try a missing, a damaged
// and a wrongly sized mask.
const std::vector<Resource> kInterface{panelPicture(kMask, halfMask()), panelPicture(kIcon, tga(8, 8, 10)),
                                       panelPicture(kBadge, tga(6, 6, 20)), panelPicture(kBrokenIcon, kDamaged)};

// A mask that is missing, unreadable or not 128 by 128 must leave the portrait whole, not empty
// it.
TEST(LotUiPictures, MaskedPortraitsAreCutByTheMaskOfTheirSize) {
    struct Case {
        const char* what;
        std::vector<Resource> interface;
        bool cut;
    };
    const Case cases[] = {{"good mask", kInterface, true},
                          {"no mask", {}, false},
                          {"damaged mask", {panelPicture(kMask, kDamaged)}, false},
                          {"mask of another size", {panelPicture(kMask, tga(64, 64, 0))}, false}};
    for (const Case& c : cases) {
        PicturesLot lot(c.interface);
        // Drawn at 64 by 64, the portrait has to be scaled to 128 before the mask can apply to it,
        // pixel for pixel.
        lot.ui.putDrawnPortrait(kNeighbor, solid(64, 64, 200));
        const auto portrait = lot.ui.maskedPortrait(*lot.life, kNeighbor);
        ASSERT_TRUE(portrait) << c.what;
        ASSERT_EQ(portrait->width, 128) << c.what;
        ASSERT_EQ(portrait->height, 128) << c.what;
        // Points at the four channel bytes of a pixel: (100, 60) starts at (60 * 128 + 100) * 4 =
        // 31120.
        const auto at = [&](int x, int y) { return &portrait->rgba[static_cast<std::size_t>(y * 128 + x) * 4]; };
        EXPECT_EQ(at(10, 60)[0], 200) << c.what;
        EXPECT_EQ(at(10, 60)[3], 255) << c.what;
        // Outside the mask every channel is 0: transparent black.
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(at(100, 60)[channel], c.cut ? 0 : (channel == 0 ? 200 : channel == 3 ? 255 : 0)) << c.what;
        // The field is set even when there is no usable mask, so a failed read isn't tried again
        // for each portrait.
        ASSERT_TRUE(lot.ui.portraitMask) << "read once and kept, also as none";
    }

    EXPECT_NE(recentLog().find("live panels: picture 0x4BBD01B6 can't be read"), std::string::npos);

    // Nobody by that id: none, and the loader remembers it.
    PicturesLot lot(kInterface);
    // The mask is good here, so the empty result comes from the lookup of the Sim alone.
    EXPECT_FALSE(lot.ui.maskedPortrait(*lot.life, kStranger));
    EXPECT_TRUE(lot.ui.largeLoader.known(kStranger));
}

TEST(LotUiPictures, SubjectPicturesAreTheSimsPortraitElseTheObjectsAt40) {
    PicturesLot lot(kInterface);
    lot.ui.putDrawnPortrait(kNeighbor, solid(64, 64, 90));
    struct Case {
        const char* what;
        std::int16_t sim;
        std::uint32_t guid;
        bool found;
        std::uint8_t red;
    };
    // A Sim id other than 0 decides the outcome by itself: for the stranger the mug's picture
    // isn't used instead, though it exists. Only with Sim 0 does the GUID count, and with both 0
    // there is nothing to show.
    const Case cases[] = {
        {"a Sim's portrait first", kNeighbor, kMugGuid, true, 90},
        {"a Sim unknown everywhere", kStranger, kMugGuid, false, 0},
        {"an object's own picture", 0, kMugGuid, true, 200},
        {"an object without one", 0, kPlainGuid, false, 0},
        {"an object with a damaged one", 0, kBrokenGuid, false, 0},
        {"an unknown object", 0, 0xDEADBEEF, false, 0},
        {"neither", 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        const auto picture = lot.ui.subjectPicture(*lot.life, c.sim, c.guid);
        // Asserted before the picture is read, so a case that wrongly finds nothing stops here
        // instead of being skipped by the next line.
        ASSERT_EQ(picture.has_value(), c.found) << c.what;
        if (!picture) continue;
        EXPECT_EQ(picture->width, 40) << c.what;
        EXPECT_EQ(picture->height, 40) << c.what;
        // The middle pixel is read because the mug's picture is 64 by 32: it can't fill a square
        // box without margins or stretching, but the middle is covered either way.
        EXPECT_EQ(picture->rgba[static_cast<std::size_t>(20 * 40 + 20) * 4], c.red) << c.what;
    }
    EXPECT_NE(recentLog().find("can't be read"), std::string::npos) << "the damaged picture is logged";
    // The stranger was sought through the small notification loader, so that is where the absence
    // is remembered.
    EXPECT_TRUE(lot.ui.notificationSmallLoader.known(kStranger));
    // Asked again: the absences are cached, and the picture the game must draw is asked for once.
    EXPECT_FALSE(lot.ui.subjectPicture(*lot.life, 0, kPlainGuid));
    // Both objects whose definitions hold no readable picture are for the game to draw.
    ASSERT_EQ(lot.ui.thumbnailJobs.size(), 2u);
    EXPECT_TRUE(lot.ui.thumbnailJobs.contains(kPlainGuid));
    EXPECT_TRUE(lot.ui.thumbnailJobs.contains(kBrokenGuid));
}

// Goes through the same loader as maskedPortrait, so the absence of the stranger ends up in
// largeLoader here as well.
TEST(LotUiPictures, TheGamesPortraitsAreTheLargeLoadersUnmasked) {
    PicturesLot lot(kInterface);
    lot.ui.putDrawnPortrait(kNeighbor, solid(64, 64, 200));
    const auto portrait = lot.ui.simPortrait(*lot.life, kNeighbor);
    ASSERT_TRUE(portrait);
    ASSERT_EQ(portrait->width, 128);
    ASSERT_EQ(portrait->height, 128);
    // x = 100 lies in the half that the mask of kInterface makes transparent; an alpha of 255
    // there shows that the mask was left out.
    EXPECT_EQ(portrait->rgba[static_cast<std::size_t>(60 * 128 + 100) * 4 + 3], 255) << "no mask cuts it";
    EXPECT_FALSE(lot.ui.simPortrait(*lot.life, kStranger));
    EXPECT_TRUE(lot.ui.largeLoader.known(kStranger));
}

TEST(LotUiPictures, LargeObjectAndMemoryPicturesAre128) {
    PicturesLot lot(kInterface);
    struct Case {
        const char* what;
        bool memory;
        std::uint32_t guid;
        bool found;
    };
    // The mug has a good picture of its own but is refused as a memory, so memoryPicture looks at
    // what the object is, not just at whether a picture exists. The damaged cases must give none,
    // not an empty 128 by 128 picture.
    const Case cases[] = {
        {"an object's own", false, kMugGuid, true},
        {"an object without one", false, kPlainGuid, false},
        {"a damaged one", false, kBrokenGuid, false},
        {"an unknown object", false, 0xDEADBEEF, false},
        {"a memory's", true, kMemoryGuid, true},
        {"an object is no memory", true, kMugGuid, false},
        {"a memory's damaged one", true, kBrokenMemoryGuid, false},
        {"an unknown memory", true, 0xDEADBEEF, false},
    };
    for (const Case& c : cases) {
        const auto picture =
            c.memory ? lot.ui.memoryPicture(*lot.life, c.guid) : lot.ui.largeObjectPicture(*lot.life, c.guid, 0);
        ASSERT_EQ(picture.has_value(), c.found) << c.what;
        if (!picture) continue;
        EXPECT_EQ(picture->width, 128) << c.what;
        EXPECT_EQ(picture->height, 128) << c.what;
    }
    // A missing picture number gives none; it doesn't fall back to the picture that number 0 finds
    // for the same mug.
    EXPECT_FALSE(lot.ui.largeObjectPicture(*lot.life, kMugGuid, 9)) << "a picture number the object lacks";
}

// Runs one request from the miss to the file on disk: lookup, job, drawing, thumbnails made from
// it, and a second interface that reads it back. The parts share one lot and one store file, so
// their order matters.
TEST(LotUiPictures, ObjectPicturesOnlyTheGameCanDrawAreAskedForOnceAndHandedOutInOrder) {
    PicturesLot lot(kInterface);
    ts2::test::TempFolder folder;
    lot.ui.objectThumbnailsPath = folder.path() / "ObjectThumbnails.package";
    // The store finds a picture by a hash made from the object's group and its model name, so the
    // entry must be written under the same key that the lookup will compute.
    const auto storedKey =
        ts2::content::ObjectThumbnails::embeddedKey(static_cast<std::int32_t>(kStoredGroup), "storedmodel");
    ASSERT_TRUE(storedKey);
    ts2::dbpf::PackageImage image;
    image.put({ts2::content::ObjectThumbnails::kThumbnailType, 0xFFFFFFFF, *storedKey, kStoredGroup},
              ts2::tga::encodeJpegAlfa(solid(50, 50, 120)));
    // Written before the first lookup, so the store already holds the picture when the interface
    // opens it.
    ts2::test::writeFile(lot.ui.objectThumbnailsPath, image.toBytes());

    // A picture the object thumbnails keep needs no drawing.
    const Pixels* stored = lot.ui.objectThumbnail(*lot.life, kStoredGuid, 44, 0, 0);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width, 44);
    // One the game must draw: asked for once, whatever the boxes.
    EXPECT_FALSE(lot.ui.objectThumbnail(*lot.life, kPlainGuid, 44, 0, 0));
    // Another box, and then the picture without a box, are further misses for the same object; all
    // three share one job.
    EXPECT_FALSE(lot.ui.objectThumbnail(*lot.life, kPlainGuid, 46, 0, 0));
    EXPECT_FALSE(lot.ui.objectPicture(*lot.life, kPlainGuid, 0));
    ASSERT_EQ(lot.ui.thumbnailJobs.size(), 1u);
    // Taken as a copy, because handing the job out below removes it from the map.
    const app::LotUi::DrawJob asked = lot.ui.thumbnailJobs.at(kPlainGuid);
    // The group and the hash tell where the finished drawing is to be kept. They are made just
    // like the key of the stored picture above, so a later lookup can find it.
    EXPECT_EQ(asked.storeKey, kPlainGroup);
    EXPECT_EQ(
        asked.hash,
        ts2::content::ObjectThumbnails::embeddedKey(static_cast<std::int32_t>(kPlainGroup), "plainmodel").value_or(0));
    // The text keys stay empty for an object, which is drawn by its GUID; the swatch below is the
    // kind of job that sets them.
    EXPECT_TRUE(asked.key.empty() && asked.second.empty() && asked.third.empty());

    // The kept request first, then the objects', then the swatches', each handed out once.
    app::LotUi::DrawJob preview, swatch;
    preview.preview = true;
    swatch.key = "chair";
    lot.ui.previewJob = preview;
    lot.ui.designPictureRequests.emplace(std::pair{9u, 5u}, swatch);
    // The three variables are initialised from left to right, each one complete before the next,
    // so the order of the calls is certain.
    const auto first = lot.ui.takeThumbnailRequest(), second = lot.ui.takeThumbnailRequest(),
               third = lot.ui.takeThumbnailRequest();
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(first->preview);
    EXPECT_EQ(second->guid, kPlainGuid);
    EXPECT_EQ(third->key, "chair");
    EXPECT_FALSE(lot.ui.takeThumbnailRequest());

    // The drawing comes back: the thumbnails kept as missing are made from it, at every size.
    lot.ui.takeDrawnPicture(*second, solid(20, 20, 60));
    const Pixels* drawn = lot.ui.objectThumbnail(*lot.life, kPlainGuid, 44, 0, 0);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->width, 44);
    // The 20 by 20 drawing keeps its size in the 44 by 44 box, leaving a margin of (44 - 20) / 2 =
    // 12 on each side. Pixel (22, 22) is therefore red 60, while the corner is outside the drawing
    // and has alpha 0.
    EXPECT_EQ(drawn->rgba[static_cast<std::size_t>(22 * 44 + 22) * 4], 60) << "centred, not stretched";
    EXPECT_EQ(drawn->rgba[3], 0);
    EXPECT_TRUE(lot.ui.subjectPicture(*lot.life, 0, kPlainGuid));
    EXPECT_TRUE(lot.ui.thumbnailJobs.empty());

    // The drawing is kept in the object thumbnails: read back, it needs no drawing again.
    app::LotUi fresh;
    fresh.objectThumbnailsPath = lot.ui.objectThumbnailsPath;
    const auto kept = fresh.objectPicture(*lot.life, kPlainGuid, 0);
    ASSERT_TRUE(kept);
    // The store holds the drawing at the size it was made, 20, not at one of the box sizes asked
    // for before.
    EXPECT_EQ(kept->width, 20);
    EXPECT_TRUE(fresh.thumbnailJobs.empty());

    // A drawing without a picture is remembered as none and not asked for again.
    EXPECT_FALSE(lot.ui.objectPicture(*lot.life, kBrokenGuid, 0));
    const auto broken = lot.ui.takeThumbnailRequest();
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->guid, kBrokenGuid);
    EXPECT_EQ(broken->hash, 0u) << "no model name, no key";
    lot.ui.takeDrawnPicture(*broken, std::nullopt);
    // After the failed drawing the lookup still gives none, but it must not queue the object
    // again, or the game would be asked to draw it without end.
    EXPECT_FALSE(lot.ui.objectPicture(*lot.life, kBrokenGuid, 0));
    EXPECT_FALSE(lot.ui.takeThumbnailRequest());
}

// The key names what the balloon shows, and it must name the icon when the subject has no picture.
// Otherwise a balloon with the icon would go under the key of the object.
TEST(LotUiPictures, WantBalloonsNameTheirPicturesInTheirKey) {
    PicturesLot lot(kInterface);
    struct Case {
        const char* what;
        std::uint32_t want;
        std::uint8_t kind;
        std::int32_t subject;
        std::string key;
        std::int16_t neighbor;
        // The pictures come in their own size, and a width of 0 means there is none. For a Sim the
        // first one stays empty and the neighbor id is given instead.
        int firstWidth, secondWidth;
    };
    // The part of the key for the second icon ends in kBadge, 0x101, written with eight hex
    // digits.
    const std::string badge = "_0x499db772_0x00000101";
    // The mug gives its own 64 wide picture. The plain object has none, so it gets the 8 wide icon
    // and that icon's key. A damaged icon is still named in the key, though its width is 0, and no
    // badge part follows because want 2 has no second icon. An undefined want leaves everything
    // empty.
    const Case cases[] = {
        {"an object", 1, 2, static_cast<std::int32_t>(kMugGuid), "BalloonEffectThumbnail_WantFear_0x0b0c0002" + badge,
         0, 64, 6},
        {"a Sim", 1, 1, kNeighbor, fmt::format("BalloonEffectThumbnail_WantFear_0x{:08x}", ts2::test::kSimGuid) + badge,
         kNeighbor, 0, 6},
        {"no subject: the icon", 1, 0, 0, "BalloonEffectThumbnail_WantFear_0x499db772_0x00000100" + badge, 0, 8, 6},
        {"an object without a picture: the icon", 1, 2, static_cast<std::int32_t>(kPlainGuid),
         "BalloonEffectThumbnail_WantFear_0x499db772_0x00000100" + badge, 0, 8, 6},
        {"a damaged icon", 2, 0, 0, "BalloonEffectThumbnail_WantFear_0x499db772_0x00000102", 0, 0, 0},
        {"a want the tuning lacks", 3, 0, 0, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        ts2::swaf::Want want;
        want.wantId = c.want;
        want.argType = c.kind;
        want.arg = c.subject;
        const app::LotUi::WantBalloonPicture balloon = lot.ui.wantBalloonPicture(*lot.life, want);
        EXPECT_EQ(balloon.key, c.key) << c.what;
        EXPECT_EQ(balloon.neighbor, c.neighbor) << c.what;
        EXPECT_EQ(balloon.first.width, c.firstWidth) << c.what;
        EXPECT_EQ(balloon.second.width, c.secondWidth) << c.what;
    }
}

TEST(LotUiPictures, RatingsTextFollowsTheTableOrder) {
    std::vector<std::string> ratings;
    // The number in each text is its place in the list counted from 1, so the expected lines show
    // which entry a row used.
    for (int i = 1; i <= 21; ++i) ratings.push_back(fmt::format("rating {}: %d", i));
    // Only the motives used by the cases get a name: entry 34 goes with word 103 of the definition
    // and entry 36 with word 104.
    std::vector<std::string> motives(37);
    motives[34] = "Hunger";
    motives[36] = "Energy";
    // Sized so that 0x23, the entry with the note, is the last one.
    std::vector<std::string> notes(0x24);
    notes[0x23] = "Not for sale";
    ts2::test::UiInstall install{{texts(0x7FA7DC7C, 0xA0, ratings), texts(app::kPanelTexts, 0x82, motives),
                                  texts(app::kPanelTexts, 0x91, notes)}};
    ts2::content::UiData data{install.install};
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen{data, fonts};
    app::LotUi ui;
    ui.screen = &screen;
    struct Case {
        const char* what;
        // Pairs of word index and value; all other words of the definition are 0, and rows with
        // the value 0 print nothing.
        std::vector<std::pair<std::size_t, std::uint16_t>> words;
        std::size_t size;
        std::string text;
    };
    // Word 82 prints rating 1 and word 88 rating 7. Motive words are signed, so 0xFFFD reads as
    // -3. In words 89 and 17 single bits have their own rows: 0x81 has bits 0 and 7 set and gives
    // two lines, each with the value 1. Bit 0x400 of word 40 adds the note, with an empty line
    // before it only if lines came first.
    const Case cases[] = {
        {"no ratings", {}, 110, ""},
        {"a value row", {{82, 5}}, 110, "rating 1: 5\n"},
        {"rows in the table's order", {{88, 1}, {104, 2}, {82, 1}}, 110, "rating 1: 1\nEnergy: 2 \nrating 7: 1\n"},
        {"a negative motive", {{103, 0xFFFD}}, 110, "Hunger: -3 \n"},
        {"bits of word 89, the last row last", {{89, 0x81}}, 110, "rating 8: 1\nrating 21: 1\n"},
        {"bits of word 17 in the table's order", {{17, 0x05}}, 110, "rating 17: 1\nrating 15: 1\n"},
        {"only the note: no leading break", {{40, 0x400}}, 110, "Not for sale"},
        {"lines, then the note", {{82, 2}, {40, 0x400}}, 110, "rating 1: 2\n\nNot for sale"},
        {"word 40 past a short definition", {{39, 0}}, 40, ""},
        {"words past the end read 0", {{10, 1}}, 20, ""},
    };
    for (const Case& c : cases) {
        // The size sets where the definition ends: with 40 words the last index is 39, so word 40
        // doesn't exist and has to count as 0 instead of being read past the end.
        std::vector<std::uint16_t> words(c.size, 0);
        // The index isn't checked here, so each case must keep its indexes below its size.
        for (const auto& [index, value] : c.words) words[index] = value;
        EXPECT_EQ(ui.catalogRatingsText(words), c.text) << c.what;
    }
}

} // namespace

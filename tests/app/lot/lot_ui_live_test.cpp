// The lot interface's live panels over a real lot life: the texts of wants, the portrait lookups
// and their caches, object thumbnails cached with their absence, the clock's pause blink on a
// stepped clock, and a frame without a selected Sim.

#include "lot_life_services_fixture.hpp"

#include "app/lot/lot_ui.hpp"
#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"
#include "sim/lot_simulation.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace app::test;
using ts2::tga::Pixels;

constexpr std::int16_t kNeighbor = 7;
// An id that NeighborLot doesn't put into its neighborhood, for lookups that must find nobody.
constexpr std::int16_t kStranger = 0x1234;

// The red value marks which picture a test gets back; every pixel is opaque.
Pixels solid(int side, std::uint8_t red) {
    Pixels p = ts2::tga::blankPicture(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side));
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i] = red, p.rgba[i + 3] = 255;
    return p;
}

// The services lot whose Sim is neighbor 7 of a saved neighborhood.
struct NeighborLot : ServicesLot {
    // The GUID ties the neighbor record to the Sim on the lot, which is how neighborIdOf(lot.sim)
    // comes to give 7. Without it the portrait lookups by neighbor id would not reach that Sim.
    NeighborLot() {
        auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
        auto& self = hood->neighbors[kNeighbor];
        self.guid = ts2::test::kSimGuid;
        self.personData.assign(256, 0);
        world().setSavedNeighborhood(hood);
    }
};

TEST(LotUiTexts, ReplaceAllScansOnAfterEachReplacement) {
    struct Case {
        const char* text;
        const char* placeholder;
        const char* value;
        const char* expected;
    };
    // In the third case a scan that resumed at the start of the inserted value would find "$X"
    // again without end, so it must go on behind the value. The last case has an empty
    // placeholder, which would match at every position; the text has to come back unchanged.
    const Case cases[] = {
        {"Talk to $Neighbor", "$Neighbor", "Bella", "Talk to Bella"},
        {"$Value and $Value", "$Value", "+1,000", "+1,000 and +1,000"},
        {"$X", "$X", "$X$X", "$X$X"}, // the value holds the placeholder: not replaced again
        {"no placeholder", "$Object", "Mug", "no placeholder"},
        {"", "$Value", "1", ""},
        {"$Level$Level", "$Level", "", ""},
        {"keep", "", "x", "keep"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::replaceAll(c.text, c.placeholder, c.value), c.expected) << c.text;
}

TEST(LotUiTexts, WantsCompareByEveryField) {
    ts2::swaf::Want a;
    a.wantId = 3;
    a.numbers = {1, 2, 3};
    std::vector<ts2::swaf::Want> left{a}, right{a};
    EXPECT_TRUE(app::sameWants(left, right));
    // Only the last number differs while the id stays the same, so comparing ids alone would miss
    // the change.
    right[0].numbers[2] = 4;
    EXPECT_FALSE(app::sameWants(left, right));
    // Equal first elements but two wants against one: the lengths have to be compared as well.
    right = {a, a};
    EXPECT_FALSE(app::sameWants(left, right));
    EXPECT_TRUE(app::sameWants({}, {}));
}

// The limit is checked for each picture by itself: a portrait with a side of 2048 is dropped,
// while the other household member keeps its own.
TEST(LotUiPortraits, HouseholdAndDrawnPortraitsOver1024AreRefused) {
    NeighborLot lot;
    app::LotUi ui;
    ui.setHousehold({{lot.sim, solid(2048, 1), false, false}, {42, solid(8, 2), false, false}});
    EXPECT_FALSE(ui.portraits.contains(lot.sim));
    ASSERT_TRUE(ui.portraits.contains(42));
    EXPECT_TRUE(ui.householdPresent);
    EXPECT_EQ(ui.portraitSim, -1);

    // 1025 is one past the limit and 1024 just on it. The refused drawing still leaves an entry
    // holding no picture, which differs from having no entry, as that would mean the drawing was
    // never answered.
    ui.putDrawnPortrait(kStranger, solid(1025, 3));
    ASSERT_TRUE(ui.drawnPortraits.contains(kStranger));
    EXPECT_FALSE(ui.drawnPortraits.at(kStranger)) << "too large: kept as none";
    ui.putDrawnPortrait(kStranger, solid(1024, 3));
    EXPECT_TRUE(ui.drawnPortraits.at(kStranger));

    ui.setPortrait(99, solid(8, 4)); // outside the household: nothing
    EXPECT_FALSE(ui.portraits.contains(99));
    // A household member's portrait is replaced in place: the side goes from 8 to 16.
    ui.setPortrait(42, solid(16, 5));
    EXPECT_EQ(ui.portraits.at(42).width, 16);
    ui.setHousehold({});
    EXPECT_FALSE(ui.householdPresent);
    EXPECT_TRUE(ui.portraits.empty());
}

// Follows one neighbor through the three states of a lookup: wanted from the game, known to be
// absent, and found. The order of the steps matters, since each one builds on what the loaders
// remember from the one before.
TEST(LotUiPortraits, LookupsEndInAPictureOrAKnownAbsence) {
    NeighborLot lot;
    ASSERT_EQ(lot.life->neighborIdOf(lot.sim), kNeighbor);
    app::LotUi ui;

    // Nobody by that id anywhere: an empty picture is stored, so it is not sought again.
    EXPECT_EQ(ui.simPortrait(ui.queueLoader, *lot.life, kStranger), nullptr);
    EXPECT_TRUE(ui.queueLoader.known(kStranger));
    EXPECT_TRUE(ui.portraitsToDraw.empty());

    // A Sim on the lot without a portrait: the game is asked to draw it, once.
    EXPECT_EQ(ui.simPortrait(ui.queueLoader, *lot.life, kNeighbor), nullptr);
    // A second loader misses the same portrait, but the list of requests still holds the neighbor
    // only once.
    EXPECT_EQ(ui.simPortrait(ui.relationshipLoader, *lot.life, kNeighbor), nullptr);
    EXPECT_EQ(ui.portraitsToDraw, std::vector<std::int16_t>{kNeighbor});
    // While the drawing is pending the loader must not record an absence, or it would go on
    // returning null after the portrait arrived.
    EXPECT_FALSE(ui.queueLoader.known(kNeighbor));
    // Drawn without a picture: an empty picture, not another request.
    ui.putDrawnPortrait(kNeighbor, std::nullopt);
    EXPECT_TRUE(ui.portraitsToDraw.empty());
    // With the drawing answered as none, this lookup stores the absence in the loader and adds no
    // request.
    EXPECT_EQ(ui.simPortrait(ui.queueLoader, *lot.life, kNeighbor), nullptr);
    EXPECT_TRUE(ui.queueLoader.known(kNeighbor));
    EXPECT_TRUE(ui.portraitsToDraw.empty());

    // The household's own portrait, fitted to each loader's size.
    ui.setHousehold({{lot.sim, solid(64, 200), false, false}});
    EXPECT_FALSE(ui.queueLoader.known(kNeighbor)) << "the household resets the loaders";
    // The same 64 by 64 portrait is scaled down to 40 for the queue and up to 128 for the large
    // loader.
    const Pixels* small = ui.simPortrait(ui.queueLoader, *lot.life, kNeighbor);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 40);
    const Pixels* large = ui.simPortrait(ui.largeLoader, *lot.life, kNeighbor);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->width, 128);
    // The pointers are compared, so the picture has to come from the cache, and the large loader's
    // lookup in between must not have moved it.
    EXPECT_EQ(ui.simPortrait(ui.queueLoader, *lot.life, kNeighbor), small) << "cached";
}

// The cache key is picture number, box and GUID, with the box packed as height + width * 65536. A
// lookup that finds nothing is stored under that key too.
TEST(LotUiThumbnails, AMissingPictureIsCachedOnceUnderItsBox) {
    NeighborLot lot;
    app::LotUi ui;
    struct Case {
        int width, height;
        std::int64_t size;
    };
    // 80 by 72 packs to 72 + 80 * 65536 = 5242952. A height of 0 is replaced by the width before
    // packing, so the first two cases share the key 44 + 44 * 65536 = 2883628 and three lookups
    // leave two entries.
    const Case cases[] = {{44, 0, 44 + 44 * 65536}, {44, 44, 44 + 44 * 65536}, {80, 72, 72 + 80 * 65536}};
    for (const Case& c : cases) {
        EXPECT_EQ(ui.objectThumbnail(*lot.life, 0xDEADBEEF, c.width, c.height, 0), nullptr);
        EXPECT_TRUE(ui.thumbnailCache.contains({0, c.size, 0xDEADBEEF})) << c.width << "x" << c.height;
    }
    EXPECT_EQ(ui.thumbnailCache.size(), 2u) << "height 0 is the width";
    EXPECT_EQ(ui.objectThumbnail(*lot.life, 0xDEADBEEF, 44, 0, 0), nullptr);
    EXPECT_EQ(ui.thumbnailCache.size(), 2u);
    EXPECT_EQ(ui.objectThumbnail(*lot.life, 0xDEADBEEF, 44, 0, 3), nullptr);
    EXPECT_EQ(ui.thumbnailCache.size(), 3u) << "each picture number its own entry";
}

// The lot has no definition for these want ids, so title and pictures stay empty, but what the
// want itself carries still reaches the item: the id, the argument as value, and the flag as
// markC.
TEST(LotUiLive, WantsWithoutDefinitionsKeepIdSubjectAndHold) {
    NeighborLot lot;
    app::LotUi ui;
    ts2::swaf::Want held, sim;
    held.wantId = 0x77;
    held.arg = 5;
    held.flag = 1;
    sim.wantId = 0x78;
    sim.argType = 1;
    // Neighbor ids are signed 16-bit numbers ending at 32767. 0x8000 is 32768, so it must be
    // turned away rather than wrapped to a negative id.
    sim.arg = 0x8000; // past the neighbor ids: no pictures
    const auto items = ui.wantItems(*lot.life, {held, sim});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 0x77u);
    EXPECT_EQ(items[0].value, 5u);
    EXPECT_TRUE(items[0].markC);
    EXPECT_TRUE(items[0].title.empty());
    EXPECT_FALSE(items[1].hasPicture);
    EXPECT_FALSE(items[1].markC);
}

// A screen with bare windows for the clock, the funds and the speed buttons, and a time source the
// test sets by hand. The members are built in the order they are declared: data reads install, and
// screen takes data and fonts, so the order must stay.
struct ClockScreen : ::testing::Test {
    ts2::test::UiInstall install{{}};
    ts2::content::UiData data{install.install};
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen{data, fonts};
    // In nanoseconds; the test multiplies its milliseconds by 1,000,000.
    std::uint64_t now = 0;
    app::LotUi ui;
    // Adds a window under ui.livePanel, so the panel has to exist before the first call.
    int window() { return screen.addWindows({ts2::uiscript::Element{}}, 0, 0, ui.livePanel); }
    void SetUp() override {
        ui.screen = ui.optionsHost.screen = &screen;
        ui.livePanel = screen.addWindows({ts2::uiscript::Element{}}, 0, 0, -1);
        ui.clockText = window();
        ui.fundsText = window();
        ui.pauseButton = window();
        ui.normalSpeedButton = window();
        ui.highSpeedButton = window();
        // The clock reads the fixture's field at each call, so changing now is enough to move time
        // on without waiting.
        ui.clock.now = [this] { return now; };
    }
};

TEST_F(ClockScreen, PauseBlinksEveryHalfSecondOnTheStepsOfTheClock) {
    struct Step {
        std::uint64_t ms;
        bool paused;
        bool checked;
    };
    // The times sit on both sides of each half second: checked at 499, unchecked at 500 and 999,
    // checked again at 1000. At 1300 the game runs, so the button is unchecked whatever the phase,
    // and pausing again at 1400 shows it checked.
    const Step steps[] = {{0, true, true},    {499, true, true},  {500, true, false},   {999, true, false},
                          {1000, true, true}, {1200, true, true}, {1300, false, false}, {1400, true, true}};
    for (const Step& s : steps) {
        now = s.ms * 1'000'000;
        ui.showClock("Mon 6:00 pm", 3, s.paused, -1234567);
        EXPECT_EQ(screen.isChecked(ui.pauseButton), s.checked) << s.ms;
        // Speed 3 keeps the high speed button checked even while the game is paused, so only the
        // pause button blinks.
        EXPECT_TRUE(screen.isChecked(ui.highSpeedButton));
        EXPECT_FALSE(screen.isChecked(ui.normalSpeedButton));
    }
    EXPECT_EQ(screen.caption(ui.clockText), "Mon 6:00 pm");
    // The minus sign goes before the currency sign, and the thousands are grouped.
    EXPECT_EQ(screen.caption(ui.fundsText), "-§1,234,567");
}

// Texts of a list in language 1.
std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>> texts(std::uint32_t group, std::uint32_t list,
                                                                const std::vector<std::string>& entries) {
    ts2::str::TextList t;
    t.format = ts2::str::kFormatLanguages;
    // Each entry holds the language, the text and an empty second string.
    for (const std::string& text : entries) t.entries.push_back({1, text, ""});
    return {{ts2::content::kTextListType, group, list, 0}, ts2::str::writeTextList(t)};
}

// Each number is the instance of a text list in the "Wants" group; a definition picks its list
// through stringSet.
constexpr std::uint32_t kFullSet = 5, kBareSet = 6, kOnlyFirstSet = 7, kSimSet = 8;

struct WantTexts : ::testing::Test {
    // Counted from 1, string 1 is the text with placeholders, string 3 the plain title to fall
    // back on and string 4 the description. In the panel texts, the capitalised words at indexes 8
    // and 11 go into titles and the lower case ones at 12 and 13 into tips.
    ts2::test::UiInstall install{{
        texts(ts2::dbpf::instanceOfName("Wants"), kFullSet,
              {"Earn $Value", "Kiss $Neighbor ($Value)", "A want", "Wants it badly"}),
        texts(ts2::dbpf::instanceOfName("Wants"), kBareSet, {"Earn", "", "", "Plain"}),
        texts(ts2::dbpf::instanceOfName("Wants"), kOnlyFirstSet, {"Meet $Neighbor"}),
        texts(ts2::dbpf::instanceOfName("Wants"), kSimSet, {"Kiss $Neighbor ($Value)", "Flirt with $Neighbor"}),
        texts(app::kPanelTexts, 0x9F,
              {"", "", "", "", "", "", "", "", "Influence", "", "", "Aspiration", "influence", "points"}),
    }};
    ts2::content::UiData data{install.install};
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen{data, fonts};
    NeighborLot lot;
    app::LotUi ui;
    void SetUp() override { ui.screen = ui.optionsHost.screen = &screen; }
};

// String 1 makes the title if its placeholder can be filled, otherwise string 3. If string 3 is
// empty too, string 1 is used after all, even with the placeholder still in it, as "Meet
// $Neighbor" shows.
TEST_F(WantTexts, ByKindWithTheirFallbacks) {
    struct Case {
        const char* what;
        std::uint32_t set;
        std::uint8_t kind;
        std::int32_t value;
        // Becomes the want's numbers: index 1 holds the aspiration points and index 2 the
        // influence. The -30 is stored unsigned and has to be read back as signed.
        std::vector<std::uint32_t> extra;
        std::string title, tip, description;
    };
    const std::string neighbor = lot.life->namesOf(kNeighbor) ? lot.life->namesOf(kNeighbor)->first : "";
    const Case cases[] = {
        {"kind 0 with its value", kFullSet, 0, 0, {}, "Earn 1,500", "Earn 1,500", "Wants it badly"},
        {"kind 0 without \"$Value\": string 3", kBareSet, 0, 0, {}, "Earn", "Earn", "Plain"},
        {"a known Sim", kSimSet, 1, kNeighbor, {}, "Kiss " + neighbor + " (1,500)", "", ""},
        {"a Sim past the ids: string 3", kFullSet, 1, 0x8000, {}, "A want", "A want", "Wants it badly"},
        {"a stranger, no string 3: string 1", kOnlyFirstSet, 1, kStranger, {}, "Meet $Neighbor", "", ""},
        {"points and influence from the extra values",
         kFullSet,
         4,
         0,
         {0, 250, static_cast<std::uint32_t>(-30)},
         "A want\nAspiration +250\nInfluence -30",
         "A want\n+250 points\n-30 influence",
         "Wants it badly"},
    };
    for (const Case& c : cases) {
        ts2::swaf::Want want;
        want.simId = static_cast<std::uint16_t>(kNeighbor);
        want.argType = c.kind;
        want.arg = c.value;
        // The shown value is this argument times the definition's multiplier: 3 * 500 = 1500,
        // printed as "1,500".
        want.secondArg = 3;
        want.numbers = c.extra;
        ts2::content::WantDefinition definition;
        definition.stringSet = c.set;
        definition.integerMultiplier = 500;
        app::WantItem item;
        ui.wantText(*lot.life, want, definition, item);
        EXPECT_EQ(item.title, c.title) << c.what;
        // An empty tip in the table means it isn't compared, whereas an empty description is
        // expected to be empty.
        if (!c.tip.empty()) EXPECT_EQ(item.tip, c.tip) << c.what;
        EXPECT_EQ(item.description, c.description) << c.what;
    }
}

TEST(LotUiLive, AFrameWithoutASelectedSimShowsNothingAndHoldsUp) {
    NeighborLot lot;
    app::LotUi ui;
    // Sim 0 stands for no selection here; the calls below take the same 0 and must return empty
    // results.
    lot.life->selectSim(0);
    ui.showLife(*lot.life);
    // The second frame runs over whatever the first one left in the interface, which a single call
    // would not cover.
    ui.showLife(*lot.life);
    EXPECT_TRUE(ui.queueIcons.empty());
    EXPECT_TRUE(ui.simTipText(*lot.life, 0).empty());
    const auto content = ui.aspirationPopupContent(*lot.life, 0);
    EXPECT_TRUE(content.text.empty());
    EXPECT_TRUE(ui.relationshipEntries(*lot.life, 0).empty());
    EXPECT_TRUE(ui.simItems(*lot.life, 0).empty());
    // A right click that no catalog entry, want or portrait takes gives nothing to do.
    EXPECT_EQ(ui.rightClicked(-1, lot.life.get(), true), app::LotUi::None);
    // Without a life there is nothing to look a window up in, and the answer must still be None.
    EXPECT_EQ(ui.rightClicked(3, nullptr, false), app::LotUi::None);
    EXPECT_EQ(ui.chosenSim, 0);
}

} // namespace

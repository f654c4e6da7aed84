// The lot interface's rewards tab, age meters, career tokens, the aspiration popup's single want
// and the ratings text of a catalog entry, over a real lot life on a small install.

#include "lot_life_services_fixture.hpp"

#include "app/lot/lot_ui.hpp"
#include "app/lot/person_words.hpp"
#include "content/ui_data.hpp"
#include "content/wants.hpp"
#include "formats/object_data.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"
#include "sim/lot_simulation.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace app::test;
namespace person = ts2::xobj::person;
namespace person_word = app::person_word;

// Neighbor 7 is the one key that ties the test data together: the saved neighbor record, the Sim's
// inventory and the lifetime want are all filed under it. Changing it in only one of those places
// would leave the interface reading empty data.
constexpr std::int16_t kNeighbor = 7;
constexpr std::uint32_t kPointGuid = 0x0B0C0040, kOwnedGuid = 0x0B0C0041, kOwnedPartGuid = 0x0B0C0042;
// The first property of a token with this GUID is combined with the Sim's stored aspiration by
// exclusive or, as the first test shows.
constexpr std::uint32_t kAspirationToken = 0x53D08989;

// Reward objects beside the services objects: one bought with points, one owned and a non-lead
// part that offers nothing.
void addRewardObjects(const std::filesystem::path& objects) {
    using namespace ts2::test;
    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    // Adds one object as a pair of resources, a definition and a function table of 51 blank
    // entries, both filed under the same instance. The instance must therefore differ for each
    // object.
    const auto add = [&](std::uint32_t guid, std::uint32_t instance, std::uint16_t kind, std::uint16_t price,
                         bool part) {
        auto w = definitionWords(guid, false);
        // The words are grown to 110 so that word 40, the reward kind, exists to be written; a
        // definition too short to hold it counts as no reward, which the ratings test checks at
        // the end.
        w.resize(110, 0);
        w[9] = 4;
        w[18] = price;
        w[40] = kind;
        // These two words make the object a non-lead part, and the rewards tab is expected to
        // leave such a part out even though its reward kind is set.
        if (part) w[10] = 7, w[11] = 1;
        resources.emplace_back(k(kObjdType, kServicesGroup, instance), definitionBytes("reward", w));
        resources.emplace_back(k(kObjfType, kServicesGroup, instance),
                               functionTableBytes(std::vector<ts2::objf::FunctionEntry>(51)));
    };
    // Kind 0x400 puts an object among the rewards bought with points and kind 0x800 among the
    // owned ones. The prices 40 and 5 matter later: the first is shown as the reward's value, the
    // second is not shown at all.
    add(kPointGuid, 0xA0, 0x400, 40, false);
    add(kOwnedGuid, 0xA1, 0x800, 5, false);
    add(kOwnedPartGuid, 0xA2, 0x800, 1, true);
    ts2::dbpf::appendToPackage(objects, resources);
}

// The rewards lot, whose Sim is neighbor 7 of a saved neighborhood given before it is shared.
struct RewardsLot : ServicesLot {
    // The test keeps its own pointer to the neighborhood, so what it changes after share() is seen
    // by the world too. The popup test relies on this when it edits and clears the lifetime want.
    std::shared_ptr<ts2::sim::SavedNeighborhood> hood = std::make_shared<ts2::sim::SavedNeighborhood>();
    RewardsLot() : ServicesLot(addRewardObjects) {
        auto& self = hood->neighbors[kNeighbor];
        self.guid = ts2::test::kSimGuid;
        // The record carries the Sim's own GUID, which lets the live Sim be matched to neighbor 7,
        // and zeroed person data, so each test sets just the words it is about.
        self.personData.assign(256, 0);
    }
    void share() { world().setSavedNeighborhood(hood); }
    // Gives the live object's words rather than a copy, so a write here is what the interface
    // reads on its next call.
    std::int16_t* words() { return object(sim).personData(); }
    ts2::Inventory& inventory() { return world().inventories[{3, kNeighbor}]; }
};

// Flags decide whether a held token is listed: in the first test the tokens with flags 1 are
// counted and the one with flags 3 is not.
ts2::InventoryToken token(std::uint32_t guid, std::vector<std::int16_t> properties, std::uint16_t flags = 0) {
    ts2::InventoryToken t;
    t.guid = guid;
    t.flags = flags;
    t.properties = std::move(properties);
    return t;
}

// Texts of a list in language 1.
std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>> texts(std::uint32_t group, std::uint32_t list,
                                                                const std::vector<std::string>& entries) {
    // A string's position in the list is the number it is looked up by, so callers pad with empty
    // strings to place a text at the index they need.
    ts2::str::TextList t;
    t.format = ts2::str::kFormatLanguages;
    for (const std::string& text : entries) t.entries.push_back({1, text, ""});
    return {{ts2::content::kTextListType, group, list, 0}, ts2::str::writeTextList(t)};
}

// One call to rewardsContent is checked against words, tokens and the world's flags set
// beforehand. Sharing the neighborhood comes first, since the inventory is found through the Sim's
// neighbor id.
TEST(LotUiRewards, TheFifthTabShowsTokensPointRewardsAndOwnedRewardsOfTheSim) {
    RewardsLot lot;
    lot.share();
    ASSERT_EQ(lot.life->neighborIdOf(lot.sim), kNeighbor);
    std::int16_t* w = lot.words();
    w[person::age] = 19;
    w[person::aspiration] = 2;
    // The stored score of 3 comes out as 30 points, which is the number the prices are compared
    // with: 0 can be bought, 40 can't.
    w[person_word::rewardScore] = 3;
    // A level score of 1 against a goal of 5 is what makes belowNextLevel true.
    w[person_word::rewardLevelScore] = 1;
    w[person_word::rewardLevelGoal] = 5;
    // The property 8 turns aspiration 2 into 2 ^ 8 = 10. The other token carries the owned
    // reward's GUID and no properties; holding it is enough to make that reward usable.
    lot.inventory().firstTokens = {token(kAspirationToken, {8}), token(kOwnedGuid, {})};
    // Two mug tokens merge into one item with count 2, while the counter's token is skipped for
    // its flags. The two tokens in the first list don't appear among the held ones either.
    lot.inventory().secondTokens = {token(kMugGuid, {}, 1), token(kMugGuid, {}, 1), token(kCounterGuid, {}, 3)};
    // Only bit 13 is set, and that alone turns productFlag on.
    lot.life->simulation().productFlags = 1u << 13;

    app::LotUi ui;
    const app::RewardsContent c = ui.rewardsContent(*lot.life, lot.sim);
    EXPECT_EQ(c.aspiration, 2 ^ 8) << "the aspiration token's first property turns bits";
    EXPECT_TRUE(c.canUseRewards);
    EXPECT_TRUE(c.pastBaby);
    EXPECT_FALSE(c.spare);
    ASSERT_EQ(c.heldTokens.size(), 1u) << "only counted tokens, one item a GUID";
    EXPECT_EQ(c.heldTokens[0].count, 2);
    EXPECT_TRUE(c.heldTokens[0].usable);
    EXPECT_EQ(c.score, 30);
    // List A by price: the services' not-for-sale object (0) before the point reward (40).
    ASSERT_EQ(ui.pointRewardList, (std::vector<std::uint32_t>{kNotForSaleGuid, kPointGuid}));
    ASSERT_EQ(c.pointRewards.size(), 2u);
    EXPECT_EQ(c.pointRewards[0].value, 0);
    EXPECT_TRUE(c.pointRewards[0].usable);
    EXPECT_EQ(c.pointRewards[1].value, 40);
    EXPECT_FALSE(c.pointRewards[1].usable) << "30 points don't buy it";
    EXPECT_EQ(ui.ownedRewardList, std::vector<std::uint32_t>{kOwnedGuid}) << "the non-lead part is left out";
    ASSERT_EQ(c.ownedRewards.size(), 1u);
    EXPECT_TRUE(c.ownedRewards[0].usable) << "its token is held";
    // The definition's price is 5, yet an owned reward shows 0, because it isn't paid for with
    // points.
    EXPECT_EQ(c.ownedRewards[0].value, 0);
    EXPECT_TRUE(c.productFlag);
    EXPECT_TRUE(c.belowNextLevel);
}

TEST(LotUiRewards, RewardsNeedATeenOrOlderThatIsNoYoungAdult) {
    struct Case {
        std::int16_t age, youngAdult;
        bool canUse, pastBaby;
    };
    // The cases stand on both sides of each limit: 1 and 2 for the end of babyhood, 15 and 16 for
    // the first age that may use rewards. Age 19 would qualify but for the young adult word, and
    // 51 shows there is no upper limit at the elder's age.
    const Case cases[] = {{1, 0, false, false}, {2, 0, false, true},  {15, 0, false, true},
                          {16, 0, true, true},  {19, 1, false, true}, {51, 0, true, true}};
    RewardsLot lot;
    lot.share();
    app::LotUi ui;
    for (const Case& c : cases) {
        lot.words()[person::age] = c.age;
        lot.words()[person::youngAdult] = c.youngAdult;
        const app::RewardsContent content = ui.rewardsContent(*lot.life, lot.sim);
        EXPECT_EQ(content.canUseRewards, c.canUse) << c.age;
        EXPECT_EQ(content.pastBaby, c.pastBaby) << c.age;
        EXPECT_EQ(content.score, 0) << "no points";
    }
    // Object id 0 stands for no Sim; the call must still return content instead of reading person
    // data that isn't there.
    EXPECT_EQ(ui.rewardsContent(*lot.life, 0).canUseRewards, false) << "no Sim reads zeros";
}

// A token counts when its GUID is one of the career ones and its first property is at least 333.
// Both token lists are searched.
TEST(LotUiRewards, CareerTokensCountOnlyTheCareersOnesFrom333) {
    RewardsLot lot;
    lot.share();
    EXPECT_EQ(app::LotUi::careerTokenCount(*lot.life, lot.sim), 0);
    // Of these, 333 and 400 count; 332 is one too low, and the token without properties has
    // nothing to compare and must not be read.
    lot.inventory().firstTokens = {token(0x505FDC28, {333}), token(0x705FDC8F, {400, 0}), token(0x905FDBB5, {332}),
                                   token(0x505FDBC6, {})};
    // The 1000 brings the total to 3. The mug's 999 is high enough but its GUID is no career
    // token's, so the number alone doesn't decide.
    lot.inventory().secondTokens = {token(0xD3DB2A27, {1000}), token(kMugGuid, {999})};
    EXPECT_EQ(app::LotUi::careerTokenCount(*lot.life, lot.sim), 3);
}

// The members are declared in the order they depend on each other: the data reads the install, the
// screen refers to data and fonts, and the interface points to the screen. Destruction runs
// backwards, so the interface goes before the screen it points to.
struct PanelScreen : ::testing::Test {
    // List 5 of the wants is found through the definition's stringSet, with the want's name at
    // index 2. In the panel texts the words used by the popup sit at 8, 11, 12 and 13, hence the
    // padding.
    ts2::test::UiInstall install{{
        texts(ts2::dbpf::instanceOfName("Wants"), 5, {"Earn", "", "A want", "Wants it badly"}),
        texts(app::kPanelTexts, 0x9F,
              {"", "", "", "", "", "", "", "", "Influence", "", "", "Aspiration", "influence", "points"}),
    }};
    ts2::content::UiData data{install.install};
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen{data, fonts};
    RewardsLot lot;
    app::LotUi ui;
    void SetUp() override { ui.screen = ui.optionsHost.screen = &screen; }
};

// Up to adulthood the number is the current day, counted from one: the days lived, held to the
// age's length, plus 1. The child with 5 days lived of 4 gives 4 + 1 = 5. Elders count the days
// beyond the length plus their own: 12 - 10 + 5 = 7, and for the cat 9 - 4 + 1 = 6.
TEST_F(PanelScreen, TheAgeMetersShowTheBandAndTheDaysOfEachAge) {
    lot.share();
    // Each panel owns a separate age meter with its own screen pointer, so setting the interface's
    // screen isn't enough.
    ui.simPanel.age.screen = &screen;
    ui.petPanel.age.screen = &screen;
    struct Case {
        std::int16_t species, age, flags, lived, length, extra;
        std::int16_t text;
        int value;
        std::uint32_t id;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 3, 0, 0, 0, 0},               // a baby: no band, no text
        {0, 2, 0x100, 0, 3, 0, 63, 1, 0xAD8A9F0B}, // a toddler's own texts, its first day
        {0, 2, 0, 2, 3, 0, 47, 3, 0xAD8A9F0B},     // a toddler's days
        {0, 10, 0, 5, 4, 0, 46, 5, 0xAD8A9F0C},    // days past the length stop at it
        {0, 16, 0, 0, 9, 0, 49, 1, 0xAD8A9F0D},    // a teen's first day
        {0, 19, 0, 3, 10, 0, 44, 4, 0xAD8A9F0E},   // an adult
        {0, 51, 0, 12, 10, 5, 52, 7, 0xAD8A9F0F},  // an elder: days beyond, plus its own
        {1, 19, 0, 0, 9, 0, 59, 1, 0xBD8A9F0E},    // a grown dog
        {3, 5, 0, 2, 9, 0, 55, 3, 0xAD8A9F0B},     // a young animal of the third kind
        {2, 60, 0, 9, 4, 1, 61, 6, 0xBD8A9F0F},    // an old cat
    };
    // The same Sim is rewritten for every case, so all six words are set each time to keep values
    // of the previous case out of the next one.
    for (const Case& c : cases) {
        std::int16_t* w = lot.words();
        w[person::species] = c.species;
        w[person::age] = c.age;
        w[person::personFlags] = c.flags;
        w[person_word::ageDays] = c.lived;
        w[person_word::ageLength] = c.length;
        w[person_word::elderDays] = c.extra;
        // Species 0 goes through the Sim panel and every other species through the pet panel, each
        // checked on its own meter.
        const app::AgeMeter& meter = c.species == 0 ? ui.simPanel.age : ui.petPanel.age;
        if (c.species == 0) ui.showSimPanel(*lot.life, lot.sim);
        else ui.showPetPanel(*lot.life, lot.sim);
        EXPECT_EQ(meter.shownText, (std::pair<std::int16_t, int>{c.text, c.value})) << c.species << " " << c.age;
        EXPECT_EQ(meter.drawn.first, c.id) << c.species << " " << c.age;
    }
}

// The want travels from the neighborhood by neighbor id, then to its definition by want id; a
// break at either step must leave the popup without a detail.
TEST_F(PanelScreen, TheAspirationPopupShowsTheSimsSingleWantOnTwoLines) {
    ts2::swaf::Want single;
    single.simId = kNeighbor;
    single.wantId = 0x77;
    single.numbers = {5};
    lot.hood->lifetimeWant[kNeighbor] = single;
    lot.share();
    auto definitions = std::make_shared<ts2::content::WantDefinitions>();
    ts2::content::WantDefinition& d = definitions->definitions[0x77];
    d.stringSet = 5;
    d.score = 100;
    d.influence = 2;
    d.primaryIcon = 0x1234;
    lot.world().wantDefinitions = definitions;

    const app::AspirationPopup::Content content = ui.aspirationPopupContent(*lot.life, lot.sim);
    ASSERT_TRUE(content.detail);
    EXPECT_EQ(content.detail->picture, 0x1234u);
    EXPECT_EQ(content.detail->heading, "A want\nAspiration +100 Influence +2") << "one line break kept";
    EXPECT_EQ(content.detail->body, "A want\n+100 points\n+2 influence");
    EXPECT_TRUE(content.detail->marked);

    // With its number at 0 instead of 5 the want is still shown, only no longer marked.
    lot.hood->lifetimeWant[kNeighbor].numbers = {0};
    EXPECT_FALSE(ui.aspirationPopupContent(*lot.life, lot.sim).detail->marked);
    lot.hood->lifetimeWant[kNeighbor].wantId = 0x78;
    EXPECT_FALSE(ui.aspirationPopupContent(*lot.life, lot.sim).detail) << "a want the tuning lacks";
    lot.hood->lifetimeWant.clear();
    EXPECT_FALSE(ui.aspirationPopupContent(*lot.life, lot.sim).detail);
}

// Counting starts at 1, so the text at index 0 ends in 1: "R1" is the first entry and "P36" the
// one at index 35.
std::vector<std::string> numbered(int count, const std::string& stem) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(stem + std::to_string(i));
    return out;
}

// The definition's words are turned into lines by looking up numbered strings, so the expected
// texts show directly which list entry each word picked.
TEST(LotUiCatalogTexts, TheRatingsLinesFollowTheDefinitionsWords) {
    auto ratings = numbered(21, "R");
    for (std::string& r : ratings) r += " %d";
    auto skills = numbered(37, "S");
    auto panel = numbered(0x24, "P");
    const ts2::test::UiInstall install{{texts(0x7FA7DC7C, 0xA0, ratings), texts(app::kPanelTexts, 0x82, skills),
                                        texts(app::kPanelTexts, 0x91, panel)}};
    ts2::content::UiData data{install.install};
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen{data, fonts};
    app::LotUi ui;
    ui.screen = ui.optionsHost.screen = &screen;
    struct Case {
        std::vector<std::pair<int, std::uint16_t>> words;
        const char* text;
    };
    // Values are read as signed, so 0xFFFE prints -2. In word 89 the value 0x05 has bits 0 and 2
    // set and gives R8 and R10. Reward kind 0x400 adds a panel text without a line end, set off by
    // a blank line when ratings come before it; kind 0x800 adds nothing.
    const Case cases[] = {
        {{}, ""},
        {{{82, 3}}, "R1 3\n"},
        {{{82, static_cast<std::uint16_t>(-2)}}, "R1 -2\n"},
        {{{103, 4}, {104, 1}}, "S35: 4 \nS37: 1 \n"},
        {{{89, 0x05}}, "R8 1\nR10 1\n"},                 // each bit a line, its value 1
        {{{17, 0x21}, {88, 2}}, "R7 2\nR17 1\nR20 1\n"}, // in the table's order
        {{{40, 0x400}}, "P36"},
        {{{82, 1}, {40, 0x400}}, "R1 1\n\nP36"},
        {{{40, 0x800}}, ""},
    };
    for (const Case& c : cases) {
        ts2::sim::ObjectType type;
        type.words.assign(110, 0);
        for (const auto& [word, value] : c.words) type.words[static_cast<std::size_t>(word)] = value;
        EXPECT_EQ(ui.definitionExtraText(type), c.text) << c.text;
    }
    // With 40 words the last index is 39, so neither word 40 nor the rating words above it may be
    // read.
    ts2::sim::ObjectType shortType;
    shortType.words.assign(40, 0);
    EXPECT_EQ(ui.definitionExtraText(shortType), "") << "no word 40: no reward line";
}

} // namespace

// The lot-mode panels without their scripts, and the rules they draw by that need no screen:
// which layout and page a Sim gets, motive names, grades, badge pictures, the relationship
// cards' order, the build list table and the wants' layouts.

#include "app/lot/build_catalog_panel.hpp"
#include "app/lot/buy_catalog_panel.hpp"
#include "app/lot/interaction_queue.hpp"
#include "app/lot/pet_panel.hpp"
#include "app/lot/sim_panel.hpp"
#include "app/lot/skewer.hpp"
#include "content/ui_data.hpp"
#include "sim/fake_code_source.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

namespace test = ts2::test;

// A screen over an install without any packages. Each member is built from those above it, so the
// order of declaration matters: the data needs the install, and the screen needs the data and the
// fonts.
struct Bare : ::testing::Test {
    test::UiInstall install{{}};
    ts2::content::UiData data{install.install};
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen{data, fonts};
};

// A script that has none of the panels' ids: every handle stays -1 and every operation runs.
TEST_F(Bare, PanelsWithoutTheirScriptsDoNothing) {
    // The root is one plain default element, so the panels get a valid parent window but find none
    // of their own children in it.
    const int root = screen.addWindows({ts2::uiscript::Element{}}, 0, 0, -1);
    app::SimPanel sim;
    sim.build(screen, root);
    EXPECT_EQ(sim.wantsWindow, -1);
    for (const int tab : sim.tabWindows) EXPECT_EQ(tab, -1);
    for (const int marker : sim.markers) EXPECT_EQ(marker, -1);
    EXPECT_FALSE(sim.clicked(root));
    EXPECT_FALSE(sim.clicked(-1));
    // All sixteen marker bits are set, so every marker is asked for while its handle is -1.
    sim.showMarkers(0xFFFF);
    const int motives[16] = {100, -100};
    sim.motives.update(1, 19, 0, motives, true);
    sim.mood.updateForPerson(50, 80);
    sim.aspiration.update(80, 30000, 50, 9);
    sim.age.updateForPerson(19, 3, 5, {44, 2});
    // A full 256 words of person data, each 7, so that the updates below get past any check of the
    // length and reach their window work.
    const std::vector<std::int16_t> person(256, 7);
    sim.tab4Pages.update(19, person, {204});
    test::FakeCodeSource code;
    sim.career.update(person, person, code);
    sim.career.updateTokens(person, 5);
    sim.tab2List.setEntries({app::RelationshipEntry{}}, 1);
    sim.tab5Panel.setContent({});
    // The wants panel is given a pointer to this map, so it is a named object that outlives the
    // call.
    const std::map<int, std::int32_t> holds;
    sim.wantsPanel.update({app::WantItem{1}}, {}, 9, 9, {1, true, &holds});
    sim.popup.mouseMoved(0, 0);
    sim.popup.tick([] { return app::AspirationPopup::Content{}; });
    sim.layOut();

    app::PetPanel pet;
    pet.build(screen, root);
    for (const int page : pet.pages) EXPECT_EQ(page, -1);
    pet.showJob(person, true);
    pet.showPage4(person);
    EXPECT_FALSE(pet.clicked(root));

    app::InteractionQueue queue;
    queue.build(screen);
    // One entry is queued, but a slot is made from a template window of the script, and there is
    // none here.
    queue.update({app::InteractionQueue::Entry{}});
    EXPECT_TRUE(queue.slots.empty()) << "no templates, no slots";
    EXPECT_FALSE(queue.hitTest(60, 10));

    app::Skewer skewer;
    skewer.attach(screen, root);
    skewer.setSims({{1, std::nullopt, false, false}});
    EXPECT_TRUE(skewer.entries.empty());
    EXPECT_FALSE(skewer.simAt(root));

    app::BuyCatalogPanel buy;
    // Handle -1 stands for no window, so this panel is attached without even a parent.
    buy.attach(screen, -1);
    EXPECT_FALSE(buy.click(root));
    EXPECT_FALSE(buy.pickEntry(1));
    app::BuildCatalogPanel build;
    build.attach(screen, root);
    // Each entry is an id, a type and a sub-type. The picks below go by id, and what they open
    // depends on the other two.
    build.setObjects({{1, 1, 0}, {2, 4, 0}});
    EXPECT_FALSE(build.pickEntry(1)) << "type 1 with no sub-type matches no filter";
    EXPECT_TRUE(build.pickEntry(2)) << "the panel runs without its windows";
    // Picking id 2, of type 4 without a sub-type, switches the panel to category 7 and records the
    // list it chose there, even with no window to show it.
    EXPECT_EQ(build.category, 7);
    EXPECT_EQ(build.chosenSub[7], 0xB850u);
}

TEST(MotiveRows, LayoutsAndNames) {
    struct Case {
        bool pets;
        std::int16_t age;
        int layout;
    };
    // Without pets, age 2 gives layout 0, age 3 gives layout 1 and the other ages tried give
    // layout 2. With pets the step lies between 18 and 19, and layout 2 doesn't occur in these
    // cases.
    for (const Case c : {Case{false, 2, 0},
                         {false, 3, 1},
                         {false, 16, 2},
                         {false, 1, 2},
                         {false, 51, 2},
                         {true, 18, 0},
                         {true, 19, 1},
                         {true, 60, 1}})
        EXPECT_EQ(app::MotivesPanel::layoutFor(c.pets, c.age), c.layout) << c.pets << " " << c.age;
    struct Name {
        int motive;
        bool pets;
        std::int16_t species;
        int number;
    };
    // The same motive can have another name for a pet: 13 is 16 without pets and 35 with them.
    // Motive 1 has no name, given as 0, without pets, and with pets it depends on the species,
    // down to 0 again for species 4.
    for (const Name n : {Name{7, false, 0, 2},
                         {5, false, 0, 4},
                         {13, false, 0, 16},
                         {13, true, 1, 35},
                         {1, false, 0, 0},
                         {1, true, 1, 37},
                         {1, true, 2, 37},
                         {1, true, 3, 35},
                         {1, true, 4, 0},
                         {3, false, 0, 0}})
        EXPECT_EQ(app::MotivesPanel::nameNumber(n.motive, n.pets, n.species), n.number) << n.motive << " " << n.pets;
}

TEST(CareerPages, ByAgeSpeciesAndSituation) {
    struct Case {
        // Person data words to set, by index. The words not listed stay 0, so each case names just
        // what decides its page.
        std::map<std::size_t, std::int16_t> words;
        bool job;
        int page;
    };
    // Word 58 is the age, and from 19 on the page depends on having a job, 164 or 165. Word 175
    // turns these into 170 and 171. At 51 with a job, a set word 123 gives 169 instead of 164.
    // Word 186 overrides even a job and gives page 0.
    const std::vector<Case> cases = {
        {{{58, 1}}, false, 0},
        {{{58, 2}}, false, 161},
        {{{58, 3}}, false, 162},
        {{{58, 15}}, false, 162},
        {{{58, 16}}, true, 163},
        {{{58, 19}}, true, 164},
        {{{58, 19}}, false, 165},
        {{{58, 19}, {175, 1}}, true, 170},
        {{{58, 25}, {175, 1}, {173, 0x40}}, false, 171},
        {{{58, 51}}, true, 164},
        {{{58, 51}, {123, 1}}, true, 169},
        {{{58, 51}, {123, 0}}, false, 165},
        {{{58, 19}, {186, 1}}, true, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::int16_t> p(256, 0);
        for (const auto& [w, v] : c.words) p[w] = v;
        EXPECT_EQ(app::CareerPanel::pageFor(p, c.job), c.page) << p[58] << " " << c.job;
    }
    // The text is 19 less the grade, with the grade held to 1 to 13: 2 gives 17 and 12 gives 7,
    // while -5 and 0 count as 1 and 40 counts as 13.
    const std::pair<int, int> grades[] = {{0, 18}, {1, 18}, {2, 17}, {12, 7}, {13, 6}, {40, 6}, {-5, 18}};
    for (const auto& [grade, text] : grades) EXPECT_EQ(app::CareerPanel::gradeText(grade), text) << grade;
    // Ten words end before the age at index 58. The lookup must treat words past the end as 0 and
    // not read beyond the vector.
    EXPECT_EQ(app::CareerPanel::pageFor(std::vector<std::int16_t>(10, 0), false), 0) << "short person data reads 0";
}

TEST(BadgePictures, DecimalDigitsInTheLowByte) {
    // The badges fall into groups that begin at 1, 15 and 31, and the group number sits in the
    // third byte. The place in the group is written with decimal digits as hex: 12 becomes 0x12,
    // and 30 is the 16th of its group and becomes 0x16, not 0x10. Badge 0 has no picture.
    const std::pair<int, std::uint32_t> cases[] = {{0, 0},           {1, 0x30010001},  {12, 0x30010012},
                                                   {14, 0x30010014}, {15, 0x30020001}, {30, 0x30020016},
                                                   {31, 0x30030001}, {34, 0x30030004}, {40, 0x30030010}};
    for (const auto& [badge, picture] : cases) EXPECT_EQ(app::BadgeSlots::badgePicture(badge), picture) << badge;
}

TEST(RelationshipCards, ListedAndOrdered) {
    app::RelationshipEntry e;
    // Bit 15 is the condition for being listed under any filter. With it set, filter 5 takes the
    // entry as it is, while filter 1 also wants flagB.
    e.flags = static_cast<std::uint16_t>(0x8000);
    EXPECT_TRUE(app::RelationshipList::listed(e, 5));
    EXPECT_FALSE(app::RelationshipList::listed(e, 1));
    e.flagB = true;
    EXPECT_TRUE(app::RelationshipList::listed(e, 1));
    e.hidden = true;
    EXPECT_FALSE(app::RelationshipList::listed(e, 5)) << "hidden";
    e.hidden = false;
    e.flags = 0x10;
    EXPECT_FALSE(app::RelationshipList::listed(e, 5)) << "bit 15 clear: never listed";
    e.flags = 0x8010;
    EXPECT_TRUE(app::RelationshipList::listed(e, 3));
    // Filter 4 goes by the level: 4 is still too low and 5 is enough.
    e.level = 4;
    EXPECT_FALSE(app::RelationshipList::listed(e, 4));
    e.level = 5;
    EXPECT_TRUE(app::RelationshipList::listed(e, 4));

    // The checks add one difference at a time, from the weakest rule to the strongest. The name
    // decides while all else is equal, then the second value outweighs the name, and the group
    // outweighs both.
    app::RelationshipEntry a, b;
    a.name = "Ann";
    b.name = "Anne";
    EXPECT_TRUE(app::RelationshipList::before(a, b, 5)) << "a prefix first";
    b.second = 10;
    EXPECT_TRUE(app::RelationshipList::before(b, a, 5)) << "the higher second value first";
    a.group = -1;
    EXPECT_TRUE(app::RelationshipList::before(a, b, 5)) << "the lower group first";
    // The entry a still has the lower group, which would put it first under filter 5. Under filter
    // 4 the rank is looked at before the group, so b wins.
    a.rank = 1;
    b.rank = 2;
    EXPECT_TRUE(app::RelationshipList::before(b, a, 4)) << "filter 4: the higher rank first";
}

TEST(BuildLists, TheTableAndItsFilters) {
    const auto& table = app::BuildCatalogPanel::table();
    EXPECT_EQ(table.size(), 45u);
    std::set<int> categories;
    // A set keeps each category once, however many of the 45 rows share it.
    for (const auto& row : table) categories.insert(row.category);
    EXPECT_EQ(categories.count(8), 0u) << "category 8 has no row";
    EXPECT_EQ(categories.size(), 11u);
    struct Case {
        std::uint32_t filter;
        std::uint16_t type, sub;
        bool matches;
    };
    // The low half of a filter is a mask for the type and the high half one for the sub-type.
    // Filter 0x00010004 takes type 4 with sub-type 1 or 3, since both have bit 0 set, but not 2.
    // With a high half of 0 a sub-type of 0 passes.
    for (const Case c : {Case{0x00000004, 4, 0, true},
                         {0x00000004, 2, 0, false},
                         {0x00010004, 4, 1, true},
                         {0x00010004, 4, 2, false},
                         {0x00010004, 4, 3, true},
                         {0x10000001, 1, 0x1000, true}})
        EXPECT_EQ(app::BuildCatalogPanel::matches(c.filter, {1, c.type, c.sub}), c.matches) << std::hex << c.filter;
}

TEST(WantLayouts, TheFirstWithRoomElseTheLast) {
    // Each entry is wants, fears and the layout expected. Four and three fit layout 0, and a
    // fourth fear moves on to layout 1. Counts that fit no earlier layout, such as 4 and 5 or 9
    // and 9, end at layout 6, so there is always one to draw.
    const std::tuple<std::size_t, std::size_t, std::size_t> cases[] = {
        {4, 3, 0}, {0, 0, 0}, {4, 4, 1}, {5, 3, 2}, {5, 4, 3}, {6, 2, 4}, {6, 4, 5}, {7, 3, 6}, {4, 5, 6}, {9, 9, 6}};
    for (const auto& [wants, fears, layout] : cases)
        EXPECT_EQ(app::WantsPanel::layoutFor(wants, fears), layout) << wants << " " << fears;
}

TEST(RewardPictures, ByAspiration) {
    // Each aspiration is a single bit, but the pictures don't follow the bit order: 1 gives child
    // 5 and 2 gives child 1. Values that are no single known bit, such as 0 and -1, fall back to
    // child 0, which 8 uses as well.
    const std::pair<std::int16_t, int> cases[] = {{1, 5},  {2, 1},   {4, 2},   {8, 0}, {16, 3}, {32, 4},
                                                  {64, 6}, {128, 7}, {256, 8}, {0, 0}, {-1, 0}};
    for (const auto& [aspiration, child] : cases) EXPECT_EQ(app::RewardsPanel::aspirationPicture(aspiration), child);
}

} // namespace

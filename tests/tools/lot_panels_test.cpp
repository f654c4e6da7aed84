// The lot-mode panels over the sample install's scripts, composed on the CPU as orvane-ui-shot
// composes them: the motives tab's rows and bars, the tabs and end caps, the catalog grid's
// pages, notifications entering and timing out on a stepped clock, the pause frame, and each
// panel's own rules. ORVANE_SAMPLE_MAKER names the sample maker (the tests are skipped without it).

#include "tools/lot_panels_shot.hpp"

#include "app/lot/build_catalog_panel.hpp"
#include "app/lot/pet_panel.hpp"
#include "app/lot/skewer.hpp"
#include "content/picture_ops.hpp"
#include "sim/fake_code_source.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

using Rgb = std::array<int, 3>;

// Owns the temporary folder the maker writes into, so install is usable only while this object
// lives. install is set even when the maker fails, so check made before using the path.
struct SampleInstall {
    ts2::test::TempFolder folder;
    std::filesystem::path install;
    bool made = false;
    explicit SampleInstall(const char* maker) {
        const auto root = folder.path() / "sample";
        // Both paths are quoted so that spaces in them survive the shell. Standard output is
        // dropped, while the maker's error output still reaches the test log.
        const std::string command = "\"" + std::string(maker) + "\" \"" + root.string() + "\" >/dev/null";
        made = std::system(command.c_str()) == 0;
        install = root / "install" / "The Sims 2";
    }
};

// Runs the maker at most once: the local static is built on the first call that finds the variable
// set, and later calls return the same object. The tests therefore share one install on disk and
// must leave it unchanged.
const SampleInstall* sample() {
    const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
    if (!maker) return nullptr;
    static const SampleInstall made(maker);
    return &made;
}

// The palettes' ramp: step i of n from red to green.
Rgb ramp(int i, int n) {
    // Whole-number steps: with n = 10, step 0 gives t = 0 (red), step 5 gives 5 x 255 / 9 = 141
    // and step 9 gives 255 (green). A ramp of one step is plain green, which also avoids dividing
    // by zero.
    const int t = n > 1 ? i * 255 / (n - 1) : 255;
    return {255 - t, t, 0};
}

// Each test gets a Shot of its own at 800 x 600, so what one test clicks or sets doesn't reach the
// next. now is the stepped clock in nanoseconds; it moves only when a test adds to it, which makes
// the timing checks exact.
struct Panels : ::testing::Test {
    std::unique_ptr<lotpanels::Shot> shot;
    std::uint64_t now = 0;

    void SetUp() override {
        const SampleInstall* s = sample();
        // The skip returns from SetUp with shot still null, as does the failed assertion below. A
        // derived fixture goes on running its own SetUp after this one, so it has to test shot
        // before it uses a panel.
        if (!s) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
        ASSERT_TRUE(s->made);
        shot = std::make_unique<lotpanels::Shot>(s->install, 800, 600);
    }
    ts2::ui::Screen& screen() { return shot->screen; }
    app::PanelClock clock() {
        // The lambda holds the fixture and not a copy of now, so a panel given this clock sees
        // each later step without being told. The clock must not be called after the fixture is
        // gone.
        return app::PanelClock{[this] { return now; }};
    }
    int load(std::uint32_t instance, int x = 0, int y = 0) {
        return screen().loadScript(app::kPanelScripts, instance, x, y, -1);
    }
    // The colour drawn at a screen point, composed from a small square around it.
    Rgb colourAt(int x, int y) {
        const std::vector<std::uint8_t> p = shot->compose(x, y, 1, 1);
        return {p[0], p[1], p[2]};
    }
    // Judges a window by its middle pixel, so a bar's fill counts and its edges don't. The halves
    // are whole-number divisions, so an odd size rounds towards the top left.
    Rgb centreOf(int w) {
        const auto [x, y] = screen().screenPosition(w);
        return colourAt(x + screen().width(w) / 2, y + screen().height(w) / 2);
    }
    // A negative window number gives false without asking the screen. The motive groups, arrows
    // and markers can thus be checked in loops even where an entry has no window, but a false
    // result doesn't tell a hidden window from an absent one.
    bool shown(int w) { return w >= 0 && screen().isShown(w); }
    int child(int w, std::uint32_t id) { return screen().findChild(w, id); }
};

// ---- Motives ---------------------------------------------------------------------------------

TEST_F(Panels, MotiveRowsByAgeWithBarsInTheirValuesPaletteRow) {
    app::SimPanel& sim = shot->sim;
    struct Case {
        std::int16_t age;
        std::size_t layout, rows;
    };
    // Indexed by motive number. Motives 5 and 6 sit at the two ends of the range, -100 and 100,
    // and the others lie between, so that bars in one layout fall on different palette steps.
    int motives[16] = {0, 0, 0, 0, 0, -100, 100, 40, -35, 0, 0, 0, 0, 99, 5, -60};
    // Ages 19 and 51 share layout 2 with 8 rows, age 2 uses layout 0 with 6 and age 3 layout 1
    // with 7. Running 51 last also checks that layout 2 comes back after the other two have been
    // shown.
    for (const Case c : {Case{19, 2, 8}, {2, 0, 6}, {3, 1, 7}, {51, 2, 8}}) {
        sim.motives.update(1, c.age, 0, motives, true);
        const auto& layout = sim.motives.layouts[c.layout];
        EXPECT_EQ(layout.rows.size(), c.rows) << "age " << c.age;
        // Exactly one of the three groups may show, so an update for another age has to hide the
        // group of the age before it.
        for (std::size_t l = 0; l < 3; ++l) EXPECT_EQ(shown(sim.motives.layouts[l].group), l == c.layout) << c.age;
        for (const auto& row : layout.rows) {
            // The row says which motive it stands for, so the check holds whatever order the rows
            // come in. The value is turned into one of 8 steps, 0 to 7, and that step's ramp
            // colour must be the one drawn.
            const int step = ts2::tga::stripIndex(motives[row.motive], -100, 100, 8);
            EXPECT_EQ(centreOf(row.bar), ramp(step, 8)) << "motive " << row.motive << " age " << c.age;
        }
    }
    // The adult's eighth row is motive 13, named from the text list.
    const auto& adult = sim.motives.layouts[2].rows;
    // An assertion and not an expectation, because back() on an empty list below would be
    // undefined.
    ASSERT_EQ(adult.size(), 8u);
    EXPECT_EQ(adult.back().motive, 13);
    EXPECT_EQ(screen().caption(child(adult.back().row, 8)), "Environment");
}

TEST_F(Panels, MotiveTrendsShowRisingArrowsAndClearOnAnotherSim) {
    app::MotivesPanel& m = shot->sim.motives;
    m.clock = clock();
    int motives[16] = {};
    // Counts the shown arrows of a row among the given child ids. Ids 1 to 3 are the rising ones;
    // 4 to 6 must stay hidden while the value climbs.
    const auto arrows = [&](const app::MotivesPanel::Row& row, std::initializer_list<std::uint32_t> ids) {
        int n = 0;
        for (const std::uint32_t id : ids) n += shown(child(row.row, id));
        return n;
    };
    const app::MotivesPanel::Row* hunger = nullptr;
    std::vector<int> rising;
    // Each round moves the clock by exactly half a second, the least that lets the panel take a
    // new sample, and raises motive 7 by 2, from 0 to 12. The count is recorded for each round
    // because the arrows must build up gradually, not appear together.
    for (int i = 0; i < 7; ++i) {
        now += 500'000'000;
        motives[7] = 2 * i;
        m.update(3, 19, 0, motives, true);
        hunger = &m.layouts[2].rows.front();
        rising.push_back(arrows(*hunger, {1, 2, 3}));
        EXPECT_EQ(arrows(*hunger, {4, 5, 6}), 0);
    }
    EXPECT_EQ(rising, (std::vector<int>{0, 1, 1, 2, 2, 3, 3}))
        << "more arrows as the average moves away, three at most";
    // One nanosecond short of the next sample. The fall to -100 is large enough to change the
    // arrows if it were read, so three arrows still standing show that the update was ignored for
    // the trend.
    now += 499'999'999;
    motives[7] = -100;
    m.update(3, 19, 0, motives, true);
    EXPECT_EQ(arrows(*hunger, {1, 2, 3}), 3) << "no sample before half a second";
    // The clock hasn't moved since the last call, so the new id in the first argument must clear
    // the arrows by itself. Otherwise one Sim's trend would be shown against another's motives.
    m.update(4, 19, 0, motives, true);
    EXPECT_EQ(arrows(*hunger, {1, 2, 3, 4, 5, 6}), 0) << "another Sim hides every arrow";
}

TEST_F(Panels, PetMotiveRowsAndTheSpeciesName) {
    app::PetPanel pet;
    pet.build(screen(), load(0xFEED2000));
    int motives[16] = {};
    // The pet panel has layouts of its own: age 10 uses layout 0 with 5 rows and age 30 layout 1
    // with 8. The third argument is the species, which picks the name of the last row below.
    pet.motives.update(1, 10, 1, motives, true);
    EXPECT_EQ(pet.motives.layouts[0].rows.size(), 5u);
    // Accepts a group that isn't shown when page 0 itself isn't visible, so the check has force
    // only while that page is open.
    EXPECT_TRUE(shown(pet.motives.layouts[0].group) || !screen().isVisible(pet.pages[0]));
    pet.motives.update(1, 30, 2, motives, true);
    ASSERT_EQ(pet.motives.layouts[1].rows.size(), 8u);
    EXPECT_EQ(screen().caption(child(pet.motives.layouts[1].rows.back().row, 8)), "Chew") << "string 37 for species 2";
    // Id and age are as before and only the species differs, so the caption has to be renewed on
    // an update that keeps the same layout.
    pet.motives.update(1, 30, 3, motives, true);
    EXPECT_EQ(screen().caption(child(pet.motives.layouts[1].rows.back().row, 8)), "Scratch")
        << "string 35 for species 3";
}

// ---- Sim panel tabs and caps -----------------------------------------------------------------

TEST_F(Panels, ASecondClickOnTheOpenTabShowsTheNoTabEndCap) {
    app::SimPanel& sim = shot->sim;
    const int panel = shot->livePanel;
    const int row = child(panel, 0xA94E97F4);
    const int tab1 = child(row, 0x0D8AB291);
    // The walk below depends on this start. Its clicks lead from tab 1 open, to no tab, to tab 3,
    // and then to the collapsed panel with tab 3 still open.
    ASSERT_EQ(sim.openTab, 1);
    EXPECT_TRUE(shown(child(panel, 0xA94E97EC))) << "expanded with a tab";
    // clicked returns true when the panel took the click; the last check of this test shows the
    // false case, where the click is left to someone else.
    EXPECT_TRUE(sim.clicked(tab1));
    EXPECT_EQ(sim.openTab, 0);
    EXPECT_TRUE(shown(child(panel, 0xA94E97E6))) << "expanded without a tab";
    // The end cap follows two facts, expanded or not and tab or no tab: 0xA94E97EC is expanded
    // with a tab, 0xA94E97E6 expanded without, 0xA94E97EB collapsed with one. When one comes up
    // the others must go, or two caps would be drawn together.
    for (const std::uint32_t cap : {0xA94E97ECu, 0xA94E97EBu, 0xA94E97F2u}) EXPECT_FALSE(shown(child(panel, cap)));
    EXPECT_FALSE(shown(child(panel, 0xA94E97EA))) << "no page holder";
    EXPECT_FALSE(shown(child(panel, 0xA94E97F5))) << "no stretch piece";
    EXPECT_EQ(screen().x(child(panel, 0xA94E97E6)), 524);
    // Tab 3 hides both 0x49064801 pieces; a toggle collapses even with a tab open.
    EXPECT_TRUE(sim.clicked(child(row, 0x57DEFBF4)));
    EXPECT_FALSE(shown(child(panel, 0x49064801)));
    EXPECT_FALSE(shown(child(panel, 0x49064802)));
    EXPECT_TRUE(sim.clicked(child(child(panel, 0xCD8B8B10), 0x4E5C9010)));
    EXPECT_FALSE(sim.expanded);
    EXPECT_TRUE(shown(child(panel, 0xA94E97EB))) << "collapsed with a tab";
    EXPECT_EQ(screen().x(child(panel, 0xA94E97E8)), 316);
    // The two windows must not show together while the panel is collapsed; either one alone, or
    // neither, passes.
    EXPECT_FALSE(shown(sim.wantsWindow) && shown(child(panel, 0xA94E97E7)));
    // A click on the wants while collapsed is not the panel's.
    EXPECT_FALSE(sim.clicked(child(sim.wantsWindow, 0xA001)));
}

TEST_F(Panels, MarkersFollowTheirBits) {
    app::SimPanel& sim = shot->sim;
    // Marker i follows bit i, so bits 0 and 8 show markers 0 and 8. Marker 3 has no window and
    // holds -1, which shown() counts as hidden, so the loop below can run over the entire list.
    sim.showMarkers(0b100000001);
    EXPECT_TRUE(shown(sim.markers[0]));
    EXPECT_EQ(sim.markers[3], -1);
    EXPECT_TRUE(shown(sim.markers[8]));
    EXPECT_FALSE(shown(sim.markers[1]));
    sim.showMarkers(0);
    for (const int m : sim.markers) EXPECT_FALSE(shown(m));
}

// ---- Meters ----------------------------------------------------------------------------------

TEST_F(Panels, MoodAspirationAndAgeMeters) {
    app::SimPanel& sim = shot->sim;
    // Sums the visible extra windows over the mood meters, so that one number tells whether they
    // come and go together.
    const auto extras = [&] {
        int n = 0;
        for (const auto& m : sim.mood.meters)
            for (const int w : m.extras) n += screen().isVisible(w);
        return n;
    };
    // The first value stays at -100 in both calls, so the jump between them comes from the second
    // alone. At 75 the meter is full, step 9 of 0 to 9, with its four extras; at 74 it drops to
    // step 0 and the extras go.
    sim.mood.updateForPerson(-100, 75);
    EXPECT_EQ(centreOf(sim.mood.meters[1].window), ramp(9, 10)) << "a score of 75 fills the mood";
    EXPECT_EQ(extras(), 4);
    sim.mood.updateForPerson(-100, 74);
    EXPECT_EQ(centreOf(sim.mood.meters[1].window), ramp(0, 10));
    EXPECT_EQ(extras(), 0);

    // 29999 and 30000 stand on either side of the point where the meter is full: one less gives
    // column 9 without the extra window, and reaching it brings the window up.
    sim.aspiration.update(0, 29999, 50, 7);
    EXPECT_EQ(sim.aspiration.points.column, 9) << "99 of 100";
    EXPECT_FALSE(screen().isVisible(sim.aspiration.points.extra));
    EXPECT_TRUE(screen().isVisible(sim.aspiration.levels[4].holder)) << "level 7 shows level window 4";
    // The last argument is the level. 7 was shown by level window 4 and -1 is shown by window 0,
    // so the change must also hide the window that was up.
    sim.aspiration.update(0, 30000, 50, -1);
    EXPECT_TRUE(screen().isVisible(sim.aspiration.points.extra));
    EXPECT_TRUE(screen().isVisible(sim.aspiration.levels[0].holder));
    EXPECT_FALSE(screen().isVisible(sim.aspiration.levels[4].holder));

    sim.age.updateForPerson(1, 3, 5, {0, 0});
    for (const auto& e : sim.age.entries) EXPECT_FALSE(screen().isVisible(e.window)) << "a baby shows no age window";
    EXPECT_EQ(screen().tipText(sim.age.tipWindow), "");
    // The bar takes the share first / second of its full 200 pixels: 5 of 5 gives 200, and 1 of 4
    // below gives 200 / 4 = 50.
    sim.age.updateForPerson(19, 5, 5, {44, 3});
    EXPECT_EQ(screen().width(sim.age.entries[3].bar), 200) << "first equal to second: the full width";
    EXPECT_EQ(screen().tipText(sim.age.tipWindow), "3 days left");
    sim.age.updateForPerson(19, 1, 4, {44, 3});
    EXPECT_EQ(screen().width(sim.age.entries[3].bar), 50);
}

// ---- Aspiration popup ------------------------------------------------------------------------

TEST_F(Panels, TheAspirationPopupOpensAfterHalfASecondOfRest) {
    app::AspirationPopup& popup = shot->sim.popup;
    popup.clock = clock();
    const int button = popup.hoverWindow;
    const auto [bx, by] = screen().screenPosition(button);
    int asked = 0;
    // Counts the calls, so that the checks below can tell content fetched once for an opening from
    // content fetched at each tick.
    const auto content = [&] {
        ++asked;
        return app::AspirationPopup::Content{"Fortune", "Wants money", "", std::nullopt};
    };
    popup.mouseMoved(bx + 2, by + 2);
    // The wait runs from the move onto the button, and the popup must still be closed one
    // nanosecond before half a second. Leaving and coming back starts it again, so the single
    // nanosecond added below, which would have completed the first wait, opens nothing.
    now += 499'999'999;
    popup.tick(content);
    EXPECT_FALSE(popup.open);
    popup.mouseMoved(0, 0);
    popup.mouseMoved(bx + 2, by + 2);
    now += 1;
    popup.tick(content);
    EXPECT_FALSE(popup.open) << "moving out and back restarts the wait";
    // Half a second on from the last tick, which puts the clock past the wait counted from the
    // second move in.
    now += 500'000'000;
    popup.tick(content);
    ASSERT_TRUE(popup.open);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(shown(popup.popup));
    EXPECT_FALSE(shown(child(popup.popup, 40969))) << "no detail: no detail text";
    EXPECT_FALSE(shown(child(popup.popup, 40970)));
    EXPECT_EQ(screen().caption(child(popup.popup, 40964)), "Fortune");
    popup.tick(content);
    EXPECT_EQ(asked, 1) << "the content is fetched once an opening";
    // Hiding the panel closes the popup at the next frame.
    screen().setVisible(shot->livePanel, false);
    popup.tick(content);
    EXPECT_FALSE(popup.open);
    EXPECT_FALSE(screen().isVisible(popup.popup));
}

// ---- Career page -----------------------------------------------------------------------------

struct Career : Panels {
    ts2::test::FakeCodeSource code;
    // Both are indexed by word number and start at 0. The page takes its facts from them at
    // update, so a test changes a word and calls update again to see the effect.
    std::vector<std::int16_t> person = std::vector<std::int16_t>(256, 0);
    std::vector<std::int16_t> globals = std::vector<std::int16_t>(256, 0);
    app::CareerPanel& career() { return shot->sim.career; }
    void SetUp() override {
        Panels::SetUp();
        if (!shot) return;
        auto& job = code.definitionsByGuid[0x00020001];
        job.group = 0x7F000020;
        // Table 0x1019 holds the number of levels, 3. The tables after it are indexed by level,
        // with a filler 0 at index 0: level 1 reads 100 from 0x1000 for the pay, and 0 and 8 from
        // 0x1001 and 0x1002 for the hours 12 am to 8 am.
        code.constantTables[{0x7F000020, 0x1019}] = {3};
        code.constantTables[{0x7F000020, 0x1000}] = {0, 100, 200, 300};
        code.constantTables[{0x7F000020, 0x1001}] = {0, 0, 9, 9};
        code.constantTables[{0x7F000020, 0x1002}] = {0, 8, 8, 8};
        // One bit a day for each level: 0x1F sets bits 0 to 4 and 0x7F bits 0 to 6. Bit 6 is
        // therefore clear at level 1 and set at level 3, the difference that ThePensionAndTheDays
        // checks.
        code.constantTables[{0x7F000020, 0x101A}] = {0, 0x1F, 0x1F, 0x7F};
        // The skill needed by level. A mark shows the need of the level above the present one, so
        // level 1 reads 500, and level 3, the last, has no mark to show.
        code.constantTables[{0x7F000020, 0x1004}] = {0, 200, 500, 1000};
        code.texts[{0x7F000020, 0x93, 1}] = "Intern";
        code.texts[{0x7F000020, 0x93, 3}] = "Clerk";
        // Word 58 is the age and word 57 the job level; a level of 0 means no job. Tests change
        // these two to move between the adult, teen and elder pages.
        person[58] = 19;
        person[57] = 1;
        // The job's guid in two 16-bit words, low word first: 1 + 2 x 65536 = 0x00020001, the key
        // under which the definition was stored above. Its group then leads to the tables and
        // texts.
        person[89] = 1;
        person[90] = 2;
    }
};

TEST_F(Career, AnAdultsJobPageWithMeterHoursAndMarks) {
    career().update(person, globals, code);
    const int page = career().page;
    const int job = app::directChild(screen(), page, 164);
    EXPECT_TRUE(screen().isVisible(job));
    EXPECT_FALSE(screen().isVisible(app::directChild(screen(), page, 165)));
    EXPECT_EQ(screen().caption(child(job, 0x77E74B47)), "Intern");
    // The two bytes are the UTF-8 form of the sign that stands before an amount. The literal is
    // split because a hex escape takes in as many hex digits as follow it, and would swallow the
    // digits of 100.
    EXPECT_EQ(screen().caption(child(job, 0x47E74B6D)), "\xC2\xA7"
                                                        "100");
    EXPECT_EQ(screen().caption(child(job, 0x27E74B64)), "12 am - 8 am");
    EXPECT_EQ(screen().tipText(child(job, 0x27E74B64)), "Work from 12 am to 8 am; the car comes at 11 pm")
        << "a job starting at hour 0 gives 23 as the third hour";
    EXPECT_TRUE(screen().isVisible(app::directChild(screen(), page, 167)));
    // Level 1 of 3: the first skill's mark for 500 stands at (180 / 10) x (5 - 1).
    EXPECT_TRUE(screen().isVisible(career().skills[0].mark));
    EXPECT_EQ(screen().x(career().skills[0].mark), 72);
    // The title with word 65 at 1 is the second job title, level + 3.
    person[65] = 1;
    person[57] = 3;
    // Title n stands at text 2n - 1: level 1 reads text 1, and the second title of level 3 is n =
    // 3 + 3 = 6, hence text 11.
    code.texts[{0x7F000020, 0x93, 11}] = "Chief";
    career().update(person, globals, code);
    EXPECT_EQ(screen().caption(child(job, 0x77E74B47)), "Chief");
    for (const auto& skill : career().skills) EXPECT_FALSE(screen().isVisible(skill.mark)) << "the top level";
}

TEST_F(Career, LevelsOutsideTheTablesReadZero) {
    // The tables end at index 3, so level 9 finds nothing in any of them. Pay, start and length
    // all read 0, which is why the hours come out as 12 am to 12 am.
    person[57] = 9;
    career().update(person, globals, code);
    const int job = app::directChild(screen(), career().page, 164);
    EXPECT_EQ(screen().caption(child(job, 0x47E74B6D)), "\xC2\xA7"
                                                        "0");
    EXPECT_EQ(screen().caption(child(job, 0x27E74B64)), "12 am - 12 am");
    // The lookup itself gives 0 for an index below the table and, on the next line, for a group
    // that has no table, so the page needs no checks of its own before asking.
    EXPECT_EQ(app::careerConstant(code, 0x7F000020, 0x1000, -1), 0);
    EXPECT_EQ(app::careerConstant(code, 0x7F000099, 0x1000, 0), 0) << "no table";
    for (const auto& skill : career().skills) EXPECT_FALSE(screen().isVisible(skill.mark));
}

TEST_F(Career, SkillBarsAndTheTeenViews) {
    // Word 10 feeds the first skill's bar and word 12 the second's. 1000 is the full value and
    // fills barWidth - 1 pixels; values count in steps of 100, so 99 shows no bar.
    person[10] = 1000;
    person[12] = 99;
    career().update(person, globals, code);
    EXPECT_EQ(screen().width(career().skills[0].bar), career().barWidth - 1);
    EXPECT_FALSE(screen().isVisible(career().skills[1].bar)) << "99 rounds down to nothing";
    // Age 16 replaces the adult's page 164 with the teen page 163, where teenView 2 asks for the
    // job view, child 179. That view needs a job: at level 0 below, the school view, child 177, is
    // shown in its place.
    person[58] = 16;
    career().teenView = 2;
    career().update(person, globals, code);
    const int teen = app::directChild(screen(), career().page, 163);
    EXPECT_TRUE(screen().isVisible(child(teen, 179)));
    EXPECT_FALSE(screen().isVisible(child(teen, 177)));
    EXPECT_TRUE(screen().isVisible(app::directChild(screen(), career().page, 167)));
    person[57] = 0;
    career().update(person, globals, code);
    EXPECT_TRUE(screen().isVisible(child(teen, 177))) << "losing the job shows the school page";
    EXPECT_FALSE(screen().isVisible(child(teen, 179)));
    // A click on the teen page's school button chooses the school view.
    EXPECT_TRUE(career().clicked(child(teen, 180)));
    EXPECT_EQ(career().teenView, 1);
}

TEST_F(Career, ThePensionAndTheDays) {
    // Age 60 with no job and an amount in word 123 is the pensioner's case: page 169 shows with
    // the amount in child 193, its thousands set off by a comma.
    person[58] = 60;
    person[123] = 1500;
    person[57] = 0;
    career().update(person, globals, code);
    const int elder = app::directChild(screen(), career().page, 169);
    EXPECT_TRUE(screen().isVisible(elder));
    EXPECT_TRUE(screen().isVisible(child(elder, 193)));
    EXPECT_EQ(screen().caption(child(child(elder, 193), 0x2D0A50A6)), "\xC2\xA7"
                                                                      "1,500");
    EXPECT_FALSE(screen().isVisible(app::directChild(screen(), career().page, 167))) << "no meter";
    // Back to a working adult at level 3, whose day table has bit 6 set. Global word 34 is today's
    // day number, so 6 puts the mark on the first button.
    person[58] = 19;
    person[123] = 0;
    person[57] = 3;
    globals[34] = 6;
    career().update(person, globals, code);
    const int strip = child(app::directChild(screen(), career().page, 164), 0x47E74B6E);
    // Bits 0..6 all set at level 3; the first button stands for bit 6 (Sunday), today.
    for (std::uint32_t k = 0; k < 7; ++k) EXPECT_NE(screen().window(child(strip, 0x0C1FC411 + k))->buttonState, 3);
    const int today = child(strip, 0x0C1FC421);
    EXPECT_TRUE(screen().isVisible(today));
    // Half the difference of 22 and 8 gives x 7, which centres the mark on the first button.
    EXPECT_EQ(screen().x(today), (22 - 8) / 2);
    person[57] = 1;
    career().update(person, globals, code);
    EXPECT_EQ(screen().window(child(strip, 0x0C1FC411))->buttonState, 3) << "bit 6 clear at level 1";
}

// ---- Page set, personality and item grid -----------------------------------------------------

TEST_F(Panels, PersonalitySignAndAgeBar) {
    // openTab is set directly and not by a click, so layOut has to be called for the windows to
    // follow it.
    shot->sim.openTab = 4;
    shot->sim.layOut();
    app::PersonalityPage& page = shot->sim.tab4Pages.personality;
    std::vector<std::int16_t> p(256, 0);
    // Five personality values for the page to match. While word 70, the sign, is 0 the page works
    // the sign out from them; a sign stored there, such as the 12 below, is used as it is.
    p[6] = 800;
    p[2] = 300;
    p[5] = 300;
    p[7] = 500;
    p[3] = 600;
    page.update(p);
    EXPECT_EQ(page.sign, 1) << "word 70 at 0: the nearest reference personality";
    EXPECT_EQ(screen().height(page.ageBar.window), page.ageBar.height - 1) << "word 82 at 0 fills the upward bar";
    // The bar grows upwards, so its top edge moves with its height: filled to height - 1, it
    // starts at y 1.
    EXPECT_EQ(screen().y(page.ageBar.window), 1);
    // The bar runs against word 82: 0 fills it and 1000 leaves nothing, so its window is hidden.
    p[82] = 1000;
    p[70] = 12;
    page.update(p);
    EXPECT_FALSE(screen().isVisible(page.ageBar.window));
    EXPECT_EQ(page.sign, 12);
    EXPECT_EQ(centreOf(child(page.page, 4102)), (Rgb{220, 80, 20})) << "the sign's picture";
}

TEST_F(Panels, TheItemGridPagesSevenItems) {
    app::SimPageSet& set = shot->sim.tab4Pages;
    set.selectPage(0x60000000);
    app::PagedItemGrid& grid = set.itemGrid;
    // One item more than the six cells of a page. The first page must offer only the next button,
    // 4101, and the second, with the seventh item alone, only the back button, 4100.
    std::vector<app::PagedItemGrid::Item> items(7);
    for (std::size_t i = 0; i < items.size(); ++i) items[i].name = "Item " + std::to_string(i);
    grid.setItems(items);
    const int small = child(grid.page, 4096);
    const auto visibleCells = [&] {
        int n = 0;
        for (const auto& c : grid.smallCells) n += screen().isVisible(c.window);
        return n;
    };
    EXPECT_EQ(visibleCells(), 6);
    EXPECT_TRUE(screen().isVisible(child(small, 4101)));
    EXPECT_FALSE(screen().isVisible(child(small, 4100)));
    EXPECT_TRUE(grid.clicked(child(small, 4101)));
    EXPECT_EQ(visibleCells(), 1);
    EXPECT_TRUE(screen().isVisible(child(small, 4100)));
    EXPECT_FALSE(screen().isVisible(child(small, 4101)));
    // Choosing the cell opens the detail; a shorter list pulls the page back.
    EXPECT_TRUE(grid.clicked(child(grid.smallCells[0].window, 13)));
    // The first cell of page 1 is item 1 x 6 + 0 = 6: the selection counts through the entire
    // list, not within the page.
    EXPECT_EQ(grid.selected, 6u);
    EXPECT_TRUE(screen().isVisible(grid.detailPopup));
    EXPECT_EQ(screen().caption(child(grid.detailPopup, 161)), "Item 6");
    items.resize(3);
    // With three items left, neither item 6 nor a second page exists. Besides going back to page
    // 0, setItems has to drop the selection and hide its popup, or the detail would stand for an
    // item no longer in the list.
    grid.setItems(items);
    EXPECT_EQ(grid.pageIndex, 0);
    EXPECT_FALSE(grid.hasSelection);
    EXPECT_FALSE(screen().isVisible(grid.detailPopup));
}

TEST_F(Panels, PageSetMetersTilesAndBadges) {
    app::SimPageSet& set = shot->sim.tab4Pages;
    std::vector<std::int16_t> p(256, 0);
    // The badge page is chosen before the panel hears of an age. The update for age 2 must then
    // leave it for page 0x40000000 by itself, without a click.
    set.selectPage(0x70000000);
    set.update(2, p, {});
    EXPECT_EQ(set.chosenPage, 0x40000000u) << "a toddler can't open the badge page";
    // Fails only if the click is taken and also opens the badge page; a click that is taken but
    // changes nothing is allowed.
    EXPECT_FALSE(set.click(child(set.panel, 0x70000000)) && set.chosenPage == 0x70000000u);
    set.update(19, p, {});
    EXPECT_TRUE(set.pageEnabled);

    app::MeterList& list = set.meterList;
    ASSERT_EQ(list.collapsed.size(), 9u);
    EXPECT_TRUE(list.click(child(child(list.panel, 0x1000), 0x1005)));
    EXPECT_EQ(list.page, 1);
    EXPECT_FALSE(screen().isVisible(child(child(list.panel, 0x1000), 0x1005))) << "no third page";
    EXPECT_EQ(screen().caption(child(list.collapsed[8].window, 1)), "Meter 18");
    // Nine meters fit on a page, so the last on page 1 is 9 + 8 = 17 counted from 0. That is the
    // one captioned Meter 18, and its value lies at word 124 + 17.
    p[124 + 17] = 950;
    list.update(p);
    EXPECT_EQ(screen().width(list.collapsed[8].meter.window), 104) << "950 in 10 steps fills as 900";

    // Badges are numbered from 1 through both words: bit 0 of word 182 is badge 1, its bit 13
    // badge 14, and bit 0 of word 185 badge 15.
    p[182] = static_cast<std::int16_t>(1 | (1 << 13));
    p[185] = 1;
    set.badges.update(p);
    EXPECT_EQ(set.badges.shown, (std::array<int, 3>{1, 14, 15}));
    // Tile i stands for word 204 + i. Word 215 names 205 as the active one, which is tile 1, while
    // the list passed to update names 204, which is tile 0; the two marks are independent.
    p[215] = 205;
    p[205] = 300;
    set.tiles.update(p, {204});
    ASSERT_GE(set.tiles.tiles.size(), 2u);
    EXPECT_EQ(set.tiles.tiles[1].shownActive, 1);
    EXPECT_EQ(set.tiles.tiles[0].shownListed, 1);
    EXPECT_EQ(set.tiles.tiles[0].shownActive, 0);
}

// ---- Relationships ---------------------------------------------------------------------------

TEST_F(Panels, RelationshipCardsBarsNumbersAndStrips) {
    app::RelationshipList& list = shot->sim.tab2List;
    std::vector<app::RelationshipEntry> entries(8);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].other = static_cast<std::int16_t>(i + 1);
        entries[i].flags = static_cast<std::uint16_t>(0x8000);
        // Names run backwards, H for entry 0 down to A for entry 7, with equal values throughout.
        // Sorting by name must therefore reverse the order given, which an unsorted list couldn't
        // pass for.
        entries[i].name = std::string(1, static_cast<char>('H' - i));
        entries[i].first = 100;
        entries[i].second = -100;
    }
    entries[0].firstProgress = 0.5f;
    // Entry 1, named G, is left out. Seven remain, so A to F fill the first page and H stands
    // alone on the second.
    entries[1].hidden = true;
    list.setEntries(entries, 0);
    EXPECT_EQ(list.entries.size(), 7u);
    EXPECT_EQ(list.entries.front().name, "A") << "by name when group and second value are equal";
    // A reference to the first card, which is reused as pages turn: it shows A now and H after the
    // click on next.
    const app::RelationshipList::Card& card = list.collapsed.cards[0];
    EXPECT_EQ(card.firstBarRow, 7) << "100: the palette's last row";
    EXPECT_EQ(card.secondBarRow, 0) << "-100: its first";
    EXPECT_EQ(screen().caption(card.firstNumber), "100");
    EXPECT_EQ(screen().caption(card.secondNumber), "-100");
    const int next = child(child(list.panel, 0x1000), 0x1005);
    EXPECT_TRUE(screen().isVisible(next)) << "seven on pages of six";
    EXPECT_TRUE(list.click(next));
    EXPECT_FALSE(screen().isVisible(next));
    EXPECT_FALSE(screen().isVisible(card.firstStrip) && card.shown->name != "H");
    EXPECT_EQ(card.shown->name, "H") << "H sorts last, alone on the second page";
    EXPECT_TRUE(screen().isVisible(card.firstStrip));
    // Only entry 0, H, was given progress, so its strip is the one to show. A left edge of 600 for
    // frame 12 makes each frame 50 pixels wide.
    EXPECT_EQ(screen().window(card.firstStrip)->sourceRect[0], 600) << "frame 12 at 0.5";
    EXPECT_TRUE(list.click(child(child(list.panel, 0x1000), 0x1004)));
    list.setEntries(entries, 0);
    EXPECT_EQ(list.page, 0);
    // The second argument tells what kind the list's owner is, and 3 makes it a pet. The filter is
    // disabled for it and must be enabled again by the 0 that follows.
    list.setEntries(entries, 3);
    EXPECT_EQ(screen().window(list.collapsed.filters[3])->buttonState, 3) << "a pet's filter 4 is disabled";
    list.setEntries(entries, 0);
    EXPECT_NE(screen().window(list.collapsed.filters[3])->buttonState, 3);
    EXPECT_TRUE(list.click(list.collapsed.filters[3]));
    // Filters count from 1 while the buttons count from 0, so button 3 sets filter 4.
    EXPECT_EQ(list.filter, 4);
    list.setEntries(entries, 0);
    EXPECT_TRUE(list.entries.empty()) << "filter 4 with levels below 5 lists nothing";
}

// ---- Rewards ---------------------------------------------------------------------------------

TEST_F(Panels, RewardsViewsPermissionsAndCounts) {
    app::RewardsPanel& rewards = shot->sim.tab5Panel;
    app::RewardsContent content;
    content.aspiration = 4;
    // A negative score checks that the sign stands before the grouped digits: -1,234.
    content.score = -1234;
    rewards.setContent(content);
    const int points = child(rewards.panel, 0xD0000000);
    EXPECT_TRUE(screen().isVisible(points));
    EXPECT_EQ(screen().window(points)->buttonState, 3) << "without pastBaby the point view is disabled";
    EXPECT_TRUE(screen().isVisible(app::directChild(screen(), points, 2)));
    // Child 2 of each picture window switches to the other view: the one under 0xD0000000 opens
    // view 3, the tokens, and the one under 0xC0000000 opens view 2, the points, once pastBaby
    // permits it.
    EXPECT_TRUE(rewards.click(app::directChild(screen(), points, 2)));
    EXPECT_EQ(rewards.view, 3) << "a click on the pictures opens the token view";
    EXPECT_TRUE(screen().isVisible(child(rewards.panel, 0x16000000))) << "no tokens";
    // The rewards hold pointers to this picture and no copy of it, so it has to outlive the use of
    // content.
    const ts2::tga::Pixels picture = ts2::tga::blankPicture(8, 8);
    content.pastBaby = true;
    // Two rewards that differ in count: 12 is labelled x12, while a single one gets no label. The
    // 1234567 of the first comes back as its tip, with the digits grouped.
    content.pointRewards = {{&picture, 12, true, 1234567, nullptr}, {&picture, 1, false, 0, nullptr}};
    rewards.setContent(content);
    EXPECT_TRUE(rewards.click(app::directChild(screen(), child(rewards.panel, 0xC0000000), 2)));
    EXPECT_EQ(rewards.view, 2);
    EXPECT_EQ(screen().caption(child(rewards.pointView.window, 161)), "-1,234");
    const auto& layout = rewards.pointView.layouts[0];
    ASSERT_GE(layout.tiles.size(), 2u);
    EXPECT_EQ(screen().caption(child(layout.tiles[0], 0x2000)), "x12");
    EXPECT_TRUE(screen().isVisible(child(layout.tiles[0], 0x2000)));
    EXPECT_FALSE(screen().isVisible(child(layout.tiles[1], 0x2000)));
    EXPECT_EQ(screen().tipText(child(layout.tiles[0], 0xA003)), "1,234,567");
}

// ---- Wants and fears -------------------------------------------------------------------------

struct Wants : Panels {
    // Maps a slot's index to its hold. The panel is given its address at each feed, so a test
    // changes an entry and feeds again.
    std::map<int, std::int32_t> holds;
    std::vector<app::WantItem> wants, fears;
    app::WantsPanel& panel() { return shot->sim.wantsPanel; }
    void SetUp() override {
        Panels::SetUp();
        // After a skip there is no Shot, and panel() on the next line would read through a null
        // pointer.
        if (!shot) return;
        panel().clock = clock();
        for (std::uint32_t i = 0; i < 4; ++i) {
            app::WantItem w;
            // Ids 10 to 13 in slot order, so a check on a slot's id tells which want it shows.
            w.id = 10 + i;
            w.icon = 0x4E5CA000 + i;
            w.title = "Want";
            wants.push_back(w);
        }
    }
    // One panel update with the current lists and room for 4 wants and 3 fears. refill says that
    // new wants are still coming, which delays the emptying of slots.
    void feed(bool refill = false) { panel().update(wants, fears, 4, 3, {1, refill, &holds}); }
    const app::WantsPanel::Slot& slot(std::size_t i) { return panel().groups[0].wantSlots[i]; }
};

TEST_F(Wants, ReplacedWantsPlayTheirOverlaysBeforeTheNewIcon) {
    feed();
    ASSERT_TRUE(slot(0).shown);
    // A want is known by its id and not by its text, so a new tip is taken over in place.
    wants[0].tip = "Another tip";
    feed();
    EXPECT_EQ(slot(0).animationKind, 0) << "the same want with another tip updates without animating";
    EXPECT_EQ(slot(0).shown->tip, "Another tip");
    // A new id is a new want. The old one stays up under overlay 0x5000, then under 0x6000, and
    // gives way only when both have run. Steps of 400 ms carry the slot through both, so the
    // change is complete after 800 ms.
    wants[0].id = 99;
    feed();
    EXPECT_EQ(slot(0).animationKind, 2) << "the hold is unchanged: overlay 0x5000";
    EXPECT_EQ(screen().id(slot(0).animationWindow), 0x5000u);
    now += 400'000'000;
    feed();
    EXPECT_EQ(slot(0).animationKind, 3);
    EXPECT_EQ(screen().id(slot(0).animationWindow), 0x6000u);
    EXPECT_EQ(slot(0).shown->id, 10u) << "the old icon shows until the last overlay ends";
    now += 400'000'000;
    feed();
    EXPECT_EQ(slot(0).animationKind, 0);
    EXPECT_EQ(slot(0).shown->id, 99u);
    // Slot 1 gets a new hold together with a new id. The hold decides which overlay comes first,
    // so this change starts with kind 1 where the one above started with kind 2.
    holds[1] = 5;
    wants[1].id = 77;
    feed();
    EXPECT_EQ(slot(1).animationKind, 1) << "a changed hold: overlay 0x4000";
    // While the wants refill, an emptied slot keeps its icon; once done it empties.
    wants.resize(2);
    feed(true);
    EXPECT_TRUE(slot(3).shown);
    feed(false);
    EXPECT_FALSE(slot(3).shown);
}

TEST_F(Wants, TheDetailFollowsItsWantAndTheLastLayoutTakesTooMany) {
    feed();
    // Slot 2 holds the want with id 12. The click opens the detail popup for that want and checks
    // the slot.
    EXPECT_TRUE(panel().clicked(slot(2).window));
    ASSERT_TRUE(panel().detail);
    EXPECT_EQ(panel().detail->id, 12u);
    EXPECT_TRUE(screen().isVisible(panel().popup));
    EXPECT_TRUE(screen().isChecked(slot(2).check));
    wants[2].title = "Renamed";
    feed();
    EXPECT_EQ(screen().caption(child(panel().popup, 0xA004)), "Renamed");
    // Want 13 moves up into slot 2. The detail belongs to id 12 and not to the slot, so it must
    // close and not switch to the want that took the place.
    wants.erase(wants.begin() + 2);
    feed();
    EXPECT_FALSE(panel().detail);
    EXPECT_FALSE(screen().isVisible(panel().popup));
    EXPECT_EQ(panel().slotAt(slot(0).window), (app::WantsPanel::SlotRef{0, 0}));
    panel().update(wants, fears, 4, 5, {1, false, &holds});
    EXPECT_EQ(panel().group, 6) << "4 wants and 5 fears: the last layout";
}

// ---- Interaction queue -----------------------------------------------------------------------

TEST_F(Panels, QueueIconsStandInARowAndAColumnAndGlide) {
    app::InteractionQueue& queue = shot->queue;
    queue.clock = clock();
    std::vector<app::InteractionQueue::Entry> entries(5);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].id = static_cast<std::int32_t>(i + 1);
        // Entries 1 and 3 go into the column, which leaves 0, 2 and 4 for the row.
        entries[i].inColumn = i == 1 || i == 3;
    }
    queue.update(entries);
    // A slot has one window for the row and one for the column; the position that counts is that
    // of the window now in use.
    const auto place = [&](std::size_t slot) {
        const int w = queue.slots[slot].inColumn ? queue.slots[slot].columnWindow : queue.slots[slot].rowWindow;
        return std::pair<int, int>{screen().x(w), screen().y(w)};
    };
    // Row places are 56 pixels apart from x 60, all at y 10: 60, 116, 172. Column places keep x 60
    // and are 52 pixels apart below the row: 10 + 52 = 62, then 114.
    EXPECT_EQ(place(0), (std::pair<int, int>{60, 10}));
    EXPECT_EQ(place(2), (std::pair<int, int>{116, 10}));
    EXPECT_EQ(place(4), (std::pair<int, int>{172, 10}));
    EXPECT_EQ(place(1), (std::pair<int, int>{60, 62}));
    EXPECT_EQ(place(3), (std::pair<int, int>{60, 114}));
    EXPECT_TRUE(screen().isVisible(child(queue.slots[0].rowWindow, 2))) << "the first row entry links to the column";
    EXPECT_TRUE(screen().isVisible(child(queue.slots[1].columnWindow, 2)));
    EXPECT_FALSE(screen().isVisible(child(queue.slots[3].columnWindow, 2))) << "the last column entry has no link";
    // The point lies in the row icon that starts at 116, 10. That is entry 2, and the result is
    // its id, 3, not its index.
    EXPECT_EQ(queue.hitTest(120, 20), 3);
    // The first entry leaves: the others glide left, moving by whole milliseconds.
    entries.erase(entries.begin());
    // Slots stay with their entry's id when the list shifts: slot 2 still belongs to id 3, now the
    // first of the row. Its goal becomes x 60, but with no time passed it must still be at 116.
    queue.update(entries);
    EXPECT_EQ(place(2).first, 116);
    now += 16'000'000;
    queue.update(entries);
    EXPECT_LT(place(2).first, 116);
    EXPECT_GT(place(2).first, 60);
    // 200 steps of 16 ms are 3.2 seconds, enough for the glide to come to rest exactly on its
    // goal.
    for (int i = 0; i < 200; ++i) {
        now += 16'000'000;
        queue.update(entries);
    }
    EXPECT_EQ(place(2).first, 60);
    // An entry moving into the column jumps.
    entries[1].inColumn = true;
    queue.update(entries);
    // After the erase, entry 1 is id 3, still in slot 2. It comes between ids 2 and 4 in the
    // column, so it takes the second place, y 114, at once though the clock hasn't moved.
    EXPECT_EQ(place(2), (std::pair<int, int>{60, 114}));
    queue.update({});
    for (const auto& slot : queue.slots) EXPECT_FALSE(slot.used);
    EXPECT_EQ(queue.slots.size(), 5u) << "the slots are kept for reuse";
}

// ---- Portrait skewer -------------------------------------------------------------------------

TEST_F(Panels, SkewerPortraitsStackWithTheirMoodAndSelection) {
    const int control = load(0x4905F85B, 300, 400);
    app::Skewer skewer;
    skewer.attach(screen(), control);
    EXPECT_EQ(skewer.kThumbnailOffsetX, 3);
    std::vector<app::Skewer::Sim> sims;
    for (std::int16_t i = 1; i <= 3; ++i) sims.push_back({i, ts2::tga::blankPicture(256, 256), i == 3, false});
    // The selection is made before any portrait exists, so setSims has to apply it to the
    // portraits it builds.
    skewer.setSelected(2);
    skewer.setSims(std::move(sims));
    ASSERT_EQ(skewer.entries.size(), 3u);
    const int a = skewer.entries[0].window, b = skewer.entries[1].window;
    EXPECT_EQ(screen().y(b) - screen().y(a), 41) << "40-pixel portraits and the spacer, the last entry lowest";
    EXPECT_TRUE(screen().isChecked(child(b, 0x2000)));
    EXPECT_FALSE(screen().isChecked(child(a, 0x2000)));
    // A portrait is found by its button, child 0x2000, and not by the window around it, as the
    // next line shows.
    EXPECT_EQ(skewer.simAt(child(b, 0x2000)), 2);
    EXPECT_FALSE(skewer.simAt(b));
    // The rows run from the best mood to the worst: 100 is row 0, 0 is row 5 and -100 is row 9.
    // This is the reverse of the relationship bars, where 100 takes the last row.
    skewer.setMood(1, 100);
    EXPECT_EQ(skewer.entries[0].shownMoodRow, 0);
    skewer.setMood(1, -100);
    EXPECT_EQ(skewer.entries[0].shownMoodRow, 9);
    skewer.setMood(1, 0);
    EXPECT_EQ(skewer.entries[0].shownMoodRow, 5);
    // Bits 0 and 2 are set, bit 1 is clear and the last argument is true: three of the marks show
    // and 0x5000 stays hidden.
    skewer.setStatus(1, 0b101, true);
    EXPECT_TRUE(screen().isVisible(child(a, 0xC00A)));
    EXPECT_FALSE(screen().isVisible(child(a, 0x5000)));
    EXPECT_TRUE(screen().isVisible(child(a, 0x7000)));
    EXPECT_TRUE(screen().isVisible(child(a, 0x3000)));
    EXPECT_EQ(skewer.portraitPicture(ts2::tga::blankPicture(256, 256)).width, skewer.mask.width);
    skewer.setShown(false);
    EXPECT_FALSE(screen().isVisible(skewer.skewer));
}

// ---- Catalogs --------------------------------------------------------------------------------

TEST_F(Panels, TwentyIdsWithRoomForFourColumnsMakeThreePages) {
    // 20 ids at 4 x 2 = 8 a page need three pages, the last holding 20 - 16 = 4. The buttons are
    // reused from page to page, so the other four have to be hidden there.
    app::CatalogGrid& grid = shot->buy.grid;
    EXPECT_EQ(grid.buttons[0].size(), 8u) << "4 x 2 buttons";
    EXPECT_EQ(grid.ids.size(), 20u);
    EXPECT_EQ(grid.bars[0].content, 3) << "three pages";
    const int next = child(grid.lists[0], 0x1005);
    EXPECT_TRUE(grid.click(next));
    EXPECT_TRUE(grid.click(next));
    EXPECT_EQ(grid.page, 2);
    EXPECT_FALSE(screen().isVisible(next));
    int shownButtons = 0;
    for (const int b : grid.buttons[0]) shownButtons += screen().isVisible(b);
    EXPECT_EQ(shownButtons, 4);
}

TEST_F(Panels, BuyCategoriesSubCategoriesAndTheEyedropper) {
    app::BuyCatalogPanel& buy = shot->buy;
    // Each object is an id, its category bits and its sub-category bits. Object 1 lies in
    // categories 4 and 8, object 2 in 4 and object 3 in 16. None has category bit 2, so opening
    // that category gives an empty list with its sub-category buttons disabled.
    buy.setObjects({{1, 4 | 8, 2}, {2, 4, 1}, {3, 16, 0}});
    buy.click(child(buy.categoryButtons, 0xA200));
    EXPECT_EQ(buy.category, 2);
    EXPECT_TRUE(buy.grid.ids.empty());
    for (const std::uint32_t id : {0xB220u, 0xB230u, 0xB270u})
        EXPECT_EQ(screen().window(child(buy.subPanels[1], id))->buttonState, 3) << std::hex << id;
    // Picking by id opens the object's category and sub-category and highlights it, although a
    // different category was open.
    EXPECT_TRUE(buy.pickEntry(1));
    EXPECT_EQ(buy.category, 4) << "bits 4 and 8: the category of bit 4";
    EXPECT_EQ(buy.chosenSub[2], 2u);
    EXPECT_EQ(buy.grid.highlighted, 1);
    buy.click(child(buy.subPanels[2], 0xB370));
    EXPECT_EQ(buy.grid.ids, (std::vector<int>{1, 2})) << "bit 0 lists the whole category";
    // This click closes the catalog again: a category of -1 means that none is open, so the list
    // goes and the end piece returns.
    EXPECT_TRUE(buy.click(child(buy.subPanels[2], 0xB310)));
    EXPECT_EQ(buy.category, -1);
    EXPECT_TRUE(screen().isVisible(child(buy.panel, 0x4CC48AA4))) << "the right end piece again";
    EXPECT_FALSE(screen().isVisible(buy.grid.panel));
}

TEST_F(Panels, BuildCategoriesListsAndCoverings) {
    app::BuildCatalogPanel build;
    build.attach(screen(), load(0x49060003, 0, 140));
    build.setObjects({{1, 8, 1}, {2, 4, 1}, {3, 8 | 4, 2}});
    // Entries 10 and 11 differ only in the capital letter, and names are matched with case.
    // Picking 11 finds its material and lists 11 alone; picking 10 finds none and falls back to
    // sub-category 0xB5A0, which lists both.
    build.setCoverings({{10, true, "Brick"}, {11, true, "brick"}, {12, false, "wood"}});
    build.setFenceListA({});
    const auto click = [&](int w) { return build.click(w); };
    EXPECT_TRUE(click(child(build.categoryButtons, 0xA900)));
    EXPECT_EQ(build.category, 8);
    EXPECT_FALSE(screen().isVisible(build.grid.panel)) << "category 8 has no list";
    EXPECT_TRUE(screen().isVisible(child(build.panel, 181)));
    EXPECT_EQ(build.tool, 0);
    EXPECT_TRUE(click(child(build.categoryButtons, 0xA200)));
    EXPECT_TRUE(screen().isVisible(child(build.panel, 178))) << "category 1's list has no button";
    EXPECT_EQ(build.tool, 6);
    EXPECT_TRUE(click(child(build.categoryButtons, 0xA100)));
    EXPECT_EQ(screen().window(child(build.subPanels[0], 0xB130))->buttonState, 3) << "list 4 is empty";
    build.setWallToolList({5, 6});
    // Cleared so that the check below can see only a choice made by this click, not one left from
    // before.
    build.grid.pendingChoice.reset();
    EXPECT_TRUE(click(child(build.categoryButtons, 0xA100)));
    EXPECT_EQ(build.grid.pendingChoice, 5) << "the first entry is the pending choice";
    build.pickCovering(10, 1);
    EXPECT_EQ(build.chosenSub[4], 0xB5A0u) << "\"Brick\" is no material of the table";
    EXPECT_EQ(build.grid.ids, (std::vector<int>{10, 11}));
    build.pickCovering(11, 1);
    EXPECT_EQ(build.chosenSub[4], 0xB520u);
    EXPECT_EQ(build.grid.ids, (std::vector<int>{11}));
    EXPECT_TRUE(build.pickEntry(3));
    EXPECT_EQ(build.category, 2) << "matching rows of categories 2 and 7: the earlier row";
    EXPECT_TRUE(click(child(build.subPanels[2], 0xB360)));
    EXPECT_EQ(build.grid.ids, (std::vector<int>{1, 3})) << "bit 0x10008 and 0x20008 rows together";
}

// ---- Pet panel -------------------------------------------------------------------------------

TEST_F(Panels, PetTabsJobAndStates) {
    app::PetPanel pet;
    const int panel = load(0xFEED2000, 0, 300);
    pet.build(screen(), panel);
    const int row = child(panel, 0x31D5BA3A);
    // One button both opens and closes its tab: the first click gives openTab 3 and the same click
    // again gives 0. The end cap changes with it, so 0xA94E97EB and 0x4906480B take turns.
    EXPECT_TRUE(pet.clicked(child(row, 0x57DEFBF4)));
    EXPECT_EQ(pet.openTab, 3);
    EXPECT_TRUE(screen().isVisible(child(panel, 0xA94E97EB)));
    EXPECT_FALSE(screen().isVisible(child(panel, 0x4906480B)));
    EXPECT_TRUE(pet.clicked(child(row, 0x57DEFBF4)));
    EXPECT_EQ(pet.openTab, 0);
    EXPECT_TRUE(screen().isVisible(child(panel, 0x4906480B)));
    EXPECT_TRUE(screen().isVisible(child(panel, 0xD152176B)));
    std::vector<std::int16_t> p(256, 0);
    // Word 186 chooses the state of the job page. 4 shows the single window 0xD002, which the
    // count over the page's children confirms; 1 below gives the ordinary page, where age 60 with
    // an amount in word 123 shows 169 and not 164.
    p[186] = 4;
    pet.showJob(p, true);
    int shownWindows = 0;
    for (const int c : screen().children(pet.pages[2])) shownWindows += screen().isVisible(c);
    EXPECT_EQ(shownWindows, 1);
    EXPECT_TRUE(screen().isVisible(child(pet.pages[2], 0xD002)));
    p[186] = 1;
    p[58] = 60;
    p[123] = 2;
    pet.showJob(p, true);
    EXPECT_TRUE(screen().isVisible(child(pet.pages[2], 169)));
    EXPECT_FALSE(screen().isVisible(child(pet.pages[2], 164)));
    // With bits 0 and 1 set, children 1 and 3 show and child 2 stays hidden.
    p[199] = 0b11;
    // 13 is no sign the page has a picture or tip for, so the picture is hidden and the tip
    // emptied. The 5 set below must bring both back.
    p[70] = 13;
    pet.showPage4(p);
    const int pair = child(pet.pages[3], 4096);
    EXPECT_TRUE(screen().isVisible(app::directChild(screen(), pair, 1)));
    EXPECT_TRUE(screen().isVisible(app::directChild(screen(), pair, 3)));
    EXPECT_FALSE(screen().isVisible(app::directChild(screen(), pair, 2)));
    EXPECT_FALSE(screen().isVisible(child(pet.pages[3], 4102)));
    EXPECT_EQ(screen().tipText(child(pet.pages[3], 4103)), "");
    p[70] = 5;
    pet.showPage4(p);
    EXPECT_TRUE(screen().isVisible(child(pet.pages[3], 4102)));
    EXPECT_EQ(screen().tipText(child(pet.pages[3], 4103)), "Sign 5");
}

// ---- Notifications ---------------------------------------------------------------------------

TEST_F(Panels, TwoNotificationsEnterOneAtATimeAndSettle) {
    app::NotificationStack& notes = shot->notes;
    const int width = 800;
    std::map<std::int16_t, int> entered, incoming;
    // 64 frames of 1/16 s make 4 seconds. For each id the loop keeps the first frame in which it
    // is seen coming in and the first in which it stands in the stack, so that the order of events
    // can be compared afterwards.
    for (int frame = 0; frame < 64; ++frame) {
        shot->frame(1.0 / 16, false);
        if (notes.incoming && !incoming.count(notes.incoming->id)) incoming[notes.incoming->id] = frame;
        for (const auto& box : notes.shown)
            if (!entered.count(box.id)) entered[box.id] = frame;
    }
    ASSERT_EQ(entered.size(), 2u);
    EXPECT_LT(entered[1], incoming[2]) << "the second box starts entering once the first stands";
    ASSERT_EQ(notes.shown.size(), 2u);
    EXPECT_EQ(notes.shown[0].id, 2) << "the newer on top";
    const int a = notes.shown[0].window, b = notes.shown[1].window;
    // Boxes are aligned on the right, 10 pixels in from the screen's edge, whatever their width.
    // The stack starts at y 8 and leaves 3 pixels between boxes.
    EXPECT_EQ(screen().x(a), width - 10 - screen().width(a));
    EXPECT_EQ(screen().x(b), width - 10 - screen().width(b));
    EXPECT_EQ(screen().y(a), 8);
    EXPECT_EQ(screen().y(b), 8 + screen().height(a) + 3);
    const auto click = notes.clicked(screen(), child(b, 0x2000));
    ASSERT_TRUE(click);
    EXPECT_EQ(click->dismiss, 1) << "the close button dismisses";
}

TEST_F(Panels, ATwoSecondTimeoutCountsOnlyUnpausedTime) {
    app::NotificationStack& notes = shot->notes;
    // Keeps only the first notification, so no other box can delay or expire beside it; style2 is
    // its timeout in seconds.
    shot->notifications = {shot->notifications[0]};
    shot->notifications[0].style2 = 2;
    std::vector<std::int16_t> expired;
    int frames = 0;
    // These frames are paused, so the box has to come in even then, and none of that time may
    // count towards the timeout. The limit of 64 ends the loop if the box never settles; the
    // assertion after it reports that case.
    while (notes.shown.empty() && frames < 64) {
        shot->frame(1.0 / 16, true);
        ++frames;
    }
    ASSERT_EQ(notes.shown.size(), 1u);
    // Four seconds' worth of paused frames, twice the timeout, and nothing may expire.
    for (int i = 0; i < 64; ++i) {
        shot->frame(1.0 / 16, true);
        EXPECT_TRUE(notes.update(screen(), shot->notifications, 0, true, shot->callbacks).empty()) << "paused";
    }
    // 1/16 has an exact binary form, so the sum has no rounding error: 31 steps make 1.9375 s,
    // still short, and the 32nd makes exactly 2 s, on which the notification expires.
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(notes.update(screen(), shot->notifications, 1.0 / 16, false, shot->callbacks).empty());
    EXPECT_EQ(notes.update(screen(), shot->notifications, 1.0 / 16, false, shot->callbacks),
              (std::vector<std::int16_t>{1}))
        << "after 2 s of unpaused time";
}

// ---- Pause frame -----------------------------------------------------------------------------

TEST_F(Panels, ThePauseFrameLinesTheEdgesAndHidesOnASmallScreen) {
    app::PauseFrame& frame = shot->pause;
    frame.setShown(true);
    const auto rect = [&](int i) {
        const int p = frame.pieces[static_cast<std::size_t>(i)];
        return std::array<int, 4>{screen().x(p), screen().y(p), screen().width(p), screen().height(p)};
    };
    EXPECT_EQ(rect(0), (std::array<int, 4>{0, 0, 24, 24}));
    // The edges run between the 24-pixel corners: 800 - 2 x 24 = 752 wide and 8 thick, so the
    // bottom one starts at 600 - 8 = 592. The last corner stands at 800 - 24 = 776 and 600 - 24 =
    // 576.
    EXPECT_EQ(rect(1), (std::array<int, 4>{24, 0, 752, 8}));
    EXPECT_EQ(rect(7), (std::array<int, 4>{776, 576, 24, 24}));
    EXPECT_EQ(rect(6), (std::array<int, 4>{24, 592, 752, 8}));
    EXPECT_EQ(colourAt(400, 2), (Rgb{200, 60, 60}));
    EXPECT_EQ(colourAt(2, 300), (Rgb{200, 60, 60}));
    // Two corners need 2 x 24 = 48 pixels, more than this width of 40, so the whole frame is
    // hidden even though the height would do.
    frame.layOut(40, 600);
    for (const int p : frame.pieces) EXPECT_FALSE(screen().isVisible(p)) << "narrower than the corners";
    frame.layOut(400, 300);
    for (const int p : frame.pieces) EXPECT_TRUE(screen().isVisible(p)) << "back once it fits";
    // The top right corner follows the new width: 400 - 24 = 376.
    EXPECT_EQ(rect(2), (std::array<int, 4>{376, 0, 24, 24}));
}

} // namespace

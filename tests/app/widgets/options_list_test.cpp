// The options area that shows one panel at a time, and the paged lists with their scroll bar.

#include "app/widgets/options_host.hpp"
#include "app/widgets/options_list.hpp"

#include "panel_fixture.hpp"

#include <fmt/format.h>

namespace {

using namespace panel_test;

// Tests the options area, which shows one panel at a time, and the paged lists with their bar,
// using windows built from small script elements. The fixture supplies the area's script, the bar
// pictures and a row script; listWindow() and rows() make the windows an OptionsList lays out.
// ChoiceList makes its own rows and adds selection and checks on top of such a list. Input is
// passed in by hand as screen points, and times are plain millisecond numbers, so paging and
// repeats run without a real clock.
struct Lists : PanelScreen {
    void SetUp() override {
        Resources r;
        r.script(0x49060001, optionsAreaScript());
        r.picture(0xE9F50525, 16, 64); // arrows and track: 16 wide, arrows 16 long
        r.picture(0xE9F50520, 64, 32); // four thumb frames of 16, caps 8 long
        // The text with id 4 runs from 20 to 180, so it is 160 wide, and the hidden window with id
        // 7 from 20 to 260, so 240. These are the normal and selected caption widths the script
        // row test expects.
        r.script(0x49060F04, "<LEGACY iid=IGZWinGen area=(0,0,280,19) winflag_visible=yes>\n"
                             "<CHILDREN>\n"
                             "<LEGACY iid=IGZWinBtn id=0x00000001 area=(0,0,19,19) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinBMP id=0x00000002 area=(20,0,280,19) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinBMP id=0x00000003 area=(20,0,280,19) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinText id=0x00000004 area=(20,0,180,19) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinBMP id=0x00000005 area=(0,0,280,19) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinBMP id=0x00000006 area=(270,0,280,19) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinGen id=0x00000007 area=(20,0,260,19) winflag_visible=no>\n"
                             "</CHILDREN>\n");
        make(r);
    }
    // The list sits at 50, 40 rather than at the origin, so a mix-up of window and screen
    // coordinates shows up in the pointer tests.
    int listWindow(int width, int height) {
        ts2::uiscript::Element e;
        e.attributes = {
            {"iid", "IGZWinGen"}, {"winflag_visible", "yes"}, {"area", fmt::format("(0,0,{},{})", width, height)}};
        return screen->addWindows({e}, 50, 40, -1);
    }
    // Every row is created at 0, 0 inside the list; setRows() has to place them, which is what the
    // pitch checks measure.
    std::vector<int> rows(int list, int count) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) {
            ts2::uiscript::Element e;
            e.attributes = {{"iid", "IGZWinBtn"}, {"winflag_visible", "yes"}, {"area", "(0,0,100,17)"}};
            out.push_back(screen->addWindows({e}, 0, 0, list));
        }
        return out;
    }
};

TEST_F(Lists, TheHostShowsOnePanelAndPutsEverythingBack) {
    const int area = screen->loadScript(kScripts, 0x49060001, 0, 300, -1);
    app::OptionsHost host;
    host.screen = screen.get();
    host.window = area;
    // Each panel must be handed to place() before it can be shown; that hides it and moves it to
    // the content window's position.
    const auto panelOf = [&](int height) {
        ts2::uiscript::Element e;
        e.attributes = {{"iid", "IGZWinGen"}, {"area", fmt::format("(0,0,450,{})", height)}};
        const int p = screen->addWindows({e}, 0, 0, area);
        host.place(p);
        return p;
    };
    const int tall = panelOf(350), small = panelOf(150);
    const int content = child(area, 0xA100), before = child(area, 0xA200);
    EXPECT_FALSE(screen->isVisible(tall)) << "placed panels start hidden";
    EXPECT_EQ(screen->x(tall), screen->x(content));
    const auto& order = screen->children(area);
    // Child order matters here: the placed panel has to come before the 0xA200 window among the
    // area's children.
    EXPECT_LT(std::find(order.begin(), order.end(), tall), std::find(order.begin(), order.end(), before));

    host.close(); // nothing open: nothing changes
    EXPECT_EQ(screen->y(area), 300);
    // The panel is 350 tall and the area 200, so the shift is 150: the area moves from 300 up to
    // 150, and its children move down by the same amount. The width is the panel's x of 10 plus
    // 450.
    host.show(tall, app::kGameOptionsTab);
    EXPECT_EQ(host.shift, 150);
    EXPECT_EQ(screen->y(area), 150) << "the area rises by what the panel is taller";
    EXPECT_EQ(screen->y(content), 20 + 150) << "its other windows keep their screen places";
    EXPECT_EQ(screen->width(area), 460) << "wide enough for the panel at its x";
    EXPECT_EQ(screen->height(area), 350);
    EXPECT_FALSE(screen->isVisible(content));
    EXPECT_TRUE(screen->isChecked(child(area, 0xA243)));
    EXPECT_TRUE(screen->isVisible(tall));

    // Shown without closing the tall one first. The old shift must be undone before the new size
    // is worked out, or the moves would add up.
    host.show(small, app::kGraphicsOptionsTab);
    EXPECT_FALSE(screen->isVisible(tall));
    EXPECT_TRUE(screen->isVisible(small));
    EXPECT_FALSE(screen->isChecked(child(area, 0xA243)));
    EXPECT_TRUE(screen->isChecked(child(area, 0xA241)));
    EXPECT_EQ(host.shift, 0) << "a panel no taller than the area moves nothing";
    EXPECT_EQ(screen->y(area), 300);
    EXPECT_EQ(screen->height(area), 200) << "sized from the size saved after the first close";
    EXPECT_EQ(screen->width(area), 460) << "only the width grows";

    host.close();
    EXPECT_EQ(host.openPanel, -1);
    // The first size comes back, not the 460 that the panels needed.
    EXPECT_EQ(screen->width(area), 400);
    EXPECT_EQ(screen->height(area), 200);
    EXPECT_EQ(screen->y(content), 20);
    EXPECT_TRUE(screen->isVisible(content));
    EXPECT_FALSE(screen->isChecked(child(area, 0xA241)));
}

TEST_F(Lists, RowsPerPagePitchAndTheBar) {
    struct Case {
        int height, rowHeight, gap, rowCount;
        int perPage, pitch, firstY;
        bool barShown;
    };
    // In the third case nine rows start at 5 on a pitch of 26, which is more than row plus gap,
    // 24; the ninth ends at 232, and a tenth would end at 258, past 241. In the last case not even
    // one row fits, which gives a page of 0 and no bar.
    for (const Case c : {Case{170, 17, 0, 25, 10, 17, 0, true}, Case{170, 17, 0, 10, 10, 17, 0, false},
                         Case{241, 19, 5, 20, 9, 26, 5, true}, Case{10, 17, 0, 3, 0, 17, 0, false}}) {
        const int list = listWindow(200, c.height);
        app::RowStyle style;
        style.rowHeight = c.rowHeight;
        style.gap = c.gap;
        app::OptionsList l;
        l.build(*screen, list, style, app::kOptionsListPictures);
        l.setRows(rows(list, c.rowCount));
        EXPECT_EQ(l.rowsPerPage, c.perPage) << c.height << " " << c.rowCount;
        EXPECT_EQ(l.pitch, c.pitch);
        EXPECT_EQ(l.firstY, c.firstY);
        EXPECT_EQ(screen->isVisible(l.bar.window), c.barShown) << c.height << " " << c.rowCount;
        // Guards the index below: the row numbered perPage is the first of the next page and
        // exists only when there are more rows than fit.
        if (c.rowCount > c.perPage && c.perPage > 0) {
            EXPECT_EQ(screen->y(l.rows[1]), c.firstY + c.pitch);
            EXPECT_FALSE(screen->isVisible(l.rows[static_cast<std::size_t>(c.perPage)]));
            const int barLength = screen->height(l.bar.window);
            // The thumb takes the page's share of the bar but never less than its two caps, 16
            // here. A bar of 100 would give 40 for 10 rows of 25, but for 10 of 100 it would give
            // 10, raised to 16.
            EXPECT_EQ(l.bar.thumbLength, std::max(barLength * c.perPage / c.rowCount, 2 * l.bar.capLength));
        }
        screen->destroyWindow(list);
    }
}

TEST_F(Lists, ExactlyAPageHidesTheBarAndItsPlaceTakesNoPress) {
    const int list = listWindow(200, 170);
    app::OptionsList l;
    l.build(*screen, list, app::RowStyle{}, app::kOptionsListPictures);
    l.setRows(rows(list, 10));
    // The press is aimed at the bar's group, which keeps its place although the bar is hidden;
    // refusing it leaves the press to others.
    const auto [bx, by] = middle(l.barGroup);
    EXPECT_FALSE(l.mouseDown(bx, by, 0));
}

TEST_F(Lists, ATrackPressStepsAPageAndRepeatsEvery300MsWhileThePointerStays) {
    const int list = listWindow(200, 170);
    app::OptionsList l;
    l.build(*screen, list, app::RowStyle{}, app::kOptionsListPictures);
    l.setRows(rows(list, 40));
    const auto [left, top] = screen->screenPosition(l.bar.window);
    // Twenty pixels above the bar's lower end, which is below the thumb while the list is at its
    // top, so the press pages down.
    const int x = left + 4, below = top + screen->height(l.bar.window) - 20;
    l.mouseMoved(x, below);
    ASSERT_TRUE(l.mouseDown(x, below, 1000));
    EXPECT_EQ(l.first, 9) << "a page of 10 rows steps 9";
    l.tick(1200);
    EXPECT_EQ(l.first, 9) << "not before 300 ms";
    // One page step keeps one old row in view: 0, 9, 18. The repeat needs the pointer to be on the
    // track still, hence the move before the press.
    l.tick(1301);
    EXPECT_EQ(l.first, 18);
    l.mouseMoved(x, top + l.bar.thumbPosition + 2); // onto the thumb: the repeat pauses
    l.tick(1700);
    EXPECT_EQ(l.first, 18);
    l.mouseMoved(x, below);
    // Steps of 301 ms make each tick due. From 18 the list goes to 27 and is then held at 30,
    // which is 40 rows less a page of 10.
    for (std::uint64_t t = 2100; t < 5000; t += 301) l.tick(t);
    EXPECT_EQ(l.first, 30) << "stops at the end";
    l.mouseUp(x, below);
    l.tick(9000);
    EXPECT_EQ(l.first, 30);
}

TEST_F(Lists, DraggingTheThumbClampsAndTheWheelScrollsOneRow) {
    const int list = listWindow(200, 170);
    app::OptionsList l;
    l.build(*screen, list, app::RowStyle{}, app::kOptionsListPictures);
    l.setRows(rows(list, 25));
    const auto [left, top] = screen->screenPosition(l.bar.window);
    const int x = left + 4;
    ASSERT_TRUE(l.mouseDown(x, top + l.bar.thumbPosition + 1, 0));
    // The pointer goes far past either end, where the list must stop at 15, that is 25 rows less a
    // page of 10, and at 0.
    l.mouseMoved(x, top + 10000);
    EXPECT_EQ(l.first, 15) << "content - page";
    l.mouseMoved(x, top - 10000);
    EXPECT_EQ(l.first, 0);
    // Scrolling would take the list from 0 to 1, so a first row that stays at 0 shows the wheel
    // was swallowed.
    EXPECT_TRUE(l.wheel(x, top + 5, -1)) << "over the pressed bar: taken";
    EXPECT_EQ(l.first, 0);
    l.mouseUp(x, top);
    EXPECT_TRUE(l.wheel(x, top + 5, -1)) << "over the bar: taken without scrolling";
    EXPECT_EQ(l.first, 0);
    const auto [lx, ly] = screen->screenPosition(list);
    EXPECT_TRUE(l.wheel(lx + 5, ly + 5, 0));
    EXPECT_EQ(l.first, 0);
    EXPECT_TRUE(l.wheel(lx + 5, ly + 5, -1));
    EXPECT_EQ(l.first, 1) << "towards the player: one row down";
    EXPECT_FALSE(l.wheel(lx + 5, ly + 500, -1)) << "below the list";
    screen->setVisible(list, false);
    EXPECT_FALSE(l.wheel(lx + 5, ly + 5, -1)) << "a hidden list takes no wheel";
}

TEST_F(Lists, PlainChoiceRowsAreARadioListOrACheckList) {
    const int list = listWindow(200, 170);
    app::ChoiceList radio;
    radio.attach(*screen, list);
    std::vector<std::string> captions;
    for (int i = 0; i < 15; ++i) captions.push_back(fmt::format("Row {}", i));
    radio.setRows(captions);
    ASSERT_EQ(radio.rows.size(), 15u);
    // Plain rows get ids counted up from 0xA00000, so an id gives back its row index.
    EXPECT_EQ(screen->id(radio.rows[3]), 0xA00003u);
    EXPECT_EQ(screen->caption(radio.rows[3]), "Row 3");
    EXPECT_EQ(screen->width(radio.rows[0]), 200) << "the list's width";
    EXPECT_TRUE(radio.clicked(radio.rows[12]));
    EXPECT_EQ(radio.selected, 12);
    // Row 12 becomes the last visible row of a page of 10: 12 - 10 + 1 = 3.
    EXPECT_EQ(radio.list.first, 3) << "scrolled into view";
    int checks = 0;
    for (const int r : radio.rows) checks += screen->isChecked(r);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(radio.clicked(list));

    const int other = listWindow(200, 170);
    app::ChoiceList checks2;
    checks2.attach(*screen, other);
    // With checkList set, a click flips that row alone. Row 2 is clicked twice and ends clear, yet
    // lastToggled still names it, so a caller has to read the new state from checked.
    checks2.checkList = true;
    checks2.setRows({"a", "b", "c"});
    EXPECT_TRUE(checks2.clicked(checks2.rows[1]));
    EXPECT_TRUE(checks2.clicked(checks2.rows[2]));
    EXPECT_TRUE(checks2.clicked(checks2.rows[2]));
    EXPECT_EQ(checks2.checked, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(checks2.lastToggled, 2);
    checks2.setEnabled(false);
    EXPECT_FALSE(enabled(checks2.rows[0]));
    checks2.setRows({"x"});
    EXPECT_EQ(checks2.checked, (std::vector<bool>{false})) << "new rows start clear";
    EXPECT_FALSE(enabled(checks2.rows[0])) << "and take the list's enabled flag";
}

TEST_F(Lists, ScriptRowsSelectByCaptionAndToggleByCheck) {
    const int list = listWindow(300, 241);
    app::RowStyle style;
    style.rowHeight = 19;
    style.gap = 5;
    style.barPlaced = true;
    style.barX = 286;
    style.barY = 15;
    style.barLength = 241;
    style.rowScriptGroup = kScripts;
    style.rowScriptInstance = 0x49060F04;
    app::ChoiceList songs;
    songs.attachStyled(*screen, list, style);
    songs.checkList = true;
    songs.setRows({"one", "two"});
    ASSERT_EQ(songs.parts.size(), 2u);
    // A reference into parts, usable only until the next setRows() call replaces the rows.
    const auto& p = songs.parts[1];
    EXPECT_EQ(screen->caption(p.caption), "two");
    EXPECT_FALSE(screen->isVisible(p.hover));
    EXPECT_EQ(p.normalWidth, 160);
    EXPECT_EQ(p.selectedWidth, 240);
    // In a script row the part that was clicked decides the action: the caption selects the row
    // and widens its text, while the check button toggles.
    EXPECT_TRUE(songs.clicked(p.caption));
    EXPECT_EQ(songs.selected, 1);
    EXPECT_EQ(songs.checked, (std::vector<bool>{false, false})) << "the caption leaves the checks";
    EXPECT_TRUE(screen->isVisible(p.selectedMark));
    EXPECT_EQ(screen->width(p.caption), 240);
    EXPECT_TRUE(songs.clicked(p.check));
    EXPECT_EQ(songs.lastToggled, 1);
    EXPECT_EQ(songs.checked, (std::vector<bool>{false, true}));
    const auto [hx, hy] = middle(songs.rows[0]);
    songs.mouseMoved(hx, hy);
    EXPECT_TRUE(screen->isVisible(songs.parts[0].hover));
    EXPECT_FALSE(screen->isVisible(songs.parts[1].hover));

    // The same style with an instance that no resource has. The list must not fall back to plain
    // rows.
    app::RowStyle missing = style;
    missing.rowScriptInstance = 0x12345678;
    app::ChoiceList empty;
    empty.attachStyled(*screen, listWindow(300, 241), missing);
    empty.setRows({"a", "b"});
    EXPECT_TRUE(empty.rows.empty()) << "without its row script the list is empty";
}

} // namespace

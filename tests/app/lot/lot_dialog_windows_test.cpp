// The dialogs the behaviour code asks for: the baby names' UTF-8 editing, the object type
// picker's order and answer, the phone book's sorts, pages and selection, and the Change
// Appearance dialog's hair grid, tones and makeup grids.

#include "app/lot/lot_dialog_windows.hpp"

#include "scene/guid_keys.hpp"

#include "../widgets/panel_fixture.hpp"

#include <fmt/format.h>

namespace {

using namespace panel_test;
using ts2::platform::Key;

// The scripts in this file are cut-down window trees: each has the ids its dialog looks up, with
// areas given as left, top, right, bottom. This one has three panels, of which the dialog shows
// one for the number of babies. Ids 0x1 and 0xA000 occur in both the single and the twins panel,
// so a lookup has to start from the right panel. The two pictures 0x1A and 0x2A share one place,
// and the baby's flag decides which is visible.
constexpr const char* kBabyScript =
    "<LEGACY iid=IGZWinGen id=0x00009000 area=(0,0,500,400) winflag_visible=yes>\n"
    "<CHILDREN>\n"
    "<LEGACY iid=IGZWinGen id=0xCDC2CAA4 area=(0,0,100,100) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinGen id=0xCDC2CAA5 area=(0,0,300,120) winflag_visible=yes>\n"
    "<CHILDREN>\n"
    "<LEGACY iid=IGZWinTextEdit id=0x00000001 area=(20,20,220,40) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBMP id=0x0000001A area=(230,20,250,40) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBMP id=0x0000002A area=(230,20,250,40) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x0000A000 area=(200,80,280,110) winflag_visible=yes>\n"
    "</CHILDREN>\n"
    "<LEGACY iid=IGZWinGen id=0xCDC2CAA6 area=(0,0,320,200) winflag_visible=yes>\n"
    "<CHILDREN>\n"
    "<LEGACY iid=IGZWinTextEdit id=0x00000001 area=(20,20,220,40) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinTextEdit id=0x00000002 area=(20,50,220,70) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x0000A000 area=(200,160,280,190) winflag_visible=yes>\n"
    "</CHILDREN>\n"
    "</CHILDREN>\n";

// The list area, 0x4000, is 84 units high, enough for the short list but not for thirty rows,
// which is what brings up the scroll bar. 0xAAAA accepts and 0xBBBB cancels.
constexpr const char* kPickerScript =
    "<LEGACY iid=IGZWinGen id=0x00008000 area=(0,0,400,300) winflag_visible=yes>\n"
    "<CHILDREN>\n"
    "<LEGACY iid=IGZWinText id=0x00001000 area=(10,10,390,30) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinText id=0x00002000 area=(10,30,390,50) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBMP id=0x00003001 area=(10,60,74,124) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinGen id=0x00004000 area=(90,60,370,144) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x0000AAAA area=(200,260,280,290) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x0000BBBB area=(300,260,380,290) winflag_visible=yes>\n"
    "</CHILDREN>\n";

// Text 0x7000 starts with the caption x so that a test can see the dialog clear it. The tile grid
// 0x1006 is 104 by 52, room for exactly two tiles of 52, which makes five rows fill three pages.
// Buttons 0x1000, 0x2000 and 0xB000 choose the sort, 0x1004 and 0x1005 turn pages, and 0x4000
// changes to the list.
constexpr const char* kPhoneScript =
    "<LEGACY iid=IGZWinGen id=0x00007777 area=(0,0,500,400) winflag_visible=yes>\n"
    "<CHILDREN>\n"
    "<LEGACY iid=IGZWinText id=0x0000A000 area=(10,10,300,30) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinText id=0x00007000 area=(10,30,300,50) winflag_visible=yes caption=\"x\">\n"
    "<LEGACY iid=IGZWinGen id=0x00001008 area=(10,30,300,50) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinGen id=0x00001006 area=(10,60,114,112) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinGen id=0x00009000 area=(10,120,100,130) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinGen id=0x00008001 area=(10,60,400,160) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x00003000 area=(10,200,50,220) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x00004000 area=(60,200,100,220) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x00001000 area=(110,200,150,220) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x00002000 area=(160,200,200,220) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x0000B000 area=(210,200,250,220) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x00001004 area=(260,200,300,220) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x00001005 area=(310,200,350,220) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBMP id=0x00005002 area=(400,10,464,74) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinText id=0x00006000 area=(300,80,490,100) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x0000AAAA area=(300,360,380,390) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x0000BBBB area=(400,360,480,390) winflag_visible=yes>\n"
    "</CHILDREN>\n";

// One copy is made per phone book row. Child 1 is the portrait, child 2 the button that covers the
// whole tile and takes the click, and child 5 the second mark. As the ids repeat in every copy,
// the tests look them up from a tile and not from the dialog.
constexpr const char* kTileScript = "<LEGACY iid=IGZWinGen area=(0,0,52,52) winflag_visible=yes>\n"
                                    "<CHILDREN>\n"
                                    "<LEGACY iid=IGZWinBMP id=0x00000001 area=(2,2,50,50) winflag_visible=yes>\n"
                                    "<LEGACY iid=IGZWinBtn id=0x00000002 area=(0,0,52,52) winflag_visible=yes>\n"
                                    "<LEGACY iid=IGZWinBMP id=0x00000003 area=(40,0,50,10) winflag_visible=yes>\n"
                                    "<LEGACY iid=IGZWinBMP id=0x00000004 area=(40,0,50,10) winflag_visible=yes>\n"
                                    "<LEGACY iid=IGZWinBMP id=0x00000005 area=(0,40,10,50) winflag_visible=yes>\n"
                                    "<LEGACY iid=IGZWinBMP id=0x00000006 area=(0,40,10,50) winflag_visible=yes>\n"
                                    "</CHILDREN>\n";

// Builds a screen from small scripts and plain pictures, so the dialogs run without the game's
// files. The resources are registered before make, which hands them to the screen that the dialogs
// then open on.
struct Dialogs : PanelScreen {
    void SetUp() override {
        Resources r;
        r.script(0x2D91050A, kBabyScript);
        r.script(0x8C159243, kPickerScript);
        r.script(0x8C159244, kPhoneScript);
        r.script(0x8C159245, kTileScript);
        r.picture(0xA9591035, 16, 64);
        r.picture(0xA9591040, 64, 32);
        // The mask for tile portraits. Its size is what a 64 by 64 portrait is fitted to in a
        // tile, giving 48 by 48; the large portrait has no mask here and keeps its own size.
        r.picture(0xA9590255, 48, 48, {255, 255, 255, 128});
        r.picture(0xA9590171, 20, 10);
        make(r);
    }
    // Takes the fields the sorts use: the names, the second mark and the score. The rest keep
    // their defaults, so the rows have equal ranks and no portrait unless a test sets one.
    app::PhoneBookDialog::Row row(std::int16_t id, std::string first, std::string last, bool second = false,
                                  int score = 0) const {
        app::PhoneBookDialog::Row r;
        r.id = id;
        r.firstName = std::move(first);
        r.lastName = std::move(last);
        r.secondMark = second;
        r.score = score;
        return r;
    }
};

TEST_F(Dialogs, BabyNamesEditWholeCharactersUpToEighteen) {
    app::BabyNamesDialog d;
    ASSERT_TRUE(d.open(*screen, 800, 600, {{true, "Anna"}}));
    EXPECT_EQ(screen->modal, d.window);
    EXPECT_EQ(screen->width(d.window), 300) << "sized to the single-baby panel";
    // Centred by the panel's width and not by the script's 500: (800 - 300) / 2 = 250.
    EXPECT_EQ(screen->x(d.window), 250);
    EXPECT_FALSE(screen->isVisible(screen->findChild(d.window, 0xCDC2CAA4)));
    EXPECT_TRUE(screen->isVisible(screen->findChild(d.window, 0xCDC2CAA5)));
    EXPECT_TRUE(screen->isVisible(screen->findChild(d.window, 0x1A)));
    EXPECT_FALSE(screen->isVisible(screen->findChild(d.window, 0x2A)));
    d.typeText(*screen, "M");
    EXPECT_EQ(d.names(), (std::vector<std::string>{"M"})) << "the whole proposed name was selected";
    d.typeText(*screen, "ia\xC3\xA9");
    // The caret counts bytes, not characters: M, i and a take one each and the accented letter
    // two, which makes 5. It must stop on character boundaries, or an edit would leave half a
    // character behind.
    EXPECT_EQ(d.fields[0].caret, 5u);
    d.key(*screen, Key::Backspace);
    EXPECT_EQ(d.names()[0], "Mia") << "both bytes of the last character";
    d.key(*screen, Key::Home);
    d.key(*screen, Key::Delete);
    EXPECT_EQ(d.names()[0], "ia");
    // After Home and Delete the caret is at 0, so this goes in front of the remaining text and
    // leaves the caret at byte 3. One step left skips the two-byte letter and lands on 1.
    d.typeText(*screen, "x\xC3\xA9");
    d.key(*screen, Key::Left);
    EXPECT_EQ(d.fields[0].caret, 1u) << "back over the two-byte character";
    d.key(*screen, Key::End);
    // The field already holds four characters, so fourteen of the thirty fit. The limit counts
    // characters, and since one of the eighteen takes two bytes the name is 19 bytes long.
    d.typeText(*screen, std::string(30, 'z'));
    EXPECT_EQ(d.names()[0].size(), 19u) << "eighteen characters, one of them two bytes";
    d.typeText(*screen, "q");
    EXPECT_EQ(d.names()[0].size(), 19u);
    const int field = d.fields[0].window;
    EXPECT_EQ(screen->caption(field), d.names()[0]);
    const int ok = screen->findChild(d.window, 0xA000);
    EXPECT_TRUE(d.isOkButton(*screen, ok));
    EXPECT_FALSE(d.isOkButton(*screen, field));
    d.close(*screen);
    EXPECT_EQ(screen->modal, -1);
    // The id passed in was valid while the dialog was open, so a closed dialog must refuse it.
    EXPECT_FALSE(d.isOkButton(*screen, ok));
}

TEST_F(Dialogs, TwinsAndMoreShowTheTwinsPanelAndKeepTheUnshownNames) {
    app::BabyNamesDialog d;
    // Five babies on a panel with two fields: the other three get no window, shown as -1, but
    // their proposed names stay in the dialog and come back from names in their places.
    ASSERT_TRUE(d.open(*screen, 800, 600, {{false, "A"}, {false, "B"}, {true, "C"}, {true, "D"}, {true, "E"}}));
    EXPECT_TRUE(screen->isVisible(screen->findChild(d.window, 0xCDC2CAA6)));
    EXPECT_FALSE(screen->isVisible(screen->findChild(d.window, 0xCDC2CAA5)));
    EXPECT_EQ(d.fields[2].window, -1) << "the twins panel has two fields";
    EXPECT_EQ(d.fields[4].window, -1);
    const auto [x, y] = middle(d.fields[1].window);
    d.mouseDown(*screen, x, y);
    EXPECT_EQ(d.focused, 1u);
    EXPECT_TRUE(d.dragging);
    // Home moves the anchor and the caret to the start while the mouse is still held. The move far
    // to the right is then limited to the end of the one-letter name, so B is selected and the
    // typing replaces it.
    d.key(*screen, Key::Home);
    d.mouseMoved(*screen, x + 500);
    EXPECT_EQ(d.fields[1].anchor, 0u);
    EXPECT_EQ(d.fields[1].caret, 1u) << "the drag selects to the end";
    d.typeText(*screen, "Mia");
    EXPECT_EQ(d.names(), (std::vector<std::string>{"A", "Mia", "C", "D", "E"}));
    app::BabyNamesDialog none;
    // The first dialog's window is removed before another opens on the same screen. An empty list
    // of babies still opens.
    screen->destroyWindow(d.window);
    EXPECT_TRUE(none.open(*screen, 800, 600, {}));
}

TEST_F(Dialogs, ThePickerSortsByNameAndAnswersTheSelectedType) {
    app::ObjectTypePicker p;
    // Ignoring case, the order is A, a, ab, b, so the values become 2, 3, 4, 1. The sort has to be
    // stable, or the two names that differ just in case could change places.
    ASSERT_TRUE(p.open(*screen, 800, 600, "Pick", "one", {{1, "b"}, {2, "A"}, {3, "a"}, {4, "ab"}},
                       solidPixels(8, 8, {1, 2, 3, 255})));
    EXPECT_EQ(p.items[0].value, 2u);
    EXPECT_EQ(p.items[1].value, 3u) << "names equal but for case keep their order";
    EXPECT_EQ(p.items[2].value, 4u) << "a prefix first";
    EXPECT_EQ(screen->caption(screen->findChild(p.window, 0x1000)), "Pick");
    EXPECT_EQ(screen->pictureSize(screen->findChild(p.window, 0x3001)), (std::pair{8, 8}));
    EXPECT_EQ(screen->id(p.rows[3]), 0xC10003u);
    EXPECT_FLOAT_EQ(screen->window(p.rows[0])->textColor[1], 1.0f) << "the first row is selected, green";
    std::optional<std::uint32_t> choice;
    // A click on a row selects it and leaves the dialog open, and a second click on the same row
    // doesn't accept it either. The answer comes with the accept button.
    EXPECT_FALSE(p.clicked(*screen, p.rows[2], choice));
    EXPECT_FALSE(p.clicked(*screen, p.rows[2], choice));
    EXPECT_FLOAT_EQ(screen->window(p.rows[2])->textColor[1], 1.0f);
    EXPECT_FLOAT_EQ(screen->window(p.rows[0])->textColor[1], 6 / 255.0f);
    EXPECT_TRUE(p.clicked(*screen, screen->findChild(p.window, 0xAAAA), choice));
    EXPECT_EQ(choice, 4u);
    EXPECT_TRUE(p.clicked(*screen, screen->findChild(p.window, 0xBBBB), choice));
    // Cancel has to clear the answer: choice still holds the 4 from the accept just before it.
    EXPECT_EQ(choice, std::nullopt);
    std::vector<app::ObjectTypePicker::Item> many;
    // The numbers are padded to two digits so that order by name equals order by number; without
    // that, item 10 would sort before item 2.
    for (int i = 0; i < 30; ++i) many.push_back({static_cast<std::uint32_t>(i), fmt::format("item {:02}", i)});
    ASSERT_TRUE(p.open(*screen, 800, 600, "", "", many, std::nullopt));
    EXPECT_TRUE(screen->isVisible(p.list.bar.window)) << "more rows than fit: the bar shows";
    const auto [lx, ly] = screen->screenPosition(p.list.window);
    p.list.wheel(lx + 5, ly + 5, -1);
    EXPECT_EQ(p.selected, 0u) << "scrolling leaves the selection";
    p.close(*screen);
    EXPECT_FALSE(p.isOpen());
    // With no items there is no row to select, so accepting must not read one and answers none
    // instead.
    EXPECT_TRUE(p.open(*screen, 800, 600, "", "", {}, std::nullopt));
    EXPECT_TRUE(p.clicked(*screen, screen->findChild(p.window, 0xAAAA), choice));
    EXPECT_EQ(choice, std::nullopt) << "an empty list answers none";
}

TEST_F(Dialogs, ThePhoneBookSortsThreeWaysAndKeepsTheSelectedSim) {
    app::PhoneBookDialog d;
    auto portrait = std::make_shared<const ts2::tga::Pixels>(solidPixels(64, 64, {200, 100, 50, 255}));
    // The rows arrive out of order and mix letter case, a name that is the beginning of another,
    // an empty first name and an empty last name. Scores and marks disagree with the name order,
    // so each sort gives a result of its own.
    std::vector<app::PhoneBookDialog::Row> rows = {row(5, "Anna", "Z", false, 9), row(6, "ann", "B", true, 1),
                                                   row(7, "ANN", "A", false, 50), row(8, "Bob", "", true, 20),
                                                   row(9, "", "Carr", false, 0)};
    rows[3].portrait = portrait;
    ASSERT_TRUE(d.open(*screen, 800, 600, "Call whom?", "Call %s?", std::move(rows)));
    const auto ids = [&] {
        std::vector<std::int16_t> out;
        for (const auto& r : d.rows) out.push_back(r.id);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<std::int16_t>{9, 7, 6, 5, 8})) << "by first, then last name";
    EXPECT_EQ(screen->caption(screen->findChild(d.window, 0x7000)), "");
    // The first sorted row is selected on opening. Its first name is empty, so the name put into
    // the question is the last name alone, with no space before it.
    EXPECT_EQ(screen->caption(screen->findChild(d.window, 0x6000)), "Call Carr?");
    EXPECT_EQ(screen->caption(d.rowButtons[4]), "Bob");
    std::optional<std::int16_t> answer;
    EXPECT_FALSE(d.clicked(*screen, d.rowButtons[4], answer));
    EXPECT_EQ(d.selectedId(), 8);
    EXPECT_TRUE(screen->isVisible(screen->findChild(d.window, 0x5002)));
    EXPECT_FALSE(d.clicked(*screen, screen->findChild(d.window, 0x2000), answer));
    // The marked rows 8 and 6 come first with scores 20 and 1, followed by the unmarked 7, 5 and 9
    // with 50, 9 and 0. The mark outranks the score, or 7 would lead.
    EXPECT_EQ(ids(), (std::vector<std::int16_t>{8, 6, 7, 5, 9})) << "marked first, then the higher score";
    // Sorting moves this Sim from the last row to the first. The selection therefore has to follow
    // the id; a remembered row number would now point at another Sim.
    EXPECT_EQ(d.selectedId(), 8) << "the same Sim stays selected";
    EXPECT_TRUE(screen->isChecked(screen->findChild(d.window, 0x2000)));
    EXPECT_FALSE(screen->isChecked(screen->findChild(d.window, 0x1000)));
    EXPECT_FALSE(d.clicked(*screen, screen->findChild(d.window, 0xB000), answer));
    EXPECT_EQ(ids(), (std::vector<std::int16_t>{9, 7, 6, 5, 8})) << "every rank 0: by name";
    EXPECT_TRUE(d.clicked(*screen, screen->findChild(d.window, 0xAAAA), answer));
    EXPECT_EQ(answer, 8);
    EXPECT_TRUE(d.clicked(*screen, screen->findChild(d.window, 0xBBBB), answer));
    EXPECT_EQ(answer, std::nullopt);
}

TEST_F(Dialogs, ThePhoneBookPagesItsTilesAndShowsNewPortraits) {
    app::PhoneBookDialog d;
    std::vector<app::PhoneBookDialog::Row> rows;
    for (std::int16_t i = 1; i <= 5; ++i) rows.push_back(row(i, fmt::format("Sim{}", i), "", i == 2));
    ASSERT_TRUE(d.open(*screen, 800, 600, "", "%s", std::move(rows)));
    const int previous = screen->findChild(d.window, 0x1004), next = screen->findChild(d.window, 0x1005);
    EXPECT_TRUE(screen->isVisible(d.tiles[0]));
    EXPECT_TRUE(screen->isVisible(d.tiles[1]));
    EXPECT_EQ(screen->x(d.tiles[1]), 52) << "a grid 104 by 52 holds two tiles";
    EXPECT_FALSE(screen->isVisible(d.tiles[2]));
    EXPECT_FALSE(screen->isVisible(previous));
    EXPECT_TRUE(screen->isVisible(screen->findChild(d.tiles[1], 5))) << "the second mark";
    EXPECT_FALSE(screen->isVisible(screen->findChild(d.tiles[0], 5)));
    std::optional<std::int16_t> answer;
    // Two tiles fit a page, so the five rows make pages 0, 1 and 2. Two clicks reach the last one,
    // which holds the single tile 4, and the next button goes away.
    d.clicked(*screen, next, answer);
    d.clicked(*screen, next, answer);
    EXPECT_EQ(d.page, 2u);
    EXPECT_TRUE(screen->isVisible(d.tiles[4]));
    EXPECT_FALSE(screen->isVisible(next));
    EXPECT_TRUE(screen->isVisible(previous));
    d.clicked(*screen, screen->findChild(d.tiles[4], 2), answer);
    EXPECT_EQ(d.selectedId(), 5);
    EXPECT_TRUE(screen->isChecked(screen->findChild(d.tiles[4], 2)));
    EXPECT_FALSE(d.clicked(*screen, d.window, answer)) << "the background does nothing";
    EXPECT_EQ(d.selectedId(), 5);
    auto portrait = std::make_shared<const ts2::tga::Pixels>(solidPixels(64, 64, {200, 100, 50, 255}));
    // Portraits can arrive after the dialog has opened. The callback returns null for the Sims
    // that have none yet, and the new picture has to reach both the tile and the large portrait of
    // the selected Sim.
    d.updatePortraits(*screen, [&](std::int16_t id) { return id == 5 ? portrait : nullptr; });
    const int picture = screen->findChild(d.tiles[4], 1);
    EXPECT_TRUE(screen->isVisible(picture));
    EXPECT_EQ(screen->pictureSize(picture), (std::pair{48, 48})) << "fitted to the tile mask";
    EXPECT_EQ(screen->pictureSize(screen->findChild(d.window, 0x5002)), (std::pair{64, 64}))
        << "no selected mask: the portrait as it is";
    d.clicked(*screen, screen->findChild(d.window, 0x4000), answer);
    EXPECT_FALSE(d.tileView);
    EXPECT_TRUE(screen->isVisible(screen->findChild(d.window, 0x8001)));
    EXPECT_FALSE(screen->isVisible(next));
    d.close(*screen);
    EXPECT_EQ(screen->modal, -1);
    // Closing also drops the selection: 0 is the id reported when no row is selected.
    EXPECT_EQ(d.selectedId(), 0);
}

// The comparisons check the sign and not a particular value. Joining puts in a space just when
// both words are there, which is what the phone book's captions rely on for Sims with one name.
TEST(PhoneBookOrder, NamesCompareWithoutCaseAndPrefixesFirst) {
    EXPECT_LT(app::compareNoCase("ann", "Anna"), 0);
    EXPECT_EQ(app::compareNoCase("ANN", "ann"), 0);
    EXPECT_GT(app::compareNoCase("b", "A"), 0);
    EXPECT_EQ(app::joinWords("a", "b"), "a b");
    EXPECT_EQ(app::joinWords("", "b"), "b");
    EXPECT_EQ(app::joinWords("a", ""), "a");
}

// The key keeps hex digits in lower case and drops braces, dashes and other letters; a short input
// stays short, but one without digits becomes 32 zeros. For hair tones the first group decides: 3
// and 5 pass, 0 and 6 don't, the remaining groups must be zero, and a lone first group isn't
// enough.
TEST(GuidKeys, DigitsOnlyAndTheFiveHairTones) {
    EXPECT_EQ(ts2::scene::guidKey("{0000000A-0000-xyz}"), "0000000a0000");
    EXPECT_EQ(ts2::scene::guidKey("--"), std::string(32, '0')); // the outfit catalog's key of none
    EXPECT_TRUE(ts2::scene::isHairToneGuid("00000003-0000-0000-0000-000000000000"));
    EXPECT_TRUE(ts2::scene::isHairToneGuid("{00000005-0000-0000-0000-000000000000}"));
    EXPECT_FALSE(ts2::scene::isHairToneGuid("00000006-0000-0000-0000-000000000000"));
    EXPECT_FALSE(ts2::scene::isHairToneGuid("00000000-0000-0000-0000-000000000000"));
    EXPECT_FALSE(ts2::scene::isHairToneGuid("00000003-0000-0000-0000-000000000001"));
    EXPECT_FALSE(ts2::scene::isHairToneGuid("00000003"));
}

} // namespace

// The cheat console: opening and closing, its keys over UTF-8 text, the history, running lines
// in a collapsed and an expanded console, the output's and history's limits, focus and scrolling.

#include "app/lot/cheat_console.hpp"
#include "app/widgets/utf8_steps.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

namespace test = ts2::test;
using ts2::platform::Key;

// Drives the cheat console through the calls a user's input would make and checks both its own
// state and the widgets it lays out on a screen. SetUp builds fonts, data and screen and gives the
// console its property map; each test then opens the console before typing. enter() types a line
// and presses Return, which runs it, adds to output and history, and may expand, collapse or close
// the console. Text goes in at the caret only while the console has the focus.
struct Console : ::testing::Test {
    std::unique_ptr<test::UiInstall> install;
    std::unique_ptr<ts2::content::UiData> data;
    ts2::ui::Fonts fonts;
    std::unique_ptr<ts2::ui::Screen> screen;
    app::CheatProps props;
    app::CheatConsole console;

    // The order matters: UiData is made from the install, and Screen from the data and the fonts.
    // The install holds no resources, so the tests run without game files.
    void SetUp() override {
        test::addFaces(fonts, {test::kDejaVu}, "Default = DejaVu Sans, 12\nCheatConsole = DejaVu Sans, 10\n");
        install =
            std::make_unique<test::UiInstall>(std::vector<std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>>>{});
        data = std::make_unique<ts2::content::UiData>(install->install);
        screen = std::make_unique<ts2::ui::Screen>(*data, fonts);
        // The console only points at the map, so a test can read from props what a typed boolProp
        // has set.
        console.props = &props;
    }
    void type(std::string_view text) { console.typeText(*screen, text); }
    void press(Key k) { console.key(*screen, k, std::nullopt); }
    void enter(std::string_view text) {
        type(text);
        press(Key::Return);
    }
    std::array<int, 4> frameRect() const {
        const int f = console.frame;
        return {screen->x(f), screen->y(f), screen->width(f), screen->height(f)};
    }
};

TEST(Utf8Steps, NeverSplitACharacter) {
    // Seven bytes: a at 0, the two-byte é at 1, the three-byte € at 3 and b at 6.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC"
                             "b"; // a é € b
    struct Case {
        std::size_t from, previous, next;
    };
    // From 3 the steps go back to 1 and on to 6. Both ends hold: 0 has no earlier start, 7 no
    // later one, and 9, beyond the text, gives the same answers as 7.
    for (const Case c : {Case{0, 0, 1}, Case{1, 0, 3}, Case{3, 1, 6}, Case{6, 3, 7}, Case{7, 6, 7}, Case{9, 6, 7}})
        EXPECT_EQ((std::pair{app::utf8PreviousStart(text, c.from), app::utf8NextStart(text, c.from)}),
                  (std::pair{c.previous, c.next}))
            << c.from;
}

TEST_F(Console, OpensTogglesAndRebuildsAtANewWidth) {
    console.open(*screen, 800);
    EXPECT_TRUE(console.isOpen);
    EXPECT_TRUE(console.focused);
    EXPECT_TRUE(screen->isVisible(console.frame));
    EXPECT_EQ(frameRect(), (std::array<int, 4>{0, 0, 800, 24}));
    // The input leaves 4 pixels on each side of the strip: 800 - 8 = 792 wide and 24 - 8 = 16
    // high.
    EXPECT_EQ(console.inputRect, (std::array<int, 4>{4, 4, 792, 16}));
    EXPECT_EQ(screen->width(console.inputText), 786);
    // All 13 output rows exist even while the console is collapsed and its history area hidden.
    EXPECT_EQ(console.rows.size(), 13u);
    EXPECT_EQ(screen->topLevel().back(), console.frame);
    EXPECT_FALSE(screen->isVisible(console.historyArea));
    console.open(*screen, 800);
    EXPECT_FALSE(console.isOpen) << "opening an open console closes it";
    EXPECT_FALSE(screen->isVisible(console.frame));
    const int first = console.frame;
    console.open(*screen, 800);
    EXPECT_EQ(console.frame, first) << "kept while the width is the same";
    console.close(*screen);
    // Closed just before, because open() on an open console would toggle it shut. The new width
    // makes the layout follow: the thumb sits at 640 - 28 = 612.
    console.open(*screen, 640);
    EXPECT_EQ(frameRect(), (std::array<int, 4>{0, 0, 640, 24}));
    EXPECT_EQ(screen->x(console.thumb), 612);
}

TEST_F(Console, KeysEditWholeCharacters) {
    console.open(*screen, 800);
    struct Step {
        Key key;
        std::string line;
        std::size_t caret;
    };
    type("a\xC3\xA9\xE2\x82\xAC"
         "b");
    // Each step starts from the result of the one before, with the caret at byte 7 after typing.
    // Left passes b to 6 and then the whole € to 3; Backspace takes both bytes of é and leaves the
    // caret at 1; Delete takes the three bytes of € after it. Moves past either end and keys
    // without a meaning here change nothing.
    const Step steps[] = {
        {Key::Left,
         "a\xC3\xA9\xE2\x82\xAC"
         "b",
         6},
        {Key::Left,
         "a\xC3\xA9\xE2\x82\xAC"
         "b",
         3},
        {Key::Backspace,
         "a\xE2\x82\xAC"
         "b",
         1},
        {Key::Delete, "ab", 1},
        {Key::End, "ab", 2},
        {Key::Right, "ab", 2},
        {Key::Home, "ab", 0},
        {Key::Backspace, "ab", 0},
        {Key::Left, "ab", 0},
        {Key::F1, "ab", 0},
    };
    for (const Step& s : steps) {
        press(s.key);
        EXPECT_EQ(console.line, s.line) << static_cast<int>(s.key);
        EXPECT_EQ(console.caret, s.caret) << static_cast<int>(s.key);
    }
    EXPECT_EQ(screen->caption(console.inputText), "ab");
    // Home left the caret at 0, so the text goes in front and the caret moves on by its two bytes.
    type("\xC3\xA9");
    EXPECT_EQ(console.line, "\xC3\xA9"
                            "ab");
    EXPECT_EQ(console.caret, 2u);
    // At most 1024 bytes: a text that would pass it is dropped whole.
    type(std::string(1020, 'x'));
    // The line held 4 bytes, two for é and two for ab, so 1020 more reach the limit exactly and
    // the next y would make 1025.
    EXPECT_EQ(console.line.size(), 1024u);
    type("y");
    EXPECT_EQ(console.line.size(), 1024u);
    // Escape closes the console but keeps the typed line, as the size below shows.
    press(Key::Escape);
    EXPECT_FALSE(console.isOpen);
    type("z");
    EXPECT_EQ(console.line.size(), 1024u) << "not focused while closed";
}

TEST_F(Console, HistorySteps) {
    console.open(*screen, 800);
    enter("expand"); // stays open: expanded
    enter("help");
    enter("help");
    enter("");
    // The immediate repeat of help and the empty line add no entry.
    EXPECT_EQ(console.history, (std::vector<std::string>{"expand", "help"}));
    EXPECT_EQ(console.output.front(), ">expand");
    press(Key::Down);
    // A cursor equal to the history's size stands after the newest entry, where no old line is
    // being shown.
    EXPECT_EQ(console.historyCursor, 2u) << "beyond the newest: ignored";
    press(Key::Up);
    EXPECT_EQ(console.line, "help");
    press(Key::Up);
    EXPECT_EQ(console.line, "expand");
    EXPECT_EQ(console.caret, 6u);
    press(Key::Up);
    EXPECT_EQ(console.line, "expand") << "at the oldest: nothing";
    press(Key::Down);
    EXPECT_EQ(console.line, "help");
    // Stepping down from the newest entry leaves the history again and empties the line.
    press(Key::Down);
    EXPECT_EQ(console.line, "");
    EXPECT_EQ(console.caret, 0u);
    EXPECT_EQ(console.historyCursor, 2u);
}

TEST_F(Console, RunningLines) {
    struct Case {
        std::string_view line;
        bool expandedBefore;
        bool open, expanded;
        std::string_view lastOutput;
    };
    // A collapsed console closes after a handled command that prints nothing, but expands for
    // output or a refused line, even one like boolProp x yes that adds only its echo. An expanded
    // console stays open after maxMotives. The expand command flips the state, and hide closes the
    // console without losing it.
    const Case cases[] = {
        {"maxMotives", false, false, false, ">maxMotives"},
        {"nonsense", false, true, true, "Unknown command"},
        {"HELP", false, true, true, "TSCheatSystem: setHour             : [0-23] sets the hour of the day"},
        {"boolProp x yes", false, true, true, ">boolProp x yes"},
        {"expand", false, true, true, ">expand"},
        {"expand", true, true, false, ">expand"},
        {"maxMotives", true, true, true, ">maxMotives"},
        {"hide", true, false, true, ">hide"},
        {"nonsense", true, true, true, "Unknown command"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        app::CheatConsole fresh;
        fresh.props = &props;
        fresh.expanded = c.expandedBefore;
        // Moving in a fresh console drops the output, history and layout of the case before;
        // screen and props stay shared.
        console = std::move(fresh);
        console.open(*screen, 800);
        enter(c.line);
        EXPECT_EQ(console.isOpen, c.open);
        EXPECT_EQ(console.expanded, c.expanded);
        EXPECT_EQ(console.output.back(), c.lastOutput);
        if (c.open) {
            EXPECT_EQ(frameRect()[3], c.expanded ? 200 : 24);
            // The input sits at the bottom of the expanded frame, 180 of 200 pixels down, and at 4
            // in the strip.
            EXPECT_EQ(screen->y(console.inputFrame), c.expanded ? 180 : 4);
            EXPECT_EQ(screen->isVisible(console.historyArea), c.expanded);
        }
    }
    // The expanded console shows the output's end with an empty last row.
    console.close(*screen);
    console.open(*screen, 800);
    for (int i = 0; i < 6; ++i) enter("nonsense");
    EXPECT_EQ(console.output.size(), 14u);
    EXPECT_EQ(console.scrollBar.position(), 15 - 13);
    EXPECT_EQ(screen->caption(console.rows[0]), ">nonsense") << "scrolled to the end";
    EXPECT_EQ(screen->caption(console.rows[11]), "Unknown command");
    EXPECT_EQ(screen->caption(console.rows[12]), "");
    enter("clear");
    // Clearing also removes the echo of the clear command itself.
    EXPECT_TRUE(console.output.empty());
    EXPECT_EQ(screen->caption(console.rows[0]), "");
    enter("boolProp testingCheatsEnabled on");
    EXPECT_TRUE(app::cheatBoolProp(props, "testingCheatsEnabled"));
}

TEST_F(Console, OutputAndHistoryKeepTheNewest) {
    console.expanded = true;
    console.open(*screen, 800);
    // Each line adds one history entry and two output lines. Of 120 entries the first 20 are
    // dropped, and of 240 output lines the first 40, so both now begin with nonsense20.
    for (int i = 0; i < 120; ++i) enter(fmt::format("nonsense{}", i));
    EXPECT_EQ(console.history.size(), 100u);
    EXPECT_EQ(console.history.front(), "nonsense20");
    EXPECT_EQ(console.output.size(), 200u);
    EXPECT_EQ(console.output.front(), ">nonsense20");
    EXPECT_EQ(console.output.back(), "Unknown command");
    EXPECT_EQ(console.scrollBar.position(), 201 - 13);
    // A positive wheel amount scrolls towards older lines, here from 188 to 183.
    EXPECT_TRUE(console.wheel(*screen, 10, 100, 5));
    EXPECT_EQ(console.scrollBar.position(), 201 - 13 - 5);
    EXPECT_EQ(screen->caption(console.rows[0]), console.output[201 - 13 - 5]);
    EXPECT_FALSE(console.wheel(*screen, 10, 190, 5)) << "below the output area";
    // The frame covers x from 0 to 799, so 800 is already outside.
    EXPECT_FALSE(console.wheel(*screen, 800, 100, 5));
}

TEST_F(Console, ClicksMoveTheFocusAndScroll) {
    console.open(*screen, 800);
    EXPECT_TRUE(console.mouse(*screen, 300, 10, true, 0));
    EXPECT_TRUE(console.focused);
    // y 22 is inside the 24-pixel strip but below the input, which ends at 20: the console takes
    // the click and gives up the focus, so typed text is ignored.
    EXPECT_TRUE(console.mouse(*screen, 300, 22, true, 0)) << "the console's strip, outside the input";
    EXPECT_FALSE(console.focused);
    type("lost");
    EXPECT_EQ(console.line, "");
    EXPECT_FALSE(console.mouse(*screen, 300, 30, true, 0));
    console.mouse(*screen, 5, 5, true, 0);
    EXPECT_TRUE(console.focused);
    console.expanded = true;
    for (int i = 0; i < 30; ++i) enter("x");
    // Thirty unknown commands leave 60 lines, so with the empty last row the end position is 61 -
    // 13 = 48.
    const int end = console.scrollBar.position();
    EXPECT_TRUE(console.mouse(*screen, 780, 6, true, 1000)) << "the up arrow";
    EXPECT_EQ(console.scrollBar.position(), end - 1);
    // The frame's last pixel row still belongs to the console, but this click does not scroll, and
    // neither does the tick after it.
    EXPECT_TRUE(console.mouse(*screen, 780, 199, true, 1000));
    console.tick(*screen, 1100);
    EXPECT_EQ(console.scrollBar.position(), end - 1);
    console.close(*screen);
    EXPECT_FALSE(console.mouse(*screen, 5, 5, true, 0)) << "closed: not the console's";
}

} // namespace

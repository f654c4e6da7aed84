// The application's screen widgets: text fields with their scroll bar, fill colours, the paged
// grid, refusal texts and the cursors.

#include "app/camera/cursors.hpp"
#include "app/lot/refusal_text.hpp"
#include "app/widgets/paged_grid.hpp"
#include "app/widgets/text_edit.hpp"
#include "content/ui_data.hpp"
#include "platform/platform_window.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <SDL3/SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fmt/format.h>
#include <fstream>

namespace {

using ts2::dbpf::ResourceKey;
using ts2::platform::Key;
namespace test = ts2::test;

constexpr std::uint32_t kScripts = 0xA99D8A11;
constexpr std::uint32_t kPictures = 0x499DB772;

// Builds an uncompressed 32-bit TGA in memory: an 18-byte header, then w * h pixels of the one
// colour c, given as red, green, blue, alpha.
std::vector<std::byte> solidTga(int w, int h, std::array<std::uint8_t, 4> c) {
    std::vector<std::byte> out;
    const auto u8 = [&](unsigned v) { out.push_back(std::byte(v & 0xFF)); };
    const auto u16 = [&](unsigned v) {
        // The low byte goes first, as TGA stores its numbers: a width of 300 (0x012C) becomes 2C
        // 01.
        u8(v);
        u8(v >> 8);
    };
    u8(0);
    u8(0);
    u8(2);
    for (int i = 0; i < 5; ++i) u8(0);
    u16(0);
    u16(0);
    u16(static_cast<unsigned>(w));
    u16(static_cast<unsigned>(h));
    u8(32);
    // 0x28 declares eight alpha bits and a first row at the top. In one colour the row order can't
    // be seen, but the alpha bits have to match the fourth byte of each pixel.
    u8(0x28);
    for (int i = 0; i < w * h; ++i) {
        // TGA keeps blue first, so c's red and blue change places here.
        u8(c[2]);
        u8(c[1]);
        u8(c[0]);
        u8(c[3]);
    }
    return out;
}

// Members are destroyed in reverse order, so the screen goes before the fonts and the data it was
// built from. Keep that order when adding members.
struct Widgets : ::testing::Test {
    std::unique_ptr<test::UiInstall> install;
    std::unique_ptr<ts2::content::UiData> data;
    ts2::ui::Fonts fonts;
    std::unique_ptr<ts2::ui::Screen> screen;

    // Has to run first in each test: until then the screen is null and load() would go through a
    // null pointer. An empty list does for tests that need no scripts or pictures.
    void make(std::vector<std::pair<ResourceKey, std::vector<std::byte>>> resources) {
        test::addFaces(fonts, {test::kDejaVu}, "Default = DejaVu Sans, 12\n");
        install = std::make_unique<test::UiInstall>(resources);
        data = std::make_unique<ts2::content::UiData>(install->install);
        screen = std::make_unique<ts2::ui::Screen>(*data, fonts);
    }
    // Puts windows straight from script text on the screen, without a package entry. The -1 stands
    // where a parent would, and the result is the window number the tests go on with.
    int load(const std::string& text) {
        const auto elements = ts2::uiscript::parse(std::as_bytes(std::span(text.data(), text.size())));
        return screen->addWindows(elements, 0, 0, -1);
    }
};

// Carets and anchors are byte offsets, while the limit of 3 given to attach() counts characters.
// "a\xC3\xA9" is three bytes but two characters: Left goes from 3 to 1, and Backspace at the end
// takes both bytes.
TEST_F(Widgets, EditingStepsOverWholeCharacters) {
    make({});
    app::TextEdit edit;
    const int field = load("<LEGACY iid=IGZWinTextEdit area=(0,0,300,20) winflag_visible=yes>\n");
    app::TextEdit::attach(edit, *screen, field, 3, true);
    edit.setText(*screen, "a\xC3\xA9");
    edit.focused = true;
    edit.key(*screen, Key::Left, false, false);
    EXPECT_EQ(edit.caret, 1u) << "before the two-byte character, never between its bytes";
    edit.key(*screen, Key::End, false, false);
    edit.key(*screen, Key::Backspace, false, false);
    EXPECT_EQ(edit.text, "a");
    // The literal is split because a hex escape takes in every hex digit that follows: "\xACbc" in
    // one piece would be read as a single, too large escape.
    edit.insertText(*screen, "\xE2\x82\xAC"
                             "bc");
    EXPECT_EQ(edit.text, "a\xE2\x82\xAC"
                         "b")
        << "three characters at most; a three-byte one counts as one";
    edit.key(*screen, Key::Home, false, false);
    // With the third argument true the anchor stays at 0 while the caret moves: first to 1, then
    // over the three-byte character to 4.
    edit.key(*screen, Key::Right, true, false);
    edit.key(*screen, Key::Right, true, false);
    EXPECT_EQ(edit.anchor, 0u);
    EXPECT_EQ(edit.caret, 4u);
    EXPECT_EQ(screen->window(field)->selectionEnd, 4u);
    edit.key(*screen, Key::Escape, false, false);
    EXPECT_EQ(edit.anchor, edit.caret);
    EXPECT_EQ(edit.text, "a\xE2\x82\xAC"
                         "b");
    const std::string before = edit.text;
    // In this single-line field Up and Return have nothing to do; above all, Return must not put
    // in a line feed.
    edit.key(*screen, Key::Up, false, false);
    edit.key(*screen, Key::Return, false, false);
    EXPECT_EQ(edit.text, before);
}

// The last argument of key() makes Left go by words. From the end of "one two" (7) it stops at 4,
// the start of "two"; in "one  " it passes both spaces and the word and stops at 0.
TEST_F(Widgets, WordStepsAndDoubleClicks) {
    make({});
    app::TextEdit edit;
    const int field = load("<LEGACY iid=IGZWinTextEdit area=(0,0,300,20) winflag_visible=yes>\n");
    app::TextEdit::attach(edit, *screen, field, 100, true);
    edit.setText(*screen, "one two");
    edit.focused = true;
    edit.key(*screen, Key::Left, false, true);
    EXPECT_EQ(edit.caret, 4u);
    edit.setText(*screen, "one  ");
    edit.focused = true;
    edit.key(*screen, Key::Left, false, true);
    EXPECT_EQ(edit.caret, 0u);
    edit.setText(*screen, "one two");
    // The width of "one t" puts the press just after the t, inside the second word, whatever the
    // font's letters measure.
    const int x = fonts.textWidth(fonts.style(""), "one t");
    ASSERT_TRUE(edit.mouseDown(*screen, x, 5, 1000, false));
    edit.mouseUp(*screen, x, 5);
    ASSERT_TRUE(edit.mouseDown(*screen, x, 5, 1501, false));
    EXPECT_EQ(edit.anchor, edit.caret) << "501 ms apart: no word";
    edit.mouseUp(*screen, x, 5);
    // This press comes 500 ms after the one at 1501, which is just still a double click. It
    // selects "two", bytes 4 to 7.
    ASSERT_TRUE(edit.mouseDown(*screen, x, 5, 2001, false));
    EXPECT_EQ(edit.anchor, 4u);
    EXPECT_EQ(edit.caret, 7u);
    // A hidden field must neither take the press nor gain the focus, though the point lies within
    // its area.
    screen->setVisible(field, false);
    edit.focused = false;
    EXPECT_FALSE(edit.mouseDown(*screen, x, 5, 3000, false));
    EXPECT_FALSE(edit.focused);
}

// The child window in the script is only a place for the bar. attach() gives it the picture's
// width of 16 instead of 10 and moves it to the right edge: 200 - 16 = 184.
TEST_F(Widgets, MultiLineFieldScrollsByWheelAndBar) {
    make({{{0x856DDBAC, kPictures, 0x0DDD0150, 0}, solidTga(16, 64, {1, 2, 3, 255})},
          {{0x856DDBAC, kPictures, 0xCCC30015, 0}, solidTga(64, 32, {1, 2, 3, 255})}});
    app::TextEdit edit;
    const int field = load("<LEGACY iid=IGZWinTextEdit area=(0,0,200,50) wrapped=yes winflag_visible=yes>\n"
                           "<CHILDREN>\n<LEGACY iid=Bar area=(0,0,10,50) winflag_visible=yes>\n</CHILDREN>\n");
    app::TextEdit::attach(edit, *screen, field, 10000, false);
    const int host = screen->children(field)[0];
    EXPECT_EQ(screen->width(host), 16);
    EXPECT_EQ(screen->x(host), 184);
    ASSERT_EQ(edit.scrollBar.window, host);
    std::string text;
    for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + "\n";
    // Ten line feeds make eleven lines, the last one empty. Four fit into the height of 50, so the
    // bar has to appear.
    edit.setText(*screen, text);
    EXPECT_EQ(screen->lineCount(field), 11);
    EXPECT_EQ(screen->visibleLineCount(field), 4);
    EXPECT_TRUE(screen->isVisible(host));
    EXPECT_TRUE(edit.wheel(*screen, 10, 10, -120));
    EXPECT_EQ(screen->firstLine(field), 1);
    EXPECT_TRUE(edit.wheel(*screen, 10, 10, -60));
    EXPECT_EQ(screen->firstLine(field), 1) << "half a notch scrolls nothing";
    EXPECT_TRUE(edit.wheel(*screen, 10, 10, 600));
    EXPECT_EQ(screen->firstLine(field), 0);
    // A press after the thumb pages down.
    ASSERT_TRUE(edit.mouseDown(*screen, 190, 48, 0, false));
    EXPECT_EQ(edit.scrollBar.pressed, 2);
    EXPECT_EQ(screen->firstLine(field), 3);
    edit.mouseUp(*screen, 190, 48);
    EXPECT_EQ(edit.scrollBar.pressed, 0);
    // End on a line that ends with a line feed stands before it.
    edit.focused = true;
    edit.caret = edit.anchor = 0;
    edit.key(*screen, Key::End, false, false);
    EXPECT_EQ(edit.caret, 6u);
}

// A colour is taken only from an element with transparentbkg=no and three numbers, each held
// within 0 to 255: (300,-4,128) becomes 255, 0, 128 with full alpha. The transparent element and
// the one with four numbers stay without a picture.
TEST_F(Widgets, FillColoursFromTheScript) {
    const std::string script = "<LEGACY iid=IGZWinGen area=(0,0,100,100) winflag_visible=yes>\n<CHILDREN>\n"
                               "<LEGACY iid=IGZWinBMP transparentbkg=no fillcolor=(300,-4,128)>\n"
                               "<LEGACY iid=IGZWinBMP transparentbkg=yes fillcolor=(1,2,3)>\n"
                               "<LEGACY iid=IGZWinBMP transparentbkg=no fillcolor=(1,2,3,4)>\n"
                               "<LEGACY iid=IGZWinBMP transparentbkg=no fillcolor={10,20,30}>\n"
                               "</CHILDREN>\n";
    // applyFillColors() is told the script by its group and instance, so this script has to be in
    // the package and not just loaded as text.
    make({{{0, kScripts, 7, 0}, test::scriptBytes(script)}});
    const int w = screen->loadScript(kScripts, 7, 0, 0, -1);
    // The script now names one child more than the window has. Applying the colours has to cope
    // with that and still match the other three.
    screen->destroyWindow(screen->children(w)[3]);
    app::applyFillColors(*screen, w, kScripts, 7);
    const auto& kids = screen->children(w);
    ASSERT_EQ(kids.size(), 3u);
    const auto& p = screen->pictures()[static_cast<std::size_t>(screen->window(kids[0])->picture)];
    EXPECT_EQ(p.rgba, (std::vector<std::uint8_t>{255, 0, 128, 255}));
    EXPECT_EQ(screen->window(kids[1])->picture, -1);
    EXPECT_EQ(screen->window(kids[2])->picture, -1);
}

// A dialog with two rows for choices. Both rows use the same child ids, so a button has to be
// looked up below its own row's window; a search from the top could find the other row's. The area
// of 4102 is 48 x 48, the size of the choice window in the test's second script.
std::string gridScript() {
    const auto row = [](unsigned id) {
        return fmt::format("<LEGACY iid=IGZWinGen id=0x{:X} area=(0,0,300,60) winflag_visible=yes>\n<CHILDREN>\n"
                           "<LEGACY iid=IGZWinBtn id=4100 area=(0,0,10,10) winflag_visible=yes>\n"
                           "<LEGACY iid=IGZWinBtn id=4101 area=(0,0,10,10) winflag_visible=yes>\n"
                           "<LEGACY iid=IGZWinGen id=4102 area=(20,5,68,53)>\n"
                           "<LEGACY iid=IGZWinGen id=10 winflag_visible=yes>\n</CHILDREN>\n",
                           id);
    };
    return "<LEGACY iid=IGZWinGen area=(0,0,300,220) winflag_visible=yes>\n<CHILDREN>\n"
           "<LEGACY iid=IGZWinBMP id=0xA1000 area=(0,0,300,220)>\n"
           "<LEGACY iid=IGZWinBMP id=0xA2000 area=(0,0,300,150)>\n"
           "<LEGACY iid=IGZWinText id=0xA3000>\n" +
           row(0xA4000) + row(0xA5000) +
           "<LEGACY iid=IGZWinGen id=0xA6000 area=(0,0,300,40)>\n<CHILDREN>\n"
           "<LEGACY iid=IGZWinText id=0xA6001>\n<LEGACY iid=IGZWinBtn id=0xA6002>\n<LEGACY iid=IGZWinBtn id=0xA6003>\n"
           "</CHILDREN>\n</CHILDREN>\n";
}

// Twelve choices at five to a page make the pages 0 to 4, 5 to 9 and 10 to 11. The chosen 7
// therefore opens page 1 as its third button.
TEST_F(Widgets, PagedRowsAndGrid) {
    make({{{0, kScripts, 0x3C605F85, 0}, test::scriptBytes(gridScript())},
          {{0, kScripts, 0x3C605F86, 0},
           test::scriptBytes("<LEGACY iid=IGZWinGen area=(0,0,48,48) winflag_visible=yes>\n<CHILDREN>\n"
                             "<LEGACY iid=IGZWinBtn id=1 area=(0,0,48,48) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinBMP id=2 winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinGen id=3 winflag_visible=yes>\n</CHILDREN>\n")}});
    ts2::tga::Pixels thumb;
    // The choices point at this one picture and don't own it, so it has to outlive the items and
    // the grid's use of them.
    thumb.width = thumb.height = 1;
    thumb.rgba = {1, 2, 3, 255};
    app::PagedItems items;
    for (int i = 0; i < 12; ++i) {
        items.thumbnails.push_back(i == 6 ? nullptr : &thumb);
        items.values.push_back(static_cast<std::uint64_t>(i));
    }
    items.chosen = 7;
    // Some other modal window is open already. The grid has to put this value back in the end,
    // even after being built twice.
    screen->modal = 99;
    app::PagedGrid grid;
    // Three lists are given but the script has two rows, so the third is dropped. The window is
    // 300 wide and its right edge ends at x: 1000 - 300 = 700.
    ASSERT_TRUE(grid.build(*screen, 1000, 100, "Caption", "Text", {items, items, items}));
    EXPECT_EQ(grid.rowCount, 2u);
    EXPECT_EQ(screen->modal, grid.window);
    EXPECT_EQ(screen->x(grid.window), 700);
    EXPECT_EQ(screen->y(grid.window), 100) << "no room above: at y";
    app::PagedRow& row = grid.rows[0];
    EXPECT_EQ(row.page, 1);
    const auto shown = [&] {
        int n = 0;
        for (const int b : row.buttons) n += screen->isVisible(b);
        return n;
    };
    EXPECT_EQ(shown(), 5);
    EXPECT_FALSE(screen->isVisible(screen->findChild(row.buttons[1], 2))) << "choice 6 has no picture";
    EXPECT_TRUE(screen->isChecked(screen->findChild(row.buttons[2], 1)));
    bool accepted = false;
    // A page button returns false, as the dialog stays open. Page 2 is the last, so only choices
    // 10 and 11 show and the button for going on disappears.
    EXPECT_FALSE(grid.click(*screen, screen->findChild(row.window, 4101), accepted));
    EXPECT_EQ(row.page, 2);
    EXPECT_EQ(shown(), 2);
    EXPECT_FALSE(screen->isVisible(screen->findChild(row.window, 4101)));
    // The second button of page 2 is choice 11. Only the first row changes; the other keeps its 7.
    grid.click(*screen, screen->findChild(row.buttons[1], 1), accepted);
    EXPECT_TRUE(grid.changed);
    EXPECT_EQ(grid.choices(), (std::vector<std::size_t>{11, 7}));
    app::PagedItems other = items;
    // With eleven values against twelve thumbnails the update is turned down, and the row keeps
    // its old twelve values.
    other.values.pop_back();
    grid.updateItems({other});
    EXPECT_EQ(grid.rows[0].items->values.size(), 12u);
    EXPECT_TRUE(grid.click(*screen, screen->findChild(grid.window, 0xA6002), accepted));
    EXPECT_TRUE(accepted);
    // Building again with one list has to hide the second row.
    ASSERT_TRUE(grid.build(*screen, 0, 0, "Again", "", {items}));
    EXPECT_EQ(grid.rowCount, 1u);
    EXPECT_FALSE(screen->isVisible(screen->findChild(grid.window, 0xA5000)));
    grid.clear(*screen);
    EXPECT_EQ(screen->modal, 99) << "the modal window from before the first build";
}

TEST(RefusalText, CodesAndFlagWords) {
    // Writes out the table and number asked for instead of a real text, so that the expected
    // strings show which texts are looked up and in what order.
    const auto words = [](unsigned table, unsigned number) { return fmt::format("[{}:{}]", table, number); };
    struct Case {
        int code, first, second;
        std::string want;
    };
    // Code 25 explains itself by its flag words. 0x0006 has bits 1 and 2 set: after the opening
    // [137:91] each adds [137:92] and then its own text, [174:1] and [174:2]. Bit 0 of the first
    // word is what makes the second word count: 0x4000 gives [173:11] with it and nothing without
    // it. Bits from 16 up are ignored, so the last case equals the one with 0x0001 and 0x4000.
    const std::vector<Case> cases{
        {22, 0, 0, "[137:21]"},
        {5, 0, 0, "[137:1]"},
        {124, 0, 0, ""},
        {25, 0, 0, ""},
        {25, 0x0006, 0, "[137:91][137:92][174:1][137:92][174:2]"},
        {25, 0x0001, 0x4000, "[173:11]"},
        {25, 0x0000, 0x4000, ""},
        {25, 0x10001, 0x14000, "[173:11]"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::refusalText(words, c.code, c.first, c.second), c.want) << c.code;
}

// Cursors need SDL's video part; the dummy driver makes colour cursors without a display.
struct CursorTest : ::testing::Test {
    static void SetUpTestSuite() {
        // A driver named in the environment is left alone. The hint has to come before init(),
        // because SDL chooses its video driver when video starts.
        if (!std::getenv("SDL_VIDEO_DRIVER")) SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
        ASSERT_TRUE(ts2::platform::init()) << ts2::platform::lastError();
    }
    static void TearDownTestSuite() { ts2::platform::quit(); }
};

// The sample install's cursor folder (made by orvane-sample-install), when the test is given one.
TEST_F(CursorTest, SampleCursorsLoadAndStep) {
    const char* sample = std::getenv("ORVANE_SAMPLE_INSTALL");
    if (!sample) GTEST_SKIP() << "ORVANE_SAMPLE_INSTALL names no sample install";
    ts2::content::UiData ui(sample);
    app::Cursors cursors(sample, ui);
    ASSERT_TRUE(cursors.cursors.count(1)) << "the arrow by its plain name";
    ASSERT_TRUE(cursors.cursors.count(15));
    EXPECT_FALSE(cursors.cursors.count(44)) << "the damaged file";
    const auto& hourglass = cursors.cursors.at(15);
    ASSERT_EQ(hourglass.frames.size(), 2u);
    cursors.set(25);
    cursors.setBusy(true);
    // Busy is a state and not a count: after two calls with true, a single false brings back
    // cursor 25.
    cursors.setBusy(true);
    EXPECT_EQ(cursors.currentId, 15);
    cursors.animate(10.0);
    EXPECT_EQ(cursors.shown, hourglass.frames[0]);
    // The added 1e-6 keeps rounding from landing just before the change. The second frame starts
    // at 1/60 s, still shows at 3/60 s and has given way to the first by 4/60 s.
    cursors.animate(10.0 + 1.0 / 60 + 1e-6);
    EXPECT_EQ(cursors.shown, hourglass.frames[1]) << "a duration of 0 counts as 1/60 s";
    cursors.animate(10.0 + 3.0 / 60);
    EXPECT_EQ(cursors.shown, hourglass.frames[1]);
    cursors.animate(10.0 + 4.0 / 60 + 1e-6);
    EXPECT_EQ(cursors.shown, hourglass.frames[0]);
    cursors.setBusy(false);
    EXPECT_EQ(cursors.currentId, 25);
    ASSERT_EQ(cursors.dragArrowMask.size(), 1024u);
    cursors.setDragArrow(0.5f);
    SDL_Cursor* first = cursors.dragCursor;
    // The same angle again must not build a new cursor, hence the comparison of the pointers.
    cursors.setDragArrow(0.5f);
    EXPECT_EQ(cursors.dragCursor, first);
    cursors.set(1);
    // After another cursor was set, even an unchanged angle has to bring the drag arrow back; no
    // numbered cursor is current then, so the id is -1.
    cursors.setDragArrow(0.5f);
    EXPECT_EQ(cursors.currentId, -1);
}

// A 2 x 2 cursor file of 32 bits with its hot spot.
std::vector<std::byte> cursorFile() {
    std::vector<std::byte> image;
    const auto u8 = [&](std::vector<std::byte>& o, unsigned v) { o.push_back(std::byte(v & 0xFF)); };
    const auto u16 = [&](std::vector<std::byte>& o, unsigned v) {
        u8(o, v);
        u8(o, v >> 8);
    };
    const auto u32 = [&](std::vector<std::byte>& o, unsigned v) {
        u16(o, v & 0xFFFF);
        u16(o, v >> 16);
    };
    u32(image, 40);
    u32(image, 2);
    // The height is twice the cursor's 2 rows, since a cursor image counts its colour rows and its
    // mask rows together.
    u32(image, 4);
    u16(image, 1);
    u16(image, 32);
    for (int i = 0; i < 6; ++i) u32(image, 0);
    for (int i = 0; i < 4; ++i) u32(image, 0xFF102030);
    // The one-bit mask, with each of its two rows filled up to four bytes. All bits are 0, which
    // leaves the visible shape to the alpha of the pixels.
    for (int i = 0; i < 2; ++i) u32(image, 0);
    std::vector<std::byte> out;
    u16(out, 0);
    u16(out, 2);
    u16(out, 1);
    u8(out, 2);
    u8(out, 2);
    u16(out, 0);
    // The hot spot at (1, 1); in an icon file these two fields would hold planes and bits.
    u16(out, 1);
    u16(out, 1);
    u32(out, static_cast<unsigned>(image.size()));
    // The image starts right after the 6-byte header and the single 16-byte entry: 6 + 16 = 22.
    u32(out, 22);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

TEST_F(CursorTest, FileNamesTriedInOrder) {
    test::UiInstall install({});
    const auto folder = install.install / "TSData" / "Res" / "UI" / "Cursors";
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::vector<std::byte>& bytes) {
        // The stream is a temporary and closes at the end of the statement, so the bytes are in
        // the file before the cursors are read.
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write("arrow.cur", cursorFile());                         // found after neither "_8" file
    write("hourglass_8.ani", test::scriptBytes("RIFF junk")); // damaged: the good static file is not tried
    write("hourglass.cur", cursorFile());
    write("simsmove_8.cur", test::scriptBytes("not a cursor"));
    write("simsmove.cur", cursorFile());
    ts2::content::UiData ui(install.install);
    // Cursors are loaded while this object is built, so all the files have to be in place by now.
    app::Cursors cursors(install.install, ui);
    EXPECT_TRUE(cursors.cursors.count(1));
    EXPECT_FALSE(cursors.cursors.count(15)) << "no busy cursor";
    EXPECT_FALSE(cursors.cursors.count(25)) << "the first found file decides";
    cursors.set(1);
    EXPECT_EQ(cursors.shown, cursors.cursors.at(1).frames[0]);
    cursors.setBusy(true);
    EXPECT_EQ(cursors.shown, nullptr) << "SDL's own cursor stands in";
}

// The thumb's length is the page's share of the 200 high bar: 10 of 100 gives 20. At the last
// offset, 90, it stands at 180 and so touches the end. With a content of 1000 the share would be
// 2, and the length is raised to 16.
TEST_F(Widgets, ScrollBarThumbFollowsContentPageAndOffset) {
    make({{{0x856DDBAC, kPictures, 0x0DDD0150, 0}, solidTga(16, 64, {1, 2, 3, 255})},
          {{0x856DDBAC, kPictures, 0xCCC30015, 0}, solidTga(64, 32, {1, 2, 3, 255})}});
    const int host = load("<LEGACY iid=IGZWinGen area=(0,0,16,200) winflag_visible=yes>\n");
    app::WindowScrollBar bar;
    ASSERT_TRUE(bar.build(*screen, host, kPictures, 0x0DDD0150, 0xCCC30015, false));
    // The bar stays hidden until update() has seen that the content is longer than a page.
    EXPECT_FALSE(screen->isVisible(host));
    EXPECT_EQ(bar.arrowLength, 16);
    EXPECT_EQ(bar.capLength, 8);
    EXPECT_EQ(bar.frameWidth, 16);
    struct Case {
        int content, page, offset, length, position;
    };
    for (const Case& c :
         std::vector<Case>{{100, 10, 0, 20, 0}, {100, 10, 90, 20, 180}, {100, 10, 45, 20, 90}, {1000, 10, 0, 16, 0}}) {
        bar.content = c.content;
        bar.page = c.page;
        bar.offset = c.offset;
        bar.update(*screen);
        EXPECT_EQ(bar.thumbLength, c.length) << c.content << " " << c.offset;
        EXPECT_EQ(bar.thumbPosition, c.position) << c.content << " " << c.offset;
    }
    EXPECT_TRUE(screen->isVisible(host));
    bar.content = 100;
    bar.offset = 45;
    bar.update(*screen);
    // The thumb covers 90 to 110 here, so 85 is before it (1), 100 on it (3) and 150 after it (2).
    // x = 40 is beside the bar and gives 0.
    EXPECT_EQ(bar.hitTest(*screen, 5, 85), 1);
    EXPECT_EQ(bar.hitTest(*screen, 5, 100), 3);
    EXPECT_EQ(bar.hitTest(*screen, 5, 150), 2);
    EXPECT_EQ(bar.hitTest(*screen, 40, 100), 0);
    // pageStep() goes the way that pressed tells, by one less than the page: 45 - 9 = 36.
    bar.pressed = 1;
    bar.pageStep(*screen);
    EXPECT_EQ(bar.offset, 36);
    bar.page = 200;
    bar.update(*screen);
    EXPECT_FALSE(screen->isVisible(host)) << "everything fits on a page";
    EXPECT_EQ(bar.hitTest(*screen, 5, 100), 0);
    app::WindowScrollBar none;
    // The package has no pictures under 1 and 2, so build() fails and leaves the bar without a
    // window.
    EXPECT_FALSE(none.build(*screen, host, kPictures, 1, 2, false));
    EXPECT_EQ(none.window, -1);
}

TEST_F(CursorTest, AnInstallWithoutCursorsLoadsNone) {
    // The only picture is 64 x 64, while the sample's mask has 1024 entries, as many as 32 x 32
    // pixels. Without a mask, setDragArrow() has to leave the cursor null.
    test::UiInstall install({{{0x856DDBAC, kPictures, 0xFFFF0000, 0}, solidTga(64, 64, {0, 255, 0, 255})}});
    ts2::content::UiData ui(install.install);
    app::Cursors cursors(install.install, ui);
    EXPECT_TRUE(cursors.cursors.empty());
    EXPECT_TRUE(cursors.dragArrowMask.empty()) << "a 64 x 64 arrow counts as missing";
    cursors.setDragArrow(1.0f);
    EXPECT_EQ(cursors.dragCursor, nullptr);
    cursors.set(1);
    EXPECT_EQ(cursors.shown, nullptr);
}

} // namespace

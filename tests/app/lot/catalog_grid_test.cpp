// The catalogs' thumbnail grid over small scripts: layouts and pages, clicks, the info popup,
// thumbnails and marks, and the scroll bar held on a stepped clock.

#include "app/lot/catalog_grid.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

using ts2::dbpf::ResourceKey;
namespace test = ts2::test;

// The scripts in SetUp are stored under this second key field, and loadScript gets the same value
// to find the panel, so the two uses must agree.
constexpr std::uint32_t kScripts = 0xA99D8A11;
constexpr std::uint32_t kPictures = 0x499DB772;
constexpr std::uint32_t kPanelScript = 0x7777;

// Builds an uncompressed 32-bit TGA of one colour in memory, so the pictures that the scroll bar
// and the popup need come without files on disk.
std::vector<std::byte> solidTga(int w, int h) {
    std::vector<std::byte> out;
    const auto u8 = [&](unsigned v) { out.push_back(std::byte(v & 0xFF)); };
    const auto u16 = [&](unsigned v) {
        u8(v);
        u8(v >> 8);
    };
    // These eight bytes, the four 16-bit fields and the last two bytes make up the 18-byte TGA
    // header. Type 2 means true colour without compression, and the zeros say that there is no id
    // text and no colour map.
    for (const unsigned v : {0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u}) u8(v);
    u16(0);
    u16(0);
    u16(static_cast<unsigned>(w));
    u16(static_cast<unsigned>(h));
    u8(32);
    // Eight alpha bits in the low half, and the bit that puts the top row first.
    u8(0x28);
    // TGA stores blue, green, red, alpha, so each pixel is red 30, green 20, blue 10 and opaque.
    for (int i = 0; i < w * h; ++i)
        for (const unsigned v : {10u, 20u, 30u, 255u}) u8(v);
    return out;
}

// Takes a position and a size, while the script's area holds two corners: x 10 with width 188 is
// written as 10 to 198. A CHILDREN block appended after the returned line belongs to this window.
std::string win(unsigned id, int x, int y, int w, int h, bool visible = true) {
    return fmt::format("<LEGACY iid=IGZWinGen id=0x{:X} area=({},{},{},{}){}>\n", id, x, y, x + w, y + h,
                       visible ? " winflag_visible=yes" : "");
}

// One layout: header pieces, a stretched strip, the inner area of the given height, page arrows
// (the next one and the expand button right of the inner area), the popup anchor and the bar.
std::string list(unsigned base, int innerHeight) {
    // The inner heights fit whole rows of 44-pixel buttons 4 apart: 2 x 48 - 4 = 92 collapsed and
    // 4 x 48 - 4 = 188 expanded. The inner width of 188 likewise holds four columns.
    std::string s = win(base, 0, 0, 300, innerHeight + 40) + "<CHILDREN>\n";
    // The two header pieces that swapHeaderPieces exchanges exist in the collapsed list alone.
    if (base == 0x1000) s += win(0x1001, 0, 0, 10, 10) + win(183, 0, 0, 10, 10);
    s += win(base + 2, 10, 0, 200, 8) + win(base + 4, 0, 10, 10, 20) + win(base + 6, 10, 10, 188, innerHeight) +
         win(base + 5, 250, 10, 20, 20) + win(base + 9, 270, 10, 20, 20) + win(base + 7, 10, 0, 1, 1) +
         win(base + 8, 10, innerHeight + 14, 188, 16) + win(base + 0xA, 280, 40, 10, 10) + "<CHILDREN>\n" +
         win(10, 0, 0, 5, 5) + "</CHILDREN>\n" + win(0x3001, 0, 0, 5, 5) + "</CHILDREN>\n";
    return s;
}

// The panel holds both layouts as siblings with the same child offsets from their base, 0x1000
// collapsed and 0x2000 expanded; the grid shows one of them at a time.
std::string panelScript() {
    return win(0x5000, 100, 400, 300, 240) + "<CHILDREN>\n" + win(0x4000, 0, 0, 5, 5) + list(0x1000, 92) +
           list(0x2000, 188) + "</CHILDREN>\n";
}

// One option row of the popup. The strip 0x2323 starts 100 wide, and the popup test checks that it
// grows with the options.
std::string row(unsigned id, int y) {
    return win(id, 10, y, 280, 46) + "<CHILDREN>\n" + win(4100, 0, 0, 8, 8) + win(4101, 270, 0, 8, 8) +
           win(4102, 10, 0, 46, 46) + win(0x2323, 10, 0, 100, 46) + "</CHILDREN>\n";
}

// The popup has two option rows, 0x9000 and 0xA000, which caps how many rows of an Info can be
// shown. Id 1 occurs twice, once directly under the popup and once inside window 2.
std::string infoScript() {
    return win(0x49063003, 0, 0, 300, 120) + "<CHILDREN>\n" + win(1, 0, 0, 300, 100) + win(2, 20, 100, 260, 20) +
           "<CHILDREN>\n" + win(1, 30, 0, 10, 20) + "</CHILDREN>\n" +
           "<LEGACY iid=IGZWinText id=0x3000 area=(10,17,290,31) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinText id=0x4000 area=(10,31,290,45) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinText id=0x5000 area=(10,45,290,59) winflag_visible=yes>\n" +
           win(0x7000, 10, 80, 100, 12) + win(0x1000, 120, 80, 50, 12) + win(0x2000, 180, 80, 50, 12) +
           win(0x8000, 0, 0, 20, 20) + win(0x8001, 200, 10, 40, 40) + row(0x9000, 60) + row(0xA000, 110) +
           win(0x6000, 0, 0, 5, 5) + win(0x7122A8B5, 0, 0, 5, 5) + win(0x8003, 0, 0, 5, 5) + "</CHILDREN>\n";
}

// Template of one grid cell, 44 pixels square. Child 3 takes the click and the check mark, and
// child 2 is the thumbnail, which stays hidden until a picture is found.
const std::string kEntryButton = "<LEGACY iid=IGZWinGen area=(0,0,44,44) winflag_visible=yes>\n<CHILDREN>\n"
                                 "<LEGACY iid=IGZWinBMP id=1 area=(0,0,44,44) winflag_visible=yes>\n"
                                 "<LEGACY iid=IGZWinBMP id=2 area=(0,0,44,44) winflag_visible=yes>\n"
                                 "<LEGACY iid=IGZWinBtn id=3 area=(0,0,44,44) winflag_visible=yes>\n</CHILDREN>\n";
// Template of one option in a popup row, as high as the row's 46 pixels. Its click part is child
// 1, unlike the entry button's child 3.
const std::string kOptionButton = "<LEGACY iid=IGZWinGen area=(0,0,46,46) winflag_visible=yes>\n<CHILDREN>\n"
                                  "<LEGACY iid=IGZWinBtn id=1 area=(0,0,46,46) winflag_visible=yes>\n"
                                  "<LEGACY iid=IGZWinBMP id=2 winflag_visible=yes>\n</CHILDREN>\n";

// Loads the small panel and attaches a grid to it for each test. Members are declared in the order
// they depend on each other, so destruction runs the other way: the grid and the screen go before
// the data, and the data before the install.
struct Grid : ::testing::Test {
    std::unique_ptr<test::UiInstall> install;
    std::unique_ptr<ts2::content::UiData> data;
    ts2::ui::Fonts fonts;
    std::unique_ptr<ts2::ui::Screen> screen;
    app::CatalogGrid grid;
    int panel = -1;
    // Milliseconds, moved on by hand in the tests that depend on time.
    std::uint64_t now = 1000;

    void SetUp() override {
        test::addFaces(fonts, {test::kDejaVu}, "Default = DejaVu Sans, 12\n");
        install = std::make_unique<test::UiInstall>(std::vector<std::pair<ResourceKey, std::vector<std::byte>>>{
            {{0, kScripts, kPanelScript, 0}, test::scriptBytes(panelScript())},
            {{0, kScripts, 0x49063003, 0}, test::scriptBytes(infoScript())},
            {{0, kScripts, 0x49063002, 0}, test::scriptBytes(kEntryButton)},
            {{0, kScripts, 0x3C605F86, 0}, test::scriptBytes(kOptionButton)},
            {{0x856DDBAC, kPictures, 0xA9200330, 0}, solidTga(64, 16)},
            {{0x856DDBAC, kPictures, 0xA9200335, 0}, solidTga(64, 64)}});
        data = std::make_unique<ts2::content::UiData>(install->install);
        screen = std::make_unique<ts2::ui::Screen>(*data, fonts);
        // Four columns give a list of 300 - 4 + 4 x 48 - 188 = 300 pixels, which fits the 320 to
        // the right of x 100. Five would need 348.
        screen->screenWidth = 420; // room for four columns right of the panel's x 100
        panel = screen->loadScript(kScripts, kPanelScript, 100, 400, -1);
        // The grid's clock counts nanoseconds, hence the factor of a million. Reading the member
        // through this lets a test advance time between two calls.
        grid.clock.now = [this] { return now * 1000000; };
        grid.attach(*screen, panel);
    }
    // Ids start at 1 because the grid takes 0 for an empty cell.
    static std::vector<int> range(int n) {
        std::vector<int> ids;
        for (int i = 1; i <= n; ++i) ids.push_back(i);
        return ids;
    }
    int list(int base) const { return screen->findChild(panel, static_cast<std::uint32_t>(base)); }
    // Looks inside one list, so id must carry that list's own base, as in 0x1005 or 0x2005.
    int in(int base, std::uint32_t id) const { return screen->findChild(list(base), id); }
    bool shown(int base, std::uint32_t id) const { return screen->isVisible(in(base, id)); }
    // Counts in the layout now in use, so it follows grid.expanded and needs no base.
    int visibleButtons() const {
        int n = 0;
        for (const int b : grid.buttons[grid.expanded ? 1 : 0]) n += screen->isVisible(b);
        return n;
    }
    // The part of the i-th button that a real click would land on, in the layout now in use. The
    // index counts buttons on the page, not entries.
    int clickPart(std::size_t i) const { return screen->findChild(grid.buttons[grid.expanded ? 1 : 0][i], 3); }
};

TEST_F(Grid, LayoutsAndPages) {
    struct Case {
        int ids;
        bool expand;
        std::size_t buttons;
        int columns, pages;
    };
    // Two rows collapsed and four expanded; the screen has room for four columns.
    const Case cases[] = {{0, false, 2, 1, 0},  {1, false, 2, 1, 1},  {3, false, 4, 2, 1},
                          {20, false, 8, 4, 3}, {20, true, 16, 4, 2}, {2000, false, 8, 4, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} ids, expanded {}", c.ids, c.expand));
        // Expansion is remembered per category key and every case uses key 7, so the expanded case
        // would otherwise leak into the next one.
        grid.expandedKeys.clear();
        if (c.expand) grid.expandedKeys.insert(7);
        // Columns are the entries divided by the rows, rounded up, between 1 and 4. Three entries
        // over two rows give 2 columns and 4 buttons; 20 entries give 4 columns and 8 buttons, so
        // 20 / 8 rounds up to 3 pages.
        grid.setEntries(range(c.ids), 7);
        grid.layOut();
        const int l = c.expand ? 1 : 0, base = c.expand ? 0x2000 : 0x1000;
        EXPECT_EQ(grid.buttons[l].size(), c.buttons);
        // The last column has no gap after it: 1 column is 44 wide, 2 are 92, 4 are 188.
        EXPECT_EQ(screen->width(in(base, base + 6)), c.columns * 48 - 4);
        // The list changes by as much as its inner area. One column takes 188 - 44 = 144 off the
        // 300 and leaves 156.
        EXPECT_EQ(screen->width(list(base)), 300 - 4 + c.columns * 48 - 188);
        EXPECT_EQ(screen->width(panel), screen->width(list(base)));
        EXPECT_EQ(screen->x(in(base, base + 5)), 250 - 4 + c.columns * 48 - 188) << "moved with the inner area";
        EXPECT_EQ(screen->x(in(base, base + 4)), 0) << "left of the inner area: kept";
        EXPECT_EQ(grid.bars[l].content, c.pages);
        EXPECT_EQ(screen->isVisible(in(base, base + 8)), c.pages > 1);
        // The first page is showing, so there is nothing to go back to.
        EXPECT_FALSE(shown(base, base + 4));
        EXPECT_EQ(shown(base, base + 5), c.pages > 1);
        if (!c.expand) {
            EXPECT_EQ(shown(0x1000, 0x1009), c.pages > 1);
        }
        EXPECT_TRUE(screen->isVisible(list(base)));
        EXPECT_FALSE(screen->isVisible(list(c.expand ? 0x1000 : 0x2000)));
        // No entries still leaves one column of two buttons, both hidden.
        EXPECT_EQ(visibleButtons(), std::min<int>(c.ids, static_cast<int>(c.buttons)));
    }
    // Buttons sit 48 apart, centred in the inner area's height.
    grid.setEntries(range(20), 1);
    grid.layOut();
    // Button 5 of four columns is in the second row and second column, since buttons run along the
    // rows.
    EXPECT_EQ(screen->x(grid.buttons[0][5]), 48);
    EXPECT_EQ(screen->y(grid.buttons[0][5]), 48);
    EXPECT_EQ(screen->y(grid.buttons[0][0]), 0);
    EXPECT_EQ(screen->findChild(grid.buttons[0][0], 3), clickPart(0));
}

TEST_F(Grid, PagesClampExpandIsRemembered) {
    grid.setEntries(range(20), 5);
    grid.layOut();
    // Twenty entries over eight buttons give pages 0 to 2. The third click changes nothing but is
    // still reported as handled.
    EXPECT_TRUE(grid.click(in(0x1000, 0x1005)));
    EXPECT_TRUE(grid.click(in(0x1000, 0x1005)));
    EXPECT_TRUE(grid.click(in(0x1000, 0x1005)));
    EXPECT_EQ(grid.page, 2) << "the next arrow stops at the last page";
    EXPECT_EQ(visibleButtons(), 4);
    EXPECT_EQ(grid.cells[0].id, 17);
    EXPECT_FALSE(shown(0x1000, 0x1005));
    EXPECT_TRUE(shown(0x1000, 0x1004));
    EXPECT_EQ(grid.bars[0].offset, 2);
    // Fewer entries: the page moves back to the last that holds one.
    grid.ids = range(9);
    // The ids were replaced without setEntries, so refresh meets page 2 with entries for two pages
    // and has to clamp it. Page 1 then holds the ninth entry alone.
    grid.refresh();
    EXPECT_EQ(grid.page, 1);
    EXPECT_EQ(visibleButtons(), 1);
    EXPECT_TRUE(grid.click(in(0x1000, 0x1004)));
    EXPECT_EQ(grid.page, 0);

    EXPECT_TRUE(grid.click(in(0x1000, 0x1009)));
    EXPECT_TRUE(grid.expanded);
    EXPECT_EQ(grid.buttons[1].size(), 12u) << "nine entries over four rows: three columns";
    // Key 6 was never expanded, so the grid collapses here and expands again on the return to key
    // 5.
    grid.setEntries(range(4), 6);
    EXPECT_FALSE(grid.expanded);
    grid.setEntries(range(9), 5);
    EXPECT_TRUE(grid.expanded) << "the category stays expanded";
    // The same button in the expanded list collapses it and also forgets the key.
    EXPECT_TRUE(grid.click(in(0x2000, 0x2009)));
    EXPECT_FALSE(grid.expanded);
    EXPECT_EQ(grid.expandedKeys.count(5), 0u);
    EXPECT_FALSE(grid.click(-1));
}

TEST_F(Grid, EntryClicksHighlightAndLeavePendingInfo) {
    // Five entries make three columns of two rows. The leading 0 keeps the first cell empty, so
    // entry 11 is in button 1 and entry 12 in button 2.
    grid.setEntries({0, 11, 12, 13, 14}, 1);
    grid.layOut();
    EXPECT_TRUE(grid.click(clickPart(0))) << "an empty cell's click is still the panel's";
    EXPECT_FALSE(grid.pendingInfo);
    // The second round clicks an entry that is already highlighted: it asks for its info again and
    // does not toggle off. Resetting pendingInfo plays the part of the owner that takes the
    // request.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(grid.click(clickPart(2)));
        EXPECT_EQ(grid.pendingInfo, 12);
        grid.pendingInfo.reset();
    }
    EXPECT_EQ(grid.highlighted, 12);
    EXPECT_TRUE(screen->isChecked(clickPart(2)));
    EXPECT_FALSE(screen->isChecked(clickPart(1)));
    EXPECT_EQ(grid.entryAt(clickPart(2)), 12);
    // The button's outer window identifies the entry just as its click part does.
    EXPECT_EQ(grid.entryAt(grid.buttons[0][3]), 13);
    EXPECT_FALSE(grid.entryAt(grid.buttons[0][0]));
    grid.showInfo({"Chair", "$10", "Sit.", "", nullptr, {}, false, {}});
    EXPECT_TRUE(screen->isVisible(grid.info));
    EXPECT_TRUE(grid.click(in(0x1000, 0x1002)));
    EXPECT_FALSE(grid.highlighted) << "any other click in the panel closes";
    EXPECT_FALSE(screen->isVisible(grid.info));
    EXPECT_FALSE(screen->isChecked(clickPart(2)));

    grid.showEntry(14);
    EXPECT_EQ(grid.highlighted, 14);
    EXPECT_TRUE(screen->isChecked(clickPart(4)));
    grid.ids = range(20);
    // Without a new layOut the six buttons stay, and 18 / 6 puts id 19 in the first cell of page
    // 3.
    grid.showEntry(19);
    EXPECT_EQ(grid.page, 3) << "index 18 over six buttons";
    EXPECT_EQ(grid.cells[0].id, 19);
    grid.setEntries({0, 0, 8}, 2);
    // Empty cells are skipped, so the first choice is 8. It is left in pendingChoice for the owner
    // to take.
    grid.chooseFirst();
    EXPECT_EQ(grid.pendingChoice, 8);
    EXPECT_EQ(grid.highlighted, 8);
}

TEST_F(Grid, ThumbnailsAndMarks) {
    grid.setEntries({3, 4, 5}, 1);
    grid.layOut();
    ts2::tga::Pixels picture;
    picture.width = picture.height = 1;
    picture.rgba = {9, 9, 9, 255};
    int asked = 0;
    const auto onlyFour = [&](int id) -> const ts2::tga::Pixels* {
        ++asked;
        return id == 4 ? &picture : nullptr;
    };
    // The first call asks for 3, 4 and 5, the second for 3 and 5, which makes five. The fourth
    // button holds no entry and is not asked about.
    grid.showThumbnails(onlyFour);
    grid.showThumbnails(onlyFour);
    EXPECT_EQ(asked, 5) << "a pictured cell is not asked again";
    EXPECT_TRUE(screen->isVisible(screen->findChild(grid.buttons[0][1], 2)));
    EXPECT_FALSE(screen->isVisible(screen->findChild(grid.buttons[0][0], 2)));
    // Entry 4 loses its picture, so the next call asks for all three again: 5 + 3 = 8.
    grid.forgetThumbnail(4);
    grid.showThumbnails(onlyFour);
    EXPECT_EQ(asked, 8);
    grid.markEntries([](int id) { return id == 5; });
    EXPECT_EQ(grid.cells[2].marked, true);
    EXPECT_EQ(grid.cells[0].marked, false);
    // Entries 3 and 5 still lack a picture, so an unchanged count shows that the hidden panel
    // alone stops the asking.
    screen->setVisible(panel, false);
    grid.showThumbnails(onlyFour);
    EXPECT_EQ(asked, 8) << "nothing while the panel is hidden";
    grid.swapHeaderPieces(true);
    EXPECT_TRUE(shown(0x1000, 183));
    EXPECT_FALSE(shown(0x1000, 0x1001));
}

TEST_F(Grid, InfoPopupRowsAndPlacement) {
    ts2::tga::Pixels big;
    big.width = big.height = 2;
    big.rgba.assign(16, 200);
    app::PagedItems nine;
    for (int i = 0; i < 9; ++i) {
        // A missing thumbnail still makes an option. The values equal the indexes, which lets
        // chosenOptions be read as positions.
        nine.thumbnails.push_back(nullptr);
        nine.values.push_back(static_cast<std::uint64_t>(i));
    }
    grid.setEntries(range(3), 1);
    grid.layOut();
    // Three rows of options go in, but the popup has windows for two, so rowCount is 2.
    app::CatalogGrid::Info info{"Lamp", "$5", "Light.", "More.", nullptr, {nine, nine, nine}, true, {{}, {}}};
    // Previews are indexed by row and then by option; a null entry means that the option has none.
    info.previews[0].assign(9, nullptr);
    info.previews[0][1] = &big;
    grid.showInfo(info);
    EXPECT_EQ(grid.rowCount, 2u);
    EXPECT_EQ(screen->caption(screen->findChild(grid.info, 0x3000)), "Lamp   $5");
    EXPECT_EQ(screen->width(screen->findChild(screen->findChild(grid.info, 0xA000), 0x2323)), 346);
    EXPECT_TRUE(screen->isVisible(screen->findChild(grid.info, 0xA000)));
    EXPECT_TRUE(screen->isVisible(screen->findChild(grid.info, 0x2000)));
    EXPECT_FALSE(screen->isVisible(screen->findChild(grid.info, 0x1000)));
    // The preview stays hidden until an option that has one is picked.
    EXPECT_FALSE(screen->isVisible(screen->findChild(grid.info, 0x8001)));
    const int anchorY = screen->screenPosition(in(0x1000, 0x1007)).second;
    EXPECT_EQ(screen->y(grid.info) + screen->height(grid.info), anchorY + 8) << "sits on the grid";
    // Clicking option 1 of the first row picks it and shows its preview.
    const int option = screen->findChild(grid.rows[0].buttons[1], 1);
    EXPECT_TRUE(grid.click(option));
    EXPECT_TRUE(grid.optionPickedForGame);
    EXPECT_TRUE(grid.optionPickedForUi);
    EXPECT_TRUE(screen->isVisible(screen->findChild(grid.info, 0x8001)));
    EXPECT_EQ(grid.chosenOptions(), (std::vector<std::uint64_t>{1, 0}));
    EXPECT_FALSE(grid.click(screen->findChild(grid.info, 0x3000))) << "no row took it";

    // Placement: a popup wider than the screen's room shifts back inside both edges.
    struct Place {
        int panelX, screenWidth, popupX;
    };
    // In the middle case the popup lies 148 left of the panel. The same offset would put the
    // others at -48 and 252, so they are moved to 0 and to 200, which leaves 300 pixels up to the
    // edge.
    for (const Place p : {Place{100, 420, 0}, Place{300, 500, 152}, Place{400, 500, 200}}) {
        SCOPED_TRACE(p.panelX);
        screen->screenWidth = p.screenWidth;
        screen->setPosition(panel, p.panelX, 400);
        grid.showInfo({"A", "B", "C", "", nullptr, {}, false, {}});
        EXPECT_EQ(screen->x(grid.info), p.popupX);
        EXPECT_GE(screen->x(grid.info), 0);
        EXPECT_LE(screen->x(grid.info) + screen->width(grid.info), p.screenWidth);
    }
    // An Info without options also clears the rows left by the earlier popup.
    EXPECT_EQ(grid.rowCount, 0u);
    EXPECT_FALSE(screen->isVisible(screen->findChild(grid.info, 0x9000)));
    EXPECT_GE(screen->height(grid.info), 120);
}

TEST_F(Grid, HeldTrackStepsEvery300Ms) {
    grid.setEntries(range(40), 1); // five pages of eight
    grid.layOut();
    const auto [bx, by] = screen->screenPosition(grid.bars[0].window);
    const int y = by + 8;
    // On the first page the thumb is at the left, so a press near the right end hits the track and
    // steps forward.
    const int right = bx + screen->width(grid.bars[0].window) - 20; // after the thumb
    grid.highlight(3);
    // The press itself steps once, and repeatScroll adds further steps while the button is held.
    grid.mouseButton(right, y, true);
    EXPECT_EQ(grid.page, 1);
    EXPECT_FALSE(grid.highlighted) << "a press on the bar closes";
    now += 300;
    grid.repeatScroll();
    EXPECT_EQ(grid.page, 1) << "not before 300 ms";
    // The wait must be longer than 300 ms, so exactly 300 does nothing and 301 steps.
    now += 1;
    grid.repeatScroll();
    EXPECT_EQ(grid.page, 2);
    grid.mouseMoved(bx - 50, y);
    // Long enough for another step, so the pointer's position is what holds it back. The bar
    // counts as pressed until the button is released.
    now += 400;
    grid.repeatScroll();
    EXPECT_EQ(grid.page, 2) << "the pointer left the pressed part";
    grid.mouseButton(bx - 50, y, false);
    EXPECT_EQ(grid.bars[0].pressed, 0);
}

// Without attach there is no screen and no panel. Each call has to return without touching them,
// and the highlight and the cells stay empty although entries were set.
TEST(GridUnattached, EveryOperationIsInert) {
    app::CatalogGrid grid;
    grid.setEntries({1, 2}, 3);
    grid.layOut();
    grid.highlight(2);
    EXPECT_FALSE(grid.click(5));
    grid.mouseMoved(1, 1);
    grid.mouseButton(1, 1, true);
    grid.repeatScroll();
    grid.showInfo({});
    grid.close();
    EXPECT_FALSE(grid.highlighted);
    EXPECT_FALSE(grid.entryAt(1));
    EXPECT_TRUE(grid.cells.empty());
}

} // namespace

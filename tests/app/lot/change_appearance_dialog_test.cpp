// The Change Appearance dialog: the hair grid's pages, the tone tabs, choosing a hair, turning the
// Sim's picture, and the makeup grids' worn list.

#include "app/lot/change_appearance_dialog.hpp"

#include "../widgets/panel_fixture.hpp"

#include <fmt/format.h>

namespace {

using namespace panel_test;
using app::ChangeAppearanceDialog;
using Link = ChangeAppearanceDialog::Link;

// The tones of the tabs 0x8800 and 0x8802. The dialog compares tones as text, so the spelling must
// match exactly.
constexpr const char* kTone1 = "00000001-0000-0000-0000-000000000000";
constexpr const char* kTone3 = "00000003-0000-0000-0000-000000000000";

// One makeup grid, 60 pixels high. Its settings are captions inside a hidden child: four cells to
// a page in four columns, which fills the 200 x 50 cell area with cells of 50. Button 0x4009 turns
// the page forward and 0x4008 back.
std::string gridScript(std::uint32_t id, int y) {
    return fmt::format("<LEGACY iid=IGZWinGen id=0x{:08x} area=(0,{},300,{}) winflag_visible=yes>\n"
                       "<CHILDREN>\n"
                       "<LEGACY iid=IGZWinGen id=0xEC8D06FF area=(0,0,200,10) winflag_visible=yes>\n"
                       "<LEGACY iid=IGZWinGen id=0xACA52919 area=(0,0,1,1)>\n"
                       "<CHILDREN>\n"
                       "<LEGACY iid=IGZWinText caption=\"kOverlayGridNumPerPage=4\">\n"
                       "<LEGACY iid=IGZWinText caption=\"kOverlayGridNumColumns=4\">\n"
                       "</CHILDREN>\n"
                       "<LEGACY iid=IGZWinGen id=0x00004011 area=(0,10,200,60) winflag_visible=yes>\n"
                       "<LEGACY iid=IGZWinBtn id=0x00004009 area=(200,10,220,30) winflag_visible=yes>\n"
                       "<LEGACY iid=IGZWinBtn id=0x00004008 area=(220,10,240,30) winflag_visible=yes>\n"
                       "<LEGACY iid=IGZWinBtn id=0xADA5FB3D area=(240,10,260,30) winflag_visible=yes>\n"
                       "</CHILDREN>\n",
                       id, y, y + 60);
}

// The two hair grid constants are passed as text, so a test can also write values that are not
// numbers or are out of range.
std::string dialogScript(const std::string& perPage, const std::string& columns) {
    std::string s = "<LEGACY iid=IGZWinGen id=0x00006666 area=(0,0,600,500) winflag_visible=yes>\n<CHILDREN>\n"
                    "<LEGACY iid=IGZWinBtn id=0x0000A000 area=(400,460,480,490) winflag_visible=yes>\n"
                    "<LEGACY iid=IGZWinBtn id=0x0000A001 area=(500,460,580,490) winflag_visible=yes>\n"
                    "<LEGACY iid=IGZWinBMP id=0xACB91188 area=(450,10,550,160) winflag_visible=yes>\n";
    // Each tab button sits in a window of its own beside a swatch with id 1. That id repeats in
    // every tab, so a swatch has to be looked up through its button's parent.
    for (const std::uint32_t tab : {0x8800u, 0x8801u, 0x8802u, 0x8803u, 0x8804u})
        s += fmt::format("<LEGACY iid=IGZWinGen area=({},0,{},20) winflag_visible=yes>\n<CHILDREN>\n"
                         "<LEGACY iid=IGZWinBtn id=0x{:08x} area=(0,0,20,20) winflag_visible=yes>\n"
                         "<LEGACY iid=IGZWinBMP id=0x00000001 area=(0,0,16,16) winflag_visible=yes>\n"
                         "</CHILDREN>\n",
                         (tab - 0x8800) * 25, (tab - 0x8800) * 25 + 20, tab);
    // Category buttons with their panels; several buttons share a panel. The tests click the
    // first, which shows the hair panel, and the third, which shows the makeup panel and sets
    // category to its index, 2.
    const std::array<std::pair<std::uint32_t, std::uint32_t>, 8> categories = {{{0x4CEDF125, 0x2CEDF326},
                                                                                {0x4CEDF132, 0x2CEDF329},
                                                                                {0x4CEDF126, 0x2CEDF327},
                                                                                {0x4CEDF128, 0x2CEDF328},
                                                                                {0x4CEDF127, 0x2CEDF328},
                                                                                {0x4CEDF130, 0xAD4F1B1C},
                                                                                {0x4CEDF131, 0xAD4F1B1C},
                                                                                {0x4CEDF129, 0xAD4F1B1C}}};
    for (std::size_t i = 0; i < categories.size(); ++i)
        s += fmt::format("<LEGACY iid=IGZWinBtn id=0x{:08x} area=({},470,{},490) winflag_visible=yes>\n",
                         categories[i].first, 20 * i, 20 * i + 18);
    // The hair panel keeps its constants as captions next to the cell area 0x8CB8C2B9. Button
    // 0xACB8C2CF turns the page forward and 0x8CB8C2C3 back.
    s += "<LEGACY iid=IGZWinGen id=0x2CEDF326 area=(0,30,440,450) winflag_visible=yes>\n<CHILDREN>\n"
         "<LEGACY iid=IGZWinGen area=(0,0,440,420) winflag_visible=yes>\n<CHILDREN>\n"
         "<LEGACY iid=IGZWinText caption=\"kHairGridNumPerPage=" +
         perPage + "\">\n<LEGACY iid=IGZWinText caption=\"kHairGridNumColumns=" + columns +
         "\">\n"
         "<LEGACY iid=IGZWinGen id=0x8CB8C2B9 area=(0,0,440,400) winflag_visible=yes>\n"
         "</CHILDREN>\n"
         "<LEGACY iid=IGZWinBtn id=0xACB8C2CF area=(400,400,420,420) winflag_visible=yes>\n"
         "<LEGACY iid=IGZWinBtn id=0x8CB8C2C3 area=(420,400,440,420) winflag_visible=yes>\n"
         "</CHILDREN>\n";
    // Four grids 70 pixels apart. Opening this category asks the overlay source once for each,
    // which is the count of four that the makeup test expects.
    s += "<LEGACY iid=IGZWinGen id=0x2CEDF327 area=(0,30,440,450) winflag_visible=yes>\n<CHILDREN>\n" +
         gridScript(0x6CA52068, 0) + gridScript(0xAD474C78, 70) + gridScript(0x6CA52069, 140) +
         gridScript(0x6CA52067, 210) + "</CHILDREN>\n";
    // The remaining panels are bare windows.
    for (const std::uint32_t id : {0x2CEDF329u, 0x2CEDF328u, 0xAD4F1B1Cu})
        s += fmt::format("<LEGACY iid=IGZWinGen id=0x{:08x} area=(0,30,440,450) winflag_visible=yes>\n", id);
    return s + "</CHILDREN>\n";
}

// Adds the dialog and a small stock of hairs to the panel fixture. The callbacks read hairs and
// tones when they are called, so a test can change a hair's tone after build and before setUp.
struct Appearance : PanelScreen {
    ChangeAppearanceDialog dialog;
    std::vector<Link> hairs;
    std::map<Link, std::string> tones;
    // Counts how often the Sim's picture was asked for, which shows how many redraws an action
    // costs.
    int pictures = 0;

    // Called by each test rather than by SetUp, because the constants must be in the script before
    // the screen is made. It appends to hairs, so a second call needs that list cleared first.
    void build(const std::string& perPage = "8", const std::string& columns = "2") {
        Resources r;
        r.script(0x8C159280, dialogScript(perPage, columns));
        // Template of a hair cell: 75 pixels square, with the button as child 5 and the picture as
        // child 6.
        r.script(0x8C159283, "<LEGACY iid=IGZWinGen area=(0,0,75,75) winflag_visible=yes>\n<CHILDREN>\n"
                             "<LEGACY iid=IGZWinBtn id=0x00000005 area=(0,0,75,75) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinBMP id=0x00000006 area=(5,5,70,70) winflag_visible=yes>\n"
                             "</CHILDREN>\n");
        // Template of a makeup cell: 50 pixels square, with the same two children and child 3,
        // which shows in the empty choice's cell.
        r.script(0xCB980E93, "<LEGACY iid=IGZWinGen area=(0,0,50,50) winflag_visible=yes>\n<CHILDREN>\n"
                             "<LEGACY iid=IGZWinBMP id=0x00000003 area=(0,0,10,10) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinBtn id=0x00000005 area=(0,0,50,50) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinBMP id=0x00000006 area=(5,5,45,45) winflag_visible=yes>\n"
                             "</CHILDREN>\n");
        r.picture(0xCF091020, 64, 16);
        r.picture(0xCF091010, 32, 64);
        r.picture(0xCA200870, 16, 16, {255, 255, 255, 100});
        r.picture(0xCA2A0000, 16, 16, {200, 0, 0, 255});
        r.picture(0xCB002255, 40, 40);
        // The makeup choices' thumbnail, larger than its cell, so the test can see it scaled down
        // to 40 x 40.
        r.picture(0x77000001, 80, 80);
        make(r);
        // Nine hairs of the first tone and a tenth of the third, so that picking the last one
        // changes the tone.
        for (std::uint32_t i = 1; i <= 10; ++i) {
            hairs.push_back(Link{0xAC506764, 0x1C050000, i, 0});
            tones[hairs.back()] = i == 10 ? kTone3 : kTone1;
        }
    }
    ChangeAppearanceDialog::Callbacks callbacks() {
        ChangeAppearanceDialog::Callbacks c;
        // Lists the hairs of one tone in their stored order and ignores the flag. A tone that no
        // hair has gives an empty list, which is why the last tab is disabled in the paging test.
        c.hairs = [this](const std::string& tone, bool) {
            std::vector<Link> out;
            for (const auto& h : hairs)
                if (tones[h] == tone) out.push_back(h);
            return out;
        };
        c.hairPicture = [](const Link&) { return solidPixels(90, 90, {1, 2, 3, 255}); };
        c.hairTone = [this](const Link& h) { return tones[h]; };
        // Returns a picture of exactly the size asked for, so the size on screen shows what the
        // dialog requested.
        c.simPicture = [this](const ChangeAppearanceDialog::Parts&, const std::vector<std::string>&, const std::string&,
                              std::uint32_t w, std::uint32_t h, float) {
            ++pictures;
            return solidPixels(static_cast<int>(w), static_cast<int>(h), {9, 9, 9, 255});
        };
        return c;
    }
    int find(std::uint32_t id) const { return screen->findChild(dialog.window, id); }
};

TEST_F(Appearance, TheHairGridPagesItsCells) {
    build();
    // Moves the tenth hair to the first tone. Ten hairs over eight cells make a second page with
    // two.
    tones[hairs[9]] = kTone1;
    ASSERT_TRUE(dialog.open(*screen, 800, 600));
    EXPECT_EQ(screen->modal, dialog.window);
    ChangeAppearanceDialog::Parts parts;
    // Part 0 holds the hair worn now, so cell 3 starts checked.
    parts[0] = hairs[3];
    dialog.setUp(*screen, kTone1, parts, callbacks());
    ASSERT_EQ(dialog.hairCells.size(), 8u);
    // With two columns, index 3 is in the second row and second column, so both offsets are 75.
    // Index 7 is in the fourth row, 3 x 75 = 225 down.
    EXPECT_EQ(screen->x(dialog.hairCells[3]), 75);
    EXPECT_EQ(screen->y(dialog.hairCells[3]), 75);
    EXPECT_EQ(screen->y(dialog.hairCells[7]), 225) << "four lines of 75 pixels";
    EXPECT_TRUE(screen->isChecked(screen->findChild(dialog.hairCells[3], 5)));
    EXPECT_TRUE(screen->isVisible(find(0xACB8C2CF)));
    EXPECT_FALSE(screen->isVisible(find(0x8CB8C2C3)));
    EXPECT_TRUE(screen->isChecked(find(0x8800)));
    EXPECT_FALSE(enabled(find(0x8804))) << "no extra hairs";
    // The view's area runs from 450 to 550 and from 10 to 160.
    EXPECT_EQ(screen->pictureSize(find(0xACB91188)), (std::pair{100, 150}));
    EXPECT_EQ(screen->pictureSize(screen->findChild(screen->parent(find(0x8802)), 1)), (std::pair{16, 16}))
        << "the swatch beside its tab";
    // hairFirst is the index of the first hair shown, not a page number, so one page on it is 8.
    dialog.clicked(*screen, find(0xACB8C2CF));
    EXPECT_EQ(dialog.hairFirst, 8u);
    EXPECT_EQ(dialog.hairCells.size(), 2u);
    EXPECT_FALSE(screen->isVisible(find(0xACB8C2CF)));
    dialog.clicked(*screen, find(0x8CB8C2C3));
    EXPECT_EQ(dialog.hairFirst, 0u);
}

TEST_F(Appearance, AHairOfAnotherToneChangesTheToneAndEveryPartThatHasOne) {
    build();
    ASSERT_TRUE(dialog.open(*screen, 800, 600));
    ChangeAppearanceDialog::Parts parts;
    // Parts 0, 1 and 5 have a value and the others stay empty, to tell replaced parts from
    // untouched ones.
    parts[0] = hairs[0];
    parts[1] = hairs[1];
    parts[5] = hairs[2];
    dialog.setUp(*screen, kTone1, parts, callbacks());
    EXPECT_FALSE(dialog.hasChanges()) << "as set up";
    // Taken after setUp, so pictures drawn while the dialog is set up do not count. The pick then
    // costs one picture, although it changes the tone and three parts.
    const int before = pictures;
    dialog.pickHair(*screen, hairs[9]);
    EXPECT_TRUE(dialog.hasChanges());
    EXPECT_EQ(dialog.tone, kTone3);
    EXPECT_TRUE(screen->isChecked(find(0x8802)));
    EXPECT_FALSE(screen->isChecked(find(0x8800)));
    EXPECT_EQ(dialog.parts[0], hairs[9]);
    EXPECT_EQ(dialog.parts[1], hairs[9]);
    EXPECT_EQ(dialog.parts[5], hairs[9]);
    EXPECT_FALSE(dialog.parts[2]) << "a part without a value stays without";
    EXPECT_EQ(pictures, before + 1);
    // An unknown tone is refused and the current one kept, so dialog.tone stays one that has a
    // tab.
    dialog.setTone("00000006-0000-0000-0000-000000000000");
    EXPECT_EQ(dialog.tone, kTone3) << "no standard hair tone";

    // Back to the first tone, which lists nine hairs because the tenth belongs to the third.
    dialog.clicked(*screen, find(0x8800));
    EXPECT_EQ(dialog.tone, kTone1);
    EXPECT_EQ(dialog.hairs.size(), 9u);
    const auto shown = dialog.hairs;
    dialog.clicked(*screen, find(0x8800));
    EXPECT_EQ(dialog.hairs, shown) << "the shown tone's checked tab does nothing";

    dialog.beginDrag(100);
    // The Sim turns 0.01 radians per pixel: 257 - 100 = 157 pixels give 1.57. Dragging just marks
    // the view dirty, and tick draws it and clears the mark.
    dialog.drag(257);
    EXPECT_FLOAT_EQ(dialog.angle, 1.57f);
    EXPECT_TRUE(dialog.viewDirty);
    dialog.tick(*screen);
    EXPECT_FALSE(dialog.viewDirty);
    // Returns the centre of the view in screen coordinates, half of 100 and half of 150 from its
    // corner.
    const auto [cx, cy] = dialog.endDrag(*screen);
    const auto [vx, vy] = screen->screenPosition(find(0xACB91188));
    EXPECT_EQ(cx, vx + 50);
    EXPECT_EQ(cy, vy + 75);
    // The view's top left pixel belongs to it, and the one to its left does not.
    EXPECT_TRUE(dialog.isOverView(*screen, vx, vy));
    EXPECT_FALSE(dialog.isOverView(*screen, vx - 1, vy));
    // A click reports the outcome but leaves the dialog open, so the cancel button can still be
    // tried afterwards. Closing is up to the caller.
    const auto accepted = dialog.clicked(*screen, find(0xA000));
    EXPECT_TRUE(accepted.accepted && accepted.finished);
    const auto cancelled = dialog.clicked(*screen, find(0xA001));
    EXPECT_TRUE(!cancelled.accepted && cancelled.finished);
    // Closing gives up the modal state and drops the chosen parts, so a caller must read them
    // before this.
    dialog.close(*screen);
    EXPECT_EQ(screen->modal, -1);
    EXPECT_FALSE(dialog.parts[0]);
}

TEST_F(Appearance, HairGridConstantsAreClamped) {
    struct Case {
        const char *perPage, *columns;
        std::uint64_t wantPerPage, wantColumns;
    };
    // Cells per page are held between 1 and 64, and text that is no number gives 1. Columns are at
    // least 1; nine of them with four cells to a page come down to 4.
    for (const Case c : {Case{"100", "0", 64, 1}, Case{"4", "9", 4, 4}, Case{"x", "-3", 1, 1}}) {
        // Torn down from the user to the used, the screen before its data and the data before the
        // install, because build makes all three anew.
        screen.reset();
        data.reset();
        install.reset();
        hairs.clear();
        build(c.perPage, c.columns);
        // A new dialog for each round, so nothing is carried over from a screen that is gone.
        ChangeAppearanceDialog d;
        ASSERT_TRUE(d.open(*screen, 800, 600));
        EXPECT_EQ(d.hairPerPage, c.wantPerPage) << c.perPage;
        EXPECT_EQ(d.hairColumns, c.wantColumns) << c.columns;
    }
}

TEST_F(Appearance, MakeupGridsKeepOneWornChoiceEach) {
    build();
    ASSERT_TRUE(dialog.open(*screen, 800, 600));
    int asked = 0;
    // The source is called with the lists that describe a grid. The one for {6} gives eight
    // choices, the one for {2} gives "b" without a picture, and the others give nothing. The
    // second argument is what the Sim wears at the start.
    dialog.setOverlaySource(
        [&](const std::vector<std::uint32_t>& first, const std::vector<std::uint32_t>&) {
            ++asked;
            std::vector<ChangeAppearanceDialog::OverlayChoice> out;
            if (first == std::vector<std::uint32_t>{6})
                for (const char* t : {"a", "c", "d", "e", "f", "g", "h", "i"})
                    out.push_back({t, 1, ChangeAppearanceDialog::Link{0x856DDBAC, 0x499DB772, 0x77000001, 0}});
            if (first == std::vector<std::uint32_t>{2}) out.push_back({"b", 2, std::nullopt});
            return out;
        },
        {"a", "b"});
    dialog.setUp(*screen, kTone1, {}, callbacks());
    // The makeup grids are filled when their category is first shown.
    dialog.clicked(*screen, find(0x4CEDF126));
    EXPECT_EQ(dialog.category, 2);
    EXPECT_TRUE(screen->isVisible(find(0x2CEDF327)));
    EXPECT_FALSE(screen->isVisible(find(0x2CEDF326)));
    EXPECT_EQ(asked, 4);
    auto& g = dialog.grids[0];
    ASSERT_EQ(g.choices.size(), 9u) << "the empty choice first";
    EXPECT_TRUE(dialog.grids[1].choices.empty()) << "a source that gives nothing: no empty cell either";
    EXPECT_FALSE(enabled(screen->findChild(find(0xAD474C78), 0xADA5FB3D)));
    // The first page holds the empty choice, a, c and d, so cell 1 is the worn "a" and cell 3 is
    // "d".
    ASSERT_EQ(g.cells.size(), 4u);
    EXPECT_TRUE(screen->isVisible(screen->findChild(g.cells[0], 3)));
    EXPECT_FALSE(screen->isChecked(screen->findChild(g.cells[0], 5))) << "a is worn: the grid is not bare";
    EXPECT_TRUE(screen->isChecked(screen->findChild(g.cells[1], 5)));
    EXPECT_EQ(screen->pictureSize(screen->findChild(g.cells[1], 6)), (std::pair{40, 40})) << "fitted to the mask";
    // Nine choices over four cells need three pages.
    EXPECT_EQ(g.indicator.content, 3);
    const int gridWindow = find(0x6CA52068);
    // g.first moves by whole pages of four, from 0 to 4 to 8, and the indicator's offset is that
    // index divided by four.
    dialog.clicked(*screen, screen->findChild(gridWindow, 0x4009));
    EXPECT_EQ(g.first, 4u);
    EXPECT_EQ(g.indicator.offset, 1);
    dialog.clicked(*screen, screen->findChild(gridWindow, 0x4009));
    EXPECT_EQ(g.first, 8u);
    EXPECT_EQ(g.indicator.offset, 2);
    dialog.clicked(*screen, screen->findChild(gridWindow, 0x4009));
    EXPECT_EQ(g.first, 8u) << "no page beyond the last";
    dialog.clicked(*screen, screen->findChild(gridWindow, 0x4008));
    dialog.clicked(*screen, screen->findChild(gridWindow, 0x4008));
    EXPECT_EQ(g.first, 0u);

    // Opening the category and turning pages do not count as a change.
    EXPECT_FALSE(dialog.hasChanges());
    // The new choice takes the place of the grid's former one, so "c" stands where "a" was and the
    // order of the list is kept.
    dialog.pickOverlay(*screen, g, "c");
    EXPECT_EQ(dialog.worn, (std::vector<std::string>{"c", "b"}));
    EXPECT_TRUE(dialog.makeupChanged);
    EXPECT_TRUE(dialog.hasChanges()) << "the makeup alone";
    // Picking the worn choice again takes it off.
    dialog.pickOverlay(*screen, g, "c");
    EXPECT_EQ(dialog.worn, (std::vector<std::string>{"b"}));
    // The empty choice clears this grid's own choice. None is worn here, and "b" stays because it
    // belongs to another grid.
    dialog.pickOverlay(*screen, g, "");
    EXPECT_EQ(dialog.worn, (std::vector<std::string>{"b"}));
    dialog.clicked(*screen, screen->findChild(g.cells[3], 5));
    EXPECT_EQ(dialog.worn, (std::vector<std::string>{"b", "d"})) << "a first choice goes at the end";
    // Leaving the category and returning must reuse the filled grids, so the source's call count
    // stays at four.
    dialog.clicked(*screen, find(0x4CEDF125));
    dialog.clicked(*screen, find(0x4CEDF126));
    EXPECT_EQ(asked, 4) << "each grid is filled once";
}

} // namespace

// The pie menu: its tree of sub-menus, pages, labels drawn at the layout's boxes with their
// pictures and colours, hover, press and release, and the icon table of its script.

#include "app/lot/pie_menu.hpp"

#include "../widgets/panel_fixture.hpp"

#include <fmt/format.h>

namespace {

using namespace panel_test;
using app::PieMenu;
using ts2::sim::PieMenuEntry;

// The parameter names are shifted against the fields: `extra` fills nested, which picks the extra
// icon, and `mask` fills the field called extra, whose bits pick icons by number.
PieMenuEntry entry(const std::string& name, std::uint32_t greyed = 0, std::uint8_t extra = 0, std::uint16_t mask = 0) {
    PieMenuEntry e;
    e.name = name;
    e.state = greyed;
    e.nested = extra;
    e.extra = mask;
    return e;
}

std::vector<PieMenuEntry> entries(int n) {
    std::vector<PieMenuEntry> out;
    for (int i = 0; i < n; ++i) out.push_back(entry(fmt::format("Entry {}", i)));
    return out;
}

// The menu is a member of the derived fixture, so it is destroyed before the screen in the base,
// which it was built on.
struct Pie : PanelScreen {
    std::unique_ptr<PieMenu> menu;
    void SetUp() override {
        Resources r;
        // Of the four captions two count: icon 0, and icon 3 despite the junk after its digits.
        // Number 16 is out of range and 0xZZ has no hexadecimal digit.
        r.script(0x090617B7, "<LEGACY iid=IGZWinGen area=(0,0,10,10)>\n<CHILDREN>\n"
                             "<LEGACY iid=IGZWinGen id=0x0BD726B1 area=(0,0,10,10)>\n<CHILDREN>\n"
                             "<LEGACY iid=IGZWinText caption=\"kIcon0=0x99000001\">\n"
                             "<LEGACY iid=IGZWinText caption=\"kIcon3=0x99000004junk\">\n"
                             "<LEGACY iid=IGZWinText caption=\"kIcon16=0x99000001\">\n"
                             "<LEGACY iid=IGZWinText caption=\"kIcon1=0xZZ\">\n"
                             "</CHILDREN>\n</CHILDREN>\n");
        // The sizes tell the pictures apart in the label test: the extra icon is 20 x 20, icon 0
        // is 16 x 16, icon 3 is 10 x 16 and the caps are 16 x 42. Of the three caps, the last one
        // alone has red in it.
        r.picture(0x99100200, 20, 20);
        r.picture(0x99000001, 16, 16);
        r.picture(0x99000004, 10, 16);
        r.picture(0x98000100, 16, 42, {0, 0, 255, 255});
        r.picture(0x96000100, 16, 42, {0, 255, 0, 255});
        r.picture(0x76000100, 16, 42, {255, 0, 0, 255});
        // All 25 texts are alike, so the tests don't depend on which index the menu reads.
        r.texts(0x7FA7DC7C, 0x00AB, std::vector<std::string>(25, "More..."));
        make(r);
        menu = std::make_unique<PieMenu>(*screen, *data);
    }
    std::vector<std::string> labelTexts() const {
        std::vector<std::string> out;
        for (const auto& l : menu->labels) out.push_back(screen->caption(l.text));
        return out;
    }
    // A point inside label i's box, away from the centre.
    std::pair<int, int> on(std::size_t i) const {
        // The boxes straight above (kind 1) and below (kind 5) get a fixed distance from their top
        // instead of the middle of their height.
        const auto& b = menu->layout.items[i];
        return {b.left + b.width / 2, b.kind == 1 ? b.top + 10 : b.kind == 5 ? b.top + 60 : b.top + b.height / 2};
    }
    std::uint8_t pictureRed(int window) const {
        const auto* w = screen->window(window);
        return screen->pictures()[static_cast<std::size_t>(w->picture)].rgba[0];
    }
};

TEST_F(Pie, IconCaptionsNeedANumberBelow16AndHexadecimalDigits) {
    struct Case {
        const char* caption;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> icon;
    };
    // A caption needs a number from 0 to 15 with "=0x" right after it and at least one hexadecimal
    // digit. Reading stops at the first other character, so 0xAbc9z gives 0xABC9, while a value
    // over 32 bits is refused rather than cut.
    for (const Case& c :
         {Case{"kIcon0=0x99000001", std::pair{0u, 0x99000001u}}, Case{"kIcon3=0xAbc9z", std::pair{3u, 0xABC9u}},
          Case{"kIcon16=0x1", std::nullopt}, Case{"kIcon=0x1", std::nullopt}, Case{"kIcon1 =0x1", std::nullopt},
          Case{"kIcon1=0x", std::nullopt}, Case{"kIcon1=1", std::nullopt}, Case{"kIcon1=0x1FFFFFFFF", std::nullopt},
          Case{"kIcon99999999999=0x1", std::nullopt}, Case{"icon1=0x1", std::nullopt}})
        EXPECT_EQ(PieMenu::iconCaption(c.caption), c.icon) << c.caption;
    EXPECT_EQ(menu->icons[0], 0x99000001u);
    EXPECT_EQ(menu->icons[3], 0x99000004u);
    // A refused caption leaves its slot at 0.
    EXPECT_EQ(menu->icons[1], 0u);
    EXPECT_EQ(menu->moreText, "More...");
}

TEST_F(Pie, NamesWithSlashesMakeSubMenusInTheOrderOfFirstAppearance) {
    // Seven entries give six roots: a/b and a/c share the sub-menu "a", then come d, the leaf "a",
    // "A", "1" and "e".
    const auto tree = PieMenu::buildTree({entry("a/b", 0, 1, 1), entry("d"), entry("a/c", 0, 0, 8), entry("a"),
                                          entry("A/x"), entry("1/2/3/4/5/6/7/8/9"), entry("e/")});
    ASSERT_EQ(tree.size(), 6u);
    EXPECT_EQ(tree[0].name, "a");
    EXPECT_FALSE(tree[0].leaf);
    EXPECT_EQ(tree[0].iconMask, 9) << "the OR of the entries below it";
    EXPECT_EQ(tree[0].extraIcon, 1) << "from the entry that made it";
    ASSERT_EQ(tree[0].children.size(), 2u);
    // A leaf holds the index of its entry in the list passed in: a/c was the third, so 2.
    EXPECT_EQ(tree[0].children[1].entry, 2u);
    EXPECT_TRUE(tree[2].leaf) << "a leaf may share a sub-menu's name";
    EXPECT_EQ(tree[3].name, "A") << "names differing in case are two nodes";
    // The depth is limited to eight levels. From "1", seven steps down pass 2 to 7 and end at the
    // eighth node, which keeps the rest of the name, slash included, as a leaf.
    const PieMenu::Node* deep = &tree[4];
    for (int level = 0; level < 7; ++level) deep = &deep->children.at(0);
    EXPECT_EQ(deep->name, "8/9");
    EXPECT_TRUE(deep->leaf);
    // A trailing slash still makes a sub-menu, with one child whose name is empty.
    ASSERT_EQ(tree[5].children.size(), 1u);
    EXPECT_EQ(tree[5].children[0].name, "");
}

TEST_F(Pie, TwelveEntriesFitOneLevelAndMorePageWithTheFirstLabelOnTop) {
    menu->open(entries(12), 400, 300, 800, 600);
    ASSERT_TRUE(menu->isOpen());
    EXPECT_FALSE(menu->range.paged);
    EXPECT_EQ(menu->labels.size(), 12u);

    // One entry too many turns paging on: the "More..." label takes one of the twelve places,
    // leaving eleven for entries. The first page therefore ends at Entry 10 and the second holds
    // Entries 11 and 12.
    menu->open(entries(13), 400, 300, 800, 600);
    EXPECT_EQ(labelTexts().size(), 12u);
    EXPECT_EQ(labelTexts()[0], "More...");
    EXPECT_EQ(menu->layout.items[0].kind, 1) << "straight above the centre";
    EXPECT_EQ(labelTexts()[11], "Entry 10");
    menu->nextPage();
    EXPECT_EQ(labelTexts(), (std::vector<std::string>{"More...", "Entry 11", "Entry 12"}));
    // Pressing and releasing on "More..." turns the page just as nextPage does, and chooses no
    // entry.
    const auto [px, py] = on(0);
    menu->mouse(px, py, 1);
    EXPECT_FALSE(menu->mouse(px, py, 2));
    EXPECT_EQ(labelTexts()[1], "Entry 0") << "after the last page the first again";
}

TEST_F(Pie, LabelsLieAtTheLayoutsBoxesWithTheirPicturesAndColours) {
    // Talk has the extra icon and the mask bits of icons 0 and 3; Watch is greyed by its state.
    menu->open({entry("Sit"), entry("Talk", 0, 1, 1 | 8), entry("Watch", 1)}, 400, 300, 800, 600);
    ASSERT_EQ(menu->labels.size(), 3u);
    std::vector<int> widths;
    for (const char* t : {"Sit", "Talk", "Watch"}) widths.push_back(screen->measureText(PieMenu::kFont, t).first);
    // The expected boxes come from calling the layout directly with the measured texts. The 46 is
    // the room Talk's pictures need: 20 for the extra icon, 16 for icon 0 and 10 for icon 3.
    const auto expected = ts2::ui::layoutPie(400, 300, widths, menu->lineHeight, 250, 370, 800, 600, {0, 46, 0});
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& b = expected.items[i];
        EXPECT_EQ(screen->x(menu->labels[i].text), b.left + b.textLeft) << i;
        EXPECT_EQ(screen->y(menu->labels[i].text), b.top + b.iconTop) << i;
    }
    EXPECT_EQ(expected.items[2].kind, 7) << "the greyed label on the left, its cap at its left edge";
    EXPECT_FLOAT_EQ(screen->window(menu->labels[1].text)->textColor[0], 178 / 255.0f);
    EXPECT_FLOAT_EQ(screen->window(menu->labels[2].text)->textColor[0], 80 / 255.0f) << "greyed";
    EXPECT_TRUE(screen->isVisible(menu->labels[0].pointer));
    EXPECT_FALSE(screen->isVisible(menu->labels[0].highlighted));
    // The greyed label's left cap is its grey picture, the others the first level's.
    int greyCap = -1, firstCap = -1, icons = 0;
    for (const int w : screen->children(menu->window)) {
        if (screen->width(w) == 20 || (screen->width(w) == 16 && screen->height(w) == 16)) ++icons;
        // Caps are recognised by their 16 x 42 size and matched to a label by the left edge of its
        // box.
        if (screen->width(w) != 16 || screen->height(w) != 42) continue;
        if (screen->x(w) == expected.items[2].left) greyCap = w;
        if (screen->x(w) == expected.items[0].left) firstCap = w;
    }
    ASSERT_GE(greyCap, 0);
    ASSERT_GE(firstCap, 0);
    EXPECT_EQ(pictureRed(greyCap), 255);
    EXPECT_EQ(pictureRed(firstCap), 0);
    EXPECT_EQ(icons, 2) << "the extra icon and icon 0 (icon 3's picture is narrower)";

    const auto [tx, ty] = on(1);
    // The last argument is the kind of mouse event: 0 moves, 1 presses and 2 releases. Moving onto
    // a label swaps its normal picture for the highlighted one and changes the text colour.
    menu->mouse(tx, ty, 0);
    EXPECT_FALSE(screen->isVisible(menu->labels[1].pointer));
    EXPECT_TRUE(screen->isVisible(menu->labels[1].highlighted));
    EXPECT_FLOAT_EQ(screen->window(menu->labels[1].text)->textColor[1], 1.0f);
    const auto [gx, gy] = on(2);
    // Moving on to the greyed label still takes the highlight off the label left behind.
    menu->mouse(gx, gy, 0);
    EXPECT_TRUE(screen->isVisible(menu->labels[2].pointer)) << "a greyed label is never highlighted";
    EXPECT_TRUE(screen->isVisible(menu->labels[1].pointer));
    menu->mouse(gx, gy, 1);
    EXPECT_FALSE(menu->mouse(gx, gy, 2));
    EXPECT_TRUE(menu->isOpen()) << "a release on a greyed label leaves the menu open";
}

TEST_F(Pie, TheReleaseChoosesWhateverWasPressed) {
    menu->open({entry("Sit"), entry("Watch"), entry("Talk")}, 400, 300, 800, 600);
    const auto [ax, ay] = on(0);
    const auto [bx, by] = on(2);
    EXPECT_FALSE(menu->mouse(bx, by, 2)) << "a release without a press does nothing";
    EXPECT_TRUE(menu->isOpen());
    // The press only readies the menu, and the label under the release decides: pressed on Sit and
    // released on Talk gives Talk.
    menu->mouse(ax, ay, 1);
    const auto chosen = menu->mouse(bx, by, 2);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "Talk");
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(menu->entries().size(), 3u) << "closing keeps the entries";

    menu->open({entry("Sit")}, 400, 300, 800, 600);
    // Five pixels right of and below the centre, where no label lies. The first level has no level
    // to go back to, so the menu closes.
    menu->mouse(405, 305, 1);
    EXPECT_FALSE(menu->isOpen()) << "a press near the centre on the first level closes it";
    menu->open({entry("Sit")}, 400, 300, 800, 600);
    menu->mouse(5, 5, 3);
    EXPECT_FALSE(menu->isOpen());
    menu->open({}, 400, 300, 800, 600);
    EXPECT_FALSE(menu->isOpen()) << "no entries, no menu";
}

TEST_F(Pie, ASubMenuOpensAroundItsLabelAndItsCentreLeadsBack) {
    // Two of the three entries share the sub-menu "a", so the first level shows two labels.
    menu->open({entry("a/b", 0, 0, 1), entry("a/c", 0, 0, 8), entry("d")}, 400, 300, 800, 600);
    EXPECT_EQ(labelTexts(), (std::vector<std::string>{"a", "d"}));
    const auto [ax, ay] = on(0);
    menu->mouse(ax, ay, 1);
    EXPECT_FALSE(menu->mouse(ax, ay, 2));
    // Opening a sub-menu adds a page on top of the first one. The release that did it returns no
    // entry, as a sub-menu can't be chosen.
    ASSERT_EQ(menu->pages.size(), 2u);
    EXPECT_EQ(labelTexts(), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(menu->centreShown);
    EXPECT_EQ(screen->caption(menu->centreLabel.text), "a");
    EXPECT_EQ(pictureRed(screen->children(menu->window)[0]), 0);
    const auto& c = menu->centreItem;
    menu->mouse(c.left + 2, c.top + 2, 1);
    EXPECT_TRUE(menu->isOpen()) << "a press on the centre label keeps the menu";
    // The way back happens on the release: it takes off the top page and shows the labels of the
    // one below.
    menu->mouse(c.left + 2, c.top + 2, 2);
    EXPECT_EQ(menu->pages.size(), 1u);
    EXPECT_EQ(labelTexts(), (std::vector<std::string>{"a", "d"}));
}

TEST_F(Pie, AMenuAtTheEdgeIsShiftedOntoTheScreen) {
    // Centred 10 pixels from the right and bottom edges, the menu can't fit unshifted.
    menu->open(entries(6), 790, 590, 800, 600);
    EXPECT_LE(menu->layout.left + menu->layout.width, 799);
    EXPECT_LE(menu->layout.top + menu->layout.height, 599);
    const int x = menu->layout.x;
    menu->nextPage(); // one page only: closes
    EXPECT_FALSE(menu->isOpen());
    menu->open(entries(6), 790, 590, 800, 600);
    // The shift goes into the layout and not into the page, so the same asked centre gives the
    // same place each time.
    EXPECT_EQ(menu->layout.x, x) << "shown again, shifted the same way";
    EXPECT_EQ(menu->pages.back().x, 790) << "the page keeps the asked centre";
    // Labels are made for the page in view alone, so 10000 entries still give twelve.
    menu->open(entries(10000), 400, 300, 800, 600);
    EXPECT_EQ(menu->labels.size(), 12u);
    // Closing must also remove the menu's windows from the screen, which would otherwise outlive
    // their owner.
    menu.reset(); // destroying closes
    EXPECT_EQ(screen->topLevel().size(), 0u);
}

} // namespace

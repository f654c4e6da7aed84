// The neighborhood panels on a screen of small test scripts: the bar's bins and options, the bins'
// slots, hiding, which lots may be entered, the lot panel with its callout glow and wedge, and the
// lot tip.

#include "app/game/neighborhood_ui.hpp"

#include "content/text_format.hpp"

#include "../widgets/panel_fixture.hpp"

#include <fmt/format.h>

#include <limits>

namespace {

using namespace panel_test;
using Ui = app::NeighborhoodUi;

// A CHILDREN block belongs to the window just before it. The bar, 100 high, is a child of the main
// window and holds the buttons that the tests press by their ids. The button with id 2 stands
// outside the bar, so it is looked up from the main window and not through bar().
constexpr const char* kMain = "<LEGACY iid=IGZWinGen id=0x49000000 area=(0,0,800,600) winflag_visible=yes>\n"
                              "<CHILDREN>\n"
                              "<LEGACY iid=IGZWinGen id=0x4BE6ED7D area=(0,0,800,100) winflag_visible=yes>\n"
                              "<CHILDREN>\n"
                              "<LEGACY iid=IGZWinBtn id=0x2BF08BEC area=(10,10,40,40) winflag_visible=yes>\n"
                              "<LEGACY iid=IGZWinBtn id=0x0FB31A16 area=(50,10,80,40) winflag_visible=yes>\n"
                              "<LEGACY iid=IGZWinBtn id=0x2BE6F563 area=(90,10,120,40) winflag_visible=yes>\n"
                              "<LEGACY iid=IGZWinBtn id=0x4BE6F571 area=(130,10,160,40) winflag_visible=yes>\n"
                              "<LEGACY iid=IGZWinBtn id=0x00000004 area=(170,10,200,40) winflag_visible=yes>\n"
                              "<LEGACY iid=IGZWinBtn id=0x00000004 area=(170,10,200,40) winflag_visible=yes>\n"
                              "</CHILDREN>\n"
                              "<LEGACY iid=IGZWinBtn id=0x00000002 area=(700,10,740,40) winflag_visible=yes>\n"
                              "</CHILDREN>\n";

// A bin whose strip holds the arrows and page buttons the layout places.
std::string binScript(std::uint32_t id, bool lots) {
    // The strip's own left edge of 10 is part of the screen position that the layout test below
    // counts on. Its children get placeholder areas, because the layout moves them.
    std::string strip = "<LEGACY iid=IGZWinGen id=0x00001000 area=(10,0,500,120) winflag_visible=yes>\n<CHILDREN>\n";
    for (std::uint32_t child = 0x1002; child <= 0x100A; ++child)
        strip += fmt::format("<LEGACY iid=IGZWinGen id=0x{:08x} area=(0,0,10,10) winflag_visible=yes>\n", child);
    // Closes the strip's children first, so window 0x2000 becomes the strip's sibling and not one
    // of the controls inside it.
    strip += "</CHILDREN>\n<LEGACY iid=IGZWinGen id=0x00002000 area=(0,0,10,10) winflag_visible=yes>\n";
    std::string s =
        fmt::format("<LEGACY iid=IGZWinGen id=0x{:08x} area=(0,0,700,140) winflag_visible=yes>\n<CHILDREN>\n", id);
    // The two bins wrap the same strip differently. The lot bin nests it two windows deep, and the
    // outer one starts hidden, so opening this bin has to show more than the bin window itself.
    // The family bin has a single wrapper that is already visible.
    if (lots)
        s += "<LEGACY iid=IGZWinGen id=0x0000C000 area=(0,0,700,140) winflag_visible=no>\n<CHILDREN>\n"
             "<LEGACY iid=IGZWinBtn id=0x0000C600 area=(0,0,10,10) winflag_visible=yes>\n"
             "<LEGACY iid=IGZWinGen id=0x0000C300 area=(0,0,700,140) winflag_visible=yes>\n<CHILDREN>\n" +
             strip + "</CHILDREN>\n</CHILDREN>\n";
    else
        s += "<LEGACY iid=IGZWinGen id=0x0000000B area=(0,0,700,140) winflag_visible=yes>\n<CHILDREN>\n" + strip +
             "</CHILDREN>\n";
    return s + "</CHILDREN>\n";
}

// The slot is 90 wide and its picture window fills it. The strip widths in the layout test grow by
// 95 a slot, so the slots stand 5 pixels apart.
constexpr const char* kSlot = "<LEGACY iid=IGZWinGen id=0x49001006 area=(0,0,90,90) winflag_visible=yes>\n"
                              "<CHILDREN>\n"
                              "<LEGACY iid=IGZWinBMP id=0x00000002 area=(0,0,90,90) winflag_visible=yes>\n"
                              "</CHILDREN>\n";

// One window with two pages: 0xA000 for a household and 0xD000 for a vacant lot, each with its own
// glow target, name and enter button. The targets differ on purpose: 0xA001 is 200 x 100 and gets
// a glow, while 0xD001 is only 12 x 40 and is too narrow for one.
constexpr const char* kLotPanel = "<LEGACY iid=IGZWinGen id=0x49001000 area=(0,0,400,300) winflag_visible=yes>\n"
                                  "<CHILDREN>\n"
                                  "<LEGACY iid=IGZWinGen id=0x0000A000 area=(0,0,400,300) winflag_visible=yes>\n"
                                  "<CHILDREN>\n"
                                  "<LEGACY iid=IGZWinGen id=0x0000A001 area=(20,20,220,120) winflag_visible=yes>\n"
                                  "<LEGACY iid=IGZWinText id=0x0000A006 area=(20,20,220,40) winflag_visible=yes>\n"
                                  "<LEGACY iid=IGZWinBtn id=0x0000A002 area=(20,200,120,230) winflag_visible=yes>\n"
                                  "</CHILDREN>\n"
                                  "<LEGACY iid=IGZWinGen id=0x0000D000 area=(0,0,400,300) winflag_visible=yes>\n"
                                  "<CHILDREN>\n"
                                  "<LEGACY iid=IGZWinGen id=0x0000D001 area=(20,20,32,60) winflag_visible=yes>\n"
                                  "<LEGACY iid=IGZWinText id=0x0000D003 area=(20,20,220,40) winflag_visible=yes>\n"
                                  "<LEGACY iid=IGZWinBtn id=0x0000D005 area=(20,200,120,230) winflag_visible=yes>\n"
                                  "</CHILDREN>\n"
                                  "</CHILDREN>\n";

struct NeighborhoodPanels : PanelScreen {
    Ui ui;
    // The scripts are registered before make, and attach comes last because it dereferences the
    // screen and the data. The screen is 800 x 600, which the positions expected below are worked
    // out from.
    void SetUp() override {
        Resources r;
        r.script(0x49000000, kMain);
        r.script(0x49001004, binScript(0x49001004, false));
        r.script(0x49001003, binScript(0x49001003, true));
        r.script(0x49001006, kSlot);
        r.script(0x49001000, kLotPanel);
        r.script(0x49001028, optionsAreaScript());
        make(r);
        ui.attach(*screen, *data, 800, 600);
    }
    // Takes the data by value and moves it on, so a test that needs a card later has to read it
    // from the ui.
    void open(Ui::Data d = {}) { ui.open(save.path(), "Pleasantview", std::move(d)); }
    int bar(std::uint32_t id) const { return screen->findChild(ui.barWindow, id); }
};

// The kind, the vacancy and the units are left at their defaults, which is what makes this an
// ordinary lived-in house that may be entered.
Ui::LotCard householdCard() {
    Ui::LotCard card;
    card.familyName = "Goth";
    card.lotName = "Goth house";
    return card;
}

TEST_F(NeighborhoodPanels, TheBarOpensOneBinOrTheOptionsAtATime) {
    open();
    ASSERT_GE(ui.barWindow, 0);
    // The screen's 600 less the bar's 100, although the script puts the bar at the top.
    EXPECT_EQ(screen->y(ui.barWindow), 500) << "the bar sits at the bottom";
    // Opening a bin is handled inside the panels, so the caller gets None. Only the day and night
    // button and the main menu button, pressed at the end, hand an action back.
    EXPECT_EQ(ui.windowClicked(bar(0x2BE6F563)), Ui::Action::None);
    EXPECT_EQ(ui.binMode, 1);
    EXPECT_TRUE(screen->isVisible(ui.familyBinWindow));
    ui.windowClicked(bar(0x4BE6F571));
    EXPECT_EQ(ui.binMode, 2) << "the lot bin replaces the family bin";
    EXPECT_FALSE(screen->isVisible(ui.familyBinWindow));
    EXPECT_TRUE(screen->isVisible(ui.lotBinWindow));
    ui.windowClicked(bar(0x2BF08BEC));
    EXPECT_EQ(ui.binMode, 0) << "the options close the bin";
    EXPECT_TRUE(screen->isVisible(ui.optionsWindowHandle));
    EXPECT_TRUE(screen->isChecked(bar(0x2BF08BEC)));
    ui.windowClicked(bar(0x2BE6F563));
    EXPECT_FALSE(screen->isVisible(ui.optionsWindowHandle)) << "a bin closes the options";
    ui.windowClicked(bar(0x2BE6F563));
    EXPECT_EQ(ui.binMode, 0) << "the same button closes its bin";
    EXPECT_EQ(ui.windowClicked(bar(0x0FB31A16)), Ui::Action::ToggleDayNight);
    EXPECT_EQ(ui.windowClicked(screen->findChild(ui.mainWindow, 2)), Ui::Action::MainMenu);
    // findChild's result may go straight into windowClicked, so a handle of -1 has to be harmless.
    EXPECT_EQ(ui.windowClicked(-1), Ui::Action::None);
}

TEST_F(NeighborhoodPanels, BinsShowAtLeastFourSlotsAndTheirArrowsOnlyWhenPicturesAreLeftOver) {
    struct Case {
        int pictures;
        int width;
        int slots, stripWidth;
        bool arrows;
    };
    // The strip's screen x is 122: 10 inside the bin at the bar's x + 112.
    for (const Case& c : {Case{2, 122 + 166 + 950, 2, 483, false}, Case{12, 122 + 166 + 700, 7, 768, true},
                          Case{0, 800, 0, 483, false}}) {
        // Attached again for each case, since the number of slots follows from the screen width
        // given here. open then fills the bin anew.
        ui.attach(*screen, *data, c.width, 600);
        Ui::Data d;
        d.familyPictures.assign(std::size_t(c.pictures), solidPixels(4, 4, {1, 2, 3, 255}));
        open(std::move(d));
        EXPECT_EQ(ui.familyBin.slots.size(), std::size_t(c.slots)) << c.pictures;
        EXPECT_EQ(screen->width(ui.familyBin.strip), c.stripWidth) << c.pictures;
        for (const std::uint32_t arrow : {0x1005u, 0x1009u, 0x1008u})
            EXPECT_EQ(screen->isVisible(screen->findChild(ui.familyBin.strip, arrow)), c.arrows) << c.pictures;
    }
}

TEST_F(NeighborhoodPanels, HidingTwiceStillBringsBackWhatWasShownFirst) {
    open();
    ui.setBinMode(1);
    ui.setHidden(true);
    // The second call finds every window already hidden. If it recorded the visible ones again, it
    // would replace the remembered list with an empty one and nothing would come back. The lot bin
    // was closed before the first call, so it has to stay closed.
    ui.setHidden(true);
    EXPECT_FALSE(screen->isVisible(ui.mainWindow));
    EXPECT_FALSE(screen->isVisible(ui.familyBinWindow));
    ui.setHidden(false);
    EXPECT_TRUE(screen->isVisible(ui.mainWindow));
    EXPECT_TRUE(screen->isVisible(ui.familyBinWindow));
    EXPECT_FALSE(screen->isVisible(ui.lotBinWindow));
    EXPECT_TRUE(ui.hiddenWindows.empty());
}

TEST_F(NeighborhoodPanels, WhichLotsMayBeEnteredAndWhichLotTheEnterButtonsGive) {
    Ui::Data d;
    d.cards[1] = householdCard();
    d.cards[2].vacant = true;
    // An apartment base counts as neither vacant nor enterable even with its vacant flag set. The
    // case for lot 3 below would fail if the flag were looked at alone.
    d.cards[3].vacant = d.cards[3].apartmentBase = true;
    d.cards[4].kind = Ui::CardKind::Lot;
    auto& building = d.cards[5];
    building.familyName = "Apartments";
    building.units = {Ui::Unit{"Away", 100, false, 51, {}}, Ui::Unit{"Home", 200, true, 52, {}}};
    open(std::move(d));
    struct Case {
        std::uint32_t lot;
        int bin;
        bool enters, vacant, household;
    };
    // Lot 4 appears twice because the answer depends on the open bin: a lot of kind Lot may be
    // entered only while the lot bin is open. Lot 5 may be entered, as one of its units is at
    // home, yet it is not reported as a household. Lot 9 has no card and gives no to each
    // question.
    for (const Case& c : {Case{1, 0, true, false, true}, Case{2, 0, true, true, false}, Case{3, 0, false, false, false},
                          Case{4, 0, false, false, false}, Case{4, 2, true, false, false},
                          Case{5, 0, true, false, false}, Case{9, 0, false, false, false}}) {
        ui.setBinMode(c.bin);
        EXPECT_EQ(ui.canEnterLot(c.lot), c.enters) << c.lot << " " << c.bin;
        EXPECT_EQ(ui.isVacantLot(c.lot), c.vacant) << c.lot;
        EXPECT_EQ(ui.hasHousehold(c.lot), c.household) << c.lot;
    }
    // The choice is set directly, without the panel, so that only the selection of a unit is
    // tested. Units are counted from 1: unit 1 is away and gives 0, meaning nothing to enter, and
    // unit 2 gives the lot of its own family, 52, and not the building's 5.
    ui.chosenLotId = 5;
    ui.selectUnit(1);
    EXPECT_EQ(ui.chosenLot(), 0u) << "the chosen unit's family is away";
    ui.selectUnit(2);
    EXPECT_EQ(ui.chosenLot(), 52u);
}

TEST_F(NeighborhoodPanels, TheLotPanelStandsBesideItsLotWithItsGlowAndWedge) {
    Ui::Data d;
    d.cards[1] = householdCard();
    open(std::move(d));
    struct Case {
        int x, left;
    };
    // The point is first held to the screen's 0 to 800, and the panel, 400 wide, then stands 60 to
    // its right if it fits. So -50 gives 0 + 60 = 60, and 300 gives 360, ending at 760. For 1000,
    // held to 800, there is no room on the right, so the panel goes to the left: 800 - 60 - 400 =
    // 340.
    for (const Case& c : {Case{-50, 60}, Case{1000, 340}, Case{300, 360}}) {
        ui.showLotPanel(1, c.x, 300);
        EXPECT_EQ(screen->x(ui.lotPanelWindow), c.left) << c.x;
        EXPECT_EQ(screen->y(ui.lotPanelWindow), 150) << c.x;
    }
    EXPECT_EQ(ui.chosenLotId, 1u);
    EXPECT_TRUE(ui.descriptionEditActive);
    EXPECT_EQ(screen->caption(screen->findChild(ui.lotPanelWindow, 0xA006)), "Goth");
    EXPECT_TRUE(screen->isVisible(ui.glowWindow));
    EXPECT_TRUE(screen->isVisible(ui.wedgeWindow)) << "the point lies outside the panel";
    // The click only reports the action and leaves the panel open. The caller then asks chosenLot
    // for the lot, so the choice has to survive the click.
    EXPECT_EQ(ui.windowClicked(screen->findChild(ui.lotPanelWindow, 0xA002)), Ui::Action::EnterLot);
    EXPECT_EQ(ui.chosenLot(), 1u);
    // An unchanged point draws nothing again; a new one moves the wedge.
    ui.setLotPoint(300, 300);
    const auto wedge = screen->x(ui.wedgeWindow);
    ui.setLotPoint(300, 300);
    EXPECT_EQ(screen->x(ui.wedgeWindow), wedge);
    ui.setLotPoint(100, 500);
    EXPECT_EQ(ui.lastPoint, (std::array<std::int32_t, 2>{100, 500}));
    // Closing has to clear the choice along with the windows, as the glow and the wedge are
    // windows of their own and would otherwise stay on the screen beside a panel that is gone.
    ui.closeLotPanel();
    EXPECT_EQ(ui.chosenLot(), 0u);
    EXPECT_FALSE(screen->isVisible(ui.lotPanelWindow));
    EXPECT_FALSE(screen->isVisible(ui.glowWindow));
    EXPECT_FALSE(screen->isVisible(ui.wedgeWindow));
}

TEST_F(NeighborhoodPanels, AVacantLotsNarrowTargetHasNoGlowAndItsEnterButtonEntersIt) {
    Ui::Data d;
    d.cards[2].vacant = true;
    d.cards[2].lotName = "Empty";
    open(std::move(d));
    ui.showLotPanel(2, 100, 100);
    EXPECT_FALSE(ui.descriptionEditActive);
    EXPECT_FALSE(screen->isVisible(ui.glowWindow)) << "a target 12 pixels wide";
    // The wedge has no shape to start from without the panel's glow, so both are missing even
    // though the point was given.
    EXPECT_FALSE(screen->isVisible(ui.wedgeWindow));
    EXPECT_EQ(screen->caption(screen->findChild(ui.lotPanelWindow, 0xD003)), "Empty");
    const int enter = screen->findChild(screen->findChild(ui.lotPanelWindow, 0xD000), 0xD005);
    EXPECT_EQ(ui.windowClicked(enter), Ui::Action::EnterLot);
}

TEST(NeighborhoodGlow, ThePanelGlowIsFullInsideAndFadesOverTwentyFourPixels) {
    const auto shape = app::roundedPanelShape(300, 200, 500, 300);
    // The inner rectangle is inset by 36 on each side: 6 for the rounded rectangle itself and 30
    // for its corner radius. The distance to this inner rectangle, less the radius, is the
    // distance to the rounded edge.
    EXPECT_FLOAT_EQ(shape.radius, 30);
    EXPECT_EQ(shape.inner, (std::array<float, 4>{336, 236, 464, 264}));
    const auto glow = app::panelGlow(shape, 2000, 2000);
    // The rounded rectangle runs from 306 to 494 and from 206 to 294. With the fade of 24 around
    // it the picture spans 282 to 518 and 182 to 318.
    EXPECT_EQ(glow.left, 282);
    EXPECT_EQ(glow.top, 182);
    EXPECT_EQ(glow.picture.width, 518 - 282);
    EXPECT_EQ(glow.picture.height, 318 - 182);
    // Turns screen coordinates into an index of the picture, whose first pixel lies at left and
    // top. Four bytes make a pixel and the fourth is the alpha. There is no bounds check here, so
    // the points asked for have to lie inside the picture.
    const auto alpha = [&](int x, int y) {
        return glow.picture
            .rgba[(std::size_t(y - glow.top) * std::size_t(glow.picture.width) + std::size_t(x - glow.left)) * 4 + 3];
    };
    // The middle of pixel row 299 is at 299.5, which is 5.5 past the edge at 294. 112 * (1 - 5.5 /
    // 24) is 86.3, stored as 86.
    EXPECT_EQ(alpha(400, 299), 86) << "5.5 pixels below the rounded rectangle's bottom edge: 1 - 5.5 / 24 of 112";
    EXPECT_EQ(alpha(400, 250), 112);
    // Near the picture's corner the distance is measured round the curve: about 74 from the inner
    // corner at (336, 236), less the radius of 30, is well past the fade of 24.
    EXPECT_EQ(alpha(283, 183), 0);
    EXPECT_EQ(glow.picture.rgba[0], 255) << "white";
    // A radius below 0 marks a target too small for the shape, and panelGlow answers it with an
    // empty picture, as it does for a shape off the screen. Callers tell by the width of 0 that
    // there is nothing to show.
    EXPECT_LT(app::roundedPanelShape(0, 0, 12, 40).radius, 0);
    EXPECT_EQ(app::panelGlow(app::roundedPanelShape(0, 0, 12, 40), 800, 600).picture.width, 0);
    EXPECT_EQ(app::panelGlow(app::roundedPanelShape(-500, -500, -300, -300), 800, 600).picture.width, 0)
        << "off the screen";
}

TEST(NeighborhoodGlow, TheWedgeReachesFromThePointAndNeverAddsToTheFullPanelGlow) {
    const auto shape = app::roundedPanelShape(300, 200, 500, 300);
    const auto panel = app::panelGlow(shape, 2000, 2000);
    EXPECT_EQ(app::pointerGlow(shape, panel, 400, 250, 2000, 2000).picture.width, 0) << "a point inside";
    const auto wedge = app::pointerGlow(shape, panel, 700, 250, 2000, 2000);
    ASSERT_GT(wedge.picture.width, 0);
    EXPECT_LE(wedge.left, 500);
    EXPECT_GE(wedge.left + wedge.picture.width, 700 + 24 - 1);
    // Returns -1 outside the picture, so a wedge that is too small fails the comparison with 0 or
    // 112 and is not read past its end.
    const auto alpha = [&](int x, int y) {
        const int column = x - wedge.left, row = y - wedge.top;
        if (column < 0 || row < 0 || column >= wedge.picture.width || row >= wedge.picture.height) return -1;
        return int(
            wedge.picture.rgba[(std::size_t(row) * std::size_t(wedge.picture.width) + std::size_t(column)) * 4 + 3]);
    };
    EXPECT_EQ(alpha(600, 250), 112) << "full strength between the point and the panel";
    // The panel's glow already has its full 112 here. The wedge leaves these pixels empty, because
    // the two pictures are drawn over each other and would otherwise show a brighter patch where
    // they overlap.
    EXPECT_EQ(alpha(485, 250), 0) << "inside the panel glow's full part";
    EXPECT_EQ(alpha(600, 200), 0) << "far beside the wedge";
}

TEST_F(NeighborhoodPanels, TheTipNamesTheHouseholdBesideItsIconAndMovesWithoutBeingRebuilt) {
    Ui::Data d;
    d.cards[1] = householdCard();
    d.cards[2].vacant = true;
    d.cards[2].money = 1500;
    auto& building = d.cards[3];
    building.units = {Ui::Unit{"Home", 200, true, 31, {}}, std::nullopt};
    building.unitCount = 3;
    building.priceFrom = 100;
    building.priceTo = 250;
    open(std::move(d));
    ui.showLotTip(1, 400, 300);
    ASSERT_GE(ui.tipWindow, 0);
    EXPECT_TRUE(screen->isVisible(ui.tipWindow));
    EXPECT_TRUE(screen->isVisible(ui.tipIcon));
    ASSERT_EQ(ui.tipRows.size(), 1u);
    const auto [w, h] = screen->measureText("0x4a809916", "Goth");
    // 20 pixels of margin, the icon's 24, the text and another 20 make w + 64, which also puts the
    // text at 20 + 24 = 44. The height takes the taller of icon and text and adds 32.
    EXPECT_EQ(screen->width(ui.tipWindow), w + 64);
    EXPECT_EQ(screen->height(ui.tipWindow), std::max(24, h) + 32);
    EXPECT_EQ(screen->x(ui.tipRows[0].textA), 44);
    EXPECT_EQ(screen->caption(ui.tipRows[0].textA), "Goth");
    // The tip stands 28 pixels above the pointer and is centered on it, as the x after the move
    // below shows.
    EXPECT_EQ(screen->y(ui.tipWindow), 300 - screen->height(ui.tipWindow) - 28);
    // Hiding and showing the panels comes between two calls for the same lot, so the second call
    // has to move the tip correctly after that round trip as well.
    ui.setHidden(true);
    ui.setHidden(false);
    ui.showLotTip(1, 500, 300);
    EXPECT_EQ(screen->x(ui.tipWindow), 500 - screen->width(ui.tipWindow) / 2);

    ui.showLotTip(2, 400, 300);
    EXPECT_FALSE(screen->isVisible(ui.tipIcon));
    EXPECT_EQ(screen->caption(ui.tipRows[1].textB), ts2::content::moneyText(1500));
    // With no icon the text moves to the margin of 20 that the icon had.
    EXPECT_EQ(screen->x(ui.tipRows[1].textB), 20);

    ui.showLotTip(3, 400, 300);
    // Two units, a separator after each and the price line make five rows. The rows follow the
    // listed units, 2, and not the unitCount of 3.
    ASSERT_EQ(ui.tipRows.size(), 5u);
    EXPECT_EQ(screen->caption(ui.tipRows[0].textA), "Home");
    EXPECT_TRUE(screen->isVisible(ui.tipRows[0].icon));
    EXPECT_FALSE(screen->isVisible(ui.tipRows[1].icon)) << "the separator";
    EXPECT_TRUE(screen->isVisible(ui.tipRows[2].icon)) << "a unit without a household keeps its icon";
    EXPECT_FALSE(screen->isVisible(ui.tipRows[2].textA));
    EXPECT_EQ(screen->caption(ui.tipRows[4].textB),
              ts2::content::moneyText(100) + " - " + ts2::content::moneyText(250));

    // Lot 0 stands for no lot: the tip is hidden and forgotten.
    ui.showLotTip(0, 0, 0);
    EXPECT_FALSE(screen->isVisible(ui.tipWindow));
    EXPECT_EQ(ui.tipLot, 0u);
}

// attach is not called, so there are no windows at all. The calls still have to return, and they
// must not record a chosen lot or a tip, or later questions would speak of a panel nobody can see.
// Whether a lot may be entered depends on the cards alone, so lot 1 still answers yes.
TEST(NeighborhoodPanelsWithoutAScreen, EveryOperationDoesNothingAndNoLotMayBeEntered) {
    Ui ui;
    Ui::Data d;
    d.cards[1].familyName = "Goth";
    ui.open("N001", "Pleasantview", std::move(d));
    EXPECT_EQ(ui.windowClicked(3), Ui::Action::None);
    ui.showLotPanel(1, 10, 10);
    ui.showLotTip(1, 10, 10);
    ui.setHidden(true);
    EXPECT_EQ(ui.chosenLot(), 0u);
    EXPECT_EQ(ui.tipLot, 0u);
    EXPECT_TRUE(ui.canEnterLot(1)) << "the cards are kept";
    EXPECT_FALSE(ui.canEnterLot(2));
}

} // namespace

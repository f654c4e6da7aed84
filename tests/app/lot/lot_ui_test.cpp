// The lot-mode interface over small scripts of its own: opening and anchoring the panels, the
// click dispatch, the mode keys, the mode switch, hiding, a new screen size, the texts and what
// a missing or odd script leaves; the dispatch's lot side over a real lot life.

#include "app/lot/lot_ui.hpp"

#include "../widgets/panel_fixture.hpp"
#include "lot_life_fixture.hpp"
#include "support/sample_install.hpp"

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace panel_test;
using app::LotUi;

// The four mode buttons of the control panel. In the order written they stand for modes 0 to 3,
// the numbers that setMode takes and that the mode field holds.
constexpr std::uint32_t kLive = 0x37D97B25, kBuy = 0x67D97B2A, kBuild = 0x77D97B28, kOptions = 0x67D97B2F;

// The script's area holds two corners, not a size, so the far corner is worked out here: x 10, y
// 40 and a size of 20 by 20 become (10,40,30,60). Extra attributes go at the end of the line,
// after a space only if there are some.
std::string win(const char* iid, std::uint32_t id, int x, int y, int w, int h, const std::string& more = {},
                bool visible = true) {
    return fmt::format("<LEGACY iid={} id=0x{:08X} area=({},{},{},{}) winflag_visible={}{}{}>\n", iid, id, x, y, x + w,
                       y + h, visible ? "yes" : "no", more.empty() ? "" : " ", more);
}
std::string btn(std::uint32_t id, int x, int y, int w = 20, int h = 20) { return win("IGZWinBtn", id, x, y, w, h); }
// A window's children are the block that directly follows its own line, so the line passed in must
// be complete with its line end, as win() returns it.
std::string parent(const std::string& line, const std::string& children) {
    return line + "<CHILDREN>\n" + children + "</CHILDREN>\n";
}
// An invisible window of one pixel that tells where its panel belongs. The part of the caption
// before the colon is the hexadecimal id of a window in the control panel, and the panel is moved
// until the mark lies on that window.
std::string mark(const std::string& caption, int x, int y) {
    return win("IGZWinGen", 0x4E5CB0FF, x, y, 1, 1, "caption=\"" + caption + "\"", false);
}

// The first two windows are the anchors for the marks. They sit in the bottom row of a panel 120
// high, which stands at y 360 on a screen of 480, so on the screen they are at y 360 + 119 = 479.
std::string controlPanel() {
    std::string c = win("IGZWinGen", 0xC0A1, 299, 119, 1, 1, "", false) +
                    win("IGZWinGen", 0xC0A2, 0, 119, 1, 1, "", false) + btn(kLive, 10, 10) + btn(kBuy, 40, 10) +
                    btn(kBuild, 70, 10) + btn(kOptions, 100, 10) + btn(0x2001, 130, 10) + btn(0x2000, 160, 10) +
                    btn(0x7000, 190, 10) + btn(0x27D97B2D, 220, 10) + win("IGZWinText", 0x3000, 200, 90, 80, 16);
    // The four wall-view buttons lie on the same spot; the interface is expected to keep just the
    // one of the current view visible.
    for (std::uint32_t v = 0; v < 4; ++v) c += btn(0x1100 + v, 10, 40);
    // The ids are listed out of order, but the position comes from the low two bits: 0x1000 is at
    // x 40, 0x1001 at 60, 0x1002 at 80 and 0x1003 at 100.
    for (const std::uint32_t id : {0x1001u, 0x1000u, 0x1002u, 0x1003u}) c += btn(id, 40 + 20 * (id & 3), 40, 16, 16);
    std::string popup = win("IGZWinGen", 5, 0, 0, 100, 60);
    // Button v of the popup stands for wall view v - 1. The buttons start at x 4, 28, 52 and 76,
    // inside the window with id 5 whose area keeps the popup open.
    for (std::uint32_t v = 1; v <= 4; ++v) popup += btn(v, 4 + 24 * static_cast<int>(v - 1), 18);
    c += parent(win("IGZWinGen", 0x4000, 100, 40, 100, 60, "", false), popup);
    return parent(win("IGZWinGen", 0x4905F85B, 0, 0, 300, 120), c);
}

// The mark lies at (0, 199), the bottom left pixel of the panel. The caption is a parameter so
// that a test can hand in one that can't be read and see the panel stay where it was.
std::string livePanel(const std::string& markCaption) {
    return parent(win("IGZWinGen", 0x49060005, 0, 0, 400, 200),
                  mark(markCaption, 0, 199) + win("IGZWinText", 0x37D82A93, 0, 0, 80, 16) + btn(0x27D7258F, 0, 20) +
                      parent(win("IGZWinGen", 0x4E5C0010, 30, 20, 90, 20),
                             btn(0x57E01CC1, 0, 0) + btn(0x37E01CC3, 30, 0) + btn(0x47E01CC5, 60, 0)) +
                      win("IGZWinBMP", 0x4E5C0011, 0, 60, 40, 40));
}

// This mark names the other anchor, 0xC0A2 at the left edge, so the panel ends up at x 0 and y 479
// - 59 = 420.
std::string optionsPanel() {
    return parent(win("IGZWinGen", 0x49060001, 0, 0, 640, 60),
                  mark("C0A2:bl", 0, 59) + btn(0xA210, 400, 4) + btn(0xA220, 430, 4) + btn(0xA230, 460, 4) +
                      btn(0xA211, 490, 4) + win("IGZWinGen", 0xA100, 10, 0, 300, 30) +
                      win("IGZWinGen", 0xA200, 0, 30, 640, 30));
}

// Builds the buy and the build panel from a list of button ids. The position is advanced before it
// is used, so the first button is at x 22 and the next at 44.
std::string toolPanel(std::uint32_t id, const std::vector<std::uint32_t>& tools, const std::string& markCaption) {
    std::string c = mark(markCaption, 0, 99);
    int x = 0;
    for (const std::uint32_t t : tools) c += btn(t, x += 22, 0);
    return parent(win("IGZWinGen", id, 0, 0, 300, 100), c);
}

// Both layouts use the same child ids 1, 2 and 3, so a child has to be looked up inside layout 10
// or 11, not from the panel. The mark's front is a proper hexadecimal number, but the control
// panel has no window of that id.
std::string objectPanel() {
    const auto layout = [](std::uint32_t id) {
        return parent(win("IGZWinGen", id, 0, 0, 300, 150),
                      win("IGZWinText", 1, 0, 0, 200, 40) + btn(2, 0, 100) + win("IGZWinBMP", 3, 200, 0, 40, 40));
    };
    return parent(win("IGZWinGen", 0x49060007, 0, 0, 300, 150), mark("ABCDEF:bl", 0, 149) + layout(10) + layout(11));
}

// The box with the menu items starts hidden and is opened by the button in the other window. Three
// name labels share one place, and the tip of item 5 holds the template into which the
// neighborhood's name is put.
std::string lotMenu() {
    return parent(win("IGZWinGen", 0x0BB40010, 0, 0, 240, 80),
                  parent(win("IGZWinGen", 0x46BE0000, 0, 0, 30, 30), btn(0x46000005, 0, 0)) +
                      parent(win("IGZWinGen", 0x46BE0001, 36, 0, 200, 40, "", false),
                             win("IGZWinBMP", 1, 0, 0, 200, 40) + win("IGZWinText", 3, 8, 4, 120, 16) +
                                 win("IGZWinText", 179, 8, 4, 120, 16) + win("IGZWinText", 163, 8, 4, 120, 16) +
                                 win("IGZWinBtn", 5, 130, 4, 20, 20, "tips=yes tiptext=\"Go to %s\"") +
                                 btn(2, 160, 4)));
}

// The id 0xAE is in this list and in the build panel's as well, so a tool can only be told by its
// panel and id together.
const std::vector<std::uint32_t> kBuyTools = {0xCC607031, 0xCC607030, 0xCC607032, 0xAE,      0xCC607035,
                                              0xCC607036, 0xCC6070AF, 0xCC607033, 0xCC607034};
const std::vector<std::uint32_t> kBuildTools = {0xA5, 0xAB, 0xA4, 0xAE, 0xAA, 0xA3, 0xAF, 0xA1, 0xA2};

// Each test starts with an opened interface over the scripts above. A test may call open() again
// to build everything anew with other scripts or with none.
struct Interface : PanelScreen {
    std::unique_ptr<LotUi> ui;

    void SetUp() override { open(true); }
    // The text lists outside the condition are installed in either case, so a run without scripts
    // lacks the windows and the menu texts but not the texts for tip lines.
    void open(bool scripts, const std::string& liveMark = "C0A1:bl") {
        Resources r;
        if (scripts) {
            r.script(0x4905F85B, controlPanel());
            r.script(0x49060005, livePanel(liveMark));
            r.script(0x49060001, optionsPanel());
            r.script(0x49060004, toolPanel(0x49060004, kBuyTools, "C0A1:bl"));
            r.script(0x49060003, toolPanel(0x49060003, kBuildTools, "ZZ:bl"));
            r.script(0x49060007, objectPanel());
            r.script(0x0BB40010, lotMenu());
            // Entry 4 mixes two kinds of line end on purpose: the object panel's test expects the
            // lone carriage return before "then" to come out as a line break.
            r.texts(0x7FA7DC7C, 0x88, {"", "", "", "", "Sells for %s\r\nnow\rthen"});
            r.texts(0x7FA7DC7C, 0xBB41, std::vector<std::string>(0x4A, ""));
        }
        r.texts(0x7F96C284, 0x9F, {"Hunger", "Comfort"});
        r.texts(0x7F96C284, 0x336, {"", "Dr. %s"});
        make(r);
        // The size is set on the screen and also given to the interface, and it must be in place
        // before resetForLot, which works out the panels' positions from it.
        screen->screenWidth = 640;
        screen->screenHeight = 480;
        ui = std::make_unique<LotUi>(screen.get(), 640, 480);
        ui->resetForLot();
    }
    int control(std::uint32_t id) const { return screen->findChild(ui->controlPanel, id); }
    int within(int panel, std::uint32_t id) const { return screen->findChild(panel, id); }
    // A window that wasn't found has a negative index and must not be passed on to the screen;
    // here it simply counts as not visible.
    bool visible(int w) const { return w >= 0 && screen->isVisible(w); }
};

// After the reset both opening phases are done, which openState 2 records, and the control panel
// stands at the bottom left: 480 - 120 = 360.
TEST_F(Interface, ResetOpensBothPhasesAndAnchorsThePanelsOnTheControlPanel) {
    EXPECT_EQ(ui->openState, 2);
    EXPECT_EQ(screen->x(ui->controlPanel), 0);
    EXPECT_EQ(screen->y(ui->controlPanel), 360);
    // Marked windows land on the control panel's windows 0xC0A1 at (299, 479) and 0xC0A2 at
    // (0, 479); a mark whose front
    // is no hexadecimal number, or names a window the control panel lacks, leaves its panel.
    struct Case {
        int LotUi::*panel;
        int x, y;
    };
    // Each position is the anchor minus the mark. For the live panel (299, 479) - (0, 199) gives
    // (299, 280), for the buy panel 479 - 99 gives 380. The build panel's mark "ZZ" is no number
    // and the object panel's names no window, so both stay at (0, 0).
    for (const Case c :
         {Case{&LotUi::livePanel, 299, 280}, Case{&LotUi::buyPanel, 299, 380}, Case{&LotUi::optionsPanel, 0, 420},
          Case{&LotUi::buildPanel, 0, 0}, Case{&LotUi::objectPanel, 0, 0}}) {
        EXPECT_EQ(screen->x(ui.get()->*c.panel), c.x);
        EXPECT_EQ(screen->y(ui.get()->*c.panel), c.y);
    }
    EXPECT_TRUE(visible(ui->controlPanel));
    EXPECT_FALSE(visible(ui->buyPanel));
    EXPECT_FALSE(visible(ui->optionsPanel));
    // Of the live panel's own windows the clock, the pause button and the speeds stay.
    EXPECT_TRUE(visible(ui->clockText));
    EXPECT_TRUE(visible(ui->pauseButton));
    EXPECT_TRUE(visible(screen->parent(ui->normalSpeedButton)));
    // The rest of the live panel and one button of the options panel are hidden on opening,
    // although their scripts declare them visible.
    EXPECT_FALSE(visible(within(ui->livePanel, 0x4E5C0011)));
    EXPECT_FALSE(visible(within(ui->optionsPanel, 0xA211)));
    EXPECT_EQ(ui->fundsText, control(0x3000));
    // The array's order is not that of the ids: entry 0 is the button 0x1001 and entry 1 is
    // 0x1000.
    EXPECT_EQ(ui->cameraButtons[0], control(0x1001));
    EXPECT_EQ(ui->cameraButtons[1], control(0x1000));
    EXPECT_EQ(ui->wallViewPopup, control(0x4000));
    // The template is taken from the tip in the script and kept, so the tip can be filled again
    // for each new neighborhood name.
    EXPECT_EQ(ui->lotMenuTipTemplate, "Go to %s");
    EXPECT_EQ(ui->mode, 0);
}

// What a click gives and the mode it leaves, from a mode, with or without a household.
struct ClickCase {
    const char* name;
    int mode;
    bool household;
    bool handBusy;
    int tool;
    // A function rather than an index, because a window's index is known only once the scripts are
    // loaded. It runs after the case has set its mode.
    std::function<int(Interface&)> window;
    LotUi::Action action;
    int modeAfter;
};

// windowClicked may both change the mode and return an action for the caller, so each case checks
// the two together. Leaving live mode and coming back to it are reported; a change among buy,
// build and options returns None though the mode has moved.
TEST_F(Interface, ClicksGiveTheirActionsAndModes) {
    const auto ctl = [](std::uint32_t id) { return [id](Interface& t) { return t.control(id); }; };
    // The panel is given as a pointer to member so that each id is searched in its own panel,
    // which the id shared by two panels needs.
    const auto in = [](int LotUi::*panel, std::uint32_t id) {
        return [panel, id](Interface& t) { return t.within(t.ui.get()->*panel, id); };
    };
    // Further rules in the table: a tool button answers only in the mode its panel belongs to, and
    // the options buttons only in mode 3. The hand button returns an action only when there is
    // something to put down or another tool to leave. Without a household the live button does
    // nothing, and an object can't be sold while its panel is hidden.
    const std::vector<ClickCase> cases = {
        {"buy from live", 0, true, false, 0, ctl(kBuy), LotUi::LeaveLiveMode, 1},
        {"buy in buy", 1, true, false, 0, ctl(kBuy), LotUi::None, 1},
        {"buy from build", 2, true, false, 0, ctl(kBuy), LotUi::None, 1},
        {"build from live", 0, true, false, 0, ctl(kBuild), LotUi::LeaveLiveMode, 2},
        {"options from live", 0, true, false, 0, ctl(kOptions), LotUi::LeaveLiveMode, 3},
        {"options in options", 3, true, false, 0, ctl(kOptions), LotUi::BackToLiveMode, 0},
        {"options from buy", 1, true, false, 0, ctl(kOptions), LotUi::None, 3},
        {"live from buy", 1, true, false, 0, ctl(kLive), LotUi::BackToLiveMode, 0},
        {"live without household", 1, false, false, 0, ctl(kLive), LotUi::None, 1},
        {"level up", 0, true, false, 0, ctl(0x2001), LotUi::LevelUp, 0},
        {"level down", 0, true, false, 0, ctl(0x2000), LotUi::LevelDown, 0},
        {"ceilings", 2, true, false, 0, ctl(0x7000), LotUi::ToggleCeilings, 2},
        {"wall-view button", 0, true, false, 0, ctl(0x1102), LotUi::None, 0},
        {"pause", 0, true, false, 0, in(&LotUi::livePanel, 0x27D7258F), LotUi::TogglePause, 0},
        {"normal", 0, true, false, 0, in(&LotUi::livePanel, 0x57E01CC1), LotUi::SpeedNormal, 0},
        {"high", 0, true, false, 0, in(&LotUi::livePanel, 0x37E01CC3), LotUi::SpeedHigh, 0},
        {"ultra", 0, true, false, 0, in(&LotUi::livePanel, 0x47E01CC5), LotUi::SpeedUltra, 0},
        {"hand, empty, hand tool", 1, true, false, 0, in(&LotUi::buyPanel, 0xCC607031), LotUi::None, 1},
        {"hand, holding", 1, true, true, 0, in(&LotUi::buyPanel, 0xCC607031), LotUi::HandTool, 1},
        {"hand, eyedropper", 1, true, false, 2, in(&LotUi::buyPanel, 0xCC607031), LotUi::HandTool, 1},
        {"design tool", 1, true, false, 0, in(&LotUi::buyPanel, 0xCC607030), LotUi::DesignTool, 1},
        {"day and night", 1, true, false, 0, in(&LotUi::buyPanel, 0xCC607035), LotUi::ToggleDayNight, 1},
        {"build hand", 2, true, true, 0, in(&LotUi::buildPanel, 0xA5), LotUi::HandTool, 2},
        {"sledgehammer", 2, true, false, 0, in(&LotUi::buildPanel, 0xAE), LotUi::SledgehammerTool, 2},
        {"build camera", 2, true, false, 0, in(&LotUi::buildPanel, 0xA3), LotUi::BuildCamera, 2},
        {"ceiling camera", 2, true, false, 0, in(&LotUi::buildPanel, 0xAF), LotUi::CeilingCamera, 2},
        {"undo", 2, true, false, 0, in(&LotUi::buildPanel, 0xA1), LotUi::Undo, 2},
        {"redo", 2, true, false, 0, in(&LotUi::buildPanel, 0xA2), LotUi::Redo, 2},
        {"buy tool in build mode", 2, true, false, 0, in(&LotUi::buyPanel, 0xCC607033), LotUi::None, 2},
        {"tool in live mode", 0, true, false, 0, in(&LotUi::buildPanel, 0xA1), LotUi::None, 0},
        {"neighborhood in options", 3, true, false, 0, in(&LotUi::optionsPanel, 0xA210), LotUi::GoToNeighborhood, 3},
        {"quit in options", 3, true, false, 0, in(&LotUi::optionsPanel, 0xA220), LotUi::QuitGame, 3},
        {"save in options", 3, true, false, 0, in(&LotUi::optionsPanel, 0xA230), LotUi::SaveLot, 3},
        {"neighborhood in live", 0, true, false, 0, in(&LotUi::optionsPanel, 0xA210), LotUi::None, 0},
        {"save in buy", 1, true, false, 0, in(&LotUi::optionsPanel, 0xA230), LotUi::None, 1},
        {"menu item 5", 3, true, false, 0, in(&LotUi::lotMenuBox, 5), LotUi::GoToNeighborhood, 3},
        {"menu item 2", 3, true, false, 0, in(&LotUi::lotMenuBox, 2), LotUi::MainMenu, 3},
        {"menu frame", 3, true, false, 0, in(&LotUi::lotMenuBox, 1), LotUi::None, 3},
        {"menu toggle", 3, true, false, 0, in(&LotUi::lotMenuButton, 0x46000005), LotUi::None, 3},
        {"sell, panel hidden", 1, true, false, 0, in(&LotUi::objectPanel, 2), LotUi::None, 1},
        {"no window", 0, true, false, 0, [](Interface&) { return -1; }, LotUi::None, 0},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One interface serves all cases, so the household, mode, hand and tool are set afresh
        // each time. The household comes before the mode, since the live panel depends on it.
        ui->setHouseholdSims(c.household ? std::vector<app::Skewer::Sim>{{1, std::nullopt, false, false}}
                                         : std::vector<app::Skewer::Sim>{});
        ui->setMode(c.mode);
        ui->handBusy = c.handBusy;
        ui->tool = c.tool;
        const int window = c.window(*this);
        EXPECT_EQ(ui->windowClicked(window), c.action);
        EXPECT_EQ(ui->mode, c.modeAfter);
    }
}

// Opening the popup, choosing in it and leaving it with the pointer are run in one sequence, each
// step starting from the state of the one before.
TEST_F(Interface, TheWallViewPopupAndTheMenuBoxOpenAndClose) {
    ui->setWallView(1);
    EXPECT_EQ(ui->windowClicked(control(0x1101)), LotUi::None);
    ASSERT_TRUE(visible(ui->wallViewPopup));
    // View 1 is button 2 of the popup, as its buttons count from 1 and the views from 0. By the
    // same rule the click on button 4 further down gives view 3.
    EXPECT_TRUE(screen->isChecked(within(ui->wallViewPopup, 2)));
    EXPECT_FALSE(screen->isChecked(within(ui->wallViewPopup, 1)));
    // The pointer leaving the popup's area closes it; inside it stays.
    const auto [px, py] = screen->screenPosition(within(ui->wallViewPopup, 5));
    ui->mouseMoved(px + 5, py + 5);
    EXPECT_TRUE(visible(ui->wallViewPopup));
    EXPECT_EQ(ui->windowClicked(within(ui->wallViewPopup, 4)), LotUi::WallViewChosen);
    EXPECT_EQ(ui->wallView, 3);
    EXPECT_FALSE(visible(ui->wallViewPopup));
    ui->openWallViewPopup();
    // The popup's area is 100 wide, so px + 100 is the first column outside it and already closes
    // the popup.
    ui->mouseMoved(px + 100, py);
    EXPECT_FALSE(visible(ui->wallViewPopup));
    // Only the shown view's button is visible; the same view again changes nothing.
    ui->setWallView(3);
    for (std::uint32_t v = 0; v < 4; ++v) EXPECT_EQ(visible(control(0x1100 + v)), v == 3);

    ui->setMode(3);
    EXPECT_TRUE(visible(ui->lotMenu));
    // The same button opens and closes the box; the return value isn't of interest here, as the
    // toggle gives no action.
    ui->windowClicked(within(ui->lotMenuButton, 0x46000005));
    EXPECT_TRUE(visible(ui->lotMenuBox));
    ui->windowClicked(within(ui->lotMenuButton, 0x46000005));
    EXPECT_FALSE(visible(ui->lotMenuBox));
    ui->setMode(0);
    EXPECT_FALSE(visible(ui->lotMenu));
}

// Pressing a mode key must have the effect of a click on the button, including the action returned
// for leaving or entering live mode.
TEST_F(Interface, ModeKeysPressTheirButtons) {
    ui->setHouseholdSims({{1, std::nullopt, false, false}});
    struct Case {
        int mode, pressed;
        LotUi::Action action;
        int modeAfter;
    };
    // The last three cases change nothing: the mode already shown, number 3, which means options
    // mode isn't reached this way, and -1 for no key.
    for (const Case c : {Case{0, 1, LotUi::LeaveLiveMode, 1}, Case{0, 2, LotUi::LeaveLiveMode, 2},
                         Case{1, 2, LotUi::None, 2}, Case{2, 0, LotUi::BackToLiveMode, 0}, Case{0, 0, LotUi::None, 0},
                         Case{0, 3, LotUi::None, 0}, Case{1, -1, LotUi::None, 1}}) {
        ui->setMode(c.mode);
        EXPECT_EQ(ui->pressModeButton(c.pressed), c.action) << c.mode << " " << c.pressed;
        EXPECT_EQ(ui->mode, c.modeAfter);
    }
    // While the Design Tool's grid is open the keys do nothing.
    ui->setMode(0);
    // Any valid window index makes the grid count as open, so the control panel's index will do
    // and no grid has to be built.
    ui->designGrid.window = ui->controlPanel;
    EXPECT_EQ(ui->pressModeButton(1), LotUi::None);
    EXPECT_EQ(ui->mode, 0);
}

// Exactly one mode's panel and button may be on at a time. The lot menu belongs to options mode,
// so it appears together with the options panel.
TEST_F(Interface, SetModeShowsThatModesPanelAndChecksItsButton) {
    ui->setHouseholdSims({{1, std::nullopt, false, false}});
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        ui->setMode(m);
        EXPECT_EQ(visible(ui->optionsPanel), m == 3);
        EXPECT_EQ(visible(ui->buyPanel), m == 1);
        EXPECT_EQ(visible(ui->buildPanel), m == 2);
        EXPECT_EQ(visible(ui->livePanel), m == 0);
        EXPECT_EQ(visible(ui->lotMenu), m == 3);
        EXPECT_EQ(screen->isChecked(control(kLive)), m == 0);
        EXPECT_EQ(screen->isChecked(control(kBuy)), m == 1);
        EXPECT_EQ(screen->isChecked(control(kBuild)), m == 2);
        EXPECT_EQ(screen->isChecked(control(kOptions)), m == 3);
    }
    // Without a household the live panel stays hidden and the live button is off.
    ui->setHouseholdSims({});
    ui->setMode(0);
    // The mode is 0 all the same; what the lack of a household changes is that nothing is shown
    // for it and the button can't be pressed.
    EXPECT_FALSE(visible(ui->livePanel));
    EXPECT_FALSE(screen->isChecked(control(kLive)));
    EXPECT_FALSE(enabled(control(kLive)));
    // Options mode while the control panel is hidden keeps the menu bar hidden.
    screen->setVisible(ui->controlPanel, false);
    ui->setMode(3);
    EXPECT_FALSE(visible(ui->lotMenu));
}

// The second setHidden(true) must not store the state again: by then everything is hidden, and the
// remembered mode 1 would be lost.
TEST_F(Interface, HidingTwiceAndShowingBringsBackTheModeFromBefore) {
    ui->setHouseholdSims({{1, std::nullopt, false, false}});
    ui->setMode(1);
    ui->setHidden(true);
    ui->setHidden(true);
    for (const int w : {ui->controlPanel, ui->livePanel, ui->buyPanel, ui->buildPanel, ui->optionsPanel})
        EXPECT_FALSE(visible(w));
    ui->setHidden(false);
    EXPECT_EQ(ui->mode, 1);
    EXPECT_TRUE(visible(ui->controlPanel));
    EXPECT_TRUE(visible(ui->buyPanel));
    EXPECT_FALSE(visible(ui->buildPanel));
    // Closing differs from hiding: after close() the way back is resetForLot, which starts in live
    // mode 0 instead of returning to the earlier mode.
    ui->close();
    EXPECT_FALSE(visible(ui->controlPanel));
    ui->resetForLot(); // a closed interface only shows its panels again
    EXPECT_TRUE(visible(ui->controlPanel));
    EXPECT_EQ(ui->mode, 0);
}

// The panels hang from the bottom edge, so 600 - 480 = 120 is added to each y, while the extra
// width leaves x alone. The control panel goes from 360 to 480.
TEST_F(Interface, ANewScreenSizeMovesThePanelsAndTheSkewerDownByTheChange) {
    const int live = screen->y(ui->livePanel), buy = screen->y(ui->buyPanel);
    ui->setScreenSize(800, 600);
    EXPECT_EQ(screen->y(ui->controlPanel), 480);
    EXPECT_EQ(screen->y(ui->livePanel), live + 120);
    EXPECT_EQ(screen->y(ui->buyPanel), buy + 120);
    EXPECT_EQ(screen->x(ui->livePanel), 299);
    EXPECT_EQ(ui->screenWidth, 800);
}

TEST_F(Interface, ToolButtonsShowTheToolsAndTheHeldObjectReplacesTheCatalog) {
    ui->setMode(2);
    // Tool 3 is the one whose button is 0xAE, and tool 0 is the hand with 0xA5. The fields are
    // plain state; the buttons change only when showToolButtons is called.
    ui->tool = 3;
    // The first argument is for undo and the second for redo. The checks come after
    // showToolButtons, so drawing the tools must leave these two states as they were set.
    ui->setUndoButtons(true, false);
    ui->showToolButtons();
    EXPECT_TRUE(screen->isChecked(within(ui->buildPanel, 0xAE)));
    EXPECT_FALSE(screen->isChecked(within(ui->buildPanel, 0xA5)));
    EXPECT_TRUE(enabled(within(ui->buildPanel, 0xA1)));
    EXPECT_FALSE(enabled(within(ui->buildPanel, 0xA2)));
    ui->tool = 0;
    ui->showToolButtons();
    EXPECT_TRUE(screen->isChecked(within(ui->buildPanel, 0xA5)));
}

// The labels are tried in the order 3, 179, 163, and only one of them is left visible. A name that
// fits takes the first.
TEST_F(Interface, TheNeighborhoodNameFillsTheMenuTipAndTheNarrowestLabelShows) {
    ui->setNeighborhoodName("Pleasantview");
    EXPECT_EQ(screen->tipText(within(ui->lotMenuBox, 5)), "Go to Pleasantview");
    const int label = within(ui->lotMenuBox, 3);
    EXPECT_TRUE(visible(label));
    EXPECT_FALSE(visible(within(ui->lotMenuBox, 179)));
    EXPECT_GE(screen->width(label), 50);
    // Eighty wide letters fit into none of the labels, and then the last one is shown anyway, so
    // the menu never goes without a name.
    ui->setNeighborhoodName(std::string(80, 'W')); // too wide for all three: the last shows
    EXPECT_TRUE(visible(within(ui->lotMenuBox, 163)));
    EXPECT_FALSE(visible(within(ui->lotMenuBox, 3)));
}

// With no scripts the reset still runs to openState 2, but the control panel's index stays -1.
// Every call below must then cope with windows that don't exist, and clicks and keys must give
// None.
TEST_F(Interface, MissingScriptsLeaveTheInterfaceHiddenAndEveryClickEmpty) {
    open(false);
    EXPECT_EQ(ui->openState, 2);
    EXPECT_EQ(ui->controlPanel, -1);
    for (int m = 0; m < 4; ++m) ui->setMode(m);
    ui->setHidden(true);
    ui->setHidden(false);
    ui->setScreenSize(100, 100);
    ui->setWallView(1);
    ui->showToolButtons();
    EXPECT_EQ(ui->windowClicked(-1), LotUi::None);
    EXPECT_EQ(ui->pressModeButton(1), LotUi::None);
    EXPECT_EQ(ui->heldCameraButton(), 0);
    ui->close();
}

// Two captions that give no id: one whose front holds letters beyond F, and one with nothing
// before the colon. In both the panel keeps the position from its script.
TEST_F(Interface, ANonHexadecimalMarkLeavesItsPanel) {
    open(true, "NOTHEX:bl");
    EXPECT_EQ(screen->x(ui->livePanel), 0);
    EXPECT_EQ(screen->y(ui->livePanel), 0);
    open(true, ":bl");
    EXPECT_EQ(screen->y(ui->livePanel), 0);
}

// Formatting helpers that need neither a screen nor an install, so they are called directly on
// tables of values.
TEST(LotUiTexts, PricesAndReplacements) {
    struct Price {
        std::int64_t amount;
        const char* text;
    };
    // Thousands are grouped with commas and the minus sign goes in front of the currency sign. 999
    // and 1000 stand on the two sides of the first comma.
    for (const Price p : {Price{0, "§0"}, Price{999, "§999"}, Price{1000, "§1,000"}, Price{1234567, "§1,234,567"},
                          Price{-50, "-§50"}, Price{-1000, "-§1,000"}})
        EXPECT_EQ(app::priceText(p.amount), p.text);
    EXPECT_EQ(app::moneyText(-1234), "-§1,234");
    struct Replace {
        const char* text;
        const char* what;
        const char* with;
        const char* result;
    };
    // Text that was just put in is not searched again. Otherwise "$Object" replaced by
    // "$Object$Object" would never end, and "aaa" would not stop at six letters. A word that is
    // only begun, as in "x$Lev", stays as it is.
    for (const Replace r : {Replace{"no word here", "$Value", "5", "no word here"},
                            Replace{"$Value and $Value", "$Value", "5", "5 and 5"},
                            Replace{"$Object", "$Object", "$Object$Object", "$Object$Object"},
                            Replace{"aaa", "a", "aa", "aaaaaa"}, Replace{"x$Lev", "$Level", "1", "x$Lev"}})
        EXPECT_EQ(app::replaceAll(r.text, r.what, r.with), r.result) << r.text;
    struct Block {
        std::int16_t kind;
        int first;
    };
    // The blocks are 13 entries apart, starting at 1: 14 is 1 + 13, 27 is 14 + 13, and so on to
    // 79. Their order doesn't follow the size of the bits, as 16 comes before 4. A kind without a
    // block, here 8 and 0, gives 0.
    for (const Block b : {Block{1, 1}, Block{2, 14}, Block{16, 27}, Block{4, 40}, Block{32, 53}, Block{128, 66},
                          Block{256, 79}, Block{8, 0}, Block{0, 0}})
        EXPECT_EQ(app::aspirationTextBlock(b.kind), b.first);
}

// The entry number counts from 1, so 1 picks "Hunger" at index 0. The two forms differ at zero:
// with the amount last it reads "+0", with the amount first just "0".
TEST_F(Interface, TipLinesAndCatalogEntryTexts) {
    EXPECT_EQ(app::tipLine(*data, 1, 0), "\nHunger +0");
    EXPECT_EQ(app::tipLine(*data, 2, -1500), "\nComfort -1,500");
    EXPECT_EQ(app::tipLineAmountFirst(*data, 1, 0), "\n0 Hunger");
    EXPECT_EQ(app::tipLineAmountFirst(*data, 2, 25), "\n+25 Comfort");
    // A list the install lacks gives no entry; so does a negative entry.
    EXPECT_FALSE(app::catalogEntryText(*data, "TerrainPaints", 1, 0, 0, kPictures, 1));
    EXPECT_FALSE(app::catalogEntryText(*data, "TerrainPaints", 1, -1, 0, kPictures, 1));
}

// Provides a list of catalog strings of a chosen length, to see what happens when the last string
// of an entry is cut off.
struct EntryTexts : PanelScreen {
    void make(std::size_t strings) {
        Resources r;
        std::vector<std::string> list;
        // An entry takes three strings in a row, the first of which begins with a number. Entry 0
        // therefore starts with "10x" and entry 1 with "13x"; the line below gives entry 2 its own
        // first string, so the list needs at least seven.
        for (std::size_t i = 0; i < strings; ++i) list.push_back(i % 3 == 0 ? fmt::format("{}x", 10 + i) : "t");
        list[6] = "77 paint";
        if (strings > 8) list[8] = "Wet";
        r.texts(ts2::dbpf::instanceOfName("TerrainPaints"), 4, list);
        r.texts(ts2::dbpf::instanceOfName("TerrainPaints"), 145, {"first extra", "second extra"});
        r.picture(0x77, 20, 10);
        r.picture(0x78, 200, 200);
        PanelScreen::make(r);
    }
};

// Entry 2 uses the strings 6, 7 and 8. A list of 8 ends at index 7, so the entry is refused as a
// whole; one string more and it is complete.
TEST_F(EntryTexts, AnEntryNeedsItsThreeStrings) {
    make(8);
    EXPECT_FALSE(app::catalogEntryText(*data, "TerrainPaints", 4, 2, 0, kPictures, 0x77));
    make(9);
    // The 77 is read from the front of "77 paint", the title is string 7 and the description
    // string 8. The argument 2 after the entry number picks the second extra text, counted from 1,
    // which is added after a blank line.
    const auto entry = app::catalogEntryText(*data, "TerrainPaints", 4, 2, 2, kPictures, 0x77);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->number, 77);
    EXPECT_EQ(entry->title, "t");
    EXPECT_EQ(entry->description, "Wet\n\nsecond extra");
    ASSERT_TRUE(entry->small && entry->large);
    EXPECT_EQ(entry->small->width, 40);
    EXPECT_EQ(entry->large->height, 117);
    // A small picture is centred on a clear box; a large one is shrunk into it.
    EXPECT_EQ(entry->small->rgba[3], 0);
    // Four bytes make a pixel, so this is the alpha of column 20 in row 20 of a box 40 wide, which
    // the centred picture covers. Byte 3 above is the alpha of the top left corner, which it
    // doesn't reach.
    EXPECT_EQ(entry->small->rgba[(20 * 40 + 20) * 4 + 3], 255);
    // Picture 0x78 is 200 by 200 and fills the box once shrunk, so its corner is opaque. The extra
    // text number 3 is past the end of the list of two and is left out without a trailing blank
    // line.
    const auto big = app::catalogEntryText(*data, "TerrainPaints", 4, 0, 3, kPictures, 0x78);
    ASSERT_TRUE(big && big->small);
    EXPECT_EQ(big->small->rgba[3], 255);
    EXPECT_EQ(big->description, "t"); // list 145 has no third string
}

// The dispatch's lot side over a real lot life.
struct LotInterface : Interface {
    app::test::Lot lot;
};

// A dismissal is carried out only while dismissPending is set, and it clears the flag. Both
// records with id 3 go in one step, so the change counter rises by 1, not by 2.
TEST_F(LotInterface, DismissingANotificationRemovesEveryRecordOfItsIdAndCountsOneChange) {
    auto& world = lot.world();
    world.notifications = {{3, 0, "a"}, {4, 0, "b"}, {3, 0, "c"}};
    const std::uint32_t changes = world.notificationChanges;
    ui->dismissNotification(*lot.life); // nothing pending: nothing goes
    EXPECT_EQ(world.notifications.size(), 3u);
    ui->dismissedNotification = 3;
    ui->dismissPending = true;
    ui->dismissNotification(*lot.life);
    ASSERT_EQ(world.notifications.size(), 1u);
    EXPECT_EQ(world.notifications[0].text, "b");
    EXPECT_EQ(world.notificationChanges, changes + 1);
    EXPECT_FALSE(ui->dismissPending);
    // An id that no record has removes nothing, and the counter must stay as it was.
    ui->dismissedNotification = 9;
    ui->dismissPending = true;
    ui->dismissNotification(*lot.life);
    EXPECT_EQ(world.notificationChanges, changes + 1);
}

// Mouse buttons, notifications and labels are called with nothing selected, nothing held or no lot
// life at all, and none of it may depend on a Sim being there.
TEST_F(LotInterface, TheMouseOverALotWithoutSelectedSimAndTheLabelOfAnObject) {
    ui->mouseButton(10, 10, true, lot.life.get());
    ui->mouseButton(10, 10, false, lot.life.get());
    ui->mouseButton(10, 10, false, nullptr);
    EXPECT_FALSE(ui->pressedQueueIcon);
    ui->showNotifications(*lot.life, 1.0);
    ui->showObjectPanel(*lot.life); // nothing held: the panel stays hidden
    EXPECT_FALSE(visible(ui->objectPanel));
    EXPECT_EQ(ui->objectLabel(*lot.life, 0), "");
    const app::LotLife::Label label = lot.life->labelOf(lot.lamp);
    EXPECT_EQ(ui->objectLabel(*lot.life, lot.lamp), app::joinWords(label.first, label.second));
    // The lamp is no Sim, so the Sim's label falls back to what the object's label gives.
    EXPECT_EQ(ui->simLabel(*lot.life, lot.lamp), ui->objectLabel(*lot.life, lot.lamp));
}

// In buy mode the object panel takes the catalog's place for as long as an object is held; both
// are never visible together.
TEST_F(LotInterface, AHeldObjectReplacesTheCatalogByTheObjectPanel) {
    ui->setMode(1);
    ui->heldObject = lot.lamp;
    ui->showObjectPanel(*lot.life);
    // An object may have no value, so the caption is checked only when there is one. Layout 10 is
    // then the one shown, with the price put into the text's %s, and layout 11 is hidden.
    const bool valued = lot.life->objectValue(lot.lamp).has_value();
    EXPECT_TRUE(visible(ui->objectPanel));
    EXPECT_FALSE(visible(ui->buyPanel));
    if (valued) {
        const std::string caption = screen->caption(within(within(ui->objectPanel, 10), 1));
        EXPECT_NE(caption.find("Sells for §"), std::string::npos) << caption;
        EXPECT_NE(caption.find("now\nthen"), std::string::npos) << caption;
        EXPECT_FALSE(visible(within(ui->objectPanel, 11)));
    }
    // Its sell button sells while the panel shows.
    EXPECT_EQ(ui->windowClicked(within(within(ui->objectPanel, 10), 2)), LotUi::SellHeldObject);
    // Object id 0 means an empty hand; the next call to showObjectPanel then gives the catalog
    // back.
    ui->heldObject = 0;
    ui->showObjectPanel(*lot.life);
    EXPECT_FALSE(visible(ui->objectPanel));
    EXPECT_TRUE(visible(ui->buyPanel));
    // While the interface is hidden a held object must not bring either panel back to the screen.
    ui->heldObject = lot.lamp;
    ui->setHidden(true);
    ui->showObjectPanel(*lot.life);
    EXPECT_FALSE(visible(ui->objectPanel));
    EXPECT_FALSE(visible(ui->buyPanel));
}

} // namespace

// The sample's own scripts: the panels on their marks, and a new screen size taking the skewer,
// which stands on the screen apart from the control panel, along with the panels.
struct LotUiSample : ::testing::Test {
    // The order matters for teardown as well: members are destroyed from the last to the first, so
    // the interface goes before the screen, and the screen before the data and fonts it was built
    // on.
    std::unique_ptr<ts2::ui::Fonts> fonts;
    std::unique_ptr<ts2::content::UiData> data;
    std::unique_ptr<ts2::ui::Screen> screen;
    std::unique_ptr<LotUi> ui;
    void SetUp() override {
        const ts2::test::SampleInstall* sample = ts2::test::sampleInstall();
        // Skipping in SetUp also keeps the test body from running, so the tests below can use the
        // pointers without checking them.
        if (!sample) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
        ASSERT_TRUE(sample->made);
        const auto install = sample->install() / "The Sims 2";
        fonts = std::make_unique<ts2::ui::Fonts>(install);
        data = std::make_unique<ts2::content::UiData>(install);
        screen = std::make_unique<ts2::ui::Screen>(*data, *fonts);
        screen->screenWidth = 640;
        screen->screenHeight = 480;
        ui = std::make_unique<LotUi>(screen.get(), 640, 480);
        ui->resetForLot();
    }
};

// Two Sims give the skewer two entries. Their windows are measured with screenPosition because the
// skewer isn't a child of the control panel, so the panel's move doesn't carry it along; it has to
// be shifted by the same 120.
TEST_F(LotUiSample, ThePanelsLieOnTheirMarksAndFollowANewScreenSize) {
    EXPECT_EQ(ui->openState, 2);
    EXPECT_EQ(screen->y(ui->controlPanel), 360);
    EXPECT_EQ(screen->x(ui->buyPanel), 299);
    EXPECT_EQ(screen->y(ui->buyPanel), 330);
    EXPECT_EQ(screen->y(ui->optionsPanel), 420);
    ui->setHouseholdSims({{1, std::nullopt, false, false}, {2, std::nullopt, false, false}});
    ASSERT_EQ(ui->skewer.entries.size(), 2u);
    ASSERT_TRUE(screen->isVisible(ui->skewer.skewer));
    const auto before = screen->screenPosition(ui->skewer.entries.front().window);
    ui->setScreenSize(800, 600);
    EXPECT_EQ(screen->y(ui->controlPanel), 480);
    EXPECT_EQ(screen->y(ui->buyPanel), 450);
    const auto after = screen->screenPosition(ui->skewer.entries.front().window);
    EXPECT_EQ(after.first, before.first);
    EXPECT_EQ(after.second, before.second + 120);
}

// A left click chooses the Sim and a right click asks to follow one; both put the Sim's id into
// chosenSim, where the caller finds it. Here that is 9 from the second entry, then 7 from the
// first.
TEST_F(LotUiSample, APortraitClickChoosesItsSimAndARightClickFollowsIt) {
    ui->setHouseholdSims({{7, std::nullopt, false, false}, {9, std::nullopt, false, false}});
    ASSERT_EQ(ui->skewer.entries.size(), 2u);
    // The search starts at the entry's own window, since each portrait has a button of this id.
    const int button = screen->findChild(ui->skewer.entries[1].window, 0x2000);
    ASSERT_GE(button, 0);
    EXPECT_EQ(ui->windowClicked(button), LotUi::SimPortraitClicked);
    EXPECT_EQ(ui->chosenSim, 9);
    EXPECT_EQ(ui->rightClicked(screen->findChild(ui->skewer.entries[0].window, 0x2000), nullptr, false),
              LotUi::FollowSim);
    EXPECT_EQ(ui->chosenSim, 7);
    // A right click outside the portraits gives no action, and the lot life may be null.
    EXPECT_EQ(ui->rightClicked(ui->controlPanel, nullptr, false), LotUi::None);
}

// The label is loaded as a script of its own before the interface is made, so that resetForLot can
// find it and keep its index.
TEST_F(Interface, TheVersionLabelShowsTheVersionWithTestingCheatsOnly) {
    Resources r;
    r.script(0x4905F85B, controlPanel());
    r.script(0x49060005, livePanel("C0A1:bl"));
    r.script(0x49060001, optionsPanel());
    r.script(0x12345678, win("IGZWinText", 0x12345678, 0, 0, 10, 10, "caption=\"label\""));
    make(r);
    screen->loadScript(kScripts, 0x12345678, 0, 0, -1);
    ui = std::make_unique<LotUi>(screen.get(), 640, 480);
    ui->resetForLot();
    ASSERT_GE(ui->versionLabel, 0);
    EXPECT_EQ(screen->caption(ui->versionLabel), "label");
    // Setting the flag alone changes nothing on the screen; showVersionLabel writes the caption
    // and places the label. Until then it keeps the text from its script.
    ui->testingCheats = true;
    ui->showVersionLabel();
    const std::string caption = screen->caption(ui->versionLabel);
    ASSERT_FALSE(caption.empty());
    EXPECT_EQ(caption[0], 'v');
    // Whatever follows a plus sign in a version must not show up in the label.
    EXPECT_EQ(caption.find('+'), std::string::npos);
    // The label is fitted to the top right corner with a margin of 5, so its x depends on the
    // width it has after the new caption is set.
    EXPECT_EQ(screen->x(ui->versionLabel), 640 - screen->width(ui->versionLabel) - 5);
    EXPECT_EQ(screen->y(ui->versionLabel), 5);
}

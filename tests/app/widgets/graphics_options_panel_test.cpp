// The Graphics panel: its lists and added rows, the checks that only move until Apply, the
// countdown box that keeps or reverts, the saves of the changed choices, and the quality lookups.

#include "app/widgets/graphics_options_panel.hpp"

#include "content/user_props.hpp"

#include "panel_fixture.hpp"

#include <fmt/format.h>

namespace {

using namespace panel_test;

// Builds a small options screen from text scripts and drives the Graphics panel on it, reading
// back captions, checks, positions, flags and saved files. The two script builders and the rules
// text feed the GraphicsPanel fixture; its build() makes the resources and loads the options area,
// and openWith() then loads, opens and shows the panel. A test that skips openWith() has to call
// load() itself. Clicks go through clicked(): a choice first moves a check, Apply puts it in force
// and opens the countdown box, and Keep writes the files while revert() or the last countdown step
// restores the old state.
std::string qualityGroupsScript() {
    std::string s;
    int y = 0;
    // The groups come from the panel's own table, so the script follows any change in window or
    // button ids. Each group is 30 tall on a step of 32, and buttons are 50 wide on a step of 60,
    // so none overlap: button 2 spans 120 to 170.
    for (const auto& g : app::qualityGroups()) {
        s += fmt::format("<LEGACY iid=IGZWinGen id=0x{:08x} area=(470,{},680,{}) winflag_visible=yes>\n", g.window, y,
                         y + 30);
        s += "<CHILDREN>\n";
        for (int i = 0; i < g.buttonCount; ++i)
            s += fmt::format("<LEGACY iid=IGZWinBtn id=0x{:08x} area=({},0,{},20) winflag_visible=yes>\n",
                             g.buttons[static_cast<std::size_t>(i)].first, 60 * i, 60 * i + 50);
        s += "</CHILDREN>\n";
        y += 32;
    }
    return s;
}

// The positions here are the base of the sums in the layout test. The size list is 140 wide and
// the frame rate list 100, both from y 10 to 120; the smooth edges group starts at y 60, and the
// lower buttons at y 340 in a panel 420 tall. The background bitmap has to stay the first child,
// because that test finds it by index.
std::string panelScript() {
    return "<LEGACY iid=IGZWinGen id=0x00006000 area=(0,0,681,420) winflag_visible=yes>\n"
           "<CHILDREN>\n"
           "<LEGACY iid=IGZWinBMP area=(0,0,681,420) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinGen id=0x00000010 area=(300,10,460,50) winflag_visible=yes>\n"
           "<CHILDREN>\n"
           "<LEGACY iid=IGZWinText area=(0,0,80,12) winflag_visible=yes caption=\"Screen mode\">\n"
           "<LEGACY iid=IGZWinBtn id=0x00000011 area=(0,14,80,30) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinBtn id=0x00000012 area=(80,14,160,30) winflag_visible=yes>\n"
           "</CHILDREN>\n"
           "<LEGACY iid=IGZWinGen id=0x00000035 area=(10,10,150,120) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinGen id=0x00000045 area=(160,10,260,120) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinText id=0xAD7FAA35 area=(160,0,260,10) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinBtn id=0x00000094 area=(300,200,380,220) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinGen id=0x000000C0 area=(300,60,460,140) winflag_visible=yes>\n"
           "<CHILDREN>\n"
           "<LEGACY iid=IGZWinBtn id=0xECD97AFE area=(0,15,80,31) winflag_visible=yes>\n"
           "</CHILDREN>\n" +
           qualityGroupsScript() +
           "<LEGACY iid=IGZWinBtn id=0x2D1A5296 area=(500,340,600,370) winflag_visible=yes>\n"
           "<LEGACY iid=IGZWinBtn id=0xAABBCCDD area=(380,340,480,370) winflag_visible=yes>\n"
           "</CHILDREN>\n";
}

// Two gaps are on purpose. Setting 3 of Shadows leaves out objectShadows, and effectPriorityLevel
// holds 2x, which is no whole number, so the lookup test can reach both fallbacks. Shadows differs
// between settings 1 and 3, which lets a test see which level is in force.
constexpr const char* kRules = "option Shadows\n"
                               "  setting 1\n"
                               "    boolProp simShadows false\n"
                               "    boolProp objectShadows false\n"
                               "  setting 3\n"
                               "    boolProp simShadows true\n"
                               "end\n"
                               "option EffectsQuality\n"
                               "  setting 3\n"
                               "    uintProp maxParticlesTarget 2000\n"
                               "    uintProp effectPriorityLevel 2x\n"
                               "end\n";

struct GraphicsPanel : PanelScreen {
    app::OptionsHost host;
    app::GraphicsOptionsPanel panel{host};
    int area = -1;

    // With withScript false the options area still loads but the panel's own script is absent,
    // which is the state the last test needs. The resources are all gathered before make() because
    // it takes the finished set.
    void build(bool withScript = true) {
        Resources r;
        r.script(0x49060001, optionsAreaScript());
        if (withScript) r.script(0x49060F03, panelScript());
        r.picture(0xE9F50525, 16, 64);
        r.picture(0xE9F50520, 64, 32);
        r.texts(0x7FA7DC7C, 0x0001, std::vector<std::string>(18, "Change the settings?"));
        // Texts are found by their position, so the empty strings are padding that keeps Off,
        // Medium and the question of the countdown box in their places. Removing one would shift
        // the captions the tests compare.
        r.texts(0x7F232750, 0x0080,
                {"", "", "Off", "", "Medium", "", "", "", "", "", "", "", "", "", "", "Keep these settings?"});
        r.texts(0x7FA7DC7C, 0x008E, {"", "", "Keep", "Revert"});
        make(r);
        writeInstallFile("Res/Config/Graphics Rules.sgr", kRules);
        area = screen->loadScript(kScripts, 0x49060001, 0, 100, -1);
        host.screen = screen.get();
        host.window = area;
        // A fixed list replaces the real display's modes, so the rows don't depend on the machine.
        // Of these five, 640x480 and the upright 1024x1280 get no row, which leaves row 0 as
        // 800x600, row 1 as 1920x1080 and row 2 as 2560x1440.
        panel.fullscreenModes = [] {
            return std::vector<std::pair<int, int>>{{640, 480}, {800, 600}, {1024, 1280}, {1920, 1080}, {2560, 1440}};
        };
    }
    // Files a test wants the panel to read must be written before this call, since load() runs
    // first. The default refresh of 0 stands for an unknown display rate.
    void openWith(double refresh = 0) {
        panel.load(*data, install->install, save.path());
        panel.setRefreshRate(refresh);
        panel.open(0);
        panel.setShown(true);
    }
    // Looks inside one group rather than the whole panel. Ids are given in decimal while the
    // script has them in hex: group 144 is 0x90 and 192 is 0xC0.
    int in(std::uint32_t group, std::uint32_t id) const {
        return screen->findChild(screen->findChild(panel.panel, group), id);
    }
    int rowButton(int row, std::uint32_t id) const { return screen->findChild(panel.addedRows.at(row), id); }
    std::vector<std::string> frameRows() const {
        std::vector<std::string> out;
        for (const int r : panel.frameRateList.rows) out.push_back(screen->caption(r));
        return out;
    }
    // Also asserts that the panel took the click, so it can't be used for a click that should be
    // refused, such as one behind the open countdown box.
    void click(int window) { EXPECT_TRUE(panel.clicked(window)); }
};

TEST_F(GraphicsPanel, FrameRateRowsFollowTheDisplaysRate) {
    build();
    struct Case {
        double refresh;
        std::vector<std::string> rows;
        std::vector<int> values;
    };
    // Values of 0, -2, -3 and -1 mean the screen's rate, half, a third and unlimited; positive
    // ones are frames per second. A fixed rate is left out when it equals a row above it or
    // exceeds the display: at 60 Hz, 30 is already Half, 60 is Screen, and 90 and up are too fast.
    // At 144 Hz only the 144 row goes.
    const std::vector<Case> cases = {
        {0,
         {"Screen", "Half", "Third", "30 fps", "60 fps", "90 fps", "120 fps", "144 fps", "Unlimited"},
         {0, -2, -3, 30, 60, 90, 120, 144, -1}},
        {60, {"Screen 60 fps", "Half 30 fps", "Third 20 fps", "Unlimited"}, {0, -2, -3, -1}},
        {144,
         {"Screen 144 fps", "Half 72 fps", "Third 48 fps", "30 fps", "60 fps", "90 fps", "120 fps", "Unlimited"},
         {0, -2, -3, 30, 60, 90, 120, -1}},
    };
    panel.load(*data, install->install, save.path());
    panel.open(0);
    for (const Case& c : cases) {
        panel.setRefreshRate(c.refresh);
        // The first case has no known rate, so the list is filled by a direct call here instead of
        // relying on setRefreshRate(0) to rebuild it.
        if (c.refresh == 0) panel.fillFrameRates();
        EXPECT_EQ(frameRows(), c.rows) << c.refresh;
        EXPECT_EQ(panel.frameRateValues, c.values) << c.refresh;
    }
}

TEST_F(GraphicsPanel, OpeningAddsTheRowsBelowTheirWindowsAndExtendsTheBackground) {
    build();
    openWith(60);
    ASSERT_GE(panel.panel, 0);
    EXPECT_EQ(screen->caption(screen->findChild(panel.panel, 0xAD7FAA35)), "Frame Rate");
    EXPECT_EQ(panel.frameRateList.list.listWidth, 140) << "the frame list as wide as the size list";
    EXPECT_EQ(panel.screenSizes, (std::vector<std::pair<int, int>>{{800, 600}, {1920, 1080}, {2560, 1440}}));
    const int occlusion = panel.addedRows.at(211);
    EXPECT_EQ(screen->x(occlusion), 10);
    // The size list starts at 10 and is 110 tall, and an added row keeps a gap of 4 below the
    // window above it, giving 124. Row 210 then chains from the real height of row 211.
    EXPECT_EQ(screen->y(occlusion), 10 + 110 + 4);
    EXPECT_EQ(screen->y(panel.addedRows.at(210)), screen->y(occlusion) + screen->height(occlusion) + 4);
    EXPECT_EQ(screen->caption(rowButton(211, 204)), "Off");
    EXPECT_EQ(screen->caption(rowButton(211, 206)), "Medium");
    // The script makes this group 80 tall; opening grows it to 86, so the next row starts at 150
    // rather than 144.
    EXPECT_EQ(screen->y(panel.addedRows.at(232)), 60 + 86 + 4) << "below the resized smooth-edges group";
    EXPECT_EQ(screen->caption(rowButton(215, 220)), "200%");
    EXPECT_EQ(screen->y(panel.addedRows.at(215)), 10 + 110 + 4);
    const int apply = screen->findChild(panel.panel, 0x2D1A5296);
    // The two columns of added rows can end at different heights, and the lower end decides the
    // shift. If it were 400, the shift would be 64, putting Apply at 404 and making the panel 484
    // tall.
    const int lowest = std::max(screen->y(panel.addedRows.at(210)) + screen->height(panel.addedRows.at(210)),
                                screen->y(panel.addedRows.at(236)) + screen->height(panel.addedRows.at(236)));
    EXPECT_EQ(screen->y(apply), 340 + (lowest - 340 + 4)) << "the lower controls move below the rows";
    EXPECT_EQ(screen->height(panel.panel), 420 + lowest - 340 + 4);
    const int background = screen->children(panel.panel)[0];
    EXPECT_EQ(screen->height(background), 300);
    // The script's text in this group has no id, so it is found as 0. Its caption was Screen mode,
    // which shows that the panel replaced it.
    EXPECT_EQ(screen->caption(in(16, 0)), "Fullscreen");
    EXPECT_FALSE(screen->isVisible(in(192, 0xECD97AFE)));
    EXPECT_EQ(screen->caption(in(192, 201)), "2x");
    EXPECT_EQ(screen->tipText(in(160, 161)), "Not working in Orvane yet. The choice is saved, but changes nothing.");
    EXPECT_EQ(screen->tipText(in(144, 145)), "");
    EXPECT_TRUE(screen->isChecked(in(144, 147))) << "Shadows at its default level 3";
    EXPECT_TRUE(screen->isChecked(in(160, 161))) << "ObjectHiding at its default level 0";
    EXPECT_EQ(panel.frameRateList.selected, 0) << "no stored limit: Screen";
}

TEST_F(GraphicsPanel, ClicksOnlyMoveChecksAndApplyWithNothingChangedDoesNothing) {
    build();
    openWith(60);
    click(in(144, 145));
    EXPECT_TRUE(screen->isChecked(in(144, 145)));
    EXPECT_FALSE(screen->isChecked(in(144, 147)));
    // The defaults button works like any other choice: it moves the check back to level 3 and
    // writes no file. As that is also the level in force, the Apply that follows has nothing to
    // do.
    click(screen->findChild(panel.panel, 0xAABBCCDD));
    EXPECT_TRUE(screen->isChecked(in(144, 147))) << "the defaults checked again";
    EXPECT_FALSE(std::filesystem::exists(configFile("userProps.xml")));
    click(screen->findChild(panel.panel, 0x2D1A5296));
    EXPECT_FALSE(panel.confirmBox.isOpen());
    EXPECT_FALSE(panel.takeChanged());
    EXPECT_FALSE(panel.takeDisplayChanged());
    click(in(16, 18));
    EXPECT_FALSE(enabled(panel.screenSizeList.rows[0])) << "no sizes while fullscreen is checked";
    click(in(16, 17));
    EXPECT_TRUE(enabled(panel.screenSizeList.rows[0]));
}

TEST_F(GraphicsPanel, ApplyAndKeepSaveTheChangedLevelsAndTheNineDisplayChoices) {
    build();
    // An unrelated option is stored beforehand so that the save can be seen to add to the file
    // instead of rewriting it.
    writeFile(configFile("userProps.xml"), propsDocument({{"optionOpaqueUI", "1"}}));
    openWith(60);
    panel.setScreenSize(1920, 1080);
    panel.showDisplayChoices();
    EXPECT_EQ(panel.screenSizeList.selected, 1);
    click(in(144, 145));
    click(panel.frameRateList.rows[1]); // Half
    click(rowButton(215, 220));         // UI Size 200%
    click(screen->findChild(panel.panel, 0x2D1A5296));
    ASSERT_TRUE(panel.confirmBox.isOpen());
    EXPECT_EQ(screen->modal, panel.confirmBox.window);
    EXPECT_EQ(screen->caption(panel.confirmBox.textWindow), "Keep these settings?\n16");
    // The flags are raised by Apply, before the player keeps anything, so the new choices can be
    // shown while the box counts down.
    EXPECT_TRUE(panel.takeChanged());
    EXPECT_TRUE(panel.takeDisplayChanged());
    EXPECT_EQ(panel.displayChoices.frameLimit, -2);
    EXPECT_EQ(panel.displayChoices.uiScale, 200);
    EXPECT_EQ(panel.qualityFlag("Shadows", "simShadows"), false) << "in force at once";
    EXPECT_FALSE(panel.clicked(in(144, 146))) << "the box holds the clicks";
    // Read before Keep is clicked. The text up to the closing tag must still open the saved file,
    // so a new option may only be added after the old ones.
    const std::string before = fileText(configFile("userProps.xml"));
    int keep = -1;
    for (const int w : screen->children(panel.confirmBox.window))
        if (screen->id(w) == app::GraphicsOptionsPanel::kKeepButton) keep = w;
    click(keep);
    EXPECT_FALSE(panel.confirmBox.isOpen());
    EXPECT_EQ(screen->modal, -1);
    // Only the quality level that changed is written, and no screen size either, since no size row
    // was clicked.
    EXPECT_EQ(ts2::content::loadUserProps(save.path()),
              (ts2::content::OptionValues{{"optionOpaqueUI", "1"}, {"optionShadows", "1"}}));
    EXPECT_EQ(fileText(configFile("userProps.xml")).find(before.substr(0, before.find("</cGZ"))), 0u)
        << "the other bytes stay";
    // The nine display choices are saved together, including those left untouched such as
    // realisticSky.
    EXPECT_EQ(ts2::content::loadOrvProps(save.path()),
              (ts2::content::OptionValues{{"ambientOcclusion", "0"},
                                          {"ambientOcclusionHalfSize", "false"},
                                          {"frameLimit", "-2"},
                                          {"fullscreen", "false"},
                                          {"realisticSky", "false"},
                                          {"realisticWater", "false"},
                                          {"smoothEdges", "1"},
                                          {"terrainDetail", "0"},
                                          {"uiScale", "200"}}));
    const app::GraphicsOptions read = app::readGraphicsOptions(save.path());
    EXPECT_EQ(read.frameLimit, -2) << "Half lasts to the next run";
    EXPECT_EQ(read.uiScale, 200);
}

TEST_F(GraphicsPanel, TheSixteenthCountdownStepRevertsEverything) {
    build();
    openWith(60);
    // Gives the panel a clock before the box opens. The seconds count from 5000, so the tick at
    // 6000 takes 16 to 15 and the one at 20000 leaves 1.
    panel.tick(5000);
    click(in(144, 145));
    click(rowButton(211, 207));
    click(screen->findChild(panel.panel, 0x2D1A5296));
    ASSERT_TRUE(panel.confirmBox.isOpen());
    // The flags Apply raised are taken here, so the true values checked at the end come from the
    // revert.
    panel.takeChanged();
    panel.takeDisplayChanged();
    for (int i = 1; i <= 15; ++i) panel.tick(5000 + 1000 * static_cast<std::uint64_t>(i));
    ASSERT_TRUE(panel.confirmBox.isOpen());
    EXPECT_EQ(screen->caption(panel.confirmBox.textWindow), "Keep these settings?\n1");
    panel.tick(20500);
    EXPECT_TRUE(panel.confirmBox.isOpen()) << "not a second yet";
    // Sixteen full seconds after 5000 the count runs out, and this step reverts as if the player
    // had refused.
    panel.tick(21000);
    EXPECT_FALSE(panel.confirmBox.isOpen());
    EXPECT_TRUE(panel.takeChanged());
    EXPECT_TRUE(panel.takeDisplayChanged());
    EXPECT_EQ(panel.displayChoices.ambientOcclusion, 0);
    EXPECT_EQ(panel.currentLevel(*app::qualityGroupNamed("Shadows")), 3);
    EXPECT_TRUE(screen->isChecked(in(144, 147)));
    EXPECT_FALSE(std::filesystem::exists(configFile("userProps.xml"))) << "nothing was saved";
}

// A window size that is no fullscreen mode shows the next larger row; only a row the player picks
// changes the size.
TEST_F(GraphicsPanel, OnlyAPickedSizeRowResizesTheWindow) {
    build();
    openWith(60);
    // No row has this size, so the list marks 1920x1080, the first row that is large enough in
    // both directions. The mark is for display only.
    panel.setScreenSize(1067, 800);
    EXPECT_EQ(panel.screenSizeList.selected, 1);
    // Changing a quality level gives Apply something to do, so the box opens without any size
    // having been picked.
    click(in(144, 145));
    click(screen->findChild(panel.panel, 0x2D1A5296));
    ASSERT_TRUE(panel.confirmBox.isOpen());
    EXPECT_EQ(panel.displayChoices.width, 1067) << "the shown row was not picked";
    EXPECT_FALSE(panel.takeDisplayChanged());
    // Also closes the box; while it is open the panel would refuse the row click that follows.
    panel.revert();
    click(panel.screenSizeList.rows[2]);
    click(screen->findChild(panel.panel, 0x2D1A5296));
    EXPECT_EQ(panel.displayChoices.width, 2560);
    EXPECT_EQ(panel.displayChoices.height, 1440);
    EXPECT_EQ(panel.chosenScreenSize, (std::pair{2560, 1440}));
    int keep = -1;
    for (const int w : screen->children(panel.confirmBox.window))
        if (screen->id(w) == app::GraphicsOptionsPanel::kKeepButton) keep = w;
    click(keep);
    // The picked size is saved as width, height and two more numbers in one string. at() throws if
    // Keep wrote no such entry, which fails the test too.
    EXPECT_EQ(ts2::content::loadUserProps(save.path()).at("activeDeviceDisplayMode"), "2560x1440x32x0");
}

TEST_F(GraphicsPanel, SmoothEdgesAboveTheRenderersLevelStayStored) {
    build();
    writeFile(configFile("orvaneProps.xml"), propsDocument({{"smoothEdges", "8"}, {"frameLimit", "60"}}));
    openWith(60);
    // The stored 8 is above the limit, so the 4x button carries the check while gatherChoices()
    // still returns 8. The stored value gives way only when the player clicks another level, here
    // 2x.
    panel.setMaxSmoothEdges(4);
    EXPECT_TRUE(enabled(in(192, 202)));
    EXPECT_FALSE(enabled(in(192, 203)));
    EXPECT_TRUE(screen->isChecked(in(192, 202)));
    EXPECT_EQ(panel.frameRateList.selected, 0) << "60 on a 60 Hz display is the Screen row";
    EXPECT_EQ(panel.gatherChoices().smoothEdges, 8);
    click(in(192, 201));
    EXPECT_EQ(panel.gatherChoices().smoothEdges, 2);
    panel.setUiScale(125);
    EXPECT_TRUE(screen->isChecked(rowButton(215, 217)));
    panel.setScreenSize(1000, 700);
    EXPECT_EQ(panel.screenSizeList.selected, 1) << "the first size at least as large";
    panel.setScreenSize(4000, 3000);
    EXPECT_EQ(panel.screenSizeList.selected, -1);
}

TEST_F(GraphicsPanel, QualityLookupsReadTheChosenLevelOfTheRules) {
    build();
    panel.load(*data, install->install, save.path());
    // Lookups need only load(), not an open panel. With no level stored the default, 3, picks the
    // setting that holds 2000.
    EXPECT_EQ(panel.qualityInt("EffectsQuality", "maxParticlesTarget", 10000), 2000);
    EXPECT_EQ(panel.qualityInt("EffectsQuality", "effectPriorityLevel", 3), 3) << "not a whole number";
    EXPECT_EQ(panel.qualityInt("Nonsense", "maxParticlesTarget", 7), 7);
    EXPECT_TRUE(panel.qualityFlag("Nonsense", "simShadows"));
    EXPECT_TRUE(panel.qualityFlag("Shadows", "objectShadows")) << "level 3 doesn't name it";
    // Setting the map directly must take effect on the next lookup, so the level can't be
    // remembered from the earlier call.
    panel.userProps["optionShadows"] = "1";
    EXPECT_FALSE(panel.qualityFlag("Shadows", "simShadows"));
    // A stored text that isn't wholly a number falls back to the group's default, 3, while an
    // empty text counts as level 0.
    panel.userProps["optionShadows"] = "1a";
    EXPECT_EQ(panel.currentLevel(*app::qualityGroupNamed("Shadows")), 3);
    panel.userProps["optionShadows"] = "";
    EXPECT_EQ(panel.currentLevel(*app::qualityGroupNamed("Shadows")), 0);
    EXPECT_EQ(panel.currentLevel(*app::qualityGroupNamed("ObjectHiding")), 0);
    // Replacing the rules text must drop whatever was read from the old one, or this would still
    // give 2000.
    panel.graphicsRules = "option EffectsQuality\n setting 3\n  uintProp maxParticlesTarget 77\nend\n";
    EXPECT_EQ(panel.qualityInt("EffectsQuality", "maxParticlesTarget", 10000), 77) << "new rules, read again";
    // A panel without a host or a load has no rules, so the caller's fallback comes back.
    app::GraphicsOptionsPanel empty;
    EXPECT_EQ(empty.qualityInt("EffectsQuality", "maxParticlesTarget", 10000), 10000);
}

TEST_F(GraphicsPanel, TheTabTogglesAndTheOtherCopyTakesTheChoices) {
    build();
    openWith(60);
    const int tab = child(area, 0xA241);
    // openWith() left the panel open, so the first click on its tab closes it and the second opens
    // it again.
    click(tab);
    EXPECT_EQ(host.openPanel, -1);
    click(tab);
    EXPECT_EQ(host.openPanel, panel.panel);
    panel.displayChoices.uiScale = 150;
    // The copy has no host and was never loaded, so whatever it holds afterwards, including the
    // Keep label from the text resources, came through syncFrom().
    app::GraphicsOptionsPanel other;
    other.syncFrom(panel);
    EXPECT_EQ(other.displayChoices.uiScale, 150);
    EXPECT_EQ(other.saveFolder, panel.saveFolder);
    EXPECT_EQ(other.keepLabel, "Keep");
    EXPECT_FALSE(other.takeChanged()) << "flags are not copied";
}

TEST_F(GraphicsPanel, AMissingScriptOpensNothing) {
    build(false);
    openWith(0);
    EXPECT_EQ(panel.panel, -1);
    EXPECT_NE(recentLog().find("graphics options: the panel's script is missing, so Graphics opens nothing"),
              std::string::npos);
    // With no panel window the input calls must return false, so that clicks and presses can go on
    // to other widgets.
    EXPECT_FALSE(panel.clicked(area));
    EXPECT_FALSE(panel.mouseDown(10, 10));
}

} // namespace

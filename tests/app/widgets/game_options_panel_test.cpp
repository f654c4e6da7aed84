// The Game Options panel: rows from the script's schema captions, choices saved at once to
// userProps.xml, the Lot Imposters row saved to orvaneProps.xml, the free-will pair, and the
// answers the game asks for.

#include "app/widgets/game_options_panel.hpp"

#include "content/user_props.hpp"

#include "panel_fixture.hpp"

#include <sys/stat.h>

namespace {

using namespace panel_test;

// A row's caption is a small schema: kind, type, property, then one value for each button in
// order. In "radio:bool:rotateCameraSims1Mode:0:1" button 1 therefore stands for off and button 2
// for on. A "radio" row saves under the property's own name, a "radiooption" row under that name
// with "option" before it. "banana" is there to be rejected, and group 0x100 is where the panel
// adds its own Lot Imposters row.
constexpr const char* kPanel =
    "<LEGACY iid=IGZWinGen id=0x00005000 area=(0,0,450,350) winflag_visible=yes>\n"
    "<CHILDREN>\n"
    "<LEGACY iid=IGZWinGen id=0x000000A0 area=(0,0,110,70) winflag_visible=yes "
    "caption=\"radio:bool:rotateCameraSims1Mode:0:1\">\n"
    "<CHILDREN>\n"
    "<LEGACY iid=IGZWinBtn id=0x00000001 area=(0,20,80,36) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x00000002 area=(0,36,80,52) winflag_visible=yes>\n"
    "</CHILDREN>\n"
    "<LEGACY iid=IGZWinGen id=0x000000A1 area=(0,80,110,160) winflag_visible=yes "
    "caption=\"radiooption:int:LotSkirtSizeIncrease:1:2:3\">\n"
    "<CHILDREN>\n"
    "<LEGACY iid=IGZWinBtn id=0x00000001 area=(0,20,80,36) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x00000002 area=(0,36,80,52) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x00000003 area=(0,52,80,68) winflag_visible=yes>\n"
    "</CHILDREN>\n"
    "<LEGACY iid=IGZWinGen id=0x000000A2 area=(0,170,110,230) winflag_visible=yes "
    "caption=\"radio:int:neighborhoodPropFadeDistance:50:100\">\n"
    "<CHILDREN>\n"
    "<LEGACY iid=IGZWinBtn id=0x00000001 area=(0,20,80,36) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x00000002 area=(0,36,80,52) winflag_visible=yes>\n"
    "</CHILDREN>\n"
    "<LEGACY iid=IGZWinGen id=0x000000A3 area=(0,240,110,300) winflag_visible=yes "
    "caption=\"radio:bool:showTips:0:1\">\n"
    "<CHILDREN>\n"
    "<LEGACY iid=IGZWinBtn id=0x00000001 area=(0,20,80,36) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x00000002 area=(0,36,80,52) winflag_visible=yes>\n"
    "</CHILDREN>\n"
    "<LEGACY iid=IGZWinGen id=0x000000A4 area=(120,0,230,60) winflag_visible=yes caption=\"banana\">\n"
    "<LEGACY iid=IGZWinGen id=0x00000100 area=(200,0,450,250) winflag_visible=yes>\n"
    "<CHILDREN>\n"
    "<LEGACY iid=IGZWinGen id=0x000000A7 area=(0,0,100,60) winflag_visible=yes>\n"
    "</CHILDREN>\n"
    "<LEGACY iid=IGZWinBtn id=0xCDFA287F area=(300,300,340,320) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0xCDFA2884 area=(340,300,380,320) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0xEDFA259B area=(380,300,420,320) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0xEDFA25B0 area=(380,320,420,340) winflag_visible=yes>\n"
    "<LEGACY iid=IGZWinBtn id=0x2DFA25D9 area=(0,320,40,340) winflag_visible=yes>\n"
    "</CHILDREN>\n";

// "seti" gives Large the value 3, so "setting $Large" is chosen by an option of 3 and leads to a
// skirt of 40. The values 0 and 999 lie outside the range the lot view accepts, which lets the
// tests see both limits. The second option has a rule for 0 alone, so a choice of 1 has to be
// answered from elsewhere.
constexpr const char* kRules = "seti Large 3\n"
                               "option LotSkirtSizeIncrease\n"
                               "  setting 1\n"
                               "    uintProp lotSkirtSizeIncrease 0\n"
                               "  setting 2\n"
                               "    uintProp lotSkirtSizeIncrease 999\n"
                               "    boolProp enableLotImpostersInLot false\n"
                               "  setting $Large\n"
                               "    uintProp lotSkirtSizeIncrease 40\n"
                               "end\n"
                               "option EnableLotImpostersInLot\n"
                               "  setting 0\n"
                               "    boolProp enableLotImpostersInLot false\n"
                               "end\n";

// The host comes before the panel because the panel is constructed with it.
struct GamePanel : PanelScreen {
    app::OptionsHost host;
    app::GameOptionsPanel panel{host};
    int area = -1;

    // The order matters: make creates the install that the rules file is written into, and the
    // host can be filled only once there is a screen and the area's script is loaded.
    void build(bool withScript = true) {
        Resources r;
        r.script(0x49060001, optionsAreaScript());
        if (withScript) r.script(0x49060F02, kPanel);
        make(r);
        writeInstallFile("Res/Config/Graphics Rules.sgr", kRules);
        area = screen->loadScript(kScripts, 0x49060001, 0, 100, -1);
        host.screen = screen.get();
        host.window = area;
    }
    int row(std::uint32_t id) const { return screen->findChild(panel.panel, id); }
    // Button numbers repeat from row to row, so a button is looked up inside its row and not in
    // the whole panel.
    int button(std::uint32_t rowId, std::uint32_t i) const { return screen->findChild(row(rowId), i); }
};

TEST_F(GamePanel, WithoutFilesEverythingHasItsDefault) {
    build();
    panel.load(install->install, save.path());
    EXPECT_EQ(panel.lotImposters, 0);
    EXPECT_TRUE(panel.freeWill);
    const app::LotViewOptions o = panel.lotViewOptions();
    // No value at all, as neither an option nor a global property asks for a skirt. This differs
    // from a skirt of the least size.
    EXPECT_FALSE(o.skirtSizeIncrease);
    EXPECT_TRUE(o.impostersInLot);
    EXPECT_TRUE(o.occupantsInLot);
    EXPECT_FALSE(o.realHouses);
    EXPECT_FALSE(o.highImposters);
    // The distance is handed on squared: the default of 50 gives 2500.
    EXPECT_FLOAT_EQ(o.propFadeDistanceSquared, 2500.0f);
}

TEST_F(GamePanel, LoadTakesFreeWillAndTheLotImpostersChoice) {
    build();
    struct Case {
        std::vector<std::pair<std::string, std::string>> orv;
        std::vector<std::pair<std::string, std::string>> user, global;
        int imposters;
        bool freeWill;
    };
    // Real houses win when both keys are true, giving 2, and high imposters alone give 1. Only the
    // exact word "true" counts: "TRUE" and "yes" are taken as off. For free will the user's file
    // goes before the global one even then, so "TRUE" there turns it off although the global value
    // is true.
    const std::vector<Case> cases = {
        {{{"lotRealHouses", "true"}, {"lotHighImposters", "true"}}, {}, {}, 2, true},
        {{{"lotRealHouses", "TRUE"}, {"lotHighImposters", "true"}}, {}, {}, 1, true},
        {{{"lotHighImposters", "yes"}}, {{"freeWill", "false"}}, {{"freeWill", "true"}}, 0, false},
        {{}, {{"freeWill", "TRUE"}}, {{"freeWill", "true"}}, 0, false},
        {{}, {}, {{"freeWill", "false"}}, 0, false},
    };
    for (const Case& c : cases) {
        writeFile(configFile("orvaneProps.xml"), propsDocument(c.orv));
        writeFile(configFile("userProps.xml"), propsDocument(c.user));
        writeInstallFile("Res/Config/globalProps.xml", propsDocument(c.global));
        // Loading needs no host or screen, and a new panel carries nothing over from the case
        // before.
        app::GameOptionsPanel p;
        p.load(install->install, save.path());
        EXPECT_EQ(p.lotImposters, c.imposters);
        EXPECT_EQ(p.freeWill, c.freeWill);
    }
}

TEST_F(GamePanel, OpeningMakesRowsOfTheValidCaptionsAndTheLotImpostersRow) {
    build();
    // Written after build, since the install does not exist earlier, and before load, which reads
    // it.
    writeInstallFile("Res/Config/globalProps.xml", propsDocument({{"rotateCameraSims1Mode", "true"}}));
    panel.load(install->install, save.path());
    panel.open(1);
    ASSERT_GE(panel.panel, 0);
    EXPECT_FALSE(screen->isVisible(panel.panel)) << "hidden until the host shows it";
    // Rows come from groups 0xA0 to 0xA3. "banana" and the groups without a caption are passed
    // over without stopping the others.
    ASSERT_EQ(panel.rows.size(), 4u) << "the caption that is no schema gives no row";
    EXPECT_EQ(panel.rows[1].option.propertyKey(), "optionLotSkirtSizeIncrease");
    EXPECT_EQ(screen->tipText(button(0xA3, 1)), "Not working in Orvane yet. The choice is saved, but changes nothing.");
    EXPECT_EQ(screen->tipText(button(0xA0, 1)), "") << "the panel's own keys carry no tip";
    // The user has chosen nothing, so the global "true" is matched with the caption's values 0 and
    // 1 and checks the second button.
    EXPECT_TRUE(screen->isChecked(button(0xA0, 2))) << "a radio row falls back on the global property";
    EXPECT_FALSE(screen->isVisible(row(0xEDFA259B)));
    EXPECT_TRUE(screen->isVisible(row(0xEDFA25B0)));
    EXPECT_FALSE(enabled(row(0x2DFA25D9)));

    ASSERT_GE(panel.lotImpostersRow, 0);
    EXPECT_EQ(screen->parent(panel.lotImpostersRow), row(0x100));
    EXPECT_EQ(screen->x(panel.lotImpostersRow), 118);
    EXPECT_EQ(screen->y(panel.lotImpostersRow), 76);
    const int high = screen->findChild(panel.lotImpostersRow, 2);
    EXPECT_EQ(screen->caption(high), "High");
    EXPECT_EQ(screen->y(high), 34);
    // Choices count from 0 but buttons from 1, so the default choice 0 checks button 1.
    EXPECT_TRUE(screen->isChecked(screen->findChild(panel.lotImpostersRow, 1)));
    EXPECT_FALSE(enabled(screen->findChild(panel.lotImpostersRow, 3))) << "no Extra Large View Distance";
    // This button is the "on" half of the free-will pair, and free will is on by default.
    EXPECT_TRUE(screen->isChecked(row(0xCDFA287F)));
}

TEST_F(GamePanel, AChoiceIsSavedAtOnceAndOnlyWhenItChanges) {
    build();
    // A key the panel knows nothing of, to show that saving changes the file's values and keeps
    // the rest.
    writeFile(configFile("userProps.xml"), propsDocument({{"other", "1"}}));
    panel.load(install->install, save.path());
    panel.open(0);
    ASSERT_TRUE(panel.clicked(button(0xA0, 2)));
    EXPECT_TRUE(panel.takeChanged());
    EXPECT_EQ(ts2::content::loadUserProps(save.path()),
              (ts2::content::OptionValues{{"other", "1"}, {"rotateCameraSims1Mode", "true"}}));
    EXPECT_NE(fileText(configFile("userProps.xml")).find("<AnyBoolean key=\"rotateCameraSims1Mode\""),
              std::string::npos);
    EXPECT_TRUE(panel.boolOption("rotateCameraSims1Mode", false));
    const std::string before = fileText(configFile("userProps.xml"));
    // The click still returns true because it landed on the panel's button. Whether anything
    // changed is told by takeChanged alone.
    EXPECT_TRUE(panel.clicked(button(0xA0, 2)));
    EXPECT_FALSE(panel.takeChanged()) << "the stored choice again changes nothing";
    // The whole text is compared, so even a rewrite with another layout would be noticed.
    EXPECT_EQ(fileText(configFile("userProps.xml")), before);
    EXPECT_TRUE(screen->isChecked(button(0xA0, 2)));

    ASSERT_TRUE(panel.clicked(button(0xA1, 3)));
    // The number of the setting is saved, not the skirt of 40 it leads to. The rules are applied
    // again when the value is asked for.
    EXPECT_EQ(ts2::content::loadUserProps(save.path()).at("optionLotSkirtSizeIncrease"), "3");
    EXPECT_NE(fileText(configFile("userProps.xml")).find("<AnyUint32 key=\"optionLotSkirtSizeIncrease\""),
              std::string::npos);
    EXPECT_TRUE(panel.clicked(panel.panel)) << "a click on the panel itself is swallowed";
    EXPECT_FALSE(panel.clicked(area)) << "outside the panel";
}

TEST_F(GamePanel, RealHousesNeedTheExtraLargeViewDistance) {
    build();
    panel.load(install->install, save.path());
    panel.open(0);
    const auto impostersButton = [&](std::uint32_t i) { return screen->findChild(panel.lotImpostersRow, i); };
    // The choice is set directly, past the click's own check, as if it had been loaded from a
    // file. The buttons follow only after showChoices.
    panel.lotImposters = 2;
    panel.showChoices();
    EXPECT_TRUE(screen->isChecked(impostersButton(2))) << "Real Houses shows as High";
    EXPECT_TRUE(panel.lotViewOptions().highImposters);
    // The stored choice stays at 2, but while the view distance is too small the lot view is told
    // to use high imposters instead.
    EXPECT_FALSE(panel.lotViewOptions().realHouses);
    // Back to 0, so that the refused click below cannot be mistaken for the 2 set above.
    panel.lotImposters = 0;
    // The click is used up although it is refused, so it does not pass through to a window behind.
    EXPECT_TRUE(panel.clicked(impostersButton(3)));
    EXPECT_EQ(panel.lotImposters, 0) << "not without the view distance";
    EXPECT_FALSE(std::filesystem::exists(configFile("orvaneProps.xml")));

    // Setting 3 is the one the rules call $Large. Choosing it makes the third imposter button
    // usable.
    ASSERT_TRUE(panel.clicked(button(0xA1, 3)));
    ASSERT_TRUE(panel.clicked(impostersButton(3)));
    EXPECT_EQ(panel.lotImposters, 2);
    // Both keys are written, the unused one as false, so a later load finds a complete choice.
    EXPECT_EQ(ts2::content::loadOrvProps(save.path()),
              (ts2::content::OptionValues{{"lotHighImposters", "false"}, {"lotRealHouses", "true"}}));
    EXPECT_FALSE(enabled(button(0xA2, 1))) << "nothing fades with real houses";
    const app::LotViewOptions o = panel.lotViewOptions();
    EXPECT_TRUE(o.realHouses);
    // With real houses the distance is 0, which here means no fading and not a fade right at the
    // camera.
    EXPECT_FLOAT_EQ(o.propFadeDistanceSquared, 0.0f);
    EXPECT_EQ(o.skirtSizeIncrease, 40) << "the rules' level named by a variable";
}

TEST_F(GamePanel, LotViewOptionsFromTheRulesAndTheProperties) {
    build();
    struct Case {
        std::vector<std::pair<std::string, std::string>> user, global;
        // Without a value when nothing sets the skirt. Otherwise the result lies between 1 and
        // 256.
        std::optional<std::int32_t> skirt;
        bool imposters;
        float fade;
    };
    // The rules answer first: option 1 gives 0, raised to 1, and option 2 gives 999, lowered to
    // 256. Option "x" fits no setting, so the global -7 is used and raised to 1. A number is read
    // up to its first other character, "12abc" as 12, and one too long to hold ends at 256. The
    // fade distance stops at 65535 before it is squared. "False" with a capital does not turn the
    // imposters off.
    const std::vector<Case> cases = {
        {{{"optionLotSkirtSizeIncrease", "1"}}, {}, 1, true, 2500.0f},
        {{{"optionLotSkirtSizeIncrease", "2"}}, {}, 256, true, 2500.0f},
        {{{"optionEnableLotImpostersInLot", "0"}}, {{"enableLotImpostersInLot", "true"}}, std::nullopt, false, 2500.0f},
        {{{"optionEnableLotImpostersInLot", "1"}}, {{"enableLotImpostersInLot", "true"}}, std::nullopt, true, 2500.0f},
        {{{"optionLotSkirtSizeIncrease", "x"}}, {{"lotSkirtSizeIncrease", "-7"}}, 1, true, 2500.0f},
        {{}, {{"lotSkirtSizeIncrease", "12abc"}}, 12, true, 2500.0f},
        {{}, {{"lotSkirtSizeIncrease", "99999999999999999999999999999"}}, 256, true, 2500.0f},
        {{{"neighborhoodPropFadeDistance", "100000"}}, {}, std::nullopt, true, 65535.0f * 65535.0f},
        {{{"neighborhoodPropFadeDistance", ""}}, {{"neighborhoodPropFadeDistance", "80"}}, std::nullopt, true, 0.0f},
        {{}, {{"neighborhoodPropFadeDistance", "80"}}, std::nullopt, true, 6400.0f},
        {{}, {{"enableLotImpostersInLot", "False"}}, std::nullopt, true, 2500.0f},
        {{}, {{"enableLotImpostersInLot", "false"}}, std::nullopt, false, 2500.0f},
    };
    for (const Case& c : cases) {
        // Both files are written in every case, even with no values, so those of the case before
        // are gone.
        writeFile(configFile("userProps.xml"), propsDocument(c.user));
        writeInstallFile("Res/Config/globalProps.xml", propsDocument(c.global));
        app::GameOptionsPanel p;
        p.load(install->install, save.path());
        const app::LotViewOptions o = p.lotViewOptions();
        EXPECT_EQ(o.skirtSizeIncrease, c.skirt);
        // Skirt option 2 also carries enableLotImpostersInLot false in the rules, yet its case
        // expects true: this answer follows the imposters' own option and the global property
        // only.
        EXPECT_EQ(o.impostersInLot, c.imposters);
        EXPECT_FLOAT_EQ(o.propFadeDistanceSquared, c.fade);
    }
}

TEST_F(GamePanel, APropertyTextComesFromTheRulesThenTheGlobalProperties) {
    build();
    struct Case {
        std::vector<std::pair<std::string, std::string>> user, global;
        // The first name is the property's, as the rules and the global file write it. The second
        // is the option's, which is saved with "option" before it.
        const char *camel, *capital;
        std::optional<std::string> text;
    };
    // The text is handed on as it stands: 999 and "12abc" come back unchanged, where the lot view
    // would make 256 and 12 of them. A rule that applies hides the global 5, and no value means
    // that neither place has the property.
    const std::vector<Case> cases = {
        {{{"optionLotSkirtSizeIncrease", "2"}},
         {{"lotSkirtSizeIncrease", "5"}},
         "lotSkirtSizeIncrease",
         "LotSkirtSizeIncrease",
         "999"},
        {{}, {{"lotSkirtSizeIncrease", "12abc"}}, "lotSkirtSizeIncrease", "LotSkirtSizeIncrease", "12abc"},
        {{}, {}, "lotSkirtSizeIncrease", "LotSkirtSizeIncrease", std::nullopt},
        {{},
         {{"enableNeighborhoodOccupantsInLot", "false"}},
         "enableNeighborhoodOccupantsInLot",
         "EnableNeighborhoodOccupantsInLot",
         "false"},
    };
    for (const Case& c : cases) {
        writeFile(configFile("userProps.xml"), propsDocument(c.user));
        writeInstallFile("Res/Config/globalProps.xml", propsDocument(c.global));
        app::GameOptionsPanel p;
        p.load(install->install, save.path());
        EXPECT_EQ(p.propertyText(c.camel, c.capital), c.text) << c.camel;
    }
}

TEST_F(GamePanel, TheFreeWillPairAlwaysMarksAChangeAndTheTabToggles) {
    build();
    panel.load(install->install, save.path());
    panel.open(0);
    EXPECT_TRUE(panel.clicked(row(0xCDFA287F)));
    EXPECT_TRUE(panel.takeChanged()) << "even when free will was on already";
    // The new state is given out once and then forgotten, so the game applies a click a single
    // time. No value means no click since the last call, which is not the same as false.
    EXPECT_EQ(panel.takeFreeWillChange(), true);
    EXPECT_EQ(panel.takeFreeWillChange(), std::nullopt);
    EXPECT_TRUE(panel.clicked(row(0xCDFA2884)));
    EXPECT_FALSE(panel.freeWill);
    EXPECT_TRUE(screen->isChecked(row(0xCDFA2884)));
    EXPECT_FALSE(screen->isChecked(row(0xCDFA287F)));

    const int tab = child(area, 0xA243);
    // The panel was opened but not yet shown, so the first click on its tab shows it and the
    // second hides it. The host's openPanel holds the shown panel's window, or -1 for none.
    EXPECT_TRUE(panel.clicked(tab));
    EXPECT_EQ(host.openPanel, panel.panel);
    EXPECT_TRUE(screen->isVisible(panel.panel));
    EXPECT_TRUE(panel.clicked(tab));
    EXPECT_EQ(host.openPanel, -1);
    panel.setShown(true);
    EXPECT_EQ(host.openPanel, panel.panel);
    // Closing a shown panel also takes it out of the host, so the host keeps no window number that
    // is gone.
    panel.close();
    EXPECT_EQ(host.openPanel, -1);
    EXPECT_EQ(panel.panel, -1);
    EXPECT_FALSE(panel.clicked(tab)) << "a closed panel lets every click pass";
}

TEST_F(GamePanel, AMissingScriptWarnsAndAReadOnlyFolderKeepsTheChoiceForTheRun) {
    build(false);
    panel.load(install->install, save.path());
    panel.open(0);
    EXPECT_EQ(panel.panel, -1);
    EXPECT_NE(recentLog().find("game options: the panel's script is missing, so Game Options opens nothing"),
              std::string::npos);
    EXPECT_FALSE(panel.clicked(area));

    // The second half needs a screen with the panel's script, which build(false) left out. The
    // fixture's own host and panel still belong to the first screen, so from here on only this
    // host and p may be used.
    app::OptionsHost other;
    Resources r;
    r.script(0x49060001, optionsAreaScript());
    r.script(0x49060F02, kPanel);
    // The old screen, data and install are let go before make builds the new ones.
    screen.reset();
    data.reset();
    install.reset();
    make(r);
    other.screen = screen.get();
    other.window = screen->loadScript(kScripts, 0x49060001, 0, 100, -1);
    app::GameOptionsPanel p{other};
    std::filesystem::create_directories(save.path() / "Config");
    // The folder may be read and entered but not written to, so userProps.xml cannot be made in
    // it.
    chmod((save.path() / "Config").c_str(), 0500);
    p.load(install->install, save.path());
    p.open(0);
    // The click succeeds even though its save fails: button 2 of the first row sets the camera
    // property to true.
    ASSERT_TRUE(p.clicked(screen->findChild(screen->findChild(p.panel, 0xA0), 2)));
    // Given back before the checks, so that the temporary folder can be cleared away whatever they
    // find.
    chmod((save.path() / "Config").c_str(), 0700);
    // The superuser may write despite the folder's mode, so the save would succeed and there would
    // be no warning to look for.
    if (::geteuid() != 0) {
        EXPECT_NE(recentLog().find("game options: a choice could not be saved to userProps.xml"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(configFile("userProps.xml")));
    }
    // The change is announced as after a successful save, so the game applies the choice either
    // way.
    EXPECT_TRUE(p.takeChanged());
    EXPECT_TRUE(p.boolOption("rotateCameraSims1Mode", false)) << "the choice holds for the run";
}

} // namespace

// The Audio panel: levels, mutes, quality and speakers read from the options files and saved as
// they are set, the sliders' drag, and the station rows of the music lists.

#include "app/widgets/audio_options_panel.hpp"

#include "content/user_props.hpp"

#include "panel_fixture.hpp"

#include <fmt/format.h>

namespace {

using namespace panel_test;

// Writes the smallest panel the tests need. The ids must be the ones the panel looks up, while the
// areas matter mainly for the sliders, whose widths the drag test calculates with.
std::string panelScript() {
    std::string s = "<LEGACY iid=IGZWinGen id=0x00007000 area=(0,0,450,380) winflag_visible=yes>\n<CHILDREN>\n";
    const std::array<std::uint32_t, 4> sliders = {0xB31, 0xB01, 0xB41, 0xB21};
    for (std::size_t i = 0; i < 4; ++i) {
        // Each level slider is 210 wide (20 to 230) and 12 high, one every 30 pixels.
        s += fmt::format("<LEGACY iid=IGZWinGen id=0x{:08x} area=(20,{},230,{}) winflag_visible=yes>\n", sliders[i],
                         20 + 30 * i, 32 + 30 * i);
        s += fmt::format("<LEGACY iid=IGZWinBtn id=0x{:08x} area=(240,{},260,{}) winflag_visible=yes>\n", 0x10 + i,
                         20 + 30 * i, 32 + 30 * i);
    }
    // The quality slider is only 90 wide and becomes index 4 of the panel's sliders.
    s += "<LEGACY iid=IGZWinGen id=0x00000B11 area=(20,150,110,162) winflag_visible=yes>\n";
    // These buttons all lie on the same spot. That does no harm, as the tests press them by window
    // number through clicked and never by position.
    for (const std::uint32_t id : {0xA01u, 0xA03u, 0xA04u, 0xD06u, 0xD02u, 0xD03u, 0xD04u, 0xD05u, 0x200u, 0xCCu,
                                   0x2AAu, 0x2BBu, 0xD07u, 0x100u, 0xDDu, 0xD08u, 0x299u, 0x201u})
        s += fmt::format("<LEGACY iid=IGZWinBtn id=0x{:08x} area=(300,0,320,20) winflag_visible=yes>\n", id);
    s += "<LEGACY iid=IGZWinGen id=0x00000400 area=(0,170,120,380) winflag_visible=yes>\n"
         "<LEGACY iid=IGZWinGen id=0x00000297 area=(130,170,430,370) winflag_visible=yes>\n"
         "<LEGACY iid=IGZWinText id=0x0CC3BA9B area=(10,340,100,360) winflag_visible=yes>\n"
         "</CHILDREN>\n";
    return s;
}

// The panel keeps to the host it is given, so the host is declared first and exists when the panel
// is constructed.
struct AudioPanel : PanelScreen {
    app::OptionsHost host;
    app::AudioOptionsPanel panel{host};
    int area = -1;

    // Call this first in a test: it makes the install and the screen, and only then can the host
    // be given its screen and window.
    void build(bool withScript = true) {
        Resources r;
        r.script(0x49060001, optionsAreaScript());
        if (withScript) r.script(0x49060F01, panelScript());
        r.picture(0xE9F50515, 36, 48);
        r.picture(0xE9F50510, 36, 48);
        make(r);
        area = screen->loadScript(kScripts, 0x49060001, 0, 100, -1);
        host.screen = screen.get();
        host.window = area;
    }
    // Loading comes before opening so that the windows start from the files' values. With no files
    // the music thumb then stands at 100 %, not at the 0.4 a panel has before loading.
    void openShown() {
        panel.load(install->install, save.path());
        panel.open();
        panel.setShown(true);
    }
    std::pair<int, int> sliderLeftTop(int i) const { return screen->screenPosition(panel.sliders[i]); }
};

TEST_F(AudioPanel, LevelsMutesAndQualityComeFromTheFilesWithTheirRules) {
    build();
    struct Case {
        std::vector<std::pair<std::string, std::string>> user, global;
        float music;
        bool fxMuted;
        float quality;
        int speaker;
    };
    // Volumes are percentages held to 0 to 100, so 250 gives 1.0 and -5 gives 0. A user value
    // hides the global one even when it is no number: "abc" gives 0 despite the global 60. "yes"
    // does not turn the effects on. Quality 7 ends at the top step, and a speaker mode in the
    // global file has no effect.
    const std::vector<Case> cases = {
        {{}, {}, 1.0f, false, 0.5f, 0},
        {{{"MusicVolume", "250"}}, {}, 1.0f, false, 0.5f, 0},
        {{{"MusicVolume", "-5"}}, {}, 0.0f, false, 0.5f, 0},
        {{{"MusicVolume", "abc"}}, {{"MusicVolume", "60"}}, 0.0f, false, 0.5f, 0},
        {{{"MusicVolume", "000000000000000000000000000025"}}, {}, 0.25f, false, 0.5f, 0},
        {{{"SoundMasterGroupFXEnabled", "yes"}}, {{"SoundMasterGroupFXEnabled", "false"}}, 1.0f, true, 0.5f, 0},
        {{{"SoundMasterGroupFXEnabled", "TRUE"}}, {}, 1.0f, false, 0.5f, 0},
        {{}, {{"AudioPerformance", "0"}}, 1.0f, false, 0.0f, 0},
        {{{"optionSoundQuality", "7"}}, {}, 1.0f, false, 1.0f, 0},
        {{{"SoundOutputMode", "5.1"}}, {}, 1.0f, false, 0.5f, 2},
        {{}, {{"SoundOutputMode", "4.0"}}, 1.0f, false, 0.5f, 0},
    };
    for (const Case& c : cases) {
        writeFile(configFile("userProps.xml"), propsDocument(c.user));
        writeInstallFile("Res/Config/globalProps.xml", propsDocument(c.global));
        // A new panel for each case keeps values from the case before out. It has no host, as
        // loading needs no screen.
        app::AudioOptionsPanel p;
        p.load(install->install, save.path());
        // Index 2 is the music and index 1 the effects, in the levels and the mutes alike.
        EXPECT_FLOAT_EQ(p.levels.levels[2], c.music);
        EXPECT_EQ(p.levels.muted[1], c.fxMuted);
        EXPECT_FLOAT_EQ(p.levels.quality, c.quality);
        EXPECT_EQ(p.speaker, c.speaker);
    }
    app::AudioOptionsPanel fresh;
    EXPECT_FLOAT_EQ(fresh.levels.levels[2], 0.4f) << "the default before loading";
}

TEST_F(AudioPanel, DraggingTheMusicThumbSavesItsLevelAtTheRelease) {
    build();
    openShown();
    ASSERT_GE(panel.panel, 0);
    EXPECT_TRUE(screen->isVisible(panel.panel));
    EXPECT_EQ(panel.thumbWidths[2], 18);
    EXPECT_EQ(panel.thumbWidths[4], 30);
    const auto [left, top] = sliderLeftTop(2);
    // The slider's 210 less the thumb's 18 leaves 192 pixels of travel, and the full level puts
    // the thumb at their end.
    EXPECT_EQ(screen->x(panel.thumbs[2][0]), 192) << "at 100 %";
    // Half the thumb's width is taken off the pointer's place: (57 - 9) / 192 = 0.25.
    ASSERT_TRUE(panel.mouseDown(left + 57, top + 5)) << "a press on the track";
    EXPECT_FLOAT_EQ(panel.levels.levels[2], 0.25f) << "the thumb jumps to centre on the pointer";
    // The change is announced while the button is still down, so the sound can follow the drag
    // although the file is not yet written.
    EXPECT_TRUE(panel.takeChanged());
    EXPECT_FALSE(std::filesystem::exists(configFile("userProps.xml"))) << "saved only at the release";
    // A pointer far past the end is held to the full level, and the drag goes on when it comes
    // back.
    panel.mouseMoved(left + 2000, top + 5);
    EXPECT_FLOAT_EQ(panel.levels.levels[2], 1.0f);
    panel.mouseMoved(left + 57, top + 5);
    panel.mouseUp(left + 57, top + 5);
    EXPECT_EQ(panel.dragged, -1);
    // The level is saved as a whole percentage, 0.25 as 25, under the key it is loaded from.
    EXPECT_EQ(ts2::content::loadUserProps(save.path()).at("MusicVolume"), "25");
    EXPECT_NE(fileText(configFile("userProps.xml")).find("<AnyUint32 key=\"MusicVolume\""), std::string::npos);
    EXPECT_EQ(screen->x(panel.thumbs[2][0]), 48);
    // The thumb now covers 48 to 66, and the pointer was let go at 57.
    EXPECT_EQ(panel.hovered, 2) << "released on its thumb";

    const auto [ql, qt] = sliderLeftTop(4);
    // Quality has three steps, saved as 1 to 3. With a thumb of 30 on 90 pixels the travel is 60:
    // a press at 20 gives 5/60 and goes to 0, 50 gives 35/60 and goes to 0.5, and 85 passes the
    // end and goes to 1.
    for (const auto& [x, level, saved] :
         {std::tuple{ql + 20, 0.0f, "1"}, std::tuple{ql + 50, 0.5f, "2"}, std::tuple{ql + 85, 1.0f, "3"}}) {
        ASSERT_TRUE(panel.mouseDown(x, qt + 3));
        panel.mouseUp(x, qt + 3);
        EXPECT_FLOAT_EQ(panel.levels.quality, level);
        EXPECT_EQ(ts2::content::loadUserProps(save.path()).at("optionSoundQuality"), saved);
    }
}

TEST_F(AudioPanel, MutesAndSpeakersAreSavedAtOnce) {
    build();
    openShown();
    EXPECT_TRUE(panel.clicked(panel.muteButtons[2]));
    EXPECT_TRUE(panel.levels.muted[2]);
    EXPECT_TRUE(screen->isChecked(panel.muteButtons[2]));
    EXPECT_TRUE(panel.takeChanged());
    EXPECT_NE(fileText(configFile("userProps.xml")).find("<AnyBoolean key=\"SoundMasterGroupMusicEnabled\""),
              std::string::npos);
    // The file stores whether the group is enabled, the reverse of the panel's mute, so muting
    // writes false.
    EXPECT_EQ(ts2::content::loadUserProps(save.path()).at("SoundMasterGroupMusicEnabled"), "false");
    EXPECT_TRUE(panel.clicked(panel.speakerButtons[2]));
    EXPECT_EQ(ts2::content::loadUserProps(save.path()).at("SoundOutputMode"), "5.1");
    EXPECT_TRUE(panel.takeChanged());
    EXPECT_EQ(screen->tipText(panel.speakerButtons[1]), "Orvane plays in stereo for now. The choice is saved.");
    EXPECT_TRUE(panel.clicked(panel.categoryButtons[1]));
    EXPECT_FALSE(panel.takeChanged()) << "categories change no option";
    EXPECT_EQ(panel.stationNames, (std::vector<std::string>{"buy"}));
    EXPECT_EQ(screen->x(panel.movedByCategory), 170);
    EXPECT_FALSE(screen->isVisible(screen->findChild(panel.panel, 0x200)));

    // Another panel takes over the choices directly from this one, with neither a host nor a load.
    app::AudioOptionsPanel other;
    other.syncFrom(panel);
    EXPECT_TRUE(other.levels.muted[2]);
    EXPECT_EQ(other.speaker, 2);
    // This is the panel's tab. Clicking it while the panel is shown hides the panel, and the host
    // then has no open panel.
    EXPECT_TRUE(panel.clicked(child(area, 0xA242)));
    EXPECT_EQ(host.openPanel, -1);
    EXPECT_FALSE(panel.clicked(panel.muteButtons[0])) << "a hidden panel takes only its tab";
}

TEST_F(AudioPanel, TheStationRowsShowTenAroundTheSelectedOne) {
    build();
    openShown();
    for (int i = 0; i < 25; ++i) panel.stationNames.push_back(fmt::format("station{}", i));
    panel.selectedStation = 19;
    // The selected row goes to the last of ten places: 19 - 9 = 10. The upper limit is 25 - 10 =
    // 15, past which the list would end in empty places.
    panel.firstStation = std::clamp(panel.selectedStation - 9, 0, 15);
    panel.buildStationRows();
    ASSERT_EQ(panel.stationRows.size(), 25u);
    EXPECT_EQ(panel.firstStation, 10);
    // All 25 rows exist as windows, and those outside 10 to 19 are only hidden.
    EXPECT_FALSE(screen->isVisible(panel.stationRows[9]));
    EXPECT_TRUE(screen->isVisible(panel.stationRows[19]));
    // Row 19 is in place 9 of the visible ten, with 20 pixels a row and 11 above the first.
    EXPECT_EQ(screen->y(panel.stationRows[19]), 20 * 9 + 11);
    EXPECT_TRUE(screen->isChecked(panel.stationRows[19]));
    EXPECT_EQ(screen->caption(panel.stationRows[0]), "Station0") << "the name with a capital without a title";
    EXPECT_TRUE(panel.clicked(panel.stationDown));
    EXPECT_EQ(panel.firstStation, 11);
    // Ten more steps from 11 would reach 21, but the list stops at 15 with its last row in view.
    for (int i = 0; i < 10; ++i) panel.clicked(panel.stationDown);
    EXPECT_EQ(panel.firstStation, 15);
}

TEST_F(AudioPanel, AMissingScriptLeavesEveryInputToOthers) {
    build(false);
    openShown();
    EXPECT_EQ(panel.panel, -1);
    EXPECT_NE(recentLog().find("audio options: the panel's script is missing, so Audio Options opens nothing"),
              std::string::npos);
    // False tells the caller that the input was not used, so it can go on to other windows.
    EXPECT_FALSE(panel.clicked(area));
    EXPECT_FALSE(panel.mouseDown(30, 30));
    EXPECT_FALSE(panel.mouseWheel(30, 30, 1));
}

} // namespace

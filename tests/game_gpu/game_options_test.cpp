// The options panels in the game: the graphics panel of the neighborhood changed by clicks through
// the game's input, applied, kept and saved; the game options' clock; the lot's audio panel's Music
// slider dragged; the files hold exactly the changes, and a new game takes them again.

#include "game_fixture.hpp"

#include "app/lot/feedback_rules.hpp"
#include "app/lot/lot_life.hpp"
#include "content/user_props.hpp"
#include "render/renderer_state.hpp"

#include <fstream>
#include <iterator>
#include <map>

namespace {

using namespace game_test;

// Sends one mouse event to the game at the given point. The held-buttons mask is 1 on the press
// alone, so a move sent between press and release still carries 0.
void pointer(app::Game& game, EventKind kind, float x, float y) {
    Event e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = kind == EventKind::MouseMove ? 3 : 0;
    e.buttons = kind == EventKind::ButtonDown ? 1 : 0;
    game.handleEvent(e);
}

// The screen keeps window positions and sizes in unscaled units, while events carry scaled ones.
// At scale 2 a window at x 100 with width 50 has its middle at (100 + 25) * 2 = 250.
std::pair<float, float> middleOf(const app::Game& game, int window) {
    const auto [x, y] = game.screen.screenPosition(window);
    return {(static_cast<float>(x) + static_cast<float>(game.screen.width(window)) / 2) * game.uiScale,
            (static_cast<float>(y) + static_cast<float>(game.screen.height(window)) / 2) * game.uiScale};
}

// The middle is worked out anew for each click, so clicks still land after a test changes the UI
// scale. A negative window fails the test and sends nothing, but the assertion leaves only this
// helper and the caller runs on.
void click(app::Game& game, int window) {
    ASSERT_GE(window, 0);
    const auto [x, y] = middleOf(game, window);
    pointer(game, EventKind::MouseMove, x, y);
    pointer(game, EventKind::ButtonDown, x, y);
    pointer(game, EventKind::ButtonUp, x, y);
}

// Binary mode keeps line ends as they are, so two results can be compared byte by byte. A file
// that can't be opened gives an empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(GameTest, TheOptionsPanelsSaveTheirChoicesAndANewGameTakesThemAgain) {
    const fs::path userFile = save / "Config" / "userProps.xml";
    // Read before the game starts, as the base for the byte comparison further down.
    const std::string before = fileText(userFile);
    // The Shadows levels take clicks on a lot only.
    options.bin = "graphicsoptions";
    openFirstNeighborhood();
    EXPECT_EQ(game->neighborhoodUi.optionsHost.openPanel, game->neighborhoodUi.graphicsOptions.panel);
    EXPECT_FALSE(game->neighborhoodUi.gameOptions.panel < 0);
    // The lot has its own copies of the panels, apart from the neighborhood's. The changes are
    // made in the lot's copies and the neighborhood's are checked to follow.
    enter(1);
    auto& graphics = game->lotUi.graphicsOptions;
    auto& host = game->lotUi.optionsHost;
    ASSERT_GE(graphics.panel, 0) << "the sample install has the panel's script";
    ASSERT_EQ(host.openPanel, graphics.panel);
    EXPECT_TRUE(game->screen.isShown(graphics.panel));
    // The id is looked up below its group's window, not straight from the panel, so the same id in
    // another group can't be taken for it.
    const auto in = [&](std::uint32_t group, std::uint32_t id) {
        return game->screen.findChild(game->screen.findChild(graphics.panel, group), id);
    };
    click(*game, in(144, 145));
    click(*game, graphics.frameRateList.rows.at(1)); // Half
    click(*game, game->screen.findChild(graphics.addedRows.at(215), 220));
    click(*game, game->screen.findChild(graphics.panel, 0x2D1A5296));
    ASSERT_TRUE(graphics.confirmBox.isOpen());
    // The frame runs with the confirm box still open, so the checks below see the choices in force
    // before they are kept.
    game->frame();
    auto* state = dynamic_cast<ts2::render::RendererState*>(renderer.get());
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(state->shadowSettings.simShadows) << "applied at once";
    EXPECT_FALSE(state->shadowSettings.objectShadows);
    EXPECT_EQ(game->uiScalePercent, 200);
    EXPECT_EQ(game->neighborhoodUi.graphicsOptions.displayChoices.frameLimit, -2) << "the other copy follows";
    // Stays -1 if the box has no keep button, which makes the click below fail the test.
    int keep = -1;
    for (const int w : game->screen.children(graphics.confirmBox.window))
        if (game->screen.id(w) == app::GraphicsOptionsPanel::kKeepButton) keep = w;
    click(*game, keep);
    EXPECT_FALSE(graphics.confirmBox.isOpen());

    click(*game, host.tabButton(app::kGameOptionsTab));
    auto& gameOptions = game->lotUi.gameOptions;
    ASSERT_EQ(host.openPanel, gameOptions.panel);
    click(*game, game->screen.findChild(game->screen.findChild(gameOptions.panel, 161), 2));
    EXPECT_TRUE(game->neighborhoodUi.gameOptions.boolOption("force12HrTime", false)) << "the other copy follows";

    click(*game, host.tabButton(app::kAudioOptionsTab));
    auto& audioPanel = game->lotUi.audioOptions;
    ASSERT_TRUE(audioPanel.isOpenInHost());
    const int music = audioPanel.sliders[2];
    // A quarter of the thumb's travel, which is the slider's width less the thumb's. With a width
    // of 118 and a thumb of 18 the point is left + 9 + 25, before scaling, and the level comes out
    // as 0.25.
    const auto [left, top] = game->screen.screenPosition(music);
    const float x =
        static_cast<float>(left + 9 + (game->screen.width(music) - audioPanel.thumbWidths[2]) / 4) * game->uiScale;
    const float y = static_cast<float>(top + 5) * game->uiScale;
    pointer(*game, EventKind::MouseMove, x, y);
    pointer(*game, EventKind::ButtonDown, x, y);
    // The move repeats the point of the press, so the level has to come from where the pointer is,
    // not from how far it went.
    pointer(*game, EventKind::MouseMove, x, y);
    pointer(*game, EventKind::ButtonUp, x, y);
    EXPECT_FLOAT_EQ(audioPanel.levels.levels[2], 0.25f);
    EXPECT_FLOAT_EQ(game->neighborhoodUi.audioOptions.levels.levels[2], 0.25f);

    // Read back from the folder, so these checks cover what was written and not what the game
    // holds in memory.
    const auto user = ts2::content::loadUserProps(save);
    EXPECT_EQ(user.at("optionShadows"), "1");
    EXPECT_EQ(user.at("force12HrTime"), "true");
    EXPECT_EQ(user.at("MusicVolume"), "25");
    EXPECT_EQ(user.count("activeDeviceDisplayMode"), 0u) << "the size was not picked";
    std::string expected = before;
    // The search starts at the property's name, so an earlier value of 3 is passed over. If either
    // text is missing the position is npos and replace throws, which fails the test.
    const auto shadows = expected.find(">3</AnyUint32>", expected.find("optionShadows"));
    expected.replace(shadows, 3, ">1<");
    const std::string after = fileText(userFile);
    // Compared only up to where the closing tag stood, because properties new to the file may
    // follow from there. The replacement has the same length, so the offset fits both texts.
    const auto close = expected.find("</cGZPropertySetString>");
    EXPECT_EQ(after.substr(0, close), expected.substr(0, close)) << "every other byte stays";
    EXPECT_EQ(ts2::content::loadOrvProps(save), (ts2::content::OptionValues{{"ambientOcclusion", "0"},
                                                                            {"ambientOcclusionHalfSize", "false"},
                                                                            {"frameLimit", "-2"},
                                                                            {"fullscreen", "false"},
                                                                            {"realisticSky", "false"},
                                                                            {"realisticWater", "false"},
                                                                            {"smoothEdges", "1"},
                                                                            {"terrainDetail", "0"},
                                                                            {"uiScale", "200"}}));

    // A new game over the same folder takes the choices again, and its graphics panel opens with
    // the Half row checked.
    game.reset();
    // The renderer is the fixture's and outlives the first game, so the state pointer taken above
    // is still valid here.
    game = std::make_unique<app::Game>(*ui, *fonts, *renderer, install, options);
    game->startRun();
    EXPECT_EQ(game->lotUi.graphicsOptions.currentLevel(*app::qualityGroupNamed("Shadows")), 1);
    EXPECT_EQ(game->lotUi.graphicsOptions.displayChoices.frameLimit, -2);
    EXPECT_FALSE(state->shadowSettings.simShadows);
    EXPECT_FLOAT_EQ(game->lotUi.audioOptions.levels.levels[2], 0.25f);
    // A map stands in for the sound groups, and the second callback's values are ignored.
    std::map<std::int32_t, float> volumes; // as the game hands the levels to its sound groups
    app::applyAudioLevels(
        game->lotUi.audioOptions.levels, [&](std::int32_t group, float level) { volumes[group] = level; },
        [](std::int32_t, bool) {});
    // With no groups the loop below would pass without checking anything.
    ASSERT_FALSE(app::audioOptionGroups()[2].level.empty());
    // A group that was handed no level reads as 0 from the map and so fails.
    for (const auto group : app::audioOptionGroups()[2].level) EXPECT_FLOAT_EQ(volumes[group], 0.25f) << group;
    EXPECT_TRUE(game->gameOptions.boolOption("force12HrTime", false));
    EXPECT_EQ(app::readGraphicsOptions(save).uiScale, 200);
    // The options still name the graphics panel, so it opens with the neighborhood again.
    openFirstNeighborhood();
    const auto& rates = game->neighborhoodUi.graphicsOptions.frameRateList;
    ASSERT_EQ(game->neighborhoodUi.optionsHost.openPanel, game->neighborhoodUi.graphicsOptions.panel);
    ASSERT_GE(rates.selected, 0);
    ASSERT_LT(static_cast<std::size_t>(rates.selected), rates.rows.size());
    const int half = rates.rows[static_cast<std::size_t>(rates.selected)];
    EXPECT_EQ(game->screen.caption(half), "Half");
    EXPECT_TRUE(game->screen.isChecked(half));
    EXPECT_FALSE(game->screen.isChecked(rates.rows.front())) << "the Screen row";
}

} // namespace

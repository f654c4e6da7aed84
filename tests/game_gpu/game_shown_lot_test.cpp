// The shown lot and its life as the game brings them up, and the scripted runs that end in a
// picture, on the game object under Xvfb.

#include "game_fixture.hpp"

#include <algorithm>

namespace {

using namespace game_test;

TEST_F(GameTest, AShownLotStartsWallsUpWithRoofsKeepsTheCeilingsChoiceAndPausesAfterTenTicks) {
    openFirstNeighborhood();
    game->storeys.ceilings = true;
    game->enterLot(1);
    ASSERT_TRUE(until([&] { return game->onLot; }));
    EXPECT_FALSE(game->lotLife) << "lot life starts in a frame of its own";
    EXPECT_FALSE(game->neighborhoodShown);
    EXPECT_TRUE(game->storeys.ceilings) << "carried over from the earlier lot";
    EXPECT_EQ(game->storeys.walls(), 3);
    EXPECT_TRUE(game->orbit.goal);
    EXPECT_TRUE(game->lotDaylight);
    EXPECT_EQ(game->lotUi.mode, 0);
    EXPECT_EQ(game->picker.bounds.size(), game->scene.instances.size());
    for (const auto& [name, index] : game->lotImages) EXPECT_LT(index, game->scene.textures.size()) << name;
    ASSERT_TRUE(until([&] { return game->lotLife != nullptr; }));
    const auto& simulation = game->lotLife->simulation();
    EXPECT_TRUE(game->lotLife->paused());
    EXPECT_EQ(simulation.tickCount, 10u);
    EXPECT_TRUE(simulation.world.showsMessageBoxes && simulation.world.showsObjectChoices &&
                simulation.world.showsGuidChoices && simulation.world.showsAppearanceDialogs &&
                simulation.world.showsNeighborDialogs);
    EXPECT_FALSE(game->lotChanged);
    const std::string log = recentLog();
    // The recent lines may still hold earlier lots' lines: this lot's are the last ones.
    const auto shown = log.rfind("lot 1 shown after "), ready = log.rfind("step: the lot's simulation is ready after ");
    ASSERT_NE(shown, std::string::npos);
    ASSERT_NE(ready, std::string::npos);
    EXPECT_LT(shown, ready);
    // Paused, the lot stays unchanged frame after frame; the interface shows the storey view.
    for (int i = 0; i < 3; ++i) game->frame();
    EXPECT_FALSE(game->lotChanged);
    EXPECT_EQ(game->lotUi.wallView, 3);
    EXPECT_EQ(game->lotUi.canGoUp, game->storeys.storey < game->storeys.highest);
    EXPECT_EQ(game->lotUi.canGoDown, game->storeys.storey > game->storeys.lowest);
    EXPECT_TRUE(game->lotUi.ceilingsShown);
}

TEST_F(GameTest, ASpeedRunsTheLotWithoutUnpausedAndARunningLotCountsAsChanged) {
    options.speed = 3;
    openFirstNeighborhood();
    enter(1);
    EXPECT_FALSE(game->lotLife->paused());
    EXPECT_EQ(game->lotLife->speed(), 3);
    game->frame();
    EXPECT_TRUE(game->lotChanged);
}

TEST_F(GameTest, AScriptedPictureTakesItsViewIgnoresChoicesOutOfRangeAndMovesTheMouseAtItsTime) {
    openFirstNeighborhood();
    enter(1);
    options.shot = save / "lot.png";
    options.view = std::array<float, 3>{1.0f, 0.6f, 40.0f};
    options.choose = std::pair<int, int>{32767, 99};
    options.groundClick = std::array<int, 3>{400, 300, 99};
    options.run = 0.001;
    options.mouseEvents = {{0, 1, 123, 145}, {0, 7, 1, 1}};
    ASSERT_TRUE(until([&] { return game->runScriptedShot(); }));
    EXPECT_FLOAT_EQ(game->orbit.yaw, 1.0f);
    EXPECT_FLOAT_EQ(game->orbit.yawTarget, 1.0f);
    EXPECT_FLOAT_EQ(game->orbit.pitch, 0.6f);
    EXPECT_FLOAT_EQ(game->orbit.distance, 40.0f);
    EXPECT_FLOAT_EQ(game->pointerX, 123.0f) << "the move reached the game's input handling";
    EXPECT_FLOAT_EQ(game->pointerY, 145.0f);
    EXPECT_EQ(game->nextMouseEvent, 2u) << "an unknown kind is passed over";
    EXPECT_TRUE(game->scriptMarks.choice && game->scriptMarks.groundClick);
    EXPECT_TRUE(fs::exists(options.shot));
    EXPECT_NE(recentLog().find("wrote " + options.shot.string()), std::string::npos);
}

TEST_F(GameTest, AScriptedPictureInTheNeighborhoodClicksItsWindowsFirst) {
    openFirstNeighborhood();
    options.shot = save / "hood.png";
    options.uiEvents = {{5, 5, 0}};
    EXPECT_TRUE(game->runScriptedShot());
    EXPECT_TRUE(game->scriptMarks.neighborhoodClicks);
    EXPECT_TRUE(fs::exists(options.shot));
}

TEST_F(GameTest, LiveHoverFindsTheObjectUnderTheMouseAndBuyModeForgetsIt) {
    openFirstNeighborhood();
    enter(1);
    game->storeys.setWalls(0); // walls down on the ground storey: the room's objects lie open
    game->storeys.storey = game->storeys.lowest;
    game->frame();
    const auto& instances = game->scene.instances;
    const auto chair = std::find_if(instances.begin(), instances.end(),
                                    [](const ts2::scene::Instance& i) { return i.objectId != 0 && i.kind == 1; });
    ASSERT_NE(chair, instances.end());
    const auto& box = game->picker.bounds.at(static_cast<std::size_t>(chair - instances.begin()));
    ASSERT_TRUE(box.valid);
    const auto at = game->orbit.view().project(game->windowWidth, game->windowHeight,
                                               {(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2,
                                                box.max[2] - 0.05f});
    Event move;
    move.kind = EventKind::MouseMove;
    move.x = at[0];
    move.y = at[1];
    game->handleEvent(move);
    game->frame();
    EXPECT_FALSE(game->mouseMoved) << "the hover ran";
    const auto id = static_cast<std::int16_t>(chair->objectId);
    const bool offers = game->lotLife->hasOfferedActions(id, 0);
    EXPECT_EQ(game->actionableObject, offers ? id : 0);
    EXPECT_EQ(game->cursors->currentId, offers ? 45 : 46);
    EXPECT_NE(game->hoverPoint, (std::array<float, 3>{}));
    game->lotUi.mode = 1;
    game->frame();
    EXPECT_EQ(game->actionableObject, 0);
}

TEST_F(GameTest, TheBinOptionActsOnTheShownNeighborhood) {
    struct Case {
        const char* bin;
        int binMode;
        const char* call;
        bool box;
    };
    for (const Case& c : {Case{"lots", 2, "setBinMode 2", false}, Case{"graphicsoptions", 0, "openOptions graphics", false},
                          Case{"quit", 0, nullptr, true}}) {
        game.reset();
        options.bin = c.bin;
        game = std::make_unique<app::Game>(*ui, *fonts, *renderer, install, options);
        game->startRun();
        openFirstNeighborhood();
        EXPECT_EQ(game->neighborhoodUi.binMode, c.binMode) << c.bin;
        if (c.call) EXPECT_NE(std::find(game->neighborhoodUi.calls.begin(), game->neighborhoodUi.calls.end(), c.call),
                              game->neighborhoodUi.calls.end()) << c.bin;
        EXPECT_EQ(game->messageBox.isOpen(), c.box) << c.bin;
    }
    EXPECT_NE(recentLog().find("built in "), std::string::npos);
}

} // namespace

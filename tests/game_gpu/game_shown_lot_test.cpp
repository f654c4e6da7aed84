// The shown lot and its life as the game brings them up, and the scripted runs that end in a
// picture, on the game object under Xvfb.

#include "app/lot/lot_life.hpp"
#include "content/terrain_grids.hpp"
#include "game_fixture.hpp"

#include <algorithm>
#include <cstring>

namespace {

using namespace game_test;

// Brings up lots and the neighborhood on the game object and checks what they show, how they react
// to the mouse and how scripted pictures run. A lot appears before its life exists, so tests that
// use the simulation first wait for it. Mouse events only note the pointer, and the next frame
// works out the hover, so a frame follows each move. Tests about what the game does at its start
// destroy it and make a new one, as the options and the save folder have to be in place by then.
TEST_F(GameTest, AShownLotStartsWallsUpWithRoofsKeepsTheCeilingsChoiceAndPausesAfterTenTicks) {
    openFirstNeighborhood();
    // Chosen before the lot is entered, so that the check below can tell a kept choice from one
    // that was reset.
    game->storeys.ceilings = true;
    // Waits only until the lot is shown, so that the state before its life starts can be checked.
    game->enterLot(1);
    ASSERT_TRUE(until([&] { return game->onLot; }));
    EXPECT_FALSE(game->shownLot->lotLife) << "lot life starts in a frame of its own";
    EXPECT_FALSE(game->neighborhoodShown);
    EXPECT_TRUE(game->storeys.ceilings) << "carried over from the earlier lot";
    EXPECT_EQ(game->storeys.walls(), 3);
    EXPECT_TRUE(game->orbit.goal);
    EXPECT_TRUE(game->shownLot->lotDaylight);
    EXPECT_EQ(game->lotUi.mode, 0);
    // The picker has one box for each instance, in the same order, so an index into one list also
    // serves the other. The hover test below relies on this.
    EXPECT_EQ(game->shownLot->picker.bounds.size(), game->scene.instances.size());
    for (const auto& [name, index] : game->shownLot->lotImages) EXPECT_LT(index, game->scene.textures.size()) << name;
    ASSERT_TRUE(until([&] { return game->shownLot->lotLife != nullptr; }));
    const auto& simulation = game->shownLot->lotLife->simulation();
    EXPECT_TRUE(game->shownLot->lotLife->paused());
    // The lot isn't paused from the very start: ten ticks run first, and the count stays there.
    EXPECT_EQ(simulation.tickCount, 10u);
    EXPECT_TRUE(simulation.world.showsMessageBoxes && simulation.world.showsObjectChoices &&
                simulation.world.showsGuidChoices && simulation.world.showsAppearanceDialogs &&
                simulation.world.showsNeighborDialogs);
    EXPECT_FALSE(game->shownLot->lotChanged);
    const std::string log = recentLog();
    // The recent lines may still hold earlier lots' lines: this lot's are the last ones.
    const auto shown = log.rfind("lot 1 shown after "), ready = log.rfind("step: the lot's simulation is ready after ");
    ASSERT_NE(shown, std::string::npos);
    ASSERT_NE(ready, std::string::npos);
    EXPECT_LT(shown, ready);
    // Paused, the lot stays unchanged frame after frame; the interface shows the storey view.
    for (int i = 0; i < 3; ++i) game->frame();
    EXPECT_FALSE(game->shownLot->lotChanged);
    EXPECT_EQ(game->lotUi.wallViewShown, 3);
    // The buttons follow the storey range: on the highest storey the lot can't go up, and on the
    // lowest it can't go down.
    EXPECT_EQ(game->lotUi.canGoUp, game->storeys.storey < game->storeys.highest);
    EXPECT_EQ(game->lotUi.canGoDown, game->storeys.storey > game->storeys.lowest);
    EXPECT_TRUE(game->lotUi.ceilingsShown);
}

TEST_F(GameTest, ASpeedRunsTheLotWithoutUnpausedAndARunningLotCountsAsChanged) {
    // Set before the lot is entered, as the speed is taken up when its life starts.
    options.speed = 3;
    openFirstNeighborhood();
    enter(1);
    EXPECT_FALSE(game->shownLot->lotLife->paused());
    EXPECT_EQ(game->shownLot->lotLife->speed(), 3);
    // One frame is enough to mark a running lot as changed, while the paused lot in the test
    // before stays unchanged over three.
    game->frame();
    EXPECT_TRUE(game->shownLot->lotChanged);
}

TEST_F(GameTest, AScriptedPictureTakesItsViewIgnoresChoicesOutOfRangeAndMovesTheMouseAtItsTime) {
    openFirstNeighborhood();
    enter(1);
    options.shot = save / "lot.png";
    // Yaw, pitch and distance, in the order of the checks below. The yaw's target must get the
    // same value, or the camera would go on turning away from the view asked for.
    options.view = std::array<float, 3>{1.0f, 0.6f, 40.0f};
    // Neither this choice nor the ground click's entry 99 can be met. Both must still be marked as
    // done, so that the script goes on to its picture.
    options.choose = std::pair<int, int>{32767, 99};
    options.groundClick = std::array<int, 3>{400, 300, 99};
    options.run = 0.001;
    // Each event is a time, a kind and a position. The first moves the mouse to (123, 145), and
    // the second has an unknown kind and must leave the pointer there.
    options.mouseEvents = {{0, 1, 123, 145}, {0, 7, 1, 1}};
    // Called again until it returns true, because the script spreads its steps over several calls.
    ASSERT_TRUE(until([&] { return game->runScriptedShot(); }));
    EXPECT_FLOAT_EQ(game->orbit.yaw, 1.0f);
    EXPECT_FLOAT_EQ(game->orbit.yawTarget, 1.0f);
    EXPECT_FLOAT_EQ(game->orbit.pitch, 0.6f);
    EXPECT_FLOAT_EQ(game->orbit.distance, 40.0f);
    EXPECT_FLOAT_EQ(game->pointerX, 123.0f) << "the move reached the game's input handling";
    EXPECT_FLOAT_EQ(game->pointerY, 145.0f);
    // Both events count as handled. An unknown kind that didn't advance the index would hold up
    // the events after it.
    EXPECT_EQ(game->nextMouseEvent, 2u) << "an unknown kind is passed over";
    EXPECT_TRUE(game->scriptMarks.choice && game->scriptMarks.groundClick);
    EXPECT_TRUE(fs::exists(options.shot));
    EXPECT_NE(recentLog().find("wrote " + options.shot.string()), std::string::npos);
}

TEST_F(GameTest, AScriptedPictureThatNeedsTheSimulationEndsWithAnErrorWithoutOne) {
    openFirstNeighborhood();
    enter(1);
    game->shownLot->lotLife.reset(); // as when the loaded lot gave no simulation
    options.shot = save / "never.png";
    // A choice is what makes this run need the simulation.
    options.choose = std::pair<int, int>{1, 0};
    // Caught by hand so that the message can be compared. Getting past the call without an error
    // is a failure of its own.
    try {
        game->runScriptedShot();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the scripted run needs the lot's simulation, which could not be made");
    }
    EXPECT_FALSE(fs::exists(options.shot));
}

TEST_F(GameTest, AScriptedPictureInTheNeighborhoodClicksItsWindowsFirst) {
    openFirstNeighborhood();
    options.shot = save / "hood.png";
    // A single click at (5, 5), and the first call already finishes the picture here.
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
    // Takes the first instance that belongs to an object and is drawn as one, whichever object the
    // sample lists first.
    const auto chair = std::find_if(instances.begin(), instances.end(), [](const ts2::scene::Instance& i) {
        return i.objectId != 0 && i.kind == ts2::scene::instance_kind::object;
    });
    ASSERT_NE(chair, instances.end());
    const auto& box = game->shownLot->picker.bounds.at(static_cast<std::size_t>(chair - instances.begin()));
    ASSERT_TRUE(box.valid);
    // Aims at the middle of the box, 0.05 below its top: a box from (0, 0, 0) to (1, 1, 0.9) gives
    // (0.5, 0.5, 0.85).
    const auto at =
        game->orbit.view().project(game->windowWidth, game->windowHeight,
                                   {(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2, box.max[2] - 0.05f});
    Event move;
    move.kind = EventKind::MouseMove;
    move.x = at[0];
    move.y = at[1];
    game->handleEvent(move);
    game->frame();
    EXPECT_FALSE(game->mouseMoved) << "the hover ran";
    const auto id = static_cast<std::int16_t>(chair->objectId);
    // Asks the lot's life whether the object offers anything, so both outcomes are covered: with
    // actions the object is remembered and the cursor is 45, without them it is 0 and 46.
    const bool offers = game->shownLot->lotLife->hasOfferedActions(id, 0);
    EXPECT_EQ(game->shownLot->actionableObject, offers ? id : 0);
    EXPECT_EQ(game->cursors->currentId, offers ? 45 : 46);
    EXPECT_NE(game->shownLot->hoverPoint, (std::array<float, 3>{}));
    // The mouse stays where it was, so the object must be dropped because of the mode alone.
    game->lotUi.mode = 1;
    game->frame();
    EXPECT_EQ(game->shownLot->actionableObject, 0);
}

TEST_F(GameTest, TheNeighborhoodShowsTheTipOfTheLotUnderTheMouseAndNotWhileAButtonIsHeld) {
    openFirstNeighborhood();
    // A lot around the point the camera looks at.
    const auto target = game->orbit.view().target;
    game->neighborhood.lotRects = {{7, target[0] - 20, target[1] - 20, target[0] + 20, target[1] + 20, target[2]}};
    game->neighborhoodUi.cards[7].familyName = "Pleasant";
    const auto centre = game->orbit.view().project(game->windowWidth, game->windowHeight, target);
    Event move;
    move.kind = EventKind::MouseMove;
    move.x = centre[0];
    move.y = centre[1];
    game->handleEvent(move);
    game->frame();
    ASSERT_EQ(game->neighborhoodUi.tipLot, 7u);
    EXPECT_EQ(game->cursors->currentId, 45);
    const auto place = app::lotTipPoint(game->orbit.view(), game->windowWidth, game->windowHeight,
                                        game->neighborhood.lotRects[0], game->uiScale);
    ASSERT_TRUE(place);
    const int tip = game->neighborhoodUi.tipWindow;
    ASSERT_TRUE(game->screen.isVisible(tip));
    // The tip's left edge is half its width left of the lot's point. Its bottom edge is 28 above
    // it: a point at y 300 and a height of 60 put the top at 212.
    EXPECT_EQ(game->screen.x(tip), (*place)[0] - game->screen.width(tip) / 2) << "centred over the lot";
    EXPECT_EQ(game->screen.y(tip), (*place)[1] - game->screen.height(tip) - 28);
    const auto rows = game->neighborhoodUi.tipRows;
    game->frame();
    EXPECT_EQ(game->neighborhoodUi.tipRows.size(), rows.size()) << "an unchanged lot's tip is not built again";
    // Only the held button changes, not the pointer, and the next frame must take the tip away and
    // put cursor 1 back.
    game->heldButtons = 1;
    game->frame();
    EXPECT_EQ(game->neighborhoodUi.tipLot, 0u);
    EXPECT_EQ(game->cursors->currentId, 1);
}

TEST_F(GameTest, TheMainMenuOverTheNeighborhoodHidesItsPanelsAndBackdropAndClosesBack) {
    openFirstNeighborhood();
    const int menu = game->showMainMenu();
    EXPECT_TRUE(game->screen.isVisible(menu));
    // The menu notes which windows it hid, and closing it must leave that list empty.
    EXPECT_FALSE(game->neighborhoodUi.hiddenWindows.empty());
    for (const int child : game->screen.children(menu)) {
        const std::uint32_t id = game->screen.id(child);
        if (id == 0x0DA36C7D || id == 0x8DC06B6A) EXPECT_FALSE(game->screen.isVisible(child)) << id;
        if (id == 0x3000) EXPECT_TRUE(game->screen.isVisible(child));
    }
    game->closeMainMenu();
    EXPECT_FALSE(game->screen.isVisible(menu));
    EXPECT_TRUE(game->neighborhoodUi.hiddenWindows.empty());
}

TEST_F(GameTest, ANeighborhoodMovieInAnotherLetterCaseStillGivesItsTileItsFirstFrame) {
    ASSERT_EQ(game->movieFrames.size(), 1u);
    ASSERT_TRUE(game->movieFrames[0].picture) << "the sample's movie decodes";
    // A copy, because the game that holds the picture is destroyed on the next line.
    const auto frame = *game->movieFrames[0].picture;
    game.reset();
    const fs::path folder = save / "Neighborhoods" / "N001";
    // Both the name and the extension change case, so on a file system that tells cases apart an
    // exact lookup would miss the movie.
    fs::rename(folder / "N001_Neighborhood.reia", folder / "n001_NEIGHBORHOOD.Reia");
    game = std::make_unique<app::Game>(*ui, *fonts, *renderer, install, options);
    game->startRun();
    ASSERT_EQ(game->movieFrames.size(), 1u);
    ASSERT_TRUE(game->movieFrames[0].picture);
    EXPECT_EQ(game->movieFrames[0].picture->rgba, frame.rgba);
}

TEST_F(GameTest, ALotWithoutASelectedSimOpensInBuyMode) {
    openFirstNeighborhood();
    // Lot 1 has its household's Sim selected; lot 3 has no household and no Sims.
    for (const auto [number, mode] : {std::pair{1u, 0}, std::pair{3u, 1}}) {
        // The second lot is entered from the neighborhood, so the first is left and a frame runs
        // before that.
        if (game->onLot) {
            game->leaveLot();
            game->frame();
        }
        enter(number);
        EXPECT_EQ(game->lotUi.mode, mode) << number;
        // Ties the mode to its cause: no Sim is selected exactly when the lot opens in buy mode.
        EXPECT_EQ(game->shownLot->lotLife->selectedSim() == 0, mode == 1) << number;
    }
}

TEST_F(GameTest, TheBinOptionActsOnTheShownNeighborhood) {
    struct Case {
        const char* bin;
        int binMode;
        bool graphicsOpen;
        bool box;
    };
    for (const Case& c :
         {Case{"lots", 2, false, false}, Case{"graphicsoptions", 0, true, false}, Case{"quit", 0, false, true}}) {
        // Each case gets a new game, so that a panel or box opened by one bin doesn't show in the
        // next.
        game.reset();
        options.bin = c.bin;
        game = std::make_unique<app::Game>(*ui, *fonts, *renderer, install, options);
        game->startRun();
        openFirstNeighborhood();
        EXPECT_EQ(game->neighborhoodUi.binMode, c.binMode) << c.bin;
        // From here to the end of the pass this name hides the fixture's `ui`, which the new game
        // above was made with.
        const auto& ui = game->neighborhoodUi;
        // The first half matters when no panel is open: two handles of -1 would be equal and would
        // count as the graphics options being open.
        EXPECT_EQ(ui.optionsHost.openPanel >= 0 && ui.optionsHost.openPanel == ui.graphicsOptions.panel, c.graphicsOpen)
            << c.bin;
        EXPECT_EQ(game->messageBox.isOpen(), c.box) << c.bin;
    }
    EXPECT_NE(recentLog().find("built in "), std::string::npos);
}

TEST_F(GameTest, RaisedCornersReshapeTheGroundAndEveryFloorIsDrawnAgainWithFreshSupports) {
    openFirstNeighborhood();
    enter(1);
    app::ShownLot& shown = *game->shownLot;
    ASSERT_TRUE(game->scene.ground);
    const auto groundPositions = [&] { return game_test::groundPositions(game->scene); };
    const std::vector<float> before = groundPositions();
    // A redraw without an edit must give exactly the same positions, so that the difference after
    // the edit can be put down to the raised corner.
    shown.redrawTerrain();
    EXPECT_EQ(groundPositions(), before) << "an unchanged lot keeps its ground";

    ts2::content::Lot& lot = shown.editedLot();
    auto* heights = ts2::content::grids::heightGrid(lot);
    ASSERT_NE(heights, nullptr);
    const auto cell = heights->mutableCell(game->scene.ground->level, 2, 2);
    // The cell holds one float as four raw bytes. The size is checked before memcpy reads and
    // writes them, which also avoids reading bytes through a float pointer.
    ASSERT_EQ(cell.size(), 4u);
    float h = 0;
    std::memcpy(&h, cell.data(), 4);
    h += 1.5f;
    std::memcpy(cell.data(), &h, 4);
    shown.redrawTerrain();
    EXPECT_NE(groundPositions(), before) << "the raised corner moves the ground";

    // Put in place so that there is something to clear. Supports worked out before the floors are
    // drawn again would describe the lot as it was.
    shown.buildTools.floorSupports.draw.emplace(lot, ts2::sim::FloorSupport::PartitionQuery{},
                                                ts2::sim::FloorSupport::ObjectQuery{});
    shown.redrawAllFloors();
    EXPECT_FALSE(shown.buildTools.floorSupports.draw);
    EXPECT_FALSE(shown.buildTools.floorSupports.hand);
}

} // namespace

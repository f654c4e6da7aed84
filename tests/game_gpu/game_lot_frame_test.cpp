// The entered lot's cameras, day and night, TV stations and window fit, on the game object under
// Xvfb.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"
#include "app/lot/object_error.hpp"
#include "app/lot/tv_stations.hpp"
#include "sim/dialog_requests.hpp"

namespace {

using namespace game_test;

// The first zoom row is the far end and the second the near end: with far 60 and near 12 the orbit
// ends up with a maximum distance of 60 and a minimum of 12. The two parameters come back as the
// orbit's zoom scale and height offset.
ts2::content::CameraSettings cameraOf(const std::string& name, float far, float near) {
    ts2::content::CameraSettings s;
    s.name = name;
    s.zoomTable = {{far, 40, 1, 500, 45, 45}, {near, 40, 1, 500, 30, 30}};
    s.params["keyboardzoomscale"] = 5;
    s.params["pivotheightabovefloor"] = 1.5f;
    return s;
}

// Walks from the live camera (kind 0) to build (kind 1), back, and to build again. The same button
// leads both ways, so the order of the presses decides what each one does.
TEST_F(GameTest, BuildCameraSwitchesAndComesBackWithItsZoom) {
    openFirstNeighborhood();
    enter(1);
    if (!game->orbit.settings) GTEST_SKIP() << "the sample install has no lot camera";
    const auto live = game->orbit.settings->name;
    // Cameras are looked up by name through this function, so replacing it fixes the numbers
    // tested below. A name other than "Build" finds nothing, which is what later makes the ceiling
    // camera unavailable.
    game->cameraByName = [](std::string_view name) -> std::optional<ts2::content::CameraSettings> {
        if (name == "Build") return cameraOf("Build", 60, 12);
        return std::nullopt;
    };
    game->lotAction(app::LotUi::BuildCamera);
    ASSERT_EQ(game->shownLot->cameraKind, 1);
    EXPECT_EQ(game->shownLot->wantedCameraKind, 1);
    EXPECT_EQ(game->orbit.settings->name, "Build");
    EXPECT_FLOAT_EQ(game->orbit.maxDistance, 60);
    EXPECT_FLOAT_EQ(game->orbit.minDistance, 12);
    EXPECT_FLOAT_EQ(game->orbit.distance, 60);
    EXPECT_FLOAT_EQ(game->orbit.zoomScale, 0.1f); // its tuning taken
    EXPECT_FLOAT_EQ(game->orbit.heightOffset, 1.5f);
    // Distance and target are both moved off 60, so that the second visit can tell them apart: the
    // distance comes back as 20, the target as 60.
    game->orbit.setDistance(20);
    game->orbit.distanceTarget = 20;

    // The same button again: back to live.
    game->lotAction(app::LotUi::BuildCamera);
    EXPECT_EQ(game->shownLot->cameraKind, 0);
    EXPECT_EQ(game->shownLot->wantedCameraKind, 0);
    EXPECT_EQ(game->orbit.settings->name, live);

    // Build again: its distance kept, its target distance back at the farthest zoom.
    game->lotAction(app::LotUi::BuildCamera);
    EXPECT_EQ(game->shownLot->cameraKind, 1);
    EXPECT_FLOAT_EQ(game->orbit.distance, 20);
    EXPECT_FLOAT_EQ(game->orbit.distanceTarget, 60);

    // No ceiling camera: the build camera stays.
    game->lotAction(app::LotUi::CeilingCamera);
    // A camera that can't be found must leave the current one whole, in its kind as well as its
    // settings; the frame after it draws with what stayed.
    EXPECT_EQ(game->shownLot->cameraKind, 1);
    EXPECT_EQ(game->orbit.settings->name, "Build");
    game->frame();
}

TEST_F(GameTest, LotLifeStartsTheTvStationsAndTogglesDayAndNight) {
    openFirstNeighborhood();
    enter(1);
    ASSERT_TRUE(game->shownLot->tvStations);
    EXPECT_TRUE(game->shownLot->lotLife->simulation().world.tvLinks.stationOf);
    // A reference into the simulation's globals, so each toggle below is seen without fetching the
    // value again.
    auto& period = game->shownLot->lotLife->simulation().vm.globals[4];
    // Set by hand because the lot may open at either time; from 0 the two toggles must give 2 and
    // then 0 again.
    period = 0;
    game->lotAction(app::LotUi::ToggleDayNight);
    EXPECT_EQ(period, 2);
    game->lotAction(app::LotUi::ToggleDayNight);
    EXPECT_EQ(period, 0);
    for (int i = 0; i < 3; ++i) game->frame();
}

TEST_F(GameTest, TheInterfaceFitsTheWindow) {
    game->fitUiToWindow(true);
    EXPECT_EQ(game->windowWidth, 800);
    EXPECT_EQ(game->uiWidth, 800);
    EXPECT_EQ(game->uiHeight, 600);
    EXPECT_EQ(game->screen.screenWidth, 800);
    EXPECT_EQ(game->lotUi.screenWidth, 800);
    // The menu is centred with whole-number division: one 301 wide would start at (800 - 301) / 2
    // = 249.
    EXPECT_EQ(game->mainMenuX, (800 - game->screen.width(game->mainMenuWindow)) / 2);
}

TEST_F(GameTest, AScriptedClickOnNoLotEndsThePictureRunWithItsError) {
    openFirstNeighborhood();
    options.clickX = 3;
    options.clickY = 4;
    // Asking for a picture is what turns a missed click into an exception. With the path cleared
    // further down, the same click returns normally.
    options.shot = save / "never.png";
    try {
        game->scriptedLotClick();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the click at (3, 4) hit no lot");
    }
    // A miss is logged as lot 0, before the exception leaves the call.
    EXPECT_NE(recentLog().find("clicked lot 0"), std::string::npos);
    EXPECT_FALSE(game->onLot);
    // Without a picture the game stays in the neighborhood.
    options.shot.clear();
    game->scriptedLotClick();
    EXPECT_FALSE(game->onLot);
}

TEST_F(GameTest, ADamagedOrHugeNeighborhoodMovieLeavesTheTileItsPicture) {
    const fs::path movie = save / "Neighborhoods" / "N001" / "N001_Neighborhood.reia";
    // Two ways to be unusable: 64 bytes that are no movie, and one byte more than the size limit.
    for (const std::uint64_t size : {std::uint64_t{64}, app::kMovieFileLimit + 1}) {
        // The old game goes before its movie file is replaced. Without this the assignment below
        // would build the second game while the first was still alive, since the new object is
        // made before the old one is released.
        game.reset();
        {
            // The inner block closes the stream, so the text is on disk before the file is
            // resized.
            std::ofstream out(movie, std::ios::binary | std::ios::trunc);
            out << "not a movie";
        }
        fs::resize_file(movie, size); // sparse: the huge one is never read
        game = std::make_unique<app::Game>(*ui, *fonts, *renderer, install, options);
        game->startRun();
        EXPECT_TRUE(game->tileVideos.empty());
        // The neighborhood keeps its entry even though its movie failed; only the picture in it is
        // empty.
        ASSERT_EQ(game->movieFrames.size(), 1u);
        EXPECT_FALSE(game->movieFrames[0].picture); // only a decoded first frame is kept, never the file
        game->frame();
    }
}

TEST_F(GameTest, ABehaviourMessageHoldsTheGameAndClosesOnItsButton) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    // Both pause states are tried, because closing the box must restore the earlier state and not
    // simply let the lot run.
    for (const bool pausedBefore : {false, true}) {
        life.setPaused(pausedBefore);
        queueMessage(life.simulation().world, "Go on?", {"Yes", "No", ""}).caption = "Caption";
        game->frame();
        ASSERT_TRUE(game->messageBox.isOpen());
        EXPECT_TRUE(life.paused());
        // Button ids start at 2 in the order of the labels, and the empty third label still gets
        // its id. The answer counts from 0, so id 3, "No", answers 1.
        EXPECT_EQ(game->messageBox.buttonIds, (std::vector<std::uint32_t>{2, 3, 4}));
        EXPECT_FALSE(game->shownLot->simDialogAnswerAt); // kind 4 never answers itself
        for (int i = 0; i < 3; ++i) game->frame();
        ASSERT_TRUE(game->messageBox.isOpen());
        game->windowClicked(game->screen.findChild(game->messageBox.window, 3));
        EXPECT_FALSE(game->messageBox.isOpen());
        // An answered message stays at the front of the queue, where its answer can be read; the
        // game doesn't remove it here.
        auto& queued = life.simulation().world.messageBoxes.front();
        EXPECT_EQ(queued.state, ts2::sim::kDialogAnswered);
        EXPECT_EQ(queued.answer, 1);
        EXPECT_EQ(life.paused(), pausedBefore);
        // Emptied by hand, or the next round's front() would still be this round's answered
        // message.
        life.simulation().world.messageBoxes.clear();
    }
    // Another kind answers itself with its last button when its time has come.
    life.setPaused(false);
    // The last argument makes this kind 0, which gets an answer time, unlike kind 4 above.
    queueMessage(life.simulation().world, "Timed", {"A", "B"}, 0);
    game->frame();
    ASSERT_TRUE(game->shownLot->simDialogAnswerAt);
    // Time 0 has already passed, so the next frame answers without any waiting. The last of two
    // buttons has index 1, hence the answer 1.
    game->shownLot->simDialogAnswerAt = 0;
    game->frame();
    EXPECT_EQ(life.simulation().world.messageBoxes.front().answer, 1);
    EXPECT_EQ(life.simulation().world.messageBoxes.front().state, ts2::sim::kDialogAnswered);
    EXPECT_FALSE(game->messageBox.isOpen());
    EXPECT_FALSE(life.paused());
}

TEST_F(GameTest, TheSampleStationPlaysOnALinkedScreenAsTheGameRuns) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    life.setPaused(false);
    auto& links = life.simulation().world.tvLinks;
    ASSERT_TRUE(links.stationOf);
    // The station is asked for as "Sports" but linked and played as "sports": the lookup must not
    // depend on the capital.
    ASSERT_TRUE(links.stationOf("Sports"));
    links.links[1] = {"sports", {}};
    // The station is missing from the map until it starts, so count comes before at, which would
    // throw. A last frame of at least 2 shows that the movie moves on and is not stuck on its
    // first picture.
    ASSERT_TRUE(until([&] {
        const auto& playing = game->shownLot->tvStations->playing();
        return playing.count("sports") && playing.at("sports").lastFrame >= 2;
    }));
    EXPECT_FALSE(game->shownLot->tvStations->playing().at("sports").failed);
    EXPECT_NE(recentLog().find("TV: sports plays sample_match.movie"), std::string::npos);
    // The sample's own build and ceiling cameras.
    game->lotAction(app::LotUi::CeilingCamera);
    EXPECT_EQ(game->shownLot->cameraKind, 2);
    EXPECT_FLOAT_EQ(game->orbit.heightOffset, 2.5f);
    // From ceiling straight to build, kind 2 to kind 1, without passing through the live camera.
    // The distance of 120 is the sample's own, as no lookup was replaced here.
    game->lotAction(app::LotUi::BuildCamera);
    EXPECT_EQ(game->shownLot->cameraKind, 1);
    EXPECT_FLOAT_EQ(game->orbit.maxDistance, 120);
}

TEST_F(GameTest, ObjectErrorsOpenOneBoxAtATimeAndItsButtonAnswers) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    life.setPaused(false);
    auto& simulation = life.simulation();
    // The two reports differ only in their tick, which goes into the log's file name and so tells
    // which report was opened: t11 first, then t12.
    for (const std::uint64_t tick : {11u, 12u}) {
        ts2::sim::LotSimulation::ErrorReport report;
        report.objectId = 30000; // no such object
        report.tick = tick;
        report.text = "broken";
        report.result.group = 0x7FD46CD0;
        simulation.errorReports.push_back(report);
    }
    game->frame();
    ASSERT_TRUE(game->messageBox.isOpen());
    EXPECT_EQ(game->messageBox.window, game->shownLot->objectErrorWindow);
    EXPECT_TRUE(life.paused());
    const fs::path file = save / "Logs" / "ObjectError_N001_t11.txt";
    EXPECT_TRUE(fs::exists(file));
    game->frame(); // one box at a time
    // A report stays queued while its box is open and leaves only with its answer, so both are
    // still counted here.
    EXPECT_EQ(simulation.errorReports.size(), 2u);
    game->windowClicked(game->screen.findChild(game->messageBox.window, app::kObjectErrorCancel));
    EXPECT_EQ(simulation.errorReports.size(), 1u);
    EXPECT_FALSE(life.paused());
    game->frame();
    ASSERT_TRUE(game->messageBox.isOpen());
    EXPECT_TRUE(fs::exists(save / "Logs" / "ObjectError_N001_t12.txt"));
    // Delete is pressed for an object that doesn't exist: the report must still be taken off the
    // queue and the box closed.
    game->windowClicked(game->screen.findChild(game->messageBox.window, app::kObjectErrorDelete));
    EXPECT_TRUE(simulation.errorReports.empty());
    EXPECT_FALSE(game->messageBox.isOpen());
}

TEST_F(GameTest, AScriptedClickAtItsTimeAnswersABehaviourMessage) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    life.setPaused(false);
    queueMessage(life.simulation().world, "Pick one", {"A", "B", "C"});
    game->frame();
    ASSERT_TRUE(game->messageBox.isOpen());
    const int button = game->screen.findChild(game->messageBox.window, 4);
    const auto [x, y] = game->screen.screenPosition(button);
    // The middle of the button in interface units, scaled to window pixels: at x 100, 50 wide and
    // scale 2 it is (100 + 25) * 2 = 250.
    const float px = (static_cast<float>(x) + static_cast<float>(game->screen.width(button)) / 2) * game->uiScale;
    const float py = (static_cast<float>(y) + static_cast<float>(game->screen.height(button)) / 2) * game->uiScale;
    // Times are in seconds from the start of the run. At 0.5 only the first click is due, so the
    // index of the next one stops at 1. Button id 4 is the third, which answers 2.
    options.uiClicksAt = {{0.0, px, py}, {100.0, 1, 1}};
    game->replayTimedClicks(0.5);
    EXPECT_EQ(game->nextTimedClick, 1u); // the later one waits for its time
    EXPECT_FALSE(game->messageBox.isOpen());
    EXPECT_EQ(life.simulation().world.messageBoxes.front().answer, 2);
    EXPECT_FALSE(life.paused());
}

TEST_F(GameTest, TheTipStaysOverItsPointForThreeSeconds) {
    openFirstNeighborhood();
    enter(1);
    // The point the camera looks at is surely in front of it, so only the time can end this tip.
    const auto target = game->orbit.view().target;
    game->showTip("Not here", target);
    ASSERT_TRUE(game->tipStart);
    // Copied, because the optional is emptied when the tip ends. One nanosecond short of three
    // seconds keeps the tip; exactly three seconds takes it away.
    const std::uint64_t start = *game->tipStart;
    game->placeTip(start + 2'999'999'999ull);
    EXPECT_TRUE(game->tipStart);
    game->placeTip(start + 3'000'000'000ull);
    EXPECT_FALSE(game->tipStart);
    // A point behind the camera takes the tip away at once.
    const auto view = game->orbit.view();
    std::array<float, 3> behind;
    // The target mirrored through the eye, eye + (eye - target): with the eye at 10 and the target
    // at 4 this gives 16, on the far side of the camera.
    for (int i = 0; i < 3; ++i) behind[i] = view.eye[i] * 2 - view.target[i];
    game->showTip("Behind", behind);
    // Placed at its own start time, so its age is zero and only its position can remove it.
    game->placeTip(*game->tipStart);
    EXPECT_FALSE(game->tipStart);
    game->showTip("Again", target);
    game->frame();
    EXPECT_TRUE(game->tipStart);
}

} // namespace

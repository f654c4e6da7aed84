// The game object in this process, over a copy of the sample install's save folder, drawn by the
// real renderer under Xvfb: the quit box, leaving and entering a lot again, a damaged lot.

#include "game_fixture.hpp"

namespace {

using namespace game_test;

// Input goes in as key events and as a click on a control looked up by its id, so the test depends
// on no pixel positions. The quit path ends with running false; nothing here needs a frame to be
// drawn in between.
TEST_F(GameTest, QInTheNeighborhoodOpensTheQuitBoxWhoseFirstButtonQuits) {
    openFirstNeighborhood();
    game->handleEvent(key(Key::Q));
    ASSERT_TRUE(game->messageBox.isOpen());
    // The vectors are compared in order, so this fixes both which two buttons are offered and that
    // going on comes first.
    EXPECT_EQ(game->messageBox.buttonIds, (std::vector<std::uint32_t>{app::kBoxGoOn, app::kBoxWithoutSaving}));
    // Escape closes it; Q opens it again.
    game->handleEvent(key(Key::Escape));
    EXPECT_FALSE(game->messageBox.isOpen());
    EXPECT_TRUE(game->running);
    game->handleEvent(key(Key::Q));
    // windowClicked takes the index of a control on the screen, not its id, so the id is resolved
    // within the message box's window while the box is open.
    const int first = game->screen.findChild(game->messageBox.window, app::kBoxGoOn);
    game->windowClicked(first);
    EXPECT_FALSE(game->running);
    EXPECT_FALSE(game->messageBox.isOpen());
    EXPECT_NE(recentLog().find("quitting (quit box)"), std::string::npos);
}

// With no changes the lot is left inside lotAction itself: the checks right after it run before
// any further frame.
TEST_F(GameTest, GoingToTheNeighborhoodFromAnUnchangedLotReturnsAtOnceAndTheLotCanBeEnteredAgain) {
    openFirstNeighborhood();
    enter(1);
    game->lotAction(app::LotUi::GoToNeighborhood);
    EXPECT_FALSE(game->messageBox.isOpen());
    EXPECT_FALSE(game->onLot);
    EXPECT_TRUE(game->neighborhoodShown);
    EXPECT_FALSE(game->shownLife());
    game->frame();
    enter(1);
    EXPECT_EQ(game->enteredLotId, 1);
    // A changed lot asks first, with the three buttons of the leave box.
    game->shownLot->lotChanged = true;
    game->lotAction(app::LotUi::GoToNeighborhood);
    ASSERT_TRUE(game->messageBox.isOpen());
    EXPECT_EQ(game->messageBox.buttonIds.size(), 3u);
    EXPECT_TRUE(game->onLot);
}

// The save is spread over frames by saveCountdown: the click sets it to 2, the first frame still
// ends on the lot, and the second ends with the lot saved and left.
TEST_F(GameTest, TheLeaveBoxSavesFirstThenLeaves) {
    openFirstNeighborhood();
    enter(1);
    game->shownLot->lotChanged = true;
    game->lotAction(app::LotUi::GoToNeighborhood);
    game->windowClicked(game->screen.findChild(game->messageBox.window, app::kBoxGoOn));
    EXPECT_EQ(game->saveCountdown, 2);
    EXPECT_TRUE(game->onLot); // the saving window is drawn once first
    game->frame();
    EXPECT_TRUE(game->onLot);
    game->frame();
    EXPECT_FALSE(game->onLot);
    EXPECT_FALSE(game->lotHasChanges());
    EXPECT_EQ(game->savingWindow, -1);
    EXPECT_NE(recentLog().find("saved the lot: "), std::string::npos);
}

TEST_F(GameTest, ADamagedLotIsReportedAndTheGameStaysInTheNeighborhood) {
    openFirstNeighborhood();
    {
        // The inner scope closes the stream, so the bad bytes are on disk before enterLot opens
        // the package. Truncating drops the old contents, leaving only the short text.
        std::ofstream out(save / "Neighborhoods" / "N001" / "Lots" / "N001_Lot2.package",
                          std::ios::binary | std::ios::trunc);
        out << "not a package";
    }
    game->enterLot(2);
    // Loading runs as a job, so a failure shows only once lotJob has been collected and is no
    // longer valid; checking onLot earlier would prove nothing.
    ASSERT_TRUE(until([&] { return !game->lotJob.valid(); }));
    EXPECT_FALSE(game->onLot);
    EXPECT_TRUE(game->neighborhoodShown);
    EXPECT_NE(recentLog().find("couldn't load the lot N001_Lot2.package: DBPF: "), std::string::npos);
    // saveLot reports failure as text, and the failed load must leave it with no lot to save.
    EXPECT_EQ(game->saveLot(), "no lot is being played");
    game->frame();
}

TEST_F(GameTest, TabSwitchesTheFreeCameraOnAndOffInTheNeighborhoodAndOnALot) {
    openFirstNeighborhood();
    ASSERT_TRUE(game->neighborhoodCameraSettings.has_value());
    const auto target = game->orbit.target;
    game->handleEvent(key(Key::Tab));
    ASSERT_TRUE(game->freeCamera.has_value());
    Event w = key(Key::W);
    game->handleEvent(w);
    // W stays down over five frames so that the free camera has time to move; otherwise the later
    // check that the orbit target is unchanged would say little. The same event is then sent again
    // as the key's release.
    for (int i = 0; i < 5; ++i) game->frame();
    w.kind = EventKind::KeyUp;
    game->handleEvent(w);
    game->handleEvent(key(Key::Tab));
    EXPECT_FALSE(game->freeCamera.has_value());
    EXPECT_EQ(game->orbit.target, target); // the saved orbit is back
    enter(1);
    // The skip comes after the neighborhood half, whose checks have already run by then.
    if (!game->shownLot->lotCameraSettings) GTEST_SKIP() << "the sample install has no lot camera";
    game->handleEvent(key(Key::Tab));
    ASSERT_TRUE(game->freeCamera.has_value());
    for (int i = 0; i < 3; ++i) game->frame();
    game->handleEvent(key(Key::Tab));
    EXPECT_FALSE(game->freeCamera.has_value());
    EXPECT_TRUE(game->orbit.goal.has_value()); // handed back to the lot's orbit
    game->frame();
}

TEST_F(GameTest, ATileClickedOnceShowsTheCardAndTwiceOpensTheNeighborhood) {
    ASSERT_FALSE(game->tileWindows.empty());
    const int button = game->screen.findChild(game->tileWindows[0], 162);
    ASSERT_GE(button, 0);
    game->mainMenuClicked(button, 162);
    // The card doesn't have to be up when the click returns, so it is waited for.
    ASSERT_TRUE(until([&] { return game->screen.isVisible(game->neighborhoodWindow); }));
    EXPECT_EQ(game->screen.caption(game->screen.findChild(game->neighborhoodWindow, 0x2003)), "Sample Valley");
    game->handleEvent(key(Key::Escape)); // the card's Cancel
    EXPECT_FALSE(game->screen.isVisible(game->neighborhoodWindow));
    EXPECT_FALSE(game->neighborhoodJob.valid());
    // Two clicks with no frame between them count as a double click. The card was closed and no
    // job was running, so the valid job checked next comes from this pair.
    game->mainMenuClicked(button, 162);
    game->mainMenuClicked(button, 162);
    EXPECT_TRUE(game->neighborhoodJob.valid());
    ASSERT_TRUE(until([&] { return game->neighborhoodShown; }));
    EXPECT_FALSE(game->screen.isVisible(game->mainMenuWindow));
    // The main menu over the game, and back.
    game->showMainMenu();
    EXPECT_TRUE(game->screen.isVisible(game->mainMenuWindow));
    game->handleEvent(key(Key::Q)); // the menu is over the game: Q is not the neighborhood's
    EXPECT_FALSE(game->messageBox.isOpen());
    game->closeMainMenu();
    EXPECT_FALSE(game->screen.isVisible(game->mainMenuWindow));
}

// A plain TEST, because the constructor is expected to throw: platform, data, fonts and renderer
// are set up by hand instead of by the fixture.
TEST(GameStart, AnInstallWithoutTheMainMenuScriptCantStartTheGame) {
    const fs::path root = sampleRoot();
    if (root.empty()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample install maker";
    ASSERT_TRUE(ts2::platform::init());
    // The sample's cursors and fonts, but user-interface data without the menu's scripts.
    const fs::path empty = fs::temp_directory_path() / ("orvane-game-test-empty-" + std::to_string(::getpid()));
    // The process id keeps parallel runs apart, and clearing the folder first removes leftovers
    // from an earlier process with the same id.
    fs::remove_all(empty);
    fs::create_directories(empty / "The Sims 2" / "TSData" / "Res" / "UI");
    ts2::content::UiData ui(empty / "The Sims 2");
    ts2::ui::Fonts fonts(root / "install");
    std::unique_ptr<ts2::platform::Window> window;
    ts2::platform::WindowOptions wo;
    wo.width = 640;
    wo.height = 480;
    wo.hidden = true;
    // Shaders are looked up beside the test's own executable, so the working directory doesn't
    // matter.
    auto renderer = app::openRenderer(window, ts2::render::RendererKind::SdlGpu, wo,
                                      fs::read_symlink("/proc/self/exe").parent_path() / "shaders", true);
    app::MenuOptions options;
    options.width = 640;
    options.height = 480;
    options.noAudio = true;
    // Only a std::runtime_error is caught, and its text must match, so a failure for another
    // reason can't pass as the missing script.
    try {
        app::Game game(ui, fonts, *renderer, root / "install", options);
        ADD_FAILURE() << "the game started without its main menu";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the main menu's UI script is missing");
    }
    EXPECT_NE(recentLog().find("no save folder is held"), std::string::npos);
    // The renderer was opened on this window, so it is released before the window goes.
    renderer.reset();
    window.reset();
    fs::remove_all(empty);
}

} // namespace

// What showing a lot resets and keeps (the build tools, the hand's undo of build steps, the lot
// view's record, the camera's constraint, the testing cheats, the audio options' station list,
// the neighborhood's panels)
// and what a picked lot in the neighborhood opens (`--lot`, `--click`, `--card`, the card after a
// single click), on the game object under Xvfb.

#include "game_fixture.hpp"

#include "app/camera/input.hpp"

#include <algorithm>

namespace game_test {
namespace {

// Each test puts the game object into a known state by setting its fields or options, runs one
// step of it (showing a lot, a scripted entry, a frame), then compares fields, windows and log
// lines. Several tests drive a table of cases through one game, so each pass first resets what the
// pass before it changed. Lots that have to be on the screen get an area around the camera's
// target. The recent log can still hold lines of earlier steps, so the tests compare the number of
// matching lines before and after a step instead of looking for one line.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" in
    // "aaa" is found at 0 and at 1 and gives 2.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Lot 1's card: a household's, a vacant lot's, or a vacant apartment base's, which can't be entered.
void setLotOneCard(app::NeighborhoodUi& ui, bool household, bool closed) {
    // Closed before the card is replaced, so that a panel seen later in a case was opened by that
    // case.
    ui.closeLotPanel();
    auto& card = ui.cards[1];
    // Emptied as a whole, because the cases share this one card and a flag left from the case
    // before would change what the lot opens.
    card = {};
    card.kind = app::NeighborhoodUi::CardKind::Household;
    card.familyName = "Pleasant";
    card.vacant = !household;
    // A household outranks `closed`: (true, true) gives an ordinary household card, (false, true)
    // an apartment base, and (false, false) a vacant lot that can be entered.
    card.apartmentBase = !household && closed;
}

// Marks three parts of the build tools, leaves and enters the same lot, and expects the marks
// gone. Then it calls the hand's six undo slots in turn and compares what the tools recorded.
TEST_F(GameTest, AShownLotEmptiesTheBuildToolsAndGivesTheHandTheirUndosInOrder) {
    // Set before any lot is entered, because the check near the end expects showing the lot to
    // pass it on to the lot's interface.
    game->cheatProps["testingCheatsEnabled"] = true;
    openFirstNeighborhood();
    enter(1);
    // What the tools did on the lot shown before stays with that lot.
    game->shownLot->buildTools.walls.steps.emplace_back();
    // The marks are there to be lost: with tools that were empty from the start, the checks after
    // the second entry would pass without any reset.
    game->shownLot->buildTools.hoverMarks = {4};
    game->shownLot->buildTools.floorBuilder = std::make_unique<ts2::scene::SceneBuilder>(*game->assets.get());
    game->leaveLot();
    enter(1);
    EXPECT_TRUE(game->shownLot->buildTools.walls.steps.empty());
    EXPECT_TRUE(game->shownLot->buildTools.hoverMarks.empty());
    EXPECT_FALSE(game->shownLot->buildTools.floorBuilder);
    // Walls, floors, platforms, terrain, wall coverings, stairs: each reaches its own tool; the wall
    // tool has no step 10 and changes nothing.
    for (unsigned i = 0; i < 6; ++i) {
        // Stops at an empty slot, since the next line calls it.
        ASSERT_TRUE(game->shownLot->buyHand.buildStepUndo[i]) << i;
        // The step number and the alternating flag tell the calls apart: slot 3 gets (13, false),
        // so two slots wired to each other's tools would show up in the list below.
        game->shownLot->buyHand.buildStepUndo[i](10 + i, i % 2 == 0);
    }
    // Six calls leave five entries, as slot 0's (10, true) records nothing. The comparison covers
    // the order as well as the contents.
    const std::vector<app::BuildTools::StepUndo> expected = {{app::BuildTools::Floors, 11, false},
                                                             {app::BuildTools::Platforms, 12, true},
                                                             {app::BuildTools::Terrain, 13, false},
                                                             {app::BuildTools::WallCoverings, 14, true},
                                                             {app::BuildTools::Stairs, 15, false}};
    EXPECT_EQ(game->shownLot->buildTools.undoneSteps, expected);
    EXPECT_TRUE(game->lotUi.testingCheats) << "from the console's boolProp";
    EXPECT_FALSE(game->screen.isVisible(game->neighborhoodUi.optionsWindowHandle)) << "the options close on the lot";
    EXPECT_FALSE(game->lotUi.audioOptions.isOpenInHost()) << "only --bin audiooptions shows it";
}

// Calls keepLotView directly on a shown lot made by hand. Lot 3 is expected under key 6 (3 × 2)
// with the plain sea and under 7 with the pool-style one, so the two views of one lot don't share
// a key.
TEST_F(GameTest, TheLotViewRecordIsKeyedByLotAndSeaAndMadeOnlyWithASkirtSource) {
    struct Case {
        const char* what;
        bool source, poolSea, grid;
        std::uint32_t key;
    };
    const std::vector<Case> cases = {
        {"no skirt source", false, false, true, 6},
        {"a plain sea", true, false, false, 6},
        {"the pool-style sea", true, true, false, 7},
        {"with a terrain grid", true, false, true, 6},
    };
    // No neighborhood or lot is opened here, so the lot view is made from the fields that the loop
    // fills in.
    game->shownLot = std::make_unique<app::ShownLot>(*game);
    for (const auto& c : cases) {
        // A record under a key that no case uses shows that the map is emptied. The size check
        // below also catches a record left by the case before.
        game->lotViewRecords[99] = {};
        game->shownLot->skirtSource.reset();
        if (c.source) {
            auto source = std::make_shared<app::Game::SkirtSource>();
            source->seaPoolStyle = c.poolSea;
            game->shownLot->skirtSource = source;
        }
        // Set in both branches, so that the four heights of one case don't reach the next. The
        // first case has a grid but no skirt source, which shows that heights alone make no
        // record.
        game->scene.drawnGround.heights = c.grid ? std::vector<float>{1, 2, 3, 4} : std::vector<float>{};
        app::Game::LotBuilt built;
        built.lotNumber = 3;
        built.firstLotInstance = 40;
        built.groundInstances = 25;
        game->shownLot->keepLotView(built);
        // The key is expected even in the case without a source, where no record is stored under
        // it.
        EXPECT_EQ(game->shownLot->shownLotViewKey, c.key) << c.what;
        EXPECT_FALSE(game->lotViewRecords.count(99)) << c.what << ": emptied first";
        // Has to hold before the lookup below, because at() throws for a key that isn't there.
        ASSERT_EQ(game->lotViewRecords.size(), c.source ? 1u : 0u) << c.what;
        if (!c.source) continue;
        const auto& record = game->lotViewRecords.at(c.key);
        EXPECT_EQ(record.firstLotInstance, 40u) << c.what;
        EXPECT_EQ(record.groundInstances, 25u) << c.what;
        EXPECT_EQ(record.groundHeights.size(), c.grid ? 4u : 0u) << c.what;
    }
}

// Calls constrainLotCamera again on an entered lot, with the camera put far outside it, and checks
// when the goal and the target are pulled in.
TEST_F(GameTest, TheLotCameraKeepsNearTheLotAndAStartViewsGoalIsHeldAtOnce) {
    openFirstNeighborhood();
    enter(1);
    ASSERT_TRUE(game->orbit.settings) << "the sample lot's camera has settings";
    ASSERT_TRUE(game->orbit.constraint);
    struct Case {
        const char* what;
        bool settings, startView;
        bool moved;
    };
    const std::vector<Case> cases = {
        {"no start view: only the constraint is set", true, false, false},
        {"a start view: the goal is held and the target follows", true, true, true},
        {"no settings: no constraint", false, true, false},
    };
    // A copy, because the loop clears the camera's own settings for one case while the expected
    // position is still worked out from them.
    const auto settings = game->orbit.settings;
    for (const auto& c : cases) {
        game->orbit.settings = c.settings ? settings : std::nullopt;
        // Cleared so that a constraint found after the call was set by that call and not by
        // entering the lot or by an earlier case.
        game->orbit.constraint = nullptr;
        // The goal lies far off the lot and the target somewhere else, so a target that follows
        // the goal can be told from one left alone.
        game->orbit.goal = std::array<float, 3>{-1000, -1000, 5};
        game->orbit.target = {1, 2, 3};
        game->shownLot->constrainLotCamera(c.startView);
        EXPECT_EQ(static_cast<bool>(game->orbit.constraint), c.settings) << c.what;
        if (!c.moved) {
            EXPECT_FLOAT_EQ((*game->orbit.goal)[0], -1000) << c.what;
            EXPECT_FLOAT_EQ(game->orbit.target[0], 1) << c.what;
            continue;
        }
        // The expected place comes from running the same constraint, with the same width, on a
        // copy of the goal, so the test needs no fixed numbers for the sample lot's limits.
        auto held = std::array<float, 3>{-1000, -1000, 5};
        game->keepNearLot(settings->param("constraintwidth", 0.0f))(held);
        EXPECT_EQ(*game->orbit.goal, held) << c.what;
        // The target must already be at the held goal when the call returns, without a frame in
        // between.
        EXPECT_EQ(game->orbit.target, held) << c.what;
        EXPECT_FLOAT_EQ(held[2], 5) << c.what << ": the height stays";
    }
}

TEST_F(GameTest, TheAudioOptionsBinShowsTheStationListInTheNeighborhoodAndOnTheLot) {
    // Set before the neighborhood opens, because the option is expected to act there first and
    // again when the lot is shown.
    options.bin = "audiooptions";
    openFirstNeighborhood();
    EXPECT_TRUE(game->neighborhoodUi.audioOptions.isOpenInHost());
    EXPECT_EQ(game->neighborhoodUi.folder, game->neighborhoodFile) << "the panels opened first";
    enter(1);
    EXPECT_EQ(game->lotUi.mode, 3);
    EXPECT_TRUE(game->lotUi.audioOptions.isOpenInHost());
}

// The sample neighborhood lists no lots: lot 1 is given an area around the camera's target.
void placeLotOne(app::Game& game) {
    const auto t = game.orbit.target;
    // Replaces the whole list with a 40 by 40 square: a target of (100, 60, 5) gives {1, 80, 40,
    // 120, 80, 5}.
    game.neighborhood.lotRects = {{1, t[0] - 20, t[1] - 20, t[0] + 20, t[1] + 20, t[2]}};
}

// `--lot` wins over `--click`, and `--click` over `--card`; the card opens the household box for
// a lot with a household while no bin is open, else the lot's card when it may be entered.
TEST_F(GameTest, AScriptedLotClickOrCardTakesItsTurnAndOpensWhatTheLotAsks) {
    openFirstNeighborhood();
    placeLotOne(*game);
    // Looked up once and used by all the cases, which is why the lot's area is put back around the
    // camera's target after each case that enters the lot.
    const auto tip = game->lotScreenPoint(1);
    ASSERT_TRUE(tip) << "lot 1 is on the screen";
    const int x = (*tip)[0], y = (*tip)[1];
    // The first columns are the options and the state of lot 1. The last four say what must
    // follow: a loading job, a logged click, the household box or the lot's panel.
    struct Case {
        const char* what;
        int lot, clickX, cardX;
        int bin;
        std::set<std::uint32_t> households, closed;
        bool enters, clicks, box, card;
    };
    // An x of -1 means that the option wasn't given. A card x of 2 stands for the point (2, 2),
    // which misses the lot.
    const std::vector<Case> cases = {
        {"lot wins", 1, x, x, 0, {1}, {}, true, false, false, false},
        {"click over card", 0, x, x, 0, {1}, {}, true, true, false, false},
        {"card of a household lot", 0, -1, x, 0, {1}, {}, false, false, true, false},
        {"card with a bin open", 0, -1, x, 2, {1}, {}, false, false, false, true},
        {"card of an empty lot", 0, -1, x, 0, {}, {}, false, false, false, true},
        {"card of a lot that can't be entered", 0, -1, x, 0, {}, {1}, false, false, false, false},
        {"card beside the lot", 0, -1, 2, 0, {1}, {}, false, false, false, false},
        {"nothing asked", 0, -1, -1, 0, {1}, {}, false, false, false, false},
    };
    for (const auto& c : cases) {
        options.lot = c.lot;
        options.clickX = c.clickX;
        options.clickY = c.clickX >= 0 ? y : -1;
        options.cardX = c.cardX;
        options.cardY = c.cardX == 2 ? 2 : y;
        game->neighborhoodUi.binMode = c.bin;
        setLotOneCard(game->neighborhoodUi, c.households.count(1) != 0, c.closed.count(1) != 0);
        // Cleared for each case, because a scripted entry happens once a run and the flag set by
        // one case would keep the next from doing anything.
        game->startLotEntered = false;
        const std::size_t clicksBefore = count(recentLog(), "step: clicked lot 1");
        game->scriptedEntry();
        EXPECT_EQ(game->lotJob.valid(), c.enters) << c.what;
        EXPECT_EQ(count(recentLog(), "step: clicked lot 1") > clicksBefore, c.clicks) << c.what;
        EXPECT_EQ(game->messageBox.isOpen(), c.box) << c.what;
        if (c.box) {
            EXPECT_EQ(game->messageBox.buttonIds, std::vector<std::uint32_t>{2}) << c.what;
            EXPECT_EQ(game->screen.caption(game->screen.findChild(game->messageBox.window, 2)),
                      ui->text(0x7FA7DC7C, 0x8Eu << 16 | 1, 1))
                << c.what << ": the button's text from the interface data";
        }
        EXPECT_EQ(game->neighborhoodUi.chosenLotId == 1, c.card) << c.what;
        EXPECT_EQ(game->screen.isVisible(game->neighborhoodUi.lotPanelWindow), c.card) << c.what;
        // The flag is expected whenever something was asked, even if nothing opened: the card
        // beside the lot still uses up the run's one entry.
        const bool asked = c.lot > 0 || c.clickX >= 0 || c.cardX >= 0;
        EXPECT_EQ(game->startLotEntered, asked) << c.what;
        game->scriptedEntry(); // once a run
        EXPECT_EQ(game->messageBox.isOpen(), c.box) << c.what;
        // Done in every case, so that the next one doesn't begin with a box still up.
        game->closeMessageBox();
        // An entered lot has to be left again before the next case. The entry is first followed to
        // its end, then the old lot's disposal is waited for, and only then is lot 1's area set
        // again.
        if (c.enters) {
            ASSERT_TRUE(until([&] { return game->onLot; })) << c.what;
            game->lotAction(app::LotUi::GoToNeighborhood);
            ASSERT_TRUE(game->lotDisposal.valid());
            game->lotDisposal.wait();
            placeLotOne(*game);
        }
    }
}

// A single click on a lot shows its card 250 ms later, unless the main menu or a box is up.
TEST_F(GameTest, ASingleClickOnALotShowsItsCardOnceNoSecondClickCame) {
    openFirstNeighborhood();
    placeLotOne(*game);
    struct Case {
        const char* what;
        bool box, menu, card;
    };
    const std::vector<Case> cases = {
        {"a plain click", false, false, true},
        {"a message box is up", true, false, false},
        {"the main menu is up", false, true, false},
    };
    for (const auto& c : cases) {
        // A vacant lot that can be entered, so that its card is the lot panel checked below and
        // only the box or the menu can hold it back.
        setLotOneCard(game->neighborhoodUi, false, false);
        if (c.box) game->showHouseholdLotBox();
        if (c.menu) game->showMainMenu();
        game->lastLotClick = 1;
        // The click is dated 300 ms back (300,000,000 ns), past the 250 ms wait, so a single frame
        // settles it and the test needn't sleep.
        game->lastLotClickTime = ts2::platform::ticksNs() - 300'000'000ull;
        game->frame();
        // The click is used up even when a box or the menu holds the card back, so the card
        // doesn't turn up late once they close.
        EXPECT_EQ(game->lastLotClick, 0u) << c.what;
        EXPECT_EQ(game->neighborhoodUi.chosenLotId == 1, c.card) << c.what;
        game->closeMessageBox();
        if (c.menu) game->closeMainMenu();
    }
    game->lastLotClick = 1;
    game->lastLotClickTime = ts2::platform::ticksNs(); // still waiting for a second click
    game->frame();
    EXPECT_EQ(game->lastLotClick, 1u);
}

} // namespace
} // namespace game_test

namespace game_test {
namespace {

// A neighborhood built again for the water brings its parts in but leaves the player's camera.
TEST_F(GameTest, ARebuiltNeighborhoodTakesItsPartsButKeepsTheCamera) {
    openFirstNeighborhood();
    // An area and an effect place that the sample doesn't have: both must be gone once the built
    // neighborhood's own lists are taken over.
    game->neighborhood.lotRects = {{9, 0, 0, 1, 1, 0}};
    game->neighborhood.effectPlaces = {{"stale", 0, {0, 0, 0}}};
    // The angle and its target are set alike, so that the value checked at the end isn't part of a
    // turn still under way.
    game->orbit.yaw = game->orbit.yawTarget = 1.25f;
    game->poolStyleSea = true;
    game->refreshSkirtSource();
    // The sea's style on the neighborhood tells that the rebuilt one has arrived. Checking the
    // lists before that would still find the planted entries.
    ASSERT_TRUE(until([&] { return game->neighborhood.seaPoolStyle; }));
    EXPECT_TRUE(std::none_of(game->neighborhood.lotRects.begin(), game->neighborhood.lotRects.end(), [](const auto& r) {
        return r.id == 9;
    })) << "the built lot list";
    EXPECT_TRUE(std::none_of(game->neighborhood.effectPlaces.begin(), game->neighborhood.effectPlaces.end(),
                             [](const auto& p) { return p.name == "stale"; }));
    EXPECT_FLOAT_EQ(game->orbit.yaw, 1.25f);
}

} // namespace
} // namespace game_test

namespace game_test {
namespace {

// A single click on a vacant lot opens its panel beside it with the callout's glow and wedge; the
// panel's enter button enters the lot.
TEST_F(GameTest, AVacantLotsPanelShowsItsGlowAndWedgeAndItsEnterButtonEntersIt) {
    openFirstNeighborhood();
    const auto t = game->orbit.target;
    game->neighborhood.lotRects = {{2, t[0] - 20, t[1] - 20, t[0] + 20, t[1] + 20, t[2]}};
    auto& card = game->neighborhoodUi.cards[2];
    card = {};
    card.vacant = true;
    card.lotName = "Empty";
    game->lastLotClick = 2;
    // Dated 300 ms back, so that the wait for a second click is already over in the next frame.
    game->lastLotClickTime = ts2::platform::ticksNs() - 300'000'000ull;
    game->frame();
    const app::NeighborhoodUi& ui = game->neighborhoodUi;
    ASSERT_EQ(ui.chosenLotId, 2u);
    EXPECT_TRUE(game->screen.isVisible(ui.lotPanelWindow));
    EXPECT_TRUE(game->screen.isVisible(ui.glowWindow));
    EXPECT_TRUE(game->screen.isVisible(ui.wedgeWindow)) << "the lot's point lies outside the panel";
    // The vacant lot's caption and enter button are looked up inside this child of the panel, not
    // in the panel itself.
    const int vacant = game->screen.findChild(ui.lotPanelWindow, 0xD000);
    EXPECT_EQ(game->screen.caption(game->screen.findChild(vacant, 0xD003)), "Empty");
    const std::size_t before = count(recentLog(), "step: entering lot 2");
    // Hands the button's window straight to the click handler, so no mouse position is involved.
    game->neighborhoodClicked(game->screen.findChild(vacant, 0xD005));
    EXPECT_EQ(count(recentLog(), "step: entering lot 2"), before + 1);
    EXPECT_EQ(ui.chosenLotId, 0u) << "the panel closes";
    EXPECT_FALSE(game->screen.isVisible(ui.lotPanelWindow));
    // The entry isn't followed to the shown lot here, but a job that was started is waited for
    // before the test ends.
    if (game->lotJob.valid()) game->lotJob.wait();
}

} // namespace
} // namespace game_test

namespace game_test {
namespace {

// The sample's lot 2 is for sale: the player's click on it in the neighborhood opens its own panel
// beside it with the callout's glow and wedge, and the panel's enter button enters it.
TEST_F(GameTest, AClickOnTheSamplesVacantLotOpensItsPanelWhoseEnterButtonEntersIt) {
    openFirstNeighborhood();
    // The card and the area of lot 2 come from the sample itself this time, so the background jobs
    // must be done before they are read.
    ASSERT_TRUE(until([&] { return game->jobsIdle(); }));
    const app::NeighborhoodUi& ui = game->neighborhoodUi;
    ASSERT_EQ(ui.cards.count(2), 1u);
    EXPECT_TRUE(ui.cards.at(2).vacant);
    EXPECT_FALSE(ui.hasHousehold(2));
    const auto tip = game->lotScreenPoint(2);
    ASSERT_TRUE(tip);
    // The lot's point is in interface units and events carry window pixels: at a scale of 2, a
    // point at 300 is clicked at 600.
    const float x = static_cast<float>((*tip)[0]) * game->uiScale, y = static_cast<float>((*tip)[1]) * game->uiScale;
    // Makes sure that the point picks lot 2 before any event is sent, so a failure further down
    // lies in the handling of the click.
    ASSERT_EQ(app::lotUnderPointer(game->orbit.view(), game->windowWidth, game->windowHeight, x, y,
                                   game->neighborhood.lotRects),
              2u);
    for (const EventKind kind : {EventKind::MouseMove, EventKind::ButtonDown, EventKind::ButtonUp}) {
        Event e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        e.button = 0;
        // The mask shows the left button as held only in the press. The move and the release carry
        // 0.
        e.buttons = kind == EventKind::ButtonDown ? 1 : 0;
        game->handleEvent(e);
    }
    // The release only notes the lot. The panel comes in a later frame, after the wait for a
    // second click.
    EXPECT_EQ(game->lastLotClick, 2u);
    ASSERT_TRUE(until([&] { return ui.chosenLotId == 2; })) << "the card follows when no second click came";
    EXPECT_TRUE(game->screen.isVisible(ui.lotPanelWindow));
    EXPECT_TRUE(game->screen.isVisible(ui.glowWindow));
    EXPECT_TRUE(game->screen.isVisible(ui.wedgeWindow));
    const int vacant = game->screen.findChild(ui.lotPanelWindow, 0xD000);
    ASSERT_GE(vacant, 0) << "the vacant lot's layout";
    EXPECT_EQ(game->screen.caption(game->screen.findChild(vacant, 0xD003)), "14 Sample Street");
    const std::size_t before = count(recentLog(), "step: entering lot 2");
    game->neighborhoodClicked(game->screen.findChild(vacant, 0xD005));
    EXPECT_EQ(count(recentLog(), "step: entering lot 2"), before + 1);
    EXPECT_FALSE(game->screen.isVisible(ui.lotPanelWindow));
    ASSERT_TRUE(until([&] { return game->onLot; }));
    EXPECT_EQ(game->enteredLotId, 2);
}

} // namespace
} // namespace game_test

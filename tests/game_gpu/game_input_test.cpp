// Which receiver takes an input event, in the game's fixed order: the box before the camera,
// the main menu over the game before the neighborhood's keys, the free camera's switch before
// its keys, the turned camera keys, and the window's close.

#include "app/lot/lot_life.hpp"
#include "game_fixture.hpp"

namespace game_test {
namespace {

// Runs a table of events against one game. Each case starts from the state the one before it left,
// so the order matters: Escape closes the box the first case opened, and Tab meets the box that Q
// opened. A new case must leave the state its successor expects.
TEST_F(GameTest, EventsReachTheirReceiversInOrder) {
    openFirstNeighborhood();
    const auto wheel = [] {
        Event e;
        e.kind = EventKind::Wheel;
        e.wheel = 1;
        return e;
    };
    const auto up = [](Key k) {
        // Starts from a press of the same key and changes only the kind, so press and release
        // match in every other field.
        Event e = key(k);
        e.kind = EventKind::KeyUp;
        return e;
    };
    struct Case {
        const char* what;
        // Runs just before its event is sent, whereas the event itself is built along with the
        // table.
        std::function<void()> before;
        Event event;
        std::function<bool()> holds;
    };
    // Shared by reference between the cases: before stores the camera's distance here and holds
    // compares with it after the wheel.
    float distance = 0;
    const std::vector<Case> cases = {
        {"the box keeps the wheel from the camera",
         [&] {
             game->showLeaveBox(false, false);
             distance = game->orbit.distanceTarget;
         },
         wheel(), [&] { return game->orbit.distanceTarget == distance && game->messageBox.isOpen(); }},
        {"Escape closes the box", [] {}, key(Key::Escape), [&] { return !game->messageBox.isOpen(); }},
        {"the main menu over the neighborhood keeps Q from the quit box", [&] { game->showMainMenu(); }, key(Key::Q),
         [&] { return !game->messageBox.isOpen(); }},
        {"the main menu over the neighborhood keeps the wheel from the camera",
         [&] { distance = game->orbit.distanceTarget; }, wheel(),
         [&] { return game->orbit.distanceTarget == distance; }},
        {"Q opens the quit box", [&] { game->closeMainMenu(); }, key(Key::Q),
         [&] { return game->messageBox.isOpen() && game->messageBox.buttonIds.size() == 2; }},
        {"Tab goes to the box, not the free camera", [] {}, key(Key::Tab), [&] { return !game->freeCamera; }},
        {"Tab switches the free camera on", [&] { game->closeMessageBox(); }, key(Key::Tab),
         [&] { return game->freeCamera.has_value(); }},
        {"Escape switches it off again", [] {}, key(Key::Escape), [&] { return !game->freeCamera; }},
        {"the Sims 1 camera turns Comma into Period", [&] { game->rotateCameraSims1Mode = true; }, key(Key::Comma),
         [&] { return game->orbit.rotateInput == 1; }},
        {"and lets go of the turn at Period's release", [] {}, up(Key::Period),
         [&] { return game->orbit.rotateInput == 0; }},
        {"the wheel zooms the neighborhood",
         [&] {
             // Puts the camera keys back to normal before the zoom is measured.
             game->rotateCameraSims1Mode = false;
             distance = game->orbit.distanceTarget;
         },
         wheel(), [&] { return game->orbit.distanceTarget != distance; }},
        {"closing the window ends the loop", [] {},
         [] {
             // This has to stay the last case, since it ends the game's running state.
             Event e;
             e.kind = EventKind::Quit;
             return e;
         }(),
         [&] { return !game->running && recentLog().find("window closed") != std::string::npos; }},
    };
    for (const auto& c : cases) {
        c.before();
        game->handleEvent(c.event);
        // An expectation rather than an assertion, so the later cases still run; as they build on
        // each other, look at the first failure first.
        EXPECT_TRUE(c.holds()) << c.what;
    }
}

// A press while a background load runs is swallowed with its release; later presses count.
TEST_F(GameTest, APressDuringALoadIsSwallowedWithItsRelease) {
    game->chosenNeighborhood = 0;
    game->openNeighborhoodChosen();
    // The test means something only if the load is still running when the press arrives, so no
    // frame is run before it.
    ASSERT_FALSE(game->jobsIdle());
    Event press;
    press.kind = EventKind::ButtonDown;
    press.button = 0;
    press.x = 123;
    press.y = 45;
    game->handleEvent(press);
    EXPECT_EQ(game->swallowedButtons, 1);
    // The press left no trace in pressPoint; the same press sent after the load does set it to
    // 123, as checked at the end.
    EXPECT_NE(game->pressPoint[0], 123.0f);
    // Waits for the jobs as well as the picture, so the release arrives when input is accepted
    // again and is swallowed only because its press was.
    ASSERT_TRUE(until([&] { return game->neighborhoodShown && game->jobsIdle(); }));
    Event release = press;
    release.kind = EventKind::ButtonUp;
    game->handleEvent(release);
    EXPECT_EQ(game->swallowedButtons, 0);
    // The swallowed pair must not leave a button counted as held, or the game would go on as if
    // dragging.
    EXPECT_EQ(game->heldButtons, 0);
    game->handleEvent(press);
    EXPECT_FLOAT_EQ(game->pressPoint[0], 123.0f);
    EXPECT_EQ(game->heldButtons, 1);
}

} // namespace
} // namespace game_test

namespace game_test {
namespace {

// The keys answer the behaviour code's message: Return its first button, Escape its last.
TEST_F(GameTest, ReturnAndEscapeAnswerABehaviourMessage) {
    openFirstNeighborhood();
    enter(1);
    auto& world = game->shownLot->lotLife->simulation().world;
    struct Case {
        Key key;
        int answer;
    };
    // Three buttons tell the two keys apart clearly: Return gives index 0 and Escape gives 2, the
    // index of the last button, not just the second one.
    for (const Case c : {Case{Key::Return, 0}, Case{Key::Escape, 2}}) {
        queueMessage(world, "Go on?", {"Yes", "No", "Later"});
        // The box doesn't open on queueing; the frame after it picks the message up from the
        // world.
        game->frame();
        ASSERT_TRUE(game->messageBox.isOpen());
        game->handleEvent(key(c.key));
        EXPECT_FALSE(game->messageBox.isOpen());
        // The answer is written back into the queued message, which is where the behaviour code's
        // side finds it, and closing the box alone would not be enough.
        EXPECT_EQ(world.messageBoxes.front().state, ts2::sim::kDialogAnswered);
        EXPECT_EQ(world.messageBoxes.front().answer, c.answer);
        // Empties the list so that front() in the next round is that round's own message.
        world.messageBoxes.clear();
        game->frame();
        EXPECT_FALSE(game->messageBox.isOpen()) << "answered, it stays closed";
    }
}

} // namespace
} // namespace game_test

namespace game_test {
namespace {

// The card's description takes a press on it and then the typed text.
TEST_F(GameTest, TheCardsDescriptionTakesTypedText) {
    game->chosenNeighborhood = 0;
    game->showNeighborhoodPreview();
    ASSERT_TRUE(game->screen.isVisible(game->neighborhoodWindow));
    // The field is a window index, and a negative one means there is none.
    const int field = game->neighborhoodText.window;
    ASSERT_GE(field, 0);
    // Starts at the field's middle in its own coordinates, then adds the offset of the field and
    // of each parent up to the root. A 100 by 20 field at (10, 5) in a window at (200, 100) gives
    // 50 + 10 + 200 = 260 and 10 + 5 + 100 = 115.
    int x = game->screen.width(field) / 2, y = game->screen.height(field) / 2;
    for (int w = field; w >= 0; w = game->screen.parent(w)) {
        x += game->screen.x(w);
        y += game->screen.y(w);
    }
    Event press;
    press.kind = EventKind::ButtonDown;
    press.button = 0;
    // Events carry scaled positions while the windows are laid out unscaled, so at a uiScale of 2
    // the point (260, 115) is pressed at (520, 230).
    press.x = static_cast<float>(x) * game->uiScale;
    press.y = static_cast<float>(y) * game->uiScale;
    game->handleEvent(press);
    // The press alone gives the focus, before any release; without it the text event would have no
    // field to go to.
    ASSERT_TRUE(game->neighborhoodText.focused);
    Event release = press;
    release.kind = EventKind::ButtonUp;
    game->handleEvent(release);
    Event typed;
    typed.kind = EventKind::Text;
    typed.text = "Zq";
    game->handleEvent(typed);
    // Searches for the letters rather than comparing the whole text, as the card may already have
    // a description around them.
    EXPECT_NE(game->neighborhoodText.text.find("Zq"), std::string::npos);
}

} // namespace
} // namespace game_test

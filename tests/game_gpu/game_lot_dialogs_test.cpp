// The behaviour code's pickers on the sample lot: each opens from the install's script, holds the
// simulation paused, takes its clicks and typing through the game's input and answers its
// request; leaving the lot closes every dialog.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"
#include "sim/dialog_requests.hpp"

namespace {

using namespace game_test;

// A left click in the middle of a window, through the game's input at its window pixels.
void clickWindow(app::Game& game, int window) {
    const auto [x, y] = game.screen.screenPosition(window);
    Event e;
    e.x = (static_cast<float>(x) + static_cast<float>(game.screen.width(window)) / 2) * game.uiScale;
    e.y = (static_cast<float>(y) + static_cast<float>(game.screen.height(window)) / 2) * game.uiScale;
    e.button = 0;
    e.kind = EventKind::MouseMove;
    game.handleEvent(e);
    e.kind = EventKind::ButtonDown;
    e.buttons = 1;
    game.handleEvent(e);
    e.kind = EventKind::ButtonUp;
    e.buttons = 0;
    game.handleEvent(e);
}

TEST_F(GameTest, TheLotsDialogsHoldTheLotAndAnswerTheirRequests) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    auto& world = life.simulation().world;
    auto& lot = *game->shownLot;
    life.setPaused(false);

    // The phone book: a tile picked and Call gives that Sim's id.
    ts2::sim::ObjectChoiceRequest phone;
    phone.sim = 7;
    phone.objects = {12, 13};
    phone.state = ts2::sim::kDialogShown;
    world.objectChoices = {phone};
    game->frame();
    ASSERT_TRUE(lot.phoneBookDialog.isOpen());
    EXPECT_TRUE(life.paused());
    EXPECT_EQ(game->screen.modal, lot.phoneBookDialog.window);
    ASSERT_EQ(lot.phoneBookDialog.tiles.size(), 2u);
    const std::int16_t second = lot.phoneBookDialog.rows[1].id;
    clickWindow(*game, game->screen.findChild(lot.phoneBookDialog.tiles[1], 2));
    EXPECT_EQ(lot.phoneBookDialog.selectedId(), static_cast<std::uint16_t>(second));
    clickWindow(*game, game->screen.findChild(lot.phoneBookDialog.window, 0xAAAA));
    EXPECT_FALSE(lot.phoneBookDialog.isOpen());
    EXPECT_EQ(world.objectChoices[0].state, ts2::sim::kDialogAnswered);
    EXPECT_EQ(world.objectChoices[0].answer, second);
    EXPECT_FALSE(life.paused()) << "the pause before the dialog comes back";

    // The object type picker: Cancel answers none.
    ts2::sim::GuidChoiceRequest types;
    types.sim = 7;
    types.guids = {0x7E57FFFF, 0x5A3C0002}; // an unknown type is left out
    types.state = ts2::sim::kDialogShown;
    world.guidChoices = {types};
    game->frame();
    ASSERT_TRUE(lot.objectTypePicker.isOpen());
    EXPECT_EQ(lot.objectTypePicker.items.size(), 1u);
    clickWindow(*game, game->screen.findChild(lot.objectTypePicker.window, 0xBBBB));
    EXPECT_EQ(world.guidChoices[0].state, ts2::sim::kDialogAnswered);
    EXPECT_EQ(world.guidChoices[0].answer, 0u);

    // The baby names dialog: "Mia" typed over the proposed name and accepted.
    world.objectNames[20] = "Kept";
    world.addNamingRequest(40, {20});
    game->frame();
    ASSERT_TRUE(lot.babyNamesDialog.isOpen());
    EXPECT_TRUE(life.paused());
    // The one baby's panel, its proposed name selected whole.
    const int single = game->screen.findChild(lot.babyNamesDialog.window, app::BabyNamesDialog::kSinglePanel);
    EXPECT_TRUE(game->screen.isShown(single));
    EXPECT_FALSE(
        game->screen.isShown(game->screen.findChild(lot.babyNamesDialog.window, app::BabyNamesDialog::kTwinsPanel)));
    ASSERT_EQ(lot.babyNamesDialog.fields.size(), 1u);
    const auto& field = lot.babyNamesDialog.fields[0];
    EXPECT_EQ(game->screen.parent(field.window), single);
    EXPECT_EQ(field.text, "Kept");
    EXPECT_EQ(field.anchor, 0u);
    EXPECT_EQ(field.caret, 4u);
    Event text;
    text.kind = EventKind::Text;
    text.text = "Mia";
    game->handleEvent(text);
    EXPECT_EQ(lot.babyNamesDialog.names(), (std::vector<std::string>{"Mia"}));
    clickWindow(*game, game->screen.findVisibleChild(lot.babyNamesDialog.window, 0xA000));
    EXPECT_FALSE(lot.babyNamesDialog.isOpen());
    EXPECT_EQ(world.objectNames[20], "Mia");
    EXPECT_FALSE(life.paused());

    // Change Appearance: accepted.
    world.appearanceRequests = {ts2::sim::AppearanceRequest{7, ts2::sim::kDialogShown, 0}};
    game->frame();
    ASSERT_TRUE(lot.changeAppearanceDialog.isOpen());
    clickWindow(*game, game->screen.findChild(lot.changeAppearanceDialog.window, 0xA000));
    EXPECT_EQ(world.appearanceRequests[0].state, ts2::sim::kDialogAnswered);
    EXPECT_EQ(world.appearanceRequests[0].answer, 1);
    EXPECT_FALSE(lot.lotDialogOpen());

    // A request that goes away closes its dialog; so does leaving the lot.
    world.objectChoices = {phone};
    game->frame();
    ASSERT_TRUE(lot.phoneBookDialog.isOpen());
    world.objectChoices.clear();
    game->frame();
    EXPECT_FALSE(lot.phoneBookDialog.isOpen());
    world.guidChoices = {types};
    game->frame();
    ASSERT_TRUE(lot.objectTypePicker.isOpen());
    game->leaveLot();
    EXPECT_FALSE(game->shownLot && game->shownLot->lotDialogOpen());
}

TEST_F(GameTest, AMessageAboutASubjectWaitsForItsPictureTwoSecondsAtMost) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    life.setPaused(false);
    // A neighbor N001 doesn't hold: its portrait never comes.
    queueMessage(life.simulation().world, "About someone", {"OK"}).subject.neighbor = 40;
    game->frame();
    EXPECT_FALSE(game->messageBox.isOpen()); // no portrait yet
    ASSERT_TRUE(game->shownLot->simDialogWaitStart);
    EXPECT_FALSE(life.paused());
    *game->shownLot->simDialogWaitStart -= 2'000'000'000ull;
    game->frame();
    ASSERT_TRUE(game->messageBox.isOpen());
    EXPECT_TRUE(life.paused());
    EXPECT_FALSE(game->shownLot->simDialogWaitStart);
    // Leaving the lot closes it and gives the pause back.
    game->leaveLot();
    EXPECT_FALSE(game->messageBox.isOpen());
    EXPECT_FALSE(game->shownLot && game->shownLot->lotDialogOpen());
}

} // namespace

namespace {

using namespace game_test;

TEST_F(GameTest, TheSampleMessageBoardsQuestionHoldsTheLotUntilAScriptedClickAnswersIt) {
    openFirstNeighborhood();
    enter(3);
    auto& life = *game->shownLot->lotLife;
    const auto& queue = life.simulation().world.messageBoxes;
    ASSERT_TRUE(until([&] { return game->messageBox.isOpen() && game->shownLot->simDialogWindow >= 0; }));
    ASSERT_FALSE(queue.empty());
    EXPECT_EQ(queue.front().kind, 4);
    EXPECT_EQ(queue.front().caption, "Message Board");
    EXPECT_EQ(queue.front().message, "The board asks: shall the day go on?");
    EXPECT_TRUE(life.paused());
    ASSERT_TRUE(game->shownLot->simDialogPause.recorded);
    const bool pausedBefore =
        game->shownLot->simDialogPause.paused;       // a lot without a household opens paused in buy mode
    EXPECT_FALSE(game->shownLot->simDialogAnswerAt); // kind 4 never answers itself
    for (int i = 0; i < 3; ++i) game->frame();
    ASSERT_TRUE(game->messageBox.isOpen());
    // Its one button, clicked at its place on the screen by the scripted run.
    ASSERT_EQ(game->messageBox.buttonIds, (std::vector<std::uint32_t>{2}));
    const int button = game->screen.findChild(game->messageBox.window, 2);
    const auto [x, y] = game->screen.screenPosition(button);
    const float px = (static_cast<float>(x) + static_cast<float>(game->screen.width(button)) / 2) * game->uiScale;
    const float py = (static_cast<float>(y) + static_cast<float>(game->screen.height(button)) / 2) * game->uiScale;
    options.uiClicksAt = {{0.0, px, py}};
    game->nextTimedClick = 0;
    game->replayTimedClicks(0.5);
    EXPECT_FALSE(game->messageBox.isOpen());
    EXPECT_EQ(life.paused(), pausedBefore); // the state before the question
    EXPECT_EQ(queue.front().state, ts2::sim::kDialogAnswered);
    EXPECT_EQ(queue.front().answer, 0);
    life.setPaused(false);
    ASSERT_TRUE(until([&] { return queue.empty(); })); // the board took its answer
    EXPECT_FALSE(game->messageBox.isOpen());
}

} // namespace

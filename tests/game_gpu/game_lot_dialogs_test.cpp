// The behaviour code's pickers on the sample lot, whose install has none of their scripts: each
// answers at once with its fallback, warns once and never holds the simulation; leaving the lot
// closes every dialog.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"
#include "sim/dialog_requests.hpp"

namespace {

using namespace game_test;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(GameTest, PickersWithoutTheirScriptsAnswerWithTheirFallbacks) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    auto& world = life.simulation().world;
    life.setPaused(false);
    for (int round = 0; round < 2; ++round) {
        ts2::sim::ObjectChoiceRequest phone;
        phone.sim = 7;
        phone.objects = {12, 13};
        phone.state = ts2::sim::kDialogShown;
        world.objectChoices = {phone};
        ts2::sim::GuidChoiceRequest types;
        types.sim = 7;
        types.guids = {0x7E57FFFF, 0x5A3C0002}; // an unknown type is left out, the first offered is picked
        types.state = ts2::sim::kDialogShown;
        world.guidChoices = {types};
        world.appearanceRequests = {ts2::sim::AppearanceRequest{7, ts2::sim::kDialogShown, 1}};
        world.objectNames[20 + round] = "Kept";
        world.addNamingRequest(static_cast<std::int16_t>(40 + round), {static_cast<std::int16_t>(20 + round)});
        ASSERT_FALSE(world.pendingNaming().empty());
        game->frame();
        EXPECT_TRUE(world.pendingNaming().empty()); // answered without names
        EXPECT_EQ(world.objectNames[20 + round], "Kept");
        EXPECT_EQ(world.objectChoices[0].state, ts2::sim::kDialogAnswered);
        EXPECT_EQ(world.objectChoices[0].answer, 12);
        EXPECT_EQ(world.guidChoices[0].state, ts2::sim::kDialogAnswered);
        EXPECT_EQ(world.guidChoices[0].answer, 0x7E57FFFFu);
        EXPECT_EQ(world.appearanceRequests[0].state, ts2::sim::kDialogAnswered);
        EXPECT_EQ(world.appearanceRequests[0].answer, 0);
        EXPECT_FALSE(game->shownLot && game->shownLot->lotDialogOpen());
        EXPECT_FALSE(life.paused());
    }
    const std::string log = recentLog();
    for (const char* line : {"baby names: only the baby and twins panels are shown so far, other names are kept",
                             "phone book: its UI script is missing, the first Sim is called",
                             "object type picker: its UI script is missing, the first type is picked",
                             "object type picker: an unknown object type is left out of the list (UI-57)",
                             "Change Appearance: its UI script is missing, the look is left as it is"})
        EXPECT_EQ(occurrences(log, line), 1u) << line;
    // An empty phone book calls nobody.
    ts2::sim::ObjectChoiceRequest empty;
    empty.sim = 8;
    empty.state = ts2::sim::kDialogShown;
    world.objectChoices = {empty};
    game->frame();
    EXPECT_EQ(world.objectChoices[0].state, ts2::sim::kDialogAnswered);
    EXPECT_EQ(world.objectChoices[0].answer, 0);
}

TEST_F(GameTest, AMessageAboutASubjectWaitsForItsPictureTwoSecondsAtMost) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    life.setPaused(false);
    queueMessage(life.simulation().world, "About someone", {"OK"}).subject.neighbor = 3;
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

// The cheat console through the game's own input on the sample lot: Ctrl+Shift+C, typed text and
// Return set the testing cheats for the lot-mode interface and, from the next frame, the World;
// the editing keys never split a character.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"

namespace game_test {
namespace {

TEST_F(GameTest, TheConsoleSetsTestingCheatsForTheInterfaceAndTheWorld) {
    openFirstNeighborhood();
    enter(1);
    ts2::sim::World& world = game->shownLot->lotLife->simulation().world;
    game->frame();
    EXPECT_EQ(world.testingCheats, 0);
    Event open = key(Key::C);
    open.shift = open.ctrl = true;
    game->handleEvent(open);
    ASSERT_TRUE(game->cheatConsole.isOpen);
    game->handleEvent(typed("boolProp testingCheatsEnabled on"));
    game->handleEvent(key(Key::Return));
    EXPECT_TRUE(app::cheatBoolProp(game->cheatProps, "testingCheatsEnabled"));
    EXPECT_FALSE(game->cheatConsole.isOpen) << "a done command closes the collapsed console";
    game->frame();
    EXPECT_EQ(world.testingCheats, 1);
    EXPECT_TRUE(game->lotUi.testingCheats);

    game->handleEvent(open);
    game->handleEvent(typed("a\xC3\xA9\xE2\x82\xAC"));
    game->handleEvent(key(Key::Left));
    EXPECT_EQ(game->cheatConsole.caret, 3u) << "before the three-byte character";
    game->handleEvent(key(Key::Backspace));
    EXPECT_EQ(game->cheatConsole.line, "a\xE2\x82\xAC") << "the two-byte character goes whole";
    game->handleEvent(key(Key::Delete));
    EXPECT_EQ(game->cheatConsole.line, "a");
    game->handleEvent(key(Key::Escape));
    EXPECT_FALSE(game->cheatConsole.isOpen);
    game->handleEvent(typed("x"));
    EXPECT_EQ(game->cheatConsole.line, "a") << "closed, the console takes no text";
}

// A slow frame that passes the console's key, its text and the Return at once still types the
// text before the Return runs the command.
TEST_F(GameTest, ScriptedKeysAndTextsPassedByOneFrameGoOutInTheirOrder) {
    openFirstNeighborhood();
    enter(1);
    game->frame();
    options.keysAt = {{3, "C", true, true}, {4, "Return"}};
    options.textsAt = {{3.5, "boolProp testingCheatsEnabled on"}};
    game->replayKeysAndTexts(5);
    EXPECT_TRUE(app::cheatBoolProp(game->cheatProps, "testingCheatsEnabled"));
    EXPECT_FALSE(game->cheatConsole.isOpen);
}

} // namespace
} // namespace game_test

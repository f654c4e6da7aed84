// What a lot's simulation gets from the game as the lot comes to life, on the game object under Xvfb.

#include "game_fixture.hpp"

#include "sim/world.hpp"

namespace {

using namespace game_test;

TEST_F(GameTest, LotLifeGivesTheSimulationTextsAModelTestAndTheHouseholdWindow) {
    openFirstNeighborhood();
    // Lot 1 has a household; lot 3 has none.
    for (const auto [number, household] : {std::pair{1u, true}, std::pair{3u, false}}) {
        if (game->onLot) {
            game->leaveLot();
            game->frame();
        }
        enter(number);
        auto& simulation = game->lotLife->simulation();
        EXPECT_EQ(simulation.world.householdFamily().has_value(), household) << number;
        EXPECT_EQ(game->lotUi.householdWindowEnabled, household) << number;
        EXPECT_EQ(simulation.world.interfaceTextLists.size(), 8u);
        EXPECT_EQ(game->gameOptions.buttonChecked(app::GameOptionsPanel::kSimulationOptionOn),
                  simulation.gameOptionWord != 0);
        ASSERT_TRUE(simulation.modelExists);
        for (const auto& [name, has] : {std::pair<std::string, bool>{"sampletelevision", true},
                                        {"SampleTelevision_CRES", true}, {"nosuchmodel", false}, {"", false}})
            EXPECT_EQ(simulation.modelExists(name), has) << name;
        ASSERT_TRUE(simulation.interfaceTextList);
        EXPECT_TRUE(simulation.interfaceTextList(0x12345678, 1).empty());
        // Without a sound system an object going away stops nothing and harms nothing.
        ASSERT_TRUE(simulation.world.stopSoundsHandler);
        simulation.world.stopSoundsHandler(1);
    }
}

} // namespace

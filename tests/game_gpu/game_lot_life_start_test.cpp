// What a lot's simulation gets from the game as the lot comes to life, the neighborhood terrain under
// day and night, the neighborhood plumbobs, the lot's pie menu and the following camera's ground, on
// the game object under Xvfb.

#include "game_fixture.hpp"

#include "app/camera/view_math.hpp"
#include "app/lot/lot_life.hpp"
#include "scene/scene.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace {

using namespace game_test;

// Enters a lot with a household and then one without, in the same game, so nothing of the first
// may linger in the second: the household window has to go from enabled to disabled.
TEST_F(GameTest, LotLifeGivesTheSimulationTextsAModelTestAndTheHouseholdWindow) {
    openFirstNeighborhood();
    // Lot 1 has a household; lot 3 has none.
    for (const auto [number, household] : {std::pair{1u, true}, std::pair{3u, false}}) {
        // Only the second round finds a lot open. It is left, and a frame run, before the next one
        // is entered.
        if (game->onLot) {
            game->leaveLot();
            game->frame();
        }
        enter(number);
        auto& simulation = game->shownLot->lotLife->simulation();
        EXPECT_EQ(simulation.world.householdFamily().has_value(), household) << number;
        EXPECT_EQ(game->lotUi.householdWindowEnabled, household) << number;
        EXPECT_EQ(simulation.world.interfaceTextLists.size(), 8u);
        ASSERT_TRUE(game->inventory);
        // Compares pointers: the simulation must work on the very inventory the game holds, since
        // changes to a copy would be lost to the game.
        EXPECT_EQ(simulation.world.inventory(4, 0), game->inventory->inventory().get()) << "the game's own inventory";
        EXPECT_EQ(game->gameOptions.buttonChecked(app::GameOptionsPanel::kSimulationOptionOn),
                  simulation.gameOptionWord != 0);
        ASSERT_TRUE(simulation.modelExists);
        // A model is found whatever its capitals and with or without the "_CRES" ending; an
        // unknown or empty name answers false instead of failing.
        for (const auto& [name, has] : {std::pair<std::string, bool>{"sampletelevision", true},
                                        {"SampleTelevision_CRES", true},
                                        {"nosuchmodel", false},
                                        {"", false}})
            EXPECT_EQ(simulation.modelExists(name), has) << name;
        ASSERT_TRUE(simulation.interfaceTextList);
        // An unknown list gives an empty result, so callers need no check of their own before
        // asking.
        EXPECT_TRUE(simulation.interfaceTextList(0x12345678, 1).empty());
        // Without a sound system an object going away stops nothing and harms nothing.
        ASSERT_TRUE(simulation.world.stopSoundsHandler);
        simulation.world.stopSoundsHandler(1);
    }
}

} // namespace

namespace {

using namespace game_test;

TEST_F(GameTest, DayAndNightShadeTheNeighborhoodTerrainAgain) {
    openFirstNeighborhood();
    // A darker copy of the day stands in for the night; each state shades the terrain through a
    // light map of its own.
    auto& day = game->neighborhoodLighting.day;
    // 2 x 2 pixels of 4 bytes each make the 16 bytes assigned below; size and pixels have to be
    // changed together.
    day.shading.lightMap.width = day.shading.lightMap.height = 2;
    day.shading.lightMap.pixels.assign(16, 200);
    // Copied after the day's light map is set, so the night has its size too and only the color
    // and pixel values differ.
    auto night = day;
    night.shading.color = {0.25f, 0.25f, 0.5f};
    night.shading.lightMap.pixels.assign(16, 40);
    game->neighborhoodLighting.night = night;
    // Starting from day makes the first toggle lead to night, which is the order the loop below
    // expects: true, then false.
    game->neighborhoodLighting.showsAtNight = false;
    // A painted terrain of 3 x 3 grid points.
    auto& terrain = game->neighborhood.scene.terrain.emplace();
    // 3 x 3 points need 9 heights and, at three values a normal, 27 normal values.
    terrain.width = terrain.height = 3;
    terrain.heights.assign(9, 0);
    terrain.normals.assign(27, 0);
    std::optional<std::uint8_t> dayPixel, nightPixel;
    for (const bool night : {true, false}) {
        game->toggleDayNight();
        EXPECT_EQ(game->neighborhoodLighting.showsAtNight, night);
        // The light map covers the cells between the grid points, one fewer each way: 3 points
        // give 2 cells.
        EXPECT_EQ(terrain.lightMap.width, terrain.width - 1);
        EXPECT_EQ(terrain.lightMap.height, terrain.height - 1);
        ASSERT_TRUE(terrain.lightMap.hasPixels());
        (night ? nightPixel : dayPixel) = terrain.lightMap.pixels[0];
        EXPECT_FLOAT_EQ(terrain.lightLevel, night ? game->neighborhoodLighting.nightBrightness() : 1.0f);
        game->frame();
    }
    // Both must have been read before they are dereferenced below.
    ASSERT_TRUE(dayPixel && nightPixel);
    EXPECT_LT(*nightPixel, *dayPixel) << "the night's own light map shades the terrain darker";
}

} // namespace

namespace {

using namespace game_test;

TEST_F(GameTest, TheNeighborhoodPlumbobsTurnToTheCameraEveryFrame) {
    openFirstNeighborhood();
    ts2::effects::ParticleFields sprite;
    sprite.lifeMin = sprite.lifeMax = 1;
    sprite.sizeCurve.values = {1};
    sprite.aspectCurve.values = {1};
    // One sprite block and one shown plumbob, so exactly one changed transform is expected from
    // the frame.
    game->neighborhood.plumbobs.blocks = {sprite};
    game->neighborhood.plumbobs.shown = {{0, 0, 1, 2, 3, 1, 0, 0, 0}};
    game->frame();
    ASSERT_EQ(game->plumbobChanges.size(), 1u);
    const auto [right, up] = app::plumbobAxes(game->orbit.view());
    const auto& t = game->plumbobChanges[0].second;
    // The first column of the transform is the camera's right and the second its up, which keeps
    // the flat sprite facing the viewer. The last column holds the position, whose height is the 3
    // given above.
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(t.at(r, 0), right[static_cast<std::size_t>(r)], 1e-5f);
        EXPECT_NEAR(t.at(r, 1), up[static_cast<std::size_t>(r)], 1e-5f);
    }
    EXPECT_EQ(t.at(2, 3), 3);
}

} // namespace

namespace {

using namespace game_test;

TEST_F(GameTest, AGroundClickWithoutAnEntryLeavesThePieMenuOpenAndTheFreeCameraClosesItAndForgetsTheHover) {
    openFirstNeighborhood();
    enter(1);
    game->storeys.setWalls(0);
    game->storeys.storey = game->storeys.lowest;
    game->frame();
    const auto& instances = game->scene.instances;
    const auto object = std::find_if(instances.begin(), instances.end(), [](const ts2::scene::Instance& i) {
        return i.objectId != 0 && i.kind == ts2::scene::instance_kind::object;
    });
    ASSERT_NE(object, instances.end());
    // The picker's bounds run parallel to the scene's instances, so the object's place in one list
    // is its index in the other. The frame above has to come first to bring both up to date.
    const auto& box = game->shownLot->picker.bounds.at(static_cast<std::size_t>(object - instances.begin()));
    // Aims at the middle of the box, just under its top: for a box from 0 to 2 in each direction
    // the point is (1, 1, 1.95).
    const auto at =
        game->orbit.view().project(game->windowWidth, game->windowHeight,
                                   {(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2, box.max[2] - 0.05f});
    const int x = static_cast<int>(at[0]), y = static_cast<int>(at[1]);
    // Entry -1 opens the menu and chooses nothing, leaving it open for the checks.
    game->scriptedGroundClick(x, y, -1);
    ASSERT_TRUE(game->shownLot->pieMenu.isOpen());
    EXPECT_NE(game->shownLot->pieMenu.object(), 0);
    game->scriptedGroundClick(x, y, 99); // an entry past the menu's: nothing told, the menu closes
    EXPECT_FALSE(game->shownLot->pieMenu.isOpen());
    game->scriptedGroundClick(x, y, -1);
    ASSERT_TRUE(game->shownLot->pieMenu.isOpen());
    if (!game->shownLot->lotCameraSettings) GTEST_SKIP() << "the sample install has no lot camera";
    // Set by hand, so that the 0 expected at the end proves the hover was cleared and not merely
    // never set.
    game->shownLot->actionableObject = game->shownLot->pieMenu.object();
    game->toggleFreeCamera();
    ASSERT_TRUE(game->freeCamera.has_value());
    EXPECT_FALSE(game->shownLot->pieMenu.isOpen());
    EXPECT_EQ(game->shownLot->actionableObject, 0) << "what the mouse pointed at is forgotten";
}

} // namespace

namespace {

using namespace game_test;

TEST_F(GameTest, WithSmoothFollowTheGoalStaysOnTheLotsGroundHighInItsNeighborhood) {
    // Set before the lot is entered, so that the camera follows smoothly from its first frame
    // there.
    options.smoothFollow = true;
    openFirstNeighborhood();
    enter(1);
    for (int i = 0; i < 10; ++i) game->frame();
    ASSERT_TRUE(game->orbit.goal && game->scene.floorHeight);
    const auto& goal = *game->orbit.goal;
    // The scene's floors answer in the lot's own coordinates; the goal is in the neighborhood's.
    std::array<float, 3> local = goal;
    game->shownLot->lotPlacement.inverse().apply(local, true);
    // The floor is asked at the goal's own place on the lot. Its height is then carried back to
    // the neighborhood, since comparing a lot height with the goal directly would mix two
    // coordinate systems.
    std::array<float, 3> under{local[0], local[1], game->scene.floorHeight(1, local[0], local[1])};
    game->shownLot->lotPlacement.apply(under, true);
    const float ground = under[2];
    // Makes the test meaningful: on a lot near height 0, mixed-up coordinates could go unnoticed.
    EXPECT_GT(ground, 200) << "the sample lot stands high in its neighborhood";
    // The goal may lie from a hundredth below the ground to less than 10 above it: on ground at
    // 210, from 209.99 up to 220.
    EXPECT_GE(goal[2], ground - 0.01f) << "the goal sank below the ground";
    EXPECT_LT(goal[2], ground + 10);
}

} // namespace

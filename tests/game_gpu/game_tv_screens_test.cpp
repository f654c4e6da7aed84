// A station put on a screen of the sample lot: the screen's part takes a material of its own whose
// picture the station's frames go into, once, however many screens show the station.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"
#include "app/lot/tv_stations.hpp"
#include "sim/world.hpp"

namespace {

using namespace game_test;

TEST_F(GameTest, AStationOnAScreenGetsItsOwnPictureAndFrames) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    life.setPaused(false);
    auto& world = life.simulation().world;
    // The dining chairs' seats stand in for two screens of one station.
    std::vector<std::int16_t> screens;
    for (const auto& placed : game->scene.placedObjects)
        if (const auto* o = world.object(static_cast<std::int16_t>(placed.id)); o && o->guid() == 0x5A3C0001)
            screens.push_back(static_cast<std::int16_t>(placed.id));
    ASSERT_FALSE(screens.empty());
    for (const std::int16_t id : screens) {
        auto* o = world.object(id);
        o->materialOverrides.push_back({{}, "seat", "Sports"});
        o->materialChanges += 1;
        world.tvLinks.links[id] = {"sports", {}};
    }
    game->frame();
    // One material for the station, whichever screen asked first (the sample's television too).
    ASSERT_EQ(life.liveModels.tvScreenPictures.count("sports"), 1u);
    const auto texture = static_cast<std::size_t>(life.liveModels.tvScreenPictures.at("sports"));
    ASSERT_LT(texture, game->scene.textures.size());
    std::size_t named = 0, index = 0;
    for (std::size_t m = 0; m < game->scene.materials.size(); ++m)
        if (game->scene.materials[m].name == "sports") {
            ++named;
            index = m;
        }
    ASSERT_EQ(named, 1u);
    EXPECT_EQ(static_cast<std::size_t>(game->scene.materials[index].texture), texture);
    ASSERT_EQ(life.liveModels.partMaterialChanges.size(), screens.size());
    for (const auto& [instance, list] : life.liveModels.partMaterialChanges)
        EXPECT_NE(std::find(list.begin(), list.end(), static_cast<std::int32_t>(index)), list.end());
    const auto& picture = game->scene.textures[texture];
    EXPECT_EQ(picture.width, 128u);
    EXPECT_EQ(picture.pixels[3], 255);
    ASSERT_TRUE(until([&] {
        const auto& playing = game->shownLot->tvStations->playing();
        return playing.count("sports") && playing.at("sports").lastFrame >= 2;
    }));
    // Switched off: the seats get their own materials back.
    for (const std::int16_t id : screens) {
        auto* o = world.object(id);
        o->materialOverrides.clear();
        o->materialChanges += 1;
        world.tvLinks.links.erase(id);
    }
    game->frame();
    EXPECT_EQ(life.liveModels.partMaterialChanges.size(), screens.size());
    EXPECT_EQ(world.tvLinks.links.count(screens.front()), 0u); // the television still shows the station
}

} // namespace

namespace {

using namespace game_test;

TEST_F(GameTest, TheSampleTelevisionShowsItsStationAsTheGameRuns) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    life.setPaused(false);
    const auto& world = life.simulation().world;
    // The television's behaviour links it to the sports station and puts the station on its screen.
    ASSERT_TRUE(until([&] {
        const auto& playing = game->shownLot->tvStations->playing();
        return playing.count("sports") && playing.at("sports").lastFrame >= 2;
    }));
    ASSERT_EQ(world.tvLinks.links.count(7), 1u);
    EXPECT_EQ(world.tvLinks.links.at(7).station, "sports");
    ASSERT_EQ(life.liveModels.tvScreenPictures.count("sports"), 1u);
    const int texture = life.liveModels.tvScreenPictures.at("sports");
    ASSERT_LT(static_cast<std::size_t>(texture), game->scene.textures.size());
    // The screen's part shows the station's material.
    bool screenShown = false;
    for (const auto& placed : game->scene.placedObjects) {
        if (placed.id != 7) continue;
        const auto& parts =
            game->scene.meshes[static_cast<std::size_t>(game->scene.instances[placed.instance].mesh)].parts;
        for (const auto& part : parts) screenShown = screenShown || part.name == "screen";
    }
    EXPECT_TRUE(screenShown);
    // Paused, the station's picture holds still.
    life.setPaused(true);
    game->frame();
    const auto frame = game->shownLot->tvStations->playing().at("sports").lastFrame;
    for (int i = 0; i < 5; ++i) game->frame();
    EXPECT_EQ(game->shownLot->tvStations->playing().at("sports").lastFrame, frame);
}

} // namespace

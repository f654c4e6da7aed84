// A station put on a screen of the sample lot: the screen's part takes a material of its own whose
// picture the station's frames go into, once, however many screens show the station.

#include "game_fixture.hpp"

#include "sim/world.hpp"

namespace {

using namespace game_test;

TEST_F(GameTest, AStationOnAScreenGetsItsOwnPictureAndFrames) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->lotLife;
    life.setPaused(false);
    auto& world = life.simulation().world;
    // The dining chairs' seats stand in for two screens of one station.
    std::vector<std::int16_t> screens;
    for (const auto& placed : game->scene.placedObjects)
        if (const auto* o = world.object(static_cast<std::int16_t>(placed.id)); o && o->guid() == 0x5A3C0001)
            screens.push_back(static_cast<std::int16_t>(placed.id));
    ASSERT_FALSE(screens.empty());
    const std::size_t materials = game->scene.materials.size(), textures = game->scene.textures.size();
    for (const std::int16_t id : screens) {
        auto* o = world.object(id);
        o->materialOverrides.push_back({{}, "seat", "Sports"});
        o->materialChanges += 1;
        world.tvLinks.links[id] = {"sports", {}};
    }
    game->frame();
    ASSERT_EQ(life.stationTextures.count("sports"), 1u);
    EXPECT_EQ(life.stationTextures.at("sports"), static_cast<int>(textures));
    ASSERT_EQ(game->scene.materials.size(), materials + 1); // one material for the station
    EXPECT_EQ(game->scene.materials.back().name, "sports");
    const auto& picture = game->scene.textures[textures];
    EXPECT_EQ(picture.width, 128u);
    EXPECT_EQ(picture.pixels[3], 255);
    ASSERT_TRUE(until([&] {
        const auto& playing = game->tvStations->playing();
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
    EXPECT_EQ(life.partMaterialChanges.size(), screens.size());
    EXPECT_TRUE(game->tvStations->playing().empty());
}

} // namespace

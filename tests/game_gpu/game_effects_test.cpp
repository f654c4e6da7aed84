// The lot's effects on the sample lot: "lotfx" plays over the lot from the start, objects' effect
// commands start and stop effects at their objects, paused time holds them, and leaving the lot
// stops them all.

#include "game_fixture.hpp"

#include "app/effect_rules.hpp"
#include "scene/effect_player.hpp"
#include "sim/world.hpp"

namespace {

using namespace game_test;

TEST_F(GameTest, LotEffectsFollowTheLotAndItsObjects) {
    openFirstNeighborhood();
    enter(1);
    ASSERT_TRUE(game->lotEffects);
    ASSERT_TRUE(game->lotfx);
    EXPECT_TRUE(game->lotfx->placed && game->lotfx->emitting);
    EXPECT_EQ(game->lotfx->placement.m, game->lotPlacement.m);
    EXPECT_EQ(game->lotEffects->conditions,
              app::lotEffectConditions(game->lotDaylight ? std::optional(game->lotDaylight->environment())
                                                         : std::nullopt));
    auto& life = *game->lotLife;
    auto& world = life.simulation().world;
    ASSERT_TRUE(world.effectHandler);
    // Sound events reach the game (silently here, without a sound system).
    ASSERT_TRUE(world.soundEventHandler);
    ASSERT_TRUE(world.playSoundEvent);
    world.playSoundEvent(1, "sample_event");
    ASSERT_FALSE(game->scene.placedObjects.empty());
    const auto id = static_cast<std::int16_t>(game->scene.placedObjects.front().id);
    ts2::sim::EffectCommand start;
    start.objectId = id;
    start.effect = "lotfx";
    start.pictureName = "picture";
    world.effectHandler(start);
    ASSERT_EQ(game->objectEffects->running().size(), 1u);
    EXPECT_EQ(game->objectEffects->running()[0].effect->text, "picture");

    // Paused, the effects' time stands still.
    life.setPaused(true);
    game->frame();
    const double held = game->lotEffects->time;
    for (int i = 0; i < 3; ++i) game->frame();
    EXPECT_DOUBLE_EQ(game->lotEffects->time, held);
    EXPECT_TRUE(game->objectEffects->running()[0].effect->placed);

    ts2::sim::EffectCommand stop = start;
    stop.kind = 3;
    stop.category = 0;
    stop.forget = 1;
    world.effectHandler(stop);
    EXPECT_TRUE(game->objectEffects->running().empty());

    game->leaveLot();
    EXPECT_FALSE(game->lotEffects);
    EXPECT_FALSE(game->objectEffects);
}

} // namespace

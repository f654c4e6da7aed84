// The lot's effects on the sample lot: "lotfx" plays over the lot from the start, objects' effect
// commands start and stop effects at their objects, paused time holds them, and leaving the lot
// stops them all.

#include "game_fixture.hpp"

#include "app/lot/effect_rules.hpp"
#include "app/lot/lot_life.hpp"
#include "scene/effect_player.hpp"
#include "sim/world.hpp"

namespace {

using namespace game_test;

TEST_F(GameTest, LotEffectsFollowTheLotAndItsObjects) {
    openFirstNeighborhood();
    enter(1);
    ASSERT_TRUE(game->shownLot->lotEffects);
    ASSERT_TRUE(game->shownLot->lotfx);
    EXPECT_TRUE(game->shownLot->lotfx->placed && game->shownLot->lotfx->emitting);
    EXPECT_EQ(game->shownLot->lotfx->placement.m, game->shownLot->lotPlacement.m);
    EXPECT_EQ(game->shownLot->lotEffects->conditions,
              app::lotEffectConditions(game->shownLot->lotDaylight
                                           ? std::optional(game->shownLot->lotDaylight->environment())
                                           : std::nullopt));
    auto& life = *game->shownLot->lotLife;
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
    ASSERT_EQ(game->shownLot->objectEffects->running().size(), 1u);
    EXPECT_EQ(game->shownLot->objectEffects->running()[0].effect->text, "picture");

    // Paused, the effects' time stands still.
    life.setPaused(true);
    game->frame();
    const double held = game->shownLot->lotEffects->time;
    for (int i = 0; i < 3; ++i) game->frame();
    EXPECT_DOUBLE_EQ(game->shownLot->lotEffects->time, held);
    EXPECT_TRUE(game->shownLot->objectEffects->running()[0].effect->placed);

    ts2::sim::EffectCommand stop = start;
    stop.kind = 3;
    stop.category = 0;
    stop.forget = 1;
    world.effectHandler(stop);
    EXPECT_TRUE(game->shownLot->objectEffects->running().empty());

    game->leaveLot();
    EXPECT_FALSE(game->shownLot) << "the lot's effects go with it";
}

} // namespace

namespace {

using namespace game_test;

TEST_F(GameTest, NeighborhoodEffectsPlayAtTheirPlacesAndFollowDayAndNight) {
    openFirstNeighborhood();
    EXPECT_FALSE(game->hoodEffects); // the sample neighborhood has no effect places
    game->neighborhood.effectPlaces = {{"lotfx", 0.5f, {10, 20, 3}}, {"no such effect", 0, {0, 0, 0}}};
    game->startHoodEffects();
    ASSERT_TRUE(game->hoodEffects);
    ASSERT_EQ(game->hoodEffects->playing().size(), 1u);
    const auto& effect = *game->hoodEffects->playing().front();
    EXPECT_TRUE(effect.placed && effect.emitting);
    EXPECT_FLOAT_EQ(effect.placement.at(0, 3), 10);
    EXPECT_FLOAT_EQ(effect.placement.at(1, 3), 20);
    EXPECT_EQ(game->hoodEffects->conditions, 0x2801u);
    game->neighborhoodLighting.night = app::NeighborhoodLightState{};
    game->toggleDayNight();
    EXPECT_EQ(game->hoodEffects->conditions, 0x2800u); // at once
    game->toggleDayNight();
    EXPECT_EQ(game->hoodEffects->conditions, 0x2801u);
    game->frame();
}

} // namespace

namespace {

using namespace game_test;

TEST_F(GameTest, HandClicksShowTheirCostsAndMarkTheHandChanged) {
    openFirstNeighborhood();
    enter(1);
    game->shownLot->handClickPoint = {300, 200};
    struct Case {
        std::int32_t code;
        std::int64_t amount;
        bool changed;
        std::size_t costs;
    } cases[] = {{1, 250, true, 1}, {5, 0, true, 0}, {2, 900, false, 0}, {4, 0, false, 0}, {0, 0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        game->shownLot->handChanged = false;
        game->shownLot->costIndicator.shown.clear();
        app::HandResult result;
        result.code = c.code;
        result.amount = c.amount;
        game->shownLot->handClicked(result);
        EXPECT_EQ(game->shownLot->handChanged, c.changed);
        ASSERT_EQ(game->shownLot->costIndicator.shown.size(), c.costs);
        if (c.costs) EXPECT_EQ(game->shownLot->costIndicator.shown[0].amount, c.amount);
    }
    // A refusal at a lot point shows its reason there when the game has words for it.
    game->clearTip();
    game->shownLot->refusedHand({36, 1, std::array<float, 3>{10, 10, 1}});
    if (game->tipStart) {
        const auto expected = game->shownLot->lotLife->worldPoint(10, 10, 1);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(game->tipAnchor[static_cast<std::size_t>(i)], expected[i]);
    }
    // The hand holds nothing yet: selling, undoing and redoing change nothing.
    game->shownLot->handChanged = false;
    game->shownLot->sellObject(1);
    game->shownLot->sellHeld();
    game->shownLot->undoRedo(false);
    game->shownLot->undoRedo(true);
    EXPECT_FALSE(game->shownLot->handChanged);
}

} // namespace

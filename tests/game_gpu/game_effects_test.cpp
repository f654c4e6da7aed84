// The lot's effects on the sample lot: "lotfx" plays over the lot from the start, objects' effect
// commands start and stop effects at their objects, paused time holds them, leaving the lot stops
// them all; a burst of sparks drawn over the lot rises where its motion says.

#include "game_fixture.hpp"

#include "app/lot/effect_rules.hpp"
#include "app/lot/lot_life.hpp"
#include "formats/tga.hpp"
#include "scene/effect_models.hpp"
#include "scene/object_effects.hpp"
#include "sim/world.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <span>

namespace {

using namespace game_test;

// The sample's spark texture colour, as the sample install makes it.
constexpr std::array<int, 3> kSpark{0, 224, 200};

struct SparkPixels {
    std::size_t count = 0;
    double x = 0, y = 0; // centroid, y down
};

SparkPixels sparkPixels(const ts2::tga::Pixels& picture) {
    SparkPixels out;
    for (std::int32_t y = 0; y < picture.height; ++y)
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 4;
            bool near = true;
            for (std::size_t c = 0; c < 3; ++c) near = near && std::abs(int(picture.rgba[i + c]) - kSpark[c]) <= 8;
            if (!near) continue;
            ++out.count;
            out.x += x;
            out.y += y;
        }
    if (out.count) {
        out.x /= double(out.count);
        out.y /= double(out.count);
    }
    return out;
}

TEST_F(GameTest, LotEffectsFollowTheLotAndItsObjects) {
    openFirstNeighborhood();
    enter(1);
    auto& lot = *game->shownLot;
    ASSERT_TRUE(lot.lotEffects);
    ASSERT_TRUE(lot.lotfx);
    EXPECT_TRUE(lot.lotfx->emitting);
    EXPECT_EQ(lot.lotfx->givenPlace, app::emitterPlaceOf(lot.lotPlacement));
    ASSERT_EQ(lot.lotfx->parts.size(), 1u) << "the fountain";
    EXPECT_EQ(lot.lotEffects->requestedConditions,
              app::lotEffectConditions(lot.lotDaylight ? std::optional(lot.lotDaylight->environment()) : std::nullopt));
    auto& life = *lot.lotLife;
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
    start.effect = "sample_sparkle";
    start.slot = ""; // the object itself
    start.pictureName = "picture";
    world.effectHandler(start);
    auto& running = lot.objectEffects->runningEffects[id];
    ASSERT_EQ(running.size(), 1u);
    const auto sparkle = running.begin()->second.effect;
    EXPECT_EQ(sparkle->materialOverride, "picture");
    const auto& placed = game->scene.placedObjects.front();
    EXPECT_EQ(sparkle->givenPlace, app::emitterPlaceOf(game->scene.instances[placed.instance].placement));

    // The fountain runs with the lot's time and stands still while it is paused.
    life.setPaused(false);
    const auto& fountain = *lot.lotfx->parts[0].emitter;
    ASSERT_TRUE(until([&] { return fountain.particles.size() > 10; }));
    life.setPaused(true);
    game->frame();
    const float age = fountain.particles.front().age;
    for (int i = 0; i < 3; ++i) game->frame();
    EXPECT_EQ(fountain.particles.front().age, age);
    EXPECT_TRUE(sparkle->placed && sparkle->emitting);

    ts2::sim::EffectCommand stop = start;
    stop.kind = 3;
    stop.category = 0;
    stop.forget = 1;
    world.effectHandler(stop);
    game->frame();
    EXPECT_TRUE(lot.objectEffects->running(id).empty());

    game->leaveLot();
    EXPECT_FALSE(game->shownLot) << "the lot's effects go with it";
}

// One spark thrown up over the sample lot, stepped at 1/60 s: its sprite is drawn in the spark's
// colour, rises on the picture, and lies where constant acceleration puts it.
TEST_F(GameTest, ABurstOfSparksRisesOverTheLot) {
    openFirstNeighborhood();
    enter(1);
    auto& lot = *game->shownLot;
    auto& player = *lot.lotEffects;
    for (const auto& e : player.effects) e->stopEmitting(true);
    player.update(0, 0);
    const auto burst = player.play("sample_burst");
    ASSERT_TRUE(burst);
    // On the lot's ground in front of its house, which stands where the lot's camera looks.
    ts2::scene::EmitterPlace at;
    at.position = game->orbit.target;
    at.position[0] -= 8;
    at.position[1] -= 8;
    const ts2::scene::Vec3 p0 = at.position;
    burst->place(at, {});
    burst->startEmitting(false);
    ASSERT_EQ(burst->parts.size(), 1u);
    const auto& emitter = *burst->parts[0].emitter;

    ts2::render::Camera camera;
    camera.target = {p0[0], p0[1], p0[2] + 2.5f};
    camera.eye = {p0[0] + 9, p0[1] - 9, p0[2] + 5};
    camera.verticalFov = 0.8f;
    const auto shot = [&](int steps) {
        for (int i = 0; i < steps; ++i) player.update(1.0f / 60, 1.0f / 60);
        game->handOverParticles(player, camera, true);
        const fs::path file = save / ("burst" + std::to_string(steps) + ".png");
        EXPECT_TRUE(renderer->saveScreenshot(camera, 256, 256, file));
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto picture = ts2::tga::decodeImage(std::as_bytes(std::span(text.data(), text.size())), 256);
        EXPECT_TRUE(picture);
        if (const char* folder = std::getenv("ORVANE_TEST_PICTURES"))
            fs::copy_file(file, fs::path(folder) / file.filename(), fs::copy_options::overwrite_existing);
        return picture ? sparkPixels(*picture) : SparkPixels{};
    };
    const auto early = shot(30);
    // The kinematics: p0 + v t + a t^2 / 2 with v = 3 up and a = 1 down.
    ASSERT_EQ(emitter.particles.size(), 1u);
    const auto& p = emitter.particles[0];
    EXPECT_NEAR(p.age, 0.5f, 1e-5f);
    EXPECT_NEAR(p.position[0], p0[0], 1e-4f);
    EXPECT_NEAR(p.position[1], p0[1], 1e-4f);
    EXPECT_NEAR(p.position[2], p0[2] + 3 * p.age - p.age * p.age / 2, 1e-4f);
    const auto late = shot(60);
    ASSERT_EQ(emitter.particles.size(), 1u);
    EXPECT_NEAR(emitter.particles[0].position[2], p0[2] + 3 * 1.5f - 1.5f * 1.5f / 2, 1e-4f);
    EXPECT_GE(early.count, 30u);
    EXPECT_GE(late.count, 30u);
    EXPECT_GE(early.y - late.y, 10.0) << early.y << " to " << late.y;
}

TEST_F(GameTest, NeighborhoodEffectsPlayAtTheirPlacesAndFollowDayAndNight) {
    openFirstNeighborhood();
    EXPECT_TRUE(game->hoodEffects); // the sample neighborhood's fountain lays its puddle
    game->neighborhood.effectPlaces = {{"lotfx", 0.5f, {10, 20, 3}}, {"no such effect", 0, {0, 0, 0}}};
    game->startHoodEffects();
    ASSERT_TRUE(game->hoodEffects);
    ASSERT_EQ(game->hoodEffects->effects.size(), 1u);
    const auto& effect = *game->hoodEffects->effects.front();
    EXPECT_TRUE(effect.emitting);
    EXPECT_FLOAT_EQ(effect.givenPlace.position[0], 10);
    EXPECT_FLOAT_EQ(effect.givenPlace.position[1], 20);
    EXPECT_FLOAT_EQ(effect.givenPlace.rotation[3], std::sin(0.5f));
    EXPECT_EQ(game->hoodEffects->requestedConditions, 0x2801u);
    EXPECT_EQ(game->hoodEffects->factors.terrain != nullptr, static_cast<bool>(game->neighborhood.scene.terrain));
    game->neighborhoodLighting.night = ts2::scene::TerrainLight{};
    game->neighborhoodLighting.showsAtNight = false;
    game->toggleDayNight();
    EXPECT_EQ(game->hoodEffects->requestedConditions, 0x2800u); // at once
    game->frame();
    EXPECT_EQ(game->hoodEffects->conditions, 0x2800u);
    game->toggleDayNight();
    EXPECT_EQ(game->hoodEffects->requestedConditions, 0x2801u);
    game->frame();
}

} // namespace

// The sample install's own effects, played on the CPU: the burst's spark moves as constant
// acceleration says and is drawn as a camera-facing quad of its size, the meta-particles stay
// above a painted slope with their sparks and deaths, and "nhoodcam" drifts after a quarter second.

#include "scene/camera_drift.hpp"
#include "scene/effect_models.hpp"
#include "scene/painted_terrain.hpp"

#include "effects_fixture.hpp"
#include "support/sample_effects.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2::scene;

namespace {

// Reads the file on first use and keeps it for the whole run, so players and drifts can refer to
// it without each test parsing it again.
const ts2::effects::EffectsFile& sampleFile() {
    static const ts2::effects::EffectsFile file =
        ts2::effects::readEffectsFile(ts2::test::sample_effects::sampleEffectsFile());
    return file;
}

TEST(SampleEffects, TheBurstRisesAsConstantAccelerationSays) {
    EffectPlayer player(sampleFile(), 1);
    player.setLightState(1);
    auto burst = player.play("sample_burst");
    ASSERT_TRUE(burst);
    EmitterPlace at;
    at.position = {10, 10, 300};
    burst->place(at, {});
    burst->startEmitting(false);
    ParticleView view;
    view.forward = {-0.57735f, 0.57735f, -0.57735f};
    view.right = {0.70711f, 0.70711f, 0};
    // With right first, the product points upward, about (-0.41, 0.41, 0.82). The other order
    // would turn the quad upside down.
    view.up = vec3::cross(view.right, view.forward);
    for (int step = 1; step <= 90; ++step) {
        player.update(1.0f / 60, 1.0f / 60);
        // Fetched again after each update, since a reference into the effect's particles may not
        // survive changes to the list.
        const auto& particles = burst->parts[0].emitter->particles;
        ASSERT_EQ(particles.size(), 1u);
        const float t = particles[0].age;
        ASSERT_NEAR(t, step / 60.0f, 1e-5f);
        const Vec3& p = particles[0].position;
        EXPECT_NEAR(p[0], 10, 1e-4f);
        EXPECT_NEAR(p[1], 10, 1e-4f);
        // The spark starts at speed 3 and slows by 1 per second squared, so after 1.5 seconds it
        // stands at 303.375. Plain Euler steps of 1/60 would be off by about 0.0125 by then, far
        // outside the tolerance.
        EXPECT_NEAR(p[2], 300 + 3 * t - 1 * t * t / 2, 1e-4f) << step;
    }
    std::vector<ParticleVertex> vertices;
    std::vector<SpriteBatch> batches;
    // The callback turns a material name into a slot; only the spark's material gets one here.
    appendEffectSprites(
        player, view, [](const std::string& m) { return m == "sample_spark" ? 0 : -1; }, vertices, batches);
    ASSERT_EQ(vertices.size(), 6u);
    // One particle makes two triangles, six vertices. The second vertex is the corner where the
    // two sides of the first triangle meet, so its neighbours give the quad's height and width.
    const Vec3 corner = vertices[1].position, top = vertices[0].position, side = vertices[2].position;
    const Vec3 up = vec3::sub(top, corner), across = vec3::sub(side, corner);
    EXPECT_NEAR(vec3::length(up), 1, 1e-5f) << "the size curve's size";
    EXPECT_NEAR(vec3::length(across), 1, 1e-5f);
    EXPECT_NEAR(vec3::dot(vec3::mul(up, 1), view.up), 1, 1e-5f) << "facing the camera";
    EXPECT_NEAR(vec3::dot(across, view.right), 1, 1e-5f);
    // Half of both sides from the corner is the centre of the quad, which must lie on the particle
    // itself.
    const Vec3 middle = vec3::add(corner, vec3::mul(vec3::add(up, across), 0.5f));
    const Vec3& p = burst->parts[0].emitter->particles[0].position;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(middle[i], p[i], 1e-4f);
}

TEST(SampleEffects, MetaParticlesStayAboveAPaintedSlopeWithTheirSparks) {
    PaintedTerrain painted;
    painted.width = painted.height = 5;
    painted.cellSize = 10;
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 5; ++x) {
            // Samples are stored row by row with x running fastest. The slope steepens with y, so
            // a particle following a flat plane would end up below the ground.
            painted.heights.push_back(300 + 0.5f * static_cast<float>(x) + 0.25f * static_cast<float>(y * y));
            for (float n : {-0.05f, -0.05f, 1.0f}) painted.normals.push_back(n);
        }
    const EffectTerrain terrain = effectTerrain(painted);
    EffectPlayer player(sampleFile(), 3);
    player.setLightState(1);
    // The player keeps a pointer, so the terrain is declared before it and outlives it.
    player.factors.terrain = &terrain;
    auto meta = player.play("sample_meta");
    ASSERT_TRUE(meta);
    EmitterPlace at;
    // This point is sample (2, 2), where the ground is 300 + 1 + 1 = 302. The effect is therefore
    // placed two units under the surface and its particles must still come out above it.
    at.position = {20, 20, 300};
    meta->place(at, {});
    meta->startEmitting(false);
    std::size_t lived = 0;
    std::size_t deaths = 0;
    // Five seconds at 60 frames per second, long enough for particles to die and leave their death
    // effects.
    for (int frame = 0; frame < 300; ++frame) {
        player.update(1.0f / 60, 1.0f / 60);
        ASSERT_EQ(meta->parts.size(), 1u);
        for (const auto& p : meta->parts[0].meta->particles) {
            // Counts particles per frame, not separate particles: one that lives for 100 frames
            // adds 100.
            ++lived;
            ASSERT_GE(p.position[2], terrain.heightAt(p.position[0], p.position[1]) - 1e-3f);
            ASSERT_TRUE(p.effect);
            EXPECT_EQ(p.effect->name, "sample_meta_spark");
            // The spark effect a particle carries has to be moved along with it on each frame.
            EXPECT_NEAR(p.effect->givenPlace.position[2], p.position[2], 1e-4f);
        }
    }
    // Counts the death effects the player still holds after the last frame, not every death along
    // the way.
    for (const auto& e : player.effects) deaths += e->name == "sample_meta_spark_death";
    EXPECT_GT(lived, 100u);
    EXPECT_GT(deaths, 0u);
}

TEST(SampleEffects, TheNeighborhoodCameraDriftsAfterAQuarterSecond) {
    CameraDrift drift(sampleFile(), 12345);
    ASSERT_TRUE(drift.valid);
    // Both bits of the mask must be set, so the result is compared with the mask and not just with
    // zero.
    EXPECT_EQ(drift.cameraFlags & 0x840u, 0x840u);
    drift.reset();
    const Vec3 target{500, 400, 310};
    // Thirty steps of 1/120 make exactly the quarter second of waiting. The next step must start
    // the first segment.
    for (int i = 0; i < 30; ++i) {
        const auto s = drift.step(target, 1.0f / 120);
        ASSERT_FALSE(s.segmentStarted || s.hasYaw || s.hasPosition) << i;
    }
    ASSERT_TRUE(drift.step(target, 1.0f / 120).segmentStarted);
    CameraDrift::Step s;
    // Only the last of these steps is kept, so the checks below see the drift one second into its
    // movement.
    for (int i = 0; i < 120; ++i) s = drift.step(target, 1.0f / 120);
    ASSERT_TRUE(s.hasPosition && s.hasYaw);
    EXPECT_GT(std::hypot(s.position[0] - target[0], s.position[1] - target[1]), 0.01f);
    EXPECT_GT(s.yaw, 0);
}

TEST(SampleEffects, EveryEffectPlaysASecond) {
    EffectPlayer player(sampleFile(), 7);
    player.setLightState(1);
    const EffectTerrain ground = [] {
        // Level ground at height 0 that answers at any point, so effects that need terrain can run
        // as well.
        EffectTerrain t;
        t.width = t.length = 100;
        t.heightAt = [](float, float) { return 0.0f; };
        t.normalAt = [](float, float) { return Vec3{0, 0, 1}; };
        return t;
    }();
    player.factors.terrain = &ground;
    // Holding the pointers lets effects that finish during the second be examined afterwards, even
    // if the player drops them.
    std::vector<std::shared_ptr<PlayingEffect>> held;
    for (const auto& [name, list] : sampleFile().names) {
        auto e = player.play(name);
        ASSERT_TRUE(e) << name;
        EXPECT_TRUE(e->record) << name;
        EmitterPlace at;
        at.position = {50, 50, 2};
        e->place(at, {});
        e->startEmitting(false);
        held.push_back(e);
    }
    for (int i = 0; i < 60; ++i) player.update(1.0f / 60, 1.0f / 60);
    for (const auto& e : held) {
        const bool camera = e->name == "nhoodcam_camera"; // only the drift reads camera blocks
        // An effect without parts would play silently as nothing, so having none is accepted for
        // the camera effect alone.
        EXPECT_EQ(e->parts.empty(), camera) << e->name;
    }
    // These must still be emitting after the full second; the others are free to have finished.
    for (const std::string name :
         {"lotfx", "sample_glow", "sample_sparkle", "sample_smoke", "sample_sequence", "sample_model", "sample_meta"})
        EXPECT_TRUE(std::any_of(held.begin(), held.end(), [&](const auto& e) {
            return e->name == name && e->emitting;
        })) << name;
}

// The build tools play their markers by name and show nothing for a name the file lacks, so a
// missing one would go unseen in every picture.
TEST(SampleEffects, TheBuildToolsFindTheirMarkers) {
    // Uses a check that does not stop the test, so one run reports every missing name.
    for (const char* name : {"build_mode_tool_poof", "deckDrawCreate", "deckDrawCreateActive", "deckDrawDemolish",
                             "deckDrawDemolishActive", "AnchorPost", "levelToolActive", "terrainRaiseActive",
                             "terrainRaiseError", "terrainRaiseInactive", "terrainLowerActive", "terrainLowerError",
                             "terrainLowerInactive", "smoothToolActive", "smoothToolInactive"})
        EXPECT_TRUE(sampleFile().hasEffect(name)) << name;
}

} // namespace

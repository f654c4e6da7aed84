#pragma once
// The sample install's effects: the lot-wide "lotfx" fountain with its splashes, a rising burst,
// bouncing meta-particles that carry sparks, a sequence, a model, the effects the sample objects
// name, a persistent glow, the build tools' markers and the neighborhood camera's drift "nhoodcam"; every particle
// drawn with the spark texture, whose colour no other sample texture has. Shared by the sample-install maker and the
// tests that play them.

#include "effects_builder.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ts2::test::sample_effects {

inline constexpr const char* kSparkTexture = "sample_spark";
inline constexpr std::array<std::uint8_t, 4> kSparkColour{0, 224, 200, 255};

using ts2::effects::Curve;
using ts2::effects::MetaParticleFields;
using ts2::effects::ParticleFields;
using Builder = ts2::test::EffectsBuilder;

inline Curve curve(std::initializer_list<float> values) {
    Curve c;
    c.values = values;
    return c;
}

// A particle block drawn with the spark texture: no delays, from a point, one size, fully opaque.
inline ParticleFields spark(float size) {
    ParticleFields b;
    b.startDelayMin = b.startDelayMax = -1;
    b.repeatDelayMin = b.repeatDelayMax = -1;
    b.period = 1;
    b.sizeCurve = curve({size});
    b.aspectCurve = curve({1});
    b.alphaCurve = curve({1});
    b.materialName = kSparkTexture;
    return b;
}

// The sample install's effects file.
inline std::vector<std::byte> sampleEffectsFile() {
    Builder f;
    const auto particles = [&](const std::string& name, ParticleFields block, std::uint32_t flags = 0,
                               ts2::effects::Vec3 at = {0, 0, 0}) {
        Builder::Part part = Builder::part(1, f.add(std::move(block)));
        part.values.position = at;
        f.effect(name, flags).parts.push_back(part);
    };

    // The lot's fountain over the middle of the 20-tile lot, placed with the lot, above the sample
    // house's roof on the lot's ground at 0: sparks by rate under gravity, each ending in a splash.
    ParticleFields fountain = spark(0.25f);
    fountain.lifeMin = 1.0f;
    fountain.lifeMax = 1.4f;
    fountain.directionMin = {-0.25f, -0.25f, 1};
    fountain.directionMax = {0.25f, 0.25f, 1};
    fountain.speedMin = 3;
    fountain.speedMax = 4;
    fountain.volumeMin = {-0.1f, -0.1f, 0};
    fountain.volumeMax = {0.1f, 0.1f, 0};
    fountain.rateCurve = curve({40});
    fountain.force = {0, 0, -6};
    fountain.deathEffect = "lotfx_splash";
    particles("lotfx", fountain, 0, {10, 10, 6.5f});

    ParticleFields splash = spark(0.12f);
    splash.flags = 1; // one burst
    splash.cycleCount = 1;
    splash.lifeMin = splash.lifeMax = 0.3f;
    splash.directionMin = {-1, -1, 0.5f};
    splash.directionMax = {1, 1, 1};
    splash.speedMin = splash.speedMax = 1;
    splash.rateCurve = curve({3});
    splash.force = {0, 0, -6};
    particles("lotfx_splash", splash);

    // One spark thrown up and slowed down, the same every time.
    ParticleFields burst = spark(1);
    burst.flags = 1;
    burst.cycleCount = 1;
    burst.lifeMin = burst.lifeMax = 3;
    burst.directionMin = burst.directionMax = {0, 0, 1};
    burst.speedMin = burst.speedMax = 3;
    burst.rateCurve = curve({1});
    burst.force = {0, 0, -1};
    particles("sample_burst", burst);

    // The effects the sample objects name, and a glow that keeps six sparks alive at a slot.
    ParticleFields sparkle = spark(0.1f);
    sparkle.lifeMin = 0.4f;
    sparkle.lifeMax = 0.8f;
    sparkle.directionMin = {-1, -1, 0};
    sparkle.directionMax = {1, 1, 1};
    sparkle.speedMin = 0.5f;
    sparkle.speedMax = 1;
    sparkle.rateCurve = curve({20});
    sparkle.alphaCurve = curve({1, 0});
    particles("sample_sparkle", sparkle);
    ParticleFields smoke = spark(0.4f);
    smoke.lifeMin = 2;
    smoke.lifeMax = 3;
    smoke.directionMin = {-0.1f, -0.1f, 1};
    smoke.directionMax = {0.1f, 0.1f, 1};
    smoke.speedMin = smoke.speedMax = 0.5f;
    smoke.rateCurve = curve({5});
    smoke.sizeCurve = curve({0.2f, 0.6f});
    smoke.alphaCurve = curve({0.8f, 0});
    particles("sample_smoke", smoke);
    ParticleFields glow = spark(0.3f);
    glow.flags = 2; // a kept population
    glow.lifeMin = 1;
    glow.lifeMax = 1.5f;
    glow.directionMin = {-1, -1, -1};
    glow.directionMax = {1, 1, 1};
    glow.speedMin = glow.speedMax = 0.2f;
    glow.rateCurve = curve({6});
    particles("sample_glow", glow, 0x8); // persistent

    // Meta-particles born above the ground that fall, bounce and die off the terrain, each with a
    // spark; a dying one bursts.
    MetaParticleFields meta;
    meta.flags = (1ull << 6) | (1ull << 9) | (1ull << 14);
    meta.lifeMin = 2;
    meta.lifeMax = 3;
    meta.startDelayMin = meta.startDelayMax = -1;
    meta.repeatDelayMin = meta.repeatDelayMax = -1;
    meta.directionMin = {-1, -1, -1};
    meta.directionMax = {1, 1, -0.5f};
    meta.speedMin = 2;
    meta.speedMax = 3;
    meta.volumeMin = {-2, -2, 1};
    meta.volumeMax = {2, 2, 2};
    meta.rateCurve = curve({4});
    meta.period = 1;
    meta.sizeCurve = curve({1});
    meta.alphaCurve = curve({1});
    meta.effectName = "sample_meta_spark";
    meta.force = {0, 0, -9};
    meta.bounce = 0.6f;
    f.effect("sample_meta").parts.push_back(Builder::part(2, f.add(meta)));
    ParticleFields carried = spark(0.2f);
    carried.flags = 2;
    carried.lifeMin = carried.lifeMax = 100;
    carried.rateCurve = curve({1});
    particles("sample_meta_spark", carried);
    ParticleFields death = splash;
    death.rateCurve = curve({4});
    particles("sample_meta_spark_death", death);

    // A looping sequence of a puff and sparkles, and a model of the sample chest.
    ParticleFields puff = splash;
    puff.rateCurve = curve({6});
    particles("sample_puff", puff);
    f.effect("sample_sequence")
        .parts.push_back(Builder::part(
            6, f.add(Builder::Sequence{{{0.5f, 0.5f, "sample_puff"}, {0.5f, 0.5f, "sample_sparkle"}}, 0x1})));
    f.effect("sample_model")
        .parts.push_back(Builder::part(10, f.add(Builder::Model{"samplechest_cres", 1, {1, 1, 1, 1}})));

    // The build tools' markers: a poof where a piece is built or smashed, the platform tool's
    // outline sparks, the level tool's anchor post and the sculpt brush's rings, each a small
    // spark source at the place the tool gives it.
    ParticleFields poof = splash;
    poof.rateCurve = curve({8});
    particles("build_mode_tool_poof", poof);
    ParticleFields marker = spark(0.08f);
    marker.lifeMin = marker.lifeMax = 0.5f;
    marker.directionMin = {-0.2f, -0.2f, 1};
    marker.directionMax = {0.2f, 0.2f, 1};
    marker.speedMin = marker.speedMax = 0.3f;
    marker.rateCurve = curve({6});
    marker.alphaCurve = curve({1, 0});
    for (const char* name :
         {"deckDrawCreate", "deckDrawCreateActive", "deckDrawDemolish", "deckDrawDemolishActive", "AnchorPost",
          "levelToolActive", "terrainRaiseActive", "terrainRaiseError", "terrainRaiseInactive", "terrainLowerActive",
          "terrainLowerError", "terrainLowerInactive", "smoothToolActive", "smoothToolInactive"})
        particles(name, marker);

    // The neighborhood camera's drift: no pause, then one move of 8 to 10 s whose meta-particle
    // block gives the segment's length, drag and wobbles, and whose camera turns the heading by up
    // to 30 degrees and moves the point.
    f.effect("nhoodcam")
        .parts.push_back(Builder::part(6, f.add(Builder::Sequence{{{0, 0, ""}, {8, 10, "nhoodcam_move"}}, 0})));
    MetaParticleFields move;
    move.flags = 2;
    move.lifeMin = 6;
    move.lifeMax = 8;
    move.startDelayMin = move.startDelayMax = -1;
    move.repeatDelayMin = move.repeatDelayMax = -1;
    move.rateCurve = curve({1});
    move.period = 1;
    move.drag = 0.5f;
    for (auto& w : move.wobbleSettings) w = {1, 2, 2, 3, 0.1f, 0.05f, 0};
    move.effectName = "nhoodcam_camera";
    f.effect("nhoodcam_move").parts.push_back(Builder::part(2, f.add(move)));
    Builder::Camera camera;
    camera.flags = 0x40 | 0x800;
    camera.duration = 10;
    camera.curves[5] = curve({0, 30});
    camera.name = "nhoodcam";
    f.effect("nhoodcam_camera").parts.push_back(Builder::part(8, f.add(camera)));
    return f.bytes();
}

} // namespace ts2::test::sample_effects

/*
 * Tests particles that each carry a whole effect along, from birth through motion and ground
 * contact to death. Most tests drive a MetaParticles system directly with settings that leave
 * nothing to chance; one plays it as part of an effect through an EffectPlayer. The system moves
 * its particles and places the carried effects, but the effects themselves only advance when the
 * player is updated. When a particle dies by itself, its effect is left to finish and the effect
 * named with "_death" is played in the player.
 */
#include "scene/meta_particles.hpp"

#include "effects_fixture.hpp"
#include "scene/effect_player.hpp"
#include "scene/effect_terrain.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2::scene;
using namespace effectstest;

namespace {

// A player whose file has the carried spark and its death burst.
struct Carrier {
    // The file has to be declared before the player, because members are initialized in this order
    // and the player is built from the file.
    ts2::effects::EffectsFile file;
    EffectPlayer player;
    static Builder effects() {
        Builder b;
        particleEffect(b, "spark", steady(20, 0.5f));
        particleEffect(b, "spark_death", burst(3, 0.3f));
        return b;
    }
    Carrier() : file(effects().file()), player(file, 1) { player.setLightState(1); }
    // Counts the effects the player holds at this moment by name, which is how the tests see death
    // bursts.
    std::size_t count(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& e : player.effects) n += e->name == name;
        return n;
    }
};

// Meta-particles from one point with one velocity, carrying "spark".
MetaParticleFields thrown(const ts2::effects::Vec3& from, const ts2::effects::Vec3& velocity, float n = 1) {
    MetaParticleFields m;
    m.flags = bit(0);
    m.cycleCount = 1;
    m.lifeMin = m.lifeMax = 5;
    m.startDelayMin = m.startDelayMax = -1;
    m.repeatDelayMin = m.repeatDelayMax = -1;
    m.volumeMin = m.volumeMax = from;
    const float speed = vec3::length(velocity);
    m.directionMin = m.directionMax = velocity;
    m.speedMin = m.speedMax = speed;
    m.rateCurve = curve({n});
    m.period = 1;
    m.sizeCurve = curve({1});
    m.alphaCurve = curve({1});
    m.effectName = "spark";
    return m;
}

// A square from 0 to side with level ground at height 0. EffectFactors keeps only a pointer to a
// terrain, so the returned object has to be stored and outlive the updates.
EffectTerrain flatGround(float side = 10) {
    EffectTerrain t;
    t.width = t.length = side;
    t.heightAt = [](float, float) { return 0.0f; };
    t.normalAt = [](float, float) { return Vec3{0, 0, 1}; };
    return t;
}

// Steps only the system. Carried effects are placed but don't advance, which is enough for tests
// about motion.
void run(MetaParticles& m, int frames, float dt, const EffectFactors& f) {
    for (int i = 0; i < frames; ++i) m.update(dt, f);
}
// The system and the effects it carries, which the player steps.
void run(MetaParticles& m, EffectPlayer& player, int frames, float dt) {
    for (int i = 0; i < frames; ++i) {
        // The system goes first, so the player steps the carried effects at their new places.
        m.update(dt, player.factors);
        player.update(dt, dt);
    }
}

TEST(MetaParticles, AMissingCarriedEffectMakesNothing) {
    Carrier c;
    MetaParticleFields m = thrown({0, 0, 0}, {1, 0, 0});
    m.effectName = "nothing";
    MetaParticles system(m, c.player, 1, 0);
    // The name is looked up on construction. A system without its effect is invalid, and starting
    // it is harmless and has no effect.
    EXPECT_FALSE(system.valid);
    system.startEmitting(false);
    EXPECT_FALSE(system.emitting);
}

TEST(MetaParticles, CarriedEffectsFollowAndDieWithTheirParticles) {
    Carrier c;
    MetaParticleFields m = thrown({0, 0, 0}, {1, 0, 0}, 3);
    m.lifeMin = m.lifeMax = 0.5f;
    MetaParticles system(m, c.player, 1, 2);
    EmitterPlace space;
    space.position = {0, 0, 100};
    system.place({}, space);
    system.startEmitting(false);
    system.update(0.1f, {});
    ASSERT_EQ(system.particles.size(), 3u);
    const auto& carried = system.particles[0].effect;
    ASSERT_TRUE(carried);
    // The system was made at depth 2, and whatever it carries lies one level deeper.
    EXPECT_EQ(carried->depth, 3);
    EXPECT_NEAR(carried->givenPlace.position[0], system.particles[0].position[0], 1e-6f);
    // The surrounding space is handed on separately and isn't added to the particle's own place.
    EXPECT_EQ(carried->givenSpace.position, space.position);
    // Five more steps bring the age to 0.6 seconds, past the life of 0.5. All three particles are
    // gone, but their sparks are kept in dyingEffects until they finish.
    run(system, c.player, 5, 0.1f);
    EXPECT_TRUE(system.particles.empty());
    EXPECT_EQ(c.count("spark_death"), 3u) << "each death bursts";
    EXPECT_FALSE(system.dyingEffects.empty()) << "the sparks live out";
    run(system, c.player, 20, 0.1f);
    // The system counts as emitting until the last dying effect has ended, so an owner mustn't
    // drop it when its particles run out.
    EXPECT_FALSE(system.emitting) << "once every spark is gone";
}

TEST(MetaParticles, StoppingNowEndsEverythingWithoutDeaths) {
    Carrier c;
    const MetaParticleFields m = thrown({0, 0, 0}, {1, 0, 0}, 4);
    MetaParticles system(m, c.player, 1, 0);
    system.startEmitting(false);
    system.update(0.1f, {});
    ASSERT_EQ(system.particles.size(), 4u);
    // A copy and not a reference into the particle, because stopping at once empties the particle
    // list and a reference would dangle.
    const auto carried = system.particles[0].effect;
    system.stopEmitting(true);
    EXPECT_TRUE(system.particles.empty());
    EXPECT_TRUE(system.dyingEffects.empty());
    EXPECT_FALSE(carried->emitting);
    EXPECT_EQ(c.count("spark_death"), 0u);
}

TEST(MetaParticles, PathsEndWithTheirLastKey) {
    Carrier c;
    // Fifteen steps make 1.5 seconds. A last key at 1 ends the particle there, although its life
    // is 5; a last key at 0 sets no end, so the particle remains.
    for (const float last : {1.0f, 0.0f}) {
        SCOPED_TRACE(last);
        MetaParticleFields m = thrown({0, 0, 0}, {1, 0, 0});
        m.flags |= bit(30);
        m.path = {{{2, 0, 0}, {0, 0, 0}, last}};
        MetaParticles system(m, c.player, 1, 0);
        system.startEmitting(false);
        run(system, 15, 0.1f, {});
        EXPECT_EQ(system.particles.size(), last == 0 ? 1u : 0u);
    }
}

TEST(MetaParticles, WithoutTerrainTheGroundIsLeftOut) {
    Carrier c;
    MetaParticleFields m = thrown({5, 5, 1}, {0, 0, -5});
    m.flags |= bit(6);
    MetaParticles system(m, c.player, 1, 0);
    system.startEmitting(false);
    run(system, 10, 0.1f, {});
    ASSERT_EQ(system.particles.size(), 1u);
    // Falling at 5 for one second from height 1 leads to about -4, so a floor at 0 would show
    // clearly.
    EXPECT_LT(system.particles[0].position[2], -3) << "it fell through";
    // The message appears once, not for each of the ten updates.
    EXPECT_EQ(timesLogged("effects: metaparticles meet the ground only in the neighborhood so far (spark)"), 1u);
}

TEST(MetaParticles, TheGroundStopsBouncesAndSlides) {
    const EffectTerrain ground = flatGround();
    EffectFactors factors;
    factors.terrain = &ground;
    // In the first two cases a step of 1/15 second moves the particle down by 0.133 from a height
    // of 0.01, so it meets the ground at once. With bounce 0 only the part of the velocity along
    // the ground is left; with bounce 1 the part into the ground is reversed in full. The other
    // two start at height 1, out of reach of the ground, so their results come from the flags
    // alone.
    const struct {
        const char* name;
        float bounce;
        std::uint64_t flags;
        Vec3 from, velocity;
        Vec3 after; // velocity after one sub-step
    } cases[] = {
        {"slides", 0, bit(6), {5, 5, 0.01f}, {1, 0, -2}, {1, 0, 0}},
        {"bounces", 1, bit(6), {5, 5, 0.01f}, {0, 0, -2}, {0, 0, 2}},
        {"mirrored going up", 1, bit(6) | bit(7), {5, 5, 1}, {0, 0, 2}, {0, 0, -2}},
        {"kept on the ground", 0, bit(10), {5, 5, 1}, {1, 0, 0}, {1, 0, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Carrier c;
        MetaParticleFields m = thrown(k.from, k.velocity);
        m.flags |= k.flags | bit(24); // sub-steps with wobbles of no strength
        m.bounce = k.bounce;
        MetaParticles system(m, c.player, 1, 0);
        system.startEmitting(false);
        system.update(1.0f / 15, factors);
        ASSERT_EQ(system.particles.size(), 1u);
        const auto& p = system.particles[0];
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.velocity[i], k.after[i], 1e-4f) << i;
        EXPECT_GE(p.position[2], -1e-6f);
    }
}

TEST(MetaParticles, BouncesKillAsOftenAsAsked) {
    const EffectTerrain ground = flatGround();
    EffectFactors factors;
    factors.terrain = &ground;
    // All 200 particles hit the ground in the single step. At a chance of 0.5 about 100 survive,
    // with a standard deviation near 7, so the limits of 50 and 150 leave ample room for another
    // random sequence.
    for (const float die : {0.0f, 0.5f}) {
        SCOPED_TRACE(die);
        Carrier c;
        MetaParticleFields m = thrown({5, 5, 0.01f}, {0, 0, -2}, 200);
        m.flags |= bit(6);
        m.bounce = 0.5f;
        m.dieOnBounce = die;
        MetaParticles system(m, c.player, 1, 0);
        system.startEmitting(false);
        system.update(1.0f / 15, factors);
        if (die == 0) {
            EXPECT_EQ(system.particles.size(), 200u);
        } else {
            EXPECT_GT(system.particles.size(), 50u);
            EXPECT_LT(system.particles.size(), 150u);
        }
    }
}

TEST(MetaParticles, BirthsAndDeathsAtTheTerrainsEdges) {
    const EffectTerrain ground = flatGround();
    EffectFactors factors;
    factors.terrain = &ground;
    const struct {
        float x;
        std::uint64_t flags;
        std::size_t alive;
    } cases[] = {{0, bit(14), 1}, {10, bit(14), 0}, {0, bit(14) | bit(9), 0}, {5, bit(14) | bit(9), 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.x);
        Carrier c;
        MetaParticleFields m = thrown({k.x, 5, 3}, {0, 1, 0});
        m.flags |= k.flags | bit(24);
        // Replaces the block's height of 3 by a range of 1 to 2. The particle moves only along y,
        // so its height after the update is still that of its birth.
        m.volumeMin[2] = 1;
        m.volumeMax[2] = 2;
        MetaParticles system(m, c.player, 1, 0);
        system.startEmitting(false);
        system.update(0.01f, factors);
        ASSERT_EQ(system.particles.size(), k.alive);
        if (k.alive) {
            const float z = system.particles[0].position[2];
            EXPECT_GE(z, 1);
            EXPECT_LE(z, 2) << "born above the ground, not at the block's height";
        }
    }
}

TEST(MetaParticles, SampleLikeMetaParticlesStayAboveAPaintedSlope) {
    Builder b;
    particleEffect(b, "spark", steady(20, 0.5f));
    particleEffect(b, "spark_death", burst(3, 0.3f));
    MetaParticleFields m = thrown({0, 0, 0}, {0, 0, -1});
    m.flags = bit(6) | bit(9) | bit(14);
    m.cycleCount = 0;
    m.rateCurve = curve({20});
    m.lifeMin = 2;
    m.lifeMax = 3;
    m.directionMin = {-1, -1, -1};
    m.directionMax = {1, 1, -0.5f};
    m.speedMin = 2;
    m.speedMax = 3;
    m.volumeMin = {-4, -4, 1};
    m.volumeMax = {4, 4, 2};
    m.force = {0, 0, -9};
    m.bounce = 0.6f;
    b.effect("meta").parts.push_back(Builder::part(2, b.add(m)));
    const auto file = b.file();
    EffectPlayer player(file, 1);
    player.setLightState(1);
    EffectTerrain slope;
    slope.width = slope.length = 20;
    slope.heightAt = [](float x, float y) { return 0.3f * x + 0.1f * y; };
    // The normal of z = 0.3x + 0.1y points along {-0.3, -0.1, 1}. It must agree with heightAt, and
    // it is scaled to length 1.
    slope.normalAt = [](float, float) {
        const Vec3 n{-0.3f, -0.1f, 1};
        return vec3::mul(n, 1 / vec3::length(n));
    };
    player.factors.terrain = &slope;
    auto effect = player.play("meta");
    EmitterPlace at;
    // The effect stands at height 0, while the ground at (10, 10) is at 4. Births spread over x
    // and y from 6 to 14, where the ground is never below 2.4, so a birth height of 1 to 2 has to
    // be counted from the ground or the first check below fails.
    at.position = {10, 10, 0};
    effect->place(at, {});
    effect->startEmitting(false);
    std::size_t seen = 0, deaths = 0;
    for (int frame = 0; frame < 180; ++frame) {
        player.update(1.0f / 60, 1.0f / 60);
        const MetaParticles& system = *effect->parts[0].meta;
        for (const auto& p : system.particles) {
            ++seen;
            ASSERT_GE(p.position[2], slope.heightAt(p.position[0], p.position[1]) - 1e-3f);
            ASSERT_TRUE(p.effect);
            EXPECT_NEAR(p.effect->givenPlace.position[0], p.position[0], 1e-5f) << "the carried effect follows";
        }
    }
    for (const auto& e : player.effects) deaths += e->name == "spark_death";
    // Guards against an empty pass: without particles the checks in the loop would never run.
    EXPECT_GT(seen, 1000u);
    EXPECT_GT(deaths, 0u);
}

TEST(MetaParticles, AFullSystemRefusesMore) {
    Carrier c;
    MetaParticleFields m = thrown({0, 0, 0}, {1, 0, 0}, 2000);
    m.flags = bit(0);
    m.cycleCount = 0;
    m.period = 0.001f;
    // A life of 100 seconds means no particle dies during the update, so the count can only rise
    // until the limit stops it. The refusal is logged once, however many births are turned away.
    m.lifeMin = m.lifeMax = 100;
    MetaParticles system(m, c.player, 1, 0);
    system.startEmitting(false);
    system.update(0.5f, {});
    EXPECT_EQ(system.particles.size(), MetaParticles::maxParticles);
    EXPECT_EQ(timesLogged("effects: metaparticles reached the most particles one may have (spark)"), 1u);
}

TEST(MetaParticles, WavesMoveTheCarriedEffects) {
    Carrier c;
    MetaParticleFields m = thrown({0, 0, 0}, {0, 0, 0});
    m.speedMin = m.speedMax = 0;
    // The particle has no speed of its own, so the whole offset comes from the wave: 2 * sin(1 *
    // 0.5), about 0.96 along z. The carried effect has to receive the place with the wave
    // included.
    m.waves = {{1, {0, 0, 0}, {0, 0, 2}}};
    MetaParticles system(m, c.player, 1, 0);
    system.startEmitting(false);
    system.update(0.5f, {});
    ASSERT_EQ(system.particles.size(), 1u);
    EXPECT_NEAR(system.particles[0].effect->givenPlace.position[2], 2 * std::sin(0.5f), 1e-5f);
}

} // namespace

/*
 * Steps particle emitters through short runs and checks the particles and deaths they leave.
 * burst() and rate() give plain settings that the tests then alter; an emitter takes them with a
 * seed, needs startEmitting, and moves on with update, which run() repeats at a fixed frame time.
 * The tests read the emitter's public state directly and collect deaths with takeDeathPositions,
 * which also empties the list. Equal minimum and maximum values take chance out of a setting, so
 * results can be worked out by hand; where chance remains, the tests check bounds or compare two
 * emitters.
 */
#include "scene/particle_emitter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ts2::scene;
using ts2::effects::Attractor;
using ts2::effects::ParticleFields;

namespace {

// The one is widened before the shift, so bits above 31 work too; b must be from 0 to 63.
constexpr std::uint64_t bit(int b) { return std::uint64_t(1) << b; }

// A burst of one particle rising from the origin, living 10 s, without variation or delays.
ParticleFields burst() {
    ParticleFields b;
    // Bit 0 turns the curve's value into the number of particles in a burst instead of a rate per
    // second.
    b.flags = bit(0);
    b.lifeMin = b.lifeMax = 10;
    b.startDelayMin = b.startDelayMax = -1;
    b.repeatDelayMin = b.repeatDelayMax = -1;
    b.directionMin = b.directionMax = {0, 0, 1};
    b.speedMin = b.speedMax = 2;
    b.rateCurve.values = {1};
    b.period = 1;
    b.cycleCount = 1;
    return b;
}

// Steady emission made from burst(): no flags, and a cycle count of 0, which sets no end to the
// cycles. Life, speed and direction stay as they are there.
ParticleFields rate(float perSecond) {
    ParticleFields b = burst();
    b.flags = 0;
    b.cycleCount = 0;
    b.rateCurve.values = {perSecond};
    return b;
}

// The default frame time makes 60 frames one second.
void run(ParticleEmitter& e, int frames, float dt = 1.0f / 60, const EffectFactors& f = {}) {
    for (int i = 0; i < frames; ++i) e.update(dt, f);
}

} // namespace

// After 30 frames, t = 0.5, the closed form gives x = 1.0625, z = 3 + 1 - 0.125 = 3.875 and an
// upward speed of 1.5. The tolerance of 1e-4 matters: adding velocity times frame time in steps
// would be off by about 0.004 in z.
TEST(ParticleEmitter, BurstParticleFollowsConstantAcceleration) {
    ParticleFields b = burst();
    b.force = {0.5f, 0, -1};
    ParticleEmitter e(b, 7);
    e.place.position = {1, 2, 3};
    e.startEmitting(false);
    run(e, 30);
    ASSERT_EQ(e.particles.size(), 1u);
    const Particle& p = e.particles[0];
    const float t = 0.5f;
    EXPECT_NEAR(p.age, t, 1e-5);
    EXPECT_NEAR(p.position[0], 1 + 0.5f * t * t / 2, 1e-4);
    EXPECT_NEAR(p.position[1], 2, 1e-4);
    EXPECT_NEAR(p.position[2], 3 + 2 * t - t * t / 2, 1e-4);
    EXPECT_NEAR(p.velocity[2], 2 - t, 1e-4);
    EXPECT_EQ(p.size, 1);
    EXPECT_EQ(p.colour, (Vec3{1, 1, 1}));
    EXPECT_TRUE(e.emissionOver); // one cycle, then only the particle lives on
}

TEST(ParticleEmitter, SeedZeroIsSeedOne) {
    ParticleFields b = rate(30);
    // Spreads the start positions at random, so equal positions mean equal draws. Without a volume
    // both emitters would start their particles at the origin whatever the seed.
    b.volumeMin = {-1, -1, -1};
    b.volumeMax = {1, 1, 1};
    ParticleEmitter zero(b, 0), one(b, 1);
    zero.startEmitting(false);
    one.startEmitting(false);
    run(zero, 20);
    run(one, 20);
    ASSERT_EQ(zero.particles.size(), one.particles.size());
    // back() below needs at least one particle.
    ASSERT_FALSE(zero.particles.empty());
    EXPECT_EQ(zero.particles.back().position, one.particles.back().position);
}

TEST(ParticleEmitter, EmissionModes) {
    struct Case {
        const char* name;
        std::uint64_t flags;
        std::vector<float> curve;
        float rateScale;
        float rateFactor;
        // Bounds and not one number, because the last particle of a rate may fall just past the
        // final frame.
        std::size_t low, high; // particles after one second
    };
    // The scales multiply: 60 * 0.5 * 0.5 = 15 for a rate and 21 * 2 * 3 = 126 for a large burst.
    // A burst of 20 still ignores them, as does a population, where 4.5 rounds up to 5.
    const Case cases[] = {
        {"rate", 0, {60}, 1, 1, 59, 60},
        {"rate, scaled by part and player", 0, {60}, 0.5f, 0.5f, 14, 15},
        {"rate, empty curve", 0, {}, 1, 1, 0, 0},
        {"small burst ignores scales", bit(0), {20}, 2, 3, 20, 20},
        {"large burst takes scales", bit(0), {21}, 2, 3, 126, 126},
        {"burst, empty curve", bit(0), {}, 1, 1, 0, 0},
        {"population", bit(1), {4.5f}, 2, 3, 5, 5},
        {"population, empty curve", bit(1), {}, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleFields b = rate(0);
        b.flags = c.flags;
        b.rateCurve.values = c.curve;
        // Longer than the one-second run, so a burst fires once. The life of 10 s keeps deaths out
        // of the counts.
        b.period = 2;
        ParticleEmitter e(b, 3);
        e.rateScale = c.rateScale;
        EffectFactors f;
        f.rateFactor = c.rateFactor;
        e.startEmitting(false);
        run(e, 60, 1.0f / 60, f);
        EXPECT_GE(e.particles.size(), c.low);
        EXPECT_LE(e.particles.size(), c.high);
    }
}

TEST(ParticleEmitter, ParticleBornDeadLeavesOnlyADeathPosition) {
    for (const char* death : {"", "puff"}) {
        SCOPED_TRACE(death);
        ParticleFields b = rate(60);
        b.lifeMin = b.lifeMax = 0.01f; // both particles of a 1/30 s frame are older than this
        b.deathEffect = death;
        ParticleEmitter e(b, 1);
        e.startEmitting(false);
        e.update(1.0f / 30, {});
        EXPECT_TRUE(e.particles.empty());
        // Death positions are kept only when a death effect is named.
        EXPECT_EQ(e.takeDeathPositions().size(), std::string(death).empty() ? 0u : 2u);
        EXPECT_TRUE(e.deathPositions.empty());
    }
}

TEST(ParticleEmitter, TeleportDoesNotSmear) {
    for (float move : {0.5f, 5.0f}) {
        SCOPED_TRACE(move);
        // Ten particles in each frame of 1/60 s, enough to show whether they spread along the
        // move.
        ParticleFields b = rate(600);
        // At rest, a particle's position is its place of birth.
        b.speedMin = b.speedMax = 0;
        ParticleEmitter e(b, 1);
        e.startEmitting(false);
        e.update(1.0f / 60, {});
        // Drops the first frame's particles, which were born at the origin and would hide where
        // the second frame's began.
        e.particles.clear();
        e.place.position = {move, 0, 0};
        e.update(1.0f / 60, {});
        ASSERT_FALSE(e.particles.empty());
        // Starts at the new place, the farthest a particle can be born. After a move of 0.5 the
        // lowest must be under 0.1; after a move of 5 it must still be 5.
        float lowest = move;
        for (const Particle& p : e.particles) lowest = std::min(lowest, p.position[0]);
        if (move > 1) EXPECT_FLOAT_EQ(lowest, move); // all at the new place
        else EXPECT_LT(lowest, move * 0.2f);         // spread back along the way
    }
}

TEST(ParticleEmitter, StoppingNowOrLettingParticlesFinish) {
    ParticleFields b = rate(60);
    b.lifeMin = b.lifeMax = 0.5f;
    b.deathEffect = "puff";
    ParticleEmitter now(b, 1), later(b, 1);
    for (ParticleEmitter* e : {&now, &later}) {
        e->startEmitting(false);
        // 20 frames are a third of a second, less than the life of 0.5 s, so the particles made
        // are still alive at the stop.
        run(*e, 20);
        e->takeDeathPositions();
    }
    now.stopEmitting(true);
    EXPECT_FALSE(now.emitting);
    EXPECT_TRUE(now.particles.empty());
    run(now, 5);
    // Particles cleared by an immediate stop don't count as deaths, although a death effect is
    // named.
    EXPECT_TRUE(now.takeDeathPositions().empty());

    // Ends the making of particles but not the emitter, which counts as emitting until its last
    // particle is gone.
    later.stopEmitting(false);
    EXPECT_TRUE(later.emitting);
    const std::size_t living = later.particles.size();
    // 31 frames last about 0.517 s, just over one life, so even the youngest particle has died.
    run(later, 31);
    EXPECT_FALSE(later.emitting);
    EXPECT_TRUE(later.particles.empty());
    // As many deaths as there were particles at the stop: none was born afterwards and none
    // vanished unreported.
    EXPECT_EQ(later.takeDeathPositions().size(), living);
}

TEST(ParticleEmitter, WarmStartsAndHeldLastCycle) {
    ParticleFields b = rate(10);
    b.warmUpTime = 2;
    b.cycleCount = 3;
    // The rate climbs from 0 to 20 within each one-second cycle, so it makes about 10 particles a
    // cycle and 20 in the warm-up of 2 s.
    b.rateCurve.values = {0, 20}; // 20 a second at a cycle's end
    {
        ParticleEmitter e(b, 1);
        e.startEmitting(true); // a counted emitter without hold can't be warmed
        EXPECT_FALSE(e.emitting);
    }
    // Bit 2 holds the last cycle, which lets an emitter with a cycle count be warmed.
    b.flags = bit(2);
    ParticleEmitter e(b, 1);
    e.startEmitting(true);
    // Starting only notes the warm-up; the first update carries it out.
    EXPECT_TRUE(e.warmPending);
    e.update(1.0f / 60, {});
    EXPECT_GT(e.particles.size(), 10u);
    // The front particle is the oldest. At this curve 10 * t * t reaches 1 after about 0.32 s, so
    // it is about 1.7 s old.
    EXPECT_GT(e.particles.front().age, 1.5f); // the rate rises from 0 within a cycle
    // Past the three cycles the last one is held: particles keep coming at the end rate.
    run(e, 60 * 12);
    // The 12 s run outlasts a life of 10 s, so the warm-up's particles are gone and births and
    // deaths balance at about 20 * 10 = 200.
    const std::size_t before = e.particles.size();
    run(e, 60);
    EXPECT_TRUE(e.emitting);
    EXPECT_FALSE(e.emissionOver);
    // Cycles count from 0, so 2 is the last of three, and it stays there while held.
    EXPECT_EQ(e.cycle, 2u);
    EXPECT_NEAR(static_cast<double>(e.particles.size()), static_cast<double>(before), 2.0); // steady state
    EXPECT_GE(e.particles.size(), 190u);                                                    // 20 a second living 10 s
}

// The volume reaches 2 from the centre on each axis. The sphere stays within 2, while only a box
// reaches past 2.5, towards corners about 3.46 away. A ring of thickness 0.25 lies between 2 *
// 0.75 = 1.5 and 2 from the z axis, within 0.5 of the middle in height.
TEST(ParticleEmitter, StartVolumes) {
    struct Case {
        const char* name;
        std::uint64_t flags;
        float ring;
    };
    const Case cases[] = {{"box", 0, -1}, {"sphere", bit(8), -1}, {"ring", 0, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // About 100 particles in the single frame, so a few near the box's corners can be
        // expected.
        ParticleFields b = rate(6000);
        b.flags = c.flags;
        b.speedMin = b.speedMax = 0;
        b.ringThickness = c.ring;
        b.volumeMin = {-2, -2, -2};
        b.volumeMax = {2, 2, 2};
        ParticleEmitter e(b, 5);
        e.startEmitting(false);
        e.update(1.0f / 60, {});
        ASSERT_GT(e.particles.size(), 50u);
        float farthest = 0, nearest = 10;
        for (const Particle& p : e.particles) {
            const Vec3& q = p.position;
            const float r = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            // Distance from the z axis alone, which is what bounds a ring.
            const float m = std::sqrt(q[0] * q[0] + q[1] * q[1]);
            farthest = std::max(farthest, r);
            nearest = std::min(nearest, c.ring >= 0 ? m : r);
            if (c.ring >= 0) {
                EXPECT_GE(m, 2 * 0.75f - 1e-4);
                EXPECT_LE(m, 2 + 1e-4);
                EXPECT_LE(std::fabs(q[2]), 2 * 0.25f);
            }
        }
        if (c.flags & bit(8)) {
            EXPECT_LT(farthest, 2);
        }
        if (c.ring < 0 && !(c.flags & bit(8))) {
            EXPECT_GT(farthest, 2.5f); // box corners
        }
    }
}

TEST(ParticleEmitter, Attractors) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        float killRadius;
        bool dies;
        float y;   // where the attractor stands on the y axis
        // Compared by sign only, so the tests don't depend on how strength and range make up the
        // force.
        Vec3 pull; // sign of the velocity after one frame
    };
    // The particle starts at rest at the origin.
    const Case cases[] = {
        {"point", 0, 0, false, 3, {0, 1, 0}},
        {"point, catching", 0, 5, true, 3, {0, 0, 0}},
        {"no x: still pulled along y", 2, 0, false, 3, {0, 1, 0}},
        {"x only: no pull", 3, 0, false, 3, {0, 0, 0}},
        {"sphere from outside: pulled in to radius 1", 4, 0, false, 3, {0, 1, 0}},
        {"sphere from inside: pushed out to radius 1", 4, 0, false, 0.5f, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleFields b = burst();
        b.flags |= bit(26);
        // With no starting speed, whatever velocity there is comes from the attractor.
        b.speedMin = b.speedMax = 0;
        b.deathEffect = "puff";
        Attractor a;
        a.kind = c.kind;
        a.position = {0, c.y, 0};
        a.strength.values = {4};
        a.range = 10;
        // The particle is 3 away from the "point" attractor, so a radius of 5 catches it in the
        // first frame and 0 never does.
        a.killRadius = c.killRadius;
        b.attractors = {a};
        ParticleEmitter e(b, 1);
        e.startEmitting(false);
        e.update(1.0f / 60, {});
        EXPECT_EQ(e.particles.empty(), c.dies);
        EXPECT_EQ(e.takeDeathPositions().size(), c.dies ? 1u : 0u);
        // A caught particle leaves the list empty, and there is no velocity to read.
        if (c.dies) continue;
        ASSERT_EQ(e.particles.size(), 1u);
        for (int i = 0; i < 3; ++i) {
            const float v = e.particles[0].velocity[i];
            // Gives -1, 0 or 1. A 0 in the table asks for a velocity of exactly zero on that axis.
            EXPECT_EQ((v > 0) - (v < 0), static_cast<int>(c.pull[i])) << i;
        }
    }
}

// A particle lives 10 s, so without bit 30 there would be two after the second burst. With it the
// first one dies early and still reports a death position.
TEST(ParticleEmitter, NewCycleKillsWithBit30) {
    ParticleFields b = burst();
    b.flags |= bit(30);
    b.cycleCount = 0;
    b.period = 0.5f;
    b.deathEffect = "puff";
    ParticleEmitter e(b, 1);
    e.startEmitting(false);
    run(e, 31); // a second burst at 0.5 s replaces the first
    EXPECT_EQ(e.particles.size(), 1u);
    EXPECT_EQ(e.takeDeathPositions().size(), 1u);
}

TEST(ParticleEmitter, ValuesOutOfRangeMakeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad value at a time: a life that isn't a number, a warm-up beyond the range, and an
    // infinite rate as the curve's second value.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        ParticleFields b = rate(600);
        if (which == 0) b.lifeMax = nan;
        if (which == 1) b.warmUpTime = 2e6f;
        if (which == 2) b.rateCurve.values = {1, std::numeric_limits<float>::infinity()};
        ParticleEmitter e(b, 1);
        // Settings are judged when the emitter is built. Starting and updating a refused emitter
        // is still allowed and makes nothing.
        EXPECT_FALSE(e.valid);
        e.startEmitting(false);
        run(e, 3);
        EXPECT_TRUE(e.particles.empty());
    }
}

TEST(ParticleEmitter, FullEmitterEndsEachBurstAtTheFirstRefusal) {
    // A tiny period over a long warm-up asks for hundreds of thousands of full bursts at once.
    ParticleFields b = burst();
    b.cycleCount = 0;
    b.period = 1e-6f;
    b.warmUpTime = 100;
    // Outlives the warm-up of 100 s, so no death makes room and the emitter stays full once it is.
    b.lifeMin = b.lifeMax = 1000;
    b.rateCurve.values = {10000};
    b.flags |= bit(2);
    ParticleEmitter e(b, 1);
    e.startEmitting(true);
    // Before, this one update refused 5e9 particles and never came back in a test's time.
    e.update(1.0f / 60, {});
    EXPECT_EQ(e.particles.size(), ParticleEmitter::maxParticles);
}

TEST(ParticleEmitter, FullEmitterEndsEachRateStepAtTheFirstRefusal) {
    // A long warm-up at a huge rate: every sub-step of the full emitter would refuse millions.
    ParticleFields b = rate(1e9f);
    b.warmUpTime = 10000;
    // Ten times the warm-up, so nothing dies and the count ends exactly at the limit.
    b.lifeMin = b.lifeMax = 100000;
    ParticleEmitter e(b, 1);
    e.startEmitting(true);
    e.update(1.0f / 60, {});
    EXPECT_EQ(e.particles.size(), ParticleEmitter::maxParticles);
    // The same particles as before the refusals were cut short: the first ones made.
    ParticleEmitter again(b, 1);
    // The same settings and seed must give the same particles, also when most births are refused.
    again.startEmitting(true);
    again.update(1.0f / 60, {});
    ASSERT_EQ(again.particles.size(), e.particles.size());
    EXPECT_EQ(again.particles.front().position, e.particles.front().position);
}

TEST(ParticleEmitter, WanderPushesTheWholeEmission) {
    ParticleFields b = rate(60);
    b.flags = bit(20);
    // The particles start at rest, so the speed checked at the end comes from the wander alone.
    b.speedMin = b.speedMax = 0;
    b.wanderIntervalMin = b.wanderIntervalMax = 0.25f;
    b.wanderSpeedMin = b.wanderSpeedMax = 3;
    b.wanderJitter = 0.1f;
    ParticleEmitter e(b, 9);
    e.startEmitting(false);
    const float length =
        std::sqrt(e.wanderVelocity[0] * e.wanderVelocity[0] + e.wanderVelocity[1] * e.wanderVelocity[1] +
                  e.wanderVelocity[2] * e.wanderVelocity[2]);
    // Starting already picks a wander velocity, before any update, and its length is the wander
    // speed whatever its direction.
    EXPECT_NEAR(length, 3, 1e-4);
    // Half a second covers two wander intervals of 0.25 s.
    run(e, 30);
    EXPECT_NEAR(e.acceleration[0], e.wanderVelocity[0], 3); // refreshed every frame
    ASSERT_FALSE(e.particles.empty());
    const Vec3& v = e.particles.front().velocity;
    EXPECT_GT(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0.1f);
}

/*
 * Runs particles that each carry a whole nested effect. startEmitting resets the clocks; each
 * update then steps the living particles, adds new ones in bursts, by rate or up to a held count,
 * and last places the carried effects at the new positions. localPlace is applied at birth, or at
 * every step for path followers, while space is handed to the nested effects and leads to the
 * terrain. Effects that outlive their particle wait in dyingEffects, and after a soft stop
 * emission ends only once both lists are empty.
 */
#include "scene/meta_particles.hpp"

#include "scene/effect_player.hpp"
#include "scene/effect_terrain.hpp"
#include "scene/effect_warning.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace ts2::scene {
namespace {

using namespace vec3;

// Shared by the emission loops and the sub-steps of all particles within one update, so a huge
// time step can't hang the scene. When it is spent, emission breaks off and motion takes the
// remaining time in one step.
constexpr std::int32_t kStepBudget = 500000;
// Longest slice of motion or emission in seconds: a 0.1 s update is cut into 1/15 s and a rest of
// 1/30 s.
constexpr float kSubStep = 1.0f / 15.0f;
constexpr float kTurn = 6.2831853071795864769f;
constexpr float kPi = 3.14159265358979323846f;

bool finite(float v) { return std::isfinite(v); }
bool finite(const Vec3& v) { return finite(v[0]) && finite(v[1]) && finite(v[2]); }
bool finite(const effects::Curve& c) {
    return std::all_of(c.values.begin(), c.values.end(), [](float v) { return finite(v); });
}

// One NaN or infinity would spread through positions and clocks. The constructor turns a false
// result into an invalid object, which startEmitting and update leave alone.
bool blockInRange(const effects::MetaParticleFields& b) {
    bool ok = finite(b.lifeMin) && finite(b.lifeMax) && finite(b.warmUpTime) && finite(b.startDelayMin) &&
              finite(b.startDelayMax) && finite(b.repeatDelayMin) && finite(b.repeatDelayMax) &&
              finite(b.directionMin) && finite(b.directionMax) && finite(b.speedMin) && finite(b.speedMax) &&
              finite(b.volumeMin) && finite(b.volumeMax) && finite(b.rateCurve) && finite(b.period) &&
              finite(b.force) && finite(b.windFactor) && finite(b.radialSpeed) && finite(b.drag) &&
              finite(b.sizeVariation) && finite(b.spinVariation) && finite(b.alphaVariation) &&
              finite(b.colourVariation) && finite(b.turnTime);
    for (float g : {b.bounce, b.clearance, b.climbStrength, b.lookAhead, b.climbUpFactor, b.killHeight, b.dieOnBounce,
                    b.unusedGround, b.heightBandMin, b.heightBandMax})
        ok = ok && finite(g);
    for (const auto& k : b.path) ok = ok && finite(k.position) && finite(k.tangent) && finite(k.time);
    for (const auto& w : b.waves) ok = ok && finite(w.frequency) && finite(w.waveVector) && finite(w.amplitude);
    return ok && std::fabs(b.warmUpTime) <= 1000000.0f && std::fabs(b.lifeMin) <= 1000000.0f &&
           std::fabs(b.lifeMax) <= 1000000.0f;
}

// Leads only to a warning; the effect is still played with the motion that is supported.
bool unplayedMotion(const effects::MetaParticleFields& b) {
    const auto bits = [&](std::initializer_list<int> list) {
        for (int bit : list)
            if ((b.flags >> bit) & 1u) return true;
        return false;
    };
    // Flag 30 hands the motion to followPath, so bits 5, 27 and 29 aren't reported for it.
    const bool motion = ((b.flags >> 30) & 1u) ? bits({4, 11, 12, 13}) : bits({4, 5, 11, 12, 13, 27, 29});
    return motion || b.unplayedMotion != 0 || b.facing == 2 || b.facing == 4 || b.unplayedTurn != 0 ||
           (b.unplayedBytes & 0xFF) != 0 || ((b.unplayedBytes >> 16) & 0xFF) != 0;
}

// A list of three-float values sampled evenly over 0..1.
Vec3 sample(const std::vector<Vec3>& list, float t, const Vec3& fallback) {
    // Also keeps size() - 1 below from wrapping round on an empty list.
    if (list.empty()) return fallback;
    // With 3 entries and t = 0.75, x is 1.5: entry 1 is mixed half and half with entry 2. At t = 1
    // the last entry is returned as it is.
    const float x = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(list.size() - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(x), list.size() - 1);
    const float f = x - static_cast<float>(i);
    if (f > 0 && i + 1 < list.size()) return add(list[i], mul(sub(list[i + 1], list[i]), f));
    return list[i];
}

// x into [-0.5, 0.5] turns.
float wrapTurn(float x) {
    // Gives the shortest way round: 0.8 turns becomes -0.2.
    if (!std::isfinite(x)) return 0;
    return x - std::round(x);
}

} // namespace

// With both strengths set, yaw and pitch give a direction that is stretched per axis. With only
// one, the other angle drops out, so a level wobble isn't weakened by its pitch. With neither, the
// result is zero.
Vec3 Wobble::vector() const {
    if (verticalStrength != 0 && horizontalStrength != 0)
        return {std::cos(yaw) * std::cos(pitch) * horizontalStrength,
                std::sin(yaw) * std::cos(pitch) * horizontalStrength, std::sin(pitch) * verticalStrength};
    if (horizontalStrength == 0) return {0, 0, std::sin(pitch) * verticalStrength};
    return {std::cos(yaw) * horizontalStrength, std::sin(yaw) * horizontalStrength, 0};
}

// Keeps pointers to the block and the player, so both must outlive this object. The path is copied
// because it has to be sorted.
MetaParticles::MetaParticles(const effects::MetaParticleFields& b, EffectPlayer& p, std::uint32_t seed, std::int32_t d)
    : block(&b), player(&p), depth(d), random(seed) {
    const bool inRange = blockInRange(b);
    valid = inRange && !b.effectName.empty() && p.file && p.file->hasEffect(b.effectName);
    if (unplayedMotion(b))
        warnEffect([&] { return fmt::format("effects: metaparticles use motion not played yet ({})", b.effectName); },
                   __FILE__, __LINE__);
    // The lower bound keeps a period of 0 from dividing by zero.
    cyclesPerSecond = 1.0 / std::max(0.000001, static_cast<double>(b.period));
    // A key at time 0 stands for the end of a life, after every timed key.
    path_ = b.path;
    const auto order = [](const effects::PathKey& k) { return k.time == 0 ? INFINITY : k.time; };
    // Stable, so keys with the same time stay in the order they were given.
    std::stable_sort(path_.begin(), path_.end(),
                     [&](const effects::PathKey& x, const effects::PathKey& y) { return order(x) < order(y); });
}

MetaParticles::~MetaParticles() = default;

// Covers bits 6 to 10, which act on moving particles, and 14 to 18, which act on the place of
// birth.
bool MetaParticles::groundFlags() const { return (block->flags & ((0x1Full << 6) | (0x1Full << 14))) != 0; }
bool MetaParticles::spawnFlags() const { return (block->flags & (0x1Full << 14)) != 0; }
// Must hold before ground or spawnPlace is called, since both use the terrain and its functions
// without asking.
bool MetaParticles::usableTerrain() const { return terrain && terrain->heightAt && terrain->normalAt; }

// Reaches the effects that exist now; emit and die pass the same state to those started later.
void MetaParticles::setHidden(bool h) {
    hidden = h;
    for (auto& m : particles)
        if (m.effect) m.effect->setHidden(h);
    for (auto& e : dyingEffects) e->setHidden(h);
}

// The size is read at birth, so living particles keep theirs. The rate counts from the next
// emission.
void MetaParticles::setScales(float rate, float size) {
    rateScale = rate;
    sizeScale = size;
}

void MetaParticles::place(const EmitterPlace& local, const EmitterPlace& s) {
    localPlace = local;
    space = s;
}

void MetaParticles::startEmitting(bool warm) {
    if (!valid) return;
    // A warm start is refused when the number of cycles is limited, unless flag 2 keeps the last
    // cycle running.
    if (warm && block->cycleCount != 0 && !flag(2)) return;
    cycleTime = 0;
    cycle = 0;
    carry = 0;
    emitting = true;
    emissionOver = false;
    silentStop = false;
    acceleration = block->force;
    if (flag(23)) {
        Vec3 d;
        for (int i = 0; i < 3; ++i) d[i] = random.uniform(block->directionMin[i], block->directionMax[i]);
        for (int k = 0; k < 2; ++k) startWobble(systemWobbles[k], d, block->wobbleSettings[k]);
    }
    // A negative minimum means that no such delay is set: the start delay is tried first, then the
    // repeat delay, then none.
    if (block->startDelayMin >= 0) delay = random.uniform(block->startDelayMin, block->startDelayMax);
    else if (block->repeatDelayMin >= 0) delay = random.uniform(block->repeatDelayMin, block->repeatDelayMax);
    else delay = 0;
    // The warm-up itself waits for the first update, which brings the wind and terrain it has to
    // run with.
    warmPending = warm;
}

// A soft stop only ends the births; living particles run out and update clears emitting later.
// With now set, everything goes at once.
void MetaParticles::stopEmitting(bool now) {
    if (!emitting) return;
    // Set before die is called below, as die reads it to cut the carried effect short and skip the
    // death effect.
    silentStop = now;
    emissionOver = !now;
    if (!now) return;
    emitting = false;
    for (auto& m : particles) die(m);
    particles.clear();
    for (auto& e : dyingEffects)
        if (e->emitting) e->stopEmitting(true);
    dyingEffects.clear();
}

void MetaParticles::update(float seconds, const EffectFactors& factors) {
    if (!emitting || !valid) return;
    // Adds the warm-up to the first step: 5 s and a frame of 0.05 s are played as 5.05 s.
    if (warmPending) {
        warmPending = false;
        seconds += block->warmUpTime;
    }
    stepBudget = kStepBudget;
    runTime += seconds;
    // Taken anew in each update, before the particles move, because step, ground and spawnPlace
    // read it from here.
    terrain = factors.terrain;
    if (!usableTerrain() && groundFlags())
        warnEffect(
            [&] {
                return fmt::format("effects: metaparticles meet the ground only in the neighborhood so far ({})",
                                   block->effectName);
            },
            __FILE__, __LINE__);

    // Built from the block's force each time, so wind and wobble don't pile up from update to
    // update.
    acceleration = add(block->force, mul(factors.wind, block->windFactor));
    if (flag(23)) acceleration = add(add(acceleration, systemWobbles[0].vector()), systemWobbles[1].vector());

    // Closes the gaps in place and keeps the order: if the second of four dies, the third and
    // fourth move down and the last slot is erased. The kept != i test avoids moving a particle
    // onto itself.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        MetaParticle& m = particles[i];
        if (step(m, seconds)) {
            if (kept != i) particles[kept] = std::move(m);
            ++kept;
        } else {
            die(m);
        }
    }
    particles.erase(particles.begin() + static_cast<std::ptrdiff_t>(kept), particles.end());

    // Comes after the living have moved, because emit already steps each newborn by its own age
    // and it must not move twice.
    if (seconds > 0 && !emissionOver) {
        float t = seconds;
        bool emits = true;
        if (delay > 0) {
            delay -= seconds;
            if (delay > 0) {
                emits = false;
            } else {
                // Only the time after the delay emits: 0.02 s of delay in a 0.05 s update leaves t
                // = 0.03.
                t = -delay;
                delay = 0;
            }
        }
        // Emission covers at most the warm-up time less 0.01 s: a 5 s warm-up and a 0.05 s frame
        // give t = 4.99.
        if (block->warmUpTime > 0) t = std::min(t, block->warmUpTime - 0.01f);
        if (emits) {
            // Flag 1 holds a number alive instead of emitting over time. The curve's first value
            // is that number, rounded up: 2.3 keeps 3. The rate scale isn't used.
            if (flag(1)) {
                const float target = std::ceil(std::clamp(block->rateCurve.at(0), 0.0f, float(maxParticles)));
                // One try for each missing meta-particle: the ground may refuse places.
                const std::size_t want = static_cast<std::size_t>(target);
                for (std::size_t have = particles.size(); have < want; ++have)
                    if (!emit(0)) break;
            } else if (flag(0)) {
                emitBursts(t);
            } else {
                emitByRate(t);
            }
        }
    }

    // Runs after emission so that newborns get their size, tint and waves in the same update.
    placeCarried();
    std::erase_if(dyingEffects, [](const std::shared_ptr<PlayingEffect>& e) { return !e->emitting; });

    // Reached after a soft stop or the last cycle: emitting stays set until the last carried or
    // dying effect has finished.
    if (emissionOver && particles.empty() && dyingEffects.empty()) {
        emitting = false;
        return;
    }
    if (flag(23)) {
        for (int k = 0; k < 2; ++k) {
            Wobble& w = systemWobbles[k];
            w.timer -= seconds;
            // Each change adds an interval to the timer, so a long update catches up on several.
            // The limit ends the loop when the intervals are zero.
            for (int n = 0; w.timer < 0 && n < 1000; ++n) changeWobble(w, block->wobbleSettings[k]);
        }
    }
}

// cycleTime counts in cycles, and burst number cycle is due once cycleTime reaches it, so the
// first comes at once. With a period of 2 s and cycleTime 1.25, burst 1 is already (1.25 - 1) * 2
// = 0.5 s old.
void MetaParticles::emitBursts(float t) {
    cycleTime += static_cast<double>(t) * cyclesPerSecond;
    if (static_cast<double>(cycle) > cycleTime) return;
    const float n = std::ceil(std::clamp(block->rateCurve.at(0) * rateScale, 0.0f, float(maxParticles)));
    const auto count = static_cast<std::uint32_t>(n);
    for (;;) {
        const float age = static_cast<float>((cycleTime - cycle) * block->period);
        // A burst older than the longest life would be dead by now. It is skipped but still counts
        // as a cycle.
        if (block->lifeMax > age) {
            for (std::uint32_t i = 0; i < count; ++i)
                if (!emit(age)) break;
        }
        ++cycle;
        // A cycleCount of 0 repeats without end.
        if (block->cycleCount != 0 && cycle >= block->cycleCount) {
            if (emitting) emissionOver = true;
            break;
        }
        if (block->repeatDelayMin >= 0) {
            // The pause turns the clock back. With a period of 1 s, cycle 1, cycleTime 1.2 and a
            // pause of 0.5 s, the clock falls to 0.7: 0.3 s goes into delay, and cycleTime is set
            // to 1 so that the burst is due when the delay ends.
            cycleTime -= random.uniform(block->repeatDelayMin, block->repeatDelayMax) * cyclesPerSecond;
            if (static_cast<double>(cycle) > cycleTime) {
                delay = static_cast<float>((cycle - cycleTime) * block->period);
                cycleTime = cycle;
                break;
            }
        }
        if (static_cast<double>(cycle) > cycleTime) break;
        if (--stepBudget <= 0) break;
    }
}

void MetaParticles::emitByRate(float t) {
    // Written this way round, the test also stops a NaN.
    if (!(t > 0)) return;
    float c = rateScale;
    const float s = localPlace.scale;
    // The rate can grow with the emitter's length, area or volume: a scale of 2 gives 2, 4 or 8
    // times as many. The lowest flag set wins.
    if (flag(19)) c *= s;
    else if (flag(20)) c *= s * s;
    else if (flag(21)) c *= s * s * s;
    bool repeating = false;
    --stepBudget;
    // t is the time left until the end of the update, and so also the age a particle born now will
    // have by then.
    while (t > 0 && stepBudget > 0) {
        float h = std::min(kSubStep, t);
        cycleTime += static_cast<double>(h) * cyclesPerSecond;
        if (cycleTime > static_cast<double>(cycle) + 1.0) {
            ++cycle;
            if (block->cycleCount != 0 && cycle == block->cycleCount) {
                if (!flag(2)) {
                    if (emitting) emissionOver = true;
                    return;
                }
                // Flag 2 holds the clock just short of the end of the last cycle, so emission goes
                // on at the curve's final value.
                cycle = block->cycleCount - 1u;
                cycleTime = block->cycleCount - 0.000001;
            } else if (block->repeatDelayMin >= 0) {
                // Cuts off the part of the slice that lies past the end of the cycle, so nothing
                // is emitted for it.
                h -= static_cast<float>((cycleTime - cycle) * block->period);
                cycleTime = cycle;
                repeating = true;
            }
        }
        const float u = block->rateCurve.at(static_cast<float>(cycleTime - cycle)) * h * c + carry;
        const float whole = std::floor(u);
        // The fraction is kept for the next slice or update; otherwise low rates would emit
        // nothing. At 20 a second, 1/15 s gives 1.33: one is born and 0.33 is carried.
        carry = u - whole;
        const auto n = static_cast<std::uint32_t>(std::clamp(whole, 0.0f, float(maxParticles)));
        // Births are spread over the slice: with t and h at 0.05 and two particles, the ages are
        // 0.05 and 0.025.
        for (std::uint32_t i = 0; i < n; ++i)
            if (!emit(t - h * static_cast<float>(i) / static_cast<float>(n))) break;
        t -= h;
        if (repeating) {
            // The pause uses up time left in this update, and what doesn't fit is kept as delay:
            // 0.02 s left and a pause of 0.5 s leave 0.48.
            t -= random.uniform(block->repeatDelayMin, block->repeatDelayMax);
            if (t < 0) {
                delay = -t;
                return;
            }
        }
        if (t <= 0) return;
        --stepBudget;
    }
}

// A negative ringThickness picks evenly from the box. Otherwise the point lies on a ring fitted to
// the box, thin at 0 and filled in at 1.
Vec3 MetaParticles::startPosition() {
    const auto& b = *block;
    const float d = b.ringThickness;
    if (d < 0) {
        Vec3 p;
        for (int i = 0; i < 3; ++i) p[i] = random.uniform(b.volumeMin[i], b.volumeMax[i]);
        return p;
    }
    Vec3 u{0, 0, 0};
    // Draws points until one falls inside a tube of radius 0.5 around a circle of radius 0.5. The
    // limit keeps the loop finite.
    for (int tries = 0; tries < 1000; ++tries) {
        for (float& x : u) x = random.uniform(-1, 1);
        const float m = std::sqrt(u[0] * u[0] + u[1] * u[1]);
        if (m > 0 && u[2] * u[2] <= 0.25f - (m - 0.5f) * (m - 0.5f)) {
            // Moves the point to radius (1 - d) + d * m and flattens its height by d: with d = 0.5
            // a point at radius 0.4 goes to 0.7. At d = 0 the points lie on the circle of radius
            // 1.
            const float k = (1 - d) / m + d;
            u = {u[0] * k, u[1] * k, u[2] * d};
            break;
        }
    }
    Vec3 p;
    // Maps -1..1 onto the box: from 0 to 4, a value of 0.5 lands at 3.
    for (int i = 0; i < 3; ++i)
        p[i] = ((b.volumeMax[i] - b.volumeMin[i]) * u[i] + (b.volumeMax[i] + b.volumeMin[i])) / 2;
    return p;
}

// False means only that the list is full, which tells the callers to stop trying. A place refused
// by the ground or a death within the given age still returns true, as the next try may succeed.
bool MetaParticles::emit(float age) {
    const auto& b = *block;
    if (particles.size() >= maxParticles) {
        warnEffect(
            [&] {
                return fmt::format("effects: metaparticles reached the most particles one may have ({})", b.effectName);
            },
            __FILE__, __LINE__);
        return false;
    }
    MetaParticle m;
    // The draws share one seeded generator, so adding or moving one changes the values that follow
    // for the same seed.
    m.life = random.uniform(b.lifeMin, b.lifeMax);
    const Vec3 start = startPosition();
    Vec3 d;
    for (int i = 0; i < 3; ++i) d[i] = random.uniform(b.directionMin[i], b.directionMax[i]);
    const float speed = random.uniform(b.speedMin, b.speedMax);
    const float d2 = dot(d, d);
    // A direction of almost no length can't be normalised; the speed then goes along x.
    Vec3 velocity = d2 > 1.4e-20f ? mul(d, speed / std::sqrt(d2)) : Vec3{speed, 0, 0};
    const Vec3 out = sub(start, b.radialCentre);
    // Pushes away from radialCentre. A start at the centre itself has no outward direction and
    // gets no push.
    if (b.radialSpeed > 0 && dot(out, out) > 0.000001f) velocity = add(velocity, mul(out, b.radialSpeed / length(out)));
    m.position = localPlace.point(start);
    m.velocity = localPlace.turn(velocity);
    // May also move the position to a height taken from the ground, so it must come before the
    // nested effect is placed.
    if (usableTerrain() && spawnFlags() && !spawnPlace(m.position)) return true;
    m.size = random.uniform(1 - b.sizeVariation, 1 + b.sizeVariation) * sizeScale;
    if (flag(22)) m.size *= localPlace.scale;
    m.alpha = random.uniform(1 - b.alphaVariation, 1 + b.alphaVariation);
    for (int i = 0; i < 3; ++i) m.colour[i] = random.uniform(1 - b.colourVariation[i], 1 + b.colourVariation[i]);
    // The emitter's turn about z, in turns rather than radians, fixed at birth. placeCarried uses
    // it for facings other than 3.
    m.heading = std::atan2(localPlace.rotation[3], localPlace.rotation[0]) / kTurn;
    // Without variation the factor is exactly 1 and the rotation curve is used as it stands.
    m.spin = b.spinVariation > 0 ? random.uniform(-b.spinVariation, b.spinVariation) : 1.0f;
    if (b.facing == 1) m.spin += m.heading;

    // When no effect is returned, the particle still lives and moves, and placeCarried passes over
    // it.
    if (auto e = player->startNested(b.effectName, depth + 1)) {
        e->setHidden(hidden);
        if (!materialOverride.empty()) e->setMaterial(materialOverride);
        if (firstFrame >= 0) e->setFirstFrame(firstFrame);
        EmitterPlace at;
        at.position = m.position;
        e->place(at, space);
        e->startEmitting(false);
        m.effect = std::move(e);
    }
    if (flag(24))
        for (int k = 0; k < 2; ++k) startWobble(m.wobbles[k], d, b.wobbleSettings[k]);
    // Catches up on the part of the update since its birth. One that dies in that time still gets
    // its death effect but doesn't enter the list.
    if (age > 0 && !step(m, age)) {
        die(m);
        return true;
    }
    particles.push_back(std::move(m));
    return true;
}

// Returns false when the particle has died; the caller must then call die and drop it.
bool MetaParticles::step(MetaParticle& m, float dt) {
    m.age += dt;
    if (m.age >= m.life) {
        m.age = m.life;
        return false;
    }
    // A path sets the position from the age alone, so forces, drag, wobble and ground are skipped.
    if (flag(30)) return followPath(m);
    const float drag = block->drag;
    constexpr std::uint64_t free =
        (1ull << 5) | (1ull << 6) | (1ull << 8) | (1ull << 9) | (1ull << 24) | (1ull << 27) | (1ull << 29);
    // With none of these flags and little drag, one step is enough. Averaging the old and new
    // speed is exact for a constant force without drag: from rest, 10 units/s² over 0.1 s gives
    // speed 1 and a move of 0.05.
    if ((block->flags & free) == 0 && drag * dt <= 0.05f) {
        for (int i = 0; i < 3; ++i) {
            const float v = (m.velocity[i] + dt * acceleration[i]) * (1 - drag * dt);
            m.position[i] += (m.velocity[i] + v) * dt / 2;
            m.velocity[i] = v;
        }
        return true;
    }
    const bool grounded = usableTerrain() && groundFlags();
    while (dt > 0) {
        --stepBudget;
        // Once the budget is spent the whole rest is taken at once, so the loop ends.
        const float h = stepBudget > 0 ? std::min(kSubStep, dt) : dt;
        m.position = add(m.position, mul(m.velocity, h));
        m.velocity = add(m.velocity, mul(acceleration, h));
        if (flag(24)) {
            for (int k = 0; k < 2; ++k) {
                Wobble& w = m.wobbles[k];
                w.timer -= h;
                if (w.timer < 0) changeWobble(w, block->wobbleSettings[k]);
                m.velocity = add(m.velocity, mul(w.vector(), h));
            }
        }
        m.velocity = mul(m.velocity, 1 - h * drag);
        // Asked after each slice, so that a particle meets the ground along its way and not just
        // at the end of a long update.
        if (grounded && !ground(m, h)) return false;
        dt -= h;
    }
    return true;
}

// Works out place and speed afresh from the age, as a smooth curve between two keys. False means
// that the last key has been passed.
bool MetaParticles::followPath(MetaParticle& m) const {
    const auto& b = *block;
    if (path_.empty()) return true;
    // A key at time 0 falls at the end of this particle's own life, so its moment differs from one
    // particle to the next.
    const auto timeOf = [&](const effects::PathKey& k) { return k.time == 0 ? m.life : k.time; };
    std::size_t end = path_.size() - 1;
    for (std::size_t i = 0; i < path_.size(); ++i)
        if (timeOf(path_[i]) > m.age) {
            end = i;
            break;
        }
    if (m.age > timeOf(path_.back())) return false;
    Vec3 p0, t0;
    float start = 0;
    // Before the first key the curve starts at the middle of the birth volume, heading along the
    // mean direction at the lowest speed.
    if (end == 0) {
        p0 = mul(add(b.volumeMin, b.volumeMax), 0.5f);
        t0 = mul(mul(add(b.directionMin, b.directionMax), 0.5f), b.speedMin);
    } else {
        p0 = path_[end - 1].position;
        t0 = path_[end - 1].tangent;
        start = timeOf(path_[end - 1]);
    }
    const Vec3& p1 = path_[end].position;
    const Vec3& t1 = path_[end].tangent;
    const float a = timeOf(path_[end]) - start;
    // Two keys at the same moment would divide by zero below; the particle stays where it was.
    if (a <= 0.000001f) return true;
    const float c = (m.age - start) / a, c2 = c * c, c3 = c2 * c;
    const float h00 = 1 - 3 * c2 + 2 * c3, h01 = 3 * c2 - 2 * c3, h10 = c3 - 2 * c2 + c, h11 = c3 - c2;
    Vec3 position, velocity;
    for (int i = 0; i < 3; ++i) {
        // Cubic Hermite curve: c = 0 gives p0 and c = 1 gives p1. Tangents are per second, hence
        // the factor a. Halfway, each end counts 0.5 and the tangents 0.125 and -0.125.
        position[i] = h00 * p0[i] + h01 * p1[i] + h10 * a * t0[i] + h11 * a * t1[i];
        velocity[i] = (p1[i] - p0[i]) * 6 * (c - c2) / a + t0[i] * (3 * c2 - 4 * c + 1) + t1[i] * (3 * c2 - 2 * c);
    }
    // The emitter's present place is applied at each step, so path followers move along with it,
    // unlike other particles.
    m.position = localPlace.point(position);
    m.velocity = mul(localPlace.turn(velocity), localPlace.scale);
    return true;
}

Vec3 MetaParticles::toTerrain(const Vec3& p) const { return space.point(p); }
Vec3 MetaParticles::pointFromTerrain(const Vec3& p) const { return space.unplacePoint(p); }
Vec3 MetaParticles::vectorFromTerrain(const Vec3& v) const { return space.untiltVector(v); }

// Tests and bends the motion in terrain space. Returns false when the particle dies there.
bool MetaParticles::ground(MetaParticle& m, float dt) {
    const auto& b = *block;
    const EffectTerrain& ground = *terrain;
    const Vec3 q = toTerrain(m.position);
    // Flag 9 ends particles that leave the terrain. The negated test catches a NaN position too.
    if (flag(9) && !(q[0] > 0 && q[0] < ground.width && q[1] > 0 && q[1] < ground.length)) return false;
    if (flag(8)) {
        const float speed = length(m.velocity);
        // Looks a fixed distance ahead at speeds above 10 and a fixed time ahead below that. With
        // lookAhead 20, speed 40 looks 0.5 s or 20 units ahead, and speed 5 looks 2 s or 10 units.
        const float ahead = speed > 10 ? b.lookAhead / speed : b.lookAhead * 0.1f;
        const Vec3 a = toTerrain(add(m.position, mul(m.velocity, ahead)));
        if (a[0] >= 0 && a[0] < ground.width && a[1] >= 0 && a[1] < ground.length) {
            const float g = a[2] - ground.heightAt(a[0], a[1]);
            if (g < b.killHeight) return false;
            if (g < b.clearance) {
                // The push grows with the square of the missing clearance: with 5 wanted and 2
                // found, it is 9 times dt and climbStrength.
                Vec3 push =
                    mul(ground.normalAt(a[0], a[1]), (b.clearance - g) * (b.clearance - g) * dt * b.climbStrength);
                push[2] *= b.climbUpFactor;
                push = vectorFromTerrain(push);
                // A wobbling particle is steered by turning its first wobble's heading instead of
                // changing its velocity. The strength tests avoid dividing by almost nothing.
                if (flag(24)) {
                    Wobble& w = m.wobbles[0];
                    if (w.horizontalStrength > 0.001f)
                        w.yaw = std::atan2(std::sin(w.yaw) + push[1] / w.horizontalStrength,
                                           std::cos(w.yaw) + push[0] / w.horizontalStrength);
                    if (w.verticalStrength > 0.001f)
                        warnEffect(
                            [&] {
                                return fmt::format("effects: metaparticles steering their climb from the ground aren't "
                                                   "played yet ({})",
                                                   b.effectName);
                            },
                            __FILE__, __LINE__);
                } else {
                    m.velocity = add(m.velocity, push);
                }
            }
        }
    }
    if (!flag(6) && !flag(10)) return true;
    const float height = ground.heightAt(q[0], q[1]);
    // Flag 7 makes it count as touching even when above the ground. Flag 10 alone sets it onto the
    // ground without any bounce or slide.
    const bool contact = flag(6) && (q[2] < height || flag(7));
    if (!contact && !flag(10)) return true;
    m.position = pointFromTerrain({q[0], q[1], height});
    if (!contact) return true;
    Vec3 n = space.untiltVector(ground.normalAt(q[0], q[1]));
    const float l = length(n);
    // Only the direction counts: a scaled space leaves the normal a unit vector.
    if (l > 0) n = mul(n, 1 / l);
    const float along = dot(m.velocity, n);
    if (b.bounce != 0) {
        // Reverses the speed along the normal and scales it by bounce: -4 with a bounce of 0.5
        // becomes -4 + 1.5 * 4 = 2.
        m.velocity = sub(m.velocity, mul(n, (b.bounce + 1) * along));
        if (b.dieOnBounce > 0 && random.draw() < b.dieOnBounce) return false;
    } else if (along < 0) {
        // Without a bounce only the part going into the ground is taken away, so the particle
        // slides and can still rise.
        m.velocity = sub(m.velocity, mul(n, along));
    }
    return true;
}

// Tells whether a particle may be born here, and may change its height. False refuses the place.
bool MetaParticles::spawnPlace(Vec3& position) {
    const auto& b = *block;
    const EffectTerrain& ground = *terrain;
    Vec3 q = toTerrain(position);
    if (!(q[0] >= 0 && q[0] < ground.width && q[1] >= 0 && q[1] < ground.length)) return false;
    const float height = ground.heightAt(q[0], q[1]);
    // The band is measured from the terrain's base height, not from zero.
    if (flag(16) && !(height - ground.baseHeight >= b.heightBandMin && height - ground.baseHeight <= b.heightBandMax))
        return false;
    if (flag(14) || flag(15)) {
        float reference = ground.baseHeight;
        // Flag 14 alone starts from the ground, flag 15 alone from the base height, and both from
        // the higher one: with a base of 10, ground at 6 gives 10 and ground at 14 gives 14.
        if (flag(14) && !(flag(15) && ground.baseHeight > height)) reference = height;
        q[2] = reference + random.uniform(b.volumeMin[2], b.volumeMax[2]);
        position = pointFromTerrain(q);
    }
    return true;
}

// Ends the carried effect and starts the death effect if there is one. It doesn't remove the
// particle; the caller does.
void MetaParticles::die(MetaParticle& m) {
    if (m.effect) {
        m.effect->stopEmitting(silentStop);
        // An effect that is still fading out is kept here, since the particle that held it is
        // about to go.
        if (!silentStop && m.effect->emitting) dyingEffects.push_back(m.effect);
        m.effect.reset();
    }
    if (silentStop) return;
    const std::string name = block->effectName + "_death";
    if (!player->file || !player->file->hasEffect(name)) return;
    if (auto e = player->startNested(name, depth + 1)) {
        e->setHidden(hidden);
        EmitterPlace at;
        at.position = m.position;
        e->place(at, space);
        e->startEmitting(false);
        dyingEffects.push_back(std::move(e));
    }
}

void MetaParticles::startWobble(Wobble& w, const Vec3& p, const effects::WobbleSettings& s) {
    const float horizontal = p[0] * p[0] + p[1] * p[1];
    // A vertical direction has no heading, so yaw is 0 and the pitch is straight up or down. This
    // also keeps a zero vector away from the division by its length below.
    if (horizontal < 0.000001f) {
        w.yaw = 0;
        w.pitch = p[2] < 0 ? -kPi / 2 : kPi / 2;
    } else {
        w.yaw = std::atan2(p[1], p[0]);
        w.pitch = std::asin(std::clamp(p[2] / length(p), -1.0f, 1.0f));
    }
    // Without flag 25 the wobble is turned at random right away; with it, the starting direction
    // holds until the first interval runs out.
    if (!flag(25)) {
        w.timer = 0;
        changeWobble(w, s);
        return;
    }
    w.timer = random.uniform(s.intervalMin, s.intervalMax);
    const float strength = random.uniform(s.strengthMin, s.strengthMax);
    const float v = s.verticalShare;
    // At a share of 0.5 both parts get full strength, and away from it the lesser one shrinks:
    // strength 4 with 0.75 gives 2 across and 4 up.
    w.horizontalStrength = v >= 0.5f ? 2 * (1 - v) * strength : strength;
    w.verticalStrength = v >= 0.5f ? strength : 2 * v * strength;
}

void MetaParticles::changeWobble(Wobble& w, const effects::WobbleSettings& s) {
    // Added, not set, so time overrun is kept: -0.02 plus an interval of 1 leaves 0.98.
    w.timer += random.uniform(s.intervalMin, s.intervalMax);
    const float strength = random.uniform(s.strengthMin, s.strengthMax);
    const float v = s.verticalShare;
    w.horizontalStrength = v >= 0.5f ? 2 * (1 - v) * strength : strength;
    w.verticalStrength = v >= 0.5f ? strength : 2 * v * strength;
    const float j = s.jitter + 0.00001f;
    const auto turn = [&](float& angle) {
        // The angle turns by at least minTurn to either side: 0.1 with a jitter of 0.05 gives 0.1
        // to 0.15 turns. The small addition keeps both signs possible when jitter is 0.
        const float o = -j + 2 * j * random.draw();
        angle += (o >= 0 ? s.minTurn : -s.minTurn) * kTurn + o * kTurn;
    };
    // An angle whose strength is zero at this share isn't turned, and no random value is drawn for
    // it.
    if (v < 1) turn(w.yaw);
    if (v > 0) turn(w.pitch);
}

void MetaParticles::placeCarried() {
    const auto& b = *block;
    for (MetaParticle& m : particles) {
        if (!m.effect || !m.effect->emitting) continue;
        const float t = m.life > 0 ? m.age / m.life : 0.0f;
        Vec3 position = m.position;
        const Vec3 fromPlace = sub(m.position, localPlace.position);
        // Waves shift only where the effect is shown; m.position stays as it is, so they don't add
        // up. The phase depends on the distance from the emitter, so they travel across the
        // particles.
        for (const auto& w : b.waves) {
            const float phase =
                std::sin(w.frequency * b.period * static_cast<float>(runTime) + dot(fromPlace, w.waveVector));
            position = add(position, mul(w.amplitude, phase));
        }
        EmitterPlace at;
        at.position = position;
        at.scale = b.sizeCurve.at(t) * m.size;
        if (b.facing == 3) {
            if (b.turnTime > 0) {
                const float target = std::atan2(-m.velocity[0], m.velocity[1]) / kTurn;
                // -999 marks a particle without a heading yet; it takes the target at once instead
                // of turning in from zero.
                if (m.smoothedHeading == -999) {
                    m.smoothedHeading = target;
                } else {
                    // Goes the short way across the half turn: from 0.45 to a target of -0.45 the
                    // gap is -0.9, wrapped to 0.1, so it aims at 0.55. The step below covers 1 /
                    // (15 * turnTime) of that gap.
                    const float unwrapped = m.smoothedHeading + wrapTurn(target - m.smoothedHeading);
                    m.smoothedHeading =
                        wrapTurn(m.smoothedHeading + (unwrapped - m.smoothedHeading) / b.turnTime * (1.0f / 15));
                }
                at.rotation = turnAboutZ(m.smoothedHeading * kTurn);
            } else {
                const float speed = length(m.velocity);
                const Vec3 u = speed > 0 ? mul(m.velocity, 1 / speed) : Vec3{0, 0, 0};
                const float h = std::sqrt(u[0] * u[0] + u[1] * u[1]);
                // These axes are used when the motion is straight up or down, where h is 0 and
                // can't be divided by.
                Vec3 c0{0, 1, 0}, c2{1, 0, 0};
                if (h > 0.000001f) {
                    c0 = {u[1] / h, -u[0] / h, 0};
                    c2 = {-u[0] * u[2] / h, -u[1] * u[2] / h, h};
                }
                // Stored row by row, with the three axes as columns: the effect's y axis points
                // along the motion.
                at.rotation = {c0[0], u[0], c2[0], c0[1], u[1], c2[1], c0[2], u[2], c2[2]};
            }
        } else {
            at.rotation = turnAboutZ(m.heading * kTurn);
        }
        const float spinTurns = b.rotationCurve.at(t) * m.spin;
        // Applied on top of the facing chosen above, so the spin turns about the effect's own z
        // axis.
        if (spinTurns != 0) at.rotation = rotate(at.rotation, turnAboutZ(spinTurns * kTurn));
        const Vec3 k = sample(b.colourCurve, t, {1, 1, 1});
        m.effect->setTint(b.alphaCurve.at(t) * alphaScale * m.alpha, k[0] * m.colour[0], k[1] * m.colour[1],
                          k[2] * m.colour[2]);
        m.effect->place(at, space);
    }
    // Dying effects keep the place they were last given but follow the space when it moves.
    for (auto& e : dyingEffects)
        if (e->emitting) e->place(e->givenPlace, space);
}

} // namespace ts2::scene

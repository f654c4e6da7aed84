/*
 * Simulates the particles of one emitter frame by frame. startEmitting resets the cycle clock and
 * draws the first delay; update then sets the frame's multipliers and forces, steps the living
 * particles and emits new ones by population, by bursts or by rate. All three ways pass
 * newParticle's result to emit, which steps it by the time since its birth. Stepping relies on the
 * acceleration, attractor positions and step budget that update has set beforehand. Deaths gather
 * in a list until takeDeathPositions collects them, and an emitter told to stop gently switches
 * itself off once its last particle is gone.
 */
#include "scene/particle_emitter.hpp"

#include "scene/effect_warning.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace ts2::scene {
namespace {

// One allowance for a whole update, shared by the slices in step and the loops in emitBursts and
// emitByRate, so that a long warm-up can't run without bound.
constexpr std::int32_t kStepBudget = 500000;
constexpr float kSubStep = 1.0f / 15.0f;
// Wander angles are kept in whole turns and become radians through this factor.
constexpr float kTurn = 6.2831853071795864769f;

bool finite(float v) { return std::isfinite(v); }
bool finite(const Vec3& v) { return finite(v[0]) && finite(v[1]) && finite(v[2]); }
bool finite(const effects::Curve& c) {
    return std::all_of(c.values.begin(), c.values.end(), [](float v) { return finite(v); });
}

// A single NaN or infinity would spread through positions and clocks, so one bad value rejects the
// whole block. The warm-up and life times must also lie within a million either way.
bool blockInRange(const effects::ParticleFields& b) {
    const bool values =
        finite(b.lifeMin) && finite(b.lifeMax) && finite(b.warmUpTime) && finite(b.startDelayMin) &&
        finite(b.startDelayMax) && finite(b.repeatDelayMin) && finite(b.repeatDelayMax) && finite(b.directionMin) &&
        finite(b.directionMax) && finite(b.speedMin) && finite(b.speedMax) && finite(b.volumeMin) &&
        finite(b.volumeMax) && finite(b.ringThickness) && finite(b.rateCurve) && finite(b.period) &&
        finite(b.rateBySpeed) && finite(b.sizeVariation) && finite(b.aspectVariation) && finite(b.spinMin) &&
        finite(b.spinMax) && finite(b.pivotVariation) && finite(b.alphaVariation) && finite(b.colourVariation) &&
        finite(b.force) && finite(b.windFactor) && finite(b.radialSpeed) && finite(b.radialCentre) && finite(b.drag) &&
        finite(b.wanderIntervalMin) && finite(b.wanderIntervalMax) && finite(b.wanderSpeedMin) &&
        finite(b.wanderSpeedMax) && finite(b.wanderJitter) && finite(b.wanderMinTurn);
    if (!values) return false;
    for (const effects::Attractor& a : b.attractors) {
        if (!finite(a.position) || !finite(a.strength) || !finite(a.range) || !finite(a.killRadius)) return false;
    }
    return std::fabs(b.warmUpTime) <= 1000000.0f && std::fabs(b.lifeMin) <= 1000000.0f &&
           std::fabs(b.lifeMax) <= 1000000.0f;
}

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 mul(const Vec3& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

// Only a pointer to the block is kept, so the block must outlive the emitter. When it is out of
// range, valid stays false and update returns at once.
ParticleEmitter::ParticleEmitter(const effects::ParticleFields& b, std::uint32_t seed) : block(&b), random(seed) {
    valid = blockInRange(b);
    if (!valid) {
        warnEffect(
            [&] {
                return fmt::format("effects: a particle system with values out of range makes no particles ({})",
                                   b.materialName);
            },
            __FILE__, __LINE__);
    }
    // Covers bits 3 to 5, 15 to 19, 33 and 34. They only cause a warning; the emitter still runs.
    constexpr std::uint64_t unplayed = (1ull << 3) | (1ull << 4) | (1ull << 5) | (0x1Full << 15) | (3ull << 33);
    if ((b.flags & unplayed) != 0 || (flag(22) && flag(37) && b.facing != 0)) {
        warnEffect(
            [&] { return fmt::format("effects: a particle system uses motion not played yet ({})", b.materialName); },
            __FILE__, __LINE__);
    }
    firstFrame = b.firstFrame;
    // A period of 2 gives 0.5 cycles a second. The floor keeps a zero or negative period from
    // dividing by zero or running the clock backwards.
    cyclesPerSecond = 1.0 / std::max(0.000001, static_cast<double>(b.period));
}

void ParticleEmitter::startEmitting(bool warm) {
    // A warm start of an emitter with a limited number of cycles is ignored unless flag 2 is set,
    // and its state stays untouched.
    if (warm && block->cycleCount != 0 && !flag(2)) return;
    if (!emitting || emissionOver) {
        emitting = true;
        emissionOver = false;
    }
    // Starting from the current place keeps the first frame from leaving a trail from an older
    // one. Particles still alive from an earlier run are kept.
    previousPosition = place.position;
    cycleTime = 0;
    cycle = 0;
    carry = 0;
    acceleration = block->force;
    wanderVelocity = {0, 0, 0};
    silentStop = false;
    warmPending = warm;
    // With the timer at 0, wander(0) runs its loop at least once and so picks the first wander
    // velocity immediately.
    if (flag(20)) {
        wanderTimer = 0;
        wanderYaw = random.draw() - 0.5f;
        wanderPitch = random.draw() - 0.5f;
        wander(0);
    }
    // A negative minimum means that the delay isn't used: without a start delay the repeat delay
    // is drawn instead, and without either emission begins at once.
    if (block->startDelayMin >= 0) {
        delay = random.uniform(block->startDelayMin, block->startDelayMax);
    } else if (block->repeatDelayMin >= 0) {
        delay = random.uniform(block->repeatDelayMin, block->repeatDelayMax);
    } else {
        delay = 0;
    }
}

// An immediate stop drops the particles without recording deaths. Otherwise only emission ends,
// and update keeps moving the living ones until none is left.
void ParticleEmitter::stopEmitting(bool now) {
    if (!emitting) return;
    silentStop = now;
    emissionOver = !now;
    if (now) {
        emitting = false;
        particles.clear();
    }
}

// The swap leaves the list empty. Deaths are no longer recorded once it holds maxParticles, so it
// has to be collected regularly.
std::vector<Vec3> ParticleEmitter::takeDeathPositions() {
    std::vector<Vec3> out;
    out.swap(deathPositions);
    return out;
}

const std::string& ParticleEmitter::materialName() const {
    if (flag(24) && !materialOverride.empty()) return materialOverride;
    return block->materialName;
}

void ParticleEmitter::update(float seconds, const EffectFactors& factors) {
    if (!emitting || !valid) return;
    // The warm-up is played as extra time in the first update after a warm start: 2 seconds of it
    // and a frame of 0.03 make one step of 2.03.
    if (warmPending) {
        warmPending = false;
        seconds += block->warmUpTime;
    }
    // Written as a negation so that a NaN duration is refused as well.
    if (!(seconds > 0)) return;
    stepBudget = kStepBudget;
    const Vec3 framePosition = place.position;
    // A move of more than one unit in a frame counts as a jump, and no trail or speed-based rate
    // is derived from it.
    const Vec3 jump = sub(framePosition, previousPosition);
    if (dot(jump, jump) > 1.0f) previousPosition = framePosition;

    // Both multipliers are set afresh in each update, so the products below don't build up from
    // frame to frame.
    rateMultiplier = rateScale;
    // sizeMultiplier is built into a particle at birth. With flag 28 the size scale is kept out of
    // it and goes into drawSizeMultiplier.
    if (flag(28)) {
        sizeMultiplier = 1;
        drawSizeMultiplier = sizeScale;
    } else {
        sizeMultiplier = sizeScale;
        drawSizeMultiplier = 1;
    }
    if (flag(14)) sizeMultiplier *= place.scale;
    // The counted case drops rateScale as well as the factors. An emitter with flag 1 but not flag
    // 0 ignores the factors yet keeps rateScale; the rest take both factors.
    if (flag(0) && block->rateCurve.at(0) <= 20.0f) {
        // Small bursts are counted particles (a puff of three), not a density to thin out.
        rateMultiplier = 1;
    } else if (!(flag(1) && !flag(0))) {
        sizeMultiplier *= factors.sizeFactor;
        rateMultiplier *= factors.rateFactor;
    }

    // The wander velocity is added as an acceleration, and it is the one chosen at the end of the
    // previous update.
    acceleration = add(add(block->force, wanderVelocity), mul(factors.wind, block->windFactor));
    // Kind 1 positions are relative to the emitter and pass through its place; the other kinds are
    // used as given.
    if (flag(26)) {
        attractorPositions.resize(block->attractors.size());
        for (std::size_t i = 0; i < block->attractors.size(); ++i) {
            const effects::Attractor& a = block->attractors[i];
            attractorPositions[i] = a.kind == 1 ? place.point(a.position) : a.position;
        }
    }

    // Survivors slide down over the dead in one pass and keep their order. If the second of four
    // dies, the third and fourth move to places two and three, and the tail is cut off.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        Particle& p = particles[i];
        if (step(p, seconds)) {
            if (kept != i) particles[kept] = p;
            ++kept;
        } else {
            recordDeath(p.position);
        }
    }
    particles.resize(kept);

    // Emission follows the stepping because emit already ages a new particle to the end of the
    // frame; the other way round it would be stepped twice.
    if (!emissionOver) {
        float t = seconds;
        bool emits = true;
        if (delay > 0) {
            delay -= seconds;
            if (delay > 0) {
                emits = false;
            } else {
                // Only the time after the delay is left for emission: a delay of 0.3 in a frame of
                // 0.5 leaves 0.2.
                t = -delay;
                delay = 0;
            }
        }
        if (block->warmUpTime > 0) t = std::min(t, block->warmUpTime - 0.01f);
        if (emits) {
            if (flag(1)) emitPopulation(t);
            else if (flag(0)) emitBursts(t);
            else emitByRate(t, framePosition);
        }
    }

    // Once switched off, update returns at its first line until startEmitting is called again.
    if (particles.empty() && emissionOver) {
        emitting = false;
        return;
    }
    if (flag(20)) wander(seconds);
    previousPosition = framePosition;
}

// Tops the population up to a fixed number, rounded up, so 2.3 means three. The counter advances
// even when a new particle dies within its first step, so lives shorter than t can't keep the loop
// going.
void ParticleEmitter::emitPopulation(float t) {
    const float target = std::ceil(std::clamp(block->rateCurve.at(0), 0.0f, static_cast<float>(maxParticles)));
    const std::size_t want = static_cast<std::size_t>(target);
    for (std::size_t have = particles.size(); have < want; ++have) {
        if (!emit(newParticle(), t)) break;
    }
}

// cycleTime counts in cycles and cycle is the number of the next burst, due once the clock reaches
// it. With a period of 2 and a clock at 1.2, burst 1 is due and its particles start 0.4 seconds
// old.
void ParticleEmitter::emitBursts(float t) {
    cycleTime += static_cast<double>(t) * cyclesPerSecond;
    if (static_cast<double>(cycle) > cycleTime) return;
    const float n =
        std::ceil(std::clamp(block->rateCurve.at(0) * rateMultiplier, 0.0f, static_cast<float>(maxParticles)));
    const std::uint32_t count = static_cast<std::uint32_t>(n);
    for (;;) {
        if (flag(30)) killAll();
        const float age = static_cast<float>((cycleTime - cycle) * block->period);
        // A burst older than the longest life would leave no survivors, so it is counted but not
        // created.
        if (block->lifeMax > age) {
            for (std::uint32_t i = 0; i < count; ++i) {
                // Once full, the rest of this burst would be refused too.
                if (!emit(newParticle(), age)) break;
            }
        }
        ++cycle;
        if (block->cycleCount != 0 && cycle >= block->cycleCount) {
            if (emitting) emissionOver = true;
            break;
        }
        // The delay is taken off the clock. With a period of 2, a clock at 2.3 and a delay of 1
        // second it falls to 1.8; burst 2 is then 0.4 seconds away, which becomes the delay, and
        // the clock is set to 2 so that the burst is due when it ends.
        if (block->repeatDelayMin >= 0) {
            cycleTime -= random.uniform(block->repeatDelayMin, block->repeatDelayMax) * cyclesPerSecond;
            if (static_cast<double>(cycle) > cycleTime) {
                delay = static_cast<float>((cycle - cycleTime) * block->period);
                cycleTime = cycle;
                break;
            }
        }
        if (static_cast<double>(cycle) > cycleTime) break;
        // A tiny period can make a huge number of bursts due at once; the budget ends the catching
        // up, and the next update goes on from there.
        if (--stepBudget <= 0) break;
    }
}

void ParticleEmitter::emitByRate(float t, const Vec3& framePosition) {
    if (!(t > 0)) return;
    const float total = t;
    // The rate can grow with the emitter's scale, its square or its cube: at scale 2 that is 2, 4
    // or 8 times. The lowest of the three flags wins.
    float c = rateMultiplier;
    const float s = place.scale;
    if (flag(11)) c *= s;
    else if (flag(12)) c *= s * s;
    else if (flag(13)) c *= s * s * s;
    const Vec3 path = sub(framePosition, previousPosition);
    if (block->rateBySpeed > 0) c *= std::sqrt(dot(path, path)) / t * block->rateBySpeed + 1.0f;

    bool repeating = false;
    --stepBudget;
    while (t > 0 && stepBudget > 0) {
        float h = std::min(kSubStep, t);
        cycleTime += static_cast<double>(h) * cyclesPerSecond;
        if (cycleTime > static_cast<double>(cycle) + 1.0) {
            ++cycle;
            if (flag(30)) killAll();
            if (block->cycleCount != 0 && cycle == block->cycleCount) {
                if (!flag(2)) {
                    if (emitting) emissionOver = true;
                    return;
                }
                // With flag 2 the last cycle is held just before its end: for three cycles the
                // clock returns to 2.999999, so the rate curve goes on being read near its end.
                cycle = block->cycleCount - 1u;
                cycleTime = block->cycleCount - 0.000001;
            } else if (block->repeatDelayMin >= 0) {
                // Cuts off the part of the slice beyond the cycle's end: a clock 0.1 cycles over
                // with a period of 2 shortens it by 0.2 seconds.
                h -= static_cast<float>((cycleTime - cycle) * block->period);
                cycleTime = cycle;
                repeating = true;
            }
        }
        // The fraction is carried to the next slice so that slow rates aren't lost: at 10 a second
        // a slice yields 0.67, so the first makes none and the second, at 1.33, makes one.
        const float u = block->rateCurve.at(static_cast<float>(cycleTime - cycle)) * h * c + carry;
        const float whole = std::floor(u);
        carry = u - whole;
        const std::uint32_t n = static_cast<std::uint32_t>(std::clamp(whole, 0.0f, static_cast<float>(maxParticles)));
        for (std::uint32_t i = 0; i < n; ++i) {
            // Births are spread evenly over the slice, oldest first: with 0.1 seconds left, a
            // slice of 0.067 and two particles, the ages are 0.1 and 0.067.
            const float age = t - h * static_cast<float>(i) / static_cast<float>(n);
            Particle p = newParticle();
            // Spread along the way the emitter moved in this frame, so a moving emitter leaves a trail.
            p.position = sub(p.position, mul(path, age / total));
            if (!emit(p, age)) break;
        }
        t -= h;
        if (repeating) {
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

// False means only that the emitter is full, which tells callers to stop. A particle that dies in
// its first step still returns true, and its death is recorded.
bool ParticleEmitter::emit(Particle particle, float age) {
    if (particles.size() >= maxParticles) {
        // Formatted once: a full emitter is asked again and again.
        warnEffect(
            [&] {
                return fmt::format("effects: a particle system reached the most particles one may have ({})",
                                   block->materialName);
            },
            __FILE__, __LINE__);
        return false;
    }
    if (step(particle, age)) particles.push_back(particle);
    else recordDeath(particle.position);
    return true;
}

// Start and velocity are worked out in the emitter's own space and then moved and turned by its
// place, so later movement of the emitter doesn't drag living particles along.
Particle ParticleEmitter::newParticle() {
    const effects::ParticleFields& b = *block;
    Particle p;
    p.life = random.uniform(b.lifeMin, b.lifeMax);
    p.firstFrame = firstFrame;
    const Vec3 start = startPosition();
    Vec3 direction;
    // With flag 6 the particle flies away from the emitter's origin through its start point.
    if (flag(6)) {
        direction = start;
    } else {
        for (int i = 0; i < 3; ++i) direction[i] = random.uniform(b.directionMin[i], b.directionMax[i]);
    }
    const float speed = random.uniform(b.speedMin, b.speedMax) * speedScale;
    const float length2 = dot(direction, direction);
    // A direction too short to normalise is replaced by the x axis, which keeps the speed and
    // avoids dividing by zero.
    Vec3 velocity = length2 > 1.4e-20f ? mul(direction, speed / std::sqrt(length2)) : Vec3{speed, 0, 0};
    if (b.radialSpeed != 0 && start != b.radialCentre) {
        const Vec3 out = sub(start, b.radialCentre);
        velocity = add(velocity, mul(out, b.radialSpeed / std::sqrt(dot(out, out))));
    }
    p.position = place.point(start);
    p.velocity = place.turn(velocity);
    // Variations are shares around 1: with 0.2, sizes run from 0.8 to 1.2 times the multiplier.
    p.size = random.uniform(1 - b.sizeVariation, 1 + b.sizeVariation) * sizeMultiplier;
    p.aspect = random.uniform(1 - b.aspectVariation, 1 + b.aspectVariation);
    p.spin = b.spinMax > b.spinMin ? random.uniform(b.spinMin, b.spinMax) : b.spinMin;
    p.pivot[0] = 0.5f + random.uniform(-b.pivotVariation[0], b.pivotVariation[0]);
    p.pivot[1] = 0.5f + random.uniform(-b.pivotVariation[1], b.pivotVariation[1]);
    p.alpha = random.uniform(1 - b.alphaVariation, 1 + b.alphaVariation);
    for (int i = 0; i < 3; ++i) p.colour[i] = random.uniform(1 - b.colourVariation[i], 1 + b.colourVariation[i]);
    return p;
}

// Picks a point in the box when the ring thickness is negative and flag 8 is unset, in the
// ellipsoid filling the box when flag 8 is set, and in a ring when the thickness is zero or more.
Vec3 ParticleEmitter::startPosition() {
    const effects::ParticleFields& b = *block;
    const float d = b.ringThickness;
    if (d < 0 && !flag(8)) {
        Vec3 p;
        for (int i = 0; i < 3; ++i) p[i] = random.uniform(b.volumeMin[i], b.volumeMax[i]);
        return p;
    }
    Vec3 u{0, 0, 0};
    // Draws points in a cube until one falls inside the shape. The cap ends the search; after it,
    // the last draw is used as it is.
    for (int tries = 0; tries < 1000; ++tries) {
        for (float& x : u) x = random.uniform(-1, 1);
        if (d >= 0) {
            const float m = std::sqrt(u[0] * u[0] + u[1] * u[1]);
            if (m > 0 && u[2] * u[2] <= 0.25f - (m - 0.5f) * (m - 0.5f)) {
                // Pushes the point outwards to radius (1 - d) + d * m: with d = 0.2, an m of 0.5
                // lands at 0.9 and an m of 1 stays at 1. A thickness of 0 gives a flat circle.
                const float k = (1 - d) / m + d;
                u = {u[0] * k, u[1] * k, u[2] * d};
                break;
            }
        } else if (dot(u, u) < 1) {
            break;
        }
    }
    // Maps -1 to 1 onto the volume on each axis: between 2 and 6, -1 gives 2, 0 gives 4 and 1
    // gives 6.
    Vec3 p;
    for (int i = 0; i < 3; ++i)
        p[i] = ((b.volumeMax[i] - b.volumeMin[i]) * u[i] + (b.volumeMax[i] + b.volumeMin[i])) / 2;
    return p;
}

// Returns false when the particle dies. Death by age comes before any movement, so its recorded
// position is where it last stood.
bool ParticleEmitter::step(Particle& p, float dt) {
    p.age += dt;
    if (p.age >= p.life) return false;
    const float drag = block->drag;
    constexpr std::uint64_t exact = (1ull << 3) | (1ull << 4) | (1ull << 15) | (1ull << 17) | (1ull << 26);
    // Without the listed flags and with weak drag, one step is enough. It moves by the mean of old
    // and new velocity: from rest, an acceleration of 10 over 0.1 seconds gives velocity 1 and a
    // move of 0.05.
    if ((block->flags & exact) == 0 && drag * dt <= 0.05f) {
        for (int i = 0; i < 3; ++i) {
            const float v = (p.velocity[i] + dt * acceleration[i]) * (1 - drag * dt);
            p.position[i] += (p.velocity[i] + v) * dt / 2;
            p.velocity[i] = v;
        }
        return true;
    }
    const bool attract = flag(26);
    while (dt > 0) {
        --stepBudget;
        // Once the budget is spent, the remaining time is taken in a single slice, so the loop
        // still ends with the particle at its full age.
        const float h = stepBudget > 0 ? std::min(kSubStep, dt) : dt;
        p.position = add(p.position, mul(p.velocity, h));
        bool dies = false;
        const Vec3 pull = attract ? attraction(p, dies) : Vec3{0, 0, 0};
        for (int i = 0; i < 3; ++i) p.velocity[i] = ((acceleration[i] + pull[i]) * h + p.velocity[i]) * (1 - h * drag);
        if (dies) return false;
        dt -= h;
    }
    return true;
}

Vec3 ParticleEmitter::attraction(const Particle& p, bool& dies) const {
    Vec3 total{0, 0, 0};
    const std::size_t n = std::min(block->attractors.size(), attractorPositions.size());
    for (std::size_t i = 0; i < n; ++i) {
        const effects::Attractor& a = block->attractors[i];
        const Vec3& at = attractorPositions[i];
        Vec3 f = sub(at, p.position);
        // Kind 2 pulls towards the line through the point along x, kind 3 towards the plane across
        // x, and kind 4 towards the unit sphere around it: from distance 3 the offset is 2
        // inwards, from 0.25 it is 0.75 outwards.
        switch (a.kind) {
        case 2: f[0] = 0; break;
        case 3: f[1] = f[2] = 0; break;
        case 4: {
            const Vec3 away = sub(p.position, at);
            const float m = std::sqrt(dot(away, away));
            f = m > 0 ? mul(away, (1 - m) / m) : Vec3{1, 0, 0};
            break;
        }
        default: break;
        }
        const float o = std::sqrt(dot(f, f));
        // At the target itself there is no direction to pull in, so only the kill radius is tested
        // and the division below is avoided.
        if (o == 0) {
            if (a.killRadius > 0) dies = true;
            continue;
        }
        if (a.killRadius > o) dies = true;
        // Strength is read by distance as a share of the range; beyond the range the value at 1
        // applies, and a negative range gives no pull.
        const float relative = std::min(o / a.range, 1.0f);
        const float strength = relative >= 0 ? a.strength.at(relative) : 0.0f;
        total = add(total, mul(f, strength / o));
    }
    return total;
}

void ParticleEmitter::wander(float dt) {
    const effects::ParticleFields& b = *block;
    wanderTimer -= dt;
    int rounds = 0;
    while (wanderTimer <= 0) {
        // Intervals that add up too slowly, or not at all, would keep the timer at or below zero;
        // after 1000 rounds it is set to 1 so that the loop ends.
        if (rounds < 1000) wanderTimer += random.uniform(b.wanderIntervalMin, b.wanderIntervalMax);
        else wanderTimer = 1;
        ++rounds;
        // The smallest turn is added in the direction of the draw: a draw of -0.03 with a smallest
        // turn of 0.05 changes the angle by -0.08.
        for (float* angle : {&wanderYaw, &wanderPitch}) {
            const float d = random.uniform(-b.wanderJitter, b.wanderJitter);
            *angle += d + (d >= 0 ? b.wanderMinTurn : -b.wanderMinTurn);
        }
        const float speed = random.uniform(b.wanderSpeedMin, b.wanderSpeedMax);
        const float yaw = wanderYaw * kTurn;
        const float pitch = wanderPitch * kTurn;
        wanderVelocity = {std::cos(yaw) * std::cos(pitch) * speed, std::sin(yaw) * std::cos(pitch) * speed,
                          std::sin(pitch) * speed};
    }
}

// Nothing is recorded when the block names no death effect or after an immediate stop.
void ParticleEmitter::recordDeath(const Vec3& position) {
    if (silentStop || block->deathEffect.empty() || deathPositions.size() >= maxParticles) return;
    deathPositions.push_back(position);
}

// Unlike an immediate stop, this records each particle's death before clearing the list.
void ParticleEmitter::killAll() {
    for (const Particle& p : particles) recordDeath(p.position);
    particles.clear();
}

} // namespace ts2::scene

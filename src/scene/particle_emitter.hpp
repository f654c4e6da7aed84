#pragma once
// The particles of one particle part of a playing effect: made by a steady rate, by bursts once a
// cycle or as a kept population, moved under force, wind, drag, wander and attractors in the
// effect's own space, and dying at the end of their life.

#include "formats/effect_fields.hpp"
#include "scene/effect_place.hpp"
#include "scene/particle_vertex.hpp"
#include "scene/particle_view.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ts2::scene {

struct Particle {
    float age = 0;
    float life = 0;
    Vec3 position{0, 0, 0};
    Vec3 velocity{0, 0, 0};
    std::uint8_t firstFrame = 0;
    float size = 1;
    float aspect = 1;
    float spin = 1;
    float alpha = 1;
    std::array<float, 2> pivot{0.5f, 0.5f};
    Vec3 colour{1, 1, 1};
};

class ParticleEmitter {
public:
    static constexpr std::size_t maxParticles = 10000;

    // The block must outlive the emitter.
    ParticleEmitter(const effects::ParticleFields& block, std::uint32_t seed);

    // (Re)starts emission; `warm` makes the first update run as if the block's warm-up had passed.
    void startEmitting(bool warm);
    // Ends emission; with `now` the particles vanish at once and leave no death positions.
    void stopEmitting(bool now);
    void update(float seconds, const EffectFactors& factors);
    // The places where particles died since the last call (for the block's death effect).
    std::vector<Vec3> takeDeathPositions();
    // The override when the block lets one replace its material and one is set.
    const std::string& materialName() const;

    const effects::ParticleFields* block;
    bool valid = false;
    EffectRandom random;
    std::vector<Particle> particles;
    std::vector<Vec3> deathPositions;
    EmitterPlace place;
    float rateScale = 1, sizeScale = 1, alphaScale = 1, speedScale = 1;
    Vec3 tint{1, 1, 1};
    Vec3 previousPosition{0, 0, 0};
    Vec3 acceleration{0, 0, 0};
    std::vector<Vec3> attractorPositions;
    Vec3 wanderVelocity{0, 0, 0};
    float wanderYaw = 0, wanderPitch = 0; // turns
    float wanderTimer = 0;
    double cycleTime = 0;
    double cyclesPerSecond = 1;
    std::uint32_t cycle = 0;
    float carry = 0;
    float delay = 0;
    float rateMultiplier = 1, sizeMultiplier = 1, drawSizeMultiplier = 1;
    std::int32_t stepBudget = 0;
    std::string materialOverride;
    std::uint8_t firstFrame = 0;
    bool emitting = false;
    bool emissionOver = false;
    bool silentStop = false;
    bool warmPending = false;

private:
    bool flag(int bit) const { return (block->flags >> bit) & 1u; }
    Particle newParticle();
    Vec3 startPosition();
    // False when the emitter was full and the particle was dropped.
    bool emit(Particle particle, float age);
    bool step(Particle& particle, float dt);
    // The summed pull of the attractors; `dies` is set when one catches the particle.
    Vec3 attraction(const Particle& particle, bool& dies) const;
    void wander(float dt);
    void recordDeath(const Vec3& position);
    void killAll();
    void emitPopulation(float t);
    void emitBursts(float t);
    void emitByRate(float t, const Vec3& framePosition);
};

// The batch's draw layer of a block: its layer rounded within +-100000; without flag bit 31 it
// becomes layer x 8 + 7, and layers above 0 are raised by 10.
std::int32_t drawLayer(const effects::ParticleFields& block);

// Appends six vertices (two camera- or emitter-facing triangles) per live particle of the emitter,
// in particle order; `world` takes the emitter's space into the world.
void appendParticleSprites(const effects::ParticleFields& block, const ParticleEmitter& emitter,
                           const EmitterPlace& world, const ParticleView& view, std::vector<ParticleVertex>& vertices);

} // namespace ts2::scene

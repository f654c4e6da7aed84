#pragma once
// A particle system whose particles each carry a whole effect: emitted like particles, moved
// under force, wind, drag, waves and wobble or along a key-framed path, meeting the effect
// terrain's ground, and handing their carried effects a place, a size, a turn and a tint.

#include "formats/effect_fields.hpp"
#include "scene/effect_place.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ts2::scene {

class EffectPlayer;
class PlayingEffect;
struct EffectTerrain;

// A random push of a meta-particle or of its whole system; angles in radians.
struct Wobble {
    float timer = 0;
    float verticalStrength = 0, horizontalStrength = 0;
    float yaw = 0, pitch = 0;

    Vec3 vector() const;
};

struct MetaParticle {
    float age = 0, life = 0;
    Vec3 position{0, 0, 0}, velocity{0, 0, 0};
    float size = 1, spin = 1, alpha = 1;
    float heading = 0;            // turns
    float smoothedHeading = -999; // turns; -999 until first used
    Vec3 colour{1, 1, 1};
    std::array<Wobble, 2> wobbles{};
    std::shared_ptr<PlayingEffect> effect;
};

class MetaParticles {
public:
    static constexpr std::size_t maxParticles = 2000;

    // The block and the player outlive the system.
    MetaParticles(const effects::MetaParticleFields& block, EffectPlayer& player, std::uint32_t seed,
                  std::int32_t depth);
    ~MetaParticles();
    MetaParticles(const MetaParticles&) = delete;
    MetaParticles& operator=(const MetaParticles&) = delete;

    void setHidden(bool hidden);
    void setScales(float rate, float size);
    void place(const EmitterPlace& localPlace, const EmitterPlace& space);
    void startEmitting(bool warm);
    void stopEmitting(bool now);
    void update(float seconds, const EffectFactors& factors);

    const effects::MetaParticleFields* block;
    EffectPlayer* player;
    std::int32_t depth;
    bool valid = false;
    EffectRandom random;
    std::vector<MetaParticle> particles;
    std::vector<std::shared_ptr<PlayingEffect>> dyingEffects;
    std::array<Wobble, 2> systemWobbles{};
    Vec3 acceleration{0, 0, 0};
    EmitterPlace localPlace, space;
    const EffectTerrain* terrain = nullptr;
    double cycleTime = 0, runTime = 0, cyclesPerSecond = 1;
    std::uint32_t cycle = 0;
    float carry = 0;
    float delay = 0;
    float rateScale = 1, sizeScale = 1, alphaScale = 1;
    std::int32_t stepBudget = 0;
    std::string materialOverride;
    std::int32_t firstFrame = -1;
    bool emitting = false;
    bool emissionOver = false;
    bool silentStop = false;
    bool warmPending = false;
    bool hidden = false;

private:
    bool flag(int bit) const { return (block->flags >> bit) & 1u; }
    bool groundFlags() const;
    bool spawnFlags() const;
    bool usableTerrain() const;
    // False when the system was full and refused the meta-particle.
    bool emit(float age);
    bool step(MetaParticle& particle, float dt);
    bool followPath(MetaParticle& particle) const;
    bool ground(MetaParticle& particle, float dt);
    bool spawnPlace(Vec3& position);
    void die(MetaParticle& particle);
    void startWobble(Wobble& wobble, const Vec3& direction, const effects::WobbleSettings& settings);
    void changeWobble(Wobble& wobble, const effects::WobbleSettings& settings);
    void placeCarried();
    void emitBursts(float t);
    void emitByRate(float t);
    Vec3 startPosition();
    Vec3 toTerrain(const Vec3& point) const;
    Vec3 pointFromTerrain(const Vec3& point) const;
    Vec3 vectorFromTerrain(const Vec3& vector) const;
    std::vector<effects::PathKey> path_; // the block's keys in order of time
};

} // namespace ts2::scene

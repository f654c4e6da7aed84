#pragma once
// The named values of particle and meta-particle blocks and of effect parts. The readers keep
// a block's numbers as raw words in file order; these decoders give them their meaning once,
// by block version, so the players read fields instead of word positions.

#include "formats/effects.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ts2::effects {

using Vec3 = std::array<float, 3>;

struct Attractor {
    std::uint8_t kind = 0;
    Vec3 position{};
    Curve strength; // over the relative distance 0..1
    float range = 0;
    float killRadius = 0;
    bool operator==(const Attractor&) const = default;
};

struct ParticleFields {
    std::uint64_t flags = 0;
    float lifeMin = 0, lifeMax = 0;
    float warmUpTime = 0;
    float startDelayMin = 0, startDelayMax = 0;
    float repeatDelayMin = 0, repeatDelayMax = 0;
    Vec3 directionMin{}, directionMax{};
    float speedMin = 0, speedMax = 0;
    Vec3 volumeMin{}, volumeMax{};
    float ringThickness = -1;
    Curve rateCurve;
    float period = 0;
    std::uint16_t cycleCount = 0;
    float rateBySpeed = 0;
    Curve sizeCurve;
    float sizeVariation = 0;
    Curve aspectCurve;
    float aspectVariation = 0;
    Vec3 rotationAxis{}; // what a model particle turns about
    float spinMin = 1, spinMax = 1;
    float rotationOffset = 0; // turns
    Curve rotationCurve;
    std::vector<Vec3> pivotCurve;
    Vec3 pivotVariation{};
    Curve alphaCurve;
    float alphaVariation = 0;
    std::vector<Vec3> colourCurve;
    Vec3 colourVariation{};
    std::string materialName;
    std::uint8_t atlasColumns = 0, atlasRows = 0, facing = 0, blend = 0;
    float layer = 0, framesPerSecond = 0;
    std::uint8_t firstFrame = 0, frameCount = 0;
    Vec3 force{};
    float windFactor = 0;
    float radialSpeed = 0;
    Vec3 radialCentre{};
    float drag = 0;
    float stretchLimit = 0;
    std::uint8_t edgeAlphaSlope = 0, edgeAlphaFloor = 0, edgeSizeSlope = 0, edgeSizeFloor = 0;
    float wanderIntervalMin = 0, wanderIntervalMax = 0;
    float wanderSpeedMin = 0, wanderSpeedMax = 0;
    float wanderJitter = 0, wanderMinTurn = 0;
    std::vector<Attractor> attractors;
    std::string deathEffect;
    bool operator==(const ParticleFields&) const = default;
};

struct Wave {
    float frequency = 0;
    Vec3 waveVector{};
    Vec3 amplitude{};
    bool operator==(const Wave&) const = default;
};

struct WobbleSettings {
    float intervalMin = 0, intervalMax = 0;
    float strengthMin = 0, strengthMax = 0;
    float jitter = 0, minTurn = 0;
    float verticalShare = 0;
    bool operator==(const WobbleSettings&) const = default;
};

struct PathKey {
    Vec3 position{};
    Vec3 tangent{};
    float time = 0;
    bool operator==(const PathKey&) const = default;
};

struct MetaParticleFields {
    std::uint64_t flags = 0;
    float lifeMin = 0, lifeMax = 0;
    float warmUpTime = 0;
    float startDelayMin = 0, startDelayMax = 0;
    float repeatDelayMin = 0, repeatDelayMax = 0;
    Vec3 directionMin{}, directionMax{};
    float speedMin = 0, speedMax = 0;
    Vec3 volumeMin{}, volumeMax{};
    float ringThickness = -1;
    Curve rateCurve;
    float period = 0;
    std::uint32_t cycleCount = 0;
    Curve sizeCurve;
    float sizeVariation = 0;
    Curve rotationCurve;
    float spinVariation = 0;
    std::vector<Vec3> colourCurve;
    Vec3 colourVariation{};
    Curve alphaCurve;
    float alphaVariation = 0;
    std::string effectName;
    std::uint8_t facing = 0;
    Vec3 force{};
    float windFactor = 0;
    float radialSpeed = 0;
    Vec3 radialCentre{};
    float drag = 0;
    float unplayedMotion = 0; // only warned about when not 0
    std::vector<Wave> waves;
    std::uint32_t unplayedBytes = 0; // four bytes; the first and third are only warned about
    float bounce = 0, clearance = 0, climbStrength = 0, lookAhead = 0, climbUpFactor = 0, killHeight = 0;
    float dieOnBounce = 0;
    float unusedGround = 0; // checked with the other ground values, read by nothing
    float heightBandMin = 0, heightBandMax = 0;
    std::array<WobbleSettings, 2> wobbleSettings{};
    float turnTime = 0;
    float unplayedTurn = 0; // only warned about when not 0
    std::vector<PathKey> path;
    bool operator==(const MetaParticleFields&) const = default;
};

// The numbers of an effect part in record order.
struct PartValues {
    float scale = 1;
    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1}; // by rows
    Vec3 position{};
    std::uint8_t lightFirst = 1, lightEnd = 5;
    float rateFirst = 1, rateLast = 1;
    float sizeFirst = 1, sizeLast = 1;
    float alphaFirst = 1, alphaLast = 1;
    std::uint32_t conditionValue = 0, conditionMask = 0;
    std::uint16_t group = 0, weight = 0;
    float timeScale = 1;
    bool operator==(const PartValues&) const = default;
};

// The kept words of the other blocks the players read, by their names.
inline float asFloatBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
inline float durationMin(const SequenceEntry& item) { return asFloatBits(item.words[0]); }
inline float durationMax(const SequenceEntry& item) { return asFloatBits(item.words[1]); }
inline float duration(const CameraBlock& camera) { return asFloatBits(camera.word); }

// Missing words (a block made by hand) keep the defaults above.
ParticleFields particleFields(const ParticleBlock& block);
MetaParticleFields metaParticleFields(const MetaParticleBlock& block);
PartValues partValues(const EffectPart& part);

// Decodes each block of a file the first time it is asked for and keeps it at a fixed address
// for as long as this lives. The file must outlive it and keep its block tables unchanged.
class DecodedBlocks {
public:
    explicit DecodedBlocks(const EffectsFile& file);
    // Null for an index outside the table.
    const ParticleFields* particle(std::int32_t index);
    const MetaParticleFields* metaParticle(std::int32_t index);
    const EffectsFile& file() const { return *file_; }

private:
    const EffectsFile* file_;
    std::vector<std::unique_ptr<ParticleFields>> particles_;
    std::vector<std::unique_ptr<MetaParticleFields>> metaParticles_;
};

} // namespace ts2::effects

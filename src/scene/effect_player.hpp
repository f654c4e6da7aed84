#pragma once
// The player of the game's named effects: it starts effects by name and level, realises their
// parts as particle emitters, meta-particles, sequences, nested effects and models as the effects
// level, the light state and the condition bits allow, places and steps them, keeps the particle
// count near its budget and drops effects that died and that nobody else holds.

#include "formats/effect_fields.hpp"
#include "formats/effects.hpp"
#include "scene/effect_place.hpp"
#include "scene/meta_particles.hpp"
#include "scene/particle_emitter.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::scene {

class EffectPlayer;
class PlayingEffect;

// A part of kind 6: the items of a sequence block played one after the other.
class SequencePlayer {
public:
    SequencePlayer(const effects::SequenceBlock& block, EffectPlayer& player, std::int32_t depth, std::uint32_t seed);

    void update(float seconds);
    // Stops the current item (at once with `now`, which also ends the earlier items).
    void stop(bool now);
    // Restarts at the first item.
    void restart();
    // Places the current item; later items start there.
    void placeCurrent();
    void setHidden(bool hidden);
    bool alive() const { return running || !children.empty(); }

    const effects::SequenceBlock* block;
    EffectPlayer* player;
    std::int32_t depth;
    std::uint32_t random;
    std::shared_ptr<PlayingEffect> current;
    std::vector<std::shared_ptr<PlayingEffect>> children;
    EmitterPlace place, space;
    std::uint64_t index = 0;
    float elapsed = 0, nextTime = 0;
    bool waiting = false;
    bool hidden = false;
    bool running = false;
    bool resetPending = true;

private:
    bool flag(std::uint32_t bit) const { return (block->flags & bit) != 0; }
    // The current item steps aside for the next: it lives out, keeps playing or is dropped.
    void retireCurrent();
    void removeDeadChildren();
    bool fresh_ = true; // no item was started since the last restart
};

// One realised part of a playing effect; at most one of emitter, meta, sequence, nestedEffect and
// model is set.
struct PlayingPart {
    const effects::EffectPart* record = nullptr;
    effects::PartValues values; // the record's numbers
    std::unique_ptr<ParticleEmitter> emitter;
    std::unique_ptr<MetaParticles> meta;
    std::unique_ptr<SequencePlayer> sequence;
    std::shared_ptr<PlayingEffect> nestedEffect;
    const effects::ModelBlock* model = nullptr;
    bool modelShown = false;
    EmitterPlace emitterPlace; // an emitter's space; a model's world placement
    std::array<float, 4> colour{1, 1, 1, 1};
    float rateNow = 1, rateNext = 1, sizeNow = 1, sizeNext = 1, alphaNow = 1, alphaNext = 1;

    PlayingPart() = default;
    PlayingPart(PlayingPart&&) noexcept = default;
    PlayingPart& operator=(PlayingPart&&) noexcept = default;
    ~PlayingPart();

    bool alive() const;
    // Stops whatever the part plays (at once with `now`).
    void stop(bool now);
    bool keepsEffectAlive() const { return (record->flags & 0x1) == 0; }
    bool ownLook() const { return (record->flags & 0x20) != 0; }
};

class PlayingEffect {
public:
    PlayingEffect(EffectPlayer* player, std::string name, const effects::Effect* record, std::int32_t depth)
        : player(player), name(std::move(name)), record(record), depth(depth) {}

    // Where the effect stands (`place`) and the space that takes its particles to the world.
    void place(const EmitterPlace& place, const EmitterPlace& space);
    void setHidden(bool hidden);
    // `warm`: the first update behaves as if the effect had run for its warm-up time.
    void startEmitting(bool warm);
    // With `now` everything vanishes; else the particles live out.
    void stopEmitting(bool now);
    void setMaterial(const std::string& material);
    void setFirstFrame(std::int32_t frame);
    void setTint(float alpha, float red, float green, float blue);
    // One step of the effect's parts.
    void update(float seconds);
    bool hasFlag(std::uint32_t bit) const { return record && (record->flags & bit) != 0; }

    EffectPlayer* player;
    std::string name;
    const effects::Effect* record;
    std::int32_t depth;
    std::vector<PlayingPart> parts;
    EmitterPlace givenPlace, givenSpace;
    // The placement after the flags (the Parts call it `place`): parts are placed in it.
    EmitterPlace currentPlace, space;
    float lightScaleNow = -1, lightScaleNext = -1;
    std::string materialOverride;
    std::int32_t firstFrame = -1;
    float alpha = 1;
    std::array<float, 3> tint{1, 1, 1};
    bool nested = false;
    bool hidden = false;
    bool emitting = false;
    bool emissionOver = false;
    bool placed = false;

private:
    friend class EffectPlayer;
    void updatePart(PlayingPart& part, float seconds);
};

class EffectPlayer {
public:
    static constexpr std::size_t maxEffects = 20000;
    static constexpr std::int32_t maxDepth = 16;

    // Callers pass a seed with the lowest bit set. The file outlives the player.
    EffectPlayer(const effects::EffectsFile& file, std::uint32_t seed);
    ~EffectPlayer();
    EffectPlayer(const EffectPlayer&) = delete;
    EffectPlayer& operator=(const EffectPlayer&) = delete;

    // Empty when the name is empty or the file has no such effect; placed by nobody yet and not
    // emitting until startEmitting.
    std::shared_ptr<PlayingEffect> play(std::string_view name);
    // Empty when 20000 effects play.
    std::shared_ptr<PlayingEffect> start(std::string_view name, std::int32_t depth);
    // `start` up to depth 16.
    std::shared_ptr<PlayingEffect> startNested(std::string_view name, std::int32_t depth);
    void setEffectsLevel(std::int16_t level);
    void setLightState(float light);
    void setCamera(const Vec3& eye, const Vec3& forward, const Vec3& up);
    // `secondStep` is for effects with flag 0x1000.
    void update(float seconds, float secondStep);
    // Detaches every effect (handles held elsewhere stay valid but play no more) and empties the list.
    void clear();
    void resolve(PlayingEffect& effect, bool restart, std::uint32_t changed);
    void resolveAll();

    // Every emitter part of every effect that is not hidden, in list order.
    void forEachEmitter(const std::function<void(const effects::ParticleFields&, const ParticleEmitter&,
                                                 const EmitterPlace&)>& visit) const;
    // Every shown model part of every effect that is not hidden.
    void forEachModel(const std::function<void(const effects::ModelBlock&, const EmitterPlace&,
                                               const std::array<float, 4>&)>& visit) const;

    const effects::EffectsFile* file;
    std::vector<std::shared_ptr<PlayingEffect>> effects;
    EffectFactors factors;
    std::uint32_t maxParticles = 10000;
    bool cameraSet = false;
    Vec3 cameraEye{0, 0, 0}, cameraForward{0, 1, 0}, cameraUp{0, 0, 1};
    std::uint32_t random;
    std::int16_t level = 3;
    bool rebuilding = false;
    std::uint32_t conditions = 0, previousConditions = 0, requestedConditions = 0;
    std::int32_t lightWhole = -1, previousLightWhole = -1;
    float light = -1, previousLight = 0, lightFraction = 0;
    // Each particle and meta-particle block decoded once, for every emitter of this player.
    effects::DecodedBlocks blocks;

    // The next state of the player's generator.
    std::uint32_t advance();

private:
    friend class PlayingEffect;
    bool holds(const effects::PartValues& values, std::int32_t whole, std::uint32_t bits) const;
    void expand(PlayingEffect& effect, const effects::EffectPart& record, const effects::PartValues& values,
                bool restart, bool now);
    void lightPairs(PlayingPart& part) const;
    void placePart(PlayingEffect& effect, PlayingPart& part);
    std::vector<Vec3> deaths_; // reused for every emitter's death positions
};

} // namespace ts2::scene

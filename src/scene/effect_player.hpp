#pragma once
// The players of the game's visual effects as far as the game drives them so far: they keep what
// plays, where it plays and under which conditions, and step and drop effects; they make no
// particles yet, so nothing is drawn.

#include "formats/effects.hpp"
#include "scene/particle_vertex.hpp"
#include "scene/particle_view.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::scene {

// One effect that plays.
class PlayingEffect {
public:
    PlayingEffect(std::string name, const effects::Effect* effect) : name(std::move(name)), effect(effect) {}
    // Places the effect and its parts.
    void place(const Transform& where, float size);
    // (Re)starts emission of all parts; false also resets their counters.
    void startEmitting(bool keepCounters);

    std::string name;
    const effects::Effect* effect = nullptr;
    Transform placement;
    float scale = 1;
    bool placed = false;
    bool emitting = false;
    bool hidden = false;
    bool finished = false;       // dropped by the player's next update
    std::uint32_t emissions = 0; // starts since the counters were reset
    std::string text;            // the text or picture an effect shows
    std::int32_t textValue = 0;
};

class EffectPlayer {
public:
    EffectPlayer(const effects::EffectsFile& file, std::uint32_t seed) : file_(&file), seed_(seed) {}
    // The effect by name; empty when the effects file has no such effect.
    std::shared_ptr<PlayingEffect> play(std::string_view name);
    void setCamera(const std::array<float, 3>& eye, const std::array<float, 3>& direction,
                   const std::array<float, 3>& up);
    // The zoom level, kept within 1 to 4.9999.
    void setLightState(float level);
    float lightState() const { return lightState_; }
    // Steps every playing effect and drops finished ones.
    void update(float time, float step);
    // Detaches and drops every playing effect.
    void clear();
    const std::vector<std::shared_ptr<PlayingEffect>>& playing() const { return playing_; }
    const effects::EffectsFile* file() const { return file_; }

    std::int32_t priorityLevel = 3;
    std::int32_t particleTarget = 10000;
    std::uint32_t conditions = 0;
    std::function<float(float, float)> terrainHeight;
    std::array<float, 3> eye{}, direction{0, 1, 0}, up{0, 0, 1};
    double time = 0; // seconds played

private:
    const effects::EffectsFile* file_;
    std::uint32_t seed_;
    float lightState_ = 1;
    std::vector<std::shared_ptr<PlayingEffect>> playing_;
};

// The effects of a lot attached to objects (and Sims) by object id and slot.
class ObjectEffects {
public:
    // Where an object's slot is: gone (removed from the lot, or never there), not placed, or
    // placed with a transform and a scale.
    struct Where {
        enum Kind { Removed, Gone, NotPlaced, Placed } kind = Gone;
        Transform transform;
        float scale = 1;
        bool hidden = false;
    };
    using WhereFunction = std::function<Where(std::int32_t objectId, const std::string& slot)>;

    struct Running {
        std::int32_t objectId = 0;
        std::string slot, name;
        std::int32_t value = 0;
        std::uint32_t flags = 0;
        std::shared_ptr<PlayingEffect> effect;
        bool once = false;
    };
    struct Queued {
        std::int32_t objectId = 0;
        std::string name, slot;
        std::int32_t value = 0;
        std::uint32_t flags = 0;
        double startTime = 0;
        std::string texture;
        std::int32_t textValue = 0;
    };

    explicit ObjectEffects(EffectPlayer& player) : player_(&player) {}
    // At most one effect per object, slot and name.
    void start(std::int32_t objectId, const std::string& slot, const std::string& name, std::int32_t value,
               std::uint32_t flags);
    void queueStart(std::int32_t objectId, const std::string& name, const std::string& slot, std::int32_t value,
                    std::uint32_t flags, double startTime, std::string texture, std::int32_t textValue);
    void setText(std::int32_t objectId, const std::string& slot, const std::string& name, std::string text,
                 std::int32_t value);
    void playOnce(std::int32_t objectId, const std::string& slot, const std::string& name);
    void stop(std::int32_t objectId, const std::string& slot, const std::string& name);
    // Every effect of the object, or those whose flags name the kind.
    void stopAll(std::int32_t objectId, std::optional<std::int32_t> kind);
    void removeObject(std::int32_t objectId);
    // A remembered effect of an object (name, slot, value and flags), started where it is.
    void apply(std::int32_t objectId, const std::string& name, const std::string& slot, std::int32_t value,
               std::uint32_t flags, const WhereFunction& where);
    // Runs the queued starts whose time has come unless their effect already runs.
    void update(double worldTime, const WhereFunction& where);
    // Stops the effects of gone objects, moves and shows placed ones and hides the others.
    void place(const WhereFunction& where);

    const std::vector<Running>& running() const { return running_; }
    const std::vector<Queued>& queued() const { return queued_; }

private:
    Running* find(std::int32_t objectId, const std::string& slot, const std::string& name);
    EffectPlayer* player_;
    std::vector<Running> running_;
    std::vector<Queued> queued_;
};

struct PaintedTerrain;

// The ground under effects: its height and its unit normal at a world point (x, y), over a shared
// copy of a painted terrain; points off the grid take its nearest edge.
struct EffectTerrain {
    std::function<float(float, float)> height;
    std::function<std::array<float, 3>(float, float)> normal;
};
EffectTerrain effectTerrain(const PaintedTerrain& terrain);

// One run of sprite vertices drawn with one material.
struct SpriteBatch {
    std::int32_t material = -1;
    std::uint8_t blendKind = 0;
    std::int32_t layer = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// Material index of a material name (-1 none); `added` is set when the look-up made a material.
using EffectMaterialLookUp = std::function<std::int32_t(const std::string& name, bool& added)>;

// Appends the sprites of every live particle of the player's effects with their batches by
// material. Effects emit no particles yet, so no vertex is appended; the picture that a shown
// effect carries (its text or picture name) is looked up all the same, so that its material is
// there once particles come. True when the look-up made a material.
bool appendEffectSprites(const EffectPlayer& player, const ParticleView& view, const EffectMaterialLookUp& lookUp,
                         std::vector<ParticleVertex>& vertices, std::vector<SpriteBatch>& batches);

// The scene instances that show the models of effects: each model block name of the effects file
// drawn by one instance of the scene.
class EffectModels {
public:
    struct Model {
        std::string name; // the model block's name
        std::uint64_t instance = 0;
    };
    // Where one model is drawn this frame: shown with its placement and tint, or hidden.
    struct Placed {
        std::uint64_t instance = 0;
        bool shown = false;
        Transform placement;
        std::array<float, 4> tint{1, 1, 1, 1};
    };
    std::vector<Model> models;
    // Every model once: shown at the first placed, visible playing effect with a model part of
    // that name, else hidden.
    void place(const EffectPlayer& player, std::vector<Placed>& placed) const;
};

} // namespace ts2::scene

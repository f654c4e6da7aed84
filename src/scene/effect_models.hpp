#pragma once
// What the effect player hands to the scene and the renderer: the frame's particle sprites in
// draw batches, the scene instances that show effect models, and the ground meta-particles meet.

#include "formats/effects.hpp"
#include "scene/effect_player.hpp"
#include "scene/effect_terrain.hpp"
#include "scene/particle_vertex.hpp"
#include "scene/particle_view.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ts2::scene {

class SceneBuilder;

// One run of sprite vertices drawn with one material; the renderer's particle batch.
struct SpriteBatch {
    std::int32_t material = -1; // the caller's material index
    std::uint8_t blend = 0;
    std::int32_t layer = 0;
    std::int32_t firstVertex = 0;
    std::int32_t vertexCount = 0;
};

// The caller's material index of a material name; negative for none.
using EffectMaterialLookUp = std::function<std::int32_t(const std::string& name)>;

// Appends the sprites of every live particle of the player's shown effects, one batch per emitter,
// and sorts the whole batch list by layer (equal layers keep their order). Nothing is cleared.
void appendEffectSprites(const EffectPlayer& player, const ParticleView& view, const EffectMaterialLookUp& material,
                         std::vector<ParticleVertex>& vertices, std::vector<SpriteBatch>& batches);

// Scene instances made in advance for every model effects may show, given to the playing model
// parts each frame.
class EffectModels {
public:
    static constexpr std::size_t maxInstances = 1024; // per model
    static constexpr std::uint32_t maxCount = 64;     // per model and effect

    struct Placed {
        std::uint64_t instance = 0;
        bool shown = false;
        Transform placement;
        std::array<float, 4> colour{1, 1, 1, 1};
        std::int32_t hasColour = 0;
    };

    // The instances of each model one playing effect of that name may show at once (at most 64).
    static std::map<std::string, std::uint32_t> countInstances(const effects::EffectsFile& file,
                                                               const std::string& effect);
    // Adds the instances the effect needs to the scene being built; the number made.
    std::size_t makeInstances(SceneBuilder& builder, const effects::EffectsFile& file, const std::string& effect);
    // One entry for every recorded instance: the shown model parts take instances in turn, the
    // rest are hidden.
    void place(const EffectPlayer* player, std::vector<Placed>& out) const;

    std::map<std::string, std::vector<std::uint64_t>> instances; // by lower-cased model name
};

// The unit quaternion (x, y, z, w) of a rotation by rows; (0, 0, 0, 1) when it has none.
std::array<float, 4> rotationQuaternion(const std::array<float, 9>& rows);

} // namespace ts2::scene

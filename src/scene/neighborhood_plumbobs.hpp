#pragma once
// The plumbobs over a neighborhood's lots: every single-particle part of a plumbob effect becomes
// one instance per lot, a camera-facing sprite or a model, posed every frame from the particle's
// own size, rotation and stretch curves so that all plumbobs of one effect turn in step. Parts that
// can't be shown this way are left out with a warning.

#include "formats/effect_fields.hpp"
#include "formats/effects.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ts2::scene {

class SceneBuilder;

struct PlumbobInstance {
    std::uint64_t instance = 0; // index of the instance in the scene
    std::uint64_t block = 0;    // index into the blocks
    float x = 0, y = 0, z = 0;  // base position of the part
    float size = 1;
    float offsetX = 0, offsetY = 0, offsetZ = 0; // in camera space
};

struct PlumbobPart {
    std::uint64_t block = 0;
    std::int32_t mesh = -1;
    std::array<float, 3> position{0, 0, 0}; // the meta-particle's
    float size = 1;
    std::array<float, 3> offset{0, 0, 0};
};

class NeighborhoodPlumbobs {
public:
    std::vector<effects::ParticleFields> blocks; // one copy per part kept
    std::vector<PlumbobInstance> shown;

    bool empty() const { return shown.empty(); }
    // Every plumbob's placement for this time (seconds since the neighborhood was shown) for a
    // camera whose right and up vectors are given; appends (instance, placement) to `changed`
    // and allocates nothing else.
    void animate(double seconds, const std::array<float, 3>& right, const std::array<float, 3>& up,
                 std::vector<std::pair<std::uint64_t, Transform>>& changed) const;
};

// The parts of the effect shown over every place (x, y, z); the number of parts made, 0 when
// nothing of the effect can be shown.
std::size_t addNeighborhoodPlumbobs(NeighborhoodPlumbobs& plumbobs, SceneBuilder& builder,
                                    const effects::EffectsFile& effects, const std::string& name,
                                    const std::vector<std::array<float, 3>>& places);
// Whether a particle block is a single steady particle the plumbobs can show.
bool plumbobPartDrawable(const effects::ParticleFields& block);
// A unit quad facing +z under the material.
int particleSpriteMesh(SceneBuilder& builder, int material);
// The model mesh with its particle-model materials tinted by the block's first colour and alpha;
// the mesh itself when they are white and opaque; -1 for a bad index.
int tintedModelMesh(SceneBuilder& builder, int mesh, const effects::ParticleFields& block);

} // namespace ts2::scene

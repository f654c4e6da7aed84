#pragma once
// Decorations of the neighborhood that carry effects: which effect sits at which slot of a
// decoration's model, and those effects played as decals laid on the neighborhood's terrain. Only
// decal blocks are drawn; every other kind of component is warned about and left out.

#include "formats/effects.hpp"
#include "formats/scenegraph_node.hpp"
#include "scene/builder.hpp"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ts2::scene {

struct DecalSlot {
    std::string effect;
    float x = 0, y = 0, z = 0; // in the model's own frame
};

struct DecalPlace {
    float x = 0, y = 0, z = 0;
    float angle = 0; // radians
    float scale = 1;
};

struct DecalContext {
    SceneBuilder* builder = nullptr;
    const effects::EffectsFile* effects = nullptr;
    std::uint32_t conditions = 0;
    std::mt19937* random = nullptr;
    std::uint64_t budget = 0;
};

inline constexpr std::uint64_t kDecalComponentBudget = 4096;
inline constexpr int kDeepestDecalEffect = 8;

// The effects named by the model's "EffectsList" data lists, at their slots; empty when the model
// has none or can't be read.
std::vector<DecalSlot> addNeighborhoodDecals(Assets& assets, const std::string& model);
// Plays the effect at the place (turned by `angle` radians); the number of decals made.
std::size_t addDecalEffects(SceneBuilder& builder, const effects::EffectsFile& effects, const std::string& name,
                            const std::array<float, 3>& position, float angle, std::uint32_t conditions,
                            std::mt19937& random);

std::size_t playDecalEffect(DecalContext& context, const effects::Effect& effect, const DecalPlace& place, int depth);
std::size_t playNestedDecalEffect(DecalContext& context, const effects::EffectPart& component, const DecalPlace& place,
                                  int depth);
bool addDecal(DecalContext& context, const effects::DecalBlock& block, const DecalPlace& place);
// The point of a node of the tree, carried up through its parents' placements.
std::array<float, 3> slotPosition(const std::vector<scenegraph::SceneNode>& nodes, std::size_t index);
// 1 for v not above 0; else a factor drawn evenly from [1 - v, 1 + v).
float decalVariation(DecalContext& context, float v);

} // namespace ts2::scene

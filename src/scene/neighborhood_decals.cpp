/*
 * Finds the effects that a decoration's model carries and lays their decal blocks on the
 * neighborhood's terrain. One half reads the model's resource node and pairs each effect name with
 * the position of its slot. The other half walks an effect's components, going down into effects
 * they name while position, angle and scale are carried along, and turns each usable decal block
 * into a mesh and an instance in the builder. One DecalContext serves the whole walk, so the
 * random numbers and the component budget are used up in component order. The builder's
 * decalTerrain has to be set beforehand, or no decal is made.
 */
#include "scene/neighborhood_decals.hpp"

#include "diagnostics/log.hpp"
#include "formats/effect_fields.hpp"
#include "formats/scenegraph_node.hpp"
#include "scene/incidence_paint.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace ts2::scene {

namespace {

constexpr const char* kSource = "src/scene/neighborhood_decals";

void warn(const std::string& text, int line) { log::warnOnce("neighborhood decals: " + text, kSource, line); }

// Takes the word's bits as a float. A block too short to hold the word gives 0, which the callers
// treat as no variation.
float wordFloat(const effects::DecalBlock& b, std::size_t i) {
    return i < b.words.size() ? std::bit_cast<float>(b.words[i]) : 0.0f;
}

// A list whose numbers are all finite and equal (or that is empty).
bool steady(const std::vector<float>& values) {
    // The first value is compared with itself, so for it only finiteness counts; an empty list
    // skips the loop and passes.
    for (const float v : values)
        if (!std::isfinite(v) || v != values.front()) return false;
    return true;
}

// Compares the nine numbers with the identity matrix row by row; differences up to 0.0001 pass as
// rounding.
bool identityTurn(const std::array<float, 9>& m) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(m[std::size_t(r * 3 + c)] - (r == c ? 1.0f : 0.0f)) > 1e-4f) return false;
    return true;
}

// The curve's first value, or what it gives at 0.
float atZero(const effects::Curve& curve) { return curve.at(0.0f); }

} // namespace

std::vector<DecalSlot> addNeighborhoodDecals(Assets& assets, const std::string& model) {
    std::vector<DecalSlot> slots;
    const auto bytes = assets.readNamed(scenegraph::kResourceNodeBlockId, model + "_cres");
    if (!bytes) return slots;
    // A resource that fails to parse ends in a warning and the slots gathered so far, so one bad
    // model doesn't stop its caller.
    try {
        const auto tree = scenegraph::readResourceNode(*bytes);
        const auto lists = scenegraph::readDataList(*bytes);
        for (const auto& list : lists) {
            if (list.name != "EffectsList") continue;
            for (const auto& entry : list.children) {
                // In an entry of kind 6 the name is that of the slot's node and the text is the
                // effect to play there.
                if (entry.kind != 6) continue;
                // Only transform nodes count as slots. When several share the name, the first one
                // in the tree is taken.
                const auto node =
                    std::find_if(tree.nodes.begin(), tree.nodes.end(), [&](const scenegraph::SceneNode& n) {
                        return n.kind == scenegraph::NodeKind::transform && n.name == entry.name;
                    });
                if (node == tree.nodes.end()) {
                    warn(model + " has no slot " + entry.name, __LINE__);
                    continue;
                }
                const auto p = slotPosition(tree.nodes, std::size_t(node - tree.nodes.begin()));
                slots.push_back(DecalSlot{entry.text, p[0], p[1], p[2]});
            }
        }
    } catch (const std::exception& e) {
        warn(model + " can't be read: " + e.what(), __LINE__);
    }
    return slots;
}

// Starts from the node's own translation and applies the placement of each parent in turn up to
// the root. The node's own rotation is not needed, since it doesn't move its origin.
std::array<float, 3> slotPosition(const std::vector<scenegraph::SceneNode>& nodes, std::size_t index) {
    std::vector<std::optional<std::size_t>> parent(nodes.size());
    // Nodes list only their children, so the links are turned round first. Child numbers outside
    // the tree are ignored, and a child claimed by two nodes keeps the later one as its parent.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (const std::uint32_t child : nodes[i].children)
            if (child < nodes.size()) parent[child] = i;
    if (index >= nodes.size()) return {0, 0, 0};
    std::array<float, 3> p = nodes[index].translation;
    std::size_t at = index;
    // No path to the root is longer than the number of nodes, so this bound ends the climb even
    // when the parent links form a circle.
    for (std::size_t step = 0; step < nodes.size(); ++step) {
        if (!parent[at]) break;
        at = *parent[at];
        Transform::fromPositionRotation(nodes[at].translation, nodes[at].rotation).apply(p, true);
    }
    return p;
}

std::size_t addDecalEffects(SceneBuilder& builder, const effects::EffectsFile& effects, const std::string& name,
                            const std::array<float, 3>& position, float angle, std::uint32_t conditions,
                            std::mt19937& random) {
    const effects::Effect* effect = effects.findEffect(name, 3);
    // An angle that isn't finite would spoil every position worked out from its sine and cosine,
    // so nothing is played.
    if (!effect || !std::isfinite(angle)) return 0;
    // Each call starts with a full budget, shared by all nested effects. The random generator
    // belongs to the caller and moves on from call to call.
    DecalContext context{&builder, &effects, conditions, &random, kDecalComponentBudget};
    return playDecalEffect(context, *effect, {position[0], position[1], position[2], angle, 1.0f}, 0);
}

// Components of group 0 are all considered. Neighbouring components of the same other group are
// alternatives, of which at most one is picked by weight: with weights 20000 and 45535 and a
// threshold of 30000, the first reaches only 20000 and is skipped, the second brings the sum to
// 65535 and is picked. If the sum never reaches the threshold, the group plays nothing.
std::size_t playDecalEffect(DecalContext& context, const effects::Effect& effect, const DecalPlace& place, int depth) {
    std::size_t made = 0;
    std::uint16_t previousGroup = 0;
    std::uint32_t threshold = 0, sum = 0;
    bool chosen = false;
    for (const effects::EffectPart& component : effect.parts) {
        // The budget is shared with the effects further up, so once it is used up they stop at
        // their next component too. It bounds effects that name many others, which the depth limit
        // alone would let multiply.
        if (context.budget == 0) {
            warn(fmt::format("an effect playing more than {} components is cut short", kDecalComponentBudget),
                 __LINE__);
            break;
        }
        --context.budget;
        const effects::PartValues v = effects::partValues(component);
        if (v.group != previousGroup) {
            // The upper 16 of the 32 random bits give a threshold from 0 to 65535. A number is
            // drawn at each change of group, also on a change back to 0, so skipping that draw
            // would shift all later ones.
            threshold = (*context.random)() >> 16;
            sum = 0;
            chosen = false;
        }
        previousGroup = v.group;
        if (v.group != 0) {
            sum += v.weight;
            if (chosen || sum < threshold) continue;
            chosen = true;
        }
        // Tested after the pick, so a picked component that fails its conditions is not replaced
        // by another of its group. With mask 3 and value 1, conditions of 5 pass because 5 & 3 is
        // 1.
        if ((context.conditions & v.conditionMask) != v.conditionValue) continue;
        // A DecalPlace holds one angle and one scale, so a component with a rotation of its own
        // could not be passed on.
        const bool sound = identityTurn(v.rotation) && v.scale > 0 && std::isfinite(v.scale) &&
                           std::all_of(v.position.begin(), v.position.end(), [](float f) { return std::isfinite(f); });
        if (!sound) {
            warn("a turned, mirrored or broken effect component is left out (" + component.name + ")", __LINE__);
            continue;
        }
        // Turns the offset about z by the place's angle, then scales and moves it. At (10, 20)
        // with a quarter turn and scale 2, an offset of (1, 0) lands on (10, 22). The angle is
        // handed on unchanged, while the scales multiply.
        const float c = std::cos(place.angle), s = std::sin(place.angle);
        const float ox = v.position[0], oy = v.position[1], oz = v.position[2];
        const DecalPlace at{(c * ox - s * oy) * place.scale + place.x, (s * ox + c * oy) * place.scale + place.y,
                            place.scale * oz + place.z, place.angle, v.scale * place.scale};
        if (component.kind == 0) {
            made += playNestedDecalEffect(context, component, at, depth);
        } else if (component.kind == 3 && component.blockIndex >= 0 &&
                   std::size_t(component.blockIndex) < context.effects->decals.size()) {
            if (addDecal(context, context.effects->decals[std::size_t(component.blockIndex)], at)) ++made;
        } else {
            warn("an effect block of a kind not played yet is left out (" + component.name + ")", __LINE__);
        }
    }
    return made;
}

std::size_t playNestedDecalEffect(DecalContext& context, const effects::EffectPart& component, const DecalPlace& place,
                                  int depth) {
    // A negative block index counts as a missing effect, even if one of that name exists.
    const effects::Effect* effect = component.blockIndex < 0 ? nullptr : context.effects->findEffect(component.name, 3);
    if (!effect) {
        warn("effect " + component.name + " is missing", __LINE__);
        return 0;
    }
    // The outermost effect has depth 0, so effects down to depth 8 play and anything they name is
    // refused. This also ends effects that name each other in a circle.
    if (depth < kDeepestDecalEffect) return playDecalEffect(context, *effect, place, depth + 1);
    warn(fmt::format("effects naming effects deeper than {} are left out ({})", kDeepestDecalEffect, component.name),
         __LINE__);
    return 0;
}

float decalVariation(DecalContext& context, float v) {
    // Written so that NaN gives 1 as well. No random number is drawn in this case.
    if (!(v > 0)) return 1.0f;
    // The upper 24 bits become an even step in [0, 1). With v at 0.25, r of 0 gives 0.75 and r of
    // 0.5 gives 1.
    const double r = double((*context.random)() >> 8) * 0x1p-24;
    return static_cast<float>(r * 2 * v + (1 - v));
}

// Refuses blocks that change over time, then works out width, turn and alpha, gets the material
// and lays the mesh. Random numbers are drawn in the order size, rotation, alpha, each only when
// its variation is above 0; another order would change the result for the same seed.
bool addDecal(DecalContext& context, const effects::DecalBlock& block, const DecalPlace& place) {
    const auto curve = [&](std::size_t i) -> const effects::Curve* {
        return i < block.curves.size() ? &block.curves[i] : nullptr;
    };
    static const effects::Curve none;
    const effects::Curve& rotation = curve(0) ? *curve(0) : none;
    const effects::Curve& size = curve(1) ? *curve(1) : none;
    const effects::Curve& alpha = curve(2) ? *curve(2) : none;
    const effects::Curve& aspect = curve(3) ? *curve(3) : none;
    const effects::TripleList colours = block.triples.empty() ? effects::TripleList{} : block.triples.front();
    const auto further = block.words.size() > 2 ? static_cast<std::int32_t>(block.words[2]) : 0;
    const float alphaVariation = wordFloat(block, 3), sizeVariation = wordFloat(block, 4),
                rotationVariation = wordFloat(block, 5);
    const auto finiteColour = [&](const std::array<std::uint32_t, 3>& c) {
        return std::all_of(c.begin(), c.end(), [](std::uint32_t w) { return std::isfinite(std::bit_cast<float>(w)); });
    };
    const auto variationOk = [](float v) { return std::isfinite(v) && v <= 100; };
    // The decal is laid once and never updated, so each curve must hold one value and there may be
    // one colour at most. Negative variations pass and later act like none.
    const bool drawable = further == 0 && (block.flags & ~0x40u) == 0 && !block.name.empty() &&
                          steady(rotation.values) && steady(size.values) && steady(alpha.values) &&
                          steady(aspect.values) && colours.size() <= 1 &&
                          (colours.empty() || finiteColour(colours.front())) && variationOk(alphaVariation) &&
                          variationOk(sizeVariation) && variationOk(rotationVariation);
    if (!drawable) {
        warn("a decal of a kind not drawn yet is left out (" + block.name + ")", __LINE__);
        return false;
    }
    SceneBuilder& builder = *context.builder;
    // Tested before the material is made, so a scene without decal terrain gains no unused
    // material.
    if (!builder.decalTerrain) return false;
    const float width = decalVariation(context, sizeVariation) * atZero(size) * place.scale;
    float turnFactor = 1.0f;
    // Unlike the other variations this factor lies around 0, in [-v, v), so the turn can go either
    // way. With v at 1 and a random part of 0.75 it is 0.5, and a rotation of 0.25 becomes 0.125.
    if (rotationVariation > 0)
        turnFactor =
            static_cast<float>(double((*context.random)() >> 8) * 0x1p-24 * 2 * rotationVariation - rotationVariation);
    // Counted in whole turns: the place's angle is converted from radians, so half of pi adds
    // 0.25, and the curve's value is taken as turns already.
    const float turn = static_cast<float>(place.angle / (2 * std::numbers::pi)) + atZero(rotation) * turnFactor;
    const float a = std::clamp(decalVariation(context, alphaVariation) * atZero(alpha), 0.0f, 1.0f);
    // Rounding to 255 steps limits the alphas handed to materials to 256 values: 0.5 becomes 128 /
    // 255.
    const auto alpha255 = static_cast<int>(std::lround(a * 255.0f));
    // The negated test also refuses a width that is NaN.
    if (!(width >= 0.01f && width <= 1280) || !std::isfinite(turn)) {
        warn("a decal of a size that can't be drawn is left out (" + block.name + ")", __LINE__);
        return false;
    }
    std::array<float, 3> colour{1, 1, 1};
    if (!colours.empty())
        for (std::size_t i = 0; i < 3; ++i) colour[i] = std::bit_cast<float>(colours.front()[i]);
    const int material =
        builder.particleMaterial(block.name, {colour[0], colour[1], colour[2], float(alpha255) / 255.0f}, false, 2);
    if (material < 0) {
        warn(block.name + " is missing", __LINE__);
        return false;
    }
    // Fetched only now, since adding a material can move the ones already in the list.
    Material& m = builder.scene.materials[std::size_t(material)];
    m.decal = true;
    // The picture's shape is worked into the stretch: 256 wide and 128 high with an aspect of 1
    // gives 0.5. Without a usable texture the aspect stands alone.
    float stretch = aspect.values.empty() ? 1.0f : aspect.values.front();
    if (m.texture >= 0 && std::size_t(m.texture) < builder.scene.textures.size()) {
        const Image& t = builder.scene.textures[std::size_t(m.texture)];
        if (t.width > 0 && t.height > 0) stretch = stretch * float(t.height) / float(t.width);
    }
    // Only x and y are passed on with the terrain; the place's z plays no part.
    const DecalMesh laid = decalMesh(*builder.decalTerrain, place.x, place.y, width, turn, 0, stretch);
    if (laid.indices.empty()) return false;
    MeshPart part;
    part.material = material;
    part.positions = laid.positions;
    part.normals = laid.normals;
    part.uvs = laid.uvs;
    part.indices = laid.indices;
    std::map<int, MeshPart> parts;
    parts.emplace(material, std::move(part));
    const int mesh = builder.addMesh("decal " + block.name, std::move(parts));
    // The mesh was already laid at its place on the terrain, so the instance gets a default
    // transform.
    Instance* instance = builder.addInstance(mesh, "decal", Transform{}, instance_kind::plain, 0);
    return instance != nullptr;
}

} // namespace ts2::scene

/*
 * Turns the particle systems of a plumbob effect into instances over the given places and works
 * out their poses from a clock. Building follows each meta-particle to the effect it emits, and
 * one level of nested effects below that, and keeps the drawable blocks with a mesh that all
 * places share. Posing reads only the kept blocks and the shown list, so building has to come
 * first. The shown list refers to instances and blocks by index, so neither may be reordered or
 * shortened while plumbobs are animated.
 */
#include "scene/neighborhood_plumbobs.hpp"

#include "diagnostics/log.hpp"
#include "scene/builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ts2::scene {

namespace {

constexpr const char* kSource = "src/scene/neighborhood_plumbobs";
// Set when the block's materialName names a model; otherwise it names the material of a sprite.
constexpr std::uint64_t kModelBit = std::uint64_t(1) << 22;

using V = std::array<float, 3>;

// Right-handed: (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
V cross(const V& a, const V& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

bool finite(const V& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
bool finiteCurve(const effects::Curve& c) {
    return std::all_of(c.values.begin(), c.values.end(), [](float f) { return std::isfinite(f); });
}

// A particle part found for a meta-particle. The pointer leads into the effects file, which must
// stay in place while the list is used; the offset is already scaled and is zero for parts not
// taken from a nested effect.
struct Candidate {
    const effects::EffectPart* part = nullptr;
    V offset{0, 0, 0};
};

} // namespace

// Accepts only a block whose look follows from time alone: one particle, one life length, one
// birth point. Nothing is drawn at random later, so a block with a range in these would have no
// single pose.
bool plumbobPartDrawable(const effects::ParticleFields& b) {
    for (const auto* c : {&b.sizeCurve, &b.aspectCurve, &b.rotationCurve, &b.alphaCurve})
        if (!finiteCurve(*c)) return false;
    for (const float f : {b.warmUpTime, b.period, b.spinMax, b.rotationOffset, b.lifeMin})
        if (!std::isfinite(f)) return false;
    if (!finite(b.volumeMin) || !finite(b.rotationAxis)) return false;
    for (const auto& c : b.colourCurve)
        if (!finite(c)) return false;
    // The negated test refuses NaN too, and the bound lets the layer be cast to int when the
    // material is made.
    if (!(std::fabs(b.layer) <= 1000)) return false;
    // With bit 0 the particle repeats every period, without it every life; at least one of the two
    // lowest bits is required.
    if ((b.flags & 3) == 0) return false;
    // The rate is rounded, so 0.6 and 1.4 both count as one particle.
    if (std::lround(b.rateCurve.at(0.0f)) != 1) return false;
    if (b.cycleCount != 0) return false;
    if (!(b.lifeMin > 0) || b.lifeMin != b.lifeMax) return false;
    if (b.volumeMin != b.volumeMax) return false;
    // The period divides the time in animate, so a repeating block needs one above 0.
    if ((b.flags & 1) && !(b.period > 0)) return false;
    return true;
}

// Corners run top left, bottom left, bottom right, top right, with v counted downwards. The quad
// is centred on the origin with sides of 1, so the matrix columns set by animate are directly the
// sprite's width and height.
int particleSpriteMesh(SceneBuilder& builder, int material) {
    MeshPart part;
    part.material = material;
    part.positions = {-0.5f, 0.5f, 0, -0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0};
    part.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    part.uvs = {0, 0, 0, 1, 1, 1, 1, 0};
    part.indices = {0, 1, 2, 0, 2, 3};
    std::map<int, MeshPart> parts;
    parts.emplace(material, std::move(part));
    return builder.addMesh("particle sprite", std::move(parts));
}

int tintedModelMesh(SceneBuilder& builder, int mesh, const effects::ParticleFields& b) {
    if (mesh < 0 || std::size_t(mesh) >= builder.scene.meshes.size()) return -1;
    const V colour = b.colourCurve.empty() ? V{1, 1, 1} : b.colourCurve.front();
    const float alpha = b.alphaCurve.at(0.0f);
    if (colour == V{1, 1, 1} && alpha == 1.0f) return mesh;
    // Works on a copy, so other users of the model keep its untinted look.
    Mesh copy = builder.scene.meshes[std::size_t(mesh)];
    for (MeshPart& part : copy.parts) {
        if (part.material < 0 || std::size_t(part.material) >= builder.scene.materials.size()) continue;
        // Copied because addMaterial may grow the list this material lies in.
        Material m = builder.scene.materials[std::size_t(part.material)];
        if (!m.particleModel) continue;
        for (std::size_t k = 0; k < 3; ++k) m.diffuse[k] *= colour[k];
        m.diffuse[3] *= alpha;
        if (alpha < 1 && m.blendMode == 0) m.blendMode = 2;
        // Colour and alpha are part of the key, so two tints of one material don't share a name.
        const std::string key =
            fmt::format("{} plumbob tint {} {} {} {}", m.name, colour[0], colour[1], colour[2], alpha);
        part.material = builder.addMaterial(key, std::move(m));
    }
    builder.scene.meshes.push_back(std::move(copy));
    return static_cast<int>(builder.scene.meshes.size() - 1);
}

// Gathers the parts and their meshes once, then adds every part at every place. New blocks go
// behind those already in plumbobs, so it can be called again for another effect.
std::size_t addNeighborhoodPlumbobs(NeighborhoodPlumbobs& plumbobs, SceneBuilder& builder,
                                    const effects::EffectsFile& effects, const std::string& name,
                                    const std::vector<std::array<float, 3>>& places) {
    const effects::Effect* effect = effects.findEffect(name, 3);
    if (!effect) return 0;
    std::vector<PlumbobPart> parts;
    for (const auto& component : effect->parts) {
        if (component.kind != 2 || component.blockIndex < 0 ||
            std::size_t(component.blockIndex) >= effects.metaParticles.size())
            continue;
        const effects::MetaParticleFields meta =
            effects::metaParticleFields(effects.metaParticles[std::size_t(component.blockIndex)]);
        const effects::Effect* emitted = effects.findEffect(meta.effectName, 3);
        // The meta-particle's place must be a single point, since it is used below as a fixed
        // position.
        if (!emitted || meta.volumeMin != meta.volumeMax || !finite(meta.volumeMin) || !finiteCurve(meta.sizeCurve))
            continue;
        const float metaSize = meta.sizeCurve.at(0.0f);
        std::vector<Candidate> candidates;
        for (const auto& part : emitted->parts) {
            if (part.kind != 0) {
                candidates.push_back({&part, {0, 0, 0}});
                continue;
            }
            const effects::Effect* nested = effects.findEffect(part.name, 3);
            if (!nested) continue;
            // Offsets inside a nested effect grow with the meta-particle's size and the nested
            // part's scale: 2 and 0.5 leave an offset of 3 at 3.
            const float x = metaSize * effects::partValues(part).scale;
            for (const auto& inner : nested->parts) {
                if (inner.kind != 1) continue;
                const auto p = effects::partValues(inner).position;
                const V offset{x * p[0], x * p[1], x * p[2]};
                // animate lays offsets along the camera's axes, which fits only an effect with
                // both low flag bits set. A zero offset is the same in any frame and passes.
                if ((nested->flags & 3) != 3 && offset != V{0, 0, 0}) {
                    log::warnOnce("neighborhood plumbobs: a part moved inside an effect that doesn't face the camera "
                                  "is left out of " +
                                      part.name,
                                  kSource, __LINE__);
                    continue;
                }
                candidates.push_back({&inner, offset});
            }
        }
        for (const Candidate& c : candidates) {
            // Parts of other kinds were collected above and drop out here; the index comes from
            // the file, so both ends are checked.
            if (c.part->kind != 1 || c.part->blockIndex < 0 ||
                std::size_t(c.part->blockIndex) >= effects.particles.size())
                continue;
            effects::ParticleFields block = effects::particleFields(effects.particles[std::size_t(c.part->blockIndex)]);
            if (!plumbobPartDrawable(block)) {
                log::warnOnce("neighborhood plumbobs: a particle system of a kind not played yet is left out of " +
                                  meta.effectName,
                              kSource, __LINE__);
                continue;
            }
            int mesh = -1;
            if (block.flags & kModelBit) {
                // A model that can't be loaded gives a negative index, which tintedModelMesh
                // passes on as -1.
                mesh = tintedModelMesh(
                    builder, builder.modelMeshWithMaterials(block.materialName, {}, nullptr, nullptr, false), block);
            } else {
                const V colour = block.colourCurve.empty() ? V{1, 1, 1} : block.colourCurve.front();
                const float alpha = block.alphaCurve.at(0.0f);
                const int material =
                    builder.particleMaterial(block.materialName, {colour[0], colour[1], colour[2], alpha},
                                             block.blend == 4, static_cast<int>(block.layer));
                if (material >= 0) mesh = particleSpriteMesh(builder, material);
            }
            if (mesh < 0) {
                log::warnOnce("neighborhood plumbobs: " + block.materialName + " is missing", kSource, __LINE__);
                continue;
            }
            // Moved only after the last use of its fields above. The part then keeps the index, as
            // a reference could be left dangling when the list grows.
            plumbobs.blocks.push_back(std::move(block));
            parts.push_back({plumbobs.blocks.size() - 1, mesh, meta.volumeMin, metaSize, c.offset});
        }
    }
    for (const auto& place : places)
        for (const PlumbobPart& part : parts) {
            const effects::ParticleFields& b = plumbobs.blocks[part.block];
            // Lot place, meta-particle position and the particle's birth point scaled by the meta
            // size are added: z of 30, 0 and 1.5 at size 2 gives 33.
            const V base{place[0] + part.position[0] + part.size * b.volumeMin[0],
                         place[1] + part.position[1] + part.size * b.volumeMin[1],
                         place[2] + part.position[2] + part.size * b.volumeMin[2]};
            Instance* instance = builder.addInstance(part.mesh, "neighborhood plumbob",
                                                     Transform::fromPositionYaw(base[0], base[1], base[2], 0), 0, 0);
            if (!instance) continue;
            instance->noJoin = (b.flags & kModelBit) == 0;
            // Relies on addInstance having put the new instance at the end of the list.
            plumbobs.shown.push_back({builder.scene.instances.size() - 1, part.block, base[0], base[1], base[2],
                                      part.size, part.offset[0], part.offset[1], part.offset[2]});
        }
    // Counts parts, not instances: 3 parts over 10 lots give 3.
    return parts.size();
}

// Adds one placement for every shown plumbob with a valid block, also for hidden ones, so no pose
// of an earlier frame stays behind.
void NeighborhoodPlumbobs::animate(double seconds, const std::array<float, 3>& right, const std::array<float, 3>& up,
                                   std::vector<std::pair<std::uint64_t, Transform>>& changed) const {
    const V side = cross(right, up);
    for (const PlumbobInstance& e : shown) {
        if (e.block >= blocks.size()) continue;
        const effects::ParticleFields& b = blocks[e.block];
        V p{e.x, e.y, e.z};
        // The offset's y runs along the camera's right, its x along the side vector and its z
        // along up.
        for (std::size_t k = 0; k < 3; ++k) p[k] += e.offsetY * right[k] + e.offsetX * side[k] + e.offsetZ * up[k];
        const double period = (b.flags & 1) ? double(b.period) : double(b.lifeMin);
        // Time within the current round. With a warm-up of 1, a period of 4 and 10 seconds gone,
        // 11 leaves 3; a life of 2 is then over and the particle is hidden until the next round.
        const double u = period > 0 ? std::fmod(double(b.warmUpTime) + seconds, period) : 0.0;
        Transform t;
        if (!(u < double(b.lifeMin))) {
            // An all-zero matrix shrinks the plumbob to a point, which hides it without removing
            // the instance.
            t.m.fill(0.0f);
            changed.emplace_back(e.instance, t);
            continue;
        }
        const float w = static_cast<float>(u / double(b.lifeMin));
        const float size = b.sizeCurve.at(w) * e.size;
        // Used as radians for a model but as whole turns for a sprite, which is why only the
        // sprite branch multiplies by two pi.
        const float angle = b.rotationCurve.at(w) * b.spinMax + b.rotationOffset;
        if (b.flags & kModelBit) {
            const V& a = b.rotationAxis;
            const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            std::array<float, 4> q{0, 0, 0, 1};
            // The axis need not have length 1, as the division by its length takes care of that. A
            // zero axis leaves the model unturned instead of dividing by zero.
            if (length > 0) {
                const float s = std::sin(angle / 2) / length;
                q = {a[0] * s, a[1] * s, a[2] * s, std::cos(angle / 2)};
            }
            t = Transform::fromPositionRotation(p, q);
            // Models are never drawn above their own size: 3 is cut to 1. Sprites have no such
            // limit.
            const float scale = std::clamp(size, -1.0f, 1.0f);
            // Scales only the turning part; every fourth number is the position and must stay.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) t.m[std::size_t(r * 4 + c)] *= scale;
        } else {
            const float c = b.aspectCurve.at(w);
            const float theta = angle * 2.0f * std::numbers::pi_v<float>;
            const float cs = std::cos(theta), sn = std::sin(theta);
            for (std::size_t r = 0; r < 3; ++r) {
                // The columns are the sprite's x and y axes in the world. The stretch acts along
                // the camera's right after the turn: at a quarter turn the x axis is up and the y
                // axis is minus right times the stretch.
                t.m[r * 4 + 0] = (cs * c * right[r] + sn * up[r]) * size;
                t.m[r * 4 + 1] = (cs * up[r] - sn * c * right[r]) * size;
                t.m[r * 4 + 2] = side[r];
                t.m[r * 4 + 3] = p[r];
            }
        }
        changed.emplace_back(e.instance, t);
    }
}

} // namespace ts2::scene

/*
 * Connects the effect player to the scene in three separate ways. Each frame, appendEffectSprites
 * turns live emitters into vertices and layer-sorted batches. For models, makeInstances runs while
 * the scene is built and reserves instances according to the counts Counter works out; place later
 * hands these out to the model parts being shown and hides the rest. The two share the instances
 * map, keyed by lower-cased model name, so a model that was not reserved cannot be shown.
 * effectTerrain copies a painted terrain into a grid that its height and normal functions sample.
 */
#include "scene/effect_models.hpp"

#include "scene/builder.hpp"
#include "scene/effect_warning.hpp"
#include "scene/lowercase.hpp"
#include "scene/painted_terrain.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <memory>
#include <tuple>

namespace ts2::scene {
namespace {

// Batches sorted by layer, equal layers in their order. Few batches go by insertion; more by a
// merge through a buffer kept from frame to frame.
void sortByLayer(std::vector<SpriteBatch>& batches) {
    // Strictly less, so that equal layers compare false both ways; both sorting methods below rely
    // on this to keep their order.
    const auto before = [](const SpriteBatch& a, const SpriteBatch& b) { return a.layer < b.layer; };
    if (batches.size() <= 32) {
        for (std::size_t i = 1; i < batches.size(); ++i) {
            const SpriteBatch b = batches[i];
            std::size_t j = i;
            for (; j > 0 && before(b, batches[j - 1]); --j) batches[j] = batches[j - 1];
            batches[j] = b;
        }
        return;
    }
    // The buffer keeps its memory between calls, and each thread has its own, so calls on
    // different threads do not share it.
    thread_local std::vector<SpriteBatch> buffer;
    buffer.resize(batches.size());
    // Runs of 1, 2, 4 and so on are merged pairwise; 40 batches take six passes, up to width 32.
    // On equal layers std::merge takes from the left run first, which keeps their order.
    for (std::size_t width = 1; width < batches.size(); width *= 2) {
        for (std::size_t low = 0; low < batches.size(); low += 2 * width) {
            // Clamping both ends lets a last run without a partner merge with an empty range,
            // which just copies it.
            const std::size_t mid = std::min(low + width, batches.size());
            const std::size_t high = std::min(low + 2 * width, batches.size());
            std::merge(batches.begin() + std::ptrdiff_t(low), batches.begin() + std::ptrdiff_t(mid),
                       batches.begin() + std::ptrdiff_t(mid), batches.begin() + std::ptrdiff_t(high),
                       buffer.begin() + std::ptrdiff_t(low), before);
        }
        // Each pass leaves its result in the buffer, so swapping puts it back in batches whatever
        // the number of passes.
        batches.swap(buffer);
    }
}

// Drops a "_cres" ending in any letter case, so "chair_CRES" gives "chair". A name that is nothing
// but the ending stays whole, so the result is not made empty.
std::string meshNameOf(const std::string& model) {
    if (model.size() > 5 && lowercase(model.substr(model.size() - 5)) == "_cres")
        return model.substr(0, model.size() - 5);
    return model;
}

// The instance counts of effects by (name, depth), worked out once per name and depth: an effect
// whose parts name itself would otherwise be counted again for every way down to the last depth.
class Counter {
public:
    explicit Counter(const effects::EffectsFile& file) : file_(file) {}

    // Adds up the model counts of an effect's parts by recursion. The depth belongs to the key
    // because the same effect counts less near the limit: from depth 16 on the result is empty,
    // which also ends effects that contain themselves. The returned reference stays valid while
    // deeper calls add entries, since std::map does not move its elements.
    const std::map<std::string, std::uint32_t>& count(const std::string& name, std::int32_t depth) {
        const auto key = std::make_pair(lowercase(name), depth);
        if (const auto found = memo_.find(key); found != memo_.end()) return found->second;
        std::map<std::string, std::uint32_t> result;
        const effects::Effect* record = depth < 16 ? file_.findEffect(name, 3) : nullptr;
        if (record) {
            for (const effects::EffectPart& part : record->parts) {
                const std::int32_t index = part.blockIndex;
                switch (part.kind) {
                case 0: merge(result, count(part.name, depth + 1), 1); break;
                case 10:
                    if (index >= 0 && static_cast<std::size_t>(index) < file_.models.size())
                        merge(result, {{file_.models[static_cast<std::size_t>(index)].name, 1}}, 1);
                    break;
                case 6:
                    // The counts of all entries are added, although the sequence starts them one
                    // after another, because earlier effects may still be playing when later ones
                    // begin.
                    if (index >= 0 && static_cast<std::size_t>(index) < file_.sequences.size())
                        for (const auto& item : file_.sequences[static_cast<std::size_t>(index)].entries)
                            if (!item.effectName.empty()) merge(result, count(item.effectName, depth + 1), 1);
                    break;
                case 2:
                    if (index >= 0 && static_cast<std::size_t>(index) < file_.metaParticles.size()) {
                        const effects::MetaParticleFields m =
                            effects::metaParticleFields(file_.metaParticles[static_cast<std::size_t>(index)]);
                        // Each meta-particle carries its own copy of the effect: 10 alive at once
                        // with 3 instances each add 30.
                        merge(result, count(m.effectName, depth + 1), alive(m));
                    }
                    break;
                default: break;
                }
            }
        }
        return memo_.emplace(key, std::move(result)).first->second;
    }

private:
    static void merge(std::map<std::string, std::uint32_t>& into, const std::map<std::string, std::uint32_t>& from,
                      std::uint32_t k) {
        for (const auto& [name, n] : from) {
            std::uint32_t& have = into[name];
            // Both factors are at most 64 here, so the product cannot overflow before it is
            // capped. A factor of 0 still leaves an entry with count 0.
            have = std::min<std::uint32_t>(64, have + std::min<std::uint32_t>(64, k * n));
        }
    }
    // The most meta-particles of the block alive at once, 0 to 64.
    static std::uint32_t alive(const effects::MetaParticleFields& m) {
        // The highest finite rate of the curve, rounded up; negative rates count as 0.
        float peak = 0;
        for (float v : m.rateCurve.values)
            if (std::isfinite(v)) peak = std::max(peak, v);
        peak = std::ceil(peak);
        const float life = std::isfinite(m.lifeMax) ? std::max({m.lifeMin, m.lifeMax, 0.0f}) : 0.0f;
        float k = 0;
        if ((m.flags >> 1) & 1u) {
            // With bit 1 set, the peak alone is the estimate, whatever the life.
            k = peak;
        } else if (m.flags & 1u) {
            // Bursts that overlap within one life, plus one. With life 2.5, period 1 and peak 4
            // this is (3 + 1) x 4 = 16; a cycleCount of 3 lowers it to 12. The floor on the period
            // prevents a division by zero.
            k = (std::ceil(life / std::max(0.001f, m.period)) + 1) * peak;
            if (m.cycleCount != 0) k = std::min(k, static_cast<float>(m.cycleCount) * peak);
        } else {
            // A steady stream: life 2.5 at a peak of 4 gives 10 + 1 = 11.
            k = std::ceil(life * peak) + 1;
        }
        // Must come before the conversion, since turning a NaN or infinite float into an integer
        // is undefined.
        if (!std::isfinite(k)) return 64;
        return static_cast<std::uint32_t>(std::clamp(k, 0.0f, 64.0f));
    }

    const effects::EffectsFile& file_;
    std::map<std::pair<std::string, std::int32_t>, std::map<std::string, std::uint32_t>> memo_;
};

} // namespace

void appendEffectSprites(const EffectPlayer& player, const ParticleView& view, const EffectMaterialLookUp& material,
                         std::vector<ParticleVertex>& vertices, std::vector<SpriteBatch>& batches) {
    // One pointer for the visitor to carry, so that making it takes no memory every frame.
    struct Frame {
        const ParticleView& view;
        const EffectMaterialLookUp& material;
        std::vector<ParticleVertex>& vertices;
        std::vector<SpriteBatch>& batches;
    } frame{view, material, vertices, batches};
    // The lambda captures this pointer by value; frame outlives the call to forEachEmitter, so the
    // pointer stays good.
    const Frame* f = &frame;
    player.forEachEmitter(
        [f](const effects::ParticleFields& block, const ParticleEmitter& emitter, const EmitterPlace& place) {
            if (emitter.particles.empty() || ((block.flags >> 22) & 1u)) return;
            // An empty look-up function counts as having no material, and emitters without a
            // material are left out altogether.
            const std::int32_t m = f->material ? f->material(emitter.materialName()) : -1;
            if (m < 0) return;
            SpriteBatch batch;
            batch.material = m;
            batch.blend = block.blend;
            batch.layer = drawLayer(block);
            // Taken before the sprites are added, so that the growth of the vertex list gives the
            // batch's count. Sorting later moves only the batches; their vertex ranges stay where
            // they are.
            batch.firstVertex = static_cast<std::int32_t>(f->vertices.size());
            appendParticleSprites(block, emitter, place, f->view, f->vertices);
            batch.vertexCount = static_cast<std::int32_t>(f->vertices.size()) - batch.firstVertex;
            f->batches.push_back(batch);
        });
    sortByLayer(batches);
}

std::map<std::string, std::uint32_t> EffectModels::countInstances(const effects::EffectsFile& file,
                                                                  const std::string& effect) {
    Counter counter(file);
    return counter.count(effect, 0);
}

std::size_t EffectModels::makeInstances(SceneBuilder& builder, const effects::EffectsFile& file,
                                        const std::string& effect) {
    std::size_t made = 0;
    for (const auto& counted : countInstances(file, effect)) {
        // Named copies, not structured bindings: the warnings' lambdas capture them.
        const std::string& model = counted.first;
        const auto count = counted.second;
        const std::string mesh = meshNameOf(model);
        const int index = builder.modelMeshWithMaterials(mesh, {}, nullptr, nullptr, false);
        if (index < 0) {
            warnEffect([&] { return fmt::format("effects: model {} is missing", model); }, __FILE__, __LINE__);
            continue;
        }
        // Looked up only once the mesh is known, so a missing model gets no list. Lists grow over
        // several calls, which lets different effects with the same model have instances side by
        // side.
        std::vector<std::uint64_t>& list = instances[lowercase(model)];
        if (list.size() + count > maxInstances)
            warnEffect([&] { return fmt::format("effects: model {} has more instances than the scene keeps", model); },
                       __FILE__, __LINE__);
        // A list of 1000 that asks for 64 more gets 24 and then stops at maxInstances.
        for (std::uint32_t i = 0; i < count && list.size() < maxInstances; ++i) {
            Instance* instance = builder.addInstance(index, "effect " + mesh, Transform{}, 0, 0);
            if (!instance) break;
            // Effect models move every frame and show in the water's reflections.
            instance->noJoin = true;
            instance->outsideLot = 1;
            // Records the index of the last scene instance, which relies on addInstance appending
            // to that list.
            list.push_back(builder.scene.instances.size() - 1);
            ++made;
        }
    }
    return made;
}

// Writes the shown entries first and then the hidden ones. Without a player, every recorded
// instance comes out hidden.
void EffectModels::place(const EffectPlayer* player, std::vector<Placed>& out) const {
    out.clear();
    std::map<std::string, std::size_t> used;
    if (player) {
        player->forEachModel([&](const effects::ModelBlock& model, const EmitterPlace& where,
                                 const std::array<float, 4>& colour) {
            const std::string name = lowercase(model.name);
            const auto found = instances.find(name);
            if (found == instances.end()) return;
            // Counts the instances of this model already given out in this call; it is also the
            // position of the next free one.
            std::size_t& u = used[name];
            if (u >= found->second.size()) {
                warnEffect(
                    [&] {
                        return fmt::format("effects: model {} is shown more often than it has instances", model.name);
                    },
                    __FILE__, __LINE__);
                return;
            }
            // Checked before an instance is taken, so a part with a broken position uses none up
            // and the instance stays available to the next part.
            if (!std::isfinite(where.position[0]) || !std::isfinite(where.position[1]) ||
                !std::isfinite(where.position[2]))
                return;
            Placed p;
            p.instance = found->second[u++];
            p.shown = true;
            p.placement = Transform::fromPositionRotation(where.position, rotationQuaternion(where.rotation));
            p.colour = colour;
            // Components within about 4 millionths of 1 count as 1, so rounding in the tint does
            // not mark the colour as changed.
            p.hasColour = std::any_of(colour.begin(), colour.end(),
                                      [](float c) { return std::fabs(c - 1.0f) > 3.814697265625e-6f; });
            out.push_back(p);
        });
    }
    for (const auto& [name, list] : instances) {
        const auto found = used.find(name);
        // Starts after the instances given out above: with 5 recorded and 2 shown, the last 3 get
        // a default entry, whose shown is false.
        for (std::size_t i = found == used.end() ? 0 : found->second; i < list.size(); ++i) {
            Placed p;
            p.instance = list[i];
            out.push_back(p);
        }
    }
}

std::array<float, 4> rotationQuaternion(const std::array<float, 9>& m) {
    const auto at = [&](int r, int c) { return m[static_cast<std::size_t>(r * 3 + c)]; };
    std::array<float, 4> q{0, 0, 0, 1};
    const float trace = at(0, 0) + at(1, 1) + at(2, 2);
    // A positive trace means w is large enough to divide by: s / 2 is w, and f is 1 / (4w).
    if (trace > 0) {
        const float s = std::sqrt(trace + 1);
        q[3] = s / 2;
        const float f = 0.5f / s;
        q[0] = (at(2, 1) - at(1, 2)) * f;
        q[1] = (at(0, 2) - at(2, 0)) * f;
        q[2] = (at(1, 0) - at(0, 1)) * f;
    } else {
        // Otherwise w may be near 0, so the largest diagonal entry picks the component to divide
        // by. A half turn about z has the diagonal -1, -1, 1: i is 2, s is 2, and the result is
        // (0, 0, 1, 0).
        int i = 0;
        if (at(1, 1) > at(0, 0)) i = 1;
        if (at(2, 2) > at(i, i)) i = 2;
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const float s = std::sqrt(at(i, i) - at(j, j) - at(k, k) + 1);
        const float f = 0.5f / s;
        q[static_cast<std::size_t>(i)] = s / 2;
        q[3] = (at(k, j) - at(j, k)) * f;
        q[static_cast<std::size_t>(j)] = (at(j, i) + at(i, j)) * f;
        q[static_cast<std::size_t>(k)] = (at(k, i) + at(i, k)) * f;
    }
    const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Broken matrix entries end up as a NaN or infinite length and give the identity. Otherwise
    // the division also evens out rows that are not quite unit length.
    if (!(l > 0) || !std::isfinite(l)) return {0, 0, 0, 1};
    for (float& v : q) v /= l;
    return q;
}

namespace {

// The copy of a painted terrain's grid that an effect terrain's functions share.
struct Grid {
    std::uint32_t columns = 0, rows = 0;
    float spacing = 1;
    std::vector<float> heights, normals;

    // The cell of a terrain point and the shares within it.
    void cell(float x, float y, std::uint32_t& ix, std::uint32_t& iy, float& tx, float& ty) const {
        // Splits a coordinate into cell index and share: with spacing 10, 25 gives cell 2 and
        // share 0.5. The index stops at count - 2 so that the next point exists; with 5 points, 40
        // gives cell 3 and share 1. Needs a count of at least 2, or the subtraction wraps;
        // effectTerrain checks this.
        const auto axis = [&](float v, std::uint32_t count, std::uint32_t& i, float& t) {
            float f = v / spacing;
            if (!std::isfinite(v) || !std::isfinite(f)) f = 0;
            f = std::clamp(f, 0.0f, static_cast<float>(count - 1));
            i = std::min(count - 2, static_cast<std::uint32_t>(f));
            t = f - static_cast<float>(i);
        };
        axis(x, columns, ix, tx);
        axis(y, rows, iy, ty);
    }
};

} // namespace

EffectTerrain effectTerrain(const PaintedTerrain& t) {
    const std::uint64_t points = std::uint64_t{t.width} * t.height;
    // The negated comparison also refuses a NaN cell size. Arrays that are too short are refused
    // because the functions below index without checks.
    if (t.width < 2 || t.height < 2 || !(t.cellSize > 0) || t.heights.size() < points || t.normals.size() < 3 * points)
        return {};
    // Both functions hold this one copy, so they keep working after the painted terrain changes or
    // goes away.
    auto grid = std::make_shared<Grid>();
    grid->columns = t.width;
    grid->rows = t.height;
    grid->spacing = t.cellSize;
    grid->heights.assign(t.heights.begin(), t.heights.begin() + std::ptrdiff_t(points));
    grid->normals.assign(t.normals.begin(), t.normals.begin() + std::ptrdiff_t(3 * points));
    EffectTerrain out;
    // There is one cell less than there are points: 5 points 10 apart span 40.
    out.width = static_cast<float>(t.width - 1) * t.cellSize;
    out.length = static_cast<float>(t.height - 1) * t.cellSize;
    out.baseHeight = t.lotLift; // the terrain's base height
    std::shared_ptr<const Grid> shared = grid;
    out.heightAt = [shared](float x, float y) {
        const Grid& g = *shared;
        std::uint32_t ix, iy;
        float tx, ty;
        g.cell(x, y, ix, iy, tx, ty);
        const std::size_t i = std::size_t{iy} * g.columns + ix;
        const auto& h = g.heights;
        // Blends along x on this row and on the next, then between the two along y.
        const float h0 = h[i] + (h[i + 1] - h[i]) * tx;
        const std::size_t k = i + g.columns;
        const float h1 = h[k] + (h[k + 1] - h[k]) * tx;
        return h0 + (h1 - h0) * ty;
    };
    out.normalAt = [shared](float x, float y) {
        const Grid& g = *shared;
        std::uint32_t ix, iy;
        float tx, ty;
        g.cell(x, y, ix, iy, tx, ty);
        const std::size_t i = std::size_t{iy} * g.columns + ix, k = i + g.columns;
        Vec3 n;
        for (std::size_t c = 0; c < 3; ++c) {
            const auto& v = g.normals;
            const float n0 = v[3 * i + c] + (v[3 * (i + 1) + c] - v[3 * i + c]) * tx;
            const float n1 = v[3 * k + c] + (v[3 * (k + 1) + c] - v[3 * k + c]) * tx;
            n[c] = n0 + (n1 - n0) * ty;
        }
        // A blend of unit normals comes out shorter than 1, so it is scaled back; normals that
        // cancel out give straight up.
        const float l = vec3::length(n);
        if (!(l > 0) || !std::isfinite(l)) return Vec3{0, 0, 1};
        return vec3::mul(n, 1 / l);
    };
    return out;
}

} // namespace ts2::scene

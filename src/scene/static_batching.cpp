// Static batching: the alike, close and unmoving instances of a neighbour's house become a few
// joined meshes.

#include "scene/object_shadow.hpp"
#include "scene/scene.hpp"

#include <cmath>
#include <map>
#include <tuple>

namespace ts2::scene {

namespace {

// Cap on the vertices gathered in one joined part. A single part above it is still taken, but gets
// a joined part of its own.
constexpr std::size_t kMaxBatchVertices = 0x400000;

using BatchKey =
    std::tuple<std::uint8_t, std::int32_t, std::optional<std::array<float, 4>>, std::int32_t, std::int32_t, float, bool,
               bool, float, bool, std::array<float, 3>, std::uint32_t, std::uint8_t, std::uint8_t, float, float,
               std::uint8_t, std::uint8_t, std::int32_t, float, std::uint8_t, std::int32_t,
               std::optional<std::array<float, 4>>, std::uint8_t, std::int64_t, std::int64_t>;
using PartKey = std::tuple<std::uint32_t, float, std::int32_t>;

// One joined instance in the making. The parts map gives, for each PartKey, the index of the
// joined part still being filled, and instance.partValues runs parallel to mesh.parts.
struct Batch {
    Instance instance;
    Mesh mesh;
    std::map<PartKey, std::size_t> parts;
};

// Sets one bit for each optional list that holds exactly one entry per vertex; a list of another
// length counts as absent and is not copied. Because the mask is part of PartKey, parts with
// different lists never mix, and every list in a joined part keeps matching its vertices.
std::uint32_t attributeMask(const MeshPart& p) {
    const std::size_t n = p.vertexCount();
    std::uint32_t mask = 0;
    if (p.normals.size() == 3 * n) mask |= 1;
    if (p.uvs.size() == 2 * n) mask |= 2;
    if (p.alphas.size() == n) mask |= 4;
    if (p.colors.size() == 3 * n) mask |= 8;
    if (p.uvs2.size() == 2 * n) mask |= 16;
    if (p.tangents.size() == 3 * n) mask |= 32;
    return mask;
}

// Decides whether a part can be copied as plain triangles. The index check comes first because
// appendPart only shifts indexes: one beyond its own part would point into a neighbour's vertices
// after joining.
bool joinablePart(const Scene& scene, const MeshPart& p) {
    const std::size_t n = p.vertexCount();
    if (p.positions.empty() || p.positions.size() % 3 != 0 || p.indices.empty()) return false;
    for (const auto i : p.indices)
        if (i >= n) return false;
    // A joined part has no place for bones, morphs or flagged values, as appendPart does not copy
    // them, so a part that has such data stays with its instance.
    if (!p.boneIndices.empty() || !p.boneWeights.empty() || !p.morphIds.empty() || !p.flaggedValues.empty())
        return false;
    if (objectshadow::isShadowMesh(p.name)) return false;
    const Material* m = scene.materialAt(p.material);
    return m && (m->blendMode == 0 || m->blendMode == 1) && !m->poolBody;
}

// Passes each triple through the placement and appends it. Positions go in as points, normals and
// tangents as directions.
void appendTurned(std::vector<float>& out, const std::vector<float>& in, const Transform& t, bool isPoint) {
    for (std::size_t i = 0; i + 3 <= in.size(); i += 3) {
        std::array<float, 3> v{in[i], in[i + 1], in[i + 2]};
        t.apply(v, isPoint);
        out.insert(out.end(), v.begin(), v.end());
    }
}

void appendPart(MeshPart& to, const MeshPart& from, std::uint32_t mask, const Transform& t) {
    // Taken before any vertex is appended, as it is the offset for the new indexes: with 100
    // vertices already there, index 3 becomes 103.
    const auto base = static_cast<std::uint32_t>(to.vertexCount());
    appendTurned(to.positions, from.positions, t, true);
    if (mask & 1) appendTurned(to.normals, from.normals, t, false);
    if (mask & 32) appendTurned(to.tangents, from.tangents, t, false);
    if (mask & 2) to.uvs.insert(to.uvs.end(), from.uvs.begin(), from.uvs.end());
    if (mask & 4) to.alphas.insert(to.alphas.end(), from.alphas.begin(), from.alphas.end());
    if (mask & 8) to.colors.insert(to.colors.end(), from.colors.begin(), from.colors.end());
    if (mask & 16) to.uvs2.insert(to.uvs2.end(), from.uvs2.begin(), from.uvs2.end());
    for (const auto i : from.indices) to.indices.push_back(i + base);
}

} // namespace

// Returns how many instances gave at least one part, including those that stay behind with the
// rest of their mesh. The negated comparison also turns away a cell size that is not a number.
std::size_t Scene::joinStatic(float cellSize) {
    if (!actors.empty() || !placedObjects.empty() || !(cellSize > 0)) return 0;
    // Counts the instances per mesh before anything changes. Meshes appended later have no entry,
    // which is fine because an instance still to be visited holds its old index.
    std::vector<std::size_t> uses(meshes.size(), 0);
    for (const auto& i : instances)
        if (meshAt(i.mesh)) ++uses[static_cast<std::size_t>(i.mesh)];
    std::map<BatchKey, Batch> batches;
    std::vector<Instance> kept;
    std::size_t joined = 0;
    for (auto& inst : instances) {
        const Mesh* mesh = meshAt(inst.mesh);
        bool can = mesh && inst.excluded == 0 && inst.wallRecords.empty() && !inst.noJoin &&
                   inst.kind != instance_kind::object && inst.waterBody == 0 && inst.shadowMesh < 0 &&
                   mesh->joints.empty();
        for (const float f : inst.placement.m) can = can && std::isfinite(f);
        can = can && std::fabs(inst.placement.m[3]) < 1000000 && std::fabs(inst.placement.m[7]) < 1000000;
        // Joining copies the vertices once per instance, so a shared mesh may join only while it
        // is small: ten instances of a 300-vertex mesh would turn 300 vertices into 3000. A mesh
        // used once has no such limit.
        if (can && uses[static_cast<std::size_t>(inst.mesh)] != 1) {
            std::size_t vertices = 0;
            for (const auto& p : mesh->parts) vertices += p.vertexCount();
            can = vertices <= 256;
        }
        if (!can) {
            kept.push_back(std::move(inst));
            continue;
        }
        std::vector<std::size_t> leftOver;
        bool gave = false;
        for (std::size_t j = 0; j < mesh->parts.size(); ++j) {
            const MeshPart& part = mesh->parts[j];
            if (!joinablePart(*this, part)) {
                leftOver.push_back(j);
                continue;
            }
            // The part's own lighting index wins over the instance's. It belongs to the key
            // because a joined instance keeps just one, in lightingIndex, with an empty list.
            const std::int32_t t = j < inst.lightingIndexes.size() ? inst.lightingIndexes[j] : inst.lightingIndex;
            const float u = j < inst.partValues.size() ? inst.partValues[j] : 1.0f;
            // Rounding down keeps the cells equally wide across zero: with a cell size of 20, -5
            // falls in cell -1 and 5 in cell 0, where truncation would put both in 0.
            const auto cellX = static_cast<std::int64_t>(std::floor(inst.placement.m[3] / cellSize));
            const auto cellY = static_cast<std::int64_t>(std::floor(inst.placement.m[7] / cellSize));
            const BatchKey key{inst.kind,
                               inst.level,
                               inst.footprint,
                               inst.lightTexture,
                               inst.lightTexture2,
                               inst.lightScale,
                               inst.wallLit,
                               inst.levelLit,
                               inst.ambientScale,
                               inst.skirtRoad,
                               inst.color,
                               inst.hasTint,
                               inst.outsideLot,
                               inst.waterLook,
                               inst.causticsBrightness,
                               inst.clipOffset,
                               inst.shading,
                               inst.sceneLit,
                               inst.floorPart,
                               inst.floorPartHeight,
                               inst.lightGroup,
                               t,
                               inst.tint,
                               inst.roofLit,
                               cellX,
                               cellY};
            auto [it, isNew] = batches.try_emplace(key);
            Batch& batch = it->second;
            if (isNew) {
                // The first instance to reach a key supplies the settings; any field outside the
                // key is therefore its own. The placement is reset because appendPart already
                // applies each instance's placement to the vertices.
                batch.instance = inst;
                batch.instance.name = "joined";
                batch.instance.objectId = 0;
                batch.instance.placement = Transform{};
                batch.instance.lightingIndex = t;
                batch.instance.lightingIndexes.clear();
                batch.instance.partValues.clear();
                batch.mesh.name = "joined";
            }
            const std::uint32_t mask = attributeMask(part);
            const PartKey partKey{mask, u, part.material};
            auto found = batch.parts.find(partKey);
            // Starts a new joined part when none fits or the current one would pass the cap. The
            // map entry then points to the new part, while the full one stays in the mesh.
            if (found == batch.parts.end() ||
                batch.mesh.parts[found->second].vertexCount() + part.vertexCount() > kMaxBatchVertices) {
                MeshPart fresh;
                fresh.material = part.material;
                batch.mesh.parts.push_back(std::move(fresh));
                batch.instance.partValues.push_back(u);
                batch.parts[partKey] = batch.mesh.parts.size() - 1;
                found = batch.parts.find(partKey);
            }
            appendPart(batch.mesh.parts[found->second], part, mask, inst.placement);
            gave = true;
        }
        if (!gave) {
            kept.push_back(std::move(inst));
            continue;
        }
        ++joined;
        // Every part has moved into a batch, so the instance itself disappears.
        if (leftOver.empty()) continue;
        // The remaining parts go into a mesh of their own, as other instances may still use the
        // original.
        Mesh reduced;
        reduced.name = mesh->name;
        std::vector<float> values;
        std::vector<std::int32_t> lightings;
        for (const auto j : leftOver) {
            reduced.parts.push_back(mesh->parts[j]);
            // Picks the values that belong to the remaining parts: parts 0 and 2 of the list 0.5,
            // 1, 0.7 leave 0.5, 0.7.
            if (j < inst.partValues.size()) values.push_back(inst.partValues[j]);
            if (j < inst.lightingIndexes.size()) lightings.push_back(inst.lightingIndexes[j]);
        }
        if (values.size() != leftOver.size()) values.clear();
        if (lightings.size() != leftOver.size()) lightings.clear();
        inst.partValues = std::move(values);
        inst.lightingIndexes = std::move(lightings);
        // May move the meshes in memory, so the pointer from meshAt must not be used past this
        // point.
        meshes.push_back(std::move(reduced));
        inst.mesh = static_cast<std::int32_t>(meshes.size() - 1);
        kept.push_back(std::move(inst));
    }
    // Batches follow the kept instances in key order, so the same scene gives the same result each
    // time.
    for (auto& [key, batch] : batches) {
        meshes.push_back(std::move(batch.mesh));
        batch.instance.mesh = static_cast<std::int32_t>(meshes.size() - 1);
        kept.push_back(std::move(batch.instance));
    }
    instances = std::move(kept);
    std::vector<Mesh> compacted;
    std::vector<std::int32_t> newIndex(meshes.size(), -1);
    // Moves a mesh over at its first use and reuses the new index afterwards: fields holding 5, 2,
    // 5 become 0, 1, 0. Negative or out-of-range fields stay as they are, and meshes that no
    // instance names are dropped. Only the instances' mesh and shadowMesh are rewritten, so an
    // index held elsewhere would go stale.
    const auto remap = [&](std::int32_t& field) {
        if (field < 0 || static_cast<std::size_t>(field) >= meshes.size()) return;
        auto& n = newIndex[static_cast<std::size_t>(field)];
        if (n < 0) {
            compacted.push_back(std::move(meshes[static_cast<std::size_t>(field)]));
            n = static_cast<std::int32_t>(compacted.size() - 1);
        }
        field = n;
    };
    for (auto& inst : instances) {
        remap(inst.mesh);
        remap(inst.shadowMesh);
    }
    meshes = std::move(compacted);
    return joined;
}

} // namespace ts2::scene

// The real houses' scenes: a neighbor lot built whole on a house job, then trimmed to what a far
// view of it needs, so that the lot view takes it in as a handful of static batches.

#include "app/game/neighbor_houses.hpp"

#include "app/lot/lot_light.hpp"
#include "content/lot.hpp"
#include "content/lot_reader.hpp"
#include "diagnostics/timing.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_levels.hpp"
#include "scene/lot_scene.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

using ts2::scene::Scene;

// The lot's ground: the first instance named "terrain" with a mesh of the scene.
ts2::scene::Instance* lotGround(Scene& scene) {
    for (auto& instance : scene.instances) {
        if (instance.name != "terrain") continue;
        // Only the first instance of that name counts. If its mesh index is out of range the
        // search ends with null instead of going on, and both callers then leave the scene as it
        // is.
        if (instance.mesh < 0 || static_cast<std::size_t>(instance.mesh) >= scene.meshes.size()) return nullptr;
        return &instance;
    }
    return nullptr;
}

std::array<float, 3> placed(const ts2::scene::Transform& world, float x, float y, float z) {
    std::array<float, 3> p{x, y, z};
    world.apply(p, true);
    return p;
}

} // namespace

// Picks the cell that holds the point, then interpolates on one of the cell's two triangles. With
// a cell size of 10, the point (27, 14) falls in column 2, row 1 with fx = 0.7 and fy = 0.4, so
// the result is h00 + (h10 - h00) * 0.7 + (h11 - h10) * 0.4.
float terrainHeightAt(const ts2::scene::PaintedTerrain& terrain, float x, float y) {
    const std::size_t columns = terrain.width, rows = terrain.height;
    // Written as a negated comparison so that a NaN cell size is turned down along with zero and
    // negative ones.
    if (columns < 2 || rows < 2 || !(terrain.cellSize > 0) || terrain.heights.size() < columns * rows) return 0;
    const float size = terrain.cellSize;
    const auto cell = [size](float v, std::size_t count) {
        const float f = std::floor(v / size);
        // The last cell starts at count - 2, which keeps the i + 1 and j + 1 reads below inside
        // the grid. Clamping happens while the value is still a float, because casting a negative
        // or oversized float to an unsigned integer is undefined.
        const float top = static_cast<float>(count - 2);
        return static_cast<std::size_t>(std::clamp(std::isfinite(f) ? f : 0.0f, 0.0f, top));
    };
    const std::size_t i = cell(x, columns), j = cell(y, rows);
    // The clamp is what gives points off the grid the edge height. With 5 columns of size 10, x =
    // 70 takes cell 3 and a raw fraction of 4, which becomes 1 and so reads column 4.
    const float fx = std::clamp(x / size - static_cast<float>(i), 0.0f, 1.0f);
    const float fy = std::clamp(y / size - static_cast<float>(j), 0.0f, 1.0f);
    const auto at = [&](std::size_t a, std::size_t b) { return terrain.heights[b * columns + a]; };
    const float h00 = at(i, j), h10 = at(i + 1, j), h01 = at(i, j + 1), h11 = at(i + 1, j + 1);
    // The cell is split along the diagonal from h00 to h11. Where fx equals fy both formulas give
    // h00 + (h11 - h00) * fx, so the surface has no step there.
    if (fx >= fy) return h00 + (h10 - h00) * fx + (h11 - h10) * fy;
    return h00 + (h01 - h00) * fy + (h11 - h01) * fx;
}

void addLotEdgeWalls(Scene& scene, const ts2::scene::PaintedTerrain& terrain, const ts2::scene::Transform& placement) {
    ts2::scene::Instance* ground = lotGround(scene);
    if (!ground) return;
    const float w = scene.lotSize[0], d = scene.lotSize[1];
    ts2::scene::Mesh& mesh = scene.meshes[static_cast<std::size_t>(ground->mesh)];
    if (!(w > 0) || !(d > 0) || mesh.parts.empty()) return;
    const ts2::scene::Transform world = placement.compose(ground->placement);
    // The ground's heights along each edge, by the coordinate along it: y = 0, x = w, y = d, x = 0.
    std::array<std::map<float, float>, 4> edges;
    // This reference points into mesh.parts, so the new part is built separately and appended only
    // at the end, when a reallocation can no longer hurt it.
    const std::vector<float>& positions = mesh.parts.front().positions;
    for (std::size_t v = 0; v + 3 <= positions.size(); v += 3) {
        const float x = positions[v], y = positions[v + 1], z = positions[v + 2];
        // The comparisons are exact, so a vertex counts only if it lies precisely on the border. A
        // corner goes into two maps, and of several vertices at one spot the last height wins. The
        // maps sort by coordinate, which makes neighboring entries neighbors along the edge.
        if (y == 0) edges[0].insert_or_assign(x, z);
        if (x == w) edges[1].insert_or_assign(y, z);
        if (y == d) edges[2].insert_or_assign(x, z);
        if (x == 0) edges[3].insert_or_assign(y, z);
    }
    ts2::scene::MeshPart band;
    band.material = mesh.parts.front().material;
    // The local height under an edge point at which the neighborhood ground stands, a little below it.
    const auto below = [&](float x, float y) {
        // base[2] is the neighborhood height of local height 0, and subtracting it turns the
        // terrain height back into a local one. With terrain at 12 and the lot's zero at 10 the
        // result is 1.99. This relies on a placement that neither tilts the lot nor scales its
        // height.
        const std::array<float, 3> base = placed(world, x, y, 0);
        return terrainHeightAt(terrain, base[0], base[1]) - 0.01f - base[2];
    };
    const auto vertex = [&](float x, float y, float z) {
        band.positions.insert(band.positions.end(), {x, y, z});
        // The normal points up as on flat ground, and the texture coordinates ignore z, so the top
        // and bottom of a wall get the same ones.
        band.normals.insert(band.normals.end(), {0, 0, 1});
        band.uvs.insert(band.uvs.end(), {x / 20, y / 20});
        band.uvs2.insert(band.uvs2.end(), {x / w, y / d});
    };
    for (std::size_t e = 0; e < 4; ++e) {
        const bool alongX = e == 0 || e == 2;
        const float fixed = e == 0 ? 0 : e == 1 ? w : e == 2 ? d : 0;
        const auto point = [&](float key) {
            return alongX ? std::array<float, 2>{key, fixed} : std::array{fixed, key};
        };
        for (auto it = edges[e].begin(); it != edges[e].end(); ++it) {
            const auto next = std::next(it);
            if (next == edges[e].end()) break;
            const auto p1 = point(it->first), p2 = point(next->first);
            // Must be read before the four vertices are added, since it is the index of the first
            // of them.
            const auto n = static_cast<std::uint32_t>(band.vertexCount());
            vertex(p1[0], p1[1], it->second);
            vertex(p2[0], p2[1], next->second);
            vertex(p2[0], p2[1], below(p2[0], p2[1]));
            vertex(p1[0], p1[1], below(p1[0], p1[1]));
            // Two triangles and the same two with reversed winding make the quad visible from both
            // sides. For n = 8 they are 8 9 10, 8 10 11, 8 10 9 and 8 11 10.
            band.indices.insert(band.indices.end(),
                                {n, n + 1, n + 2, n, n + 2, n + 3, n, n + 2, n + 1, n, n + 3, n + 2});
        }
    }
    if (!band.indices.empty()) mesh.parts.push_back(std::move(band));
}

void cutCoveredTerrain(Scene& scene, const ts2::scene::Transform& placement,
                       const std::vector<std::array<float, 4>>& rectangles) {
    ts2::scene::Instance* ground = lotGround(scene);
    if (!ground) return;
    const ts2::scene::Transform world = placement.compose(ground->placement);
    // Goes through all parts, so edge walls appended earlier are cut too. Only the indices are
    // rewritten; the vertices stay, which keeps the remaining indices valid.
    for (ts2::scene::MeshPart& part : scene.meshes[static_cast<std::size_t>(ground->mesh)].parts) {
        const std::size_t vertices = part.vertexCount();
        std::vector<std::uint32_t> kept;
        kept.reserve(part.indices.size());
        for (std::size_t t = 0; t + 3 <= part.indices.size(); t += 3) {
            const std::uint32_t a = part.indices[t], b = part.indices[t + 1], c = part.indices[t + 2];
            // A triangle that names a vertex the part does not have is dropped, covered or not.
            if (a >= vertices || b >= vertices || c >= vertices) continue;
            std::array<float, 3> middle{0, 0, 0};
            for (const std::uint32_t v : {a, b, c})
                for (std::size_t k = 0; k < 3; ++k) middle[k] += part.positions[3 * v + k] / 3;
            world.apply(middle, true);
            // A triangle goes or stays as a whole. For the rectangle 10, 10, 20, 20 the triangle
            // (18, 12), (24, 12), (18, 18) has its middle at (20, 14), on the border, and is kept.
            const bool covered = std::any_of(rectangles.begin(), rectangles.end(), [&middle](const auto& r) {
                return r[0] < middle[0] && middle[0] < r[2] && r[1] < middle[1] && middle[1] < r[3];
            });
            if (!covered) kept.insert(kept.end(), {a, b, c});
        }
        part.indices = std::move(kept);
    }
}

std::vector<int> sharedImageIndices(const std::vector<std::string>& names,
                                    const std::map<std::string, std::uint64_t>& known, std::size_t count) {
    std::vector<int> shared(count, -1);
    // Images beyond the end of the names keep -1. The cap holds a large index within the positive
    // int range, so the cast cannot turn it into a negative number that reads as not found.
    for (std::size_t i = 0; i < count && i < names.size(); ++i)
        if (const auto found = known.find(names[i]); found != known.end())
            shared[i] = static_cast<int>(std::min<std::uint64_t>(found->second, 0x7FFFFFFF));
    return shared;
}

Scene buildHouseScene(ts2::scene::Assets& assets, const std::filesystem::path& lotPackage,
                      const std::string& environment, std::vector<std::string>& textureNames, bool poolStylePonds,
                      const ts2::scene::PaintedTerrain* terrain, const ts2::scene::Transform& placement,
                      const std::vector<std::array<float, 4>>& covering) {
    ts2::scene::SceneBuilder builder(assets);
    builder.poolStylePonds = poolStylePonds;
    const ts2::content::Lot lot = [&] {
        ts2::timing::Scope scope("house: read lot");
        return ts2::content::readLot(lotPackage);
    }();
    {
        ts2::timing::Scope scope("house: build");
        ts2::scene::lotscene::buildLotScene(builder, lot, lotPackage.stem().string(), false);
    }
    {
        ts2::timing::Scope scope("house: light");
        lightLot(assets, builder.scene, lot, lotPackage, environment, false);
    }
    textureNames = builder.textureNames();
    Scene scene = std::move(builder.scene);
    // The walls go in before the cut so that those inside a covering rectangle disappear with the
    // ground.
    if (terrain) addLotEdgeWalls(scene, *terrain, placement);
    cutCoveredTerrain(scene, placement, covering);

    ts2::scene::LevelView whole;
    whole.level = scene.nextLevel();
    whole.viewX = 0;
    whole.viewY = 1;
    whole.roofs = true;
    whole.ceilings = false;
    whole.grid = false;
    whole.ceilingCutHeight = 1.0e9f;
    // Has one entry per instance in the scene's order, so it is taken before the loop moves
    // instances out and overwrites their kinds.
    const std::vector<std::uint8_t> shown = ts2::scene::shownInstances(scene, whole);
    std::vector<ts2::scene::Instance> kept;
    for (std::size_t i = 0; i < scene.instances.size(); ++i) {
        if (shown[i] != 1) continue;
        ts2::scene::Instance instance = std::move(scene.instances[i]);
        // Tests the original kind and therefore has to come before the kind becomes plain below.
        // Instances that match give up their own lighting indexes; the others keep theirs.
        if (instance.kind == ts2::scene::instance_kind::object || instance.kind == ts2::scene::instance_kind::roof ||
            instance.sceneLit) {
            instance.sceneLit = 1;
            instance.lightingIndex = -1;
            instance.lightingIndexes.clear();
        }
        instance.kind = ts2::scene::instance_kind::plain;
        instance.floorPart = 0;
        instance.wallRecords.clear();
        // Cleared before joinStatic runs, so that no kept instance is still marked as one not to
        // be joined.
        instance.noJoin = false;
        instance.objectId = -1;
        kept.push_back(std::move(instance));
    }
    scene.instances = std::move(kept);
    // The kept instances gave up their wall records and object ids above, so the scene's own lists
    // can be emptied without leaving them referring to missing entries.
    scene.wallRecords.clear();
    scene.actors.clear();
    scene.extraActors.clear();
    // The neighbor's objects are not posed: they stand as they were built.
    scene.placedObjects.clear();
    {
        ts2::timing::Scope scope("house: merge");
        scene.joinStatic(16);
    }
    return scene;
}

} // namespace app

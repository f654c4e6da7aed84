// The build previews: icons under the object in the hand, the stairs tool's preview models, the
// box of a planned deck, the tiles the level tool would flatten and platform columns stretched
// to the storey above. Preview instances are made once and hidden by an all-zero placement.

#include "app/lot/lot_life.hpp"

#include "formats/resource_key.hpp"
#include "scene/builder.hpp"
#include "scene/object_footprint.hpp"
#include "scene/rig.hpp"
#include "scene/scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/route/route_facing.hpp"

#include <cmath>
#include <optional>
#include <utility>

namespace app {

namespace {

using ts2::scene::Scene;
using ts2::scene::Transform;

// Twelve zeroes also clear the translation column, and the show methods compare an instance's
// matrix with this value, so an instance that is already hidden is not reported as changed again.
const Transform kHidden{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Returns an index rather than a pointer, because a later push_back may move the whole instance
// list. The instance starts out hidden, so the first real placement differs from it and gets
// reported as a change.
std::uint64_t addPreviewInstance(Scene& scene, std::int32_t mesh, const std::string& name) {
    ts2::scene::Instance instance;
    instance.mesh = mesh;
    instance.name = name;
    instance.kind = ts2::scene::instance_kind::object;
    instance.placement = kHidden;
    scene.instances.push_back(std::move(instance));
    return scene.instances.size() - 1;
}

// The lot's terrain mesh as a grid of vertex rows: its first part's positions, local (y, x, height)
// of lot-plane (x, y), row by row along y; `step` grid cells to a tile edge.
struct TerrainGrid {
    // Borrowed from the scene's mesh, so the grid must not be kept once that mesh's parts are
    // replaced.
    const std::vector<float>* positions = nullptr;
    int rowLength = 0, rowCount = 0, step = 0;

    // The stored order is (y, x, height), hence the swap of the first two floats. With rowLength
    // 5, row 2 and column 3 give vertex 13, whose floats start at 39. There is no range check
    // here; the caller has to keep row and column inside the grid.
    std::array<float, 3> lotPoint(int row, int column) const {
        const std::size_t at = 3 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(rowLength) +
                                    static_cast<std::size_t>(column));
        return {(*positions)[at + 1], (*positions)[at], (*positions)[at + 2]};
    }
};

// Gives nothing when the ground is missing or too small to be read as a grid; showLevelTiles then
// draws from the tiles' own corner heights.
std::optional<TerrainGrid> terrainGridOf(const Scene& scene) {
    const auto* ground = scene.ground.get();
    if (!ground || ground->meshes.empty() || ground->subdivisions <= 0 || ground->samplesX <= 1 ||
        ground->samplesY <= 1)
        return std::nullopt;
    const std::int32_t mesh = ground->meshes.front();
    if (mesh < 0 || static_cast<std::size_t>(mesh) >= scene.meshes.size()) return std::nullopt;
    const auto& parts = scene.meshes[static_cast<std::size_t>(mesh)].parts;
    if (parts.empty()) return std::nullopt;
    const auto& positions = parts.front().positions;
    // lotPoint indexes without checking, so the part must hold at least one vertex for each sample
    // of the grid.
    if (positions.size() / 3 < static_cast<std::size_t>(ground->samplesX) * static_cast<std::size_t>(ground->samplesY))
        return std::nullopt;
    // A row runs along lot x, which is local y, so samplesY is the row's length and samplesX the
    // number of rows.
    return TerrainGrid{&positions, ground->samplesY, ground->samplesX, ground->subdivisions};
}

// The quarter of a tile that a point at tile fractions (fx, fy) lies in.
int quarterAt(float fx, float fy) {
    // The tile's two diagonals are the borders. (0.5, 0.1) gives 0, the side at y = 0; (0.9, 0.5)
    // gives 1; (0.5, 0.9) gives 2; (0.1, 0.5) gives 3. The number is the bit tested in a tile's
    // quarters, and showLevelTiles lists its edges in the same order, so the two must change
    // together.
    if (fy < fx) return fx + fy < 1 ? 0 : 1;
    return fx + fy > 1 ? 2 : 3;
}

// A tile laid on the terrain grid: each of its cells split along its diagonal when the tile is
// whole, else cut into four triangles from its middle to its edges, of which those in the tile's
// chosen quarters are kept. Points are lot-plane (x, y, height).
template <class Triangle>
void laySteppedTile(const LotLife::LevelTile& tile, const TerrainGrid& grid, int row0, int column0,
                    const Triangle& triangle) {
    using Point = std::array<float, 3>;
    // The last cell reads the points of row0 + step and column0 + step, so the caller must have
    // checked that this row and column exist.
    for (int row = row0; row < row0 + grid.step; ++row)
        for (int column = column0; column < column0 + grid.step; ++column) {
            // The four corners go round the cell, b next to a along x and c opposite a, so that
            // each neighbouring pair is an edge.
            const Point a = grid.lotPoint(row, column), b = grid.lotPoint(row, column + 1),
                        c = grid.lotPoint(row + 1, column + 1), d = grid.lotPoint(row + 1, column);
            // 15 has all four quarter bits set, so two triangles a cell are enough.
            if (tile.quarters == 15) {
                triangle({a, b, c});
                triangle({a, c, d});
                continue;
            }
            // Lies halfway along the a-c diagonal, height included, not at the mean of all four
            // corners. The four triangles therefore lie on the same two planes as the two
            // triangles of a whole tile, and both cuts follow one surface.
            const Point centre{(a[0] + c[0]) / 2, (a[1] + c[1]) / 2, (a[2] + c[2]) / 2};
            for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, d}, std::pair{d, a}}) {
                // A third of a cell from the middle towards the edge's middle.
                const float px = centre[0] + ((from[0] + to[0]) / 2 - centre[0]) * (2.0f / 3.0f);
                // The result is the triangle's centre of gravity. In a cell from (0, 0) to (1, 1)
                // the edge at y = 0 gives (0.5, 0.17), which is quarter 0. The tile's diagonals
                // pass through cells only along the cells' own diagonals, so a triangle lies
                // wholly in one quarter and this one point decides for it.
                const float py = centre[1] + ((from[1] + to[1]) / 2 - centre[1]) * (2.0f / 3.0f);
                if ((tile.quarters >> quarterAt(px - tile.x, py - tile.y)) & 1) triangle({centre, from, to});
            }
        }
}

// A preview material: blended by alpha, of one colour, drawn as it is.
std::int32_t addPreviewMaterial(Scene& scene, const std::string& name, const std::array<float, 4>& colour) {
    ts2::scene::Material m;
    m.name = name;
    m.diffuse = colour;
    m.blendMode = 2;
    m.unlit = true;
    m.fadeable = false;
    scene.materials.push_back(std::move(m));
    // Callers that set more fields go through this index, since adding another material may move
    // the list.
    return static_cast<std::int32_t>(scene.materials.size() - 1);
}

// Takes lot-plane x and y, but scene.floorHeight wants y before x. A scene without floor heights
// counts as flat at 0.
float floorAt(const Scene& scene, std::int32_t level, float x, float y) {
    return scene.floorHeight ? scene.floorHeight(level, y, x) : 0.0f;
}

// Records whose instance index is out of range are passed over, so a caller may index
// scene.instances with the result unchecked.
const ts2::scene::PlacedObject* placedRecord(const Scene& scene, std::int32_t id) {
    for (const auto& placed : scene.placedObjects)
        if (placed.id == id && placed.instance < scene.instances.size()) return &placed;
    return nullptr;
}

} // namespace

// --- placement icons ---

void LotLife::showPlacementIcons(Scene& scene) {
    using Record = IconRecord;
    auto& records = iconRecords;
    // With nothing in the hand the list stays empty, and the pool loop below then hides the icons
    // that are still out.
    records.clear();
    auto& world = simulation_->world;
    if (heldObjectId != 0) {
        const auto parts = groupOf(static_cast<std::int32_t>(heldObjectId));
        const ts2::sim::SimObject* reference = nullptr;
        Record base;
        // The first part that is drawn becomes the reference for the parts that are not. Its rest
        // placement is preferred over the current one where one is recorded. If no part is drawn,
        // reference stays null and no icon is shown.
        for (const std::int16_t part : parts)
            if (const auto* placed = placedRecord(scene, part)) {
                const auto& instance = scene.instances[placed->instance];
                const auto rest = restPlacements.find(placed->instance);
                base = {rest != restPlacements.end() ? rest->second : instance.placement, instance.level,
                        instance.lightingIndex};
                reference = world.object(part);
                break;
            }
        for (const std::int16_t part : parts) {
            const ts2::sim::SimObject* o = world.object(part);
            if (!reference || !o || o->x == ts2::sim::kNoPlace) continue;
            // A drawn part needs no reckoning: the icon takes over its placement, level and light
            // as they are.
            if (const auto* placed = placedRecord(scene, part)) {
                const auto& instance = scene.instances[placed->instance];
                records.push_back({instance.placement, instance.level, instance.lightingIndex});
                continue;
            }
            // The part stands where the reference's placement is moved by the parts' lot offset.
            const float dx = static_cast<float>((o->x - reference->x) / 65536.0);
            // Positions count 65536 to a tile, so a part at 196608 beside a reference at 131072 is
            // 1 tile away.
            const float dy = static_cast<float>((o->y - reference->y) / 65536.0);
            Record r = base;
            const auto& t = lotTransform.m;
            // Lot x runs along the second column of the lot's matrix and lot y along the first.
            // Only the translation moves; the part keeps the reference's turn, and no height
            // difference is added in the lot's own frame.
            r.placement.m[3] += dx * t[1] + dy * t[0];
            r.placement.m[7] += dx * t[5] + dy * t[4];
            r.placement.m[11] += dx * t[9] + dy * t[8];
            records.push_back(r);
        }
    }
    // Both pools are gone through on each call, one with all the records and the other with none,
    // so a change of heldObjectFits hides one set of icons while showing the other.
    for (const bool good : {true, false}) {
        auto& pool = good ? goodIcons : badIcons;
        const std::size_t shown = good == heldObjectFits ? records.size() : 0;
        const char* name = good ? "objectPlacementIconGood" : "objectPlacementIconBad";
        // Pools grow to the largest number needed so far and do not shrink. Growing may move
        // scene.instances, so references into it are taken only afterwards.
        while (pool.size() < shown)
            pool.push_back(addPreviewInstance(scene, liveModels.modelMesh(name, {}, scene), name));
        for (std::size_t i = 0; i < pool.size(); ++i) {
            auto& instance = scene.instances[pool[i]];
            const Transform& wanted = i < shown ? records[i].placement : kHidden;
            // An icon already in its place is left out of changedInstances, so an unmoved object
            // causes no updates.
            if (instance.placement.m == wanted.m) continue;
            instance.placement = wanted;
            if (i < shown) {
                instance.level = records[i].level;
                instance.lightingIndex = records[i].light;
            }
            changedInstances.push_back(pool[i]);
        }
    }
}

// --- the deck box ---

std::int32_t LotLife::deckEdgesMaterial(Scene& scene, bool hidden) {
    const std::int32_t index = addPreviewMaterial(
        scene, hidden ? "DeckFoundationPreviewHiddenEdges" : "DeckFoundationPreviewTopEdges", {0, 0, 0, 1});
    // Taken after the material is added, because adding it could move the list and leave an
    // earlier reference dangling.
    auto& m = scene.materials[static_cast<std::size_t>(index)];
    m.drawOrder = 9991;
    m.wire = true;
    m.wireBehind = hidden;
    return index;
}

// On the first call makes two boxes from one unit cube, differing only in the colour of their
// faces. After that a call only changes placements: the box that matches the deck's state is
// stretched over it and the other is hidden.
void LotLife::showDeckFoundation(Scene& scene) {
    if (!deckBuilt) {
        ts2::scene::MeshPart cube;
        // Corner numbers are three bits: bit 0 is local y, bit 1 local x, bit 2 height, so corner
        // 5 is (0, 1, 1). The order of the faces matters too, because the fifth one, with height 1
        // throughout, is picked out by its index range below.
        static constexpr int kFaces[6][4] = {{1, 3, 7, 5}, {2, 0, 4, 6}, {3, 2, 6, 7},
                                             {0, 1, 5, 4}, {4, 5, 7, 6}, {2, 3, 1, 0}};
        const auto corner = [](int c) {
            return std::array<float, 3>{static_cast<float>((c >> 1) & 1), static_cast<float>(c & 1),
                                        static_cast<float>((c >> 2) & 1)};
        };
        // A lot matrix with a negative determinant turns triangles over, so the winding has to be
        // reversed to keep the outer sides facing out.
        const bool mirrored = placementDeterminant(lotTransform) < 0;
        for (const auto& face : kFaces) {
            const auto a = corner(face[0]), b = corner(face[1]), d = corner(face[3]);
            const std::array<float, 3> u{d[0] - a[0], d[1] - a[1], d[2] - a[2]},
                v{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            // The cross product of the sides to the last and to the second corner points outwards.
            // For the top face these are (1, 0, 0) and (0, 1, 0), giving (0, 0, 1).
            const std::array<float, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                         u[0] * v[1] - u[1] * v[0]};
            // Read before the face's corners are added. Each face has its own four vertices, as
            // corners shared between faces could hold only one normal.
            const auto base = static_cast<std::uint32_t>(cube.vertexCount());
            for (const int c : face) {
                const auto p = corner(c);
                cube.positions.insert(cube.positions.end(), p.begin(), p.end());
                cube.normals.insert(cube.normals.end(), n.begin(), n.end());
                cube.uvs.insert(cube.uvs.end(), {0, 0});
            }
            if (mirrored) cube.indices.insert(cube.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            else cube.indices.insert(cube.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
        ts2::scene::MeshPart top = cube, hiddenEdges = cube;
        // Six indices a face put the fifth face, the top, at 24 to 29. The other five faces go to
        // hiddenEdges; both parts keep the full vertex list, so the indices stay valid.
        top.indices.assign(cube.indices.begin() + 24, cube.indices.begin() + 30);
        hiddenEdges.indices.assign(cube.indices.begin(), cube.indices.begin() + 24);
        hiddenEdges.indices.insert(hiddenEdges.indices.end(), cube.indices.begin() + 30, cube.indices.end());
        top.material = deckEdgesMaterial(scene, false);
        hiddenEdges.material = deckEdgesMaterial(scene, true);
        for (std::size_t k = 0; k < 2; ++k) {
            const std::string name = k == 0 ? "DeckFoundationPreviewPlaceable" : "DeckFoundationPreviewNotPlaceable";
            const std::int32_t material = addPreviewMaterial(
                scene, name, k == 0 ? std::array<float, 4>{0.5f, 0.5f, 0, 0.5f} : std::array<float, 4>{1, 0, 0, 0.5f});
            scene.materials[static_cast<std::size_t>(material)].drawOrder = 9991;
            ts2::scene::Mesh mesh;
            mesh.name = name;
            mesh.parts = {cube, top, hiddenEdges};
            // The two edge parts already have their materials, shared by both boxes; only the
            // filled faces differ.
            mesh.parts[0].material = material;
            scene.meshes.push_back(std::move(mesh));
            deckInstances[k] = addPreviewInstance(scene, static_cast<std::int32_t>(scene.meshes.size() - 1), name);
            // The loop below passes over an instance that stays hidden, so a new one is reported
            // here to be known at all.
            changedInstances.push_back(deckInstances[k]);
        }
        deckBuilt = true;
    }
    const auto& d = deckPreview;
    for (std::size_t k = 0; k < 2; ++k) {
        Transform wanted = kHidden;
        if (d.shown && (k == 0) == d.placeable) {
            Transform box;
            // Takes the unit cube to the deck: local x along side B, local y along side A, height
            // from bottom to top, with lot y in the first row and lot x in the second. With origin
            // (3, 1), A = (4, 0), B = (0, 2), bottom 0 and top 1, cube corner (1, 1, 1) lands at
            // local (3, 7, 1), which is lot point (7, 3).
            box.m = {d.sideBY, d.sideAY,  0, d.originY, d.sideBX,         d.sideAX,
                     0,        d.originX, 0, 0,         d.top - d.bottom, d.bottom};
            wanted = lotTransform.compose(box);
        }
        auto& instance = scene.instances[deckInstances[k]];
        if (instance.placement.m == wanted.m) continue;
        instance.placement = wanted;
        // Deck levels count from 1 at the scene's lowest level, so level 1 gives lowestLevel
        // itself; a hidden box is put there too.
        instance.level = scene.lowestLevel() + (d.shown ? d.level : 1) - 1;
        changedInstances.push_back(deckInstances[k]);
    }
}

// --- preview models ---

void LotLife::showModelPreviews(Scene& scene) {
    // Counts how many instances of each model this call has taken. The k-th preview of a model
    // takes the k-th instance of its pool, so an unchanged list finds its instances already in
    // place and reports nothing.
    auto& used = modelPreviewsUsed;
    for (auto& [name, count] : used) count = 0;
    for (const ModelPreview& p : modelPreviews) {
        auto& pool = modelPreviewPools[p.model];
        std::size_t& k = used[p.model];
        while (pool.size() <= k)
            pool.push_back(addPreviewInstance(scene, liveModels.modelMesh(p.model, {}, scene), p.model));
        const auto [sx, sy] = ts2::scene::scenePointOf(p.x, p.y);
        // The lift is added to the floor height in the lot's own frame, before the lot's transform
        // is applied.
        const Transform local = Transform::fromPositionYaw(sx, sy, floorAt(scene, p.level, p.x, p.y) + p.lift,
                                                           ts2::sim::angleOfDirection(p.facing));
        const Transform wanted = lotTransform.compose(local);
        auto& instance = scene.instances[pool[k]];
        if (instance.placement.m != wanted.m) {
            instance.placement = wanted;
            instance.level = scene.lowestLevel() + p.level - 1;
            changedInstances.push_back(pool[k]);
        }
        ++k;
    }
    for (const auto& [name, pool] : modelPreviewPools) {
        const auto count = used.find(name);
        // Hides what this call did not take: with 5 instances in the pool and 3 used, those at 3
        // and 4. A model without a count is hidden from the start of its pool.
        for (std::size_t i = count == used.end() ? 0 : count->second; i < pool.size(); ++i) {
            auto& instance = scene.instances[pool[i]];
            if (instance.placement.m == kHidden.m) continue;
            instance.placement = kHidden;
            changedInstances.push_back(pool[i]);
        }
    }
}

// --- level tiles ---

void LotLife::showLevelTiles(Scene& scene) {
    // A negative mesh index means that nothing has been made yet. Meshes, materials and instances
    // are made once, and later only the geometry is exchanged.
    if (levelTileMeshes[0] < 0) {
        for (std::size_t k = 0; k < 2; ++k) {
            const std::string name = k == 0 ? "tileShaderMayLevel_0" : "tileShaderMayNotLevel_0";
            const std::int32_t material = addPreviewMaterial(
                scene, name, k == 0 ? std::array<float, 4>{0, 1, 0, 1} : std::array<float, 4>{1, 0, 0, 1});
            scene.materials[static_cast<std::size_t>(material)].decal = true;
            ts2::scene::MeshPart part;
            part.material = material;
            // One triangle stands in until there are tiles. It gives the mesh a first part, from
            // which the material is taken when the geometry is replaced.
            part.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            part.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
            part.uvs = {0, 0, 0, 0, 0, 0};
            part.indices = {0, 1, 2};
            ts2::scene::Mesh mesh;
            mesh.name = name;
            mesh.parts = {std::move(part)};
            scene.meshes.push_back(std::move(mesh));
            levelTileMeshes[k] = static_cast<std::int32_t>(scene.meshes.size() - 1);
            levelTileInstances[k] = addPreviewInstance(scene, levelTileMeshes[k], name);
            changedInstances.push_back(levelTileInstances[k]);
        }
    }
    // Rebuilding goes over all the tiles, so it waits for the flag. A change of the tiles, of
    // levellingAllowed or of the ground shows up here only once the flag is set.
    if (!levelTilesChanged) return;
    levelTilesChanged = false;
    std::array<ts2::scene::MeshPart, 2> parts;
    const bool mirrored = placementDeterminant(lotTransform) < 0;
    // Raises the tiles slightly above the ground they copy; at equal depth the two surfaces would
    // flicker.
    constexpr float kLift = 0.004f;
    // A triangle of lot-plane points (x, y, height), put at local (y, x) and wound to face up.
    const auto triangle = [&](ts2::scene::MeshPart& part, const std::array<std::array<float, 3>, 3>& p) {
        const auto base = static_cast<std::uint32_t>(part.vertexCount());
        for (const auto& v : p) {
            part.positions.insert(part.positions.end(), {v[1], v[0], v[2] + kLift});
            part.normals.insert(part.normals.end(), {0, 0, 1});
            part.uvs.insert(part.uvs.end(), {0, 0});
        }
        // Local (y, x) turns the plane over once; a mirrored lot turns it back.
        const float cross = (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]) - (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]);
        const bool up = (cross > 0) != mirrored;
        if (up) part.indices.insert(part.indices.end(), {base, base + 1, base + 2});
        else part.indices.insert(part.indices.end(), {base, base + 2, base + 1});
    };
    // Fetched after the meshes above have been added. Until the tiles are done, triangles go only
    // into the local parts, so the grid's pointer into the scene stays good.
    const auto grid = terrainGridOf(scene);
    for (const LevelTile& tile : levelTiles) {
        // One switch for the whole area and one for the tile: when levelling is not allowed, even
        // tiles that were not refused go to the second part.
        auto& part = parts[levellingAllowed && tile.refused == 0 ? 0 : 1];
        const float x = tile.x, y = tile.y;
        // Negative positions are kept out because the cast below cuts towards zero and would put
        // -0.5 into tile 0.
        if (tile.onGrid != 0 && grid && x >= 0 && y >= 0) {
            const int column0 = static_cast<int>(x) * grid->step, row0 = static_cast<int>(y) * grid->step;
            // The tile's far edge is a row of its own. With 65 rows and step 4, tile 15 starts at
            // row 60 and reads up to 64, which fits, while tile 16 does not and is drawn from its
            // corner heights instead.
            if (row0 + grid->step < grid->rowCount && column0 + grid->step < grid->rowLength) {
                laySteppedTile(tile, *grid, row0, column0,
                               [&](const std::array<std::array<float, 3>, 3>& p) { triangle(part, p); });
                continue;
            }
        }
        const std::array<std::array<float, 3>, 4> c{{{x, y, tile.corners[0]},
                                                     {x + 1, y, tile.corners[1]},
                                                     {x, y + 1, tile.corners[2]},
                                                     {x + 1, y + 1, tile.corners[3]}}};
        // Here the middle is the mean of all four corner heights, as there are no finer ground
        // points to follow.
        const std::array<float, 3> centre{x + 0.5f, y + 0.5f,
                                          (tile.corners[0] + tile.corners[1] + tile.corners[2] + tile.corners[3]) / 4};
        // Corners are numbered along x first, so going round the tile is 0, 1, 3, 2. The q-th edge
        // belongs to quarter bit q, as in quarterAt.
        const std::array<std::array<int, 2>, 4> edges{{{0, 1}, {1, 3}, {3, 2}, {2, 0}}};
        for (std::size_t q = 0; q < 4; ++q)
            if ((tile.quarters >> q) & 1)
                triangle(part,
                         {centre, c[static_cast<std::size_t>(edges[q][0])], c[static_cast<std::size_t>(edges[q][1])]});
    }
    for (std::size_t k = 0; k < 2; ++k) {
        auto& instance = scene.instances[levelTileInstances[k]];
        if (parts[k].vertexCount() > 0) {
            auto& first = scene.meshes[static_cast<std::size_t>(levelTileMeshes[k])].parts.front();
            // The new part has no material yet, so it takes over the old part's before replacing
            // it.
            parts[k].material = first.material;
            first = std::move(parts[k]);
            changedMeshes.push_back(static_cast<std::uint64_t>(levelTileMeshes[k]));
            instance.placement = lotTransform;
        } else {
            // With no tiles of this kind the old geometry stays in the mesh, hidden, and the mesh
            // is not reported as changed.
            instance.placement = kHidden;
        }
        instance.level = scene.lowestLevel() + levelTilesLevel - 1;
        changedInstances.push_back(levelTileInstances[k]);
    }
}

// --- platform columns ---

void LotLife::stretchColumns(Scene& scene) {
    if (pendingColumns.empty()) return;
    // The list is taken away first because the loop puts columns that must wait back into
    // pendingColumns. The clear that follows is needed since a moved-from vector has no promised
    // contents.
    std::vector<std::int32_t> columns = std::move(pendingColumns);
    pendingColumns.clear();
    for (const std::int32_t id : columns) {
        // Numbers outside the 16-bit range are looked up as 0; a bare cast would turn 65537 into 1
        // and find a different object.
        const ts2::sim::SimObject* o =
            simulation_->world.object(id >= 1 && id <= 0x7FFF ? static_cast<std::int16_t>(id) : 0);
        if (!o || !o->tile) continue;
        ts2::scene::PlacedObject* placed = nullptr;
        for (auto& p : scene.placedObjects)
            if (p.id == id && p.instance < scene.instances.size()) {
                placed = &p;
                break;
            }
        // The object exists but is not drawn yet, or the floor heights are missing, so it is kept
        // for the next call. The other early exits drop the column for good.
        if (!placed || !scene.floorHeight) {
            pendingColumns.push_back(id);
            continue;
        }
        const auto rig = placed->name.empty() ? nullptr : liveModels.objectRig(placed->name);
        const std::int32_t bone = rig ? rig->boneIndex("post_trans") : -1;
        // A model without this bone has nothing to stretch.
        if (bone < 0) continue;
        const float x = static_cast<float>(o->x / 65536.0), y = static_cast<float>(o->y / 65536.0);
        const std::int32_t level = o->tile->level;
        const float lift = dataWordOf(*o, ts2::xobj::dataWord::objectKind) == 8 ? 0.15f : 0.0f;
        // The distance between the two floors at the column's own spot. With floors at 0 and 3
        // this is 3, or 2.85 for the object kind that ends 0.15 lower.
        const float height = floorAt(scene, level + 1, x, y) - floorAt(scene, level, x, y) - lift;
        const auto& rest = rig->bones[static_cast<std::size_t>(bone)];
        ts2::scene::JointPose joint;
        joint.name = "post_trans";
        // Only the third component is replaced; the bone keeps its sideways offset and its turn
        // from the rest pose.
        joint.translation = {rest.translation[0], rest.translation[1], height};
        joint.rotation = rest.rotation;
        // Replaces whatever joints the record held, keyed by the hash of the bone's name, so that
        // the record agrees with the mesh chosen below.
        placed->joints = {
            {ts2::dbpf::crc32("post_trans"), Transform::fromPositionRotation(joint.translation, joint.rotation)}};
        const std::vector<ts2::scene::JointPose> joints{joint};
        const std::int32_t mesh = liveModels.posedModelMesh(placed->name, placed->materialPairs, joints, scene);
        auto& instance = scene.instances[placed->instance];
        // A negative index keeps the mesh the column had, and an unchanged one is not reported.
        if (mesh >= 0 && mesh != instance.mesh) {
            instance.mesh = mesh;
            changedInstances.push_back(placed->instance);
        }
    }
}

} // namespace app

// Pools of a lot: the water body with its depth layers and box, the pool grid, and the curved
// pool wall pieces at the corner cuts.

#include "scene/corner_cuts.hpp"
#include "scene/lot_scene.hpp"
#include "scene/lowercase.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts2::scene::lotscene {

namespace {

// Level water needs no real normals or texture coordinates, so normals point up and uvs are zero,
// one set per vertex.
MeshPart waterPart(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices) {
    MeshPart part;
    part.positions = positions;
    part.indices = indices;
    const std::size_t n = positions.size() / 3;
    part.normals.reserve(n * 3);
    for (std::size_t v = 0; v < n; ++v) part.normals.insert(part.normals.end(), {0.0f, 0.0f, 1.0f});
    part.uvs.assign(n * 2, 0.0f);
    return part;
}

} // namespace

// Puts the body surface and the depth layers into one mesh, keyed by material, then draws the grid
// over the same quarters. The water height is derived from the floor of the level below ground,
// while the instance itself belongs to the ground level.
void LotSceneBuilder::drawPoolWater() {
    const auto quarters = pondQuarters(lot);
    if (quarters.empty()) return;
    const int ground = lot.groundLevelIndex();
    const int below = ground - 1;
    const HeightFunction height = [&](float x, float y) {
        // Whole coordinates are tile corners and take that corner's height. Any other point takes
        // its tile's average, so (2.5, 3.5) uses the four corners of tile (2, 3).
        const float floor = x == std::floor(x) && y == std::floor(y)
                                ? heights.nearest(below, x, y)
                                : cornerAverageHeight(heights, below, int(std::floor(x)), int(std::floor(y)));
        return waterLevel(floor);
    };
    std::map<int, MeshPart> parts;
    const auto surface = waterSurfaceMesh(quarters, height);
    if (!surface.indices.empty()) {
        const int material = builder.waterBodyMaterial("poolWater-1", "poolShape-body-bump", "causticsTiled", 5,
                                                       {0.0f, 0.25f, 0.5f}, 0.0f);
        if (material >= 0) parts[material] = waterPart(surface.positions, surface.indices);
    }
    const auto layers = waterLayers(quarters, height);
    // The layer's weight travels in the alpha of its material colour and the vertex alphas hold
    // only its opacities, unlike ponds, where the weight is multiplied into the vertices.
    for (std::size_t n = 0; n < layers.size(); ++n) {
        const auto& layer = layers[n];
        const int material =
            builder.waterLayerMaterial("poolWaterLayer-" + std::to_string(n + 1), {0.0f, 0.5f, 1.0f, layer.weight}, 5);
        if (material < 0 || layer.indices.empty()) continue;
        MeshPart part = waterPart(layer.positions, layer.indices);
        part.alphas = layer.opacities;
        parts[material] = std::move(part);
    }
    const int mesh = builder.addMesh("pool water", std::move(parts));
    if (Instance* inst = builder.addInstance(mesh, "pool water", Transform{}, instance_kind::floor, ground)) {
        inst->waterBody = 1;
        float minX = std::numeric_limits<float>::max(), minY = minX, minZ = minX;
        float maxX = std::numeric_limits<float>::lowest(), maxY = maxX, maxZ = maxX;
        for (const auto& q : quarters) {
            // The box is 0.075 wider than the tiles on each side: a single tile at x = 4 gives
            // 3.925 to 5.075. Several quarters of one tile repeat the same limits harmlessly.
            minX = std::min(minX, float(q.x) - 0.075f);
            maxX = std::max(maxX, float(q.x) + 1.0f + 0.075f);
            minY = std::min(minY, float(q.y) - 0.075f);
            maxY = std::max(maxY, float(q.y) + 1.0f + 0.075f);
            for (const auto& [cx, cy] :
                 {std::pair{q.x, q.y}, std::pair{q.x, q.y + 1}, std::pair{q.x + 1, q.y}, std::pair{q.x + 1, q.y + 1}}) {
                // The bottom is the lowest pool floor corner and the top the highest ground
                // corner, not the water surface.
                minZ = std::min(minZ, heights.nearest(below, float(cx), float(cy)));
                maxZ = std::max(maxZ, heights.nearest(ground, float(cx), float(cy)));
            }
        }
        inst->waterBox = {minX, minY, minZ, maxX, maxY, maxZ};
    }
    drawPoolGrid(quarters);
}

// Draws one triangle for each quarter, from one tile edge to the tile centre, so a tile cut by a
// corner shows the grid only on its wet quarters.
void LotSceneBuilder::drawPoolGrid(const std::vector<WaterQuarter>& quarters) {
    const int material = builder.poolGridMaterial();
    if (material < 0) return;
    const int ground = lot.groundLevelIndex();
    MeshPart part;
    const float up[3] = {0, 0, 1};
    for (const auto& q : quarters) {
        // Quarter q lies between corners q and q + 1 of this order. Quarter 0 is on the low x
        // side, and quarter 3 wraps round to corner 0, hence the modulo.
        const std::array<std::array<int, 2>, 4> c{{{q.x, q.y}, {q.x, q.y + 1}, {q.x + 1, q.y + 1}, {q.x + 1, q.y}}};
        const auto corner = [&](int k) {
            const auto& p = c[std::size_t(k % 4)];
            // The lift of 0.004, also given to the centre, keeps the grid from coinciding with a
            // surface at ground height.
            return std::array<float, 3>{float(p[0]), float(p[1]),
                                        heights.nearest(ground, float(p[0]), float(p[1])) + 0.004f};
        };
        const std::array<float, 3> centre{float(q.x) + 0.5f, float(q.y) + 0.5f,
                                          cornerAverageHeight(heights, ground, q.x, q.y) + 0.004f};
        for (const auto& p : {corner(q.q + 1), corner(q.q), centre}) {
            // Lot positions serve as texture coordinates, so the pattern runs on unbroken from
            // tile to tile.
            const float uv[2] = {p[0], p[1]};
            addCorner(part, p.data(), up, uv);
        }
    }
    if (part.indices.empty()) return;
    std::map<int, MeshPart> parts;
    parts.emplace(material, std::move(part));
    const int mesh = builder.addMesh("pool grid", std::move(parts));
    builder.addInstance(mesh, "pool grid", Transform{}, instance_kind::buildGrid, ground);
}

// Each cut borrows the covering of the wall on its edge, and a cut without such a wall gets no
// piece. The pieces stand one level below ground, so a lot with nothing below ground returns
// early.
void LotSceneBuilder::drawCurvedPoolWalls() {
    const int ground = lot.groundLevelIndex();
    if (lot.curvedPoolWalls.empty() || ground <= 0) return;
    const int model = builder.modelMesh("poolShapeWall", {}, false, nullptr, "", nullptr, nullptr, false);
    if (model < 0) return;
    const int level = ground - 1;
    for (const auto& cut : lot.curvedPoolWalls) {
        const auto edge = cutEdge(cut);
        // Summing the two ends gives twice the midpoint, a whole number even for a diagonal edge,
        // and the same in either direction: (3, 4) to (4, 5) gives 7 and 9.
        const auto key = std::tuple{std::lround(edge[0] + edge[2]), std::lround(edge[1] + edge[3]), level};
        const auto found = wallIndexByKey.find(key);
        if (found == wallIndexByKey.end() || found->second >= wallRecords.size()) continue;
        const LotWall& wall = wallRecords[found->second];
        // The left covering is used only when the front is not shown and a left one is set.
        const std::string& covering =
            wall.frontShown || wall.leftMaterial.empty() ? wall.rightMaterial : wall.leftMaterial;
        const int coveringMaterial = covering.empty() ? -1 : builder.materialFromTxmt(covering, false);
        // The model mesh is shared by all cuts, so each piece is a copy that can carry its own
        // wall's covering.
        Mesh copy = builder.scene.meshes[std::size_t(model)];
        copy.name = "curved pool wall";
        std::vector<MeshPart> kept;
        for (auto& part : copy.parts) {
            // The model's material must be looked up before the next lines overwrite the index, as
            // its name alone tells the top from the sides.
            const Material* m = builder.scene.materialAt(part.material);
            const bool top = m != nullptr && lowercase(m->name).ends_with("_top");
            part.material = top ? wallTopMaterial : coveringMaterial;
            // Parts left without a material are dropped, and a copy with none remaining is never
            // added to the scene.
            if (part.material >= 0) kept.push_back(std::move(part));
        }
        if (kept.empty()) continue;
        copy.parts = std::move(kept);
        builder.scene.meshes.push_back(std::move(copy));
        const auto mesh = int(builder.scene.meshes.size() - 1);
        const float h = heights.nearest(level, float(cut.x), float(cut.y));
        builder.addInstance(mesh, "curved pool wall",
                            Transform::fromPositionYaw(float(cut.x), float(cut.y), h, cutAngle(cut)),
                            instance_kind::plain, level);
    }
}

} // namespace ts2::scene::lotscene

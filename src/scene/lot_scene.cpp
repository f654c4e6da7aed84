/*
 * Turns a lot model into a scene by running a fixed series of passes over one shared
 * LotSceneBuilder. The passes hand work on through the builder's lists and write what is drawn
 * into the scene, so their order in build matters. Objects are placed before Sims, because held
 * objects are then moved onto the Sims' bones, and the wall list is copied out last, because later
 * changes to the records would not reach the copy. The storey grid and that wall hand-over are
 * worked out here too.
 */
#include "scene/lot_scene.hpp"

#include "scene/lot_lights.hpp"
#include "scene/lot_scene_roofs.hpp"

#include <fmt/format.h>

#include <map>

namespace ts2::scene::lotscene {

namespace {

constexpr std::array<float, 3> kWallEdgeColour{0.36f, 0.25f, 0.18f};
constexpr float kGridLift = 0.004f;

} // namespace

// The builder, its assets and the lot are held by reference and must outlive this object; only the
// name and the heights are its own.
LotSceneBuilder::LotSceneBuilder(SceneBuilder& sceneBuilder, const content::Lot& lotModel, std::string lotName,
                                 bool notes)
    : builder(sceneBuilder), assets(sceneBuilder.assets), lot(lotModel), name(std::move(lotName)),
      heights(Heights::fromLot(lotModel)), notesOn(notes) {}

LotSceneReport LotSceneBuilder::build() {
    edgeMaterials();
    collectWalls();
    drawPosts();
    drawArches();
    setLotHeights(builder.scene, lot);
    drawObjects();
    drawSims();
    applyWallMasks();
    drawRoofs();
    drawWallPieces();
    drawTerrain();
    drawFloors();
    drawStoreyGrid();
    drawPoolWater();
    drawCurvedPoolWalls();
    drawPondWater();
    addRoofMeshes();
    addSky();
    publishWalls();
    return report;
}

void LotSceneBuilder::note(std::uint32_t number, const std::string& objectName, const std::string& modelName, float x,
                           float y, std::int32_t level, std::int16_t direction, const std::string& reason) {
    if (!notesOn) return;
    report.notes.push_back(fmt::format("{} {} ({}) at {} {} level {} dir {}: {}", number,
                                       objectName.empty() ? std::string("?") : objectName, modelName, x, y, level,
                                       direction, reason));
}

void LotSceneBuilder::edgeMaterials() {
    wallEdgeMaterial = builder.colorMaterial("wall edge", kWallEdgeColour, false);
    // The builder makes a texture material even without its texture; wall tops without theirs
    // take the edge colour instead of drawing white.
    const int top = builder.textureMaterial("wall-top", 1.0f, false);
    if (top < 0 || builder.scene.materials[std::size_t(top)].texture < 0) {
        wallTopMaterial = wallEdgeMaterial;
        return;
    }
    wallTopMaterial = top;
    // Wall tops draw flat, as the pool water does.
    builder.scene.materials[std::size_t(top)].unlit = true;
}

void LotSceneBuilder::drawStoreyGrid() {
    const auto found = lot.levelGrids.find(kFloorGridKey);
    // Eight bytes per cell hold the four 16-bit coverings read below, one for each triangular
    // quarter of a tile. Without a support test no tile can be judged, so no grid is drawn.
    if (found == lot.levelGrids.end() || found->second.bytesPerCell != 8 || !builder.supportTest) return;
    const auto& coverings = found->second;
    if (coverings.sizeX > 257 || coverings.sizeY > 257) return; // no lot is that large; the floors pass warns
    const int plain = builder.floorGridMaterial(false);
    const int active = builder.floorGridMaterial(true);
    if (plain < 0 || active < 0) return;
    const int lastLevel = int(coverings.levelCount) - 1;
    const float up[3] = {0, 0, 1};
    // Starting one above the ground index leaves the ground level and anything below it without a
    // grid.
    for (int level = lot.groundLevelIndex() + 1; level <= lastLevel; ++level) {
        if (!levelWanted(level)) continue;
        MeshPart part;
        for (int x = 0; x < int(coverings.sizeX); ++x) {
            for (int y = 0; y < int(coverings.sizeY); ++y) {
                if (!builder.supportTest(level, x, y)) continue;
                // Corners run round the tile: for x 3, y 5 they are (3,5), (4,5), (4,6) and (3,6).
                // Corner t and the next one form the outer edge of quarter t.
                const int cx[4] = {x, x + 1, x + 1, x};
                const int cy[4] = {y, y, y + 1, y + 1};
                float h[4];
                // The small lift keeps the lines from sharing a plane with the surface at the same
                // height.
                for (int c = 0; c < 4; ++c) h[c] = heights.nearest(level, float(cx[c]), float(cy[c])) + kGridLift;
                const float centre[3] = {float(x) + 0.5f, float(y) + 0.5f, (h[0] + h[1] + h[2] + h[3]) / 4.0f};
                const float centreUv[2] = {centre[0], centre[1]};
                for (int t = 0; t < 4; ++t) {
                    // Quarters are stored against the corner order, so triangle 0 reads value 3
                    // and triangle 3 reads value 0. A non-zero value means the quarter is covered
                    // and gets no grid.
                    if (coverings.u16At(level, x, y, std::size_t(3 - t)) != 0) continue;
                    const int n = (t + 1) % 4;
                    const float a[3] = {float(cx[t]), float(cy[t]), h[t]};
                    const float b[3] = {float(cx[n]), float(cy[n]), h[n]};
                    const float au[2] = {a[0], a[1]};
                    const float bu[2] = {b[0], b[1]};
                    addCorner(part, a, up, au);
                    addCorner(part, b, up, bu);
                    addCorner(part, centre, up, centreUv);
                }
            }
        }
        if (part.indices.empty()) continue;
        // The same triangles go in twice under different kinds, so either look can be picked per
        // level. The part is copied, not moved, because both rounds need it.
        for (const auto& [meshName, material, kind] :
             {std::tuple{"storey grid", plain, instance_kind::lowerGrid},
              std::tuple{"active storey grid", active, instance_kind::activeGrid}}) {
            std::map<int, MeshPart> parts;
            parts.emplace(material, part);
            const int mesh = builder.addMesh(meshName, std::move(parts));
            builder.addInstance(mesh, meshName, Transform{}, kind, level);
        }
    }
}

void LotSceneBuilder::addSky() { builder.scene.skyCube = assets.environmentCube("skymap-generic-day-highres-envcube"); }

void LotSceneBuilder::publishWalls() {
    auto walls = std::make_shared<LotWalls>();
    walls->records = wallRecords;
    walls->instances = wallInstances;
    walls->recordBase = wallRecordBase;
    // Maps a shape used while building to the copy owned by the published walls. If three records
    // point at two shapes, two copies are made and sharing is kept.
    std::map<const RoofShape*, const RoofShape*> shared;
    for (auto& record : walls->records) {
        for (auto& roof : record.roofs) {
            if (roof == nullptr) continue;
            auto [it, added] = shared.try_emplace(roof, nullptr);
            if (added) {
                walls->roofShapes.push_back(std::make_shared<const RoofShape>(*roof));
                it->second = walls->roofShapes.back().get();
            }
            // Repointing to the owned copy means the published record no longer depends on how
            // long the builder's shape lives.
            roof = it->second;
        }
    }
    builder.scene.walls = std::move(walls);
}

LotSceneReport buildLotScene(SceneBuilder& builder, const content::Lot& lot, const std::string& name, bool notes) {
    builder.scene.lighting = dayLighting(builder.assets.lighting);
    // The lot builder and its working lists end with this call; what must last is in the scene or
    // in the returned report.
    LotSceneBuilder lotBuilder(builder, lot, name, notes);
    return lotBuilder.build();
}

} // namespace ts2::scene::lotscene

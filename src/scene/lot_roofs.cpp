// Every roof of a lot: materials from its pattern, its shape and triangles by kind, overlapping
// grid roofs cut against each other, joins between plane roofs, and roofs hung on the walls that
// end under them.

#include "scene/lot_scene.hpp"
#include "scene/round_roofs.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene::lotscene {

namespace {

constexpr std::array<float, 3> kRoofTint{0.4f, 0.385f, 0.38f};
constexpr std::array<float, 3> kPlainRoof{0.35f, 0.27f, 0.22f};
constexpr std::size_t kMaxGlassPieces = 65536;
// Grid roofs of one lot share this many height samples, as many as a round roof's vertices.
constexpr std::size_t kMaxRoofSamples = 1048576;

// Replaces the cropped top in slot 0 with the whole one from slot 6, if there is one. Grid,
// diagonal and round roofs are drawn with this; plane roofs keep the crop.
RoofMaterials withWholeTop(const std::array<int, 7>& slots) {
    RoofMaterials m = slots;
    if (m[6] >= 0) m[0] = m[6];
    return m;
}

// The eaved extent of a plane roof's faces, for telling which roofs can meet.
std::optional<std::array<float, 4>> faceBounds(const RoofShape& shape) {
    // Stays empty for a shape without face points, which then takes no part in the joins.
    std::optional<std::array<float, 4>> box;
    for (const auto& face : shape.faces)
        for (const auto& p : face.polygon) {
            if (!box) box = std::array<float, 4>{p[0], p[1], p[0], p[1]};
            (*box)[0] = std::min((*box)[0], p[0]);
            (*box)[1] = std::min((*box)[1], p[1]);
            (*box)[2] = std::max((*box)[2], p[0]);
            (*box)[3] = std::max((*box)[3], p[1]);
        }
    return box;
}

// Boxes that only share an edge count as touching, with 0.001 of slack for rounding.
bool touch(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return a[0] <= b[2] + 0.001f && b[0] <= a[2] + 0.001f && a[1] <= b[3] + 0.001f && b[1] <= a[3] + 0.001f;
}

bool isPagoda(int kind) { return kind == 16 || kind == 17 || kind == 18; }

} // namespace

// Works in passes, because cutting and joining need every shape to exist first. The first pass
// builds an entry for each usable record, the next draws the axis grids against their neighbours,
// then plane faces are joined, and finally walls are tied to the gable edges above them. Walls and
// the cutting lists hold plain pointers into the shapes, so the entries must keep those shapes
// alive while they are used.
void LotSceneBuilder::drawRoofs() {
    roofs.reserve(lot.roofs.size());
    std::size_t glassCount = 0;
    std::size_t sampleCount = 0;
    const auto* grid = heights.grid();
    // Heights lie on corners, so a grid of 33 ends at 32. Without a grid the limit is too large to
    // matter.
    const float xLimit = grid != nullptr ? float(grid->sizeX) - 1.0f : 1e9f;
    const float yLimit = grid != nullptr ? float(grid->sizeY) - 1.0f : 1e9f;
    for (const auto& record : lot.roofs) {
        if (!roofNumbersValid(record)) {
            log::warnOnce("roofs: a roof reaching past 256 tiles or with broken numbers is left out", __FILE__,
                          __LINE__);
            continue;
        }
        // A slot of -1 means no material.
        std::array<int, 7> slots{-1, -1, -1, -1, -1, -1, -1};
        if (const RoofTextures* pattern = assets.roofTextures(record.pattern)) {
            slots[0] = builder.regionMaterial(pattern->top, 0.8, 0.6, 1.0, 0.8, 128, 128, kRoofTint);
            slots[1] = builder.textureMaterial(pattern->under, 0.8f, false);
            slots[2] = builder.textureMaterial(pattern->trim, 0.8f, false);
            slots[3] = builder.textureMaterial(pattern->edges, 0.8f, false);
            slots[4] = builder.regionMaterial(pattern->top, 0.4, 0.0, 0.6, 0.072265625, 128, 48, kRoofTint);
            slots[5] = slots[3];
            slots[6] = builder.regionMaterial(pattern->top, 0.0, 0.0, 1.0, 1.0, 512, 512, kRoofTint);
            // The tinted pattern is the roof's whole colour, drawn flat as the wall tops are.
            for (const int slot : {slots[0], slots[4], slots[6]})
                if (slot >= 0) builder.scene.materials[std::size_t(slot)].unlit = true;
        } else {
            // Without a pattern only the first three slots are filled; slot 6 stays at -1, so
            // withWholeTop leaves the plain colour in place.
            const int plain = builder.colorMaterial("roof plain", kPlainRoof, false);
            slots[0] = slots[1] = slots[2] = plain;
        }
        const int level = lot.levelIndex(record.level);
        const float base = heights.nearest(level, record.x1, record.y1);

        LotRoof entry;
        entry.materials = slots;
        // The roof belongs to the storey beneath its record's level; the wall matching below adds
        // the one back.
        entry.level = level - 1;
        entry.shape = std::make_shared<RoofShape>();
        entry.shape->base = 0;
        entry.shape->rise = 1.0f;
        entry.shape->thickness = 0;

        // The builders are tried in turn and the first that accepts the record wins, with plane
        // roofs as the last resort. Axis grids are only stored here and drawn once all neighbours
        // are known.
        if (auto axis = roofGrid(record, base, &assets.pagoda)) {
            // Checked before the samples are kept. Skipping only this roof lets a later, smaller
            // one still fit the shared budget.
            if (sampleCount + axis->samples.size() > kMaxRoofSamples) {
                log::warnOnce("roofs: roofs needing more than 1048576 height samples are left out", __FILE__, __LINE__);
                continue;
            }
            sampleCount += axis->samples.size();
            *entry.shape = roofShapeFromGrid(base, record, std::move(*axis));
        } else if (auto diagonal = diagonalRoofGrid(
                       record, heights.nearest(level, std::trunc(record.x1), std::trunc(record.y1)), assets.pagoda)) {
            if (sampleCount + diagonal->samples.size() > kMaxRoofSamples) {
                log::warnOnce("roofs: roofs needing more than 1048576 height samples are left out", __FILE__, __LINE__);
                continue;
            }
            sampleCount += diagonal->samples.size();
            // Has to be drawn before the grid is moved into the shape.
            drawDiagonalRoofGrid(entry.parts, *diagonal, withWholeTop(slots));
            *entry.shape = roofShapeFromDiagonal(base, std::move(*diagonal));
        } else if (drawRoundRoof(entry.parts, record, base, withWholeTop(slots), xLimit, yLimit)) {
            entry.shape->base = base;
        } else {
            // A slope of 0.75 gives a rise of 1.5; zero, negative or invalid slopes give 1.
            const float rise = record.slope > 0.0f ? record.slope * 2.0f : 1.0f;
            // The plane roof is built only for its shape, which joins and walls need. Its
            // triangles are thrown away, as the glass pieces take their place.
            if (record.kind == 15) {
                RoofParts discarded;
                planeRoof(*entry.shape, discarded, record, base, rise, slots);
                entry.glass = greenhousePieces(record, base);
                if (glassCount + entry.glass.size() > kMaxGlassPieces) {
                    log::warnOnce("roofs: greenhouse roofs needing more than 65536 glass pieces are left out", __FILE__,
                                  __LINE__);
                    // The entry itself is still kept, so its shape goes on to the later passes
                    // without any glass.
                    entry.glass.clear();
                } else {
                    glassCount += entry.glass.size();
                }
            } else {
                planeRoof(*entry.shape, entry.parts, record, base, rise, slots);
            }
        }
        entry.edgesMaterial = slots[5];
        roofs.push_back(std::move(entry));
    }

    // Overlapping grid roofs are cut against each other.
    const int offset = lot.wallGraph ? lot.wallGraph->lowestLevel : 0;
    for (auto& entry : roofs) {
        if (!entry.shape->grid) continue;
        const RoofGrid& g = *entry.shape->grid;
        std::vector<const RoofGrid*> others;
        for (const auto& other : roofs) {
            if (&other == &entry || !other.shape->grid) continue;
            const RoofGrid& h = *other.shape->grid;
            // Pagoda kinds neither cut other roofs nor are cut by them.
            if (isPagoda(g.kind) || isPagoda(h.kind)) continue;
            // The footprints must overlap or touch, within 0.001, in both x and y.
            if (!(h.originX <= g.farX() + 0.001f && g.originX <= h.farX() + 0.001f && h.originY <= g.farY() + 0.001f &&
                  g.originY <= h.farY() + 0.001f))
                continue;
            const int a = g.level, b = h.level, c = offset;
            // Limits cutting to roofs on nearby levels: with an offset of 0, a roof on level 3 is
            // cut by those on levels 2 to 5.
            const int lower = c < a ? a - c - 1 : 0;
            if (lower <= b && b <= a - c + 2) others.push_back(&h);
        }
        drawRoofGrid(entry.parts, g, others, withWholeTop(entry.materials));
    }

    // Joins between roofs without an axis grid, only where their faces can meet.
    std::vector<std::optional<std::array<float, 4>>> bounds;
    // One entry per roof, in the same order, so that both lists share an index.
    for (const auto& entry : roofs) bounds.push_back(entry.shape->grid ? std::nullopt : faceBounds(*entry.shape));
    for (std::size_t i = 0; i < roofs.size(); ++i) {
        if (roofs[i].shape->grid || !bounds[i]) continue;
        // Starting after i visits each pair once; the join goes to the earlier roof, in its edge
        // material.
        for (std::size_t k = i + 1; k < roofs.size(); ++k) {
            if (roofs[k].shape->grid || !bounds[k] || !touch(*bounds[i], *bounds[k])) continue;
            drawRoofJoins(roofs[i].parts, *roofs[i].shape, *roofs[k].shape, roofs[i].edgesMaterial);
        }
    }

    // Roofs on the walls that end under their vertical ends.
    const auto onEdge = [](const GableEdge& e, float x, float y) {
        const float ex = e.x2 - e.x1, ey = e.y2 - e.y1;
        const float length = std::sqrt(ex * ex + ey * ey);
        if (!(length > 0.0f)) return false;
        // Splits the point's offset into a distance along the edge and one away from it. For an
        // edge from (0, 0) to (4, 0), the point (2, 0) passes, while (5, 0) lies past the end.
        const float along = ((x - e.x1) * ex + (y - e.y1) * ey) / length;
        const float off = std::fabs((x - e.x1) * ey - (y - e.y1) * ex) / length;
        return off < 0.001f && along >= -0.001f && along <= length + 0.001f;
    };
    for (auto& wall : wallRecords) {
        if (!wall.reachesRoof) continue;
        for (const auto& entry : roofs) {
            if (entry.level + 1 != wall.level) continue;
            for (const auto& edge : entry.shape->gableEdges) {
                // Both wall ends must lie on the same gable edge. Stopping at the first match adds
                // a roof to a wall at most once.
                if (onEdge(edge, wall.x0, wall.y0) && onEdge(edge, wall.x1, wall.y1)) {
                    wall.roofs.push_back(entry.shape.get());
                    break;
                }
            }
        }
    }
}

// Runs after drawRoofs and uses up the parts it made, moving them into the scene's meshes. The
// shapes stay in their entries.
void LotSceneBuilder::addRoofMeshes() {
    for (auto& entry : roofs) {
        const int mesh = builder.addMesh("roof", std::move(entry.parts));
        entry.parts.clear();
        builder.addInstance(mesh, "roof", Transform{}, instance_kind::roof, entry.level);
        for (const auto& piece : entry.glass) {
            const int model = builder.modelMesh(piece.name, {}, false, nullptr, "", nullptr, nullptr, false);
            if (model < 0) continue;
            builder.addInstance(model, piece.name, Transform::fromPositionYaw(piece.x, piece.y, piece.z, piece.yaw),
                                instance_kind::roof, entry.level);
        }
    }
    // Counts the lot's records, including those that drawRoofs left out.
    report.roofs = lot.roofs.size();
}

} // namespace ts2::scene::lotscene

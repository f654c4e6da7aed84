// What the cursor points at in build and buy mode beyond objects: the covering of a wall side or
// floor quarter, a rail or an arch, and the highlight of the wall step or floor tile under it; the
// hover highlight of a rail and the materials the highlights draw with.

#include "app/game/game.hpp"
#include "app/lot/covering_tool.hpp"
#include "app/lot/floor_support.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/pointing_rules.hpp"
#include "app/lot/shown_lot.hpp"
#include "app/lot/wall_scene.hpp"

#include "content/lot.hpp"
#include "content/lot_layer_queries.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_levels.hpp"

#include <cmath>

namespace app {

namespace {

namespace kind = ts2::scene::instance_kind;

// The wall record of an instance's first wall-record id, null when it names none.
const ts2::scene::LotWall* firstWallRecord(const ts2::scene::Scene& scene, const ts2::scene::Instance& instance) {
    // Wall-record ids are counted from recordBase, so with a base of 100 the id 103 reads
    // records[3]. The subtraction is done in 64 bits and a negative result is turned down before
    // the cast, where it would become a huge index.
    if (instance.wallRecords.empty() || !scene.walls) return nullptr;
    const auto& walls = *scene.walls;
    const std::int64_t record = std::int64_t{instance.wallRecords.front()} - walls.recordBase;
    if (record < 0 || record >= static_cast<std::int64_t>(walls.records.size())) return nullptr;
    return &walls.records[static_cast<std::size_t>(record)];
}

// The scene's wall piece of an instance's first wall-record id, null when it names none.
const ts2::scene::WallRecord* firstWallPiece(const ts2::scene::Scene& scene, const ts2::scene::Instance& instance) {
    if (instance.wallRecords.empty()) return nullptr;
    const std::int32_t id = instance.wallRecords.front();
    // The same id that firstWallRecord reduces by recordBase indexes scene.wallRecords as it
    // stands.
    if (id < 0 || static_cast<std::size_t>(id) >= scene.wallRecords.size()) return nullptr;
    return &scene.wallRecords[static_cast<std::size_t>(id)];
}

// Searching backwards from position 0 can match at the start of the name and nowhere else, so the
// rest is not scanned.
bool startsWith(const std::string& name, const char* prefix) { return name.size() > 4 && name.rfind(prefix, 0) == 0; }

} // namespace

void ShownLot::setHighlightedInstance(std::optional<std::size_t> wanted) {
    moveHighlight(game.scene, game.renderer, highlightedInstance, wanted);
}

// Returns a material index in the lot's scene, or -1 when there is none. Both outcomes are kept
// under the texture name, so a repeated request, even for a name that gave -1, costs one lookup
// and builds nothing.
std::int32_t ShownLot::materialForTexture(const std::string& texture) {
    if (const auto kept = textureMaterials.find(texture); kept != textureMaterials.end()) return kept->second;
    std::int32_t index = -1;
    if (game.assets.valid()) {
        const std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
        if (assets) {
            // The builder fills a scene of its own, so the index it hands back means nothing in
            // game.scene until it has gone through remap below.
            ts2::scene::SceneBuilder builder(*assets);
            const int made = builder.textureMaterial(texture, 1.0f, false);
            // A material is made for any name; only one with its picture is of use.
            const ts2::scene::Material* material = builder.scene.materialAt(made);
            if (material && builder.scene.textureAt(material->texture)) {
                // The material and its picture join the lot scene's, shared by name.
                const auto remap = mergeMaterials(game.scene, builder.scene, builder.textureNames(), lotImages);
                if (static_cast<std::size_t>(made) < remap.size()) index = remap[static_cast<std::size_t>(made)];
                if (index >= 0) game.renderer.syncMaterials(game.scene);
            }
        }
    }
    textureMaterials[texture] = index;
    return index;
}

// Besides returning the hit, this sets railHighlight. The early returns leave railHighlight as it
// was; it is rewritten once both searches have run.
std::optional<RailOrArchHit> ShownLot::railOrArchHit(std::size_t instance, const std::array<float, 3>& point) {
    const auto& scene = game.scene;
    if (!lotLife || !lot || instance >= scene.instances.size()) return std::nullopt;
    const ts2::scene::Instance& picked = scene.instances[instance];
    if (picked.objectId != 0) return std::nullopt;
    const bool arch = startsWith(picked.name, "arch ");
    if (!arch && !startsWith(picked.name, "rail ")) return std::nullopt;
    if (!game.assets.valid()) return std::nullopt;
    const std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    if (!assets) return std::nullopt;
    const std::array<float, 2> p = lotLife->toLotPlane(point);
    const auto levelIndex = [this](std::int64_t floor) { return lot->levelIndex(floor); };
    // Both searches share best and hit, starting from a reach of 0.5 on the lot plane. The arches
    // are thus measured against what the rail search found and not on their own.
    float best = 0.5f;
    std::optional<RailOrArchHit> hit;
    if (lot->wallGraph)
        nearestRailOrArch(
            *lot->wallGraph, lot->wallLayer,
            [&](std::uint32_t type) {
                // A catalog entry flagged as a half wall does not count as a rail, nor does a type
                // without an entry.
                const ts2::scene::FenceEntry* entry = assets->catalogEntry(type);
                return entry && !entry->isHalfWall;
            },
            levelIndex, picked.level, p, best, hit);
    // Kept apart from the comparison below because two empty optionals compare equal: with neither
    // a rail nor an arch found, hit == rail alone would light the instance.
    const bool railFound = hit.has_value();
    // A copy taken before the arch search, which may overwrite hit. If the two differ afterwards,
    // an arch has replaced the rail.
    const std::optional<RailOrArchHit> rail = hit;
    // Arches have their own wall graph and layer, so a lot without that graph skips this search
    // and keeps the rail result.
    if (const auto arches = lot->wallGraphs.find(19); arches != lot->wallGraphs.end())
        nearestRailOrArch(
            arches->second, lot->archWallLayer,
            [&](std::uint32_t type) { return assets->buildScripts.fenceArchIds.count(type) != 0; }, levelIndex,
            picked.level, p, best, hit);
    // The rail carries the hover highlight unless an arch came nearer.
    railHighlight = railFound && hit == rail && !arch ? std::optional<std::size_t>(instance) : std::nullopt;
    return hit;
}

// Goes through railOrArchHit, so asking for the type also updates the hover highlight.
ShownLot::RailOrArch ShownLot::railOrArchAt(std::size_t instance, const std::array<float, 3>& point) {
    const auto hit = railOrArchHit(instance, point);
    return hit ? RailOrArch{hit->type, true} : RailOrArch{};
}

// Finds the covering key first, by wall side or floor quarter, then its catalogue entry, and last
// the highlight. A missing link on the way to the entry gives no result, while a missing highlight
// still returns name and key with a default selection.
std::optional<ShownLot::Covering> ShownLot::coveringAt(std::size_t instance, const std::array<float, 3>& point) {
    const auto& scene = game.scene;
    if (!lotLife || !lot || instance >= scene.instances.size()) return std::nullopt;
    const ts2::scene::Instance& picked = scene.instances[instance];
    if (picked.objectId != 0) return std::nullopt;
    const std::array<float, 2> p = lotLife->toLotPlane(point);
    std::string key;
    int coveringKind = 0;
    if (picked.kind == kind::wallPiece && !picked.wallRecords.empty()) {
        const ts2::scene::LotWall* record = firstWallRecord(scene, picked);
        if (!record || !lot->wallGraph) return std::nullopt;
        const auto& graph = *lot->wallGraph;
        const auto n0 = static_cast<std::uint32_t>(record->node0), n1 = static_cast<std::uint32_t>(record->node1);
        // The ends must match in order: a record running from node 5 to node 8 finds the wall
        // stored as 5 to 8, not one stored as 8 to 5. The wall's id then leads to its layer entry,
        // which holds the patterns of both sides.
        const auto edge = std::find_if(graph.walls.begin(), graph.walls.end(),
                                       [&](const auto& w) { return w.nodeA == n0 && w.nodeB == n1; });
        if (edge == graph.walls.end()) return std::nullopt;
        const auto* a = graph.node(record->node0);
        const auto* b = graph.node(record->node1);
        const auto side = std::find_if(lot->wallLayer.begin(), lot->wallLayer.end(),
                                       [&](const auto& e) { return e.wallId == edge->id; });
        if (!a || !b || side == lot->wallLayer.end()) return std::nullopt;
        const auto face = sideOfHit(*a, *b, static_cast<std::uint32_t>(side->type), p[0], p[1], record->halfThickness);
        if (!face) return std::nullopt;
        // The face that begins at the wall's own first node is the front; one that begins at the
        // other node runs the opposite way and takes the back pattern.
        const bool front = face->a.id == static_cast<std::int32_t>(a->id);
        const auto pattern = lot->wallPatternMap.find(front ? side->frontPattern : side->backPattern);
        if (pattern == lot->wallPatternMap.end()) return std::nullopt;
        key = pattern->second.name;
        coveringKind = 1;
    } else if (picked.kind == kind::floor && picked.floorPart == 0) {
        // Must come before floorQuarterAt, since a point that is not finite has no tile.
        if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return std::nullopt;
        // The coordinates go in swapped: the second lot-plane coordinate belongs to i and the
        // first to j. showBuildSelection swaps them back when it passes j and then i to
        // worldPoint.
        const FloorQuarter q = floorQuarterAt(p[1], p[0], picked.level);
        key = ts2::content::floorCoveringAt(*lot, q.level, q.i, q.j, q.quarter);
    } else {
        return std::nullopt;
    }
    // A bare floor quarter has an empty key and ends here, before the catalogue is asked.
    if (key.empty()) return std::nullopt;
    const LotUi::CoveringEntry* entry = game.lotUi.coveringEntry(key, coveringKind);
    if (!entry) return std::nullopt;
    Covering out;
    out.name = entry->name;
    out.key = key;
    if (const auto selection = showBuildSelection(instance, point)) out.selection = *selection;
    return out;
}

// Works out the highlight and returns it as a record for the caller to use; a wall gives one unit
// step, a floor one whole tile. The scene changes here at most by the selection material that
// materialForTexture may add.
std::optional<ShownLot::BuildSelectionRecord> ShownLot::showBuildSelection(std::size_t instance,
                                                                           const std::array<float, 3>& point) {
    const auto& scene = game.scene;
    if (!lotLife || !lot || instance >= scene.instances.size()) return std::nullopt;
    const ts2::scene::Instance& picked = scene.instances[instance];
    const int ground = lot->groundLevelIndex();
    const std::array<float, 2> p = lotLife->toLotPlane(point);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return std::nullopt;
    std::optional<SelectionRows> rows;
    BuildSelectionRecord out;
    const char* texture = nullptr;
    if (picked.kind == kind::wallPiece) {
        const ts2::scene::WallRecord* piece = firstWallPiece(scene, picked);
        // The record is looked up only when the piece exists, so the single null test below covers
        // both pointers before piece is read.
        const ts2::scene::LotWall* record = piece ? firstWallRecord(scene, picked) : nullptr;
        if (!record) return std::nullopt;
        const float height = record->top0 - record->bottom0;
        const auto e0 = lotLife->toLotPlane({piece->from[0], piece->from[1], 0});
        const auto e1 = lotLife->toLotPlane({piece->to[0], piece->to[1], 0});
        const auto step = unitStepAt(e0, e1, p);
        // Written as a negated comparison so that a height that is not a number is refused along
        // with zero and negative ones.
        if (!step || !(height > 0)) return std::nullopt;
        // Turns a level index into the count worldPoint takes here, where the ground is 1: with
        // the ground at index 2, a wall at index 2 gives 1 and one at index 3 gives 2.
        const int level = ts2::scene::sceneWallOf(*piece).level - ground + 1;
        // Walks k unit steps from the piece's first end. With e0 at {2, 5}, a step of {1, 0} and
        // index 3, the highlight spans {5, 5} to {6, 5}.
        const auto at = [&](int k) {
            return lotLife->worldPoint(e0[0] + static_cast<float>(k) * step->step[0],
                                       e0[1] + static_cast<float>(k) * step->step[1], level);
        };
        rows = wallSelectionRows(at(step->index), at(step->index + 1), height);
        out.selection.kind = 1;
        // A wall selection is tied to its instance and a floor selection to its level; the field
        // the other kind uses is set to 0.
        out.selection.level = 0;
        out.selection.instance = instance;
        texture = "wall_selection_colors";
    } else if (picked.kind == kind::floor && picked.floorPart == 0) {
        const FloorQuarter q = floorQuarterAt(p[1], p[0], picked.level);
        // One covered quarter is enough to light the whole tile, and a tile with four bare
        // quarters is not lit.
        bool covered = false;
        for (int k = 0; k < 4 && !covered; ++k)
            covered = !ts2::content::floorCoveringAt(*lot, q.level, q.i, q.j, k).empty();
        if (!covered) return std::nullopt;
        const int level = picked.level - ground + 1;
        const auto corner = [&](int j, int i) {
            return lotLife->worldPoint(static_cast<float>(j), static_cast<float>(i), level);
        };
        // Three corners fix the tile: its origin, the next corner along i and the next along j.
        // For j 4 and i 7 they are (4, 7), (4, 8) and (5, 7).
        rows = floorSelectionRows(corner(q.j, q.i), corner(q.j, q.i + 1), corner(q.j + 1, q.i));
        out.selection.kind = 0;
        out.selection.level = picked.level;
        out.selection.instance = 0;
        texture = "floor_selection_colors";
    }
    // Instances that are neither a wall piece nor a floor with floorPart 0 arrive here without
    // rows.
    if (!rows || !texture) return std::nullopt;
    const std::int32_t material = materialForTexture(texture);
    // Looked up after materialForTexture, because that call may add materials to this same scene.
    const ts2::scene::Material* made = material >= 0 ? scene.materialAt(material) : nullptr;
    if (!made) return std::nullopt;
    // The renderer draws the selection with the material's picture and the two rows.
    out.selection.texture = made->texture;
    out.selection.colour0 = (*rows)[0];
    out.selection.colour1 = (*rows)[1];
    out.shown = true;
    return out;
}

} // namespace app

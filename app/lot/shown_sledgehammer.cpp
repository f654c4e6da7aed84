// The sledgehammer on what is no ordinary object: a staircase, a rail or an arch, the unit step of
// a wall (or the platform whose side it is), a floor tile (or the platform under it). Each smash
// is priced and paid as the tool that builds the piece pays, and undone and redone by the hand.

#include "app/game/game.hpp"
#include "app/lot/floor_support.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/pointing_rules.hpp"
#include "app/lot/shown_lot.hpp"

#include "content/lot.hpp"
#include "content/lot_layer_queries.hpp"
#include "scene/lot_levels.hpp"

#include <cmath>

namespace app {

namespace {

namespace kind = ts2::scene::instance_kind;

} // namespace

void ShownLot::smashAt(std::size_t instance, const std::array<float, 3>& point) {
    const auto& scene = game.scene;
    if (!lotLife || instance >= scene.instances.size()) return;
    const ts2::scene::Instance& picked = scene.instances[instance];
    // A staircase piece under the hammer sells its whole staircase.
    if (picked.objectId != 0 && smashStairs(picked.objectId, false)) return;
    const std::array<float, 2> p = lotLife->toLotPlane(point);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return;
    if (const auto hit = railOrArchHit(instance, point)) {
        smashWallSegment(hit->from, hit->to, p);
        return;
    }
    if (picked.kind == kind::wallPiece && !picked.wallRecords.empty()) {
        const std::int32_t id = picked.wallRecords.front();
        if (id >= 0 && static_cast<std::size_t>(id) < scene.wallRecords.size()) {
            // A copy: the smash draws the walls again, which replaces the scene's pieces.
            const ts2::scene::WallRecord piece = scene.wallRecords[static_cast<std::size_t>(id)];
            smashWallPiece(piece, p);
            return;
        }
    }
    if (picked.kind == kind::floor) smashFloor(picked.level, p);
}

void ShownLot::smashWallPiece(const ts2::scene::WallRecord& piece, const std::array<float, 2>& point) {
    if (!lotLife || !lot) return;
    const auto e0 = lotLife->toLotPlane({piece.from[0], piece.from[1], 0});
    const auto e1 = lotLife->toLotPlane({piece.to[0], piece.to[1], 0});
    const auto step = unitStepAt(e0, e1, point);
    if (!step) return;
    const int level = ts2::scene::sceneWallOf(piece).level - lot->groundLevelIndex();
    const auto corners = step->corners(e0);
    const WallTool::Corner from{corners[0][0], corners[0][1], level + 1}, to{corners[1][0], corners[1][1], level + 1};
    startWallManager();
    if (smashPlatformSide(WallTool::segmentOf({from, to}))) return;
    smashWallSegment(from, to, point);
}

void ShownLot::smashWallSegment(const WallTool::Corner& from, const WallTool::Corner& to,
                                const std::array<float, 2>& point) {
    if (!lot) return;
    startWallManager();
    WallTool& tool = buildTools.walls;
    const int mode = tool.mode;
    tool.mode = WallTool::Demolish;
    tool.anchor = from;
    tool.cursor = point;
    WallSite site = wallSite();
    showDemolishPlan(tool, site, {{from, to}});
    if (!demolishWalls(tool, site)) showDemolishPlan(tool, site, {});
    tool.anchor.reset();
    tool.mode = mode;
}

void ShownLot::smashFloor(std::int32_t level, const std::array<float, 2>& point) {
    if (!lotLife || !lot || !std::isfinite(point[0]) || !std::isfinite(point[1])) return;
    const FloorQuarter q = floorQuarterAt(point[1], point[0], level);
    if (smashPlatform(q.level + 1, q.i, q.j)) return;
    if (tileOnPlatform(*lot, q.level, q.i, q.j)) return;
    std::vector<FloorPiece> pieces;
    for (std::int32_t quarter = 0; quarter < 4; ++quarter)
        if (!ts2::content::floorCoveringAt(*lot, q.level, q.i, q.j, quarter).empty())
            pieces.push_back({{q.level, q.i, q.j, quarter}, "", true});
    if (pieces.empty()) return;
    // The smash is one of the floor tool's own steps, so the hand undoes and redoes it there.
    FloorTool& tool = buildTools.floor;
    FloorSite site = floorSite();
    app::cancelFloorTool(tool, site);
    const float refund = floorPiecesCost(*lot, pieces, true,
                                         [this](std::string_view key) { return game.lotUi.floorCoveringPrice(key); });
    FloorStep step;
    for (const FloorPiece& piece : pieces)
        step.after.push_back(
            {piece.quarter.level, piece.quarter.i, piece.quarter.j, piece.quarter.quarter, piece.covering, 1});
    step.before = ts2::content::setFloorCoverings(*site.lot, step.after);
    tool.steps.push_back(std::move(step));
    lotChanged = true;
    buildTools.floorSupports.draw.reset();
    redrawFloors({});
    app::commitFloorEdit(tool, site, static_cast<std::int64_t>(refund), nullptr);
}

} // namespace app

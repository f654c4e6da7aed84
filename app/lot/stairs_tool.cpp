// The stairs tool's preview, placement, sale and records over the lot, its wall store and lot life.

#include "app/lot/stairs_tool.hpp"

#include "app/lot/floor_support.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/wall_tool.hpp"
#include "content/lot.hpp"
#include "content/lot_layer_queries.hpp"
#include "content/stair_world.hpp"
#include "content/terrain_grids.hpp"
#include "content/wall_manager.hpp"
#include "formats/object_data.hpp"
#include "platform/platform_window.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

using ts2::content::StairPoint;
using ts2::content::StairTile;

// Height given to a preview marker whose tile the stair world reports as a platform tile; markers
// on other tiles stay at 0.
constexpr float kPlatformElevation = 0.75f;
constexpr std::uint64_t kPreviewDelayMs = 250;

// The platform counts in nanoseconds, so its ticks are divided down to the milliseconds that
// pendingSince and kPreviewDelayMs use.
std::uint64_t nowMs(const StairsToolState& tool) {
    return tool.clock ? tool.clock() : ts2::platform::ticksNs() / 1'000'000;
}

// Half a turn within the eight facings: 0 becomes 4 and 6 becomes 2. Probes, markers and laid
// pieces all pass through here, so what the preview tests and shows faces the same way as what is
// placed.
std::int16_t objectFacing(int facing) { return static_cast<std::int16_t>((facing + 4) % 8); }

// Levels here count from 0 at the ground, while lot life's object levels count from 1, which is
// why calls into lot life add one.
StairTile startTile(const StairPoint& p) {
    return {ts2::content::grids::floored(p.x), ts2::content::grids::floored(p.y), p.level};
}

// u and v are the point's place inside the tile, from 0 up to 1; they and the tile quarter they
// fall in decide the side the run takes.
std::uint8_t sideAt(const ts2::content::StairWorld& world, const StairTile& t, const StairPoint& p) {
    const float u = p.x - static_cast<float>(t.x), v = p.y - static_cast<float>(t.y);
    return world.chooseDirection(t, ts2::content::tileQuarterAt(u, v), u, v);
}

// Everything one stair action edits the terrain through: a record, the edit and the world over it.
struct StairAction {
    // Members are built in this order: the edit is constructed with the changes and the world is
    // bound to the edit, so reordering them would hand out something not yet built.
    ts2::content::TerrainChanges changes;
    ts2::content::TerrainEdit edit;
    ts2::content::StairWorld world;
    // Dereferences the site's lot, walls and catalog, so callers must have checked all three for
    // null.
    explicit StairAction(const StairSite& site)
        : edit(*site.lot, *site.walls, *site.catalog, site.objectsAt, changes, site.edge),
          world(stairWorld(site, edit)) {}
};

// Widened to 64 bits before multiplying. A step price of 50 over 8 steps gives 400.
std::int64_t stairPrice(const ts2::content::StairStyle& style, const StairTile& start, const StairPoint& end) {
    return static_cast<std::int64_t>(style.stepPrice) * ts2::content::stairPreviewSteps(start, end);
}

} // namespace

bool stairPreviewDue(StairsToolState& tool, bool moved) {
    // Later moves leave pendingSince alone, so a cursor that keeps moving still gets previews.
    // With moves at 1000 and 1100 ms, the preview is due from 1250, not 1350.
    if (moved && !tool.pending) {
        tool.pending = true;
        tool.pendingSince = nowMs(tool);
    }
    // Holding the button leaves the preview pending, so it can come due at once on release if the
    // delay has already run out.
    if (!tool.pending || tool.held || nowMs(tool) - tool.pendingSince < kPreviewDelayMs) return false;
    tool.pending = false;
    return true;
}

bool takeGreenTarget(StairsToolState& tool, bool good, const std::optional<ts2::content::StairTile>& target) {
    if (!good) {
        tool.greenTarget.reset();
        tool.greenShown = false;
        return false;
    }
    // The flag is needed beside the target: an empty greenTarget equals an empty target, so
    // without it a first good preview that has no target would stay silent.
    const bool play = !(tool.greenShown && tool.greenTarget == target);
    tool.greenTarget = target;
    tool.greenShown = true;
    return play;
}

// The callbacks copy the lot and life pointers, not the site, so the returned world can be used
// only while the lot, lot life and the edit still exist.
ts2::content::StairWorld stairWorld(const StairSite& site, ts2::content::TerrainEdit& edit) {
    ts2::content::StairWorld w;
    ts2::content::bindStairTerrain(w, edit);
    const ts2::content::Lot* lot = site.lot;
    w.floorAt = [lot](const StairTile& t) {
        if (t.level == 0) return true;
        const int level = lot->levelIndex(t.level);
        // Above the ground a tile counts as floor only when all four quarters are covered and
        // allowed; one bare quarter refuses it. Rows come first in these calls, so y goes before
        // x.
        for (int quarter = 0; quarter < 4; ++quarter) {
            if (ts2::content::floorCoveringAt(*lot, level, t.y, t.x, quarter).empty()) return false;
            if (!floorAllowedAt(*lot, FloorQuarter{level, t.y, t.x, quarter})) return false;
        }
        return true;
    };
    LotLife* life = site.life;
    w.pieceBlocked = [life](std::uint32_t guid, const StairTile& t, int facing) {
        return life->probeRefuses(guid, static_cast<float>(t.x) + 0.5f, static_cast<float>(t.y) + 0.5f, t.level + 1,
                                  objectFacing(facing));
    };
    return w;
}

// Plans the run, then lays it as a trial without a piece callback, and undoes the trial before
// building the markers. A bad run ends with one marker and neither target nor price.
StairPreview previewStairRun(const StairSite& site, const ts2::content::StairStyle& style, const StairPoint& p) {
    StairPreview preview;
    if (!site.life || !site.lot || !site.walls || !site.catalog) return preview;
    const StairTile t = startTile(p);
    StairAction action(site);
    const auto& world = action.world;
    preview.side = sideAt(world, t, p);
    ts2::content::BuildRefusals refusals;
    const auto end = ts2::content::planStairs(world, style, t, preview.side, refusals);
    // The plan is tested first, so end is dereferenced only when a plan exists.
    preview.good = end && ts2::content::layStairs(world, style, t, preview.side, *end, true, nullptr, refusals);
    // The check moved corners only into the scratch record: put them back, and drop the probes.
    action.changes.applyTo(*site.lot);
    site.life->removeTemporaryObjects();
    if (!refusals.empty()) preview.refusal = refusals.front();

    const int facing = ts2::content::sideFacing(preview.side);
    const float elevation = world.platformTile(t) ? kPlatformElevation : 0.0f;
    const auto marker = [&](const char* name, const StairTile& at, int markerFacing) {
        return StairMarker{name,      static_cast<float>(at.x) + 0.5f, static_cast<float>(at.y) + 0.5f, at.level + 1,
                           elevation, objectFacing(markerFacing)};
    };
    if (!preview.good) {
        preview.markers.push_back(marker("objectPlacementIconBad", t, facing));
        return preview;
    }
    preview.markers.push_back(marker("objectPlacementIconGood", t, facing));
    preview.markers.push_back(marker("modularStairsPreview", t, facing));
    // Moves the end about a quarter tile along the run's side before flooring, so an end on a tile
    // border falls in the right tile. With x at 5.0, side 4 gives 5.251 and tile 5, while side 1
    // gives 4.749 and tile 4.
    const float ox = preview.side == 1 ? -0.251f : preview.side == 4 ? 0.251f : 0.0f;
    const float oy = preview.side == 8 ? -0.251f : preview.side == 2 ? 0.251f : 0.0f;
    const StairTile target = startTile({end->x + ox, end->y + oy, end->level});
    if (!(target == t)) {
        StairMarker m = marker("modularStairsTargetIconGood", target, ts2::content::sideFacing(2));
        // The marker helper uses the start tile's elevation, so the target needs its own.
        m.elevation = world.platformTile(target) ? kPlatformElevation : 0.0f;
        preview.markers.push_back(m);
    }
    preview.target = target;
    preview.price = stairPrice(style, t, *end);
    return preview;
}

// Checks the money, lays the pieces, then links, charges and records them in that order. A failure
// while laying takes back both the objects and the terrain before returning.
StairPlacement placeStairRun(const StairSite& site, StairsToolState& tool, const ts2::content::StairStyle& style,
                             const StairPoint& p) {
    StairPlacement result;
    if (!site.life || !site.lot || !site.walls || !site.catalog) return result;
    LotLife& life = *site.life;
    const StairTile t = startTile(p);
    auto action = std::make_unique<StairAction>(site);
    const auto& world = action->world;
    const std::uint8_t side = sideAt(world, t, p);

    // The household must afford the run as the preview prices it.
    {
        // A run that can't be planned is tested at price 0 and its refusals are dropped here,
        // because placeStairs below fills the list the result reports from.
        ts2::content::BuildRefusals ignored;
        const auto end = ts2::content::planStairs(world, style, t, side, ignored);
        life.removeTemporaryObjects();
        const std::int64_t price = end && !site.buildIsFree ? stairPrice(style, t, *end) : 0;
        if (!canAfford(&life, price)) {
            result.cannotPay = true;
            return result;
        }
    }

    std::vector<std::int32_t> laid, steps;
    std::int64_t cost = 0;
    // Converts a piece to lot life's level and facing, then places it. Each laid object is
    // remembered for undoing, but only bought pieces count as steps and add to the cost. Returning
    // false reports that lot life made no object.
    const auto layPiece = [&](const ts2::content::StairPiece& piece) {
        ts2::content::StairPiece object = piece;
        object.level = piece.level + 1;
        object.facing = objectFacing(piece.facing);
        const auto made = life.placeStairPiece(object);
        if (!made) return false;
        laid.push_back(*made);
        if (piece.bought) {
            steps.push_back(*made);
            cost += piece.value;
        }
        return true;
    };
    ts2::content::BuildRefusals refusals;
    const bool placed = ts2::content::placeStairs(world, style, t, side, true, layPiece, refusals);
    life.removeTemporaryObjects();
    if (!placed) {
        // Objects go in reverse order of laying, and the terrain is restored after them.
        for (auto it = laid.rbegin(); it != laid.rend(); ++it) life.removeObject(*it);
        action->changes.applyTo(*site.lot);
        if (!refusals.empty()) result.refusal = refusals.front();
        return result;
    }
    // Linking must come before the record is made, since the group number is read from the first
    // laid object and the steps from the world's staircases.
    life.linkStaircase(laid, steps);
    if (site.buildIsFree) cost = 0;
    life.charge(cost);
    const ts2::sim::World& w = life.simulation().world;
    const ts2::sim::SimObject* first = laid.empty() ? nullptr : w.object(static_cast<std::int16_t>(laid.front()));
    StairsRecord record = stairsRecordOf(life, first ? first->staircase : -1);
    record.ids = laid;
    record.terrain = std::move(action->changes);
    // The changes have been moved into the record, so they must be read from there and no longer
    // from the action.
    result.terrainChanged = !record.terrain.heights.empty() || !record.terrain.water.empty();
    tool.terrainChanged = tool.terrainChanged || result.terrainChanged;
    tool.records.push_back(std::move(record));
    result.placed = true;
    result.cost = cost;
    result.record = tool.records.size() - 1;
    return result;
}

std::optional<StairSale> sellStairGroup(const StairSite& site, StairsToolState& tool, std::int32_t objectId) {
    // The world looks objects up by a 16-bit id, so anything outside 1 to 0x7FFF is turned away
    // before the cast could change it.
    if (!site.life || objectId < 1 || objectId > 0x7FFF) return std::nullopt;
    LotLife& life = *site.life;
    auto& world = life.simulation().world;
    const ts2::sim::SimObject* o = world.object(static_cast<std::int16_t>(objectId));
    if (!o || o->staircase < 0) return std::nullopt;
    const std::int32_t group = o->staircase;
    // Copies the step list now, because the group is erased from the world further down and undo
    // needs the steps.
    StairsRecord record = stairsRecordOf(life, group);
    std::vector<std::int32_t> ids;
    // Ids are gathered before anything is sold, so selling can't disturb this walk. Only lead
    // objects are taken, which counts an object made of several parts once.
    for (const auto& [id, owned] : world.objects) {
        const ts2::sim::SimObject* p = owned.get();
        if (p && !p->removed && p->staircase == group && life.leadObjectId(p->id) == p->id) ids.push_back(p->id);
    }
    std::int64_t sum = 0;
    for (const std::int32_t id : ids) {
        // The price is read before its object is sold, and as unsigned: a stored word of -25536
        // counts as 40000.
        if (const ts2::sim::SimObject* p = world.object(static_cast<std::int16_t>(id)))
            sum += static_cast<std::uint16_t>(p->objectData[ts2::xobj::od::price]);
        life.sellObject(id, 0);
    }
    const std::int64_t paid = site.buildIsFree ? 0 : sum;
    // A negative charge pays the household, once for the whole staircase.
    life.charge(-paid);
    record.ids = std::move(ids);
    record.sold = true;
    world.staircases.erase(group);
    tool.records.push_back(std::move(record));
    return StairSale{paid, tool.records.size() - 1};
}

bool applyStairRecord(const StairSite& site, StairsToolState& tool, std::size_t index, bool redo) {
    if (!site.life || index >= tool.records.size()) return false;
    LotLife& life = *site.life;
    StairsRecord& record = tool.records[index];
    auto& world = life.simulation().world;
    // Undoing a placement and redoing a sale both take the objects away; the other two cases bring
    // them back.
    if (redo == record.sold) {
        for (const std::int32_t id : record.ids) life.sellObject(id, 0);
        if (record.group >= 0) world.staircases.erase(record.group);
    } else {
        for (const std::int32_t id : record.ids) life.bringBackObject(id, 0);
        if (record.group >= 0) world.staircases[record.group] = record.steps;
    }
    // One applyTo call serves undo and redo alike, so a record's changes have to be applied in
    // turn, once per step.
    if (record.terrain.heights.empty() && record.terrain.water.empty()) return false;
    if (site.lot) record.terrain.applyTo(*site.lot);
    return true;
}

StairsRecord stairsRecordOf(const LotLife& life, std::int32_t group) {
    StairsRecord record;
    record.group = group;
    if (group < 0) return record;
    const auto& staircases = life.simulation().world.staircases;
    if (const auto it = staircases.find(group); it != staircases.end()) record.steps = it->second;
    return record;
}

} // namespace app

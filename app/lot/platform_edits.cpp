// The platform tool's plan, build, demolition, columns, smash and replay over a platform site.

#include "app/lot/platform_tool.hpp"

#include "app/lot/floor_support.hpp"
#include "app/lot/wall_tool.hpp"
#include "content/build_scripts.hpp"
#include "content/lot.hpp"
#include "content/terrain_grids.hpp"
#include "formats/object_data.hpp"
#include "scene/assets.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace app {

namespace {

namespace tc = ts2::content;
using tc::PlatformArea;
using tc::PlatformPoint;
using tc::WallSegment;
using Kept = tc::WallManager::Kept;

// A word that maps outside the object's stored data reads as 0, so callers need no length check.
std::int16_t dataOf(const ts2::sim::SimObject& o, int word) {
    const auto at = static_cast<std::size_t>(ts2::xobj::objectDataIndex(word));
    return at < o.objectData.size() ? o.objectData[at] : std::int16_t{0};
}

// Null stands for no catalogue, no platform (a negative type) and an unknown type alike. The
// pointer leads into the catalogue's map and is good only while that entry stays.
const tc::DeckFoundation* entryOf(const PlatformSite& site, std::int32_t type) {
    if (!site.catalog || type < 0) return nullptr;
    const auto it = site.catalog->deckFoundations.find(type);
    return it == site.catalog->deckFoundations.end() ? nullptr : &it->second;
}
// An empty kind compares unequal to every real kind, so the tests built on it answer false where
// no platform stands.
std::optional<int> kindOf(const PlatformSite& site, std::int32_t type) {
    const auto* e = entryOf(site, type);
    return e ? std::optional<int>(e->kind) : std::nullopt;
}
bool isStage(const PlatformSite& site, std::int32_t type) { return kindOf(site, type) == tc::kStage; }
bool isDeckOrFoundation(const PlatformSite& site, std::int32_t type) {
    const auto k = kindOf(site, type);
    return k == tc::kDeck || k == tc::kFoundation;
}
// An empty pattern means that no floor is known for the type; buildPlatform then lays none.
std::string floorPatternOf(const PlatformSite& site, std::int32_t type) {
    if (!site.catalog) return {};
    const auto it = site.catalog->deckFloorPatterns.find(type);
    return it == site.catalog->deckFloorPatterns.end() ? std::string{} : it->second;
}
// Needs a catalogue: the callers test site.catalog before they get here.
std::string wallCoveringOf(const PlatformSite& site, std::uint32_t wallType) {
    const auto it = site.catalog->wallStyles.find(wallType);
    return it == site.catalog->wallStyles.end() ? std::string{} : it->second.defaultPattern;
}
// Walls that platforms put up and take down.
bool platformWall(const PlatformSite& site, std::int32_t wallType) {
    const auto it = site.catalog->wallStyles.find(static_cast<std::uint32_t>(wallType));
    return it != site.catalog->wallStyles.end() && (it->second.deleteTool & tc::kDeleteLevelRoom) != 0;
}
// Only a known style that is not a half wall counts; an unknown style does not.
bool fullWall(const PlatformSite& site, std::int32_t wallType) {
    const ts2::scene::FenceEntry* entry =
        site.fenceEntry ? site.fenceEntry(static_cast<std::uint32_t>(wallType)) : nullptr;
    return entry && !entry->isHalfWall;
}

// Platform grid coordinates count from the lot's corner. Adding this origin gives world
// coordinates, and subtracting it leads back.
std::array<std::int32_t, 2> originOf(const tc::Lot& lot) {
    if (!lot.worldBounds) return {0, 0};
    return {lot.worldBounds->minX, lot.worldBounds->minY};
}

// Mask 12 (binary 1100) gives quarter 2; an empty mask gives 0.
int lowestQuarter(std::uint32_t mask) {
    for (int q = 0; q < 4; ++q)
        if (mask & (1u << q)) return q;
    return 0;
}

// The type on one side of a segment: that of the side's first quarter.
std::int32_t sideType(const tc::Lot& lot, int gridLevel, const tc::QuarterMask& side) {
    return tc::platformTypeAt(lot, gridLevel, side.x, side.y, lowestQuarter(side.mask));
}

// One entry for each tile touched, with a bit for each quarter: quarters 0 and 2 give mask 5.
// Tiles come out sorted by x, then y, so checks over the map meet them in a fixed order.
std::map<std::pair<int, int>, std::uint32_t> quarterMap(const PlatformArea& area) {
    std::map<std::pair<int, int>, std::uint32_t> map;
    for (const tc::PlatformQuarter& q : area.tileQuarters()) map[{q.x, q.y}] |= 1u << q.quarter;
    return map;
}

// The segments with both ends inside the area: each tile's edges and diagonals, once each.
std::vector<WallSegment> innerSegments(const PlatformArea& area, int level) {
    // Neighbouring tiles produce their common edge with its ends in the same order and with
    // whole-number coordinates, so exact comparison finds the repeat.
    std::set<std::tuple<float, float, float, float>> seen;
    std::vector<WallSegment> out;
    for (const auto& [tile, mask] : quarterMap(area)) {
        const auto x = static_cast<float>(tile.first), y = static_cast<float>(tile.second);
        for (const WallSegment s :
             {WallSegment{x, y, x + 1, y, level}, WallSegment{x, y, x, y + 1, level},
              WallSegment{x + 1, y, x + 1, y + 1, level}, WallSegment{x, y + 1, x + 1, y + 1, level},
              WallSegment{x, y, x + 1, y + 1, level}, WallSegment{x, y + 1, x + 1, y, level}}) {
            if (!area.contains(s.x0, s.y0) || !area.contains(s.x1, s.y1)) continue;
            if (seen.emplace(s.x0, s.y0, s.x1, s.y1).second) out.push_back(s);
        }
    }
    return out;
}

// The walls whose both ends lie inside the area, from the walls around each of its corners.
std::vector<WallSegment> wallsInside(const PlatformSite& site, const PlatformArea& area, int level) {
    std::vector<WallSegment> out;
    for (const PlatformPoint& p : area.cornerPoints())
        for (const auto& typed : site.walls->wallsAround(float(p.x), float(p.y), level)) {
            const WallSegment& s = typed.segment;
            if (!area.contains(s.x0, s.y0) || !area.contains(s.x1, s.y1)) continue;
            // A wall can be reached from both of its ends; sameSegment decides whether it is
            // already in the list.
            if (std::none_of(out.begin(), out.end(),
                             [&](const WallSegment& o) { return tc::WallManager::sameSegment(o, s); }))
                out.push_back(s);
        }
    return out;
}

std::vector<tc::QuarterCovering> coveringsOf(const std::vector<FloorPiece>& pieces) {
    std::vector<tc::QuarterCovering> out;
    for (const FloorPiece& p : pieces)
        out.push_back({p.quarter.level, p.quarter.i, p.quarter.j, p.quarter.quarter, p.covering, p.flag ? 1 : 0});
    return out;
}

// Undo walks the changes backwards, so a quarter that was changed more than once ends with its
// oldest type.
void restoreGrid(tc::Lot& lot, const SmashedPlatform& record, bool redo) {
    if (redo)
        for (const auto& g : record.gridChanges) tc::setPlatformType(lot, g.gridLevel, g.x, g.y, g.quarter, g.newType);
    else
        for (auto it = record.gridChanges.rbegin(); it != record.gridChanges.rend(); ++it)
            tc::setPlatformType(lot, it->gridLevel, it->x, it->y, it->quarter, it->oldType);
}

// A stage side is kept apart from the walls and needs no type to be put back; a wall needs the
// type it had.
void addKept(tc::WallManager& walls, const Kept& k, bool stageSide) {
    if (stageSide) walls.addStageSide(k.segment, k.frontName, k.backName);
    else walls.add(static_cast<std::uint32_t>(k.type), k.frontName, k.backName, k.segment);
}
void removeKept(tc::WallManager& walls, const Kept& k, bool stageSide) {
    if (stageSide) walls.removeStageSide(k.segment);
    else walls.remove(k.segment);
}

// Tells whether the record already lists the object as sold, which keeps one object from being
// refunded twice.
bool sells(const SmashedPlatform& record, std::int32_t id) {
    return std::any_of(record.soldObjects.begin(), record.soldObjects.end(),
                       [id](const auto& s) { return s.first == id; });
}

// Sells what hangs on a removed wall, each object once.
void sellWallObjects(PlatformSite& site, const std::vector<int>& objects, SmashedPlatform& record, double* sum) {
    for (const int id : objects) {
        if (sells(record, id)) continue;
        // Objects without a refund value are not recorded. Money returned lowers the sum, and a
        // null sum means the caller does not count it.
        if (const auto value = wallObjectRefund(site.life, static_cast<std::int16_t>(id))) {
            record.soldObjects.emplace_back(id, *value);
            if (sum) *sum -= *value;
        }
    }
}

// Last sold, first brought back.
void bringBackSold(PlatformSite& site, const SmashedPlatform& record) {
    if (!site.life) return;
    for (auto it = record.soldObjects.rbegin(); it != record.soldObjects.rend(); ++it)
        site.life->bringBackObject(it->first, 0);
}

// Ends a build or demolition: the record kept, the money charged and the step given to the hand.
void commit(PlatformSite& site, SmashedPlatform&& record, std::int64_t amount) {
    // Free building changes only the amount; the record and the step are still made, so the edit
    // can be undone.
    if (site.buildIsFree && site.buildIsFree()) amount = 0;
    site.records->push_back(std::move(record));
    // The index handed out is the one replayPlatform takes, so earlier records must keep their
    // places. A negative amount is money returned.
    const auto index = static_cast<unsigned>(site.records->size() - 1);
    if (site.recordStep) site.recordStep(index, amount);
    if (site.charge) site.charge(amount);
    if (amount != 0 && site.showCost) site.showCost(amount);
    if (site.afterEdit) site.afterEdit();
}

} // namespace

// Object positions are fixed point with 16 fraction bits, so the shift gives the tile. The axes
// are swapped: platform x is the object's y. Object levels count one higher than platform levels.
// The first match is returned.
std::optional<std::int16_t> columnOn(const ts2::sim::World& world, int x, int y, int level) {
    for (const auto& [id, owned] : world.objects) {
        const ts2::sim::SimObject* o = owned.get();
        if (!o || o->removed || o->x == ts2::sim::kNoPlace || o->level != level + 1) continue;
        if (o->type.word(9) != 5 || (o->y >> 16) != x || (o->x >> 16) != y) continue;
        return o->id;
    }
    return std::nullopt;
}

// A chain of exemptions: the first that holds lets the object stay, and an object that meets none
// blocks the edit. The stage check in planPlatform is stricter and still refuses objects whose
// type word 9 is 8.
bool mayStandUnderPlatform(const ts2::sim::SimObject& o) {
    namespace dw = ts2::xobj::dataWord;
    const std::uint16_t type = o.type.word(9), word74 = o.type.word(74);
    if (type == 5 || type == 9 || type == 10 || type == 11 || type == 12) return true;
    if (type == 8 && word74 != 8) return true;
    if (dataOf(o, dw::objectKind) == 8 || dataOf(o, dw::secondKind) == 8) return true;
    if ((static_cast<std::uint16_t>(dataOf(o, dw::surfaceFlags)) & 0x1000) != 0) return true;
    const std::uint32_t guid = o.type.guid();
    const std::int16_t kind = dataOf(o, dw::objectKind);
    static constexpr std::int16_t kKinds[] = {1, 4, 5, 6, 28, 70, 148};
    // All the conditions must hold together: a flag within 0x5F is set, the kind is not in the
    // list, the guid is not the excepted one and word 74 is not 8.
    if ((dataOf(o, dw::placementFlags) & 0x5F) != 0 &&
        std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds) && guid != 0xB0860D98 && word74 != 8)
        return true;
    static constexpr std::uint32_t kGuids[] = {0x4C859106, 0xACC53DFF, 0xEC85F0F3, 0x000007C4, 0xECFEDB37, 0x6CD4A8BC};
    return std::find(std::begin(kGuids), std::end(kGuids), guid) != std::end(kGuids);
}

namespace {

// Uses the same swapped axes and raised level as columnOn. Without a running life the list is
// empty, so the checks on objects find nothing to refuse.
std::vector<const ts2::sim::SimObject*> objectsOnTile(const PlatformSite& site, int x, int y, int level) {
    std::vector<const ts2::sim::SimObject*> out;
    if (!site.life) return out;
    for (const auto& [id, owned] : site.life->simulation().world.objects) {
        const ts2::sim::SimObject* o = owned.get();
        if (!o || o->removed || o->x == ts2::sim::kNoPlace || o->level != level + 1) continue;
        if ((o->y >> 16) == x && (o->x >> 16) == y) out.push_back(o);
    }
    return out;
}

} // namespace

// Works out what a drag would do without doing it: the area, heights, price, outline and preview
// tiles, and the first reason to refuse. The terrain edit here is only asked questions and gets a
// scratch change list. Without a lot, walls or a catalogue, the plan stays at its defaults.
PlatformPlan planPlatform(PlatformSite& site, const PlatformChoice& choice, const PlatformCorner& anchor,
                          const PlatformCorner& current, bool demolish) {
    PlatformPlan plan;
    if (!site.lot || !site.walls || !site.catalog) return plan;
    tc::Lot& lot = *site.lot;
    tc::TerrainChanges scratch;
    tc::TerrainEdit edit(lot, *site.walls, *site.catalog, site.objectsAt, scratch, site.edge);
    const std::array<std::int32_t, 2> origin = originOf(lot);
    const std::int32_t ox = origin[0], oy = origin[1];
    const int level = anchor.level;
    const bool stage = choice.kind == tc::kStage;
    // The corners of the drag have x and y the other way round from the platform grid. Everything
    // shown to the player is swapped back further down.
    const PlatformPoint ga{anchor.y, anchor.x}, gc{current.y, current.x};
    // The sum is made in 64 bits and then narrowed, so the addition itself cannot overflow.
    const auto world = [&](const PlatformPoint& p, int l) {
        return tc::TerrainCorner{static_cast<std::int32_t>(std::int64_t{p.x} + ox),
                                 static_cast<std::int32_t>(std::int64_t{p.y} + oy), l};
    };
    const float base = edit.heightAt(world(ga, level));
    plan.base = base;
    // A stage keeps the base height and its floor stays on its own level. Other platforms raise
    // the floor of the level above: from base 2.0 to 2.75 on level 0, from base 5.0 to 8.0 on a
    // higher level.
    plan.height = stage ? base : base + (level == 0 ? 0.75f : 3.0f);
    plan.floorLevel = stage ? level : level + 1;
    const tc::PlannedArea planned = tc::planArea(ga, gc, choice.diagonal);
    plan.a = planned.a;
    plan.b = planned.b;
    plan.area = planned.area;
    // Only the first refusal is kept, so the order of the checks decides which message the player
    // sees.
    const auto refuse = [&](int code, const PlatformPoint& at) {
        if (!plan.refusal) plan.refusal = PlatformRefusal{code, at.x, at.y, level};
    };
    const int ground = lot.groundLevelIndex();
    // Grids are indexed from the lowest level: with the ground at index 1, level 0 is index 1 and
    // level 1 is index 2.
    const int z = ground + level;
    if (!plan.area) refuse(129, plan.a);
    if (choice.kind == tc::kFoundation && level > 0) refuse(26, plan.a);
    const auto* grid = tc::grids::levelGrid(lot, tc::grids::kPlatformGrid, 16);
    // These are corner points, so a grid 10 tiles wide has corners 0 to 10 and a value equal to
    // the size is still inside. Without a grid every point is outside.
    const auto outside = [grid](const PlatformPoint& p) {
        return !grid || p.x < 0 || p.y < 0 || p.x > std::int64_t(grid->sizeX) || p.y > std::int64_t(grid->sizeY);
    };
    if (outside(plan.a)) refuse(2, plan.a);
    else if (outside(plan.b)) refuse(2, plan.b);
    const PlatformArea* area = plan.area ? &*plan.area : nullptr;

    // Corners already at the wanted height need no permission; the first of the others that cannot
    // be moved ends the search.
    if (!demolish && area && !plan.refusal)
        for (const PlatformPoint& p : area->cornerPoints()) {
            const tc::TerrainCorner c = world(p, plan.floorLevel);
            if (edit.heightAt(c) != plan.height && !edit.canSetHeight(c, plan.height, 0x2BB7, nullptr)) {
                refuse(level == 0 ? 130 : 47, p);
                break;
            }
        }
    // Stays empty without an area, so the loops over it do nothing.
    const auto map = area ? quarterMap(*area) : std::map<std::pair<int, int>, std::uint32_t>{};
    const auto typeAt = [&](int gl, int x, int y, int q) { return tc::platformTypeAt(lot, gl, x, y, q); };

    if (!demolish && stage && area && !plan.refusal)
        for (const auto& [tile, mask] : map) {
            const auto [x, y] = tile;
            for (const ts2::sim::SimObject* o : objectsOnTile(site, x, y, level))
                if (!(mayStandUnderPlatform(*o) && o->type.word(9) != 8)) refuse(12, {x, y});
            const auto fx = float(x), fy = float(y);
            // The order matters: edge q is the outer edge of quarter q, so the same index serves
            // the mask and the segment.
            const WallSegment edges[4] = {{fx, fy, fx, fy + 1, level},
                                          {fx, fy + 1, fx + 1, fy + 1, level},
                                          {fx + 1, fy, fx + 1, fy + 1, level},
                                          {fx, fy, fx + 1, fy, level}};
            const WallSegment diagonals[2] = {{fx, fy, fx + 1, fy + 1, level}, {fx, fy + 1, fx + 1, fy, level}};
            for (int q = 0; q < 4; ++q) {
                if ((mask & (1u << q)) == 0) continue;
                // A covered quarter is cut by full walls on its own edge or on either diagonal.
                // Half walls do not refuse the stage.
                for (const WallSegment& s : {edges[q], diagonals[0], diagonals[1]})
                    if (const auto type = site.walls->wallAt(s); type && fullWall(site, *type)) refuse(152, {x, y});
            }
            // Only at ground level: the tile may not already hold a deck or foundation, nor have a
            // pool one level below.
            if (level == 0) {
                const std::int32_t held = tc::platformTileType(lot, z, x, y);
                if (held >= 0 && isDeckOrFoundation(site, held)) refuse(153, {x, y});
                for (int q = 0; q < 4; ++q)
                    if (kindOf(site, typeAt(z - 1, x, y, q)) == tc::kPool) refuse(28, {x, y});
                // All four corners must have exactly the same height: 1, 1, 1 and 1.25 refuse the
                // tile.
                const float h0 = edit.heightAt(world({x, y}, 0));
                for (const PlatformPoint d :
                     {PlatformPoint{x + 1, y}, PlatformPoint{x, y + 1}, PlatformPoint{x + 1, y + 1}})
                    if (edit.heightAt(world(d, 0)) != h0) refuse(18, {x, y});
            }
        }

    if (demolish && area && !plan.refusal) {
        // Tells the edit which quarters are held up while it judges the outline walls. Levels up
        // to the ground always are, and so is everything when the site gives no way to ask. The
        // site wants grid coordinates and a quarter number, so the origin is taken off and the
        // mask reduced to its lowest quarter.
        edit.quarterSupported = [&site, &lot](const tc::TileQuarter& q) {
            const int index = lot.levelIndex(q.level);
            if (index <= lot.groundLevelIndex() || !site.carriedWithoutWorld) return true;
            const std::array<std::int32_t, 2> origin = originOf(lot);
            const std::int32_t qx = origin[0], qy = origin[1];
            return site.carriedWithoutWorld(index, q.x - qx, q.y - qy, lowestQuarter(q.quarter));
        };
        const auto* entry = entryOf(site, choice.type);
        // An unknown type falls back to style 0.
        const std::uint32_t style = entry ? entry->wallStyle : 0;
        const WallPieceRule rule =
            wallPieceRule(site.fenceEntry ? site.fenceEntry(style) : nullptr, *site.catalog, style);
        for (const WallSegment& s : area->edgeSegments(level)) {
            const auto beside = tc::quartersBeside(s);
            // Where neither side has a platform, removing one leaves nothing that would need a
            // wall.
            if (sideType(lot, z, beside[0]) < 0 && sideType(lot, z, beside[1]) < 0) continue;
            tc::BuildRefusals found;
            edit.canPlaceWall(s, rule, &found);
            // Only the first refusal found is looked at, and code 65 is let through.
            if (!found.empty() && found.front().code != 65) {
                refuse(stage ? 33 : 131, {static_cast<int>(s.x0), static_cast<int>(s.y0)});
                break;
            }
        }
        // A stage in the area, on this level or on the one above, must go before the deck or
        // foundation that could carry it.
        if (!stage && !plan.refusal)
            for (const tc::PlatformQuarter& q : area->tileQuarters())
                if (isStage(site, typeAt(z, q.x, q.y, q.quarter)) ||
                    isStage(site, typeAt(z + 1, q.x, q.y, q.quarter))) {
                    refuse(155, {q.x, q.y});
                    break;
                }
        if (stage && !plan.refusal)
            for (const auto& [tile, mask] : map) {
                const auto [x, y] = tile;
                std::optional<std::int32_t> one;
                bool same = true;
                for (int q = 0; q < 4; ++q) {
                    const std::int32_t t = typeAt(z, x, y, q);
                    // Stands before the mask test on purpose: a deck or foundation in any quarter
                    // of the tile refuses it, even in a quarter outside the area.
                    if (isDeckOrFoundation(site, t)) refuse(156, {x, y});
                    if ((mask & (1u << q)) == 0) continue;
                    if (!one) one = t;
                    same = same && t == *one;
                }
                // Objects and walls are examined only on tiles whose covered quarters all hold one
                // and the same stage type.
                if (!one || !same || !isStage(site, *one)) continue;
                for (const ts2::sim::SimObject* o : objectsOnTile(site, x, y, level))
                    if (!mayStandUnderPlatform(*o)) refuse(150, {x, y});
                const auto fx = float(x), fy = float(y);
                const WallSegment edges[4] = {{fx, fy, fx, fy + 1, level},
                                              {fx, fy + 1, fx + 1, fy + 1, level},
                                              {fx + 1, fy, fx + 1, fy + 1, level},
                                              {fx, fy, fx + 1, fy, level}};
                for (int q = 0; q < 4; ++q)
                    if ((mask & (1u << q)) != 0)
                        if (const auto type = site.walls->wallAt(edges[q]); type && fullWall(site, *type))
                            refuse(151, {x, y});
            }
    }

    // One type for each quarter in the area, in the area's order, negative where nothing stands.
    // The price is reckoned from these, with no new type when demolishing.
    std::vector<std::int32_t> held;
    if (area)
        for (const tc::PlatformQuarter& q : area->tileQuarters()) held.push_back(typeAt(z, q.x, q.y, q.quarter));
    plan.price = tc::platformPlanPrice(held, demolish ? std::nullopt : std::optional<std::int32_t>(choice.type),
                                       site.platformPrice);
    if (site.buildIsFree && site.buildIsFree()) plan.price = 0;

    LotLife::DeckPreview& outline = plan.outline;
    if (area) {
        const auto f = area->frame();
        outline.originX = f[0];
        outline.originY = f[1];
        outline.sideAX = f[2];
        outline.sideAY = f[3];
        outline.sideBX = f[4];
        outline.sideBY = f[5];
    } else {
        // Without an area the outline is the box between the two picked corners, so a refused drag
        // can still be shown.
        outline.originX = float(std::min(anchor.x, current.x));
        outline.originY = float(std::min(anchor.y, current.y));
        outline.sideAX = float(std::abs(current.x - anchor.x));
        outline.sideBY = float(std::abs(current.y - anchor.y));
    }
    outline.bottom = base;
    // The stage's own 0.75 is added here because its planned height equals the base. With base
    // 1.0, a stage and a deck on level 0 both end at 1.77.
    outline.top = plan.height + 0.02f + (stage ? 0.75f : 0.0f);
    outline.level = level + 1;
    // Has to follow every check, since a later refusal would not reach the outline.
    outline.placeable = plan.valid();
    outline.shown = true;

    // Demolishing a deck or foundation shows the floor one level up, where its covering lies; all
    // other cases show the platform's own level.
    const int preview = demolish && !stage ? level + 1 : level;
    plan.tilesLevel = preview + 1;
    const tc::WorldBounds bounds = tc::grids::editBounds(lot);
    if (area && preview >= bounds.minLevel && preview <= bounds.maxLevel) {
        const int previewIndex = lot.levelIndex(preview);
        for (const auto& [tile, mask] : map) {
            const auto [x, y] = tile;
            std::uint32_t bits = mask;
            // When demolishing, only quarters that really have a covering count. With mask 15 and
            // coverings in 7, a straight area leaves the tile out, while a diagonal one shows the
            // three quarters.
            if (demolish) {
                bits = 0;
                for (int q = 0; q < 4; ++q)
                    if ((mask & (1u << q)) != 0 && !tc::floorCoveringAt(lot, previewIndex, x, y, q).empty())
                        bits |= 1u << q;
                if (area->diagonal ? bits == 0 : bits != mask) continue;
            }
            LotLife::LevelTile t;
            // Back to the lot's axes: platform tile (3, 7) becomes x 7, y 3.
            t.x = float(y);
            t.y = float(x);
            t.quarters = static_cast<std::uint8_t>(bits);
            // Set only on level 0, and only if none of the tile's four quarters has a covering,
            // whether or not the area covers them.
            bool bare = preview == 0;
            for (int q = 0; q < 4 && bare; ++q) bare = tc::floorCoveringAt(lot, ground, x, y, q).empty();
            t.onGrid = bare ? 1 : 0;
            // Corners (x, y), (x, y + 1), (x + 1, y), (x + 1, y + 1) in lot-plane order.
            t.corners = {edit.heightAt(world({x, y}, preview)), edit.heightAt(world({x + 1, y}, preview)),
                         edit.heightAt(world({x, y + 1}, preview)), edit.heightAt(world({x + 1, y + 1}, preview))};
            plan.tiles.push_back(t);
        }
    }
    plan.sizeText = dragSizeText({plan.a.y, plan.a.x}, {plan.b.y, plan.b.x}, choice.diagonal);
    return plan;
}

// Renews the corner columns of the platforms along an outline: it traces each region of one type,
// sells the columns on its rim and puts new ones at its turns. It skips segments without a wall,
// so it has to run after the walls are up.
void relayColumns(PlatformSite& site, const std::vector<WallSegment>& outline, int gridLevel, SmashedPlatform& record) {
    if (!site.lot || !site.walls || !site.catalog) return;
    tc::Lot& lot = *site.lot;
    const int level = gridLevel - lot.groundLevelIndex();
    // Holds every edge of the loops already handled. Another segment of the same loop would start
    // the trace elsewhere, but its first edge is in here, so no region is done twice.
    std::set<tc::OutlineEdge> walked;
    for (const WallSegment& s : outline) {
        if (!site.walls->hasWall(s)) continue;
        for (const tc::QuarterMask& side : tc::quartersBeside(s)) {
            const std::int32_t t = tc::platformTileType(lot, gridLevel, side.x, side.y);
            const auto* entry = entryOf(site, t);
            if (!entry || (entry->supportLayout & tc::kSupportCorners) == 0) continue;
            // A region is the joined tiles of exactly this type; a neighbour of another type ends
            // it even if it is a deck too.
            const auto region = [&lot, gridLevel, t](int x, int y) {
                return tc::platformTileType(lot, gridLevel, x, y) == t;
            };
            const auto loop = tc::traceRegionOutline(region, side.x, side.y, s);
            if (loop.empty() || walked.count(loop.front()) != 0) continue;
            walked.insert(loop.begin(), loop.end());
            const tc::ColumnPlaces places = tc::columnPlaces(loop);
            if (site.life) {
                const ts2::sim::World& world = site.life->simulation().world;
                // Columns are cleared from straight edges as well as turns, since a former corner
                // may now lie within a straight edge. Their value goes into the record only, not
                // into the amount charged.
                for (const auto* list : {&places.edgeTiles, &places.turnTiles})
                    for (const PlatformPoint& p : *list) {
                        if (!region(p.x, p.y)) continue;
                        const auto column = columnOn(world, p.x, p.y, level);
                        if (!column) continue;
                        if (const auto value = wallObjectRefund(site.life, *column))
                            record.soldObjects.emplace_back(*column, *value);
                    }
            }
            // The upper-level object is used from level 1 on, and only if the entry names one.
            const std::uint32_t guid = level >= 1 && entry->supportObjectUpperLevel != 0
                                           ? entry->supportObjectUpperLevel
                                           : entry->supportObject;
            // A tile can hold several turns of the loop but gets one column.
            std::set<std::pair<int, int>> placed;
            for (const PlatformPoint& p : places.turnTiles) {
                if (!region(p.x, p.y) || !placed.insert({p.x, p.y}).second || !site.life) continue;
                const auto id = site.life->createObject(guid);
                if (!id) continue;
                LotLife::PlaceTarget target;
                // The centre of the tile, with swapped axes: tile (3, 7) gives x 7.5 and y 3.5.
                target.x = float(p.y) + 0.5f;
                target.y = float(p.x) + 0.5f;
                target.level = level + 1;
                site.life->moveObject(*id, target);
                // A result here is a reason against the place: the new column is removed again and
                // this corner goes without one.
                if (site.life->tryPlacement(*id, target, false)) {
                    site.life->removeObject(*id);
                    continue;
                }
                // Kept by id so that undo and redo move the same objects instead of making new
                // ones.
                record.columns.push_back(*id);
                site.life->pendingColumns.push_back(*id);
            }
        }
    }
}

// Changes the lot and records each step for undo. The grid comes first because the wall steps read
// the new types on both sides of a segment; then terrain, walls, floors and columns. The checks of
// planPlatform are not repeated, so call it only with an area, height and price from a valid plan.
void buildPlatform(PlatformSite& site, int type, const PlatformArea& area, int level, float height,
                   std::int64_t price) {
    if (!site.life || !site.lot || !site.walls || !site.catalog || !site.records) return;
    tc::Lot& lot = *site.lot;
    // The type must be in the catalogue: its entry is used further down without another test.
    if (!tc::hasPlatformGrid(lot) || !entryOf(site, type)) return;
    if (site.dropFloorPreview) site.dropFloorPreview();
    tc::WallManager& walls = *site.walls;
    const bool stage = isStage(site, type);
    const int ground = lot.groundLevelIndex();
    const int g = ground + level;
    // With the ground at index 1, a deck on level 0 lies in grid 1 and its floor in grid 2, level
    // 1; a stage keeps both at its own level.
    const int floorLevel = stage ? level : level + 1;
    const int floorGrid = stage ? g : g + 1;
    SmashedPlatform record;

    for (const tc::PlatformQuarter& q : area.tileQuarters()) {
        const std::int32_t old = tc::platformTypeAt(lot, g, q.x, q.y, q.quarter);
        // Quarters that already have the type, or that could not be set, stay out of the record,
        // so undo touches only what changed here.
        if (old == type || !tc::setPlatformType(lot, g, q.x, q.y, q.quarter, type)) continue;
        record.gridChanges.push_back({g, q.x, q.y, q.quarter, old, type});
    }

    {
        // The edit writes into the record's terrain changes. Its block ends before the record is
        // moved away, so no reference to it remains.
        tc::TerrainEdit edit(lot, walls, *site.catalog, site.objectsAt, record.terrain, site.edge);
        const std::array<std::int32_t, 2> origin = originOf(lot);
        const std::int32_t ox = origin[0], oy = origin[1];
        for (const PlatformPoint& p : area.ringPoints())
            edit.setPlatformCornerHeight({static_cast<std::int32_t>(std::int64_t{p.x} + ox),
                                          static_cast<std::int32_t>(std::int64_t{p.y} + oy), floorLevel},
                                         height);
    }

    const auto typeOn = [&](const tc::QuarterMask& side) {
        const std::int32_t t = sideType(lot, g, side);
        return t;
    };
    // A side between two quarters that are both stage by now lies inside the joined stage and
    // goes.
    if (stage)
        for (const WallSegment& s : innerSegments(area, level)) {
            if (!walls.hasStageSide(s)) continue;
            const auto beside = tc::quartersBeside(s);
            if (!isStage(site, typeOn(beside[0])) || !isStage(site, typeOn(beside[1]))) continue;
            if (auto kept = walls.removeStageSide(s)) record.removedStageSides.push_back(std::move(*kept));
        }

    // Inner walls the new platform makes useless.
    {
        // Removed walls and sold objects are gathered apart from the record, so that the whole
        // step can be taken back if one wall turns out to be blocked.
        std::vector<Kept> removed;
        std::vector<std::pair<std::int32_t, std::int32_t>> sold;
        SmashedPlatform scratch;
        bool stopped = false;
        const std::vector<WallSegment> look = stage ? innerSegments(area, level) : wallsInside(site, area, level);
        for (const WallSegment& s : look) {
            // Read before the removal, since type and coverings are needed to put the wall back.
            const auto kept = walls.patternsAt(s);
            if (!walls.hasWall(s) || !kept) continue;
            const auto beside = tc::quartersBeside(s);
            std::int32_t a = typeOn(beside[0]), b = typeOn(beside[1]);
            // A stage counts as no platform here, because it is bordered by stage sides and not by
            // walls.
            if (isStage(site, a)) a = -1;
            if (isStage(site, b)) b = -1;
            const auto styleMismatch = [&](std::int32_t t) {
                const auto* e = entryOf(site, t);
                return !e || static_cast<std::int32_t>(e->wallStyle) != kept->type;
            };
            bool go = false;
            // Types 5 and 5 remove the wall between them, while -1 and -1 leave it. With a
            // platform on one side only, a wall of another style than that platform's goes.
            // Between two different platforms it goes only when a foundation is being built and
            // one side is a foundation.
            if (a == b) go = a >= 0;
            else if (a < 0 || b < 0) go = styleMismatch(a < 0 ? b : a);
            else
                go = kindOf(site, type) == tc::kFoundation &&
                     (kindOf(site, a) == tc::kFoundation || kindOf(site, b) == tc::kFoundation);
            // Walls of a style not meant for platforms stay, whatever lies beside them.
            if (!go || !platformWall(site, kept->type)) continue;
            std::vector<int> objects;
            // The call fills the list of objects and returns the reasons against selling them; a
            // single reason stops the whole step.
            if (!objectsOnWall(site.life, s, objects).empty()) {
                stopped = true;
                break;
            }
            if (!walls.remove(s)) continue;
            removed.push_back(*kept);
            sellWallObjects(site, objects, scratch, nullptr);
        }
        // All or nothing: what was removed comes back, in reverse order, and the build goes on
        // with its inner walls standing.
        if (stopped) {
            bringBackSold(site, scratch);
            for (auto it = removed.rbegin(); it != removed.rend(); ++it) addKept(walls, *it, false);
        } else {
            record.removedWalls = std::move(removed);
            record.soldObjects = std::move(scratch.soldObjects);
        }
    }

    // The outline's walls or stage sides.
    for (const WallSegment& s : area.edgeSegments(level)) {
        const auto beside = tc::quartersBeside(s);
        const std::int32_t first = typeOn(beside[0]), second = typeOn(beside[1]);
        // Two sides that count as the same platform need nothing between them.
        if (tc::sameSide(first, second)) continue;
        std::uint32_t style = entryOf(site, type)->wallStyle;
        bool stageSide = stage;
        // A foundation on either side takes precedence: its style is used, and a real wall stands
        // there even when a stage is being built.
        for (const std::int32_t t : {first, second})
            if (kindOf(site, t) == tc::kFoundation) {
                style = entryOf(site, t)->wallStyle;
                stageSide = false;
            }
        const std::string covering = wallCoveringOf(site, style);
        if (stageSide) {
            // Only pieces really added are recorded, so undo leaves alone a side or wall that
            // stood here before.
            if (!walls.hasStageSide(s) && walls.addStageSide(s, covering, covering))
                record.addedStageSides.push_back({s, static_cast<std::int32_t>(style), covering, covering});
        } else if (!walls.hasWall(s) && walls.add(style, covering, covering, s)) {
            record.addedWalls.push_back({s, static_cast<std::int32_t>(style), covering, covering});
        }
    }
    // Once for all the wall changes above, before the floors are laid.
    if (site.writeBackWalls) site.writeBackWalls();

    if (const std::string pattern = floorPatternOf(site, type); !pattern.empty()) {
        std::vector<FloorPiece> pieces;
        for (const tc::PlatformQuarter& q : area.tileQuarters()) {
            // Above the ground a quarter gets a floor only if it is carried, which is asked now
            // that the new platform and walls are in place.
            if (floorGrid != ground && site.carriedWithWorld && !site.carriedWithWorld(floorGrid, q.x, q.y, q.quarter))
                continue;
            if (tc::floorCoveringAt(lot, floorGrid, q.x, q.y, q.quarter) == pattern) continue;
            pieces.push_back({{floorGrid, q.x, q.y, q.quarter}, pattern, true});
        }
        record.newFloors = coveringsOf(pieces);
        // The call hands back the coverings that were replaced; undo lays exactly these again.
        record.previousFloors = tc::setFloorCoverings(lot, record.newFloors);
    }
    // Comes after the walls, as relayColumns looks only at segments that have one. Stages get no
    // columns here.
    if (!stage) relayColumns(site, area.edgeSegments(level), g, record);
    commit(site, std::move(record), price);
}

// Returns the code of a refusal, with the lot put back as it was. An empty result means that it
// was done, or that the site lacked something needed and nothing was touched. Amounts are gathered
// as a negative sum, money going back to the player.
std::optional<int> demolishPlatform(PlatformSite& site, const PlatformArea& area, int level, bool stage) {
    if (!site.life || !site.lot || !site.walls || !site.catalog || !site.records) return std::nullopt;
    tc::Lot& lot = *site.lot;
    if (!tc::hasPlatformGrid(lot)) return std::nullopt;
    if (site.dropFloorPreview) site.dropFloorPreview();
    tc::WallManager& walls = *site.walls;
    const int ground = lot.groundLevelIndex();
    const int z = ground + level;
    const int floorGrid = stage ? z : z + 1;
    const int floorLevel = stage ? level : level + 1;
    SmashedPlatform record;
    double sum = 0;
    const auto price = [&site](std::int32_t t) { return site.platformPrice ? double(site.platformPrice(t)) : 0.0; };

    std::vector<PlatformPoint> deckTiles;
    std::set<std::tuple<int, int, int>> stageQuarters;
    for (const tc::PlatformQuarter& q : area.tileQuarters()) {
        const std::int32_t old = tc::platformTypeAt(lot, z, q.x, q.y, q.quarter);
        if (old < 0 || !tc::setPlatformType(lot, z, q.x, q.y, q.quarter, -1)) continue;
        // A tile has up to four quarters but is listed once. Only decks are noted, for the column
        // search below.
        if (kindOf(site, old) == tc::kDeck &&
            std::find(deckTiles.begin(), deckTiles.end(), PlatformPoint{q.x, q.y}) == deckTiles.end())
            deckTiles.push_back({q.x, q.y});
        // Remembered now because the grid no longer says where the stage was once the type is
        // cleared.
        if (isStage(site, old)) stageQuarters.insert({q.x, q.y, q.quarter});
        record.gridChanges.push_back({z, q.x, q.y, q.quarter, old, -1});
        // Each quarter returns a fourth of 80 per cent of the price, rounded down before it is
        // divided: price 9 gives 7.2, then 7, then 1.75.
        sum -= std::floor(price(old) * 0.8) * 0.25;
    }
    // Columns are recorded as sold, but their value is not added to the sum.
    for (const PlatformPoint& p : deckTiles)
        if (const auto column = columnOn(site.life->simulation().world, p.x, p.y, level))
            if (const auto value = wallObjectRefund(site.life, *column))
                record.soldObjects.emplace_back(*column, *value);

    {
        std::vector<FloorPiece> pieces;
        // Which bit of word 106 lets an object stay while the floor changes depends on whether
        // that floor is on level 0.
        const unsigned floorBit = floorLevel == 0 ? 0x2 : 0x200;
        for (const tc::PlatformQuarter& q : area.tileQuarters()) {
            if (stage && stageQuarters.count({q.x, q.y, q.quarter}) == 0) continue;
            const auto objects =
                site.objectsAt ? site.objectsAt(q.x, q.y, floorLevel) : std::vector<tc::TerrainObject>{};
            // One object without the bit is enough to keep the covering of this quarter.
            if (std::any_of(objects.begin(), objects.end(),
                            [floorBit](const auto& o) { return (o.word106 & floorBit) == 0; }))
                continue;
            std::string covering;
            // A stage that stood on another platform gives back that platform's floor pattern; in
            // all other cases the empty covering takes the floor away.
            if (stage) {
                const std::int32_t below = tc::platformTypeAt(lot, z - 1, q.x, q.y, q.quarter);
                if (below >= 0 && !isStage(site, below)) covering = floorPatternOf(site, below);
            }
            if (tc::floorCoveringAt(lot, floorGrid, q.x, q.y, q.quarter) == covering) continue;
            pieces.push_back({{floorGrid, q.x, q.y, q.quarter}, covering, true});
        }
        // Reckoned while the lot still holds the old coverings, just before they are replaced.
        if (site.floorCoveringPrice) sum += floorPiecesCost(lot, pieces, true, site.floorCoveringPrice);
        record.newFloors = coveringsOf(pieces);
        record.previousFloors = tc::setFloorCoverings(lot, record.newFloors);
    }
    const auto typeOn = [&](const tc::QuarterMask& side) { return sideType(lot, z, side); };
    // 80 per cent of the catalogue price without its fraction: 9 gives 7. Without a price source
    // nothing is returned.
    const auto catalogPrice = [&site](std::int32_t id) {
        return site.catalogPrice ? std::trunc(site.catalogPrice(static_cast<std::uint32_t>(id)) * 0.8) : 0.0;
    };

    if (stage)
        for (const WallSegment& s : innerSegments(area, level)) {
            if (!walls.hasStageSide(s)) continue;
            const auto beside = tc::quartersBeside(s);
            // A side stays as long as a stage remains on either side of it.
            if (isStage(site, typeOn(beside[0])) || isStage(site, typeOn(beside[1]))) continue;
            if (auto kept = walls.removeStageSide(s)) {
                sum -= catalogPrice(kept->type);
                record.removedStageSides.push_back(std::move(*kept));
            }
        }

    std::optional<int> refusal;
    if (!stage)
        for (const WallSegment& s : wallsInside(site, area, level)) {
            const auto kept = walls.patternsAt(s);
            if (!walls.hasWall(s) || !kept) continue;
            const auto beside = tc::quartersBeside(s);
            std::int32_t a = typeOn(beside[0]), b = typeOn(beside[1]);
            // As when building, a stage does not hold a wall, so it counts as no platform.
            if (isStage(site, a)) a = -1;
            if (isStage(site, b)) b = -1;
            // Only walls that no longer part two different sides go, and only those of a platform
            // style.
            if (!tc::sameSide(a, b) || !platformWall(site, kept->type)) continue;
            std::vector<int> objects;
            // The first reason against selling what hangs on the wall ends the demolition and
            // becomes the answer.
            if (const auto codes = objectsOnWall(site.life, s, objects); !codes.empty()) {
                refusal = codes.front();
                break;
            }
            if (!walls.remove(s)) continue;
            record.removedWalls.push_back(*kept);
            sum -= catalogPrice(kept->type);
            sellWallObjects(site, objects, record, &sum);
        }
    // Takes back all that was done so far. The terrain is not touched before this point, which is
    // why its step comes last, and no record is kept or charged.
    if (refusal) {
        bringBackSold(site, record);
        for (auto it = record.removedWalls.rbegin(); it != record.removedWalls.rend(); ++it) addKept(walls, *it, false);
        for (auto it = record.removedStageSides.rbegin(); it != record.removedStageSides.rend(); ++it)
            addKept(walls, *it, true);
        tc::setFloorCoverings(lot, record.previousFloors);
        restoreGrid(lot, record, false);
        if (site.writeBackWalls) site.writeBackWalls();
        return refusal;
    }

    for (const WallSegment& s : area.edgeSegments(level)) {
        const auto beside = tc::quartersBeside(s);
        const std::int32_t first = typeOn(beside[0]), second = typeOn(beside[1]);
        // Where a platform still stands on one side only, the cut edge is now an outer edge and
        // needs its own border unless a wall is there.
        if (tc::sameSide(first, second) || walls.hasWall(s)) continue;
        // At least one side is a platform here, as two empty sides count as the same. The style
        // comes from the platform that remains.
        const std::int32_t remaining = first >= 0 ? first : second;
        const auto* entry = entryOf(site, remaining);
        if (!entry) continue;
        const std::string covering = wallCoveringOf(site, entry->wallStyle);
        const auto style = static_cast<std::int32_t>(entry->wallStyle);
        // A remaining stage is closed by a stage side, any other platform by a wall. Neither is
        // charged.
        if (entry->kind == tc::kStage) {
            if (!walls.hasStageSide(s) && walls.addStageSide(s, covering, covering))
                record.addedStageSides.push_back({s, style, covering, covering});
        } else if (walls.add(entry->wallStyle, covering, covering, s)) {
            record.addedWalls.push_back({s, style, covering, covering});
        }
    }
    if (site.writeBackWalls) site.writeBackWalls();

    {
        tc::TerrainEdit edit(lot, walls, *site.catalog, site.objectsAt, record.terrain, site.edge);
        const std::array<std::int32_t, 2> origin = originOf(lot);
        const std::int32_t ox = origin[0], oy = origin[1];
        // Lets the edit see which tiles above still have a floor after the removal. Corners arrive
        // in world coordinates, so the origin is taken off; only quarter 0 is asked, and without a
        // way to ask the answer is no floor.
        edit.tileHasFloor = [&site, &lot, ox, oy](const tc::TerrainCorner& c) {
            if (!site.carriedWithoutWorld) return false;
            const int index = lot.groundLevelIndex() + c.level;
            return site.carriedWithoutWorld(index, c.x - ox, c.y - oy, 0);
        };
        for (const PlatformPoint& p : area.ringPoints())
            edit.restoreFloorCorner({static_cast<std::int32_t>(std::int64_t{p.x} + ox),
                                     static_cast<std::int32_t>(std::int64_t{p.y} + oy), floorLevel});
    }
    // What is left of a platform may have new corners along the cut, so its columns are laid
    // again, after the new walls are up.
    if (!stage) relayColumns(site, area.edgeSegments(level), z, record);
    // The fraction is dropped towards zero: -7.75 returns 7.
    commit(site, std::move(record), static_cast<std::int64_t>(std::trunc(sum)));
    return std::nullopt;
}

// Plays a record forwards or backwards without checks and without charging; the index is the one
// commit handed out. An index out of range does nothing.
void replayPlatform(PlatformSite& site, unsigned index, bool redo) {
    if (!site.lot || !site.walls || !site.records || index >= site.records->size() || !tc::hasPlatformGrid(*site.lot))
        return;
    if (site.dropFloorPreview) site.dropFloorPreview();
    tc::Lot& lot = *site.lot;
    tc::WallManager& walls = *site.walls;
    SmashedPlatform& r = (*site.records)[index];
    LotLife* life = site.life;
    // Redo follows the order of the first edit closely, but sells the recorded objects before the
    // walls they may hang on go.
    if (redo) {
        restoreGrid(lot, r, true);
        tc::setFloorCoverings(lot, r.newFloors);
        if (life)
            for (const auto& [id, value] : r.soldObjects) life->sellObject(id, 0);
        for (const Kept& k : r.removedWalls) removeKept(walls, k, false);
        for (const Kept& k : r.addedWalls) addKept(walls, k, false);
        for (const Kept& k : r.removedStageSides) removeKept(walls, k, true);
        for (const Kept& k : r.addedStageSides) addKept(walls, k, true);
        r.terrain.applyTo(lot);
        // The recorded columns come back with their old ids, once the terrain below them is set.
        if (life)
            for (const std::int32_t id : r.columns) life->bringBackObject(id, 0);
    } else {
        // Undo takes the columns away first, since they came last, and then walks each list from
        // its end.
        if (life)
            for (auto it = r.columns.rbegin(); it != r.columns.rend(); ++it) life->sellObject(*it, 0);
        r.terrain.applyTo(lot);
        for (auto it = r.addedStageSides.rbegin(); it != r.addedStageSides.rend(); ++it) removeKept(walls, *it, true);
        for (auto it = r.removedStageSides.rbegin(); it != r.removedStageSides.rend(); ++it) addKept(walls, *it, true);
        for (auto it = r.addedWalls.rbegin(); it != r.addedWalls.rend(); ++it) removeKept(walls, *it, false);
        for (auto it = r.removedWalls.rbegin(); it != r.removedWalls.rend(); ++it) addKept(walls, *it, false);
        // Sold objects return only after the walls are back, as some of them hung there.
        bringBackSold(site, r);
        tc::setFloorCoverings(lot, r.previousFloors);
        restoreGrid(lot, r, false);
    }
    if (site.writeBackWalls) site.writeBackWalls();
    if (site.afterEdit) site.afterEdit();
}

// Takes a level index one above the platform's own. A deck can be smashed on the ground level and
// above, a foundation only on the ground level, a stage not at all.
PlatformSmash smashPlatformTile(PlatformSite& site, int a, int x, int y) {
    PlatformSmash result;
    if (!site.lot || !site.life || !tc::hasPlatformGrid(*site.lot)) return result;
    const int ground = site.lot->groundLevelIndex();
    const int g = a - 1;
    if (g < ground) return result;
    const auto kind = kindOf(site, tc::platformTileType(*site.lot, g, x, y));
    if (kind != tc::kDeck && !(kind == tc::kFoundation && g == ground)) return result;
    // Set before the attempt, so a refused demolition still counts as handled and its code reaches
    // the caller.
    result.handled = true;
    // The area is the single tile, and the grid index is turned back into a level: index 2 with
    // the ground at 1 is level 1.
    result.refusal = demolishPlatform(site, PlatformArea::rectangle(x, y, x + 1, y + 1), g - ground, false);
    return result;
}

} // namespace app

// The route world of a lot: its levels, built from the lot's records, and the Sims that stand
// about on it.

#include "sim/route/route_world.hpp"

#include "content/lot.hpp"
#include "diagnostics/log.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim {

namespace {

// Exclusive upper bound on level numbers, not a count of levels: 63 is the highest level built.
constexpr std::int32_t kLevelLimit = 64;

// Gives null for a missing key; a found pointer refers into the map itself, so it lasts no longer
// than the entry.
template <class Map>
const typename Map::mapped_type* findIn(const Map& map, std::uint32_t key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

// Without a wall graph or floor grid the world stays empty and level() answers null for each
// level. Otherwise one grid is added per level in ascending order, so grids[k] is level
// lowestLevel + k; the other methods index by that rule.
RouteWorld RouteWorld::build(const content::Lot& lot, const FenceBlocks& fenceBlocks,
                             const FencePostBounds& fencePostBounds) {
    RouteWorld world;
    const auto* floors = findIn(lot.levelGrids, 0);
    if (!lot.wallGraph || !floors) return world;
    const auto& graph = *lot.wallGraph;
    world.lowestLevel = std::clamp(graph.lowestLevel, -1, 0);
    // Both counts start at the lowest level and the smaller one wins. With lowest level -1, 5
    // floor levels and 4 wall levels this gives 3, so levels -1 to 2 are built. The clamp below
    // turns a count of zero into an empty loop.
    const std::int64_t lastPlusOne = std::min<std::int64_t>(std::int64_t{world.lowestLevel} + floors->levelCount,
                                                            std::int64_t{world.lowestLevel} + graph.levelCount);
    if (lastPlusOne > kLevelLimit) log::warnOnce("routing: levels from 64 up are not routed", __FILE__, __LINE__);
    const auto end = static_cast<std::int32_t>(std::clamp<std::int64_t>(lastPlusOne, world.lowestLevel, kLevelLimit));

    FloorSources sources;
    sources.floors = floors;
    // Heights and platforms are taken only with four-byte cells; a grid of another cell size is
    // treated as absent.
    if (const auto* h = findIn(lot.levelGrids, 1); h && h->bytesPerCell == 4) sources.heights = h;
    if (const auto* p = findIn(lot.levelGrids, 21); p && p->bytesPerCell == 4) sources.platforms = p;
    sources.waterLevels = findIn(lot.tileGrids, 15222);
    sources.floorNames = &lot.floorPatternMap;
    const auto* second = findIn(lot.wallGraphs, 28);
    // The floor grid's first index is the row y, its second the column x.
    const auto width = static_cast<std::int32_t>(std::min<std::uint32_t>(floors->sizeY, 256));
    const auto height = static_cast<std::int32_t>(std::min<std::uint32_t>(floors->sizeX, 256));

    for (std::int32_t level = world.lowestLevel; level < end; ++level) {
        // Walls and fence posts are what refines a level below its tiles; floors are tile-sized.
        // Walls, then floors, then posts, in one list so that the grid sizes its tables once.
        const auto postAreas = fencePostRouteAreas(lot.fencePosts, level, fencePostBounds);
        // Room for a wall's two areas and two ends (a straight wall's; every level's walls), a ground
        // area a tile and some edges, so that the list is laid out once: space reserved and never
        // used costs nothing.
        std::vector<RouteArea> areas;
        areas.reserve(4 * (graph.walls.size() + (second ? second->walls.size() : 0)) +
                      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 64 + postAreas.size());
        appendWallRouteAreas(areas, graph, lot.wallLayer, level, fenceBlocks, width, height, second);
        appendFloorRouteAreas(areas, sources, level, world.lowestLevel, width, height);
        areas.insert(areas.end(), postAreas.begin(), postAreas.end());
        world.grids.emplace_back(static_cast<float>(floors->sizeY), static_cast<float>(floors->sizeX),
                                 std::move(areas));
    }
    return world;
}

// Keeps the names because update() reads modelNames later, so this has to run before update() can
// use them.
void RouteWorld::addObjects(const World& world, CodeSource& code, const std::map<std::int32_t, std::string>& names,
                            const ModelOf& model) {
    if (&names != &modelNames) modelNames = names;
    for (const auto& [id, object] : world.objects) {
        if (id <= 0 || !object || object->removed) continue;
        auto found = objectRouteAreas(world, code, modelNames, model, *object, lowestLevel, grids.size());
        if (found.areas.empty()) continue;
        auto* grid = level(found.level);
        for (const auto& area : found.areas) grid->add(area);
    }
}

// Works in two passes: first each changed id's fresh areas are compared with what every grid
// holds, then the grids that differ are edited once each. An id no longer in the world yields no
// fresh areas, so its old ones go. Returns the edited levels in ascending order.
std::vector<std::int32_t> RouteWorld::update(const World& world, CodeSource& code, const ModelOf& model,
                                             const std::set<std::int16_t>& changed) {
    static constexpr std::int16_t kReplaceable[] = {route_kind::object, route_kind::doorOpening, route_kind::doorArea};
    std::vector<std::vector<std::uint32_t>> listed(grids.size());
    std::vector<std::vector<RouteArea>> queued(grids.size());
    for (const auto id : changed) {
        ObjectAreas found;
        if (const auto* object = world.object(id)) {
            found = objectRouteAreas(world, code, modelNames, model, *object, lowestLevel, grids.size());
            // Keeps just the kinds gathered into old below; an area of another kind would make the
            // comparison differ on each update, and removal would not reach it.
            std::erase_if(found.areas, [](const RouteArea& a) {
                return !a.isValid() || (a.kind != route_kind::object && a.kind != route_kind::doorOpening &&
                                        a.kind != route_kind::doorArea);
            });
        }
        // Going through 16 bits first avoids sign extension: id -1 becomes owner 65535, not
        // 4294967295.
        const auto owner = static_cast<std::uint32_t>(static_cast<std::uint16_t>(id));
        for (std::size_t k = 0; k < grids.size(); ++k) {
            std::vector<RouteArea> old;
            for (const auto kind : kReplaceable)
                for (auto& a : grids[k].areasOf(kind, owner)) old.push_back(std::move(a));
            // An object's areas lie on one level. If it moves from level 0 to 1, level 0 is listed
            // with nothing queued and level 1 with the new areas, so both are returned.
            const bool here = !found.areas.empty() && found.level == lowestLevel + static_cast<std::int32_t>(k);
            const auto& fresh = here ? found.areas : std::vector<RouteArea>{};
            // Order does not matter, but duplicates count. The size test comes first because this
            // form of is_permutation needs a second range at least as long as the first.
            if (old.size() == fresh.size() && std::is_permutation(old.begin(), old.end(), fresh.begin())) continue;
            listed[k].push_back(owner);
            queued[k].insert(queued[k].end(), fresh.begin(), fresh.end());
        }
    }
    std::vector<std::int32_t> levels;
    for (std::size_t k = 0; k < grids.size(); ++k) {
        if (listed[k].empty()) continue;
        // The set runs in signed order, which puts owner 65535 (id -1) before owner 1; sorting
        // makes the list ascending.
        std::sort(listed[k].begin(), listed[k].end());
        // Removal goes by kind and owner, so it must precede the adding or it would take the new
        // areas too.
        for (const auto kind : kReplaceable) grids[k].remove(kind, listed[k]);
        for (const auto& area : queued[k]) grids[k].add(area);
        levels.push_back(lowestLevel + static_cast<std::int32_t>(k));
    }
    return levels;
}

// Subtracts in 64 bits so that an extreme level number cannot overflow before the range check.
const RouteGrid* RouteWorld::level(std::int32_t level) const {
    const std::int64_t index = std::int64_t{level} - lowestLevel;
    if (index < 0 || index >= static_cast<std::int64_t>(grids.size())) return nullptr;
    return &grids[static_cast<std::size_t>(index)];
}

RouteGrid* RouteWorld::level(std::int32_t level) { return const_cast<RouteGrid*>(std::as_const(*this).level(level)); }

// The rings are nested rectangles, dearer towards the Sim. For x from 1 to 2 they span 0.625 to
// 2.375 at cost 5, 0.8125 to 2.1875 at 7.5 and 0.9375 to 2.0625 at 10. A goal occupant goes
// without the widest.
std::vector<RouteArea> occupantRings(std::int16_t id, const RouteOccupant& occupant) {
    std::vector<RouteArea> rings;
    for (const auto& [by, cost] : {std::pair{0.375f, 5.0f}, std::pair{0.1875f, 7.5f}, std::pair{0.0625f, 10.0f}}) {
        if (occupant.isGoal && by == 0.375f) continue;
        RouteArea ring;
        const auto& r = occupant.rect;
        ring.rect = {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by};
        ring.cost = cost;
        ring.blockClass = 1;
        ring.kind = route_kind::occupant;
        ring.owner = static_cast<std::uint32_t>(static_cast<std::uint16_t>(id));
        rings.push_back(ring);
    }
    return rings;
}

namespace {

bool sameOccupant(const RouteOccupant& a, const RouteOccupant& b) {
    return a.level == b.level && a.rect.x0 == b.rect.x0 && a.rect.y0 == b.rect.y0 && a.rect.x1 == b.rect.x1 &&
           a.rect.y1 == b.rect.y1 && a.isGoal == b.isGoal;
}

} // namespace

// An empty occupant takes the Sim off the grids. The result names the levels edited: one for a
// move within a level, two for a move between levels, old first, and none when nothing differs.
std::vector<std::int32_t> RouteWorld::setOccupant(std::int16_t id, const std::optional<RouteOccupant>& occupant) {
    std::vector<std::int32_t> changed;
    const auto it = occupants.find(id);
    if (it == occupants.end() && !occupant) return changed;
    if (it != occupants.end() && occupant && sameOccupant(it->second, *occupant)) return changed;
    const std::uint32_t owner = static_cast<std::uint16_t>(id);
    if (it != occupants.end()) {
        if (auto* grid = level(it->second.level)) {
            // One call takes out all rings of this owner; areas of other kinds under the same
            // owner number stay.
            grid->remove(route_kind::occupant, {owner});
            changed.push_back(it->second.level);
        }
        occupants.erase(it);
    }
    if (occupant) {
        // An occupant on a level without a grid is not recorded, though its former rings are
        // already gone by then.
        if (auto* grid = level(occupant->level)) {
            for (const auto& ring : occupantRings(id, *occupant)) grid->add(ring);
            occupants[id] = *occupant;
            if (std::find(changed.begin(), changed.end(), occupant->level) == changed.end())
                changed.push_back(occupant->level);
        }
    }
    return changed;
}

std::vector<std::int16_t> RouteWorld::occupantIds() const {
    std::vector<std::int16_t> ids;
    for (const auto& [id, occupant] : occupants) ids.push_back(id);
    return ids;
}

} // namespace ts2::sim

// Routes of Sims to the slots of objects and the spots where a slot may take an object: goal spots
// from the slot goal makers, tested against the lot's route grid, then a planned route.

#include "sim/route/lot_route_hooks.hpp"

#include "sim/route/spot_tests.hpp"
#include "sim/vm/vm.hpp"
#include "sim/walk/slot_goals.hpp"
#include "sim/walk/slot_passages.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/walk/snap.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace ts2::sim {
namespace {

// Measured in tiles, between the centre of a Sim and a goal spot.
constexpr float kPersonRadius = 0.283f;

// Positions are 16.16 fixed point: 98304 becomes 1.5.
float toFloat(std::int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }
// Unsigned, so that bit tests and shifts on a negative word do not meet sign bits.
std::uint16_t word(const SimObject& object, int index) {
    return static_cast<std::uint16_t>(object.objectData[static_cast<std::size_t>(index)]);
}
bool isPerson(const SimObject& object) { return object.type.word(9) == 2; }
bool placed(const SimObject& object) { return object.x != kNoPlace && object.y != kNoPlace; }

enum class GoalKind { bone, position, direction };

GoalKind goalKindOf(const slot::Entry& slot) {
    // The order matters: a slot that meets both tests is treated as a bone slot.
    if (slotUsesBone(slot)) return GoalKind::bone;
    if (slotIsPositionOnly(slot)) return GoalKind::position;
    return GoalKind::direction;
}

// The goals of a slot, with the code that tells why there are none.
std::vector<RouteGoal> goalsOf(const SimObject& object, const slot::Entry& slot,
                               const std::vector<std::optional<ModelBone>>& bones, const SimObject& mover,
                               const SpotTests& tests, std::int32_t* seed, GoalFlags* flags) {
    switch (goalKindOf(slot)) {
    case GoalKind::bone: return slotGoals(object, slot, bones, mover, tests, seed, flags);
    // This kind takes neither the mover nor the seed, so its goal does not vary from draw to draw.
    case GoalKind::position: return slotTargetGoal(object, slot, tests, flags);
    case GoalKind::direction: return slotDirectionGoals(object, slot, mover, tests, seed, flags);
    }
    return {};
}

// The square root is left out because the results are only compared with one another.
float squaredDistance(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return dx * dx + dy * dy;
}

// An end's sixth field: the slot target's facing with its has-facing byte above it.
std::int32_t facingField(const PassageEnd& end) {
    // Narrowing to 16 bits first keeps a negative facing from spilling into the byte above: facing
    // -1 with the flag 1 gives 0x1FFFF.
    return static_cast<std::int32_t>(static_cast<std::uint16_t>(end.facing) |
                                     (static_cast<std::uint32_t>(end.hasFacing) << 16));
}

// The ends of a passage, the one nearer to (x, y) first (the first end when both are as near).
std::pair<const PassageEnd*, const PassageEnd*> nearerFirst(const SlotPassage& passage, float x, float y) {
    const float a = squaredDistance(passage.first.x, passage.first.y, x, y);
    const float b = squaredDistance(passage.second.x, passage.second.y, x, y);
    return b < a ? std::pair{&passage.second, &passage.first} : std::pair{&passage.first, &passage.second};
}

} // namespace

// Draws a new seed from a running counter, so the same counter value gives the same seed again.
std::int32_t LotRouteHooks::nextSlotSeed() {
    auto& count = (*routeDraws)[1];
    // The unsigned addition wraps at the top, where a signed one would be undefined.
    count = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
    const auto seed = static_cast<std::uint32_t>(count) * 0x9E3779B1u;
    // The multiplier is odd, so the product is zero only when the count is; replacing that case
    // with 1 means a seed is never 0.
    return count == 0 ? 1 : static_cast<std::int32_t>(seed);
}

// Keeps one set of regions per level, built on first use and rebuilt only after
// refreshSimObstacles has marked it stale.
LeafAdjacency& LotRouteHooks::leafRegions(std::int32_t routeLevel, const RouteGrid& grid) {
    auto found = staleRegions.find(routeLevel);
    if (found == staleRegions.end()) return staleRegions.emplace(routeLevel, makeLeafAdjacency(grid)).first->second;
    if (found->second.stale) {
        found->second.rebuild(grid);
        found->second.stale = false;
    }
    return found->second;
}

// Lists the spots where a slot may take an object, best score first; empty when the level has no
// grid or no goal was found.
std::vector<std::pair<float, float>> LotRouteHooks::placementSpots(const SimObject& placedObject,
                                                                   const SimObject& object, const slot::Entry& slot,
                                                                   std::span<const std::optional<ModelBone>> bones) {
    auto* routes = routeWorld();
    // Object levels are one higher than the levels of the route grids.
    const auto* grid = routes ? routes->level(object.level - 1) : nullptr;
    if (!grid) return {};
    std::int16_t standing = placedObject.id;
    // A part of a larger object is tested under the id of its lead.
    if (const auto* lead = world_.object(placedObject.objectData[od::lead])) standing = lead->id;

    SpotTests tests;
    tests.wallSides = &world_.wallSides;
    tests.leafCost = [grid](int, float x, float y) { return leafCostAt(*grid, x, y); };
    // The id and fit offered by the goal maker are ignored: the spot is tested as a point, for the
    // object being placed.
    tests.spotFree = [grid, standing](int, float x, float y, std::int16_t, GoalFit) {
        return spotFreeAt(*grid, x, y, static_cast<std::uint16_t>(standing), nullptr, GoalFit::point);
    };
    // Placing needs fewer tests than walking; the door, floor, nearby Sim and seat tests that
    // routeToSlot supplies are not set here.
    tests.skipWallTests = true;

    std::int32_t seed = nextSlotSeed();
    const std::vector<std::optional<ModelBone>> boneList(bones.begin(), bones.end());
    // No flags are passed because an empty list is the whole answer here, with no failure code to
    // derive.
    auto goals = goalsOf(object, slot, boneList, placedObject, tests, &seed, nullptr);
    // Goals with equal scores keep the order in which the goal maker produced them.
    std::stable_sort(goals.begin(), goals.end(),
                     [](const RouteGoal& a, const RouteGoal& b) { return a.score > b.score; });
    std::vector<std::pair<float, float>> spots;
    spots.reserve(goals.size());
    for (const auto& goal : goals) spots.emplace_back(goal.x, goal.y);
    return spots;
}

// Brings the Sim obstacles in the route grids up to date before a route of the given Sim. Each Sim
// is set again, and just the levels reported as changed lose their regions.
void LotRouteHooks::refreshSimObstacles(const SimObject& sim, std::int16_t targetId) {
    if (!routeWorldStore) return;
    auto markStale = [this](const std::vector<std::int32_t>& levels) {
        // A level without an entry needs no mark, since leafRegions builds it from the current
        // grid when first asked.
        for (const auto level : levels)
            if (auto entry = staleRegions.find(level); entry != staleRegions.end()) entry->second.stale = true;
    };
    std::set<std::int16_t> present;
    for (const auto& [id, holder] : world_.objects) {
        if (!holder || holder->removed || !isPerson(*holder)) continue;
        const auto& other = *holder;
        present.insert(other.id);
        // A Sim on its way somewhere is no obstacle for others.
        const bool walking = static_cast<bool>(other.walk);
        std::optional<RouteOccupant> occupant;
        // The routed Sim, Sims inside a container and those without a place get an empty occupant,
        // which clears what they left before.
        if (other.id != sim.id && placed(other) && other.objectData[od::container] == 0 && !walking) {
            const float x = toFloat(other.x), y = toFloat(other.y);
            // A Sim blocks a square of 0.2 tiles around its centre: at (5, 3) it covers 4.9 to 5.1
            // and 2.9 to 3.1. The last field marks the Sim that is the target of the route.
            occupant = RouteOccupant{other.level - 1, RouteRect{x - 0.1f, y - 0.1f, x + 0.1f, y + 0.1f},
                                     static_cast<std::uint8_t>(other.id == targetId ? 1 : 0)};
        }
        markStale(routeWorldStore->setOccupant(other.id, occupant));
    }
    // Removes the obstacles of Sims that have left the world since the last refresh.
    for (const auto id : routeWorldStore->occupantIds()) {
        if (!present.contains(id)) markStale(routeWorldStore->setOccupant(id, std::nullopt));
    }
}

// Tells whether a passage refuses the Sim and what crossing costs. The first object with an action
// tree in function entry 15 decides; later ids are then not asked.
std::pair<bool, float> LotRouteHooks::portalCheck(SimObject& sim, std::span<const std::int16_t> ids) {
    for (const auto id : ids) {
        auto* object = world_.object(id);
        const auto* definition = object ? code_.definition(object->type.guid()) : nullptr;
        const auto* table = definition ? code_.objectFunctions(*definition) : nullptr;
        // The size test must come before entry 15 is read.
        if (!table || table->size() < 16 || (*table)[15].actionTree == 0) continue;
        // The crossing cost is in hundredths on top of 1, so a value of 250 gives 3.5.
        const float cost = 1.0f + static_cast<float>(object->objectData[od::crossingCost]) * 0.01f;
        bool refused = false;
        // The check tree runs with the Sim as its caller, and any result but true refuses. With no
        // such tree, or no machine to run it, the passage is open.
        if ((*table)[15].firstTree != 0 && vm_) {
            const auto result =
                vm_->runTreeWithTemps(sim, definition->group, (*table)[15].firstTree, object->id, {}, true);
            refused = result.kind != RunKind::returnedTrue;
        }
        return {refused, cost};
    }
    return {false, 1.0f};
}

// Finds goal spots for the slot, plans a route to them and turns the plan into points, passage
// steps and a final facing. Failure is 6 when the object's level has no grid, 2 when no route
// exists, or a code made from the goal flags when there is no goal.
SlotRoute LotRouteHooks::routeToSlot(const SimObject& sim, const SimObject& object, const slot::Entry& slot,
                                     const std::vector<std::optional<ModelBone>>& bones) {
    SlotRoute route;
    // Comes before planning, because the stale marks it sets decide which regions leafRegions
    // rebuilds below.
    refreshSimObstacles(sim, object.id);
    auto* routes = routeWorld();
    const std::int32_t objectLevel = object.level - 1;
    const auto* grid = routes ? routes->level(objectLevel) : nullptr;
    if (!grid) {
        route.failure = 6;
        return route;
    }
    const auto answers = intersectionsFor(sim);
    // A named copy is needed because the tests and the planner take its address; it has to live
    // until planning is done.
    const IntersectionAnswer answer = answers;

    SpotTests tests;
    tests.wallSides = &world_.wallSides;
    tests.doorTile = [this](int level, int tileX, int tileY) {
        for (const auto& [id, holder] : world_.objects) {
            if (!holder || holder->removed || !holder->tile) continue;
            // The tests speak in grid levels, so 1 is added to compare with a tile's level.
            if (holder->tile->level != level + 1 || holder->tile->x != tileX || holder->tile->y != tileY) continue;
            const auto* definition = code_.definition(holder->type.guid());
            if (definition && definition->type.word(9) == 8) return true;
        }
        return false;
    };
    tests.leafCost = [grid](int, float x, float y) { return leafCostAt(*grid, x, y); };
    tests.spotFree = [grid, &answer](int, float x, float y, std::int16_t id, GoalFit fit) {
        return spotFreeAt(*grid, x, y, static_cast<std::uint16_t>(id), &answer, fit);
    };
    tests.floorAt = [grid](int, float x, float y) { return floorAtPoint(*grid, x, y); };
    tests.simNear = [this, &sim, &answers](int level, float x, float y, std::int16_t id) {
        for (const auto& [key, holder] : world_.objects) {
            if (!holder || holder->removed || !isPerson(*holder)) continue;
            const auto& s = *holder;
            if (s.id == sim.id || s.id == id || s.level != level + 1 || !placed(s)) continue;
            const float dx = toFloat(s.x) - x, dy = toFloat(s.y) - y;
            // The cheap distance test comes before the questions about intersection, so few Sims
            // reach those.
            if (std::sqrt(dx * dx + dy * dy) >= kPersonRadius) continue;
            if ((word(s, 8) & 0x14) != 0 || (word(sim, 8) & 0x14) != 0) continue;
            if (((word(s, 42) ^ word(sim, 42)) & 0x1000) != 0) continue;
            // Both directions are asked; if either Sim accepts the other, the spot stays usable.
            if (answers(static_cast<std::uint16_t>(s.id))) continue;
            if (intersectionsFor(s)(static_cast<std::uint16_t>(sim.id))) continue;
            return true;
        }
        return false;
    };
    tests.seatsAt = [this](int level, int tileX, int tileY) {
        std::vector<Seat> seats;
        for (const auto& [key, holder] : world_.objects) {
            if (!holder || holder->removed || !placed(*holder)) continue;
            // Objects without a seat function are listed too, with flagA false and no slots.
            const auto& o = *holder;
            // Floor, unlike a plain cast, also gives the right tile for negative positions.
            if (o.level != level + 1 || static_cast<int>(std::floor(toFloat(o.x))) != tileX ||
                static_cast<int>(std::floor(toFloat(o.y))) != tileY || (word(o, 8) & 0x14) != 0)
                continue;
            Seat seat;
            seat.object = &o;
            const auto* definition = code_.definition(o.type.guid());
            const auto* table = definition ? code_.objectFunctions(*definition) : nullptr;
            seat.flagA = table && table->size() > 26 && (*table)[26].actionTree != 0;
            seat.flagB = table && table->size() > 27 && (*table)[27].actionTree != 0;
            if (seat.flagA && definition) {
                for (const auto& entry : definition->kindThreeSlots)
                    seat.slots.emplace_back(entry, slotBoneTargets(world_, code_, o, entry, definition->group));
            }
            seats.push_back(std::move(seat));
        }
        return seats;
    };

    // One seed serves both the goal makers and the planner, each of which gets its address.
    std::int32_t seed = nextSlotSeed();
    // The goals and the facing at the end both use this copy, so they agree on where the object
    // is.
    const SimObject atSlot = objectAtSlot(world_, code_, object);
    GoalFlags flags{};
    const auto goals = goalsOf(atSlot, slot, bones, sim, tests, &seed, &flags);
    if (goals.empty()) {
        route.failure = goalFailureCode(flags);
        return route;
    }
    float cx = 0, cy = 0;
    // The planner gets the centre of the goals: (1, 2) and (3, 4) give (2, 3). The list is not
    // empty here, so the division is sound.
    for (const auto& goal : goals) {
        cx += goal.x;
        cy += goal.y;
    }
    cx /= static_cast<float>(goals.size());
    cy /= static_cast<float>(goals.size());

    // The level links: the lot's object passages (stairs, doors) joining two spots. With any of
    // them, or with the Sim on another level, the route may run over every level.
    const auto passages = allSlotPassages(world_, code_);
    const bool allLevels = sim.level != object.level || !passages.empty();
    std::vector<DoorRule> doors;
    std::set<std::uint32_t> listed;
    // The check trees need a Sim that may be changed, which the const parameter does not offer. If
    // it is not found, no passage is refused.
    auto* mover = world_.object(sim.id);
    const auto listPassages = [&](const RouteGrid& levelGrid) {
        for (const auto& area : levelGrid.areas()) {
            // An object may own several areas, also on several levels, and gets one rule. Owners
            // above 0x7FFF do not fit an object id.
            if (!area.passage || !listed.insert(area.owner).second || area.owner > 0x7FFF) continue;
            const auto* owner = world_.object(static_cast<std::int16_t>(area.owner));
            if (!owner) continue;
            DoorRule rule;
            rule.door = area.owner;
            rule.crossCost = 1.0f + static_cast<float>(owner->objectData[od::crossingCost]) * 0.01f;
            // Bits 0 and 1 of word 22 give the two sides: a value of 2 yields 0 and 1.
            rule.areaSide[0] = static_cast<std::uint8_t>(word(*owner, 22) & 1);
            rule.areaSide[1] = static_cast<std::uint8_t>((word(*owner, 22) >> 1) & 1);
            const std::int16_t ids[1]{owner->id};
            const bool refused = mover && portalCheck(*mover, ids).first;
            // The check does not ask from which side the Sim comes, so a refusal closes both.
            rule.blockedFrom[0] = rule.blockedFrom[1] = refused ? 1 : 0;
            doors.push_back(rule);
        }
    };

    const std::int32_t first = routes->lowestLevel;
    // Planner levels are indexes from the lowest grid: with lowest level -1, a Sim on level 1 gets
    // (1 - 1) - (-1) = 1.
    const RouteStart start{toFloat(sim.x), toFloat(sim.y), (sim.level - 1) - first};
    std::optional<RoutePlan> plan;
    if (allLevels) {
        std::vector<RouteLevel> levels;
        for (std::size_t l = 0; l < routes->grids.size(); ++l) {
            const auto& levelGrid = routes->grids[l];
            listPassages(levelGrid);
            // Levels are added in index order, because the start, goals and links refer to them by
            // position.
            levels.push_back({&levelGrid, &leafRegions(first + static_cast<std::int32_t>(l), levelGrid)});
        }
        // The copy keeps the order of the goals, so the goal index in the plan also fits the
        // original list.
        auto leveled = goals;
        for (auto& goal : leveled) goal.level = objectLevel - first;
        // Exactly one link per passage in the same order: the link number of a route point is
        // later used as an index into passages.
        std::vector<LevelLink> links;
        for (const auto& passage : passages) {
            // A one-way passage runs from its end A: the end it may be entered from.
            const bool forward = passage.fromFirst || !passage.fromSecond;
            const auto& a = forward ? passage.first : passage.second;
            const auto& b = forward ? passage.second : passage.first;
            LevelLink link;
            link.ax = a.x;
            link.ay = a.y;
            link.bx = b.x;
            link.by = b.y;
            link.levelA = (a.level - 1) - first;
            link.levelB = (b.level - 1) - first;
            // A passage with neither flag set counts as one-way from its first end.
            link.twoWay = passage.fromFirst && passage.fromSecond ? 1 : 0;
            const std::int16_t ids[2]{a.object, b.object};
            const auto [refused, cost] = mover ? portalCheck(*mover, ids) : std::pair{false, 1.0f};
            // A refused link stays in the list as closed instead of being left out, which would
            // shift the later indexes.
            link.closed = refused ? 1 : 0;
            link.cost = cost;
            links.push_back(link);
        }
        plan =
            planRoute(levels, links, std::span(&start, 1), leveled, cx, cy, doors, &(*routeDraws)[0], &seed, &answer);
    } else {
        // On a single level the doors of that grid are enough, and no links are needed.
        listPassages(*grid);
        auto& regions = leafRegions(objectLevel, *grid);
        plan = planRouteOnLevel(*grid, regions, std::span(&start, 1), goals, cx, cy, doors, &(*routeDraws)[0], &seed,
                                &answer);
    }
    if (!plan) {
        route.failure = 2;
        return route;
    }
    for (const auto& point : plan->points) route.points.emplace_back(point.x, point.y);
    for (std::size_t i = 0; i < plan->points.size(); ++i) {
        const auto& point = plan->points[i];
        if (point.kind == RoutePointKind::LinkEntry && point.link >= 0 &&
            static_cast<std::size_t>(point.link) < passages.size()) {
            // The entry point lies at the end the Sim enters, so the nearer end becomes the start
            // of the step whichever way a two-way link is used.
            const auto [a, b] = nearerFirst(passages[static_cast<std::size_t>(point.link)], point.x, point.y);
            RoutePassage step;
            // Indexes route.points, which has one entry per plan point.
            step.point = static_cast<std::int64_t>(i);
            step.objectA = a->object;
            step.objectB = b->object;
            step.slotA = a->slot;
            step.slotB = b->slot;
            step.fromLevel = a->level;
            step.toLevel = b->level;
            step.facingWord = facingField(*a);
            route.linkSteps.push_back(step);
        }
        // The first point has no predecessor to tell from which side the door is approached.
        if (i == 0 || point.kind != RoutePointKind::Door || point.object > 0x7FFF) continue;
        const auto* door = world_.object(static_cast<std::int16_t>(point.object));
        if (!door) continue;
        const auto shapes = slotPassagesOf(world_, code_, *door);
        const SlotPassage* nearest = nullptr;
        float best = 0;
        for (const auto& shape : shapes) {
            // A door can have several passages; the one whose midpoint lies nearest to the route
            // point is taken.
            const float d = squaredDistance((shape.first.x + shape.second.x) / 2, (shape.first.y + shape.second.y) / 2,
                                            point.x, point.y);
            // The first shape is accepted without a comparison, so the initial 0 in best does no
            // harm.
            if (!nearest || d < best) {
                nearest = &shape;
                best = d;
            }
        }
        if (!nearest) continue;
        const auto& previous = plan->points[i - 1];
        // The previous point gives the side of approach, which the door point itself may not show.
        const auto [a, b] = nearerFirst(*nearest, previous.x, previous.y);
        RoutePassage step;
        step.point = static_cast<std::int64_t>(i);
        step.objectA = a->object;
        step.objectB = b->object;
        step.slotA = a->slot;
        step.slotB = b->slot;
        step.fromLevel = a->level;
        step.toLevel = b->level;
        // Door steps carry the positions of both ends; link steps carry a facing instead.
        step.x1 = a->x;
        step.y1 = a->y;
        step.x2 = b->x;
        step.y2 = b->y;
        route.passageSteps.push_back(step);
    }
    // Without a usable goal index the points and steps are still returned, but the goal and facing
    // fields keep their defaults.
    if (plan->goal < 0 || static_cast<std::size_t>(plan->goal) >= goals.size()) return route;
    const auto& goal = goals[static_cast<std::size_t>(plan->goal)];
    route.goalSlot = goal.slot;
    route.goalTag = goal.tag;
    if (goal.hasFacing) {
        route.facing = static_cast<std::int16_t>(goal.facing);
        return route;
    }
    // Back to fixed point, rounded to the nearest step: 1.5 becomes 98304.
    const auto gx = static_cast<std::int32_t>(std::lround(goal.x * 65536.0f));
    const auto gy = static_cast<std::int32_t>(std::lround(goal.y * 65536.0f));
    if (goalKindOf(slot) == GoalKind::direction) {
        // The facing depends on the spot reached, so it is worked out only now.
        if (auto facing = slotFacing(atSlot, slot, gx, gy)) route.facing = static_cast<std::int16_t>(*facing);
        return route;
    }
    for (const auto& bone : bones) {
        if (!bone) continue;
        const auto target = slotTarget(atSlot, slot, bone);
        if (!target) continue;
        // Looks for the bone whose target is the chosen goal. The small tolerance absorbs float
        // rounding, and the first match ends the search even when it has no direction.
        if (std::abs(toFloat(target->x) - goal.x) <= 0.001f && std::abs(toFloat(target->y) - goal.y) <= 0.001f) {
            if (target->hasDirection) route.facing = target->direction;
            break;
        }
    }
    return route;
}

} // namespace ts2::sim

/*
 * Answers the world's questions about standing, stepping and placing from the lot's route data.
 * setRouteSources installs the callbacks on the world, and routeWorld builds the route data on
 * first use and brings it up to date on later calls. checkPlacement splits a multi-tile object
 * into parts and puts each through oneTileRefusal, which runs the tile, wall, room and object
 * tests in a fixed order. Walking Sims go through personBlocker instead. Whether two objects may
 * overlap can depend on a behaviour tree run through the Vm. Levels are 1-based here, while the
 * grids, wall edges and rooms are asked with level - 1.
 */
#include "sim/route/lot_route_hooks.hpp"

#include "sim/vm/vm.hpp"
#include "sim/walk/snap.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ts2::sim {
namespace {

// Compared with the distance between two Sims' centres, in tiles.
constexpr float kPersonRadius = 0.283f;

float toFloat(std::int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }
bool placed(const SimObject& object) { return object.x != kNoPlace && object.y != kNoPlace; }
std::uint16_t word(const SimObject& object, int index) {
    return static_cast<std::uint16_t>(object.objectData[static_cast<std::size_t>(index)]);
}
bool isPerson(const SimObject& object) { return object.type.word(9) == 2; }
int floorInt(float value) { return static_cast<int>(std::floor(value)); }
// Mirrors a facing for the wall-edge calls, which take the row before the column. The second
// remainder keeps it in 0..7: facing 0 becomes 2, and 4 becomes 2 - 4 = -2, then 6. Applying it
// twice gives the facing back.
std::int16_t turned(std::int16_t facing) { return static_cast<std::int16_t>(((2 - facing) % 8 + 8) % 8); }
RouteRect normalised(const RouteRect& rect) {
    return {std::min(rect.x0, rect.x1), std::min(rect.y0, rect.y1), std::max(rect.x0, rect.x1),
            std::max(rect.y0, rect.y1)};
}
// The comparison is strict, so rectangles that merely touch do not overlap. Corners may come in
// either order.
bool overlapWithArea(const RouteRect& a, const RouteRect& b) {
    const auto p = normalised(a);
    const auto q = normalised(b);
    return std::min(p.x1, q.x1) - std::max(p.x0, q.x0) > 0 && std::min(p.y1, q.y1) - std::max(p.y0, q.y0) > 0;
}
bool hasArea(const RouteRect& rect) { return std::abs(rect.x1 - rect.x0) > 0 && std::abs(rect.y1 - rect.y0) > 0; }
float bitFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }
// Model bone names are kept in lower case; saved and asked names match them ignoring case.
std::string lowered(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

LotRouteHooks::LotRouteHooks(World& world, CodeSource& code, Vm* vm) : world_(world), code_(code), vm_(vm) {}

std::string LotRouteHooks::modelName(const SimObject& object) const {
    return modelOf ? modelOf(object) : std::string{};
}

// Parts of a multi-tile object take their footprint from the lead object; one whose lead cannot be
// found uses its own.
const SimObject& LotRouteHooks::footprintSource(const SimObject& object) const {
    if (object.type.isMultiTile()) {
        if (const auto* lead = world_.object(object.objectData[od::lead])) return *lead;
    }
    return object;
}

void LotRouteHooks::setRouteSources(RouteSources sources) {
    // A later call replaces these three members and keeps the existing RouteSources object.
    if (routeSources) {
        routeSources->fenceBlocks = std::move(sources.fenceBlocks);
        routeSources->fencePostBounds = std::move(sources.fencePostBounds);
        routeSources->model = std::move(sources.model);
    } else {
        routeSources = std::move(sources);
    }
    // These callbacks hold this, so the hooks must stay at the same address for as long as the
    // world may call them.
    world_.boneOf = [this](std::int16_t id, const std::string& bone) { return boneOf(id, bone); };
    world_.slotRoute = [this](const SimObject& sim, const SimObject& object, const slot::Entry& slot,
                              const std::vector<std::optional<ModelBone>>& bones) {
        return routeToSlot(sim, object, slot, bones);
    };
    world_.slotSpots = [this](const SimObject& placedObject, const SimObject& object, const slot::Entry& slot,
                              std::span<const std::optional<ModelBone>> bones) {
        return placementSpots(placedObject, object, slot, bones);
    };
    world_.mayStand = [this](const SimObject& object, float x, float y, int level, std::int16_t facing) {
        return mayStand(object, x, y, level, facing);
    };
    world_.spotBlocked = [this](const SimObject& object, float x, float y, int level, std::int16_t facing) {
        return spotBlocked(object, x, y, level, facing);
    };
    world_.stepBlocker = [this](const SimObject& sim, float x, float y, int level) {
        return stepBlocker(sim, x, y, level);
    };
}

std::optional<ModelBone> LotRouteHooks::boneOf(std::int16_t id, const std::string& bone) {
    const auto* object = world_.object(id);
    if (!object || !routeSources || !routeSources->model) return std::nullopt;
    const auto name = modelName(*object);
    if (name.empty()) return std::nullopt;
    const auto* model = routeSources->model(name);
    if (!model) return std::nullopt;
    std::vector<BonePose> poses;
    const auto guid = loadGuids->find(id);
    const auto saved = savedBones->find(id);
    // A saved pose applies only while the object under this id still has the type it was loaded
    // with; an id now used by another type gets the model's bones without saved poses.
    if (guid != loadGuids->end() && guid->second == object->type.guid() && saved != savedBones->end()) {
        for (const auto& joint : saved->second) {
            // Placement words: translation x, y, z then the rotation quaternion x, y, z, w.
            BonePose pose;
            pose.name = lowered(joint.name);
            bool finite = true;
            for (std::size_t k = 0; k < 3; ++k) pose.translation[k] = bitFloat(joint.placement[k]);
            for (std::size_t k = 0; k < 4; ++k) pose.rotation[k] = bitFloat(joint.placement[3 + k]);
            for (float v : pose.translation) finite = finite && std::isfinite(v);
            for (float v : pose.rotation) finite = finite && std::isfinite(v);
            // A joint with an infinite or NaN number is left out, so it cannot spoil the bone's
            // computed place.
            if (finite) poses.push_back(std::move(pose));
        }
    }
    return boneOfModel(*model, lowered(bone), poses);
}

// True means no objection was found, which includes objects without a definition and those whose
// word 10 is not zero; the latter are judged as a whole in checkPlacement.
bool LotRouteHooks::mayStand(const SimObject& object, float x, float y, int level, std::int16_t facing) {
    const auto* definition = code_.definition(object.type.guid());
    if (!definition || definition->type.word(10) != 0) return true;
    return !oneTileRefusal(object, *definition, x, y, level, facing, false).has_value();
}

// Returns the id of the object in the way, or 0 when the step is free. Both personBlocker calls
// share one set of answers, so asking about the start point does not rerun trees already run for
// the target.
std::int16_t LotRouteHooks::stepBlocker(const SimObject& sim, float x, float y, int level) {
    const auto answers = intersectionsFor(sim);
    const auto first = personBlocker(sim, x, y, level, answers);
    if (!first) return 0;
    // A Sim that already overlaps someone may walk on.
    if (personBlocker(sim, toFloat(sim.x), toFloat(sim.y), level, answers)) return 0;
    return *first;
}

// Returns a function that tells whether the asking object may overlap another: a cost factor when
// it may, nothing when it may not. Refusals are cached too, and copies of the function share the
// cache through the shared pointer. Answers are never refreshed, so get a new function for each
// question rather than storing one.
LotRouteHooks::Intersections LotRouteHooks::intersectionsFor(const SimObject& object) {
    auto cache = std::make_shared<std::map<std::uint32_t, std::optional<float>>>();
    const std::int16_t asking = object.id;
    return [this, asking, cache](std::uint32_t otherId) -> std::optional<float> {
        if (const auto found = cache->find(otherId); found != cache->end()) return found->second;
        std::optional<float> answer;
        // Ids above 0x7FFF do not fit a positive 16-bit object id. A negative id cast to unsigned
        // lands there and gets no answer.
        auto* other = otherId <= 0x7FFF ? world_.object(static_cast<std::int16_t>(otherId)) : nullptr;
        const auto* definition = other ? code_.definition(other->type.guid()) : nullptr;
        const auto* table = definition ? code_.objectFunctions(*definition) : nullptr;
        // Entry 5 of the other object's function table decides; the tree runs on the other object
        // with the asking id as its parameter. Without a Vm, a table or a tree, overlap is not
        // allowed.
        if (vm_ && table && table->size() >= 6 && (*table)[5].actionTree != 0) {
            const std::int16_t params[1]{asking};
            const auto result =
                vm_->runTreeWithTemps(*other, definition->group, (*table)[5].actionTree, asking, params, false);
            if (result.kind == RunKind::returnedTrue)
                answer = 1.0f + static_cast<float>(other->objectData[od::walkOverCost]) * 0.01f;
        }
        cache->emplace(otherId, answer);
        return answer;
    };
}

// Returns null without sources, without a lot to build from, or when the result has no grids. The
// pointer leads into routeWorldStore.
RouteWorld* LotRouteHooks::routeWorld() {
    if (!routeSources) return nullptr;
    if (routeWorldStore) {
        const auto changed = world_.takeChangedIds();
        for (const auto id : changed) {
            const auto* object = world_.object(id);
            // An object created after the build gets its model name here, before update needs it
            // for the footprint. A name already stored is kept.
            if (!object || routeWorldStore->modelNames.contains(id)) continue;
            auto name = modelName(*object);
            if (!name.empty()) routeWorldStore->modelNames.emplace(id, std::move(name));
        }
        for (const auto level : routeWorldStore->update(world_, code_, routeSources->model, changed)) {
            // Regions are only marked stale here, for the levels that update reports as touched.
            if (auto entry = staleRegions.find(level); entry != staleRegions.end()) entry->second.stale = true;
        }
    } else {
        if (!*routeLot) return nullptr;
        auto built = RouteWorld::build(**routeLot, routeSources->fenceBlocks, routeSources->fencePostBounds);
        std::map<std::int32_t, std::string> names(loadModelNames->begin(), loadModelNames->end());
        built.addObjects(world_, code_, names, routeSources->model);
        routeWorldStore = std::move(built);
        // addObjects has just read the current objects, so changes recorded before the build are
        // dropped rather than applied a second time.
        world_.takeChangedIds();
        // The lot is needed for the build only; from now on the store alone carries the route
        // data.
        routeLot->reset();
        staleRegions.clear();
    }
    return routeWorldStore->grids.empty() ? nullptr : &*routeWorldStore;
}

const RouteModel* LotRouteHooks::routeModelOf(const SimObject& object) {
    if (!routeSources || !routeSources->model) return nullptr;
    const auto name = modelName(object);
    return name.empty() ? nullptr : routeSources->model(name);
}

// An empty result means the object may be placed; otherwise it holds a reason code and the point
// it concerns. An object without a definition is not refused.
std::optional<LotRouteHooks::PlaceRefusal> LotRouteHooks::checkPlacement(const SimObject& object, float x, float y,
                                                                         int level, std::int16_t facing,
                                                                         bool wallsOnly) {
    const auto* definition = code_.definition(object.type.guid());
    if (!definition) return std::nullopt;
    if (definition->type.word(10) == 0) return oneTileRefusal(object, *definition, x, y, level, facing, wallsOnly);
    // An object whose word 10 is not zero may take even facings only.
    if (facing % 2 != 0) return PlaceRefusal{0, x, y, level};

    struct Entry {
        const SimObject* object;
        float x, y;
        int level;
        std::int16_t facing;
    };
    // The entries start with the object at the asked place, followed by the parts where snapPlan
    // would put them. Nothing is moved during the check.
    std::vector<Entry> entries{{&object, x, y, level, facing}};
    SnapTarget target;
    target.x = static_cast<std::int32_t>(std::lround(x * 65536.0f));
    target.y = static_cast<std::int32_t>(std::lround(y * 65536.0f));
    target.level = level;
    target.direction = facing;
    target.hasDirection = true;
    for (const auto& part : world_.snapPlan(object, target)) {
        const auto* partObject = world_.object(part.id);
        if (!partObject) continue;
        // A part without a place in the plan refuses the whole object, before any tile is tested.
        if (part.x == kNoPlace || part.y == kNoPlace) return PlaceRefusal{2, x, y, level};
        entries.push_back({partObject, toFloat(part.x), toFloat(part.y), part.level, part.direction});
    }

    const auto* master = code_.masterDefinition(*definition);
    const bool counting = !(master && master->type.word(9) == 5);
    int counted = 0;
    int onRegionFour = 0;
    for (const auto& entry : entries) {
        const auto* entryDefinition = code_.definition(entry.object->type.guid());
        if (!entryDefinition) return PlaceRefusal{0, entry.x, entry.y, entry.level};
        if (auto refusal =
                oneTileRefusal(*entry.object, *entryDefinition, entry.x, entry.y, entry.level, entry.facing, wallsOnly))
            return refusal;
        // Parts with type word 9 equal to 9, or bit 0x2000 of word 42, still had to pass the
        // one-tile test; they are only left out of the region count.
        if (!counting || entryDefinition->type.word(9) == 9 || (word(*entry.object, 42) & 0x2000) != 0) continue;
        ++counted;
        if (world_.platformRegions) {
            const float fy = entry.y - std::floor(entry.y);
            const float fx = entry.x - std::floor(entry.x);
            const auto region =
                world_.platformRegions(entry.level - 1, floorInt(entry.y), floorInt(entry.x), tileQuarter(fy, fx));
            if (region && *region == 4) ++onRegionFour;
        }
    }
    // The counted parts must lie all on region 4 or all off it. Two of four gives 154, while none
    // or four of four pass.
    if (onRegionFour > 0 && onRegionFour < counted) return PlaceRefusal{154, x, y, level};
    return std::nullopt;
}

// The first failing test decides the reported code, so reordering the tests changes what the
// caller sees. Without placement grids or route data nothing is refused.
std::optional<LotRouteHooks::PlaceRefusal> LotRouteHooks::oneTileRefusal(const SimObject& object,
                                                                         const Definition& definition, float x, float y,
                                                                         int level, std::int16_t facing,
                                                                         bool wallsOnly) {
    if (!placementGrids || !routeWorld()) return std::nullopt;
    const auto& type = definition.type;
    const std::uint16_t typeNumber = type.word(9);

    bool exempt = false;
    if (headroomExempt) {
        const auto name = modelName(object);
        if (!name.empty()) exempt = headroomExempt(name);
    }
    PlacementFlags flags{object.objectData[od::flags], object.objectData[od::surfaceFlags],
                         object.objectData[od::moreDefinitionFlags], typeNumber, exempt};
    // Grid levels start at 0 and object levels at 1, hence the + 1. i is the row and is compared
    // with the tile's y, j the column with its x.
    const PlacementGrids::FloorObjectTest floorObject = [this, &object](int gridLevel, int i, int j) {
        for (const auto& [id, other] : world_.objects) {
            if (!other || other->removed || id == object.id || !other->tile) continue;
            if (other->tile->x == j && other->tile->y == i && other->tile->level == gridLevel + 1 &&
                (word(*other, 98) & 1) != 0)
                return true;
        }
        return false;
    };
    if (auto code = placementGrids->tileRefusal(flags, y, x, level - 1, floorObject, lotEdge))
        return PlaceRefusal{*code, x, y, level};

    if (lotAreaRefuses && (word(object, 42) & 0x8000) == 0 && (word(object, 82) & 4) == 0 && typeNumber != 8 &&
        typeNumber != 9 && lotAreaRefuses(y, x, level - 1))
        return PlaceRefusal{47, x, y, level};

    if (wallEdges) {
        const auto* master = code_.masterDefinition(definition);
        // The wall rules come from the master definition when there is one, so the parts of an
        // object share them.
        const auto& masterType = master ? master->type : type;
        const bool paired = masterType.word(69) == 1 && masterType.word(74) == 64;
        const std::uint8_t fenceFlag = masterType.word(69) == 4 ? 1 : 0;
        const WallEdgeGrid::FenceTest fenceTest = [this, fenceFlag](std::uint32_t guid) {
            if (!fenceKind) return false;
            const auto kind = fenceKind(guid);
            // A fence counts only if it is higher than 0.35 and its flag equals the one the object
            // asks for, which is 1 when word 69 is 4.
            return kind && kind->height > 0.35f && kind->flag == fenceFlag;
        };
        if (auto refusal = wallEdges->adjacencyRefusal(word(object, 13), floorInt(y), floorInt(x), level - 1,
                                                       turned(facing), paired, wallsOnly, fenceTest))
            return PlaceRefusal{refusal->first, refusal->second.second, refusal->second.first, level};
    }
    if (auto point = wallCrossing(object, definition, x, y, level, facing, wallsOnly))
        return PlaceRefusal{8, point->second, point->first, level};

    const auto rule = object.objectData[od::roomRegion];
    if (rule == 1 || rule == 2) {
        const int roomId = world_.rooms.roomAtPoint(level - 1, y, x);
        if (const auto* room = world_.rooms.room(roomId)) {
            const auto region = room->layerRegion[rule == 1 ? 0 : 1];
            // Rule 1 wants region 0 of the first layer, rule 2 any region but 0 of the second.
            // Region 3 is thus refused under rule 1 and accepted under rule 2. A negative region
            // or a point without a room leaves the rule unapplied.
            if (region >= 0 && ((rule == 1 && region != 0) || (rule == 2 && region == 0)))
                return PlaceRefusal{0, x, y, level};
        }
    }
    if (auto code = objectCollision(object, definition, x, y, level, facing)) return PlaceRefusal{*code, x, y, level};
    // Even a spot that passed every test is refused with 25 unless bit 1 of word 4 is set on the
    // object.
    if ((word(object, 4) & 1) != 0) return std::nullopt;
    return PlaceRefusal{25, x, y, level};
}

// Returns the point, row first, where a wall cuts the object's footprint. Bits 0x2400 of word 42
// exempt an object.
std::optional<std::pair<float, float>> LotRouteHooks::wallCrossing(const SimObject& object,
                                                                   const Definition& definition, float x, float y,
                                                                   int level, std::int16_t facing, bool wallsOnly) {
    if (!wallEdges || (word(object, 42) & 0x2400) != 0) return std::nullopt;
    const auto& source = footprintSource(object);
    const auto rects = footprintAt(object, source, definition, routeModelOf(source), x, y, facing);
    const auto test = [&](const RouteRect& rect) {
        return wallEdges->wallInside({rect.y0, rect.x0, rect.y1, rect.x1}, level - 1, wallsOnly);
    };
    // These objects are tested as one box around their rectangles, so a wall in a gap between two
    // rectangles counts as well. Rectangles without area are left out, as they would stretch the
    // box; if none remain there is nothing to test.
    if (definition.type.word(78) != 0 || (definition.type.word(9) == 8 && (word(object, 13) & 0x50) != 0)) {
        std::optional<RouteRect> bounds;
        for (const auto& rect : rects) {
            if (!hasArea(rect)) continue;
            const auto r = normalised(rect);
            if (!bounds) {
                bounds = r;
            } else {
                bounds = RouteRect{std::min(bounds->x0, r.x0), std::min(bounds->y0, r.y0), std::max(bounds->x1, r.x1),
                                   std::max(bounds->y1, r.y1)};
            }
        }
        return bounds ? test(*bounds) : std::nullopt;
    }
    // Other objects are tested one rectangle at a time, so a wall may run through the gaps.
    for (const auto& rect : rects) {
        if (auto hit = test(rect)) return hit;
    }
    return std::nullopt;
}

// Returns a code for the first object in id order that conflicts with this one at the given place.
std::optional<std::int16_t> LotRouteHooks::objectCollision(const SimObject& object, const Definition& definition,
                                                           float x, float y, int level, std::int16_t facing) {
    const auto& source = footprintSource(object);
    const auto rects = footprintAt(object, source, definition, routeModelOf(source), x, y, facing);
    int i0 = floorInt(y), i1 = i0, j0 = floorInt(x), j1 = j0;
    if (definition.type.word(78) != 0) {
        for (const auto& rect : rects) {
            const auto r = normalised(rect);
            i0 = std::min(i0, floorInt(r.y0));
            i1 = std::max(i1, floorInt(r.y1));
            j0 = std::min(j0, floorInt(r.x0));
            j1 = std::max(j1, floorInt(r.x1));
        }
    }
    const bool multiTile = object.type.isMultiTile();
    for (const auto& [id, holder] : world_.objects) {
        if (!holder) continue;
        const auto& other = *holder;
        if (other.removed || other.id == object.id || other.x == kNoPlace || other.objectData[od::container] >= 1 ||
            !other.tile || other.tile->level != level)
            continue;
        const int ti = other.tile->y, tj = other.tile->x;
        // Objects up to one tile outside the range are included, because a footprint can reach
        // over its tile's border. From tile 5 alone, tiles 4 to 6 are looked at.
        if (tj < j0 - 1 || tj > j1 + 1 || ti < i0 - 1 || ti > i1 + 1) continue;
        // Parts with the same lead belong to one object and do not collide with each other.
        if (multiTile && other.type.isMultiTile() && other.objectData[od::lead] == object.objectData[od::lead])
            continue;
        // This comes before the test for an empty footprint, so an object without rectangles can
        // still conflict on its own tile.
        if (ti == floorInt(y) && tj == floorInt(x)) {
            if (auto code = sameTileConflict(object, other, x, y, facing)) return code;
        }
        if (rects.empty()) continue;
        const float ox = toFloat(other.x), oy = toFloat(other.y);
        if (isPerson(other)) {
            // The flag tests come first because intersectionAllowed may run behaviour trees.
            if ((word(object, 8) & 0x14) != 0 || (word(other, 8) & 1) != 0 || (word(other, 40) & 0x1000) != 0 ||
                (word(object, 40) & 0x4000) != 0 || intersectionAllowed(object, other))
                continue;
            for (const auto& rect : rects) {
                const auto r = normalised(rect);
                // A person is a circle of radius 0.3. This line drops circles whose bounding
                // square misses the rectangle; what is left matters only near the corners.
                if (ox <= r.x0 - 0.3f || ox >= r.x1 + 0.3f || oy <= r.y0 - 0.3f || oy >= r.y1 + 0.3f) continue;
                const bool inX = ox >= r.x0 && ox <= r.x1;
                const bool inY = oy >= r.y0 && oy <= r.y1;
                const float cx = ox < r.x0 ? r.x0 : r.x1;
                const float cy = oy < r.y0 ? r.y0 : r.y1;
                const float dx = ox - cx, dy = oy - cy;
                // Beside an edge the test above is already enough. Past a corner the distance
                // decides: offsets of 0.2 and 0.2 give 0.08 and collide, 0.25 and 0.25 give 0.125
                // and do not.
                if (inX || inY || dx * dx + dy * dy < 0.09f) return std::int16_t{12};
            }
            continue;
        }
        const auto* otherDefinition = code_.definition(other.type.guid());
        if (!otherDefinition) continue;
        const bool neitherMoving = (word(object, 8) & 6) == 0 && (word(other, 8) & 6) == 0;
        const bool special = otherDefinition->type.word(9) == 9 && otherDefinition->type.word(75) == 147;
        // Footprints are compared when bits 6 of word 8 are clear on both objects. Another object
        // of type 9 with word 75 equal to 147 is compared regardless of those bits.
        if (!(neitherMoving || special) || intersectionAllowed(object, other)) continue;
        const auto& otherLead = footprintSource(other);
        // The other object's footprint is taken at its own current place and direction, not at the
        // tested one.
        const auto otherRects = footprintAt(other, otherLead, *otherDefinition, routeModelOf(otherLead), ox, oy,
                                            other.objectData[od::direction]);
        for (const auto& a : rects)
            for (const auto& b : otherRects)
                if (overlapWithArea(a, b)) return std::int16_t{12};
    }
    return std::nullopt;
}

// One side's consent is enough. A difference in bit 0x1000 of word 42 settles it without running a
// tree; otherwise the other object is asked about this one, then this one about the other.
bool LotRouteHooks::intersectionAllowed(const SimObject& object, const SimObject& other) {
    if (((word(object, 42) ^ word(other, 42)) & 0x1000) != 0) return true;
    if (intersectionsFor(object)(static_cast<std::uint16_t>(other.id))) return true;
    return intersectionsFor(other)(static_cast<std::uint16_t>(object.id)).has_value();
}

// Decides whether two objects may share a tile, from bits of word 63 and the tile edges both use.
// Bits 1 and 8 conflict when both objects have them; bit 4 on either one forbids a second object
// of the same type at exactly the same point.
std::optional<std::int16_t> LotRouteHooks::sameTileConflict(const SimObject& object, const SimObject& other, float x,
                                                            float y, std::int16_t facing) {
    const auto a = word(object, 63), b = word(other, 63);
    if (((a & b) & 1) != 0 || ((a & b) & 8) != 0) return std::int16_t{12};
    if (((a | b) & 4) != 0 && other.x == std::lroundf(x * 65536.0f) && other.y == std::lroundf(y * 65536.0f) &&
        object.type.guid() == other.type.guid())
        return std::int16_t{12};
    if (!other.tile) return std::nullopt;
    const auto mine = adjacentEdges(word(object, 13), floorInt(y), floorInt(x), turned(facing));
    const auto theirs =
        adjacentEdges(word(other, 13), other.tile->y, other.tile->x, turned(other.objectData[od::direction]));
    bool shared = false;
    for (const auto& e : mine) {
        for (const auto& f : theirs) {
            // An edge matches in either direction: {3, 4, 3, 5} and {3, 5, 3, 4} are the same
            // edge.
            if (e == f || (e[0] == f[2] && e[1] == f[3] && e[2] == f[0] && e[3] == f[1])) shared = true;
        }
    }
    if (!shared) return std::nullopt;
    // Bit 1 of word 82 on either object, or bit 4 on just one of them, lets both use the edge.
    if (((word(object, 82) | word(other, 82)) & 1) != 0 || ((word(object, 82) ^ word(other, 82)) & 4) != 0)
        return std::nullopt;
    const auto* mineDefinition = code_.definition(object.type.guid());
    const auto* theirDefinition = code_.definition(other.type.guid());
    const auto eightOrNine = [](const Definition* d) { return d && (d->type.word(9) == 8 || d->type.word(9) == 9); };
    // This comes before the test of bit 2, so two objects of type 8 or 9 on one edge report 23
    // rather than 12.
    if (eightOrNine(mineDefinition) && eightOrNine(theirDefinition)) return std::int16_t{23};
    if ((a & b & 2) != 0) return std::int16_t{12};
    return std::nullopt;
}

// Returns the first thing in the Sim's way: another Sim within kPersonRadius, then a blocked route
// area. Sims inside a container are ignored. An empty intersections function lets nobody be passed
// on its account.
std::optional<std::int16_t> LotRouteHooks::personBlocker(const SimObject& sim, float x, float y, int level,
                                                         const Intersections& intersections) {
    for (const auto& [id, holder] : world_.objects) {
        if (!holder) continue;
        const auto& s = *holder;
        if (s.removed || !isPerson(s) || s.id == sim.id || s.level != level || !placed(s) ||
            s.objectData[od::container] != 0)
            continue;
        const float dx = toFloat(s.x) - x, dy = toFloat(s.y) - y;
        if (std::sqrt(dx * dx + dy * dy) >= kPersonRadius) continue;
        if ((word(s, 8) & 0x14) != 0 || (word(sim, 8) & 0x14) != 0) continue;
        if (((word(s, 42) ^ word(sim, 42)) & 0x1000) != 0) continue;
        // First the other Sim is asked whether it may be overlapped, then the moving one. The
        // first answer comes from the caller's cache, the second from a new function on each pass.
        if (intersections && intersections(static_cast<std::uint16_t>(s.id))) continue;
        if (intersectionsFor(s)(static_cast<std::uint16_t>(sim.id))) continue;
        return s.id;
    }
    // Then the blocked route areas of the level: the first owner that the Sim may not pass.
    auto* routes = routeWorld();
    const auto* grid = routes ? routes->level(level - 1) : nullptr;
    if (!grid) return std::nullopt;
    const int leaf = grid->leafAt(x, y);
    if (leaf < 0) return std::nullopt;
    for (const auto index : grid->leafAreas(grid->nodes()[static_cast<std::size_t>(leaf)])) {
        const auto& area = grid->areas()[static_cast<std::size_t>(index)];
        // Owners outside 1..32767 are skipped because the id is returned as a 16-bit number and 0
        // means no blocker to stepBlocker's caller.
        if (area.blockClass <= 1 || area.owner < 1 || area.owner > 32767) continue;
        // Walls, wall ends and fence posts are owned by wall ids, not objects: a route crosses a wall
        // only through a door, whose opening the wall's rectangles still cover.
        if (area.kind != route_kind::object && area.kind != route_kind::occupant) continue;
        // The leaf only narrows the candidates; the area's own rectangle decides, its edges
        // included.
        const auto r = normalised(area.rect);
        if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1) continue;
        if (area.dynamic && intersections && intersections(area.owner)) continue;
        return static_cast<std::int16_t>(area.owner);
    }
    return std::nullopt;
}

// A Sim is tested like a step, without the pardon for one already overlapping someone. Other
// objects get the collision test only, so false does not mean that checkPlacement would accept the
// spot.
bool LotRouteHooks::spotBlocked(const SimObject& object, float x, float y, int level, std::int16_t facing) {
    if (isPerson(object)) return personBlocker(object, x, y, level, intersectionsFor(object)).has_value();
    const auto* definition = code_.definition(object.type.guid());
    if (!definition) return false;
    return objectCollision(object, *definition, x, y, level, facing).has_value();
}

} // namespace ts2::sim

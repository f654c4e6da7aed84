// The door and window wall masks of the entered lot, refreshed from where the objects stand.

#include "app/lot/wall_masks.hpp"

#include "content/lot.hpp"
#include "formats/object_data.hpp"
#include "scene/lowercase.hpp"
#include "scene/object_footprint.hpp"
#include "scene/scene.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace app {

namespace {

namespace od = ts2::xobj::od;
using ts2::scene::LotWalls;
using ts2::scene::WallMask;

constexpr int kDefinitionType = 9; // object-definition word: 8 doors, 9 windows

// Empties each side of the object's walls that shows one of its model's masks.
void clearMasks(LotWalls& walls, const std::vector<std::int32_t>& wallIds, const std::vector<WallMask>& masks) {
    for (const std::int32_t id : wallIds) {
        // Ids count from the lot's record base: with a base of 100 and 20 records, ids 100 to 119
        // reach records 0 to 19, and an id outside that range is passed over.
        if (id < walls.recordBase || static_cast<std::size_t>(id - walls.recordBase) >= walls.records.size()) continue;
        auto& record = walls.records[static_cast<std::size_t>(id - walls.recordBase)];
        // Only a side that shows one of the given names is emptied, so a mask of another name on
        // the same wall stays.
        for (std::string* side : {&record.rightMask, &record.leftMask})
            if (std::any_of(masks.begin(), masks.end(), [&](const WallMask& m) { return m.name == *side; }))
                side->clear();
    }
}

// Compares position, level and object id pair by pair, so the same points in another order count
// as different.
bool samePoints(const std::vector<ts2::scene::lotscene::WallObjectPoint>& a,
                const std::vector<ts2::scene::lotscene::WallObjectPoint>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
        return p.x == q.x && p.y == q.y && p.level == q.level && p.objectId == q.objectId;
    });
}

} // namespace

std::vector<ts2::scene::lotscene::WallObjectPoint>
doorAndWindowPoints(const ts2::content::Lot& lot, const ts2::sim::World& world, std::int16_t heldObject) {
    std::vector<ts2::scene::lotscene::WallObjectPoint> points;
    std::vector<std::int16_t> ids;
    world.objectIds(0, ids);
    for (const std::int16_t id : ids) {
        const ts2::sim::SimObject* o = world.object(id);
        if (!o || id == heldObject || o->x == ts2::sim::kNoPlace || o->y == ts2::sim::kNoPlace) continue;
        // World positions are fixed point with 16 fraction bits: 98304 / 65536 is 1.5 tiles.
        const auto [x, y] =
            ts2::scene::scenePointOf(static_cast<float>(o->x) / 65536.0f, static_cast<float>(o->y) / 65536.0f);
        const auto more =
            ts2::scene::lotscene::wallObjectPoints(lot, o->type.word(kDefinitionType), o->data(od::placementFlags), x,
                                                   y, o->level, o->data(od::direction), static_cast<std::uint32_t>(id));
        points.insert(points.end(), more.begin(), more.end());
    }
    return points;
}

bool refreshWallMasks(WallMaskState& state, ts2::scene::Scene& scene, const ts2::content::Lot& lot,
                      const ts2::sim::World& world,
                      const std::function<std::optional<bool>(std::size_t instance)>& objectState,
                      std::int16_t heldObject) {
    if (!scene.walls || !state.textures) return false;
    const auto& textures = *state.textures;
    // All mask edits go to this copy, and the scene keeps its old walls until the end. The
    // instances' wall lists and the state are changed directly.
    auto copy = std::make_shared<LotWalls>(*scene.walls);
    bool changed = false;

    // Objects gone from the scene take their masks with them.
    for (auto it = state.masked.begin(); it != state.masked.end();) {
        const auto& id = it->first;
        const auto& masked = it->second;
        // Id, instance and model must all still match, so an id that now stands for another model
        // counts as gone. This pass runs before new masks are written; run later, it could wipe a
        // mask just placed by another object of the same model.
        const bool stays = std::any_of(scene.placedObjects.begin(), scene.placedObjects.end(), [&](const auto& p) {
            return p.id == id && p.instance == masked.instance && ts2::scene::lowercase(p.name) == masked.model;
        });
        const auto model = textures.find(masked.model);
        if (!stays && model != textures.end()) {
            clearMasks(*copy, masked.walls, model->second);
            it = state.masked.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }

    for (const auto& record : scene.placedObjects) {
        const auto model = textures.find(ts2::scene::lowercase(record.name));
        if (model == textures.end() || record.instance >= scene.instances.size()) continue;
        const auto shown = objectState(record.instance);
        // An unknown object keeps its masks, its wall list and its entry in the state as they are.
        if (!shown) continue;
        auto& instance = scene.instances[record.instance];
        // The list stays empty for a hidden or held object. An empty list differs from the walls
        // the instance still names, so the steps below clear its masks without a case of their
        // own.
        std::vector<ts2::scene::MaskPlacement> placements;
        if (*shown && record.id != heldObject)
            placements = ts2::scene::wallMaskPlacements(
                copy->records, model->second, record.placement.inverse().compose(instance.placement), instance.level);
        std::vector<std::int32_t> wallIds;
        for (const auto& p : placements) wallIds.push_back(copy->recordBase + static_cast<std::int32_t>(p.record));
        if (!wallIds.empty()) state.masked[record.id] = {record.instance, model->first, wallIds};
        else state.masked.erase(record.id);
        // The wall numbers alone are not enough: the same numbers may now stand for walls whose
        // sides have lost their masks, so each side's name is compared too.
        const bool differs =
            wallIds != instance.wallRecords || std::any_of(placements.begin(), placements.end(), [&](const auto& p) {
                const auto& wall = copy->records[p.record];
                return (p.right ? wall.rightMask : wall.leftMask) != p.mask;
            });
        if (!differs) continue;
        // The old walls are cleared before the new ones are written, since the two sets may
        // overlap. An object that slides from walls 5 and 6 to 6 and 7 would otherwise lose its
        // new mask on 6.
        clearMasks(*copy, instance.wallRecords, model->second);
        for (const auto& p : placements) {
            auto& wall = copy->records[p.record];
            (p.right ? wall.rightMask : wall.leftMask) = p.mask;
        }
        instance.wallRecords = std::move(wallIds);
        changed = true;
    }

    auto points = doorAndWindowPoints(lot, world, heldObject);
    // On the first refresh no points are stored yet, which counts as a change even when the new
    // list is empty.
    if (!state.points || !samePoints(*state.points, points)) {
        state.points = std::move(points);
        changed = true;
    }
    if (changed) scene.walls = std::move(copy);
    return changed;
}

} // namespace app

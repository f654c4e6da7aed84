// The simulation's questions about the drawn scene (the Sims' drawn size, rays between objects,
// the camera) bound to the lot's scene and pose, and the Sims' heads turned towards what their
// look controllers look at, with the look state changes handed back to the simulation.

#include "app/lot/lot_life.hpp"

#include "scene/clip_sampling.hpp"
#include "scene/lowercase.hpp"
#include "scene/scene.hpp"
#include "scene/scene_queries.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/route/ray_trace.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace app {

namespace {

using ts2::scene::Scene;
using ts2::scene::Transform;
using ts2::sim::SimObject;

// The text list, in the object definition's group, where lookTargetOf finds a slot's bone names;
// one entry may hold several names separated by commas.
constexpr std::uint32_t kSlotNameList = 0x90;

// Data numbers start at 64, so number 83 reads index 19. A number below 64 would wrap to a huge
// index.
std::int16_t word(const SimObject& o, int number) { return o.data(static_cast<std::size_t>(number - 64)); }

// Gives the first request with this id, or null. The pointer leads into the Sim's own list and is
// good only while that list is unchanged.
const ts2::sim::LookRequest* lookRequest(const SimObject& sim, std::int32_t id) {
    for (const auto& request : sim.lookTargets)
        if (request.id == id) return &request;
    return nullptr;
}

// The translation sits in the last column of the three rows.
std::array<float, 3> pointOf(const Transform& t) { return {t.m[3], t.m[7], t.m[11]}; }

} // namespace

// Hands the simulation callbacks that hold the scene, the pose and the shown flags by reference,
// and keeps a pointer to the pose. All three must outlive the callbacks or be replaced by another
// call.
void LotLife::traceIn(Scene& scene, const ts2::scene::ScenePose& drawnPose, const std::vector<std::uint8_t>& shown) {
    tracer = std::make_unique<ts2::scene::SceneQueries>(scene);
    pose = &drawnPose;
    auto& world = simulation_->world;
    // An actor without a rig, or an id with no actor, counts as normal size, 1.
    world.sizeScale = [&scene](std::int16_t id) {
        for (const auto& actor : scene.actors)
            if (actor.id == static_cast<std::uint32_t>(id)) return actor.rig ? actor.rig->stretch : 1.0f;
        return 1.0f;
    };
    world.rayTrace = [this, &scene, &drawnPose, &shown](const ts2::sim::RayRequest& request) {
        return rayTrace(scene, drawnPose, shown, request);
    };
    // The lot's transform is taken from the first actor or, failing that, from the first placed
    // object; a scene with neither leaves it as it was.
    if (!scene.actors.empty()) lotTransform = scene.actors.front().modelFrame;
    else if (!scene.placedObjects.empty()) lotTransform = scene.placedObjects.front().placement;
    // Reads eyePoint at the time of the question, so a camera that has moved since is answered
    // correctly. Without an eye point there is no answer.
    world.cameraPosition = [this]() -> std::optional<std::pair<float, float>> {
        if (!eyePoint) return std::nullopt;
        const auto lot = toLotPlane(*eyePoint);
        return std::pair{lot[0], lot[1]};
    };
    placeObjects(scene);
}

std::optional<ts2::sim::RayAnswer> LotLife::rayTrace(Scene& scene, const ts2::scene::ScenePose& drawnPose,
                                                     const std::vector<std::uint8_t>& shown,
                                                     const ts2::sim::RayRequest& request) {
    // The ray sees what the simulation has just changed; a lot that did not change since the
    // last ray is not gone over again.
    if (!drawnSceneCurrent(scene)) {
        syncDrawnObjects(scene, false);
        placeObjects(scene);
    }
    // Only slot kind 3 is passed on as a mode; other kinds become mode 0, though the slot number
    // still goes along.
    const auto spec = [](const ts2::sim::RayEndpoint& e) {
        ts2::scene::TargetSpec t;
        t.id = e.object;
        t.mode = e.slotKind == 3 ? 3 : 0;
        t.index = e.slotNumber;
        return t;
    };
    std::optional<ts2::scene::TargetSpec> to;
    if (request.target) to = spec(*request.target);
    // A tracer is tied to the scene it was made for, so another scene needs a new one.
    if (!tracer || &tracer->scene != &scene) tracer = std::make_unique<ts2::scene::SceneQueries>(scene);
    const auto trace = tracer->traceSegment(spec(request.from), to, drawnPose, shown);
    ts2::sim::RayAnswer answer;
    // Hit kinds other than 1 and 2 are reported as 0.
    for (const auto& hit : trace.hits)
        answer.hits.push_back({static_cast<std::uint8_t>(hit.kind == 1 || hit.kind == 2 ? hit.kind : 0),
                               static_cast<std::int16_t>(hit.id), static_cast<double>(hit.t)});
    answer.slotOutOfRange = trace.failed;
    answer.notDrawn = trace.notFound;
    return answer;
}

// Does the slow part of a look once for each actor, so that headLook can use it repeatedly. It
// stops at the first thing that is missing and returns what it has; onObject without a
// bonePlacement tells headLook that there is no point to look at.
LotLife::LookTarget LotLife::lookTargetOf(const Scene& scene, const SimObject& sim) {
    LookTarget target;
    target.target = sim.lookAt.lookTarget();
    const auto* request = lookRequest(sim, target.target);
    if (!request) return {};
    target.object = request->object;
    auto& world = simulation_->world;
    const SimObject* object = target.object != -1 ? world.object(target.object) : nullptr;
    if (object) {
        // Data 83 names the object's lead. When that one exists, the slots and the model are taken
        // from it and not from the part that was asked for.
        const std::int16_t lead = word(*object, 83);
        if (lead != object->id)
            if (const SimObject* l = world.object(lead)) {
                object = l;
                target.object = lead;
            }
    }
    if ((request->first == 1 || request->first == 2) && object && !object->isPerson()) {
        // Set before the checks that may fail, so a slot without a usable bone does not pass for a
        // plain look at the object.
        target.onObject = true;
        const auto* definition = simulation_->codeSource.definition(object->guid());
        if (!definition) return target;
        // The request's first number chooses the slot list and its second is the index into it:
        // (2, 0) is the first entry of kindThreeSlots.
        const auto& slots = request->first == 1 ? definition->kindZeroSlots : definition->kindThreeSlots;
        if (request->second >= slots.size()) return target;
        const auto& entry = slots[request->second];
        if (!ts2::sim::slotUsesBone(entry) || entry.int4 < 0) return target;
        const auto names =
            simulation_->codeSource.text(definition->group, kSlotNameList, static_cast<std::size_t>(entry.int4));
        if (!names) return target;
        const auto bones = ts2::sim::splitCommaList(*names);
        const auto* placed = placedObjectOf(scene, target.object);
        if (bones.empty() || !placed || placed->name.empty()) return target;
        const auto rig = liveModels.objectRig(placed->name, placed->posedJoints);
        // Only the first name of the list is used, and the rig is searched for it in lowercase.
        const std::int32_t index = rig->boneIndex(ts2::lowercase(bones.front()));
        if (index < 0) return target;
        std::vector<Transform> rest;
        // Posed without an animation, this gives the bone's place at rest, which lookBoneTransform
        // falls back on when it finds nothing livelier.
        ts2::scene::poseRig(*rig, nullptr, 0, rest, nullptr);
        if (static_cast<std::size_t>(index) < rest.size()) target.bonePlacement = rest[static_cast<std::size_t>(index)];
        target.model = placed->name;
        target.bone = bones.front();
        target.rig = rig;
        target.boneIndex = index;
    }
    return target;
}

// Tries the object's running animation at this time first, then the joints of the drawn pose, and
// last the rest placement from lookTargetOf. The result may be empty.
std::optional<Transform> LotLife::lookBoneTransform(const LookTarget& target, double time) {
    const SimObject* object = target.object > 0 ? simulation_->world.object(target.object) : nullptr;
    if (!object || !target.rig || target.boneIndex < 0) return target.bonePlacement;
    const std::vector<Transform>* joints = nullptr;
    if (pose)
        if (const auto found = pose->objectBones.find(static_cast<std::uint32_t>(target.object));
            found != pose->objectBones.end() && !found->second.empty())
            joints = &found->second;
    if (object->mainAnimation)
        if (const auto posed =
                liveModels.boneTransform(*object, time, animations, target.model, target.bone, nullptr, nullptr))
            return posed;
    // boneIndex counts the bones of the target's rig, so it fits the drawn joints only when both
    // have the same number.
    if (joints && joints->size() == target.rig->bones.size())
        return (*joints)[static_cast<std::size_t>(target.boneIndex)];
    return target.bonePlacement;
}

// Called through the function that lookHeads puts on the actor. It finds the point to look at,
// brings it into the actor's own frame with inverse, moves the look controller on and returns its
// weighted look, or nothing while the controller is inactive.
std::optional<ts2::scene::HeadLook> LotLife::headLook(std::int16_t id, const Transform& inverse, double time,
                                                      const LookTarget& target, const ts2::scene::HeadPlace& place) {
    SimObject* sim = simulation_->world.object(id);
    if (!sim) return std::nullopt;
    auto& controller = sim->lookAt;
    std::optional<std::array<float, 3>> point;
    // Read afresh, because the controller may have moved to another target since lookHeads ran. In
    // that case the ids differ below and the prepared target is not used.
    const auto* request = lookRequest(*sim, controller.lookTarget());
    // Object -1 stands for the camera, so the point is the eye itself.
    if (request && request->object == -1) {
        if (eyePoint) {
            auto p = *eyePoint;
            inverse.apply(p, true);
            point = p;
        }
    } else if (request && request->id == target.target && (target.bonePlacement || !target.onObject) &&
               simulation_->world.object(target.object)) {
        ts2::scene::TargetSpec spec;
        spec.id = target.object;
        // Without a bone the spec has no offset, and the point is the object's own placement.
        if (const auto bone = lookBoneTransform(target, time)) {
            spec.offset = *bone;
            spec.hasOffset = true;
        }
        bool failed = false, notFound = false;
        if (tracer && pose)
            if (const auto found = tracer->placementOf(spec, *pose, failed, notFound, true)) {
                auto p = pointOf(*found);
                inverse.apply(p, true);
                point = p;
            }
    }
    if (!point) {
        // With nothing to look at, the controller is released and goes on with its last point, so
        // that update still has a point to work from while the look ends.
        controller.release(time);
        point = controller.lookPoint;
    }
    // The changes are gathered under the Sim's id and reach the simulation on the next call of
    // lookHeads.
    controller.update(time, place, *point, lookChanges[id]);
    if (!controller.active()) return std::nullopt;
    ts2::scene::HeadLook look;
    look.weight = controller.weightAt(time);
    look.target = controller.lookPoint;
    look.up = controller.upPoint;
    return look;
}

void LotLife::lookHeads(Scene& scene, double time) {
    // Delivers what the headLook calls have gathered since the last time. The list is cleared
    // afterwards so that no change is told twice.
    for (auto& [id, changes] : lookChanges) simulation_->tellLookStates(id, changes);
    lookChanges.clear();
    auto& world = simulation_->world;
    for (auto& actor : scene.actors) {
        // Cleared first, so an actor that fails a check below does not keep a function with an old
        // time and target.
        actor.headLook = nullptr;
        // The id is narrowed to 16 bits below, so larger ones are left out, as is 0.
        if (actor.id == 0 || actor.id > 0x7FFF || !actor.rig || !tracer || !pose) continue;
        const auto id = static_cast<std::int16_t>(actor.id);
        const SimObject* sim = world.object(id);
        if (!sim || sim->type.words.size() < 10 || !sim->isPerson()) continue;
        const auto& controller = sim->lookAt;
        if (controller.lookTarget() == 0 && !controller.firstTarget && !controller.secondTarget) continue;
        LookTarget target = lookTargetOf(scene, *sim);
        const Transform inverse = actor.placement.inverse();
        // Owns copies of the transform, the time and the target, since it is called after this
        // loop has moved on. The Sim is kept by id and looked up at each call, so one that is gone
        // gives no look.
        actor.headLook = [this, id, inverse, time, target = std::move(target)](const ts2::scene::HeadPlace& place) {
            return headLook(id, inverse, time, target, place);
        };
    }
}

} // namespace app

namespace app {

namespace {

// Passed to the world's inventory lookup together with a neighbor's id.
constexpr std::int32_t kSimInventory = 3;

// An index past the end reads as 0, so missing person data needs no check by the callers. Negative
// words come out large: -1 becomes 65535.
std::uint16_t unsignedWord(std::span<const std::int16_t> data, std::size_t index) {
    return index < data.size() ? static_cast<std::uint16_t>(data[index]) : 0;
}

int clampedMotive(float value) {
    // Tested first, because clamp lets NaN through and converting it to an int is undefined. Other
    // values are cut towards zero: 57.9 gives 57 and -250 gives -100.
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, -100.0f, 100.0f));
}

} // namespace

std::string LotLife::catalogTextOf(std::uint32_t group, const ts2::sim::ObjectType& type, std::size_t entry) const {
    // The type's word 41 names the text list; a shorter type uses list 0. A text that is not found
    // becomes an empty string.
    const std::uint16_t list = type.words.size() >= 42 ? type.words[41] : 0;
    return simulation_->codeSource.catalogText(group, list, entry).value_or(std::string());
}

std::string LotLife::definitionName(std::uint32_t guid) const {
    const auto* definition = simulation_->codeSource.definition(guid);
    return definition ? catalogTextOf(definition->group, definition->type, 0) : std::string();
}

// Empty only when the neighbor has no saved record. A record whose definition is missing still
// gives names, blank unless given ones exist.
std::optional<LotLife::Names> LotLife::namesOf(std::int16_t neighbor) const {
    const auto& world = simulation_->world;
    const auto* record = world.savedNeighborRecord(neighbor);
    if (!record) return std::nullopt;
    Names names;
    if (const auto* definition = simulation_->codeSource.definition(record->guid)) {
        names.first = catalogTextOf(definition->group, definition->type, 0);
        names.last = catalogTextOf(definition->group, definition->type, 2);
    }
    // Names given in the world come last, so they win over the catalog's; first and last are
    // replaced independently.
    if (const auto given = world.givenFirstNames.find(neighbor); given != world.givenFirstNames.end())
        names.first = given->second;
    if (const auto given = world.givenLastNames.find(neighbor); given != world.givenLastNames.end())
        names.last = given->second;
    names.flag = world.neighborPersonValue(neighbor, 65) == 1;
    return names;
}

LotLife::Label LotLife::labelOf(std::int16_t id) const {
    const ts2::sim::SimObject* o = object(id);
    if (!o) return {};
    Label label;
    // Set before the names are looked up, so that both ways out carry it.
    label.value = o->personWord(ts2::sim::person::labelValue);
    if (o->isPerson())
        if (const auto names = namesOf(neighborIdOf(id))) {
            label.first = names->first;
            label.second = names->last;
            return label;
        }
    // Serves objects and also people without a saved record; second stays empty.
    label.first = catalogTextOf(o->groupId, o->type, 0);
    return label;
}

std::uint16_t LotLife::personWord58(std::int16_t id) const { return unsignedWord(personData(id), 58); }
std::uint16_t LotLife::personWord160(std::int16_t id) const { return unsignedWord(personData(id), 160); }
std::uint16_t LotLife::selectedSimPersonWord46() const { return unsignedWord(personData(selectedSim()), 46); }

std::pair<std::uint32_t, std::uint32_t> LotLife::levelPair(std::int16_t id) const {
    const auto data = personData(id);
    if (data.empty()) return {0, 1};
    const std::uint32_t w156 = unsignedWord(data, 156), w91 = unsignedWord(data, 91);
    // The smaller of the two words is subtracted, so the unsigned result cannot wrap. Words 5 and
    // 2 give {3, 6}, and 5 and 9 give {0, 6}. The second number is at least 1, as it also is when
    // there is no data.
    return {w156 - std::min(w91, w156), w156 + 1};
}

int LotLife::moodOf(std::int16_t id) const {
    const ts2::sim::SimObject* o = object(id);
    return o ? clampedMotive(o->motives[3]) : 0;
}

std::array<int, 16> LotLife::motivesOf(std::int16_t id) const {
    std::array<int, 16> motives{};
    const ts2::sim::SimObject* o = object(id);
    if (!o) return motives;
    for (std::size_t i = 0; i < motives.size(); ++i) motives[i] = clampedMotive(o->motives[i]);
    // A nonzero override replaces motive 13 as it stands, without the clamping to 100.
    if (const std::int16_t w = o->personWord(ts2::sim::person::hungerOverride); w != 0) motives[13] = w;
    return motives;
}

// Looks through the objects that share this one's lead and returns the one nearest to a scene
// point. The given id comes back when the object has no group, floor heights are missing or no
// part has a place.
std::int16_t LotLife::nearestGroupPart(std::int16_t id, const std::array<float, 3>& point,
                                       const ts2::scene::Scene& scene) const {
    const ts2::sim::SimObject* o = object(id);
    if (!o || o->type.words.size() < 11 || o->type.word(10) == 0 || !scene.floorHeight) return id;
    const std::int16_t lead = word(*o, 83);
    std::int16_t best = id;
    float bestDistance = 0;
    bool found = false;
    for (const auto& [otherId, other] : simulation_->world.objects) {
        if (otherId < 1 || !other || other->removed || word(*other, 83) != lead || other->type.word(10) == 0) continue;
        if (other->x == ts2::sim::kNoPlace || other->y == ts2::sim::kNoPlace) continue;
        const float x = static_cast<float>(other->x) / 65536.0f, y = static_cast<float>(other->y) / 65536.0f;
        // Put in local (y, x, height) order and taken through the lot's transform, so that it can
        // be compared with a point in the scene.
        std::array<float, 3> p{y, x, scene.floorHeight(other->level, y, x)};
        lotTransform.apply(p, true);
        // The squared distance orders the parts just as well, so no root is taken.
        const float d = (p[0] - point[0]) * (p[0] - point[0]) + (p[1] - point[1]) * (p[1] - point[1]) +
                        (p[2] - point[2]) * (p[2] - point[2]);
        // found lets the first candidate in whatever its distance; at equal distances the earlier
        // one stays.
        if (!found || d < bestDistance) {
            best = otherId;
            bestDistance = d;
            found = true;
        }
    }
    return best;
}

// Inventories are kept by neighbor, not by object, so an object that is no person, or a Sim whose
// neighbor id is 0, gives null. The methods below treat that as an empty inventory.
const ts2::Inventory* LotLife::inventoryOf(std::int16_t id) const {
    const ts2::sim::SimObject* o = object(id);
    if (!o || !o->isPerson()) return nullptr;
    const std::int16_t neighbor = neighborIdOf(id);
    if (neighbor == 0) return nullptr;
    return simulation_->world.inventory(kSimInventory, neighbor);
}

// Searches firstTokens only, unlike the value lookups further down.
bool LotLife::hasInventoryToken(std::int16_t id, std::uint32_t guid) const {
    const auto* inventory = inventoryOf(id);
    return inventory && std::any_of(inventory->firstTokens.begin(), inventory->firstTokens.end(),
                                    [guid](const auto& t) { return t.guid == guid; });
}

std::vector<std::pair<std::uint32_t, int>> LotLife::inventoryCounts(std::int16_t id) const {
    std::vector<std::pair<std::uint32_t, int>> counts;
    const auto* inventory = inventoryOf(id);
    if (!inventory) return counts;
    for (const auto& token : inventory->secondTokens) {
        // Only the low three bits decide: flags 9 is counted, since 9 & 7 is 1, while flags 3 is
        // not.
        if ((token.flags & 7) != 1) continue;
        const auto found =
            std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == token.guid; });
        // Guids stay in the order in which they first appear; three tokens of one guid make a
        // single entry with count 3.
        if (found == counts.end()) counts.emplace_back(token.guid, 1);
        else ++found->second;
    }
    return counts;
}

std::optional<std::int16_t> LotLife::inventoryTokenValue(std::int16_t id, std::uint32_t guid) const {
    const auto* inventory = inventoryOf(id);
    if (!inventory) return std::nullopt;
    // firstTokens is searched before secondTokens. A matching token without properties is passed
    // over, so a later one may still give the value.
    for (const auto* list : {&inventory->firstTokens, &inventory->secondTokens})
        for (const auto& token : *list)
            if (token.guid == guid && !token.properties.empty()) return token.properties.front();
    return std::nullopt;
}

std::vector<std::int16_t> LotLife::inventoryTokenValues(std::int16_t id, std::uint32_t guid) const {
    const auto* inventory = inventoryOf(id);
    if (!inventory) return {};
    for (const auto* list : {&inventory->firstTokens, &inventory->secondTokens})
        for (const auto& token : *list)
            if (token.guid == guid) return token.properties;
    return {};
}

} // namespace app

// The lot's objects and Sims kept drawn as the simulation changes them: drawings made, redrawn and
// removed, instances placed where the simulation puts them (in containers' slots and on bones of
// animated objects), held by Sims and animated objects, hidden, tinted, shadowed and relit.

#include "app/lot/lot_life.hpp"

#include "diagnostics/log.hpp"
#include "formats/resource_key.hpp"
#include "formats/scenegraph_node.hpp"
#include "scene/assets.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/lowercase.hpp"
#include "scene/object_footprint.hpp"
#include "scene/placed_shadow.hpp"
#include "scene/scene.hpp"
#include "sim/model_names.hpp"
#include "sim/route/route_facing.hpp"
#include "sim/world.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

namespace log = ts2::log;
using ts2::lowercase;
using ts2::scene::PlacedObject;
using ts2::scene::Scene;
using ts2::scene::Transform;
using ts2::sim::SimObject;

// Upper bound on drawings made by drawObject. At the limit a further object is logged and left
// undrawn.
constexpr std::size_t kMostCreatedDrawings = 4096;
// Upper bound on the scene's shared light sets. relightInstance leaves an instance's light sets as
// they were rather than exceed it.
constexpr std::size_t kMostLightSets = 4096;
constexpr std::uint32_t kModelTexts = 0x85;
constexpr std::uint32_t kResourceNodeType = 0xE519C933;

// Object-data words as lot life numbers them: from the start of the semi-attributes.
std::int16_t word(const SimObject& o, int number) { return o.data(static_cast<std::size_t>(number - 64)); }

// An all-zero matrix marks an instance as standing nowhere. It squeezes the model to a point, and
// isZero recognises it.
Transform zeroTransform() {
    Transform t;
    t.m.fill(0);
    return t;
}

bool isZero(const Transform& t) {
    return std::all_of(t.m.begin(), t.m.end(), [](float v) { return v == 0; });
}

bool validInstance(const Scene& scene, std::uint64_t index) { return index < scene.instances.size(); }

// Index -1 stands for no mesh, so the sign is tested before the cast to an unsigned type.
bool validMesh(const Scene& scene, std::int32_t mesh) {
    return mesh >= 0 && static_cast<std::size_t>(mesh) < scene.meshes.size();
}

// The placement of a lot-plane point and facing in the placed object's lot frame.
Transform lotPlacement(const Transform& lot, std::int32_t x, std::int32_t y, float height, std::int16_t facing) {
    // Fixed-point lot coordinates are divided by 65536 to get tiles, and the facing is cut to its
    // eight directions.
    const auto [sx, sy] = ts2::scene::scenePointOf(static_cast<float>(x) / 65536.0f, static_cast<float>(y) / 65536.0f);
    return lot.compose(Transform::fromPositionYaw(sx, sy, height, ts2::sim::angleOfDirection(facing & 7)));
}

// Puts a new instance into a free slot (the last one, when it is a valid index) or appends it.
std::uint64_t placeInstance(Scene& scene, std::vector<std::uint64_t>& freeInstances, ts2::scene::Instance instance) {
    // Only the last free index is looked at. If it lies outside the list, the new instance is
    // appended and the free list is left alone. The index is returned rather than a reference
    // because a later append may move the whole list.
    if (!freeInstances.empty() && freeInstances.back() < scene.instances.size()) {
        const std::uint64_t index = freeInstances.back();
        freeInstances.pop_back();
        scene.instances[index] = std::move(instance);
        return index;
    }
    scene.instances.push_back(std::move(instance));
    return scene.instances.size() - 1;
}

// Takes the instance out of the Sims' hands so that it is not both held and placed. The
// attachments of scene.extraActors are left to attachHeldObjects, which rebuilds them.
void dropHeldJoint(Scene& scene, std::uint64_t instance) {
    for (auto& actor : scene.actors)
        std::erase_if(actor.attachments, [instance](const auto& a) { return a.instance == instance; });
}

} // namespace

// --- drawing ---

std::vector<std::pair<std::string, std::string>> materialOverrides(const SimObject& object) {
    // Later overrides win. An override for a part removes the earlier one, and a "_null" material
    // removes it without adding anything: "Frame" set to red and then "frame" set to x_null leave
    // no entry.
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& o : object.materialOverrides) {
        const std::string part = lowercase(o.subset);
        std::erase_if(result, [&](const auto& pair) { return pair.second == part; });
        if (lowercase(o.material).find("_null") != std::string::npos) continue;
        result.emplace_back(o.material, part);
    }
    return result;
}

// Tells whether a mesh lacks a part that an override wants to paint. No mesh, or one without
// parts, counts as lacking it as long as there is an override at all. The override's part name is
// in lower case and is compared exactly with the mesh's.
bool overridesMissParts(const SimObject& object, const Scene& scene, std::int32_t mesh) {
    const auto overrides = materialOverrides(object);
    if (overrides.empty()) return false;
    if (!validMesh(scene, mesh)) return true;
    const auto& parts = scene.meshes[static_cast<std::size_t>(mesh)].parts;
    if (parts.empty()) return true;
    for (const auto& entry : overrides) {
        const std::string& part = entry.second;
        if (std::none_of(parts.begin(), parts.end(), [&](const auto& p) { return p.name == part; })) return true;
    }
    return false;
}

ts2::scene::ShadowTraits objectShadowInfo(const SimObject& object, const std::string& model, std::int32_t mesh,
                                          const Scene& scene) {
    ts2::scene::ShadowTraits traits;
    // Word 9 exists only in a type with ten words or more; a shorter one counts as type 0.
    traits.objectType = object.type.words.size() >= 10 ? object.type.word(9) : 0;
    traits.flagsA = static_cast<std::uint8_t>(word(object, 72));
    traits.flagsB = static_cast<std::uint8_t>(word(object, 77));
    traits.style = word(object, 132);
    // Without a valid mesh the model and shadow-mesh traits keep their defaults, as happens for a
    // part drawn with mesh -1.
    if (validMesh(scene, mesh)) {
        const auto& parts = scene.meshes[static_cast<std::size_t>(mesh)].parts;
        traits.hasModel = !parts.empty() && lowercase(model) != "nullmodel";
        for (const auto& part : parts)
            if (ts2::scene::objectshadow::isShadowMesh(part.name)) traits.hasShadowMesh = 1;
    }
    return traits;
}

// Queues objects whose new materials need another mesh, removes the drawings of objects that are
// gone, tries the Sims and finally draws the objects. Sims are tried on each call, while objects
// are gone through only when the drawn set is out of date.
void LotLife::syncDrawnObjects(Scene& scene, bool dropGone) {
    auto& world = simulation_->world;
    for (const auto& placed : scene.placedObjects) {
        if (placed.id < 0 || placed.id > 0x7FFF || !validInstance(scene, placed.instance)) continue;
        const auto id = static_cast<std::int16_t>(placed.id);
        const SimObject* o = world.object(id);
        if (!o || o->materialOverrides.empty()) continue;
        const auto seen = overrideVersions.find(id);
        // The change counter seen last is remembered, so the parts are compared once for each
        // change and not at each call.
        if (seen != overrideVersions.end() && seen->second == o->materialChanges) continue;
        overrideVersions[id] = o->materialChanges;
        if (overridesMissParts(*o, scene, scene.instances[placed.instance].mesh)) {
            redrawSet.insert(id);
            // Marks the drawn set out of date so that the object pass at the end of this same call
            // reaches the queued object.
            drawnSetCurrent = false;
        }
    }
    // The drawn set stands while neither the number of objects nor the World's serial count
    // changed: a tick may delete one object and make another under the same id.
    const bool current =
        drawnSetCurrent && world.objects.size() == rememberedObjectCount && world.serialCounter == rememberedSerial;
    if (!current) {
        // The ids are gathered first because forgetDrawing erases from createdDrawings, the map
        // being walked here.
        std::vector<std::int16_t> gone;
        for (const auto& [id, instance] : createdDrawings) {
            const SimObject* o = world.objectIncludingRemoved(id);
            if (!o || o->removed) gone.push_back(id);
        }
        for (const std::int16_t id : gone) forgetDrawing(scene, id);
    }
    if (dropGone) {
        for (auto it = simDrawings.begin(); it != simDrawings.end();) {
            if (world.object(it->first)) {
                ++it;
                continue;
            }
            for (const std::uint64_t instance : it->second)
                if (validInstance(scene, instance)) clearInstance(scene, instance);
            // Copied before the erase below, which ends the life of the entry the iterator points
            // to.
            const std::uint32_t id = static_cast<std::uint32_t>(it->first);
            std::erase_if(scene.actors, [id](const auto& actor) { return actor.id == id; });
            // Forgetting the attempt lets a new Sim under the same id be drawn.
            simsTried.erase(it->first);
            poseMemory.erase(id);
            it = simDrawings.erase(it);
        }
    }
    dropGoneSimActors(scene, dropGone);
    // Stays true only if each person has been tried. A Sim whose look is still loading is not
    // marked as tried, so the next call tries it again and drawnSceneCurrent keeps answering no.
    bool everySim = true;
    for (const auto& [id, object] : world.objects) {
        if (id >= 1 && object && !object->removed) drawSim(scene, *object);
        if (object && object->isPerson() && !simsTried.contains(id)) everySim = false;
    }
    simsTriedStamp = {everySim, world.changeCount, simsTried.size()};
    if (current) return;
    for (const auto& [id, object] : world.objects)
        if (id >= 1 && object && !object->removed) drawObject(scene, *object);
    // Remembered after the whole pass, as the state for which the drawn set holds.
    rememberedObjectCount = world.objects.size();
    rememberedSerial = world.serialCounter;
    drawnSetCurrent = true;
}

void LotLife::drawSim(Scene& scene, const SimObject& object) {
    if (!object.isPerson() || object.removed || isLookLoading(object)) return;
    // The id is marked before the attempt, so a Sim whose look is missing or unreadable is logged
    // once and not at each call.
    if (!simsTried.insert(object.id).second) return;
    const auto id = static_cast<std::uint32_t>(object.id);
    // A Sim that already has an actor in the scene is not added a second time.
    if (std::any_of(scene.actors.begin(), scene.actors.end(), [id](const auto& a) { return a.id == id; })) return;
    try {
        if (addSimActor(scene, object)) {
            wearDefaultOutfit(object.id);
        } else {
            const auto& world = simulation_->world;
            log::write(log::Level::warning, fmt::format("Sim {} (neighbor {}) is not drawn: it has no look yet",
                                                        object.id, world.neighborIdOfGuid(object.guid())));
        }
    } catch (const std::exception& e) {
        log::write(log::Level::warning,
                   fmt::format("Sim {} is not drawn: its look can't be read: {}", object.id, e.what()));
    }
}

std::string LotLife::modelNameOf(const SimObject& object) const {
    const std::uint32_t group = object.groupId;
    // The name rules ask for texts by index; the lambda finds them in the object's own group.
    return ts2::sim::modelNameOf(
        object, [this, group](std::uint16_t index) { return assets.textAt(group, kModelTexts, index); });
}

// Leaves the present drawing alone if model text and guid are unchanged and no redraw is queued.
// Otherwise it forgets the old drawing and makes a new instance with its record. The new one
// stands nowhere until placeObjects runs.
void LotLife::drawObject(Scene& scene, const SimObject& object) {
    if (object.isPerson() || object.removed) return;
    const std::int16_t id = object.id;
    auto overrides = materialOverrides(object);
    std::vector<std::pair<std::string, std::string>> saved, cutouts;
    const std::uint32_t guid = ts2::sim::definitionGuid(object.type.words);
    if (const auto drawn = startGuids.find(id); drawn != startGuids.end()) {
        const auto text = drawnModelTexts.find(id);
        // An object with no remembered text was last seen without one, so it counts as unchanged
        // as long as its text is still empty.
        const bool sameText =
            text != drawnModelTexts.end() ? text->second == object.modelText : object.modelText.empty();
        const bool queued = redrawSet.contains(id);
        const bool sameGuid = drawn->second == guid;
        if (sameGuid && sameText && !queued) return;
        const PlacedObject* placed = nullptr;
        for (const auto& p : scene.placedObjects)
            if (p.id == id) {
                placed = &p;
                break;
            }
        // A drawing not made here may already show the model that the new text names. Then the
        // text is just remembered and the drawing stays.
        if (sameGuid && !createdDrawings.contains(id) && placed && !queued && !object.modelText.empty() &&
            lowercase(object.modelText) == lowercase(placed->name)) {
            drawnModelTexts[id] = object.modelText;
            return;
        }
        if (placed) {
            // Copied now because forgetDrawing below erases the record that placed points to.
            saved = placed->replacementPairs;
            if (sameText && sameGuid && validInstance(scene, placed->instance)) {
                const std::int32_t mesh = scene.instances[placed->instance].mesh;
                if (validMesh(scene, mesh)) {
                    const auto& parts = scene.meshes[static_cast<std::size_t>(mesh)].parts;
                    // In a redraw for materials alone, overrides for parts the drawn mesh already
                    // has are dropped, which leaves those for the parts it lacks.
                    std::erase_if(overrides, [&](const auto& pair) {
                        return std::any_of(parts.begin(), parts.end(),
                                           [&](const auto& p) { return p.name == pair.second; });
                    });
                }
            }
            // Cutout materials are carried over to the new record but not handed to modelMesh.
            for (const auto& pair : placed->materialPairs)
                if (lowercase(pair.first).find("-cutout-") != std::string::npos) cutouts.push_back(pair);
        }
        forgetDrawing(scene, id);
    }
    // Tested after the old drawing was given up, so replacing a created drawing still works at the
    // limit: 4096 fall to 4095 and the new one fits.
    if (createdDrawings.size() >= kMostCreatedDrawings) {
        log::write(log::Level::warning,
                   fmt::format("object {} is not drawn: {} created objects already are", id, kMostCreatedDrawings));
        return;
    }
    redrawSet.erase(id);
    // A part whose word 83 names another object as its lead has no model of its own. It still gets
    // an instance, with mesh -1, and a record.
    const bool part =
        object.type.words.size() >= 11 && object.type.word(10) != 0 && word(object, 83) > 0 && word(object, 83) != id;
    const std::string model = part ? std::string() : modelNameOf(object);
    // The saved replacements come first and the object's present overrides after them.
    auto pairs = saved;
    pairs.insert(pairs.end(), overrides.begin(), overrides.end());
    const std::int32_t mesh = model.empty() ? -1 : liveModels.modelMesh(model, pairs, scene);
    ts2::scene::Instance instance;
    instance.mesh = mesh;
    instance.name = fmt::format("{} {}", id, model);
    instance.kind = ts2::scene::instance_kind::object;
    instance.objectId = id;
    instance.placement = zeroTransform();
    instance.level = scene.levelOfObjectLevel(object.level);
    instance.shadowShape = objectShadowInfo(object, model, mesh, scene);
    instance.shapeWord = static_cast<std::int16_t>(instance.shadowShape.objectType);
    instance.shadowKind = ts2::scene::objectshadow::castKind(instance.shadowShape);
    const std::uint64_t index = placeInstance(scene, freeInstances, std::move(instance));
    PlacedObject record;
    record.id = id;
    record.instance = index;
    // The record keeps the lot's frame, not the object's place. placeObjectsPass composes the
    // place onto it and takes its inverse to get back to lot space.
    record.placement = lotTransform;
    record.name = model;
    record.materialPairs = cutouts;
    record.materialPairs.insert(record.materialPairs.end(), pairs.begin(), pairs.end());
    record.replacementPairs = saved;
    if (!model.empty()) {
        const std::size_t count = assets.slotNames(guid).size();
        // A slot without a node in the model is kept as an unflagged entry so that the numbers of
        // the later slots stay right. Only the tail is cut: flags 1, 0, 1, 0 leave three slots.
        for (std::size_t j = 0; j < count; ++j) {
            const std::string name = assets.slotName(guid, j);
            const Transform* node = name.empty() ? nullptr : liveModels.builder.nodeTransform(lowercase(model), name);
            record.slots.push_back(ts2::scene::PlacedSlot{node ? *node : zeroTransform(), node != nullptr});
        }
        while (!record.slots.empty() && !record.slots.back().flag) record.slots.pop_back();
    }
    scene.placedObjects.push_back(std::move(record));
    createdDrawings[id] = index;
    // The final shadow kind depends on where the object stands, so it is settled when
    // placeObjectsPass first puts it somewhere.
    shadowPending.insert(index);
    startGuids[id] = guid;
    drawnModelTexts[id] = object.modelText;
    // The new mesh was made with the present overrides, so this version needs no further
    // comparison in syncDrawnObjects.
    overrideVersions[id] = object.materialChanges;
    if (static_cast<std::size_t>(id) < liveModels.materialVersions.size())
        liveModels.materialVersions[static_cast<std::size_t>(id)] = 0;
    if (placementKeys.size() <= static_cast<std::size_t>(id)) placementKeys.resize(static_cast<std::size_t>(id) + 1);
    // A valid key marked as gone differs from the key of a live object, which makes the first pass
    // of placeObjects place the new drawing.
    placementKeys[static_cast<std::size_t>(id)] = PlacementKey{0, 0, 0, 0, 0, 0, 1, 1};
    changedInstances.push_back(index);
}

// Undoes what drawObject recorded for an id. An instance made there is emptied and its index freed
// for reuse; one that came with the scene is only placed nowhere, and its index is not given out
// again.
void LotLife::forgetDrawing(Scene& scene, std::int16_t id) {
    // The entry is kept until the end because the loop needs it to tell the two kinds of drawing
    // apart.
    const auto created = createdDrawings.find(id);
    for (const auto& placed : scene.placedObjects) {
        if (placed.id != id || !validInstance(scene, placed.instance)) continue;
        const std::uint64_t index = placed.instance;
        if (created == createdDrawings.end()) {
            scene.instances[index].placement = zeroTransform();
        } else {
            scene.instances[index] = ts2::scene::Instance{};
            freeInstances.push_back(index);
        }
        dropHeldJoint(scene, index);
        // A move still waiting in the list would otherwise reach whatever takes over the freed
        // index.
        std::erase_if(movedInstances, [index](const auto& moved) { return moved.first == index; });
        restPlacements.erase(index);
        shadowPending.erase(index);
        savedShadowModes.erase(index);
        changedInstances.push_back(index);
    }
    std::erase_if(scene.extraActors, [id](const auto& a) { return a.id == static_cast<std::uint32_t>(id); });
    // Erased only after the loop above, which still walks these records.
    std::erase_if(scene.placedObjects, [id](const auto& p) { return p.id == id; });
    if (static_cast<std::size_t>(id) < placementKeys.size())
        placementKeys[static_cast<std::size_t>(id)] = PlacementKey{};
    startGuids.erase(id);
    drawnModelTexts.erase(id);
    overrideVersions.erase(id);
    failedActors.erase(id);
    // Cached slots are filed under a part's id but measured on its lead's model, so erasing by
    // this id alone would miss them.
    leadSlotCache.clear();
    if (static_cast<std::size_t>(id) < liveModels.materialVersions.size())
        liveModels.materialVersions[static_cast<std::size_t>(id)] = 0;
    if (created != createdDrawings.end()) createdDrawings.erase(created);
}

// Removes actors whose Sim is gone from the world. A removed Sim that is held back keeps its
// actor.
void LotLife::dropGoneSimActors(Scene& scene, bool dropGone) {
    if (!dropGone) return;
    const auto& world = simulation_->world;
    std::vector<ts2::scene::Actor> kept;
    kept.reserve(scene.actors.size());
    std::vector<ts2::scene::Actor> dropped;
    for (auto& actor : scene.actors) {
        bool gone = false;
        // Actors with ids outside the simulation's range are not simulated objects and stay.
        if (actor.id >= 1 && actor.id <= 0x7FFF) {
            const SimObject* o = world.objectIncludingRemoved(static_cast<std::int16_t>(actor.id));
            gone = !o || (o->removed && !o->heldBack);
        }
        (gone ? dropped : kept).push_back(std::move(actor));
    }
    if (dropped.empty()) {
        // The loop has moved the actors out of the scene, so they must be put back even when none
        // was dropped.
        scene.actors = std::move(kept);
        return;
    }
    scene.actors = std::move(kept);
    for (const auto& actor : dropped) {
        for (const auto& part : actor.parts)
            if (validInstance(scene, part.instance)) clearInstance(scene, part.instance);
        simsTried.erase(static_cast<std::int16_t>(actor.id));
        poseMemory.erase(actor.id);
    }
}

// Empties an instance and frees its index. The list itself is not shortened, since other records
// refer to instances by index.
void LotLife::clearInstance(Scene& scene, std::uint64_t index) {
    if (!validInstance(scene, index)) return;
    scene.instances[index] = ts2::scene::Instance{};
    changedInstances.push_back(index);
    freeInstances.push_back(index);
}

// Makes an instance for a picture of a model and returns it with the view that frames it. The
// tests that can fail come before the instance is placed, so a failure leaves no unused one in the
// scene.
std::optional<std::pair<std::uint64_t, ts2::scene::ThumbnailView>>
LotLife::thumbnailInstance(Scene& scene, const std::string& model, const ts2::scene::OverridePairs& pairs) {
    const std::string base = ts2::sim::baseModelName(model);
    if (base.empty()) return std::nullopt;
    const std::int32_t mesh = liveModels.modelMesh(base, pairs, scene);
    if (!validMesh(scene, mesh)) return std::nullopt;
    const auto bounds = liveModels.builder.modelBounds(base);
    if (!bounds) return std::nullopt;
    std::optional<ts2::scene::ThumbnailView> view;
    try {
        if (const auto bytes = assets.readNamed(kResourceNodeType, base + "_cres"))
            for (const auto& entry : ts2::scenegraph::readDataList(*bytes)) {
                // Each usable extension names a node whose box gives the view, and the last one
                // with a box wins.
                if (entry.name != "thumbnailExtension") continue;
                std::string extension = entry.children.empty() ? entry.text : entry.children.front().text;
                if (extension.empty()) continue;
                // The suffix is added where it is missing, so "chair_thumb" is looked up as
                // "chair_thumb_cres".
                if (!lowercase(extension).ends_with("_cres")) extension += "_cres";
                if (const auto box = liveModels.builder.modelBounds(ts2::sim::baseModelName(extension)))
                    if (auto v = ts2::scene::thumbnailViewOfBox(*box)) view = v;
            }
    } catch (const std::exception&) {
        // The view found so far stands.
    }
    // Without a usable extension the model's own bounds give the view.
    if (!view) view = ts2::scene::thumbnailViewOfBox(*bounds);
    if (!view) return std::nullopt;
    ts2::scene::Instance instance;
    instance.mesh = mesh;
    instance.name = base;
    instance.kind = ts2::scene::instance_kind::object;
    instance.shadowKind = 4;
    const std::uint64_t index = placeInstance(scene, freeInstances, std::move(instance));
    changedInstances.push_back(index);
    return std::pair{index, *view};
}

std::optional<std::pair<std::uint64_t, ts2::scene::ThumbnailView>>
LotLife::catalogThumbnailInstance(Scene& scene, std::uint32_t guid) {
    const auto* definition = simulation_->codeSource.definition(guid);
    if (!definition) return std::nullopt;
    std::string model;
    // Word 72 is the index of the model's name in the definition's texts, with 0 for none. The
    // length is tested first, so a short definition simply yields no picture.
    if (definition->type.words.size() > 72 && definition->type.words[72] != 0)
        model = assets.textAt(definition->group, kModelTexts, definition->type.words[72]).value_or(std::string());
    if (model.empty()) return std::nullopt;
    return thumbnailInstance(scene, model, {});
}

// --- placement ---

std::optional<Transform> LotLife::restPlacement(const Scene& scene, const PlacedObject& placed) const {
    // An animated object's instance holds the placement of the moment. The stored rest is where it
    // stands without its animation, and that is what slots and bones are measured from.
    if (const auto rest = restPlacements.find(placed.instance); rest != restPlacements.end()) return rest->second;
    if (!validInstance(scene, placed.instance)) return std::nullopt;
    return scene.instances[placed.instance].placement;
}

// The first pass places what has changed, and later ones what lies in the containers just placed.
// When a table with a plate moves and food lies on the plate, the passes place table, plate and
// food in turn, and the fourth finds nothing and ends the loop. The limit of nine passes stops
// containers that refer to each other.
void LotLife::placeObjects(Scene& scene) {
    std::set<std::int32_t> previous;
    for (int pass = 0; pass <= 8; ++pass) {
        std::set<std::int32_t> placed;
        placeObjectsPass(scene, previous, placed, pass == 0);
        if (placed.empty()) break;
        previous = std::move(placed);
    }
}

// Gathers what an object's placement depends on. An object that is gone or held back leaves the
// other fields at their defaults, so two such keys are equal whatever its last position was.
LotLife::PlacementKey LotLife::placementKeyOf(const SimObject* o, std::int16_t id) const {
    PlacementKey key;
    if (o && !o->removed && !o->heldBack && !heldBackObjects.contains(id)) {
        key.x = o->x;
        key.y = o->y;
        key.level = o->level;
        key.facing = word(*o, 65);
        key.container = word(*o, 66);
        key.slot = word(*o, 67);
    } else {
        key.gone = 1;
    }
    return key;
}

// Tells, without changing anything, whether syncDrawnObjects and placeObjects would find nothing
// new. Its tests repeat theirs, so a field added to placementKeyOf or another reason to redraw has
// to be added here as well.
bool LotLife::drawnSceneCurrent(const Scene& scene) const {
    const auto& world = simulation_->world;
    if (!drawnSetCurrent || world.objects.size() != rememberedObjectCount || world.serialCounter != rememberedSerial)
        return false;
    if (!simsTriedStamp.everySim || simsTriedStamp.changeCount != world.changeCount ||
        simsTriedStamp.tried != simsTried.size())
        return false;
    for (const auto& placed : scene.placedObjects) {
        if (placed.id < 0 || placed.id > 0x7FFF || !validInstance(scene, placed.instance)) continue;
        const auto id = static_cast<std::int16_t>(placed.id);
        if (static_cast<std::size_t>(id) >= placementKeys.size()) return false;
        const PlacementKey& stored = placementKeys[static_cast<std::size_t>(id)];
        const SimObject* o = world.objectIncludingRemoved(id);
        // A key that is not valid yet means the object has not been through placeObjects.
        if (!stored.valid) return false;
        const bool live =
            o && !o->removed && !o->heldBack && (heldBackObjects.empty() || !heldBackObjects.contains(id));
        if (!live) {
            if (!stored.gone) return false;
            continue;
        }
        if (stored.gone || stored.x != o->x || stored.y != o->y || stored.level != o->level ||
            stored.facing != word(*o, 65) || stored.container != word(*o, 66) || stored.slot != word(*o, 67))
            return false;
        if (!o->materialOverrides.empty()) {
            const auto seen = overrideVersions.find(id);
            if (seen == overrideVersions.end() || seen->second != o->materialChanges) return false;
        }
    }
    return true;
}

// Goes over the drawn objects once. The first pass places those whose key changed; later ones
// place those whose container is in previous. The ids placed are returned in placed for the next
// pass.
void LotLife::placeObjectsPass(Scene& scene, const std::set<std::int32_t>& previous, std::set<std::int32_t>& placed,
                               bool firstPass) {
    auto& world = simulation_->world;
    for (std::size_t p = 0; p < scene.placedObjects.size(); ++p) {
        const PlacedObject& object = scene.placedObjects[p];
        if (object.id < 0 || object.id > 0x7FFF || !validInstance(scene, object.instance)) continue;
        const auto id = static_cast<std::int16_t>(object.id);
        const SimObject* o = world.objectIncludingRemoved(id);
        PlacementKey key = placementKeyOf(o, id);
        if (placementKeys.size() <= static_cast<std::size_t>(id))
            placementKeys.resize(static_cast<std::size_t>(id) + 1);
        PlacementKey& stored = placementKeys[static_cast<std::size_t>(id)];
        const bool containerPlaced = !key.gone && key.container > 0 && previous.contains(key.container);
        bool place = false;
        // A key not seen before is merely recorded and the drawing stays where it is, so objects
        // that came placed with the scene are not moved.
        if (firstPass && stored.valid && !stored.sameAs(key)) place = true;
        else if (containerPlaced) place = true;
        else if (firstPass) {
            key.valid = 1;
            stored = key;
        }
        if (!place) continue;
        // placementKeyOf does not set the valid flag, so it is carried over from the stored key.
        const std::uint8_t valid = stored.valid;
        stored = key;
        stored.valid = valid;
        placed.insert(object.id);
        const std::uint64_t instance = object.instance;
        // Whatever held the object before lets go first; if a Sim still holds it, the attachment
        // is made again below.
        dropHeldJoint(scene, instance);
        std::optional<Transform> placement;
        if (key.gone) {
            placement = zeroTransform();
        } else if (key.container <= 0) {
            if (key.x == ts2::sim::kNoPlace || key.y == ts2::sim::kNoPlace) {
                placement = zeroTransform();
            } else {
                if (!scene.floorHeight) continue;
                const auto [sx, sy] = ts2::scene::scenePointOf(static_cast<float>(key.x) / 65536.0f,
                                                               static_cast<float>(key.y) / 65536.0f);
                // An object with a fixed height stands at it, wherever its floor is.
                const auto fixed = o->fixedHeight();
                // A fixed height comes first, then the standing height, which also takes facing
                // and two object words, then the plain floor. A height that is not finite becomes
                // 0, so it can't spoil the matrix.
                const float height = fixed ? *fixed
                                           : (scene.standHeight ? scene.standHeight(key.level, sx, sy, key.facing,
                                                                                    word(*o, 77), word(*o, 106))
                                                                : scene.floorHeight(key.level, sx, sy));
                placement =
                    lotPlacement(object.placement, key.x, key.y, std::isfinite(height) ? height : 0.0f, key.facing);
            }
        } else {
            // The chain of containers up to a Sim that holds it, or to a free container.
            std::int16_t container = key.container, slot = key.slot;
            Transform offset;
            const ts2::scene::Actor* holder = nullptr;
            // Climbs at most nine containers, so container words that form a circle can't hang it.
            // For a cup on a tray in a Sim's hand, the first step takes up the tray's slot as
            // offset and the second finds the Sim.
            for (int step = 0; step < 9; ++step) {
                const auto cid = static_cast<std::uint32_t>(container);
                const auto sim = std::find_if(scene.actors.begin(), scene.actors.end(),
                                              [cid](const auto& a) { return a.id == cid; });
                if (sim != scene.actors.end()) {
                    holder = &*sim;
                    break;
                }
                const SimObject* c = world.object(container);
                if (!c || c->isPerson() || word(*c, 66) <= 0) break;
                if (const PlacedObject* cp = placedObjectOf(scene, container))
                    if (slot >= 0 && static_cast<std::size_t>(slot) < cp->slots.size() &&
                        cp->slots[static_cast<std::size_t>(slot)].flag)
                        offset = cp->slots[static_cast<std::size_t>(slot)].transform.compose(offset);
                container = word(*c, 66);
                slot = word(*c, 67);
            }
            if (holder) {
                auto& sim = scene.actors[static_cast<std::size_t>(holder - scene.actors.data())];
                // A slot the Sim has no bone for gives bone -1, and the object is attached all the
                // same.
                const std::int32_t bone = slot >= 0 && static_cast<std::size_t>(slot) < sim.slotBones.size()
                                              ? sim.slotBones[static_cast<std::size_t>(slot)]
                                              : -1;
                sim.attachments.push_back(ts2::scene::Attachment{instance, bone, offset});
                const SimObject* so = world.object(static_cast<std::int16_t>(sim.id));
                // A held object has no placement of its own. It is lit from where the Sim stands,
                // and the rest of the pass is skipped for it.
                relightInstance(scene, instance, sim.modelFrame.inverse().compose(sim.placement),
                                (so ? so->level : 1) - 1);
                continue;
            }
            // In a drawn container the object stands at its slot or, without a usable one, at the
            // container's rest placement. If the container has no drawing, the slot is sought on
            // its lead's model.
            if (const PlacedObject* cp = placedObjectOf(scene, key.container);
                cp && validInstance(scene, cp->instance)) {
                placement =
                    key.slot >= 0 ? slotTransform(*cp, static_cast<std::size_t>(key.slot), scene) : std::nullopt;
                if (!placement) placement = restPlacement(scene, *cp);
            } else if (key.slot >= 0) {
                placement = leadSlotTransform(key.container, static_cast<std::size_t>(key.slot), scene);
            }
            // With no place found the instance stays where it was.
            if (!placement) continue;
        }
        auto& inst = scene.instances[instance];
        // Object levels count from 1 and the scene's from its lowest level, so with a lowest level
        // of -1, object level 2 becomes 0.
        inst.level = key.level - 1 + scene.lowestLevel();
        inst.placement = *placement;
        // The old rest placement no longer holds; followBones takes the new placement as its rest
        // the next time it moves the object.
        restPlacements.erase(instance);
        movedInstances.emplace_back(instance, *placement);
        const Transform inLot = object.placement.inverse().compose(*placement);
        relightInstance(scene, instance, inLot, key.level - 1);
        // All zeros in the first eleven entries is the placement of an object that stands nowhere.
        // Its shadow then stays pending until it is really put down.
        const bool standing =
            std::any_of(placement->m.begin(), placement->m.begin() + 11, [](float v) { return v != 0; });
        if (!key.gone && standing && shadowPending.erase(instance)) {
            const std::uint8_t kind = ts2::scene::objectshadow::castKind(inst.shadowShape);
            const int level = ts2::scene::levelOfPlacement(scene.floorHeight, inLot, inst.level - scene.lowestLevel());
            // Room 0 is taken as outdoors. Entries 3 and 7 of the matrix are the position on the
            // lot plane.
            const bool outdoors = scene.roomAt && scene.roomAt(level + 1, inLot.m[3], inLot.m[7]) == 0;
            inst.shadowKind = ts2::scene::objectshadow::placedShadowKind(kind, outdoors, inst.shadowShape);
            if (kind == 2) {
                inst.shadowMesh = inst.mesh;
                // The facing is turned into the shadow's own direction and wrapped to eight: 0
                // gives 2, and 5 gives -3 & 7 = 5.
                inst.shadowFacing = static_cast<std::uint8_t>((2 - key.facing) & 7);
            }
            // The shadow kind was just set anew, so an older saved one must not be restored by
            // updateShadowKinds.
            savedShadowModes.erase(instance);
        }
    }
}

const PlacedObject* LotLife::placedObjectOf(const Scene& scene, std::int32_t id) const {
    // The pointer leads into scene.placedObjects and holds only until that list changes.
    for (const auto& placed : scene.placedObjects)
        if (placed.id == id) return &placed;
    return nullptr;
}

// Gives a slot's place in the scene. While the object plays a main animation the bone named like
// the slot is used, so what lies there moves along; otherwise, or if there is no such bone, the
// model's fixed slot is.
std::optional<Transform> LotLife::slotTransform(const PlacedObject& placed, std::size_t slot, const Scene& scene) {
    if (slot >= placed.slots.size() || !placed.slots[slot].flag) return std::nullopt;
    const auto rest = restPlacement(scene, placed);
    if (!rest) return std::nullopt;
    if (placed.id >= 0 && placed.id <= 0x7FFF) {
        const SimObject* o = simulation_->world.object(static_cast<std::int16_t>(placed.id));
        if (o && o->mainAnimation) {
            const std::string name = lowercase(assets.slotName(o->guid(), slot));
            if (!name.empty()) {
                const std::vector<ts2::scene::HeldJoint>* entry = nullptr;
                // Joints already worked out for this object in the current pose, if there are any,
                // are handed on to boneTransform.
                if (pose)
                    if (const auto found = pose->poseStates.find(static_cast<std::uint32_t>(placed.id));
                        found != pose->poseStates.end())
                        entry = &found->second;
                if (const auto bone =
                        liveModels.boneTransform(*o, shownTimeMs(), animations, placed.name, name, nullptr, entry))
                    return rest->compose(*bone);
            }
        }
    }
    return rest->compose(placed.slots[slot].transform);
}

// Finds the slot of a part without a drawing of its own on the model of its lead, by the name of
// the slot's bone. An object that is its own lead has nowhere further to look.
std::optional<Transform> LotLife::leadSlotTransform(std::int32_t id, std::size_t slot, const Scene& scene) {
    if (id < 1 || id > 0x7FFF) return std::nullopt;
    const SimObject* o = simulation_->world.object(static_cast<std::int16_t>(id));
    if (!o) return std::nullopt;
    const std::int16_t lead = word(*o, 83);
    if (lead == id) return std::nullopt;
    const PlacedObject* leadPlaced = placedObjectOf(scene, lead);
    if (!leadPlaced) return std::nullopt;
    if (leadPlaced->name.empty() || !validInstance(scene, leadPlaced->instance)) return std::nullopt;
    // A bone that isn't found is cached too, as an empty entry, so the rig is searched once for
    // each part and slot until forgetDrawing clears the cache.
    auto [entry, made] = leadSlotCache.try_emplace(std::pair{id, static_cast<std::uint64_t>(slot)});
    if (made) {
        const std::string name = assets.slotName(o->guid(), slot);
        if (!name.empty()) {
            const auto rig = liveModels.objectRig(leadPlaced->name, leadPlaced->posedJoints);
            const std::int32_t bone = rig->boneIndex(lowercase(name));
            if (bone >= 0) {
                std::vector<Transform> bones;
                ts2::scene::poseRig(*rig, nullptr, 0, bones, nullptr);
                if (static_cast<std::size_t>(bone) < bones.size())
                    entry->second = bones[static_cast<std::size_t>(bone)];
            }
        }
    }
    if (!entry->second) return std::nullopt;
    const auto rest = restPlacement(scene, *leadPlaced);
    if (!rest) return std::nullopt;
    // The cached bone is relative to the lead, so it stays right when the lead is moved.
    return rest->compose(*entry->second);
}

// Moves drawn objects along with their main animation's root node. Held objects and those that
// have an extra actor under their id are left out.
void LotLife::followBones(Scene& scene) {
    auto& world = simulation_->world;
    for (auto& placed : scene.placedObjects) {
        if (placed.rootNode.empty() || placed.id < 0 || placed.id > 0x7FFF || !validInstance(scene, placed.instance) ||
            heldInstances.contains(placed.instance))
            continue;
        const SimObject* o = world.object(static_cast<std::int16_t>(placed.id));
        if (!o || !o->mainAnimation) continue;
        const auto id = static_cast<std::uint32_t>(placed.id);
        if (std::any_of(scene.extraActors.begin(), scene.extraActors.end(), [id](const auto& a) { return a.id == id; }))
            continue;
        const auto bone = liveModels.boneTransform(*o, shownTimeMs(), animations, placed.name, placed.rootNode,
                                                   &placed.joints, nullptr);
        if (!bone) continue;
        // Only the first call stores the present placement as the rest. Later ones start from that
        // same rest, so the animation's movement does not add up from frame to frame.
        auto [rest, made] = restPlacements.try_emplace(placed.instance, scene.instances[placed.instance].placement);
        // From here on the joints are in scene space, which is how effectPlace reads them.
        for (auto& joint : placed.joints) joint.transform = rest->second.compose(joint.transform);
        // The inverse takes out the node's place in the resting model: while the bone stands at
        // rootTransform, the object stays exactly at its rest placement.
        const Transform next = rest->second.compose(*bone).compose(placed.rootTransform.inverse());
        auto& instance = scene.instances[placed.instance];
        if (next.m != instance.placement.m) {
            instance.placement = next;
            movedInstances.emplace_back(placed.instance, next);
        }
    }
}

// Rebuilds what animated objects carry in their slots from the keys that placeObjects stored, so
// it has to run after that.
void LotLife::attachHeldObjects(Scene& scene) {
    for (auto& actor : scene.extraActors) actor.attachments.clear();
    if (scene.extraActors.empty()) return;
    for (const auto& placed : scene.placedObjects) {
        if (placed.id < 0 || static_cast<std::size_t>(placed.id) >= placementKeys.size() ||
            !validInstance(scene, placed.instance))
            continue;
        const PlacementKey& key = placementKeys[static_cast<std::size_t>(placed.id)];
        // Only live objects in a numbered slot of a container can hang on a bone.
        if (!key.valid || key.gone || key.container <= 0 || key.slot < 0) continue;
        const auto cid = static_cast<std::uint32_t>(key.container);
        const auto actor = std::find_if(scene.extraActors.begin(), scene.extraActors.end(),
                                        [cid](const auto& a) { return a.id == cid; });
        if (actor == scene.extraActors.end() || static_cast<std::size_t>(key.slot) >= actor->slotBones.size()) continue;
        const std::int32_t bone = actor->slotBones[static_cast<std::size_t>(key.slot)];
        if (bone < 0) continue;
        actor->attachments.push_back(ts2::scene::Attachment{placed.instance, bone, Transform{}});
        // The object now follows the animated object, so a Sim must not carry it as well.
        dropHeldJoint(scene, placed.instance);
    }
}

// --- visibility, shadows, tints and light ---

bool LotLife::objectHidden(std::int32_t id) const {
    if (id < 1 || id > 0x7FFF) return false;
    const SimObject* o = simulation_->world.object(static_cast<std::int16_t>(id));
    // Either of the two bits in 0x21 is enough to hide the object.
    return o && (word(*o, 98) & 0x21) != 0;
}

// Sets the flag afresh on each call, so an object shows again as soon as its bits are cleared. The
// parts of a Sim share one answer.
void LotLife::updateHiddenInstances(Scene& scene) {
    for (const auto& placed : scene.placedObjects)
        if (validInstance(scene, placed.instance))
            scene.instances[placed.instance].hidden = objectHidden(placed.id) ? 1 : 0;
    for (const auto& actor : scene.actors) {
        const std::uint8_t hidden = objectHidden(static_cast<std::int32_t>(actor.id)) ? 1 : 0;
        for (const auto& part : actor.parts)
            if (validInstance(scene, part.instance)) scene.instances[part.instance].hidden = hidden;
    }
}

// A held object whose shadow would be of cast kind 2 gets kind 4 while it is held, and its former
// kind back when it is released. The saved entry also marks it as already changed, so a second
// call does not save the 4 over the former kind.
void LotLife::updateShadowKinds(Scene& scene) {
    for (const auto& placed : scene.placedObjects) {
        if (!validInstance(scene, placed.instance)) continue;
        auto& instance = scene.instances[placed.instance];
        const bool held = heldInstances.contains(placed.instance);
        const auto saved = savedShadowModes.find(placed.instance);
        if (!held && saved != savedShadowModes.end()) {
            instance.shadowKind = saved->second;
            savedShadowModes.erase(saved);
        } else if (held && saved == savedShadowModes.end() &&
                   ts2::scene::objectshadow::castKind(instance.shadowShape) == 2) {
            savedShadowModes.emplace(placed.instance, instance.shadowKind);
            instance.shadowKind = 4;
        }
    }
}

void LotLife::updateTints(Scene& scene) {
    const auto& world = simulation_->world;
    for (const auto& placed : scene.placedObjects) {
        if (placed.id < 0 || placed.id > 0x7FFF || !validInstance(scene, placed.instance)) continue;
        std::optional<std::array<float, 4>> tint;
        const SimObject* o = world.object(static_cast<std::int16_t>(placed.id));
        if (o && word(*o, 135) == 4) {
            const auto byte = [](std::int16_t v) {
                // Only the low byte counts, scaled to 0 to 1: 51 gives 0.2.
                return static_cast<float>(static_cast<std::uint16_t>(v) & 0xFF) / 255.0f;
            };
            // The opacity is the smaller of words 136 and 121, so either can fade the object.
            tint = std::array<float, 4>{byte(word(*o, 137)), byte(word(*o, 138)), byte(word(*o, 139)),
                                        byte(std::min(word(*o, 136), word(*o, 121)))};
        }
        std::uint8_t refusal = 0;
        // Refusal and highlight replace the object's own tint. The highlighted object turns grey
        // even if it is also refused; other refused ones turn red.
        if (refusedObjects.contains(placed.id) || (highlightedObject != 0 && highlightedObject == placed.id)) {
            refusal = 1;
            tint = highlightedObject == placed.id ? std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.9f}
                                                  : std::array<float, 4>{1.0f, 0.1f, 0.1f, 0.9f};
        }
        auto& instance = scene.instances[placed.instance];
        // Two tints are compared by value; otherwise it is a change if just one of them exists.
        const bool changed =
            (instance.tint && tint) ? *instance.tint != *tint : instance.tint.has_value() != tint.has_value();
        if (changed || instance.refused != refusal) {
            instance.tint = tint;
            instance.refused = refusal;
            tintedInstances.push_back(placed.instance);
        }
    }
}

// Works out the light for one instance as if it stood at lotSpace, its place in the lot's own
// frame. The index goes to relitInstances only if something changed.
void LotLife::relightInstance(Scene& scene, std::uint64_t index, const Transform& lotSpace, std::int32_t level) {
    if (!validInstance(scene, index)) return;
    auto& instance = scene.instances[index];
    bool relit = false;
    if (scene.objectSun && instance.kind == ts2::scene::instance_kind::object) {
        // The sun is asked with a copy because it reads the placement from the instance, and the
        // real one has to stay in the scene's frame.
        ts2::scene::Instance copy = instance;
        copy.placement = lotSpace;
        auto values = scene.objectSun(scene, copy);
        if (values != instance.partValues) {
            instance.partValues = std::move(values);
            relit = true;
        }
    }
    if (scene.objectLighting && instance.lightGroup != 2 && validMesh(scene, instance.mesh)) {
        const int at = ts2::scene::levelOfPlacement(scene.floorHeight, lotSpace, level);
        const auto sets = scene.objectLighting(scene.meshes[static_cast<std::size_t>(instance.mesh)], lotSpace, at,
                                               static_cast<ts2::scene::LightGroup>(instance.lightGroup));
        std::vector<std::int32_t> indexes;
        bool full = false;
        for (const auto& set : sets) {
            // Equal light sets are stored once and shared by index, so instances lit alike add
            // nothing to the list.
            const auto found = std::find(scene.objectLightings.begin(), scene.objectLightings.end(), set);
            if (found != scene.objectLightings.end()) {
                indexes.push_back(static_cast<std::int32_t>(found - scene.objectLightings.begin()));
            } else if (scene.objectLightings.size() >= kMostLightSets) {
                // Without room for a set the instance keeps its former light sets instead of
                // getting an incomplete list.
                full = true;
                break;
            } else {
                // The size before the append is the index the new set will have.
                indexes.push_back(static_cast<std::int32_t>(scene.objectLightings.size()));
                scene.objectLightings.push_back(set);
            }
        }
        if (!full) {
            std::int32_t single = -1;
            std::vector<std::int32_t> perPart;
            // Parts lit alike share one index: 5, 5, 5 gives the single index 5 and no list, while
            // 5, 7 gives -1 and the list. Without sets both stay empty, with -1 as the index.
            if (!indexes.empty() &&
                std::all_of(indexes.begin(), indexes.end(), [&](auto i) { return i == indexes.front(); }))
                single = indexes.front();
            else perPart = std::move(indexes);
            if (single != instance.lightingIndex || perPart != instance.lightingIndexes) {
                instance.lightingIndex = single;
                instance.lightingIndexes = std::move(perPart);
                relit = true;
            }
        }
    }
    if (relit) relitInstances.push_back(index);
}

// Relights all that is drawn, objects before Sims. What a Sim holds is lit again in the second
// loop from the Sim's place, which therefore wins over the object's own last placement.
void LotLife::relightObjects(Scene& scene) {
    for (const auto& placed : scene.placedObjects) {
        if (!validInstance(scene, placed.instance)) continue;
        const auto& instance = scene.instances[placed.instance];
        // An object that stands nowhere has no place to take light from.
        if (isZero(instance.placement)) continue;
        relightInstance(scene, placed.instance, placed.placement.inverse().compose(instance.placement),
                        instance.level - scene.lowestLevel());
    }
    for (const auto& actor : scene.actors) {
        const Transform inLot = actor.modelFrame.inverse().compose(actor.placement);
        for (const auto& part : actor.parts)
            if (validInstance(scene, part.instance))
                relightInstance(scene, part.instance, inLot,
                                scene.instances[part.instance].level - scene.lowestLevel());
        // Held objects take the level of the Sim's first part, or 0 if it has none that is valid.
        const std::int32_t level = !actor.parts.empty() && validInstance(scene, actor.parts.front().instance)
                                       ? scene.instances[actor.parts.front().instance].level - scene.lowestLevel()
                                       : 0;
        for (const auto& attachment : actor.attachments) relightInstance(scene, attachment.instance, inLot, level);
    }
    // An instance can be relit twice, as an object and as something held. std::unique removes only
    // neighbouring equals, so the list is sorted first.
    std::sort(relitInstances.begin(), relitInstances.end());
    relitInstances.erase(std::unique(relitInstances.begin(), relitInstances.end()), relitInstances.end());
}

} // namespace app

// The objects pass of the lot scene: every lot object with a model becomes one scene instance
// and one placed-object record, seated on its level and moved onto its container's slot.
#include "scene/lot_scene.hpp"

#include "content/neighborhood.hpp"
#include "diagnostics/log.hpp"
#include "formats/cobject.hpp"
#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "formats/scenegraph_object.hpp"
#include "scene/sims.hpp"

#include "scene/lowercase.hpp"
#include "scene/object_footprint.hpp"
#include "scene/object_shadow.hpp"
#include "scene/water_look.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

namespace ts2::scene::lotscene {

namespace {

constexpr float kLotEdge = 256.0f;

std::int16_t dataField(const content::LotObject& object, std::size_t index) {
    return object.record.objectData.at(index);
}

// The saved placement is seven words holding the bit patterns of floats: three for the
// translation, then four for the rotation. They are reinterpreted, not converted, so 0x3F800000
// becomes 1.0. An object without saved joints gives an empty list.
std::vector<JointPose> posedJoints(const content::Lot& lot, std::uint32_t id) {
    std::vector<JointPose> joints;
    const auto found = lot.objectJoints.find(id);
    if (found == lot.objectJoints.end()) return joints;
    for (const auto& joint : found->second) {
        JointPose pose;
        pose.name = joint.name;
        for (std::size_t i = 0; i < 3; ++i) pose.translation[i] = std::bit_cast<float>(joint.placement[i]);
        for (std::size_t i = 0; i < 4; ++i) pose.rotation[i] = std::bit_cast<float>(joint.placement[3 + i]);
        joints.push_back(std::move(pose));
    }
    return joints;
}

// Null both when the object has no type entry and when the assets find no definition, so callers
// test one pointer.
const objd::ObjectDefinition* definitionOf(Assets& assets, const content::LotObject& object) {
    return object.typeEntry ? assets.objectDefinition(object.typeEntry->definitionId) : nullptr;
}

// Definition field 9, the object's type; 0 without a definition of ten fields.
std::uint16_t objectTypeOf(Assets& assets, const content::LotObject& object) {
    const auto* definition = definitionOf(assets, object);
    return definition && definition->words.size() >= 10 ? definition->words[9] : 0;
}

// The object's own material choices: each (subset, material) entry becomes a pair whose material
// keeps the cutout of the material it replaces.
OverridePairs replacementPairs(const content::LotObject& object, const OverridePairs& blockPairs) {
    OverridePairs pairs;
    if (!object.record.objectPart) return pairs;
    for (const auto& entry : object.record.objectPart->textTriples) {
        // An entry needs both a subset and a material; a half-filled one would make a pair that
        // names nothing.
        if (entry.second.empty() || entry.third.empty()) continue;
        // Pairs hold the material first and the subset second. The lower-cased subset serves only
        // the cutout lookup; the pair keeps the stored spelling.
        pairs.emplace_back(cutoutName(entry.third, lowercase(entry.second), blockPairs), entry.second);
    }
    return pairs;
}

} // namespace

std::string defaultModelName(Assets& assets, const content::LotObject& object) {
    if (!object.typeEntry) return {};
    const auto* definition = assets.objectDefinition(object.typeEntry->definitionId);
    if (definition == nullptr) return {};
    const auto group = assets.objectGroup(object.typeEntry->definitionId);
    if (!group) return {};
    std::int32_t index = object.record.objectData.at(0);
    // Only a zero in data field 0 falls back to definition word 72. With field 0 at 0 and word 72
    // at 3, text 3 is used; a negative field stays negative and yields no name below.
    if (index == 0) index = definition->words.size() > 72 ? definition->words[72] : 0;
    if (index <= 0) return {};
    return assets.textAt(*group, 0x85, std::size_t(index)).value_or(std::string());
}

std::optional<float> floatingHeight(const lotrecords::TileGrid* water, std::uint16_t flags, bool groundLevel, float x,
                                    float y, float ground) {
    if ((flags & 0x4000) == 0 || !groundLevel || water == nullptr) return std::nullopt;
    const auto level = terrainValueAt(*water, x, y);
    // Written as a negated "less than" so that ground level with the water, or a NaN on either
    // side, gives no floating height. Ground at -0.5 under water at 0 floats at 0; ground at 0
    // does not float.
    if (!level || !(ground < *level)) return std::nullopt;
    return level;
}

// Takes two passes, because the rim can't be told until the full x and y extent over all parts is
// known. A mesh without vertices returns the starting values, 1e9 for the lowest and -1e9 for the
// other two.
std::array<float, 3> LotSceneBuilder::meshHeightBounds(int mesh) const {
    const Mesh& m = builder.scene.meshes.at(std::size_t(mesh));
    float low = 1e9f, high = -1e9f, rim = -1e9f;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& part : m.parts)
        for (std::size_t v = 0; v + 2 < part.positions.size(); v += 3) {
            minX = std::min(minX, part.positions[v]);
            maxX = std::max(maxX, part.positions[v]);
            minY = std::min(minY, part.positions[v + 1]);
            maxY = std::max(maxY, part.positions[v + 1]);
            low = std::min(low, part.positions[v + 2]);
            high = std::max(high, part.positions[v + 2]);
        }
    for (const auto& part : m.parts)
        for (std::size_t v = 0; v + 2 < part.positions.size(); v += 3) {
            const float px = part.positions[v], py = part.positions[v + 1];
            // A vertex is on the rim when it lies within 0.001 of any side of the bounding
            // rectangle, which absorbs rounding in the model's coordinates.
            const bool onRim = std::fabs(px - minX) <= 0.001f || std::fabs(px - maxX) <= 0.001f ||
                               std::fabs(py - minY) <= 0.001f || std::fabs(py - maxY) <= 0.001f;
            if (onRim) rim = std::max(rim, part.positions[v + 2]);
        }
    return {low, high, rim};
}

// Collects what decides the shadow kind. Without a mesh, the two model answers keep their
// defaults, while the type, flags and style still come from the object.
ShadowShape LotSceneBuilder::shadowInputs(const content::LotObject& object, const std::string& model, int mesh) {
    ShadowShape inputs;
    inputs.objectType = objectTypeOf(assets, object);
    if (const Mesh* drawn = builder.scene.meshAt(mesh)) {
        inputs.hasModel = !drawn->parts.empty() && lowercase(model) != "nullmodel";
        for (const auto& part : drawn->parts)
            if (objectshadow::isShadowMesh(part.name)) inputs.hasShadowMesh = 1;
    }
    // Only the low byte of each data field is kept, so 0x0123 becomes 0x23.
    inputs.flagsA = std::uint8_t(dataField(object, 8));
    inputs.flagsB = std::uint8_t(dataField(object, 13));
    inputs.style = dataField(object, 68);
    return inputs;
}

// Directions turn against the yaw: 0 gives a quarter turn, 2 gives 0 and 4 gives minus a quarter
// turn.
float directionYaw(int direction) {
    constexpr float pi = 3.1415927f;
    return pi / 2.0f - float(direction) * pi / 4.0f;
}

// Works in two stages. The first loop filters the lot's objects and gives each kept one a
// placement of its own; the second seats contained objects on their containers and then makes the
// instances. Splitting them lets an object name a container that comes later in the lot's list.
void LotSceneBuilder::drawObjects() {
    // The scene records come from the lot package when the builder is named by its path; a lot
    // named otherwise (a lot model made in memory) gives the model names its reader kept.
    std::optional<dbpf::Package> package;
    // These point into the package's entry list, so the package has to stay open and unchanged
    // while they are in use. For a repeated instance number the last entry wins.
    std::map<std::uint32_t, const dbpf::IndexEntry*> sceneRecords;
    // With an error code passed in, a name that is no readable path counts as "not a file" instead
    // of throwing.
    std::error_code missing;
    if (!name.empty() && std::filesystem::is_regular_file(std::filesystem::path(name), missing)) {
        package.emplace(std::filesystem::path(name));
        for (const auto& entry : package->entries)
            if (entry.key.type == cobject::kObjectClassId) sceneRecords[entry.key.instance] = &entry;
    }
    // Holds indices into lotObjects, not pointers, because the list still grows and may move its
    // elements.
    std::map<std::uint32_t, std::size_t> placementById;
    for (const auto& object : lot.objects) {
        const float x = object.record.reals1[0];
        const float y = object.record.reals1[1];
        const std::int32_t levelNumber = std::int32_t(object.record.number1);
        const std::int16_t direction = dataField(object, 1);
        const std::string objectName = object.typeEntry ? object.typeEntry->name : std::string();
        const auto noteObject = [&](const std::string& model, const std::string& reason) {
            note(object.id, objectName, model, x, y, levelNumber, direction, reason);
        };
        // The test asks for being inside and negates it, so a NaN coordinate is also rejected.
        // Both 0 and 256 count as on the lot.
        if (!(x >= 0 && x <= kLotEdge && y >= 0 && y <= kLotEdge)) {
            noteObject("", "off the lot");
            continue;
        }
        // The parts of a multi-tile object other than its lead are drawn by the lead's model.
        if (const auto lead = assets.multiTileLeadOf(object)) {
            // Remembered although not drawn: objects standing on this part name its id as their
            // container, and that must later lead to the drawn lead.
            multiTileParts[object.id] = &object;
            noteObject("", fmt::format("part of {}", *lead));
            continue;
        }
        std::optional<scenegraph::ObjectBlock> block;
        if (package) {
            const auto entry = sceneRecords.find(object.id);
            if (entry == sceneRecords.end()) {
                ++report.failedObjects;
                noteObject("", "no scene record");
                continue;
            }
            // A record that can't be read costs only its own object; it is counted and noted, and
            // the loop goes on.
            try {
                block = scenegraph::readObjectBlock(package->read(*entry->second));
            } catch (const std::exception& e) {
                ++report.failedObjects;
                noteObject("", e.what());
                continue;
            }
        } else if (const auto record = lot.objectNames.find(object.id); record != lot.objectNames.end()) {
            // Only the model name is known here, so the pair list is empty and material changes
            // come from the object's own replacements alone.
            block = scenegraph::ObjectBlock{record->second, {}};
        } else {
            ++report.failedObjects;
            noteObject("", "no scene record");
            continue;
        }
        const std::string model = block->name.empty() ? defaultModelName(assets, object) : block->name;
        const std::string lowered = lowercase(model);
        // These names mean the object draws nothing, which is no failure, so no failure counter
        // moves.
        if (lowered.empty() || lowered == "nullmodel" || lowered == "nomodel") {
            noteObject(model, "no model");
            continue;
        }
        const OverridePairs& blockPairs = block->pairs;
        OverridePairs replacements = replacementPairs(object, blockPairs);
        // The combined list has the record's pairs first and the object's replacements after them.
        // The replacements are also kept apart, for the placed-object record.
        OverridePairs materialPairs = blockPairs;
        materialPairs.insert(materialPairs.end(), replacements.begin(), replacements.end());
        const auto joints = posedJoints(lot, object.id);
        std::string modelKey;
        const int mesh = builder.modelWithJoints(model, materialPairs, joints.data(), joints.size(), modelKey);
        // A negative mesh alone isn't enough to drop the object. When the model's resource node
        // exists it goes on and later gets an instance without a mesh, so it can still be found by
        // id and hold other objects.
        if (mesh < 0 && !assets.readNamed(kResourceNodeType, model + "_cres")) {
            ++report.missingModels;
            report.missingModelNames.push_back(model);
            noteObject(model, "model not found");
            continue;
        }

        // Everything below is laid in the scene's plane, where lot life puts the object too.
        const auto [sx, sy] = scenePointOf(object);
        const int level = lot.objectLevelIndex(levelNumber);
        const float yaw = directionYaw(direction);
        // Ground is sampled at the centre of the footprint, while the object itself stays at its
        // scene point.
        const auto [px, py] = footprintCentre(sx, sy, direction, dataField(object, 13));
        const float ground = heights.interpolated(level, px, py);
        const bool fromGround = object.record.number2 < 0;
        // A negative number2 makes the stored height an offset from the ground. With 0.5 stored
        // over ground at 3, the object stands at 3.5; otherwise it stands at 0.5.
        float height = object.record.reals1[2] + (fromGround ? ground : 0.0f);
        // A model that reaches down from its origin was built from the floor above: its rim
        // sits on that floor.
        if (fromGround && builder.scene.meshAt(mesh) != nullptr) {
            const auto bounds = meshHeightBounds(mesh);
            // Below -3 the mesh is taken to hang from the next level up. If that floor is at 6 and
            // the rim's highest point is 0.2 in the model, the origin goes to 5.8.
            if (bounds[0] < -3.0f) height = cornerAverageHeight(heights, level + 1, sx, sy) - bounds[2];
        }
        const auto water = lot.tileGrids.find(kWaterSurfaceArray);
        if (const auto floating =
                floatingHeight(water == lot.tileGrids.end() ? nullptr : &water->second,
                               std::uint16_t(dataField(object, 42)), level == lot.groundLevelIndex(), sx, sy, ground))
            height = *floating;
        // The height sources run from weakest to strongest: a stored height replaces the floating
        // one, which replaces the ground or rim height. Reordering them changes which one wins.
        if (const auto stored = storedObjectHeight(lot, object)) height = *stored;
        // Comes last so that it catches a NaN or infinity from whichever source won.
        if (!std::isfinite(height)) height = ground;

        LotObjectPlacement placement;
        placement.object = &object;
        placement.mesh = mesh;
        placement.model = model;
        placement.placement = Transform::fromPositionYaw(sx, sy, height, yaw);
        placement.yaw = yaw;
        placement.modelKey = modelKey;
        placement.materialPairs = std::move(materialPairs);
        placement.replacementPairs = std::move(replacements);
        // The list's size before the push is the index that the new element will get.
        placementById[object.id] = lotObjects.size();
        lotObjects.push_back(std::move(placement));
        noteObject(model, "placed");
    }

    // 0 is untouched, 1 is on the current walk and 2 is settled, meaning that the object's
    // placement is final.
    std::vector<std::uint8_t> visit(lotObjects.size(), 0);
    const auto containerOf = [&](std::size_t i) -> std::optional<std::size_t> {
        std::int32_t container = dataField(*lotObjects[i].object, 2);
        if (container < 1) return std::nullopt;
        // A container that is a multi-tile part has no placement of its own, so data field 19 of
        // the part gives the id to look up instead.
        if (const auto part = multiTileParts.find(std::uint32_t(container)); part != multiTileParts.end())
            container = dataField(*part->second, 19);
        const auto found = placementById.find(std::uint32_t(container));
        // An unplaced container, or an object that names itself, counts as no container, and the
        // object keeps its own place.
        if (found == placementById.end() || found->second == i) return std::nullopt;
        return found->second;
    };
    for (std::size_t i = 0; i < lotObjects.size(); ++i) {
        std::vector<std::size_t> walk;
        // Walks outward from the object to its outermost container, stopping early at one already
        // visited. For a cup on a tray on a table the walk is cup, tray, table.
        for (std::optional<std::size_t> at = i; at && visit[*at] == 0; at = containerOf(*at)) {
            visit[*at] = 1;
            walk.push_back(*at);
        }
        // Unwinds from the outermost inwards: the table settles first, then the tray is seated on
        // it, then the cup on the moved tray. The other way round, the cup would use the tray's
        // old placement.
        while (!walk.empty()) {
            const std::size_t held = walk.back();
            walk.pop_back();
            // In a loop of containers the one reached last finds its container still at 1 and
            // isn't slotted. If A holds B and B holds A, one keeps its own place and the other is
            // seated on it.
            if (const auto container = containerOf(held); container && visit[*container] == 2)
                placeInSlot(held, *container);
            visit[held] = 2;
        }
        // By now object i is settled, whether in this walk or an earlier one, so the instance gets
        // its final placement.
        addObjectInstance(i);
    }
}

// Needs the container's placement to be final, because the slot frame is built on it. The held
// object's placement is overwritten; the container's is only read.
void LotSceneBuilder::placeInSlot(std::size_t contained, std::size_t container) {
    auto& held = lotObjects[contained];
    const auto& owner = lotObjects[container];
    const content::LotObject* slotOwner = owner.object;
    // When the object names a part of a multi-tile object, the slot name comes from that part's
    // definition, while the transform comes from the lead's model. Clamping to 0 keeps a negative
    // field from becoming a huge unsigned id.
    if (const auto part = multiTileParts.find(std::uint32_t(std::max<std::int16_t>(0, dataField(*held.object, 2))));
        part != multiTileParts.end())
        slotOwner = part->second;
    // This is also the fallback: with a negative slot number, an unnamed slot or a node missing
    // from the model, the object is seated at the container's own origin.
    Transform frame = owner.placement;
    if (slotOwner->typeEntry) {
        const std::int16_t slotNumber = dataField(*held.object, 3);
        const std::string slot = slotNumber < 0
                                     ? std::string()
                                     : assets.slotName(slotOwner->typeEntry->definitionId, std::size_t(slotNumber));
        if (!slot.empty())
            if (const Transform* node = builder.nodeTransform(owner.modelKey, slot))
                frame = owner.placement.compose(*node);
    }
    // The object's own joint "..._objt" turns it in the slot; without one it keeps its facing,
    // snapped to quarter turns of the slot.
    std::optional<Transform> local;
    if (const auto joints = lot.objectJoints.find(held.object->id); joints != lot.objectJoints.end())
        for (const auto& joint : joints->second) {
            if (joint.name.size() < 5 || !joint.name.ends_with("_objt")) continue;
            std::array<float, 3> position;
            std::array<float, 4> rotation;
            for (std::size_t i = 0; i < 3; ++i) position[i] = std::bit_cast<float>(joint.placement[i]);
            for (std::size_t i = 0; i < 4; ++i) rotation[i] = std::bit_cast<float>(joint.placement[3 + i]);
            // A rotation has to be of unit length to be a pure turn, so the four values are
            // divided by their length. A length near zero or not finite can't be scaled, and the
            // facing rule below takes over.
            const float length = std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] +
                                           rotation[2] * rotation[2] + rotation[3] * rotation[3]);
            if (std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2]) &&
                std::isfinite(length) && length > 1e-6f) {
                for (float& r : rotation) r /= length;
                local = Transform::fromPositionRotation(position, rotation);
            }
            // The first joint with this ending settles the matter, even when its values were
            // rejected.
            break;
        }
    if (!local) {
        constexpr float halfPi = 1.5707964f, twoPi = 6.2831855f;
        // The slot's heading is taken from its x axis, and the difference to the object's yaw is
        // brought within half a turn before rounding. A yaw of 1.4 in a slot facing 0 is 0.89
        // quarter turns, which rounds to one, about 1.5708.
        const float turn =
            std::round(std::remainder(held.yaw - std::atan2(frame.at(1, 0), frame.at(0, 0)), twoPi) / halfPi) * halfPi;
        local = Transform::fromPositionYaw(0, 0, 0, turn);
    }
    // The local turn and offset apply inside the slot's frame, so a tilted or turned slot carries
    // the object with it.
    held.placement = frame.compose(*local);
    ++report.slottedObjects;
}

// Makes the scene instance and the placed-object record for one settled placement. The two are
// tied by the instance index, which attachHeldObjects also uses later to move the instance.
void LotSceneBuilder::addObjectInstance(std::size_t index) {
    auto& placement = lotObjects[index];
    const auto& object = *placement.object;
    const int level = lot.objectLevelIndex(std::int32_t(object.record.number1));
    // Read before anything is added, since the new instance goes to the end of the list and takes
    // this index.
    placement.instance = builder.scene.instances.size();
    const std::string instanceName = fmt::format("{} {}", object.id, placement.model);
    Instance* instance =
        builder.addInstance(placement.mesh, instanceName, placement.placement, instance_kind::object, level);
    // No instance came back, so one without a mesh is appended here. Otherwise the index noted
    // above would point past the end or at the next object's instance.
    if (instance == nullptr) {
        Instance meshless;
        meshless.name = instanceName;
        meshless.placement = placement.placement;
        meshless.kind = instance_kind::object;
        meshless.level = level;
        builder.scene.instances.push_back(std::move(meshless));
        instance = &builder.scene.instances.back();
    }
    instance->objectId = std::int32_t(object.id);
    // The mask wraps the result into 0 to 7: direction 0 gives 2, direction 2 gives 0 and
    // direction 3 gives 7.
    instance->shadowFacing = std::uint8_t((2 - dataField(object, 1)) & 7);
    const std::uint16_t type = objectTypeOf(assets, object);
    // An object without a usable definition has type 0, so it matches neither range and keeps the
    // instance's default shading.
    if (type == 8 || type == 9) {
        instance->shading = 1;
        instance->lightGroup = 2;
    } else if (type >= 10 && type <= 12) {
        instance->shading = 3;
    }
    instance->shadowShape = shadowInputs(object, placement.model, placement.mesh);
    instance->shapeWord = std::int16_t(instance->shadowShape.objectType);
    // Decided from the finished shape, so the inputs have to be filled in first.
    instance->shadowKind = objectshadow::castKind(instance->shadowShape);
    if (instance->shadowKind == 2) {
        const int shadowMesh = builder.modelMeshWithMaterials(placement.model, {}, nullptr, nullptr, false);
        // Goes through the index instead of the pointer held above, so it stays right even if the
        // instance list moved while the mesh was made.
        builder.scene.instances[placement.instance].shadowMesh = shadowMesh;
    }

    PlacedObject record;
    record.id = std::int32_t(object.id);
    record.instance = placement.instance;
    record.name = placement.model;
    record.materialPairs = placement.materialPairs;
    record.replacementPairs = placement.replacementPairs;
    if (const auto joints = lot.objectJoints.find(object.id); joints != lot.objectJoints.end())
        for (const auto& joint : joints->second) {
            // Here the seven floats stay in one array in saved order, translation before rotation.
            std::array<float, 7> values;
            for (std::size_t i = 0; i < 7; ++i) values[i] = std::bit_cast<float>(joint.placement[i]);
            record.posedJoints.emplace_back(joint.name, values);
        }
    if (const auto weights = lot.objectTextLinks.find(object.id); weights != lot.objectTextLinks.end())
        record.blendWeights = weights->second;
    // The root is recorded only when both its name and its transform are known; otherwise the
    // record keeps its defaults.
    if (const std::string* root = builder.shapeNodeName(placement.modelKey))
        if (const Transform* node = builder.nodeTransform(placement.modelKey, *root)) {
            record.rootNode = *root;
            record.rootTransform = *node;
        }
    if (object.typeEntry) {
        const auto& slots = assets.slotNames(object.typeEntry->definitionId);
        for (const auto& slot : slots) {
            const Transform* node = slot.empty() ? nullptr : builder.nodeTransform(placement.modelKey, slot);
            // A slot without a node still takes an entry, flagged false, so that list position
            // equals slot number. Only the false ones at the end are dropped: found, missing,
            // found, missing leaves three entries.
            record.slots.push_back(PlacedSlot{node ? *node : Transform{}, node != nullptr});
        }
        while (!record.slots.empty() && !record.slots.back().flag) record.slots.pop_back();
    }
    builder.scene.placedObjects.push_back(std::move(record));
    ++report.objects;
}

namespace {

constexpr std::uint32_t kObjectDefinitionType = 0x4F424A44;

// GUID to character package: the first package of the neighborhood that gives a GUID keeps it.
std::map<std::uint32_t, std::filesystem::path> characterFiles(const std::filesystem::path& lotPackage) {
    std::map<std::uint32_t, std::filesystem::path> files;
    std::vector<std::filesystem::path> packages;
    // A lot named without its folders has no neighborhood to look in.
    const auto folder = content::neighborhoodFolderOfLot(lotPackage);
    if (folder.empty()) return files;
    try {
        packages = content::characterPackages(folder);
    } catch (const std::exception& e) {
        // The package list stays empty after this, so the loop below does nothing and the map
        // comes back empty.
        log::warnOnce(fmt::format("lot: the neighborhood's characters can't be listed: {}", e.what()), __FILE__,
                      __LINE__);
    }
    for (const auto& path : packages) {
        // The try sits inside the loop so that one bad package doesn't hide the characters in the
        // others.
        try {
            dbpf::Package package(path);
            for (const auto& entry : package.entries) {
                if (entry.key.type != kObjectDefinitionType) continue;
                const auto definition = objd::readObjectDefinition(package.read(entry));
                const auto word = [&](std::size_t i) -> std::uint32_t {
                    // Missing words read as 0, which lets a short definition through without
                    // reading past its end.
                    return i < definition.words.size() ? definition.words[i] : 0;
                };
                // Word 15 is the high half and word 14 the low: 0x1234 and 0x5678 give 0x12345678.
                // An id already in the map keeps its earlier path.
                files.try_emplace((word(15) << 16) | word(14), path);
                // Only the first object definition in a package is read; later ones are ignored.
                break;
            }
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("lot: an object file that can't be read is left out: {}", e.what()), __FILE__,
                          __LINE__);
        }
    }
    return files;
}

// Returns -1 for an actor without a rig or for an empty name, and callers use that to mean no
// bone.
std::int32_t rigBone(const Actor& actor, const std::string& name) {
    return actor.rig && !name.empty() ? actor.rig->boneIndex(name) : -1;
}

} // namespace

// Builds one actor for each Sim on the lot. It has to run after drawObjects, because held objects
// are found in lotObjects and their existing instances are moved.
void LotSceneBuilder::drawSims() {
    std::vector<const content::LotObject*> people;
    for (const auto& object : lot.objects)
        if (object.typeEntry && object.typeEntry->kind == 2) people.push_back(&object);
    // Leaving early spares an empty lot the work of opening every character package in the
    // neighborhood.
    if (people.empty()) return;
    const auto files = characterFiles(std::filesystem::path(name));
    for (const content::LotObject* person : people) {
        const auto& object = *person;
        const float x = object.record.reals1[0], y = object.record.reals1[1];
        const std::int32_t levelNumber = std::int32_t(object.record.number1);
        const std::int16_t direction = dataField(object, 1);
        const auto noteSim = [&](const std::string& file, const std::string& reason) {
            note(object.id, object.typeEntry->name, file, x, y, levelNumber, direction, reason);
        };
        const auto file = files.find(object.typeEntry->definitionId);
        // A NaN coordinate fails these comparisons and counts as off the lot.
        const bool onLot = x >= 0 && x <= kLotEdge && y >= 0 && y <= kLotEdge;
        if (file == files.end() || !onLot) {
            noteSim("", file == files.end() ? "no character file" : "off the lot");
            continue;
        }
        // The character file's own resources are read under its group while this Sim is made;
        // whatever happens, the assets go back to the group they had.
        const auto previousLocal = assets.localGroup;
        // Saved for each Sim before its package is loaded, so both the normal path and the failing
        // one return to the same state.
        const auto previousCharacter = assets.characterGroup;
        const auto restore = [&] {
            assets.localGroup = previousLocal;
            assets.characterGroup = previousCharacter;
        };
        try {
            assets.useCharacterPackage(file->second);
            const SimLook look = characterSimLook(assets, file->second);
            for (const auto& lookNote : look.notes) noteSim(file->second.filename().string(), "look note: " + lookNote);
            const int level = lot.objectLevelIndex(levelNumber);
            const auto [sx, sy] = scenePointOf(object);
            // The height comes from the tile's corners alone; the height stored with the object
            // isn't used for a Sim.
            const float height = cornerAverageHeight(heights, level, sx, sy);
            const Transform placement = Transform::fromPositionYaw(sx, sy, height, directionYaw(direction));
            const std::string animation = listedAnimation(assets, look.age, look.species);
            // Filled by makeActor and needed again below to put held objects where the posed bones
            // are.
            std::vector<Transform> bones;
            Actor actor =
                makeActor(builder, rigCache, look, placement, level, std::to_string(object.id), animation, bones);
            actor.id = object.id;
            actor.neutralPose = neutralPoseAnimation(assets, look.age, look.species);
            actor.floorHeight = builder.scene.floorHeight;
            // Slots whose bone isn't found still add a -1, so the position in the list keeps
            // matching the slot number.
            for (const auto& slot : simSlots(assets, file->second, 0)) actor.slotBones.push_back(rigBone(actor, slot));
            for (const auto& slot : simSlots(assets, file->second, 1))
                actor.slotBonesKind4.push_back(rigBone(actor, slot));
            // Runs while the actor is still a local value, since its attachments must be complete
            // before it is moved into the scene.
            attachHeldObjects(*this, object, file->second, actor, bones);
            builder.scene.actors.push_back(std::move(actor));
            ++report.actors;
        } catch (const std::exception& e) {
            // The groups go back before the loop continues; otherwise the next Sim would save this
            // Sim's groups as the ones to restore.
            restore();
            log::warnOnce(fmt::format("lot: a Sim that can't be made is left out: {}", e.what()), __FILE__, __LINE__);
            noteSim("", e.what());
            continue;
        }
        restore();
        noteSim(file->second.filename().string(), "placed");
    }
}

// For each placed object, follows its containers outward until this Sim or a dead end is reached,
// then moves the object to the holding bone. This replaces the place that the slot pass gave it,
// and nested objects all take the bone of the outermost one.
void attachHeldObjects(LotSceneBuilder& b, const content::LotObject& sim, const std::filesystem::path& characterFile,
                       Actor& actor, const std::vector<Transform>& bones) {
    constexpr int kDeepestChain = 8;
    std::map<std::uint32_t, const content::LotObject*> objectsById;
    for (const auto& object : b.lot.objects) objectsById.try_emplace(object.id, &object);
    // Per object id: the bone that holds it and the number of containers between it and the Sim,
    // or none when its chain ends without reaching the Sim. A walk cut at the deepest chain is not
    // remembered: a shorter walk may still reach the Sim from there.
    std::map<std::uint32_t, std::optional<std::pair<std::int32_t, int>>> resolved;
    // Takes itself as an argument because a lambda can't name itself. For a cup in a bowl held by
    // the Sim, the bowl gives its bone with count 0 and the cup the same bone with count 1.
    const auto chain = [&](auto&& self, std::uint32_t id, int depth) -> std::optional<std::pair<std::int32_t, int>> {
        // The limit also ends containers that go round in a loop, which would otherwise recurse
        // forever.
        if (depth > kDeepestChain) return std::nullopt;
        if (const auto known = resolved.find(id); known != resolved.end()) return known->second;
        std::optional<std::pair<std::int32_t, int>> result;
        const auto found = objectsById.find(id);
        // An id that isn't on the lot reads as having no container, which ends the chain with no
        // result.
        const std::int16_t container = found == objectsById.end() ? 0 : dataField(*found->second, 2);
        if (container > 0 && std::uint32_t(container) == sim.id) {
            // The bone may be -1 when the rig lacks it. That still counts as held, unlike an empty
            // result, and puts the object at the Sim's own placement.
            result.emplace(rigBone(actor, simSlotName(b.assets, characterFile, dataField(*found->second, 3))), 0);
        } else if (container > 0) {
            const auto outer = self(self, std::uint32_t(container), depth + 1);
            // Returns without storing anything for this id, as the empty answer may come only from
            // the depth limit.
            if (!outer) return std::nullopt;
            result.emplace(outer->first, outer->second + 1);
        }
        resolved[id] = result;
        return result;
    };
    const auto heldBone = [&](std::uint32_t id) -> std::optional<std::int32_t> {
        const auto found = chain(chain, id, 0);
        // The depth limit alone isn't enough, because a remembered answer can lengthen a chain. A
        // container stored with count 8 gives its content 9 after a single step, and that is
        // refused here.
        if (!found || found->second > kDeepestChain) return std::nullopt;
        return found->first;
    };
    for (auto& placed : b.lotObjects) {
        if (dataField(*placed.object, 2) <= 0) continue;
        // If the placed object is the Sim itself, it follows the actor as a whole with bone -1
        // instead of being looked up in its own chain.
        const std::optional<std::int32_t> bone =
            placed.object->id == sim.id ? std::optional<std::int32_t>(-1) : heldBone(placed.object->id);
        if (!bone) continue;
        // A bone number of -1 or one past the posed bones falls back to the actor's placement, so
        // the object stays with the Sim.
        placed.placement = *bone >= 0 && std::size_t(*bone) < bones.size()
                               ? actor.placement.compose(bones[std::size_t(*bone)])
                               : actor.placement;
        // The list entry and the scene instance each hold a placement, and both are updated so
        // that they agree.
        if (placed.instance < b.builder.scene.instances.size())
            b.builder.scene.instances[placed.instance].placement = placed.placement;
        // The attachment keeps the bone number with an identity offset, matching the placement set
        // above, where nothing is added to the bone's own transform.
        actor.attachments.push_back({placed.instance, *bone, Transform{}});
    }
}

} // namespace ts2::scene::lotscene

// The objects pass of the lot scene: every lot object with a model becomes one scene instance
// and one placed-object record, seated on its level and moved onto its container's slot.
#include "scene/lot_scene.hpp"

#include "scene/lowercase.hpp"
#include "scene/object_shadow.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <map>
#include <vector>

namespace ts2::scene::lotscene {

namespace {

constexpr float kLotEdge = 256.0f;

std::int16_t dataField(const content::LotObject& object, std::size_t index) {
    return object.record.objectData.at(index);
}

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

} // namespace

float directionYaw(int direction) {
    constexpr float pi = 3.1415927f;
    return pi / 2.0f - float(direction) * pi / 4.0f;
}

void LotSceneBuilder::drawObjects() {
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
        if (!(x >= 0 && x <= kLotEdge && y >= 0 && y <= kLotEdge)) {
            noteObject("", "off the lot");
            continue;
        }
        // The parts of a multi-tile object other than its lead are drawn by the lead's model.
        const std::int16_t lead = dataField(object, 19);
        if (lead > 0 && std::uint32_t(lead) != object.id && object.typeEntry) {
            const auto* definition = assets.objectDefinition(object.typeEntry->definitionId);
            if (definition && definition->words.size() > 10 && definition->words[10] != 0 &&
                (definition->words.size() <= 11 || definition->words[11] != 0xFFFF)) {
                noteObject("", fmt::format("part of {}", lead));
                continue;
            }
        }
        const auto record = lot.objectNames.find(object.id);
        if (record == lot.objectNames.end()) {
            ++report.failedObjects;
            noteObject("", "no scene record");
            continue;
        }
        const std::string& model = record->second;
        const std::string lowered = lowercase(model);
        if (lowered.empty() || lowered == "nullmodel" || lowered == "nomodel") {
            noteObject(model, "no model");
            continue;
        }
        const auto joints = posedJoints(lot, object.id);
        std::string modelKey;
        const int mesh = builder.modelWithJoints(model, {}, joints.data(), joints.size(), modelKey);
        if (mesh < 0 && !assets.readNamed(kResourceNodeType, model + "_cres")) {
            ++report.missingModels;
            noteObject(model, "model not found");
            continue;
        }

        const int level = lot.objectLevelIndex(levelNumber);
        const float yaw = directionYaw(direction);
        float px = x, py = y;
        if (dataField(object, 13) & 0x10) {
            const float angle = -float(direction) * 3.1415927f / 4.0f;
            px += 0.5f * std::cos(angle);
            py += 0.5f * std::sin(angle);
        }
        const float ground = heights.interpolated(level, px, py);
        const bool fromGround = object.record.number2 < 0;
        float height = object.record.reals1[2] + (fromGround ? ground : 0.0f);
        const auto stored = lot.objectPositions.find(object.id);
        if (stored != lot.objectPositions.end() && std::fabs(stored->second[0] - x) <= 0.01f &&
            std::fabs(stored->second[1] - y) <= 0.01f)
            height = stored->second[2];
        if (!std::isfinite(height)) height = ground;

        LotObjectPlacement placement;
        placement.object = &object;
        placement.mesh = mesh;
        placement.model = model;
        placement.placement = Transform::fromPositionYaw(x, y, height, yaw);
        placement.yaw = yaw;
        placement.modelKey = modelKey;
        placementById[object.id] = lotObjects.size();
        lotObjects.push_back(std::move(placement));
        noteObject(model, "placed");
    }

    std::vector<std::uint8_t> visit(lotObjects.size(), 0);
    const auto containerOf = [&](std::size_t i) -> std::optional<std::size_t> {
        const std::int16_t container = dataField(*lotObjects[i].object, 2);
        if (container < 1) return std::nullopt;
        const auto found = placementById.find(std::uint32_t(container));
        if (found == placementById.end() || found->second == i) return std::nullopt;
        return found->second;
    };
    for (std::size_t i = 0; i < lotObjects.size(); ++i) {
        std::vector<std::size_t> walk;
        for (std::optional<std::size_t> at = i; at && visit[*at] == 0; at = containerOf(*at)) {
            visit[*at] = 1;
            walk.push_back(*at);
        }
        while (!walk.empty()) {
            const std::size_t held = walk.back();
            walk.pop_back();
            if (const auto container = containerOf(held); container && visit[*container] == 2)
                placeInSlot(held, *container);
            visit[held] = 2;
        }
        addObjectInstance(i);
    }
}

void LotSceneBuilder::placeInSlot(std::size_t contained, std::size_t container) {
    auto& held = lotObjects[contained];
    const auto& owner = lotObjects[container];
    Transform frame = owner.placement;
    if (owner.object->typeEntry) {
        const std::string slot =
            assets.slotName(owner.object->typeEntry->definitionId, std::size_t(std::max<std::int16_t>(0, dataField(*held.object, 3))));
        if (!slot.empty())
            if (const Transform* node = builder.nodeTransform(owner.modelKey, slot)) frame = owner.placement.compose(*node);
    }
    constexpr float halfPi = 1.5707964f, twoPi = 6.2831855f;
    const float turn = std::round(std::remainder(held.yaw - std::atan2(frame.at(1, 0), frame.at(0, 0)), twoPi) / halfPi) * halfPi;
    held.placement = frame.compose(Transform::fromPositionYaw(0, 0, 0, turn));
    ++report.slottedObjects;
}

void LotSceneBuilder::addObjectInstance(std::size_t index) {
    auto& placement = lotObjects[index];
    const auto& object = *placement.object;
    const int level = lot.objectLevelIndex(std::int32_t(object.record.number1));
    placement.instance = builder.scene.instances.size();
    const std::string instanceName = fmt::format("{} {}", object.id, placement.model);
    Instance* instance = builder.addInstance(placement.mesh, instanceName, placement.placement, 1, level);
    if (instance == nullptr) {
        Instance meshless;
        meshless.name = instanceName;
        meshless.placement = placement.placement;
        meshless.kind = 1;
        meshless.level = level;
        builder.scene.instances.push_back(std::move(meshless));
        instance = &builder.scene.instances.back();
    }
    instance->objectId = std::int32_t(object.id);
    instance->shadowFacing = std::uint8_t((2 - dataField(object, 1)) & 7);
    if (object.typeEntry)
        if (const auto* definition = assets.objectDefinition(object.typeEntry->definitionId);
            definition && definition->words.size() >= 10)
            instance->shadowShape.objectType = definition->words[9];
    if (const Mesh* drawn = builder.scene.meshAt(placement.mesh)) {
        instance = &builder.scene.instances[placement.instance];
        instance->shadowShape.hasModel = !drawn->parts.empty() && lowercase(placement.model) != "nullmodel";
        for (const auto& part : drawn->parts)
            if (objectshadow::isShadowMesh(part.name)) instance->shadowShape.hasShadowMesh = 1;
    }
    instance->shadowShape.flagsA = std::uint8_t(dataField(object, 8));
    instance->shadowShape.flagsB = std::uint8_t(dataField(object, 13));
    instance->shadowShape.style = dataField(object, 68);

    PlacedObject record;
    record.id = std::int32_t(object.id);
    record.instance = placement.instance;
    record.name = placement.model;
    if (object.typeEntry) {
        const auto& slots = assets.slotNames(object.typeEntry->definitionId);
        for (const auto& slot : slots) {
            const Transform* node = slot.empty() ? nullptr : builder.nodeTransform(placement.modelKey, slot);
            record.slots.push_back(PlacedSlot{node ? *node : Transform{}, node != nullptr});
        }
        while (!record.slots.empty() && !record.slots.back().flag) record.slots.pop_back();
    }
    builder.scene.placedObjects.push_back(std::move(record));
    ++report.objects;
}

} // namespace ts2::scene::lotscene

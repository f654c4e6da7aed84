#pragma once
// Scene records at save: the placement, materials, joints and weights of an object's record as
// the lot scene shows it, and the records of objects and Sims new since load.

#include "formats/cobject.hpp"
#include "sim/lot_save_state.hpp"
#include "sim/world.hpp"

#include <functional>
#include <optional>

namespace ts2::sim::lot_save_detail {

using FloorHeight = std::function<float(int level, float x, float y)>;

// Root placement of an object: in the record's axes (x from the object's y), turned to one of
// the eight directions; the identity for an object in a container.
cobject::Placement placementOf(const SimObject& object, const FloorHeight& floorHeight);
// (own placement, shown placement); none for an object in a container the game does not show.
std::optional<std::array<std::uint32_t, 14>> heldPlacement(const SimObject& object, const cobject::Placement& placement,
                                                           const TypeOwners& owners);
// 0 plain, 1 animated, 2 person; none when the object type gets no scene record.
std::optional<int> sceneRecordKind(const ObjectType& definition);
void applyMaterials(cobject::ObjectPart& part, const SimObject& object);
void applyBlendWeights(cobject::ObjectPart& part, std::int16_t id, const TypeOwners& owners);
// The record with the object's materials and the lot's clip counters carried in; its animation
// parts keep the attached ones and the list keeps its length.
cobject::Record updateSceneRecord(const cobject::Record& record, const SimObject& object, const ClipHandles* handles);
cobject::Record newSimSceneRecord(const cobject::Record& templateRecord, const SimObject& sim, float height,
                                  const TypeOwners& owners, const ClipHandles* handles);
cobject::Record newObjectSceneRecord(int kind, const cobject::Placement& counters, const std::string& modelName,
                                     const SimObject& object, const TypeOwners& owners, const ClipHandles* handles);

} // namespace ts2::sim::lot_save_detail

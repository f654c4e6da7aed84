#pragma once
// Scene records at save: the placement, materials, joints and weights of an object's record as
// the lot scene shows it, and the records of objects and Sims new since load.

#include "formats/cobject.hpp"
#include "sim/save/lot_save_state.hpp"
#include "sim/world.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ts2::sim::lot_save_detail {

using FloorHeight = std::function<float(int level, float x, float y)>;

struct LotWriter;

// One clip an object plays, as its scene record stores it.
struct ClipEntry {
    std::string clip;
    std::string slotName;
    std::int32_t channel = 0;
    float speed = 1.0f;
    float weight = 1.0f;
    std::int32_t loops = 1; // 1 once, -1 without end, n > 1 repeated
    double elapsed = 0;
    double duration = 0;
    std::uint8_t flag = 0;
    std::int32_t extraValue = 1;
    std::uint16_t actor = 0;
    std::uint16_t partner = 0;
    std::uint32_t ownerGuid = 0;
    std::int16_t extraWord = 0;
    std::array<std::uint32_t, 2> target{};
    std::uint32_t blendIn = 0; // float bits
    float blendOut = 0;
    bool blended = false;
    std::int32_t code = 0;
};

bool clipEnded(double length, float speed, double elapsed);
bool playedEnded(const PlayedAnimation& played, double time);
bool isSimPart(const cobject::Animation& part);
ClipEntry clipEntryOf(const PlayedAnimation& played, const SimObject& object, const World& world, double time);
std::vector<ClipEntry> clipEntriesOf(const SimObject& object, const World& world, double time,
                                     const std::vector<cobject::Animation>& parts,
                                     const cobject::Animation* simTemplate);
const cobject::Animation* findAnimationPart(const std::vector<cobject::Animation>& parts, const std::string& clip,
                                            const std::string& slotName, const cobject::Animation* simTemplate);
std::uint32_t clipHandleFor(const cobject::Animation& matched, const ClipEntry& entry, ClipHandles* handles);
cobject::Animation animationPartFor(const cobject::Animation& matched, const ClipEntry& entry, ClipHandles* handles);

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
// The record with the object's materials, its playing clips and the lot's clip counters carried in.
cobject::Record updateSceneRecord(const cobject::Record& record, const SimObject& object, const World& world,
                                  double time, const cobject::Animation* simTemplate, ClipHandles* handles);
cobject::Record newSimSceneRecord(const cobject::Record& templateRecord, const SimObject& sim, const World& world,
                                  double time, const cobject::Animation* simTemplate, float height,
                                  const TypeOwners& owners, ClipHandles* handles);
cobject::Record newObjectSceneRecord(int kind, const cobject::Placement& counters, const std::string& modelName,
                                     const SimObject& object, const World& world, double time,
                                     const cobject::Animation* simTemplate, const TypeOwners& owners,
                                     ClipHandles* handles);
// New bytes for the stored scene record of a listed object; none when the object is gone or the
// record does not read.
std::optional<std::vector<std::byte>> rewriteSceneRecord(LotWriter& writer, std::size_t index);

} // namespace ts2::sim::lot_save_detail

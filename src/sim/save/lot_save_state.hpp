#pragma once
// What one save of a lot package shares between its steps: the counts it answers, what it
// knows of the lot's object types, the code signature of an object type (also compared when a
// saved lot loads, to tell whether a type's code changed since) and the clip handle state.

#include "formats/cobject.hpp"
#include "formats/object_module.hpp"
#include "formats/xobj.hpp"
#include "sim/autonomy/autonomy_tuning.hpp"
#include "sim/vm/code_source.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ts2::sim {

struct SimObject;

struct LotSaveCounts {
    std::uint32_t simulatorRecords = 0;
    std::uint32_t objectModules = 0;
    std::uint32_t typesAdded = 0;
    std::uint32_t typeTables = 0;
    std::uint32_t cameraViews = 0;
    std::uint32_t objectRecords = 0;
    std::uint32_t sceneRecords = 0;
    std::uint32_t newObjects = 0;
    std::uint32_t relationshipRecords = 0;
    std::uint32_t leftOut = 0;
    std::uint32_t passedOver = 0;
    std::uint32_t goneObjects = 0;
    std::uint32_t unsavedStacks = 0;
    std::uint32_t keptResources = 0;
    std::uint16_t lastReferenceId = 0;
    std::uint32_t emptyBaseRecords = 0; // new objects whose template gave no base record
    friend bool operator==(const LotSaveCounts&, const LotSaveCounts&) = default;
};

// Init tree, main tree, definition words 58 and 59.
struct TypeSignature {
    std::array<std::uint32_t, 4> values{};
    friend bool operator==(const TypeSignature&, const TypeSignature&) = default;
};

struct TypeOwners {
    std::unordered_map<std::uint32_t, std::int16_t> groupToType;
    std::unordered_map<std::int16_t, std::uint32_t> typeToGroup;
    std::unordered_map<std::uint32_t, TypeSignature> codeSignatures;
    std::vector<objt::ObjectTypeTable::Entry> newTypeEntries;
    std::unordered_set<std::int16_t> startUpObjects;
    std::set<std::int16_t> newCharacters;
    // The floor's height at a scene point (x the object's y, y its x).
    std::function<float(int level, float x, float y)> floorHeight;
    std::function<std::optional<std::array<std::uint32_t, 7>>(std::int16_t id)> shownPlacement;
    std::function<std::string(const SimObject&)> modelName;
    std::function<std::optional<std::vector<cobject::PosedJoint>>(std::int16_t id)> posedJoints;
    std::function<std::optional<std::vector<cobject::TextLink>>(std::int16_t id)> blendWeights;
    std::function<std::vector<xobj::Effect>(std::int16_t id)> runningEffects;
    std::function<std::vector<std::uint32_t>(const SimObject&)> relationshipPartners;
    AutonomyTuning autonomy; // the attenuation of new saved interactions
};

enum class RecordKind { xobj, xmto, pers };

namespace lot_save_detail {

inline constexpr std::uint32_t kGlobalCodeGroup = 0x7FD46CD0;

struct ClipHandles {
    std::uint32_t lastSimClip = 0;
    std::uint32_t simClipCount = 0;
    std::uint32_t secondCount = 0;
    std::uint32_t clock = 0;
};

std::uint32_t treeSignature(CodeSource& code, std::uint32_t group, std::uint16_t treeId);
TypeSignature typeSignature(CodeSource& code, const CodeSource::Definition& definition);
bool definitionChanged(CodeSource& code, const CodeSource::Definition& definition,
                       const objt::ObjectTypeTable::Entry& entry);

// The eight signature words of a type table entry, each value low word first.
void storeSignature(objt::ObjectTypeTable::Entry& entry, const TypeSignature& signature);
TypeSignature storedSignature(const objt::ObjectTypeTable::Entry& entry);

// PERS for a person's entry, XMTO for a part of a multi-tile object, else XOBJ.
RecordKind expectedRecordKind(const objt::ObjectTypeTable::Entry& entry);
std::uint32_t recordType(RecordKind kind);

// The table with the current signature of every GUID that has one and whose objects were saved
// fully; other entries keep the words they were read with.
objt::ObjectTypeTable refreshedTypeTable(const objt::ObjectTypeTable& table, const TypeOwners& owners,
                                         const std::unordered_set<std::uint32_t>& leftOutTypes);

} // namespace lot_save_detail
} // namespace ts2::sim

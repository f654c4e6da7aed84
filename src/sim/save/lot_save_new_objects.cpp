/*
 * Writes records for live objects that have no stored record of their own in the lot image.
 * writeNewObjectRecords gathers one template per listed type, then for each such object picks a
 * base record, clears the state of the template, merges in the live state and stores the result
 * under the object's id. Persons also get a routing record, and scene records follow where a
 * template or model allows it. An object that cannot be written is counted and logged by leaveOut
 * and the loop goes on. Shared state lives in LotWriter, whose typeTable must be set.
 */
#include "sim/save/lot_save_new_objects.hpp"

#include "content/unpacked_bytes.hpp"
#include "diagnostics/log.hpp"
#include "formats/routing_aggregate.hpp"
#include "formats/xobj_writer.hpp"
#include "sim/save/lot_save_map.hpp"
#include "sim/save/lot_save_records.hpp"
#include "sim/save/lot_save_scene.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ts2::sim::lot_save_detail {
namespace {

constexpr std::uint32_t kSceneRecordType = 0xFA1C39F7;

// The number that the record reader and writer take for a record kind; 1 is a part of a multi-tile
// object.
int kindNumber(RecordKind kind) {
    switch (kind) {
    case RecordKind::pers: return xobj::kPersonKind;
    case RecordKind::xmto: return 1;
    case RecordKind::xobj: break;
    }
    return xobj::kObjectKind;
}

// The count is split over two 16-bit words, low word first: 4 and 1 give 4 + 65536 = 65540.
std::uint32_t semiAttributeCount(const objt::ObjectTypeTable::Entry& entry) {
    return std::uint32_t(entry.values[8]) | std::uint32_t(entry.values[9]) << 16;
}

// A type has at least 8 attributes whatever its definition says: word 58 of 3 gives 8, of 20 gives
// 20.
std::size_t attributeCount(const ObjectType& definition) { return std::max<std::size_t>(8, definition.word(58)); }

// A stored record can serve as a base without resizing only if both attribute lists have the
// lengths this type calls for.
bool sizesFit(const xobj::ObjectRecord& record, const ObjectType& definition,
              const objt::ObjectTypeTable::Entry& entry) {
    return record.attributes.size() == attributeCount(definition) &&
           record.semiAttributes.size() == semiAttributeCount(entry);
}

// Counts the object, remembers its type's GUID and logs the reason. It does not undo anything, so
// callers use it before the object's record is put in the image.
void leaveOut(LotWriter& writer, const SimObject& object, std::string_view reason) {
    ++writer.counts.leftOut;
    writer.leftOutTypes.insert(object.guid());
    log::write(log::Level::warning,
               fmt::format("object {} (GUID 0x{:08X}) is left out of the save: {}", object.id, object.guid(), reason));
}

// Finds the scene record of the wanted kind with the lowest instance, among listed objects that
// are still there, so the choice does not depend on resource order. With instances 12, 5 and 9 it
// takes 12, replaces it by 5 and skips 9.
std::optional<cobject::Record> sceneTemplate(const LotWriter& writer, int kind) {
    std::optional<cobject::Record> found;
    std::uint32_t lowest = 0;
    for (const auto& resource : writer.image->resources) {
        if (resource.key.type != kSceneRecordType) continue;
        const auto listed = writer.listedObjects.find(resource.key.instance);
        if (listed == writer.listedObjects.end() || !writer.typeTable ||
            listedObject(*writer.world, *writer.typeTable, listed->first, listed->second) == nullptr)
            continue;
        if (found && resource.key.instance >= lowest) continue;
        try {
            auto record = cobject::readRecord(unpackedBytes(resource));
            if (!record || record->kind != kind) continue;
            // The lowest instance moves only when a record is accepted, so an unreadable or
            // different one with a small instance does not block the rest.
            found = std::move(record);
            lowest = resource.key.instance;
        } catch (const std::runtime_error&) {}
    }
    return found;
}

} // namespace

// Builds a base from the type alone, for when no stored record can be used. It has an object part
// but no person part, so it cannot stand in for a person.
xobj::ObjectRecord emptyObjectRecord(const objt::ObjectTypeTable::Entry& entry, const ObjectType& definition) {
    xobj::ObjectRecord record;
    record.version = 216;
    record.number1 = 0;
    record.word1 = 1;
    record.real1 = 0;
    record.number2 = -1;
    record.attributes.assign(attributeCount(definition), 0);
    // The count can come from two words and be very large; it is capped at 32767 here.
    record.semiAttributes.assign(std::min<std::uint32_t>(semiAttributeCount(entry), 32767), 0);
    record.objectPart = xobj::ObjectPart{};
    record.objectPart->relationVersion = 3;
    record.objectPart->slots.marker = -101;
    return record;
}

// Removes the state of the object the template came from before another object's state is merged
// in. Attribute and person-data lists are zeroed but keep their length, because the length belongs
// to the type, while lists of live things such as relations and effects are emptied. Fields not
// reset here pass on as the template had them.
xobj::ObjectRecord clearedTemplate(xobj::ObjectRecord record) {
    std::fill(record.attributes.begin(), record.attributes.end(), 0);
    std::fill(record.semiAttributes.begin(), record.semiAttributes.end(), 0);
    record.objectData.fill(0);
    record.temps.fill(0);
    record.words8.fill(0);
    if (record.objectPart) {
        auto& part = *record.objectPart;
        part.frames.clear();
        part.effects.clear();
        part.textTriples.clear();
        part.relations.clear();
        part.slots.values.clear();
        part.head = xobj::HeadBlock{};
    }
    if (record.personPart) {
        auto& person = *record.personPart;
        person.numbersA.fill(0);
        person.numbersB.fill(0);
        std::fill(person.personData.begin(), person.personData.end(), 0);
        if (record.objectPart) record.objectPart->number1 = 0;
        auto& state = person.state;
        state.refA = blankInteraction(0);
        state.refB = blankInteraction(0);
        state.refsA.clear();
        state.marks.clear();
        state.triples.clear();
        state.refC.reset();
        state.refsB.clear();
        state.text.clear();
        state.numbers3.fill(0);
        state.words8.fill(0);
        state.refsC.clear();
    }
    return record;
}

// Looks for a base among stored persons of other types when the Sim's own type has none. The
// candidate must have the same attribute counts as this Sim's type.
std::optional<xobj::ObjectRecord> personTemplateRecord(const LotWriter& writer, const SimObject& sim,
                                                       const objt::ObjectTypeTable::Entry& entry) {
    if (!writer.typeTable) return std::nullopt;
    std::vector<std::pair<std::int16_t, std::size_t>> people;
    for (const auto& [typeId, index] : writer.recordTemplates) {
        const auto* typeEntry = writer.typeTable->find(static_cast<std::uint16_t>(typeId));
        if (typeEntry != nullptr && typeEntry->kind == 2) people.emplace_back(typeId, index);
    }
    // Sorting makes the pick independent of the order in which recordTemplates is iterated. Ids
    // are signed here, so type 40000 sorts as -25536, ahead of the small ones.
    std::sort(people.begin(), people.end());
    for (const auto& [typeId, index] : people) {
        try {
            auto record = readSavedRecord(writer.image->resources[index], writer.objectVersion, xobj::kPersonKind);
            if (sizesFit(record, sim.type, entry)) return record;
        } catch (const std::exception&) {}
    }
    return std::nullopt;
}

// Tries bases from the closest to the most general: the record already under the object's key if
// its sizes fit, the template of the same type, and then an empty record, or for a person a record
// of another person type. A record that fails to read just moves on to the next choice, so no
// value can come back only for a person.
std::optional<xobj::ObjectRecord> baseRecordFor(LotWriter& writer, const SimObject& object,
                                                const objt::ObjectTypeTable::Entry& entry,
                                                const dbpf::PackageImage::Resource* own, int kind) {
    if (own != nullptr) {
        try {
            auto record = readSavedRecord(*own, writer.objectVersion, kind);
            if (sizesFit(record, object.type, entry)) return record;
        } catch (const std::exception&) {}
    }
    if (const auto found = writer.recordTemplates.find(static_cast<std::int16_t>(entry.typeId));
        found != writer.recordTemplates.end()) {
        try {
            return readSavedRecord(writer.image->resources[found->second], writer.objectVersion, kind);
        } catch (const std::exception&) {}
    }
    if (kind != xobj::kPersonKind) {
        ++writer.counts.emptyBaseRecords;
        return emptyObjectRecord(entry, object.type);
    }
    return personTemplateRecord(writer, object, entry);
}

// Packs a part's place relative to its lead into 26 bytes: six 32-bit numbers, then the 16-bit id
// of the lead. No value means the lead no longer exists.
std::optional<std::vector<std::byte>> multiTilePartBytes(const World& world, const SimObject& part) {
    const SimObject* lead = world.object(part.objectData[od::lead]);
    if (lead == nullptr) return std::nullopt;
    // Positions are fixed point with 65536 to a tile. A difference of 131072 gives 2, and halves
    // round away from zero, so -98304 gives -2.
    const auto rounded = [](std::int32_t difference) {
        return static_cast<std::int32_t>(std::lround(double(difference) / 65536.0));
    };
    // Word 11 holds two bytes: the high one is signed and the low one is not, so 0xFF02 gives -1
    // and 2.
    const std::int32_t values[6] = {rounded(part.x - lead->x), rounded(part.y - lead->y),
                                    part.level - lead->level,  static_cast<std::int8_t>(part.type.word(11) >> 8),
                                    part.type.word(11) & 0xFF, part.type.word(56)};
    std::vector<std::byte> bytes(26);
    for (int i = 0; i < 6; ++i) std::memcpy(bytes.data() + 4 * i, &values[i], 4);
    const auto leadId = static_cast<std::uint16_t>(lead->id);
    std::memcpy(bytes.data() + 24, &leadId, 2);
    return bytes;
}

// Prepares lookups by GUID and type, then goes through the live objects. Records already in
// writtenObjects are skipped, and new ones are added to it.
void writeNewObjectRecords(LotWriter& writer) {
    if (!writer.typeTable) return;
    const World& world = *writer.world;
    std::unordered_map<std::uint32_t, const objt::ObjectTypeTable::Entry*> byGuid;
    for (const auto& entry : writer.typeTable->entries) byGuid.emplace(entry.definitionId, &entry);
    // Types that the lot lists for at least one id whose object is no longer there. Start-up
    // objects of these types are passed over below.
    std::unordered_set<std::uint32_t> typesWithoutTheirObject;
    for (const auto& [id, typeId] : writer.listedObjects)
        if (listedObject(world, *writer.typeTable, id, typeId) == nullptr) typesWithoutTheirObject.insert(typeId);
    // The first stored record of each listed type, of the record type that type demands.
    for (std::size_t i = 0; i < writer.image->resources.size(); ++i) {
        const auto& key = writer.image->resources[i].key;
        const auto listed = writer.listedObjects.find(key.instance);
        if (listed == writer.listedObjects.end()) continue;
        const auto* entry = writer.typeTable->find(listed->second);
        if (entry == nullptr || recordType(expectedRecordKind(*entry)) != key.type) continue;
        writer.recordTemplates.emplace(static_cast<std::int16_t>(listed->second), i);
    }
    // The outer optional tells whether the search has run, the inner one what it found, so a
    // search without result is not repeated for each object.
    std::optional<std::optional<cobject::Record>> objectScene;
    for (const auto& [id, owned] : world.objects) {
        if (id < 1 || !owned || owned->removed) continue;
        const SimObject& object = *owned;
        const auto instance = static_cast<std::uint32_t>(id);
        if (writer.writtenObjects.contains(instance)) continue;
        // A listed id that still belongs to this same object is not new. If the id now belongs to
        // an object of another type, the object goes on and gets a new record.
        if (const auto listed = writer.listedObjects.find(instance);
            listed != writer.listedObjects.end() &&
            listedObject(world, *writer.typeTable, listed->first, listed->second) == &object)
            continue;
        const auto found = byGuid.find(object.guid());
        if (found == byGuid.end()) {
            leaveOut(writer, object, "its type is not in the lot's type table");
            continue;
        }
        const auto& entry = *found->second;
        // A start-up object whose type has a listed object missing is not written as new; it
        // counts as passed over, not as left out.
        if (writer.owners.startUpObjects.contains(id) && typesWithoutTheirObject.contains(entry.typeId)) {
            ++writer.counts.passedOver;
            continue;
        }
        const auto recordKind = expectedRecordKind(entry);
        const int kind = kindNumber(recordKind);
        const dbpf::ResourceKey key{recordType(recordKind), 0xFFFFFFFF, instance, 0};
        const dbpf::PackageImage::Resource* own = nullptr;
        // Points into the image's resources and is read by baseRecordFor before setResource can
        // change them.
        for (const auto& resource : writer.image->resources)
            if (resource.key == key) own = &resource;
        auto base = baseRecordFor(writer, object, entry, own, kind);
        if (!base) {
            leaveOut(writer, object, "no stored record fits its type");
            continue;
        }
        // Clearing must come before merging, or values of the template's object would remain
        // wherever the merge writes nothing.
        auto record = mergeObjectState(clearedTemplate(std::move(*base)), object, writer.owners, &writer.referenceIds);
        // A part's place is taken from its live lead. Without a lead, or without an object part to
        // hold the block, the object is left out.
        if (kind == 1) {
            const auto part = multiTilePartBytes(world, object);
            if (!part || !record.objectPart) {
                leaveOut(writer, object, "the lead of its multi-tile object is gone");
                continue;
            }
            record.objectPart->materialBlock = *part;
        }
        // Set after the merge, since the base may have been stored with another version.
        record.version = 216;
        std::vector<std::byte> bytes;
        // Writing to a separate buffer first means a refusal leaves the image as it was and costs
        // just this object.
        try {
            bytes = xobj::writeObjectRecord(record, kind);
        } catch (const std::exception& error) {
            leaveOut(writer, object, error.what());
            continue;
        }
        writer.image->setResource(key, std::move(bytes));
        ++writer.counts.newObjects;
        writer.writtenObjects.insert(instance);

        const dbpf::ResourceKey sceneKey{kSceneRecordType, 0xFFFFFFFF, instance, 0};
        // A person gets an empty routing record in any case. The scene record needs a stored
        // person scene as template; without one the person is still saved, but has no scene
        // record.
        if (kind == xobj::kPersonKind) {
            writer.image->setResource({lotrecords::kRoutingAggregateType, 0xFFFFFFFF, instance, 0},
                                      lotrecords::writeRoutingAggregate({}));
            const auto sceneBase = sceneTemplate(writer, 2);
            if (!sceneBase) continue;
            // The height function takes y before x, both turned from fixed point into tiles: 98304
            // becomes 1.5. Without the function the height is 0.
            const float height = writer.owners.floorHeight
                                     ? writer.owners.floorHeight(object.level, float(double(object.y) / 65536.0),
                                                                 float(double(object.x) / 65536.0))
                                     : 0.0f;
            writer.image->setResource(sceneKey, cobject::writeRecord(newSimSceneRecord(
                                                    *sceneBase, object, world, world.clockMs, writer.simAnimation,
                                                    height, writer.owners, &writer.clips)));
            ++writer.counts.sceneRecords;
            continue;
        }
        const auto sceneKind = sceneRecordKind(object.type);
        // One scene record stands for a whole multi-tile object, so parts with another object as
        // lead get none. A lead value below 1 marks an object that stands alone.
        const bool lead = object.objectData[od::lead] < 1 || object.objectData[od::lead] == object.id;
        if (!sceneKind || !writer.owners.modelName || !lead) continue;
        // Starting values for scene kinds other than 1. The fifth holds the bits of the float 0.5,
        // not a whole number; kind 1 replaces all of them with the placement of a stored scene
        // record.
        cobject::Placement counters = {0, 0, 0x7FFFFF00, 0x7FFFFF00, std::bit_cast<std::uint32_t>(0.5f), 0, 0};
        if (*sceneKind == 1) {
            if (!objectScene) objectScene = sceneTemplate(writer, 1);
            if (!*objectScene) continue;
            counters = (*objectScene)->animatable.savedPlacement;
        }
        writer.image->setResource(sceneKey, cobject::writeRecord(newObjectSceneRecord(
                                                *sceneKind, counters, writer.owners.modelName(object), object, world,
                                                world.clockMs, writer.simAnimation, writer.owners, &writer.clips)));
        ++writer.counts.sceneRecords;
    }
}

} // namespace ts2::sim::lot_save_detail

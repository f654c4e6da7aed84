/*
 * Fills the package image of a lot with the current state of the world. fillLotPackage first
 * gathers what the stored resources say, such as the type table, the object list and the highest
 * clip and reference numbers, into a LotWriter that the helpers share. It then goes through the
 * resources and replaces them in place, while records that can't be rewritten are normally kept
 * and counted. The object map and type table come late, because they depend on which objects were
 * written or left out. lotWritable tests separately whether the simulator record and object module
 * can be read.
 */
#include "sim/save/lot_save.hpp"

#include "content/unpacked_bytes.hpp"
#include "diagnostics/log.hpp"
#include "formats/lot_info.hpp"
#include "formats/relationship.hpp"
#include "formats/xobj_writer.hpp"
#include "sim/save/lot_save_map.hpp"
#include "sim/save/lot_save_new_objects.hpp"
#include "sim/save/lot_save_records.hpp"
#include "sim/save/lot_save_scene.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace ts2::sim {
namespace {

constexpr std::uint32_t kSceneRecordType = 0xFA1C39F7;
constexpr std::uint32_t kXobj = 0x584F424A;
constexpr std::uint32_t kXmto = 0x584D544F;
constexpr std::uint32_t kPers = 0x50455253;

bool isPerson(const SimObject& object) { return object.type.isPerson(); }

// A Sim made since the lot loaded (not read from it) needs its character file first.
void checkNewSims(const World& world, const TypeOwners& owners) {
    // Ids of 0 or below, empty slots and removed objects are passed over. fillLotPackage calls
    // this before it changes the image, so a refusal here leaves the lot as it was.
    for (const auto& [id, object] : world.objects) {
        if (id <= 0 || !object || object->removed || !isPerson(*object)) continue;
        const std::int16_t neighbor = world.neighborIdOfGuid(object->type.guid());
        if (world.newNeighbors.contains(neighbor) && !owners.newCharacters.contains(neighbor))
            throw std::runtime_error("a Sim made since the lot loaded other than a newborn cannot be saved yet, as "
                                     "Orvane does not write its character file yet");
    }
}

} // namespace

// One readable simulator record and one readable object module of instance 1 are enough. A flag
// stays set once found, so more resources of that type are not unpacked, and a later copy can make
// up for one that does not read.
bool lotWritable(const dbpf::PackageImage& image) {
    bool simulator = false;
    bool module = false;
    for (const auto& resource : image.resources) {
        try {
            if (!simulator && resource.key.type == simi::kType)
                simulator = simi::readExactLotInfo(unpackedBytes(resource)).has_value();
            else if (!module && resource.key.type == objm::kResourceType && resource.key.instance == 1)
                module = objm::readObjectModuleFull(unpackedBytes(resource)).has_value();
        } catch (const std::runtime_error&) {
            // A resource that does not unpack counts as one that does not read.
        }
    }
    return simulator && module;
}

namespace lot_save_detail {

// Finds the highest number2 in the references of the stored Sim records. The numbers are compared
// as signed, so 5 and 0xFFFFFFFF give 5, the latter counting as -1. The result is 0 when no record
// offers a positive number.
std::uint32_t greatestInteractionNumber(const dbpf::PackageImage& image, std::uint32_t objectVersion) {
    std::int32_t greatest = 0;
    const auto consider = [&](const xobj::ObjectRef& record) {
        greatest = std::max(greatest, static_cast<std::int32_t>(record.number2));
    };
    for (const auto& resource : image.resources) {
        if (resource.key.type != recordType(RecordKind::pers)) continue;
        try {
            const auto record = xobj::readObjectRecord(unpackedBytes(resource), objectVersion, xobj::kPersonKind);
            // Without a state that was read there are no references to compare.
            if (!record.personPart || record.personPart->stateUnread) continue;
            const auto& state = record.personPart->state;
            consider(state.refA);
            consider(state.refB);
            for (const auto& r : state.refsA) consider(r);
            for (const auto& r : state.refsB) consider(r);
            for (const auto& r : state.refsC) consider(r);
            if (state.refC) consider(*state.refC);
        } catch (const std::exception&) {
            // a Sim record that doesn't read gives no number
        }
    }
    return static_cast<std::uint32_t>(greatest);
}

// Key and position stay the same, so indexes into the image remain valid, as loops over the
// resources and the relationship index need. An index past the end throws.
void replaceResource(dbpf::PackageImage& image, std::size_t index, std::vector<std::byte> bytes) {
    auto& resource = image.resources.at(index);
    resource = dbpf::PackageImage::Resource(resource.key, std::move(bytes));
}

// The first table found decides; a second one is not tried, even if the first does not read.
std::optional<objt::ObjectTypeTable> typeTableOf(const dbpf::PackageImage& image) {
    for (const auto& resource : image.resources)
        if (resource.key.type == objt::kResourceType) return objt::readObjectTypes(unpackedBytes(resource));
    return std::nullopt;
}

// Starts from the stored record, so that what is not set here carries over. If there are fewer
// globals than stored values, the remaining values stay; surplus globals are dropped. An empty
// result tells the caller to keep the stored record.
std::optional<std::vector<std::byte>> rewrittenSimulatorRecord(std::span<const std::byte> bytes,
                                                               std::span<const std::int16_t> globals,
                                                               std::uint32_t randomState) {
    auto info = simi::readExactLotInfo(bytes);
    if (!info) return std::nullopt;
    std::copy_n(globals.begin(), std::min(globals.size(), info->values.size()), info->values.begin());
    info->randomSeed = randomState;
    return simi::writeLotInfo(*info);
}

// The stored record is the base for the update with the current settings and pose. One that does
// not read gives an empty result, and the caller keeps it.
std::optional<std::vector<std::byte>> rewrittenCameraRecord(std::span<const std::byte> bytes,
                                                            const LotCameraView& camera) {
    const auto record = lotrecords::readLotCameraView(bytes);
    if (!record) return std::nullopt;
    return lotrecords::writeLotCameraView(lotrecords::updateLotCameraRecord(*record, camera.settings, camera.pose));
}

// Looks only at relationships held from this object towards the partner, not the other way round.
// Partners without values are left out, and the order of relationIds is kept.
std::vector<std::uint32_t> partnersOf(const World& world, const SimObject& object) {
    std::vector<std::uint32_t> partners;
    for (const std::uint32_t partner : object.relationIds) {
        const auto it = world.relationships.find({object.id, static_cast<std::int16_t>(partner)});
        if (it != world.relationships.end() && !it->second.empty()) partners.push_back(partner);
    }
    return partners;
}

void writeRelationshipRecords(LotWriter& writer) {
    auto& image = *writer.image;
    // Maps instance numbers to positions in the image. If two records share a number, emplace
    // keeps the first.
    std::unordered_map<std::uint32_t, std::size_t> index;
    for (std::size_t i = 0; i < image.resources.size(); ++i) {
        const auto& key = image.resources[i].key;
        if (key.type == kRelationshipType && key.group == 0xFFFFFFFF && key.instanceHigh == 0)
            index.emplace(key.instance, i);
    }
    // Sorted by id, so the order in which new records are added does not depend on the order of
    // the set.
    std::vector<std::uint32_t> written(writer.writtenObjects.begin(), writer.writtenObjects.end());
    std::sort(written.begin(), written.end());
    // Only objects whose records were written get relationship records, so the object records have
    // to be done before this.
    for (const std::uint32_t instance : written) {
        const auto id = static_cast<std::int16_t>(instance);
        const SimObject* object = writer.world->object(id);
        if (object == nullptr) continue;
        const auto partners = writer.owners.relationshipPartners ? writer.owners.relationshipPartners(*object)
                                                                 : partnersOf(*writer.world, *object);
        for (const std::uint32_t partner : partners) {
            // A partner without a relationship in the world still gets a record, one with no
            // values.
            std::vector<std::int32_t> values;
            const auto it = writer.world->relationships.find({id, static_cast<std::int16_t>(partner)});
            if (it != writer.world->relationships.end())
                for (const std::int16_t value : it->second) values.push_back(value);
            // Object 5 and partner 7 give instance 0x00050007: the owner in the high half, the
            // partner in the low half, each cut to 16 bits.
            const dbpf::ResourceKey key{kRelationshipType, 0xFFFFFFFF,
                                        std::uint32_t(std::uint16_t(id)) << 16 | (partner & 0xFFFF), 0};
            const auto found = index.find(key.instance);
            if (found != index.end()) {
                replaceResource(image, found->second, srel::writeRelationship(values));
            } else {
                image.put(key, srel::writeRelationship(values));
                // Noting the new position lets a partner that is listed twice overwrite this
                // record instead of adding another.
                index.emplace(key.instance, image.resources.size() - 1);
            }
            ++writer.counts.relationshipRecords;
        }
    }
}

// Only resources of instance 2 are touched. Their group list is replaced as a whole by the
// world's, and the rest of what was read is written back with it.
void rewriteObjectGroups(LotWriter& writer) {
    auto& image = *writer.image;
    for (std::size_t i = 0; i < image.resources.size(); ++i) {
        const auto& key = image.resources[i].key;
        if (key.type != objm::kResourceType || key.instance != 2) continue;
        auto groups = objm::readGroupsFull(unpackedBytes(image.resources[i]));
        if (!groups) {
            ++writer.counts.keptResources;
            continue;
        }
        groups->groups.clear();
        for (const auto& [groupKey, members] : writer.world->objectGroups)
            groups->groups.push_back({static_cast<std::uint32_t>(groupKey), members});
        replaceResource(image, i, objm::writeGroups(*groups));
    }
}

// The table is rewritten only when the owners bring code signatures or new entries; otherwise the
// stored bytes stay. This must follow the object records, since leftOutTypes is filled while they
// are written.
void rewriteTypeTable(LotWriter& writer) {
    auto& image = *writer.image;
    std::optional<std::vector<std::byte>> bytes;
    for (std::size_t i = 0; i < image.resources.size(); ++i) {
        if (image.resources[i].key.type != objt::kResourceType) continue;
        if ((writer.owners.codeSignatures.empty() && writer.owners.newTypeEntries.empty()) || !writer.typeTable) {
            ++writer.counts.keptResources;
            continue;
        }
        // Built at the first table and reused, so several table resources end up with the same
        // bytes.
        if (!bytes)
            bytes = objt::writeObjectTypes(refreshedTypeTable(*writer.typeTable, writer.owners, writer.leftOutTypes));
        replaceResource(image, i, *bytes);
        ++writer.counts.typeTables;
    }
}

// Only the low 16 bits of typeId are compared. The result points into the table, so entries must
// not be added while it is in use; fillLotPackage adds the new ones before any lookup.
const objt::ObjectTypeTable::Entry* typeEntry(const objt::ObjectTypeTable& table, std::uint32_t typeId) {
    for (const auto& entry : table.entries)
        if (entry.typeId == static_cast<std::uint16_t>(typeId)) return &entry;
    return nullptr;
}

void warnKept(std::int16_t id, std::uint32_t guid, std::string_view reason) {
    log::write(log::Level::warning,
               fmt::format("object {} (GUID 0x{:08X}) keeps its stored record: {}", id, guid, reason));
}

// Returns the new bytes, or nothing when the stored record is to stay. The ids of successful
// records go into writtenObjects, which the relationship records and the object map are later
// built from.
std::optional<std::vector<std::byte>> rewriteObjectRecord(LotWriter& writer, std::size_t index) {
    const auto& resource = writer.image->resources[index];
    int kind = 0;
    // The resource type settles how the record is parsed. Other types leave through the default
    // and are merely counted as kept.
    switch (resource.key.type) {
    case kPers: kind = xobj::kPersonKind; break;
    case kXmto: kind = 1; break;
    case kXobj: kind = xobj::kObjectKind; break;
    default: ++writer.counts.keptResources; return std::nullopt;
    }
    const SimObject* object = nullptr;
    const objt::ObjectTypeTable::Entry* entry = nullptr;
    // Objects are found through the list loaded from the object module. Without a type table none
    // is found, and the record counts as gone.
    if (writer.typeTable) {
        const auto listed = writer.listedObjects.find(resource.key.instance);
        if (listed != writer.listedObjects.end()) {
            object = listedObject(*writer.world, *writer.typeTable, listed->first, listed->second);
            entry = typeEntry(*writer.typeTable, listed->second);
        }
    }
    // A record also counts as gone when its type entry now calls for another record kind. Its
    // bytes stay in the image, but its id does not enter writtenObjects.
    if (object == nullptr || entry == nullptr || recordType(expectedRecordKind(*entry)) != resource.key.type) {
        ++writer.counts.goneObjects;
        ++writer.counts.keptResources;
        return std::nullopt;
    }
    try {
        const auto stored = readSavedRecord(resource, writer.objectVersion, kind);
        const auto merged = mergeObjectState(stored, *object, writer.owners, &writer.referenceIds);
        // The record is still written in this case. The type is noted in leftOutTypes, which is
        // handed to refreshedTypeTable at the end.
        if (stored.objectPart && !object->thread.frames.empty() && !savedStackFrames(stored, *object, writer.owners)) {
            ++writer.counts.unsavedStacks;
            writer.leftOutTypes.insert(entry->definitionId);
            warnKept(object->id, entry->definitionId, "its behaviour stack runs code of a type the lot does not list");
        }
        auto bytes = xobj::writeObjectRecord(merged, kind);
        // Reached only if merging and writing both succeeded, so a failed object is never listed
        // as written.
        ++writer.counts.objectRecords;
        writer.writtenObjects.insert(resource.key.instance);
        return bytes;
    } catch (const std::exception& error) {
        // A kept record would remain at the old version among records written at the new one. When
        // the versions differ, a single failure therefore ends the save instead of being counted
        // and passed over.
        if (writer.versionDiffers)
            throw std::runtime_error(
                std::string("an object of a lot saved by an older game could not be written at the version the game "
                            "writes now: ") +
                error.what());
        ++writer.counts.keptResources;
        writer.leftOutTypes.insert(entry->definitionId);
        warnKept(object->id, entry->definitionId, error.what());
        return std::nullopt;
    }
}

// Needs writer.typeTable to be set and the object records to be finished, since the new map is
// built with writtenObjects. A module that does not read is kept and counted.
void rewriteObjectModule(LotWriter& writer) {
    auto& image = *writer.image;
    for (std::size_t i = 0; i < image.resources.size(); ++i) {
        const auto& key = image.resources[i].key;
        if (key.type != objm::kResourceType || key.instance != 1) continue;
        const auto loaded = objm::readObjectModuleFull(unpackedBytes(image.resources[i]));
        if (!loaded) {
            ++writer.counts.keptResources;
            continue;
        }
        const auto module = newObjectMap(*loaded, *writer.typeTable, *writer.world, &writer.writtenObjects);
        // The check comes before the replacement, so a map that makes it throw does not get into
        // the image.
        checkObjectMap(image, module, *writer.typeTable, writer.listedObjects, writer.versionDiffers);
        replaceResource(image, i, objm::writeObjectModule(module));
        ++writer.counts.objectModules;
    }
}

} // namespace lot_save_detail

// Changes the image in place, so an exception after the first replacement leaves it partly
// rewritten, and the caller must not store it then. Without a type table the object records,
// object map, groups and relationships stay as stored, while simulator, scene and camera records
// are still handled.
LotSaveCounts fillLotPackage(dbpf::PackageImage& image, const World& world, std::span<const std::int16_t> globals,
                             std::uint32_t randomState, const TypeOwners& owners, const LotCameraView* camera) {
    using namespace lot_save_detail;
    checkNewSims(world, owners);
    // The first reference id handed out is global 36.
    if (globals.size() <= 36) throw std::runtime_error("the lot's simulator values are too few to save the lot");

    LotWriter writer;
    writer.image = &image;
    writer.world = &world;
    // A copy, so that the default partner lookup can be filled in without changing the caller's
    // owners.
    writer.owners = owners;
    if (!writer.owners.relationshipPartners)
        writer.owners.relationshipPartners = [&world](const SimObject& object) { return partnersOf(world, object); };
    writer.typeTable = typeTableOf(image);
    if (writer.typeTable) {
        // Added before any object is looked up, so that objects of new types find their entries
        // just as the stored ones do.
        writer.typeTable->entries.insert(writer.typeTable->entries.end(), owners.newTypeEntries.begin(),
                                         owners.newTypeEntries.end());
        writer.counts.typesAdded = static_cast<std::uint32_t>(owners.newTypeEntries.size());
    }
    // Only the first object module of instance 1 counts. If it does not read, listedObjects stays
    // empty, and the stored object records are treated as gone and kept.
    for (const auto& resource : image.resources) {
        if (resource.key.type != objm::kResourceType || resource.key.instance != 1) continue;
        if (const auto module = objm::readObjectModuleFull(unpackedBytes(resource))) {
            writer.objectVersion = module->version;
            writer.versionDiffers = module->version != 216;
            for (const auto& entry : module->objects) writer.listedObjects.emplace(entry.objectId, entry.typeId);
        }
        break;
    }
    // Holds a copy, because the record it comes from ends with its round of the loop. The first
    // part of kind 1 with the name "sim" is taken, whatever the kind of its record.
    std::optional<cobject::Animation> simTemplate;
    for (const auto& resource : image.resources) {
        if (resource.key.type != kSceneRecordType) continue;
        std::optional<cobject::Record> record;
        try {
            record = cobject::readRecord(unpackedBytes(resource));
        } catch (const std::runtime_error&) {}
        if (!record) continue;
        // Records of kind 0 do not raise the clip numbers. The clock is compared as signed, so an
        // end of 0x80000000 or more counts as negative.
        if (record->kind != 0) {
            writer.clips.lastSimClip = std::max(writer.clips.lastSimClip, record->animatable.savedPlacement[0]);
            writer.clips.secondCount = std::max(writer.clips.secondCount, record->animatable.savedPlacement[1]);
            for (const auto& part : record->animatable.animations)
                if (part.kind == 1)
                    writer.clips.clock = static_cast<std::uint32_t>(std::max(
                        static_cast<std::int32_t>(writer.clips.clock), static_cast<std::int32_t>(part.instance.end)));
        }
        if (!simTemplate)
            for (const auto& part : record->animatable.animations)
                if (part.kind == 1 && part.request.name == "sim") {
                    simTemplate = part;
                    break;
                }
    }
    // Points into simTemplate, which lives until this function returns.
    writer.simAnimation = simTemplate ? &*simTemplate : nullptr;
    // Starts from the highest stored clip and adds one for each Sim that is still there: clip 4
    // and three Sims give 7.
    writer.clips.simClipCount = writer.clips.lastSimClip;
    for (const auto& [id, object] : world.objects)
        if (id > 0 && object && !object->removed && isPerson(*object)) ++writer.clips.simClipCount;
    // Holds the number before the first one to hand out: a global of 100 gives 99, and 0 wraps
    // round to 65535.
    writer.referenceIds.lastId = static_cast<std::uint16_t>(globals[36] - 1);
    // Done before the loop below replaces the Sim records, while they are still in the form that
    // objectVersion describes.
    writer.referenceIds.greatestNumber = greatestInteractionNumber(image, writer.objectVersion);

    // The camera record of the settings in force, by the 16-bit hash of their name.
    const std::uint32_t cameraInstance = camera ? lotrecords::nameHash16(camera->settings.name) : 0;
    for (std::size_t i = 0; i < image.resources.size(); ++i) {
        // The key is copied rather than referred to, since the resource it belongs to may be
        // assigned over in this round.
        const auto key = image.resources[i].key;
        std::optional<std::vector<std::byte>> bytes;
        if (key.type == simi::kType) {
            bytes = rewrittenSimulatorRecord(unpackedBytes(image.resources[i]), globals, randomState);
            if (bytes) ++writer.counts.simulatorRecords;
            else ++writer.counts.keptResources;
        } else if (writer.typeTable &&
                   ((key.type == objm::kResourceType && key.instance == 1) || key.type == objt::kResourceType)) {
            continue; // rewritten after the records
        } else if (key.type == kSceneRecordType) {
            bytes = rewriteSceneRecord(writer, i);
            if (!bytes) ++writer.counts.keptResources;
        } else if (key.type == lotrecords::kLotCameraType && camera && key.instance == cameraInstance) {
            bytes = rewrittenCameraRecord(unpackedBytes(image.resources[i]), *camera);
            if (bytes) ++writer.counts.cameraViews;
            else ++writer.counts.keptResources;
        } else {
            // Takes the object records and whatever no branch above claimed, such as cameras of
            // other settings, or the type table when none was read. Those others are only counted
            // as kept.
            bytes = rewriteObjectRecord(writer, i);
        }
        if (bytes) replaceResource(image, i, std::move(*bytes));
    }
    // The order matters: the relationship records and object map use writtenObjects, and the type
    // table uses leftOutTypes, so they have to wait until the stored object records have been
    // tried.
    if (writer.typeTable) {
        writeNewObjectRecords(writer);
        writeRelationshipRecords(writer);
        rewriteObjectModule(writer);
        rewriteObjectGroups(writer);
        rewriteTypeTable(writer);
    }
    // Read at the very end, because merging object records works on the same referenceIds and may
    // move the last id on.
    writer.counts.lastReferenceId = writer.referenceIds.lastId;
    return writer.counts;
}

} // namespace ts2::sim

/*
 * Keeps a lot's type table and object list in step with the live world. addNewObjectTypes collects
 * entries for types the table lacks and registers them in the shared TypeOwners. newObjectMap then
 * builds the module from the loaded one, the live objects and the set of written records, and
 * checkObjectMap throws if an entry it checks has no type or no readable record. Type ids tie
 * these steps together: an object can be listed only if the table passed in holds its definition.
 */
#include "sim/save/lot_save_map.hpp"

#include "content/unpacked_bytes.hpp"
#include "formats/xobj.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace ts2::sim::lot_save_detail {
namespace {

// Compares only the low 16 bits of the id, so 0x10005 finds the entry with type id 5. The first
// match wins.
const objt::ObjectTypeTable::Entry* entryOfType(const objt::ObjectTypeTable& table, std::uint32_t typeId) {
    for (const auto& entry : table.entries)
        if (entry.typeId == static_cast<std::uint16_t>(typeId)) return &entry;
    return nullptr;
}

int recordKindNumber(RecordKind kind) {
    switch (kind) {
    case RecordKind::pers: return xobj::kPersonKind;
    case RecordKind::xmto: return 1;
    case RecordKind::xobj: break;
    }
    return xobj::kObjectKind;
}

std::string listedText(std::uint32_t id) { return "the save would list object " + std::to_string(id); }

} // namespace

// The guid check matters because an id alone proves little: if the id now belongs to an object of
// another definition, the listed pair names nothing and the result is null.
const SimObject* listedObject(const World& world, const objt::ObjectTypeTable& table, std::uint32_t id,
                              std::uint32_t typeId) {
    // Keeps the cast to a 16-bit id below from wrapping onto a different object.
    if (id < 1 || id > 32767) return nullptr;
    const SimObject* object = world.object(static_cast<std::int16_t>(id));
    if (object == nullptr) return nullptr;
    const auto* entry = entryOfType(table, typeId);
    if (entry == nullptr || object->guid() != entry->definitionId) return nullptr;
    return object;
}

objt::ObjectTypeTable::Entry newTypeEntry(CodeSource& code, const CodeSource::Definition& definition,
                                          std::uint16_t typeId) {
    const ObjectType& type = definition.type;
    objt::ObjectTypeTable::Entry entry;
    entry.definitionId = type.guid();
    storeSignature(entry, typeSignature(code, definition));
    const std::uint32_t semiGlobal = code.semiGlobalGroup(definition.group);
    // Counts the consecutive texts of list 256 in the semi-global group, stopping at the first
    // gap. It stays 0 when the group is its own semi-global, and the cap of 0x7FFF leaves the high
    // half stored below at 0.
    std::uint32_t semiCount = 0;
    if (semiGlobal != definition.group)
        while (semiCount < 0x7FFF && code.text(semiGlobal, 256, semiCount)) ++semiCount;
    entry.values[8] = static_cast<std::uint16_t>(semiCount);
    entry.values[9] = static_cast<std::uint16_t>(semiCount >> 16);
    entry.typeId = typeId;
    entry.kind = type.word(9);
    const bool multiTile = type.word(10) != 0;
    const bool lead = type.words.size() > 11 && type.words[11] == 0xFFFF;
    // 0 is a single-tile object, 3 the lead of a multi-tile one and 1 any other tile of it. Those
    // other tiles get no name.
    entry.flags = multiTile ? (lead ? 3u : 1u) : 0u;
    if (entry.flags != 1) {
        const auto catalog = code.catalogText(definition.group, type.word(41), 0);
        // Without a catalog text, or with an empty one, the type's own name is used, marked with
        // an asterisk.
        entry.name = catalog && !catalog->empty() ? *catalog : "*" + type.name;
    }
    // Word 30 goes into the high half and word 29 into the low: 1 and 2 give 0x00010002.
    entry.extra = std::uint32_t(type.word(30)) << 16 | type.word(29);
    return entry;
}

void addNewObjectTypes(const dbpf::PackageImage& image, const World& world, CodeSource& code,
                       const std::function<std::string(std::int16_t neighborId)>& characterFileName,
                       TypeOwners& owners) {
    const objt::ObjectTypeTable* found = nullptr;
    objt::ObjectTypeTable table;
    for (const auto& resource : image.resources) {
        if (resource.key.type != objt::kResourceType) continue;
        table = objt::readObjectTypes(unpackedBytes(resource));
        found = &table;
        break;
    }
    // With no type table in the image there is nothing to extend, and the owners stay untouched.
    if (found == nullptr) return;
    std::unordered_set<std::uint32_t> known;
    // Starts at the highest type id in use, so gaps are not filled: ids 1, 2 and 7 make the first
    // new type 8.
    std::uint32_t counter = 0;
    for (const auto& entry : table.entries) {
        known.insert(entry.definitionId);
        counter = std::max<std::uint32_t>(counter, entry.typeId);
    }
    for (const auto& [id, object] : world.objects) {
        if (id < 1 || !object || object->removed) continue;
        const std::uint32_t guid = object->guid();
        // A second object of the same type adds nothing. The limit keeps new ids positive in the
        // signed 16-bit form that TypeOwners uses.
        if (known.contains(guid) || counter >= 0x7FFF) continue;
        const auto* definition = code.definition(guid);
        if (definition == nullptr) continue;
        auto entry = newTypeEntry(code, *definition, static_cast<std::uint16_t>(counter + 1));
        std::int16_t neighbor = 0;
        if (entry.kind == 2) {
            neighbor = world.neighborIdOf(*object);
            // Leaves before the guid is marked known and the counter moves, so a skipped person
            // uses up no type id.
            if (!owners.newCharacters.contains(neighbor)) continue;
            entry.name = characterFileName ? characterFileName(neighbor) : std::string();
        }
        // From here the entry is certain. The group and signature maps are filled together with
        // the entry list, so all of them agree on the new id.
        known.insert(guid);
        ++counter;
        const auto typeId = static_cast<std::int16_t>(entry.typeId);
        owners.groupToType.emplace(definition->group, typeId);
        owners.typeToGroup.emplace(typeId, definition->group);
        owners.codeSignatures.emplace(guid, storedSignature(entry));
        owners.newTypeEntries.push_back(std::move(entry));
    }
}

objm::ObjectModuleFull newObjectMap(const objm::ObjectModuleFull& loaded, const objt::ObjectTypeTable& table,
                                    const World& world, const std::unordered_set<std::uint32_t>* writtenObjects,
                                    const NamedGroups& namedGroups) {
    // Starts from a copy so that whatever is not rebuilt below carries over from the loaded
    // module.
    objm::ObjectModuleFull module = loaded;
    std::vector<objm::ObjectModuleFull::Object> kept;
    std::unordered_set<std::uint32_t> keptIds;
    for (const auto& entry : loaded.objects) {
        // Drops entries whose object is gone or is now of another type.
        if (listedObject(world, table, entry.objectId, entry.typeId) == nullptr) continue;
        kept.push_back(entry);
        keptIds.insert(entry.objectId);
    }
    // Slot id - 1 belongs to object id. Slots start at 0, so ids no longer in use end up with 0,
    // and the table grows when a live id lies past its end.
    std::vector<std::uint32_t> waits(loaded.waitTable.size(), 0);
    std::uint32_t listed = 0;
    std::vector<objm::ObjectModuleFull::Object> added;
    for (const auto& [id, object] : world.objects) {
        if (id < 1 || !object || object->removed) continue;
        const auto n = static_cast<std::uint32_t>(id);
        const bool isKept = keptIds.contains(n);
        if (!isKept) {
            const std::uint32_t guid = object->guid();
            const auto entry = std::find_if(table.entries.begin(), table.entries.end(),
                                            [&](const auto& e) { return e.definitionId == guid; });
            // An object whose definition has no table entry cannot be listed, as there is no type
            // id to name it by.
            if (entry == table.entries.end()) continue;
            // Only new objects are held to the written set; a null set lets all of them in.
            if (writtenObjects != nullptr && !writtenObjects->contains(n)) continue;
            added.push_back({n, entry->typeId});
        }
        if (waits.size() < n) waits.resize(n, 0);
        std::uint32_t word = 0;
        // A kept object starts from its loaded word. A new one gets all ones in the low half, with
        // bit 17 set as well when it runs alone.
        if (isKept && n <= loaded.waitTable.size()) word = loaded.waitTable[n - 1];
        else word = object->objectData[od::runsAlone] != 0 ? 0x3FFFF : 0x1FFFF;
        // Only the low half carries the sleep, stored as one less than the ticks left: 5 ticks
        // over 0x1FFFF give 0x10004.
        if (object->thread.sleepTicks > 0)
            word = (word & 0xFFFF0000u) | static_cast<std::uint16_t>(object->thread.sleepTicks - 1);
        waits[n - 1] = word;
        ++listed;
    }
    std::sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.objectId < b.objectId; });
    // New objects come first, in rising id order, followed by the kept ones in their loaded order.
    module.objects = std::move(added);
    module.objects.insert(module.objects.end(), kept.begin(), kept.end());
    module.waitTable = std::move(waits);
    module.tally = listed;
    // A module of the older layout gets its groups from namedGroups and leaves here in the newer
    // layout. Members not on the final list are left out, and a group with none left is not
    // written. Otherwise the loaded groups stay as they are.
    if (loaded.oldLayout) {
        std::unordered_set<std::uint32_t> onList;
        for (const auto& entry : module.objects) onList.insert(entry.objectId);
        std::map<std::uint32_t, std::vector<objm::ObjectModuleFull::GroupEntry>> groups;
        for (const auto& [groupId, members] : namedGroups)
            for (const auto& [member, text] : members)
                if (onList.contains(static_cast<std::uint32_t>(member)))
                    groups[groupId].push_back({static_cast<std::uint32_t>(member), text});
        module.groups.clear();
        for (auto& [groupId, members] : groups) module.groups.push_back({groupId, std::move(members)});
        module.oldLayout = false;
    }
    return module;
}

void checkObjectMap(const dbpf::PackageImage& image, const objm::ObjectModuleFull& module,
                    const objt::ObjectTypeTable& table,
                    const std::unordered_map<std::uint32_t, std::uint32_t>& listedObjects, bool versionDiffers) {
    // Resources are indexed by type and instance so that each entry's record is found without
    // another scan; on duplicate keys the first one counts.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> index;
    for (std::size_t i = 0; i < image.resources.size(); ++i)
        index.emplace(std::pair(image.resources[i].key.type, image.resources[i].key.instance), i);
    for (const auto& entry : module.objects) {
        // Objects in listedObjects are taken as they are unless the version differs; then every
        // entry is checked.
        if (!versionDiffers && listedObjects.contains(entry.objectId)) continue;
        const auto* typeEntry = entryOfType(table, entry.typeId);
        if (typeEntry == nullptr)
            throw std::runtime_error(listedText(entry.objectId) + " with a type the lot does not hold");
        const RecordKind kind = expectedRecordKind(*typeEntry);
        const auto found = index.find({recordType(kind), entry.objectId});
        if (found == index.end()) throw std::runtime_error(listedText(entry.objectId) + " without a record");
        // The record is parsed only to see whether it reads. The error is thrown again with the
        // object's id, which the reader's own message may lack.
        try {
            xobj::readObjectRecord(unpackedBytes(image.resources[found->second]), 216, recordKindNumber(kind));
        } catch (const std::exception& error) {
            throw std::runtime_error(listedText(entry.objectId) + " with a record that does not read: " + error.what());
        }
    }
}

} // namespace ts2::sim::lot_save_detail

// The saved objects of N001's lot 1: the dining chair and the floor lamp where the lot's scene
// records show them, a second dining chair out in the yard (an outdoor object, which throws its
// sun shadow as a picture), one object of a GUID no package defines, the doors and the window, the object
// module and type table that list them, and the game's saved room grid of the two rooms.

#include "sample_install.hpp"

#include "formats/lot_grid.hpp"
#include "formats/object_data.hpp"
#include "formats/object_definition.hpp"
#include "formats/object_module.hpp"
#include "formats/package_append.hpp"
#include "formats/xobj.hpp"
#include "formats/xobj_writer.hpp"

#include <bit>
#include <span>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kXobj = 0x584F424A;
constexpr std::uint32_t kPers = 0x50455253;
constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kSavedRooms = 9;
constexpr std::uint32_t kLotTiles = 20;
constexpr std::uint32_t kLevels = 2;
constexpr std::uint32_t kSimGuids[] = {0x8D1E0001, 0x8D1E0002};
constexpr std::uint16_t kOutdoorChairId = 10;

struct SavedObject {
    std::uint32_t id;
    std::uint16_t type;
    float x;
    float y;
    std::int16_t room = 1;
    std::int16_t facing = 0;
};

ts2::xobj::ObjectRecord recordOf(const SavedObject& o) {
    ts2::xobj::ObjectRecord record;
    record.version = ts2::xobj::kWrittenVersion;
    record.reals1 = {o.x, o.y, 0, 0};
    record.number1 = 1; // the ground floor
    record.number2 = -1;
    record.attributes.assign(8, 0);
    record.objectData[ts2::xobj::od::direction] = o.facing;
    record.objectData[0x0B] = static_cast<std::int16_t>(o.id);
    record.objectData[ts2::xobj::od::room] = o.room;
    record.objectData[ts2::xobj::od::slotKinds] = 1;    // fits slot kind 1: may stand on a tile by itself
    record.objectData[ts2::xobj::od::surfaceFlags] = 1; // may stand on floors
    record.objectPart.emplace();
    record.objectPart->relationVersion = 2;
    return record;
}

// An adult of the couple's family, as the family record lists them.
void joinHousehold(std::vector<std::int16_t>& personData) {
    personData[ts2::xobj::person::age] = kSampleAdultAge;
    personData[ts2::xobj::person::familyId] = kSampleFamily;
}

// A Sim waiting in Idle for Input with the chair's first interaction queued; the wife, out in the
// yard west of the door, has the chair's walk queued instead, so that she walks in to it as the lot
// starts.
ts2::xobj::ObjectRecord simRecordOf(const SavedObject& o, bool walks) {
    auto record = recordOf(o);
    record.personPart.emplace();
    auto& person = *record.personPart;
    person.partVersion = 2;
    person.personData.assign(ts2::xobj::personDataCount(ts2::xobj::kWrittenVersion), 0);
    person.personData[ts2::xobj::person::selectableFlags] = 1; // playable
    joinHousehold(person.personData);
    for (std::size_t motive = 0; motive < 16; ++motive)
        person.numbersA[motive] = std::bit_cast<std::uint32_t>(motive == 5 || motive == 7 ? 20.0f : 40.0f);
    auto& running = person.state.refA;
    running.number3 = -1;
    running.word3 = -1;
    ts2::xobj::ObjectRef queued;
    queued.number2 = 1;    // the interaction's number
    queued.word2 = 1;      // its target: the chair
    queued.word3 = 1;      // its icon: the chair
    queued.number3 = 0;    // the chair's first interaction
    queued.number4 = 50;   // priority
    queued.word5 = 0x1001; // its action tree: the chair's "Sit"
    queued.text = "Sit";
    if (walks) {
        queued.word5 = kChairWalkTree;
        queued.text = "Go To Chair";
    }
    person.state.refsA = {queued};
    // The Sim's thread stands in the person template's main tree at its Idle for Input.
    ts2::xobj::StackFrame frame;
    frame.word1 = 0;
    frame.treeId = kMainTree;
    frame.nodeIndex = 1;
    frame.params = {5, 0};
    frame.ownerTypeId = o.type;
    record.objectPart->frames = {frame};
    person.state.triples = {{8, std::bit_cast<std::uint32_t>(-0.05f), std::bit_cast<std::uint32_t>(-100.0f)}};
    return record;
}

ts2::xobj::StackFrame televisionFrame(std::uint16_t type) {
    ts2::xobj::StackFrame frame;
    frame.treeId = kSampleTelevisionMainTree;
    frame.nodeIndex = 0;
    frame.params = {1000};
    frame.ownerTypeId = type;
    return frame;
}

ts2::xobj::StackFrame phoneFrame(std::uint16_t type) {
    ts2::xobj::StackFrame frame;
    frame.treeId = kSamplePhoneMainTree;
    frame.params = {0, 0}; // the tree sets its sleeps' ticks itself
    frame.ownerTypeId = type;
    return frame;
}

// The swing's thread asleep in its main tree, its clip just begun.
ts2::xobj::StackFrame swingFrame(std::uint16_t type) {
    ts2::xobj::StackFrame frame;
    frame.treeId = kSampleSwingMainTree;
    frame.nodeIndex = kSampleSwingMainSleep;
    frame.params = {kSampleSwingSleepTicks};
    frame.ownerTypeId = type;
    return frame;
}

ts2::lotrecords::GridBytes savedRooms() {
    ts2::lotrecords::GridBytes g;
    g.threeD = true;
    g.sizeX = kLotTiles;
    g.sizeY = kLotTiles;
    g.levelCount = kLevels;
    for (std::uint32_t level = 0; level < kLevels; ++level)
        for (std::uint32_t row = 0; row < kLotTiles; ++row)
            for (std::uint32_t column = 0; column < kLotTiles; ++column) {
                const bool first = row >= 8 && row < 12 && column >= 8 && column < 12;
                const bool second = (row >= 12 && row < 14 && column >= 8 && column < 14) ||
                                    (row >= 8 && row < 12 && column >= 12 && column < 14);
                const std::uint8_t room = level != 0 ? 0 : first ? 1 : second ? 2 : 0;
                for (int quarter = 0; quarter < 4; ++quarter) {
                    g.cells.push_back(std::byte{room});
                    g.cells.push_back(std::byte{0});
                }
            }
    return g;
}

} // namespace

void writeLotObjects(const SampleInstall& s) {
    const std::vector<SavedObject> objects{
        {1, 1, 9.5f, 9.5f},
        {2, 2, 11.5f, 8.5f},
        {3, 3, 4.5f, 4.5f},
        // The doors face 2: their leaves and wall masks, along their models' -y, in the walls beside them.
        {kSampleDoorId, 6, kSampleDoorX, kSampleDoorY, 1, 2},
        {kSampleTelevisionId, 7, kSampleTelevisionX, kSampleTelevisionY},
        {kSampleInnerDoorId, 6, kSampleInnerDoorX, kSampleInnerDoorY, 2, 2},
        {kSampleWindowId, 8, kSampleWindowX, kSampleWindowY, 2, kSampleWindowFacing},
        // Behind the house on the diagonal, where both of the lot's readings put it outdoors.
        {kOutdoorChairId, 1, 18.5f, 18.5f, 0},
        {kSamplePhoneId, 9, kSamplePhoneX, kSamplePhoneY, 2},
        {kSampleSwingId, 10, kSampleSwingX, kSampleSwingY, 0, kSampleSwingFacing}};
    const std::vector<SavedObject> sims{{4, 4, 10.5f, 10.5f}, {5, 5, 5.5f, 9.5f, 0, 6}};
    ts2::objt::ObjectTypeTable types;
    types.version = ts2::objt::kWrittenVersion;
    const std::pair<std::uint32_t, const char*> guids[] = {{0x5A3C0001, "SampleDiningChair"},
                                                           {0x5A3C0002, "SampleFloorLamp"},
                                                           {0x5A3CFFFF, "SampleLostObject"},
                                                           {kSimGuids[0], "SampleHusband"},
                                                           {kSimGuids[1], "SampleWife"},
                                                           {kSampleDoorGuid, "SampleDoor"},
                                                           {kSampleTelevisionGuid, "SampleTelevision"},
                                                           {kSampleWindowGuid, "SampleWindow"},
                                                           {kSamplePhoneGuid, "SamplePhone"},
                                                           {kSampleSwingGuid, "SampleSwing"}};
    std::uint16_t typeId = 1;
    for (const auto& [guid, name] : guids) {
        ts2::objt::ObjectTypeTable::Entry entry;
        entry.definitionId = guid;
        entry.typeId = typeId++;
        entry.name = name;
        if (entry.typeId == 4 || entry.typeId == 5) entry.kind = 2; // the Sims
        types.entries.push_back(entry);
    }
    ts2::objm::ObjectModuleFull module;
    module.version = ts2::objm::kWrittenVersion;
    for (const auto& o : objects) module.objects.push_back({o.id, o.type});
    for (const auto& o : sims) module.objects.push_back({o.id, o.type});
    module.waitTable.assign(objects.size() + sims.size(), 0);
    // The wait table keeps a sleeping thread's ticks left, less one.
    module.waitTable[kSampleSwingId - 1] = kSampleSwingSleepTicks - 1;

    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    const auto put = [&](std::uint32_t type, std::uint32_t instance, std::vector<std::byte> bytes) {
        ts2::dbpf::PackageImage::Resource resource;
        resource.key = {type, kLocal, instance, 0};
        resource.uncompressedSize = static_cast<std::uint32_t>(bytes.size());
        resource.bytes = std::move(bytes);
        resources.push_back(std::move(resource));
    };
    put(ts2::objt::kResourceType, 1, ts2::objt::writeObjectTypes(types));
    put(ts2::objm::kResourceType, 1, ts2::objm::writeObjectModule(module));
    for (const auto& o : objects) {
        auto record = recordOf(o);
        // The television's thread stands at the start of its main tree.
        if (o.id == kSampleTelevisionId) record.objectPart->frames = {televisionFrame(o.type)};
        // The phone's thread stands at the start of its main tree, its array lists the couple.
        if (o.id == kSamplePhoneId) {
            record.objectPart->frames = {phoneFrame(o.type)};
            record.objectPart->arrays = {
                {static_cast<std::int16_t>(sims[0].id), static_cast<std::int16_t>(sims[1].id)}};
        }
        if (o.id == kSampleSwingId) record.objectPart->frames = {swingFrame(o.type)};
        put(kXobj, o.id, ts2::xobj::writeObjectRecord(record, ts2::xobj::kObjectKind));
    }
    for (const auto& o : sims)
        put(kPers, o.id, ts2::xobj::writeObjectRecord(simRecordOf(o, o.id == 5), ts2::xobj::kPersonKind));
    put(ts2::lotrecords::kLevelGridType, kSavedRooms, ts2::lotrecords::writeGrid(savedRooms()));
    ts2::dbpf::appendToPackage(s.saveFolder / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package", resources);
}

void writeLotSims(const SampleInstall& s) {
    const auto folder = s.saveFolder / "Neighborhoods" / "N001" / "Characters";
    const char* files[] = {"N001_User00001.package", "N001_User00002.package"};
    for (std::size_t i = 0; i < 2; ++i) {
        auto definition = sampleDefinition(i == 0 ? "SampleHusband" : "SampleWife", kSimGuids[i], 2, 0); // a person
        definition.words[7] = kSimInteractionTable; // its interactions, in this file
        definition.words[59] = 1;                   // one object array, where Make New Character leaves a child
        definition.words[20] = kCoupleSlotInstance; // its container slots
        definition.words[70] = static_cast<std::uint16_t>(kCharacterTemplateGuid & 0xFFFF);
        definition.words[71] = static_cast<std::uint16_t>(kCharacterTemplateGuid >> 16);
        ts2::dbpf::PackageImage::Resource resource;
        resource.key = {kObjectDefinition, kLocal, 0x41A7, 0};
        resource.bytes = objectDefinitionBytes(definition);
        resource.uncompressedSize = static_cast<std::uint32_t>(resource.bytes.size());
        std::vector<ts2::dbpf::PackageImage::Resource> resources{std::move(resource)};
        for (auto& table : simInteractionTable()) resources.push_back(std::move(table));
        ts2::dbpf::appendToPackage(folder / files[i], resources);
    }
}

} // namespace sample

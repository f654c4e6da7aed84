/*
 * Runs whole lot saves on small in-memory packages, along with the single steps for relationships,
 * object groups and type tables. fillLotPackage() changes the image in place, so tests copy it or
 * its bytes first and compare afterwards. Two fixtures cover the main paths: without a type table
 * only simulator and camera records are rewritten, and with one the object records and the object
 * module are too. Assertions address resources by index, so the order of the put() calls in the
 * fixtures matters.
 */
#include "sim/save/lot_save.hpp"

#include "content/unpacked_bytes.hpp"
#include "formats/lot_info.hpp"
#include "formats/relationship.hpp"
#include "formats/xobj_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace ts2::sim {
namespace {

using namespace lot_save_detail;

constexpr dbpf::ResourceKey kSimi{simi::kType, 0xFFFFFFFF, 1, 0};
constexpr dbpf::ResourceKey kModule{objm::kResourceType, 0xFFFFFFFF, 1, 0};

// The globals are filled with -3, which no test passes in, so a slot that a save didn't overwrite
// can be recognized.
std::vector<std::byte> simulatorRecord(std::uint32_t version = 216) {
    simi::ExactLotInfo info;
    info.values.fill(-3);
    info.randomSeed = 77;
    for (std::size_t e = 0; e < 6; ++e) info.tail[20 + e * 44] = std::byte{2};
    auto bytes = simi::writeLotInfo(info);
    // The version is patched into the finished bytes at offset 68, so the rest of the record keeps
    // its normal layout whatever version a test asks for.
    std::memcpy(bytes.data() + 68, &version, 4);
    return bytes;
}

std::vector<std::byte> objectModule(std::uint32_t version = 216) {
    objm::ObjectModuleFull module;
    module.version = 216;
    module.objects = {{1, 0x81}};
    module.waitTable = {0x1FFFF};
    // The module is written as version 216 first and only its version word is changed afterwards,
    // as in simulatorRecord().
    auto bytes = objm::writeObjectModule(module);
    std::memcpy(bytes.data() + 68, &version, 4);
    return bytes;
}

std::vector<std::byte> cameraRecord() {
    lotrecords::LotCameraRecord record;
    record.entries[0] = lotrecords::CameraEntry{};
    record.entries[0]->distance = 3;
    return lotrecords::writeLotCameraView(record);
}

std::vector<std::int16_t> globals(std::size_t n) {
    std::vector<std::int16_t> values(n);
    // Value i is 100 + i, so a test can tell which global it sees: index 36 holds 136 and index 39
    // holds 139.
    std::iota(values.begin(), values.end(), std::int16_t{100});
    return values;
}

// Returns a reference to the object inside the world, which keeps owning it. Tests set positions
// and relations through it after the call.
SimObject& addObject(World& world, std::int16_t id, std::uint32_t guid, bool person = false) {
    ObjectType type;
    type.words.assign(80, 0);
    // The GUID is split over two 16-bit words, low half first. It is what ties the object to a
    // type table entry with the same definitionId.
    type.words[14] = static_cast<std::uint16_t>(guid);
    type.words[15] = static_cast<std::uint16_t>(guid >> 16);
    if (person) type.words[9] = 2;
    return *world.newObjectWithId(id, 0x7F000001, std::move(type));
}

TEST(LotWritable, NeedsAnExactSimulatorRecordAndObjectModule) {
    struct Case {
        std::optional<std::uint32_t> simiVersion;
        std::optional<std::uint32_t> moduleVersion;
        bool writable;
    };
    // Only 216 for both passes here. A version below or above it, or a record that is absent,
    // makes the lot not writable.
    for (const Case& c : {Case{216, 216, true}, Case{147, 216, false}, Case{217, 216, false}, Case{216, 193, false},
                          Case{216, 217, false}, Case{std::nullopt, 216, false}, Case{216, std::nullopt, false}}) {
        dbpf::PackageImage image;
        if (c.simiVersion) image.put(kSimi, simulatorRecord(*c.simiVersion));
        if (c.moduleVersion) image.put(kModule, objectModule(*c.moduleVersion));
        EXPECT_EQ(lotWritable(image), c.writable) << c.simiVersion.value_or(0) << " " << c.moduleVersion.value_or(0);
    }
    dbpf::PackageImage instanceTwo;
    instanceTwo.put(kSimi, simulatorRecord());
    // The module's resource type is also used for the object groups under instance 2, so a module
    // stored there must not count as the object module.
    instanceTwo.put({objm::kResourceType, 0xFFFFFFFF, 2, 0}, objectModule());
    EXPECT_FALSE(lotWritable(instanceTwo));
}

// Index by index the image holds an unrelated resource (0), two simulator records (1, 2), the
// camera named by the settings (3), another camera (4), an object record (5) and the object module
// (6).
struct NoTypeTableLot {
    dbpf::PackageImage image;
    content::CameraSettings settings;
    NoTypeTableLot() {
        settings.name = "LotCamera";
        const std::uint32_t cameraInstance = lotrecords::nameHash16(settings.name);
        image.put({0x12345678, 0xFFFFFFFF, 5, 0}, std::vector<std::byte>(300, std::byte{7}));
        image.put(kSimi, simulatorRecord());
        image.put({simi::kType, 0xFFFFFFFF, 2, 0}, simulatorRecord());
        image.put({lotrecords::kLotCameraType, 0xFFFFFFFF, cameraInstance, 0}, cameraRecord());
        // One past the hash of the settings' name, so this camera belongs to another name and must
        // be left alone.
        image.put({lotrecords::kLotCameraType, 0xFFFFFFFF, cameraInstance + 1, 0}, cameraRecord());
        image.put({0x584F424A, 0xFFFFFFFF, 1, 0}, std::vector<std::byte>(40, std::byte{1}));
        image.put(kModule, objectModule());
    }
};

TEST(FillLotPackage, WithoutTypeTableRewritesOnlySimulatorAndCameraRecords) {
    NoTypeTableLot lot;
    const auto before = lot.image;
    World world;
    const auto values = globals(256);
    const LotCameraView camera{LotCameraPose{}, lot.settings};
    const auto counts = fillLotPackage(lot.image, world, values, 0xCAFEBABE, TypeOwners{}, &camera);
    EXPECT_EQ(counts.simulatorRecords, 2u);
    EXPECT_EQ(counts.cameraViews, 1u);
    // The world is empty, so the stored object 1 no longer exists. Its record still stays in the
    // package: 2 simulator records, 1 camera and 4 kept resources account for all 7.
    EXPECT_EQ(counts.goneObjects, 1u);
    EXPECT_EQ(counts.keptResources, 4u);
    EXPECT_EQ(counts.typesAdded, 0u);
    // Global 36 is 136 here, so the last id in use is 135.
    EXPECT_EQ(counts.lastReferenceId, static_cast<std::uint16_t>(values[36] - 1));
    ASSERT_EQ(lot.image.resources.size(), before.resources.size());
    EXPECT_EQ(lot.image.dataOrder, before.dataOrder);
    // The kept resources must match byte for byte as stored, without being unpacked and written
    // anew.
    for (std::size_t i : {0u, 4u, 5u, 6u}) EXPECT_EQ(lot.image.resources[i].bytes, before.resources[i].bytes) << i;
    for (std::size_t i : {1u, 2u}) {
        const auto info = simi::readExactLotInfo(unpackedBytes(lot.image.resources[i]));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->randomSeed, 0xCAFEBABEu);
        EXPECT_TRUE(std::equal(info->values.begin(), info->values.end(), values.begin()));
    }
    EXPECT_TRUE(lotrecords::readLotCameraView(unpackedBytes(lot.image.resources[3])));
}

TEST(FillLotPackage, WithoutCameraOrWithFewGlobals) {
    NoTypeTableLot lot;
    const auto before = lot.image;
    World world;
    const auto counts = fillLotPackage(lot.image, world, globals(40), 1, TypeOwners{}, nullptr);
    EXPECT_EQ(counts.cameraViews, 0u);
    EXPECT_EQ(lot.image.resources[3].bytes, before.resources[3].bytes);
    const auto info = simi::readExactLotInfo(unpackedBytes(lot.image.resources[1]));
    EXPECT_EQ(info->values[39], 139);
    EXPECT_EQ(info->values[40], -3); // only as many globals as given

    NoTypeTableLot untouched;
    const auto same = untouched.image.toBytes();
    // 36 globals end at index 35, one short of the global 36 that the last reference id comes
    // from. The save must throw before it touches the image.
    EXPECT_THROW(fillLotPackage(untouched.image, world, globals(36), 1, TypeOwners{}, nullptr), std::runtime_error);
    EXPECT_EQ(untouched.image.toBytes(), same);
}

TEST(FillLotPackage, RefusesASimMadeWithoutCharacterFileBeforeChangingAnything) {
    NoTypeTableLot lot;
    const auto same = lot.image.toBytes();
    World world;
    addObject(world, 3, 0x1234, true);
    // A person alone would not stop the save. It is the entry in newNeighbors that marks this one
    // as made since the lot loaded.
    world.newNeighbors.insert(world.neighborIdOfGuid(0x1234));
    try {
        fillLotPackage(lot.image, world, globals(256), 1, TypeOwners{}, nullptr);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "a Sim made since the lot loaded other than a newborn cannot be saved yet, as "
                                   "Orvane does not write its character file yet");
    }
    // The refusal has to come before the first write, which also lets the same image be saved
    // again below.
    EXPECT_EQ(lot.image.toBytes(), same);
    TypeOwners owners;
    // Listing the neighbor among the new characters lifts the refusal, with the world and the
    // image otherwise the same.
    owners.newCharacters.insert(world.neighborIdOfGuid(0x1234));
    EXPECT_NO_THROW(fillLotPackage(lot.image, world, globals(256), 1, owners, nullptr));
}

TEST(RelationshipRecords, ReplacesKnownPairsInPlaceAndAppendsNewOnes) {
    World world;
    auto& a = addObject(world, 1, 0x10);
    auto& b = addObject(world, 2, 0x20);
    addObject(world, 3, 0x30);
    // a and b are used after a third object was added, so references into the world must survive
    // its growth.
    a.relationIds = {2, 3};
    b.relationIds = {1};
    world.relationships[{1, 2}] = {-1, 5};
    world.relationships[{2, 1}] = {3};
    dbpf::PackageImage image;
    // The instance holds the pair, the owner in the high half and the other object in the low
    // half: (2 << 16) | 1 is how 2 relates to 1. The two directions are separate records.
    image.put({kRelationshipType, 0xFFFFFFFF, (2u << 16) | 1, 0},
              srel::writeRelationship(std::vector<std::int32_t>{9}));
    image.put({kRelationshipType, 0xFFFFFFFF, (1u << 16) | 3, 0},
              srel::writeRelationship(std::vector<std::int32_t>{8}));
    const auto oldPair = image.resources[1].bytes;
    LotWriter writer;
    writer.image = &image;
    writer.world = &world;
    // Object 7 isn't in the world, and its id must be passed over without an error.
    writer.writtenObjects = {2, 1, 7};
    writeRelationshipRecords(writer);
    EXPECT_EQ(writer.counts.relationshipRecords, 2u);
    ASSERT_EQ(image.resources.size(), 3u);
    // The appended record goes to the end of the data order, after the two that were there.
    EXPECT_EQ(image.dataOrder, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(srel::readExactRelationship(unpackedBytes(image.resources[0])), std::vector<std::int32_t>{3});
    EXPECT_EQ(image.resources[1].bytes, oldPair); // no values any more: kept as it was
    EXPECT_EQ(image.resources[2].key.instance, (1u << 16) | 2);
    EXPECT_EQ(srel::readExactRelationship(unpackedBytes(image.resources[2])), (std::vector<std::int32_t>{-1, 5}));
}

TEST(ObjectGroups, TakeTheWorldsGroupsAndKeepWhatDoesNotRead) {
    World world;
    world.objectGroups[5] = {1, 2};
    // The id -1 is written as 0xFFFFFFFF yet comes first in the result, because the groups follow
    // the signed order of the ids.
    world.objectGroups[-1] = {4};
    objm::GroupsFull stored;
    stored.header[0] = std::byte{0x42};
    stored.groups = {{9, {9}}};
    auto versionOne = objm::writeGroups(stored);
    // With byte 64 changed to 1 this copy no longer reads as full groups, so it must be kept as it
    // is and counted as such.
    versionOne[64] = std::byte{1};
    dbpf::PackageImage image;
    image.put({objm::kResourceType, 0xFFFFFFFF, 2, 0}, objm::writeGroups(stored));
    image.put({objm::kResourceType, 0xFFFFFFFF, 2, 1}, versionOne);
    LotWriter writer;
    writer.image = &image;
    writer.world = &world;
    rewriteObjectGroups(writer);
    const auto groups = objm::readGroupsFull(unpackedBytes(image.resources[0]));
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->header[0], std::byte{0x42});
    // The stored group 9 is gone: the list is replaced by the world's groups, and only the header
    // is carried over from the stored record.
    EXPECT_EQ(groups->groups, (std::vector<objm::GroupsFull::Group>{{0xFFFFFFFF, {4}}, {5, {1, 2}}}));
    EXPECT_EQ(unpackedBytes(image.resources[1]), versionOne);
    EXPECT_EQ(writer.counts.keptResources, 1u);
}

TEST(TypeTables, EveryTableTakesTheRefreshedFirstOrIsKeptWithoutSignatures) {
    objt::ObjectTypeTable first;
    first.version = 85;
    first.entries.resize(1);
    first.entries[0].definitionId = 0x10;
    // The second table differs only in its definition id, so the last loop can tell that its
    // content was replaced by the first table's.
    objt::ObjectTypeTable second = first;
    second.entries[0].definitionId = 0x99;
    dbpf::PackageImage image;
    image.put({objt::kResourceType, 0xFFFFFFFF, 1, 0}, objt::writeObjectTypes(first));
    image.put({objt::kResourceType, 0xFFFFFFFF, 2, 0}, objt::writeObjectTypes(second));
    const auto before = image;
    World world;
    LotWriter writer;
    writer.image = &image;
    writer.world = &world;
    writer.typeTable = typeTableOf(image);
    rewriteTypeTable(writer);
    EXPECT_EQ(writer.counts.keptResources, 2u);
    EXPECT_EQ(image.resources[1].bytes, before.resources[1].bytes);

    // The same writer runs again, now with a signature for type 0x10. That alone switches from
    // keeping both tables to rewriting both.
    writer.owners.codeSignatures[0x10] = TypeSignature{{1, 2, 3, 4}};
    rewriteTypeTable(writer);
    EXPECT_EQ(writer.counts.typeTables, 2u);
    for (const auto& resource : image.resources) {
        const auto table = objt::readObjectTypes(unpackedBytes(resource));
        ASSERT_EQ(table.entries.size(), 1u);
        EXPECT_EQ(table.entries[0].definitionId, 0x10u);
        EXPECT_EQ(storedSignature(table.entries[0]), (TypeSignature{{1, 2, 3, 4}}));
    }
}

TEST(PackageImage, SetResourceReplacesInPlaceOrAppends) {
    dbpf::PackageImage image;
    image.put({1, 2, 3, 0}, std::vector<std::byte>(4, std::byte{1}));
    image.put({1, 2, 4, 0}, std::vector<std::byte>(4, std::byte{2}));
    // The data order is reversed on purpose: replacing a resource must change neither its index
    // nor its place in this order, even when the new bytes are longer.
    image.dataOrder = {1, 0};
    image.setResource({1, 2, 3, 0}, std::vector<std::byte>(200, std::byte{3}));
    EXPECT_EQ(image.resources.size(), 2u);
    EXPECT_EQ(image.dataOrder, (std::vector<std::uint64_t>{1, 0}));
    EXPECT_EQ(unpackedBytes(image.resources[0]), std::vector<std::byte>(200, std::byte{3}));
    // Only the last field of the key differs, which is enough to make it another resource. It is
    // appended as index 2, and empty bytes are accepted.
    image.setResource({1, 2, 3, 1}, {});
    EXPECT_EQ(image.dataOrder, (std::vector<std::uint64_t>{1, 0, 2}));
}

} // namespace
} // namespace ts2::sim

namespace ts2::sim {
namespace {

// The object part has to be there, as the new object's record is made from this one and the test
// reads relationVersion 3 back from it.
xobj::ObjectRecord plainRecord() {
    xobj::ObjectRecord record;
    record.version = 216;
    record.objectPart = xobj::ObjectPart{};
    record.objectPart->relationVersion = 3;
    return record;
}

// Stored are objects 1 and 2, live are objects 1 and 3, so one save meets a changed, a gone and a
// new object. The resources are the simulator record (0), the type table (1), the module (2) and
// the two object records (3, 4).
struct TableLot {
    dbpf::PackageImage image;
    World world;
    TableLot(std::uint32_t moduleVersion = 216) {
        objt::ObjectTypeTable table;
        table.version = 85;
        table.entries.resize(1);
        table.entries[0].definitionId = 0x10;
        table.entries[0].typeId = 1;
        objm::ObjectModuleFull module;
        module.version = 216;
        // Each pair is an object id and a type id. Type id 1 leads to the table entry with
        // definition 0x10, the GUID the live objects carry.
        module.objects = {{1, 1}, {2, 1}};
        module.waitTable = {0x1FFFF, 0x1FFFF};
        auto moduleBytes = objm::writeObjectModule(module);
        std::memcpy(moduleBytes.data() + 68, &moduleVersion, 4);
        image.put(kSimi, simulatorRecord());
        image.put({objt::kResourceType, 0xFFFFFFFF, 1, 0}, objt::writeObjectTypes(table));
        image.put(kModule, moduleBytes);
        image.put({0x584F424A, 0xFFFFFFFF, 1, 0}, xobj::writeObjectRecord(plainRecord(), xobj::kObjectKind));
        image.put({0x584F424A, 0xFFFFFFFF, 2, 0}, xobj::writeObjectRecord(plainRecord(), xobj::kObjectKind));
        auto& moved = addObject(world, 1, 0x10);
        moved.x = 5 * 65536;
        moved.objectData[od::containerSlot] = 42;
        addObject(world, 3, 0x10); // new since load
    }
};

TEST(FillLotPackage, WithTypeTableRewritesListedObjectsAndTheirTables) {
    TableLot lot;
    const auto before = lot.image;
    const auto counts = fillLotPackage(lot.image, lot.world, globals(256), 1, TypeOwners{}, nullptr);
    EXPECT_EQ(counts.objectRecords, 1u);
    EXPECT_EQ(counts.goneObjects, 1u);
    EXPECT_EQ(counts.leftOut, 0u);
    EXPECT_EQ(counts.newObjects, 1u); // object 3 starts from the stored record of its type
    EXPECT_EQ(counts.objectModules, 1u);
    const auto record = xobj::readObjectRecord(unpackedBytes(lot.image.resources[3]), 216, xobj::kObjectKind);
    EXPECT_EQ(record.reals1[0], 5.0f);
    EXPECT_EQ(record.objectData[od::containerSlot], 42);
    // The record of the gone object 2 stays in the package unchanged. It is the module below that
    // no longer lists it.
    EXPECT_EQ(lot.image.resources[4].bytes, before.resources[4].bytes);
    const auto module = objm::readObjectModuleFull(unpackedBytes(lot.image.resources[2]));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->objects, (std::vector<objm::ObjectModuleFull::Object>{{3, 1}, {1, 1}})); // in the object order
    const auto added = xobj::readObjectRecord(unpackedBytes(lot.image.resources.back()), 216, xobj::kObjectKind);
    EXPECT_EQ(lot.image.resources.back().key, (dbpf::ResourceKey{0x584F424A, 0xFFFFFFFF, 3, 0}));
    EXPECT_EQ(added.objectPart->relationVersion, 3u);
}

TEST(FillLotPackage, ARecordOfAnotherKindThanItsTypeIsKept) {
    TableLot lot;
    auto table = objt::readObjectTypes(unpackedBytes(lot.image.resources[1]));
    // Changing the kind in the table is enough to make the stored XOBJ records the wrong kind for
    // their type.
    table.entries[0].kind = 2; // a person's type: its records are PERS
    lot.image.resources[1] = dbpf::PackageImage::Resource(lot.image.resources[1].key, objt::writeObjectTypes(table));
    const auto before = lot.image.resources[3].bytes;
    const auto counts = fillLotPackage(lot.image, lot.world, globals(256), 1, TypeOwners{}, nullptr);
    EXPECT_EQ(counts.objectRecords, 0u);
    // Object 1 is still live, but its XOBJ record isn't the kind its type calls for, so it is
    // counted together with that of object 2.
    EXPECT_EQ(counts.goneObjects, 2u);
    EXPECT_EQ(lot.image.resources[3].bytes, before);
}

TEST(FillLotPackage, AnOlderLotWhoseObjectDoesNotWriteFailsTheSave) {
    TableLot lot(215);
    // Five bytes are too few to be read as an object record. Both lots get the same ones, so only
    // the module version, 215 or 216, separates the two outcomes.
    lot.image.resources[3] = dbpf::PackageImage::Resource(lot.image.resources[3].key, std::vector<std::byte>(5));
    TableLot current;
    current.image.resources[3] = lot.image.resources[3];
    const auto counts = fillLotPackage(current.image, current.world, globals(256), 1, TypeOwners{}, nullptr);
    EXPECT_EQ(counts.objectRecords, 0u); // kept as stored, the save goes on
    EXPECT_EQ(current.image.resources[3].bytes, lot.image.resources[3].bytes);
    try {
        fillLotPackage(lot.image, lot.world, globals(256), 1, TypeOwners{}, nullptr);
        FAIL();
    } catch (const std::runtime_error& error) {
        // rfind() with position 0 matches only at the start, so this checks the prefix and leaves
        // the underlying error after it open.
        EXPECT_EQ(std::string(error.what())
                      .rfind("an object of a lot saved by an older game could not be written at "
                             "the version the game writes now: ",
                             0),
                  0u)
            << error.what();
    }
}

} // namespace
} // namespace ts2::sim

// Records of objects new since the lot loaded, and their scene records.

#include "sim/save/lot_save_new_objects.hpp"

#include "content/unpacked_bytes.hpp"
#include "formats/lot_info.hpp"
#include "formats/routing_aggregate.hpp"
#include "formats/xobj_writer.hpp"
#include "sim/save/lot_save_scene.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace ts2::sim::lot_save_detail {
namespace {

// Type id for records written with kObjectKind; people are stored under kPers with kPersonKind.
// The tests look a record up by the id that matches its kind.
constexpr std::uint32_t kXobj = 0x584F424A;
constexpr std::uint32_t kPers = 0x50455253;
constexpr std::uint32_t kScene = 0xFA1C39F7;

// Fills the type words the save reads. The GUID is split over words 14 and 15, and word 58 is the
// attribute count. Word 11 is 0xFF01 so that its high byte reads as -1 and its low byte as 1, and
// the 100 words reach word 99, which the scene kind test sets.
ObjectType typeOf(std::uint32_t guid, std::uint16_t objectType = 4, std::uint16_t attributes = 8) {
    ObjectType type;
    type.words.assign(100, 0);
    type.words[9] = objectType;
    type.words[11] = 0xFF01;
    type.words[14] = static_cast<std::uint16_t>(guid);
    type.words[15] = static_cast<std::uint16_t>(guid >> 16);
    type.words[56] = 7;
    type.words[58] = attributes;
    type.name = "thing";
    return type;
}

// Ties a GUID to the lot's own type id, the number that listedObjects stores for an object. Kind 2
// marks a person, and the tests set flag 1 for a part of a multi-tile object.
objt::ObjectTypeTable::Entry entryOf(std::uint32_t guid, std::uint16_t typeId, std::uint16_t kind = 0,
                                     std::uint32_t semi = 0, std::uint32_t flags = 0) {
    objt::ObjectTypeTable::Entry entry;
    entry.definitionId = guid;
    entry.typeId = typeId;
    entry.kind = kind;
    entry.flags = flags;
    entry.values[8] = static_cast<std::uint16_t>(semi);
    return entry;
}

// The writer keeps pointers to the image and World beside it, so this struct must not be copied or
// moved: the copy's writer would still point into the first one.
struct NewObjects {
    World world;
    dbpf::PackageImage image;
    LotWriter writer;
    objt::ObjectTypeTable table;
    NewObjects() {
        writer.image = &image;
        writer.world = &world;
    }
    void write() {
        // The table is handed over at the time of writing, so a test can fill it in after
        // construction; a table set directly on the writer would be overwritten here.
        writer.typeTable = table;
        writeNewObjectRecords(writer);
    }
    const dbpf::PackageImage::Resource* find(std::uint32_t type, std::uint32_t instance) const {
        for (const auto& resource : image.resources)
            if (resource.key.type == type && resource.key.instance == instance) return &resource;
        return nullptr;
    }
};

TEST(NewObjectRecords, BaseRecordSources) {
    struct Case {
        bool ownRecord;      // a stored record under the new object's key
        std::size_t ownSize; // its attribute count
        bool typeRecord;     // a stored record of another object of the type
        std::uint32_t emptyBases;
        std::size_t attributes; // of the record written
    };
    // A record under the object's own key serves as the base when its attribute count matches the
    // type's 12; with 9 the save falls back to an empty base. A record of another object of the
    // same type is accepted even with 5 attributes.
    for (const Case& c : {Case{false, 0, false, 1, 12}, Case{true, 12, false, 0, 12}, Case{true, 9, false, 1, 12},
                          Case{false, 0, true, 0, 5}}) {
        NewObjects lot;
        lot.table.entries = {entryOf(0x10, 1)};
        auto& lamp = *lot.world.newObjectWithId(3, 1, typeOf(0x10, 4, 12));
        // Live attributes are 4s and stored ones 1s, and the written record must have all 12 live
        // ones whichever base it started from.
        lamp.attributes.assign(12, 4);
        // Positions are fixed point with 65536 to a tile, so this is stored as 2.0 in the record.
        lamp.x = 2 * 65536;
        xobj::ObjectRecord stored;
        stored.version = 216;
        stored.objectPart = xobj::ObjectPart{};
        stored.objectPart->relationVersion = 3;
        // Gives the stored record a stack frame. The frame belongs to the object the base came
        // from, so the new record must not inherit it.
        stored.objectPart->frames.push_back({});
        if (c.ownRecord) {
            stored.attributes.assign(c.ownSize, 1);
            lot.image.put({kXobj, 0xFFFFFFFF, 3, 0}, xobj::writeObjectRecord(stored, xobj::kObjectKind));
        }
        if (c.typeRecord) {
            stored.attributes.assign(5, 1);
            lot.image.put({kXobj, 0xFFFFFFFF, 9, 0}, xobj::writeObjectRecord(stored, xobj::kObjectKind));
            // Lists object 9 with type id 1, the id the table gives GUID 0x10; this is how its
            // record is found as a base for object 3.
            lot.writer.listedObjects[9] = 1;
        }
        lot.write();
        EXPECT_EQ(lot.writer.counts.newObjects, 1u);
        EXPECT_EQ(lot.writer.counts.emptyBaseRecords, c.emptyBases);
        const auto* resource = lot.find(kXobj, 3);
        ASSERT_NE(resource, nullptr);
        const auto record = xobj::readObjectRecord(unpackedBytes(*resource), 216, xobj::kObjectKind);
        EXPECT_EQ(record.attributes.size(), 12u); // the live attributes, whole
        EXPECT_EQ(record.reals1[0], 2.0f);
        EXPECT_TRUE(record.objectPart->frames.empty()); // a base loses its stack
        EXPECT_TRUE(lot.writer.writtenObjects.contains(3));
    }
}

TEST(NewObjectRecords, LeftOutAndPassedOver) {
    struct Case {
        bool person;
        bool multiTilePart;
        bool startUp;
        std::uint32_t leftOut;
        std::uint32_t passedOver;
    };
    // A person with no stored person record in the image and a part whose lead is missing are
    // counted as left out. A start-up object whose listed counterpart is gone is passed over,
    // under a separate count. None of them gets a record.
    for (const Case& c :
         {Case{true, false, false, 1, 0}, Case{false, true, false, 1, 0}, Case{false, false, true, 0, 1}}) {
        NewObjects lot;
        lot.table.entries = {entryOf(0x10, 1, c.person ? 2 : 0, 0, c.multiTilePart ? 1 : 0)};
        auto& object = *lot.world.newObjectWithId(3, 1, typeOf(0x10, c.person ? 2 : 4));
        if (c.multiTilePart) object.objectData[od::lead] = 2; // a lead that is gone
        if (c.startUp) {
            lot.writer.owners.startUpObjects.insert(3);
            // Object 5 is listed with type id 1 but was never put in the World, which is what
            // makes it count as gone.
            lot.writer.listedObjects[5] = 1; // an object of its type the lot listed is gone
        }
        lot.write();
        EXPECT_EQ(lot.writer.counts.leftOut, c.leftOut);
        EXPECT_EQ(lot.writer.counts.passedOver, c.passedOver);
        EXPECT_EQ(lot.writer.counts.newObjects, 0u);
    }
}

TEST(NewObjectRecords, MultiTilePartBytes) {
    World world;
    auto& lead = *world.newObjectWithId(4, 1, typeOf(0x10));
    lead.x = 3 * 65536;
    lead.y = 3 * 65536;
    // Tries the part on both sides of its lead, so the offset is checked with a negative value
    // too: 4 - 3 = 1 and 2 - 3 = -1.
    for (const int dx : {1, -1}) {
        auto& part = *world.newObjectWithId(5, 1, typeOf(0x11));
        part.x = lead.x + dx * 65536;
        part.y = lead.y;
        part.objectData[od::lead] = 4;
        const auto bytes = multiTilePartBytes(world, part);
        ASSERT_TRUE(bytes);
        std::int32_t values[6];
        // The first 24 bytes are six 32-bit integers: the offset from the lead in three axes, then
        // the high and low bytes of word 11, then word 56.
        std::memcpy(values, bytes->data(), 24);
        EXPECT_EQ(values[0], dx);
        EXPECT_EQ(values[1], 0);
        EXPECT_EQ(values[2], 0);
        EXPECT_EQ(values[3], -1); // the high byte of word 11 with its sign
        EXPECT_EQ(values[4], 1);
        EXPECT_EQ(values[5], 7);
        EXPECT_EQ((*bytes)[24], std::byte{4});
        // The next round creates its part under id 5 again, so this one has to go first.
        world.objects.erase(5);
    }
    auto& orphan = *world.newObjectWithId(6, 1, typeOf(0x11));
    // No object 9 exists, so there is no position to measure an offset from and no bytes are
    // returned.
    orphan.objectData[od::lead] = 9;
    EXPECT_FALSE(multiTilePartBytes(world, orphan));
}

// The routing aggregate is written for a new Sim either way. A scene record needs another Sim's to
// start from, so without one it is left out and the Sim's other records are still written.
TEST(NewObjectRecords, ASimGetsARoutingAggregateAndASceneRecordFromATemplate) {
    for (const bool withTemplate : {false, true}) {
        NewObjects lot;
        lot.table.entries = {entryOf(0x20, 2, 2)};
        auto& sim = *lot.world.newObjectWithId(3, 1, typeOf(0x20, 2));
        sim.x = 4 * 65536;
        sim.y = 6 * 65536;
        xobj::ObjectRecord person;
        person.version = 216;
        // Eight attributes match the default count of typeOf.
        person.attributes.assign(8, 0);
        person.objectPart = xobj::ObjectPart{};
        person.objectPart->relationVersion = 3;
        person.personPart = xobj::PersonPart{};
        person.personPart->partVersion = 2;
        // The base's person data are 5s, so any of them found in the new Sim's record would have
        // been copied from someone else.
        person.personPart->personData.assign(231, 5);
        lot.image.put({kPers, 0xFFFFFFFF, 8, 0}, xobj::writeObjectRecord(person, xobj::kPersonKind));
        // Type id 2 is the one the table gives GUID 0x20, so Sim 8's record can serve as the base
        // for Sim 3.
        lot.writer.listedObjects[8] = 2;
        if (withTemplate) {
            lot.world.newObjectWithId(8, 1, typeOf(0x20, 2));
            cobject::Record scene;
            scene.kind = 2;
            scene.animatable.savedPlacement = {1, 2, 3, 4, 5, 6, 7};
            // The head value is expected unchanged in the new record, which shows that the
            // template's contents were used.
            scene.locomotable.head = 9;
            lot.image.put({kScene, 0xFFFFFFFF, 8, 0}, cobject::writeRecord(scene));
        }
        lot.write();
        EXPECT_EQ(lot.writer.counts.newObjects, 1u);
        ASSERT_NE(lot.find(lotrecords::kRoutingAggregateType, 3), nullptr);
        const auto* sceneResource = lot.find(kScene, 3);
        ASSERT_EQ(sceneResource != nullptr, withTemplate);
        if (!withTemplate) continue;
        const auto scene = cobject::readRecord(unpackedBytes(*sceneResource));
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->kind, 2);
        EXPECT_EQ(scene->locomotable.head, 9u);
        ASSERT_FALSE(scene->object.joints.empty());
        // The root joint's name is built from the type's name, \"thing\", with \"_objt\" added.
        EXPECT_EQ(scene->object.joints[0].name, "thing_objt");
        EXPECT_EQ(std::bit_cast<float>(scene->object.placement[0]), 6.0f); // the record's x is the object's y
        EXPECT_EQ(std::bit_cast<float>(scene->object.placement[1]), 4.0f);
        const auto record = xobj::readObjectRecord(unpackedBytes(*lot.find(kPers, 3)), 216, xobj::kPersonKind);
        EXPECT_EQ(record.personPart->personData, std::vector<std::int16_t>(231, 0)); // no person data: zeros
    }
}

TEST(SceneRecords, KindsOfObjectTypes) {
    struct Case {
        std::uint16_t objectType;
        std::uint16_t word99;
        std::optional<int> kind;
    };
    // Types 16 and 2 give kind 2 and type 9 gives kind 1. For type 4 word 99 decides: 0 gives kind
    // 0, 1 gives kind 1, and 2 gives no scene record, as does type 3.
    for (const Case& c : {Case{16, 0, 2}, Case{2, 0, 2}, Case{9, 0, 1}, Case{4, 0, 0}, Case{4, 1, 1},
                          Case{4, 2, std::nullopt}, Case{3, 0, std::nullopt}}) {
        auto type = typeOf(1, c.objectType);
        type.words[99] = c.word99;
        EXPECT_EQ(sceneRecordKind(type), c.kind) << c.objectType << " " << c.word99;
    }
}

TEST(SceneRecords, PlacementAndMaterials) {
    SimObject object;
    object.type = typeOf(1);
    object.x = 3 * 65536;
    object.y = 5 * 65536;
    object.objectData[od::direction] = 0; // (2 - 0) x 45 degrees
    // The height comes from the function passed in, so the constant 1.5 should turn up as the
    // third coordinate.
    const auto placement = placementOf(object, [](int, float, float) { return 1.5f; });
    EXPECT_EQ(std::bit_cast<float>(placement[0]), 5.0f);
    EXPECT_EQ(std::bit_cast<float>(placement[2]), 1.5f);
    // The rotation is a quaternion and holds the sine of half the angle: direction 0 gives 90
    // degrees, so sin(45 degrees), about 0.707.
    EXPECT_NEAR(std::bit_cast<float>(placement[5]), std::sin(std::numbers::pi / 4), 1e-6);
    object.objectData[od::container] = 4;
    const auto inHand = placementOf(object, {});
    // An object in a container has no place of its own: position zero and no turn. 0x3F800000 is
    // the bit pattern of 1.0f, the last part of an identity rotation.
    EXPECT_EQ(inHand, (cobject::Placement{0, 0, 0, 0, 0, 0, 0x3F800000}));
    TypeOwners owners;
    EXPECT_FALSE(heldPlacement(object, inHand, owners)); // in a container the game does not show

    cobject::ObjectPart part;
    part.name = "lamp";
    part.textGroups = {{"lamp", 12, {{"shade-Cutout-round", "shade"}, {"base_wood", "base"}}}};
    // An override replaces the material name but keeps the stored suffix from \"-Cutout\" on, in
    // lower case: shade-Cutout-round becomes shade_red-cutout-round. The last override has an
    // empty subset name and changes neither pair.
    object.materialOverrides = {{"lamp", "shade", "shade_red"}, {"lamp", "base", "base_metal"}, {"lamp", "", "x"}};
    applyMaterials(part, object);
    EXPECT_EQ(part.textGroups[0].pairs, (std::vector<std::pair<std::string, std::string>>{
                                            {"shade_red-cutout-round", "shade"}, {"base_metal", "base"}}));
}

} // namespace
} // namespace ts2::sim::lot_save_detail

namespace ts2::sim::lot_save_detail {
namespace {

// Builds an animation part as if read from a stored record. The \"_stored\" ending marks its
// resource name, so a test can tell a continued part from a fresh one, whose name ends in
// \"_anim\".
cobject::Animation clipPart(const std::string& clip, const std::string& slot, std::uint32_t handle) {
    cobject::Animation part;
    part.kind = 1;
    part.request.name = clip;
    part.request.secondName = slot;
    part.request.flags = handle;
    part.instance.words2[9] = std::bit_cast<std::uint32_t>(1.0f);
    part.tail = 1;
    part.resourceName = clip + "_stored";
    return part;
}

TEST(AnimationParts, ClipHandles) {
    struct Case {
        std::string slot;
        std::string storedClip;
        std::uint32_t storedHandle;
        std::uint8_t flag;
        std::uint32_t lastSimClip;
        std::uint32_t handle;
    };
    // A continued \"sim\" clip keeps its handle and takes the flag as lowest bit. A new one gets
    // the number after lastSimClip, in steps of 0x200000: after 4 comes 5, giving 0x40A00000.
    // After 255 it returns to 0, since 256 steps would reach 0x60000000, the value used for
    // \"ovl\". \"obj\" clips start at 0x20000000.
    for (const Case& c :
         {Case{"sim", "walk", 0x40200000, 1, 4, 0x40200001}, Case{"sim", "sit", 0x40200000, 0, 4, 0x40A00000},
          Case{"sim", "sit", 0x40200000, 0, 255, 0x40000000}, Case{"ovl", "wave", 0, 1, 0, 0x60000001},
          Case{"obj", "open", 0, 0, 0, 0x20000000}}) {
        ClipHandles handles;
        handles.lastSimClip = c.lastSimClip;
        ClipEntry entry;
        // For the \"sim\" slot the playing clip is fixed to \"walk\", so the stored name decides
        // whether it continues (\"walk\") or is replaced (\"sit\").
        entry.clip = c.slot == "sim" ? "walk" : c.storedClip;
        entry.slotName = c.slot;
        entry.flag = c.flag;
        EXPECT_EQ(clipHandleFor(clipPart(c.storedClip, c.slot, c.storedHandle), entry, &handles), c.handle)
            << c.slot << " " << c.storedClip;
    }
}

TEST(AnimationParts, PositionAndStartOnTheClock) {
    struct Case {
        double elapsed;
        std::int32_t loops;
        std::uint32_t position;
        std::uint32_t start;
    };
    // The start is the clock less the elapsed time: 10000 - 2500 = 7500. An endless clip (-1)
    // wraps its position, 2500 mod 1000 = 500, while one played once stops at its length of 1000.
    // A negative elapsed time counts as zero.
    for (const Case& c : {Case{2500, -1, 500, 7500}, Case{2500, 1, 1000, 7500}, Case{-5, 1, 0, 10000}}) {
        ClipHandles handles;
        handles.clock = 10000;
        ClipEntry entry;
        entry.clip = "loop";
        entry.slotName = "obj";
        entry.elapsed = c.elapsed;
        entry.duration = 1000;
        entry.loops = c.loops;
        const auto part = animationPartFor(cobject::Animation{}, entry, &handles);
        EXPECT_EQ(part.instance.value8, c.position);
        EXPECT_EQ(part.instance.start, c.start);
        EXPECT_EQ(part.resourceName, "loop_anim"); // a fresh part
        EXPECT_EQ(part.instance.value3, 0x7FFFFF00u);
    }
    // A continued clip keeps its animation name.
    ClipEntry again;
    // Differs from the stored \"walk\" in case alone and must still count as the same clip. No
    // handles are passed, so the part has to be built without them.
    again.clip = "Walk";
    again.slotName = "sim";
    EXPECT_EQ(animationPartFor(clipPart("walk", "sim", 0x40200000), again, nullptr).resourceName, "walk_stored");
}

TEST(AnimationParts, OverlaysAndTheRecordsPartList) {
    World world;
    auto& sim = *world.newObjectWithId(3, 1, typeOf(0x20, 2));
    PlayingAnimation overlay;
    overlay.name = "blink";
    overlay.kind = 7;
    overlay.blendIn = 1;
    overlay.blendOut = 0;
    overlay.length = 300;
    overlay.playCount = 2;
    sim.overlays.push_back(overlay);
    const auto entries = clipEntriesOf(sim, world, 100, {}, nullptr);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].slotName, "osl");
    EXPECT_EQ(entries[0].channel, 0);
    EXPECT_EQ(entries[0].blendIn, 0x43695555u);
    EXPECT_EQ(entries[0].blendOut, 0.0f);
    // The length of 300 covers two plays, so one play lasts 150.
    EXPECT_EQ(entries[0].duration, 150.0);

    cobject::Record record;
    record.kind = 2;
    cobject::Animation attached;
    attached.kind = 2;
    // Neither stored clip is still playing. The attached part of kind 2 is kept and moves to the
    // front, the playing overlay follows, and the slot left over becomes an empty part of kind 0,
    // so the list stays three long.
    record.animatable.animations = {clipPart("old", "sim", 0x40200000), attached, clipPart("older", "sil", 0x40400000)};
    const auto updated = updateSceneRecord(record, sim, world, 100, nullptr, nullptr);
    ASSERT_EQ(updated.animatable.animations.size(), 3u);
    EXPECT_EQ(updated.animatable.animations[0].kind, 2u);
    EXPECT_EQ(updated.animatable.animations[1].request.name, "blink");
    EXPECT_EQ(updated.animatable.animations[2].kind, 0u);
}

TEST(SceneRecords, ListedObjectsMoveOnlyPastFloatNoise) {
    struct Case {
        float storedX;  // the stored root placement's x (the object stands at 5)
        int direction;  // the object's facing now (stored facing: direction 2, angle 0)
        bool rewritten; // the root placement changed
    };
    // The first case is off by 0.0005 and keeps its stored bits, so rounding does not rewrite an
    // object that stands still. A changed facing or a shift of one tile does replace the
    // placement.
    for (const Case& c : {Case{5.0005f, 2, false}, Case{5.0f, 0, true}, Case{4.0f, 2, true}}) {
        NewObjects lot;
        lot.table.entries = {entryOf(0x10, 1)};
        auto& lamp = *lot.world.newObjectWithId(3, 1, typeOf(0x10, 4));
        // The scene's axes are swapped: the object's y of 5 is compared with the stored x, and its
        // x of 2 with the stored y.
        lamp.y = 5 * 65536;
        lamp.x = 2 * 65536;
        lamp.objectData[od::direction] = static_cast<std::int16_t>(c.direction);
        lot.writer.listedObjects[3] = 1;
        cobject::Record stored;
        const cobject::Placement old = {
            std::bit_cast<std::uint32_t>(c.storedX), std::bit_cast<std::uint32_t>(2.0f), 0, 0, 0, 0,
            std::bit_cast<std::uint32_t>(1.0f)};
        stored.object.placement = old;
        // The first joint is the object's root and has to follow the object's placement. The
        // \"shade\" joint starts with the same values but must keep them when the object moves.
        stored.object.joints = {{"thing_objt", old}, {"shade", old}};
        lot.image.put({kScene, 0xFFFFFFFF, 3, 0}, cobject::writeRecord(stored));
        // This test calls rewriteSceneRecord directly and not through write(), so it has to hand
        // the type table over itself.
        lot.writer.typeTable = lot.table;
        const auto bytes = rewriteSceneRecord(lot.writer, 0);
        ASSERT_TRUE(bytes);
        const auto record = cobject::readRecord(*bytes);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->object.placement != old, c.rewritten);
        EXPECT_EQ(record->object.joints[0].placement, record->object.placement);
        EXPECT_EQ(record->object.joints[1].placement, old);
    }
}

} // namespace
} // namespace ts2::sim::lot_save_detail

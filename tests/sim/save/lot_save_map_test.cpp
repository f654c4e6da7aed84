/*
 * Objects in a world are matched by guid to the type table of a lot, and the tests check the types
 * and the object map a save would write. newTypeEntry builds one table entry from a definition,
 * and addNewObjectTypes uses such entries for objects whose guid the table lacks, noting them in
 * TypeOwners. newObjectMap then lists objects with their type ids, and checkObjectMap throws when
 * a listed object has no type or no usable record.
 */
#include "sim/save/lot_save_map.hpp"

#include "sim/fake_code_source.hpp"

#include <gtest/gtest.h>

namespace ts2::sim::lot_save_detail {
namespace {

constexpr std::uint32_t kGroup = 0x7F000001;

std::vector<std::uint16_t> words(std::initializer_list<std::pair<std::size_t, std::uint16_t>> set) {
    std::vector<std::uint16_t> w(80, 0);
    for (const auto& [i, v] : set) w[i] = v;
    return w;
}

// The guid is split over two words, the low half in word 14 and the high half in word 15; word 9
// holds the kind, which is 2 for a Sim.
SimObject& addObject(World& world, std::int16_t id, std::uint32_t guid, std::uint16_t kind = 0) {
    ObjectType type;
    type.words = words({{14, std::uint16_t(guid)}, {15, std::uint16_t(guid >> 16)}, {9, kind}});
    return *world.newObjectWithId(id, kGroup, std::move(type));
}

objt::ObjectTypeTable tableOf(std::initializer_list<std::pair<std::uint32_t, std::uint16_t>> guidsAndTypes) {
    objt::ObjectTypeTable table;
    table.version = 85;
    for (const auto& [guid, typeId] : guidsAndTypes) {
        objt::ObjectTypeTable::Entry entry;
        entry.definitionId = guid;
        entry.typeId = typeId;
        table.entries.push_back(entry);
    }
    return table;
}

TEST(NewTypeEntry, FlagsNamesAndLastValue) {
    test::FakeCodeSource code;
    code.semiGlobals[kGroup] = 0x7F000009;
    code.texts[{0x7F000009, 256, 0}] = "a";
    code.texts[{0x7F000009, 256, 1}] = "b";
    // Index 2 has no text, so the count of consecutive texts ends at 2 and this one is not
    // counted.
    code.texts[{0x7F000009, 256, 3}] = "gap";
    code.catalogTexts[{kGroup, 5, 0}] = "Chair";
    struct Case {
        std::vector<std::uint16_t> words;
        std::uint32_t flags;
        std::string name;
    };
    // Word 41 picks the catalog text: 5 finds "Chair", while 6 finds nothing and falls back to the
    // type's own name after a star. With word 10 set, word 11 decides: 0 gives flag 1 and no name,
    // 0xFFFF gives flags 3 and the name.
    const std::vector<Case> cases = {
        {words({{41, 5}}), 0, "Chair"},
        {words({{41, 6}}), 0, "*thing"},
        {words({{10, 1}, {11, 0}, {41, 5}}), 1, ""},
        {words({{10, 1}, {11, 0xFFFF}, {41, 5}}), 3, "Chair"},
    };
    for (const auto& c : cases) {
        auto w = c.words;
        w[29] = 0x1111;
        w[30] = 0x2222;
        auto& definition = code.define(0x55, kGroup, w);
        definition.type.name = "thing";
        const auto entry = newTypeEntry(code, definition, 12);
        EXPECT_EQ(entry.flags, c.flags);
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.typeId, 12);
        EXPECT_EQ(entry.definitionId, 0x55u);
        EXPECT_EQ(entry.values[8], 2); // consecutive semi-global texts
        // Word 30 is the high half and word 29 the low half.
        EXPECT_EQ(entry.extra, 0x22221111u);
    }
}

TEST(AddNewObjectTypes, StopsAtTheLastTypeIdAndNeedsCharacterFilesForSims) {
    test::FakeCodeSource code;
    code.define(0xA1, kGroup, {});
    code.define(0xA2, kGroup, {});
    code.define(0xB1, kGroup, words({{9, 2}}));
    World world;
    addObject(world, 1, 0xA1);
    addObject(world, 2, 0xA2);
    addObject(world, 3, 0x77); // no definition
    dbpf::PackageImage image;
    // The greatest type id in use is 0x7FFE, so one id is left: 0xA1 takes 0x7FFF and 0xA2 gets no
    // entry.
    image.put({objt::kResourceType, 0xFFFFFFFF, 1, 0}, objt::writeObjectTypes(tableOf({{0x10, 0x7FFE}})));
    TypeOwners owners;
    addNewObjectTypes(image, world, code, {}, owners);
    ASSERT_EQ(owners.newTypeEntries.size(), 1u);
    EXPECT_EQ(owners.newTypeEntries[0].definitionId, 0xA1u);
    EXPECT_EQ(owners.newTypeEntries[0].typeId, 0x7FFF);
    EXPECT_EQ(owners.groupToType.at(kGroup), 0x7FFF);
    EXPECT_TRUE(owners.codeSignatures.contains(0xA1));

    World sims;
    auto& sim = addObject(sims, 4, 0xB1, 2);
    dbpf::PackageImage lot;
    lot.put({objt::kResourceType, 0xFFFFFFFF, 1, 0}, objt::writeObjectTypes(tableOf({{0x10, 3}})));
    TypeOwners without;
    addNewObjectTypes(
        lot, sims, code, [](std::int16_t) { return std::string("N001_User00001.package"); }, without);
    // A file name alone is not enough for a Sim: its neighbor id must also be in newCharacters.
    // Nothing was added here, so the second call finds the same table and gives the next id, 3 + 1
    // = 4.
    EXPECT_TRUE(without.newTypeEntries.empty());
    TypeOwners with;
    with.newCharacters.insert(sims.neighborIdOf(sim));
    addNewObjectTypes(
        lot, sims, code, [](std::int16_t) { return std::string("N001_User00001.package"); }, with);
    ASSERT_EQ(with.newTypeEntries.size(), 1u);
    EXPECT_EQ(with.newTypeEntries[0].name, "N001_User00001.package");
    EXPECT_EQ(with.newTypeEntries[0].typeId, 4);
}

TEST(NewObjectMap, KeepsListsAddsWrittenObjectsAndRenewsTheWaitTable) {
    World world;
    auto& sleeper = addObject(world, 3, 0x10);
    sleeper.thread.sleepTicks = 5;
    addObject(world, 9, 0x20).objectData[od::runsAlone] = 1;
    addObject(world, 11, 0x20); // new but not written: left off
    addObject(world, 12, 0x99); // no type: left off
    const auto table = tableOf({{0x10, 1}, {0x20, 2}});
    objm::ObjectModuleFull loaded;
    loaded.objects = {{3, 1}, {4, 1}};
    // The entry of an object stands at its id less one, so object 3 has 0x1ABCD, which differs
    // from its neighbors to show whether it was kept.
    loaded.waitTable = {0x10001, 0x10002, 0x1ABCD, 0x10004};
    const std::unordered_set<std::uint32_t> written{3, 9};
    const auto module = newObjectMap(loaded, table, world, &written);
    // The new object 9 comes ahead of the kept object 3. Object 4 was listed at load but is no
    // longer in the world, so it drops out.
    EXPECT_EQ(module.objects, (std::vector<objm::ObjectModuleFull::Object>{{9, 2}, {3, 1}}));
    // The table reaches to the greatest listed id, 9. Sleeping object 3 gets a renewed entry,
    // object 9 gets one because it runs alone, and ids without a listed object are set to 0.
    ASSERT_EQ(module.waitTable.size(), 9u);
    EXPECT_EQ(module.waitTable[2], 0x10004u);
    EXPECT_EQ(module.waitTable[8], 0x3FFFFu);
    for (std::size_t i : {0u, 1u, 3u, 4u, 5u, 6u, 7u}) EXPECT_EQ(module.waitTable[i], 0u) << i;
    EXPECT_EQ(module.tally, 2u);

    sleeper.thread.sleepTicks = 0;
    // Once awake, object 3 keeps the entry it was loaded with.
    EXPECT_EQ(newObjectMap(loaded, table, world, &written).waitTable[2], 0x1ABCDu);
    EXPECT_EQ(newObjectMap(loaded, table, world, nullptr).objects.size(), 3u); // 11 listed when none is named written
}

TEST(NewObjectMap, OlderLayoutGetsItsGroupsFromTheNamedMembers) {
    World world;
    addObject(world, 3, 0x10);
    objm::ObjectModuleFull loaded;
    loaded.oldLayout = true;
    loaded.objects = {{3, 1}};
    const auto module =
        newObjectMap(loaded, tableOf({{0x10, 1}}), world, nullptr, {{7, {{3, "lead"}, {5, "gone"}}}, {8, {{6, "x"}}}});
    EXPECT_FALSE(module.oldLayout);
    // Object 5 is not in the map and is dropped from group 7. Group 8 has no member left and is
    // not written at all.
    ASSERT_EQ(module.groups.size(), 1u);
    EXPECT_EQ(module.groups[0].groupId, 7u);
    EXPECT_EQ(module.groups[0].entries, (std::vector<objm::ObjectModuleFull::GroupEntry>{{3, "lead"}}));
}

TEST(CheckObjectMap, RefusesObjectsWithoutTypeRecordOrReadableRecord) {
    const auto table = tableOf({{0x10, 1}});
    dbpf::PackageImage image;
    image.put({0x584F424A, 0xFFFFFFFF, 5, 0}, std::vector<std::byte>(3, std::byte{1}));
    struct Case {
        objm::ObjectModuleFull::Object object;
        bool versionDiffers;
        std::string message; // empty: passes
    };
    // Object 12 has no record in either of its rows, yet with type 4 the message names the type:
    // that check comes first.
    const std::vector<Case> cases = {
        {{12, 1}, false, "the save would list object 12 without a record"},
        {{12, 4}, false, "the save would list object 12 with a type the lot does not hold"},
        {{5, 1}, false, ""}, // listed at load, lot at the current version: not checked
        {{5, 1}, true, "the save would list object 5 with a record that does not read: "},
    };
    for (const auto& c : cases) {
        objm::ObjectModuleFull module;
        module.objects = {c.object};
        std::string message;
        try {
            checkObjectMap(image, module, table, {{5, 1}}, c.versionDiffers);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        // Only the start is compared, since the reader's own error text may follow the colon.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
        // An empty expected message matches the start of any text, so this check is what catches a
        // refusal where none is due.
        EXPECT_EQ(message.empty(), c.message.empty()) << message;
    }
}

} // namespace
} // namespace ts2::sim::lot_save_detail

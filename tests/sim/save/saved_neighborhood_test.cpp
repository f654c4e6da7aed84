/*
 * Checks the ordering of id lists and DataValue keys, and how a loaded neighborhood is condensed
 * into a SavedNeighborhood. The first tests call the small pieces directly. The last one fills a
 * LoadedNeighborhood with small samples, runs makeSavedNeighborhood once and reads the results
 * back, so a changed sample value may need a change in the checks far below it.
 */
#include "sim/save/saved_neighborhood.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace ts2::sim {
namespace {

TEST(HashedOrder, SmallListsFollowTheBuckets) {
    // Order runs by ascending bucket, so 2 (bucket 37) comes before 1 and 3 (both 165). Within a
    // shared bucket the later id goes in front, which turns 1, 3 into 3, 1.
    EXPECT_EQ(hashBucket(2), 37u);
    EXPECT_EQ(hashBucket(1), 165u);
    EXPECT_EQ(hashBucket(3), 165u);
    const std::vector<std::int32_t> ids{1, 2, 3};
    EXPECT_EQ(hashOrderedIds(ids), (std::vector<std::int32_t>{2, 3, 1}));
}

TEST(HashedOrder, LongListsStayAsGiven) {
    std::vector<std::int32_t> ids(194);
    std::iota(ids.begin(), ids.end(), 1);
    EXPECT_EQ(hashOrderedIds(ids), ids);
}

TEST(HashedOrder, MergeKeepsOldAtTheBackAndPutsNewInFront) {
    // 7 is in old but not in valid, so it falls out. Of the added ids, 2 is already held and the
    // second 3 is a repeat, which leaves one new id.
    const std::vector<std::int32_t> old{1, 2, 7};
    const std::vector<std::int32_t> valid{1, 2};
    const std::vector<std::int32_t> added{3, 2, 3};
    // 1 and 3 share bucket 165: kept 1 at the back, new 3 in front of it.
    EXPECT_EQ(mergeHashOrderedIds(old, valid, added), (std::vector<std::int32_t>{2, 3, 1}));
}

TEST(DataValue, OrderByKindThenValueWithNaNsLast) {
    const float nan = std::nanf("");
    EXPECT_TRUE(DataValue::ofNumber(5) < DataValue::ofInteger(-3));
    EXPECT_TRUE(DataValue::ofNumber(1) < DataValue::ofNumber(nan));
    EXPECT_FALSE(DataValue::ofNumber(nan) < DataValue::ofNumber(1));
    EXPECT_FALSE(DataValue::ofNumber(nan) < DataValue::ofNumber(nan));
    EXPECT_TRUE(DataValue::ofInteger(-2) < DataValue::ofInteger(1));
    EXPECT_TRUE(DataValue::ofUnsigned(1) < DataValue::ofUnsigned(0xFFFFFFFF));
    EXPECT_TRUE(DataValue::ofTruth(false) < DataValue::ofTruth(true));
    EXPECT_TRUE(DataValue::ofText("ab") < DataValue::ofText("b"));
    std::map<DataValue, DataValue> map;
    map[DataValue::ofNumber(nan)] = DataValue::ofInteger(1);
    map[DataValue::ofNumber(nan)] = DataValue::ofInteger(2);
    EXPECT_EQ(map.size(), 1u);
}

TEST(SavedNeighborhood, DropNeighborTakesItOutEverywhere) {
    SavedNeighborhood hood;
    hood.simDescriptions[4] = {};
    hood.neighbors[4] = {};
    hood.familyTies[4] = {};
    // Relationships are keyed by a directed pair, so 4 has to be found both as first and as second
    // id; {5, 6} is the one that survives.
    hood.relationships[{4, 5}] = {1};
    hood.relationships[{5, 4}] = {1};
    hood.relationships[{5, 6}] = {1};
    hood.dropNeighbor(4);
    EXPECT_TRUE(hood.simDescriptions.empty());
    EXPECT_TRUE(hood.neighbors.empty());
    EXPECT_TRUE(hood.familyTies.empty());
    EXPECT_EQ(hood.relationships.size(), 1u);
}

} // namespace
} // namespace ts2::sim

namespace ts2::sim {
namespace {

swaf::Want wantOf(std::uint32_t version, std::uint32_t id, std::vector<std::uint32_t> numbers) {
    swaf::Want want;
    want.version = version;
    want.wantId = id;
    want.numbers = std::move(numbers);
    return want;
}

TEST(MakeSavedNeighborhood, CondensesTheLoadedNeighborhood) {
    content::LoadedNeighborhood loaded;
    for (std::int16_t id : {1, 2, 3}) {
        loaded.simIds.insert(id);
        loaded.sims[id].guid = 0x100u + static_cast<std::uint32_t>(id);
        loaded.sims[id].personData = {static_cast<std::int16_t>(id)};
    }
    loaded.sims[1].idList = {1, 2, 3};
    loaded.simIds.insert(4); // a description without a neighbor record
    loaded.relationships[{1, 3}] = {70000, 2};
    loaded.relationships[{1, 2}] = {1};
    fami::Family family;
    family.homeLot = 5;
    family.word6 = 1234;
    family.funds = 77;
    family.word9 = 8;
    family.members = {0x101};
    loaded.families[9] = family;
    content::LotSummary summary;
    summary.width = 2;
    summary.depth = 3;
    summary.x = 10;
    summary.y = 20;
    // Orientation 1 turns the lot: x1 = 10 + depth 3 = 13 and y1 = 20 + width 2 = 22.
    summary.orientation = 1;
    loaded.lotSummaries[5] = summary;
    swaf::WantsAndFears record;
    record.version = 6;
    record.wantSlots = 2;
    // The fear count comes out limited to 64, while the 2 want slots pass unchanged.
    record.fearSlots = 0xFFFFFFFF;
    record.thirdSlots = 41;
    // Three wants go in against two want slots, and two come out.
    record.wants = {wantOf(3, 50, {10}), wantOf(10, 51, {1, 2, 3}), wantOf(10, 52, {1, 2, 3})};
    loaded.wants[1] = record;
    nhoodid::NeighborhoodId own;
    own.id = 7;
    own.name = "N001";
    loaded.identity = own;
    loaded.nextNeighborId = 40;
    datatables::DataTables tables;
    datatables::Table table;
    table.id = 3;
    table.name = "t";
    datatables::Entry entry;
    entry.key.kind = 4;
    entry.key.text = "k";
    entry.value.kind = 9; // unknown kind becomes the integer 0
    table.entries.push_back(entry);
    tables.tables.push_back(table);
    loaded.dataTables[1] = tables;
    ngbh::Neighborhood neighborhoodRecord;
    neighborhoodRecord.lotInventories[5] = {};
    neighborhoodRecord.lotInventories[-2] = {};
    neighborhoodRecord.familyInventories[5] = {};
    neighborhoodRecord.neighborInventories[1] = {};
    loaded.record = neighborhoodRecord;

    content::WantDefinitions definitions;
    definitions.definitions[50].score = 900;
    definitions.definitions[50].influence = 33;

    std::vector<std::uint16_t> person(20, 0);
    // Word 9 is the only difference between the two definitions: 2 makes sims 1 and 2 persons, 0
    // leaves sim 3 out. The lambda returns pointers to these local vectors, so they must outlive
    // the call.
    person[9] = 2;
    std::vector<std::uint16_t> object(20, 0);
    const DefinitionWords words = [&](std::uint32_t guid) -> const std::vector<std::uint16_t>* {
        if (guid == 0x101 || guid == 0x102) return &person;
        if (guid == 0x103) return &object;
        return nullptr;
    };
    nhoodid::NeighborhoodId other;
    other.id = 2;
    other.name = "N001";
    other.kind = 1;
    // The call changes this list: it adds the loaded identity, id 7, to it. Both carry the name
    // N001, so that name leads to 2 and 7.
    std::vector<nhoodid::NeighborhoodId> entries{other};
    const auto hood = makeSavedNeighborhood(loaded, words, entries, &definitions);

    EXPECT_EQ(hood->ownNeighborhoodId, 7);
    EXPECT_EQ(hood->nextNeighborId, 40);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(hood->neighborhoodsByName->at("N001"), (std::vector<std::int32_t>{2, 7}));
    EXPECT_EQ(hood->neighbors.size(), 2u); // 3 is no person, 4 has no record
    EXPECT_EQ(hood->simDescriptions.size(), 2u);
    EXPECT_EQ(hood->relationships.size(), 1u);
    // The ids of idList are in hash order here, and 3 is still listed although it is left out of
    // neighbors.
    EXPECT_EQ(hood->neighbors.at(1).relationIds, (std::vector<std::int32_t>{2, 3, 1}));
    EXPECT_EQ(hood->familyFunds.at(9), 77); // the eighth word, which the lot save writes
    EXPECT_EQ(hood->familyValueD.at(9), 1234);
    EXPECT_EQ(hood->familyLot.at(9), 5);
    EXPECT_EQ(hood->familyFlags.at(9), 8);
    EXPECT_EQ(hood->familyMembers.at(9), (std::vector<std::int32_t>{0x101}));
    const auto& area = hood->lotAreas.at(5);
    EXPECT_EQ(area.x1, 13); // width and depth swapped
    EXPECT_EQ(area.y1, 22);
    const auto& slots = hood->wantSlots.at(1);
    EXPECT_EQ(slots.wants, 2);
    EXPECT_EQ(slots.fears, 64);
    EXPECT_EQ(slots.nextWantId, 42);
    const auto& wants = hood->wants.at(1);
    ASSERT_EQ(wants.size(), 2u);
    // The version 3 want held only 10, which becomes 20; score 900 and influence 33 are filled in
    // from definition 50. The version 10 want keeps its three numbers.
    EXPECT_EQ(wants[0].numbers, (std::vector<std::uint32_t>{20, 900, 33}));
    EXPECT_EQ(wants[1].numbers, (std::vector<std::uint32_t>{1, 2, 3}));
    const auto& value = hood->neighborDataTables.at(1).at(3).entries.begin()->second;
    EXPECT_EQ(value.kind, DataValue::integer);
    EXPECT_EQ(value.integerValue, 0);
    using Owner = std::pair<std::uint8_t, std::int32_t>;
    // The first number is the owner kind: 1 for lots, 2 for families, 3 for neighbors, so lot 5
    // and family 5 stay apart. Ids are signed, so -2 sorts before 5.
    EXPECT_EQ(hood->inventoryOwners, (std::set<Owner>{{1, -2}, {1, 5}, {2, 5}, {3, 1}}));
    EXPECT_EQ(hood->inventoryOwnerCount(1), 2u);
    EXPECT_EQ(hood->inventoryOwnerCount(0), 0u);
    EXPECT_EQ(hood->inventoryOwnerCount(3), 1u);
    // 0xFF is the largest kind a byte holds, where a range end of kind + 1 would wrap to 0.
    EXPECT_EQ(hood->inventoryOwnerCount(0xFF), 0u);
}

} // namespace
} // namespace ts2::sim

/*
 * Checks what a World reads from a saved neighborhood and what it changes on top of it. Most tests
 * fill a hood first and hand it over with setSavedNeighborhood, then ask the World, since later
 * changes are meant to land in the World's own data and not in the shared hood. People, families
 * and objects are linked by guid: hoodWith gives neighbor id the guid 0x1000 + id, and an object
 * made with personOf for that guid counts as that neighbor.
 */
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

std::shared_ptr<SavedNeighborhood> hoodWith(std::initializer_list<std::int16_t> ids) {
    auto hood = std::make_shared<SavedNeighborhood>();
    for (const auto id : ids) {
        hood->simDescriptions[id] = {};
        auto& neighbor = hood->neighbors[id];
        neighbor.guid = 0x1000u + static_cast<std::uint32_t>(id);
        // 100 words are fewer than the 231 the World keeps, so these neighbors are also padded
        // when they are read.
        neighbor.personData.assign(100, 0);
    }
    return hood;
}

ObjectType personOf(std::uint32_t guid) {
    ObjectType type;
    type.words.assign(20, 0);
    type.words[9] = 2;
    type.words[14] = static_cast<std::uint16_t>(guid);
    // The guid is split with its low half first: 0x1001 gives 0x1001 in word 14 and 0 in word 15.
    type.words[15] = static_cast<std::uint16_t>(guid >> 16);
    return type;
}

TEST(WorldNeighborhood, NextNeighborIdFromTheSavedNeighborhood) {
    World world;
    world.setSavedNeighborhood(hoodWith({1, 2, 9}));
    // Without a stored number the next id is one above the highest in use, 9 + 1. Gaps such as 3
    // to 8 are not filled.
    EXPECT_EQ(world.nextNeighborId, 10);
    world.setSavedNeighborhood(nullptr);
    EXPECT_EQ(world.nextNeighborId, 1);
    auto stored = hoodWith({1});
    stored->nextNeighborId = 40;
    world.setSavedNeighborhood(stored);
    // A stored number wins over the one worked out from the ids, which would be 2.
    EXPECT_EQ(world.nextNeighborId, 40);
}

TEST(WorldNeighborhood, PersonDataCopyIsResizedTo231) {
    auto hood = hoodWith({1, 2});
    // One record is too long and one too short: 250 words are cut to 231, and 10 are filled up
    // with zeros from index 10 on.
    hood->neighbors[1].personData.assign(250, 3);
    hood->neighbors[2].personData.assign(10, 4);
    World world;
    world.setSavedNeighborhood(hood);
    EXPECT_EQ(world.neighborPersonData(1)->size(), 231u);
    auto* short2 = world.neighborPersonData(2);
    ASSERT_EQ(short2->size(), 231u);
    EXPECT_EQ((*short2)[9], 4);
    EXPECT_EQ((*short2)[10], 0);
    EXPECT_EQ(world.neighborPersonData(77), nullptr);
    (*short2)[5] = 99;
    EXPECT_EQ(world.neighborPersonValue(2, 5), 99);
    EXPECT_EQ(hood->neighbors[2].personData[5], 4); // the shared one is untouched
}

TEST(WorldNeighborhood, NeighborDataKinds) {
    auto hood = hoodWith({1, 2});
    hood->neighbors[1].personData[58] = 12;
    hood->neighbors[1].personData[61] = 7;
    hood->familyLot[7] = 3;
    hood->familyFlags[7] = 0b1010;
    hood->familyMembers[7] = {0x1001};
    World world;
    world.lotNumber = 3;
    world.setSavedNeighborhood(hood);
    // A kind outside the known ones gives no value, while an unknown neighbor, as with 99 below,
    // gives 0.
    EXPECT_FALSE(world.neighborData(1, 11));
    EXPECT_EQ(world.neighborData(1, 3), 0);
    EXPECT_EQ(world.neighborData(1, 2), 12);
    // Neighbor 1 is in family 7, whose lot 3 is the World's lot. Neighbor 2 has no family and gets
    // 0.
    EXPECT_EQ(world.neighborData(1, 1), 1);
    EXPECT_EQ(world.neighborData(2, 1), 0);
    EXPECT_EQ(world.neighborData(1, 6), 3);
    EXPECT_EQ(world.neighborData(1, 7), 0);
    EXPECT_EQ(world.neighborData(1, 8), 1);
    EXPECT_EQ(world.neighborData(1, 10), 1);
    EXPECT_EQ(world.neighborData(99, 2), 0);
    // Kind 0 is the id of the neighbor's object in the world. It is 0 until an object with the
    // matching guid exists, which the lines below create.
    EXPECT_EQ(world.neighborData(1, 0), 0);
    auto* sim = world.newObject(0, personOf(0x1001), 0);
    EXPECT_EQ(world.neighborData(1, 0), sim->id);
    EXPECT_EQ(world.neighborIdOf(*sim), 1);
}

TEST(WorldNeighborhood, FriendsAndFamilyFriends) {
    auto hood = hoodWith({1, 2, 3});
    std::vector<std::int16_t> friendly(8, 0);
    friendly[2] = 0x10;
    // Friendship needs the flag in both directions. 1 and 2 have it each way, while 3 has it
    // towards 1 with nothing coming back.
    hood->relationships[{1, 2}] = friendly;
    hood->relationships[{2, 1}] = friendly;
    hood->relationships[{3, 1}] = friendly;
    hood->neighbors[1].personData[61] = 5;
    hood->neighbors[2].personData[61] = 6;
    hood->familyLot[5] = 1;
    hood->familyMembers[5] = {0x1001};
    World world;
    world.setSavedNeighborhood(hood);
    EXPECT_TRUE(world.areFriends(1, 2));
    EXPECT_FALSE(world.areFriends(1, 3)); // one direction only
    EXPECT_EQ(world.neighborData(1, 9), 1);
    EXPECT_EQ(world.neighborData(1, 5), 1);
    auto rival = friendly;
    rival[6] = 1;
    // The World's own relationship data comes before the hood's. Word 6 set in one direction ends
    // the friendship, even though the flag in word 2 is still there.
    world.neighborRelationships[{2, 1}] = rival;
    EXPECT_FALSE(world.areFriends(1, 2));
    EXPECT_EQ(world.relationshipPartners(1), (std::vector<std::int16_t>{2}));
    EXPECT_EQ(world.relationshipPartners(3), (std::vector<std::int16_t>{1}));
}

TEST(WorldNeighborhood, HouseholdIsTheRichestFamilyThenTheGreaterId) {
    auto hood = hoodWith({});
    hood->familyLot = {{4, 2}, {9, 2}, {11, 5}};
    // Family 11 has the most money but lives on lot 5. On lot 2, families 4 and 9 are equal at
    // 100, and the greater id decides.
    hood->familyFunds = {{4, 100}, {9, 100}, {11, 900}};
    World world;
    world.setSavedNeighborhood(hood);
    EXPECT_FALSE(world.householdFamily());
    world.lotNumber = 2;
    EXPECT_EQ(world.householdFamily(), 9u);
}

TEST(WorldNeighborhood, FamilyTies) {
    World world;
    world.setSavedNeighborhood(hoodWith({1, 2, 3, 4}));
    // A Sim cannot have a tie to itself.
    EXPECT_FALSE(world.addFamilyTie(1, 1, 2));
    EXPECT_TRUE(world.addFamilyTie(1, 2, 2));
    const auto& ties = world.savedNeighborhood->familyTies;
    ASSERT_EQ(ties.at(1).size(), 1u);
    EXPECT_EQ(ties.at(1)[0].otherSim, 2);
    // A new spouse ends the old marriage.
    EXPECT_TRUE(world.addFamilyTie(1, 3, 2));
    // The old partner keeps an entry with an empty list, so at() still finds it.
    EXPECT_TRUE(world.savedNeighborhood->familyTies.at(2).empty());
    // 4 is the child of 1 (1 its mother) and then of 2 (its father).
    EXPECT_TRUE(world.addFamilyTie(4, 1, 4));
    EXPECT_TRUE(world.addFamilyTie(4, 2, 4));
    const auto& childTies = world.savedNeighborhood->familyTies.at(4);
    ASSERT_EQ(childTies.size(), 2u);
    EXPECT_EQ(childTies[0].tieType, famt::TieType::Mother);
    EXPECT_EQ(childTies[1].tieType, famt::TieType::Father);
    // Both parent places are taken, so a third parent is refused and the list stays as it was.
    EXPECT_FALSE(world.addFamilyTie(4, 3, 4));
    EXPECT_EQ(world.savedNeighborhood->familyTies.at(4).size(), 2u);
}

TEST(WorldNeighborhood, AddNeighborFindsAFreeId) {
    World world;
    // Without a neighborhood there is nowhere to add to, and no id is given.
    EXPECT_FALSE(world.addNeighbor({}));
    world.setSavedNeighborhood(hoodWith({1, 2, 3, 4, 5}));
    // The counter points at an id in use, so the search passes 3, 4 and 5 and takes 6. The counter
    // then moves to 7.
    world.nextNeighborId = 3;
    SavedNeighborhood::Neighbor entry;
    entry.guid = 77;
    EXPECT_EQ(world.addNeighbor(entry), 6);
    EXPECT_EQ(world.nextNeighborId, 7);
    EXPECT_EQ(world.neighborIdOfGuid(77), 6);
    EXPECT_TRUE(world.newNeighbors.contains(6));
}

TEST(WorldNeighborhood, WantsOfANeighborWithoutWantsAreFourEmptyRecords) {
    auto hood = hoodWith({1});
    // One saved fear is fewer than the three that are kept, so the list is filled up to 3.
    hood->fears[1] = {swaf::Want{}};
    World world;
    world.setSavedNeighborhood(hood);
    EXPECT_EQ(world.wantsOf(1).size(), 4u);
    EXPECT_EQ(world.fearsOf(1).size(), 3u);
    // The call hands out the stored records themselves, so a write through it must still be there
    // on the next call.
    world.wantsOf(1)[0].wantId = 5;
    EXPECT_EQ(world.wantsOf(1)[0].wantId, 5u);
}

TEST(WorldNeighborhood, InventoriesCopyOrMakeEmpty) {
    auto hood = hoodWith({});
    auto record = std::make_shared<ngbh::Neighborhood>();
    record->familyInventories[3].firstTokens.push_back({});
    hood->neighborhoodRecord = record;
    hood->lotTableC[8] = 1;
    World world;
    world.setSavedNeighborhood(hood);
    // Family 3 has a saved inventory, and its token comes along. Lot 9 is not in the table and
    // gets null, while lot 8 is listed without a saved inventory and gets an empty one.
    EXPECT_EQ(world.inventory(2, 3)->firstTokens.size(), 1u);
    EXPECT_EQ(world.inventory(1, 9), nullptr);
    EXPECT_NE(world.inventory(1, 8), nullptr);
    // Kind 0 ignores the number, so 55 and 0 give the same inventory.
    EXPECT_EQ(world.inventory(0, 55), world.inventory(0, 0));
    auto gameWide = std::make_shared<Inventory>();
    world.gameWideInventory = gameWide;
    EXPECT_EQ(world.inventory(4, 0), gameWide.get());
}

TEST(WorldNeighborhood, NamingNewborns) {
    World world;
    // A 0 in a request is an empty place that still counts for the position of the names.
    world.addNamingRequest(10, {20, 0, 21});
    world.addNamingRequest(11, {22});
    EXPECT_EQ(world.pendingNaming(), (std::vector<std::int16_t>{20, 0, 21}));
    // Names go to the newborns by position, with spaces and tabs trimmed at both ends. "x" falls
    // on the empty place and is dropped, and the third name is stored though nothing is left of
    // it. Only the oldest request is answered, so 11 moves up.
    world.nameNewborns(true, {"  Ann\t", "x", " \t "});
    EXPECT_EQ(world.objectNames.at(20), "Ann");
    EXPECT_EQ(world.objectNames.at(21), "");
    EXPECT_EQ(world.namingCount, 2);
    EXPECT_EQ(world.pendingNaming(), (std::vector<std::int16_t>{22}));
    // The first value is the answer given, the second whether the request is over. 11 still waits,
    // so both are false; 12 was never asked, and counts as over without a yes.
    EXPECT_EQ(world.finishNaming(10), std::make_pair(true, true));
    EXPECT_EQ(world.finishNaming(11), std::make_pair(false, false));
    EXPECT_EQ(world.finishNaming(12), std::make_pair(false, true));
}

TEST(WorldNeighborhood, DetachAndFamiliesWriteThePrivateCopy) {
    auto hood = hoodWith({1, 2});
    hood->relationships[{1, 2}] = {1};
    World world;
    world.setSavedNeighborhood(hood);
    world.detachNeighbor(1);
    EXPECT_TRUE(world.detachedNeighbors.contains(1));
    // Detaching also leaves a mark in the neighbor's own person data, at index 165.
    EXPECT_EQ((*world.neighborPersonData(1))[165], 1);
    EXPECT_TRUE(world.savedNeighborhood->relationships.empty());
    // The relationship is gone from the World's copy but must survive in the hood, which others
    // may share.
    EXPECT_EQ(hood->relationships.size(), 1u);
    world.ensureFamily(30);
    world.addToFamily(30, 0x1002);
    // Adding the same member again must not list it twice, or one removal would leave it in the
    // family.
    world.addToFamily(30, 0x1002);
    EXPECT_EQ(world.savedNeighborhood->familyMembers.at(30).size(), 1u);
    world.removeFromFamily(30, 0x1002);
    EXPECT_TRUE(world.savedNeighborhood->familyMembers.at(30).empty());
}

TEST(WorldNeighborhood, RelationshipValuesOfObjectsMarkTheChange) {
    World world;
    auto* a = world.newObject(0, personOf(1), 0);
    // The first access makes the record and returns it by reference, so the pushed value is
    // stored. The other id is listed once in the object's relationIds, and the access alone sets
    // the changed flag or the write does not show.
    world.relationshipValues(a->id, 2).push_back(5);
    EXPECT_TRUE(world.relationshipsChanged);
    EXPECT_EQ(a->relationIds, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(world.relationshipValues(a->id, 2).size(), 1u);
}

} // namespace
} // namespace ts2::sim

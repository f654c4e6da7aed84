/*
 * Checks the world's object bookkeeping through its own calls: ids and serials, the order list,
 * removal, multi-tile groups, containers, rooms and TV links. Tests that need a world build a
 * fresh one, make objects from small made-up definitions, and write object data words by hand to
 * form groups or put things in slots. Removal has two steps: markRemoved flags an object but
 * leaves it reachable through objectIncludingRemoved, and collectRemoved then frees it and clears
 * what still refers to it. Pointers from newObject are kept across later newObject calls, so the
 * tests count on objects staying where they are as the world grows.
 */
#include "sim/world.hpp"

#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace ts2::sim {
namespace {

// A definition of `count` words with the given words set.
ObjectType typeWith(std::initializer_list<std::pair<std::size_t, std::uint16_t>> words, std::size_t count = 64) {
    ObjectType type;
    type.name = "thing";
    type.words.assign(count, 0);
    // Words at or past `count` are dropped without a sign: {9, 2} with a count of 9 gives nine
    // zero words, which is how a test gets a definition too short to be a person.
    for (const auto& [index, value] : words)
        if (index < count) type.words[index] = value;
    return type;
}
ObjectType plainType() { return typeWith({}); }
// Word 9 set to 2 is what makes the new object a person in these tests.
ObjectType personType() { return typeWith({{9, 2}}); }
// A part of a multi-tile group; the lead has word 11 = -1.
ObjectType partType(std::int16_t interactionGroup = 0) {
    // A negative group keeps its bits in the unsigned word, so -4 is stored as 0xFFFC and must be
    // read back as signed.
    return typeWith({{10, 1}, {11, 0x0101}, {8, static_cast<std::uint16_t>(interactionGroup)}});
}
ObjectType leadType() { return typeWith({{10, 1}, {11, 0xFFFF}}); }

std::vector<std::int16_t> order(const World& world) {
    std::vector<std::int16_t> ids;
    // Id 0 ends the walk. The cap of 100 keeps a list that wrongly loops back on itself from
    // hanging the test, so orders longer than that can't be compared here.
    for (auto id = world.firstInOrder(); id != 0 && ids.size() < 100; id = world.nextInOrder(id)) ids.push_back(id);
    return ids;
}

TEST(World, LookUpsAnswerNullForNoObjectAndRemovedOnes) {
    World world;
    auto* a = world.newObject(7, plainType(), 0);
    auto* b = world.newObject(7, plainType(), 0);
    EXPECT_EQ(world.object(0), nullptr);
    EXPECT_EQ(world.object(-5), nullptr);
    EXPECT_EQ(world.object(300), nullptr);
    EXPECT_EQ(world.object(a->id), a);
    world.markRemoved(*a);
    // Holding back hides an object from object() just as removal does, yet both stay reachable by
    // the other look-up.
    world.holdBack(*b);
    EXPECT_EQ(world.object(a->id), nullptr);
    EXPECT_EQ(world.object(b->id), nullptr);
    EXPECT_EQ(world.objectIncludingRemoved(a->id), a);
    EXPECT_EQ(world.objectIncludingRemoved(b->id), b);
}

TEST(World, NewObjectFillsItsDefaults) {
    World world;
    // Word 58 asks for 12 attributes, word 59 for 3 object arrays, and the last argument for 5
    // slots.
    auto* sim = world.newObject(0x7F001234, typeWith({{9, 2}, {58, 12}, {59, 3}}, 64), 5);
    EXPECT_EQ(sim->id, 1);
    EXPECT_EQ(sim->serial, 1u);
    EXPECT_EQ(sim->groupId, 0x7F001234u);
    EXPECT_EQ(sim->objectData[od::objectId], 1);
    // A new object is its own lead. Group tests must therefore overwrite this word to join parts
    // together.
    EXPECT_EQ(sim->objectData[od::lead], 1);
    EXPECT_EQ(sim->objectData[od::slotCount], 5);
    EXPECT_EQ(sim->slotContents.size(), 5u);
    EXPECT_EQ(sim->objectArrays.size(), 3u);
    EXPECT_EQ(sim->objectArrayCursors.size(), 3u);
    EXPECT_EQ(sim->attributes.size(), 12u);
    // Only the person gets these starting motives, with the shadow copy filled to match; the
    // non-person below starts at 0.
    EXPECT_FLOAT_EQ(sim->motives[5], 70.0f);
    EXPECT_FLOAT_EQ(sim->motives[7], -40.0f);
    EXPECT_FLOAT_EQ(sim->motiveShadow[5], 70.0f);
    EXPECT_EQ(sim->x, kNoPlace);
    EXPECT_EQ(sim->level, 1);
    // Creation itself marks the object changed, which is why later tests clear the set before they
    // check it.
    EXPECT_TRUE(world.changed.contains(1));
    // Fewer than 59 words: at least 8 attributes, no arrays; fewer than 10 words is never a person.
    auto* small = world.newObject(0, typeWith({{9, 2}}, 9), 0);
    EXPECT_EQ(small->attributes.size(), 8u);
    EXPECT_TRUE(small->objectArrays.empty());
    EXPECT_FALSE(small->isPerson());
    EXPECT_FLOAT_EQ(small->motives[5], 0.0f);
}

TEST(World, FreedIdIsReusedWithAFreshSerial) {
    World world;
    for (int i = 0; i < 4; ++i) world.newObject(0, plainType(), 0);
    world.markRemoved(*world.object(2));
    world.collectRemoved();
    EXPECT_EQ(world.objectIncludingRemoved(2), nullptr);
    auto* again = world.newObject(0, plainType(), 0);
    // Id 2 is taken again, but the serial goes on from the four objects made before, so it is 5
    // and tells the new object from the old one. maxId stays 4 because no higher id was needed.
    EXPECT_EQ(again->id, 2);
    EXPECT_EQ(again->serial, 5u);
    EXPECT_EQ(world.maxId, 4);
}

TEST(World, NewObjectsGoToTheFrontOfTheOrderAndLoadedOnesToTheBack) {
    World world;
    world.newObject(0, plainType(), 0);
    world.newObject(0, plainType(), 0);
    world.newObjectWithId(9, 0, plainType());
    // Object 1 goes in first, 2 goes in front of it, and 9, made with a given id, goes behind
    // both.
    EXPECT_EQ(order(world), (std::vector<std::int16_t>{2, 1, 9}));
    // Only 2 names an object here: 70000 doesn't fit a 16-bit id, -1 is negative and 5 was never
    // made. Those three are skipped, so 2, 1, 9 becomes 1, 9, 2.
    const std::vector<std::int32_t> back{2, 70000, -1, 5};
    world.moveToBack(back);
    EXPECT_EQ(order(world), (std::vector<std::int16_t>{1, 9, 2}));
    world.unlink(9);
    world.unlink(9); // unlinking twice leaves the order intact
    EXPECT_EQ(order(world), (std::vector<std::int16_t>{1, 2}));
}

TEST(World, OutOfIdsThrowsAndChangesNothing) {
    World world;
    // Ids are positive 16-bit numbers, so 32767 objects use up 1 to 32767.
    for (int i = 0; i < 32767; ++i) world.newObject(0, plainType(), 0);
    // Kept to show that the refused call below doesn't use up a serial.
    const auto serial = world.serialCounter;
    EXPECT_EQ(test::errorOf([&] { world.newObject(0, plainType(), 0); }), "World: out of object ids");
    EXPECT_EQ(world.serialCounter, serial);
    EXPECT_EQ(world.objects.size(), 32767u);
}

TEST(World, NewObjectWithIdRefusesATakenOrBadId) {
    World world;
    auto* first = world.newObjectWithId(7, 3, plainType());
    // A marker value: if the refused call replaced or refilled object 7, the 42 would be gone.
    first->objectData[od::wallAdjacency] = 42;
    EXPECT_EQ(test::errorOf([&] { world.newObjectWithId(7, 4, plainType()); }), "World: object id 7 is not free");
    // Id 0 means "no object" everywhere, so it is refused even though nothing holds it.
    EXPECT_EQ(test::errorOf([&] { world.newObjectWithId(0, 4, plainType()); }), "World: object id 0 is not free");
    EXPECT_EQ(world.object(7), first);
    EXPECT_EQ(first->groupId, 3u);
    EXPECT_EQ(first->objectData[od::wallAdjacency], 42);
    // The load restores these itself.
    EXPECT_EQ(first->objectData[od::objectId], 0);
    EXPECT_TRUE(first->slotContents.empty());
}

TEST(World, RemovingAPartRemovesTheOtherPartsButNotTheLead) {
    World world;
    auto* lead = world.newObject(0, leadType(), 0);
    auto* partA = world.newObject(0, partType(), 0);
    auto* partB = world.newObject(0, partType(), 0);
    auto* other = world.newObject(0, partType(), 0);
    // Parts belong together by sharing a lead word. `other` is left out, so it stays its own lead
    // and must outlive the group.
    for (auto* part : {partA, partB}) part->objectData[od::lead] = lead->id;
    world.removeObject(*partA);
    EXPECT_TRUE(partA->removed);
    EXPECT_TRUE(partB->removed);
    EXPECT_FALSE(lead->removed);
    EXPECT_FALSE(other->removed);
    EXPECT_EQ(world.removedCount, 2u);

    World second;
    auto* lead2 = second.newObject(0, leadType(), 0);
    auto* part2 = second.newObject(0, partType(), 0);
    part2->objectData[od::lead] = lead2->id;
    // Removal doesn't spread from the lead down: its part stays until it is removed itself.
    second.removeObject(*lead2);
    EXPECT_TRUE(lead2->removed);
    EXPECT_FALSE(part2->removed);
}

TEST(World, RemovalCountsAndHoldingBack) {
    World world;
    auto* a = world.newObject(0, plainType(), 0);
    auto* b = world.newObject(0, plainType(), 0);
    world.markRemoved(*a);
    // Marking the same object again must not count it twice.
    world.markRemoved(*a);
    EXPECT_EQ(world.removedCount, 1u);
    world.holdBack(*b);
    EXPECT_EQ(world.heldBackCount, 1u);
    // Only the removed object is listed; one that is held back is not deletable.
    EXPECT_EQ(world.deletableObjects(), (std::vector<std::int16_t>{a->id}));
    // Removing a held-back object moves it from one count to the other and swaps its flags, so it
    // is never counted in both.
    world.markRemoved(*b);
    EXPECT_EQ(world.heldBackCount, 0u);
    EXPECT_EQ(world.removedCount, 2u);
    EXPECT_TRUE(b->removed);
    EXPECT_FALSE(b->heldBack);

    auto* c = world.newObject(0, plainType(), 0);
    world.changed.clear();
    // Holding back during a load reports no change, while bringing the object back does.
    world.holdBackAtLoad(*c);
    EXPECT_TRUE(world.changed.empty());
    world.bringBack(*c);
    EXPECT_FALSE(c->removed);
    EXPECT_EQ(world.heldBackCount, 0u);
    EXPECT_TRUE(world.changed.contains(c->id));
}

TEST(World, CollectRemovedFreesTheContainerSlotOnlyWhenItStillNamesTheObject) {
    World world;
    auto* container = world.newObject(0, plainType(), 2);
    auto* held = world.newObject(0, plainType(), 0);
    auto* stale = world.newObject(0, plainType(), 0);
    // Slot 0 really names `held`, but slot 1 names 99 although `stale` claims it. Collection
    // clears slot 0 to 0 and must leave the 99, or it would throw out another object's place.
    container->slotContents = {held->id, 99};
    held->objectData[od::container] = container->id;
    held->objectData[od::containerSlot] = 0;
    stale->objectData[od::container] = container->id;
    stale->objectData[od::containerSlot] = 1;
    world.markRemoved(*held);
    world.markRemoved(*stale);
    world.collectRemoved();
    EXPECT_EQ(container->slotContents, (std::vector<std::int16_t>{0, 99}));
    EXPECT_EQ(world.objects.size(), 1u);
    EXPECT_EQ(world.removedCount, 0u);
}

TEST(World, CollectRemovedDropsSubscriptionsAndRelationships) {
    World world;
    auto* a = world.newObject(0, plainType(), 0);
    auto* b = world.newObject(0, plainType(), 0);
    world.messageSubscriptions.byMessage[5][a->id] = "tree";
    world.messageSubscriptions.byMessage[5][b->id] = "tree";
    world.messageSubscriptions.byMessage[6][b->id] = "tree";
    // The map is filled directly here, so the count has to be set by hand to match its three
    // entries.
    world.messageSubscriptions.count = 3;
    world.relationships[{a->id, b->id}] = {1};
    world.relationships[{b->id, a->id}] = {2};
    a->addRelationId(static_cast<std::uint32_t>(b->id));
    world.simsCallIds = {b->id, a->id};
    world.markRemoved(*b);
    world.collectRemoved();
    EXPECT_EQ(world.messageSubscriptions.count, 1u);
    // Message 6 had only b as a subscriber, so its whole entry goes rather than staying behind
    // empty.
    EXPECT_EQ(world.messageSubscriptions.byMessage.size(), 1u);
    EXPECT_TRUE(world.relationships.empty());
    EXPECT_TRUE(a->relationIds.empty());
    EXPECT_EQ(world.simsCallIds, (std::vector<std::int16_t>{a->id}));
}

TEST(World, MarkRemovedPromotesTheNextWaitingRequest) {
    World world;
    auto* a = world.newObject(0, plainType(), 0);
    auto* b = world.newObject(0, plainType(), 0);
    // State 1 is the request at the front, 0 one that waits. Removing a drops its request and
    // raises b's from 0 to 1.
    world.messageRequests = {{a->id, 1, "first"}, {b->id, 0, "second"}};
    world.namingRequests = {{b->id, {}, 0}};
    world.markRemoved(*a);
    ASSERT_EQ(world.messageRequests.size(), 1u);
    EXPECT_EQ(world.messageRequests[0].state, 1);
    EXPECT_EQ(world.namingRequests[0].state, 0); // untouched list stays as it was
}

TEST(World, MarkChangedAndGroupMarkReachTheWholeGroup) {
    World world;
    auto* lead = world.newObject(0, leadType(), 0);
    auto* part = world.newObject(0, partType(), 0);
    auto* sibling = world.newObject(0, partType(), 0);
    part->objectData[od::lead] = lead->id;
    sibling->objectData[od::lead] = lead->id;
    world.changed.clear();
    // Marking one part reaches the lead and, through the shared lead word, the sibling too.
    world.markChanged(part->id);
    EXPECT_EQ(world.changed, (std::set<std::int16_t>{lead->id, part->id, sibling->id}));
    world.markRemoved(*sibling);
    // The mark is set from a part and also reaches the sibling that is already flagged as removed.
    world.setGroupMark(*part, 3);
    EXPECT_EQ(lead->groupMark, 3);
    EXPECT_EQ(sibling->groupMark, 3);
}

TEST(World, InteractionPartIsThePartWithTheOppositeGroup) {
    World world;
    auto* lead = world.newObject(0, leadType(), 0);
    auto* front = world.newObject(0, partType(4), 0);
    auto* back = world.newObject(0, partType(static_cast<std::int16_t>(-4)), 0);
    front->objectData[od::lead] = lead->id;
    back->objectData[od::lead] = lead->id;
    // Asked from either side, the answer is the back part with group -4. Once that part is
    // removed, the front one answers with its own id.
    EXPECT_EQ(world.interactionPartId(*front), back->id);
    EXPECT_EQ(world.interactionPartId(*back), back->id);
    world.markRemoved(*back);
    EXPECT_EQ(world.interactionPartId(*front), front->id);
}

TEST(World, FrameUseCounts) {
    World world;
    auto* held = world.newObject(0, plainType(), 0);
    Frame frame;
    frame.ownerObject = held->id;
    world.holdFrameObject(frame);
    world.holdFrameObject(frame);
    world.releaseFrameObject(frame); // not an interaction frame: holds nothing to release
    EXPECT_EQ(held->objectData[od::frameUses], 2);
    frame.interactionFrame = 1;
    // Each frame in the list releases one use, so two copies of the same frame bring the count
    // from 2 to 0.
    world.releaseFrameObjects({frame, frame});
    EXPECT_EQ(held->objectData[od::frameUses], 0);
    frame.ownerObject = 500;
    world.holdFrameObject(frame); // no object: nothing
}

TEST(World, UpdateRoomOfCopiesThePlaceIntoSlots) {
    World world;
    RoomMap map;
    map.ySize = 2;
    map.xSize = 2;
    map.levelCount = 1;
    // Each tile has four quarters, so a 2 by 2 map of one level needs 16 entries, all in room 5
    // here.
    map.quarters.assign(2 * 2 * 4, 5);
    world.takeRooms(std::move(map));
    auto* table = world.newObject(0, plainType(), 1);
    auto* plate = world.newObject(0, plainType(), 0);
    // Only the table's slot is filled, not the plate's container word, so the update must find the
    // plate through the slot.
    table->slotContents[0] = plate->id;
    table->x = kFixedOne + kFixedOne / 2;
    table->y = kFixedOne / 2;
    world.updateRoomOf(*table);
    EXPECT_EQ(table->objectData[od::room], 5);
    EXPECT_EQ(plate->objectData[od::room], 5);
    EXPECT_EQ(plate->x, table->x);
    table->x = 5 * kFixedOne; // off the map: the room stays
    // A value the map never gives, so it shows that a place off the map leaves the room word
    // alone.
    table->objectData[od::room] = 9;
    world.updateRoomOf(*table);
    EXPECT_EQ(table->objectData[od::room], 9);
}

TEST(World, WalkStyleOfPrefersTheObjectsOwn) {
    World world;
    auto* sim = world.newObject(0, personType(), 0);
    EXPECT_EQ(world.walkStyleOf(*sim), nullptr);
    world.walkStyle = WalkStyle{"a", "b", "c"};
    EXPECT_EQ(world.walkStyleOf(*sim), nullptr);
    // The world's style is used only once this person word is set; the object's own list then wins
    // over it.
    sim->personData()[186] = 2;
    EXPECT_EQ(world.walkStyleOf(*sim)->first, "a");
    sim->walkStyles.push_back({"x", "y", "z"});
    EXPECT_EQ(world.walkStyleOf(*sim)->first, "x");
}

TEST(World, PlatformLift) {
    World world;
    EXPECT_EQ(world.platformLift(0, 1.5, 1.5), 0.0f);
    // Starts at -1 so that a 0 afterwards proves the callback was asked.
    int asked = -1;
    world.platformRegions = [&](int, int i, int j, int quarter) -> std::optional<std::int32_t> {
        asked = quarter;
        return i == 1 && j == 2 ? 4 : 3;
    };
    // The place falls in tile 1, 2 with 0.2 and 0.3 left over, which is quarter 0. The callback
    // gives 4 there and the lift is 0.75; where it gives 3 the lift is 0.
    EXPECT_EQ(world.platformLift(0, 1.2, 2.3), 0.75f);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(world.platformLift(0, 0.5, 0.5), 0.0f);
    // Negative, not-a-number and far-off places all answer 0.
    EXPECT_EQ(world.platformLift(0, -1.0, 0.5), 0.0f);
    EXPECT_EQ(world.platformLift(0, std::nan(""), 0.5), 0.0f);
    EXPECT_EQ(world.platformLift(0, 2e6, 0.5), 0.0f);
}

TEST(World, TileQuarterAndOutfitFlags) {
    // The points lie on different sides of the tile's two diagonals: their sum is under or over 1,
    // and the first number is smaller or larger than the second.
    EXPECT_EQ(tileQuarter(0.2, 0.3), 0);
    EXPECT_EQ(tileQuarter(0.6, 0.7), 1);
    EXPECT_EQ(tileQuarter(0.7, 0.6), 2);
    EXPECT_EQ(tileQuarter(0.3, 0.2), 3);
    const std::pair<std::int16_t, std::uint16_t> flags[] = {{1, 128},  {2, 8},  {3, 512},   {4, 32}, {5, 16},
                                                            {6, 1024}, {7, 1},  {8, 256},   {9, 2},  {10, 4},
                                                            {11, 64},  {12, 1}, {13, 4096}, {0, 1}};
    for (const auto& [outfit, flag] : flags) EXPECT_EQ(outfitCategoryFlag(outfit), flag) << outfit;
}

TEST(SimObject, CopiesOwnRecordsAsNewCopies) {
    World world;
    auto* sim = world.newObject(0, personType(), 0);
    sim->personData()[3] = 9;
    sim->running = Owned<QueuedInteraction>::make();
    sim->running->name = "Sit";
    // Copying must duplicate the person data and the running interaction. If they were shared, the
    // edits below would show up in the original.
    SimObject copy = *sim;
    copy.personData()[3] = 1;
    copy.running->name = "Eat";
    EXPECT_EQ(sim->personWord(person::active), 9);
    EXPECT_EQ(sim->running->name, "Sit");
    EXPECT_EQ(copy.personWord(person::active), 1);
    const std::size_t pastTheEnd = 1000;
    // Reading past the person data gives 0 instead of failing.
    EXPECT_EQ(sim->personWord(pastTheEnd), 0);
}

TEST(SimObject, RelationIdsFollowTheHashedOrder) {
    SimObject object;
    for (std::uint32_t id : {1u, 2u, 3u}) object.addRelationId(id);
    // Added as 1, 2, 3 but kept as 2, 3, 1, so neither adding order nor sorting by number may
    // replace this.
    EXPECT_EQ(object.relationIds, (std::vector<std::uint32_t>{2, 3, 1}));
}

TEST(TvLinks, LinkUnlinkAndDropStation) {
    World world;
    // Twelve attributes, because the link state is written to attribute 11: 1 when linked, 2 for
    // no station, -1 for an unknown name.
    auto* tv = world.newObject(0, typeWith({{58, 12}}), 0);
    world.tvLinks.stationOf = [](std::string_view name) -> std::optional<TvLinks::Station> {
        if (name == "news") return TvLinks::Station{true};
        if (name == "music") return TvLinks::Station{false};
        return std::nullopt;
    };
    world.tvLinks.link(*tv, "NeWs");
    // The station is stored in lower case, whatever case the caller used.
    EXPECT_EQ(world.tvLinks.links.at(tv->id).station, "news");
    EXPECT_EQ(tv->attributes[11], 1);
    world.tvLinks.link(*tv, "music");
    EXPECT_EQ(world.tvLinks.changeCount, 3u);
    world.tvLinks.link(*tv, "TVSTATION_NONE");
    EXPECT_TRUE(world.tvLinks.links.empty());
    EXPECT_EQ(tv->attributes[11], 2);
    world.tvLinks.link(*tv, "news");
    world.tvLinks.link(*tv, "unknown");
    EXPECT_EQ(tv->attributes[11], -1);
    // Linked once more so that markRemoved has a link to drop; it goes at once, without waiting
    // for collectRemoved.
    world.tvLinks.link(*tv, "news");
    world.markRemoved(*tv);
    EXPECT_TRUE(world.tvLinks.links.empty());
}

} // namespace
} // namespace ts2::sim

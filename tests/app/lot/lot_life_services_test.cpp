// The build and buy services of the live lot: groups, values, sales and their undo, the function
// entries that lifting and putting down run, slots under the hand, stair pieces and staircases,
// purchase checks and the hand's rules.

#include "lot_life_services_fixture.hpp"

#include "sim/sim_clock.hpp"

#include <algorithm>

namespace {

using app::LotLife;
using namespace app::test;
namespace dw = ts2::xobj::dataWord;

// The number and order of ids that groupOf returns are the contract here: the object asked about
// comes first, the rest follow in rising id order. The two-part table therefore reads {lead, part}
// from one end and {part, lead} from the other.
TEST(LotLifeServices, GroupsListThePartFirstAndThenTheOthersInIdOrder) {
    ServicesLot lot;
    auto& life = *lot.life;
    const std::int16_t lead = lot.make(kTableMasterGuid);
    ASSERT_NE(lead, 0);
    // The size is asserted before group[1] is read, so a table that came without its second part
    // ends the test instead of reading past the vector.
    const auto group = life.groupOf(lead);
    ASSERT_EQ(group.size(), 2u);
    const std::int16_t part = group[1];
    EXPECT_EQ(lot.object(part).guid(), kTablePartGuid);
    EXPECT_EQ(life.groupOf(part), (std::vector<std::int16_t>{part, lead}));
    EXPECT_EQ(life.leadObjectId(part), lead);
    EXPECT_EQ(life.leadObjectId(lead), lead);
    const std::int16_t mug = lot.make(kMugGuid);
    EXPECT_EQ(life.groupOf(mug), std::vector<std::int16_t>{mug});
    // No object: an empty group and the id itself as its lead.
    EXPECT_TRUE(life.groupOf(999).empty());
    EXPECT_EQ(life.leadObjectId(999), 999);
    EXPECT_TRUE(life.groupOf(0).empty());
    // Parts are made only with their master; a master object leads itself alone.
    EXPECT_FALSE(life.createObject(kTablePartGuid));
    // newObject is called directly to get a bare master object, which createObject does not give:
    // for the master's GUID it makes the table's parts. Writing the object's own id into its lead
    // word makes it a group of one.
    const auto* masterDefinition = life.simulation().codeSource.definition(kTableMasterGuid);
    auto& master = *lot.world().newObject(masterDefinition->group, masterDefinition->type, 0);
    master.objectData[ts2::xobj::od::lead] = master.id;
    EXPECT_EQ(life.groupOf(master.id), std::vector<std::int16_t>{master.id});
    // Removing the master lead removes it alone; removing a part removes the whole group.
    life.removeObject(master.id);
    // The table made earlier shares this master's definition but must survive the removal; only
    // the later call on one of its parts takes both parts away.
    EXPECT_FALSE(lot.world().object(master.id));
    EXPECT_TRUE(lot.world().object(lead));
    life.removeObject(part);
    EXPECT_FALSE(lot.world().object(lead));
    EXPECT_FALSE(lot.world().object(part));
}

// Reads an object's value after writing words 105, 169, 170 and 79. Each case builds its own lot,
// so no word set for one case reaches the next.
TEST(LotLifeServices, ValuesComeFromTheirWordsHalvedByAnyPartAndNothingWhenNotForSale) {
    struct Case {
        std::int16_t w105, w169, w170, w79OnPart;
        std::int32_t value;
    };
    // Word 105 holds the plain value. Bit 1 of word 170 takes word 169 instead (80 becomes 30),
    // and bit 2 gives 0 and wins when both are set, as the last case with 3 shows. Halving rounds
    // toward zero: 81 gives 40 and -5 gives -2.
    const Case cases[] = {
        {80, 0, 0, 0, 80}, {80, 30, 1, 0, 30}, {80, 30, 2, 0, 0},
        {81, 0, 0, 1, 40}, {-5, 0, 0, 1, -2},  {80, 31, 3, 0, 0},
    };
    for (const auto& c : cases) {
        ServicesLot lot;
        const std::int16_t lead = lot.make(kTableMasterGuid);
        const std::int16_t part = lot.life->groupOf(lead).at(1);
        lot.setWord(lead, 105, c.w105);
        lot.setWord(lead, 169, c.w169);
        lot.setWord(lead, 170, c.w170);
        // Word 79 is set on the second part only, while the value is asked of the lead, so the
        // halving has to look through the whole group.
        lot.setWord(part, 79, c.w79OnPart);
        const auto value = lot.life->objectValue(lead);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->value, c.value) << c.w105 << " " << c.w170 << " " << c.w79OnPart;
        // A part is listed under its master's GUID.
        EXPECT_EQ(value->guid, kTableMasterGuid);
    }
    ServicesLot lot;
    const std::int16_t notForSale = lot.make(kNotForSaleGuid);
    // The 90 written here must not show up: the definition's word 40 holds 0x400, which brings the
    // value to 0. The answer still carries the GUID, unlike that for a missing object, which is
    // empty.
    lot.setWord(notForSale, 105, 90);
    EXPECT_EQ(lot.life->objectValue(notForSale), (LotLife::ObjectValue{kNotForSaleGuid, 0}));
    EXPECT_FALSE(lot.life->objectValue(999));
}

// These lookups answer for missing objects and unknown GUIDs as well, with 0, false or an empty
// optional, so callers need no check of their own beforehand.
TEST(LotLifeServices, PricesSoundsPortalsAndOtherGuidsComeFromTheDefinitions) {
    ServicesLot lot;
    auto& life = *lot.life;
    const std::int16_t lead = lot.make(kTableMasterGuid);
    const std::int16_t mug = lot.make(kMugGuid);
    // The lead's own definition leaves its price word 18 at 0; the 400 stands only in the master's
    // definition, so the lookup has to go from the part to its master.
    EXPECT_EQ(life.objectPrice(lead), 400); // the master's price
    EXPECT_EQ(life.objectPrice(mug), 20);
    EXPECT_EQ(life.objectPrice(999), 0);
    // Word 69 is 4 in the master's definition and 0 in the mug's, and that difference selects
    // between the two sounds. As with the price, the lead gets the master's setting.
    EXPECT_EQ(life.putDownSound(lead), 0xFFFF2F08u);
    EXPECT_EQ(life.putDownSound(mug), 0xFF600621u);
    EXPECT_TRUE(life.isPortalGuid(kDoorGuid));
    EXPECT_FALSE(life.isPortalGuid(kMugGuid));
    EXPECT_FALSE(life.isPortalGuid(0x12345678));
    // The object's definition repeats the mug's GUID in two word pairs, 21 and 22 and then 23 and
    // 24, low half first. The mug has zeros there and so has no alternate.
    EXPECT_EQ(life.alternateGuid(kOtherGuid), kMugGuid);
    EXPECT_FALSE(life.alternateGuid(kMugGuid));
    const std::int16_t other = lot.make(kOtherGuid);
    EXPECT_EQ(life.catalogGuid(other), kMugGuid);
    EXPECT_EQ(life.catalogGuid(mug), kMugGuid);
    EXPECT_FALSE(life.catalogGuid(999));
    // Words 68 and 106 come back in that order; a missing object gives two zeros.
    lot.setWord(mug, 68, 3);
    lot.setWord(mug, 106, 9);
    EXPECT_EQ(life.refusalDetails(mug), (std::array<std::int16_t, 2>{3, 9}));
    EXPECT_EQ(life.refusalDetails(999), (std::array<std::int16_t, 2>{0, 0}));
}

// A sale holds objects back instead of destroying them, so that bringBackObject can restore the
// very same ids. The simulation digest is compared before and after to show that nothing else
// changed.
TEST(LotLifeServices, ASaleAndItsUndoLeaveTheWorldAndTheFundsAsTheyWere) {
    ServicesLot lot;
    auto& life = *lot.life;
    const std::int16_t counter = lot.make(kCounterGuid);
    const std::int16_t mug = lot.make(kMugGuid);
    LotLife::PlaceTarget slot;
    slot.container = counter;
    slot.slot = 2;
    life.moveObject(mug, slot);
    ASSERT_EQ(lot.object(counter).slotContents.at(2), mug);
    ts2::sim::setFamilyFunds(life.simulation().vm.globals, 1000);
    // The digest is taken after the mug is in its slot and the funds are set, because this is the
    // state the undo has to reach again.
    const auto digest = life.simulation().digest();
    // The second argument is added to the funds: 1000 + 70 = 1070. The undo passes the negated
    // amount, -70, and lands on 1000 again.
    ASSERT_TRUE(life.sellObject(counter, 70));
    EXPECT_FALSE(lot.world().object(counter));
    EXPECT_FALSE(lot.world().object(mug)) << "what stands in its slots goes with it";
    EXPECT_EQ(lot.funds(), 1070);
    ASSERT_TRUE(life.bringBackObject(counter, -70));
    EXPECT_TRUE(lot.world().object(counter));
    EXPECT_TRUE(lot.world().object(mug));
    EXPECT_EQ(lot.funds(), 1000);
    // Bringing the counter back must also clear its record here, otherwise the same sale could be
    // undone twice.
    EXPECT_TRUE(life.heldBackObjects.empty());
    EXPECT_EQ(life.simulation().digest(), digest);
    EXPECT_FALSE(life.bringBackObject(counter, 0)) << "nothing left to bring back";

    // Without a household and a selected Sim no money moves.
    life.selectSim(0);
    // The sale itself still succeeds without a selected Sim; only the payment of 70 is left out,
    // so the funds stay at 1000.
    ASSERT_TRUE(life.sellObject(counter, 70));
    EXPECT_EQ(lot.funds(), 1000);
    // Forgetting the sales removes what they held back for good.
    life.forgetSoldObjects();
    EXPECT_FALSE(life.bringBackObject(counter, 0));
    // The fixture's object() also finds removed objects, which is what allows these flags to be
    // read after the sale. Removed stays set and heldBack is cleared, for the mug in the slot as
    // well as for the counter.
    EXPECT_TRUE(lot.object(counter).removed);
    EXPECT_FALSE(lot.object(counter).heldBack);
    EXPECT_FALSE(lot.object(mug).heldBack);
}

// sellForValue returns the amount paid, or nothing when it refuses. A sale for 0 is therefore
// different from a refusal, and callers must test the optional and not the number.
TEST(LotLifeServices, SellingForValueRefusesWhatMayNotBeSold) {
    ServicesLot lot;
    auto& life = *lot.life;
    ts2::sim::setFamilyFunds(life.simulation().vm.globals, 100);
    const std::int16_t mug = lot.make(kMugGuid);
    lot.setWord(mug, 105, 12);
    // Bit 0x40 of word 107 is what stops this sale: the second mug below has the same value of 12,
    // lacks the bit, and is sold.
    lot.setWord(mug, 107, 0x40);
    EXPECT_FALSE(life.sellForValue(mug));
    lot.setWord(mug, 170, 2); // no value, but sellable
    EXPECT_EQ(life.sellForValue(mug), 0);
    const std::int16_t other = lot.make(kMugGuid);
    lot.setWord(other, 105, 12);
    EXPECT_EQ(life.sellForValue(other), 12);
    // 100 at the start, 0 from the first mug and 12 from the second make 112.
    EXPECT_EQ(lot.funds(), 112);
    EXPECT_FALSE(life.sellForValue(999));
}

// Each function entry raises global 100 by one and then folds it into its attribute as attribute *
// 32 + turn. An entry that ran at turns 1 and 4 leaves 1 * 32 + 4 = 36, so one number shows both
// how often and when it ran.
TEST(LotLifeServices, RelocationRunsTheFunctionEntriesInTheirOrder) {
    ServicesLot lot;
    auto& life = *lot.life;
    const std::int16_t counter = lot.make(kCounterGuid);
    const std::int16_t mug = lot.make(kMugGuid);
    LotLife::PlaceTarget slot;
    slot.container = counter;
    slot.slot = 1;
    life.moveObject(mug, slot);
    auto& globals = life.simulation().vm.globals;
    // Making and moving the objects may already have run entries. The counter and the attributes
    // are both cleared so that the turns count from 1 within the call under test.
    globals[kTurnGlobal] = 0;
    for (auto* o : {&lot.object(counter), &lot.object(mug)}) std::fill(o->attributes.begin(), o->attributes.end(), 0);
    LotLife::PlaceTarget floor;
    floor.x = 6.5f;
    floor.y = 2.5f;
    floor.facing = 2;
    life.relocateObject(mug, floor);
    // The mug is told it was placed (9), lifted (10); the counter that it left (9); after the move
    // the mug is placed again (9) and put down by the player (11).
    EXPECT_EQ(lot.turns(mug, 9), 1 * 32 + 4);
    EXPECT_EQ(lot.turns(mug, 10), 2);
    EXPECT_EQ(lot.turns(counter, 9), 3);
    EXPECT_EQ(lot.turns(mug, 11), 5);
    EXPECT_EQ(globals[kTurnGlobal], 5);
    // The fields read x, y, level, facing, container and slot: on the ground floor the container
    // is 0 and the slot -1. The slot left behind goes back to 0, which marks it free.
    EXPECT_EQ(life.objectPlace(mug), (LotLife::PlaceTarget{6.5f, 2.5f, 1, 2, 0, -1}));
    EXPECT_EQ(lot.object(counter).slotContents.at(1), 0);

    // Objects that join rooms find a new pair of rooms at every placement here: entry 7 then
    // follows each entry 9, with the rooms as its parameters.
    auto& hooks = life.simulation().routeHooks;
    // The original hook is kept so it can be put back below, since the replacement holds a
    // reference to the local pairs, which is destroyed before the lot is.
    const auto ownRooms = hooks.objectRoom;
    std::uint32_t pairs = 0;
    hooks.objectRoom = [&pairs](const ts2::sim::SimObject&) -> std::optional<std::uint32_t> {
        ++pairs;
        // Two room numbers are packed into one value, one in each 16-bit half. The first call
        // gives 1 and 2, the second 2 and 3, so no answer equals an earlier one.
        return pairs << 16 | (pairs + 1);
    };
    life.moveObject(mug, slot);
    globals[kTurnGlobal] = 0;
    for (auto* o : {&lot.object(counter), &lot.object(mug)}) std::fill(o->attributes.begin(), o->attributes.end(), 0);
    life.relocateObject(mug, floor);
    // The full order is now: mug 9, 7, 10, counter 9, 7, mug 9, 7, 11, which are turns 1 to 8. The
    // mug's entry 9 therefore holds turns 1 and 6, and its entry 7 turns 2 and 7.
    EXPECT_EQ(lot.turns(mug, 9), 1 * 32 + 6);
    EXPECT_EQ(lot.turns(mug, 7), 2 * 32 + 7);
    EXPECT_EQ(lot.turns(mug, 10), 3);
    EXPECT_EQ(lot.turns(counter, 9), 4);
    EXPECT_EQ(lot.turns(counter, 7), 5);
    EXPECT_EQ(lot.turns(mug, 11), 8);
    // The count is not reset after the moveObject call above, so 3 means that the plain move into
    // the slot asked for no rooms; the three questions belong to the relocation.
    EXPECT_EQ(pairs, 3u);
    hooks.objectRoom = ownRooms;

    // Lifting runs 10 and tells the container; a group's pick-up and entry 50 run on every part.
    life.moveObject(mug, slot);
    globals[kTurnGlobal] = 0;
    for (auto* o : {&lot.object(counter), &lot.object(mug)}) std::fill(o->attributes.begin(), o->attributes.end(), 0);
    life.pickUpObject(mug, false);
    EXPECT_EQ(lot.turns(mug, 10), 1);
    EXPECT_EQ(lot.turns(counter, 9), 2);
    // A lifted object is not told that it was placed; entry 9 runs on the container it left, after
    // the object's own entry 10.
    EXPECT_EQ(lot.turns(mug, 9), 0);
    const std::int16_t lead = lot.make(kTableMasterGuid);
    const std::int16_t part = life.groupOf(lead).at(1);
    // Only the global is reset. The plain numbers expected below thus also require that creating
    // and moving the table ran none of entries 11, 12 and 50 on it.
    globals[kTurnGlobal] = 0;
    // The calls name the second part, yet the lead runs first each time: entry 12 takes turns 1
    // and 2, entry 50 turns 3 and 4, and entry 11 turn 5 on the lead alone.
    life.runUserPickup(part);
    life.runGroupFunction50(part);
    life.runUserPlacement(part);
    EXPECT_EQ(lot.turns(lead, 12), 1);
    EXPECT_EQ(lot.turns(part, 12), 2);
    EXPECT_EQ(lot.turns(lead, 50), 3);
    EXPECT_EQ(lot.turns(part, 50), 4);
    EXPECT_EQ(lot.turns(lead, 11), 5) << "the player's placement runs on the lead";
    EXPECT_EQ(lot.turns(part, 11), 0);
    // Nothing runs for objects that aren't there.
    life.relocateObject(999, floor);
    life.pickUpObject(999, true);
    // The global still stands at the 5 reached by the table's calls, so the two calls on a missing
    // id ran no entry at all.
    EXPECT_EQ(globals[kTurnGlobal], 5);
}

// slotPlaceAt does more than answer: on success it also puts the object into the slot and records
// slot and container in handAnchor. Each case needs its own lot for that reason.
TEST(LotLifeServices, TheSlotSearchTakesTheRedirectedSlotAndGoesOnFromIt) {
    struct Case {
        std::int16_t redirect;    // global 101, the slot the redirection answers
        std::vector<int> fitting; // the slots left free
        std::optional<std::int16_t> slot;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3}, 0},   {2, {0, 1, 2, 3}, 2}, {2, {1}, 1}, // looks at 3, 0, 1
        {1, {2}, std::nullopt},                                    // the first free slot is 2: looks at 3 and 0 only
        {-3, {1, 3}, 3},                                           // a negative answer counts from the end: as 1
        {-1, {0}, 0},           {6, {0}, 0},                       // counts as 2: looks at 2, 3, 0
    };
    for (const auto& c : cases) {
        ServicesLot lot;
        auto& life = *lot.life;
        const std::int16_t counter = lot.make(kCounterGuid, 3.5f, 4.5f);
        const std::int16_t mug = lot.make(kMugGuid, 7.5f, 7.5f);
        lot.setWord(counter, 162, 0x4);
        // Has to match the slot kind 1 that the counter's four slot records carry; with the word
        // left at 0 the search finds nothing, as the end of the test shows.
        lot.setWord(mug, 68, 1); // fits slot kind 1
        life.simulation().vm.globals[kRedirectGlobal] = c.redirect;
        auto& slots = lot.object(counter).slotContents;
        ASSERT_EQ(slots.size(), 4u);
        // Slots not listed as free are filled with 999, an id without an object, which is enough
        // to make the search pass them over.
        for (int i = 0; i < 4; ++i)
            if (std::find(c.fitting.begin(), c.fitting.end(), i) == c.fitting.end()) slots[i] = 999;
        LotLife::PlaceTarget hand;
        // The hand is deliberately off the centre of the counter's tile. The place that comes back
        // has x 3.5, which is the counter's position and not the hand's.
        hand.x = 3.9f;
        hand.y = 4.1f;
        const auto placed = life.slotPlaceAt(mug, hand);
        ASSERT_EQ(placed.has_value(), c.slot.has_value()) << c.redirect;
        if (!placed) {
            // Both entries of the anchor are -1 after a failed search, so code that reads it can
            // tell that no slot is held.
            EXPECT_EQ(life.handAnchor, (std::array<std::int16_t, 2>{-1, -1}));
            continue;
        }
        EXPECT_EQ(placed->slot, *c.slot) << c.redirect;
        EXPECT_EQ(placed->container, counter);
        EXPECT_EQ(placed->x, 3.5f);
        EXPECT_EQ(life.handAnchor, (std::array<std::int16_t, 2>{*c.slot, counter}));
        EXPECT_EQ(slots.at(static_cast<std::size_t>(*c.slot)), mug);
        EXPECT_EQ(lot.object(mug).objectData[ts2::xobj::od::container], counter);
    }
    // Nothing under the hand, or a mug that fits no slot kind: no slot, and no anchor.
    ServicesLot lot;
    const std::int16_t counter = lot.make(kCounterGuid, 3.5f, 4.5f);
    const std::int16_t mug = lot.make(kMugGuid, 7.5f, 7.5f);
    LotLife::PlaceTarget hand;
    hand.x = 3.5f;
    hand.y = 4.5f;
    EXPECT_FALSE(lot.life->slotPlaceAt(mug, hand)) << "the mug fits no slot kind";
    lot.setWord(mug, 68, 1);
    hand.x = 10;
    EXPECT_FALSE(lot.life->slotPlaceAt(mug, hand));
    EXPECT_FALSE(lot.life->slotPlaceAt(999, hand));
    EXPECT_EQ(lot.life->handAnchor, (std::array<std::int16_t, 2>{-1, -1}));
    (void)counter;
}

// Placing a piece either finishes completely or leaves the set of objects unchanged. The two-part
// table is used so that the height must reach each part and a refusal must clear away more than
// one object.
TEST(LotLifeServices, AStairPieceThatFitsGetsItsHeightAndARefusedOneLeavesNothing) {
    ServicesLot lot;
    auto& life = *lot.life;
    ts2::content::StairPiece piece;
    piece.guid = kTableMasterGuid;
    piece.x = 5.5f;
    piece.y = 5.5f;
    // Facings count in eighths of a turn, so even numbers are straight and odd ones diagonal; 2 is
    // allowed for a multi-tile object and 1, used further down, is not.
    piece.facing = 2;
    piece.staircaseHeight = 2.5f;
    piece.value = 77;
    piece.flags = 0x40;
    piece.setFlags = true;
    const auto made = life.placeStairPiece(piece);
    ASSERT_TRUE(made);
    for (const std::int16_t part : life.groupOf(*made))
        EXPECT_EQ(lot.object(part).fixedHeight(), std::optional<float>(2.5f));
    // The price and the flag are read from the lead, the id that placeStairPiece returns. The flag
    // is masked out so that other bits in the same word don't matter.
    EXPECT_EQ(lot.object(*made).objectData[ts2::xobj::od::price], 77);
    EXPECT_EQ(lot.object(*made).objectData[ts2::xobj::od::placementFlags] & 0x40, 0x40);
    EXPECT_EQ(life.objectPlace(*made)->x, 5.5f);
    // A diagonal facing refuses a multi-tile object: the new group is removed again.
    std::vector<std::int16_t> before;
    // The complete id lists are compared, since a part left over from the refused group would not
    // show in the return value.
    lot.world().objectIds(0, before);
    piece.facing = 1;
    EXPECT_FALSE(life.placeStairPiece(piece));
    std::vector<std::int16_t> after;
    lot.world().objectIds(0, after);
    EXPECT_EQ(after, before);
    piece.guid = 0x12345678;
    EXPECT_FALSE(life.placeStairPiece(piece));
}

// Linking writes each step's neighbours and number into the objects and keeps the list of ids in
// the world. Numbers 0 and 2 are taken beforehand, so the first free one is 1, in the gap, and not
// 3.
TEST(LotLifeServices, StaircasesAreLinkedStepByStepUnderTheFirstFreeNumber) {
    ServicesLot lot;
    auto& life = *lot.life;
    const std::int16_t first = lot.make(kTableMasterGuid);
    const std::int16_t second = lot.make(kMugGuid);
    const std::int16_t rail = lot.make(kCounterGuid);
    lot.world().staircases[0] = {};
    lot.world().staircases[2] = {};
    // The rail comes first here but last in the stored list: the steps lead in their walking
    // order, and objects that are not steps follow.
    const std::int32_t objects[] = {rail, first, second};
    const std::int32_t steps[] = {first, second};
    life.linkStaircase(objects, steps);
    ASSERT_TRUE(lot.world().staircases.contains(1));
    EXPECT_EQ(lot.world().staircases[1], (std::vector<std::int16_t>{first, second, rail}));
    // A step made of several parts gets the same links on each of them, so any part leads to the
    // next step. Attribute 1 repeats the next step's id.
    for (const std::int16_t part : life.groupOf(first)) {
        EXPECT_EQ(lot.object(part).previousPiece, -1);
        EXPECT_EQ(lot.object(part).nextPiece, second);
        EXPECT_EQ(lot.object(part).staircase, 1);
        EXPECT_EQ(lot.object(part).attributes.at(1), second);
    }
    EXPECT_EQ(lot.object(second).previousPiece, first);
    EXPECT_EQ(lot.object(second).nextPiece, -1);
    EXPECT_EQ(lot.object(rail).staircase, 1);
    // One step: both ends -1, in its attributes too.
    const std::int16_t alone = lot.make(kMugGuid);
    const std::int32_t one[] = {alone};
    life.linkStaircase(one, one);
    // With 0, 1 and 2 in use the next staircase becomes 3.
    EXPECT_EQ(lot.object(alone).staircase, 3);
    EXPECT_EQ(lot.object(alone).attributes.at(0), -1);
    EXPECT_EQ(lot.object(alone).attributes.at(1), -1);
}

// The comparison includes equality: 300 covers a price of 300 and 299 does not. An unknown GUID
// counts as affordable, so this check does not tell whether the object exists.
TEST(LotLifeServices, TheHouseholdAffordsExactlyWhatItsFundsCover) {
    ServicesLot lot;
    auto& life = *lot.life;
    auto& globals = life.simulation().vm.globals;
    ts2::sim::setFamilyFunds(globals, 300);
    EXPECT_TRUE(life.canAfford(kCounterGuid)); // 300
    ts2::sim::setFamilyFunds(globals, 299);
    EXPECT_FALSE(life.canAfford(kCounterGuid));
    EXPECT_TRUE(life.canAfford(kDoorGuid)) << "price 0";
    EXPECT_TRUE(life.canAfford(0x12345678)) << "no definition";
    life.selectSim(0);
    EXPECT_TRUE(life.canAfford(kCounterGuid)) << "nothing is charged without a household";
}

// A probe is a real object in the world, kept by GUID in temporaryObjects and moved for later
// questions instead of being made again. Callers have to remove the probes when they are done.
TEST(LotLifeServices, ProbesAreMadeOncePerGuidAndRemovedWithTheTemporaryObjects) {
    ServicesLot lot;
    auto& life = *lot.life;
    EXPECT_FALSE(life.probeRefuses(kMugGuid, 3.5f, 3.5f, 1, 0));
    EXPECT_FALSE(life.probeRefuses(kMugGuid, 4.5f, 3.5f, 1, 0));
    ASSERT_EQ(life.temporaryObjects.size(), 1u);
    const std::int16_t probe = life.temporaryObjects.at(kMugGuid);
    EXPECT_TRUE(lot.world().object(probe));
    // False means only that there is no refusal; an unknown GUID gives it too.
    EXPECT_FALSE(life.probeRefuses(0x12345678, 3.5f, 3.5f, 1, 0)) << "nothing to make";
    life.removeTemporaryObjects();
    EXPECT_TRUE(life.temporaryObjects.empty());
    EXPECT_FALSE(lot.world().object(probe));
    // After the removal the same question makes a new probe, so a stale id must not stay in the
    // map.
    life.probeRefuses(kMugGuid, 3.5f, 3.5f, 1, 0);
    EXPECT_NE(life.temporaryObjects.at(kMugGuid), 0);
    EXPECT_TRUE(lot.world().object(life.temporaryObjects.at(kMugGuid)));
}

// Each case sets up one reason for a refusal, some with a second one present, to fix which is
// reported. Code 0 goes with no object; the other codes name the group's lead.
TEST(LotLifeServices, PickUpRefusalsFollowTheirOrder) {
    struct Case {
        const char* what;
        std::function<std::int16_t(ServicesLot&)> setUp;      // gives the object asked about
        std::optional<std::pair<std::int32_t, bool>> refusal; // code, and whether the lead is named
    };
    const auto liftable = [](ServicesLot& lot, std::uint32_t guid) {
        const std::int16_t id = lot.make(guid);
        // The lift bit 0x2 is set on each part, so that a case built on this helper is refused
        // only for what it changes afterwards.
        for (const std::int16_t part : lot.life->groupOf(id)) lot.setWord(part, 107, 0x2);
        return id;
    };
    const std::vector<Case> cases{
        {"missing", [](ServicesLot&) -> std::int16_t { return 999; }, std::pair{0, false}},
        {"a Sim", [](ServicesLot& lot) { return lot.sim; }, std::pair{0, false}},
        {"not placed",
         [](ServicesLot& lot) {
             // Created but never moved to a place. The lift bit is set all the same, which leaves
             // the missing place as the reason.
             const auto id = *lot.life->createObject(kMugGuid);
             lot.setWord(id, 107, 0x2);
             return static_cast<std::int16_t>(id);
         },
         std::pair{0, false}},
        {"held by a Sim",
         [&](ServicesLot& lot) {
             const std::int16_t mug = liftable(lot, kMugGuid);
             lot.setWord(mug, dw::container, lot.sim);
             return mug;
         },
         std::pair{0, false}},
        {"liftable", [&](ServicesLot& lot) { return liftable(lot, kMugGuid); }, std::nullopt},
        {"no lift bit",
         [&](ServicesLot& lot) {
             const std::int16_t mug = liftable(lot, kMugGuid);
             lot.setWord(mug, 107, 0);
             lot.setWord(mug, 126, 1); // in use too: the lift bit comes first
             return mug;
         },
         std::pair{38, true}},
        {"a part in use",
         [&](ServicesLot& lot) {
             const std::int16_t lead = liftable(lot, kTableMasterGuid);
             // Only the second part is marked in use, and the question is asked about that part.
             // The refusal still has to name the lead.
             lot.setWord(lot.life->groupOf(lead).at(1), dw::objectFlags, 0x20);
             return lot.life->groupOf(lead).at(1);
         },
         std::pair{39, true}},
        {"a Sim in a slot",
         [&](ServicesLot& lot) {
             const std::int16_t counter = liftable(lot, kCounterGuid);
             const std::int16_t chair = lot.make(kMugGuid);
             LotLife::PlaceTarget slot;
             slot.container = counter;
             slot.slot = 0;
             lot.life->moveObject(chair, slot);
             slot.container = chair;
             auto& chairObject = lot.object(chair);
             // The mug has no container slots of its own, so it is given one. The Sim then sits
             // two levels down, in the mug in the counter, and the search has to follow the slots
             // that deep.
             chairObject.slotContents.assign(1, 0);
             lot.world().putInSlot(lot.life->simulation().codeSource, lot.object(lot.sim), chairObject, 0);
             return counter;
         },
         std::pair{57, true}},
        {"a Sim in a slot, ignored",
         [&](ServicesLot& lot) {
             const std::int16_t counter = liftable(lot, kCounterGuid);
             // 0x82 is the lift bit 0x2 together with 0x80, and the latter lets the counter be
             // lifted although a Sim is in its slot.
             lot.setWord(counter, 107, 0x82);
             auto& counterObject = lot.object(counter);
             lot.world().putInSlot(lot.life->simulation().codeSource, lot.object(lot.sim), counterObject, 3);
             return counter;
         },
         std::nullopt},
        {"something in a slot in use",
         [&](ServicesLot& lot) {
             const std::int16_t counter = liftable(lot, kCounterGuid);
             const std::int16_t mug = lot.make(kMugGuid);
             LotLife::PlaceTarget slot;
             slot.container = counter;
             slot.slot = 1;
             lot.life->moveObject(mug, slot);
             // In-use state on the contents gives code 58 and not the 39 used when the asked
             // object's own group is in use.
             lot.setWord(mug, 126, 2);
             return counter;
         },
         std::pair{58, true}},
        {"never lifted",
         [&](ServicesLot& lot) {
             const std::int16_t mug = liftable(lot, kMugGuid);
             // Bit 0x20 overrides the lift bit 0x2 set beside it and gives the same code 38 as a
             // missing lift bit.
             lot.setWord(mug, 107, 0x22);
             return mug;
         },
         std::pair{38, true}},
    };
    for (const auto& c : cases) {
        ServicesLot lot;
        const std::int16_t id = c.setUp(lot);
        const auto refusal = lot.life->pickUpRefusal(id);
        ASSERT_EQ(refusal.has_value(), c.refusal.has_value()) << c.what;
        if (!refusal) continue;
        EXPECT_EQ(refusal->reason, c.refusal->first) << c.what;
        // Where no lead is to be named, the refusal's object must be 0.
        EXPECT_EQ(refusal->object, c.refusal->second ? lot.life->leadObjectId(id) : 0) << c.what;
    }
    // A master lead is never lifted.
    ServicesLot lot;
    const auto* masterDefinition = lot.life->simulation().codeSource.definition(kTableMasterGuid);
    auto& master = *lot.world().newObject(masterDefinition->group, masterDefinition->type, 0);
    // The master is given a place and the lift bit, so neither of those can be the cause of the
    // refusal checked at the end.
    lot.life->moveObject(master.id, {});
    master.objectData[ts2::xobj::od::lead] = master.id;
    lot.setWord(master.id, 107, 0x2);
    EXPECT_EQ(lot.life->pickUpRefusal(master.id), (LotLife::Refusal{0, 0}));
}

// An unforced sale needs bit 0x2 of word 107 and is stopped by 0x20 beside it. Forcing gets past
// the not-for-sale definition, but not past kinds 118 and 182 in the object-kind word.
TEST(LotLifeServices, SalesFollowTheirRules) {
    struct Case {
        const char* what;
        std::uint32_t guid;
        std::int16_t w107, w123;
        bool force, sellable;
    };
    const Case cases[] = {
        {"sellable", kMugGuid, 0x2, 0, false, true},
        {"no sale bit", kMugGuid, 0, 0, false, false},
        {"never moved", kMugGuid, 0x22, 0, false, false},
        {"forced", kMugGuid, 0x2, 0, true, true},
        {"118", kMugGuid, 0x2, 118, true, false},
        {"182", kMugGuid, 0x2, 182, true, false},
        {"167 forced", kMugGuid, 0, 167, true, true},
        {"167", kMugGuid, 0, 167, false, false},
        {"not for sale", kNotForSaleGuid, 0x2, 0, false, false},
        {"not for sale, forced", kNotForSaleGuid, 0x2, 0, true, true},
        {"another GUID", kOtherGuid, 0x2, 0, false, false},
    };
    for (const auto& c : cases) {
        ServicesLot lot;
        const std::int16_t id = lot.make(c.guid);
        lot.setWord(id, 107, c.w107);
        lot.setWord(id, dw::objectKind, c.w123);
        EXPECT_EQ(lot.life->maySell(id, c.force), c.sellable) << c.what;
    }
    ServicesLot lot;
    EXPECT_FALSE(lot.life->maySell(lot.sim, true));
    EXPECT_FALSE(lot.life->maySell(999, true));
    // Object types 11 and 12 are never sold, not even forced.
    const std::int16_t mug = lot.make(kMugGuid);
    lot.setWord(mug, 107, 0x2);
    // This changes the type in the object's own copy of the definition words. The mug was sellable
    // by force before, so the type alone must turn the answer.
    lot.object(mug).type.words[9] = 12;
    EXPECT_FALSE(lot.life->maySell(mug, true));
}

// Repeat buying depends on the definition of the GUID passed in as well as on the object, which is
// why the mug gives different answers for its own GUID and for the one not for sale.
TEST(LotLifeServices, RepeatPurchasesAndMovesFollowTheDefinitionsAndWords) {
    ServicesLot lot;
    auto& life = *lot.life;
    const std::int16_t repeat = lot.make(kRepeatGuid);
    const std::int16_t mug = lot.make(kMugGuid);
    EXPECT_TRUE(life.keepsBuying(repeat, kRepeatGuid, false));
    EXPECT_FALSE(life.keepsBuying(mug, kMugGuid, false));
    EXPECT_TRUE(life.keepsBuying(mug, kMugGuid, true));
    EXPECT_FALSE(life.keepsBuying(mug, kNotForSaleGuid, true));
    EXPECT_FALSE(life.keepsBuying(999, kRepeatGuid, true));
    // Word 46 of the object's definition stops repeat buying even with the last argument true,
    // which was enough for the mug above.
    lot.object(repeat).type.words[46] = 1;
    EXPECT_FALSE(life.keepsBuying(repeat, kRepeatGuid, true));
    EXPECT_FALSE(life.isLinkedObject(mug));

    EXPECT_FALSE(life.mayMoveObject(mug));
    lot.setWord(mug, 77, 0x1);
    EXPECT_TRUE(life.mayMoveObject(mug));
    // Bit 0x1 of word 77 is still set here, so kind 125 overrides it.
    lot.setWord(mug, dw::objectKind, 125);
    EXPECT_FALSE(life.mayMoveObject(mug));
    EXPECT_FALSE(life.placementFirst(mug));
    lot.setWord(mug, 104, 0x200);
    EXPECT_TRUE(life.placementFirst(mug));
    // A missing object is refused at the target, with code 0.
    LotLife::PlaceTarget target{2.5f, 3.5f, 1, 0, 0, -1};
    EXPECT_EQ(life.tryPlacement(999, target, false), (LotLife::PlaceRefusal{0, 2.5f, 3.5f, 1}));
    // An empty answer means the placement was accepted. The mug still has kind 125, so
    // tryPlacement does not apply the rule of mayMoveObject.
    EXPECT_FALSE(life.tryPlacement(mug, target, false));
}

TEST(LotLifeServices, PointsPlacesAndTheRefusedGroup) {
    ServicesLot lot;
    auto& life = *lot.life;
    // The lot is shifted and turned, so a conversion that left out either the offset or the
    // rotation would miss the starting point on the way back.
    life.lotTransform = ts2::scene::Transform::fromPositionYaw(10, 20, 0.5f, 0.7f);
    ts2::scene::Scene scene;
    scene.floorHeight = [](int level, float, float) { return 3.0f * static_cast<float>(level - 1); };
    const auto point = life.worldPoint(2.25f, 5.75f, 2, scene);
    const auto back = life.toLotPlane(point);
    EXPECT_NEAR(back[0], 2.25f, 1e-4f);
    EXPECT_NEAR(back[1], 5.75f, 1e-4f);
    // Centring takes the middle of the tile the point falls in, not the nearest grid line: 2.3
    // goes to 2.5 and 5.9 to 5.5.
    const auto centred = life.snapTargetAt(life.worldPoint(2.3f, 5.9f, 1, scene), 1, 3, true);
    EXPECT_NEAR(centred.x, 2.5f, 1e-5f);
    EXPECT_NEAR(centred.y, 5.5f, 1e-5f);
    EXPECT_EQ(centred.facing, 3);
    EXPECT_EQ(centred.slot, -1);
    // Turning and shifting keep the determinant at 1; negating one axis makes it negative, which
    // is how a mirrored placement is told apart.
    EXPECT_NEAR(LotLife::placementDeterminant(life.lotTransform), 1.0f, 1e-5f);
    ts2::scene::Transform mirrored;
    mirrored.m[0] = -1;
    EXPECT_LT(LotLife::placementDeterminant(mirrored), 0.0f);

    const std::int16_t lead = lot.make(kTableMasterGuid);
    // Refusing one object marks its whole group, here two parts, and an id of 0 clears the marks.
    life.setRefusedObjects(lead);
    EXPECT_EQ(life.refusedObjects.size(), 2u);
    life.setRefusedObjects(0);
    EXPECT_TRUE(life.refusedObjects.empty());
    EXPECT_FALSE(life.objectPlace(999));
    EXPECT_EQ(life.objectFacing(999), 0);
    // The drawn place of an object: its rest placement while a bone moves it.
    const auto instance = scene.instances.size();
    scene.instances.emplace_back().placement = ts2::scene::Transform::fromPositionYaw(1, 2, 3, 0);
    scene.placedObjects.emplace_back().id = lead;
    scene.placedObjects.back().instance = instance;
    EXPECT_EQ(life.objectPosition(lead, scene), (std::array<float, 3>{1, 2, 3}));
    // Once an entry exists here it wins over the instance's current placement, so the position
    // doesn't follow the animation.
    life.restPlacements[instance] = ts2::scene::Transform::fromPositionYaw(4, 5, 6, 0);
    EXPECT_EQ(life.objectPosition(lead, scene), (std::array<float, 3>{4, 5, 6}));
    EXPECT_FALSE(life.objectPosition(999, scene));
}

} // namespace

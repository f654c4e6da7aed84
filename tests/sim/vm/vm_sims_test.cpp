// Relationships of objects and neighbors, opcode 37 and the neighbor services.

#include "../vm_fixture.hpp"
#include "sim/idle_spot.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

// Checks the primitives and World services that deal with Sims: relationships, motives, families
// and funds, outfits, age and removal. A test fills a saved neighborhood, installs a short tree,
// runs it on a fixture object and reads the result back from temps, person words and the World's
// own maps. SimsFixture supplies two neighbors with Sims on the lot, and FamilyFixture adds
// families, lots and funds on top of it. Tables of cases build a new fixture per row, so a row's
// setup can damage the World freely.
constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;

// Relationship: variable, flags, from and to as literals, value through temp 0.
bhav::Instruction relation(std::uint8_t variable, std::uint8_t flags, std::int16_t from, std::int16_t to) {
    // Going through unsigned values keeps a negative id intact when it is split into bytes: -2
    // becomes 0xFFFE and is stored as FE, FF.
    const auto a = static_cast<std::uint16_t>(from), b = static_cast<std::uint16_t>(to);
    // Owner 7 in front of each id marks it as a literal, and owner 8 with index 0 names temp 0,
    // which gives the value to set or takes the value read.
    return op(
        26, T, F,
        {variable, flags, 7, std::uint8_t(a), std::uint8_t(a >> 8), 7, std::uint8_t(b), std::uint8_t(b >> 8), 8, 0, 0});
}

struct SimsFixture : VmFixture {
    std::shared_ptr<sim::SavedNeighborhood> hood = std::make_shared<sim::SavedNeighborhood>();
    sim::SimObject* other = nullptr;
    SimsFixture() {
        // Neighbor 3 carries the GUID of the fixture's Sim and neighbor 5 that of the second Sim
        // made below; the shared GUID is what ties an object on the lot to its neighbor record.
        hood->neighbors[3].guid = kSimGuid;
        hood->neighbors[5].guid = 0x22220005;
        // Neighbor 5 has person data and neighbor 3 has none here, so both paths of a lookup can
        // be tested.
        hood->neighbors[5].personData.assign(200, 0);
        hood->neighbors[5].personData[186] = 3;
        // Pairs are directed: 3 toward 5 has values, while 5 toward 3 has no saved list.
        hood->relationships[{3, 5}] = {10, 20};
        world.setSavedNeighborhood(hood);
        auto& d = code.define(kSimGroup, 0x22220005, personWords(), "other sim");
        // This is object id 3, after obj (1) and sim (2). Object ids and neighbor ids are separate
        // numberings: object 2 is neighbor 3, and object 3 is neighbor 5.
        other = world.newObject(kSimGroup, d.type, 0);
    }
};

TEST(VmSims, RelationshipsOfNeighborPairs) {
    SimsFixture f;
    auto& a = f.world.relationshipsOf(3, 5);
    EXPECT_EQ(a, (std::vector<std::int16_t>{10, 20}));
    // The call returned a reference into the World's working list, so a value pushed here has to
    // show up on the next lookup.
    a.push_back(-1);
    EXPECT_EQ(&f.world.relationshipsOf(3, 5), &a);
    EXPECT_EQ(f.world.relationshipsOf(3, 5).back(), -1);
    // Asking for a pair without a list creates an empty one and notes the pair as new; asking
    // again must not note it twice.
    EXPECT_TRUE(f.world.relationshipsOf(5, 3).empty());
    f.world.relationshipsOf(5, 3);
    EXPECT_EQ(f.world.newRelationshipPairs, (std::vector<sim::World::IdPair>{{5, 3}}));
    EXPECT_EQ(f.hood->relationships.at({3, 5}).size(), 2u); // the saved neighborhood is never changed
    // A World without a neighborhood still hands out an empty list and notes the pair.
    sim::World bare;
    EXPECT_TRUE(bare.relationshipsOf(1, 2).empty());
    EXPECT_EQ(bare.newRelationshipPairs.size(), 1u);
}

// Flag bits of the primitive as used here: 0x01 refuses to read past the end, 0x02 takes the ids
// as neighbor ids and not object ids, 0x04 writes temp 0 instead of reading into it, and 0x08
// leaves the second id unchecked.
TEST(VmSims, RelationshipPrimitive) {
    SimsFixture f;
    // Neighbor ids: get variable 1 of (3, 5); set variable 4 of (5, 3).
    ASSERT_EQ(f.run({relation(1, 0x02, 3, 5)}).kind, sim::RunKind::returnedTrue);
    // Variable 1 is the second entry of the saved {10, 20}.
    EXPECT_EQ(f.sim->thread.temps[0], 20);
    f.sim->thread.temps[0] = -7;
    ASSERT_EQ(f.run({relation(4, 0x02 | 0x04, 5, 3)}).kind, sim::RunKind::returnedTrue);
    // Writing variable 4 of an empty list grows it to five entries, with zeros filling 0 to 3.
    EXPECT_EQ(f.world.relationshipsOf(5, 3), (std::vector<std::int16_t>{0, 0, 0, 0, -7}));
    EXPECT_EQ(f.world.relationshipsOf(3, 5).size(), 2u);
    // Past the end with flag bit 0: false, nothing grown.
    EXPECT_EQ(f.run({relation(9, 0x02 | 0x01, 3, 5)}).kind, sim::RunKind::returnedFalse);
    EXPECT_EQ(f.world.relationshipsOf(3, 5).size(), 2u);
    // Two Sims in object mode use their neighbors' list.
    ASSERT_EQ(f.run({relation(0, 0, f.sim->id, f.other->id)}).kind, sim::RunKind::returnedTrue);
    // Objects 2 and 3 are the Sims of neighbors 3 and 5, so variable 0 comes from the pair (3, 5)
    // and reads 10.
    EXPECT_EQ(f.sim->thread.temps[0], 10);
    // A Sim and an object use the object list.
    f.sim->thread.temps[0] = 33;
    ASSERT_EQ(f.run({relation(5, 0x04, f.sim->id, f.obj->id)}).kind, sim::RunKind::returnedTrue);
    // Writing variable 5 needs six entries. The opposite direction, checked below, stays empty.
    EXPECT_EQ(f.world.relationshipValues(f.sim->id, f.obj->id).size(), 6u);
    EXPECT_EQ(f.world.relationshipValues(f.sim->id, f.obj->id)[5], 33);
    EXPECT_TRUE(f.world.relationshipValues(f.obj->id, f.sim->id).empty());
    // Flag bit 3: the second id as it is.
    ASSERT_EQ(f.run({relation(0, 0x08 | 0x04, f.obj->id, 0)}).kind, sim::RunKind::returnedTrue);
    // Id 0 is no object here, yet with bit 3 it is accepted as a key and the write creates one
    // entry.
    EXPECT_EQ(f.world.relationshipValues(f.obj->id, 0).size(), 1u);
}

TEST(VmSims, FailureRows) {
    struct Case {
        const char* name;
        bhav::Instruction in;
        // The number kindOf gives for a result. The rows here use 2 and 3, which both stop the
        // tree with a message and a detail.
        std::int32_t kind;
        std::string message, detail;
        std::function<void(SimsFixture&)> setup = {};
    };
    // Rows that set type.words[9] to 0 turn the fixture's Sim into something that is not a person,
    // while the tree still runs on it. The row with word 14 changes the second Sim's GUID, so that
    // it matches no neighbor. The details print the ids as the instruction gave them: "2 3" are
    // object ids, "3 9" are neighbor ids.
    const std::vector<Case> cases = {
        {"neighbor unknown", relation(0, 0x02, 3, 9), 2, "neighbor not found", "3 9"},
        {"neighbor mode without neighborhood", relation(0, 0x02, 3, 5), 3,
         "Relationship with neighbor ids needs the neighborhood", "",
         [](SimsFixture& f) { f.world.savedNeighborhood.reset(); }},
        {"objects missing", relation(0, 0, 1, 99), 2, "could not find object reference", "1 99"},
        {"first object missing with bit 3", relation(0, 0x08, 99, 1), 2, "could not find object reference", "99"},
        {"Sims without neighborhood", relation(0, 0, 2, 3), 3, "Relationship between Sims needs the neighborhood", "",
         [](SimsFixture& f) { f.world.savedNeighborhood.reset(); }},
        {"Sim without neighbor", relation(0, 0, 2, 3), 2, "Sim has no neighbor", "2 3",
         [](SimsFixture& f) { f.other->type.words[14] = 0x9999; }},
        {"motive number", op(29, T, F, {7, 7, 2, 0, 1, 0, 1, 0}), 2, "motive number out of range", "2"},
        {"motive change on an object", op(29, T, F, {7, 7, 0, 1}), 3,
         "Set Motive Change on an object that is not a person", "", [](SimsFixture& f) { f.sim->type.words[9] = 0; }},
        {"worst motives refused for w 2", op(33, T, F, {0, 0, 0, 0, 2, 0}), 2, "Find 5 Worst Motives needs a person",
         "2"},
        {"worst motives of an object", op(33, T, F, {0, 0, 0, 0, 1, 0}), 2, "Find 5 Worst Motives needs a person", "1"},
        {"worst motives search type", op(33, T, F, {0, 0, 0, 0, 0, 0, 3, 0}), 2, "search type is invalid", "3"},
        {"opcode 125 on an object", op(125, T, F), 2, "primitive not supported for this type of object", "0x007D",
         [](SimsFixture& f) { f.sim->type.words[9] = 0; }},
        {"opcode 37 on a non person", op(37, T, F), 2, "primitive not supported for this type of object", "0x0025",
         [](SimsFixture& f) { f.sim->type.words[9] = 0; }},
        {"age of an object", op(117, T, F), 3, "only a Sim can age", "0x22220002",
         [](SimsFixture& f) { f.sim->type.words[9] = 0; }},
    };
    for (const auto& c : cases) {
        SimsFixture f;
        // Calling an empty std::function throws, so rows that leave setup out are skipped here.
        if (c.setup) c.setup(f);
        auto r = f.run({c.in});
        EXPECT_EQ(kindOf(r), c.kind) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
    }
}

TEST(VmSims, StackObjectHeldLooksAtTheSimsOwnThread) {
    SimsFixture f;
    EXPECT_EQ(f.run({op(37, T, F)}).kind, sim::RunKind::returnedFalse);
    sim::Frame held;
    // The frame has to name the stack object as its owner and also be marked as an interaction
    // frame. Without the frame the answer was false, and it is false again once the mark is
    // cleared below.
    held.ownerObject = f.obj->id;
    held.interactionFrame = 1;
    f.sim->thread.frames.push_back(held);
    EXPECT_EQ(f.run({op(37, T, F)}).kind, sim::RunKind::returnedTrue);
    f.sim->thread.frames.back().interactionFrame = 0;
    EXPECT_EQ(f.run({op(37, T, F)}).kind, sim::RunKind::returnedFalse);
}

TEST(VmSims, SetMotiveChange) {
    SimsFixture f;
    // Delta 1800 toward 50 on motive 5, clearing its decay word 96.
    const std::size_t decayWord = 96;
    f.sim->personData()[decayWord] = 12;
    // Bytes 2 and 3 are the motive and the flags, 4 and 5 the delta, 6 and 7 the limit, low byte
    // first. 0x08, 0x07 is 0x0708 = 1800, and the stored rate is the delta divided by 1800, here
    // 1.0. Flag 0x02 is the one that clears the decay word.
    ASSERT_EQ(f.run({op(29, T, F, {7, 7, 5, 0x02, 0x08, 0x07, 50, 0})}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.sim->motiveChanges.size(), 1u);
    EXPECT_FLOAT_EQ(f.sim->motiveChanges[0].rate, 1.0f);
    EXPECT_FLOAT_EQ(f.sim->motiveChanges[0].limit, 50.0f);
    EXPECT_EQ(f.sim->personWord(decayWord), 0);
    // Delta -90: -0.05 per tick. The 65th change drops the first.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(f.run({op(29, T, F, {7, 7, 0, 0, 0xA6, 0xFF, std::uint8_t(i), 0})}).kind, sim::RunKind::returnedTrue);
    // One change from above plus 64 makes 65, so the list is held at 64 and the motive 5 entry at
    // the front has gone. The last limit is the final loop value, 63, and the rate is -90 / 1800 =
    // -0.05 (0xFFA6 is -90).
    ASSERT_EQ(f.sim->motiveChanges.size(), 64u);
    EXPECT_EQ(f.sim->motiveChanges.front().motive, 0);
    EXPECT_FLOAT_EQ(f.sim->motiveChanges.back().rate, -0.05f);
    EXPECT_FLOAT_EQ(f.sim->motiveChanges.back().limit, 63.0f);
    // Flag bit 0 empties the list whatever the motive number.
    ASSERT_EQ(f.run({op(29, T, F, {7, 7, 2, 0x01})}).kind, sim::RunKind::returnedTrue);
    // Motive number 2 is refused in FailureRows; with bit 0 set it is not, and the run empties the
    // list.
    EXPECT_TRUE(f.sim->motiveChanges.empty());
}

TEST(VmSims, FindFiveWorstMotives) {
    struct Case {
        std::vector<std::pair<int, float>> motives;
        std::array<std::int16_t, 5> want;
    };
    // The lowest value comes first and ties go to the lower motive number. In the last row 9 and
    // 13 share -20, so 9 leads, then 6 at -0.5, then 5 and 7 as the first ones still at zero. In
    // the third row -0.005 counts as zero: otherwise 6 would come before 5.
    const std::vector<Case> cases = {
        {{}, {5, 6, 7, 8, 9}},
        {{{15, -80}}, {15, 5, 6, 7, 8}},
        {{{6, -0.005f}}, {5, 6, 7, 8, 9}},
        {{{6, -0.5f}, {13, -20}, {9, -20}}, {9, 13, 6, 5, 7}},
    };
    for (const auto& c : cases) {
        SimsFixture f;
        // Clears what the fixture put into the motives, so that the values of the row alone decide
        // the order.
        f.sim->motives.fill(0);
        for (auto [m, v] : c.motives) f.sim->motives[m] = v;
        ASSERT_EQ(f.run({op(33, T, F, {0, 0, 0, 0, 0, 0, 2, 0})}).kind, sim::RunKind::returnedTrue);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(f.sim->thread.temps[i], c.want[i]) << i;
    }
    SimsFixture f;
    EXPECT_EQ(f.run({op(125, T, F)}).kind, sim::RunKind::returnedFalse);
}

TEST(VmSims, NeighborServices) {
    SimsFixture f;
    // The species lookup is a method of the execution object, so the test builds one directly and
    // runs no tree.
    sim::vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    // Word 186 of neighbor 5 is 3, and the flag is 1 shifted by it: 1 << 3 = 8. A neighbor without
    // person data counts as 0, giving 1.
    EXPECT_EQ(exec.speciesFlagOf(5), 8);
    EXPECT_EQ(exec.speciesFlagOf(3), 1); // no person data
    f.world.setFirstName(3, "Ann");
    f.world.setLastName(3, "Lee");
    f.world.setFirstName(3, "Anna");
    EXPECT_EQ(f.world.givenFirstNames.at(3), "Anna");
    EXPECT_EQ(f.world.givenLastNames.at(3), "Lee");
    // Three calls count as three changes, though the second first name replaced the first one.
    EXPECT_EQ(f.world.namesChangeCount, 3u);
}

} // namespace

namespace {

// Opcode 1 takes the call number in byte 0. Both targets leave the tree, so this has to be the
// last instruction; calls in the middle of a tree are written with op() and explicit targets.
bhav::Instruction simsCall(std::uint8_t n) { return op(1, bhav::kReturnTrue, bhav::kReturnFalse, {n}); }

// A household family 7 on lot 1 holding neighbor 3 (the fixture's Sim); neighbor 5 without a family.
struct FamilyFixture : SimsFixture {
    FamilyFixture() {
        // Family 7 lives on lot 1, the lot being played (lotNumber below), and family 9 on lot 2.
        // That decides whether a funds write goes to the globals too.
        hood->familyLot[7] = 1;
        hood->familyLot[9] = 2;
        hood->familyFunds[7] = 5000;
        // Sixteen-bit temps can't hold this, so funds travel as two parts to base 10000: 123456 is
        // 12 and 3456. At 50 percent it is 61728, which is 6 and 1728.
        hood->familyFunds[9] = 123456;
        hood->familyMembers[7] = {static_cast<std::int32_t>(kSimGuid)};
        // Lots 1 and 2 start three tiles apart, which call 34 answers as 3. Lot 4 lies near the
        // top of the 32-bit range, so its distance doesn't fit the answer and gives 0.
        hood->lotAreas[1] = {0, 0, 10, 10};
        hood->lotAreas[2] = {3, 0, 13, 10};
        hood->lotAreas[3] = {0, 0, 10, 10};
        hood->lotAreas[4] = {2000000000, 2000000000, 2100000000, 2100000000};
        // The second number groups the lots: 1, 2 and 4 share 5. Lot 3 has the same area as lot 1
        // but is in group 6, so call 34 answers 32767 for it and not a distance.
        hood->lotTableC = {{1, 5}, {2, 5}, {3, 6}, {4, 5}};
        // Word 61 is the family, so the record must be long enough to hold it before it is written
        // in the next line.
        hood->neighbors[3].personData.assign(231, 0);
        hood->neighbors[3].personData[61] = 7;
        world.lotNumber = 1;
        world.setSavedNeighborhood(hood);
        // Membership is kept in three places: the family's list of GUIDs, word 61 of the neighbor
        // record and word 61 of the Sim on the lot. The fixture makes them agree, and a test that
        // changes one should think of the others.
        sim->personData()[61] = 7;
        sim->personData()[31] = 3;
    }
};

// A wall along y = 4 and the Sim at (3.5, y) facing `direction`.
void nearWall(FamilyFixture& f, float y, std::int16_t direction) {
    // The distance to the wall is what the callers vary: y = 4.2 is 0.2 tiles away and counts as
    // too near, while 3.5 is half a tile away and clear. At 3.5, direction 0 looks toward -y, away
    // from the wall, and direction 4 looks at it.
    sim::markWallSides(f.world.wallSides, 0, 0, 4, 10, 4);
    f.sim->x = static_cast<std::int32_t>(3.5f * sim::kFixedOne);
    f.sim->y = static_cast<std::int32_t>(y * sim::kFixedOne);
    f.sim->level = 1;
    f.sim->objectData[sim::od::direction] = direction;
}

TEST(VmSims, GenericSimsCallTable) {
    struct Case {
        const char* name;
        std::uint8_t n;
        // Pairs of temp index and value. Temps left out keep what the fixture gave them.
        std::vector<std::pair<int, std::int16_t>> temps; // set before
        std::int32_t kind;
        std::string message, detail;
        std::vector<std::pair<int, std::int16_t>> after; // temps expected after
        std::function<void(FamilyFixture&)> setup = {};
    };
    // Kind 0 is a true answer and 1 a false one, both without a message; 2 and 3 stop with one. A
    // temp that is set to 9 and expected to change, as in the lot inventory rows, proves that the
    // call wrote its answer and didn't just leave a zero in place.
    const std::vector<Case> cases = {
        {"no-op 2", 2, {}, 0, "", "", {}},
        {"unlisted 0", 0, {}, 3, "Generic Sims Call not implemented", "0x00", {}},
        {"unlisted 5", 5, {}, 3, "Generic Sims Call not implemented", "0x05", {}},
        {"add a member again", 4, {{0, 0}}, 1, "", "", {{0, 0}}, [](FamilyFixture& f) { f.vm.globals[0] = 0; }},
        {"add without a record", 4, {}, 2, "missing neighbor for data access", "1", {}},
        {"add out of another family", 4, {{0, 9}}, 3, "add to family: moving out of another family", "7", {}},
        {"add to a family", 4, {{0, 9}}, 0, "", "", {{0, 0}}, [](FamilyFixture&) {}},
        {"leave a family not in", 6, {}, 1, "", "", {}},
        {"reset of a missing object", 13, {}, 2, "stack object does not exist", "99", {}},
        {"tie to an unknown neighbor", 21, {{0, 3}, {1, 44}}, 2, "neighbor not found", "44", {}},
        {"select nobody", 25, {{0, 0}}, 0, "", "", {}},
        {"select a missing object", 25, {{0, 77}}, 2, "reference to tree parameter when no parameter exists", "77", {}},
        {"select an object", 25, {{0, 1}}, 2, "object referred to must be a person", "1", {}},
        {"outfits of everyone",
         32,
         {{3, -1}},
         3,
         "Get Outfits Information for the family or every character not implemented",
         "-1",
         {}},
        {"outfits of nobody", 32, {{3, 50}, {1, 9}}, 0, "", "", {{1, 0}}},
        {"outfits without looks", 32, {{3, 2}}, 3, "Get Outfits Information needs the Sims' looks", "", {}},
        {"remap unreadable",
         48,
         {},
         3,
         "Get Remapped Neighbor Id with unreadable remap tables",
         "",
         {},
         [](FamilyFixture& f) { f.world.remapUnreadable = 1; }},
        {"lots three tiles apart", 34, {{0, 1}, {1, 2}}, 0, "", "", {{2, 3}}},
        {"lot of another neighborhood", 34, {{0, 1}, {1, 3}}, 0, "", "", {{2, 32767}}},
        {"lots too far apart", 34, {{0, 1}, {1, 4}}, 0, "", "", {{2, 0}}},
        {"remap missing", 48, {{0, 4}}, 0, "", "", {{1, -1}}},
        {"person check of a person", 47, {}, 0, "", "", {}},
        {"person check 60 with argument", 60, {{0, 1}}, 3, "Generic Sims Call not implemented", "0x3C", {}},
        {"funds of no family", 62, {{0, 44}}, 2, "Object Error running script!", "44", {}},
        {"want change of an object",
         39,
         {{0, 0}},
         2,
         "not a person",
         "",
         {},
         [](FamilyFixture& f) { f.sim->type.words[9] = 0; }},
        {"want change of an unknown neighbor", 39, {{0, 10}, {1, 44}}, 2, "neighbor not found", "44", {}},
        {"remove without character files", 38, {{0, 3}}, 0, "", "", {}},
        {"footprint off the lot",
         49,
         {{0, 5}},
         3,
         "footprint test for an object off the lot without the lot's bounds",
         "1",
         {},
         [](FamilyFixture& f) { f.world.footprintFits = [](auto&&...) { return true; }; }},
        {"footprint of the same value", 49, {{0, 0}}, 0, "", "", {}},
        {"no lot inventories", 27, {{0, 9}}, 0, "", "", {{0, 0}}},
        {"lot inventories counted",
         27,
         {{0, 9}},
         0,
         "",
         "",
         {{0, 2}},
         [](FamilyFixture& f) {
             // The pairs whose first number is 1 are counted, whatever the second one is: -5 and
             // 40000 give 2. The pair {2, 1} doesn't count.
             f.hood->inventoryOwners = {{1, -5}, {1, 40000}, {2, 1}, {3, 7}, {0, 0}};
         }},
        {"lot inventories capped",
         27,
         {},
         0,
         "",
         "",
         {{0, 32767}},
         [](FamilyFixture& f) {
             // 40000 entries exceed a signed 16-bit temp, so the answer is held at 32767 and must
             // not wrap to a negative number.
             for (std::int32_t lot = 0; lot < 40000; ++lot) f.hood->inventoryOwners.emplace(1, lot);
         }},
        {"lot inventories without a neighborhood",
         27,
         {{0, 9}},
         0,
         "",
         "",
         {{0, 0}},
         [](FamilyFixture& f) { f.world.setSavedNeighborhood(nullptr); }},
        {"clear of walls off the lot", 43, {}, 0, "", "", {}},
        {"too near a wall", 43, {}, 1, "", "", {}, [](FamilyFixture& f) { nearWall(f, 4.2f, 0); }},
        {"clear of the wall", 43, {}, 0, "", "", {}, [](FamilyFixture& f) { nearWall(f, 3.5f, 0); }},
        {"no wall ahead", 52, {{1, 9}}, 1, "", "", {{1, 9}}, [](FamilyFixture& f) { nearWall(f, 3.5f, 0); }},
        {"wall ahead", 52, {{1, 9}}, 0, "", "", {{1, -1}}, [](FamilyFixture& f) { nearWall(f, 3.5f, 4); }},
        {"funds read at 100 percent", 62, {{0, 9}, {1, 0}, {4, 100}}, 0, "", "", {{2, 12}, {3, 3456}}},
        {"funds read at 50 percent", 62, {{0, 9}, {1, 0}, {4, 50}}, 0, "", "", {{2, 6}, {3, 1728}}},
        {"funds read saturates",
         62,
         {{0, 9}, {1, 0}, {4, 32767}},
         0,
         "",
         "",
         {{2, 32767}},
         [](FamilyFixture& f) { f.hood->familyFunds[9] = 2000000000; }},
    };
    for (const auto& c : cases) {
        FamilyFixture f;
        if (c.setup) c.setup(f);
        std::vector<bhav::Instruction> code;
        // Calls 4 and 6 take a neighbor id from the stack object, so a first instruction loads it:
        // 5 as a rule, or 1, which has no record. The name is compared as std::string because
        // comparing two char pointers would compare addresses.
        if (c.n == 4 || c.n == 6)
            code.push_back(expr(10, 0, 5, 7, c.name == std::string("add without a record") ? 1 : 5, 1, 1));
        // Replaces the load just pushed and adds nothing, so the tree stays at two instructions:
        // load neighbor 3, then the call.
        if (c.n == 4 && std::string(c.name) == "add a member again") code.back() = expr(10, 0, 5, 7, 3, 1, 1);
        // No object has id 99, which is what the reset row needs.
        if (c.n == 13) code.push_back(expr(10, 0, 5, 7, 99, 1, 1));
        // Neighbor 3 already belongs to family 7, so adding it to family 9 is the refused move.
        // Like above, this overwrites the load.
        if (std::string(c.name) == "add out of another family") code.back() = expr(10, 0, 5, 7, 3, 1, 1);
        code.push_back(simsCall(c.n));
        f.code.put(kSimGroup, 0x1000, tree("Test", code));
        for (auto [i, v] : c.temps) f.sim->thread.temps[std::size_t(i)] = v;
        // The stack object starts as obj, id 1, which is the id seen in the detail of the
        // footprint row. Calls with a load in front replace it first.
        auto r = f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, f.obj->id, {}, false);
        EXPECT_EQ(kindOf(r), c.kind) << c.name << ": " << r.message << " " << r.detail;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
        // Temps that a row doesn't list are not checked.
        for (auto [i, v] : c.after) EXPECT_EQ(f.sim->thread.temps[std::size_t(i)], v) << c.name << " temp " << i;
    }
}

TEST(VmSims, FamiliesAndSelection) {
    FamilyFixture f;
    // Neighbor 5 joins family 9; its Sim on the lot gets the family too.
    f.hood->neighbors[5].personData[61] = 0;
    f.world.setSavedNeighborhood(f.hood);
    f.code.put(kSimGroup, 0x1000, tree("Join", {expr(10, 0, 5, 7, 5, 1, 1), simsCall(4)}));
    // Temp 0 names the family to join, and the stack object loaded in the tree names the neighbor.
    f.sim->thread.temps[0] = 9;
    ASSERT_EQ(f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false).kind, sim::RunKind::returnedTrue);
    // Joining has to reach the Sim on the lot, the neighbor's person data and the member list of a
    // family that had none before.
    EXPECT_EQ(f.other->personWord(sim::person::familyId), 9);
    EXPECT_EQ((*f.world.neighborPersonData(5))[61], 9);
    ASSERT_TRUE(f.world.savedNeighborhood->familyMembers.contains(9));
    // Neighbor 3 (the selected Sim) leaves family 7: nobody else is playable, global 3 becomes 0.
    f.vm.globals[3] = f.sim->id;
    f.code.put(kSimGroup, 0x1000, tree("Leave", {expr(10, 0, 5, 7, 3, 1, 1), simsCall(6)}));
    ASSERT_EQ(f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.sim->personWord(sim::person::familyId), 0);
    EXPECT_EQ(f.vm.globals[3], 0);
    // Registering and the object-data flags of 65.
    f.code.put(
        kSimGroup, 0x1000,
        tree("Register", {op(1, 1, 1, {10}), op(1, 2, 2, {10}), op(1, 3, 3, {11}), op(1, 4, 4, {65}), simsCall(2)}));
    ASSERT_EQ(f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false).kind, sim::RunKind::returnedTrue);
    // Call 10 ran twice and the Sim is listed once, so registering again adds no second entry.
    EXPECT_EQ(f.world.registeredObjects, (std::vector<std::int16_t>{f.sim->id}));
    // The mask checks two bits, 0x2000 and 0x20, and ignores the others in the word.
    EXPECT_EQ(f.sim->objectData[sim::od::moreFlags] & 0x2020, 0x2020);
    EXPECT_EQ(f.sim->objectData[sim::od::definitionFlags], 5);
    // Writing funds: the household's globals, clamped; another family only its changed funds.
    f.code.put(kSimGroup, 0x1000, tree("Funds", {simsCall(62)}));
    // Temp 0 is the family, temp 1 = 1 asks for a write, temps 2 and 3 are the two parts of the
    // money and temp 4 is the percentage. 12 * 10000 + 3456 = 123456.
    f.sim->thread.temps = {7, 1, 12, 3456, 100, 0, 0, 0};
    ASSERT_EQ(f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.vm.globals[14], 12);
    EXPECT_EQ(f.vm.globals[13], 3456);
    EXPECT_EQ(f.world.familyFunds.at(7), 123456);
    // -5 in the high part means -50000, which ends as 0 in the family's funds.
    f.sim->thread.temps = {9, 1, -5, 0, 100, 0, 0, 0};
    ASSERT_EQ(f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.world.familyFunds.at(9), 0); // negative money is refused
    // Family 9 isn't the household being played, so the globals still hold the money of family 7.
    EXPECT_EQ(f.vm.globals[14], 12);
}

TEST(VmSims, WaitForSimLook) {
    struct Case {
        std::int16_t budget;
        int loadingTicks; // the look loads after this many asks
        int runs;         // runs until the primitive answers
    };
    // Budget 3 sleeps three times and answers on the fourth run, though the look isn't loaded.
    // Budget 0 answers at once. Budget -1 waits without a limit: the look is ready on ask 7, the
    // first one above 6, so it takes 7 runs.
    for (const Case c : {Case{3, 100, 4}, Case{0, 100, 1}, Case{-1, 6, 7}}) {
        FamilyFixture f;
        int asks = 0;
        f.world.simLookReady = [&](std::int16_t) -> std::optional<bool> { return ++asks > c.loadingTicks; };
        f.code.put(kSimGroup, 0x1001, tree("Wait", {op(1, bhav::kReturnTrue, bhav::kReturnFalse, {29})}));
        startThread(f.code, *f.sim, 0x1001);
        f.sim->thread.temps[0] = 5;
        // The budget counts runs and not milliseconds: the loop below leaves the clock alone.
        f.sim->thread.temps[1] = c.budget;
        int runs = 0;
        sim::RunResult r;
        do {
            r = f.vm.runObjectThread(*f.sim);
            ++runs;
        } while (r.kind == sim::RunKind::sleeping && runs < 50);
        EXPECT_EQ(r.kind, sim::RunKind::returnedTrue) << c.budget;
        EXPECT_EQ(runs, c.runs) << c.budget;
    }
}

} // namespace

namespace {

// Change Outfit of the fixture's Sim (object id through a literal); flags; outfit index in byte 8.
bhav::Instruction changeOutfit(std::uint8_t flags, std::uint8_t index, std::uint32_t guid = 0, std::int16_t sim = 2) {
    // The GUID of the outfit's source lies in bytes 4 to 7, low byte first, and byte 8 is the
    // outfit index. Owner 7 in byte 9 makes the object id a literal; just its low byte is stored,
    // so ids have to stay below 256.
    return op(121, bhav::kReturnTrue, bhav::kReturnFalse,
              {flags, 0, 0, 0, std::uint8_t(guid), std::uint8_t(guid >> 8), std::uint8_t(guid >> 16),
               std::uint8_t(guid >> 24), index, 7, std::uint8_t(sim), 0});
}

TEST(VmSims, OutfitKeys) {
    using Map = std::map<std::string, std::string>;
    // A count larger than the entries present is harmless: pairs 1 to 4 are missing and are passed
    // over. The key is given in hex, 0x800008, which is 128 << 16 | 8.
    EXPECT_EQ(sim::vm_detail::outfitKeysOf(Map{{"listcnt", "5"}, {"lk0", "0x800008"}, {"ls0", "1"}}),
              (std::set<std::uint32_t>{0x800008}));
    // With listcntStd present the lks/lss entries are read and lk0 is ignored. Key 9 is dropped
    // because lks1 has no matching lss1.
    EXPECT_EQ(sim::vm_detail::outfitKeysOf(
                  Map{{"listcntStd", "2"}, {"lk0", "1"}, {"ls0", "1"}, {"lks0", "7"}, {"lss0", "1"}, {"lks1", "9"}}),
              (std::set<std::uint32_t>{7}));
    EXPECT_TRUE(sim::vm_detail::hasOutfit({1u << 16 | 8}, 1));
    // The upper half holds the category bits, but a match there isn't enough: a key with 4 in the
    // low half doesn't count alone, and adding one with 16 makes the category available.
    EXPECT_FALSE(sim::vm_detail::hasOutfit({128u << 16 | 4}, 128));
    EXPECT_TRUE(sim::vm_detail::hasOutfit({128u << 16 | 4, 128u << 16 | 16}, 128));
}

TEST(VmSims, ChangeOutfit) {
    SimsFixture f;
    // Index 7 (category bit 1) from the age data.
    f.code.ages[kSimGroup] = {{"listcnt", "1"}, {"lk0", std::to_string(1u << 16 | 8)}, {"ls0", "1"}};
    ASSERT_EQ(f.run({changeOutfit(0, 7)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.sim->personWord(sim::person::outfit), 7);
    ASSERT_TRUE(f.sim->pendingOutfit);
    EXPECT_EQ(f.sim->pendingOutfit->index, 7);
    // Index 1 (bit 128) is not in the keys: nothing worn.
    ASSERT_EQ(f.run({changeOutfit(0, 1)}).kind, sim::RunKind::returnedTrue);
    // A missing outfit is no error: the primitive answers true and the worn index keeps its old
    // value.
    EXPECT_EQ(f.sim->personWord(sim::person::outfit), 7);
    // A source without a builder only clears the source words.
    f.sim->personData()[119] = 5;
    ASSERT_EQ(f.run({changeOutfit(0x02 | 0x20, 7, 0xABCD1234)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.sim->personWord(sim::person::outfitSourceLow), 0);
    // With a builder: the source's words, and the Sim's own GUID writes 0.
    f.world.buildOutfit = [](const sim::SimObject&, const sim::World::OutfitBuildRequest& r) {
        return std::optional<sim::World::BuiltOutfit>({{128u << 16 | 8}, r.sourceGuid != 0});
    };
    ASSERT_EQ(f.run({changeOutfit(0x02, 1, 0xABCD1234)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.sim->personWord(sim::person::outfit), 1);
    // Person words are signed, and 0xABCD would read back as a negative number, so the halves are
    // compared as unsigned. The GUID 0xABCD1234 is split into low 0x1234 and high 0xABCD.
    EXPECT_EQ(static_cast<std::uint16_t>(f.sim->personWord(sim::person::outfitSourceLow)), 0x1234);
    EXPECT_EQ(static_cast<std::uint16_t>(f.sim->personWord(sim::person::outfitSourceHigh)), 0xABCD);
    EXPECT_EQ(f.sim->pendingOutfit->source, 0xABCD1234u);
    ASSERT_EQ(f.run({changeOutfit(0x02, 1, kSimGuid)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.sim->personWord(sim::person::outfitSourceLow), 0);
    EXPECT_EQ(f.sim->personWord(sim::person::outfitSourceHigh), 0);
    // Failures.
    auto r = f.run({changeOutfit(0, 1, 0, 99)});
    EXPECT_EQ(r.message, "invalid object id");
    EXPECT_EQ(r.detail, "99");
    r = f.run({changeOutfit(0, 1, 0, 1)});
    EXPECT_EQ(r.message, "object referred to must be a person");
    EXPECT_EQ(r.detail, "1");
}

} // namespace

// Runs the age primitive for different choices and checks the age code in word 58, word 175, the
// outfits asked for and the object in the Sim's hand. The second part covers a callback that can't
// supply outfits.
TEST(VmSims, Age) {
    struct Case {
        std::uint8_t choice;
        std::int16_t code;
        std::int16_t grownUp; // word 175
        // Empty means that no outfits are asked for and that no flag is left on the Sim.
        std::optional<int> flag;
    };
    // Choices 0 and 14 both end at code 19 but differ in word 175 and in the flag, 8 against 64.
    // Choice 5 changes nothing: it expects the preset 30 and 7 below to survive.
    const Case cases[] = {{0, 19, 0, 8},  {1, 3, 0, 2},   {2, 2, 0, 1},    {3, 16, 0, 4},
                          {4, 51, 0, 16}, {13, 0, 0, {}}, {14, 19, 1, 64}, {5, 30, 7, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.choice));
        SimsFixture f;
        std::int16_t* pd = f.sim->personData();
        // These presets differ from what the changing rows expect, so a word that wasn't written
        // shows up as a failure.
        pd[58] = 30;
        pd[175] = 7;
        pd[119] = pd[120] = 5;
        std::vector<std::uint32_t> asked;
        f.world.newAgeOutfits = [&](const sim::SimObject&, std::uint32_t flag) {
            asked.push_back(flag);
            // The key carries the flag in its upper half, so the stored keys can be traced to the
            // request: flag 8 gives 0x80000.
            return std::optional<std::set<std::uint32_t>>{{flag << 16}};
        };
        // The Sim holds the object in slot 2 and still does after aging.
        f.sim->slotContents.assign(3, 0);
        f.sim->slotContents[2] = f.obj->id;
        f.obj->objectData[sim::od::container] = f.sim->id;
        f.obj->objectData[sim::od::containerSlot] = 2;
        auto r = f.run({op(117, T, F, {c.choice})});
        ASSERT_EQ(kindOf(r), 0) << r.message;
        // The pointer was taken before the run, so the checks rely on aging changing the person
        // data in place.
        EXPECT_EQ(pd[58], c.code);
        EXPECT_EQ(pd[175], c.grownUp);
        EXPECT_EQ(f.sim->newAgeFlag, c.flag);
        EXPECT_EQ(asked.size(), c.flag ? 1u : 0u);
        if (c.flag) EXPECT_EQ(f.world.agedOutfitKeys[kSimGuid], std::set<std::uint32_t>{std::uint32_t(*c.flag) << 16});
        // Aging clears the outfit source; choice 5 is left out because it doesn't age the Sim.
        if (c.choice != 5) EXPECT_EQ(pd[119], 0);
        EXPECT_EQ(f.sim->slotContents[2], f.obj->id);
        EXPECT_EQ(f.obj->objectData[sim::od::container], f.sim->id);
        EXPECT_EQ(f.obj->objectData[sim::od::containerSlot], 2);
    }
    // A lot owner that can't build the body leaves the age flag and the keys alone.
    SimsFixture f;
    f.world.newAgeOutfits = [](const sim::SimObject&, std::uint32_t) {
        // This is an empty optional, meaning that nothing could be built, and not an optional
        // holding an empty set.
        return std::optional<std::set<std::uint32_t>>{};
    };
    f.run({op(117, T, F, {0})});
    EXPECT_FALSE(f.sim->newAgeFlag);
    EXPECT_TRUE(f.world.agedOutfitKeys.empty());
    // The age code changes even so; the missing outfits don't undo it.
    EXPECT_EQ(f.sim->personData()[58], 19);
}

TEST(VmSims, RemoveNeighborWantNotesAndFootprints) {
    {
        // Removing a neighbor takes its Sim off the lot and out of the neighborhood's ties.
        FamilyFixture f;
        // Without a character file call 38 also answers true, as the table above shows, so the
        // callback is needed to get a real removal.
        f.world.hasCharacterFile = [](std::int16_t) { return true; };
        f.world.relationshipsOf(3, 5).push_back(1);
        // The tree runs on the object and reads its temps, because the Sim of neighbor 3 is the
        // one being taken away.
        f.obj->thread.temps[0] = 3;
        f.code.put(kObjGroup, 0x1000, tree("Remove", {op(1, T, F, {38})}));
        auto r = f.vm.runTreeWithTemps(*f.obj, kObjGroup, 0x1000, f.obj->id, {}, false);
        EXPECT_EQ(kindOf(r), 0) << r.message;
        EXPECT_TRUE(f.sim->removed);
        EXPECT_EQ(f.world.neighborPersonValue(3, 165), 1);
        EXPECT_FALSE(f.world.neighborRelationships.contains({3, 5}));
    }
    {
        // Want notes: for me (mode 0), or for a neighbor on the lot (mode 10); levels above 3 count as 0.
        FamilyFixture f;
        // Temp 0 is the mode. In mode 0 temp 1 is the level; in mode 10 temp 1 is the neighbor and
        // temp 2 the level, so 9 there is stored as 0. The last two numbers of each expr lead to
        // the next node.
        f.run({expr(8, 0, 5, 7, 0, 1, 1), expr(8, 1, 5, 7, 2, 2, 2), simsCall(39)});
        EXPECT_TRUE(f.world.refillPending(3));
        EXPECT_EQ(f.world.pendingRefills.at(3), 2);
        f.run({expr(8, 0, 5, 7, 10, 1, 1), expr(8, 1, 5, 7, 3, 2, 2), expr(8, 2, 5, 7, 9, 3, 3), simsCall(39)});
        EXPECT_EQ(f.world.pendingRefills.at(3), 0);
        // Neighbor 6 gets a record, so the lookup succeeds, but it has no Sim on the lot. An
        // unknown neighbor would stop with an error instead.
        f.hood->neighbors[6].guid = 0x22220006;
        f.run({expr(8, 0, 5, 7, 10, 1, 1), expr(8, 1, 5, 7, 6, 2, 2), simsCall(39)});
        EXPECT_FALSE(f.world.refillPending(6)); // not on the lot
    }
    {
        // The footprint callback sees the trial value, which is put back after.
        FamilyFixture f;
        f.obj->x = f.obj->y = 4 * sim::kFixedOne;
        std::int16_t seen = 0;
        f.world.footprintFits = [&](sim::SimObject& o, float& x, float&, int&, std::int16_t&) {
            seen = o.objectData[sim::od::footprintVariant];
            // Accepting just 4.0 also proves that the callback gets tiles and not fixed-point
            // units.
            return x == 4.0f;
        };
        auto r = f.run({expr(8, 0, 5, 7, 6, 1, 1), simsCall(49)});
        EXPECT_EQ(kindOf(r), 0);
        EXPECT_EQ(seen, 6);
        EXPECT_EQ(f.obj->objectData[sim::od::footprintVariant], 0);
        // Set after the first run, since that one tests the callback. With bounds of 2 by 2 tiles
        // the object at (4, 4) is outside, so the answer is false although the callback would
        // accept it.
        f.world.lotBounds = std::array<std::int32_t, 6>{0, 0, 2, 2, 0, 0};
        EXPECT_EQ(kindOf(f.run({expr(8, 0, 5, 7, 6, 1, 1), simsCall(49)})), 1);
    }
}

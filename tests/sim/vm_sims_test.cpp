// Relationships of objects and neighbors, opcode 37 and the neighbor services.

#include "vm_fixture.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;

// Relationship: variable, flags, from and to as literals, value through temp 0.
bhav::Instruction relation(std::uint8_t variable, std::uint8_t flags, std::int16_t from, std::int16_t to) {
    const auto a = static_cast<std::uint16_t>(from), b = static_cast<std::uint16_t>(to);
    // Each 7 introduces a literal of two bytes, low byte first. The 8 with number 0 after it makes
    // temp 0 the place a get writes to and a set reads from.
    return op(26, T, F,
              {variable, flags, 7, std::uint8_t(a), std::uint8_t(a >> 8), 7, std::uint8_t(b), std::uint8_t(b >> 8), 8,
               0, 0});
}

// Objects are numbered in order of creation: the plain object is 1, `sim` is 2 and `other` is 3.
// These differ from the neighbor ids 3 and 5, so mixing up the two kinds of id gives a wrong
// result.
struct SimsFixture : VmFixture {
    std::shared_ptr<sim::SavedNeighborhood> hood = std::make_shared<sim::SavedNeighborhood>();
    sim::SimObject* other = nullptr;
    SimsFixture() {
        hood->neighbors[3].guid = kSimGuid;
        hood->neighbors[5].guid = 0x22220005;
        hood->neighbors[5].personData.assign(200, 0);
        // NeighborServices expects this word back as a bit: 1 << 3 = 8.
        hood->neighbors[5].personData[186] = 3;
        // Pairs have a direction: only 3 toward 5 is stored, so 5 toward 3 starts out empty.
        hood->relationships[{3, 5}] = {10, 20};
        world.setSavedNeighborhood(hood);
        // The GUID has to equal that of neighbor 5, since this is how the object is matched to its
        // neighbor.
        auto& d = code.define(kSimGroup, 0x22220005, personWords(), "other sim");
        other = world.newObject(kSimGroup, d.type, 0);
    }
};

// The world works on its own copy of a saved list, made on first use, and records a pair as new
// only if the neighborhood did not have it.
TEST(VmSims, RelationshipsOfNeighborPairs) {
    SimsFixture f;
    auto& a = f.world.relationshipsOf(3, 5);
    EXPECT_EQ(a, (std::vector<std::int16_t>{10, 20}));
    a.push_back(-1);
    // The same address means that the second call returns the existing copy; copying again would
    // lose the -1 added above.
    EXPECT_EQ(&f.world.relationshipsOf(3, 5), &a);
    EXPECT_EQ(f.world.relationshipsOf(3, 5).back(), -1);
    EXPECT_TRUE(f.world.relationshipsOf(5, 3).empty());
    // A repeated request must not record the pair twice, so the list of new pairs below still has
    // a single entry.
    f.world.relationshipsOf(5, 3);
    EXPECT_EQ(f.world.newRelationshipPairs, (std::vector<sim::World::IdPair>{{5, 3}}));
    EXPECT_EQ(f.hood->relationships.at({3, 5}).size(), 2u); // the saved neighborhood is never changed
    // Without any neighborhood, each pair asked for starts empty and counts as new.
    sim::World bare;
    EXPECT_TRUE(bare.relationshipsOf(1, 2).empty());
    EXPECT_EQ(bare.newRelationshipPairs.size(), 1u);
}

TEST(VmSims, RelationshipPrimitive) {
    SimsFixture f;
    // Neighbor ids: get variable 1 of (3, 5); set variable 4 of (5, 3).
    ASSERT_EQ(f.run({relation(1, 0x02, 3, 5)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.sim->thread.temps[0], 20);
    f.sim->thread.temps[0] = -7;
    ASSERT_EQ(f.run({relation(4, 0x02 | 0x04, 5, 3)}).kind, sim::RunKind::returnedTrue);
    // Setting variable 4 of an empty list grows it to five entries, with zeros in the gap.
    EXPECT_EQ(f.world.relationshipsOf(5, 3), (std::vector<std::int16_t>{0, 0, 0, 0, -7}));
    EXPECT_EQ(f.world.relationshipsOf(3, 5).size(), 2u);
    // Past the end with flag bit 0: false, nothing grown.
    EXPECT_EQ(f.run({relation(9, 0x02 | 0x01, 3, 5)}).kind, sim::RunKind::returnedFalse);
    EXPECT_EQ(f.world.relationshipsOf(3, 5).size(), 2u);
    // Two Sims in object mode use their neighbors' list.
    ASSERT_EQ(f.run({relation(0, 0, f.sim->id, f.other->id)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.sim->thread.temps[0], 10);
    // A Sim and an object use the object list.
    f.sim->thread.temps[0] = 33;
    ASSERT_EQ(f.run({relation(5, 0x04, f.sim->id, f.obj->id)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.world.relationshipValues(f.sim->id, f.obj->id).size(), 6u);
    EXPECT_EQ(f.world.relationshipValues(f.sim->id, f.obj->id)[5], 33);
    // Object lists have a direction too: writing from the Sim to the object leaves the reverse
    // list empty.
    EXPECT_TRUE(f.world.relationshipValues(f.obj->id, f.sim->id).empty());
    // Flag bit 3: the second id as it is.
    ASSERT_EQ(f.run({relation(0, 0x08 | 0x04, f.obj->id, 0)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.world.relationshipValues(f.obj->id, 0).size(), 1u);
}

// Every row runs a single instruction on a fresh fixture and compares the result's kind, message
// and detail exactly.
TEST(VmSims, FailureRows) {
    struct Case {
        const char* name;
        bhav::Instruction in;
        std::int32_t kind;
        std::string message, detail;
        std::function<void(SimsFixture&)> setup = {};
    };
    // The ids are object ids 1 to 3 unless flag 0x02 is set. Zeroing type word 9 makes the Sim
    // count as something other than a person, and changing word 14 breaks the GUID match with its
    // neighbor. When both ids are looked up, the detail lists both, even if just one is missing;
    // with bit 3 it lists the first alone.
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
         "Set Motive Change on an object that is not a person", "",
         [](SimsFixture& f) { f.sim->type.words[9] = 0; }},
        {"worst motives refused for w 2", op(33, T, F, {0, 0, 0, 0, 2, 0}), 2, "Find 5 Worst Motives needs a person",
         "2"},
        {"worst motives of an object", op(33, T, F, {0, 0, 0, 0, 1, 0}), 2, "Find 5 Worst Motives needs a person", "1"},
        {"worst motives search type", op(33, T, F, {0, 0, 0, 0, 0, 0, 3, 0}), 2, "search type is invalid", "3"},
        {"opcode 125 on an object", op(125, T, F), 2, "primitive not supported for this type of object", "0x007D",
         [](SimsFixture& f) { f.sim->type.words[9] = 0; }},
        {"opcode 37 on a non person", op(37, T, F), 2, "primitive not supported for this type of object", "0x0025",
         [](SimsFixture& f) { f.sim->type.words[9] = 0; }},
    };
    for (const auto& c : cases) {
        SimsFixture f;
        // Runs between building the fixture and running the tree, so a row can take away what the
        // primitive is about to read.
        if (c.setup) c.setup(f);
        auto r = f.run({c.in});
        EXPECT_EQ(kindOf(r), c.kind) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
    }
}

// The answer is true only while a frame on the Sim's thread belongs to the stack object and is
// marked as an interaction frame. The frame of the tree being run does not count, as the first
// check shows.
TEST(VmSims, StackObjectHeldLooksAtTheSimsOwnThread) {
    SimsFixture f;
    EXPECT_EQ(f.run({op(37, T, F)}).kind, sim::RunKind::returnedFalse);
    // The frame has no tree. That is enough here, because it is only looked at and never executed.
    sim::Frame held;
    held.ownerObject = f.obj->id;
    held.interactionFrame = 1;
    f.sim->thread.frames.push_back(held);
    EXPECT_EQ(f.run({op(37, T, F)}).kind, sim::RunKind::returnedTrue);
    // The frame still belongs to the object, so the mark alone decides this answer.
    f.sim->thread.frames.back().interactionFrame = 0;
    EXPECT_EQ(f.run({op(37, T, F)}).kind, sim::RunKind::returnedFalse);
}

TEST(VmSims, SetMotiveChange) {
    SimsFixture f;
    // Delta 1800 toward 50 on motive 5, clearing its decay word 96.
    f.sim->personData()[96] = 12;
    // After the two operand bytes come the motive, the flags, the delta and the limit, the last
    // two low byte first: 0x08, 0x07 is 0x0708 = 1800. The rate is the delta divided by 1800,
    // giving 1.0.
    ASSERT_EQ(f.run({op(29, T, F, {7, 7, 5, 0x02, 0x08, 0x07, 50, 0})}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.sim->motiveChanges.size(), 1u);
    EXPECT_FLOAT_EQ(f.sim->motiveChanges[0].rate, 1.0f);
    EXPECT_FLOAT_EQ(f.sim->motiveChanges[0].limit, 50.0f);
    EXPECT_EQ(f.sim->personWord(96), 0);
    // Delta -90: -0.05 per tick. The 65th change drops the first.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(f.run({op(29, T, F, {7, 7, 0, 0, 0xA6, 0xFF, std::uint8_t(i), 0})}).kind,
                  sim::RunKind::returnedTrue);
    ASSERT_EQ(f.sim->motiveChanges.size(), 64u);
    // The oldest change, on motive 5, has gone; the front is now the first one added by the loop.
    EXPECT_EQ(f.sim->motiveChanges.front().motive, 0);
    EXPECT_FLOAT_EQ(f.sim->motiveChanges.back().rate, -0.05f);
    EXPECT_FLOAT_EQ(f.sim->motiveChanges.back().limit, 63.0f);
    // Flag bit 0 empties the list whatever the motive number.
    ASSERT_EQ(f.run({op(29, T, F, {7, 7, 2, 0x01})}).kind, sim::RunKind::returnedTrue);
    EXPECT_TRUE(f.sim->motiveChanges.empty());
}

TEST(VmSims, FindFiveWorstMotives) {
    struct Case {
        std::vector<std::pair<int, float>> motives;
        std::array<std::int16_t, 5> want;
    };
    // The lowest values come first and ties go to the lower motive number, so 9 precedes 13 at
    // -20. A value of -0.005 is too close to 0 to move motive 6 ahead of 5, while -0.5 is enough.
    const std::vector<Case> cases = {
        {{}, {5, 6, 7, 8, 9}},
        {{{15, -80}}, {15, 5, 6, 7, 8}},
        {{{6, -0.005f}}, {5, 6, 7, 8, 9}},
        {{{6, -0.5f}, {13, -20}, {9, -20}}, {9, 13, 6, 5, 7}},
    };
    for (const auto& c : cases) {
        SimsFixture f;
        // Clears the starting values so that only the motives listed in the case differ from 0.
        f.sim->motives.fill(0);
        for (auto [m, v] : c.motives) f.sim->motives[m] = v;
        ASSERT_EQ(f.run({op(33, T, F, {0, 0, 0, 0, 0, 0, 2, 0})}).kind, sim::RunKind::returnedTrue);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(f.sim->thread.temps[i], c.want[i]) << i;
    }
    SimsFixture f;
    // On a person opcode 125 answers false; on anything else it is an error, as in the failure
    // rows.
    EXPECT_EQ(f.run({op(125, T, F)}).kind, sim::RunKind::returnedFalse);
}

TEST(VmSims, NeighborServices) {
    SimsFixture f;
    sim::vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    // Word 186 of neighbor 5 is 3, giving 1 << 3 = 8. Without person data the result is 1, the
    // same as for a word of 0.
    EXPECT_EQ(exec.speciesFlagOf(5), 8);
    EXPECT_EQ(exec.speciesFlagOf(3), 1); // no person data
    f.world.setFirstName(3, "Ann");
    f.world.setLastName(3, "Lee");
    f.world.setFirstName(3, "Anna");
    EXPECT_EQ(f.world.givenFirstNames.at(3), "Anna");
    EXPECT_EQ(f.world.givenLastNames.at(3), "Lee");
    // Counts each call that sets a name, so replacing "Ann" with "Anna" adds to it although only
    // two names are stored.
    EXPECT_EQ(f.world.namesChangeCount, 3u);
}

} // namespace

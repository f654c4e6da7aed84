/*
 * Live interactions go from a Sim into the records of a saved person state, and the tests check
 * which stored records survive and which are made anew. saveInteractions puts the running
 * interaction in refA, the record that goes with it in refB, and the queue in refsA and refsB.
 * ReferenceIds carries the last id and the greatest interaction number through a save, so a test
 * reads it afterwards to see what was handed out. Two tests call the builders of single records
 * directly, one loads a save back through restoreInteractions, and the last searches a package for
 * the number to continue from.
 */
#include "sim/save/lot_save_interactions.hpp"

#include "formats/package_writer.hpp"
#include "formats/xobj_writer.hpp"
#include "sim/save/lot_save.hpp"
#include "sim/save/saved_lot.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ts2::sim::lot_save_detail {
namespace {

// The link ids stay at their defaults, so the save treats the result as an interaction with no
// stored record. A test that wants a match sets loadedLinkId to the reference id of a stored
// record.
QueuedInteraction liveInteraction(std::int16_t target, std::string name) {
    QueuedInteraction q;
    q.target = target;
    q.number = 3;
    q.actionTree = 0x1005;
    q.priority = 50;
    q.params = {1, 2, 3, 4};
    q.iconGuid = 0xAABB;
    q.iconIndex = 9;
    q.name = std::move(name);
    return q;
}

// A record that stands for no interaction.
xobj::ObjectRef emptyRecord() {
    xobj::ObjectRef record;
    record.word3 = -1;
    record.number3 = -1;
    return record;
}

SimObject liveSim() {
    SimObject sim;
    sim.id = 5;
    return sim;
}

// The reference id goes into both words5[3] and words5[4]; number2 holds the interaction number.
// Target 9, priority 10 and the text "Old" differ from what liveInteraction sets, so a test can
// tell a kept value from a live one.
xobj::ObjectRef storedInteraction(std::int16_t referenceId, std::uint32_t number) {
    xobj::ObjectRef record;
    record.number1 = 0x77;
    record.number2 = number;
    record.word1 = 5;
    record.word2 = 9;
    record.word3 = 9;
    record.number3 = 1;
    record.number4 = 10;
    record.word5 = 0x1001;
    record.number6 = 0x80;
    record.words5[3] = referenceId;
    record.words5[4] = referenceId;
    record.text = "Old";
    return record;
}

TEST(SaveInteractions, RunningFromTheStoredRecordKeepsItsNumbersWithLiveValues) {
    xobj::PersonState state;
    state.refA = storedInteraction(12, 400);
    state.refB = storedInteraction(13, 401);
    auto sim = liveSim();
    auto q = liveInteraction(8, "Sit");
    q.linkId = 12;
    q.nextLinkId = 12;
    // Id 12 is the reference id of refA, which is how the save finds the stored record to update:
    // number1 and number2 survive from it, while target, priority, parameters and text come from
    // the live interaction.
    q.loadedLinkId = 12;
    sim.running = Owned<QueuedInteraction>::make(q);
    ReferenceIds ids{20, 500};
    saveInteractions(state, sim, ids, AutonomyTuning{});
    EXPECT_EQ(state.refA.number1, 0x77u);
    EXPECT_EQ(state.refA.number2, 400u);
    EXPECT_EQ(state.refA.word2, 8);
    EXPECT_EQ(state.refA.number4, 50u);
    EXPECT_EQ(state.refA.words4, (std::array<std::int16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(state.refA.text, "Sit");
    EXPECT_EQ(state.refB, storedInteraction(13, 401)); // it goes with the running one, unchanged
    // An interaction matched to its stored record takes neither a new id nor a new number, so both
    // counters stand where they started.
    EXPECT_EQ(ids.lastId, 20);
    EXPECT_EQ(ids.greatestNumber, 500u);
    EXPECT_FALSE(state.refC);
}

TEST(SaveInteractions, TheRecordWithTheRunningOneFollowsIt) {
    struct Case {
        bool storedWithRunning;
        bool runningChanged;
        xobj::ObjectRef expected;
    };
    // A stored companion is kept while the same interaction runs. Once another runs, it gives way
    // to a blank record with id 21, the first after lastId 20. Where the companion was already
    // empty, it stays empty and no blank is made.
    const Case cases[] = {
        {true, true, blankInteraction(21)},
        {true, false, storedInteraction(13, 401)},
        {false, true, emptyRecord()},
    };
    for (const auto& c : cases) {
        xobj::PersonState state;
        state.refA = storedInteraction(12, 400);
        state.refB = c.storedWithRunning ? storedInteraction(13, 401) : emptyRecord();
        auto sim = liveSim();
        auto q = liveInteraction(8, "Sit");
        // Id 30 belongs to neither stored record, so the running interaction counts as a different
        // one from that in refA.
        q.linkId = c.runningChanged ? 30 : 12;
        q.loadedLinkId = q.linkId;
        sim.running = Owned<QueuedInteraction>::make(q);
        ReferenceIds ids{20, 500};
        saveInteractions(state, sim, ids, AutonomyTuning{});
        EXPECT_EQ(state.refB, c.expected) << c.storedWithRunning << c.runningChanged;
    }
}

TEST(SaveInteractions, IdleSimGetsABlankRunningRecord) {
    // An idle Sim's own reference id is used again, here 7. With 0 it has none, and the blank
    // record takes the next id, 20 + 1 = 21.
    for (const auto [idle, expected] : {std::pair<std::int16_t, std::int16_t>{7, 7}, {0, 21}}) {
        xobj::PersonState state;
        auto sim = liveSim();
        sim.idleReferenceId = idle;
        state.refB = emptyRecord();
        // Filled beforehand so that the last check proves the save clears refC and doesn't merely
        // leave it empty.
        state.refC = storedInteraction(3, 3);
        ReferenceIds ids{20, 0};
        saveInteractions(state, sim, ids, AutonomyTuning{});
        EXPECT_EQ(state.refA, blankInteraction(expected));
        EXPECT_FALSE(state.refC);
    }
}

TEST(SaveInteractions, QueueSplitsInOrderAndNewOnesGetNumbers) {
    xobj::PersonState state;
    state.refsA = {storedInteraction(40, 600)};
    auto sim = liveSim();
    auto first = liveInteraction(8, "A");
    first.loadedLinkId = 40;
    first.linkId = 40;
    auto second = liveInteraction(8, "B");
    // Waiting for idle is what sends an interaction to refsB; the others go to refsA and keep
    // their order, A before C.
    second.waitsForIdle = 1;
    auto third = liveInteraction(8, "C");
    sim.queue = {first, second, third};
    sim.motiveChanges = {MotiveChange{3, 0.5f, 80.0f}};
    ReferenceIds ids{1, 2147483647u};
    saveInteractions(state, sim, ids, AutonomyTuning{});
    ASSERT_EQ(state.refsA.size(), 2u);
    ASSERT_EQ(state.refsB.size(), 1u);
    EXPECT_EQ(state.refsA[0].number2, 600u);
    EXPECT_EQ(state.refsA[0].text, "A");
    EXPECT_EQ(state.refsA[1].text, "C");
    EXPECT_EQ(state.refsB[0].text, "B");
    // The top bit of words5[2] marks an interaction that waits for idle. The word is signed, so
    // without the cast it would compare as a negative number.
    EXPECT_EQ(static_cast<std::uint16_t>(state.refsB[0].words5[2]), 0x8000);
    EXPECT_EQ(state.refsA[1].words5[2], 0);
    // After 2147483647 comes 1; the running record came first.
    EXPECT_EQ(state.refsB[0].number2, 1u);
    // Numbers are given in queue order, not list by list: B stands second in the queue and takes
    // 1, C stands third and takes 2. A keeps 600 from its stored record.
    EXPECT_EQ(state.refsA[1].number2, 2u);
    ASSERT_EQ(state.triples.size(), 1u);
    EXPECT_EQ(state.triples[0].value, 3);
    // Motive values are stored as the bit pattern of the float, not converted to a whole number.
    EXPECT_EQ(std::bit_cast<float>(state.triples[0].number2), 80.0f);
}

TEST(NewSavedInteraction, FlagsByKind) {
    struct Case {
        std::uint8_t source, flagA, flagB, flagC, autonomous, clears80;
        std::uint32_t tableFlags;
        std::uint32_t expected;
    };
    // For source 0, bit 0x80 is set unless savedByte is, table flag 0x100 becomes bit 0x01, and
    // the four flags of the second row add up to 0x4442. Source 1 gives 0x0C with no 0x80, source
    // 2 gives 0xC00 and the 0x80 under the same rule. Source 3 gives 0 even with word166 and
    // autonomous set.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0x80}, {0, 1, 1, 1, 1, 1, 0, 0x4442}, {0, 0, 0, 0, 0, 1, 0x100, 0x01},
        {1, 0, 0, 0, 0, 0, 0, 0x0C}, {2, 0, 0, 0, 0, 0, 0, 0xC80},  {2, 0, 0, 0, 0, 1, 0, 0xC00},
        {3, 1, 0, 0, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        auto q = liveInteraction(8, "X");
        q.source = c.source;
        q.word166 = c.flagA;
        q.atFront = c.flagB;
        q.pushOption = c.flagC;
        q.autonomous = c.autonomous;
        q.savedByte = c.clears80;
        q.tableFlags = c.tableFlags;
        EXPECT_EQ(newSavedInteraction(q, liveSim(), AutonomyTuning{}).number6, c.expected) << int(c.source);
    }
}

TEST(NewSavedInteraction, AttenuationAndPusher) {
    AutonomyTuning tuning;
    tuning.lowAttenuation = 0.5f;
    tuning.visitorLowAttenuation = 0.6f;
    tuning.visitorModerateAttenuation = 0.7f;
    auto visitor = liveSim();
    // Person data word 32 at 1 is what makes the save treat this Sim as a visitor.
    visitor.personDataStore = Owned<std::array<std::int16_t, 256>>::make();
    (*visitor.personDataStore)[32] = 1;
    const struct {
        std::uint32_t code;
        bool visitor;
        float expected;
    } cases[] = {{0, false, 0.25f}, {1, false, 0},   {2, true, 0.5f},
                 {3, false, 0.02f}, {3, true, 0.7f}, {9, false, 0.02f}};
    // Code 0 takes the interaction's own value, 0.25, and code 1 gives 0. A visitor gets 0.7
    // instead of 0.02 for code 3, but for code 2 gets 0.5, the value of lowAttenuation, not the
    // visitor's 0.6. Code 9 gives the same 0.02 as code 3 does for a Sim at home.
    for (const auto& c : cases) {
        auto q = liveInteraction(8, "X");
        q.attenuationCode = c.code;
        q.attenuationValue = 0.25f;
        q.pushedBy = -5;
        const auto record = newSavedInteraction(q, c.visitor ? visitor : liveSim(), tuning);
        EXPECT_EQ(std::bit_cast<float>(record.number5), c.expected) << c.code;
        // A negative pusher, here -5, is saved as -1.
        EXPECT_EQ(static_cast<std::int16_t>(record.word4), -1);
    }
}

TEST(UpdateSavedInteraction, IconAndFlagValue) {
    // The icon object is picked in order: -1 when the shown object is missing, then iconObject if
    // not 0, then shownObject if not 0, and last the target, 8.
    const struct {
        std::uint8_t gone;
        std::int16_t stored, shown;
        std::int16_t expected;
    } cases[] = {{1, 4, 4, -1}, {0, 4, 6, 4}, {0, 0, 6, 6}, {0, 0, 0, 8}};
    for (const auto& c : cases) {
        auto q = liveInteraction(8, "X");
        q.shownObjectMissing = c.gone;
        q.iconObject = c.stored;
        q.shownObject = c.shown;
        EXPECT_EQ(updateSavedInteraction(xobj::ObjectRef{}, q, liveSim()).word3, c.expected);
    }
    auto q = liveInteraction(8, "X");
    q.testFlags = 0x20;
    q.testValue = 77;
    q.savedByte = 1;
    q.negativeNumber = 1;
    xobj::ObjectRef record;
    record.number6 = 0x201C | 0x80 | 0x1;
    const auto updated = updateSavedInteraction(record, q, liveSim());
    // Of the stored bits 0x209D only 0x01 stays: 0x201C is cleared, and so is 0x80, as savedByte
    // is set. The test flag 0x20 is added, giving 0x21, and its value goes into word6.
    EXPECT_EQ(updated.number6, 0x21u);
    EXPECT_EQ(updated.word6, 77);
    EXPECT_EQ(updated.number3, -1);
}

// What the save writes, the lot load reads back as the same interaction.
TEST(SaveInteractions, TheLoadReadsWhatTheSaveWrote) {
    World world;
    auto sim = liveSim();
    auto q = liveInteraction(8, "Sit");
    q.linkId = 22;
    q.nextLinkId = 23;
    q.pushedBy = 4;
    q.iconObject = 6;
    q.autonomous = 1;
    sim.running = Owned<QueuedInteraction>::make(q);
    auto queued = liveInteraction(9, "Eat");
    queued.waitsForIdle = 1;
    queued.negativeNumber = 1;
    // A negative interaction number is written as -1 whatever its size, so only the flag is
    // compared after the load.
    queued.number = 0;
    queued.linkId = 24;
    sim.queue = {queued};
    xobj::PersonState state;
    ReferenceIds ids{20, 0};
    saveInteractions(state, sim, ids, AutonomyTuning{});

    SimObject reloaded = liveSim();
    // The world holds no objects, so the ids of target, pusher and icon must come back from the
    // records alone.
    restoreInteractions(state, reloaded, world);
    ASSERT_TRUE(reloaded.running);
    const auto& r = *reloaded.running;
    EXPECT_EQ(r.target, 8);
    EXPECT_EQ(r.number, 3);
    EXPECT_EQ(r.actionTree, 0x1005);
    EXPECT_EQ(r.priority, 50);
    EXPECT_EQ(r.params, q.params);
    EXPECT_EQ(r.iconObject, 6);
    EXPECT_EQ(r.iconGuid, 0xAABBu);
    EXPECT_EQ(r.iconIndex, 9u);
    EXPECT_EQ(r.linkId, 22);
    EXPECT_EQ(r.nextLinkId, 23);
    EXPECT_EQ(r.pushedBy, 4);
    EXPECT_EQ(r.autonomous, 1);
    EXPECT_EQ(r.name, "Sit");
    ASSERT_EQ(reloaded.queue.size(), 1u);
    EXPECT_EQ(reloaded.queue[0].target, 9);
    EXPECT_EQ(reloaded.queue[0].waitsForIdle, 1);
    EXPECT_EQ(reloaded.queue[0].negativeNumber, 1);

    // Saved again, the reloaded Sim keeps its interaction numbers.
    xobj::PersonState again = state;
    // The second save starts from the counters the first one left. That greatestNumber doesn't
    // move shows the load set the link ids by which both interactions find their records again.
    ReferenceIds more{ids.lastId, ids.greatestNumber};
    saveInteractions(again, reloaded, more, AutonomyTuning{});
    EXPECT_EQ(again.refA.number2, state.refA.number2);
    EXPECT_EQ(again.refsB, state.refsB);
    EXPECT_EQ(more.greatestNumber, ids.greatestNumber);
}

// The save's interaction numbers continue from the greatest stored in any Sim record, compared
// as signed values; a Sim record that doesn't read and records of other kinds give none.
TEST(GreatestInteractionNumber, OverEverySavedInteractionOfEverySimRecord) {
    xobj::ObjectRecord sim;
    sim.version = 216;
    sim.objectPart = xobj::ObjectPart{};
    sim.objectPart->relationVersion = 3;
    sim.personPart = xobj::PersonPart{};
    sim.personPart->partVersion = 2;
    sim.personPart->personData.resize(xobj::personDataCount(216));
    auto& state = sim.personPart->state;
    state.refA = storedInteraction(1, 30);
    state.refsB = {storedInteraction(2, 700)};
    state.refC = storedInteraction(3, 0x80000000u); // negative: not the greatest
    // The copy still holds 30 and the negative number; its 650 is the greatest of its own, and
    // clearing refsB leaves 700 in the first record only.
    xobj::ObjectRecord other = sim;
    other.personPart->state.refsA = {storedInteraction(4, 650)};
    other.personPart->state.refsB.clear();
    xobj::ObjectRecord plain = sim;
    plain.personPart.reset();

    const std::uint32_t pers = 0x50455253;
    dbpf::PackageImage image;
    image.put({pers, 0, 4, 0}, xobj::writeObjectRecord(sim, xobj::kPersonKind));
    image.put({pers, 0, 5, 0}, xobj::writeObjectRecord(other, xobj::kPersonKind));
    // Ten bytes of 0xFF don't read as a Sim record; the search must pass over them and not fail.
    image.put({pers, 0, 6, 0}, std::vector<std::byte>(10, std::byte{0xFF}));
    image.put({0x584F424A, 0, 7, 0}, xobj::writeObjectRecord(plain, xobj::kObjectKind));
    EXPECT_EQ(greatestInteractionNumber(image, 216), 700u);
    EXPECT_EQ(greatestInteractionNumber(dbpf::PackageImage{}, 216), 0u);
}

} // namespace
} // namespace ts2::sim::lot_save_detail

/*
 * Checks how a live object's state is merged into the record stored for it, and how such records
 * are written and read back. The merge tests pair storedRecord() with liveObject(), whose values
 * differ, so an assertion shows which side won. TypeOwners supplies what the object itself can't:
 * the group and type maps that stack frames need, and a callback for the running effects. Where it
 * has no answer, the stored effects or frames stay.
 */
#include "sim/save/lot_save_records.hpp"

#include "formats/behavior.hpp"
#include "formats/xobj_writer.hpp"

#include <gtest/gtest.h>

namespace ts2::sim::lot_save_detail {
namespace {

constexpr std::uint32_t kGroup = 0x7F000001;

// The values can be told apart from those of liveObject(). The 70 semi-attributes of 9 outnumber
// the live ones, and relationVersion 2 and effectVersion 1 are each one below what a merge writes.
xobj::ObjectRecord storedRecord() {
    xobj::ObjectRecord record;
    record.version = 216;
    record.attributes = {1, 2};
    record.semiAttributes.assign(70, 9);
    record.number2 = 4;
    record.real1 = 1.5f;
    xobj::ObjectPart part;
    part.relationVersion = 2;
    part.effectsPresent = 1;
    part.effectVersion = 1;
    part.effects = {xobj::Effect{"smoke", "slot", 1, 0, 0}};
    part.textTriples = {{"a", "b", "c"}};
    record.objectPart = part;
    return record;
}

SimObject liveObject() {
    SimObject object;
    object.id = 7;
    object.attributes = {5, 6, 7};
    object.semiAttributes.fill(3);
    object.objectData[od::graphic] = 11;
    // Positions are 16.16 fixed point: 3 * 65536 + 32768 is 3.5 and must reach reals1[0] as 3.5f.
    object.x = 3 * 65536 + 32768;
    object.y = 2 * 65536;
    object.level = 2;
    object.relationIds = {4, 5};
    return object;
}

// argumentCount sets the least number of parameters that savedStackFrames() writes. me is 7, the
// id of liveObject(), and comes out as word4.
Frame liveFrame(std::vector<std::int16_t> params, std::uint8_t arguments) {
    auto tree = std::make_shared<bhav::Behavior>();
    tree->argumentCount = arguments;
    Frame frame;
    frame.tree = tree;
    frame.ownerGroup = kGroup;
    frame.treeId = 0x1001;
    frame.node = 2;
    frame.params = std::move(params);
    frame.me = 7;
    return frame;
}

TEST(MergeObjectState, TakesLiveValuesAndKeepsWhatTheObjectDoesNotOwn) {
    const auto stored = storedRecord();
    auto object = liveObject();
    object.facingIndex = -1;
    TypeOwners owners;
    const auto merged = mergeObjectState(stored, object, owners);
    EXPECT_EQ(merged.attributes, object.attributes);
    ASSERT_EQ(merged.semiAttributes.size(), 70u);
    // Live values fill the list up to index 63 and the rest becomes 0, so the stored length of 70
    // survives but its 9s don't.
    EXPECT_EQ(merged.semiAttributes[63], 3);
    EXPECT_EQ(merged.semiAttributes[64], 0);
    EXPECT_EQ(merged.objectData[od::graphic], 11);
    EXPECT_EQ(merged.reals1[0], 3.5f);
    EXPECT_EQ(merged.number1, 2u);
    EXPECT_EQ(merged.number2, 4); // no height source: the stored one stays
    EXPECT_EQ(merged.real1, 1.5f);
    EXPECT_EQ(merged.objectPart->relationVersion, 3u);
    EXPECT_EQ(merged.objectPart->relations, object.relationIds);
    EXPECT_EQ(merged.objectPart->effects, stored.objectPart->effects); // no effect player: kept
    EXPECT_EQ(merged.objectPart->textTriples, stored.objectPart->textTriples);

    // A callback that returns no effects is not the same as no callback: the stored list is
    // emptied, while effectsPresent stays 1 and effectVersion goes from 1 to 2.
    owners.runningEffects = [](std::int16_t) { return std::vector<xobj::Effect>{}; };
    const auto noEffects = mergeObjectState(stored, object, owners);
    EXPECT_TRUE(noEffects.objectPart->effects.empty());
    EXPECT_EQ(noEffects.objectPart->effectsPresent, 1);
    EXPECT_EQ(noEffects.objectPart->effectVersion, 2);

    // The merged record writes and reads back as it is.
    const auto bytes = xobj::writeObjectRecord(noEffects, xobj::kObjectKind);
    const auto again = xobj::readObjectRecord(bytes, 216, xobj::kObjectKind);
    EXPECT_EQ(again.attributes, noEffects.attributes);
    EXPECT_EQ(again.objectPart, noEffects.objectPart);
}

TEST(MergeObjectState, AFixedHeightIsTheRecordsHeightAndItsElevation) {
    const auto stored = storedRecord();
    auto object = liveObject();
    EXPECT_EQ(mergeObjectState(stored, object, {}).reals1[2], 0.0f) << "no fixed height: the elevation stays";
    // 0.5625 is 9/16, exact in a float, so plain equality holds even after writing and reading. A
    // fixed height also turns the stored number2 from 4 to 0.
    object.setStaircaseHeight(0.5625f);
    const auto merged = mergeObjectState(stored, object, {});
    EXPECT_EQ(merged.number2, 0);
    EXPECT_EQ(merged.real1, 0.5625f);
    EXPECT_EQ(merged.reals1[2], 0.5625f);
    const auto again =
        xobj::readObjectRecord(xobj::writeObjectRecord(merged, xobj::kObjectKind), 216, xobj::kObjectKind);
    EXPECT_EQ(again.number2, 0);
    EXPECT_EQ(again.real1, 0.5625f);
    EXPECT_EQ(again.reals1[2], 0.5625f);
}

TEST(SavedStackFrames, FitsParametersToTheTreeAndNeedsKnownOwners) {
    struct Case {
        std::vector<std::int16_t> params;
        std::vector<std::int16_t> saved;
    };
    TypeOwners owners;
    owners.groupToType[kGroup] = 0x81;
    owners.typeToGroup[0x81] = kGroup;
    // With one argument, trailing zeros beyond it are cut, so {5, 0, 0} is saved as {5}. {5, 0, 7}
    // stays whole because its last value isn't zero, and an empty list is padded to {0}.
    for (const Case& c : {Case{{5, 0, 0}, {5}}, Case{{5, 0, 7}, {5, 0, 7}}, Case{{}, {0}}}) {
        auto object = liveObject();
        object.thread.frames = {liveFrame(c.params, 1)};
        const auto frames = savedStackFrames(storedRecord(), object, owners);
        ASSERT_TRUE(frames);
        ASSERT_EQ(frames->size(), 1u);
        EXPECT_EQ((*frames)[0].params, c.saved);
        EXPECT_EQ((*frames)[0].ownerTypeId, 0x81);
        EXPECT_EQ((*frames)[0].word4, 7);
        EXPECT_EQ((*frames)[0].nodeIndex, 2);
    }
    auto object = liveObject();
    object.thread.frames = {liveFrame({1}, 1)};
    auto stored = storedRecord();
    stored.objectPart->frames = {xobj::StackFrame{1, 2, 3, 4, 5, {}, {}, 0, 0x99}};
    // With empty maps the frame's group has no type, so there is no frame list at all, and the
    // merge below falls back to the stored frame of type 0x99.
    EXPECT_FALSE(savedStackFrames(stored, object, TypeOwners{}));
    EXPECT_EQ(mergeObjectState(stored, object, TypeOwners{}).objectPart->frames, stored.objectPart->frames);
}

TEST(MergeObjectState, FrameLinksFollowAReplacedStack) {
    TypeOwners owners;
    owners.groupToType[kGroup] = 0x81;
    owners.typeToGroup[0x81] = kGroup;
    auto stored = storedRecord();
    stored.personPart = xobj::PersonPart{};
    stored.personPart->state.marks = {{3, 9, true}};
    auto sim = liveObject();
    sim.thread.frames = {liveFrame({1}, 1), liveFrame({2}, 1)};
    sim.thread.frames[1].me = 12;
    // Frame numbers 0 and past the saved frames name nothing.
    sim.heldIds = {HeldId{1, 2, 0}, HeldId{1, 0, 0}, HeldId{1, 3, 0}};
    const auto merged = mergeObjectState(stored, sim, owners);
    // Frame numbers count from 1, so 2 means frames[1], whose me is 12. The stored mark {3, 9,
    // true} is replaced, not added to.
    EXPECT_EQ(merged.personPart->state.marks, (std::vector<xobj::PersonState::Mark>{{12, 2, false}}));
    // A stack that could not be saved keeps the stored links.
    EXPECT_EQ(mergeObjectState(stored, sim, TypeOwners{}).personPart->state.marks, stored.personPart->state.marks);
}

TEST(ReadSavedRecord, ReadsTheWrittenVersionAndRefusesWhatDoesNotUpgrade) {
    dbpf::PackageImage image;
    image.put({0x584F424A, 0xFFFFFFFF, 7, 0}, xobj::writeObjectRecord(storedRecord(), xobj::kObjectKind));
    const auto record = readSavedRecord(image.resources[0], 216, xobj::kObjectKind);
    EXPECT_EQ(record.objectPart, storedRecord().objectPart);
    EXPECT_THROW(readSavedRecord(image.resources[0], 146, xobj::kObjectKind), std::runtime_error);
}

TEST(ReferenceIds, WrapAroundAsTheGameDoes) {
    // Both counters step before they return. 0xFFFE becomes 0xFFFF, which is -1 as a signed 16-bit
    // id, and then skips 0 to give 1. The number reaches the largest signed 32-bit value and
    // restarts at 1.
    ReferenceIds ids{0xFFFE, 2147483646u};
    EXPECT_EQ(ids.nextId(), -1);
    EXPECT_EQ(ids.nextId(), 1);
    EXPECT_EQ(ids.nextNumber(), 2147483647u);
    EXPECT_EQ(ids.nextNumber(), 1u);
    const auto blank = blankInteraction(7);
    EXPECT_TRUE(blank.isEmpty());
    EXPECT_EQ(blank.number6, 0x10u);
    EXPECT_EQ(blank.words5[3], 7);
    EXPECT_EQ(blank.words5[4], 7);
}

} // namespace
} // namespace ts2::sim::lot_save_detail

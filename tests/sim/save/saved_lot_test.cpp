/*
 * Loads hand-made saved lots into a World and checks what becomes of their objects, stacks,
 * interactions, relationships, rooms and animations. A fixture supplies a fake code source with a
 * chair, a Sim and a small tree; a test fills in records, calls loadSavedObjects and looks at the
 * World and at the returned counts and refusals. Bad data on one object leads to a refusal with a
 * text or to a corrected value, and the rest of the lot still loads. Saved animations depend on
 * the World's clock, so tests set it before the load. Platform regions are read straight from the
 * lot, without a World.
 */
#include "sim/save/saved_lot.hpp"

#include "../fake_code_source.hpp"
#include "../geometry_test_support.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

namespace ts2::sim {
namespace {

constexpr std::uint32_t kGroup = 0x7F000001;
constexpr std::uint32_t kChair = 0x1000;
constexpr std::uint32_t kSim = 0x2000;

// The lot's type entries and the code's definitions must agree on their ids, since an object whose
// type has no definition is refused. Type 1 is the chair and type 2 the Sim; stack frames name
// their code owner by these numbers.
struct Fixture {
    test::FakeCodeSource code;
    content::Lot lot;
    World world;

    Fixture() {
        std::vector<std::uint16_t> chair(64, 0);
        // One slot, which is why a loaded chair has one entry in slotContents.
        code.define(kChair, kGroup, chair).kindZeroSlotCount = 1;
        std::vector<std::uint16_t> person(80, 0);
        person[9] = 2;
        code.define(kSim, kGroup, person);
        objt::ObjectTypeTable::Entry chairType;
        chairType.definitionId = kChair;
        chairType.typeId = 1;
        chairType.name = "chair";
        objt::ObjectTypeTable::Entry simType;
        simType.definitionId = kSim;
        simType.typeId = 2;
        simType.kind = 2;
        simType.name = "sim";
        lot.objectTypes.entries = {chairType, simType};
        bhav::Behavior tree;
        tree.argumentCount = 2;
        // Three instructions left at opcode 0, which is Sleep. Node indexes 0 to 2 are valid, and
        // a frame that stopped at one of them takes its remaining ticks from the wait table.
        tree.instructions.resize(3);
        code.addTree(kGroup, 0x1001, tree);
    }

    // Returns a reference into lot.objects, which the next add may invalidate when the vector
    // grows. Finish with one object before adding another.
    content::LotObject& add(std::uint32_t id, std::optional<std::uint32_t> type, float x, float y) {
        content::LotObject object;
        object.id = id;
        // The entry is copied, so a test can change an object's type without touching the lot's
        // table. No type at all leaves the object untyped.
        if (type) object.typeEntry = lot.objectTypes.entries[*type == kChair ? 0 : 1];
        object.record.reals1 = {x, y, 0, 0};
        object.record.number1 = 1;
        lot.objects.push_back(object);
        return lot.objects.back();
    }
};

// A refusal doesn't always mean that no object was made. Object 2 has a bad position and still
// exists, without a place, while the untyped, unknown, zero and repeated ids give no object. Seven
// records therefore make three objects, and the refusals follow the order of the records.
TEST(SavedLot, ObjectsArePlacedAndRefusalsNamed) {
    Fixture f;
    f.add(1, kChair, 300.5f, 2);
    // Positions are kept in 1/65536 of a tile in 32 signed bits. 40000 * 65536 is about 2.6
    // billion, past the largest value of about 2.1 billion.
    f.add(2, kChair, 40000, 2);
    f.add(3, kChair, 255.9f, 0);
    f.add(4, std::nullopt, 1, 1);
    auto& unknown = f.add(5, kChair, 1, 1);
    unknown.typeEntry->definitionId = 0xDEAD;
    unknown.typeEntry->name = "lamp";
    f.add(0, kChair, 1, 1);
    f.add(3, kChair, 1, 1); // the same id again
    const auto loaded = loadSavedObjects(f.lot, f.code, f.world);
    EXPECT_EQ(loaded.made, 3u);
    const std::vector<ObjectRefusal> expected{{2, "position out of range"},
                                              {4, "no definition for an untyped object"},
                                              {5, "no definition for 0x0000DEAD lamp"},
                                              {0, "object id out of range"},
                                              {3, "World: object id 3 is not free"}};
    EXPECT_EQ(loaded.refusals, expected);
    const auto* first = f.world.object(1);
    // 300.5 fits as a position (19693568) but lies outside the tiles, whose last index here is
    // 255, so the object has a place and no tile.
    EXPECT_EQ(first->x, static_cast<std::int32_t>(300.5 * 65536));
    EXPECT_FALSE(first->tile);
    EXPECT_EQ(f.world.object(2)->x, kNoPlace);
    ASSERT_TRUE(f.world.object(3)->tile);
    EXPECT_EQ(f.world.object(3)->tile->x, 255);
    EXPECT_EQ(f.world.object(3)->facingIndex, -1);
    EXPECT_EQ(f.world.object(1)->slotContents.size(), 1u);
}

// The save stores the remaining sleep ticks minus 1 and -1 for a thread not sleeping: entry 0 is
// one tick left.
TEST(SavedLot, ASleepingStackWakesAfterTheSavedTicks) {
    for (const auto [entry, ticks] : {std::pair<std::int16_t, int>{5, 6}, {0, 1}, {-1, 0}}) {
        Fixture f;
        auto& sleeper = f.add(1, kChair, 1, 1);
        sleeper.record.objectPart.emplace();
        xobj::StackFrame frame;
        frame.treeId = 0x1001;
        frame.nodeIndex = 2;
        frame.params = {7};
        frame.ownerTypeId = 1;
        sleeper.record.objectPart->frames = {frame};
        // The table is indexed by object id minus 1: object 1 reads entry 0.
        f.lot.objectModule.waitTable = {entry};
        loadSavedObjects(f.lot, f.code, f.world);
        EXPECT_EQ(f.world.object(1)->thread.sleepTicks, ticks) << entry;
        EXPECT_EQ(f.world.object(1)->thread.resumePending, ticks > 0 ? 1 : 0) << entry;
    }
}

// One frame variable is changed step by step and copied into each record, so the faults add up.
// Object 4 has an unknown owner as well as the missing tree 0x1002, and its refusal names the
// owner: that is looked up before the tree.
TEST(SavedLot, StacksRestoreOrFailWithTheirText) {
    Fixture f;
    auto& good = f.add(1, kChair, 1, 1);
    good.record.objectPart.emplace();
    xobj::StackFrame frame;
    frame.treeId = 0x1001;
    frame.nodeIndex = 2;
    frame.params = {7};
    frame.ownerTypeId = 1;
    good.record.objectPart->frames = {frame};
    auto& badNode = f.add(2, kChair, 1, 1);
    badNode.record.objectPart.emplace();
    // The tree has three instructions, so 3 is the first index past its end.
    frame.nodeIndex = 3;
    badNode.record.objectPart->frames = {frame};
    auto& badTree = f.add(3, kChair, 1, 1);
    badTree.record.objectPart.emplace();
    frame.nodeIndex = 0;
    frame.treeId = 0x1002;
    badTree.record.objectPart->frames = {frame};
    auto& badOwner = f.add(4, kChair, 1, 1);
    badOwner.record.objectPart.emplace();
    frame.ownerTypeId = 9;
    badOwner.record.objectPart->frames = {frame};
    f.lot.objectModule.waitTable = {5};
    const auto loaded = loadSavedObjects(f.lot, f.code, f.world);
    EXPECT_EQ(loaded.withStacks, 1u);
    const auto& restored = f.world.object(1)->thread;
    ASSERT_EQ(restored.frames.size(), 1u);
    // A saved list of one parameter is filled up with zeros to four.
    EXPECT_EQ(restored.frames[0].params, (std::vector<std::int16_t>{7, 0, 0, 0}));
    EXPECT_EQ(restored.frames[0].me, 1);
    // The record names an owner type, not a group; the group comes from that type's definition.
    EXPECT_EQ(restored.frames[0].treeGroup, kGroup);
    // Its top instruction is Sleep (opcode 0) and the wait table holds 5.
    EXPECT_EQ(restored.sleepTicks, 6);
    EXPECT_EQ(restored.resumePending, 1);
    const std::vector<ObjectRefusal> expected{{2, "stack frame's node is past the end of its tree"},
                                              {3, "stack frame's tree not found: 0x7F000001 4098"},
                                              {4, "stack frame's code owner has no definition"}};
    EXPECT_EQ(loaded.refusals, expected);
}

// Values out of range are corrected without a refusal, but not all in the same way: motives and
// priority are clamped, relationship values are cut to 16 bits, and surplus motive changes are
// dropped.
TEST(SavedLot, PersonsGetMotivesInteractionsAndHeldBackGuids) {
    Fixture f;
    auto& chair = f.add(2, kChair, 1, 1);
    (void)chair;
    auto& sim = f.add(1, kSim, 2, 2);
    sim.record.objectPart.emplace();
    sim.record.personPart.emplace();
    auto& person = *sim.record.personPart;
    // Motives are stored as the bits of floats. 250 is clamped to 100 and -1e9 to -100, and a
    // value that isn't a number becomes 0.
    person.numbersA[0] = std::bit_cast<std::uint32_t>(250.0f);
    person.numbersA[1] = std::bit_cast<std::uint32_t>(-1e9f);
    person.numbersA[2] = std::bit_cast<std::uint32_t>(std::nanf(""));
    person.personData.assign(300, 3);
    xobj::ObjectRef running;
    running.word2 = 2;        // target
    // A negative interaction index is remembered in a flag of its own, negativeNumber.
    running.number3 = -4;     // interaction index
    // Above what 16 signed bits hold, so it loads as 32767.
    running.number4 = 100000; // priority
    // No icon object: the load sets the running icon to 0 and notes in iconWasNegative that the
    // saved value was below zero.
    running.word3 = -1;       // icon object
    running.text = "Sit";
    person.state.refA = running;
    xobj::ObjectRef queued = running;
    queued.text = "Eat";
    queued.word3 = 2;
    person.state.refsB = {queued};
    // Six more than are kept; 64 remain after the load.
    for (int i = 0; i < 70; ++i)
        person.state.triples.push_back({static_cast<std::int16_t>(i % 16), std::bit_cast<std::uint32_t>(1.0f),
                                        std::bit_cast<std::uint32_t>(50.0f)});
    sim.record.objectData[od::container] = 2;
    // Just the first 2 survives. 0 is no object id, the second 2 is a repeat, and neither 40000
    // nor 9 is an object of this lot.
    sim.record.objectPart->relations = {2, 0, 2, 40000, 9};
    f.lot.relationships[{1, 2}].values = {70000, 1, 2};
    const auto loaded = loadSavedObjects(f.lot, f.code, f.world);
    ASSERT_TRUE(loaded.refusals.empty());
    const auto* s = f.world.object(1);
    EXPECT_FLOAT_EQ(s->motives[0], 100);
    EXPECT_FLOAT_EQ(s->motives[1], -100);
    EXPECT_FLOAT_EQ(s->motives[2], 0);
    EXPECT_EQ(s->personWord(person::wordCount - 1), 3);
    EXPECT_EQ(s->motiveChanges.size(), 64u);
    ASSERT_TRUE(s->running);
    EXPECT_EQ(s->running->negativeNumber, 1);
    EXPECT_EQ(s->running->priority, 32767);
    // The record gives only the target's id; the guid is taken from the chair with that id, so the
    // target has to be part of the lot.
    EXPECT_EQ(s->running->targetGuid, kChair);
    EXPECT_EQ(s->running->iconWasNegative, 1);
    EXPECT_EQ(s->runningName, "Sit");
    EXPECT_EQ(s->runningIconObject, 0);
    ASSERT_EQ(s->queue.size(), 1u);
    EXPECT_EQ(s->queue[0].waitsForIdle, 1);
    EXPECT_EQ(s->queue[0].queueId, 2);
    EXPECT_EQ(s->personMode, 2);
    EXPECT_EQ(s->containerLink.container, 2);
    EXPECT_EQ(s->relationIds, (std::vector<std::uint32_t>{2}));
    // 70000 - 65536 = 4464: the low 16 bits are kept, where the priority above is clamped.
    EXPECT_EQ(f.world.relationships.at({1, 2}), (std::vector<std::int16_t>{4464, 1, 2}));
}

// A frame that Idle for Input pushed (the frame below saved as waiting there) gets back the
// interaction it runs: its mode bit says whether that is the pending or the running one, which
// gives the frame its queue id, the object it holds and its return handling; the frames it
// called run that object's code too.
TEST(SavedLot, AFramePushedByIdleForInputRunsItsInteraction) {
    // What one mode of the Idle for Input must give. owner is the target of the interaction that
    // the mode selects: object 2 for the running one and object 3 for the pending one.
    struct Case {
        std::uint8_t mode; // operand byte 4 of the Idle for Input
        std::int16_t owner;
        bool pending;
        std::uint8_t falseCountsAsTrue, callerDoesNotAdvance, idleMark;
    };
    for (const Case& c : {Case{0, 2, false, 0, 1, 1}, Case{1, 3, true, 1, 0, 0}}) {
        Fixture f;
        bhav::Behavior idle;
        idle.instructions.resize(1);
        // Opcode 0x11 is Idle for Input. The load has to look at this instruction in the tree,
        // because the mode isn't in the saved frame.
        idle.instructions[0].opcode = 0x11;
        idle.instructions[0].operands[4] = c.mode;
        f.code.addTree(kGroup, 0x1002, idle);
        f.add(2, kChair, 1, 1);
        f.add(3, kChair, 1, 2);
        auto& sim = f.add(1, kSim, 2, 2);
        sim.record.objectPart.emplace();
        xobj::StackFrame waiting;
        waiting.treeId = 0x1002;
        waiting.number = 1;
        waiting.ownerTypeId = 2;
        xobj::StackFrame pushed;
        pushed.word1 = 9;
        pushed.treeId = 0x1001;
        pushed.nodeIndex = 1;
        pushed.ownerTypeId = 1;
        // Same tree and owner as the frame below it, so position alone tells them apart: the frame
        // right above the Idle for Input is the interaction's, and this one is an ordinary call
        // made by it.
        xobj::StackFrame called = pushed;
        called.nodeIndex = 2;
        // Bottom of the stack first.
        sim.record.objectPart->frames = {waiting, pushed, called};
        sim.record.personPart.emplace();
        xobj::ObjectRef running;
        running.word2 = 2;
        running.word3 = -1;
        running.text = "Sit";
        xobj::ObjectRef pending = running;
        pending.word2 = 3;
        // Both interactions are present and have different targets, so a wrong choice shows in the
        // owner object as well as in the queue id.
        sim.record.personPart->state.refA = running;
        sim.record.personPart->state.refC = pending;
        ASSERT_TRUE(loadSavedObjects(f.lot, f.code, f.world).refusals.empty());
        const auto* s = f.world.object(1);
        ASSERT_TRUE(s->running && s->pending);
        const auto& frames = s->thread.frames;
        ASSERT_EQ(frames.size(), 3u);
        // Compared with the loaded entry, not with a fixed number, because a load gives out new
        // queue ids.
        EXPECT_EQ(frames[1].queueId, c.pending ? s->pending->queueId : s->running->queueId) << c.mode;
        EXPECT_EQ(frames[1].interactionFrame, 1) << c.mode;
        EXPECT_EQ(frames[1].pushedByIdle, 1) << c.mode;
        EXPECT_EQ(frames[1].runsPending, c.pending ? 1 : 0) << c.mode;
        EXPECT_EQ(frames[1].runsRunning, c.pending ? 0 : 1) << c.mode;
        EXPECT_EQ(frames[1].falseCountsAsTrue, c.falseCountsAsTrue) << c.mode;
        EXPECT_EQ(frames[1].callerDoesNotAdvance, c.callerDoesNotAdvance) << c.mode;
        EXPECT_EQ(frames[0].idleMark, c.idleMark) << c.mode;
        EXPECT_EQ(frames[0].hasPushedAbove, c.idleMark) << c.mode;
        // The waiting frame runs the Sim's own code, so its owner stays the Sim.
        EXPECT_EQ(frames[0].ownerObject, 1) << c.mode;
        EXPECT_EQ(frames[1].ownerObject, c.owner) << c.mode;
        EXPECT_EQ(frames[2].ownerObject, c.owner) << c.mode;
        EXPECT_EQ(frames[2].interactionFrame, 0) << c.mode;
        // The called frame shares the object but not the interaction. With a queue id of its own
        // it would look like a second interaction frame.
        EXPECT_EQ(frames[2].queueId, 0) << c.mode;
    }
}

// Objects 1 and 5 have the same controller type, yet only 1 is held back. Its id is covered by the
// three-entry wait table and listed in objectIds; 5 is in neither.
TEST(SavedLot, HeldBackGuidsAndOrder) {
    Fixture f;
    f.code.define(0x3C08965F, kGroup, std::vector<std::uint16_t>(20, 0));
    objt::ObjectTypeTable::Entry controller;
    controller.definitionId = 0x3C08965F;
    controller.typeId = 3;
    f.lot.objectTypes.entries.push_back(controller);
    auto& first = f.add(1, kChair, 1, 1);
    first.typeEntry = controller;
    auto& far = f.add(5, kChair, 1, 1);
    far.typeEntry = controller;
    f.add(3, kChair, 1, 1);
    f.lot.objectModule.waitTable = {0, 0, 0};
    // The saved order lists 3 before 1. Object 5 isn't listed and comes out ahead of both, and 1
    // keeps its place although no object was made for it, so a walk through the order can meet an
    // id without an object.
    f.lot.objectModule.objectIds = {3, 1};
    const auto loaded = loadSavedObjects(f.lot, f.code, f.world);
    EXPECT_EQ(loaded.heldBack, 1u);
    EXPECT_EQ(f.world.object(1), nullptr);
    EXPECT_NE(f.world.object(5), nullptr);
    std::vector<std::int16_t> order;
    // 0 ends the walk, which works because it is refused as an object id.
    for (auto id = f.world.firstInOrder(); id != 0; id = f.world.nextInOrder(id)) order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::int16_t>{5, 3, 1}));
}

TEST(SavedLot, PlatformRegions) {
    content::Lot lot;
    EXPECT_FALSE(platformRegions(lot));
    lotrecords::LevelGrid grid;
    grid.sizeX = 2;
    grid.sizeY = 3;
    grid.levelCount = 1;
    grid.bytesPerCell = 16;
    grid.cells.assign(2 * 3 * 16, std::byte{0});
    // Four quarters share the 16 bytes of a cell, four bytes each, so byte 8 is where quarter 2
    // begins (2 * 4).
    grid.mutableCell(0, 1, 2)[8] = std::byte{4};
    lot.levelGrids[20] = grid;
    const auto regions = platformRegions(lot);
    ASSERT_TRUE(regions);
    EXPECT_EQ(regions(0, 1, 2, 2), 4);
    EXPECT_EQ(regions(0, 1, 2, 0), 0);
    // Quarter 4, level -1 and x = 2 in a grid two cells wide each lie just outside the range.
    EXPECT_FALSE(regions(0, 1, 2, 4));
    EXPECT_FALSE(regions(-1, 1, 2, 0));
    EXPECT_FALSE(regions(0, 2, 0, 0));
    // A grid with another cell size isn't read at all: the result is an empty function, as for a
    // lot without the grid. Callers must test it before they call it.
    grid.bytesPerCell = 8;
    lot.levelGrids[20] = grid;
    EXPECT_FALSE(platformRegions(lot));
}

// The last two numbers given to squareWalls are the regions inside and outside the square. The
// main graph gives the room numbers 3 and 1; graph 7 supplies their layer 0 and graph 6 their
// layer 1, so room 3 gets 4 and 9.
TEST(SavedLot, RoomsComeFromTheSavedGridElseFromTheWalls) {
    Fixture f;
    f.lot.wallGraph = test::wallGraphOf(8, 8, test::squareWalls(2, 2, 5, 5, 3, 1));
    f.lot.wallGraphs[6] = test::wallGraphOf(8, 8, test::squareWalls(2, 2, 5, 4, 9, 2));
    f.lot.wallGraphs[7] = test::wallGraphOf(8, 8, test::squareWalls(2, 2, 5, 5, 4, 0));
    loadSavedObjects(f.lot, f.code, f.world);
    EXPECT_EQ(f.world.rooms.roomAt(0, 3, 3, 0), 3);
    ASSERT_NE(f.world.rooms.room(3), nullptr);
    EXPECT_EQ(f.world.rooms.room(3)->layerRegion[0], 4);
    EXPECT_EQ(f.world.rooms.room(3)->layerRegion[1], 9);
    EXPECT_EQ(f.world.rooms.room(1)->layerRegion[1], 2);

    // A saved room grid wins over the walls.
    lotrecords::LevelGrid saved;
    saved.sizeX = 8;
    saved.sizeY = 8;
    saved.levelCount = 1;
    saved.bytesPerCell = 8;
    saved.cells.assign(8 * 8 * 8, std::byte{0});
    // Room numbers take two bytes per quarter, low byte first, so bytes 0, 2, 4 and 6 put all four
    // quarters of the cell in room 7.
    for (int i = 0; i < 4; ++i) saved.mutableCell(0, 3, 3)[2 * i] = std::byte{7};
    f.lot.levelGrids[9] = saved;
    // A new World, so that no room from the load before can be mistaken for one of this load. The
    // wall graphs are still in the lot, and the missing room 3 shows that they were not mixed in.
    World again;
    loadSavedObjects(f.lot, f.code, again);
    EXPECT_EQ(again.rooms.roomAt(0, 3, 3, 0), 7);
    EXPECT_EQ(again.rooms.room(3), nullptr);

    // Neither: no rooms.
    f.lot.levelGrids.clear();
    f.lot.wallGraph.reset();
    f.lot.wallGraphs.clear();
    World none;
    loadSavedObjects(f.lot, f.code, none);
    EXPECT_TRUE(none.rooms.rooms.empty());
    EXPECT_TRUE(none.rooms.quarters.empty());
}

} // namespace
} // namespace ts2::sim

namespace ts2::sim {
namespace {

// A saved animation with the fields the tests vary. Speed is stored as float bits, and length
// holds the time already played, not the clip's full length: the load subtracts it from the clock
// to get the start.
cobject::AnimationSummary clip(std::string name, std::string channel, float speed, std::uint32_t played) {
    cobject::AnimationSummary a;
    a.kind = 1;
    a.name = std::move(name);
    a.secondName = std::move(channel);
    a.instanceValue1 = 1;
    a.value4 = std::bit_cast<std::uint32_t>(speed);
    a.instanceValue5 = std::bit_cast<std::uint32_t>(1.0f);
    a.length = played;
    return a;
}

// Saved clips run from oldest to newest, and the newest on the "obj" channel becomes the main
// animation. An older one is kept as the second animation only when it runs backward; the same
// clip at speed 1 is dropped. The clip on the "sim" channel is passed over in both cases.
TEST(SavedLot, MainAnimationNewestFirstAndABackwardOneFades) {
    struct Case {
        float olderSpeed;
        bool second;
    };
    for (const auto& c : {Case{-1.0f, true}, Case{1.0f, false}}) {
        Fixture f;
        f.add(1, kChair, 1, 1);
        f.world.clockMs = 10000;
        f.world.animationKindQuery = [](const std::string& name) { return name == "new"; };
        auto newer = clip("new", "obj", 1.0f, 400);
        newer.flag = true;
        f.lot.objectAnimations[1] = {clip("old", "obj", c.olderSpeed, 900), clip("skip", "sim", 1.0f, 0), newer};
        loadSavedObjects(f.lot, f.code, f.world);
        const SimObject& o = *f.world.object(1);
        ASSERT_TRUE(o.mainAnimation);
        EXPECT_EQ(o.mainAnimation->name, "new");
        // 10000 on the clock less 400 already played.
        EXPECT_EQ(o.mainAnimation->start, 9600);
        EXPECT_EQ(o.mainAnimation->mark, 1);
        EXPECT_EQ(o.mainAnimation->kind, 3);
        // The full length isn't known at load time, so it stays infinite while the resync is
        // pending.
        EXPECT_TRUE(std::isinf(o.mainAnimation->length));
        EXPECT_EQ(o.mainAnimation->eventsOn, 0);
        EXPECT_EQ(o.mainAnimation->resync.pending, 1);
        ASSERT_EQ(o.secondAnimation.has_value(), c.second);
        if (c.second) {
            EXPECT_EQ(o.secondAnimation->name, "old");
            EXPECT_EQ(o.secondAnimation->backward, 1);
            EXPECT_EQ(o.secondAnimation->kind, 2);
            EXPECT_EQ(o.secondAnimation->start, 9100);
        }
    }
}

// The newest clip's speed of 5 can't be played, and the scan stops there. It doesn't fall back to
// "old", although that clip would be playable by itself.
TEST(SavedLot, MainAnimationScanEndsAtAnUnplayableSpeed) {
    Fixture f;
    f.add(1, kChair, 1, 1);
    f.lot.objectAnimations[1] = {clip("old", "obj", 1.0f, 0), clip("fast", "obj", 5.0f, 0)};
    loadSavedObjects(f.lot, f.code, f.world);
    EXPECT_FALSE(f.world.object(1)->mainAnimation);
}

// Two of the five clips come back, in their saved order: "ovh" with number 5 as index 2 and "ovl"
// with number 1 as index 0. Number 4 with "ovm", number 3 with "obj" and number 7 with "ovuu" give
// no overlay.
TEST(SavedLot, OverlaysTakeTheirChannelsIndexAndTiming) {
    Fixture f;
    f.add(1, kSim, 1, 1);
    f.world.clockMs = 5000;
    auto channel = [](std::uint32_t number, std::string name) {
        auto a = clip("wave", std::move(name), 1.0f, 300);
        a.instanceValue4 = number;
        return a;
    };
    auto timed = channel(5, "ovh");
    timed.curveTotal = 500.0f;
    timed.channel0Weight = 100.0f;
    timed.channel2Weight = 0.0f;
    timed.instanceValue7 = 1;
    timed.instanceValue5 = std::bit_cast<std::uint32_t>(2.0f);
    // The event tree needs a group to run from, and it is the group of the definition with this
    // id.
    timed.value5 = kChair;
    timed.half1 = 0x1001;
    timed.blockHalf = 0xFFFF;
    timed.value2 = 4;
    auto looping = channel(1, "ovl");
    // All bits set is -1 when read as signed, which is how the play count comes back.
    looping.instanceValue7 = 0xFFFFFFFF;
    f.lot.objectAnimations[1] = {channel(4, "ovm"), timed, channel(3, "obj"), channel(7, "ovuu"), looping};
    loadSavedObjects(f.lot, f.code, f.world);
    const auto& overlays = f.world.object(1)->overlays;
    ASSERT_EQ(overlays.size(), 2u);
    const auto& o = overlays[0];
    EXPECT_EQ(o.overlayIndex, 2);
    // 5000 on the clock less 300 already played.
    EXPECT_EQ(o.start, 4700);
    EXPECT_EQ(o.length, 500.0f);
    EXPECT_EQ(o.fraction, 1.0f);
    EXPECT_EQ(o.classValue, 4);
    EXPECT_EQ(o.hasBlendInTime, 1);
    EXPECT_EQ(o.hasBlendOutTime, 0);
    EXPECT_EQ(o.eventGroup, kGroup);
    EXPECT_EQ(o.eventTree, 0x1001);
    EXPECT_EQ(o.savedWordB, 0);
    // 300 played of 500 lies past its start of the standard blend-out: told before the save.
    EXPECT_EQ(o.nearEndTold, 1);
    EXPECT_EQ(overlays[1].overlayIndex, 0);
    EXPECT_EQ(overlays[1].playCount, -1);
    EXPECT_EQ(overlays[1].length, 0.0f);
    EXPECT_EQ(overlays[1].nearEndTold, 0);
}

TEST(SavedLot, AtMostEightOverlaysTheNewestKept) {
    Fixture f;
    f.add(1, kSim, 1, 1);
    // Ten clips on one channel are two too many. The first two are dropped and the others stay in
    // order, so the list runs from wave2 to wave9.
    for (std::uint32_t n = 0; n < 10; ++n) {
        auto a = clip("wave" + std::to_string(n), "ovl", 1.0f, 0);
        a.instanceValue4 = 1;
        f.lot.objectAnimations[1].push_back(a);
    }
    loadSavedObjects(f.lot, f.code, f.world);
    const auto& overlays = f.world.object(1)->overlays;
    ASSERT_EQ(overlays.size(), kMaxOverlays);
    EXPECT_EQ(overlays.front().name, "wave2");
    EXPECT_EQ(overlays.back().name, "wave9");
}

// The scan goes from oldest to newest here, the reverse of the main animation's, and a clip that
// can't be played is skipped instead of ending it. "still" has speed 0, "obj" is on another kind
// of channel, "sih" is taken, and "sil" comes too late.
TEST(SavedLot, SimAnimationIsTheFirstPlayableSimChannel) {
    Fixture f;
    f.add(1, kSim, 1, 1);
    auto resumed = clip("sit", "sih", 0.5f, 250);
    resumed.pairB = {7, 9};
    f.lot.objectAnimations[1] = {clip("still", "sim", 0.0f, 0), clip("obj", "obj", 1.0f, 0), resumed,
                                 clip("later", "sil", 1.0f, 0)};
    loadSavedObjects(f.lot, f.code, f.world);
    const SimObject& sim = *f.world.object(1);
    ASSERT_TRUE(sim.simAnimation);
    EXPECT_EQ(sim.simAnimation->name, "sit");
    EXPECT_EQ(sim.simAnimation->speed, 0.5f);
    // The position is the time played as saved; the speed of 0.5 doesn't scale it.
    EXPECT_EQ(sim.simAnimation->position, 250.0);
    EXPECT_EQ(sim.simAnimation->first, 7u);
    EXPECT_EQ(sim.simAnimation->second, 9u);
    // A person has no restored main animation.
    EXPECT_FALSE(sim.mainAnimation);
}

} // namespace
} // namespace ts2::sim

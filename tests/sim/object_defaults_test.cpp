/*
 * Checks how an object gets its starting state from its definition and how a reset brings it back
 * to that state. The steps are tried one by one: filling the data words, building the first frame
 * of the main tree, dropping interactions and animations, and finding a place to stand.
 * FakeCodeSource supplies definitions, trees and function tables, so a test changes those tables
 * between calls to reach the next outcome. The placement cases also need a room map and a callback
 * that says which spots are blocked.
 */
#include "sim/object_defaults.hpp"

#include "fake_code_source.hpp"
#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

constexpr std::uint32_t kGroup = 0x7F000001;

bhav::Behavior treeWith(std::uint8_t args, std::uint8_t locals) {
    bhav::Behavior tree;
    tree.argumentCount = args;
    tree.localCount = locals;
    tree.instructions.resize(1);
    return tree;
}

TEST(ObjectDefaults, InitKeepsListedWordsAndTakesDefinitionWords) {
    test::FakeCodeSource code;
    std::vector<std::uint16_t> words(60, 0);
    words[12] = 1;
    words[3] = 10;
    words[4] = 20;
    words[5] = 30;
    words[6] = 40;
    words[49] = 7;
    words[13] = 8;
    words[45] = 9;
    const auto& definition = code.define(1, kGroup, words);
    World world;
    auto* object = world.newObject(kGroup, definition.type, 0);
    // These values stand for a used object. The container and its slot must survive the init,
    // while the graphic and the thread's temps must be cleared.
    object->objectData[od::graphic] = 5;
    object->objectData[od::container] = 12;
    object->objectData[od::containerSlot] = 1;
    object->objectData[od::runsAlone] = 1;
    object->thread.temps[2] = 9;
    // Words are copied by index to differently numbered data: word 6 holds 40 and becomes
    // slotKinds, word 4 holds 20 and becomes surfaceFlags.
    initFromDefinition(*object, definition, code);
    EXPECT_EQ(object->objectData[od::graphic], 0);
    EXPECT_EQ(object->objectData[od::container], 12);
    EXPECT_EQ(object->objectData[od::containerSlot], 1);
    EXPECT_EQ(object->objectData[od::slotKinds], 40);
    EXPECT_EQ(object->objectData[od::wallAdjacency], 10);
    EXPECT_EQ(object->objectData[od::placementFlags], 30);
    EXPECT_EQ(object->objectData[od::surfaceFlags], 20);
    EXPECT_EQ(object->objectData[od::catalogWord], 7);
    EXPECT_EQ(object->objectData[od::definitionFlags], 8);
    EXPECT_EQ(object->objectData[od::roomImpact], 9);
    EXPECT_EQ(object->objectData[od::objectId], object->id);
    EXPECT_EQ(object->objectData[od::lockFlags], 255);
    EXPECT_EQ(object->thread.temps[2], 0);
    EXPECT_FALSE(object->runsAlone);

    // Only indexes 0 to 11 exist here. The init has to cope with the absent words 12, 13, 45 and
    // 49, and the old 40 and 20 must be overwritten with 0.
    const auto& shortDefinition = code.define(2, kGroup, std::vector<std::uint16_t>(12, 0));
    initFromDefinition(*object, shortDefinition, code);
    EXPECT_EQ(object->objectData[od::slotKinds], 0);
    EXPECT_EQ(object->objectData[od::surfaceFlags], 0);
}

TEST(ObjectDefaults, DefinitionFlags) {
    test::FakeCodeSource code;
    std::vector<std::uint16_t> words(107, 0);
    words[106] = 0x20;
    SimObject object;
    takeDefinitionFlags(object, code.define(1, kGroup, words));
    EXPECT_EQ(object.objectData[od::surfaceFlags], 0x20);
    EXPECT_EQ(object.objectData[od::moreDefinitionFlags], 0);
    SimObject other;
    // Cuts the list to indexes 0 to 105, so word 106 no longer exists and surfaceFlags reads as 0
    // where it was 0x20 before.
    words.resize(106);
    takeDefinitionFlags(other, code.define(2, kGroup, words));
    EXPECT_EQ(other.objectData[od::surfaceFlags], 0);
}

TEST(ObjectDefaults, ResetThreadStartsTheMainTree) {
    test::FakeCodeSource code;
    const auto& definition = code.define(1, kGroup, std::vector<std::uint16_t>(20, 0));
    // Links the object's group to its semi-global group, which is where tree 0x2001 is found
    // below.
    code.semiGlobals[kGroup] = 0x7F0000AA;
    code.addTree(kGroup, 0x1234, treeWith(6, 2));
    code.addTree(kGlobalGroup, 0x0100, treeWith(0, 0));
    code.addTree(0x7F0000AA, 0x2001, treeWith(0, 0));
    SimObject object;
    object.id = 4;
    // A reset clears the sleep even when it finds no main tree to start, as the first call shows.
    object.thread.sleepTicks = 3;
    resetThread(object, definition, code); // no function table: empty
    EXPECT_TRUE(object.thread.frames.empty());
    EXPECT_EQ(object.thread.sleepTicks, 0);
    code.functionTables[kGroup] = {{0, 0x10}};
    resetThread(object, definition, code); // one entry only
    EXPECT_TRUE(object.thread.frames.empty());
    code.functionTables[kGroup] = {{0, 0}, {0, 0}};
    resetThread(object, definition, code); // entry 1 without an action
    EXPECT_TRUE(object.thread.frames.empty());
    // Entry 1 of the function table names the main tree; entry 0 plays no part in this choice.
    code.functionTables[kGroup] = {{0, 0}, {0, 0x1234}};
    resetThread(object, definition, code);
    ASSERT_EQ(object.thread.frames.size(), 1u);
    const auto& frame = object.thread.frames[0];
    EXPECT_EQ(frame.treeGroup, kGroup);
    EXPECT_EQ(frame.ownerGroup, kGroup);
    // The frame takes the tree's six arguments, more than the minimum of four seen below for a
    // tree that declares none.
    EXPECT_EQ(frame.params.size(), 6u);
    EXPECT_EQ(frame.locals.size(), 2u);
    EXPECT_EQ(frame.me, 4);
    // The tree id picks the group searched: 0x0100 is found in the global group, 0x2001 in the
    // semi-global group and 0x1234 in the object's own. 0x1999 has no tree, so there is no frame.
    EXPECT_EQ(mainTreeFrame(code, definition, 0x0100, 4)->treeGroup, kGlobalGroup);
    EXPECT_EQ(mainTreeFrame(code, definition, 0x0100, 4)->params.size(), 4u);
    EXPECT_EQ(mainTreeFrame(code, definition, 0x2001, 4)->treeGroup, 0x7F0000AAu);
    EXPECT_FALSE(mainTreeFrame(code, definition, 0x1999, 4));
}

TEST(ObjectDefaults, ResetObjectDropsInteractionsAndAnimations) {
    test::FakeCodeSource code;
    const auto& definition = code.define(1, kGroup, std::vector<std::uint16_t>(20, 0));
    World world;
    auto* sim = world.newObject(kGroup, definition.type, 0);
    sim->queue.resize(2);
    sim->running = Owned<QueuedInteraction>::make();
    sim->mainAnimation = PlayedAnimation{};
    sim->objectData[od::lookFlags] = 5;
    // The position is the one value here that must outlive the reset; resetObject itself does not
    // move the object.
    sim->x = 3 * kFixedOne;
    resetObject(world, *sim, definition, code);
    EXPECT_TRUE(sim->queue.empty());
    EXPECT_FALSE(sim->running);
    EXPECT_FALSE(sim->mainAnimation);
    EXPECT_EQ(sim->objectData[od::lookFlags], 0);
    EXPECT_EQ(sim->x, 3 * kFixedOne);
}

TEST(ObjectDefaults, ResetPutsTheObjectBackWhereItMayStand) {
    enum class Start { floorAllowed, floorBlocked, inSlot, slotTooSmall, containerLoop };
    struct Case {
        Start start;
        std::int32_t x, y;   // tile, after the reset
        std::int16_t slot;   // the object's slot word after the reset, -1 out of any slot
        std::int16_t facing; // object data 1 after the reset
    };
    // floorBlocked puts the object on the first free tile of the search's ring.
    const Case cases[] = {
        {Start::floorAllowed, 5, 5, -1, 3}, {Start::floorBlocked, 7, 7, -1, 0},  {Start::inSlot, 2, 2, 0, 3},
        {Start::slotTooSmall, 1, 2, -1, 0}, {Start::containerLoop, 1, 2, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.start));
        test::FakeCodeSource code;
        const auto& definition = code.define(1, kGroup, std::vector<std::uint16_t>(20, 0));
        World world;
        RoomMap rooms;
        rooms.ySize = rooms.xSize = 16;
        rooms.levelCount = 1;
        // Four quarters for each of the 16 by 16 tiles, all in room 1, so no wall or room border
        // affects the search.
        rooms.quarters.assign(16 * 16 * 4, 1);
        world.takeRooms(std::move(rooms));
        auto* table = world.newObject(kGroup, definition.type, 0);
        auto* object = world.newObject(kGroup, definition.type, 0);
        const auto at = [&](SimObject& o, int x, int y) {
            SnapTarget t;
            // 0x8000 is half a tile, which puts the object in the middle of its tile; the shift by
            // 16 in the checks drops it again.
            t.x = x * kFixedOne + 0x8000;
            t.y = y * kFixedOne + 0x8000;
            world.moveObject(o, t);
        };
        at(*table, 2, 2);
        at(*object, 5, 5);
        object->objectData[od::direction] = 3;
        // One empty slot; slot 0 has to exist before putInSlot can fill it.
        table->slotContents = {0};
        if (c.start == Start::floorBlocked)
            world.spotBlocked = [](const SimObject&, float x, float, int, std::int16_t) { return x < 7; };
        if (c.start == Start::inSlot || c.start == Start::slotTooSmall || c.start == Start::containerLoop) {
            world.putInSlot(code, *object, *table, 0);
            // Set again after the placing, so that the slot cases start from facing 3 whatever
            // putInSlot leaves there.
            object->objectData[od::direction] = 3;
            object->objectData[od::slotSize] = 2;
            // The object needs size 2. Room 2 holds it, room 1 does not, and then it has to leave
            // the slot.
            table->objectData[od::slotRoom] = c.start == Start::slotTooSmall ? 1 : 2;
            // The object is in the table and the table now claims to be in the object, a ring that
            // the reset has to break by taking the object out.
            if (c.start == Start::containerLoop) table->objectData[od::container] = object->id;
            // Blocks the table's tile for this object only. Staying in the slot must still work
            // there, while an object taken out has to find another tile.
            world.spotBlocked = [&](const SimObject& o, float x, float y, int, std::int16_t) {
                return o.id == object->id && int(x) == 2 && int(y) == 2; // the table's own tile
            };
        }
        std::uint32_t random = 1;
        replaceAfterReset(world, *object, random);
        EXPECT_EQ(object->x >> 16, c.x);
        EXPECT_EQ(object->y >> 16, c.y);
        EXPECT_EQ(object->data(od::containerSlot), c.slot);
        // Both sides must agree: the table lists the object only while the object's own slot word
        // says 0.
        EXPECT_EQ(table->slotContents[0], c.slot == 0 ? object->id : 0);
        EXPECT_EQ(object->data(od::direction), c.facing);
    }
}

} // namespace
} // namespace ts2::sim

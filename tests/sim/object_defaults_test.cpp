#include "sim/object_defaults.hpp"

#include "fake_code_source.hpp"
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
    object->objectData[0] = 5;
    object->objectData[2] = 12;
    object->objectData[3] = 1;
    object->objectData[60] = 1;
    object->thread.temps[2] = 9;
    initFromDefinition(*object, definition, code);
    EXPECT_EQ(object->objectData[0], 0);
    EXPECT_EQ(object->objectData[2], 12);
    EXPECT_EQ(object->objectData[3], 1);
    EXPECT_EQ(object->objectData[4], 40);
    EXPECT_EQ(object->objectData[5], 10);
    EXPECT_EQ(object->objectData[13], 30);
    EXPECT_EQ(object->objectData[42], 20);
    EXPECT_EQ(object->objectData[58], 7);
    EXPECT_EQ(object->objectData[78], 8);
    EXPECT_EQ(object->objectData[7], 9);
    EXPECT_EQ(object->objectData[11], object->id);
    EXPECT_EQ(object->objectData[57], 255);
    EXPECT_EQ(object->thread.temps[2], 0);
    EXPECT_FALSE(object->runsAlone);

    const auto& shortDefinition = code.define(2, kGroup, std::vector<std::uint16_t>(12, 0));
    initFromDefinition(*object, shortDefinition, code);
    EXPECT_EQ(object->objectData[4], 0);
    EXPECT_EQ(object->objectData[42], 0);
}

TEST(ObjectDefaults, DefinitionFlags) {
    test::FakeCodeSource code;
    std::vector<std::uint16_t> words(107, 0);
    words[106] = 0x20;
    SimObject object;
    takeDefinitionFlags(object, code.define(1, kGroup, words));
    EXPECT_EQ(object.objectData[42], 0x20);
    EXPECT_EQ(object.objectData[82], 0);
    SimObject other;
    words.resize(106);
    takeDefinitionFlags(other, code.define(2, kGroup, words));
    EXPECT_EQ(other.objectData[42], 0);
}

TEST(ObjectDefaults, ResetThreadStartsTheMainTree) {
    test::FakeCodeSource code;
    const auto& definition = code.define(1, kGroup, std::vector<std::uint16_t>(20, 0));
    code.semiGlobals[kGroup] = 0x7F0000AA;
    code.addTree(kGroup, 0x1234, treeWith(6, 2));
    code.addTree(kGlobalGroup, 0x0100, treeWith(0, 0));
    code.addTree(0x7F0000AA, 0x2001, treeWith(0, 0));
    SimObject object;
    object.id = 4;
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
    code.functionTables[kGroup] = {{0, 0}, {0, 0x1234}};
    resetThread(object, definition, code);
    ASSERT_EQ(object.thread.frames.size(), 1u);
    const auto& frame = object.thread.frames[0];
    EXPECT_EQ(frame.treeGroup, kGroup);
    EXPECT_EQ(frame.ownerGroup, kGroup);
    EXPECT_EQ(frame.params.size(), 6u);
    EXPECT_EQ(frame.locals.size(), 2u);
    EXPECT_EQ(frame.me, 4);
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
    sim->objectData[34] = 5;
    sim->x = 3 * kFixedOne;
    resetObject(world, *sim, definition, code);
    EXPECT_TRUE(sim->queue.empty());
    EXPECT_FALSE(sim->running);
    EXPECT_FALSE(sim->mainAnimation);
    EXPECT_EQ(sim->objectData[34], 0);
    EXPECT_EQ(sim->x, 3 * kFixedOne);
}

} // namespace
} // namespace ts2::sim

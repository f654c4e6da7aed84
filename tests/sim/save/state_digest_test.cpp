/*
 * Checks that the state digest depends on the simulated state and nothing else that differs
 * between two worlds. Two worlds are filled alike and must agree; then one input or field at a
 * time is changed and the digest must move.
 */
#include "sim/save/state_digest.hpp"

#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <array>

namespace ts2::sim {
namespace {

ObjectType plainType() {
    ObjectType type;
    type.words.assign(64, 0);
    return type;
}

// Objects get the ids 1 and 2 in order of creation, and the test looks them up by these. The
// pointer a is used after b is created, so newObject must keep earlier objects in place.
void fill(World& world) {
    auto* a = world.newObject(1, plainType(), 2);
    auto* b = world.newObject(1, plainType(), 0);
    a->objectData[od::wallAdjacency] = 3;
    b->x = 2 * kFixedOne;
    Frame frame;
    frame.treeId = 0x1001;
    frame.params = {1, 2, 3, 4};
    b->thread.frames.push_back(frame);
    world.clockMs = 42.0;
    world.wantsOf(3);
}

TEST(StateDigest, EqualStatesGiveEqualDigestsAndEveryPartCounts) {
    const std::array<std::int16_t, 256> globals{};
    World first;
    World second;
    fill(first);
    fill(second);
    const auto base = stateDigest(first, globals, 20786);
    EXPECT_EQ(base, stateDigest(second, globals, 20786));
    EXPECT_NE(base, stateDigest(first, globals, 20787));
    auto changedGlobals = globals;
    changedGlobals[7] = 1;
    EXPECT_NE(base, stateDigest(first, changedGlobals, 20786));

    second.object(2)->thread.frames[0].node = 1;
    EXPECT_NE(base, stateDigest(second, globals, 20786));
    // Each field is put back before the next is changed, so a later difference has a single cause.
    second.object(2)->thread.frames[0].node = 0;
    EXPECT_EQ(base, stateDigest(second, globals, 20786));
    second.object(1)->motives[3] = 0.5f;
    EXPECT_NE(base, stateDigest(second, globals, 20786));
    second.object(1)->motives[3] = 0;
    second.wantsOf(3)[1].wantId = 9;
    EXPECT_NE(base, stateDigest(second, globals, 20786));
}

} // namespace
} // namespace ts2::sim

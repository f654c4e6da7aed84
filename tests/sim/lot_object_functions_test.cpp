/*
 * Tests the route hooks that let an object's own script functions answer questions about slots,
 * overlaps and placing. Each test puts a small tree into the fixture's code source, links it to a
 * numbered entry of the container's function table where the hook goes by entry, and then calls
 * the hook. The hooks run those trees on the fixture's machine, so a tree or table entry must be
 * in place before the call that is to find it.
 */
#include "sim/route/lot_route_hooks.hpp"

#include "vm_fixture.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

using test::expr;
using test::kObjGroup;
using test::kObjGuid;

constexpr std::uint16_t kAdmit = 0x1100;

// The hooks are built from the world, code and machine inside `f`, so `f` has to be declared
// before `hooks`. SetUp gives the container a single empty slot and makes a cup that fits it.
struct ObjectFunctions : ::testing::Test {
    test::VmFixture f;
    LotRouteHooks hooks{f.world, f.code, &f.vm};
    SimObject* cup = nullptr;
    CodeSource::Definition* container = nullptr;

    void SetUp() override {
        container = f.code.defs.at(kObjGuid).get();
        slot::Entry held;
        held.int1 = 1; // slot kind 1
        container->kindZeroSlots = {held};
        f.obj->slotContents.assign(1, 0);
        f.obj->x = f.obj->y = 5 * kFixedOne + kFixedOne / 2;
        cup = f.world.newObject(kObjGroup, container->type, 0);
        // Slot kind k is matched by bit k - 1: kind 1 by 0x1 here, kind 6 by 0x20 further down.
        cup->objectData[od::slotKinds] = 1; // fits slot kind 1
    }
    // Entry 52 of the container runs `returns`.
    void admission(bool returns) {
        const auto exit = returns ? bhav::kReturnTrue : bhav::kReturnFalse;
        // Both exits of the only node are the same, so the tree's result does not hang on the
        // expression.
        f.code.put(kObjGroup, kAdmit, test::tree("Admit", {expr(8, 0, 5, 7, 1, exit, exit)}));
        auto& table = f.code.functions[{kObjGroup, static_cast<std::uint16_t>(container->instance)}];
        table.assign(53, {});
        table[52].actionTree = kAdmit;
    }
};

TEST_F(ObjectFunctions, ContainerAdmission) {
    EXPECT_TRUE(hooks.mayPlaceInSlot(cup->id, f.obj->id, 0));  // no entry 52: every object may go in
    EXPECT_FALSE(hooks.mayPlaceInSlot(cup->id, f.obj->id, 1)); // no such slot
    EXPECT_FALSE(hooks.mayPlaceInSlot(cup->id, 999, 0));
    admission(true);
    std::vector<std::int16_t> reported;
    hooks.reportRun = [&](const RunResult&, std::int16_t id) { reported.push_back(id); };
    // The tree's answer works the other way round from the hook's: true keeps the object out,
    // false lets it in.
    EXPECT_FALSE(hooks.mayPlaceInSlot(cup->id, f.obj->id, 0));
    admission(false);
    EXPECT_TRUE(hooks.mayPlaceInSlot(cup->id, f.obj->id, 0));
    // Both runs are reported under the container's id, not the cup's, since the container owns the
    // function.
    EXPECT_EQ(reported, (std::vector<std::int16_t>{f.obj->id, f.obj->id}));
    // Slots of kinds 5 to 7 take nothing by hand.
    container->kindZeroSlots[0].int1 = 6;
    // The cup now fits kind 6 by its bit, so the refusal can only come from the kind itself.
    cup->objectData[od::slotKinds] = 0x20;
    EXPECT_FALSE(hooks.mayPlaceInSlot(cup->id, f.obj->id, 0));
}

TEST_F(ObjectFunctions, IntersectionAnswersRunEntryFiveOnce) {
    auto& table = f.code.functions[{kObjGroup, static_cast<std::uint16_t>(container->instance)}];
    // Six entries, so that index 5, the one the hook asks for, exists.
    table.assign(6, {});
    table[5].actionTree = kAdmit;
    f.code.put(kObjGroup, kAdmit, test::tree("May Overlap", {expr(8, 0, 5, 7, 1)}));
    f.obj->objectData[od::walkOverCost] = 50;
    const auto answers = hooks.intersectionsFor(*cup);
    const auto first = answers(static_cast<std::uint32_t>(f.obj->id));
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(*first, 1.5f);
    // The tree now returns false, which tells a kept answer from a fresh run: the old `answers`
    // still holds a value, a new one has none.
    f.code.put(kObjGroup, kAdmit,
               test::tree("May Overlap", {expr(8, 0, 5, 7, 1, bhav::kReturnFalse, bhav::kReturnFalse)}));
    EXPECT_TRUE(answers(static_cast<std::uint32_t>(f.obj->id))); // cached for the life of the answers
    EXPECT_FALSE(hooks.intersectionsFor(*cup)(static_cast<std::uint32_t>(f.obj->id)));
}

TEST_F(ObjectFunctions, RedirectionFoundInTheGlobalGroup) {
    EXPECT_FALSE(hooks.slotRedirection(cup->id, 1, 2, 3));
    // The nodes run in turn and carry 7, 8 and 9 for indexes 0, 1 and 2; the hook hands them back
    // in that order.
    f.code.put(
        kGlobalGroup, 0x0123,
        test::tree("Slot Redirection", {expr(8, 0, 5, 7, 7, 1, 1), expr(8, 1, 5, 7, 8, 2, 2), expr(8, 2, 5, 7, 9)}));
    const auto answer = hooks.slotRedirection(cup->id, 1, 2, 3);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (std::array<std::int16_t, 3>{7, 8, 9}));
    EXPECT_FALSE(hooks.slotRedirection(999, 1, 2, 3));
}

TEST_F(ObjectFunctions, PlacedRunsItsFunctionsAndLooksUpNothingMissing) {
    std::vector<std::pair<std::int16_t, std::uint16_t>> ran;
    hooks.runObjectFunction = [&](std::int16_t id, std::uint16_t entry) { ran.emplace_back(id, entry); };
    hooks.objectPlaced(cup->id);
    // Exactly one call is expected: entry 9, on the placed object.
    EXPECT_EQ(ran, (std::vector<std::pair<std::int16_t, std::uint16_t>>{{cup->id, 9}}));
    EXPECT_TRUE(hooks.objectImage(cup->id, 1).empty()); // no resource index
    EXPECT_TRUE(hooks.objectImage(999, 1).empty());
    // A default object belongs to no definition, so there is no footprint to find and the answer
    // is empty.
    SimObject unknown;
    EXPECT_TRUE(hooks.footprintOf(unknown).empty());
}

} // namespace
} // namespace ts2::sim

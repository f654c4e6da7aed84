// Snap and the slot primitive: an object put at a routing slot or into a container slot, the
// result codes of what ordinary play refuses, and test-only runs that move nothing.

#include "../vm_fixture.hpp"
#include "sim/walk/snap.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

// Used as the two exits of a one-instruction tree, so the answer of the primitive becomes the
// answer of the whole run: kind 0 for true, kind 1 for false.
constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;

// Operands hold 16-bit values low byte first: 258 becomes 2 then 1, and -2 becomes 0xFE then 0xFF.
std::uint8_t lo(std::int16_t v) { return static_cast<std::uint8_t>(v); }
std::uint8_t hi(std::int16_t v) { return static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8); }

// The slot primitive with literal object and container ids.
bhav::Instruction put(std::int16_t object, std::int16_t container, std::uint8_t slot, std::uint8_t flags = 0) {
    // Each id follows a 7, the scope for a literal value. The slot is byte 6 and the flags are
    // byte 11, where the cases below use 1 for "slot from temp 0" and 2 for "test only".
    return op(113, T, F, {7, lo(object), hi(object), 7, lo(container), hi(container), slot, 0, 0, 0, 0, flags});
}

// Snap in mode 3 onto slot `slot` of the stack object.
bhav::Instruction snapTo(std::int16_t slot, std::uint8_t flags = 0) {
    // The flags sit in byte 4 here, and test only is 0x10, not the 2 that the slot primitive
    // takes.
    return op(46, T, F, {lo(slot), hi(slot), 3, 0, flags});
}

constexpr std::int32_t kOne = sim::kFixedOne;

// Puts the object, the Sim and a cup on one spot and level, with sizes that fit, so a plain put
// succeeds and each case has to break just one condition to be refused.
struct SlotFixture : VmFixture {
    sim::SimObject* cup = nullptr;
    SlotFixture() {
        cup = world.newObject(kObjGroup, obj->type, 1);
        for (sim::SimObject* o : {obj, sim, cup}) {
            o->x = 10 * kOne;
            o->y = 10 * kOne;
            o->level = 1;
        }
        // A size of 2 fits a room of 4; the "too big" case raises the size to 5 to go past it.
        obj->objectData[sim::od::slotRoom] = 4;
        cup->objectData[sim::od::slotSize] = 2;
    }
};

} // namespace

// Runs one put per case and reads the result code from the Sim that runs the tree, not from the
// cup or the container. Code 14 covers a taken slot, an object put into itself and a container
// that already sits inside the object; 16, 17 and 19 each have one cause.
TEST(VmSnap, SlotPrimitiveChecksInOrder) {
    struct Case {
        const char* name;
        std::function<void(SlotFixture&)> setup;
        std::uint8_t slot;
        std::uint8_t flags;
        bool into = false; // put the object into itself
        std::int32_t kind;
        std::int16_t result;
        bool moved;
    };
    const std::vector<Case> cases{
        {"put", {}, 1, 0, false, 0, 0, true},
        {"test only", {}, 1, 2, false, 0, 0, false},
        {"slot past the list", {}, 255, 0, false, 1, 16, false},
        {"into itself", {}, 0, 0, true, 1, 14, false},
        {"slot taken", [](SlotFixture& f) { f.obj->slotContents[0] = f.sim->id; }, 0, 0, false, 1, 14, false},
        {"already there", [](SlotFixture& f) { f.obj->slotContents[0] = f.cup->id; }, 0, 2, false, 0, 0, false},
        {"holds its container", [](SlotFixture& f) { f.obj->objectData[sim::od::container] = f.cup->id; }, 0, 0, false,
         1, 14, false},
        {"too big", [](SlotFixture& f) { f.cup->objectData[sim::od::slotSize] = 5; }, 0, 0, false, 1, 17, false},
        {"multi-tile part", [](SlotFixture& f) { f.cup->type.words[10] = 1; }, 0, 0, false, 1, 19, false},
        {"slot from temp 0", [](SlotFixture& f) { f.sim->thread.temps[0] = 1; }, 0, 1, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case keeps slot contents and links from one case out of the next.
        SlotFixture f;
        // An empty std::function throws when called, so cases without a setup are skipped here.
        if (c.setup) c.setup(f);
        // 99 is a value no case expects, so the checks below prove that both fields are written,
        // even when the put is refused.
        f.sim->objectData[sim::od::interactionResult] = 99;
        f.sim->objectData[sim::od::snapResult] = 99;
        const std::int16_t what = c.into ? f.obj->id : f.cup->id;
        auto r = f.run({put(what, f.obj->id, c.slot, c.flags)});
        EXPECT_EQ(kindOf(r), c.kind) << r.message;
        EXPECT_EQ(f.sim->objectData[sim::od::interactionResult], c.result);
        EXPECT_EQ(f.sim->objectData[sim::od::snapResult], 0);
        EXPECT_EQ(f.cup->objectData[sim::od::container] == f.obj->id, c.moved);
        if (c.moved) {
            // Slot 1 can be fixed here because both moving cases end there: "put" names it
            // directly, and "slot from temp 0" has 0 in its operand but 1 in the temp.
            EXPECT_EQ(f.obj->slotContents[1], f.cup->id);
            EXPECT_EQ(f.cup->objectData[sim::od::containerSlot], 1);
        }
    }
}

TEST(VmSnap, SnapMovesMeOntoTheSlot) {
    slot::Entry entry;
    // The lambda below holds this entry by reference and copies it into the definition, so a
    // change to it counts only if made before setUp runs.
    entry.kind = 3;
    entry.x = 1; // one tile beside the stack object
    const auto setUp = [&](VmFixture& f) {
        // The lookup returns a const pointer, and the cast lets the test install a list whose
        // single entry is the slot 0 that snapTo(0) asks for.
        const_cast<sim::CodeSource::Definition*>(f.code.definition(kObjGuid))->kindThreeSlots = {entry};
        f.obj->x = f.obj->y = 10 * kOne;
        f.sim->x = f.sim->y = 8 * kOne;
        f.obj->level = f.sim->level = 1;
    };
    {
        VmFixture f;
        setUp(f);
        // The expected spot comes from the same target function, so the test checks that the Sim
        // arrives there, not how the spot is calculated.
        const auto expected = sim::slotTarget(*f.obj, entry, std::nullopt);
        ASSERT_TRUE(expected);
        // Test only: true, nothing moves.
        auto r = f.run({snapTo(0, 0x10)});
        EXPECT_EQ(kindOf(r), 0) << r.message;
        EXPECT_EQ(f.sim->x, 8 * kOne);
        r = f.run({snapTo(0)});
        EXPECT_EQ(kindOf(r), 0) << r.message;
        EXPECT_EQ(f.sim->x, expected->x);
        EXPECT_EQ(f.sim->y, expected->y);
        EXPECT_EQ(f.sim->objectData[sim::od::interactionResult], 0);
    }
    {
        // A Sim whose container's slot now holds something else only loses its container link.
        VmFixture f;
        setUp(f);
        sim::SimObject* bed = f.world.newObject(kObjGroup, f.obj->type, 1);
        // The Sim's link claims slot 0 of the bed, but the slot names 77. Clearing the slot
        // without comparing ids would wipe out that other occupant.
        bed->slotContents[0] = 77;
        f.sim->objectData[sim::od::container] = bed->id;
        f.sim->objectData[sim::od::containerSlot] = 0;
        auto r = f.run({snapTo(0)});
        EXPECT_EQ(kindOf(r), 0) << r.message;
        EXPECT_EQ(f.sim->objectData[sim::od::container], 0);
        EXPECT_EQ(bed->slotContents[0], 77);
        EXPECT_NE(f.sim->x, 8 * kOne);
    }
    {
        // A target off the lot answers false with code 4 and leaves the Sim where it stood.
        VmFixture f;
        // Twenty tiles from an object at tile 10 lies past the lot edge. This must come before
        // setUp, which copies the entry.
        entry.x = -20;
        setUp(f);
        auto r = f.run({snapTo(0)});
        EXPECT_EQ(kindOf(r), 1) << r.message;
        EXPECT_EQ(f.sim->objectData[sim::od::interactionResult], 4);
        EXPECT_EQ(f.sim->x, 8 * kOne);
    }
}

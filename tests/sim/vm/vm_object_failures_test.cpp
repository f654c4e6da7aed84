// The stops of the object, search, text and inventory primitives, one row each: kind,
// message and detail, and the plain false answers beside them.

#include "../vm_fixture.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::test {
namespace {

// Puts one instruction per row into a one-node tree of the Sim's group, runs it in a fresh fixture
// and compares the outcome with the row's kind, message and detail. A row ends in a stop or in a
// plain false answer, which is kind 1 with empty texts. A second test calls the virtual machine
// directly for two more stops: resetting a Sim without a handler and nesting runs too deeply.
struct Row {
    const char* name;
    bhav::Instruction instruction;
    int kind;
    const char* message;
    const char* detail;
};

TEST(ObjectPrimitiveFailures, EveryRow) {
    const std::uint16_t T = bhav::kReturnTrue;
    const std::uint16_t F = bhav::kReturnFalse;
    // Several rows name an object with the bytes 7, 99, 0, the literal 99, which is no object, and
    // expect 99 back as the detail. In Manage Inventory, 8 in byte 0 chooses the counted
    // operations, and their index is lowered by one before the range check: the literal 0 is
    // reported as -1.
    const Row rows[] = {
        {"find best object: missing reference", op(14, T, F, {0, 0, 0x08, 7, 99, 0}), 2,
         "could not find object reference", "99"},
        {"find best object: array room without object", op(14, T, F, {0, 0, 0, 0, 0, 0, 1}), 2,
         "could not find object reference", "0"},
        {"find best object: function 4", op(14, T, F, {4, 0}), 1, "", ""},
        {"object arrays: no object", op(123, T, F, {0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 99, 0}), 2,
         "could not find object reference", "99"},
        {"object arrays: always false", op(123, T, F, {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0}), 1, "", ""},
        {"action string: no GUID", op(50, T, F, {0, 0, 0x20, 0, 0, 0, 0, 0, 0, 1}), 2,
         "you sent me a crappy GUID, please fix it", "0"},
        {"action string: icon object missing", op(50, T, F, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 7, 99, 0}), 2,
         "could not find object reference", "99"},
        {"action string: no text", op(50, T, F, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0}), 2,
         "missing action string in table", "5"},
        {"manage inventory: kind 6", op(51, T, F, {6, 7, 3, 0, 10}), 2, "inventory not found", "6 3"},
        {"manage inventory: singular 18", op(51, T, F, {0, 7, 0, 0, 18}), 3,
         "Manage Inventory operation not implemented", "0x12"},
        {"manage inventory: counted 11", op(51, T, F, {8, 7, 0, 0, 11}), 3,
         "Manage Inventory operation not implemented", "counted 0x0B"},
        {"manage inventory: counted 5 at 0", op(51, T, F, {8, 7, 0, 0, 5, 0, 0, 0, 0, 0, 7, 0, 0}), 2,
         "inventory index out of range", "-1"},
        {"manage inventory: no stack object", op(51, T, F, {0, 7, 0, 0, 3}), 2, "stack object not found for inventory",
         "0"},
        {"transfer funds: type 11", op(25, T, F, {0, 0, 1, 0, 0, 0, 11}), 2, "bad transaction type", "11"},
        {"wake: no stack object", op(49, T, F), 2, "stack object does not exist", "0"},
        {"test object type: neighbor id", op(32, T, F, {1, 0, 0, 0, 0, 0, 10, 2}), 3,
         "Test Object Type with a neighbor id needs the neighborhood", ""},
        {"create object: copy-materials source", op(42, T, F, {0x01, 0, 0x11, 0x11, 6, 0, 0, 0, 0, 0, 2}), 2,
         "copy-materials source in temp 5 does not exist", "0"},
        {"create object: param 7 without arguments", op(42, T, F, {0x01, 0, 0x11, 0x11, 7}), 2, "param out of range",
         "0"},
        {"create object: local of placement 8", op(42, T, F, {0x01, 0, 0x11, 0x11, 8, 0, 3}), 2,
         "local index out of range", "3"},
        {"create object: underneath me off the lot", op(42, T, F, {0x01, 0, 0x11, 0x11, 5}), 3,
         "Create Object underneath an object off the lot", ""},
        {"find location for: no object", op(16, T, F, {0, 0, 0x08, 0, 7, 99, 0}), 2, "no object to place", "99"},
        {"find location for: no reference", op(16, T, F, {0, 0, 0x08, 0, 10, 0, 0, 7, 99, 0}), 2,
         "no reference object to place by", "99"},
        {"find location for: slot kind", op(16, T, F, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 3,
         "Find Location For slot kind not implemented", "0x02200000"},
    };
    for (const Row& row : rows) {
        VmFixture f;
        // The slot kind row needs one global slot to look up; its flags 0x2200000 come back as the
        // detail 0x02200000.
        f.code.globalSlotsList.resize(1);
        f.code.globalSlotsList[0].flags = 0x2200000;
        f.code.put(kSimGroup, 0x1000, tree("Test", {row.instruction}));
        // The row's name decides the stack object: names with "stack object" in them or starting
        // with "wake" run with 0, the others with the fixture's object. Renaming a row can
        // therefore change what it tests.
        const std::int16_t stack = std::string_view(row.name).find("stack object") != std::string_view::npos ||
                                           std::string_view(row.name).starts_with("wake")
                                       ? 0
                                       : f.obj->id;
        // The empty list passes no arguments, which the param 7 row relies on to find param 0 out
        // of range.
        const auto r = f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, stack, {}, false);
        EXPECT_EQ(kindOf(r), row.kind) << row.name;
        EXPECT_EQ(r.message, row.message) << row.name;
        EXPECT_EQ(r.detail, row.detail) << row.name;
    }
}

TEST(ObjectPrimitiveFailures, ResetAndNesting) {
    VmFixture f;
    // A Sim that depends on the object is reset through the lot simulation's handler.
    f.sim->personData()[80] = f.obj->id;
    // Without a handler the reset cannot be carried out and stops with an exception; with one, the
    // handler is called once and the reset returns normally.
    EXPECT_THROW(f.vm.resetSim(f.obj->id), sim::vm_detail::Stop);
    int resets = 0;
    f.vm.simResetHandler = [&](sim::SimObject&) { ++resets; };
    f.vm.resetSim(f.obj->id);
    EXPECT_EQ(resets, 1);
    // With the counter already at the limit the next nested run is refused, so the test need not
    // build that many real ones.
    f.vm.nestedRuns = sim::Vm::kMaxNestedRuns;
    try {
        f.vm.createObjectRun(*f.obj, f.obj->type);
        // Reaching this line means that nothing was thrown. The catch is written out because the
        // fields of the stop are checked too.
        ADD_FAILURE() << "no stop";
    } catch (const sim::vm_detail::Stop& s) {
        EXPECT_EQ(s.kind, 5);
        EXPECT_EQ(s.message, "too many nested runs");
        EXPECT_EQ(s.detail, "creating an object");
    }
}

} // namespace
} // namespace ts2::test

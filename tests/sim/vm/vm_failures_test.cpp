// Every way a run can stop, each with a small tree: kind, message and detail exactly.

#include "../vm_fixture.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace ts2;
using namespace ts2::test;

namespace {

// Short names for the two targets that end a tree. They stand where a node number would go, so
// op(115, T, F) would leave the tree on either outcome.
constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;

// Picks the object and group a row's tree runs in: the person with kSimGroup, the plain object
// with kObjGroup, or a null 'me'. Rows about things that only people have need the object runner.
enum class Runner { sim, object, noMe };

// One row of the table. The tree is described by code alone. setup and runner keep their defaults
// unless the failure needs a changed world or a different 'me'.
struct FailureCase {
    const char* name;
    std::vector<bhav::Instruction> code;
    // Same numbering as the names checked in ResultNamesAndStackTexts: 2 error, 3 unsupported, 4
    // step limit, 5 depth limit, 6 missing code.
    std::int32_t kind;
    std::string message;
    std::string detail;
    // Runs on the fresh fixture before the row's tree is stored, so a tree that setup puts at id
    // 0x1000 in either group would be overwritten.
    std::function<void(VmFixture&)> setup = {};
    Runner runner = Runner::sim;
};

// Assigns a literal (owner 7) to the stack object id (owner 10). Both exits lead to next, so the
// row goes on to its second node whatever the expression answers.
bhav::Instruction setStack(std::int16_t id, std::uint16_t next) {
    return expr(10, 0, 5, 7, static_cast<std::uint16_t>(id), next, next);
}

// In the expression rows the arguments are target owner, target index, operator, source owner,
// source value. Operator 5 assigns. A bad left side therefore tests a write, and a bad right side
// tests a read into temp 0.
std::vector<FailureCase> cases() {
    std::vector<FailureCase> c;
    // The machine and its threads.
    c.push_back({"step limit", {op(115, 0, 0)}, 4, "step limit reached", "100000"});
    // The row's own tree is stored as 0x1000, so this instruction calls itself until the depth
    // limit of 64 stops it.
    c.push_back({"call depth", {op(0x1000, T, T)}, 5, "call depth limit reached", "64"});
    // The detail shows where the lookup went. Id 0x1234 is sought in the running tree's own group,
    // while 0x0FFF in the next row is sought in the global group.
    c.push_back({"missing private tree", {op(0x1234, T, T)}, 6, "BHAV not found", "0x7F000020 0x1234"});
    c.push_back({"missing global tree", {op(0x0FFF, T, T)}, 6, "BHAV not found", "0x7FD46CD0 0x0FFF"});
    // Uses the object runner, and the detail names 0x7F000030, a group different from both the
    // object's own and the global one.
    c.push_back(
        {"missing semi-global tree", {op(0x2000, T, T)}, 6, "BHAV not found", "0x7F000030 0x2000", {}, Runner::object});
    c.push_back({"no instructions", {}, 2, "BHAV has no instructions", ""});
    // The tree has one instruction, node 0, so a jump to node 5 lands past the end.
    c.push_back({"missing node", {op(115, 5, 5)}, 2, "jump to a missing instruction", "5"});
    c.push_back({"error exit", {op(115, 0xFFFC, 0xFFFC)}, 2, "reached an error exit", ""});
    c.push_back({"not implemented", {op(4, T, T)}, 3, "primitive not implemented", "0x0004"});
    c.push_back({"not implemented 127", {op(127, T, T)}, 3, "primitive not implemented", "0x007F"});
    // The text and the tree called "Named" both exist, so the name lookup succeeds. With the
    // nested run count already at 8, it is starting another run that fails.
    c.push_back({"nested runs", {op(28, T, F, {0, 0, 0, 0, 1, 0})}, 5, "too many nested runs", "", [](VmFixture& f) {
                     f.code.texts[{kSimGroup, 303}] = {"Named"};
                     f.code.put(kObjGroup, 0x1001, tree("Named", {op(115, T, T)}));
                     f.vm.nestedRuns = 8;
                 }});
    // The machine must turn an exception thrown in the middle of a step into an ordinary result,
    // with what() as the detail, rather than let it reach the caller.
    c.push_back({"exception", {op(115, T, T)}, 2, "exception", "boom", [](VmFixture& f) {
                     f.vm.stepHook = [](const sim::StepInfo&) { throw std::runtime_error("boom"); };
                 }});
    // Shared accessors.
    c.push_back({"no me", {expr(3, 0, 5, 7, 1)}, 3, "run has no 'me' object", "", {}, Runner::noMe});
    // The first node points the stack object at id 99, which the fixture does not hold. The
    // failure comes when the second node goes through owner 4 to that object's data.
    c.push_back({"stack object", {setStack(99, 1), expr(4, 0, 5, 7, 1)}, 2, "stack object does not exist", "99"});
    // Operand access.
    c.push_back({"temp index", {expr(8, 8, 5, 7, 1)}, 2, "temp index out of range", "8"});
    // Node 0 stores 0xFFFF in temp 0, which reads back as -1 in a signed 16-bit word. Owner 11
    // then uses that as the index, so the lower bound is tested here and the upper one in the row
    // above.
    c.push_back({"temp by temp",
                 {expr(8, 0, 5, 7, 0xFFFF, 1, 1), expr(11, 0, 5, 7, 1)},
                 2,
                 "temp[temp] index out of range",
                 "-1"});
    c.push_back({"global index", {expr(6, 256, 5, 7, 1)}, 2, "global index out of range", "256"});
    c.push_back({"param index", {expr(9, 4, 5, 7, 1)}, 2, "param index out of range", "4"});
    // The runner builds the tree with one local, so local 0 is valid and index 1 is the first one
    // outside.
    c.push_back({"local index", {expr(25, 1, 5, 7, 1)}, 2, "local index out of range", "1"});
    c.push_back({"object data index", {expr(3, 128, 5, 7, 1)}, 2, "object data index out of range", "128"});
    c.push_back({"semi-attribute index", {expr(2, 64, 5, 7, 1)}, 2, "semi-attribute index out of range", "64"});
    c.push_back({"attribute index", {expr(0, 8, 5, 7, 1)}, 2, "attribute index out of range", "8"});
    c.push_back({"owner 27", {expr(8, 0, 5, 27, 0)}, 3, "data owner not implemented", "0x1B"});
    c.push_back({"owner 52", {expr(52, 0, 5, 7, 0)}, 3, "data owner not implemented", "0x34"});
    // Writing a literal is an error in the tree, kind 2. The write rows that follow are kind 3,
    // because those operands are unsupported as targets rather than wrong.
    c.push_back({"literal write", {expr(7, 0, 5, 7, 1)}, 2, "write to a read-only operand", "0x07"});
    c.push_back({"slot write", {expr(16, 0, 5, 7, 1)}, 3, "writing slots not implemented", "0x10"});
    c.push_back({"room write", {expr(23, 1, 5, 7, 1)}, 3, "writing room fields not implemented", "0x17"});
    c.push_back({"neighbor write", {expr(24, 1, 5, 7, 1)}, 3, "writing neighbor fields not implemented", "0x18"});
    c.push_back({"master write", {expr(51, 1, 5, 7, 1)}, 3, "writing a master definition not implemented", "0x33"});
    c.push_back({"neighbor definition write",
                 {expr(38, 1, 5, 7, 1)},
                 3,
                 "writing a neighbor's object definition not implemented",
                 "0x26"});
    // The run starts with the plain object, id 1, as its stack object. Owner 15 reads that
    // object's motives, hence the detail "1".
    c.push_back({"motives of an object", {expr(8, 0, 5, 15, 0)}, 2, "motives on an object that is not a person", "1"});
    c.push_back({"motive number", {expr(8, 0, 5, 14, 16)}, 2, "motive number out of range", "16"});
    c.push_back(
        {"person data of an object", {expr(8, 0, 5, 19, 0)}, 2, "person data on an object that is not a person", "1"});
    c.push_back({"person data index", {expr(8, 0, 5, 18, 256)}, 2, "person data index out of range", "256"});
    c.push_back({"slot number", {expr(8, 0, 5, 16, 5)}, 2, "slot number out of range", "5"});
    // The fixture's world has no room 0, so the lookup fails before the field matters. The rows
    // for room fields 6 and 8 add that room to get past this check.
    c.push_back({"room not known", {expr(8, 0, 5, 23, 1)}, 3, "room not known", "0"});
    c.push_back({"neighbor fields", {expr(8, 0, 5, 24, 1)}, 3, "neighbor fields need the neighborhood", "1"});
    c.push_back(
        {"neighbor person data", {expr(8, 0, 5, 32, 3)}, 3, "neighbor person data needs the neighborhood", "3"});
    // Fields 8 and 9 are reported as unsupported, while field 10 in the next row is out of range,
    // so the two checks must stay separate.
    c.push_back({"token address",
                 {expr(8, 0, 5, 39, 8)},
                 3,
                 "temporary token fields 8 and 9 (the token's address) not implemented",
                 "8"});
    c.push_back({"token field", {expr(8, 0, 5, 39, 10)}, 2, "temporary token field out of range", "10"});
    // Clearing the interaction context leaves no tested interaction to read from. The two rows
    // after this keep the context and fail on who is running instead.
    c.push_back({"advertisement",
                 {expr(8, 0, 5, 29, 0)},
                 2,
                 "no interaction tested for its advertisement",
                 "",
                 [](VmFixture& f) { f.vm.interactionContext.reset(); }});
    c.push_back({"advertisement of an object",
                 {expr(8, 0, 5, 12, 0)},
                 2,
                 "advertisement for something that is not a human Sim",
                 "1",
                 {},
                 Runner::object});
    // Person data 186 set to 1 makes the Sim count as something other than human, so being a
    // person is not enough to pass this check.
    c.push_back({"advertisement of a pet",
                 {expr(8, 0, 5, 12, 0)},
                 2,
                 "advertisement for something that is not a human Sim",
                 "2",
                 [](VmFixture& f) { f.sim->personData()[186] = 1; }});
    c.push_back({"advertisement motive", {expr(29, 16, 5, 7, 1)}, 2, "advertisement motive out of range", "16"});
    c.push_back({"personality type", {expr(28, 3, 5, 7, 23)}, 2, "advertisement personality type out of range", "23"});
    c.push_back(
        {"room field 6", {expr(8, 0, 5, 23, 6)}, 3, "room field 6 needs the lot's walls", "0", [](VmFixture& f) {
             f.world.rooms.rooms[0] = {};
         }});
    c.push_back({"room field 8", {expr(8, 0, 5, 23, 8)}, 3, "room field not implemented", "8", [](VmFixture& f) {
                     f.world.rooms.rooms[0] = {};
                 }});
    c.push_back({"invalid constant", {expr(8, 0, 5, 26, 0x6000)}, 2, "invalid constant", "0x6000"});
    // The operand packs both table and entry: 0x4081 asks for entry 1 of table 0x0101 in the
    // global group. No such table is loaded here.
    c.push_back({"constant table", {expr(8, 0, 5, 26, 0x4081)}, 6, "constant table not found", "0x7FD46CD0 0x0101"});
    // The table now exists with entries 0 and 1. Operand 0x4082 selects the same table 0x101 but
    // entry 2, one past its end.
    c.push_back(
        {"constant entry", {expr(8, 0, 5, 26, 0x4082)}, 2, "constant index out of range", "2", [](VmFixture& f) {
             f.code.constantTables[{sim::kGlobalGroup, 0x101}] = {4, 5};
         }});
    c.push_back({"bad object array", {expr(8, 0, 5, 41, 5)}, 2, "bad object array", "5"});
    c.push_back({"array iterator", {expr(8, 0, 5, 43, 0)}, 2, "array iterator does not exist", "0"});
    c.push_back({"array element", {expr(8, 0, 5, 45, 0)}, 2, "array element does not exist", "0"});
    c.push_back({"definition field", {expr(8, 0, 5, 21, 200)}, 2, "object definition field index out of range", "200"});
    // Word 10 marks the definition as part of a multi-tile object, but no master definition is
    // there to be found.
    c.push_back(
        {"master", {expr(8, 0, 5, 51, 0)}, 2, "multi-tile object without a master", "0x11110001", [](VmFixture& f) {
             f.obj->type.words[10] = 1;
         }});
    // Snap and the slot primitive.
    c.push_back({"snap form", {op(46, T, F, {0, 0, 1, 0})}, 3, "Snap form not implemented", "0x01"});
    c.push_back({"snap mode", {op(46, T, F, {0, 0, 7, 0})}, 2, "invalid snapping mode", "7"});
    // Mode 0 takes the slot number from a param, and bytes 0 and 1 give the param's index, here 4.
    c.push_back({"snap param", {op(46, T, F, {4, 0, 0, 0})}, 2, "param index out of range", "4"});
    c.push_back({"snap slot", {op(46, T, F, {0, 0, 3, 0})}, 2, "slot number out of range", "0"});
    // The single global slot makes the first slot number, 0, valid. The second number comes from
    // temp 1, where node 0 stored 5, so it is the one that fails.
    c.push_back({"snap second slot",
                 {expr(8, 1, 5, 7, 5, 1, 1), op(46, T, F, {0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0})},
                 2,
                 "slot number out of range",
                 "5",
                 [](VmFixture& f) { f.code.globalSlotsList.push_back({}); }});
    // Slot 0 exists this time, and bit 17 of int7 makes Snap look for the slot's bone, which the
    // fixture cannot supply.
    c.push_back({"snap bone", {op(46, T, F, {0, 0, 4, 0})}, 3, "Snap slot's bone not found", "0", [](VmFixture& f) {
                     slot::Entry bone;
                     bone.int7 = 1u << 17;
                     f.code.globalSlotsList.push_back(bone);
                 }});
    // The operands match the "snap slot" row, yet the stack object is reported. It must therefore
    // be looked up before the slot number is checked.
    c.push_back(
        {"snap stack object", {setStack(99, 1), op(46, T, F, {0, 0, 3, 0})}, 2, "stack object does not exist", "99"});
    c.push_back({"slot container", {op(113, T, F, {7, 1, 0, 7, 99, 0})}, 2, "could not find object reference", "99"});
    // Both ids are missing and the detail names 98, which fixes the order: the object to place is
    // resolved before its container.
    c.push_back({"slot object", {op(113, T, F, {7, 98, 0, 7, 99, 0})}, 2, "could not find object reference", "98"});
    // Reach/Put.
    const auto hands = [](VmFixture& f) { f.sim->slotContents.assign(2, 0); };
    c.push_back({"reach by an object",
                 {op(116, T, F, {0, 0, 0, 10})},
                 2,
                 "Reach/Put on an object that is not a person",
                 "",
                 {},
                 Runner::object});
    c.push_back(
        {"reach object", {setStack(99, 1), op(116, T, F, {0, 0, 0, 10})}, 2, "could not find object reference", "99"});
    // The fixture's Sim starts without slot contents, so hand 0 does not exist. Later Reach rows
    // give it slots to get beyond this point.
    c.push_back({"reach hand", {op(116, T, F, {0, 0, 0, 10})}, 2, "the Sim has no such hand slot", "0"});
    // One slot holding the object satisfies the hand check, which leaves slot number 5 in byte 6
    // as the failure.
    c.push_back({"reach slot",
                 {op(116, T, F, {0, 0, 0, 10, 0, 0, 5, 0, 0, 0, 1})},
                 2,
                 "bad slot number",
                 "5",
                 [](VmFixture& f) { f.sim->slotContents = {f.obj->id}; }});
    c.push_back({"reach animation", {op(116, T, F, {0, 0, 0, 10})}, 2, "Missing reach animation", "0", hands});
    // Builds on the previous row: the hands exist, the animation has a name and a length, and what
    // is still missing is its event 0.
    c.push_back({"reach event 0",
                 {op(116, T, F, {0, 0, 0, 10})},
                 2,
                 "Reach animation does not contain event 0",
                 "a-reach",
                 [](VmFixture& f) {
                     f.sim->slotContents.assign(2, 0);
                     f.code.texts[{sim::kGlobalGroup, 146}] = {"a-reach"};
                     f.world.animationLength = [](const std::string&) { return std::optional<float>(1000); };
                 }});
    // Expression and arrays.
    c.push_back({"division", {expr(8, 0, 7, 7, 0)}, 2, "division by zero", ""});
    c.push_back({"remainder", {expr(8, 0, 12, 7, 0)}, 2, "division by zero", ""});
    c.push_back({"operator", {expr(8, 0, 22, 7, 0)}, 3, "expression operator not implemented", "0x16"});
    // A data word has 16 bits, so there is no flag 17.
    c.push_back({"flag number", {expr(8, 0, 8, 7, 17)}, 2, "flag number out of range", "17"});
    c.push_back({"assign 32", {expr(6, 0, 21, 8, 0)}, 3, "Assign 32bit Value with this data owner", "0x06 0x08"});
    c.push_back({"array of a missing object",
                 {setStack(99, 1), op(118, T, F, {0, 0, 1})},
                 2,
                 "stack number out of range",
                 "99"});
    // Operation 2 resizes to the operand in bytes 5 to 7: owner 7, a literal, with the value
    // 0xFFFF, which is -1 when signed.
    c.push_back({"negative resize",
                 {op(118, T, F, {0, 2, 0, 0, 0, 7, 0xFF, 0xFF})},
                 3,
                 "array resize to a negative size",
                 "-1"});
    c.push_back({"unknown array operation", {op(118, T, F, {0, 14})}, 2, "unknown array operation", "14"});
    c.push_back({"empty array", {op(118, T, F, {0, 7})}, 2, "array iterator does not exist", "empty array"});
    // 32767 is the largest signed 16-bit number, and the array is filled to exactly that length so
    // that one more push must fail.
    c.push_back(
        {"array full", {op(118, T, F, {0, 5, 0, 0, 0, 7, 1, 0})}, 2, "array is full", "32767", [](VmFixture& f) {
             f.sim->objectArrays[0].assign(32767, 0);
         }});
    c.push_back({"array index", {op(118, T, F, {0, 0, 0, 9, 0})}, 2, "bad object array", "9"});
    // Timers and small primitives.
    c.push_back({"timers", {op(122, T, F)}, 2, "too many timers on one object", "1", [](VmFixture& f) {
                     f.obj->timers.resize(256);
                 }});
    c.push_back({"break always", {op(15, T, F, {0, 0, 0xFF, 0xFF, 1})}, 2, "Hit Break Point Primitive.", ""});
    // The owner is a 16-bit word with its low byte first, so bytes 0 and 1 read as 0x0100, which
    // is no valid owner.
    c.push_back({"break owner", {op(15, T, F, {0, 0, 0, 1})}, 2, "illegal owner field in data reference", "0x0100"});
    c.push_back({"break value", {op(15, T, F, {1, 0, 7, 0})}, 2, "Tree break encountered.", ""});
    c.push_back({"refresh whom", {op(7, T, F, {2, 0})}, 2, "bad parameter to the refresh primitive", "2"});
    c.push_back({"refresh what", {op(7, T, F, {0, 0, 3, 0})}, 2, "bad parameter to the refresh primitive", "3"});
    c.push_back(
        {"refresh stack", {setStack(99, 1), op(7, T, F, {1, 0})}, 2, "no stack object present when required", "99"});
    c.push_back({"sleep param", {op(0, T, F, {9, 0})}, 2, "param index out of range", "9"});
    // Interaction queue primitives.
    c.push_back({"push to an object", {op(13, T, F)}, 2, "object referred to must be a person", "1"});
    // The stack object is now the Sim, id 2, so the person check passes. The target comes from a
    // param that holds 0, and no object has that id.
    c.push_back(
        {"push missing target", {setStack(2, 1), op(13, T, F, {0, 0, 1})}, 2, "could not find object reference", "0"});
    // Node 1 puts the object's id 1 in local 0, and byte 3 set to 2 makes the push read its target
    // there. The target resolves, but its group 0x7F000010 has no tree table.
    c.push_back({"push without table",
                 {setStack(2, 1), expr(25, 0, 5, 7, 1, 2, 2), op(13, T, F, {0, 0, 1, 2})},
                 2,
                 "tree table not found",
                 "0x7F000010"});
    c.push_back({"push missing entry",
                 {setStack(2, 1), expr(25, 0, 5, 7, 1, 2, 2), op(13, T, F, {5, 0, 1, 2})},
                 2,
                 "reference to tree table entry that does not exist",
                 "5",
                 [](VmFixture& f) { giveTable(f, {tableEntry(1, 0x1001, 0, 0x40)}); }});
    c.push_back({"push priority",
                 {setStack(2, 1), expr(25, 0, 5, 7, 1, 2, 2), op(13, T, F, {1, 0, 9, 2})},
                 2,
                 "unknown interaction priority",
                 "9",
                 [](VmFixture& f) { giveTable(f, {tableEntry(1, 0x1001, 0, 0x40)}); }});
    c.push_back(
        {"idle object", {op(17, T, F)}, 3, "Idle for Input on an object that is not a person", "", {}, Runner::object});
    c.push_back({"idle parameter", {op(17, T, F, {9, 0, 1, 0})}, 2, "stack number out of range", "9"});
    c.push_back({"gosub object",
                 {op(30, T, F)},
                 3,
                 "Gosub Found Action on an object that is not a person",
                 "",
                 {},
                 Runner::object});
    c.push_back({"gosub stack", {setStack(0, 1), op(30, T, F)}, 2, "Gosub Found Action without a stack object", ""});
    // Mode 1 is reported as unsupported and mode 5 in the next row as an error. The message is the
    // same, so the kind alone tells them apart.
    c.push_back({"gosub mode 1", {op(30, T, F, {1, 0})}, 3, "Gosub Found Action mode", "1"});
    c.push_back({"gosub mode 5", {op(30, T, F, {5, 0})}, 2, "Gosub Found Action mode", "5"});
    // A found interaction of -1 means none was found. It is reported as such, not as a missing
    // table entry like the 7 in the next row.
    c.push_back({"gosub found", {op(30, T, F)}, 2, "Gosub Found Action without a found action", "", [](VmFixture& f) {
                     giveTable(f, {tableEntry(1, 0x1001, 0, 0x40)});
                     f.sim->objectData[sim::od::foundInteraction] = -1;
                 }});
    c.push_back(
        {"gosub entry", {op(30, T, F)}, 2, "reference to tree table entry that does not exist", "7", [](VmFixture& f) {
             giveTable(f, {tableEntry(1, 0x1001, 0, 0x40)});
             f.sim->objectData[sim::od::foundInteraction] = 7;
         }});
    // Control flow.
    c.push_back(
        {"tree by name mode", {op(28, T, F, {0, 0, 0, 0, 1, 4})}, 3, "Run Tree by Name mode 0x04 not implemented", ""});
    // Byte 5 is the mode, and 3 takes the object from a GUID in the operands. Those bytes are left
    // at zero, as the detail shows.
    c.push_back({"tree by name guid",
                 {op(28, T, F, {0, 0, 0, 0, 1, 3})},
                 2,
                 "you sent me a crappy GUID, please fix it",
                 "0x00000000"});
    c.push_back({"tree by name missing object",
                 {setStack(99, 1), op(28, T, F, {0, 0, 0, 0, 1, 1})},
                 2,
                 "stack object does not exist",
                 "99"});
    return c;
}

} // namespace

// Gives each row a fresh fixture, so changes made by one setup cannot reach another row. The order
// is setup, store the tree, run, compare. SCOPED_TRACE names the row when a check fails.
TEST(VmFailures, EveryRowGivesItsKindMessageAndDetail) {
    for (const FailureCase& c : cases()) {
        SCOPED_TRACE(c.name);
        VmFixture f;
        if (c.setup) c.setup(f);
        f.code.put(kSimGroup, 0x1000, tree("Test", c.code, 0, 1));
        // The same tree goes into both groups, so a row can change runner without changing its
        // code. It also lets a call to 0x1000 find the tree from either group.
        f.code.put(kObjGroup, 0x1000, tree("Test", c.code, 0, 1));
        sim::RunResult r;
        switch (c.runner) {
        // The plain object is passed as the starting stack object, which is why many details read
        // "1".
        case Runner::sim: r = f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, f.obj->id, {}, false); break;
        case Runner::object: r = f.vm.runTreeWithTemps(*f.obj, kObjGroup, 0x1000, f.obj->id, {}, false); break;
        case Runner::noMe: r = f.vm.runTree(nullptr, kSimGroup, 0x1000, {}); break;
        }
        EXPECT_EQ(kindOf(r), c.kind);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.detail, c.detail);
        // A stopped run leaves the machine as it found it.
        EXPECT_EQ(f.vm.executionDepth, 0);
        // This holds for the row whose hook throws as well, so the thread list must also be
        // restored when an exception unwinds the run.
        EXPECT_TRUE(f.vm.runningThreads.empty());
    }
}

// Checks the text form of results: names by kind number, with "?" on both sides of the valid range
// 0 to 8, and the call stack written for a short and a very deep run.
TEST(VmFailures, ResultNamesAndStackTexts) {
    const char* names[] = {"returned true", "returned false", "error",    "unsupported",   "step limit",
                           "depth limit",   "missing code",   "sleeping", "me was removed"};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(sim::runResultName(k), names[k]);
    EXPECT_EQ(sim::runResultName(9), "?");
    EXPECT_EQ(sim::runResultName(-1), "?");

    VmFixture f;
    // The step limit is exact: the looping instruction is counted 100000 times before the run
    // stops, still at node 0.
    auto loop = f.run({op(115, 0, 0)});
    EXPECT_EQ(loop.steps, 100000u);
    EXPECT_EQ(loop.stack, "Test at 0");
    EXPECT_EQ(loop.tree, 0x1000);
    EXPECT_EQ(loop.group, kSimGroup);

    // Node 0 steps on to node 1, which calls the tree again, so each frame waits at node 1. With
    // 64 calls below the first frame there are 65 frames.
    auto deep = f.run({op(115, 1, 1), op(0x1000, T, T)});
    EXPECT_EQ(kindOf(deep), 5);
    std::string expected;
    for (int i = 0; i < 12; ++i) expected += std::string(i ? " > " : "") + "Test at 1";
    // Long stacks keep the 12 outermost and 12 innermost frames and count the rest: 65 - 24 = 41.
    expected += " > (41 more)";
    for (int i = 0; i < 12; ++i) expected += " > Test at 1";
    EXPECT_EQ(deep.stack, expected);
    EXPECT_EQ(deep.node, 1);
}

// Covers stops that happen before an instruction runs: resuming a thread whose frames are
// unusable, entry points already at their nesting caps, and a machine without a world. One fixture
// is shared, so counters set by hand are put back between steps.
TEST(VmFailures, MachineStopsOutsideTrees) {
    VmFixture f;
    auto empty = f.vm.runObjectThread(*f.obj);
    EXPECT_EQ(kindOf(empty), 2);
    EXPECT_EQ(empty.message, "nothing to resume");

    // Frames of a saved lot may name a tree that is gone, or a node past the end.
    sim::Frame gone;
    // Only the group and id are filled in, not the tree itself, so resuming has to look the tree
    // up and reports kind 6 when that fails.
    gone.treeGroup = kObjGroup;
    gone.treeId = 0x1234;
    f.obj->thread.frames.push_back(gone);
    f.obj->thread.resumePending = 1;
    auto missing = f.vm.runObjectThread(*f.obj);
    EXPECT_EQ(kindOf(missing), 6);
    EXPECT_EQ(missing.detail, "0x7F000010 0x1234");
    // A failed resume drops the saved frames. The next step relies on this, since it pushes its
    // own frame onto the same thread.
    EXPECT_TRUE(f.obj->thread.frames.empty());
    f.code.put(kObjGroup, 0x1000, tree("Short", {op(115, T, T)}));
    sim::Frame past;
    // This frame holds a tree that exists, so the lookup is not the problem. Node 7 lies past its
    // single instruction.
    past.tree = f.code.tree(kObjGroup, 0x1000);
    past.node = 7;
    f.obj->thread.frames.push_back(past);
    f.obj->thread.resumePending = 1;
    auto jump = f.vm.runObjectThread(*f.obj);
    EXPECT_EQ(jump.message, "jump to a missing instruction");
    EXPECT_EQ(jump.detail, "7");

    // The tree would return at once if it ran, so the failure below can come only from the nested
    // run count, here at 8.
    f.code.put(kSimGroup, 0x1000, tree("Test", {op(115, T, T)}));
    f.vm.nestedRuns = 8;
    auto check = f.vm.runTreeOn(*f.sim, kSimGroup, 0x1000, 0, {});
    EXPECT_EQ(kindOf(check), 5);
    EXPECT_EQ(check.message, "too many nested check trees");
    // Without this reset the count would still be at its cap for the execution depth check below.
    f.vm.nestedRuns = 0;

    // An execution started past the depth cap does not run.
    f.vm.executionDepth = sim::Vm::kMaxExecutionDepth;
    auto deep = f.vm.runTree(f.sim, kSimGroup, 0x1000, {});
    EXPECT_EQ(kindOf(deep), 5);
    EXPECT_EQ(deep.message, "too many nested runs");
    // The message is the same as in the "nested runs" row, where the detail is empty. This detail
    // shows which of the two caps was hit.
    EXPECT_EQ(deep.detail, "execution depth");
    f.vm.executionDepth = 0;

    // The second machine has no world but shares the code store by pointer, so it finds the tree
    // stored after it was built. Owner 4 needs the stack object, which cannot be looked up without
    // a world.
    sim::Vm noWorld(&f.code, {}, nullptr);
    f.code.put(kSimGroup, 0x1001, tree("Stack", {expr(4, 0, 5, 7, 1)}));
    auto w = noWorld.runTree(f.sim, kSimGroup, 0x1001, {});
    EXPECT_EQ(w.message, "run has no world");
    EXPECT_EQ(kindOf(w), 3);
}

// Nested runs each keep their own budget, but one outermost execution may not
// spend more than ten million steps across all of them.
TEST(VmFailures, TotalStepBudgetAcrossNestedRuns) {
    VmFixture f;
    // Both limits are raised to twice the total budget, so the per-run limit cannot stop the loop
    // first. The detail of 10000000 rather than 20000000 proves which one did.
    f.vm.stepLimit = 20'000'000;
    f.vm.currentStepLimit = 20'000'000;
    auto r = f.run({op(115, 0, 0)});
    EXPECT_EQ(kindOf(r), 4);
    EXPECT_EQ(r.message, "step limit reached");
    EXPECT_EQ(r.detail, "10000000");
}

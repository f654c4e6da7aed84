// Behaviour code for the sample objects: global trees and constants, a
// semi-global group for each semi-global reference, init and main trees that
// loop, sleep and set timers, names for Run Tree by Name, a check tree that
// refuses, and the person template whose main tree idles for input.

#include "sample_install.hpp"

#include "formats/object_data.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <string>

namespace sample {

namespace {

constexpr std::uint32_t kBehavior = 0x42484156;
constexpr std::uint32_t kConstantTable = 0x42434F4E;
constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kFunctionTable = 0x4F424A66;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;
constexpr std::uint32_t kDefinitionInstance = 0x41A7;
constexpr std::uint16_t T = ts2::bhav::kReturnTrue;
constexpr std::uint16_t F = ts2::bhav::kReturnFalse;
constexpr auto kHandFlags = static_cast<std::uint16_t>(ts2::xobj::objectDataIndex(ts2::xobj::dataWord::handFlags));

ts2::bhav::Instruction op(std::uint16_t opcode, std::uint16_t onTrue, std::uint16_t onFalse,
                          std::initializer_list<std::uint8_t> operands = {}) {
    return instruction(opcode, onTrue, onFalse, operands);
}

void putTree(ts2::dbpf::PackageImage& image, std::uint32_t group, std::uint16_t id, const ts2::bhav::Behavior& b) {
    image.put({kBehavior, group, id, 0}, behaviorBytes(b));
}

std::vector<std::byte> texts(std::string name, std::vector<std::string> values) {
    ts2::str::TextList list;
    list.name = std::move(name);
    list.format = ts2::str::kFormatLanguages;
    for (auto& v : values) list.entries.push_back({1, std::move(v), {}});
    return ts2::str::writeTextList(list);
}

} // namespace

ts2::bhav::Instruction expression(std::uint8_t lOwner, std::uint16_t l, std::uint8_t oper, std::uint8_t rOwner,
                                  std::uint16_t r, std::uint16_t onTrue, std::uint16_t onFalse) {
    return instruction(2, onTrue, onFalse,
                       {static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l >> 8), static_cast<std::uint8_t>(r),
                        static_cast<std::uint8_t>(r >> 8), 0, oper, lOwner, rOwner});
}

ts2::bhav::Behavior behaviourTree(std::string name, std::vector<ts2::bhav::Instruction> instructions, std::uint8_t args,
                                  std::uint8_t locals) {
    ts2::bhav::Behavior b;
    b.name = std::move(name);
    b.format = 0x8009;
    b.argumentCount = args;
    b.localCount = locals;
    b.treeVersion = 0x8005;
    b.instructions = std::move(instructions);
    return b;
}

void addBehaviourContent(ts2::dbpf::PackageImage& image, std::span<const SampleObjectCode> objects) {
    // Global code: a counting tree and a constant table.
    putTree(image, kGlobalGroup, 0x0100, behaviourTree("Global - Count", {expression(8, 0, 3, 7, 1, T, T)}));
    image.put({kConstantTable, kGlobalGroup, 0x0101, 0}, constantTableBytes({"Global Tuning", false, {3, 5, 8}}));

    for (const SampleObjectCode& object : objects) {
        // The semi-global group the object's reference names.
        const std::uint32_t semi = ts2::dbpf::instanceOfName(object.semiGlobal);
        putTree(image, semi, 0x2000, behaviourTree("Semi - Blink", {op(0x0100, T, T)}));
        image.put({kConstantTable, semi, 0x2000, 0}, constantTableBytes({"Semi Tuning", false, {2, 4}}));

        const std::uint32_t g = object.group;
        // Init: attribute 1 from the global constants, then a repeating timer on itself.
        putTree(image, g, kInitTree,
                behaviourTree("Init", {
                                          expression(0, 1, 5, 26, 0x4081, 1, F), // attribute 1 := global constant 1
                                          expression(10, 0, 5, 3, 11, 2, F),     // stack object := me
                                          op(122, 3, F, {10, 0, 0, 0x03, 0x11, 0x02}), // every 10 ticks, tree 0x1103
                                          expression(3, kHandFlags, 5, 7, 0x2, 4, 4),  // the hand may lift it
                                          // Its footprint is its definition's (bit 0x80): the whole tile.
                                          expression(3, ts2::xobj::od::flags, 5, 7, 0x80, T, T),
                                      }));
        putTree(image, g, kTimerTree, behaviourTree("Timer - Tick", {expression(0, 2, 3, 7, 1, T, T)}));
        // Main: blink through Run Tree by Name, then sleep five ticks, for ever.
        putTree(image, g, kMainTree,
                behaviourTree("Main",
                              {
                                  expression(10, 0, 5, 3, 11, 1, 1), // stack object := me
                                  op(28, 2, 2, {0, 0, 0, 0, 1, 2}),  // Run Tree by Name: name 1, subroutine
                                  expression(9, 0, 5, 7, 5, 3, 3),   // param 0 := 5
                                  op(0, 1, 1, {0, 0}),               // sleep param 0
                              },
                              1));
        putTree(image, g, kRefusingCheckTree, behaviourTree("Guardian - Refuse", {op(115, F, F)}));
        image.put({kTextList, g, 303, 0}, texts("Tree Names", {"Semi - Blink"}));
    }

    // The person template: a Sim's definition and main tree.
    const std::uint32_t person = ts2::dbpf::instanceOfName("SamplePersonTemplate");
    auto definition = sampleDefinition("SamplePersonTemplate", kPersonTemplateGuid, 2); // a person
    image.put({kObjectDefinition, person, kDefinitionInstance, 0}, objectDefinitionBytes(definition));
    putTree(image, person, kInitTree, behaviourTree("Sim - Init", {op(115, T, T)}));
    putTree(image, person, kMainTree,
            behaviourTree("Sim - Main",
                          {
                              expression(9, 0, 5, 7, 5, 1, 1), // param 0 := 5
                              op(17, 2, 2, {0, 0, 1, 0}),      // Idle For Input, counting param 0
                              expression(9, 1, 5, 7, 1, 3, 3), // param 1 := 1
                              op(0, 0, 0, {1, 0}),             // sleep a tick
                          },
                          2));
    std::vector<ts2::objf::FunctionEntry> functions(8);
    functions[0] = {0, kInitTree};
    functions[1] = {0, kMainTree};
    image.put({kFunctionTable, person, kDefinitionInstance, 0}, functionTableBytes("functions", functions));
}

} // namespace sample

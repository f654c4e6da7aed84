// Arbitrary instruction bytes run as a behaviour tree on a small World: every
// run ends in a result, never a crash, undefined behaviour or a hang.

#include "../../../tests/sim/vm_fixture.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2;
    // Of each 24 bytes, 23 make the instruction: opcode 2, targets 2 and 2, version 1, operands
    // 16. The last byte is left for the tree's argument and local counts.
    constexpr std::size_t kInstruction = 24;
    const std::size_t count = std::min<std::size_t>(size / kInstruction, 64);
    // The reads of data[22] and data[23] below need at least one whole instruction.
    if (count == 0) return 0;
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8); };
    auto target = [&](std::uint16_t raw) -> std::uint16_t {
        // Folds any number into an instruction index or one of the four values from 0xFFFC to
        // 0xFFFF. With 10 instructions, raw 5 stays 5 and raw 12 becomes 0xFFFE.
        const std::uint16_t t = raw % (count + 4);
        return t < count ? t : static_cast<std::uint16_t>(0xFFFC + (t - count));
    };
    std::vector<bhav::Instruction> code;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * kInstruction;
        bhav::Instruction in;
        in.opcode = u16(at) % 300;
        in.trueTarget = target(u16(at + 2));
        in.falseTarget = target(u16(at + 4));
        in.nodeVersion = data[at + 6];
        for (std::size_t k = 0; k < 16; ++k) in.operands[k] = data[at + 7 + k];
        code.push_back(in);
    }
    test::VmFixture f;
    // The low limits end trees that loop forever, which arbitrary targets easily make.
    f.vm.stepLimit = f.vm.currentStepLimit = 5000;
    f.vm.raisedStepLimit = 10000;
    const std::uint8_t args = data[23] & 15;
    // Taken from the last instruction's spare byte; with a single instruction that is the same
    // byte as args.
    const std::uint8_t locals = data[23 + kInstruction * (count - 1)] & 15;
    f.code.put(test::kSimGroup, 0x1000, test::tree("Fuzz", code, args, locals, 0x8000 | (data[22] & 0xF)));
    f.code.put(sim::kGlobalGroup, 0x100, test::tree("Fuzz", code, args, locals));
    f.code.put(test::kObjGroup, 0x1000, test::tree("Fuzz", code, args, locals));
    f.code.texts[{test::kSimGroup, 303}] = {"Fuzz"};
    f.code.texts[{test::kObjGroup, 303}] = {"Fuzz"};
    f.vm.runTreeWithTemps(*f.sim, test::kSimGroup, 0x1000, f.obj->id, {}, false);
    f.vm.runTreeWithTemps(*f.obj, test::kObjGroup, 0x1000, f.sim->id, {}, false);
    sim::ThreadState thread;
    f.vm.runNested(thread, f.sim, test::kSimGroup, 0x1000, f.obj->id, {});
    return 0;
}

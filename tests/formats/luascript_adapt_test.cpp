/*
 * Checks the translation of Lua 5.0 chunks to Lua 5.1 by building small functions with the lua50
 * helpers, serialising them with l::chunk and handing the bytes to adaptChunk. Accepted output is
 * taken apart again by mainCode and d51, so the tests compare opcodes and operands instead of
 * whole words. Refused input comes from editing a function that holds a lone RETURN, or from
 * patching bytes of a good chunk, and errorOf turns the exception into text that must match
 * exactly. The translated code is inspected, not run.
 */
#include "formats/luascript.hpp"

#include "record_test_support.hpp"
#include "support/lua50_chunk.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using ts2::test::errorOf;
namespace l = ts2::test::lua50;
using ts2::luascript::adaptChunk;

// 5.1 fields: opcode 0-5, A 6-13, C 14-22, B 23-31.
struct I51 {
    unsigned op, a, b, c;
    int sbx;
};
I51 d51(std::uint32_t i) {
    // sBx covers the same 18 bits as C and B together, stored with 131071 added, so a jump of -1
    // is held as 131070. Which of the two readings has a meaning depends on the opcode.
    return {i & 63, (i >> 6) & 255, i >> 23, (i >> 14) & 511, int((i >> 14) & 0x3FFFF) - 131071};
}

// The main function's code of a translated chunk (header 12, source, two lines, four bytes).
std::vector<std::uint32_t> mainCode(const std::vector<std::byte>& out) {
    // Nothing here is bounds-checked, so pass only chunks that adaptChunk has returned. The 8-byte
    // source length matches the size_t width that the header test expects in the output.
    std::size_t at = 12;
    std::uint64_t sourceLength;
    std::memcpy(&sourceLength, out.data() + at, 8);
    at += 8 + sourceLength + 8 + 4;
    std::uint32_t n;
    std::memcpy(&n, out.data() + at, 4);
    std::vector<std::uint32_t> code(n);
    std::memcpy(code.data(), out.data() + at + 4, n * 4);
    return code;
}

l::Function returnOne() {
    l::Function f;
    const unsigned one = f.k(1.0);
    // B of RETURN is the number of values plus one: 2 returns R0, and 1 returns nothing.
    f.add(l::abx(l::LOADK, 0, one)).add(l::abc(l::RETURN, 0, 2, 0)).add(l::abc(l::RETURN, 0, 1, 0));
    return f;
}

TEST(LuaAdapt, HeaderAndFieldsAreReencoded) {
    auto f = returnOne();
    const auto out = adaptChunk(l::chunk(f));
    // After the signature come version 5.1, format 0, little-endian, then the sizes of int,
    // size_t, instruction and number, and 0 for floating-point numbers.
    const unsigned char header[] = {0x1B, 'L', 'u', 'a', 0x51, 0, 1, 4, 8, 4, 8, 0};
    ASSERT_GE(out.size(), 12u);
    EXPECT_EQ(std::memcmp(out.data(), header, 12), 0);
    const auto code = mainCode(out);
    ASSERT_EQ(code.size(), 3u);
    EXPECT_EQ(d51(code[0]).op, 1u); // LOADK
    EXPECT_EQ(d51(code[1]).op, 30u);
    EXPECT_EQ(d51(code[1]).b, 2u);
    // Both size_t widths of the game's chunks give the same 5.1 chunk.
    EXPECT_EQ(adaptChunk(l::chunk(f, 8)), out);
}

TEST(LuaAdapt, RewritesHaveTheirShapes) {
    // a = R0 + K(k); K past 255 is loaded into a spare register above the frame.
    l::Function f;
    // The loop makes 300 distinct constants so that index 260 exists and lies beyond 255, the last
    // one an RK operand of 5.1 can name.
    for (int i = 0; i < 300; ++i) f.k(double(i));
    f.maxStack = 3;
    f.add(l::abc(l::ADD, 0, 0, l::K(3)))      // constant 3: RK 256+3
        .add(l::abc(l::ADD, 0, l::K(260), 0)) // constant 260: LOADK spare
        .add(l::abc(l::TEST, 0, 0, 1))
        .add(l::asbx(l::JMP, 0, 0))
        .add(l::abc(l::TEST, 0, 1, 0))
        .add(l::asbx(l::JMP, 0, 0))
        .add(l::abc(l::RETURN, 0, 1, 0));
    const auto code = mainCode(adaptChunk(l::chunk(f)));
    // Seven instructions become eight, because the second ADD gains a LOADK in front of it.
    // Everything after it moves down by one, which is why the TEST pairs are found at 3 and 5.
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(d51(code[0]).op, 12u);
    EXPECT_EQ(d51(code[0]).c, 256u + 3);
    EXPECT_EQ(d51(code[1]).op, 1u); // LOADK spare, 260
    // The frame uses registers 0 to 2, so the spare is register 3. The ADD that follows must read
    // its B operand from there.
    EXPECT_EQ(d51(code[1]).a, 3u);
    EXPECT_EQ(d51(code[2]).b, 3u);
    EXPECT_EQ(d51(code[3]).op, 26u); // TEST when A = B
    // Lua 5.0 has a single TEST that may also copy B into A. In 5.1 the copying form is a separate
    // opcode, needed here because A is 0 and B is 1.
    EXPECT_EQ(d51(code[5]).op, 27u); // TESTSET otherwise
}

l::Function numericFor() {
    // for i = 1, 3 do end
    l::Function f;
    f.maxStack = 3;
    const unsigned one = f.k(1.0), three = f.k(3.0);
    // Registers 0, 1 and 2 hold index, limit and step. The SUB takes one step off the index
    // beforehand, since FORLOOP adds the step before it compares.
    f.add(l::abx(l::LOADK, 0, one))
        .add(l::abx(l::LOADK, 1, three))
        .add(l::abx(l::LOADK, 2, one))
        .add(l::abc(l::SUB, 0, 0, 2))
        .add(l::asbx(l::JMP, 0, 0))
        .add(l::asbx(l::FORLOOP, 0, -1))
        .add(l::abc(l::RETURN, 0, 1, 0));
    return f;
}

TEST(LuaAdapt, NumericForPrologueBecomesForprep) {
    const auto code = mainCode(adaptChunk(l::chunk(numericFor())));
    // SUB and JMP collapse into one FORPREP, which both subtracts and jumps, so seven instructions
    // become six.
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(d51(code[3]).op, 32u); // FORPREP to the FORLOOP
    // Offsets count from the following instruction: 0 lands on the FORLOOP at 4, and the FORLOOP's
    // -1 leads back to itself, because the loop body is empty.
    EXPECT_EQ(d51(code[3]).sbx, 0);
    EXPECT_EQ(d51(code[4]).op, 31u);
    EXPECT_EQ(d51(code[4]).sbx, -1);
}

TEST(LuaAdapt, RefusesWhatItCannotProveSafe) {
    using Edit = std::function<void(l::Function&)>;
    // A valid final RETURN, shared by the cases so that the instruction before it is what gets
    // refused.
    auto ret = l::abc(l::RETURN, 0, 1, 0);
    const std::vector<std::pair<Edit, std::string>> cases{
        {[&](l::Function& f) {
             f.code = {l::abc(l::MOVE, 0, 7, 0), ret};
         },
         "luascript: register out of range at instruction 0"},
        {[&](l::Function& f) {
             // Register 2 as the destination is already outside the builder's default frame; the
             // case above tests the source operand.
             f.code = {l::abc(l::MOVE, 2, 0, 0), ret};
         },
         "luascript: register out of range at instruction 0"},
        {[&](l::Function& f) {
             f.code = {l::abx(l::LOADK, 0, 9), ret};
         },
         "luascript: constant out of range at instruction 0"},
        {[&](l::Function& f) {
             f.code = {l::abc(l::ADD, 0, l::K(5), 0), ret};
         },
         "luascript: constant out of range at instruction 0"},
        {[&](l::Function& f) {
             // No constant is added in this case, yet the expected message is the one about names,
             // not the range message that LOADK gives.
             f.code = {l::abx(l::GETGLOBAL, 0, 0), ret};
         },
         "luascript: global name is not a string at instruction 0"},
        {[&](l::Function& f) {
             f.code = {l::abc(l::GETUPVAL, 0, 0, 0), ret};
         },
         "luascript: upvalue out of range at instruction 0"},
        {[&](l::Function& f) {
             f.code = {l::abx(l::CLOSURE, 0, 0), ret};
         },
         "luascript: function out of range at instruction 0"},
        {[&](l::Function& f) {
             // The target is 0 + 1 + 5 = 6 in a function of two instructions. The next case aims
             // at 0 + 1 - 2 = -1, before the start.
             f.code = {l::asbx(l::JMP, 0, 5), ret};
         },
         "luascript: jump out of range at instruction 0"},
        {[&](l::Function& f) {
             f.code = {l::asbx(l::JMP, 0, -2), ret};
         },
         "luascript: jump out of range at instruction 0"},
        {[&](l::Function& f) {
             f.code = {l::abc(l::EQ, 0, 0, 1), ret};
         },
         "luascript: test without its jump at instruction 0"},
        {[&](l::Function& f) {
             f.code = {l::abc(l::TEST, 0, 0, 1), ret};
         },
         "luascript: test without its jump at instruction 0"},
        {[&](l::Function& f) {
             // A C operand of 1 makes LOADBOOL skip the next instruction, which here would
             // continue at 2, past the RETURN.
             f.code = {l::abc(l::LOADBOOL, 0, 1, 1), ret};
         },
         "luascript: skip past the end at instruction 0"},
        {[&](l::Function& f) {
             // C = 0 leaves the number of results open, up to the top of the stack. The next
             // instruction has to take them, and MOVE does not.
             f.code = {l::abc(l::CALL, 0, 1, 0), l::abc(l::MOVE, 0, 1, 0), ret};
         },
         "luascript: open call without its consumer at instruction 0"},
        {[&](l::Function& f) {
             // B and C are the first and last register to join, so 1 to 1 is a single value.
             f.code = {l::abc(l::CONCAT, 0, 1, 1), ret};
         },
         "luascript: bad concatenation range at instruction 0"},
        {[&](l::Function& f) {
             f.code = {l::asbx(l::FORLOOP, 0, -1), ret};
         },
         "luascript: register out of range at instruction 0"},
        {[&](l::Function& f) {
             // FORLOOP needs three registers in a row. The wider frame gets past the register
             // check of the previous case, so the missing SUB and JMP are reported instead.
             f.maxStack = 3;
             f.code = {l::asbx(l::FORLOOP, 0, -1), ret};
         },
         "luascript: for loop without its start at instruction 0"},
        {[&](l::Function& f) {
             f.code = {l::abc(static_cast<l::Op>(63), 0, 0, 0), ret};
         },
         "luascript: unknown instruction at instruction 0"},
        {[&](l::Function& f) { f.code = {l::abc(l::MOVE, 0, 1, 0)}; },
         "luascript: function does not end with a return"},
        {[&](l::Function& f) { f.code = {}; }, "luascript: function does not end with a return"},
        {[&](l::Function& f) { f.maxStack = 251; }, "luascript: stack too large"},
        {[&](l::Function& f) { f.isVararg = 2; }, "luascript: bad vararg flag"},
        {[&](l::Function& f) { f.lineDefined = -1; }, "luascript: bad line number"},
        {[&](l::Function& f) { f.numparams = 3; }, "luascript: parameters beyond the stack"},
        {[&](l::Function& f) {
             f.locals = {{"x", 0, 9}};
         },
         "luascript: local range out of the code"},
        {[&](l::Function& f) { f.upvalues = {"u"}; }, "luascript: more upvalue names than upvalues"},
        {[&](l::Function& f) {
             // Lua 5.0 stores list items in batches of 32, so 32 is the first operand that belongs
             // to the second batch.
             f.code = {l::abx(l::SETLISTO, 0, 32), ret};
         },
         "luascript: open table list past its first flush at instruction 0"},
        {[&](l::Function& f) {
             l::Function child;
             child.nups = 1;
             child.code = {ret};
             f.protos = {child};
             // A child with one upvalue makes the instruction after CLOSURE describe where that
             // upvalue comes from. Only MOVE or GETUPVAL can do so, hence the error names
             // instruction 1.
             f.code = {l::abx(l::CLOSURE, 0, 0), l::abc(l::LOADK, 0, 0, 0), ret};
         },
         "luascript: bad upvalue instruction at instruction 1"},
        {[&](l::Function& f) {
             l::Function child;
             child.nups = 1;
             child.code = {ret};
             f.protos = {child};
             // The jump goes to 0 + 1 + 1 = 2, the MOVE that belongs to the CLOSURE and is not an
             // instruction of its own.
             f.code = {l::asbx(l::JMP, 0, 1), l::abx(l::CLOSURE, 0, 0), l::abc(l::MOVE, 0, 0, 0), ret};
         },
         "luascript: jump into a closure's upvalues at instruction 0"},
        {[&](l::Function& f) {
             f = numericFor();
             // After the insertion the SUB is at 4 and its JMP at 5, the target of 0 + 1 + 4.
             // Those two merge into one FORPREP, so nothing would be left at that place to land
             // on.
             f.code.insert(f.code.begin(), l::asbx(l::JMP, 0, 4)); // into the prologue's JMP
             f.code[6] = l::asbx(l::FORLOOP, 0, -1);
         },
         "luascript: jump into a for loop's start at instruction 0"},
        {[&](l::Function& f) {
             f.maxStack = 250;
             for (int i = 0; i < 300; ++i) f.k(double(i));
             // Both constants lie past 255, so two spare registers would be needed on top of a
             // frame of 250, while 251 is already refused above.
             f.code = {l::abc(l::ADD, 0, l::K(260), l::K(261)), ret};
         },
         "luascript: stack too large"},
    };
    for (const auto& [edit, message] : cases) {
        l::Function f;
        f.code = {ret};
        edit(f);
        EXPECT_EQ(errorOf([&] { adaptChunk(l::chunk(f)); }), message) << message;
    }
}

TEST(LuaAdapt, DamagedChunksGiveProblemLines) {
    const auto good = l::chunk(returnOne());
    auto patched = [&](std::size_t offset, std::uint8_t value) {
        auto c = good;
        c[offset] = std::byte{value};
        return c;
    };
    auto tail = good;
    tail.push_back(std::byte{0});
    // The 5.0 header has 22 bytes, so 21 is one too few. In the patches below, offset 4 is the
    // version, 7 the size_t width, 13 the number size and 22 the low byte of the source length.
    const std::vector<std::pair<std::vector<std::byte>, std::string>> cases{
        {{good.begin(), good.begin() + 21}, "luascript: not a compiled Lua chunk"},
        {patched(0, 0x1C), "luascript: not a compiled Lua chunk"},
        {patched(4, 0x51), "luascript: unsupported chunk layout"},
        {patched(13, 4), "luascript: unsupported chunk layout"},
        {patched(7, 2), "luascript: unsupported size_t"},
        {patched(22, 0xFF), "luascript: string longer than the chunk"},
        {tail, "luascript: bytes after the chunk"},
    };
    for (const auto& [bytes, message] : cases) EXPECT_EQ(errorOf([&] { adaptChunk(bytes); }), message);
    // Every truncation fails cleanly.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<std::byte> cut(good.begin(), good.begin() + n);
        // The message depends on where the cut falls, so just the exception type is checked, and
        // the length is printed on failure.
        EXPECT_THROW(adaptChunk(cut), std::runtime_error) << n;
    }
}

TEST(LuaAdapt, CountsAndNestingAreCapped) {
    l::Function f = returnOne();
    auto bytes = l::chunk(f);
    // The line count of the main function (after header 22, source 4+6, line 4, four bytes).
    const std::size_t linesAt = 22 + 4 + 6 + 4 + 4;
    // The count is stored low byte first, so this sets its top byte and claims more than a billion
    // lines.
    bytes[linesAt + 3] = std::byte{0x40};
    EXPECT_EQ(errorOf([&] { adaptChunk(bytes); }), "luascript: count too large");

    // Wraps a leaf in `depth` parents, giving depth + 1 functions in all. The calls below pin the
    // limit from both sides: 200 levels under the main function pass and 201 do not.
    auto nest = [](int depth) {
        l::Function leaf;
        leaf.code = {l::abc(l::RETURN, 0, 1, 0)};
        for (int i = 0; i < depth; ++i) {
            l::Function parent;
            parent.protos = {leaf};
            parent.code = {l::abc(l::RETURN, 0, 1, 0)};
            leaf = parent;
        }
        return l::chunk(leaf);
    };
    EXPECT_NO_THROW(adaptChunk(nest(200)));
    EXPECT_EQ(errorOf([&] { adaptChunk(nest(201)); }), "luascript: functions nested too deeply");
}

} // namespace

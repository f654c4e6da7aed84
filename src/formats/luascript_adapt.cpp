// Translation of the game's Lua 5.0 chunks into Lua 5.1 chunks.
//
// Lua 5.1's own load-time verifier is not a safety net (hand-made bytecode is known
// to escape it), so every function is checked here first: registers, constants,
// upvalues, nested functions, jumps and the shapes the 5.1 virtual machine relies on.
// Only then is it re-encoded: new field layout and opcode numbers, constant operands
// re-based, the 5.0 loop instructions rewritten into 5.1 sequences, table constructors
// and vararg functions adapted, and every jump, line and local range moved through a
// map from old to new instruction positions.

#include "formats/luascript.hpp"

#include "formats/binary_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

namespace ts2::luascript {
namespace {

// Fourteen bytes of signature, version and layout, then an 8-byte test number that is skipped
// without being compared.
constexpr std::size_t kHeader50 = 22;
// Bounds the recursion of Reader50::function; Writer51::function walks the same tree and so goes
// no deeper.
constexpr int kMaxDepth = 200;
constexpr unsigned kMaxStack = 250;    // both versions' register limit
constexpr unsigned kConstBase50 = 250; // 5.0: RK operands from 250 name constants
constexpr unsigned kConstBit51 = 256;  // 5.1: RK operands with bit 8 set name constants
// An RK operand has nine bits, and with bit 8 used as the flag eight are left for the index.
constexpr unsigned kMaxRkConst51 = 255;
// A signed operand is stored in the 18-bit Bx field with this value added: 131071 stands for 0 and
// 131070 for -1.
constexpr std::int32_t kMaxSbx = 131071;
constexpr std::uint32_t kMaxBx = 0x3FFFF;
// 5.0 fills a table constructor in batches of 32 items, 5.1 in batches of 50, which is why SETLIST
// needs translating.
constexpr unsigned kFieldsPerFlush50 = 32;
constexpr std::uint32_t kMaxTableHint = 1u << 16;

// Lua 5.0 opcodes.
enum Op50 : unsigned {
    // The position in this list is the number in the bytecode, so the order must not change.
    // Translator::one also relies on ADD to POW and EQ to LE being consecutive, since it uses the
    // distance from the first as a table index.
    MOVE,
    LOADK,
    LOADBOOL,
    LOADNIL,
    GETUPVAL,
    GETGLOBAL,
    GETTABLE,
    SETGLOBAL,
    SETUPVAL,
    SETTABLE,
    NEWTABLE,
    SELF,
    ADD,
    SUB,
    MUL,
    DIV,
    POW,
    UNM,
    NOT,
    CONCAT,
    JMP,
    EQ,
    LT,
    LE,
    TEST,
    CALL,
    TAILCALL,
    RETURN,
    FORLOOP,
    TFORLOOP,
    TFORPREP,
    SETLIST,
    SETLISTO,
    CLOSE,
    CLOSURE,
    NUM_OPS50
};

// Lua 5.1 opcodes that the translation emits.
namespace op51 {
// The gaps at 16, 20 and 33 are 5.1 instructions that the translation does not emit: modulo,
// length and the generic loop.
constexpr unsigned MOVE = 0, LOADK = 1, LOADBOOL = 2, LOADNIL = 3, GETUPVAL = 4, GETGLOBAL = 5, GETTABLE = 6,
                   SETGLOBAL = 7, SETUPVAL = 8, SETTABLE = 9, NEWTABLE = 10, SELF = 11, ADD = 12, SUB = 13, MUL = 14,
                   DIV = 15, POW = 17, UNM = 18, NOT = 19, CONCAT = 21, JMP = 22, EQ = 23, LT = 24, LE = 25, TEST = 26,
                   TESTSET = 27, CALL = 28, TAILCALL = 29, RETURN = 30, FORLOOP = 31, FORPREP = 32, SETLIST = 34,
                   CLOSE = 35, CLOSURE = 36;
}

// All readings of one instruction word at once. The fields b and c share their bits with bx and
// sbx, so the opcode decides which of them mean anything.
struct Ins50 {
    unsigned op, a, b, c, bx;
    std::int32_t sbx;
};

// The 5.0 layout from the low end: opcode 6 bits, C 9, B 9, A 8. Bx spans the C and B fields
// together.
Ins50 decode(std::uint32_t i) {
    Ins50 d;
    d.op = i & 0x3F;
    d.c = (i >> 6) & 0x1FF;
    d.b = (i >> 15) & 0x1FF;
    d.a = i >> 24;
    d.bx = (i >> 6) & kMaxBx;
    d.sbx = static_cast<std::int32_t>(d.bx) - kMaxSbx;
    return d;
}

// The 5.1 layout puts A directly after the opcode, then C, then B on top. Nothing is masked, so a
// caller must pass a below 256 and b and c below 512, or the fields run into each other.
std::uint32_t abc(unsigned op, unsigned a, unsigned b, unsigned c) { return op | (a << 6) | (c << 14) | (b << 23); }
std::uint32_t abx(unsigned op, unsigned a, unsigned bx) { return op | (a << 6) | (bx << 14); }

// A number is kept as its raw 64 bits, so it goes from chunk to chunk unchanged. The text is a
// view that owns nothing: the bytes behind it must outlive the translation.
struct Constant {
    std::uint8_t type = 0; // 0 nil, 3 number, 4 string
    std::uint64_t number = 0;
    std::span<const std::byte> text; // with its closing byte
};

// The range counts old instruction positions; Writer51 moves both ends through Translator::map.
struct Local {
    std::span<const std::byte> name;
    bool hasName = false;
    std::int32_t start = 0, end = 0;
};

// One function as read, with its nested functions held by value, so a chunk becomes a tree. Names,
// source and string constants are views, hence the input chunk has to stay alive until Writer51 is
// done.
struct Function50 {
    std::span<const std::byte> source;
    bool hasSource = false;
    std::int32_t lineDefined = 0;
    unsigned nups = 0, numparams = 0, isVararg = 0, maxStack = 0;
    std::vector<std::int32_t> lines;
    std::vector<Local> locals;
    std::vector<std::pair<std::span<const std::byte>, bool>> upvalueNames;
    std::vector<Constant> constants;
    std::vector<Function50> protos;
    std::vector<std::uint32_t> code;
};

// adaptChunk recognises errors raised here by their "luascript: " prefix, so both helpers must
// keep it.
[[noreturn]] void fail(std::string_view what) { throw std::runtime_error(fmt::format("luascript: {}", what)); }
[[noreturn]] void failAt(std::size_t pc, std::string_view what) {
    throw std::runtime_error(fmt::format("luascript: {} at instruction {}", what, pc));
}

// ---- reading ----------------------------------------------------------------------------

struct Reader50 {
    BinaryReader r;
    unsigned sizeT;

    // Reads a list length and refuses one whose items could not fit in the remaining bytes, before
    // the caller resizes a vector to it. The product is taken in 64 bits: 0x40000000 items of 4
    // bytes would wrap to 0 in 32 bits.
    std::uint32_t count(std::uint64_t minItemSize) {
        const std::uint32_t n = r.readU32();
        if (std::uint64_t(n) * minItemSize > r.remaining()) fail("count too large");
        return n;
    }
    // Returns the text and whether there is one. Length 0 means no string at all; an empty string
    // has length 1 because its closing zero is counted.
    std::pair<std::span<const std::byte>, bool> string() {
        std::uint64_t length = r.readU32();
        if (sizeT == 8) length |= std::uint64_t(r.readU32()) << 32;
        if (length > r.remaining()) fail("string longer than the chunk");
        return {r.view(length), length != 0};
    }
    std::int32_t int32() { return static_cast<std::int32_t>(r.readU32()); }

    // Reads the parts in the order of a 5.0 dump, in which the code comes last. The argument of
    // each count call is a lower bound for the encoded size of one item.
    void function(Function50& f, int depth) {
        if (depth > kMaxDepth) fail("functions nested too deeply");
        std::tie(f.source, f.hasSource) = string();
        f.lineDefined = int32();
        f.nups = r.readU8();
        f.numparams = r.readU8();
        f.isVararg = r.readU8();
        f.maxStack = r.readU8();
        const std::uint32_t lines = count(4);
        f.lines.resize(lines);
        for (auto& line : f.lines) line = int32();
        // A local takes at least the length word of its name and two 4-byte positions.
        const std::uint32_t locals = count(sizeT + 8);
        f.locals.resize(locals);
        for (auto& local : f.locals) {
            std::tie(local.name, local.hasName) = string();
            local.start = int32();
            local.end = int32();
        }
        const std::uint32_t upvalues = count(sizeT);
        f.upvalueNames.resize(upvalues);
        for (auto& name : f.upvalueNames) name = string();
        // A nil constant is nothing but its type byte, so 1 is the smallest size.
        const std::uint32_t constants = count(1);
        f.constants.resize(constants);
        for (auto& k : f.constants) {
            k.type = r.readU8();
            switch (k.type) {
            case 0: break;
            case 3: k.number = std::uint64_t(r.readU32()) | (std::uint64_t(r.readU32()) << 32); break;
            case 4: {
                bool present;
                std::tie(k.text, present) = string();
                if (!present) fail("string constant without text");
                break;
            }
            default: fail("unknown constant type");
            }
        }
        const std::uint32_t protos = count(sizeT + 24);
        f.protos.resize(protos);
        for (auto& p : f.protos) function(p, depth + 1);
        const std::uint32_t code = count(4);
        f.code.resize(code);
        for (auto& i : f.code) i = r.readU32();
    }
};

// ---- checking ---------------------------------------------------------------------------

// What the translation needs to know about the instructions of one function.
struct Shape {
    // Every vector here has one flag for each old instruction. check fills them and
    // Translator::one reads them by old position.
    std::vector<std::uint8_t> pseudo;      // upvalue instructions after a CLOSURE
    std::vector<std::uint8_t> prologueSub; // SUB A A A+2 of a numeric for
    std::vector<std::uint8_t> prologueJmp; // its JMP to the FORLOOP
    std::vector<std::uint8_t> guarded;     // FORLOOPs whose body writes the loop's own registers
};

bool isRegister(unsigned r, const Function50& f) { return r < f.maxStack; }

// Values from 250 up name constants, so 252 is constant 2 and must exist; anything lower is a
// register and must lie below maxStack.
void checkRk(std::size_t pc, unsigned x, const Function50& f) {
    if (x >= kConstBase50) {
        if (x - kConstBase50 >= f.constants.size()) failAt(pc, "constant out of range");
    } else if (!isRegister(x, f)) {
        failAt(pc, "register out of range");
    }
}

// Jumps count from the following instruction: at position 5 an offset of -3 leads to 3. The sum is
// made in 64 bits and must land inside the code.
std::size_t jumpTarget(std::size_t pc, std::int32_t sbx, std::size_t n) {
    const std::int64_t t = std::int64_t(pc) + 1 + sbx;
    if (t < 0 || t >= std::int64_t(n)) failAt(pc, "jump out of range");
    return static_cast<std::size_t>(t);
}

// The registers an instruction may write, as [low, high]; high is unbounded for calls
// with open results. Empty (low > high) for instructions that write none.
std::pair<unsigned, unsigned> writes(const Ins50& d) {
    switch (d.op) {
    case MOVE:
    case LOADK:
    case LOADBOOL:
    case GETUPVAL:
    case GETGLOBAL:
    case GETTABLE:
    case NEWTABLE:
    case ADD:
    case SUB:
    case MUL:
    case DIV:
    case POW:
    case UNM:
    case NOT:
    case CONCAT:
    case TEST:
    // TEST is listed because it copies B to A when the test holds.
    case CLOSURE: return {d.a, d.a};
    case LOADNIL: return {std::min(d.a, d.b), std::max(d.a, d.b)};
    case SELF: return {d.a, d.a + 1};
    // C is the result count plus one: C = 3 writes A and A+1, and C = 0 leaves the count open. A
    // call without results still counts as writing A, where the function stood.
    case CALL: return {d.a, d.c == 0 ? ~0u : d.a + std::max(d.c, 2u) - 2};
    // The translated loop also uses registers above its variables for the call, so the range is
    // left open.
    case TFORLOOP: return {d.a + 2, ~0u};
    case TFORPREP: return {d.a, d.a + 1};
    case FORLOOP: return {d.a, d.a};
    default: return {1, 0};
    }
}

constexpr unsigned kRegisters = 260; // past the highest register an operand can name

// Called in rising order of pc, so keeping the latest writer is enough to tell later whether a
// register was written at or after some position. An open write is filed under its lowest register
// alone, which the FORLOOP check allows for.
void noteWrites(const Ins50& d, std::size_t pc, std::vector<std::int64_t>& last, std::vector<std::int64_t>& open) {
    const auto [lo, hi] = writes(d);
    if (lo > hi) return;
    if (hi == ~0u) {
        open[std::min(lo, kRegisters - 1)] = std::int64_t(pc);
        return;
    }
    for (unsigned r = lo; r <= std::min(hi, kRegisters - 1); ++r) last[r] = std::int64_t(pc);
}

// Throws at the first broken rule, otherwise returns the flags that the translation needs. It
// takes two passes because a jump can lead forward, to an instruction whose role must already be
// known. Translator repeats few of these tests and must run only on a function that passed.
Shape check(const Function50& f) {
    const std::size_t n = f.code.size();
    if (f.maxStack > kMaxStack) fail("stack too large");
    if (f.lineDefined < 0) fail("bad line number");
    if (f.isVararg > 1) fail("bad vararg flag");
    // The vararg flag counts as one register because 5.0 keeps the `arg` table right after the
    // parameters.
    if (f.numparams + f.isVararg > f.maxStack) fail("parameters beyond the stack");
    // A chunk without line information has an empty list; otherwise Writer51 looks up a line for
    // each old instruction.
    if (!f.lines.empty() && f.lines.size() != n) fail("line count does not match the code");
    if (f.upvalueNames.size() > f.nups) fail("more upvalue names than upvalues");
    // Without a closing return, execution could run past the last instruction.
    if (n == 0 || decode(f.code[n - 1]).op != RETURN) fail("function does not end with a return");
    for (const auto& local : f.locals)
        if (local.start < 0 || local.end < local.start || std::size_t(local.end) > n)
            fail("local range out of the code");

    Shape s;
    s.pseudo.assign(n, 0);
    s.prologueSub.assign(n, 0);
    s.prologueJmp.assign(n, 0);
    s.guarded.assign(n, 0);
    // Marks the FORLOOPs that a prologue leads to. The second pass refuses a loop without the
    // mark, since it would have no FORPREP.
    std::vector<std::uint8_t> loopStarted(n, 0);

    auto reg = [&](std::size_t pc, unsigned r) {
        if (!isRegister(r, f)) failAt(pc, "register out of range");
    };
    // The virtual machine treats the jump after a test as part of the test and reads its offset
    // directly.
    auto followedByJump = [&](std::size_t pc) {
        if (pc + 1 >= n || decode(f.code[pc + 1]).op != JMP) failAt(pc, "test without its jump");
    };
    // First pass: pseudo-instructions and loop prologues, which later checks rely on.
    for (std::size_t pc = 0; pc < n; ++pc) {
        const Ins50 d = decode(f.code[pc]);
        // These words tell CLOSURE what to capture, a register with MOVE or an upvalue with
        // GETUPVAL, and are not executed themselves. Leaving early keeps them from being taken for
        // ordinary code.
        if (s.pseudo[pc]) {
            if (d.op == MOVE) reg(pc, d.b);
            else if (d.op == GETUPVAL) {
                if (d.b >= f.nups) failAt(pc, "upvalue out of range");
            } else failAt(pc, "bad upvalue instruction");
            continue;
        }
        if (d.op == CLOSURE) {
            if (d.bx >= f.protos.size()) failAt(pc, "function out of range");
            // The nested function's upvalue count says how many words follow: a CLOSURE at 10 with
            // two upvalues claims 11 and 12.
            const unsigned nups = f.protos[d.bx].nups;
            if (pc + nups >= n) failAt(pc, "closure without its upvalues");
            for (unsigned k = 1; k <= nups; ++k) s.pseudo[pc + k] = 1;
        }
        // Looks for the start of a numeric for. With SUB at 10 and JMP at 11 with offset 7, the
        // target is 10 + 2 + 7 = 19. There a FORLOOP on the same register must jump back to 12,
        // right behind the JMP, so its offset is -8. If any part differs, the SUB stays a plain
        // subtraction.
        if (d.op == SUB && d.b == d.a && d.c == d.a + 2 && d.c < kConstBase50 && pc + 1 < n) {
            const Ins50 j = decode(f.code[pc + 1]);
            if (j.op == JMP) {
                const std::int64_t t = std::int64_t(pc) + 2 + j.sbx;
                if (t >= 0 && t < std::int64_t(n)) {
                    const Ins50 loop = decode(f.code[std::size_t(t)]);
                    if (loop.op == FORLOOP && loop.a == d.a && std::int64_t(t) + 1 + loop.sbx == std::int64_t(pc) + 2) {
                        if (loopStarted[std::size_t(t)]) failAt(pc, "for loop started twice");
                        loopStarted[std::size_t(t)] = 1;
                        s.prologueSub[pc] = 1;
                        s.prologueJmp[pc + 1] = 1;
                    }
                }
            }
        }
    }
    // Adds to jumpTarget the two places that are no separate instruction after translation: a
    // captured upvalue, and the JMP that merges with its SUB into one FORPREP. Jumping to the SUB
    // itself is allowed.
    auto target = [&](std::size_t pc, std::int32_t sbx) {
        const std::size_t t = jumpTarget(pc, sbx, n);
        if (s.pseudo[t]) failAt(pc, "jump into a closure's upvalues");
        if (s.prologueJmp[t]) failAt(pc, "jump into a for loop's start");
        return t;
    };

    // The last instruction so far that wrote each register, and that wrote every
    // register from a given one up (calls with open results): -1 for none.
    std::vector<std::int64_t> lastWrite(kRegisters, -1), lastOpenWrite(kRegisters, -1);
    for (std::size_t pc = 0; pc < n; ++pc) {
        if (s.pseudo[pc]) continue;
        const Ins50 d = decode(f.code[pc]);
        if (d.op >= NUM_OPS50) failAt(pc, "unknown instruction");
        if (d.op != JMP) reg(pc, d.a);
        switch (d.op) {
        case MOVE:
        case UNM:
        case NOT: reg(pc, d.b); break;
        case LOADK:
            if (d.bx >= f.constants.size()) failAt(pc, "constant out of range");
            break;
        case LOADBOOL:
            // A nonzero C skips the next instruction, so the one at pc + 2 has to exist and be a
            // real instruction.
            if (d.c != 0) {
                if (pc + 2 >= n) failAt(pc, "skip past the end");
                if (s.pseudo[pc + 2] || s.prologueJmp[pc + 2]) failAt(pc, "skip into another instruction");
            }
            break;
        case LOADNIL: reg(pc, d.b); break;
        case GETUPVAL:
        case SETUPVAL:
            if (d.b >= f.nups) failAt(pc, "upvalue out of range");
            break;
        case GETGLOBAL:
        case SETGLOBAL:
            if (d.bx >= f.constants.size() || f.constants[d.bx].type != 4) failAt(pc, "global name is not a string");
            break;
        case GETTABLE:
            reg(pc, d.b);
            checkRk(pc, d.c, f);
            break;
        case SETTABLE:
            checkRk(pc, d.b, f);
            checkRk(pc, d.c, f);
            break;
        case NEWTABLE: break;
        case SELF:
            // SELF puts the object in A+1 as well as the method in A.
            reg(pc, d.a + 1);
            reg(pc, d.b);
            checkRk(pc, d.c, f);
            break;
        case ADD:
        case SUB:
        case MUL:
        case DIV:
        case POW:
            checkRk(pc, d.b, f);
            checkRk(pc, d.c, f);
            break;
        case CONCAT:
            reg(pc, d.c);
            // At least two operands are needed; with C in range, the smaller B is too.
            if (d.b >= d.c) failAt(pc, "bad concatenation range");
            break;
        case JMP: target(pc, d.sbx); break;
        case EQ:
        case LT:
        case LE:
            if (d.a > 1) failAt(pc, "bad comparison flag");
            checkRk(pc, d.b, f);
            checkRk(pc, d.c, f);
            followedByJump(pc);
            break;
        case TEST:
            reg(pc, d.b);
            followedByJump(pc);
            break;
        case CALL:
        case TAILCALL:
            // B is the argument count plus one: with A = 4 and B = 3 the arguments are registers 5
            // and 6, and 4 + 3 - 1 = 6. C counts the results in the same way, but they start at A
            // itself.
            if (d.b != 0) reg(pc, d.a + d.b - 1);
            if (d.c >= 2) reg(pc, d.a + d.c - 2);
            // With an open result count only the stack top tells how many values came back, so the
            // very next instruction has to use them up.
            if (d.c == 0) {
                // At the end of the code a made-up instruction takes the place of the next one. It
                // is no consumer, so the test below fails before it can read s.pseudo past the
                // end.
                const Ins50 next = pc + 1 < n ? decode(f.code[pc + 1]) : Ins50{NUM_OPS50, 0, 1, 0, 0, 0};
                const bool consumer = ((next.op == CALL || next.op == TAILCALL || next.op == RETURN) && next.b == 0) ||
                                      next.op == SETLISTO;
                if (!consumer || s.pseudo[pc + 1]) failAt(pc, "open call without its consumer");
            }
            break;
        case RETURN:
            // B is the value count plus one, and the values start at A.
            if (d.b >= 2) reg(pc, d.a + d.b - 2);
            break;
        case FORLOOP: {
            // Index, limit and step occupy A, A+1 and A+2.
            reg(pc, d.a + 2);
            const std::size_t body = target(pc, d.sbx);
            if (!loopStarted[pc] || body == 0) failAt(pc, "for loop without its start");
            // The 5.1 loop checks its values' types only once, at the start: a body that
            // writes them gets a check before every step, as 5.0 made.
            const auto inBody = [&](std::int64_t at) { return at >= std::int64_t(body); };
            // The prologue's SUB also writes A but sits two places before the body, so it does not
            // set the flag; a write at the body's first instruction or later does.
            for (unsigned r = d.a; r <= d.a + 2; ++r)
                if (inBody(lastWrite[r])) s.guarded[pc] = 1;
            // An open write reaches every register above its start, so any start up to A+2 covers
            // one of the loop's registers.
            for (unsigned lo = 0; lo <= d.a + 2; ++lo)
                if (inBody(lastOpenWrite[lo])) s.guarded[pc] = 1;
            break;
        }
        case TFORLOOP:
            reg(pc, d.a + 2);
            // The call base is A+C+3 and takes the iterator and its two arguments. These registers
            // may lie above maxStack, as the translator raises the stack for them; the limit here
            // is the virtual machine's.
            if (d.a + d.c + 3 + 3 > kMaxStack) failAt(pc, "register out of range");
            followedByJump(pc);
            break;
        case TFORPREP: {
            reg(pc, d.a + 1);
            // The jump must lead to the TFORLOOP on the same registers, since only that
            // instruction uses what the preparation leaves in A and A+1.
            const std::size_t t = target(pc, d.sbx);
            const Ins50 loop = decode(f.code[t]);
            if (loop.op != TFORLOOP || loop.a != d.a) failAt(pc, "generic for without its loop");
            break;
        }
        // Bx is the number of the batch's last item minus one: 34 means items 33 to 35, held in
        // A+1 to A+3.
        case SETLIST: reg(pc, d.a + d.bx % kFieldsPerFlush50 + 1); break;
        case SETLISTO:
            // A later batch is translated into one store for each item, which is impossible when
            // the item count is unknown.
            if (d.bx >= kFieldsPerFlush50) failAt(pc, "open table list past its first flush");
            break;
        case CLOSE: break;
        case CLOSURE: break;
        default: break;
        }
        // Noted after the switch, so that a FORLOOP's own write to its index does not count as a
        // write by the body.
        noteWrites(d, pc, lastWrite, lastOpenWrite);
    }
    return s;
}

// ---- translating ------------------------------------------------------------------------

std::uint32_t tableHint50(unsigned b) { // 5.0's (x & 7) << (x >> 3), clamped
    // b has nine bits, so the shift could reach 63, more than a 32-bit shift allows; the early
    // return prevents that.
    const unsigned shift = b >> 3;
    if (shift > 16) return kMaxTableHint;
    return std::min<std::uint32_t>(std::uint32_t(b & 7) << shift, kMaxTableHint);
}

// Packs a size as three bits of mantissa and an exponent, rounding up so the table is not made too
// small. 50 halves to 25 and then to 13 with e = 2, giving (3 << 3) | 5 = 29, which 5.1 reads as
// 13 * 4 = 52.
unsigned int2fb51(std::uint32_t x) { // 5.1's "floating point byte"
    unsigned e = 0;
    while (x >= 16) {
        x = (x + 1) >> 1;
        ++e;
    }
    return x < 8 ? x : ((e + 1) << 3) | (x - 8);
}

// Translates one checked function, one old instruction at a time, and fills in jump offsets at the
// end, when all new positions are known. The members pc and spare belong to the instruction in
// progress: emit files each new word under pc, and takeSpare counts from spare. Operands go
// through rk before the instruction that uses them is emitted, because rk may emit a LOADK that
// has to come first. The function and its Shape are held by reference and must outlive the
// translator.
struct Translator {
    const Function50& f;
    const Shape& s;
    std::vector<Constant> constants; // the old ones, then the added ones
    // Keyed by bit pattern, so 0.0 and -0.0 remain different constants.
    std::map<std::uint64_t, unsigned> addedNumbers;
    // Indexes of constants that are added on first use and then shared by the whole function.
    std::optional<unsigned> nilConstant, helperConstant, checkConstant;
    std::vector<std::uint32_t> code;
    std::vector<std::uint32_t> source; // old pc of each new instruction
    std::vector<std::uint32_t> map;    // old pc -> first new instruction
    // Differs from map for a guarded loop, where the calls to the check helper come before the
    // FORLOOP itself.
    std::vector<std::uint32_t> loopAt; // old pc of a FORLOOP -> its new FORLOOP instruction
    struct Fixup {
        // Position of the new instruction whose offset is still to be filled in.
        std::size_t at;
        std::size_t oldTarget;
        bool toLoop;
    };
    std::vector<Fixup> fixups;
    unsigned spareBase, maxStack;
    std::size_t pc = 0;
    unsigned spare = 0;

    // Added constants go behind a copy of the old ones, so the indexes in the old code stay valid.
    Translator(const Function50& fn, const Shape& sh) : f(fn), s(sh), constants(fn.constants) {
        spareBase = f.maxStack;
        maxStack = f.maxStack;
    }

    void emit(std::uint32_t i) {
        code.push_back(i);
        source.push_back(static_cast<std::uint32_t>(pc));
    }
    void needStack(unsigned top) { maxStack = std::max(maxStack, top); }
    // Hands out registers above the function's own, so no live value is overwritten. With an old
    // stack of 10 the first two are 10 and 11, and maxStack becomes 12. The count restarts with
    // each old instruction, which lets all of them share the same few registers.
    unsigned takeSpare() {
        const unsigned r = spareBase + spare++;
        needStack(r + 1);
        return r;
    }
    unsigned addConstant(const Constant& k) {
        if (constants.size() > kMaxBx) fail("too many constants");
        constants.push_back(k);
        return static_cast<unsigned>(constants.size() - 1);
    }
    unsigned stringConstant(const char* text) { // with its closing zero, as chunks store strings
        return addConstant(Constant{4, 0, std::as_bytes(std::span(text, std::strlen(text) + 1))});
    }
    // Reuses an added constant first, then one of the function's own. The search ends at index 255
    // because a match beyond it would need a LOADK anyway.
    unsigned numberConstant(double value) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        if (auto it = addedNumbers.find(bits); it != addedNumbers.end()) return it->second;
        for (std::size_t i = 0; i < f.constants.size() && i <= kMaxRkConst51; ++i)
            if (f.constants[i].type == 3 && f.constants[i].number == bits) return addedNumbers[bits] = unsigned(i);
        return addedNumbers[bits] = addConstant(Constant{3, bits, {}});
    }
    // A constant as an RK operand: directly when 5.1 can name it, else loaded into a spare register.
    unsigned rkConstant(unsigned k) {
        // Constant 3 becomes operand 259, while constant 300 does not fit and is loaded into a
        // register.
        if (k <= kMaxRkConst51) return kConstBit51 | k;
        const unsigned r = takeSpare();
        emit(abx(op51::LOADK, r, k));
        return r;
    }
    unsigned rk(unsigned x) { return x >= kConstBase50 ? rkConstant(x - kConstBase50) : x; }
    // The position is recorded before emit appends the word there. The operand stays 0 so that
    // translate can later merge the offset in with a plain OR.
    void jump(unsigned op, unsigned a, std::size_t oldTarget, bool toLoop = false) {
        fixups.push_back({code.size(), oldTarget, toLoop});
        emit(abx(op, a, 0));
    }

    void translate() {
        const std::size_t n = f.code.size();
        map.assign(n + 1, 0);
        loopAt.assign(n, 0);
        code.reserve(n + n / 8);
        for (pc = 0; pc < n; ++pc) {
            // Taken before anything is emitted, so a jump to an old instruction lands on the first
            // word of its replacement, including any constant it loads.
            map[pc] = static_cast<std::uint32_t>(code.size());
            spare = 0;
            one(decode(f.code[pc]));
        }
        // The end of a local's range may be one past the last instruction, so that position needs
        // an entry too.
        map[n] = static_cast<std::uint32_t>(code.size());
        // LOADBOOL still skips exactly one word in 5.1, so the skipped instruction must have
        // become exactly one. An instruction that grew, for instance by a LOADK, is refused.
        for (std::size_t pc0 = 0; pc0 + 1 < n; ++pc0) {
            const Ins50 d = decode(f.code[pc0]);
            if (d.op == LOADBOOL && d.c != 0 && !s.pseudo[pc0] && map[pc0 + 2] - map[pc0 + 1] != 1)
                failAt(pc0, "skipped instruction is not a single instruction");
        }
        for (const auto& fix : fixups) {
            // A FORPREP goes straight to the FORLOOP; any other jump to that old position runs the
            // value check first.
            const std::int64_t to = fix.toLoop ? loopAt[fix.oldTarget] : map[fix.oldTarget];
            // From position 10 to 25 the offset is 14, as it counts from the next instruction.
            const std::int64_t offset = to - std::int64_t(fix.at) - 1;
            if (offset < -kMaxSbx || offset > kMaxSbx) fail("jump too long");
            code[fix.at] |= std::uint32_t(offset + kMaxSbx) << 14;
        }
        if (maxStack > kMaxStack) fail("stack too large");
    }

    void one(const Ins50& d) {
        if (s.pseudo[pc]) { // MOVE 0 B or GETUPVAL 0 B, kept as they are
            emit(abc(d.op == MOVE ? op51::MOVE : op51::GETUPVAL, 0, d.b, 0));
            return;
        }
        switch (d.op) {
        case MOVE: emit(abc(op51::MOVE, d.a, d.b, 0)); break;
        case LOADK: emit(abx(op51::LOADK, d.a, d.bx)); break;
        // Both flags are reduced to 0 or 1, whatever the old operand held.
        case LOADBOOL: emit(abc(op51::LOADBOOL, d.a, d.b != 0, d.c != 0)); break;
        case LOADNIL: emit(abc(op51::LOADNIL, d.a, d.b, 0)); break;
        case GETUPVAL: emit(abc(op51::GETUPVAL, d.a, d.b, 0)); break;
        case GETGLOBAL: emit(abx(op51::GETGLOBAL, d.a, d.bx)); break;
        case SETGLOBAL: emit(abx(op51::SETGLOBAL, d.a, d.bx)); break;
        case SETUPVAL: emit(abc(op51::SETUPVAL, d.a, d.b, 0)); break;
        case GETTABLE: {
            const unsigned c = rk(d.c);
            emit(abc(op51::GETTABLE, d.a, d.b, c));
            break;
        }
        case SETTABLE: {
            // If both constants are out of RK range they get different spare registers, because
            // spare is not reset in between.
            const unsigned b = rk(d.b), c = rk(d.c);
            emit(abc(op51::SETTABLE, d.a, b, c));
            break;
        }
        case NEWTABLE: {
            // 5.0 stores the hash size as a power of two: C = 5 asks for 32 slots, which int2fb51
            // turns into 24. The cap keeps a large operand from shifting too far or reserving a
            // huge table.
            const std::uint32_t hash = d.c == 0 ? 0 : (d.c > 16 ? kMaxTableHint : std::min(kMaxTableHint, 1u << d.c));
            emit(abc(op51::NEWTABLE, d.a, int2fb51(tableHint50(d.b)), int2fb51(hash)));
            break;
        }
        case SELF: {
            const unsigned c = rk(d.c);
            emit(abc(op51::SELF, d.a, d.b, c));
            break;
        }
        case SUB:
            // 5.1's FORPREP does the subtraction and the jump in one instruction. Its loop also
            // copies the index to A+3, hence a stack of at least A + 4.
            if (s.prologueSub[pc]) { // SUB A A A+2; JMP -> FORPREP A (to the FORLOOP)
                const std::size_t loop = std::size_t(std::int64_t(pc) + 2 + decode(f.code[pc + 1]).sbx);
                needStack(d.a + 4);
                jump(op51::FORPREP, d.a, loop, true);
                return;
            }
            [[fallthrough]];
        case ADD:
        case MUL:
        case DIV:
        case POW: {
            static constexpr unsigned kArith[] = {op51::ADD, op51::SUB, op51::MUL, op51::DIV, op51::POW};
            const unsigned b = rk(d.b), c = rk(d.c);
            emit(abc(kArith[d.op - ADD], d.a, b, c));
            break;
        }
        case UNM: emit(abc(op51::UNM, d.a, d.b, 0)); break;
        case NOT: emit(abc(op51::NOT, d.a, d.b, 0)); break;
        case CONCAT: emit(abc(op51::CONCAT, d.a, d.b, d.c)); break;
        case JMP:
            // Emitting nothing gives this position the same map entry as the body's first
            // instruction.
            if (s.prologueJmp[pc]) return; // part of the FORPREP
            jump(op51::JMP, 0, std::size_t(std::int64_t(pc) + 1 + d.sbx));
            break;
        case EQ:
        case LT:
        case LE: {
            static constexpr unsigned kCompare[] = {op51::EQ, op51::LT, op51::LE};
            const unsigned b = rk(d.b), c = rk(d.c);
            emit(abc(kCompare[d.op - EQ], d.a, b, c));
            break;
        }
        case TEST:
            // 5.0's TEST copies B to A when it holds, which is what TESTSET does. With A and B
            // equal there is nothing to copy.
            if (d.a == d.b) emit(abc(op51::TEST, d.a, 0, d.c));
            else emit(abc(op51::TESTSET, d.a, d.b, d.c));
            break;
        case CALL: emit(abc(op51::CALL, d.a, d.b, d.c)); break;
        case TAILCALL: emit(abc(op51::TAILCALL, d.a, d.b, d.c)); break;
        case RETURN: emit(abc(op51::RETURN, d.a, d.b, 0)); break;
        case FORLOOP:
            needStack(d.a + 4);
            // The helper and its three arguments take four spare registers in a row. CALL with
            // operands 4 and 4 passes three values and returns three, which then replace the
            // loop's own.
            if (s.guarded[pc]) { // (index, limit, step) := check(index, limit, step)
                if (!checkConstant) checkConstant = stringConstant(kForCheckHelper);
                const unsigned r = takeSpare();
                for (int k = 0; k < 3; ++k) takeSpare();
                emit(abx(op51::GETGLOBAL, r, *checkConstant));
                for (unsigned k = 0; k < 3; ++k) emit(abc(op51::MOVE, r + 1 + k, d.a + k, 0));
                emit(abc(op51::CALL, r, 4, 4));
                for (unsigned k = 0; k < 3; ++k) emit(abc(op51::MOVE, d.a + k, r + k, 0));
            }
            // Recorded after the check sequence, so entry through FORPREP bypasses it.
            loopAt[pc] = static_cast<std::uint32_t>(code.size());
            jump(op51::FORLOOP, d.a, std::size_t(std::int64_t(pc) + 1 + d.sbx));
            break;
        case TFORLOOP: {
            // R(A+2..A+2+C) := R(A)(R(A+1), R(A+2)) through the 5.0 call base, then the
            // loop goes on (the following JMP) unless R(A+2) is nil.
            const unsigned nvar = d.c + 1, cb = d.a + d.c + 3;
            needStack(cb + std::max(3u, nvar));
            emit(abc(op51::MOVE, cb, d.a, 0));
            emit(abc(op51::MOVE, cb + 1, d.a + 1, 0));
            emit(abc(op51::MOVE, cb + 2, d.a + 2, 0));
            emit(abc(op51::CALL, cb, 3, nvar + 1));
            for (unsigned k = 0; k < nvar; ++k) emit(abc(op51::MOVE, d.a + 2 + k, cb + k, 0));
            if (!nilConstant) nilConstant = addConstant(Constant{});
            // EQ with A = 0 skips the next instruction when both sides are equal, so a nil first
            // variable passes over the JMP and ends the loop.
            emit(abc(op51::EQ, 0, d.a + 2, rkConstant(*nilConstant)));
            break;
        }
        case TFORPREP: {
            if (!helperConstant) helperConstant = stringConstant(kForPrepHelper);
            // Three registers in a row hold the helper and copies of A and A+1; its two results
            // then replace A and A+1 before the jump to the TFORLOOP.
            const unsigned r = takeSpare();
            takeSpare();
            takeSpare();
            emit(abx(op51::GETGLOBAL, r, *helperConstant));
            emit(abc(op51::MOVE, r + 1, d.a, 0));
            emit(abc(op51::MOVE, r + 2, d.a + 1, 0));
            emit(abc(op51::CALL, r, 3, 3));
            emit(abc(op51::MOVE, d.a, r, 0));
            emit(abc(op51::MOVE, d.a + 1, r + 1, 0));
            jump(op51::JMP, 0, std::size_t(std::int64_t(pc) + 1 + d.sbx));
            break;
        }
        case SETLIST:
        case SETLISTO: {
            // Bx = 34 gives base 32 and count 3, hence items 33, 34 and 35. A count of 0 tells 5.1
            // to take everything up to the stack top.
            const unsigned base = d.bx - d.bx % kFieldsPerFlush50;
            const unsigned count = d.op == SETLISTO ? 0 : d.bx % kFieldsPerFlush50 + 1;
            if (base == 0) {
                emit(abc(op51::SETLIST, d.a, count, 1));
            } else { // 5.1 flushes 50 at a time: later 5.0 flushes store each item by number
                for (unsigned i = 1; i <= count; ++i) {
                    // Starting over for each item lets all keys that need a LOADK share one
                    // register.
                    spare = 0;
                    const unsigned key = rkConstant(numberConstant(double(base + i)));
                    emit(abc(op51::SETTABLE, d.a, key, d.a + i));
                }
            }
            break;
        }
        case CLOSE: emit(abc(op51::CLOSE, d.a, 0, 0)); break;
        case CLOSURE: emit(abx(op51::CLOSURE, d.a, d.bx)); break;
        default: failAt(pc, "unknown instruction");
        }
    }
};

// ---- writing ----------------------------------------------------------------------------

struct Writer51 {
    std::vector<std::byte>& out;

    void u8(unsigned v) { out.push_back(std::byte(v & 0xFF)); }
    void u32(std::uint32_t v) {
        const std::size_t at = out.size();
        out.resize(at + 4);
        std::memcpy(out.data() + at, &v, 4); // both sides little-endian
    }
    void u64(std::uint64_t v) {
        const std::size_t at = out.size();
        out.resize(at + 8);
        std::memcpy(out.data() + at, &v, 8);
    }
    // An absent string is written as length 0, which keeps it distinct from an empty one, whose
    // closing zero makes the length 1.
    void string(std::span<const std::byte> bytes, bool present) {
        u64(present ? bytes.size() : 0);
        if (present) out.insert(out.end(), bytes.begin(), bytes.end());
    }

    // Checks and translates the function before writing any of its parts, then recurses, so a
    // nested function gets its own Shape, constants and stack size. 5.1 wants code, constants and
    // nested functions first, and lines, locals and upvalue names after them.
    void function(const Function50& f) {
        const Shape shape = check(f);
        Translator t(f, shape);
        t.translate();

        string(f.source, f.hasSource);
        u32(static_cast<std::uint32_t>(f.lineDefined));
        std::int32_t last = 0;
        if (f.lineDefined != 0)
            for (auto line : f.lines) last = std::max(last, line);
        u32(static_cast<std::uint32_t>(last));
        u8(f.nups);
        u8(f.numparams);
        u8(f.isVararg ? 7 : 0); // has arg, is vararg, needs arg: 5.1 makes the 5.0 `arg` table
        // translate has limited this to 250, so it fits the single byte.
        u8(t.maxStack);

        u32(static_cast<std::uint32_t>(t.code.size()));
        const std::size_t at = out.size();
        out.resize(at + t.code.size() * 4);
        std::memcpy(out.data() + at, t.code.data(), t.code.size() * 4);

        u32(static_cast<std::uint32_t>(t.constants.size()));
        for (const auto& k : t.constants) {
            u8(k.type);
            if (k.type == 3) u64(k.number);
            else if (k.type == 4) string(k.text, true);
        }
        u32(static_cast<std::uint32_t>(f.protos.size()));
        for (const auto& p : f.protos) function(p);

        if (f.lines.empty()) {
            u32(0);
        } else {
            u32(static_cast<std::uint32_t>(t.code.size()));
            // Each new instruction inherits the line of the old one it came from, so error
            // messages still point to the script's lines.
            for (auto old : t.source) u32(static_cast<std::uint32_t>(f.lines[old]));
        }
        u32(static_cast<std::uint32_t>(f.locals.size()));
        for (const auto& local : f.locals) {
            string(local.name, local.hasName);
            u32(t.map[std::size_t(local.start)]);
            // An end equal to the old code length finds the extra last entry of map.
            u32(t.map[std::size_t(local.end)]);
        }
        u32(static_cast<std::uint32_t>(f.upvalueNames.size()));
        for (const auto& [name, present] : f.upvalueNames) string(name, present);
    }
};

bool hasSignature(std::span<const std::byte> bytes) {
    return bytes.size() >= 4 && bytes[0] == std::byte{0x1B} && bytes[1] == std::byte{'L'} &&
           bytes[2] == std::byte{'u'} && bytes[3] == std::byte{'a'};
}

} // namespace

// Tests the header, reads the whole function tree, and then lets Writer51 check, translate and
// write it function by function. A failure at any depth throws, so the caller gets no partial
// chunk.
std::vector<std::byte> adaptChunk(std::span<const std::byte> chunk) {
    if (chunk.size() < kHeader50 || !hasSignature(chunk)) fail("not a compiled Lua chunk");
    // Version 5.0, little-endian, int 4, instruction 4, fields 6/8/9/9, number 8; offset 7
    // (size_t) is tested on its own.
    constexpr std::pair<std::size_t, std::uint8_t> kRequired[]{{4, 0x50}, {5, 1},  {6, 4},  {8, 4}, {9, 6},
                                                               {10, 8},   {11, 9}, {12, 9}, {13, 8}};
    for (const auto& [offset, value] : kRequired)
        if (std::to_integer<std::uint8_t>(chunk[offset]) != value) fail("unsupported chunk layout");
    const unsigned sizeT = std::to_integer<unsigned>(chunk[7]);
    if (sizeT != 4 && sizeT != 8) fail("unsupported size_t");

    Reader50 reader{readerOf(chunk), sizeT};
    // The layout bytes were tested by offset above, so reading starts at the main function.
    reader.r.position = kHeader50;
    Function50 main;
    try {
        reader.function(main, 0);
    } catch (const std::runtime_error& e) {
        // Errors from fail already have the prefix and pass unchanged; those from BinaryReader get
        // it here.
        if (std::string_view(e.what()).starts_with("luascript: ")) throw;
        fail(e.what()); // a truncated chunk
    }
    // The main function must account for all of the input.
    if (reader.r.remaining() != 0) fail("bytes after the chunk");

    std::vector<std::byte> out;
    out.reserve(chunk.size() + chunk.size() / 2);
    // 5.1, official format, little-endian, int 4, size_t 8, instruction 4, number 8, not integral.
    for (unsigned b : {0x1Bu, unsigned('L'), unsigned('u'), unsigned('a'), 0x51u, 0u, 1u, 4u, 8u, 4u, 8u, 0u})
        out.push_back(std::byte(b));
    Writer51{out}.function(main);
    return out;
}

} // namespace ts2::luascript

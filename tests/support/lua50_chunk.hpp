/*
 * Serialises a hand-assembled tree of functions into the bytes of a precompiled chunk. A test
 * fills a Function with instruction words from abc, abx and asbx, takes constant indices from k,
 * and passes the result to chunk. That writes the header, then lets Writer walk the tree depth
 * first into one growing byte vector. Operands and counts go out as given, so the test itself must
 * keep them in range and consistent.
 */
#pragma once
// A test-only writer of Lua 5.0 chunks as the game ships them, so that tests can build
// exact bytecode programs (the translator's input) without a Lua 5.0 compiler.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ts2::test::lua50 {

// The position in the list is the opcode number that goes into the instruction word, from MOVE = 0
// to CLOSURE = 34, so entries must not be reordered or inserted.
enum Op : unsigned {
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
    CLOSURE
};

// 5.0 layout: opcode bits 0-5, C 6-14, B 15-23, A 24-31; Bx is C and B together.
inline std::uint32_t abc(Op op, unsigned a, unsigned b, unsigned c) {
    // The operands are not masked: a C above 511 would spill into B. For example abc(ADD, 2, 0, 1)
    // is 12 | 1 << 6 | 2 << 24 = 0x0200004C.
    return unsigned(op) | (c << 6) | (b << 15) | (a << 24);
}
inline std::uint32_t abx(Op op, unsigned a, unsigned bx) { return unsigned(op) | (bx << 6) | (a << 24); }
// Signed offsets are stored with a bias of 131071, half of the 18-bit maximum, so 0 is stored as
// 131071 and -1 as 131070.
inline std::uint32_t asbx(Op op, unsigned a, int sbx) { return abx(op, a, unsigned(sbx + 131071)); }
// An RK operand naming constant k.
inline unsigned K(unsigned k) { return 250 + k; }

// A constant: nil, a number or a string.
struct Constant {
    int type = 0; // 0 nil, 3 number, 4 string
    double number = 0;
    std::string text;
    Constant() = default;
    Constant(double n) : type(3), number(n) {}
    Constant(std::string s) : type(4), text(std::move(s)) {}
    // Needed beside the std::string constructor: k("print") would otherwise take two user-defined
    // conversions, which C++ does not chain implicitly.
    Constant(const char* s) : type(4), text(s) {}
    // The type takes part in the comparison, so nil and the number 0 stay distinct although both
    // hold number == 0.
    friend bool operator==(const Constant&, const Constant&) = default;
};

struct Local {
    std::string name;
    std::int32_t start = 0, end = 0;
};

// Nested functions are held by value, so a child must be complete before it is copied into protos.
// The nups byte is written independently of the size of upvalues, so a test that needs them to
// agree sets both.
struct Function {
    std::string source = "=test";
    bool hasSource = true;
    std::int32_t lineDefined = 0;
    std::uint8_t nups = 0, numparams = 0, isVararg = 0, maxStack = 2;
    std::vector<std::uint32_t> code;
    bool withLines = true; // one line per instruction (10 + pc) when true
    std::vector<Local> locals;
    std::vector<std::string> upvalues;
    std::vector<Constant> constants;
    std::vector<Function> protos;

    // Returns the index of an equal constant or appends a new one: k("a"), k(1), k("a") give 0, 1,
    // 0 and leave two entries. The result is a plain index, as abx takes it; an RK operand needs K
    // around it.
    unsigned k(Constant c) {
        for (std::size_t i = 0; i < constants.size(); ++i)
            if (constants[i] == c) return unsigned(i);
        constants.push_back(std::move(c));
        return unsigned(constants.size() - 1);
    }
    Function& add(std::uint32_t i) {
        code.push_back(i);
        return *this;
    }
};

struct Writer {
    unsigned sizeT = 4;
    std::vector<std::byte> out;

    // The mask lets u32 pass shifted values without trimming them first.
    void u8(unsigned v) { out.push_back(std::byte(v & 0xFF)); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(v >> (8 * i));
    }
    void size(std::uint64_t v) {
        u32(std::uint32_t(v));
        // The high half exists only in chunks with 8-byte sizes; with any other sizeT it is
        // dropped.
        if (sizeT == 8) u32(std::uint32_t(v >> 32));
    }
    void str(const std::string& s, bool present = true) {
        // The length counts the closing zero byte, so "ab" is written as 3 and three bytes. An
        // absent string is a bare 0, which differs from an empty one, written as 1 and a zero
        // byte.
        size(present ? s.size() + 1 : 0);
        if (!present) return;
        for (char c : s) u8(static_cast<unsigned char>(c));
        u8(0);
    }
    // The format has no field tags, so a reader relies on exactly this order, with the nested
    // functions before the function's own code.
    void function(const Function& f) {
        str(f.source, f.hasSource);
        u32(std::uint32_t(f.lineDefined));
        u8(f.nups);
        u8(f.numparams);
        u8(f.isVararg);
        u8(f.maxStack);
        // Without line information the count is 0 and no entries follow.
        u32(f.withLines ? std::uint32_t(f.code.size()) : 0);
        if (f.withLines)
            for (std::size_t pc = 0; pc < f.code.size(); ++pc) u32(std::uint32_t(10 + pc));
        u32(std::uint32_t(f.locals.size()));
        for (const auto& l : f.locals) {
            str(l.name);
            u32(std::uint32_t(l.start));
            u32(std::uint32_t(l.end));
        }
        u32(std::uint32_t(f.upvalues.size()));
        for (const auto& u : f.upvalues) str(u);
        u32(std::uint32_t(f.constants.size()));
        for (const auto& c : f.constants) {
            if (c.type == 0) {
                u8(0);
            } else if (c.type == 3) {
                u8(3);
                std::uint64_t bits;
                // The bits are copied out and written by shifts, which puts the low half first
                // whatever the host's byte order.
                std::memcpy(&bits, &c.number, 8);
                u32(std::uint32_t(bits));
                u32(std::uint32_t(bits >> 32));
            } else {
                u8(4);
                str(c.text);
            }
        }
        u32(std::uint32_t(f.protos.size()));
        for (const auto& p : f.protos) function(p);
        u32(std::uint32_t(f.code.size()));
        for (auto i : f.code) u32(i);
    }
};

// The whole chunk: the 5.0 header (little-endian, int 4, size_t sizeT, instruction 4,
// fields 6/8/9/9, number 8, the test number) and the main function.
inline std::vector<std::byte> chunk(const Function& main, unsigned sizeT = 4) {
    // The same sizeT goes to the writer and into the header, since a reader sizes each string
    // length by the header's value.
    Writer w{sizeT, {}};
    for (unsigned b :
         {0x1Bu, unsigned('L'), unsigned('u'), unsigned('a'), 0x50u, 1u, 4u, sizeT, 4u, 6u, 8u, 9u, 9u, 8u})
        w.u8(b);
    const double test = 3.14159265358979323846E7;
    std::uint64_t bits;
    std::memcpy(&bits, &test, 8);
    w.u32(std::uint32_t(bits));
    w.u32(std::uint32_t(bits >> 32));
    w.function(main);
    return w.out;
}

} // namespace ts2::test::lua50

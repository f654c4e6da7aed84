// The sample object scripts: Lua 5.0 chunks made with the test writer of 5.0 chunks, so
// that the runtime translates, loads and runs them as it does the game's.

#include "sample_install.hpp"

#include "content/object_scripts.hpp"

#include "../../tests/support/lua50_chunk.hpp"

#include <string>

namespace sample {
namespace {

namespace l = ts2::test::lua50;
using l::abc;
using l::abx;
using l::asbx;
using l::K;

// Lays out the resource body as a zero word, the name's length as a little-endian word, the name's
// bytes without a terminator, then the chunk up to the end. The 13 characters of SampleHelpers are
// thus preceded by the bytes 0D 00 00 00.
std::vector<std::byte> resource(const std::string& name, const l::Function& f) {
    std::vector<std::byte> out;
    auto word = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(std::byte((v >> (8 * i)) & 0xFF));
    };
    word(0);
    word(static_cast<std::uint32_t>(name.size()));
    for (char c : name) out.push_back(std::byte(static_cast<unsigned char>(c)));
    const auto chunk = l::chunk(f);
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// SampleItems = {10, 20, ..., 400}; table.insert(SampleItems, 410);
// SampleCount = table.getn(SampleItems); SampleSum = the sum of items 1..SampleCount.
l::Function helperModule() {
    l::Function f;
    f.source = "=SampleHelpers";
    f.maxStack = 40;
    f.code.push_back(abc(l::NEWTABLE, 0, 0x2D, 0));
    for (unsigned i = 1; i <= 32; ++i) f.code.push_back(abx(l::LOADK, i, f.k(double(i * 10))));
    // Lua 5.0 stores list items in batches of 32, and the operand is the last item's index counted
    // from 0. 31 therefore stores registers 1 to 32 as items 1 to 32.
    f.code.push_back(abx(l::SETLIST, 0, 31));
    for (unsigned i = 1; i <= 8; ++i) f.code.push_back(abx(l::LOADK, i, f.k(double((32 + i) * 10))));
    // 39 is 32 + 7: the batch starts after item 32 and holds 8 values, so registers 1 to 8 become
    // items 33 to 40.
    f.code.push_back(abx(l::SETLIST, 0, 39));
    const unsigned table = f.k("table"), k0 = f.k(0.0), k1 = f.k(1.0);
    // R(0) keeps the table throughout. After the insert, getn gives 41 in R(1), which is also the
    // loop's limit. FORLOOP adds the step before it tests, so SUB first takes one step off the
    // start and JMP goes straight to FORLOOP; the body then sees 1 to 41 and R(2) ends at 8610.
    for (auto i : {abx(l::SETGLOBAL, 0, f.k("SampleItems")),
                   abx(l::GETGLOBAL, 1, table),
                   abc(l::GETTABLE, 1, 1, K(f.k("insert"))),
                   abc(l::MOVE, 2, 0, 0),
                   abx(l::LOADK, 3, f.k(410.0)),
                   abc(l::CALL, 1, 3, 1),
                   abx(l::GETGLOBAL, 1, table),
                   abc(l::GETTABLE, 1, 1, K(f.k("getn"))),
                   abc(l::MOVE, 2, 0, 0),
                   abc(l::CALL, 1, 2, 2),
                   abx(l::SETGLOBAL, 1, f.k("SampleCount")),
                   abx(l::LOADK, 2, k0),
                   abx(l::LOADK, 3, k1),
                   abc(l::MOVE, 4, 1, 0),
                   abx(l::LOADK, 5, k1),
                   abc(l::SUB, 3, 3, 5),
                   asbx(l::JMP, 0, 2),
                   abc(l::GETTABLE, 6, 0, 3),
                   abc(l::ADD, 2, 2, 6),
                   asbx(l::FORLOOP, 3, -3),
                   abx(l::SETGLOBAL, 2, f.k("SampleSum")),
                   abc(l::RETURN, 0, 1, 0)})
        f.code.push_back(i);
    return f;
}

// The global is looked up when the chunk runs and called with no arguments and no results kept, so
// an undefined name raises a Lua error there instead of at load time.
l::Function refusingModule() {
    l::Function f;
    f.source = "=SampleRefusing";
    f.code = {abx(l::GETGLOBAL, 0, f.k("KissingPointsUnlock")), abc(l::CALL, 0, 1, 1), abc(l::RETURN, 0, 1, 0)};
    return f;
}

// Ends with SetScriptReturnValue(RK(a) <compare> RK(b)); `callee` sits in R(c).
void returnCompare(l::Function& f, l::Op compare, unsigned a, unsigned b, unsigned c) {
    // With 1 as its first operand, a true comparison runs the JMP, which lands on the LOADBOOL for
    // true; a false one skips the JMP and loads false, which also skips the other LOADBOOL. R(c)
    // is filled before the comparison and R(c + 1) takes the answer, so neither compared register
    // may be R(c), and maxStack must be at least c + 2.
    for (auto i :
         {abx(l::GETGLOBAL, c, f.k("SetScriptReturnValue")), abc(compare, 1, a, b), asbx(l::JMP, 0, 1),
          abc(l::LOADBOOL, c + 1, 0, 1), abc(l::LOADBOOL, c + 1, 1, 0), abc(l::CALL, c, 2, 1), abc(l::RETURN, 0, 1, 0)})
        f.code.push_back(i);
}
void returnEquals(l::Function& f, unsigned a, unsigned b, unsigned c) { returnCompare(f, l::EQ, a, b, c); }

// for k, v in SampleItems do s = s + v end (5.0 iterates a table with next).
l::Function loopScript() {
    l::Function f;
    f.source = "=SampleLoop";
    f.maxStack = 8;
    // R(1) to R(3) hold the iterator, the table and the key, and R(4) the value. TFORPREP puts
    // next in R(1) and jumps to TFORLOOP; while a key comes back, the JMP returns to the ADD, and
    // a nil key skips it. The iterator call uses registers 5 to 7, hence a maxStack of 8. The
    // total must match the 8610 that helperModule left in SampleSum.
    f.code = {abx(l::LOADK, 0, f.k(0.0)), abx(l::GETGLOBAL, 1, f.k("SampleItems")),
              abc(l::LOADNIL, 2, 4, 0),   asbx(l::TFORPREP, 1, 1),
              abc(l::ADD, 0, 0, 4),       abc(l::TFORLOOP, 1, 0, 1),
              asbx(l::JMP, 0, -3),        abx(l::GETGLOBAL, 1, f.k("SampleSum"))};
    returnEquals(f, 0, 1, 2);
    return f;
}

// BitwiseAnd(SampleCount, 1) == 1
l::Function bitsScript() {
    l::Function f;
    f.source = "=SampleBits";
    f.maxStack = 5;
    const unsigned k1 = f.k(1.0);
    // The constant 1 serves as the mask and as the expected answer: SampleCount is 41, which is
    // odd, so the lowest bit is set.
    f.code = {abx(l::GETGLOBAL, 0, f.k("BitwiseAnd")), abx(l::GETGLOBAL, 1, f.k("SampleCount")), abx(l::LOADK, 2, k1),
              abc(l::CALL, 0, 3, 2)};
    returnEquals(f, 0, K(k1), 1);
    return f;
}

// nGameState.SetProperty("visits", SampleCount); GetProperty("visits") == 41
l::Function stateScript() {
    l::Function f;
    f.source = "=SampleState";
    f.maxStack = 5;
    const unsigned ns = f.k("nGameState"), visits = f.k("visits");
    // Both functions are called without a self argument, and R(0) is reloaded for the second
    // because the first call used it up. The expected 41 is a constant here, so a change to the
    // number of items in helperModule must be repeated in it.
    f.code = {abx(l::GETGLOBAL, 0, ns),
              abc(l::GETTABLE, 0, 0, K(f.k("SetProperty"))),
              abx(l::LOADK, 1, visits),
              abx(l::GETGLOBAL, 2, f.k("SampleCount")),
              abc(l::CALL, 0, 3, 1),
              abx(l::GETGLOBAL, 0, ns),
              abc(l::GETTABLE, 0, 0, K(f.k("GetProperty"))),
              abx(l::LOADK, 1, visits),
              abc(l::CALL, 0, 2, 2)};
    returnEquals(f, 0, K(f.k(41.0)), 1);
    return f;
}

// A script whose code starts with R(0) = className.new():method().
l::Function methodOfNew(const char* source, std::uint8_t maxStack, const char* className, const char* method) {
    // SELF puts the new object in R(1) as the only argument and the method in R(0), and the call
    // leaves its single result in R(0). No RETURN is added: the caller must append the rest of the
    // code.
    l::Function f;
    f.source = source;
    f.maxStack = maxStack;
    f.code = {abx(l::GETGLOBAL, 0, f.k(className)), abc(l::GETTABLE, 0, 0, K(f.k("new"))), abc(l::CALL, 0, 1, 2),
              abc(l::SELF, 0, 0, K(f.k(method))), abc(l::CALL, 0, 2, 2)};
    return f;
}

// 0 < table.getn(ObjectManager.new():getObjectIds()): the lot has objects.
l::Function objectsScript() {
    l::Function f = methodOfNew("=SampleObjects", 5, "ObjectManager", "getObjectIds");
    // The list stays in R(0), its length goes to R(1), and R(2) is free again for returnCompare
    // after the call.
    for (auto i : {abx(l::GETGLOBAL, 1, f.k("table")), abc(l::GETTABLE, 1, 1, K(f.k("getn"))), abc(l::MOVE, 2, 0, 0),
                   abc(l::CALL, 1, 2, 2)})
        f.code.push_back(i);
    returnCompare(f, l::LT, K(f.k(0.0)), 1, 2);
    return f;
}

// Asks for the name of object 999, which the lot does not have: an object error.
l::Function nameScript() {
    l::Function f;
    f.source = "=SampleName";
    f.maxStack = 3;
    f.code = {abx(l::GETGLOBAL, 0, f.k("GetObjectName")), abx(l::LOADK, 1, f.k(999.0)), abc(l::CALL, 0, 2, 1),
              abc(l::RETURN, 0, 1, 0)};
    return f;
}

// 0 < nWorld.GetLotSizeX(): the lot's bounds reach the scripts.
l::Function lotSizeScript() {
    l::Function f;
    f.source = "=SampleLotSize";
    f.maxStack = 4;
    f.code = {abx(l::GETGLOBAL, 0, f.k("nWorld")), abc(l::GETTABLE, 0, 0, K(f.k("GetLotSizeX"))),
              abc(l::CALL, 0, 1, 2)};
    returnCompare(f, l::LT, K(f.k(0.0)), 0, 1);
    return f;
}

// Neighborhood.new():getWitchLotType() == 0: the neighborhood knows the lot the scripts run on.
l::Function lotTypeScript() {
    l::Function f = methodOfNew("=SampleLotType", 4, "Neighborhood", "getWitchLotType");
    returnEquals(f, 0, K(f.k(0.0)), 1);
    return f;
}

} // namespace

// Adds the chunks to the caller's image without writing it to disk. The loop, bits and state
// scripts read globals that helperModule sets, so that module has to run before them.
void addLuaScripts(ts2::dbpf::PackageImage& image) {
    using ts2::content::kScriptModuleType;
    using ts2::content::kScriptType;
    // Shared by modules and scripts alike, so the instance numbers keep the entries apart: 0x71xx
    // for modules and 0x72xx for scripts.
    constexpr std::uint32_t group = 0x7FD46CD0;
    image.put({kScriptModuleType, group, 0x7101, 0}, resource("SampleHelpers", helperModule()));
    image.put({kScriptModuleType, group, 0x7102, 0}, resource("SampleRefusing", refusingModule()));
    image.put({kScriptType, group, 0x7201, 0}, resource("SampleLoop", loopScript()));
    image.put({kScriptType, group, 0x7202, 0}, resource("SampleBits", bitsScript()));
    image.put({kScriptType, group, 0x7203, 0}, resource("SampleState", stateScript()));
    image.put({kScriptType, group, 0x7204, 0}, resource("SampleName", nameScript()));
    image.put({kScriptType, group, 0x7205, 0}, resource("SampleObjects", objectsScript()));
    image.put({kScriptType, group, 0x7206, 0}, resource("SampleLotSize", lotSizeScript()));
    image.put({kScriptType, group, 0x7207, 0}, resource("SampleLotType", lotTypeScript()));
}

} // namespace sample

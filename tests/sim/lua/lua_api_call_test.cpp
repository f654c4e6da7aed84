// The global API for call data, bits and tree runs, and what the caller makes of a run.

#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/vm/vm_types.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ts2::sim::LuaRuntime;
using ts2::sim::lua_detail::judgeRun;
using ts2::sim::lua_detail::RunVerdict;
using ts2::sim::lua_detail::ScriptCall;

// Runs short Lua scripts through LuaRuntime::runText with a ScriptCall that points at the
// fixture's own thread, locals, tree parameters and globals. Reads are checked inside the script,
// which hands a boolean to SetScriptReturnValue; writes are checked afterwards in the fixture's
// vectors and in the call's fields. Tree runs go to a callback that records them and answers with
// treeResult. The last test also passes the finished call and the result of runText to judgeRun,
// which sorts the run into returned, object error, unsupported or script error.
struct Fixture {
    LuaRuntime rt;
    ts2::sim::ThreadState thread = [] {
        ts2::sim::ThreadState t;
        t.temps = {0, 1, 2, 3, 4, 5, 6, 7};
        return t;
    }();
    std::vector<std::int16_t> locals{10, 11, 12};
    std::vector<std::int16_t> treeParams{20, 21};
    std::vector<std::int16_t> globals = std::vector<std::int16_t>(256, 0);
    std::vector<std::pair<std::string, std::vector<std::int16_t>>> treeRuns;
    int treeResult = 1;

    // The call borrows rather than copies: thread, locals and treeParams are pointers into this
    // fixture and the callback captures this, so the fixture must outlive the call, and script
    // writes stay visible in it after the run.
    ScriptCall call() {
        ScriptCall c;
        c.params[0] = 5;
        c.params[1] = -6;
        c.hasParams = true;
        c.thread = &thread;
        c.locals = &locals;
        c.treeParams = &treeParams;
        c.stackObjectId = 33;
        c.runningObjectId = 34;
        c.runningOnObjectId = 35;
        // A raw pointer and a size, so the globals vector must not be resized while a call made
        // here is in use.
        c.globals = globals.data();
        c.globalsCount = globals.size();
        c.runTree = [this](const std::string& name, std::int16_t object, const std::vector<std::int16_t>& params,
                           std::uint32_t) {
            auto p = params;
            // The object goes in front of the parameters, so one vector comparison checks both:
            // {33, 0, ...} is object 33 followed by its parameters.
            p.insert(p.begin(), object);
            treeRuns.emplace_back(name, p);
            return treeResult;
        };
        return c;
    }
};

TEST(LuaApiCall, ValuesAndBits) {
    Fixture fx;
    // Bit results come back as unsigned 32-bit numbers, so -1 and -1 give 4294967295. Bit numbers
    // count from 1: bit 3 of 4 is set, and bit 0 wraps round to the top bit, 2147483648. A shift
    // by 32 acts like a shift by 0. RoundFloat takes a half to the even neighbor, so 2.5 gives 2
    // and 3.5 gives 4.
    const std::pair<const char*, const char*> cases[] = {
        {"GetPrimitiveParameter(1)", "-6"},
        {"GetTemp(3)", "3"},
        {"GetLocal(2)", "12"},
        {"GetTreeParameter(1)", "21"},
        {"GetStackObjectId()", "33"},
        {"GetRunningObjectId()", "34"},
        {"GetRunningOnObjectId()", "35"},
        {"BitwiseAnd(-1, -1)", "4294967295"},
        {"BitShiftLeft(1, 31)", "2147483648"},
        {"BitShiftLeft(1, 32)", "1"},
        {"BitShiftRight(-1, 28)", "15"},
        {"IsBitSet(4, 3)", "true"},
        {"SetBit(0, 1)", "1"},
        {"SetBit(0, 0)", "2147483648"},
        {"ClearFlag(7, 2)", "5"},
        {"BitwiseXOr(6, 3)", "5"},
        {"SplitObjectGUID(305419896)", "4660 22136"},
        {"CreateObjectGUID(4660, 22136)", "305419896"},
        {"RoundFloat(2.5)", "2"},
        {"RoundFloat(3.5)", "4"},
        {"RoundFloat(-1.5)", "-2"},
        {"RoundFloat(-100.6)", "-101"},
        {"GetSimulatorGlobal(59)", "0"},
    };
    for (const auto& [expr, want] : cases) {
        ScriptCall c = fx.call();
        // Compares results as text, so one table covers numbers, booleans and pairs. A second
        // result is appended after a space: 305419896 is 0x12345678, which splits into 0x1234 and
        // 0x5678, giving "4660 22136".
        const std::string text = std::string("local a, b = ") + expr +
                                 " local s = tostring(a) if b then s = s .. ' ' .. tostring(b) end "
                                 "SetScriptReturnValue(s == '" +
                                 want + "')";
        EXPECT_TRUE(fx.rt.runText(text, text, c)) << expr << ": " << c.errorText;
        EXPECT_TRUE(c.returnValue) << expr;
    }
    ScriptCall w = fx.call();
    ASSERT_TRUE(fx.rt.runText("writes",
                              "SetTemp(2, 70000) SetLocal(0, -5) SetTreeParameter(1, 9) "
                              "SetSimulatorGlobal(3, 12) SetCacheable(0) SetCacheableTemps(0, 3) "
                              "SetScriptReturnValue(0)",
                              w));
    // Values are cut to 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(fx.thread.temps[2], std::int16_t(70000 - 65536));
    EXPECT_EQ(fx.locals[0], -5);
    EXPECT_EQ(fx.treeParams[1], 9);
    EXPECT_EQ(fx.globals[3], 12);
    // In Lua the number 0 counts as true, so SetCacheable(0) and SetScriptReturnValue(0) both
    // leave true behind.
    EXPECT_TRUE(w.cacheable);
    // One bit for each temp named: temps 0 and 3 give 1 + 8 = 0x09.
    EXPECT_EQ(w.cacheableTemps, 0x09);
    EXPECT_TRUE(w.returnValue);
}

TEST(LuaApiCall, TreeRuns) {
    Fixture fx;
    ScriptCall c = fx.call();
    // The second run happens only if the first answers true, since Lua's "and" stops early.
    ASSERT_TRUE(fx.rt.runText(
        "trees", "SetScriptReturnValue(RunTree('Go') and RunTree('Come', nil, 1, 2, 3, 4, 5, 6, 7, 8, 9))", c));
    EXPECT_TRUE(c.returnValue);
    ASSERT_EQ(fx.treeRuns.size(), 2u);
    EXPECT_EQ(fx.treeRuns[0].first, "Go");
    // With no object argument the run uses the stack object, 33, and missing parameters are filled
    // with zeros up to eight.
    EXPECT_EQ(fx.treeRuns[0].second, (std::vector<std::int16_t>{33, 0, 0, 0, 0, 0, 0, 0, 0}));
    // An explicit nil object becomes 0 instead of the stack object, and the ninth parameter is
    // dropped.
    EXPECT_EQ(fx.treeRuns[1].second, (std::vector<std::int16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // A tree result of -1 ends the script itself: runText returns false and the call names
    // RunTree, so the script never sees a value.
    fx.treeResult = -1;
    ScriptCall stopped = fx.call();
    EXPECT_FALSE(fx.rt.runText("stopped", "RunTree('Go')", stopped));
    EXPECT_EQ(stopped.unsupportedName, "RunTree");
}

// The API's failure rows and what the Lua Script primitive makes of each run.
TEST(LuaApiCall, FailuresAndVerdicts) {
    Fixture fx;
    struct Row {
        const char* text;
        std::uint16_t code;
        const char* errorText;
        const char* unsupported;
        RunVerdict::Kind verdict;
        const char* message;
    };
    // The bounds follow the fixture: eight temps, three locals, two tree parameters, so indexes 8,
    // 3 and 2 are the first refused. Simulator globals stop at 59 although the vector holds 256.
    // The NoSuchFunction row leaves the unsupported name empty and still gets that verdict,
    // because judgeRun finds the name in Lua's error text.
    const Row rows[] = {
        {"GetTemp(8)", 2, "", "", RunVerdict::ObjectError, ""},
        {"GetTemp(-1)", 2, "", "", RunVerdict::ObjectError, ""},
        {"SetTemp(9, 1)", 2, "", "", RunVerdict::ObjectError, ""},
        {"GetLocal(-1)", 51, "", "", RunVerdict::ObjectError, ""},
        {"SetLocal(3, 1)", 51, "", "", RunVerdict::ObjectError, ""},
        {"GetTreeParameter(2)", 8, "", "", RunVerdict::ObjectError, ""},
        {"GetSimulatorGlobal(60)", 63, "", "", RunVerdict::ObjectError, ""},
        {"SetSimulatorGlobal(-1, 0)", 63, "", "", RunVerdict::ObjectError, ""},
        {"GetPrimitiveParameter(3)", 155, "", "", RunVerdict::ObjectError, ""},
        {"SetCacheableTemps(1, 8)", 2, "", "", RunVerdict::ObjectError, ""},
        {"nUI.DebugTNS()", 0, "", "nUI.DebugTNS", RunVerdict::Unsupported,
         "script function not implemented: nUI.DebugTNS"},
        {"NoSuchFunction()", 0,
         "[string \"NoSuchFunction()\"]:1: attempt to call global 'NoSuchFunction' (a nil value)", "",
         RunVerdict::Unsupported, "script function not implemented: NoSuchFunction"},
        {"error('boom', 0)", 0, "boom", "", RunVerdict::ScriptError, "script error: boom"},
        {"SetScriptReturnValue(false)", 0, "", "", RunVerdict::Returned, ""},
    };
    for (const auto& row : rows) {
        ScriptCall c = fx.call();
        const bool ok = fx.rt.runText(row.text, row.text, c);
        // Each kind of failure fills a different field: a code for object errors, a name for
        // unsupported calls, a text for Lua errors. Checking all three shows that the other two
        // stay empty.
        EXPECT_EQ(c.errorCode, row.code) << row.text;
        EXPECT_EQ(c.errorText, row.errorText) << row.text;
        EXPECT_EQ(c.unsupportedName, row.unsupported) << row.text;
        const RunVerdict v = judgeRun(c, ok);
        EXPECT_EQ(v.kind, row.verdict) << row.text;
        EXPECT_EQ(v.message, row.message) << row.text;
        if (v.kind == RunVerdict::ObjectError) {
            EXPECT_EQ(v.code, row.code);
        }
    }
    // Without parameters, and without locals (reads 0).
    ScriptCall none;
    // A default call has hasParams unset, so even index 0 is refused with 155.
    EXPECT_FALSE(fx.rt.runText("noParams", "GetPrimitiveParameter(0)", none));
    EXPECT_EQ(none.errorCode, 155);
    ScriptCall bare;
    // Index -1 stops with 51 when locals exist but reads 0 here, so a missing list is noticed
    // before the index is checked. GetTemp likewise reads 0 without a thread.
    EXPECT_TRUE(fx.rt.runText("bare", "SetScriptReturnValue(GetLocal(-1) == 0 and GetTemp(1) == 0)", bare));
    EXPECT_TRUE(bare.returnValue);
    // 5.0's quote is accepted too.
    ScriptCall old;
    // Lua 5.0 opens the quoted name with a backquote. No script has to run, as judgeRun works from
    // the call's fields and the flag alone.
    old.errorText = "x:1: attempt to call global `Old' (a nil value)";
    EXPECT_EQ(judgeRun(old, false).message, "script function not implemented: Old");
}

} // namespace

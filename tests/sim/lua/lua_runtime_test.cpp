#include "sim/lua/lua_api.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/vm/vm.hpp"

#include "support/lua50_chunk.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace l = ts2::test::lua50;
using ts2::sim::LuaChunk;
using ts2::sim::LuaRuntime;
using ts2::sim::lua_detail::ScriptCall;

LuaChunk chunkOf(const std::string& name, const l::Function& f) {
    LuaChunk c;
    c.name = name;
    c.chunk = l::chunk(f);
    return c;
}

// A main function that calls the global `callee` (no arguments) and/or sets the global
// `defines` to 42.
l::Function calling(const char* callee, const char* defines = nullptr) {
    l::Function f;
    f.maxStack = 2;
    if (callee) {
        f.code.push_back(l::abx(l::GETGLOBAL, 0, f.k(callee)));
        f.code.push_back(l::abc(l::CALL, 0, 1, 1));
    }
    if (defines) {
        f.code.push_back(l::abx(l::LOADK, 0, f.k(42.0)));
        f.code.push_back(l::abx(l::SETGLOBAL, 0, f.k(defines)));
    }
    f.code.push_back(l::abc(l::RETURN, 0, 1, 0));
    return f;
}

TEST(LuaRuntime, LoadModulesRunsModulesInOrderAndKeepsScripts) {
    LuaRuntime rt;
    auto damaged = chunkOf("broken", calling(nullptr, "x"));
    damaged.chunk.resize(damaged.chunk.size() - 2);
    const std::vector<LuaChunk> modules{
        chunkOf("first", calling(nullptr, "helper")), chunkOf("refusing", calling("KissingPointsUnlock")), damaged,
        chunkOf("early", calling("later")),           chunkOf("definer", calling(nullptr, "later")),
    };
    l::Function script = calling("SetScriptReturnValue");
    std::vector<LuaChunk> scripts{chunkOf("myScript", script), damaged};
    scripts[1].name = "badScript";
    rt.loadModules(modules, scripts, nullptr);

    const std::vector<std::string> want{
        "module refusing: needs KissingPointsUnlock",
        "module broken: luascript: count too large",
        "module early: test:11: attempt to call global 'later' (a nil value)",
        "script badScript: luascript: count too large",
    };
    EXPECT_EQ(rt.loadProblems(), want);
    EXPECT_EQ(lua_gettop(rt.state()), 0);

    ScriptCall call;
    EXPECT_TRUE(rt.runText("probe", "SetScriptReturnValue(helper == 42 and type(later) == 'number')", call));
    EXPECT_TRUE(call.returnValue);
    ScriptCall run;
    EXPECT_TRUE(rt.runScript("myScript", run));
    EXPECT_FALSE(run.returnValue); // SetScriptReturnValue() with nil
}

TEST(LuaRuntime, EndlessLoopsStopAfterTheBudgetEvenInsidePcall) {
    LuaRuntime rt;
    for (const char* text : {"while true do end", "while true do pcall(function() while true do end end) end",
                             "local function f() return f() end while true do pcall(f) end"}) {
        ScriptCall call;
        EXPECT_FALSE(rt.runText(text, text, call)) << text;
        EXPECT_EQ(call.errorText, "script ran too long (an endless loop?)") << text;
        EXPECT_EQ(call.instructionCount, 10'001'000u) << text;
        // The next run starts from 0 again.
        ScriptCall next;
        EXPECT_TRUE(rt.runText("after", "SetScriptReturnValue(false)", next));
        EXPECT_LT(next.instructionCount, 1000u);
    }
}

// A nested run (an API function running another script) keeps the outer run's budget.
int runNested(lua_State* L) {
    auto* rt = ts2::sim::lua_detail::runtimeOf(L);
    ScriptCall inner;
    const bool ok = rt->runText("inner", "local n = 0 for i = 1, 5000 do n = n + i end", inner);
    lua_pushboolean(L, ok && inner.instructionCount >= 10000);
    return 1;
}

TEST(LuaRuntime, NestedRunsRestoreTheOuterCall) {
    LuaRuntime rt;
    lua_State* L = rt.state();
    lua_pushlightuserdata(L, reinterpret_cast<void*>(&runNested));
    lua_pushcclosure(L, ts2::sim::lua_detail::callApi, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "nested");
    ScriptCall call;
    EXPECT_TRUE(rt.runText("outer", "SetScriptReturnValue(nested()) SetScriptReturnValue(nested())", call));
    EXPECT_TRUE(call.returnValue);
    EXPECT_EQ(ts2::sim::lua_detail::context(L), nullptr);
    ScriptCall loop;
    EXPECT_FALSE(rt.runText("outerLoop", "nested() while true do end", loop));
    EXPECT_EQ(loop.instructionCount, 10'001'000u);
}

TEST(LuaRuntime, TextsNamesAndErrors) {
    LuaRuntime rt;
    const std::string exact(65536, ' ');
    const std::string over(65537, ' ');
    struct Case {
        std::string name, text;
        bool ok;
        std::string errorText, unsupported;
    };
    const std::vector<Case> cases{
        {"exact", exact, true, "", ""},
        {"over", over, false, "script text not usable: over", ""},
        {"binary", "\x1BLua", false, "script text not usable: binary", ""},
        {"empty", "", true, "", ""},
        {"syntax", "x = = 1", false, "[string \"syntax\"]:1: unexpected symbol near '='", ""},
        {"tableError", "error({})", false, "(an error that isn't text)", ""},
        {"debugTns", "nUI.DebugTNS()", false, "", "nUI.DebugTNS"},
        {"businessNew", "BusinessInfo.new()", false, "", "BusinessInfo.new"},
        {"familyName", "CachedFamily.getName()", false, "", "CachedFamily:getName"},
        {"refusedGlobal", "StartSound(1)", false, "", "StartSound"},
        {"takenAway",
         "SetScriptReturnValue(dofile == nil and loadstring == nil and require == nil and coroutine == nil)", true, "",
         ""},
        {"metatable", "SetScriptReturnValue(getmetatable(CachedPerson) == nil)", true, "", ""},
    };
    for (const auto& c : cases) {
        ScriptCall call;
        EXPECT_EQ(rt.runText(c.name, c.text, call), c.ok) << c.name;
        EXPECT_EQ(call.errorText, c.errorText) << c.name;
        EXPECT_EQ(call.unsupportedName, c.unsupported) << c.name;
        EXPECT_EQ(lua_gettop(rt.state()), 0) << c.name;
    }
    ScriptCall missing;
    EXPECT_FALSE(rt.runScript("noSuch", missing));
    EXPECT_EQ(missing.errorText, "no script named noSuch");
    ScriptCall notFunction;
    EXPECT_FALSE(rt.runScript("math", notFunction));
    EXPECT_EQ(notFunction.errorText, "no script named math");
    // A compiled text is kept under its chunk name.
    ScriptCall again;
    EXPECT_TRUE(rt.runText("takenAway", "this text is not compiled again", again));
}

int throwsOutOfRange(lua_State*) { return static_cast<int>(std::vector<int>{}.at(3)); }
int throwsLongStop(lua_State*) { ts2::sim::lua_detail::throwScriptStop(std::string(300, 'a').c_str()); }
int throwsMachineStop(lua_State*) { ts2::sim::vm_detail::stop(2, "machine says no"); }
int makesPerson(lua_State* L) { return ts2::sim::lua_detail::makeInstance(L, "CachedPerson", 7); }
int readsSelf(lua_State* L) {
    auto* self = ts2::sim::lua_detail::selfInstance(L);
    lua_pushnumber(L, self ? self->id : -1);
    return 1;
}

void addApi(lua_State* L, const char* name, lua_CFunction f) {
    lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
    lua_pushcclosure(L, ts2::sim::lua_detail::callApi, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, name);
}

TEST(LuaRuntime, ApiConventions) {
    LuaRuntime rt;
    lua_State* L = rt.state();
    addApi(L, "throwsOutOfRange", throwsOutOfRange);
    addApi(L, "throwsLongStop", throwsLongStop);
    addApi(L, "makesPerson", makesPerson);
    addApi(L, "throwsMachineStop", throwsMachineStop);
    addApi(L, "readsSelf", readsSelf);
    ScriptCall c1;
    EXPECT_FALSE(rt.runText("range", "throwsOutOfRange()", c1));
    EXPECT_NE(c1.errorText.find("vector::_M_range_check"), std::string::npos) << c1.errorText;
    ScriptCall c2;
    EXPECT_FALSE(rt.runText("long", "throwsLongStop()", c2));
    EXPECT_EQ(c2.errorText, std::string(255, 'a'));
    ScriptCall machine;
    EXPECT_FALSE(rt.runText("machine", "throwsMachineStop()", machine));
    EXPECT_EQ(machine.errorText, "machine says no");
    ScriptCall c3;
    EXPECT_TRUE(rt.runText("instances",
                           "local p = makesPerson() SetScriptReturnValue(getmetatable(p) == 'CachedPerson' and "
                           "readsSelf(p) == 7 and readsSelf(1) == -1 and readsSelf({}) == -1)",
                           c3));
    EXPECT_TRUE(c3.returnValue);

    // integerArg through BitwiseOr(x, 0): text, non-numbers, NaN, huge, truncation.
    const std::pair<const char*, double> reads[] = {{"'12'", 12},        {"nil", 0},
                                                    {"{}", 0},           {"true", 0},
                                                    {"0/0", 0},          {"1e300", 3800301568.0},
                                                    {"2.9", 2},          {"-2.9", 4294967294.0},
                                                    {"-1", 4294967295.0}};
    for (const auto& [arg, want] : reads) {
        ScriptCall call;
        const std::string text = std::string("SetScriptReturnValue(BitwiseOr(") + arg +
                                 ", 0) == " + std::to_string(static_cast<long long>(want)) + ")";
        EXPECT_TRUE(rt.runText(text, text, call)) << call.errorText;
        EXPECT_TRUE(call.returnValue) << arg;
    }
}

TEST(LuaRuntime, ScriptErrorsAreRecordedByName) {
    LuaRuntime rt;
    rt.recordScriptError("Chair", 51);
    EXPECT_EQ(rt.scriptErrorCount(), 1u);
    EXPECT_EQ(rt.lastScriptError(), "Chair 0x33");
}

TEST(LuaRuntime, MemoryIsCapped) {
    LuaRuntime rt;
    ScriptCall call;
    EXPECT_FALSE(rt.runText("hog",
                            "local t = {} local s = string.rep('x', 1024 * 1024) "
                            "for i = 1, 1000 do t[i] = s .. i end",
                            call));
    EXPECT_EQ(call.errorText, "not enough memory");
    EXPECT_LE(rt.memoryInUse, ts2::sim::lua_detail::kMemoryCap);
    ScriptCall after;
    EXPECT_TRUE(rt.runText("after", "local t = {1, 2, 3}", after));
}

} // namespace

// The Lua Script primitive with the real Lua runtime: named scripts, script texts, the
// callbacks into the machine and what a failed script becomes.

#include "../vm_fixture.hpp"
#include "sim/lua/lua_runtime.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

// Runs Lua Script instructions one at a time through the virtual machine, with a Lua runtime
// behind them. The fixture loads global functions into the runtime and fills two string lists, the
// global group's and the Sim's own, and an instruction's flags choose between a function by name
// and a description run as script text. Scripts reach the machine through temps, parameters, the
// return value and RunTree; afterwards the tests read the run's result, the temps and the failure
// text left on the Sim.
constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;
constexpr std::uint16_t kList = 0x2000;

// Lua Script: script name number n of list kList; flags; the three parameters as literals.
bhav::Instruction luaScript(std::uint16_t n, std::uint8_t flags, std::int16_t a = 0, std::int16_t b = 0,
                            std::int16_t c = 0) {
    const auto u = [](std::int16_t v) { return static_cast<std::uint16_t>(v); };
    // Numbers go in low byte first, and the 7 before a parameter's two bytes marks it as a
    // literal. A parameter of -20 becomes 0xFFEC, so the bytes EC and FF, and must reach the
    // script with its sign.
    return op(126, T, F,
              {std::uint8_t(kList), std::uint8_t(kList >> 8), std::uint8_t(n), std::uint8_t(n >> 8), flags, 0, 7,
               std::uint8_t(u(a)), std::uint8_t(u(a) >> 8), 7, std::uint8_t(u(b)), std::uint8_t(u(b) >> 8), 7,
               std::uint8_t(u(c)), std::uint8_t(u(c) >> 8)});
}

struct LuaFixture : VmFixture {
    std::shared_ptr<sim::LuaRuntime> runtime = std::make_shared<sim::LuaRuntime>();
    LuaFixture() {
        world.luaRuntime = runtime;
        // Named scripts are global functions of the runtime.
        sim::lua_detail::ScriptCall defining;
        EXPECT_TRUE(runtime->runText("definitions",
                                     "function Refuse() SetScriptReturnValue(false) end "
                                     "function Silent() end "
                                     "function AddParams() SetTemp(0, GetPrimitiveParameter(0) + "
                                     "GetPrimitiveParameter(1) + GetPrimitiveParameter(2)) end "
                                     "function BadGlobal() return GetSimulatorGlobal(60) end "
                                     "function CallsTree() SetTemp(1, 5) local r = RunTree('Helper', 0, 3) "
                                     "SetScriptReturnValue(r) SetTemp(2, 9) end",
                                     defining))
            << defining.errorText;
        // Name numbers start at one, so 1 is Refuse and 8 is the empty name. The descriptions
        // below run in step with the names: number 6 pairs MyScript with error('boom') and number
        // 7 pairs Missing with Foo(), and no global function has either name.
        code.texts[{sim::kGlobalGroup, kList}] = {"Refuse",    "Silent",   "AddParams", "BadGlobal",
                                                  "CallsTree", "MyScript", "Missing",   ""};
        code.descriptions[{sim::kGlobalGroup, kList}] = {"", "", "", "", "", "error('boom')", "Foo()"};
        code.texts[{kSimGroup, kList}] = {"Texty"};
        code.descriptions[{kSimGroup, kList}] = {"SetTemp(4, GetTemp(4) + 1) SetScriptReturnValue(false)"};
    }
    // The script finds this tree by its name Helper. Putting another body under the same number
    // 0x1005 replaces the one before, so one test can go through several helpers.
    void helper(std::vector<bhav::Instruction> body) {
        code.put(kSimGroup, 0x1005, tree("Helper", std::move(body), 1));
    }
};

TEST(VmLuaScript, NamedScriptsAndTexts) {
    struct Case {
        const char* name;
        bhav::Instruction in;
        sim::RunKind kind;
    };
    const std::vector<Case> cases = {
        {"sets false", luaScript(1, 0x01), sim::RunKind::returnedFalse},
        {"never sets the result", luaScript(2, 0x01), sim::RunKind::returnedTrue},
        {"text of the own group", luaScript(1, 0x02), sim::RunKind::returnedFalse},
    };
    for (const auto& c : cases) {
        LuaFixture f;
        auto r = f.run({c.in});
        EXPECT_EQ(r.kind, c.kind) << c.name << ": " << r.message << " " << r.detail;
    }
    LuaFixture f;
    // Flags 0x09 add the parameters to the call by name: 100 - 20 + 3 = 83 shows that the second
    // one kept its sign.
    ASSERT_EQ(f.run({luaScript(3, 0x09, 100, -20, 3)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.sim->thread.temps[0], 83);
    f.sim->thread.temps[4] = 6;
    ASSERT_EQ(f.run({luaScript(1, 0x02)}).kind, sim::RunKind::returnedFalse);
    EXPECT_EQ(f.sim->thread.temps[4], 7);
}

TEST(VmLuaScript, FailureRows) {
    struct Case {
        const char* name;
        bhav::Instruction in;
        std::int32_t kind;
        std::string message, detail;
        std::function<void(LuaFixture&)> setup = {};
    };
    // The same name number fails differently by flags: 7 with 0x01 looks for a function called
    // Missing, while 7 with 0 runs the text Foo() and trips on the unknown function. In the last
    // row the helper's call to the absent tree 0x1999 stops the calling run too, instead of
    // becoming a failure text on the Sim.
    const std::vector<Case> cases = {
        {"no runtime", luaScript(1, 0x01), 3, "Lua scripts are not loaded", "",
         [](LuaFixture& f) { f.world.luaRuntime = nullptr; }},
        {"name number 0", luaScript(0, 0x01), 2, "Lua script name not found", "0"},
        {"empty name", luaScript(8, 0x01), 2, "Lua script name not found", "8"},
        {"past the list", luaScript(20, 0x01), 2, "Lua script name not found", "20"},
        {"no such script", luaScript(7, 0x01), 3, "script error: no script named Missing", "Missing"},
        {"error in a text", luaScript(6, 0), 3, "script error: [string \"MyScript_0x7fd46cd0\"]:1: boom", "MyScript"},
        {"missing global", luaScript(7, 0), 3, "script function not implemented: Foo", "Missing"},
        {"tree missing code", luaScript(5, 0x01), 6, "RunTree Helper: BHAV not found", "0x7F000020 0x1999",
         [](LuaFixture& f) { f.helper({op(0x1999, T, T)}); }},
    };
    for (const auto& c : cases) {
        LuaFixture f;
        if (c.setup) c.setup(f);
        auto r = f.run({c.in});
        EXPECT_EQ(kindOf(r), c.kind) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
    }
}

TEST(VmLuaScript, ObjectErrorsAreCountedAndAnswerFalse) {
    LuaFixture f;
    EXPECT_EQ(f.run({luaScript(4, 0x01)}).kind, sim::RunKind::returnedFalse);
    EXPECT_EQ(f.runtime->scriptErrorCount(), 1u);
    EXPECT_EQ(f.runtime->lastScriptError(), "BadGlobal 0x3F");
}

TEST(VmLuaScript, RunTreeCallback) {
    LuaFixture f;
    // The helper sees the parameter and shares the temps.
    f.helper({expr(8, 3, 5, 9, 0, T, T)});
    ASSERT_EQ(f.run({luaScript(5, 0x01)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.sim->thread.temps[3], 3);
    EXPECT_EQ(f.sim->thread.temps[2], 9); // the script went on after the tree
    // A helper that answers false.
    f.helper({op(115, F, F)});
    EXPECT_EQ(f.run({luaScript(5, 0x01)}).kind, sim::RunKind::returnedFalse);
    // A tree name no group has: 0, nothing recorded.
    f.code.trees.erase({kSimGroup, 0x1005});
    // RunTree gives 0 here and SetScriptReturnValue takes that as false, although Lua itself
    // counts 0 as true in a condition.
    EXPECT_EQ(f.run({luaScript(5, 0x01)}).kind, sim::RunKind::returnedFalse);
    EXPECT_FALSE(f.sim->failureFromOther);
    // A helper that fails leaves its failure on me; the script answers its own result.
    f.helper({expr(10, 0, 5, 7, 77, 1, 1), expr(4, 0, 5, 7, 1)});
    // Node 0 points the stack object at 77, which is no object, and node 1 then fails on it; the
    // recorded text therefore ends with node 1.
    EXPECT_EQ(f.run({luaScript(5, 0x01)}).kind, sim::RunKind::returnedFalse);
    ASSERT_TRUE(f.sim->failureFromOther);
    EXPECT_EQ(*f.sim->failureFromOther, "stack object does not exist 77 in 0x7F000020 0x1005 at 1");
    f.sim->failureFromOther.reset();
    // A helper that sleeps leaves a failure text on me.
    f.helper({op(0, T, T, {0, 0})});
    EXPECT_EQ(f.run({luaScript(5, 0x01)}).kind, sim::RunKind::returnedFalse);
    ASSERT_TRUE(f.sim->failureFromOther);
    // Searching backwards from position 0 and getting 0 means that the text starts with these
    // words; what follows them is left open.
    EXPECT_EQ(f.sim->failureFromOther->rfind("a tree run on it waited in 0x7F000020 0x1005 at 0", 0), 0u);
}

} // namespace

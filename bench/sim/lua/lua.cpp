// The Lua runtime's hot paths: translating and loading the game's chunks, running a
// script, API calls, the instruction budget's hook and translated loops.

#include "formats/luascript.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"

#include "../../../tests/support/lua50_chunk.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>
#include <vector>

namespace {

namespace l = ts2::test::lua50;
using ts2::sim::LuaChunk;
using ts2::sim::LuaRuntime;
using ts2::sim::lua_detail::ScriptCall;

// A module-sized function: a 40-item table, numeric and generic loops, calls, closures.
l::Function moduleFunction(int seed) {
    // The child is a function of x that returns x + seed. In its first RETURN the 2 means one
    // result, and the second RETURN, with 1, gives none and ends the code.
    l::Function child;
    child.numparams = 1;
    child.maxStack = 3;
    child.hasSource = false;
    child.lineDefined = 1;
    child.code = {l::abc(l::ADD, 1, 0, l::K(child.k(double(seed)))), l::abc(l::RETURN, 1, 2, 0),
                  l::abc(l::RETURN, 0, 1, 0)};
    l::Function f;
    f.maxStack = 40;
    f.protos = {child};
    f.code.push_back(l::abc(l::NEWTABLE, 0, 0x2D, 0));
    for (int i = 1; i <= 32; ++i) f.code.push_back(l::abx(l::LOADK, unsigned(i), f.k(double(i + seed))));
    // In Lua 5.0 the operand is the index of the last item counted from 0, and items are stored in
    // batches of 32. So 31 stores registers 1 to 32 as items 1 to 32, and the 39 further down
    // stores registers 1 to 8 as items 33 to 40.
    f.code.push_back(l::abx(l::SETLIST, 0, 31));
    for (int i = 1; i <= 8; ++i) f.code.push_back(l::abx(l::LOADK, unsigned(i), f.k(double(i * 3 + seed))));
    f.code.push_back(l::abx(l::SETLIST, 0, 39));
    // Register 1 is the running sum, and registers 2 to 4 hold the numeric loop's index, limit and
    // step. The constants are added to f before the list of instructions is built, because the
    // instructions carry their indexes.
    const unsigned k0 = f.k(0.0), k1 = f.k(1.0), k10 = f.k(10.0);
    // Lua 5.0 subtracts the step once and jumps to FORLOOP, which adds it again before the first
    // round; the sum of 1 to 10 is 55. TFORPREP then lets the table itself be iterated, with the
    // value in register 5. For seed 0 the items add 636, the child adds 0, and the global result0
    // becomes 691. An instruction put in between would shift the jump distances.
    for (auto i : {l::abx(l::LOADK, 1, k0), l::abx(l::LOADK, 2, k1), l::abx(l::LOADK, 3, k10), l::abx(l::LOADK, 4, k1),
                   l::abc(l::SUB, 2, 2, 4), l::asbx(l::JMP, 0, 1), l::abc(l::ADD, 1, 1, 2), l::asbx(l::FORLOOP, 2, -2),
                   l::abc(l::MOVE, 2, 0, 0), l::abc(l::LOADNIL, 3, 5, 0), l::asbx(l::TFORPREP, 2, 1),
                   l::abc(l::ADD, 1, 1, 5), l::abc(l::TFORLOOP, 2, 0, 1), l::asbx(l::JMP, 0, -3),
                   l::abx(l::CLOSURE, 6, 0), l::abc(l::MOVE, 7, 1, 0), l::abc(l::CALL, 6, 2, 2),
                   l::abx(l::SETGLOBAL, 6, f.k("result" + std::to_string(seed))), l::abc(l::RETURN, 0, 1, 0)})
        f.code.push_back(i);
    return f;
}

// About 370 KB of chunks.
std::vector<LuaChunk> syntheticPackage() {
    std::vector<LuaChunk> chunks;
    std::size_t total = 0;
    // The size is tested before a chunk is added, so the last one crosses the limit and the total
    // is never below 370 * 1024 bytes. The counter is also the seed, which gives each module its
    // own name, constants and result global.
    for (int i = 0; total < 370 * 1024; ++i) {
        LuaChunk c;
        c.name = "module" + std::to_string(i);
        c.chunk = l::chunk(moduleFunction(i));
        total += c.chunk.size();
        chunks.push_back(std::move(c));
    }
    return chunks;
}

void BM_TranslatePackage(benchmark::State& state) {
    const auto chunks = syntheticPackage();
    std::size_t bytes = 0;
    for (const auto& c : chunks) bytes += c.chunk.size();
    for (auto _ : state)
        for (const auto& c : chunks) benchmark::DoNotOptimize(ts2::luascript::adaptChunk(c.chunk));
    // The rate is in bytes of the chunks going in, not of the translated ones coming out.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_TranslatePackage)->Unit(benchmark::kMillisecond);

void BM_LoadPackage(benchmark::State& state) {
    const auto chunks = syntheticPackage();
    for (auto _ : state) {
        // A new runtime for each iteration, so no module is loaded already. Creating and
        // destroying the runtime is therefore part of the time.
        LuaRuntime rt;
        rt.loadModules(chunks, {}, nullptr);
        if (!rt.loadProblems().empty()) state.SkipWithError(rt.loadProblems().front().c_str());
    }
}
BENCHMARK(BM_LoadPackage)->Unit(benchmark::kMillisecond);

void BM_RunScriptOneCall(benchmark::State& state) {
    LuaRuntime rt;
    ScriptCall warm;
    // runScript is given just the name, so the text has to be handed over under that name first.
    // This also keeps the first run out of the timing.
    rt.runText("script", "SetScriptReturnValue(true)", warm);
    for (auto _ : state) {
        ScriptCall call;
        benchmark::DoNotOptimize(rt.runScript("script", call));
    }
}
BENCHMARK(BM_RunScriptOneCall);

// 1000 calls from Lua: of an API function through callApi, and of an empty Lua function.
void runLoop(benchmark::State& state, const char* body) {
    LuaRuntime rt;
    // Both bodies get the same text around them, including the local function that the API case
    // does not call. The loop itself costs the same in both, so the results differ by the call
    // alone.
    const std::string text = std::string("local function empty() end for i = 1, 1000 do ") + body + " end";
    ScriptCall warm;
    rt.runText("loop", text, warm);
    for (auto _ : state) {
        ScriptCall call;
        benchmark::DoNotOptimize(rt.runScript("loop", call));
    }
    // Each run makes 1000 calls, so the items per second are calls, not scripts.
    state.SetItemsProcessed(state.iterations() * 1000);
}
void BM_ApiCall(benchmark::State& state) { runLoop(state, "BitwiseAnd(i, 7)"); }
void BM_EmptyLuaCall(benchmark::State& state) { runLoop(state, "empty(i, 7)"); }
BENCHMARK(BM_ApiCall);
BENCHMARK(BM_EmptyLuaCall);

// The same arithmetic loop with the budget's hook and without it.
constexpr const char* kArithmetic = "local s = 0 for i = 1, 100000 do s = s + i * 2 end";
void BM_LoopWithHook(benchmark::State& state) {
    LuaRuntime rt;
    ScriptCall warm;
    rt.runText("arith", kArithmetic, warm);
    for (auto _ : state) {
        ScriptCall call;
        benchmark::DoNotOptimize(rt.runScript("arith", call));
    }
}
void BM_LoopWithoutHook(benchmark::State& state) {
    LuaRuntime rt;
    // Works on the raw state instead of through runText and runScript. The compiled function lies
    // on the stack until lua_setfield pops it and keeps it as a global.
    lua_State* L = rt.state();
    luaL_loadstring(L, kArithmetic);
    lua_setfield(L, LUA_GLOBALSINDEX, "arith");
    // A null function with mask 0 removes the hook from this state. It has to follow the runtime's
    // construction, and it is what sets this case apart from the one above.
    lua_sethook(L, nullptr, 0, 0);
    for (auto _ : state) {
        // lua_call pops the function and asks for no results, so the stack is as high after each
        // iteration as before it.
        lua_getfield(L, LUA_GLOBALSINDEX, "arith");
        lua_call(L, 0, 0);
    }
}
BENCHMARK(BM_LoopWithHook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopWithoutHook)->Unit(benchmark::kMicrosecond);

// A translated 5.0 loop against its 5.1-compiled twin (both without the hook).
void runFunction(benchmark::State& state, lua_State* L) {
    lua_setfield(L, LUA_GLOBALSINDEX, "f");
    lua_sethook(L, nullptr, 0, 0);
    for (auto _ : state) {
        lua_getfield(L, LUA_GLOBALSINDEX, "f");
        lua_call(L, 0, 0);
    }
}
// Assembles the loop of kArithmetic by hand: register 0 is s, 1 to 3 are index, limit and step,
// and 4 holds i * 2. The first jump skips the two body instructions to reach FORLOOP, which goes
// back 3 to the MUL. Both versions end with s = 10000100000, so they do the same arithmetic.
void BM_TranslatedLoop(benchmark::State& state) {
    l::Function f;
    f.maxStack = 5;
    const unsigned k0 = f.k(0.0), k1 = f.k(1.0), kn = f.k(100000.0), k2 = f.k(2.0);
    f.code = {l::abx(l::LOADK, 0, k0),        l::abx(l::LOADK, 1, k1), l::abx(l::LOADK, 2, kn),
              l::abx(l::LOADK, 3, k1),        l::abc(l::SUB, 1, 1, 3), l::asbx(l::JMP, 0, 2),
              l::abc(l::MUL, 4, 1, l::K(k2)), l::abc(l::ADD, 0, 0, 4), l::asbx(l::FORLOOP, 1, -3),
              l::abc(l::RETURN, 0, 1, 0)};
    const auto out = ts2::luascript::adaptChunk(l::chunk(f));
    LuaRuntime rt;
    // A binary chunk can hold zero bytes, so its length is passed along; luaL_loadstring would
    // stop at the first zero. The loaded function stays on the stack for runFunction.
    luaL_loadbuffer(rt.state(), reinterpret_cast<const char*>(out.data()), out.size(), "loop");
    runFunction(state, rt.state());
}
void BM_CompiledLoop(benchmark::State& state) {
    LuaRuntime rt;
    luaL_loadstring(rt.state(), kArithmetic);
    runFunction(state, rt.state());
}
BENCHMARK(BM_TranslatedLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompiledLoop)->Unit(benchmark::kMicrosecond);

} // namespace

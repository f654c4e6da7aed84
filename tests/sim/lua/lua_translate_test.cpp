// Translated Lua 5.0 programs run as their Lua 5.1 sources do (or as 5.0 did where
// the two differ).

#include "formats/luascript.hpp"
#include "sim/lua/lua_runtime.hpp"

#include "support/lua50_chunk.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

namespace {

namespace l = ts2::test::lua50;
using l::abc;
using l::abx;
using l::asbx;
using l::K;

// Runs the function on top of the stack and prints its results, or the error.
std::string runTop(lua_State* L) {
    const int base = lua_gettop(L) - 1;
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        std::string e = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        lua_settop(L, base);
        return e;
    }
    std::string out;
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
        if (!out.empty()) out += ",";
        if (lua_isnumber(L, i)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", lua_tonumber(L, i));
            out += buf;
        } else if (lua_isboolean(L, i)) {
            out += lua_toboolean(L, i) ? "true" : "false";
        } else if (lua_isstring(L, i)) {
            out += std::string("'") + lua_tostring(L, i) + "'";
        } else {
            out += lua_typename(L, lua_type(L, i));
        }
    }
    lua_settop(L, base);
    return out;
}

std::string runChunk(ts2::sim::LuaRuntime& rt, const l::Function& f, unsigned sizeT = 4) {
    lua_State* L = rt.state();
    std::vector<std::byte> out;
    try {
        out = ts2::luascript::adaptChunk(l::chunk(f, sizeT));
    } catch (const std::exception& e) {
        return std::string("refused: ") + e.what();
    }
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(out.data()), out.size(), "=chunk") != 0) {
        std::string e = std::string("load: ") + lua_tostring(L, -1);
        lua_settop(L, 0);
        return e;
    }
    return runTop(L);
}

std::string runSource(ts2::sim::LuaRuntime& rt, const std::string& source) {
    lua_State* L = rt.state();
    if (luaL_loadbuffer(L, source.data(), source.size(), "=source") != 0) {
        std::string e = std::string("load: ") + lua_tostring(L, -1);
        lua_settop(L, 0);
        return e;
    }
    return runTop(L);
}

struct Program {
    const char* name;
    l::Function (*make)();
    const char* source;   // the same program as Lua source
    const char* expected; // set where 5.0's result differs from the 5.1 source's
};

l::Function arithmetic() {
    l::Function f;
    f.maxStack = 11;
    const unsigned k7 = f.k(7.0), k3 = f.k(3.0), k2 = f.k(2.0), k1 = f.k(1.0), kx = f.k("x");
    f.code = {abx(l::LOADK, 0, k7),      abx(l::LOADK, 1, k3),     abc(l::ADD, 2, 0, K(k2)), abc(l::MUL, 3, 0, 1),
              abc(l::SUB, 3, 3, K(k1)),  abc(l::DIV, 4, 0, K(k2)), abc(l::POW, 5, 0, K(k2)), abc(l::UNM, 6, 0, 0),
              abc(l::NOT, 7, 0, 0),      abc(l::LT, 1, 0, 1),      asbx(l::JMP, 0, 1),       abc(l::LOADBOOL, 8, 0, 1),
              abc(l::LOADBOOL, 8, 1, 0), abx(l::LOADK, 9, kx),     abc(l::MOVE, 10, 0, 0),   abc(l::CONCAT, 9, 9, 10),
              abc(l::RETURN, 2, 9, 0),   abc(l::RETURN, 0, 1, 0)};
    return f;
}

l::Function farConstants() {
    l::Function f;
    for (int i = 0; i < 300; ++i) f.k(double(i));
    f.maxStack = 3;
    f.code = {abc(l::ADD, 0, K(260), K(261)), abc(l::MUL, 1, K(5), K(258)),
              abc(l::EQ, 1, 0, K(259)),       asbx(l::JMP, 0, 1),
              abc(l::LOADBOOL, 2, 0, 1),      abc(l::LOADBOOL, 2, 1, 0),
              abc(l::RETURN, 0, 4, 0),        abc(l::RETURN, 0, 1, 0)};
    return f;
}

l::Function tests() {
    l::Function f;
    f.maxStack = 5;
    const unsigned k4 = f.k(4.0), k9 = f.k(9.0), k0 = f.k(0.0), k1 = f.k(1.0);
    f.code = {abc(l::LOADBOOL, 0, 0, 0), abx(l::LOADK, 1, k4),   abc(l::TEST, 2, 0, 1), asbx(l::JMP, 0, 1),
              abc(l::MOVE, 2, 1, 0),     abc(l::TEST, 3, 1, 0),  asbx(l::JMP, 0, 1),    abx(l::LOADK, 3, k9),
              abx(l::LOADK, 4, k0),      abc(l::TEST, 1, 1, 0),  asbx(l::JMP, 0, 1),    abx(l::LOADK, 4, k1),
              abc(l::RETURN, 2, 4, 0),   abc(l::RETURN, 0, 1, 0)};
    return f;
}

l::Function numericLoop(double init, double limit, double step) {
    l::Function f;
    f.maxStack = 4;
    const unsigned k0 = f.k(0.0), ki = f.k(init), kl = f.k(limit), ks = f.k(step);
    f.code = {abx(l::LOADK, 0, k0),    abx(l::LOADK, 1, ki),   abx(l::LOADK, 2, kl), abx(l::LOADK, 3, ks),
              abc(l::SUB, 1, 1, 3),    asbx(l::JMP, 0, 1),     abc(l::ADD, 0, 0, 1), asbx(l::FORLOOP, 1, -2),
              abc(l::RETURN, 0, 2, 0), abc(l::RETURN, 0, 1, 0)};
    return f;
}

// The body writes the loop counter (5.0's counter is the variable itself).
l::Function loopWritingCounter(bool text) {
    l::Function f;
    f.maxStack = 4;
    const unsigned k0 = f.k(0.0), k1 = f.k(1.0), k10 = f.k(10.0), kx = f.k("x");
    f.code = {abx(l::LOADK, 0, k0),
              abx(l::LOADK, 1, k1),
              abx(l::LOADK, 2, k10),
              abx(l::LOADK, 3, k1),
              abc(l::SUB, 1, 1, 3),
              asbx(l::JMP, 0, 2),
              text ? abx(l::LOADK, 1, kx) : abc(l::ADD, 1, 1, K(k1)),
              text ? abc(l::MOVE, 0, 0, 0) : abc(l::ADD, 0, 0, 1),
              asbx(l::FORLOOP, 1, -3),
              abc(l::RETURN, 0, 2, 0),
              abc(l::RETURN, 0, 1, 0)};
    return f;
}

l::Function genericFor(bool overTable) {
    l::Function f;
    f.maxStack = 9;
    const unsigned k10 = f.k(10.0), k20 = f.k(20.0), k30 = f.k(30.0), k0 = f.k(0.0), kip = f.k("ipairs");
    f.code = {abc(l::NEWTABLE, 0, 3, 0), abx(l::LOADK, 1, k10), abx(l::LOADK, 2, k20),
              abx(l::LOADK, 3, k30),     abx(l::SETLIST, 0, 2), abx(l::LOADK, 1, k0)};
    if (overTable) {
        f.code.push_back(abc(l::MOVE, 2, 0, 0));
        f.code.push_back(abc(l::LOADNIL, 3, 5, 0));
    } else {
        f.code.push_back(abx(l::GETGLOBAL, 2, kip));
        f.code.push_back(abc(l::MOVE, 3, 0, 0));
        f.code.push_back(abc(l::CALL, 2, 2, 5));
    }
    for (auto i : {asbx(l::TFORPREP, 2, 2), abc(l::MUL, 6, 4, 5), abc(l::ADD, 1, 1, 6), abc(l::TFORLOOP, 2, 0, 1),
                   asbx(l::JMP, 0, -4), abc(l::RETURN, 1, 2, 0), abc(l::RETURN, 0, 1, 0)})
        f.code.push_back(i);
    return f;
}

l::Function fortyItems() {
    l::Function f;
    f.maxStack = 34;
    f.code.push_back(abc(l::NEWTABLE, 0, 0x2D, 0)); // 5.0 size byte for 40: (5 << 3) | 5 = 5 << 5 = 160
    for (int i = 1; i <= 32; ++i) f.code.push_back(abx(l::LOADK, unsigned(i), f.k(double(i * 10))));
    f.code.push_back(abx(l::SETLIST, 0, 31));
    for (int i = 1; i <= 8; ++i) f.code.push_back(abx(l::LOADK, unsigned(i), f.k(double((32 + i) * 10))));
    f.code.push_back(abx(l::SETLIST, 0, 39));
    const unsigned ktable = f.k("table"), kgetn = f.k("getn");
    for (auto i : {abc(l::GETTABLE, 1, 0, K(f.k(1.0))), abc(l::GETTABLE, 2, 0, K(f.k(32.0))),
                   abc(l::GETTABLE, 3, 0, K(f.k(33.0))), abc(l::GETTABLE, 4, 0, K(f.k(40.0))),
                   abx(l::GETGLOBAL, 5, ktable), abc(l::GETTABLE, 5, 5, K(kgetn)), abc(l::MOVE, 6, 0, 0),
                   abc(l::CALL, 5, 2, 2), abc(l::RETURN, 1, 6, 0), abc(l::RETURN, 0, 1, 0)})
        f.code.push_back(i);
    return f;
}

l::Function openList() {
    l::Function f;
    f.maxStack = 5;
    const unsigned kstring = f.k("string"), kbyte = f.k("byte"), kabc = f.k("abc"), k1 = f.k(1.0), k3 = f.k(3.0),
                   ktable = f.k("table"), kgetn = f.k("getn");
    f.code = {abc(l::NEWTABLE, 0, 0, 0),     abx(l::GETGLOBAL, 1, kstring), abc(l::GETTABLE, 1, 1, K(kbyte)),
              abx(l::LOADK, 2, kabc),        abx(l::LOADK, 3, k1),          abx(l::LOADK, 4, k3),
              abc(l::CALL, 1, 4, 0),         abx(l::SETLISTO, 0, 0),        abc(l::GETTABLE, 1, 0, K(k1)),
              abc(l::GETTABLE, 2, 0, K(k3)), abx(l::GETGLOBAL, 3, ktable),  abc(l::GETTABLE, 3, 3, K(kgetn)),
              abc(l::MOVE, 4, 0, 0),         abc(l::CALL, 3, 2, 2),         abc(l::RETURN, 1, 4, 0),
              abc(l::RETURN, 0, 1, 0)};
    return f;
}

l::Function varargs() {
    l::Function child;
    child.isVararg = 1;
    child.maxStack = 3;
    child.hasSource = false;
    child.lineDefined = 1;
    child.code = {abc(l::GETTABLE, 1, 0, K(child.k("n"))), abc(l::GETTABLE, 2, 0, K(child.k(2.0))),
                  abc(l::RETURN, 1, 3, 0), abc(l::RETURN, 0, 1, 0)};
    l::Function f;
    f.maxStack = 5;
    f.protos = {child};
    f.code = {abx(l::CLOSURE, 0, 0),      abc(l::MOVE, 1, 0, 0),      abx(l::LOADK, 2, f.k(7.0)),
              abx(l::LOADK, 3, f.k(8.0)), abx(l::LOADK, 4, f.k(9.0)), abc(l::TAILCALL, 1, 4, 0),
              abc(l::RETURN, 1, 0, 0),    abc(l::RETURN, 0, 1, 0)};
    return f;
}

l::Function closures() {
    l::Function add;
    add.nups = 1;
    add.numparams = 1;
    add.maxStack = 2;
    add.upvalues = {"x"};
    add.hasSource = false;
    add.lineDefined = 1;
    add.code = {abc(l::GETUPVAL, 1, 0, 0), abc(l::ADD, 1, 1, 0),    abc(l::SETUPVAL, 1, 0, 0),
                abc(l::GETUPVAL, 1, 0, 0), abc(l::RETURN, 1, 2, 0), abc(l::RETURN, 0, 1, 0)};
    l::Function f;
    f.maxStack = 4;
    f.protos = {add};
    f.locals = {{"x", 1, 12}, {"add", 3, 12}};
    f.code = {abx(l::LOADK, 0, f.k(5.0)), abx(l::CLOSURE, 1, 0), abc(l::MOVE, 0, 0, 0),   abc(l::MOVE, 2, 1, 0),
              abx(l::LOADK, 3, f.k(2.0)), abc(l::CALL, 2, 2, 1), abc(l::MOVE, 2, 1, 0),   abx(l::LOADK, 3, f.k(3.0)),
              abc(l::CALL, 2, 2, 2),      abc(l::MOVE, 3, 0, 0), abc(l::RETURN, 2, 3, 0), abc(l::RETURN, 0, 1, 0)};
    return f;
}

const Program kPrograms[] = {
    {"arithmetic", arithmetic, "local a, b = 7, 3 return a + 2, a * b - 1, a / 2, a ^ 2, -a, not a, a < b, 'x' .. a",
     nullptr},
    {"far constants", farConstants, "return 260 + 261, 5 * 258, 521 == 259", nullptr},
    {"test and testset", tests,
     "local x, y = false, 4 local r = x or y local s = y and 9 local t = 0 if y then t = 1 end return r, s, t",
     nullptr},
    {"numeric for", [] { return numericLoop(1, 10, 1); }, "local s = 0 for i = 1, 10 do s = s + i end return s",
     nullptr},
    {"numeric for down", [] { return numericLoop(10, 1, -2.5); },
     "local s = 0 for i = 10, 1, -2.5 do s = s + i end return s", nullptr},
    {"for body writes counter", [] { return loopWritingCounter(false); },
     "local s = 0 for i = 1, 10 do i = i + 1 s = s + i end return s", "30"},
    {"for body writes text", [] { return loopWritingCounter(true); }, nullptr,
     "error: test:18: `for' initial value must be a number"},
    {"generic for", [] { return genericFor(false); },
     "local t = {10, 20, 30} local s = 0 for k, v in ipairs(t) do s = s + k * v end return s", nullptr},
    {"generic for over a table", [] { return genericFor(true); },
     "local t = {10, 20, 30} local s = 0 for k, v in next, t do s = s + k * v end return s", nullptr},
    {"forty items", fortyItems,
     "local t = {} for i = 1, 40 do t[i] = i * 10 end return t[1], t[32], t[33], t[40], table.getn(t)", nullptr},
    {"open list", openList, "local t = {string.byte('abc', 1, 3)} return t[1], t[3], table.getn(t)", nullptr},
    {"varargs", varargs, "local f = function(...) return arg.n, arg[2] end return f(7, 8, 9)", nullptr},
    {"closures", closures, "local x = 5 local function add(y) x = x + y return x end add(2) return add(3), x", nullptr},
};

TEST(LuaTranslate, ProgramsMatchTheirSources) {
    ts2::sim::LuaRuntime rt;
    for (const auto& p : kPrograms) {
        const auto f = p.make();
        const std::string got = runChunk(rt, f);
        const std::string want = p.expected ? p.expected : runSource(rt, p.source);
        EXPECT_EQ(got, want) << p.name;
        EXPECT_EQ(runChunk(rt, f, 8), got) << p.name << " (size_t 8)";
        EXPECT_EQ(lua_gettop(rt.state()), 0);
    }
}

// Where 5.0's libraries differ from 5.1's, scripts see 5.0's.
TEST(LuaTranslate, LibrariesBehaveAsLua50) {
    ts2::sim::LuaRuntime rt;
    const std::pair<const char*, const char*> cases[] = {
        {"local t = {1, 2, 3} table.setn(t, 10) return table.getn(t)", "10"},
        {"local t = {n = 2, 1, 2, 3} return table.getn(t), table.concat(t, '-')", "2,'1-2'"},
        {"local t = {} table.insert(t, 'a') t[2] = 'b' return table.getn(t)", "1"},
        {"local t = {1, 2, nil, 4} return table.getn(t)", "2"},
        {"local t = {n = 3, 5, 6, 7, 8} table.insert(t, 1, 0) return t.n, t[1], t[4], t[5]", "4,0,7,nil"},
        {"local t = {1, 2, 3} return table.remove(t), table.getn(t)", "3,2"},
        {"local t = {n = 2, 3, 1, 2} table.sort(t) return t[1], t[2], t[3]", "1,3,2"},
        {"local s = 0 table.foreachi({n = 2, 5, 6, 7}, function(i, v) s = s + v end) return s", "11"},
        {"return unpack({n = 2, 1, 2, 3})", "1,2"},
        {"collectgarbage(0) collectgarbage(1000) return 1", "1"},
        {"math.randomseed(1) return math.random(), math.random(10), math.random(5, 6)", "0.0012512588885158849,6,5"},
        {"return math.mod(7, 3), type(string.gfind)", "1,'function'"},
        {"return dofile, loadfile, loadlib, loadstring, require, coroutine, newproxy, load",
         "nil,nil,nil,nil,nil,nil,nil,nil"},
    };
    for (const auto& [source, want] : cases) EXPECT_EQ(runSource(rt, source), want) << source;
    // The generator belongs to the runtime and starts at seed 1.
    ts2::sim::LuaRuntime fresh;
    EXPECT_EQ(runSource(fresh, "return math.random()"), "0.0012512588885158849");
}

} // namespace

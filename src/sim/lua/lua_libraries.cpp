// The Lua side of the runtime that does not depend on the game API: the libraries as
// Lua 5.0 scripts expect them, the helpers of translated chunks, the call context in
// the registry and the instruction budget's hook.

#include "formats/luascript.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <exception>

namespace ts2::sim::lua_detail {
namespace {

const char runtimeKeyByte = 0;
const char contextKeyByte = 0;

constexpr const char* kTooLong = "script ran too long (an endless loop?)";

// ---- Lua 5.0 library behaviours ---------------------------------------------------------

constexpr const char* kSizesKey = "LUA_SIZES";

int numberOrMinus(lua_State* L) { // 5.0's checkint: a number (or numeric text) on top, else -1; pops
    const int n = lua_isnumber(L, -1) ? static_cast<int>(lua_tonumber(L, -1)) : -1;
    lua_settop(L, -2);
    return n;
}

void pushSizes(lua_State* L) { // the weak table of sizes set with setn
    lua_getfield(L, LUA_REGISTRYINDEX, kSizesKey);
    if (lua_istable(L, -1)) return;
    lua_settop(L, -2);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushstring(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kSizesKey);
}

int absIndex(lua_State* L, int i) { return i > 0 || i <= LUA_REGISTRYINDEX ? i : lua_gettop(L) + i + 1; }

// 5.0's length: field n, else the size given to setn, else up to the first nil.
int getn50(lua_State* L, int t) {
    t = absIndex(L, t);
    lua_pushstring(L, "n");
    lua_rawget(L, t);
    if (int n = numberOrMinus(L); n >= 0) return n;
    pushSizes(L);
    lua_pushvalue(L, t);
    lua_rawget(L, -2);
    const int sized = numberOrMinus(L);
    lua_settop(L, -2);
    if (sized >= 0) return sized;
    int n = 0;
    for (;; ++n) {
        lua_rawgeti(L, t, n + 1);
        const bool nil = lua_isnil(L, -1);
        lua_settop(L, -2);
        if (nil) break;
    }
    return n;
}

void setn50(lua_State* L, int t, int n) {
    t = absIndex(L, t);
    lua_pushstring(L, "n");
    lua_rawget(L, t);
    if (numberOrMinus(L) >= 0) {
        lua_pushstring(L, "n");
        lua_pushnumber(L, n);
        lua_rawset(L, t);
    } else {
        pushSizes(L);
        lua_pushvalue(L, t);
        lua_pushnumber(L, n);
        lua_rawset(L, -3);
        lua_settop(L, -2);
    }
}

int auxGetn(lua_State* L, int t) {
    luaL_checktype(L, t, LUA_TTABLE);
    return getn50(L, t);
}

int tableGetn(lua_State* L) {
    lua_pushnumber(L, auxGetn(L, 1));
    return 1;
}

int tableSetn(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    setn50(L, 1, luaL_checkint(L, 2));
    return 0;
}

int tableInsert(lua_State* L) {
    int v = lua_gettop(L);
    int n = auxGetn(L, 1) + 1;
    int pos;
    if (v == 2) {
        pos = n;
    } else {
        pos = luaL_checkint(L, 2);
        if (pos > n) n = pos;
        v = 3;
    }
    setn50(L, 1, n);
    while (--n >= pos) {
        lua_rawgeti(L, 1, n);
        lua_rawseti(L, 1, n + 1);
    }
    lua_pushvalue(L, v);
    lua_rawseti(L, 1, pos);
    return 0;
}

int tableRemove(lua_State* L) {
    const int n = auxGetn(L, 1);
    int pos = luaL_optint(L, 2, n);
    if (n <= 0) return 0;
    setn50(L, 1, n - 1);
    lua_rawgeti(L, 1, pos);
    for (; pos < n; ++pos) {
        lua_rawgeti(L, 1, pos + 1);
        lua_rawseti(L, 1, pos);
    }
    lua_pushnil(L);
    lua_rawseti(L, 1, n);
    return 1;
}

int tableConcat(lua_State* L) {
    std::size_t lsep;
    const char* sep = luaL_optlstring(L, 2, "", &lsep);
    int i = luaL_optint(L, 3, 1);
    int n = luaL_optint(L, 4, 0);
    luaL_checktype(L, 1, LUA_TTABLE);
    if (n == 0) n = getn50(L, 1);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (; i <= n; ++i) {
        lua_rawgeti(L, 1, i);
        luaL_argcheck(L, lua_isstring(L, -1), 1, "table contains non-strings");
        luaL_addvalue(&b);
        if (i != n) luaL_addlstring(&b, sep, lsep);
    }
    luaL_pushresult(&b);
    return 1;
}

int tableForeachi(lua_State* L) {
    const int n = auxGetn(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, 2);
        lua_pushnumber(L, i);
        lua_rawgeti(L, 1, i);
        lua_call(L, 2, 1);
        if (!lua_isnil(L, -1)) return 1;
        lua_settop(L, -2);
    }
    return 0;
}

// Sorts elements 1..getn with 5.1's own sort (the same algorithm as 5.0's) on a copy.
int tableSort(lua_State* L) {
    const int n = auxGetn(L, 1);
    if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1)); // 5.1's table.sort
    lua_createtable(L, n, 0);
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 1, i);
        lua_rawseti(L, -2, i);
    }
    lua_pushvalue(L, -1);
    lua_insert(L, 3); // keep the copy below the call
    lua_pushvalue(L, 2);
    lua_call(L, 2, 0);
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 3, i);
        lua_rawseti(L, 1, i);
    }
    return 0;
}

int unpack50(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int i = luaL_optint(L, 2, 1);
    const int e = lua_isnoneornil(L, 3) ? getn50(L, 1) : luaL_checkint(L, 3);
    if (i > e) return 0;
    const int n = e - i + 1;
    if (n <= 0 || !lua_checkstack(L, n)) return luaL_error(L, "too many results to unpack");
    for (int k = i; k <= e; ++k) lua_rawgeti(L, 1, k);
    return n;
}

// 5.0's collectgarbage(limit) set a threshold (0 collecting at once); any number now collects.
int collectGarbage(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
        return lua_gettop(L);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

// The game's C library generator: state * 214013 + 2531011, bits 16..30.
int nextRandom(std::uint32_t& state) {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}
constexpr int kRandMax = 32767;

int mathRandom(lua_State* L) {
    auto& state = *static_cast<std::uint32_t*>(lua_touserdata(L, lua_upvalueindex(1)));
    const lua_Number r = lua_Number(nextRandom(state) % kRandMax) / lua_Number(kRandMax);
    switch (lua_gettop(L)) {
    case 0: lua_pushnumber(L, r); break;
    case 1: {
        const int u = luaL_checkint(L, 1);
        luaL_argcheck(L, 1 <= u, 1, "interval is empty");
        lua_pushnumber(L, static_cast<int>(std::floor(r * u)) + 1);
        break;
    }
    case 2: {
        const int l = luaL_checkint(L, 1);
        const int u = luaL_checkint(L, 2);
        luaL_argcheck(L, l <= u, 2, "interval is empty");
        lua_pushnumber(L, static_cast<int>(std::floor(r * (double(u) - l + 1))) + l);
        break;
    }
    default: return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

int mathRandomseed(lua_State* L) {
    auto& state = *static_cast<std::uint32_t*>(lua_touserdata(L, lua_upvalueindex(1)));
    state = static_cast<std::uint32_t>(luaL_checkint(L, 1));
    return 0;
}

// A translated generic `for` calls this first: a table iterates as (next, table).
int forPrep(lua_State* L) {
    lua_settop(L, 2);
    if (lua_istable(L, 1)) {
        lua_getfield(L, LUA_GLOBALSINDEX, "next");
        lua_pushvalue(L, 1);
        return 2;
    }
    return 2;
}

// A translated numeric `for` whose body writes its values checks them before each
// step, as 5.0's loop did: the index must be a number, limit and step convertible.
int forCheck(lua_State* L) {
    lua_settop(L, 3);
    if (lua_type(L, 1) != LUA_TNUMBER) return luaL_error(L, "`for' initial value must be a number");
    if (!lua_isnumber(L, 2)) return luaL_error(L, "`for' limit must be a number");
    if (!lua_isnumber(L, 3)) return luaL_error(L, "`for' step must be a number");
    const lua_Number limit = lua_tonumber(L, 2), step = lua_tonumber(L, 3);
    lua_pushnumber(L, limit);
    lua_replace(L, 2);
    lua_pushnumber(L, step);
    lua_replace(L, 3);
    return 3;
}

void openOne(lua_State* L, lua_CFunction open, const char* name) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

void setField(lua_State* L, const char* table, const char* name, lua_CFunction f, int upvalues = 0) {
    lua_pushcclosure(L, f, upvalues);
    lua_getfield(L, LUA_GLOBALSINDEX, table);
    lua_insert(L, -2);
    lua_setfield(L, -2, name);
    lua_settop(L, -2);
}

} // namespace

// Lua's allocator, refusing to grow past the cap; ud points at the bytes in use.
void* cappedAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* inUse = static_cast<std::size_t*>(ud);
    if (nsize == 0) {
        std::free(ptr);
        *inUse -= osize;
        return nullptr;
    }
    if (nsize > osize && *inUse - osize + nsize > kMemoryCap) return nullptr; // Lua raises a memory error
    void* grown = std::realloc(ptr, nsize);
    if (grown) *inUse = *inUse - osize + nsize;
    return grown;
}

void* runtimeKey() { return const_cast<char*>(&runtimeKeyByte); }
void* contextKey() { return const_cast<char*>(&contextKeyByte); }

void openLibraries(lua_State* L, std::uint32_t* randomState) {
    openOne(L, luaopen_base, "");
    openOne(L, luaopen_table, LUA_TABLIBNAME);
    openOne(L, luaopen_string, LUA_STRLIBNAME);
    openOne(L, luaopen_math, LUA_MATHLIBNAME);
    lua_settop(L, 0);

    for (auto [name, f] : {std::pair<const char*, lua_CFunction>{"getn", tableGetn},
                           {"setn", tableSetn},
                           {"insert", tableInsert},
                           {"remove", tableRemove},
                           {"concat", tableConcat},
                           {"foreachi", tableForeachi}})
        setField(L, "table", name, f);
    lua_getfield(L, LUA_GLOBALSINDEX, "table");
    lua_getfield(L, -1, "sort");
    lua_pushcclosure(L, tableSort, 1);
    lua_setfield(L, -2, "sort");
    lua_settop(L, 0);
    lua_pushcfunction(L, unpack50);
    lua_setfield(L, LUA_GLOBALSINDEX, "unpack");
    lua_getfield(L, LUA_GLOBALSINDEX, "collectgarbage");
    lua_pushcclosure(L, collectGarbage, 1);
    lua_setfield(L, LUA_GLOBALSINDEX, "collectgarbage");
    lua_pushlightuserdata(L, randomState);
    setField(L, "math", "random", mathRandom, 1);
    lua_pushlightuserdata(L, randomState);
    setField(L, "math", "randomseed", mathRandomseed, 1);
    lua_pushcfunction(L, forPrep);
    lua_setfield(L, LUA_GLOBALSINDEX, luascript::kForPrepHelper);
    lua_pushcfunction(L, forCheck);
    lua_setfield(L, LUA_GLOBALSINDEX, luascript::kForCheckHelper);
    lua_settop(L, 0);
}

void setContext(lua_State* L, ScriptCall* call) {
    lua_pushlightuserdata(L, contextKey());
    lua_pushlightuserdata(L, call);
    lua_rawset(L, LUA_REGISTRYINDEX);
    // An over-budget run raises at every instruction; others are counted in steps.
    lua_sethook(L, countHook, LUA_MASKCOUNT, call && call->overBudget ? 1 : kHookPeriod);
}

ContextScope::ContextScope(lua_State* L, ScriptCall* call) : L_(L) {
    lua_pushlightuserdata(L, contextKey());
    lua_rawget(L, LUA_REGISTRYINDEX);
    outer_ = static_cast<ScriptCall*>(lua_touserdata(L, -1));
    lua_settop(L, -2);
    setContext(L, call);
}

ContextScope::~ContextScope() {
    try {
        setContext(L_, outer_);
    } catch (...) {
        std::terminate();
    }
}

void countHook(lua_State* L, lua_Debug*) {
    lua_pushlightuserdata(L, contextKey());
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* call = static_cast<ScriptCall*>(lua_touserdata(L, -1));
    lua_settop(L, -2);
    if (!call) return;
    if (!call->overBudget) {
        call->instructionCount += kHookPeriod;
        if (call->instructionCount <= kInstructionBudget) return;
        // Over budget: from now on every instruction of this run raises, so a pcall
        // around the endless part cannot keep the run alive.
        call->overBudget = true;
        lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
    }
    lua_pushstring(L, kTooLong);
    lua_error(L);
}

} // namespace ts2::sim::lua_detail

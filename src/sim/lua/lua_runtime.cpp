/*
 * Owns one Lua state from creation to close and runs chunks in it. loadModules executes modules at
 * once but stores a script as a global function under its name; runScript and runText later fetch
 * a function by name, run it through callFunction and end in finishRun. During a run a
 * ContextScope makes the ScriptCall reachable from C functions, which is how unsupportedFunction
 * passes on the name that loadModules and callFunction check. Failures come back as false or as
 * entries in loadProblems_, with the error value taken off the stack.
 */
#include "sim/lua/lua_runtime.hpp"

#include "sim/lua/lua_api.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ts2::sim {
namespace lua_detail {
namespace {

constexpr const char* kNotText = "(an error that isn't text)";

// An error outside any protected call: never let the library end the program.
int throwingPanic(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    throw std::runtime_error(std::string("Lua: ") + (text ? text : "unprotected error"));
}

} // namespace

// Upvalue 1 holds the function's name. It goes into the current call so that the caller can tell
// this failure from an ordinary script error.
int unsupportedFunction(lua_State* L) {
    const char* text = lua_tostring(L, lua_upvalueindex(1));
    if (ScriptCall* call = context(L)) {
        try {
            // Copying the name may throw, and that exception must not unwind through the library's
            // C frames. The script still fails below, just without a recorded name.
            call->unsupportedName = text ? text : "";
        } catch (...) {}
    }
    lua_pushstring(L, "unsupported script function");
    return lua_error(L);
}

std::string errorText(lua_State* L) {
    const char* text = lua_tostring(L, -1);
    return text ? text : kNotText;
}

// On success the compiled function stays on top of the stack for the caller to run or store; on
// failure nothing is left there and error is set.
bool loadChunk(lua_State* L, const LuaChunk& chunk, std::string& error) {
    std::vector<std::byte> adapted;
    try {
        adapted = luascript::adaptChunk(chunk.chunk);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(adapted.data()), adapted.size(), chunk.name.c_str()) == 0)
        return true;
    error = errorText(L);
    lua_settop(L, -2);
    return false;
}

LuaRuntime* runtimeOf(lua_State* L) {
    lua_pushlightuserdata(L, runtimeKey());
    lua_rawget(L, LUA_REGISTRYINDEX);
    // With no entry under the key the lookup gives nil, and lua_touserdata turns that into null.
    auto* runtime = static_cast<LuaRuntime*>(lua_touserdata(L, -1));
    lua_settop(L, -2);
    return runtime;
}

} // namespace lua_detail

using namespace lua_detail;

LuaRuntime::LuaRuntime() {
    // The allocator keeps its count in memoryInUse, so that member must outlive the state; the
    // destructor closes the state while the members still exist.
    state_ = lua_newstate(cappedAlloc, &memoryInUse);
    if (!state_) throw std::runtime_error("Lua: no memory for a state");
    lua_State* L = state_;
    lua_atpanic(L, throwingPanic);
    try {
        openLibraries(L, &randomState);
        lua_sethook(L, countHook, LUA_MASKCOUNT, kHookPeriod);
        // Assigning nil removes a global. This comes before registerApi, so a name the API itself
        // defines would remain.
        for (const char* name :
             {"dofile", "loadfile", "loadlib", "loadstring", "require", "coroutine", "newproxy", "load"}) {
            lua_pushstring(L, name);
            lua_pushnil(L);
            lua_rawset(L, LUA_GLOBALSINDEX);
        }
        registerApi(L);
        lua_pushlightuserdata(L, runtimeKey());
        lua_pushlightuserdata(L, this);
        lua_rawset(L, LUA_REGISTRYINDEX);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the state has to be closed
        // here.
        lua_close(L);
        throw;
    }
}

LuaRuntime::~LuaRuntime() { lua_close(state_); }

void LuaRuntime::recordScriptError(const std::string& scriptName, std::uint16_t code) {
    ++scriptErrorCount_;
    char hex[8];
    // Pads to two digits, so code 10 gives 0x0A. The longest result, 0xFFFF, takes seven bytes
    // with its terminator and fits the buffer.
    std::snprintf(hex, sizeof hex, "0x%02X", unsigned(code));
    lastScriptError_ = scriptName + " " + hex;
}

void LuaRuntime::loadModules(const std::vector<LuaChunk>& modules, const std::vector<LuaChunk>& scripts,
                             CodeSource* codeSource) {
    lua_State* L = state_;
    ScriptCall call;
    call.codeSource = codeSource;
    {
        ContextScope scope(L, &call);
        std::string error;
        for (const auto& module : modules) {
            if (!loadChunk(L, module, error)) {
                loadProblems_.push_back("module " + module.name + ": " + error);
                continue;
            }
            // Cleared for each module, or a name left by an earlier failure would be reported for
            // this one.
            call.unsupportedName.clear();
            if (lua_pcall(L, 0, 0, 0) != 0) {
                const std::string detail =
                    call.unsupportedName.empty() ? errorText(L) : "needs " + call.unsupportedName;
                loadProblems_.push_back("module " + module.name + ": " + detail);
                lua_settop(L, -2);
            }
        }
        for (const auto& script : scripts) {
            if (!loadChunk(L, script, error)) {
                loadProblems_.push_back("script " + script.name + ": " + error);
                continue;
            }
            lua_pushstring(L, script.name.c_str());
            // lua_rawset expects the key below the value, so the name moves under the function. A
            // later script of the same name replaces the earlier one.
            lua_insert(L, -2);
            lua_rawset(L, LUA_GLOBALSINDEX);
        }
        lua_settop(L, 0);
    }
}

// Expects the function on top of the stack and consumes it, passing no arguments and keeping no
// results.
bool LuaRuntime::callFunction(ScriptCall& call) {
    lua_State* L = state_;
    const int status = lua_pcall(L, 0, 0, 0);
    if (status == 0) return true;
    // The message is kept only when neither an unsupported name nor an error code already explains
    // the failure.
    if (call.unsupportedName.empty() && call.errorCode == 0) call.errorText = errorText(L);
    lua_settop(L, -2);
    // A full collection frees what the failed run left behind, so the next run does not start
    // against the memory cap.
    if (status == LUA_ERRMEM) lua_gc(L, LUA_GCCOLLECT, 0);
    return false;
}

bool LuaRuntime::runScript(const std::string& name, ScriptCall& call) {
    lua_State* L = state_;
    call.instructionCount = 0;
    call.overBudget = false;
    ContextScope scope(L, &call);
    lua_pushstring(L, name.c_str());
    lua_rawget(L, LUA_GLOBALSINDEX);
    // The call is evaluated before finishRun is entered, so inventory changes are stored even when
    // the script failed partway.
    if (lua_type(L, -1) == LUA_TFUNCTION) return finishRun(call, callFunction(call));
    lua_settop(L, -2);
    call.errorText = "no script named " + name;
    return false;
}

// After a run the inventories the script changed are written back into the world's
// saved form, which the rest of the simulation reads.
bool LuaRuntime::finishRun(ScriptCall& call, bool succeeded) {
    if (call.world && !call.world->inventoryRecords.empty()) storeInventoryRecords(*call.world);
    return succeeded;
}

// The text is compiled on the first use of chunkName; later calls with that name run the stored
// function and ignore text.
bool LuaRuntime::runText(const std::string& chunkName, const std::string& text, ScriptCall& call) {
    lua_State* L = state_;
    call.instructionCount = 0;
    call.overBudget = false;
    ContextScope scope(L, &call);
    lua_pushstring(L, chunkName.c_str());
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_type(L, -1) == LUA_TFUNCTION) return finishRun(call, callFunction(call));
    lua_settop(L, -2);
    // An escape byte starts a precompiled Lua chunk, so only source text gets past here. A text of
    // 65536 bytes still passes, 65537 does not.
    if (text.size() > 65536 || (!text.empty() && text[0] == '\x1B')) {
        call.errorText = "script text not usable: " + chunkName;
        return false;
    }
    if (luaL_loadbuffer(L, text.data(), text.size(), chunkName.c_str()) != 0) {
        call.errorText = errorText(L);
        lua_settop(L, -2);
        return false;
    }
    lua_pushstring(L, chunkName.c_str());
    // The copy goes into the globals and the original stays on the stack for callFunction. A chunk
    // whose run fails therefore stays stored.
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
    return finishRun(call, callFunction(call));
}

} // namespace ts2::sim

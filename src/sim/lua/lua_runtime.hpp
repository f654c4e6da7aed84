#pragma once
// The Lua runtime of one lot simulation: a restricted Lua state that runs the game's
// object scripts (Lua 5.0 chunks translated to 5.1) against the game API, with the
// Lua 5.0 library behaviours the scripts were written for and an instruction budget
// per run.

#include "formats/luascript.hpp"
#include "sim/lua/lua_call.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

struct lua_State;
struct lua_Debug;

namespace ts2::sim {

using LuaChunk = luascript::ScriptResource;

class LuaRuntime {
public:
    using Property = std::variant<bool, std::int32_t, std::uint32_t, float, std::string>;

    LuaRuntime();
    ~LuaRuntime();
    LuaRuntime(const LuaRuntime&) = delete;
    LuaRuntime& operator=(const LuaRuntime&) = delete;

    void loadModules(const std::vector<LuaChunk>& modules, const std::vector<LuaChunk>& scripts,
                     CodeSource* codeSource);
    bool runScript(const std::string& name, lua_detail::ScriptCall& call);
    bool runText(const std::string& chunkName, const std::string& text, lua_detail::ScriptCall& call);
    bool callFunction(lua_detail::ScriptCall& call);

    const std::vector<std::string>& loadProblems() const { return loadProblems_; }
    std::uint64_t scriptErrorCount() const { return scriptErrorCount_; }
    const std::string& lastScriptError() const { return lastScriptError_; }
    // Written by the Lua Script primitive after a run that ended with an object error.
    void recordScriptError(const std::string& scriptName, std::uint16_t code);

    std::map<std::string, Property> properties;
    std::uint32_t installedPacks = 0;

    lua_State* state() const { return state_; }
    // The per-runtime generator behind math.random, as the game's C library made it.
    std::uint32_t randomState = 1;
    std::size_t memoryInUse = 0;

private:
    bool finishRun(lua_detail::ScriptCall& call, bool succeeded);

    std::vector<std::string> loadProblems_;
    std::uint64_t scriptErrorCount_ = 0;
    std::string lastScriptError_;
    lua_State* state_ = nullptr;
};

namespace lua_detail {

// Registry keys: the addresses of one-byte objects of this subsystem.
void* runtimeKey();
void* contextKey();

inline constexpr std::size_t kMemoryCap = 256u << 20;
inline constexpr std::uint64_t kInstructionBudget = 10'000'000;
inline constexpr int kHookPeriod = 1000;

void countHook(lua_State* L, lua_Debug* ar);
// Lua's allocator for a state: refuses to grow past kMemoryCap; ud points at the bytes in use.
void* cappedAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize);
int unsupportedFunction(lua_State* L);
bool loadChunk(lua_State* L, const LuaChunk& chunk, std::string& error);
std::string errorText(lua_State* L);
void setContext(lua_State* L, ScriptCall* call);
// The runtime of a state (through the registry), or null.
LuaRuntime* runtimeOf(lua_State* L);

// Puts a call in place as the current context for one run and the outer one back after.
class ContextScope {
public:
    ContextScope(lua_State* L, ScriptCall* call);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    lua_State* L_;
    ScriptCall* outer_;
};

// Opens the 5.0-compatible libraries and the translated chunks' helper in a state;
// used by the runtime and by tools that run translated chunks on their own.
void openLibraries(lua_State* L, std::uint32_t* randomState);

} // namespace lua_detail
} // namespace ts2::sim

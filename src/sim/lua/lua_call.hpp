#pragma once
// One run of a game script and the conventions every game API function follows: the
// call record the behaviour machine fills, the stop that ends a script from inside an
// API function, argument and result conversion, and API class instances.

#include <cstdint>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <vector>

struct lua_State;

namespace ts2::sim {

// Provided by the world and the behaviour machine; a script call only points at them.
class World;
class CodeSource;
struct ThreadState;
struct SnapTarget;
struct SimObject;
class AdValueStore;

namespace lua_detail {

struct ScriptCall {
    std::int16_t params[3] = {0, 0, 0};
    bool hasParams = false;
    ThreadState* thread = nullptr;
    std::vector<std::int16_t>* locals = nullptr;
    std::vector<std::int16_t>* treeParams = nullptr;
    std::int16_t stackObjectId = 0;
    std::int16_t runningObjectId = 0;
    std::int16_t runningOnObjectId = 0;
    World* world = nullptr;
    CodeSource* codeSource = nullptr;
    std::uint32_t codeGroup = 0;
    std::int16_t* globals = nullptr;
    std::size_t globalsCount = 0;
    AdValueStore* adValues = nullptr;
    std::function<int(const std::string&, std::int16_t, const std::vector<std::int16_t>&, std::uint32_t)> runTree;
    std::function<std::int16_t(std::uint32_t, const std::vector<std::int16_t>&)> restoreArchived;
    std::function<std::int16_t(std::uint32_t)> createObject;
    std::function<std::set<std::int16_t>(std::int16_t)> accessibleRooms;
    std::function<void(std::int16_t, const SnapTarget&, std::int16_t)> snapObject;
    bool returnValue = true;
    bool cacheable = false;
    std::uint8_t cacheableTemps = 0;
    std::uint64_t instructionCount = 0;
    std::uint16_t errorCode = 0;
    std::string unsupportedName;
    std::string errorText;
    // Set once the run has used up its instruction budget: from then on every Lua
    // instruction of this run raises, so a script that pcalls its endless loop still
    // stops.
    bool overBudget = false;
};

// Stops a script from inside an API function; the text is cut to 255 characters.
class ScriptStop : public std::exception {
public:
    explicit ScriptStop(const char (&text)[256]);
    const char* what() const noexcept override { return text_; }
    const char (&text() const)[256] { return text_; }

private:
    char text_[256];
};

// The record behind an instance of an API class (a 12-byte Lua full userdata).
struct ScriptInstance {
    std::int32_t id = 0;
    std::uint8_t isNeighborTable = 0;
    std::uint8_t pad[3] = {0, 0, 0};
    std::int32_t kind = 0;
};
static_assert(sizeof(ScriptInstance) == 12);

ScriptCall* context(lua_State* L);
int callApi(lua_State* L);
std::int64_t integerArg(lua_State* L, int index);
std::int64_t clampToInteger(double value);
float toFloat(double value);
void pushInteger(lua_State* L, std::uint32_t value);
[[noreturn]] void throwScriptStop(const char* text);
[[noreturn]] void objectError(lua_State* L, std::uint16_t code, const char* text);
[[noreturn]] void objectErrorText(lua_State* L, const std::string& text);
[[noreturn]] void objectErrorFormat(lua_State* L, const char* format, unsigned value);
[[noreturn]] void lotMissing(lua_State* L, int lotId);
[[noreturn]] void unsupportedFeature(lua_State* L, const char* name);
// The World's object of an id (code 155 "Could not find object!"), or a Sim (code 28).
SimObject& objectOf(lua_State* L, std::int16_t id);
SimObject& personOf(lua_State* L, std::int16_t id);
int makeInstance(lua_State* L, const char* className, std::int32_t id);
ScriptInstance* selfInstance(lua_State* L);

inline constexpr const char* kObjectErrorText = "Object Error running script!";

} // namespace lua_detail
} // namespace ts2::sim

namespace ts2::sim::lua_detail {

// What the Lua Script primitive makes of a finished run (after raising any stop that
// one of the call's function objects kept).
struct RunVerdict {
    enum Kind { Returned, Unsupported, ObjectError, ScriptError } kind = Returned;
    bool value = true;      // Returned: the instruction's result
    std::string message;    // Unsupported and ScriptError: the stop's message
    std::uint16_t code = 0; // ObjectError: the code (the instruction returns false)
};
RunVerdict judgeRun(const ScriptCall& call, bool succeeded);

// The name in Lua's "attempt to call global `name' ..." (5.0's quote or 5.1's), or empty.
std::string missingGlobalName(const std::string& errorText);

} // namespace ts2::sim::lua_detail

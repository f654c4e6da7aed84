/*
 * Carries a script run across the border between Lua and the C++ API functions. The run's
 * ScriptCall sits in the Lua registry, where context finds it, so it has to be put there before an
 * API function needs the world. A function that cannot go on notes the reason in that record and
 * throws; callApi catches the throw and raises it again as a Lua error. Once the run has ended,
 * judgeRun turns the record into a verdict.
 */
#include "sim/lua/lua_call.hpp"

#include "sim/lua/lua_runtime.hpp"
#include "sim/vm/vm.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ts2::sim::lua_detail {

ScriptStop::ScriptStop(const char (&text)[256]) { std::memcpy(text_, text, sizeof text_); }

// Gives null when no call is set, as the nil then read back is no userdata. The final settop pops
// that one value, so the caller's stack is unchanged.
ScriptCall* context(lua_State* L) {
    lua_pushlightuserdata(L, contextKey());
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* call = static_cast<ScriptCall*>(lua_touserdata(L, -1));
    lua_settop(L, -2);
    return call;
}

int callApi(lua_State* L) {
    // Holds the message outside the try so that the caught exception is gone before lua_error
    // leaves, since that jump may skip C++ destructors.
    char text[256] = {};
    try {
        auto* function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
        return function(L);
    } catch (const ScriptStop& stop) {
        std::memcpy(text, stop.text(), sizeof text);
        text[255] = 0;
    } catch (const vm_detail::Stop& stop) {
        std::snprintf(text, sizeof text, "%s", stop.message.c_str());
    } catch (const std::exception& e) {
        std::snprintf(text, sizeof text, "%s", e.what());
    }
    // Anything else is Lua's own error on its way to the protected call: it passes.
    lua_pushstring(L, text);
    return lua_error(L);
}

// Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. NaN becomes 0, and the limits lie inside the
// 64-bit range, without which the cast would be undefined.
std::int64_t clampToInteger(double value) {
    if (std::isnan(value)) return 0;
    value = std::clamp(value, -9e18, 9e18);
    return static_cast<std::int64_t>(value);
}

// A missing or non-numeric argument reads as 0, because lua_tonumber does.
std::int64_t integerArg(lua_State* L, int index) { return clampToInteger(lua_tonumber(L, index)); }

float toFloat(double value) {
    if (std::isnan(value)) return static_cast<float>(value);
    return static_cast<float>(std::clamp(value, -3.4028234663852886e38, 3.4028234663852886e38));
}

void pushInteger(lua_State* L, std::uint32_t value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }

void throwScriptStop(const char* text) {
    char bytes[256] = {};
    std::snprintf(bytes, sizeof bytes, "%s", text);
    throw ScriptStop(bytes);
}

void objectError(lua_State* L, std::uint16_t code, const char* text) {
    // The code has to be noted before the throw, as judgeRun picks its verdict by it; the text
    // does not reach that verdict.
    if (ScriptCall* call = context(L)) call->errorCode = code;
    throwScriptStop(text);
}

void objectErrorText(lua_State* L, const std::string& text) { objectError(L, 155, text.substr(0, 255).c_str()); }

void objectErrorFormat(lua_State* L, const char* format, unsigned value) {
    char bytes[256] = {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(bytes, sizeof bytes, format, value);
#pragma GCC diagnostic pop
    objectError(L, 155, bytes);
}

void lotMissing(lua_State* L, int lotId) {
    char bytes[64] = {};
    std::snprintf(bytes, sizeof bytes, "Lot with id %d does not exist!", lotId);
    objectError(L, 155, bytes);
}

void unsupportedFeature(lua_State* L, const char* name) {
    // The name goes to judgeRun through the record; the thrown text is the same for every feature.
    if (ScriptCall* call = context(L)) call->unsupportedName = name;
    throwScriptStop("unsupported script function");
}

SimObject& objectOf(lua_State* L, std::int16_t id) {
    ScriptCall* call = context(L);
    SimObject* object = call && call->world ? call->world->object(id) : nullptr;
    if (!object) objectError(L, 155, "Could not find object!");
    return *object;
}

SimObject& personOf(lua_State* L, std::int16_t id) {
    ScriptCall* call = context(L);
    SimObject* object = call && call->world ? call->world->object(id) : nullptr;
    if (!object || !object->isPerson()) objectError(L, 28, kObjectErrorText);
    return *object;
}

int makeInstance(lua_State* L, const char* className, std::int32_t id) {
    auto* instance = static_cast<ScriptInstance*>(lua_newuserdata(L, sizeof(ScriptInstance)));
    *instance = ScriptInstance{};
    instance->id = id;
    luaL_getmetatable(L, className);
    lua_setmetatable(L, -2);
    return 1;
}

// Gives null for anything but an instance whose metatable carries the marker, so other userdata is
// not cast to ScriptInstance. InventoryToken is turned away first, by comparing metatables. Each
// path pops what it pushed.
ScriptInstance* selfInstance(lua_State* L) {
    if (lua_type(L, 1) != LUA_TUSERDATA) return nullptr;
    if (!lua_getmetatable(L, 1)) return nullptr;
    luaL_getmetatable(L, "InventoryToken");
    const bool token = lua_rawequal(L, -1, -2);
    lua_settop(L, -2);
    if (token) {
        lua_settop(L, -2);
        return nullptr;
    }
    lua_pushstring(L, "__ts2instance");
    lua_rawget(L, -2);
    const bool marked = lua_toboolean(L, -1);
    lua_settop(L, -3);
    return marked ? static_cast<ScriptInstance*>(lua_touserdata(L, 1)) : nullptr;
}

} // namespace ts2::sim::lua_detail

namespace ts2::sim::lua_detail {

std::string missingGlobalName(const std::string& errorText) {
    // For example, "attempt to call global `foo' (a nil value)" gives foo. Without a closing quote
    // the rest of the text is taken.
    for (const char* mark : {"global `", "global '"}) {
        const auto at = errorText.find(mark);
        if (at == std::string::npos) continue;
        const auto start = at + std::strlen(mark);
        const auto end = errorText.find('\'', start);
        return errorText.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return {};
}

RunVerdict judgeRun(const ScriptCall& call, bool succeeded) {
    RunVerdict v;
    // A run that succeeded ignores any code or name left behind by an error the script caught
    // itself.
    if (succeeded) {
        v.value = call.returnValue;
        return v;
    }
    // The order matters: an unsupported name wins over an error code, and both win over the error
    // text.
    if (!call.unsupportedName.empty()) {
        v.kind = RunVerdict::Unsupported;
        v.message = "script function not implemented: " + call.unsupportedName;
    } else if (call.errorCode != 0) {
        v.kind = RunVerdict::ObjectError;
        v.code = call.errorCode;
        v.value = false;
    } else if (const bool mentionsGlobal = call.errorText.find("global `") != std::string::npos ||
                                           call.errorText.find("global '") != std::string::npos;
               mentionsGlobal) {
        v.kind = RunVerdict::Unsupported;
        v.message = "script function not implemented: " + missingGlobalName(call.errorText);
    } else {
        v.kind = RunVerdict::ScriptError;
        v.message = "script error: " + call.errorText;
    }
    return v;
}

} // namespace ts2::sim::lua_detail

// Translates arbitrary bytes as a game Lua chunk; whatever translates is loaded and run
// in a runtime under its instruction budget.

#include "formats/luascript.hpp"
#include "sim/lua_runtime.hpp"

#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    std::vector<std::byte> out;
    try {
        out = ts2::luascript::adaptChunk(bytes);
    } catch (const std::runtime_error&) {
        return 0;
    }
    // A fresh runtime per input: globals one input sets must not change the next.
    auto runtime = std::make_unique<ts2::sim::LuaRuntime>();
    lua_State* L = runtime->state();
    ts2::sim::lua_detail::ScriptCall call;
    ts2::sim::lua_detail::ContextScope scope(L, &call);
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(out.data()), out.size(), "fuzz") != 0) {
        // The translator promises chunks that Lua 5.1 accepts.
        std::fprintf(stderr, "refused by Lua: %s\n", lua_tostring(L, -1));
        __builtin_trap();
    }
    runtime->callFunction(call);
    return 0;
}

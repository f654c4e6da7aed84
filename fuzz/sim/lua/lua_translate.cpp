// Translates arbitrary bytes as a game Lua chunk; whatever translates is loaded and run
// in a fresh state with the scripts' libraries, under the instruction budget and the
// memory cap.

#include "formats/luascript.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"

#include <lua.hpp>

#include <cstdio>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace lua = ts2::sim::lua_detail;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    std::vector<std::byte> out;
    try {
        out = ts2::luascript::adaptChunk(bytes);
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::size_t inUse = 0;
    std::uint32_t randomState = 1;
    lua_State* L = lua_newstate(lua::cappedAlloc, &inUse);
    lua::openLibraries(L, &randomState);
    {
        lua::ScriptCall call;
        lua::ContextScope scope(L, &call);
        if (luaL_loadbuffer(L, reinterpret_cast<const char*>(out.data()), out.size(), "fuzz") != 0) {
            // The translator promises chunks that Lua 5.1 accepts.
            std::fprintf(stderr, "refused by Lua: %s\n", lua_tostring(L, -1));
            __builtin_trap();
        }
        lua_pcall(L, 0, 0, 0);
    }
    lua_close(L);
    return 0;
}

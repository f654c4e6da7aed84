// nWorld: the lot's bounds and levels and where objects stand, for scripts.

#include "sim/lua_api.hpp"
#include "sim/lua_call.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

#include <string>

namespace ts2::sim::lua_detail {
namespace {

// Lot bounds: minimum x, minimum y, maximum x, maximum y, minimum level, maximum level.
const std::array<std::int32_t, 6>& bounds(lua_State* L, const char* function) {
    // Needs a current call: the context is used without a null check.
    const World* world = context(L)->world;
    // The dereference below relies on unsupportedFeature leaving through an error instead of
    // returning.
    if (!world || !world->lotBounds)
        unsupportedFeature(L, (std::string("nWorld.") + function + " without the lot's bounds").c_str());
    return *world->lotBounds;
}

// The returned 1 tells Lua how many results are on the stack, so callers can return this directly.
int pushNumber(lua_State* L, lua_Number n) {
    lua_pushnumber(L, n);
    return 1;
}

// Either bit 0 or bit 2 of word 56 is enough: 4 counts as hidden, 2 does not.
bool hidden(const SimObject& o) { return (o.objectData[56] & 0x5) != 0; }

} // namespace

int apiWorldGetMinX(lua_State* L) { return pushNumber(L, bounds(L, "GetMinX")[0]); }
int apiWorldGetMinY(lua_State* L) { return pushNumber(L, bounds(L, "GetMinY")[1]); }
// The stored maximum is the last tile inside the lot, while scripts get the edge just past it: 9
// becomes 10. Widening to double first keeps the addition from overflowing.
int apiWorldGetMaxX(lua_State* L) { return pushNumber(L, double(bounds(L, "GetMaxX")[2]) + 1); }
int apiWorldGetMaxY(lua_State* L) { return pushNumber(L, double(bounds(L, "GetMaxY")[3]) + 1); }
int apiWorldGetLotSizeX(lua_State* L) {
    const auto& b = bounds(L, "GetLotSizeX");
    // Both end tiles count, so bounds 0 to 9 give a size of 10.
    return pushNumber(L, double(b[2]) + 1 - b[0]);
}
int apiWorldGetLotSizeY(lua_State* L) {
    const auto& b = bounds(L, "GetLotSizeY");
    return pushNumber(L, double(b[3]) + 1 - b[1]);
}
int apiWorldGetMinLevel(lua_State* L) { return pushNumber(L, bounds(L, "GetMinLevel")[4]); }
// Unlike GetMaxX this is the last level itself, with nothing added.
int apiWorldGetMaxLevel(lua_State* L) { return pushNumber(L, bounds(L, "GetMaxLevel")[5]); }
int apiWorldGetNumLevels(lua_State* L) {
    const auto& b = bounds(L, "GetNumLevels");
    // Inclusive as well: levels 0 to 2 make 3.
    return pushNumber(L, double(b[5]) - b[4] + 1);
}

int apiWorldGetObjectTile(lua_State* L) {
    const SimObject& o = objectOf(L, static_cast<std::int16_t>(integerArg(L, 1)));
    // The upper 16 bits are the whole tile, read back as signed, which rounds down: 0x00058000
    // gives 5 and -0x8000 gives -1.
    lua_pushnumber(L, static_cast<std::int16_t>(static_cast<std::uint32_t>(o.x) >> 16));
    lua_pushnumber(L, static_cast<std::int16_t>(static_cast<std::uint32_t>(o.y) >> 16));
    // Stored levels are one higher than those scripts use, so stored level 1 is reported as 0.
    lua_pushnumber(L, o.level - 1);
    return 3;
}

int apiWorldGetObjectLocation(lua_State* L) {
    const SimObject& o = objectOf(L, static_cast<std::int16_t>(integerArg(L, 1)));
    // Keeps the fraction of a tile that GetObjectTile drops.
    lua_pushnumber(L, static_cast<float>(o.x) / float(kFixedOne));
    lua_pushnumber(L, static_cast<float>(o.y) / float(kFixedOne));
    lua_pushnumber(L, o.level - 1);
    return 3;
}

int apiWorldGetObjectsOnTile(lua_State* L) {
    const std::int64_t x = integerArg(L, 1), y = integerArg(L, 2), level = integerArg(L, 3);
    // Only a real boolean true includes hidden objects; a missing argument or the number 1 leaves
    // them out.
    const bool includeHidden = lua_type(L, 4) == LUA_TBOOLEAN && lua_toboolean(L, 4);
    lua_newtable(L);
    const World* world = context(L)->world;
    // Without a world the script gets an empty table, not an error as with the bounds.
    if (!world) return 1;
    int n = 0;
    for (const auto& [id, o] : world->objects) {
        if (!o || o->removed || !o->tile) continue;
        // The script's level is raised by one to match the stored one, the reverse of
        // GetObjectTile.
        if (o->tile->x != x || o->tile->y != y || o->tile->level != level + 1) continue;
        if (!includeHidden && hidden(*o)) continue;
        lua_pushnumber(L, id);
        // Counting up before the store starts the list at index 1 and leaves no gaps, because
        // skipped objects never reach this line.
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

const std::vector<std::pair<const char*, lua_CFunction>>& worldFunctions() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::pair<const char*, lua_CFunction>> functions{
        {"GetMinX", apiWorldGetMinX}, {"GetMinY", apiWorldGetMinY}, {"GetMaxX", apiWorldGetMaxX},
        {"GetMaxY", apiWorldGetMaxY}, {"GetLotSizeX", apiWorldGetLotSizeX}, {"GetLotSizeY", apiWorldGetLotSizeY},
        {"GetMinLevel", apiWorldGetMinLevel}, {"GetMaxLevel", apiWorldGetMaxLevel},
        {"GetNumLevels", apiWorldGetNumLevels}, {"GetObjectTile", apiWorldGetObjectTile},
        {"GetObjectLocation", apiWorldGetObjectLocation}, {"GetObjectsOnTile", apiWorldGetObjectsOnTile}};
    return functions;
}

} // namespace ts2::sim::lua_detail

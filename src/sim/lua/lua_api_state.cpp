// Game state, messaging, lighting and the fixed answers of the user-interface, business
// and weather namespaces.

#include "sim/lua/lua_api.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

#include <cstdio>

namespace ts2::sim::lua_detail {
namespace {

LuaRuntime& runtime(lua_State* L) { return *runtimeOf(L); }

// Reads argument 1 as text, with its length, so a zero byte inside the name is kept. The argument
// must be a string or number, as isTextOrNumber checks, since lua_tolstring gives null for other
// types.
std::string nameArg(lua_State* L) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, 1, &n);
    return std::string(s, n);
}

bool isTextOrNumber(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER; }

std::uint32_t installedPacks(lua_State* L) {
    const std::uint32_t mask = runtime(L).installedPacks;
    if (mask == 0) unsupportedFeature(L, "nGameState.IsEPInstalled without the install");
    return mask;
}

struct Subscription {
    std::int16_t object;
    std::uint32_t message;
    std::string tree;
};

// Reads (object, message, tree name). The object number is checked at 64 bits before it is
// narrowed, so 65537 is refused instead of passing as object 1. Without needsLiveObject a number
// in range is enough, and the world may then be null.
Subscription subscriptionArgs(lua_State* L, const char* feature, bool needsLiveObject) {
    if (lua_type(L, 3) != LUA_TSTRING) unsupportedFeature(L, feature);
    const std::int64_t object = integerArg(L, 1);
    ScriptCall* call = context(L);
    const bool inRange = object >= 1 && object <= 32767;
    if (!inRange || (needsLiveObject && !(call->world && call->world->object(std::int16_t(object))))) {
        char text[256];
        std::snprintf(text, sizeof text, "Could not find object: %d", static_cast<int>(std::int16_t(object)));
        objectError(L, 155, text);
    }
    std::size_t n = 0;
    const char* tree = lua_tolstring(L, 3, &n);
    return {std::int16_t(object), static_cast<std::uint32_t>(integerArg(L, 2)),
            std::string(tree, std::min<std::size_t>(n, 255))};
}

} // namespace

int apiGetProperty(lua_State* L) {
    if (!isTextOrNumber(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    const auto& properties = runtime(L).properties;
    // A number is looked up by its text, so 5 and "5" name the same property.
    const auto it = properties.find(nameArg(L));
    if (it == properties.end()) {
        lua_pushnil(L);
        return 1;
    }
    std::visit(
        [L](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) lua_pushboolean(L, v);
            else if constexpr (std::is_same_v<T, std::string>) lua_pushlstring(L, v.data(), v.size());
            else lua_pushnumber(L, static_cast<lua_Number>(v));
        },
        it->second);
    return 1;
}

int apiSetProperty(lua_State* L) {
    if (lua_gettop(L) != 2) objectError(L, 155, "Invalid number of parameters to nGameState.SetProperty()!");
    const int kind = lua_type(L, 2);
    if (!isTextOrNumber(L, 1) || (kind != LUA_TBOOLEAN && kind != LUA_TNUMBER && kind != LUA_TSTRING))
        objectError(L, 155, "Could not retrieve valid type for value!");
    // A number loses its fraction and wraps into 32 signed bits: 2.7 is stored as 2 and 4294967295
    // as -1.
    LuaRuntime::Property value;
    if (kind == LUA_TBOOLEAN) value = lua_toboolean(L, 2) != 0;
    else if (kind == LUA_TNUMBER) value = static_cast<std::int32_t>(static_cast<std::uint32_t>(integerArg(L, 2)));
    else value = std::string(lua_tostring(L, 2));
    runtime(L).properties[nameArg(L)] = std::move(value);
    return 0;
}

int apiIsEPInstalled(lua_State* L) {
    const std::uint32_t mask = installedPacks(L);
    // The remainder keeps the shift below 32: pack 33 tests bit 1, and -1 tests bit 31.
    lua_pushboolean(L, (mask >> (static_cast<std::uint32_t>(integerArg(L, 1)) % 32)) & 1);
    return 1;
}

int apiGetInstalledEps(lua_State* L) {
    pushInteger(L, installedPacks(L));
    return 1;
}

int apiPostMessage(lua_State* L) {
    int texts = 0;
    // Adds 1 for each of arguments 2 to 5 that is truly a string; numbers and absent arguments add
    // nothing.
    for (int i = 2; i <= 5; ++i) texts += lua_type(L, i) == LUA_TSTRING;
    if (texts > 1) objectError(L, 155, "Trying to set more than one string value in message!");
    return 0;
}

// Keeps one tree per pair of message and object: subscribing again replaces the tree and leaves
// the count alone.
int apiSubscribeMessage(lua_State* L) {
    auto s = subscriptionArgs(L, "nMessaging.SubscribeMessage without a tree name", true);
    auto& subs = context(L)->world->messageSubscriptions;
    auto& forMessage = subs.byMessage[s.message];
    auto [entry, added] = forMessage.try_emplace(s.object);
    if (added) {
        if (subs.count >= kMaxMessageSubscriptions) {
            // The entry was added before the limit was checked, so it has to go before objectError
            // throws; otherwise the map would hold an entry that the count leaves out.
            forMessage.erase(entry);
            if (forMessage.empty()) subs.byMessage.erase(s.message);
            objectError(L, 155, "Too many message subscriptions.");
        }
        ++subs.count;
    }
    entry->second = std::move(s.tree);
    return 0;
}

// Removes the object's subscription to the message (the game's version subscribed
// again instead, so a subscription could never be dropped).
int apiUnsubscribeMessage(lua_State* L) {
    // The object may be gone by now, so its number alone is enough to drop the entry.
    const auto s = subscriptionArgs(L, "nMessaging.UnsubscribeMessage without a tree name", false);
    ScriptCall* call = context(L);
    if (!call->world) return 0;
    auto& subs = call->world->messageSubscriptions;
    const auto it = subs.byMessage.find(s.message);
    if (it == subs.byMessage.end()) return 0;
    // erase gives 0 when this object had no entry, and the count must then stay as it is.
    if (it->second.erase(s.object) == 1) --subs.count;
    if (it->second.empty()) subs.byMessage.erase(it);
    return 0;
}

int apiLightingManagerNew(lua_State* L) { return makeInstance(L, "LightingManager", 0); }

void setRoomLightPercent(World& world, std::int16_t room, std::int16_t percent) {
    // The first change fills the table from the lot's saved values, so the other rooms keep
    // theirs; later changes go straight to the table.
    if (!world.roomLightPercents) {
        auto& table = world.roomLightPercents.emplace();
        if (world.savedNeighborhood && world.lotNumber) {
            const auto& saved = world.savedNeighborhood->lotSets;
            if (const auto it = saved.find(*world.lotNumber); it != saved.end())
                for (const auto& [r, value] : it->second) table[r] = static_cast<std::int16_t>(value);
        }
    }
    (*world.roomLightPercents)[room] = percent;
    // Rises on each call, even when the percent is the same as before.
    ++world.roomLightChanges;
}

int apiSetPlacementRoomLightPercent(lua_State* L) {
    // Argument 1 is not read. Without a world nothing is set, yet the script still gets true.
    if (World* world = context(L)->world)
        setRoomLightPercent(*world, static_cast<std::int16_t>(integerArg(L, 2)),
                            static_cast<std::int16_t>(integerArg(L, 3)));
    lua_pushboolean(L, 1);
    return 1;
}

int apiInventoryTokenNew(lua_State* L) {
    objectError(L, 155, "Cannot directly create an InventoryToken--use Inventory class to access this wrapped class.");
}

int apiFalse(lua_State* L) {
    lua_pushboolean(L, 0);
    return 1;
}

} // namespace ts2::sim::lua_detail

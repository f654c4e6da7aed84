// Inventories and their tokens for scripts.

#include "sim/lua/lua_api.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <optional>

namespace ts2::sim::lua_detail {
namespace {

using TokenPtr = std::shared_ptr<InventoryToken>;
using Record = World::InventoryRecord;
// addTokenFrom refuses a new token once the singular list holds this many, so a zero-based index
// into a list filled that way still fits a signed 16-bit number, as createObjectFromToken needs.
constexpr std::size_t kMaxTokens = 32767;
constexpr std::size_t kMaxProperties = 32767;
// A bit mask, not a whole flags value: a token counts as marked when this bit is set, whatever its
// other flags are.
constexpr std::uint16_t kMarkedForDeletion = 4;

// Wraps a signed script number into 32 bits, so -1 arrives as 0xFFFFFFFF, the value that Filter
// takes as "any".
std::uint32_t u32(lua_State* L, int i) { return static_cast<std::uint32_t>(integerArg(L, i)); }

// Kinds 0 and 4 have one inventory whoever the owner is, so their owner is forced to 0: (0, 7) and
// (0, 9) both give the key (0, 0). Without this, scripts naming different owners would edit
// separate copies of the same inventory.
std::pair<std::int32_t, std::int32_t> recordKey(std::int32_t kind, std::int32_t owner) {
    return {kind, kind == 0 || kind == 4 ? 0 : owner};
}

} // namespace

// Gives the working copy of an inventory, made from the saved one on first request and kept in the
// world after that. Scripts change only this copy; storeInventoryRecords carries it back. Null
// means there is neither a copy nor a saved inventory. The pointer belongs to the world.
World::InventoryRecord* inventoryRecordOf(World& world, std::int32_t kind, std::int32_t owner) {
    const auto key = recordKey(kind, owner);
    if (const auto it = world.inventoryRecords.find(key); it != world.inventoryRecords.end()) return &it->second;
    const Inventory* saved = world.inventory(kind, owner);
    if (!saved) return nullptr;
    Record record;
    // Each token gets its own shared allocation, so a script handle can outlive the token's place
    // in the list.
    for (const auto& t : saved->firstTokens) record.counted.push_back(std::make_shared<InventoryToken>(t));
    for (const auto& t : saved->secondTokens) record.singular.push_back(std::make_shared<InventoryToken>(t));
    return &(world.inventoryRecords[key] = std::move(record));
}

namespace {

Record* recordOf(World& world, std::int32_t kind, std::int32_t owner) { return inventoryRecordOf(world, kind, owner); }

// What a method needs to know of the inventory it was called on. The record is borrowed from the
// world and is not null when it comes from inventoryOfSelf.
struct Self {
    Record* record;
    std::int32_t kind, owner;
};

// Finds the record afresh from the kind and id kept in the script instance, so an Inventory object
// holds no pointer between calls. The last line reads self without a check and so relies on
// objectError not returning.
Self inventoryOfSelf(lua_State* L) {
    const ScriptInstance* self = selfInstance(L);
    World* world = context(L)->world;
    Record* record = self && world ? recordOf(*world, self->kind, self->id) : nullptr;
    if (!record) objectError(L, 87, kObjectErrorText);
    return {record, self->kind, self->id};
}

// Appends properties given in either of two forms: addToken(guid, 5, 6) and addToken(guid, {5, 6})
// store the same two values. Entries already in the vector count towards the limit, and with no
// argument at first nothing is added.
void takeTokenProperties(lua_State* L, int first, std::vector<std::int16_t>& into) {
    auto append = [&](int index) {
        if (into.size() >= kMaxProperties) objectError(L, 155, "Too many token properties.");
        // Values keep their low 16 bits, read as signed: 40000 is stored as -25536.
        into.push_back(static_cast<std::int16_t>(integerArg(L, index)));
    };
    const int top = lua_gettop(L);
    // A table is taken as the list only when it is the last argument; otherwise each argument from
    // first on must be a number of its own.
    if (first == top && lua_istable(L, first)) {
        lua_pushnil(L);
        while (lua_next(L, first) != 0) {
            append(-1);
            // Drops the value but leaves the key, which lua_next needs to find the following pair.
            lua_settop(L, -2);
        }
        return;
    }
    for (int i = first; i <= top; ++i) append(i);
}

// Wraps a token in a new userdata that holds a shared pointer, so the script and the inventory own
// the token together and edits through the handle show in the list.
void pushToken(lua_State* L, const TokenPtr& token) {
    void* memory = lua_newuserdata(L, sizeof(TokenPtr));
    // Lua hands out raw memory, so the shared pointer has to be constructed in place; assigning to
    // it would first release whatever the bytes happened to contain.
    new (memory) TokenPtr(token);
    luaL_getmetatable(L, "InventoryToken");
    lua_setmetatable(L, -2);
}

// Recognises a handle by comparing its metatable with the registered one, since a userdata of
// another type must not be read as a TokenPtr. When the value has no metatable, lua_getmetatable
// pushes nothing, so the early return leaves the stack as it was.
bool isTokenHandle(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
    luaL_getmetatable(L, "InventoryToken");
    const bool same = lua_rawequal(L, -1, -2);
    // Takes both metatables off again, so callers find their arguments at the same positions.
    lua_settop(L, -3);
    return same;
}

// The reference stays valid during the call because the handle in argument 1 keeps a share, even
// if the token has already been removed from its inventory.
InventoryToken& tokenOfSelf(lua_State* L) {
    TokenPtr* handle = isTokenHandle(L, 1) ? static_cast<TokenPtr*>(lua_touserdata(L, 1)) : nullptr;
    if (!handle || !*handle) objectError(L, 155, "InventoryToken method called without its token");
    return **handle;
}

// Conditions for picking tokens. An unset field sets no condition, and a token has to meet all
// those that are set.
struct Filter {
    std::optional<std::uint32_t> guid;
    std::optional<std::uint32_t> flags;
    std::optional<std::uint16_t> category;
    bool passes(const InventoryToken& t) const {
        // 0xFFFFFFFF, or -1 from a script, matches any GUID, just as if none had been given.
        if (guid && *guid != 0xFFFFFFFFu && t.guid != *guid) return false;
        // Flags must be equal as a whole; this is not a bit test. The token's 16 bits are
        // sign-extended first to match what getFlags reports: flags 0x8000 read as -32768, which
        // comes back here as 0xFFFF8000. As above, -1 lifts the condition.
        if (flags && *flags != 0xFFFFFFFFu &&
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(t.flags))) != *flags)
            return false;
        if (category && t.category != *category) return false;
        return true;
    }
};

// Each token keeps its list position as its table key, so if only the first and third pass, the
// table has keys 1 and 3 and nothing at 2. Scripts should walk it with pairs, as ipairs stops at
// the first gap. For the singular list these keys also suit getTokenAtIndex.
int pushTokenList(lua_State* L, const std::vector<TokenPtr>& list, const Filter& filter) {
    lua_newtable(L);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (filter.passes(*list[i])) {
            pushToken(L, list[i]);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
    return 1;
}

// Keeps "not given" apart from 0: a missing or nil argument sets no condition, while 0 asks for
// exactly 0.
std::optional<std::uint32_t> optionalNumber(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return std::nullopt;
    return u32(L, index);
}

// Counts in the singular list only. The callers here set no category, so the result can be larger
// than the number of tokens getTokens lists, which is limited to category 0.
int count(lua_State* L, const Filter& filter) {
    const Self self = inventoryOfSelf(L);
    const auto n = std::count_if(self.record->singular.begin(), self.record->singular.end(),
                                 [&](const TokenPtr& t) { return filter.passes(*t); });
    lua_pushnumber(L, static_cast<lua_Number>(n));
    return 1;
}

// Shared by both ways of adding. The token is completed before it joins the list, so an error
// while its arguments are read leaves the inventory unchanged. Its guid is argument 2, since
// argument 1 is the inventory itself.
int addTokenFrom(lua_State* L, std::uint16_t category, int firstProperty) {
    const Self self = inventoryOfSelf(L);
    auto token = std::make_shared<InventoryToken>();
    token->guid = u32(L, 2);
    token->category = category;
    takeTokenProperties(L, firstProperty, token->properties);
    if (self.record->singular.size() >= kMaxTokens) objectError(L, 155, "Too many tokens.");
    self.record->singular.push_back(std::move(token));
    lua_pushboolean(L, 1);
    return 1;
}

// Singular tokens of category 0 (the listings without a category).
Filter plain() {
    Filter f;
    f.category = 0;
    return f;
}

// Turns the script's position, counted from 1, into a vector index. With three properties, 1 to 3
// become 0 to 2 and anything else raises error 88; on an empty list no position is valid.
std::int16_t propertyIndex(lua_State* L, const InventoryToken& t) {
    const std::int64_t position = integerArg(L, 2);
    if (position < 1 || std::size_t(position) > t.properties.size()) objectError(L, 88, kObjectErrorText);
    return static_cast<std::int16_t>(position - 1);
}

} // namespace

// Writes the working copies back into the saved inventories. The records stay in place and handles
// still point to their tokens, so changes made afterwards need another call to be saved.
void storeInventoryRecords(World& world) {
    for (const auto& [key, record] : world.inventoryRecords) {
        Inventory* saved = world.inventory(key.first, key.second);
        // A record whose saved inventory can no longer be found is passed over, and its tokens are
        // not written anywhere.
        if (!saved) continue;
        // The record already includes the tokens loaded from the saved lists, so appending without
        // clearing would double them.
        saved->firstTokens.clear();
        saved->secondTokens.clear();
        for (const auto& t : record.counted) saved->firstTokens.push_back(*t);
        for (const auto& t : record.singular) saved->secondTokens.push_back(*t);
    }
}

int apiInventoryNew(lua_State* L) {
    const std::uint32_t kind = u32(L, 1);
    const auto owner = static_cast<std::int32_t>(u32(L, 2));
    // The kind was read as unsigned, so this one test also catches negatives: -1 has become
    // 4294967295.
    if (kind > 4) objectError(L, 89, kObjectErrorText);
    World* world = context(L)->world;
    if (!world || !recordOf(*world, std::int32_t(kind), owner)) objectError(L, 87, kObjectErrorText);
    makeInstance(L, "Inventory", owner);
    // makeInstance is given only the owner as id, so the kind is filled in on the object it left
    // on top of the stack. inventoryOfSelf needs both to find the record again.
    static_cast<ScriptInstance*>(lua_touserdata(L, -1))->kind = std::int32_t(kind);
    return 1;
}

int apiInventoryAddToken(lua_State* L) { return addTokenFrom(L, 0, 3); }
int apiInventoryAddTokenWithCategory(lua_State* L) {
    // The category takes argument 3, which moves the properties on to argument 4.
    return addTokenFrom(L, static_cast<std::uint16_t>(integerArg(L, 3)), 4);
}

int apiInventoryRemoveMarked(lua_State* L) {
    auto& list = inventoryOfSelf(L).record->singular;
    // Only the list's shares are dropped. A token that a script still holds lives on, but changes
    // to it no longer reach the inventory.
    std::erase_if(list, [](const TokenPtr& t) { return (t->flags & kMarkedForDeletion) != 0; });
    return 0;
}

int apiInventoryGetTokens(lua_State* L) { return pushTokenList(L, inventoryOfSelf(L).record->singular, plain()); }

int apiInventoryGetTokensByGUID(lua_State* L) {
    const Self self = inventoryOfSelf(L);
    Filter f = plain();
    f.guid = u32(L, 2);
    // The flags are an optional extra condition here, while the listing by flags alone requires
    // them.
    f.flags = optionalNumber(L, 3);
    return pushTokenList(L, self.record->singular, f);
}

int apiInventoryGetTokensByFlags(lua_State* L) {
    const Self self = inventoryOfSelf(L);
    Filter f = plain();
    f.flags = u32(L, 2);
    return pushTokenList(L, self.record->singular, f);
}

int apiInventoryGetTokensByCategory(lua_State* L) {
    const Self self = inventoryOfSelf(L);
    // Does not start from plain(), because that would pin the category to 0.
    Filter f;
    f.category = static_cast<std::uint16_t>(integerArg(L, 2));
    return pushTokenList(L, self.record->singular, f);
}

// Counted tokens are listed whatever their category, unlike the singular listings built on
// plain().
int apiInventoryGetCountedTokens(lua_State* L) { return pushTokenList(L, inventoryOfSelf(L).record->counted, {}); }

int apiInventoryGetCountedTokensByGUID(lua_State* L) {
    const Self self = inventoryOfSelf(L);
    Filter f;
    f.guid = u32(L, 2);
    f.flags = optionalNumber(L, 3);
    return pushTokenList(L, self.record->counted, f);
}

int apiInventoryGetCountedTokensByFlags(lua_State* L) {
    const Self self = inventoryOfSelf(L);
    Filter f;
    f.flags = u32(L, 2);
    return pushTokenList(L, self.record->counted, f);
}

int apiInventoryGetTokenAtIndex(lua_State* L) {
    const auto& list = inventoryOfSelf(L).record->singular;
    const std::int64_t position = integerArg(L, 2);
    // A position outside the list gives nil rather than an error, so a script can step upwards
    // from 1 until nothing comes back. Tokens of all categories take up positions.
    if (position < 1 || std::size_t(position) > list.size()) lua_pushnil(L);
    else pushToken(L, list[std::size_t(position - 1)]);
    return 1;
}

int apiInventoryCountTokens(lua_State* L) { return count(L, {}); }

int apiInventoryCountTokensByGUID(lua_State* L) {
    Filter f;
    f.guid = u32(L, 2);
    f.flags = optionalNumber(L, 3);
    return count(L, f);
}

int apiInventoryCountTokensByFlags(lua_State* L) {
    Filter f;
    f.flags = u32(L, 2);
    return count(L, f);
}

// Finds one unmarked token of category 0 by GUID and, if asked, by some of its flag bits. With
// value 1 and mask 3, flags 9 match because their two low bits are 01, but flags 3 do not.
int apiInventoryFindToken(lua_State* L) {
    const auto& list = inventoryOfSelf(L).record->singular;
    const std::uint32_t guid = u32(L, 2);
    const bool hasValue = !lua_isnoneornil(L, 3);
    const auto value = hasValue ? static_cast<std::uint16_t>(integerArg(L, 3)) : std::uint16_t(0);
    // Without a value the mask is 0, so both sides of the comparison are 0 and any flags pass.
    // With a value but no mask, all 16 bits must agree.
    const auto mask = !hasValue               ? std::uint16_t(0)
                      : lua_isnoneornil(L, 4) ? std::uint16_t(0xFFFF)
                                              : static_cast<std::uint16_t>(integerArg(L, 4));
    const bool fromEnd = lua_toboolean(L, 5);
    auto matches = [&](const TokenPtr& t) {
        return t->category == 0 && t->guid == guid && !(t->flags & kMarkedForDeletion) &&
               (t->flags & mask) == (value & mask);
    };
    const TokenPtr* found = nullptr;
    if (fromEnd) {
        // Searching backwards gives the last match in the list instead of the first.
        const auto it = std::find_if(list.rbegin(), list.rend(), matches);
        if (it != list.rend()) found = &*it;
    } else {
        const auto it = std::find_if(list.begin(), list.end(), matches);
        if (it != list.end()) found = &*it;
    }
    if (found) pushToken(L, *found);
    else lua_pushnil(L);
    return 1;
}

// Makes an object from a singular token, first by restoring the archived object it links to, then,
// if that gives 0, by creating a new one from its GUID. The index counts from 0 here, unlike in
// getTokenAtIndex. The script gets 0 when the index is out of range or neither way yields an
// object.
int apiInventoryCreateObjectFromToken(lua_State* L) {
    const Self self = inventoryOfSelf(L);
    const auto index = static_cast<std::int16_t>(integerArg(L, 2));
    ScriptCall& call = *context(L);
    std::int16_t id = 0;
    if (index >= 0 && std::size_t(index) < self.record->singular.size()) {
        const InventoryToken& token = *self.record->singular[std::size_t(index)];
        if (token.objectLink != 0 && call.restoreArchived)
            id = call.restoreArchived(token.objectLink, {1, static_cast<std::int16_t>(self.kind),
                                                         static_cast<std::int16_t>(self.owner), index});
        if (id == 0 && call.createObject) id = call.createObject(token.guid);
    }
    lua_pushnumber(L, id);
    return 1;
}

int apiTokenGetGUID(lua_State* L) {
    // Pushed as a signed number, so GUIDs from 0x80000000 up appear negative; u32 turns them back
    // when a script passes them in again.
    lua_pushnumber(L, static_cast<std::int32_t>(tokenOfSelf(L).guid));
    return 1;
}
int apiTokenGetFlags(lua_State* L) {
    lua_pushnumber(L, static_cast<std::int16_t>(tokenOfSelf(L).flags));
    return 1;
}
int apiTokenSetFlag(lua_State* L) {
    auto& t = tokenOfSelf(L);
    t.flags = static_cast<std::uint16_t>(t.flags | static_cast<std::uint16_t>(integerArg(L, 2)));
    return 0;
}
int apiTokenClearFlag(lua_State* L) {
    auto& t = tokenOfSelf(L);
    // The complement is worked out as an int with its high bits set, so the result is cut back to
    // 16 bits.
    t.flags = static_cast<std::uint16_t>(t.flags & ~static_cast<std::uint16_t>(integerArg(L, 2)));
    return 0;
}
int apiTokenTestFlag(lua_State* L) {
    const auto& t = tokenOfSelf(L);
    // With several bits in the argument, one of them being set is enough for true.
    lua_pushboolean(L, (t.flags & static_cast<std::uint16_t>(integerArg(L, 2))) != 0);
    return 1;
}
int apiTokenGetCategory(lua_State* L) {
    lua_pushnumber(L, tokenOfSelf(L).category);
    return 1;
}
int apiTokenSetCategory(lua_State* L) {
    // A token moved away from category 0 drops out of the listings built on plain() and out of
    // findToken, but keeps its position in the list.
    tokenOfSelf(L).category = static_cast<std::uint16_t>(integerArg(L, 2));
    return 0;
}
int apiTokenCountProperties(lua_State* L) {
    lua_pushnumber(L, static_cast<std::int16_t>(tokenOfSelf(L).properties.size()));
    return 1;
}
int apiTokenClearProperties(lua_State* L) {
    tokenOfSelf(L).properties.clear();
    return 0;
}
int apiTokenGetProperty(lua_State* L) {
    const auto& t = tokenOfSelf(L);
    lua_pushnumber(L, t.properties[std::size_t(propertyIndex(L, t))]);
    return 1;
}
int apiTokenSetProperty(lua_State* L) {
    auto& t = tokenOfSelf(L);
    t.properties[std::size_t(propertyIndex(L, t))] = static_cast<std::int16_t>(integerArg(L, 3));
    lua_pushboolean(L, 1);
    return 1;
}
int apiTokenPushProperty(lua_State* L) {
    tokenOfSelf(L).properties.push_back(static_cast<std::int16_t>(integerArg(L, 2)));
    return 0;
}
// Returns two values, a success flag and the property, so a script can tell an empty list (false,
// 0) from a popped 0 (true, 0).
int apiTokenPopProperty(lua_State* L) {
    auto& t = tokenOfSelf(L);
    if (t.properties.empty()) {
        lua_pushboolean(L, 0);
        lua_pushnumber(L, 0);
        return 2;
    }
    const std::int16_t value = t.properties.back();
    t.properties.pop_back();
    lua_pushboolean(L, 1);
    lua_pushnumber(L, value);
    return 2;
}
// The table is separate from the token: changing it has no effect until it is handed to
// setProperties, which accepts it as it is.
int apiTokenGetPropertiesCopy(lua_State* L) {
    const auto& t = tokenOfSelf(L);
    lua_createtable(L, static_cast<int>(t.properties.size()), 0);
    for (std::size_t i = 0; i < t.properties.size(); ++i) {
        lua_pushnumber(L, t.properties[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}
int apiTokenSetProperties(lua_State* L) {
    auto& t = tokenOfSelf(L);
    // takeTokenProperties only appends, so the old values have to go first. Called without values,
    // this leaves the token with no properties.
    t.properties.clear();
    takeTokenProperties(L, 2, t.properties);
    return 0;
}

// The finaliser of a token handle (not run through callApi): releases its share.
int apiInventoryTokenGc(lua_State* L) {
    // Lua frees the userdata's memory but knows nothing of C++ destructors, so the shared pointer
    // is destroyed by hand. Otherwise its count would never drop and the token would stay
    // allocated.
    if (isTokenHandle(L, 1))
        if (auto* handle = static_cast<TokenPtr*>(lua_touserdata(L, 1))) handle->~TokenPtr();
    return 0;
}

// Script names and the functions behind them. The getTokens and getSingularTokens families are the
// same functions under two names, so a change to one shows under both.
const std::vector<std::pair<const char*, lua_CFunction>>& inventoryMethods() {
    static const std::vector<std::pair<const char*, lua_CFunction>> methods{
        {"addToken", apiInventoryAddToken},
        {"addTokenWithCategory", apiInventoryAddTokenWithCategory},
        {"removeTokensMarkedForDeletion", apiInventoryRemoveMarked},
        {"getTokens", apiInventoryGetTokens},
        {"getSingularTokens", apiInventoryGetTokens},
        {"getTokensByGUID", apiInventoryGetTokensByGUID},
        {"getSingularTokensByGUID", apiInventoryGetTokensByGUID},
        {"getTokensByFlags", apiInventoryGetTokensByFlags},
        {"getSingularTokensByFlags", apiInventoryGetTokensByFlags},
        {"getSingularTokensByCategory", apiInventoryGetTokensByCategory},
        {"getCountedTokens", apiInventoryGetCountedTokens},
        {"getCountedTokensByGUID", apiInventoryGetCountedTokensByGUID},
        {"getCountedTokensByFlags", apiInventoryGetCountedTokensByFlags},
        {"getTokenAtIndex", apiInventoryGetTokenAtIndex},
        {"countTokens", apiInventoryCountTokens},
        {"countTokensByGUID", apiInventoryCountTokensByGUID},
        {"countTokensByFlags", apiInventoryCountTokensByFlags},
        {"findToken", apiInventoryFindToken},
        {"createObjectFromToken", apiInventoryCreateObjectFromToken}};
    return methods;
}

const std::vector<std::pair<const char*, lua_CFunction>>& tokenMethods() {
    static const std::vector<std::pair<const char*, lua_CFunction>> methods{
        {"getGUID", apiTokenGetGUID},
        {"getFlags", apiTokenGetFlags},
        {"setFlag", apiTokenSetFlag},
        {"clearFlag", apiTokenClearFlag},
        {"testFlag", apiTokenTestFlag},
        {"getCategory", apiTokenGetCategory},
        {"setCategory", apiTokenSetCategory},
        {"countProperties", apiTokenCountProperties},
        {"clearProperties", apiTokenClearProperties},
        {"getProperty", apiTokenGetProperty},
        {"setProperty", apiTokenSetProperty},
        {"pushProperty", apiTokenPushProperty},
        {"popProperty", apiTokenPopProperty},
        {"getPropertiesCopy", apiTokenGetPropertiesCopy},
        {"setProperties", apiTokenSetProperties}};
    return methods;
}

} // namespace ts2::sim::lua_detail

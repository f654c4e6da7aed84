// ObjectManager: which objects, Sims and neighbors exist, GUID look-ups, directions and
// the removal of an object with what it holds.

#include "sim/lua/lua_api.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/route/route_facing.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

#include <cstdio>

namespace ts2::sim::lua_detail {
namespace {

// Tells scripts which objects, Sims and neighbors exist, and removes objects on request. Arguments
// start at stack index 2, and lists go back as Lua tables counted from 1 without gaps. Object
// lists walk the world's object map and skip empty or removed entries, neighbor lists walk the
// saved neighborhood, and GUID questions also consult the code source. A missing world or code
// source gives false or an empty list in the plain queries, while a look-up that needs a
// particular object or type raises an object error.
constexpr const char* kAccessibleRooms = "ObjectManager:getObjectIds(kQuery_ByAccessibleRooms)";

ScriptCall& call(lua_State* L) { return *context(L); }
std::int16_t i16(lua_State* L, int i) { return static_cast<std::int16_t>(integerArg(L, i)); }

// Marked as not returning, and callers rely on it: they dereference the object pointer right after
// the null check.
[[noreturn]] void notFound(lua_State* L, std::int16_t id) {
    char text[64];
    std::snprintf(text, sizeof text, "Could not find object: %d", int(id));
    objectError(L, 155, text);
}

SimObject* live(lua_State* L, std::int16_t id) {
    World* world = call(L).world;
    return world ? world->object(id) : nullptr;
}

// Tests bits 0 and 2 of the flags, so 1, 4 and 5 count as hidden while 2 does not.
bool hidden(const SimObject& o) { return (o.objectData[od::hiddenFlags] & 0x5) != 0; }

// Person data of 186 words or fewer is treated as species 0.
std::int16_t speciesOf(const std::vector<std::int16_t>& personData) {
    return personData.size() > 186 ? personData[person::species] : 0;
}

// Mask 0 lets every species through; otherwise bit number species must be set. Mask 6 has bits 1
// and 2 set and so admits species 1 and 2 but not 0. The remainder keeps the shift below 32, so
// species 33 tests bit 1.
bool admits(std::uint32_t mask, std::int32_t species) {
    return mask == 0 || ((mask >> (static_cast<std::uint32_t>(species) % 32)) & 1);
}

// Pushes the ids of the objects that pick accepts, in the order of the world's map. The counter
// moves just for accepted objects, which keeps the list free of holes.
template <class Pick>
int listObjects(lua_State* L, Pick pick) {
    lua_newtable(L);
    int n = 0;
    if (World* world = call(L).world)
        for (const auto& [id, object] : world->objects) {
            // Runs before pick, so the filters can rely on an object that exists and is not marked
            // removed. The lowest 16-bit id is left out too.
            if (!object || object->removed || id <= -32768) continue;
            if (!pick(*object)) continue;
            lua_pushnumber(L, id);
            lua_rawseti(L, -2, ++n);
        }
    return 1;
}

// Tells two failures apart: a GUID without a definition raises error 122, while a known type with
// no matching object in the world gives 0. With several matches the first in the map's order wins.
int idFromGuid(lua_State* L, bool personsOnly) {
    const auto guid = static_cast<std::uint32_t>(integerArg(L, 2));
    CodeSource* source = call(L).codeSource;
    if (!source || !source->definition(guid)) objectError(L, 122, kObjectErrorText);
    if (World* world = call(L).world)
        for (const auto& [id, object] : world->objects)
            if (object && !object->removed && object->guid() == guid && (!personsOnly || object->isPerson())) {
                lua_pushnumber(L, id);
                return 1;
            }
    lua_pushnumber(L, 0);
    return 1;
}

// Searches the slots of every object in the world for the id. A slot is set to 0 and not erased,
// so the other slots keep their numbers.
void takeOutOfSlots(World& world, std::int16_t id) {
    for (auto& [holderId, holder] : world.objects)
        if (holder)
            for (auto& held : holder->slotContents)
                if (held == id) held = 0;
}

// Removes what the object holds before the object itself, going down through nested contents. Sims
// are the exception: they are taken out of the slots and stay in the world. At depth 16 the
// contents are no longer walked, which bounds the recursion.
void removeWithContents(World& world, SimObject& object, int depth) {
    if (depth < 16) {
        // A copy is needed because takeOutOfSlots, called from inside the loop, writes zeros into
        // the very list being walked.
        const auto contents = object.slotContents;
        for (const std::int16_t id : contents) {
            // Skips empty slots, and an object listed in its own slot, which would otherwise
            // recurse into itself.
            if (id <= 0 || id == object.id) continue;
            SimObject* held = world.object(id);
            if (!held) continue;
            if (held->isPerson()) takeOutOfSlots(world, id);
            else removeWithContents(world, *held, depth + 1);
        }
    }
    takeOutOfSlots(world, object.id);
    // Position and change mark are set while the object is still in the world; removeObject has to
    // come last.
    object.x = kNoPlace;
    object.y = kNoPlace;
    world.markChanged(object.id);
    world.removeObject(object);
}

} // namespace

// A neighbor counts as gone when the world lists it as detached or when word 9 of its type
// definition is 17. An id missing from the saved neighbors gives false, so false does not prove
// that the neighbor exists.
bool isGoneNeighbor(lua_State* L, std::int16_t neighbor) {
    const ScriptCall& c = call(L);
    if (!c.world || !c.world->savedNeighborhood) return false;
    const auto& neighbors = c.world->savedNeighborhood->neighbors;
    const auto it = neighbors.find(neighbor);
    if (it == neighbors.end()) return false;
    if (c.world->detachedNeighbors.contains(neighbor)) return true;
    const CodeSource::Definition* d = c.codeSource ? c.codeSource->definition(it->second.guid) : nullptr;
    // The size test guards the read of word 9. Without a definition the neighbor is not counted as
    // gone.
    return d && d->type.words.size() >= 10 && d->type.words[9] == 17;
}

int apiObjectManagerNew(lua_State* L) { return makeInstance(L, "ObjectManager", 0); }

int apiVerifyObjectId(lua_State* L) {
    lua_pushboolean(L, live(L, i16(L, 2)) != nullptr);
    return 1;
}

// Pushes 1 whether or not an object was found, so a script cannot tell the two cases apart from
// the result.
int apiRemoveObjectInstance(lua_State* L) {
    if (SimObject* object = live(L, i16(L, 2))) removeWithContents(*call(L).world, *object, 0);
    lua_pushnumber(L, 1);
    return 1;
}

// Checks just for a saved record. A neighbor that getNeighborIds leaves out as gone still verifies
// as true here.
int apiVerifyNeighborId(lua_State* L) {
    const World* world = call(L).world;
    lua_pushboolean(L, world && world->savedNeighborhood && world->savedNeighborhood->neighbors.contains(i16(L, 2)));
    return 1;
}

int apiIsValidObjectGUID(lua_State* L) {
    CodeSource* source = call(L).codeSource;
    lua_pushboolean(L, source && source->definition(static_cast<std::uint32_t>(integerArg(L, 2))));
    return 1;
}

int apiGetObjectGUIDFromObjectId(lua_State* L) {
    // Pushed as a signed number, so a GUID with its top bit set appears negative; the look-ups
    // cast it back to the same 32 bits.
    lua_pushnumber(L, static_cast<std::int32_t>(objectOf(L, i16(L, 2)).guid()));
    return 1;
}

int apiGetObjectIdFromGUID(lua_State* L) { return idFromGuid(L, false); }
int apiGetPersonIdFromGUID(lua_State* L) { return idFromGuid(L, true); }

int apiGetDirectionToObject(lua_State* L) {
    const std::int16_t fromId = i16(L, 2), toId = i16(L, 3);
    const SimObject* from = live(L, fromId);
    if (!from) notFound(L, fromId);
    const SimObject* to = live(L, toId);
    if (!to) notFound(L, toId);
    const float dx = static_cast<float>(to->x) - static_cast<float>(from->x);
    const float dy = static_cast<float>(to->y) - static_cast<float>(from->y);
    // The y difference goes first. Both differences run from the first object to the second, so
    // swapping the ids reverses the vector.
    lua_pushnumber(L, directionOfVector(dy, dx));
    return 1;
}

int apiGetPersonIds(lua_State* L) {
    // Needs a real boolean: a number such as 1 in this place does not reveal hidden Sims.
    const bool includeHidden = lua_type(L, 2) == LUA_TBOOLEAN && lua_toboolean(L, 2);
    const auto mask = lua_type(L, 3) == LUA_TNUMBER ? static_cast<std::uint32_t>(integerArg(L, 3)) : 0u;
    return listObjects(L, [&](SimObject& o) {
        return o.isPerson() && (includeHidden || !hidden(o)) && admits(mask, o.personWord(person::species));
    });
}

// Argument 2 selects the kind of query, with 0 for a plain list when it is absent. The rest are up
// to two numbers and a boolean that admits hidden objects. For (3, 5, 12, true) the query is 3,
// the numbers are 5 and 12, and hidden objects are included.
int apiGetObjectIds(lua_State* L) {
    const int top = lua_gettop(L);
    std::int64_t query = 0;
    std::int64_t numbers[2] = {0, 0};
    int taken = 0;
    bool includeHidden = false;
    if (top >= 2) {
        query = integerArg(L, 2);
        for (int i = 3; i <= top; ++i) {
            const int type = lua_type(L, i);
            if (type == LUA_TNUMBER) {
                if (taken < 2) numbers[taken++] = integerArg(L, i);
            } else if (type == LUA_TBOOLEAN) {
                includeHidden = lua_toboolean(L, i);
                // The first boolean ends the scan, so numbers placed after it are ignored. Other
                // types are skipped over.
                break;
            }
        }
    }
    auto visible = [&](const SimObject& o) { return includeHidden || !hidden(o); };
    switch (query) {
    case 0: return listObjects(L, visible);
    case 1: {
        const auto guid = static_cast<std::uint32_t>(numbers[0]);
        return listObjects(L, [&](SimObject& o) { return o.guid() == guid && visible(o); });
    }
    case 2: {
        if (taken == 0) objectError(L, 155, "Missing object id parameter searching for parts of multi-tile object.");
        const auto id = static_cast<std::int16_t>(numbers[0]);
        const SimObject* named = live(L, id);
        if (!named) notFound(L, id);
        if (!named->isMultiTile()) objectError(L, 155, "Object is not a multi-tile object.");
        const std::int16_t lead = named->objectData[od::lead];
        std::vector<std::int16_t> ids;
        for (const auto& [oid, o] : call(L).world->objects) {
            if (!o || o->removed || !visible(*o)) continue;
            // The named object matches by its own id, even when its lead word is 0. Other parts
            // must be multi-tile and share a lead above 0, as a lead of 0 would group unrelated
            // objects.
            if (oid == id || (lead > 0 && o->isMultiTile() && o->objectData[od::lead] == lead)) ids.push_back(oid);
        }
        lua_newtable(L);
        int n = 0;
        // Parts are listed in reverse map order, unlike the lists made by listObjects.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            lua_pushnumber(L, *it);
            lua_rawseti(L, -2, ++n);
        }
        return 1;
    }
    case 3: {
        const auto index = static_cast<std::uint32_t>(numbers[0]);
        // Being unsigned, the index fails this test for negative input as well.
        if (index > 113) objectError(L, 7, kObjectErrorText);
        const auto value = static_cast<std::int16_t>(numbers[1]);
        return listObjects(L, [&](SimObject& o) { return o.objectData[index] == value && visible(o); });
    }
    // Has to leave the function, since nothing is returned after the switch. Any query number
    // outside 0 to 3 lands here.
    default: unsupportedFeature(L, kAccessibleRooms);
    }
}

int apiGetNeighborIds(lua_State* L) {
    std::uint32_t mask = 0;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        const std::int64_t m = integerArg(L, 2);
        // A number beyond 32 bits turns into a mask with just bit 31 set, not into an open filter:
        // 4294967295 gives 0x80000000, while -1 sets all 32 bits.
        mask = m < INT32_MIN || m > INT32_MAX ? 0x80000000u : static_cast<std::uint32_t>(m);
    }
    lua_newtable(L);
    const ScriptCall& c = call(L);
    if (!c.world || !c.world->savedNeighborhood) return 1;
    int n = 0;
    for (const auto& [id, record] : c.world->savedNeighborhood->neighbors) {
        if (isGoneNeighbor(L, id)) continue;
        std::int16_t species = 0;
        // Cached person data takes precedence over the saved record, so the species filter follows
        // the cache wherever it has an entry.
        const auto cached = c.world->neighborPersonDataCache.find(id);
        species =
            cached != c.world->neighborPersonDataCache.end() ? speciesOf(cached->second) : speciesOf(record.personData);
        if (!admits(mask, species)) continue;
        lua_pushnumber(L, id);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int apiGetObjectDefinitionGUIDs(lua_State* L) {
    lua_newtable(L);
    if (CodeSource* source = call(L).codeSource) {
        int n = 0;
        for (const std::uint32_t guid : source->definitionGuids()) {
            pushInteger(L, guid);
            lua_rawseti(L, -2, ++n);
        }
    }
    return 1;
}

// Connects script names to functions. The list is created once, on first use, and the reference
// stays valid afterwards.
const std::vector<std::pair<const char*, lua_CFunction>>& objectManagerMethods() {
    static const std::vector<std::pair<const char*, lua_CFunction>> methods{
        {"verifyObjectId", apiVerifyObjectId},
        {"removeObjectInstance", apiRemoveObjectInstance},
        {"verifyNeighborId", apiVerifyNeighborId},
        {"isValidObjectGUID", apiIsValidObjectGUID},
        {"getObjectGUIDFromObjectId", apiGetObjectGUIDFromObjectId},
        {"getObjectIdFromGUID", apiGetObjectIdFromGUID},
        {"getPersonIdFromGUID", apiGetPersonIdFromGUID},
        {"getDirectionToObject", apiGetDirectionToObject},
        {"getPersonIds", apiGetPersonIds},
        {"getObjectIds", apiGetObjectIds},
        {"getNeighborIds", apiGetNeighborIds},
        {"getObjectDefinitionGUIDs", apiGetObjectDefinitionGUIDs}};
    return methods;
}

} // namespace ts2::sim::lua_detail

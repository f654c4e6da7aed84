// NeighborhoodManager: the neighborhoods of the save as the lot knows them.

#include "sim/lua/lua_api.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

#include <map>
#include <string_view>

namespace ts2::sim::lua_detail {
namespace {

// Answers script questions about lots and neighborhoods from the saved neighborhood that hangs off
// the world in the script call's context. A function that takes arguments reads them from stack
// index 2 on, looks the number up in one of that neighborhood's tables, pushes one result and
// returns 1. The pointers passed between the helpers are borrowed from those tables, so they must
// not be kept beyond the call. Missing data ends in one of two ways: neighborhood look-ups fall
// back to "unknown", -1, 0 or an empty table, while several lot questions stop the script.
const nhoodid::NeighborhoodId* neighborhoodOf(lua_State* L, std::int32_t id) {
    const World* world = context(L)->world;
    if (!world || !world->savedNeighborhood || !world->savedNeighborhood->neighborhoodIds) return nullptr;
    const auto& ids = *world->savedNeighborhood->neighborhoodIds;
    const auto it = ids.find(id);
    return it == ids.end() ? nullptr : &it->second;
}

// The own id is resolved through the same table as an id given by a script, so an own id absent
// from that table counts as no current neighborhood.
const nhoodid::NeighborhoodId* currentNeighborhood(lua_State* L) {
    const World* world = context(L)->world;
    if (!world || !world->savedNeighborhood || !world->savedNeighborhood->ownNeighborhoodId) return nullptr;
    return neighborhoodOf(L, *world->savedNeighborhood->ownNeighborhoodId);
}

// A null hood is read as kind 0, which neighborhoodKindName turns into "unknown", so callers can
// pass a failed look-up straight in.
int pushKindName(lua_State* L, const nhoodid::NeighborhoodId* hood) {
    lua_pushstring(L, neighborhoodKindName(hood ? hood->kind : 0));
    return 1;
}

} // namespace

namespace {

const SavedNeighborhood* savedOf(lua_State* L) {
    const World* world = context(L)->world;
    return world ? world->savedNeighborhood.get() : nullptr;
}

// The type of a lot the saved neighborhood describes, or the script stops.
std::uint8_t lotType(lua_State* L, std::int32_t lot) {
    const SavedNeighborhood* hood = savedOf(L);
    // The empty iterator just gives the conditional a second arm of the same type. It is not
    // compared with anything, because the next line tests hood first.
    const auto it = hood ? hood->describedLots.find(lot) : decltype(hood->describedLots.end()){};
    // lotMissing has to leave this function: in both cases there is no entry for the return below
    // to read.
    if (!hood || it == hood->describedLots.end()) lotMissing(L, lot);
    return it->second;
}

} // namespace

int apiNeighborhoodNew(lua_State* L) { return makeInstance(L, "Neighborhood", 0); }

// Looks in lotNumbers, not in the describedLots that lotType reads, so true here does not promise
// that getLotType will find the lot. Without a saved neighborhood the answer is false.
int apiIsValidLot(lua_State* L) {
    const SavedNeighborhood* hood = savedOf(L);
    lua_pushboolean(L, hood && hood->lotNumbers.contains(static_cast<std::int32_t>(integerArg(L, 2))));
    return 1;
}

int apiGetLotType(lua_State* L) {
    lua_pushnumber(L, lotType(L, static_cast<std::int32_t>(integerArg(L, 2))));
    return 1;
}

int apiGetNeighborhoodIdFromLotId(lua_State* L) {
    const auto lot = static_cast<std::int32_t>(integerArg(L, 2));
    const SavedNeighborhood* hood = savedOf(L);
    // Uses the same placeholder iterator as lotType, but a lot missing from this table raises its
    // own error text.
    const auto it = hood ? hood->lotTableC.find(lot) : decltype(hood->lotTableC.end()){};
    if (!hood || it == hood->lotTableC.end())
        objectErrorFormat(L, "Unable to find associated neighborhood for lot %d!", static_cast<unsigned>(lot));
    lua_pushnumber(L, it->second);
    return 1;
}

// A value of a known lot from one of the neighborhood's lot maps, 0 when the map lacks it.
int lotValue(lua_State* L, std::int32_t lot, const std::map<std::int32_t, std::int32_t> SavedNeighborhood::*map) {
    // Called for its check, with the type dropped. It stops the script when there is no saved
    // neighborhood, which is why the next line can dereference savedOf without a test.
    lotType(L, lot);
    const auto& values = savedOf(L)->*map;
    const auto it = values.find(lot);
    lua_pushnumber(L, it == values.end() ? 0 : it->second);
    return 1;
}

// The owner is the lot description's owner word, the base lot its apartment base word.
int apiGetLotOwner(lua_State* L) {
    return lotValue(L, static_cast<std::int32_t>(integerArg(L, 2)), &SavedNeighborhood::lotValuesA);
}

int apiGetAptBaseLot(lua_State* L) {
    // The lot number is narrowed to a signed 16-bit value before the look-up, so 65537 asks about
    // lot 1.
    return lotValue(L, static_cast<std::int16_t>(integerArg(L, 2)), &SavedNeighborhood::lotValuesB);
}

// Takes no lot from the script: the world's own lot number is used, or 0 when it has none. That
// number still has to be a described lot, or lotType stops the script.
int apiGetWitchLotType(lua_State* L) {
    const World* world = context(L)->world;
    const std::int32_t lot = world && world->lotNumber ? *world->lotNumber : 0;
    if (lotType(L, lot) == 10) unsupportedFeature(L, "Neighborhood:getWitchLotType on a lot of type 10");
    lua_pushnumber(L, 0);
    return 1;
}

// The list comes from the described lots of the one saved neighborhood. Without one the script
// gets an empty table, not nil.
int apiGetLotIdsInAllNeighborhoods(lua_State* L) {
    lua_newtable(L);
    if (const SavedNeighborhood* hood = savedOf(L)) {
        int n = 0;
        for (const auto& [lot, type] : hood->describedLots) {
            lua_pushnumber(L, lot);
            lua_rawseti(L, -2, ++n);
        }
    }
    return 1;
}

// Pairs the name a script uses with the function behind it. The list is built on the first call
// and lives until the program ends, so the returned reference stays valid.
const std::vector<std::pair<const char*, lua_CFunction>>& neighborhoodMethods() {
    static const std::vector<std::pair<const char*, lua_CFunction>> methods{
        {"isValidLot", apiIsValidLot},
        {"getLotType", apiGetLotType},
        {"getLotOwner", apiGetLotOwner},
        {"getAptBaseLot", apiGetAptBaseLot},
        {"getNeighborhoodIdFromLotId", apiGetNeighborhoodIdFromLotId},
        {"getLotIdsInAllNeighborhoods", apiGetLotIdsInAllNeighborhoods},
        {"getApartmentLinkedLots", apiGetApartmentLinkedLots},
        {"getApartmentLinkedFamilies", apiGetApartmentLinkedFamilies},
        {"getApartmentLinkedControlRooms", apiGetApartmentLinkedControlRooms},
        {"getRoommateId", apiGetRoommateId},
        {"getWitchLotType", apiGetWitchLotType},
        {"isApartmentDoor", apiIsApartmentDoor},
        {"isApartmentResident", apiIsApartmentResident},
        {"isRoommate", apiIsRoommate},
        {"isNeighborsApartment", apiIsNeighborsApartment},
        {"getNIDsApartment", apiGetNIDsApartment}};
    return methods;
}

const char* neighborhoodKindName(std::uint32_t kind) {
    static constexpr const char* kNames[] = {"primary", "university", "downtown", "suburb",
                                             "asia",    "mountains",  "tropics"};
    // Kinds count from 1 and the array from 0, so kind 3 reads kNames[2], "downtown". Kinds 0 and
    // 8 both give "unknown".
    return kind >= 1 && kind <= 7 ? kNames[kind - 1] : "unknown";
}

int apiNeighborhoodManagerNew(lua_State* L) { return makeInstance(L, "NeighborhoodManager", 0); }

int apiIsValidNeighborhood(lua_State* L) {
    lua_pushboolean(L, neighborhoodOf(L, static_cast<std::int32_t>(integerArg(L, 2))) != nullptr);
    return 1;
}

int apiGetNeighborhoodType(lua_State* L) {
    return pushKindName(L, neighborhoodOf(L, static_cast<std::int32_t>(integerArg(L, 2))));
}

int apiGetCurrentNeighborhoodType(lua_State* L) { return pushKindName(L, currentNeighborhood(L)); }

int apiGetSeasonOfQuadrant(lua_State* L) {
    const nhoodid::NeighborhoodId* hood = neighborhoodOf(L, static_cast<std::int32_t>(integerArg(L, 2)));
    // An unknown neighborhood is answered with -1 before the quadrant is read, so a bad quadrant
    // goes unreported in that case.
    if (!hood) {
        lua_pushnumber(L, -1);
        return 1;
    }
    // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295, which is
    // above 3.
    const auto quadrant = static_cast<std::uint32_t>(integerArg(L, 3));
    if (quadrant > 3) unsupportedFeature(L, "getSeasonOfQuadrant outside quadrants 0-3");
    lua_pushnumber(L, hood->quadrantSeasons[quadrant]);
    return 1;
}

int apiGetNeighborhoodIds(lua_State* L) {
    // The table is pushed first so that the early returns below hand back an empty list.
    lua_newtable(L);
    const nhoodid::NeighborhoodId* current = currentNeighborhood(L);
    if (!current) return 1;
    // A non-null current neighborhood proves that the world and its saved neighborhood exist, so
    // this chain needs no further checks.
    const auto& byName = context(L)->world->savedNeighborhood->neighborhoodsByName;
    if (!byName) return 1;
    const auto it = byName->find(current->name);
    if (it == byName->end()) return 1;
    int n = 0;
    for (const std::int32_t id : it->second) {
        lua_pushnumber(L, id);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

// Counts the neighborhoods that share the current one's name and have a non-empty second text,
// narrowed by an optional kind name and an optional kind code. Without a current neighborhood the
// count is 0.
int apiGetNumNeighborhoodsOfType(lua_State* L) {
    std::uint32_t kind = 0;
    // Kind 0 means no filter. "suburb" gives 4, while a name that matches none of the seven, or an
    // argument that is not a string, leaves 0 and so counts every kind.
    if (lua_type(L, 2) == LUA_TSTRING)
        for (std::uint32_t k = 1; k <= 7 && kind == 0; ++k)
            if (std::string_view(lua_tostring(L, 2)) == neighborhoodKindName(k)) kind = k;
    const bool compare = lua_gettop(L) >= 3 && lua_type(L, 3) == LUA_TNUMBER;
    // The number stays 64 bits wide, so a large value is not wrapped into a kind code it does not
    // equal.
    const std::int64_t number = compare ? integerArg(L, 3) : 0;
    const nhoodid::NeighborhoodId* current = currentNeighborhood(L);
    int count = 0;
    if (current)
        for (const auto& [id, hood] : *context(L)->world->savedNeighborhood->neighborhoodIds)
            if (hood.name == current->name && !hood.secondText.empty() && (kind == 0 || hood.kind == kind) &&
                (!compare || hood.kindCode == number))
                ++count;
    lua_pushnumber(L, count);
    return 1;
}

const std::vector<std::pair<const char*, lua_CFunction>>& neighborhoodManagerMethods() {
    static const std::vector<std::pair<const char*, lua_CFunction>> methods{
        {"isValidNeighborhood", apiIsValidNeighborhood},
        {"getNeighborhoodType", apiGetNeighborhoodType},
        {"getCurrentNeighborhoodType", apiGetCurrentNeighborhoodType},
        {"getSeasonOfQuadrant", apiGetSeasonOfQuadrant},
        {"getNumNeighborhoodsOfType", apiGetNumNeighborhoodsOfType},
        {"getNeighborhoodIds", apiGetNeighborhoodIds}};
    return methods;
}

} // namespace ts2::sim::lua_detail

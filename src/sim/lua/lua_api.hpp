#pragma once
// The game API of the Lua runtime: the global functions, the refused names and the
// API classes and namespaces, and their registration in a state.

#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace ts2::sim::lua_detail {

// The inventory record of (kind, owner) as scripts change it, made from the saved form
// on first use; null when the world has no such inventory.
World::InventoryRecord* inventoryRecordOf(World& world, std::int32_t kind, std::int32_t owner);
// Writes the inventories scripts changed back into the world's saved form.
void storeInventoryRecords(World& world);

struct ApiClass {
    const char* name;
    bool isClass;
    lua_CFunction newFunction;
    std::vector<std::pair<const char*, lua_CFunction>> methods;
    std::vector<const char*> unsupported;
    std::vector<std::pair<const char*, std::int32_t>> constants;
    lua_CFunction gcFunction;
};

// The 20 API classes and namespaces, in registration order.
const std::vector<ApiClass>& apiClasses();
// The 66 global API functions in registration order; a null function is not provided
// by this build and is refused like the refused names.
const std::vector<std::pair<const char*, lua_CFunction>>& globalApi();
// The 11 refused global names.
const std::vector<const char*>& refusedGlobals();

// Registers the global API, the refused names and the classes in a state.
void registerApi(lua_State* L);

// Call data, bits and tree runs.
int apiSetScriptReturnValue(lua_State* L);
int apiGetStackObjectId(lua_State* L);
int apiGetRunningObjectId(lua_State* L);
int apiGetRunningOnObjectId(lua_State* L);
int apiGetPrimitiveParameter(lua_State* L);
int apiGetTemp(lua_State* L);
int apiSetTemp(lua_State* L);
int apiGetLocal(lua_State* L);
int apiSetLocal(lua_State* L);
int apiGetTreeParameter(lua_State* L);
int apiSetTreeParameter(lua_State* L);
int apiGetSimulatorGlobal(lua_State* L);
int apiSetSimulatorGlobal(lua_State* L);
int apiSetCacheable(lua_State* L);
int apiSetCacheableTemps(lua_State* L);
int apiNothing(lua_State* L);
int apiBitwiseAnd(lua_State* L);
int apiBitwiseOr(lua_State* L);
int apiBitwiseXOr(lua_State* L);
int apiBitShiftLeft(lua_State* L);
int apiBitShiftRight(lua_State* L);
int apiSetBit(lua_State* L);
int apiClearBit(lua_State* L);
int apiIsBitSet(lua_State* L);
int apiCreateObjectGUID(lua_State* L);
int apiSplitObjectGUID(lua_State* L);
int apiRoundFloat(lua_State* L);
int apiRunTree(lua_State* L);
int apiRunTreeWithGuid(lua_State* L);

// Objects, Sims, object definitions, constants and texts.
int apiGetObjectData(lua_State* L);
int apiSetObjectData(lua_State* L);
int apiGetObjectAttribute(lua_State* L);
int apiSetObjectAttribute(lua_State* L);
int apiGetObjectSemiAttribute(lua_State* L);
int apiSetObjectSemiAttribute(lua_State* L);
int apiGetObjectIdInSlot(lua_State* L);
int apiGetObjectName(lua_State* L);
int apiGetObjectGroupID(lua_State* L);
int apiGetNumObjectArrays(lua_State* L);
int apiGetObjectArrayCopy(lua_State* L);
int apiSetObjectArray(lua_State* L);
int apiGetPersonData(lua_State* L);
int apiSetPersonData(lua_State* L);
int apiGetPersonMotive(lua_State* L);
int apiSetPersonMotive(lua_State* L);
int apiMultiplyAdValues(lua_State* L);
int apiGetObjectDefinitionField(lua_State* L);
int apiObjectDefinitionNew(lua_State* L);
int apiObjectDefinitionGetField(lua_State* L);
int apiGetConstant(lua_State* L);
int apiGetNumConstants(lua_State* L);
int apiGetConstantWithGuid(lua_State* L);
int apiGetNumConstantsWithGuid(lua_State* L);
int apiGetConstantsTableByGuid(lua_State* L);
int apiGetString(lua_State* L);
int apiGetStringBySelector(lua_State* L);

// Data tables.
int apiObjectDataTableNew(lua_State* L);
int apiNeighborDataTableNew(lua_State* L);
int apiGetObjectTableValue(lua_State* L);
int apiGetNeighborTableValue(lua_State* L);
const std::vector<std::pair<const char*, lua_CFunction>>& dataTableMethods();

// Object manager.
int apiObjectManagerNew(lua_State* L);
const std::vector<std::pair<const char*, lua_CFunction>>& objectManagerMethods();
// A neighbor of the saved neighborhood who left it or became a non-person.
bool isGoneNeighbor(lua_State* L, std::int16_t neighbor);

// Neighbors, cached neighbors and Sims.
int apiGetNeighborPersonData(lua_State* L);
int apiSetNeighborPersonData(lua_State* L);
int apiGetNeighborData(lua_State* L);
int apiGetNeighborRelationship(lua_State* L);
int apiSetNeighborRelationship(lua_State* L);
int apiCachedNeighborNew(lua_State* L);
int apiCachedPersonNew(lua_State* L);
const std::vector<std::pair<const char*, lua_CFunction>>& cachedNeighborMethods();
const std::vector<std::pair<const char*, lua_CFunction>>& cachedPersonMethods();
int apiCachedFamilyNew(lua_State* L);
int apiWeatherInfoNew(lua_State* L);
const std::vector<std::pair<const char*, lua_CFunction>>& weatherMethods();
const std::vector<std::pair<const char*, lua_CFunction>>& cachedFamilyMethods();

// World queries.
const std::vector<std::pair<const char*, lua_CFunction>>& worldFunctions();
// A point of arguments 1 to 3 (x, y, level from 0): valid when x and y are finite and lie in
// 0..1,000,000; then its tile and the tile quarter of its fractions.
struct PointArg {
    bool valid = false;
    int tileX = 0;
    int tileY = 0;
    int level = 0;
    int quarter = 0;
};
PointArg pointArg(lua_State* L);
// The place of arguments 2 to 5 after an object (x, y, level from 0, facing when exactly five
// arguments are given and the fifth is a number, else the default); none when out of reach.
std::optional<SnapTarget> snapTargetArg(lua_State* L, std::int16_t defaultFacing);

// Neighborhoods.
const char* neighborhoodKindName(std::uint32_t kind);
int apiNeighborhoodManagerNew(lua_State* L);
int apiNeighborhoodNew(lua_State* L);
const std::vector<std::pair<const char*, lua_CFunction>>& neighborhoodMethods();
const std::vector<std::pair<const char*, lua_CFunction>>& neighborhoodManagerMethods();
int apiGetApartmentLinkedLots(lua_State* L);
int apiGetApartmentLinkedFamilies(lua_State* L);
int apiGetApartmentLinkedControlRooms(lua_State* L);
int apiGetRoommateId(lua_State* L);
int apiIsApartmentDoor(lua_State* L);
int apiIsApartmentResident(lua_State* L);
int apiIsRoommate(lua_State* L);
int apiIsNeighborsApartment(lua_State* L);
int apiGetNIDsApartment(lua_State* L);

// Game state, messaging, lighting and fixed answers.
int apiGetProperty(lua_State* L);
int apiSetProperty(lua_State* L);
int apiIsEPInstalled(lua_State* L);
int apiGetInstalledEps(lua_State* L);
int apiPostMessage(lua_State* L);
int apiSubscribeMessage(lua_State* L);
int apiUnsubscribeMessage(lua_State* L);
int apiLightingManagerNew(lua_State* L);
int apiSetPlacementRoomLightPercent(lua_State* L);
// Sets a room's light percentage, taking the lot's saved table first on the first change.
void setRoomLightPercent(World& world, std::int16_t room, std::int16_t percent);
int apiFalse(lua_State* L);
int apiInventoryTokenNew(lua_State* L);
int apiInventoryTokenGc(lua_State* L);
int apiInventoryNew(lua_State* L);
const std::vector<std::pair<const char*, lua_CFunction>>& inventoryMethods();
const std::vector<std::pair<const char*, lua_CFunction>>& tokenMethods();

} // namespace ts2::sim::lua_detail

/*
 * Exposes the simulation's functions to Lua scripts as globals and as named tables. Three static
 * tables say what exists: plain global functions, global names that are present but refuse, and
 * classes or namespaces with their methods, refusals and constants. registerApi walks them in that
 * order and writes each entry into the globals of the given Lua state. Functions that work are
 * wrapped in a callApi closure and refused ones in an unsupportedFunction closure, so adding or
 * withdrawing a script function is normally a matter of editing a row.
 */
#include "sim/lua/lua_api.hpp"

#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"

#include <lua.hpp>

#include <string>

namespace ts2::sim::lua_detail {

// Pairs each global's script name with the function behind it. Several names may share one
// function: IsFlagSet, SetFlag and ClearFlag are the bit functions again, and print goes to
// apiNothing along with the debug output names. Because print is set here, it replaces Lua's own
// only if the base library was opened before registerApi runs.
const std::vector<std::pair<const char*, lua_CFunction>>& globalApi() {
    // Built on the first call and kept for the life of the program, so the returned reference and
    // the name pointers stay valid.
    static const std::vector<std::pair<const char*, lua_CFunction>> table{
        {"SetScriptReturnValue", apiSetScriptReturnValue},
        {"GetStackObjectId", apiGetStackObjectId},
        {"GetPrimitiveParameter", apiGetPrimitiveParameter},
        {"GetTemp", apiGetTemp},
        {"SetTemp", apiSetTemp},
        {"SetCacheable", apiSetCacheable},
        {"SetCacheableTemps", apiSetCacheableTemps},
        {"GetLocal", apiGetLocal},
        {"SetLocal", apiSetLocal},
        {"GetTreeParameter", apiGetTreeParameter},
        {"SetTreeParameter", apiSetTreeParameter},
        {"print", apiNothing},
        {"DumpLuaStack", apiNothing},
        {"DebugPrint", apiNothing},
        {"DebugPrintIf", apiNothing},
        {"printif", apiNothing},
        {"IsBitSet", apiIsBitSet},
        {"SetBit", apiSetBit},
        {"ClearBit", apiClearBit},
        {"IsFlagSet", apiIsBitSet},
        {"SetFlag", apiSetBit},
        {"ClearFlag", apiClearBit},
        {"BitwiseAnd", apiBitwiseAnd},
        {"BitwiseOr", apiBitwiseOr},
        {"BitwiseXOr", apiBitwiseXOr},
        {"BitShiftLeft", apiBitShiftLeft},
        {"BitShiftRight", apiBitShiftRight},
        {"CreateObjectGUID", apiCreateObjectGUID},
        {"SplitObjectGUID", apiSplitObjectGUID},
        {"RoundFloat", apiRoundFloat},
        {"GetSimulatorGlobal", apiGetSimulatorGlobal},
        {"GetNumConstantsWithGuid", apiGetNumConstantsWithGuid},
        {"GetConstant", apiGetConstant},
        {"GetNumConstants", apiGetNumConstants},
        {"GetConstantWithGuid", apiGetConstantWithGuid},
        {"GetConstantsTableByGuid", apiGetConstantsTableByGuid},
        {"GetObjectData", apiGetObjectData},
        {"SetObjectData", apiSetObjectData},
        {"GetPersonData", apiGetPersonData},
        {"SetPersonData", apiSetPersonData},
        {"GetRunningObjectId", apiGetRunningObjectId},
        {"GetRunningOnObjectId", apiGetRunningOnObjectId},
        {"GetObjectName", apiGetObjectName},
        {"GetObjectGroupID", apiGetObjectGroupID},
        {"GetObjectAttribute", apiGetObjectAttribute},
        {"SetObjectAttribute", apiSetObjectAttribute},
        {"GetObjectSemiAttribute", apiGetObjectSemiAttribute},
        {"SetObjectSemiAttribute", apiSetObjectSemiAttribute},
        {"GetObjectIdInSlot", apiGetObjectIdInSlot},
        {"GetObjectDefinitionField", apiGetObjectDefinitionField},
        {"GetString", apiGetString},
        {"GetStringBySelector", apiGetStringBySelector},
        {"GetPersonMotive", apiGetPersonMotive},
        {"SetPersonMotive", apiSetPersonMotive},
        {"MultiplyAdValues", apiMultiplyAdValues},
        {"RunTree", apiRunTree},
        {"RunTreeWithGuid", apiRunTreeWithGuid},
        {"GetNeighborPersonData", apiGetNeighborPersonData},
        {"SetNeighborPersonData", apiSetNeighborPersonData},
        {"GetNeighborData", apiGetNeighborData},
        {"GetNeighborRelationship", apiGetNeighborRelationship},
        {"SetNeighborRelationship", apiSetNeighborRelationship},
        {"SetSimulatorGlobal", apiSetSimulatorGlobal},
        {"GetNumObjectArrays", apiGetNumObjectArrays},
        {"GetObjectArrayCopy", apiGetObjectArrayCopy},
        {"SetObjectArray", apiSetObjectArray},
    };
    return table;
}

// Names that are registered although nothing implements them. A script that tests one of them
// finds a function rather than nil, and meets the refusal only when it calls it.
const std::vector<const char*>& refusedGlobals() {
    static const std::vector<const char*> names{"KissingPointsUnlock",
                                                "KissingPointsNumLeft",
                                                "ObjectError",
                                                "ObjectAssert",
                                                "SetObjectDefinitionField",
                                                "GetCatalogName",
                                                "GetCatalogDescription",
                                                "GetMasterSelector",
                                                "OverrideTreeTable",
                                                "GetCustomStationNames",
                                                "StartSound"};
    return names;
}

// Each row gives, in order, the name, whether it is a class, the function for `new`, the methods,
// the refused names, the constants and the collector function. Rows marked false become plain
// tables with neither `new` nor a metatable. BusinessInfo is the only class whose `new` refuses,
// and InventoryToken the only one with a collector. The kFlag constants are single bits and
// combine: kFlagVisible 1 with kFlagMemory 2 gives 3. Both spellings of kQuery_ByAccessibleRooms
// stand for 4, so scripts may use either.
const std::vector<ApiClass>& apiClasses() {
    // A class without a `new` of its own refuses `new`; methods this build does not
    // provide are absent.
    static const std::vector<ApiClass> table{
        {"nGameState",
         false,
         nullptr,
         {{"GetProperty", apiGetProperty},
          {"SetProperty", apiSetProperty},
          {"IsEPInstalled", apiIsEPInstalled},
          {"GetInstalledEps", apiGetInstalledEps}},
         {"GetLotTripInfo", "GetTransitionsEnabled", "GetSaveLotEnabled", "GetCurrentState"},
         {},
         nullptr},
        {"nBusiness",
         false,
         nullptr,
         {{"LotHasBusiness", apiFalse}},
         {"CreateBusiness", "RemoveBusiness"},
         {},
         nullptr},
        {"CachedFamily",
         true,
         apiCachedFamilyNew,
         cachedFamilyMethods(),
         {"setVacationLotId", "getName", "getFunds", "isNeighborInFamily", "addMemberClothing", "IsAFamilyInThisLot"},
         {},
         nullptr},
        {"ObjectDefinition",
         true,
         apiObjectDefinitionNew,
         {{"getField", apiObjectDefinitionGetField}, {"get32BitField", apiObjectDefinitionGetField}},
         {},
         {},
         nullptr},
        {"LightingManager",
         true,
         apiLightingManagerNew,
         {{"setPlacementRoomLightPercent", apiSetPlacementRoomLightPercent}},
         {},
         {},
         nullptr},
        {"WeatherInfo", true, apiWeatherInfoNew, weatherMethods(), {}, {}, nullptr},
        {"nUI",
         false,
         nullptr,
         {{"InvalidateSimThumbnail", apiFalse}},
         {"ShowTextNotification", "DebugTNS", "OpenProgressDialog", "CloseProgressDialog", "ShowProgressDialogControl",
          "UpdateSimChooserUI", "AddActionString", "UpdateSkewerAndPortrait"},
         {},
         nullptr},
        {"nMessaging",
         false,
         nullptr,
         {{"PostMessage", apiPostMessage},
          {"SubscribeMessage", apiSubscribeMessage},
          {"UnsubscribeMessage", apiUnsubscribeMessage}},
         {},
         {},
         nullptr},
        {"InventoryToken",
         true,
         apiInventoryTokenNew,
         tokenMethods(),
         {},
         {{"kFlagVisible", 1}, {"kFlagMemory", 2}, {"kFlagMarkedForDeletion", 4}, {"kFlagShopping", 8}},
         apiInventoryTokenGc},
        {"Inventory",
         true,
         apiInventoryNew,
         inventoryMethods(),
         {"removeTokensOfGUID", "copyToken", "copyCountedToken", "getTokenArchiveGUIDS", "createTokenFromObject"},
         {{"kTypeGlobal", 0}, {"kTypeLot", 1}, {"kTypeFamily", 2}, {"kTypeNeighbor", 3}, {"kTypeGameWide", 4}},
         nullptr},
        {"Neighborhood",
         true,
         apiNeighborhoodNew,
         neighborhoodMethods(),
         {"setLotOwner", "getLotValue", "getLotName", "getLotIds", "isHobbyFlagSet", "setAptControlRoom",
          "setAptMaxRent", "setAptMinRent", "setMaxApartments", "setRoommateId", "updateLotClass"},
         {},
         nullptr},
        {"BusinessInfo",
         true,
         nullptr,
         {},
         {"getRank",
          "setRank",
          "getHighestRank",
          "setHighestRank",
          "getRemoteIncomeDecay",
          "setRemoteIncomeDecay",
          "getCurrentPnLData",
          "getAllPnLData",
          "getTotalProfit",
          "getTotals",
          "getAllCustomerData",
          "getCustomerIds",
          "getCustomerDataById",
          "isCustomer",
          "addCustomer",
          "removeCustomer",
          "getAllEmployeeData",
          "getEmployeeIds",
          "getEmployeeDataById",
          "isEmployee",
          "addEmployee",
          "removeEmployee",
          "getWholesaleMultiplier",
          "setWholesaleMultiplier",
          "getBusinessFlags",
          "setBusinessFlags"},
         {},
         nullptr},
        {"CachedNeighbor",
         true,
         apiCachedNeighborNew,
         cachedNeighborMethods(),
         {"getName", "setName", "getSurname", "setSurname", "getBio", "setBio"},
         {},
         nullptr},
        {"nWorld",
         false,
         nullptr,
         worldFunctions(),
         {"IsOnLot",
          "HasRoof",
          "HasDriveway",
          "IsLoadBearing",
          "GetMinTileX",
          "GetMinTileY",
          "GetMaxTileX",
          "GetMaxTileY",
          "GetNumTilesX",
          "GetNumTilesY",
          "GetObjectTiles",
          "FindLocationForObject",
          "GetTerrainElevationForXY",
          "GetWaterElevationForObject",
          "GetWaterElevationForXY",
          "IsPoolOnTile",
          "IsWaterOnTile",
          "IsDeckOnTile",
          "IsWaterOnEntireTile",
          "GetSnowAccumulationLevelOnTile",
          "IsWallBetweenPoints",
          "SetLotImposterDirty",
          "MoveObjectToWallLocation",
          "GetTileOnSideOfWall",
          "GetOrientationAwayFromWallSide",
          "IsLoadWallBetweenPoints"},
         {},
         nullptr},
        {"NeighborhoodManager",
         true,
         apiNeighborhoodManagerNew,
         neighborhoodManagerMethods(),
         {"getLotIdsByNeighborhood", "getLotIdsInAllNeighborhoods", "getNeighborhoodIdFromLotId"},
         {},
         nullptr},
        {"CachedPerson",
         true,
         apiCachedPersonNew,
         cachedPersonMethods(),
         {"getMotive", "setMotive", "cancelQueuedInteraction", "getNumSubQueuedInteractions",
          "getQueuedSubInteractionId", "getQueuedSubInteractionObjectId"},
         {},
         nullptr},
        {"ObjectDataTable", true, apiObjectDataTableNew, dataTableMethods(), {}, {}, nullptr},
        {"NeighborDataTable", true, apiNeighborDataTableNew, dataTableMethods(), {}, {}, nullptr},
        {"nDataTable",
         false,
         nullptr,
         {{"GetObjectTableValue", apiGetObjectTableValue}, {"GetNeighborTableValue", apiGetNeighborTableValue}},
         {},
         {},
         nullptr},
        {"ObjectManager",
         true,
         apiObjectManagerNew,
         objectManagerMethods(),
         {"getDistanceBetweenObjects", "isWallBetweenObjects", "createNewObject", "getNeighborsWithRelationship",
          "getLoadBearingRoom"},
         {{"kQuery_All", 0},
          {"kQuery_ByGUID", 1},
          {"kQuery_ForPartsofMultiTileObject", 2},
          {"kQuery_ByObjectDataField", 3},
          {"kQuery_ByAccessibleRooms", 4},
          {"kQuery_ByAccessableRooms", 4},
          {"kSpeciesFlag_Human", 1},
          {"kSpeciesFlag_DogLarge", 2},
          {"kSpeciesFlag_DogSmall", 4},
          {"kSpeciesFlag_Cat", 8},
          {"kSpeciesMask_All", 0}},
         nullptr},
    };
    return table;
}

namespace {

// Leaves one closure on the stack. The real function travels as the closure's only upvalue, so Lua
// always enters callApi first and one C function serves every entry.
void pushApi(lua_State* L, lua_CFunction f) {
    // A light userdata is just the pointer value: Lua neither owns nor collects it. Whoever reads
    // the upvalue must cast it back to lua_CFunction before calling it.
    lua_pushlightuserdata(L, reinterpret_cast<void*>(f));
    lua_pushcclosure(L, callApi, 1);
}

// Leaves one closure on the stack that carries the text naming the refused function.
void pushRefusing(lua_State* L, const std::string& text) {
    // Lua makes its own copy of the string, so callers may pass a temporary.
    lua_pushstring(L, text.c_str());
    lua_pushcclosure(L, unsupportedFunction, 1);
}

} // namespace

// Leaves the stack as it found it and holds at most four values of its own at a time. Where a name
// occurs twice the later write wins, so a refused global would replace a working one of the same
// name.
void registerApi(lua_State* L) {
    for (const auto& [name, f] : globalApi()) {
        lua_pushstring(L, name);
        // A row with a null function still gets its name, but as a refusing function.
        if (f) pushApi(L, f);
        else pushRefusing(L, name);
        // Takes both name and function off the stack. The raw write passes by any __newindex on
        // the globals table.
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    for (const char* name : refusedGlobals()) {
        lua_pushstring(L, name);
        // The name serves twice, as the key and as the text of the refusal.
        pushRefusing(L, name);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
    for (const auto& c : apiClasses()) {
        lua_newtable(L);
        // An absolute index, because the keys and values pushed below would shift a relative one.
        const int t = lua_gettop(L);
        // There is no null test here as there is for globals: a method without a function belongs
        // in the refused names, not in this list.
        for (const auto& [name, f] : c.methods) {
            lua_pushstring(L, name);
            pushApi(L, f);
            lua_settable(L, t);
        }
        // Runs after the methods, so a name in both lists ends up refusing.
        for (const char* name : c.unsupported) {
            lua_pushstring(L, name);
            // Written as a script would call it: "Inventory:copyToken" for a class, "nUI.DebugTNS"
            // for a plain table.
            pushRefusing(L, std::string(c.name) + (c.isClass ? ":" : ".") + name);
            lua_settable(L, t);
        }
        for (const auto& [name, value] : c.constants) {
            lua_pushstring(L, name);
            lua_pushnumber(L, value);
            lua_settable(L, t);
        }
        if (c.isClass) {
            // Written last, so it overrides any method or constant called `new`.
            lua_pushstring(L, "new");
            if (c.newFunction) pushApi(L, c.newFunction);
            else pushRefusing(L, std::string(c.name) + ".new");
            lua_settable(L, t);
            // Stored in the registry under the class name, which is how code that creates
            // instances can look it up. The metatable now lies above the class table, so with a
            // key and value pushed it is at -3.
            luaL_newmetatable(L, c.name);
            // Instances find methods and constants in the class table itself, so a change to that
            // table shows in every existing instance.
            lua_pushstring(L, "__index");
            lua_pushvalue(L, t);
            lua_settable(L, -3);
            // With this field set, getmetatable in a script returns the class name instead of the
            // table, and setmetatable on an instance raises an error.
            lua_pushstring(L, "__metatable");
            lua_pushstring(L, c.name);
            lua_settable(L, -3);
            // Either branch leaves exactly one key and one value for the shared settable below.
            if (c.gcFunction) {
                lua_pushstring(L, "__gc");
                // Pushed directly, not through callApi, so collection calls the function itself.
                // In Lua versions that have LUA_GLOBALSINDEX, __gc runs for full userdata but not
                // for tables.
                lua_pushcfunction(L, c.gcFunction);
            } else {
                // Marks the metatables of classes that have no collector; InventoryToken's
                // metatable lacks this field.
                lua_pushstring(L, "__ts2instance");
                lua_pushboolean(L, 1);
            }
            lua_settable(L, -3);
            // Pops the metatable, which the registry keeps alive, and leaves the class table on
            // top as it is for a plain table.
            lua_settop(L, -2);
        }
        lua_pushstring(L, c.name);
        // Moves the name beneath the table, since rawset expects the key below the value.
        lua_insert(L, -2);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
}

} // namespace ts2::sim::lua_detail

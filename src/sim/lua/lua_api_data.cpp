// Script data tables: numbered, named tables of values kept on objects and neighbors.

#include "sim/lua/lua_api.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>

namespace ts2::sim::lua_detail {
namespace {

using Tables = std::map<std::int32_t, DataTable>;
// Limits nesting in both directions, reading from Lua and pushing back. The outermost table has
// depth 0, so 32 levels fit and the 33rd raises an error.
constexpr int kMaxDepth = 32;
// Counts every value converted for one argument, with keys, values and the tables themselves each
// taking one: 1,048,576 in total.
constexpr std::uint32_t kBudget = 0x100000;

// The format must hold exactly one %lld, as the value is passed as a long long. Text beyond 255
// characters is cut off.
[[noreturn]] void fail(lua_State* L, const char* format, long long value) {
    char text[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format, value);
#pragma GCC diagnostic pop
    objectError(L, 155, text);
}

// Copies a Lua value with all its nested tables. The integers flag reaches only the outermost
// value: inside a table, number keys become integers and number values become floats.
DataValue toValue(lua_State* L, int index, bool integers, int depth, std::uint32_t& budget) {
    // A relative index would point elsewhere once lua_next pushes onto the stack, so it is made
    // absolute first: with 5 values on the stack, -1 becomes 5.
    if (index < 0) index = lua_gettop(L) + 1 + index;
    if (budget == 0) objectError(L, 155, "Data table too large.");
    --budget;
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN: return DataValue::ofTruth(lua_toboolean(L, index));
    case LUA_TNUMBER:
        if (integers)
            return DataValue::ofInteger(static_cast<std::int32_t>(static_cast<std::uint32_t>(integerArg(L, index))));
        return DataValue::ofNumber(toFloat(lua_tonumber(L, index)));
    case LUA_TSTRING: {
        std::size_t n = 0;
        // The length is taken along, so text with embedded zero bytes is kept whole.
        const char* s = lua_tolstring(L, index, &n);
        return DataValue::ofText(std::string(s, n));
    }
    case LUA_TTABLE: {
        // The depth limit also ends the recursion for a table that contains itself. The stack
        // needs room for the key and value of each open level.
        if (depth >= kMaxDepth || !lua_checkstack(L, 3)) objectError(L, 155, "Data table nested too deep.");
        auto map = std::make_shared<DataValue::Table>();
        lua_pushnil(L);
        while (lua_next(L, index) != 0) {
            // lua_next leaves the key at -2 and the value at -1. Numbers are not turned into
            // strings in place here, which would confuse the next lua_next.
            DataValue value = toValue(L, -1, false, depth + 1, budget);
            DataValue key = toValue(L, -2, true, depth + 1, budget);
            (*map)[std::move(key)] = std::move(value);
            // Pops the value but keeps the key, which lua_next needs to find the following pair.
            lua_settop(L, -2);
        }
        return DataValue::ofTable(std::move(map));
    }
    // Nil and absent arguments end here too, so a script cannot delete an entry by setting it to
    // nil; removeTableValue does that.
    default: {
        char text[256];
        std::snprintf(text, sizeof text, "Unsupported type for data table! Index: %d == %s.", index,
                      lua_typename(L, lua_type(L, index)));
        objectError(L, 155, text);
    }
    }
}

DataValue argValue(lua_State* L, int index, bool integers) {
    std::uint32_t budget = kBudget;
    return toValue(L, index, integers, 0, budget);
}

// The reverse of toValue. Tables are rebuilt as new Lua tables, so what a script does to a result
// does not change the stored data.
void pushValue(lua_State* L, const DataValue& v, int depth) {
    switch (v.kind) {
    case DataValue::number: lua_pushnumber(L, v.numberValue); break;
    case DataValue::integer: lua_pushnumber(L, v.integerValue); break;
    case DataValue::unsignedInteger: lua_pushnumber(L, v.unsignedValue); break;
    case DataValue::truth: lua_pushboolean(L, v.truthValue); break;
    case DataValue::text: lua_pushlstring(L, v.textValue.data(), v.textValue.size()); break;
    case DataValue::table:
        if (depth >= kMaxDepth || !lua_checkstack(L, 3)) objectError(L, 155, "Data table nested too deep.");
        lua_newtable(L);
        // A table value without storage is pushed as an empty table.
        if (v.tableValue)
            for (const auto& [key, value] : *v.tableValue) {
                pushValue(L, key, depth + 1);
                pushValue(L, value, depth + 1);
                lua_settable(L, -3);
            }
        break;
    default: lua_pushnil(L); break;
    }
}

Tables& neighborTables(lua_State* L, std::int16_t neighbor) {
    ScriptCall* call = context(L);
    World* world = call ? call->world : nullptr;
    // The neighbor must be in the saved neighborhood, even if the world already holds tables for
    // it.
    if (!world || !world->savedNeighborhood || !world->savedNeighborhood->neighbors.contains(neighbor))
        objectError(L, 55, kObjectErrorText);
    auto it = world->neighborDataTables.find(neighbor);
    // The first access copies the saved tables into the world, or starts empty. From then on reads
    // and writes use that copy, and the saved neighborhood stays as it was.
    if (it == world->neighborDataTables.end()) {
        const auto& saved = world->savedNeighborhood->neighborDataTables;
        const auto from = saved.find(neighbor);
        it = world->neighborDataTables.emplace(neighbor, from != saved.end() ? from->second : Tables{}).first;
    }
    return it->second;
}

Tables& objectTables(lua_State* L, std::int16_t id) {
    ScriptCall* call = context(L);
    SimObject* object = call && call->world ? call->world->object(id) : nullptr;
    if (!object) fail(L, "Could not find object: %lld", id);
    return object->dataTables;
}

// The instance holds just an id, and the owner is looked up again on every method call. An object
// that has gone since the instance was made therefore raises an error instead of leaving a stale
// reference.
Tables& tablesOfSelf(lua_State* L) {
    const ScriptInstance* self = selfInstance(L);
    if (!self) objectError(L, 155, "Data table method called without its table");
    const auto id = static_cast<std::int16_t>(self->id);
    return self->isNeighborTable ? neighborTables(L, id) : objectTables(L, id);
}

// The table id is argument 2 in methods and global functions alike. It passes through unsigned, so
// 4294967295 and -1 name the same table.
std::int32_t tableId(lua_State* L) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(integerArg(L, 2))); }

DataTable& requiredTable(lua_State* L, Tables& tables, std::int32_t id) {
    const auto it = tables.find(id);
    if (it == tables.end()) fail(L, "Table with id %lld does not exist", id);
    return it->second;
}

std::string nameArg(lua_State* L, int index) {
    // Anything but a string or number, an absent argument included, gives an empty name and no
    // error.
    if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER) return {};
    std::size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return std::string(s, n);
}

int pushBool(lua_State* L, bool b) {
    lua_pushboolean(L, b);
    return 1;
}

int lookUp(lua_State* L, Tables& tables, int keyIndex) {
    // A missing table answers nil before the key is converted, so a key of an unsupported type
    // raises an error only when the table exists.
    const auto it = tables.find(tableId(L));
    if (it == tables.end()) {
        lua_pushnil(L);
        return 1;
    }
    const DataValue key = argValue(L, keyIndex, true);
    const auto entry = it->second.entries.find(key);
    if (entry == it->second.entries.end()) lua_pushnil(L);
    else pushValue(L, entry->second, 0);
    return 1;
}

int setValue(lua_State* L, bool integers) {
    // Both arguments are converted before the table is looked up, so a failed conversion changes
    // nothing. The table must already exist; setting a value does not create it.
    const DataValue key = argValue(L, 3, true);
    const DataValue value = argValue(L, 4, integers);
    DataTable& table = requiredTable(L, tablesOfSelf(L), tableId(L));
    table.entries[key] = value;
    return 0;
}

} // namespace

int apiObjectDataTableNew(lua_State* L) {
    const auto id = static_cast<std::int16_t>(integerArg(L, 1));
    // Called for its check alone: a missing object fails when the instance is made, not at its
    // first method call.
    objectTables(L, id);
    return makeInstance(L, "ObjectDataTable", id);
}

int apiNeighborDataTableNew(lua_State* L) {
    const auto id = static_cast<std::int16_t>(integerArg(L, 1));
    neighborTables(L, id);
    makeInstance(L, "NeighborDataTable", id);
    // tablesOfSelf goes by this flag; without it the neighbor id would be taken as an object id.
    static_cast<ScriptInstance*>(lua_touserdata(L, -1))->isNeighborTable = 1;
    return 1;
}

int apiDataNewTable(lua_State* L) {
    Tables& tables = tablesOfSelf(L);
    const std::int32_t id = tableId(L);
    // An existing table is never overwritten; the script has to remove it first.
    if (tables.contains(id)) fail(L, "Unable to create a new data table with id %lld--table already exists!", id);
    tables[id].name = nameArg(L, 3);
    return 0;
}

int apiDataRemoveTable(lua_State* L) { return pushBool(L, tablesOfSelf(L).erase(tableId(L)) == 1); }

int apiDataClearTable(lua_State* L) {
    Tables& tables = tablesOfSelf(L);
    const auto it = tables.find(tableId(L));
    if (it == tables.end()) return pushBool(L, false);
    // Only the entries go; the table keeps its id and name.
    it->second.entries.clear();
    return pushBool(L, true);
}

int apiDataHasTable(lua_State* L) { return pushBool(L, tablesOfSelf(L).contains(tableId(L))); }

int apiDataRemoveAll(lua_State* L) {
    // For a neighbor this empties the world's copy but leaves it in place, so the next access does
    // not bring the saved tables back.
    tablesOfSelf(L).clear();
    return 0;
}

int apiDataGetTableIds(lua_State* L) {
    std::vector<std::uint32_t> ids;
    for (const auto& [id, table] : tablesOfSelf(L)) ids.push_back(static_cast<std::uint32_t>(id));
    // The map holds signed ids and would put -1 before 5. Sorted as unsigned, 5 comes first and
    // -1, being 4294967295, last.
    std::sort(ids.begin(), ids.end()); // ids order as unsigned numbers
    lua_createtable(L, static_cast<int>(ids.size()), 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        lua_pushnumber(L, static_cast<std::int32_t>(ids[i]));
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

int apiDataGetTableKeys(lua_State* L) {
    const DataTable& table = requiredTable(L, tablesOfSelf(L), tableId(L));
    lua_createtable(L, static_cast<int>(table.entries.size()), 0);
    int i = 0;
    // Keys come in map order, as do the values in apiDataGetTableValues, so the same position in
    // both lists belongs to one entry while the table is unchanged.
    for (const auto& [key, value] : table.entries) {
        pushValue(L, key, 0);
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

int apiDataGetTableValues(lua_State* L) {
    const DataTable& table = requiredTable(L, tablesOfSelf(L), tableId(L));
    lua_createtable(L, static_cast<int>(table.entries.size()), 0);
    int i = 0;
    for (const auto& [key, value] : table.entries) {
        pushValue(L, value, 0);
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

int apiDataGetTableCopy(lua_State* L) {
    const DataTable& table = requiredTable(L, tablesOfSelf(L), tableId(L));
    lua_newtable(L);
    for (const auto& [key, value] : table.entries) {
        pushValue(L, key, 0);
        pushValue(L, value, 0);
        lua_settable(L, -3);
    }
    return 1;
}

int apiDataSetTableFromCopy(lua_State* L) {
    // The copy is complete before the table is touched, so an error during conversion leaves the
    // old entries. Its number values become floats, even those first stored with
    // setTableValueAsInt: 16777217 read out and set again this way becomes 16777216.
    const DataValue copy = argValue(L, 3, false);
    if (copy.kind != DataValue::table) objectError(L, 155, "Unsupported type for data table copy");
    DataTable& table = requiredTable(L, tablesOfSelf(L), tableId(L));
    // The old entries are replaced, not merged; the name stays.
    table.entries = copy.tableValue ? *copy.tableValue : DataValue::Table{};
    return 0;
}

int apiDataGetTableValue(lua_State* L) { return lookUp(L, tablesOfSelf(L), 3); }

int apiDataSetTableValue(lua_State* L) { return setValue(L, false); }
int apiDataSetTableValueAsInt(lua_State* L) { return setValue(L, true); }

int apiDataRemoveTableValue(lua_State* L) {
    const DataValue key = argValue(L, 3, true);
    // An absent key is ignored, but an absent table is an error.
    requiredTable(L, tablesOfSelf(L), tableId(L)).entries.erase(key);
    return 0;
}

int apiDataHasTableValue(lua_State* L) {
    Tables& tables = tablesOfSelf(L);
    const auto it = tables.find(tableId(L));
    // A missing table answers false here, and the key is then not converted.
    if (it == tables.end()) return pushBool(L, false);
    return pushBool(L, it->second.entries.contains(argValue(L, 3, true)));
}

int apiDataGetTableName(lua_State* L) {
    const DataTable& table = requiredTable(L, tablesOfSelf(L), tableId(L));
    lua_pushlstring(L, table.name.data(), table.name.size());
    return 1;
}

int apiDataSetTableName(lua_State* L) {
    requiredTable(L, tablesOfSelf(L), tableId(L)).name = nameArg(L, 3);
    return 0;
}

// The global form takes the object id where a method has its instance, so table id and key stay at
// arguments 2 and 3 and lookUp serves both.
int apiGetObjectTableValue(lua_State* L) {
    Tables& tables = objectTables(L, static_cast<std::int16_t>(integerArg(L, 1)));
    return lookUp(L, tables, 3);
}

int apiGetNeighborTableValue(lua_State* L) {
    Tables& tables = neighborTables(L, static_cast<std::int16_t>(integerArg(L, 1)));
    return lookUp(L, tables, 3);
}

const std::vector<std::pair<const char*, lua_CFunction>>& dataTableMethods() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::vector<std::pair<const char*, lua_CFunction>> methods{
        {"newTable", apiDataNewTable},
        {"removeTable", apiDataRemoveTable},
        {"clearTable", apiDataClearTable},
        {"hasTable", apiDataHasTable},
        {"removeAll", apiDataRemoveAll},
        {"getTableIds", apiDataGetTableIds},
        {"getTableKeys", apiDataGetTableKeys},
        {"getTableValues", apiDataGetTableValues},
        {"getTableCopy", apiDataGetTableCopy},
        {"setTableFromCopy", apiDataSetTableFromCopy},
        {"getTableValue", apiDataGetTableValue},
        {"setTableValue", apiDataSetTableValue},
        {"setTableValueAsInt", apiDataSetTableValueAsInt},
        {"removeTableValue", apiDataRemoveTableValue},
        {"hasTableValue", apiDataHasTableValue},
        {"getTableName", apiDataGetTableName},
        {"setTableName", apiDataSetTableName}};
    return methods;
}

} // namespace ts2::sim::lua_detail

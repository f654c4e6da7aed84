// Objects, Sims, object definitions, constants and texts for scripts.

#include "sim/lua/lua_api.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

#include <cstdio>

namespace ts2::sim::lua_detail {
namespace {

// Lets scripts read and change objects and Sims, and read definitions, constants and texts. A call
// takes its arguments by stack position, finds its object, Sim or definition through the script
// call's context, checks the index and then pushes a value or stores one in place. Object and
// person data are lenient, with a bad index reading as 0 and a write to it dropped; attributes,
// slots, arrays, motives and constants raise an object error instead. The code after such an error
// uses the checked value at once, so the error functions must not return.
constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;

// Narrowing keeps the low 16 bits, so a script's 65541 arrives as 5 and 40000 as -25536. Range
// checks in the callers see the narrowed value.
std::int16_t i16(lua_State* L, int i) { return static_cast<std::int16_t>(integerArg(L, i)); }
std::int32_t i32(lua_State* L, int i) { return static_cast<std::int32_t>(integerArg(L, i)); }
// Used for GUIDs and groups, which scripts may hold as negative numbers: -1 arrives as 0xFFFFFFFF.
std::uint32_t u32(lua_State* L, int i) { return static_cast<std::uint32_t>(integerArg(L, i)); }
ScriptCall& call(lua_State* L) { return *context(L); }

// Returns 1, the number of results Lua should take from the stack, so that a function can end with
// this call.
int pushNumber(lua_State* L, lua_Number n) {
    lua_pushnumber(L, n);
    return 1;
}

// A missing code source and an unknown GUID both give error 122. The reference points at the code
// source's own definition.
const CodeSource::Definition& definitionOf(lua_State* L, std::uint32_t guid) {
    CodeSource* source = call(L).codeSource;
    const CodeSource::Definition* d = source ? source->definition(guid) : nullptr;
    if (!d) objectError(L, 122, kObjectErrorText);
    return *d;
}

// Fields 0 to 107 are single signed words of the definition, and 201 to 210 are 32-bit values made
// of two neighbouring words. The definition is looked up first, so an unknown GUID is reported
// ahead of a bad field.
int definitionField(lua_State* L, std::uint32_t guid, std::int32_t field) {
    const auto& d = definitionOf(L, guid);
    // Has to come before the next test, which a negative field would also pass.
    if (field < 0) objectError(L, 35, kObjectErrorText);
    if (field <= 107) return pushNumber(L, d.type.signedWord(std::size_t(field)));
    // Holds the index of the low word for fields 201 to 210; the high word follows it. Field 202
    // reads words 14 and 15, and with 2 in the first and 1 in the second the result is 65538.
    static constexpr std::size_t kLowWord[] = {0, 14, 70, 72, 92, 21, 23, 29, 52, 64};
    if (field >= 201 && field <= 210) {
        const std::size_t low = kLowWord[field - 201];
        const std::uint32_t value = d.type.word(low) | (std::uint32_t(d.type.word(low + 1)) << 16);
        return pushNumber(L, static_cast<std::int32_t>(value));
    }
    objectError(L, 35, kObjectErrorText);
}

// The id decides whose table is read. Below 0x1000 it is the global group, from 0x1000 to 0x1FFF
// the group passed in, and above that the semi-global group belonging to it: 0x1005 stays with the
// caller's group, 0x2003 does not.
const std::vector<std::int16_t>& constantTable(lua_State* L, std::uint32_t group, std::uint16_t id) {
    CodeSource* source = call(L).codeSource;
    if (!source) objectError(L, 46, kObjectErrorText);
    if (id < 0x1000) group = kGlobalGroup;
    else if (id > 0x1FFF) group = source->semiGlobalGroup(group);
    const auto* table = source->constants(group, id);
    if (!table) objectError(L, 46, kObjectErrorText);
    return *table;
}

// The index counts from 0, so a table of three constants accepts 0 to 2.
int constantAt(lua_State* L, const std::vector<std::int16_t>& table, std::int32_t index) {
    if (index < 0 || std::size_t(index) >= table.size()) objectError(L, 46, kObjectErrorText);
    return pushNumber(L, table[std::size_t(index)]);
}

// Copies the values into a new Lua table that counts from 1: values[0] becomes entry 1. Later
// changes to that table do not reach the vector.
int pushTable(lua_State* L, const std::vector<std::int16_t>& values) {
    lua_createtable(L, static_cast<int>(values.size()), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        lua_pushnumber(L, values[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// The callers differ just in how they find the group; the text id and index are read here from
// arguments 1 and 2.
int stringOf(lua_State* L, std::uint32_t group) {
    const auto index = static_cast<std::uint16_t>(integerArg(L, 2));
    CodeSource* source = call(L).codeSource;
    std::optional<std::string> text;
    // Scripts count texts from 1 and the code source from 0. Index 0 is kept out because
    // subtracting 1 from it would wrap round.
    if (index != 0 && source) text = source->text(group, static_cast<std::uint16_t>(integerArg(L, 1)), index - 1u);
    const std::string s = text.value_or("");
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}

// Hands out the object's own array, not a copy, so that apiSetObjectArray can change it in place.
std::vector<std::int16_t>& arrayOf(lua_State* L, SimObject& object) {
    const std::int32_t index = i32(L, 2);
    if (index < 0 || std::size_t(index) >= object.objectArrays.size()) objectError(L, 108, kObjectErrorText);
    return object.objectArrays[std::size_t(index)];
}

std::int32_t motiveIndex(lua_State* L) {
    const std::int32_t motive = i32(L, 2);
    if (motive < 0 || motive > 15) objectError(L, 26, kObjectErrorText);
    return motive;
}

} // namespace

int apiGetObjectData(lua_State* L) {
    const SimObject& o = objectOf(L, i16(L, 1));
    const std::int16_t index = i16(L, 2);
    return pushNumber(L, index >= 0 && index < 128 ? o.objectData[std::size_t(index)] : 0);
}

int apiSetObjectData(lua_State* L) {
    SimObject& o = objectOf(L, i16(L, 1));
    const std::int16_t index = i16(L, 2);
    // For an index outside 0 to 127 the third argument is not even read.
    if (index >= 0 && index < 128) o.objectData[std::size_t(index)] = i16(L, 3);
    return 0;
}

int apiGetObjectAttribute(lua_State* L) {
    const SimObject& o = objectOf(L, i16(L, 1));
    const std::int16_t index = i16(L, 2);
    // Attribute counts vary between objects, so the limit is the size of this object's list;
    // semi-attributes have a fixed limit of 64.
    if (index < 0 || std::size_t(index) >= o.attributes.size()) objectError(L, 6, kObjectErrorText);
    return pushNumber(L, o.attributes[std::size_t(index)]);
}

int apiSetObjectAttribute(lua_State* L) {
    SimObject& o = objectOf(L, i16(L, 1));
    const std::int16_t index = i16(L, 2);
    if (index < 0 || std::size_t(index) >= o.attributes.size()) objectError(L, 6, kObjectErrorText);
    o.attributes[std::size_t(index)] = i16(L, 3);
    return 0;
}

int apiGetObjectSemiAttribute(lua_State* L) {
    const SimObject& o = objectOf(L, i16(L, 1));
    const std::int16_t index = i16(L, 2);
    if (index < 0 || index > 63) objectError(L, 6, kObjectErrorText);
    return pushNumber(L, o.semiAttributes[std::size_t(index)]);
}

int apiSetObjectSemiAttribute(lua_State* L) {
    SimObject& o = objectOf(L, i16(L, 1));
    const std::int16_t index = i16(L, 2);
    if (index < 0 || index > 63) objectError(L, 6, kObjectErrorText);
    o.semiAttributes[std::size_t(index)] = i16(L, 3);
    return 0;
}

int apiGetObjectIdInSlot(lua_State* L) {
    const SimObject& o = objectOf(L, i16(L, 1));
    const std::int16_t slot = i16(L, 2);
    if (slot < 0 || std::size_t(slot) >= o.slotContents.size()) objectError(L, 27, kObjectErrorText);
    return pushNumber(L, o.slotContents[std::size_t(slot)]);
}

int apiGetObjectName(lua_State* L) {
    const SimObject& o = objectOf(L, i16(L, 1));
    const auto& names = call(L).world->objectNames;
    // A name stored for this object id wins over the name of its type.
    const auto it = names.find(o.id);
    const std::string& name = it != names.end() ? it->second : o.type.name;
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int apiGetObjectGroupID(lua_State* L) {
    // The group goes out as a signed number, negative when its top bit is set; u32 restores the
    // same 32 bits when a script passes it back.
    return pushNumber(L, static_cast<std::int32_t>(objectOf(L, i16(L, 1)).groupId));
}

int apiGetNumObjectArrays(lua_State* L) {
    return pushNumber(L, static_cast<lua_Number>(objectOf(L, i16(L, 1)).objectArrays.size()));
}

int apiGetObjectArrayCopy(lua_State* L) { return pushTable(L, arrayOf(L, objectOf(L, i16(L, 1)))); }

int apiSetObjectArray(lua_State* L) {
    auto& array = arrayOf(L, objectOf(L, i16(L, 1)));
    // Cleared before the type check, so a third argument that is not a table empties the array.
    array.clear();
    if (!lua_istable(L, 3)) return 0;
    lua_pushnil(L);
    // Table keys are ignored and values are appended in the order lua_next visits them. The count
    // is checked before each append, so value number 32768 raises the error with the earlier ones
    // already stored.
    while (lua_next(L, 3) != 0) {
        if (array.size() >= 32767) objectErrorText(L, "Too many array values.");
        array.push_back(static_cast<std::int16_t>(integerArg(L, -1)));
        // Drops the value but leaves the key on the stack, as lua_next needs it to find the next
        // entry.
        lua_settop(L, -2);
    }
    return 0;
}

int apiGetPersonData(lua_State* L) {
    SimObject& sim = personOf(L, i16(L, 1));
    const std::int16_t index = i16(L, 2);
    return pushNumber(L, index >= 0 && index <= 255 ? sim.personData()[index] : 0);
}

int apiSetPersonData(lua_State* L) {
    SimObject& sim = personOf(L, i16(L, 1));
    const std::int16_t index = i16(L, 2);
    if (index >= 0 && index <= 255) sim.personData()[index] = i16(L, 3);
    return 0;
}

int apiGetPersonMotive(lua_State* L) {
    SimObject& sim = personOf(L, i16(L, 1));
    const float motive = sim.motives[std::size_t(motiveIndex(L))];
    // Motives are stored as floats, but scripts receive an integer.
    return pushNumber(L, static_cast<lua_Number>(clampToInteger(motive)));
}

int apiSetPersonMotive(lua_State* L) {
    SimObject& sim = personOf(L, i16(L, 1));
    const std::int32_t motive = motiveIndex(L);
    sim.motives[std::size_t(motive)] =
        static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(integerArg(L, 3))));
    return 0;
}

int apiMultiplyAdValues(lua_State* L) {
    const int top = lua_gettop(L);
    if (top != 1 && top != 2) objectError(L, 159, kObjectErrorText);
    personOf(L, call(L).runningObjectId);
    // The advertisement value store belongs to the lot simulation, which does not hand
    // one to script calls yet.
    if (!call(L).adValues) objectError(L, 160, kObjectErrorText);
    return pushNumber(L, 0);
}

int apiGetObjectDefinitionField(lua_State* L) { return definitionField(L, u32(L, 1), i32(L, 2)); }

int apiObjectDefinitionNew(lua_State* L) {
    const std::uint32_t guid = u32(L, 1);
    // Called for its check: an unknown GUID stops the script before an instance is made. The
    // instance keeps the GUID as a signed id, which apiObjectDefinitionGetField casts back.
    definitionOf(L, guid);
    return makeInstance(L, "ObjectDefinition", static_cast<std::int32_t>(guid));
}

int apiObjectDefinitionGetField(lua_State* L) {
    const ScriptInstance* self = selfInstance(L);
    if (!self) objectError(L, 122, kObjectErrorText);
    return definitionField(L, static_cast<std::uint32_t>(self->id), i32(L, 2));
}

int apiGetConstant(lua_State* L) {
    // The group is that of the running code, so the same private id can mean different tables in
    // different scripts.
    return constantAt(L, constantTable(L, call(L).codeGroup, static_cast<std::uint16_t>(integerArg(L, 1))), i32(L, 2));
}

int apiGetNumConstants(lua_State* L) {
    return pushNumber(L, static_cast<lua_Number>(
                             constantTable(L, call(L).codeGroup, static_cast<std::uint16_t>(integerArg(L, 1))).size()));
}

// Resolves private and semi-global ids from the definition's group, not from the group of the
// calling code.
int apiGetConstantWithGuid(lua_State* L) {
    const auto& d = definitionOf(L, u32(L, 1));
    return constantAt(L, constantTable(L, d.group, static_cast<std::uint16_t>(integerArg(L, 2))), i32(L, 3));
}

int apiGetNumConstantsWithGuid(lua_State* L) {
    const auto& d = definitionOf(L, u32(L, 1));
    return pushNumber(
        L, static_cast<lua_Number>(constantTable(L, d.group, static_cast<std::uint16_t>(integerArg(L, 2))).size()));
}

int apiGetConstantsTableByGuid(lua_State* L) {
    const auto& d = definitionOf(L, u32(L, 1));
    // Entry 1 of this table is the constant that apiGetConstantWithGuid returns for index 0.
    return pushTable(L, constantTable(L, d.group, static_cast<std::uint16_t>(integerArg(L, 2))));
}

int apiGetString(lua_State* L) { return stringOf(L, u32(L, 3)); }

int apiGetStringBySelector(lua_State* L) {
    const std::uint32_t guid = u32(L, 3);
    CodeSource* source = call(L).codeSource;
    const CodeSource::Definition* d = source ? source->definition(guid) : nullptr;
    if (!d) {
        char text[64];
        // Formatted here because Lua's own message formatting has no zero-padded hexadecimal; the
        // "%s" below then passes the finished text through unchanged.
        std::snprintf(text, sizeof text, "GetStringBySelector: no object type has GUID 0x%08X", guid);
        return luaL_error(L, "%s", text);
    }
    return stringOf(L, d->group);
}

} // namespace ts2::sim::lua_detail

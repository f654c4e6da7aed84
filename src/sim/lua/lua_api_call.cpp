// The global API for call data, bits, GUIDs, rounding and tree runs.

#include "sim/lua/lua_api.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_types.hpp"

#include <lua.hpp>

#include <bit>
#include <cstring>

namespace ts2::sim::lua_detail {
namespace {

// The context is dereferenced without a test, so these functions may run only while a script call
// is set for the state.
ScriptCall& call(lua_State* L) { return *context(L); }
std::uint32_t u32Arg(lua_State* L, int i) { return static_cast<std::uint32_t>(integerArg(L, i)); }
// Keeps the low 16 bits, so 65535 becomes -1.
std::int16_t i16Arg(lua_State* L, int i) { return static_cast<std::int16_t>(integerArg(L, i)); }

// There is no range check here; callers test the index against 7 first.
std::int16_t* tempsOf(ThreadState* thread) { return thread->temps.data(); }

// Missing storage reads as 0 whatever the index is. Once the vector exists, an index outside it
// raises the caller's error code: 51 for locals, 8 for tree parameters.
int getFrom(lua_State* L, std::vector<std::int16_t>* values, std::uint16_t code) {
    const std::int16_t index = i16Arg(L, 1);
    if (!values) {
        lua_pushnumber(L, 0);
        return 1;
    }
    if (index < 0 || std::size_t(index) >= values->size()) objectError(L, code, kObjectErrorText);
    lua_pushnumber(L, (*values)[std::size_t(index)]);
    return 1;
}

int setIn(lua_State* L, std::vector<std::int16_t>* values, std::uint16_t code) {
    const std::int16_t index = i16Arg(L, 1);
    // A write without storage is dropped silently, before the index is checked.
    if (!values) return 0;
    if (index < 0 || std::size_t(index) >= values->size()) objectError(L, code, kObjectErrorText);
    (*values)[std::size_t(index)] = i16Arg(L, 2);
    return 0;
}

std::int32_t globalIndex(lua_State* L) {
    const auto index = static_cast<std::int32_t>(integerArg(L, 1));
    // The script's range is fixed at 0 to 59 and does not depend on the globals at hand. A valid
    // index past globalsCount reads as 0, and a write to it is ignored.
    if (index < 0 || index > 59) objectError(L, 63, kObjectErrorText);
    return index;
}

// nameArg is the position of the tree name: 1 for RunTree, 2 when a GUID comes first. The object
// follows it, then up to eight parameters; RunTree thus takes its parameters from arguments 3 to
// 10, fills absent ones with 0 and ignores later ones.
int runTreeWith(lua_State* L, int nameArg, std::uint32_t guid, const char* feature) {
    const int top = lua_gettop(L);
    ScriptCall& c = call(L);
    const char* name = lua_isstring(L, nameArg) ? lua_tostring(L, nameArg) : nullptr;
    // The stack object is the default when the script names no object.
    std::int16_t object = c.stackObjectId;
    if (top >= nameArg + 1) object = i16Arg(L, nameArg + 1);
    std::vector<std::int16_t> params(8, 0);
    for (int i = 0; i < 8 && nameArg + 2 + i <= top; ++i) params[std::size_t(i)] = i16Arg(L, nameArg + 2 + i);
    int result = 0;
    // GUID 0 is accepted only from RunTree, which has no GUID argument; with the other form no
    // tree runs and the script gets false.
    const bool guidOk = nameArg == 1 || guid != 0;
    if (c.runTree && name && guidOk) result = c.runTree(name, object, params, guid);
    // A negative result means the tree could not be run at all and goes to unsupportedFeature. Of
    // the rest just 1 is true; a missing runner or name leaves 0 and so gives false.
    if (result < 0) unsupportedFeature(L, feature);
    lua_pushboolean(L, result == 1);
    return 1;
}

} // namespace

int apiSetScriptReturnValue(lua_State* L) {
    call(L).returnValue = lua_toboolean(L, 1);
    return 0;
}
int apiGetStackObjectId(lua_State* L) {
    lua_pushnumber(L, call(L).stackObjectId);
    return 1;
}
int apiGetRunningObjectId(lua_State* L) {
    lua_pushnumber(L, call(L).runningObjectId);
    return 1;
}
int apiGetRunningOnObjectId(lua_State* L) {
    lua_pushnumber(L, call(L).runningOnObjectId);
    return 1;
}

int apiGetPrimitiveParameter(lua_State* L) {
    // The unsigned cast turns -1 into 65535, so one upper bound also catches small negative
    // indexes.
    const auto index = static_cast<std::uint16_t>(integerArg(L, 1));
    ScriptCall& c = call(L);
    if (index > 2) objectError(L, 155, "Tried to access primitive parameter outside of range [0,3]!");
    if (!c.hasParams) objectError(L, 155, "Did not specify any parameters to pass in primitive!");
    lua_pushnumber(L, c.params[index]);
    return 1;
}

int apiGetTemp(lua_State* L) {
    const auto index = static_cast<std::uint16_t>(integerArg(L, 1));
    if (index > 7) objectError(L, 2, kObjectErrorText);
    ScriptCall& c = call(L);
    // A call without a thread has no temps: reads give 0, and apiSetTemp drops the write.
    lua_pushnumber(L, c.thread ? tempsOf(c.thread)[index] : 0);
    return 1;
}

int apiSetTemp(lua_State* L) {
    const auto index = static_cast<std::uint16_t>(integerArg(L, 1));
    if (index > 7) objectError(L, 2, kObjectErrorText);
    ScriptCall& c = call(L);
    if (c.thread) tempsOf(c.thread)[index] = i16Arg(L, 2);
    return 0;
}

int apiGetLocal(lua_State* L) { return getFrom(L, call(L).locals, 51); }
int apiSetLocal(lua_State* L) { return setIn(L, call(L).locals, 51); }
int apiGetTreeParameter(lua_State* L) { return getFrom(L, call(L).treeParams, 8); }
int apiSetTreeParameter(lua_State* L) { return setIn(L, call(L).treeParams, 8); }

int apiGetSimulatorGlobal(lua_State* L) {
    const std::int32_t index = globalIndex(L);
    ScriptCall& c = call(L);
    lua_pushnumber(L, c.globals && std::size_t(index) < c.globalsCount ? c.globals[index] : 0);
    return 1;
}

int apiSetSimulatorGlobal(lua_State* L) {
    const std::int32_t index = globalIndex(L);
    ScriptCall& c = call(L);
    if (c.globals && std::size_t(index) < c.globalsCount) c.globals[index] = i16Arg(L, 2);
    return 0;
}

int apiSetCacheable(lua_State* L) {
    call(L).cacheable = lua_toboolean(L, 1);
    return 0;
}

// Each argument is a temp number and sets one bit: temps 0 and 3 give 1 | 8 = 9. No arguments
// clear the mask.
int apiSetCacheableTemps(lua_State* L) {
    std::uint8_t mask = 0;
    const int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i) {
        const auto temp = static_cast<std::uint32_t>(integerArg(L, i));
        // The remainder keeps the shift below 32, which C++ requires, because the range test comes
        // only on the next line.
        mask = static_cast<std::uint8_t>(mask | (1u << (temp % 32)));
        if (temp > 7) objectError(L, 2, kObjectErrorText);
    }
    // Stored after the loop, so a bad argument leaves the previous mask unchanged.
    call(L).cacheableTemps = mask;
    return 0;
}

int apiNothing(lua_State*) { return 0; }

int apiBitwiseAnd(lua_State* L) {
    pushInteger(L, u32Arg(L, 1) & u32Arg(L, 2));
    return 1;
}
int apiBitwiseOr(lua_State* L) {
    pushInteger(L, u32Arg(L, 1) | u32Arg(L, 2));
    return 1;
}
int apiBitwiseXOr(lua_State* L) {
    pushInteger(L, u32Arg(L, 1) ^ u32Arg(L, 2));
    return 1;
}
int apiBitShiftLeft(lua_State* L) {
    // Counts wrap at 32: 33 shifts by 1, and 32 leaves the value as it is.
    pushInteger(L, u32Arg(L, 1) << (u32Arg(L, 2) % 32));
    return 1;
}
int apiBitShiftRight(lua_State* L) {
    // The value is unsigned, so zeros come in from the left: 0x80000000 shifted by 31 gives 1.
    pushInteger(L, u32Arg(L, 1) >> (u32Arg(L, 2) % 32));
    return 1;
}
int apiSetBit(lua_State* L) {
    // Bits are numbered from 1: bit 1 is mask 1 and bit 32 is 0x80000000. Bit 0 wraps around to
    // the same mask as bit 32.
    pushInteger(L, u32Arg(L, 1) | (1u << ((u32Arg(L, 2) - 1) % 32)));
    return 1;
}
int apiClearBit(lua_State* L) {
    pushInteger(L, u32Arg(L, 1) & ~(1u << ((u32Arg(L, 2) - 1) % 32)));
    return 1;
}
int apiIsBitSet(lua_State* L) {
    lua_pushboolean(L, (u32Arg(L, 1) >> ((u32Arg(L, 2) - 1) % 32)) & 1);
    return 1;
}
int apiCreateObjectGUID(lua_State* L) {
    // The first argument becomes the high half: 0x1234 and 0x5678 give 0x12345678.
    // apiSplitObjectGUID returns the halves in the same order.
    pushInteger(L, (u32Arg(L, 1) << 16) | (u32Arg(L, 2) & 0xFFFF));
    return 1;
}
int apiSplitObjectGUID(lua_State* L) {
    const std::uint32_t guid = u32Arg(L, 1);
    pushInteger(L, guid >> 16);
    pushInteger(L, guid & 0xFFFF);
    return 2;
}

int apiRoundFloat(lua_State* L) {
    // Adding 1.5 * 2^23 leaves no room for fraction bits, so the addition itself rounds to the
    // nearest integer, ties to even. Subtracting the bit pattern of that constant leaves the
    // integer: 2.5 gives 2, 3.5 gives 4, -1.5 gives -2. This holds for inputs from -4194304 to
    // just below 4194304; volatile forces the sum to be stored as a float.
    volatile float sum = toFloat(lua_tonumber(L, 1)) + 12582912.0f; // single precision on purpose
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(static_cast<float>(sum)) - 0x4B400000u;
    lua_pushnumber(L, static_cast<std::int32_t>(bits));
    return 1;
}

int apiRunTree(lua_State* L) { return runTreeWith(L, 1, 0, "RunTree"); }

int apiRunTreeWithGuid(lua_State* L) {
    const auto guid = static_cast<std::uint32_t>(integerArg(L, 1));
    CodeSource* source = call(L).codeSource;
    // An unknown GUID is an error and does not answer false, and it is raised before the tree name
    // is looked at.
    if (!source || !source->definition(guid)) objectError(L, 122, kObjectErrorText);
    return runTreeWith(L, 2, guid, "RunTreeWithGuid");
}

} // namespace ts2::sim::lua_detail

// Objects, Sims, object definitions, constants and texts for scripts, over a small World.

#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/world.hpp"

#include "../sim_test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ts2::sim::LuaRuntime;
using ts2::sim::lua_detail::ScriptCall;

// Runs short scripts against a world with a chair and a person, and checks the reads, writes and
// failures of the object, person, definition, constant and text functions. The fixture owns the
// runtime, the world and the code source and gives each script a new ScriptCall pointing at them,
// so errors start blank while writes to the world last into later scripts. Reads are judged inside
// Lua and come back through returnValue, writes are mostly checked on the C++ objects, and
// failures by their code or text. The numbers here are three code groups and the GUID of the
// chair's definition.
constexpr std::uint32_t kGroup = 0x7F00AA00, kSemi = 0x7F00BB00, kGlobal = 0x7FD46CD0, kGuid = 0x12345678;

struct Fixture {
    LuaRuntime rt;
    ts2::sim::World world;
    ts2::test::MemoryCodeSource code;
    std::int16_t chair = 0, sim = 0;

    Fixture() {
        ts2::sim::ObjectType plain;
        plain.name = "Chair";
        plain.words.assign(16, 0);
        auto* c = world.newObject(kGroup, plain, 0);
        chair = c->id;
        c->attributes = {1, 2, 3};
        c->objectData[ts2::sim::od::wallAdjacency] = 55;
        c->semiAttributes[63] = 63;
        // Slot 1 holds id 9 although the world has no such object; GetObjectIdInSlot gives the
        // stored number back as it is.
        c->slotContents = {0, 9};
        c->objectArrays = {{4, 5, 6}, {}};
        ts2::sim::ObjectType person;
        person.words.assign(16, 0);
        person.words[9] = 2;
        sim = world.newObject(kGroup, person, 0)->id;
        code.semiGlobals[kGroup] = kSemi;
        // Each table is registered under a single group, so a right answer shows which group was
        // searched: 4096 (0x1000) in the script's own group, 4095 (0x0FFF) in the global one, and
        // 8192 (0x2000) in the semi-global group that semiGlobals ties to kGroup.
        code.constantTables[{kGroup, 0x1000}] = {10, 11, 12};
        code.constantTables[{kGlobal, 0x0FFF}] = {7};
        code.constantTables[{kSemi, 0x2000}] = {8, 9};
        std::vector<std::uint16_t> words(80, 0);
        // Word 5 is read back signed, so 0xFFFE becomes -2. Words 70 and 71 form one 32-bit value,
        // low half first: 0x12345678, or 305419896, which fields 202 and 203 both return.
        words[5] = 0xFFFE;
        words[70] = 0x5678;
        words[71] = 0x1234;
        code.define(kGroup, kGuid, words, "Chair");
        code.texts[{kGroup, 0x88}] = {"first", "second"};
    }

    ScriptCall call() {
        ScriptCall c;
        c.world = &world;
        c.codeSource = &code;
        // GetConstant starts its search from this group, as its scripts pass neither a group nor a
        // GUID.
        c.codeGroup = kGroup;
        c.runningObjectId = sim;
        return c;
    }
    // Runs `return <expr>`-like checks through SetScriptReturnValue.
    ScriptCall run(const std::string& text) {
        ScriptCall c = call();
        rt.runText(text, text, c);
        return c;
    }
};

TEST(LuaApiObject, ReadsAndWrites) {
    Fixture fx;
    const std::string c = std::to_string(fx.chair), s = std::to_string(fx.sim);
    // Indexes differ by function: attributes, slots and constants count from 0, while texts and
    // the tables handed to Lua count from 1. Object data 128 and -1 and person data 256 are out of
    // range and read as 0 without an error, unlike attributes, which fail with code 6.
    const std::string checks[] = {
        "GetObjectData(" + c + ", 5) == 55 and GetObjectData(" + c + ", 128) == 0 and GetObjectData(" + c +
            ", -1) == 0",
        "GetObjectAttribute(" + c + ", 2) == 3 and GetObjectSemiAttribute(" + c + ", 63) == 63",
        "GetObjectIdInSlot(" + c + ", 1) == 9 and GetObjectName(" + c + ") == 'Chair'",
        "GetObjectGroupID(" + c + ") == 2130749952 and GetNumObjectArrays(" + c + ") == 2",
        "GetObjectArrayCopy(" + c + ", 0)[3] == 6",
        "GetPersonData(" + s + ", 256) == 0 and GetPersonData(" + s + ", 3) == 0",
        "GetObjectDefinitionField(" + std::to_string(kGuid) + ", 202) == 305419896",
        "GetObjectDefinitionField(" + std::to_string(kGuid) + ", 5) == -2 and GetObjectDefinitionField(" +
            std::to_string(kGuid) + ", 203) == 305419896",
        "ObjectDefinition.new(" + std::to_string(kGuid) + "):get32BitField(5) == -2",
        "GetConstant(4096, 2) == 12 and GetNumConstants(4096) == 3 and GetConstant(4095, 0) == 7 and GetConstant(8192, "
        "1) == 9",
        "GetConstantWithGuid(" + std::to_string(kGuid) + ", 4096, 1) == 11 and GetConstantsTableByGuid(" +
            std::to_string(kGuid) + ", 8192)[2] == 9",
        "GetString(136, 2, " + std::to_string(kGroup) +
            ") == 'second' and GetString(136, 0, 1) == '' and GetString(136, 9, 1) == ''",
        "GetStringBySelector(136, 1, " + std::to_string(kGuid) + ") == 'first'",
    };
    for (const auto& expr : checks) {
        auto r = fx.run("SetScriptReturnValue(" + expr + ")");
        EXPECT_TRUE(r.returnValue) << expr << " " << r.errorText;
        EXPECT_TRUE(r.errorText.empty() && r.errorCode == 0) << expr << " " << r.errorText << " " << r.errorCode;
    }
    // Writes convert to the stored type: 70000 wraps to 70000 - 65536 = 4464 in 16 bits, and
    // motive 2.9 is cut to 2. The write to data 128 doesn't stop the script, since the writes
    // after it still land. A table replaces array 1, and the plain number 7 empties array 0.
    auto w =
        fx.run("SetObjectData(" + c + ", 1, 70000) SetObjectData(" + c + ", 128, 5) SetObjectAttribute(" + c +
               ", 0, -4) SetObjectSemiAttribute(" + c + ", 0, 8) SetPersonData(" + s + ", 255, 3) SetPersonMotive(" +
               s + ", 3, 2.9) SetObjectArray(" + c + ", 1, {1, 2}) SetObjectArray(" + c + ", 0, 7)");
    EXPECT_EQ(w.errorText, "");
    auto& chair = *fx.world.object(fx.chair);
    EXPECT_EQ(chair.objectData[ts2::sim::od::direction], std::int16_t(70000 - 65536));
    EXPECT_EQ(chair.attributes[0], -4);
    EXPECT_EQ(chair.semiAttributes[0], 8);
    EXPECT_TRUE(chair.objectArrays[0].empty());
    EXPECT_EQ(chair.objectArrays[1], (std::vector<std::int16_t>{1, 2}));
    EXPECT_EQ(fx.world.object(fx.sim)->personWord(ts2::sim::person::wordCount - 1), 3);
    EXPECT_EQ(fx.world.object(fx.sim)->motives[3], 2.0f);
    EXPECT_TRUE(fx.run("SetScriptReturnValue(GetPersonMotive(" + s + ", 3) == 2)").returnValue);
}

TEST(LuaApiObject, Failures) {
    Fixture fx;
    const std::string c = std::to_string(fx.chair), s = std::to_string(fx.sim), g = std::to_string(kGuid);
    // Several indexes here are the first past the end: the chair has 3 attributes, 2 slots and 2
    // arrays. SetPersonMotive on the chair with motive 16 is wrong twice, and code 28 rather than
    // 26 shows that the person is checked before the motive.
    const std::pair<std::string, std::uint16_t> rows[] = {
        {"GetObjectData(999, 1)", 155},
        {"GetObjectAttribute(" + c + ", 3)", 6},
        {"GetObjectSemiAttribute(" + c + ", 64)", 6},
        {"GetObjectIdInSlot(" + c + ", 2)", 27},
        {"GetObjectArrayCopy(" + c + ", 2)", 108},
        {"GetPersonData(" + c + ", 1)", 28},
        {"GetPersonMotive(" + s + ", 16)", 26},
        {"SetPersonMotive(" + c + ", 16, 1)", 28},
        {"MultiplyAdValues(2, 5, 9)", 159},
        {"MultiplyAdValues(2)", 160},
        {"GetObjectDefinitionField(1, 0)", 122},
        {"GetObjectDefinitionField(" + g + ", 108)", 35},
        {"GetObjectDefinitionField(" + g + ", 211)", 35},
        {"GetObjectDefinitionField(" + g + ", -1)", 35},
        {"ObjectDefinition.new(5)", 122},
        {"ObjectDefinition.getField(nil, 1)", 122},
        {"GetConstant(4096, 3)", 46},
        {"GetNumConstants(4097)", 46},
        {"GetConstantWithGuid(1, 4096, 0)", 122},
    };
    for (const auto& [text, code] : rows) {
        auto r = fx.run(text);
        EXPECT_EQ(r.errorCode, code) << text;
        EXPECT_EQ(r.errorText, "") << text;
    }
    // This failure is a Lua error with a text instead of a code. The text quotes the script
    // itself, because run passes the same string for both the chunk's name and its source.
    auto unknown = fx.run("GetStringBySelector(136, 1, 255)");
    EXPECT_EQ(
        unknown.errorText,
        "[string \"GetStringBySelector(136, 1, 255)\"]:1: GetStringBySelector: no object type has GUID 0x000000FF");
    // The array fills up to 32767 entries, the largest signed 16-bit number, and then the call
    // fails with 155. What was stored before the failure stays.
    auto many = fx.run("local t = {} for i = 1, 40000 do t[i] = i end SetObjectArray(" + c + ", 0, t)");
    EXPECT_EQ(many.errorCode, 155);
    EXPECT_EQ(fx.world.object(fx.chair)->objectArrays[0].size(), 32767u);
}

} // namespace

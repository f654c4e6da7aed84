// ObjectManager over a small World.

#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/world.hpp"

#include "../sim_test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ts2::sim::LuaRuntime;
using ts2::sim::lua_detail::ScriptCall;

// Builds a world of ten objects with known relations, runs ObjectManager scripts on it and
// compares their answers as text. typeOf packs a type into 16 words: the kind in word 9, the
// multi-tile mark in word 10, and the GUID split low half first into words 14 and 15. The fixture
// makes its objects from such types and registers two definitions with the code source, because
// some queries read live objects and others read definitions. The second test removes objects
// first and runs its failing scripts on what is left.
ts2::sim::ObjectType typeOf(std::uint32_t guid, std::uint16_t kind = 0, std::uint16_t multiTile = 0) {
    ts2::sim::ObjectType t;
    t.words.assign(16, 0);
    t.words[9] = kind;
    t.words[10] = multiTile;
    t.words[14] = guid & 0xFFFF;
    t.words[15] = guid >> 16;
    return t;
}

// Ids follow the order of creation from 1: table 1, plate 2, food 3, chair 4, sim 5, cat 6,
// hiddenOne 7 and the parts 8 to 10. Scripts and expected strings use these numbers as literals,
// so adding or reordering objects here changes the expected answers.
struct Fixture {
    LuaRuntime rt;
    ts2::sim::World world;
    ts2::test::MemoryCodeSource code;
    std::int16_t table = 0, plate = 0, food = 0, chair = 0, sim = 0, cat = 0, hiddenOne = 0;
    std::int16_t parts[3] = {};

    Fixture() {
        code.define(1, 0x100, {});
        code.define(1, 0x200, {});
        table = world.newObject(1, typeOf(0x100), 0)->id;
        plate = world.newObject(1, typeOf(0x300), 0)->id;
        food = world.newObject(1, typeOf(0x300), 0)->id;
        chair = world.newObject(1, typeOf(0x400), 0)->id;
        sim = world.newObject(1, typeOf(0x200, 2), 0)->id;
        cat = world.newObject(1, typeOf(0x200, 2), 0)->id;
        world.object(cat)->personData()[186] = 3;
        hiddenOne = world.newObject(1, typeOf(0x100), 0)->id;
        world.object(hiddenOne)->objectData[ts2::sim::od::hiddenFlags] = 4;
        for (auto& p : parts) p = world.newObject(1, typeOf(0x500, 0, 1), 0)->id;
        // Needs the loop above to have set parts[0]; each part, the first included, then names
        // object 8 as its lead.
        for (auto p : parts) world.object(p)->objectData[ts2::sim::od::lead] = parts[0];
        world.object(table)->slotContents = {plate};
        world.object(plate)->slotContents = {food};
        world.object(chair)->slotContents = {sim};
        world.object(table)->x = 0x10000;
        world.object(plate)->x = 0x20000;
        auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
        hood->neighbors[4].guid = 0x200;
        hood->neighbors[7].guid = 0x200;
        hood->neighbors[7].personData.assign(190, 0);
        hood->neighbors[7].personData[186] = 3;
        hood->neighbors[9].guid = 0x200;
        world.savedNeighborhood = hood;
        // Neighbor 9 stays in the saved neighborhood but is detached: getNeighborIds leaves it
        // out, while verifyNeighborId(9) still says yes.
        world.detachedNeighbors.insert(9);
    }
    // Turns the answer into text inside Lua: a table is joined with commas, anything else goes
    // through tostring. `want` lands between single quotes in the script, so it can't contain one
    // itself.
    bool check(const std::string& expr, const std::string& want) {
        ScriptCall c;
        c.world = &world;
        c.codeSource = &code;
        const std::string text =
            "local m = ObjectManager.new() local r = " + expr +
            " if type(r) == 'table' then r = table.concat(r, ',') end SetScriptReturnValue(tostring(r) == '" + want +
            "')";
        rt.runText(text, text, c);
        EXPECT_EQ(c.errorText, "") << expr;
        return c.returnValue;
    }
};

TEST(LuaApiObjectManager, Queries) {
    Fixture fx;
    const auto s = [](auto v) { return std::to_string(v); };
    EXPECT_TRUE(fx.check("m:getObjectIds()", "1,2,3,4,5,6,8,9,10"));
    EXPECT_TRUE(fx.check("m:getObjectIds(0, true)", "1,2,3,4,5,6,7,8,9,10"));
    EXPECT_TRUE(fx.check("m:getObjectIds(1, 256, 7, 9, true)", "1,7"));
    // The middle part is asked for, yet its whole group comes back, highest id first.
    EXPECT_TRUE(fx.check("m:getObjectIds(2, " + s(fx.parts[1]) + ")", "10,9,8"));
    EXPECT_TRUE(fx.check("m:getObjectIds(3, 19, 8)", "8,9,10"));
    EXPECT_TRUE(fx.check("m:getPersonIds(false, ObjectManager.kSpeciesFlag_Cat)", "6"));
    EXPECT_TRUE(fx.check("m:getPersonIds()", "5,6"));
    EXPECT_TRUE(fx.check("m:getNeighborIds()", "4,7"));
    // Neighbor 7 has 3 in person word 186, and 1 << 3 is 8, so the filter 8 keeps it and drops
    // neighbor 4.
    EXPECT_TRUE(fx.check("m:getNeighborIds(8)", "7"));
    EXPECT_TRUE(fx.check("m:getObjectIdFromGUID(256)", "1"));
    // The sim and the cat share GUID 0x200 (512); the lower id answers.
    EXPECT_TRUE(fx.check("m:getPersonIdFromGUID(512)", "5"));
    EXPECT_TRUE(fx.check("m:getObjectGUIDFromObjectId(5)", "512"));
    // The y difference goes first, the x difference second.
    EXPECT_TRUE(fx.check("m:getDirectionToObject(1, 2)", "4"));
    EXPECT_TRUE(fx.check("m:getDirectionToObject(1, 1)", "3"));
    EXPECT_TRUE(fx.check("m:verifyNeighborId(9) and m:isValidObjectGUID(256) and not m:verifyObjectId(99)", "true"));
    EXPECT_TRUE(fx.check("m:getObjectDefinitionGUIDs()", "256,512"));
}

TEST(LuaApiObjectManager, RemovalAndFailures) {
    Fixture fx;
    EXPECT_TRUE(fx.check("m:removeObjectInstance(1)", "1"));
    EXPECT_EQ(fx.world.object(fx.table), nullptr);
    EXPECT_EQ(fx.world.object(fx.plate), nullptr);
    EXPECT_EQ(fx.world.object(fx.food), nullptr);
    // Plate and food went with the table, but the sim in the chair's slot outlives the chair. The
    // row getObjectIds(2, 5) below counts on that: object 5 still exists there and fails for
    // having no multi-tile mark.
    EXPECT_TRUE(fx.check("m:removeObjectInstance(4)", "1"));
    EXPECT_NE(fx.world.object(fx.sim), nullptr);
    // An error sets errorCode and leaves unsupportedName empty; an unsupported query mode does the
    // reverse, with code 0. runText returns false for both.
    const std::tuple<std::string, std::uint16_t, std::string> rows[] = {
        {"m:getObjectGUIDFromObjectId(99)", 155, ""},
        {"m:getObjectIdFromGUID(99)", 122, ""},
        {"m:getObjectIds(2)", 155, ""},
        {"m:getObjectIds(2, 5)", 155, ""},
        {"m:getObjectIds(3, 114)", 7, ""},
        {"m:getObjectIds(4)", 0, "ObjectManager:getObjectIds(kQuery_ByAccessibleRooms)"},
        {"m:getDirectionToObject(99, 1)", 155, ""},
    };
    for (const auto& [text, code, unsupported] : rows) {
        ScriptCall c;
        c.world = &fx.world;
        c.codeSource = &fx.code;
        const std::string script = "local m = ObjectManager.new() " + text;
        EXPECT_FALSE(fx.rt.runText(script, script, c));
        EXPECT_EQ(c.errorCode, code) << text;
        EXPECT_EQ(c.unsupportedName, unsupported) << text;
    }
}

} // namespace

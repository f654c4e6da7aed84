// Script data tables on objects and neighbors.

#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ts2::sim::LuaRuntime;
using ts2::sim::lua_detail::ScriptCall;

// Runs scripts that use ObjectDataTable, NeighborDataTable and nDataTable against a World holding
// one object and a saved neighborhood. Each run gets a new ScriptCall but the same World, so
// tables written by one script are there for the next. The first test depends on this: its checks
// build on tables 3 and 5 in the order written. The failure test empties the object's tables at
// the start of each script instead.
struct Fixture {
    LuaRuntime rt;
    ts2::sim::World world;
    std::int16_t object = 0;
    Fixture() {
        object = world.newObject(7, ts2::sim::ObjectType{}, 0)->id;
        auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
        // Indexing the map creates the entry, which is all it takes for 5 and 6 to count as
        // neighbors. Only 5 gets a saved data table; 9 is left unknown on purpose.
        hood->neighbors[5];
        hood->neighbors[6];
        hood->neighborDataTables[5][1].entries[ts2::sim::DataValue::ofInteger(1)] =
            ts2::sim::DataValue::ofText("saved");
        world.savedNeighborhood = hood;
    }
    // The result of runText is dropped; callers judge the run by errorText, errorCode and
    // returnValue.
    ScriptCall run(const std::string& text) {
        ScriptCall c;
        c.world = &world;
        rt.runText(text, text, c);
        return c;
    }
    // Setup and expression share the local t in one script. The two error checks tell a script
    // that stopped from one whose expression was false.
    bool check(const std::string& setup, const std::string& expr) {
        const auto c = run("local t = ObjectDataTable.new(" + std::to_string(object) + ") " + setup +
                           " SetScriptReturnValue(" + expr + ")");
        EXPECT_EQ(c.errorText, "") << expr;
        EXPECT_EQ(c.errorCode, 0) << expr;
        return c.returnValue;
    }
};

TEST(LuaApiData, TablesKeysAndValues) {
    Fixture fx;
    // Negative ids sort after positive ones, as they would if compared unsigned, hence '3,5,-1'. A
    // number given as a name comes back as text.
    EXPECT_TRUE(fx.check("t:newTable(-1, 'a') t:newTable(5, 'b') t:newTable(3, 7)",
                         "table.concat(t:getTableIds(), ',') == '3,5,-1' and t:getTableName(3) == '7'"));
    // Number keys become 32-bit integers: 1.9 turns into 1, NaN into 0, and 4294967301, which is
    // 2^32 + 5, into 5. The text '1' and the boolean true remain separate keys, so none of the
    // five values overwrites another.
    EXPECT_TRUE(fx.check(
        "t:setTableValue(5, 1.9, 'one') t:setTableValue(5, true, 't') t:setTableValue(5, '1', 's') "
        "t:setTableValue(5, 0/0, 'nan') t:setTableValue(5, 4294967301, 'five')",
        "t:getTableValue(5, 1) == 'one' and t:getTableValue(5, 0) == 'nan' and "
        "t:getTableValue(5, 5) == 'five' and t:getTableValue(5, '1') == 's' and t:getTableValue(5, true) == 't'"));
    // Numbers are kept in single precision: 16777217 is 2^24 + 1 and rounds to 16777216. The AsInt
    // form drops the fraction, so 1.5 becomes 1.
    EXPECT_TRUE(
        fx.check("t:setTableValue(3, 'a', 1.5) t:setTableValue(3, 'b', 16777217) t:setTableValueAsInt(3, 'c', 1.5) "
                 "t:setTableValue(3, 'd', 1e40)",
                 "t:getTableValue(3, 'a') == 1.5 and t:getTableValue(3, 'b') == 16777216 and "
                 "t:getTableValue(3, 'c') == 1 and t:getTableValue(3, 'd') > 3e38"));
    // Replaces the whole content: the four keys set before are gone and only x and 1 are left.
    // Nested tables survive the trip, so x[2][1] is still 2.
    EXPECT_TRUE(fx.check(
        "t:setTableFromCopy(3, {x = {1, {2}}, 9})",
        "t:getTableCopy(3).x[2][1] == 2 and t:getTableValue(3, 1) == 9 and table.getn(t:getTableKeys(3)) == 2"));
    // For a table that does not exist these calls answer nil or false and raise no error, unlike
    // getTableKeys in the failure test.
    EXPECT_TRUE(fx.check("", "t:getTableValue(99, 1) == nil and t:hasTableValue(99, 1) == false and "
                             "t:clearTable(99) == false and t:removeTable(99) == false and t:hasTable(3)"));
    // Clearing drops the entries but keeps the table and its name.
    EXPECT_TRUE(
        fx.check("t:removeTableValue(3, 1) t:clearTable(5)",
                 "not t:hasTableValue(3, 1) and table.getn(t:getTableValues(5)) == 0 and t:getTableName(5) == 'b'"));
    // The nDataTable functions read the same tables by object id; a key that is absent or cleared
    // gives nil.
    EXPECT_TRUE(fx.check("", "nDataTable.GetObjectTableValue(" + std::to_string(fx.object) +
                                 ", 3, 2) == nil and nDataTable.GetObjectTableValue(" + std::to_string(fx.object) +
                                 ", 5, 1) == nil"));
}

TEST(LuaApiData, NeighborsGetTheirOwnCopies) {
    Fixture fx;
    // The script sees the saved entry and adds a second one. The world's copy then has two entries
    // while the saved neighborhood keeps its one.
    auto c = fx.run(
        "local n = NeighborDataTable.new(5) n:setTableValue(1, 2, 'mine') "
        "SetScriptReturnValue(n:getTableValue(1, 1) == 'saved' and nDataTable.GetNeighborTableValue(6, 1, 1) == nil)");
    EXPECT_TRUE(c.returnValue) << c.errorText;
    EXPECT_EQ(fx.world.neighborDataTables.at(5).at(1).entries.size(), 2u);
    // at() throws on a missing key, so this also shows that merely reading neighbor 6 made an
    // empty set of tables for it.
    EXPECT_TRUE(fx.world.neighborDataTables.at(6).empty());
    EXPECT_EQ(fx.world.savedNeighborhood->neighborDataTables.at(5).at(1).entries.size(), 1u);
    EXPECT_EQ(fx.run("NeighborDataTable.new(9)").errorCode, 55);
}

TEST(LuaApiData, Failures) {
    Fixture fx;
    const std::string id = std::to_string(fx.object);
    // The loop wraps an empty table 32 times, which makes 33 levels and is one of the refused
    // rows. The large table has 524,288 entries, one more than the size accepted at the end of the
    // test.
    const std::pair<std::string, std::string> rows[] = {
        {"t:newTable(1) t:newTable(1)", "Unable to create a new data table with id 1--table already exists!"},
        {"t:getTableKeys(4)", "Table with id 4 does not exist"},
        {"t:newTable(1) t:setTableValue(1, 'f', print)", "Unsupported type for data table! Index: 4 == function."},
        {"t:newTable(1) t:setTableFromCopy(1, 5)", "Unsupported type for data table copy"},
        {"t.hasTable(nil, 1)", "Data table method called without its table"},
        {"ObjectDataTable.new(999)", "Could not find object: 999"},
        {"local deep = {} for i = 1, 32 do deep = {deep} end t:newTable(1) t:setTableValue(1, 1, deep)",
         "Data table nested too deep."},
        {"local big = {} for i = 1, 524288 do big[i] = 0 end t:newTable(1) t:setTableValue(1, 1, big)",
         "Data table too large."},
    };
    for (const auto& [text, message] : rows) {
        ScriptCall c;
        c.world = &fx.world;
        // removeAll comes first because earlier rows leave table 1 in the shared world, where the
        // next newTable(1) would fail for the wrong reason.
        const std::string script = "local t = ObjectDataTable.new(" + id + ") t:removeAll() " + text;
        EXPECT_FALSE(fx.rt.runText(script, script, c));
        EXPECT_EQ(c.errorCode, 155) << text;
        // The stop's message reaches Lua as the error value; the call keeps only the code.
        EXPECT_EQ(c.errorText, "") << text;
        ScriptCall probe;
        probe.world = &fx.world;
        // The same steps again, now inside pcall: the stop is caught, the script goes on, and it
        // can compare the error value with the expected message.
        const std::string catcher = "local t = ObjectDataTable.new(" + id +
                                    ") t:removeAll() local ok, e = pcall(function() " + text +
                                    " end) SetScriptReturnValue(e == '" + message + "')";
        fx.rt.runText(catcher, catcher, probe);
        EXPECT_TRUE(probe.returnValue) << text;
    }
    // A flat table of 524,287 entries fits; the failed conversion left the table as it was.
    auto fits = fx.run("local t = ObjectDataTable.new(" + id +
                       ") t:removeAll() t:newTable(1) local big = {} for i = 1, 524287 do big[i] = 0 end "
                       "t:setTableValue(1, 1, big) SetScriptReturnValue(table.getn(t:getTableValue(1, 1)) == 524287)");
    EXPECT_TRUE(fits.returnValue) << fits.errorText;
}

} // namespace

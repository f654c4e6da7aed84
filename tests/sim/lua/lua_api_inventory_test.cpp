// Inventories and tokens for scripts.

#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ts2::sim::lua_detail::ScriptCall;

// Runs scripts on the global inventory and checks both what Lua sees and what the World holds in
// secondTokens afterwards. Each script starts with a fresh ScriptCall and its own inv, but the
// World persists, so the token numbers in each check follow from the additions and removals before
// it. Object creation goes to a callback that records the GUID and answers with id 40.
struct Fixture {
    ts2::sim::LuaRuntime rt;
    ts2::sim::World world;
    std::vector<std::uint32_t> created;
    ScriptCall run(const std::string& body) {
        ScriptCall c;
        c.world = &world;
        c.createObject = [this](std::uint32_t guid) {
            created.push_back(guid);
            return std::int16_t(40);
        };
        const std::string text = "local inv = Inventory.new(Inventory.kTypeGlobal, 0) " + body;
        rt.runText(text, text, c);
        return c;
    }
    bool check(const std::string& setup, const std::string& expr) {
        const auto c = run(setup + " SetScriptReturnValue(" + expr + ")");
        EXPECT_EQ(c.errorText, "") << expr;
        EXPECT_EQ(c.errorCode, 0) << expr;
        return c.returnValue;
    }
};

// Builds a Lua expression that joins the sorted keys of a listing. pairs() promises no order, so
// the sort is what makes the text comparable; a listing of tokens 1 and 3 gives '1,3'.
std::string keys(const std::string& list) {
    return "(function(t) local k = {} for key in pairs(t) do table.insert(k, key) end table.sort(k) return "
           "table.concat(k, ',') end)(" +
           list + ")";
}

TEST(LuaApiInventory, TokensAndListings) {
    Fixture fx;
    // Properties may come as one table or as separate numbers. When a table is followed by more
    // arguments it is read as a number and counts as 0, hence '0,3' for the third token.
    EXPECT_TRUE(fx.check("inv:addToken(7, {1, 2, 3}) inv:addToken(7, 1, 2, 3) inv:addToken(7, {1, 2}, 3)",
                         "table.concat(inv:getTokenAtIndex(1):getPropertiesCopy(), ',') == '1,2,3' and "
                         "table.concat(inv:getTokenAtIndex(2):getPropertiesCopy(), ',') == '1,2,3' and "
                         "table.concat(inv:getTokenAtIndex(3):getPropertiesCopy(), ',') == '0,3'"));
    // The inventory's saved form follows the run.
    ASSERT_EQ(fx.world.inventory(0, 0)->secondTokens.size(), 3u);
    EXPECT_EQ(fx.world.inventory(0, 0)->secondTokens[2].properties, (std::vector<std::int16_t>{0, 3}));
    // A token with a category is counted as the fourth but stays out of getTokens and findToken;
    // only the listing by category shows it.
    EXPECT_TRUE(fx.check("inv:addTokenWithCategory(9, 5)",
                         "inv:countTokens() == 4 and " + keys("inv:getSingularTokensByCategory(5)") + " == '4' and " +
                             keys("inv:getTokens()") + " == '1,2,3' and inv:findToken(9) == nil"));
    EXPECT_TRUE(fx.check("inv:getTokenAtIndex(2):setFlag(InventoryToken.kFlagMarkedForDeletion)",
                         keys("inv:getTokensByFlags(0)") + " == '1,3'"));
    // Removal closes the gap, so the former token 3 is now number 2.
    EXPECT_TRUE(fx.check("inv:removeTokensMarkedForDeletion()", keys("inv:getTokens()") + " == '1,2'"));
    // A token given flags 3 is not listed for flags 1, so the listing does not simply test that
    // bit. A GUID of -1 matches tokens of different GUIDs and leaves the choice to the second
    // argument.
    EXPECT_TRUE(fx.check("inv:getTokenAtIndex(1):setFlag(3)",
                         keys("inv:getTokensByFlags(1)") +
                             " == '' and inv:findToken(7, 1, 1) ~= nil and "
                             "inv:countTokensByGUID(7) == 2 and inv:countTokensByGUID(-1, 3) == 1"));
    // Popping from an empty list gives false and 0 instead of stopping. The pushed 70000 wraps to
    // 4464 and is read as property 1, since properties count from 1.
    EXPECT_TRUE(fx.check("local t = inv:getTokenAtIndex(1) t:clearProperties()",
                         "(function() local t = inv:getTokenAtIndex(1) local ok, v = t:popProperty() "
                         "t:pushProperty(70000) return ok == false and v == 0 and t:getProperty(1) == 4464 end)()"));
    // The same bits read back differently by field: the GUID as signed 32-bit, flags as signed
    // 16-bit, so 65535 becomes -1, and the category as unsigned.
    EXPECT_TRUE(
        fx.check("inv:addToken(2147483648) local t = inv:getTokenAtIndex(4) t:setCategory(65535) t:setFlag(65535)",
                 "(function() local t = inv:getTokenAtIndex(4) return t:getGUID() == -2147483648 and "
                 "t:getCategory() == 65535 and t:getFlags() == -1 end)()"));
    // Index -1 answers 0 without reaching the callback, which is why created holds a single GUID
    // afterwards.
    EXPECT_TRUE(fx.check("", "inv:createObjectFromToken(0) == 40 and inv:createObjectFromToken(-1) == 0"));
    EXPECT_EQ(fx.created, (std::vector<std::uint32_t>{7}));
}

TEST(LuaApiInventory, Failures) {
    Fixture fx;
    // The property rows use a token without properties, so both 0 and 2 lie outside its list. The
    // last two rows pass an object of the wrong kind and build a token directly.
    const std::pair<std::string, std::uint16_t> rows[] = {
        {"Inventory.new(5, 0)", 89},
        {"Inventory.new(1, 123)", 87},
        {"Inventory.countTokens(nil)", 87},
        {"inv:addToken(1) inv:getTokenAtIndex(1):getProperty(0)", 88},
        {"inv:addToken(1) inv:getTokenAtIndex(1):setProperty(2, 1)", 88},
        {"InventoryToken.getGUID(inv)", 155},
        {"InventoryToken.new()", 155},
    };
    for (const auto& [text, code] : rows) {
        const auto c = fx.run("inv:removeTokensMarkedForDeletion() " + text);
        EXPECT_EQ(c.errorCode, code) << text;
    }
    // A full list refuses the next token and stays as it was.
    auto& list = fx.world.inventory(0, 0)->secondTokens;
    // 32767 is the largest index a signed 16-bit number can hold.
    list.assign(32767, ts2::InventoryToken{});
    // The list was changed from C++, so the records kept from earlier scripts are dropped before
    // the next script uses the inventory.
    fx.world.inventoryRecords.clear();
    const auto full = fx.run("inv:addToken(1)");
    EXPECT_EQ(full.errorCode, 155);
    EXPECT_EQ(fx.world.inventory(0, 0)->secondTokens.size(), 32767u);
}

} // namespace

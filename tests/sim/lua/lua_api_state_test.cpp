// Game state properties, installed packs, messaging and the fixed answers.

#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ts2::sim::LuaRuntime;
using ts2::sim::lua_detail::ScriptCall;

// Checks game state properties, installed packs, message subscriptions and a few functions with
// fixed answers on a world holding one object. `run` gives each script a new call and fails the
// test when runText's result differs from `ok`; `yes` wraps an expression and returns its truth.
// The runtime and the world live as long as the fixture, so a property or subscription set by one
// script is seen by the next. Tests that need a call without a world make their own.
struct Fixture {
    LuaRuntime rt;
    ts2::sim::World world;
    std::int16_t object = 0;
    Fixture() { object = world.newObject(7, ts2::sim::ObjectType{}, 0)->id; }

    ScriptCall run(const std::string& text, bool ok = true) {
        ScriptCall call;
        call.world = &world;
        EXPECT_EQ(rt.runText(text, text, call), ok) << text << ": " << call.errorText;
        return call;
    }
    bool yes(const std::string& expr) { return run("SetScriptReturnValue(" + expr + ")").returnValue; }
};

TEST(LuaApiState, Properties) {
    Fixture fx;
    // Numbers are cut toward zero, so 1.5 reads back as 1 and -1.5 as -1. The key 3 is kept as the
    // text '3', and the second write to 'c' replaces the number with a boolean.
    fx.run("nGameState.SetProperty('a', 1.5) nGameState.SetProperty('b', -1.5) nGameState.SetProperty(3, 'x') "
           "nGameState.SetProperty('c', 2) nGameState.SetProperty('c', true)");
    EXPECT_TRUE(fx.yes("nGameState.GetProperty('a') == 1 and nGameState.GetProperty('b') == -1"));
    EXPECT_TRUE(fx.yes("nGameState.GetProperty('3') == 'x' and nGameState.GetProperty('c') == true"));
    EXPECT_TRUE(fx.yes("nGameState.GetProperty('never') == nil and nGameState.GetProperty({}) == nil"));
    const std::pair<const char*, const char*> failures[] = {
        {"nGameState.SetProperty('a', nil)", "Could not retrieve valid type for value!"},
        {"nGameState.SetProperty('a', 1, 2)", "Invalid number of parameters to nGameState.SetProperty()!"},
        {"nMessaging.PostMessage(1, 'a', 2, 'b')", "Trying to set more than one string value in message!"},
    };
    for (const auto& [text, message] : failures) {
        // The call has no world: these bad arguments fail with 155 even so, and judgeRun counts
        // that as an object error.
        ScriptCall call;
        EXPECT_FALSE(fx.rt.runText(text, text, call));
        EXPECT_EQ(call.errorCode, 155) << text;
        EXPECT_EQ(ts2::sim::lua_detail::judgeRun(call, false).kind, ts2::sim::lua_detail::RunVerdict::ObjectError);
    }
    // A second text is refused as the fourth argument, as above, but accepted as the sixth.
    fx.run("nMessaging.PostMessage(1, 'a', 2, 3, 4, 'b')");
}

TEST(LuaApiState, InstalledPacks) {
    Fixture fx;
    // While installedPacks is unset the question is refused instead of answered with 0, and the
    // refusal carries the name of IsEPInstalled even for GetInstalledEps.
    ScriptCall none;
    EXPECT_FALSE(fx.rt.runText("eps", "nGameState.GetInstalledEps()", none));
    EXPECT_EQ(none.unsupportedName, "nGameState.IsEPInstalled without the install");
    // Bits 12, 3 and 0 make 4096 + 8 + 1 = 4105, the number GetInstalledEps returns. Pack 3 is
    // found by its bit, and pack 2 has none.
    fx.rt.installedPacks = (1u << 12) | 1u | (1u << 3);
    EXPECT_TRUE(
        fx.yes("nGameState.IsEPInstalled(32) and nGameState.IsEPInstalled(3) and not nGameState.IsEPInstalled(2)"));
    EXPECT_TRUE(fx.yes("nGameState.GetInstalledEps() == 4105"));
}

TEST(LuaApiState, Subscriptions) {
    Fixture fx;
    const std::string id = std::to_string(fx.object);
    // Both calls use the same object and message, so the second replaces the tree name and the
    // count stays at 1.
    fx.run("nMessaging.SubscribeMessage(" + id + ", 9, 'First') nMessaging.SubscribeMessage(" + id + ", 9, 'Second')");
    auto& subs = fx.world.messageSubscriptions;
    EXPECT_EQ(subs.count, 1u);
    EXPECT_EQ(subs.byMessage.at(9).at(fx.object), "Second");
    // Unsubscribing removes the entry and its emptied message map.
    fx.run("nMessaging.UnsubscribeMessage(" + id + ", 8, 'Second') nMessaging.UnsubscribeMessage(" + id +
           ", 9, 'Second')");
    EXPECT_EQ(subs.count, 0u);
    EXPECT_TRUE(subs.byMessage.empty());

    const auto unknown = fx.run("nMessaging.SubscribeMessage(999, 9, 'T')", false);
    EXPECT_EQ(unknown.errorCode, 155);
    const auto noTree = fx.run("nMessaging.SubscribeMessage(" + id + ", 9, 5)", false);
    EXPECT_EQ(noTree.unsupportedName, "nMessaging.SubscribeMessage without a tree name");
    // The count is raised by hand while the map is empty, so the refusal shows that the limit is
    // judged by the count and not by the entries. The refused call must not leave an empty map for
    // message 4 either.
    subs.count = ts2::sim::kMaxMessageSubscriptions;
    const auto full = fx.run("nMessaging.SubscribeMessage(" + id + ", 4, 'T')", false);
    EXPECT_EQ(full.errorCode, 155);
    EXPECT_TRUE(subs.byMessage.empty());
}

TEST(LuaApiState, FixedAnswers) {
    Fixture fx;
    EXPECT_TRUE(fx.yes("nUI.InvalidateSimThumbnail(1) == false and nBusiness.LotHasBusiness() == false"));
    auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
    // The lights start from the saved set of lot 7, the world's current lot. Setting room 1 to 50
    // then replaces its 20, and room 2 keeps its 30.
    hood->lotSets[7] = {{1, 20}, {2, 30}};
    fx.world.savedNeighborhood = hood;
    fx.world.lotNumber = 7;
    EXPECT_TRUE(fx.yes("LightingManager.new():setPlacementRoomLightPercent(1, 50) == true"));
    EXPECT_EQ(*fx.world.roomLightPercents, (std::map<std::int16_t, std::int16_t>{{1, 50}, {2, 30}}));
    EXPECT_EQ(fx.world.roomLightChanges, 1u);
    EXPECT_TRUE(fx.yes("getmetatable(LightingManager.new()) == 'LightingManager'"));
    EXPECT_TRUE(fx.yes("InventoryToken.kFlagShopping == 8 and Inventory.kTypeGameWide == 4 and "
                       "ObjectManager.kQuery_ByAccessableRooms == 4"));
    const auto token = fx.run("InventoryToken.new()", false);
    EXPECT_EQ(token.errorCode, 155);
    EXPECT_EQ(fx.run("Inventory.copyToken()", false).unsupportedName, "Inventory:copyToken");
}

} // namespace

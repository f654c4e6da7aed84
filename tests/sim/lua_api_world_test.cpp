// nWorld's bounds and object places for scripts.

#include "sim/lua_call.hpp"
#include "sim/lua_runtime.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ts2::sim::lua_detail::ScriptCall;

TEST(LuaApiWorld, BoundsAndPlaces) {
    ts2::sim::LuaRuntime rt;
    ts2::sim::World world;
    auto* o = world.newObject(1, ts2::sim::ObjectType{}, 0);
    o->x = 3 * ts2::sim::kFixedOne + ts2::sim::kFixedOne / 2;
    o->y = 5 * ts2::sim::kFixedOne;
    o->level = 2;
    o->tile = ts2::sim::TilePlace{3, 5, 2};
    auto run = [&](const std::string& text) {
        ScriptCall c;
        c.world = &world;
        rt.runText(text, text, c);
        return c;
    };
    EXPECT_EQ(run("nWorld.GetMinX()").unsupportedName, "nWorld.GetMinX without the lot's bounds");
    world.lotBounds = std::array<std::int32_t, 6>{1, 2, 40, 30, 0, 3};
    const std::string id = std::to_string(o->id);
    const auto c = run("local x, y, l = nWorld.GetObjectTile(" + id + ") local fx = nWorld.GetObjectLocation(" + id + ") "
                       "SetScriptReturnValue(x == 3 and y == 5 and l == 1 and fx == 3.5 and "
                       "nWorld.GetMaxX() == 41 and nWorld.GetLotSizeY() == 29 and nWorld.GetNumLevels() == 4 and "
                       "nWorld.GetObjectsOnTile(3, 5, 1)[1] == " + id + " and nWorld.GetObjectsOnTile(3, 5, 0)[1] == nil)");
    EXPECT_TRUE(c.returnValue) << c.errorText;
    EXPECT_EQ(run("nWorld.GetObjectTile(99)").errorCode, 155);
    EXPECT_EQ(run("nWorld.IsOnLot(1)").unsupportedName, "nWorld.IsOnLot");
}

} // namespace

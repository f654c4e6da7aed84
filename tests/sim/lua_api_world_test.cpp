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
    // Half a tile past 3, so the script calls can be told apart: GetObjectTile gives the whole
    // tile 3, while GetObjectLocation gives 3.5.
    o->x = 3 * ts2::sim::kFixedOne + ts2::sim::kFixedOne / 2;
    o->y = 5 * ts2::sim::kFixedOne;
    // Scripts count levels one lower than the object does: level 2 here comes back as 1, and
    // GetObjectsOnTile finds the object on level 1 but nothing on level 0.
    o->level = 2;
    o->tile = ts2::sim::TilePlace{3, 5, 2};
    // A new ScriptCall for each run keeps return values and errors apart, while the runtime and
    // the world are shared. Changes to the world between runs are therefore seen by the next
    // script.
    auto run = [&](const std::string& text) {
        ScriptCall c;
        c.world = &world;
        rt.runText(text, text, c);
        return c;
    };
    // Has to run before lotBounds is set, since it expects the answer for a lot whose bounds are
    // unknown.
    EXPECT_EQ(run("nWorld.GetMinX()").unsupportedName, "nWorld.GetMinX without the lot's bounds");
    // Both ends of a range count: GetMaxX is 40 + 1 = 41, GetLotSizeY is 30 - 2 + 1 = 29, and
    // GetNumLevels is 3 - 0 + 1 = 4.
    world.lotBounds = std::array<std::int32_t, 6>{1, 2, 40, 30, 0, 3};
    const std::string id = std::to_string(o->id);
    const auto c = run("local x, y, l = nWorld.GetObjectTile(" + id + ") local fx = nWorld.GetObjectLocation(" + id + ") "
                       "SetScriptReturnValue(x == 3 and y == 5 and l == 1 and fx == 3.5 and "
                       "nWorld.GetMaxX() == 41 and nWorld.GetLotSizeY() == 29 and nWorld.GetNumLevels() == 4 and "
                       "nWorld.GetObjectsOnTile(3, 5, 1)[1] == " + id + " and nWorld.GetObjectsOnTile(3, 5, 0)[1] == nil)");
    EXPECT_TRUE(c.returnValue) << c.errorText;
    // No object has id 99, which is a script error with code 155 and not an unsupported call.
    EXPECT_EQ(run("nWorld.GetObjectTile(99)").errorCode, 155);
    EXPECT_EQ(run("nWorld.IsOnLot(1)").unsupportedName, "nWorld.IsOnLot");
}

} // namespace

namespace {

TEST(LuaApiNeighborhood, Manager) {
    ts2::sim::LuaRuntime rt;
    ts2::sim::World world;
    auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
    // Both neighborhoods share the name N001, so only the id tells them apart; the name index
    // below lists both ids under that one name.
    auto ids = std::make_shared<std::map<std::int32_t, ts2::nhoodid::NeighborhoodId>>();
    (*ids)[1].name = "N001";
    (*ids)[1].kind = 1;
    (*ids)[2].name = "N001";
    (*ids)[2].kind = 2;
    (*ids)[2].quadrantSeasons = {3, 0, 1, 2};
    hood->neighborhoodIds = ids;
    hood->neighborhoodsByName = std::make_shared<std::map<std::string, std::vector<std::int32_t>>>(
        std::map<std::string, std::vector<std::int32_t>>{{"N001", {1, 2}}});
    // The current neighborhood type follows from this id: entry 2 has kind 2, which scripts see as
    // 'university'.
    hood->ownNeighborhoodId = 2;
    hood->lotNumbers = {10};
    // Lot 11 is described but missing from lotNumbers and lotTableC. It therefore has a type, 9,
    // yet is not a valid lot and has no neighborhood id.
    hood->describedLots = {{10, 8}, {11, 9}};
    hood->lotTableC = {{10, 1}};
    world.savedNeighborhood = hood;
    auto run = [&](const std::string& text) {
        ScriptCall c;
        c.world = &world;
        rt.runText(text, text, c);
        return c;
    };
    const auto c = run("local m = NeighborhoodManager.new() SetScriptReturnValue(m:isValidNeighborhood(1) and "
                       "not m:isValidNeighborhood(5) and m:getNeighborhoodType(1) == 'primary' and "
                       "m:getCurrentNeighborhoodType() == 'university' and m:getNeighborhoodType(5) == 'unknown' and "
                       "m:getSeasonOfQuadrant(2, 0) == 3 and m:getSeasonOfQuadrant(5, 9) == -1 and "
                       "table.concat(m:getNeighborhoodIds(), ',') == '1,2')");
    EXPECT_TRUE(c.returnValue) << c.errorText;
    const auto lots = run("local n = Neighborhood.new() SetScriptReturnValue(n:isValidLot(10) and not n:isValidLot(11) and "
                          "n:getLotType(11) == 9 and n:getNeighborhoodIdFromLotId(10) == 1 and "
                          "table.concat(n:getLotIdsInAllNeighborhoods(), ',') == '10,11')");
    EXPECT_TRUE(lots.returnValue) << lots.errorText;
    EXPECT_EQ(run("Neighborhood.new():getLotType(12)").errorCode, 155);
    EXPECT_EQ(run("Neighborhood.new():getNeighborhoodIdFromLotId(11)").errorCode, 155);
    // Neighborhood 2 is known, so quadrant 4 is reported as unsupported. The unknown neighborhood
    // 5 above gives -1 even for quadrant 9.
    EXPECT_EQ(run("NeighborhoodManager.new():getSeasonOfQuadrant(2, 4)").unsupportedName,
              "getSeasonOfQuadrant outside quadrants 0-3");
}

} // namespace

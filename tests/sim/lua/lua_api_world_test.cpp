// nWorld's bounds and object places for scripts.

#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ts2::sim::lua_detail::ScriptCall;

// Checks what scripts learn about the lot, its rooms, floors, walls and beach, and about
// neighborhoods, and how they move objects. Places are fixed point in the world, with 65536 to a
// tile, and plain numbers in scripts; a world level is one above the script's level. This test and
// the neighborhood test fill a bare world by hand, and the later ones use Lot, whose small maps
// and callbacks answer the world's questions. A function that lacks its data either names itself
// in unsupportedName or gives a plain answer such as no or 0, and the tests pin down which.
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
    // The order is lowest x and y, highest x and y, then lowest and highest level, with both ends
    // included. So GetMaxX gives 40 + 1 = 41, GetLotSizeY 30 - 2 + 1 = 29 and GetNumLevels 3 - 0 +
    // 1 = 4.
    world.lotBounds = std::array<std::int32_t, 6>{1, 2, 40, 30, 0, 3};
    const std::string id = std::to_string(o->id);
    // The object stands on world level 2, which scripts see as level 1; asking for its tile on
    // level 0 must therefore find nothing.
    const auto c = run("local x, y, l = nWorld.GetObjectTile(" + id + ") local fx = nWorld.GetObjectLocation(" + id +
                       ") "
                       "SetScriptReturnValue(x == 3 and y == 5 and l == 1 and fx == 3.5 and "
                       "nWorld.GetMaxX() == 41 and nWorld.GetLotSizeY() == 29 and nWorld.GetNumLevels() == 4 and "
                       "nWorld.GetObjectsOnTile(3, 5, 1)[1] == " +
                       id + " and nWorld.GetObjectsOnTile(3, 5, 0)[1] == nil)");
    EXPECT_TRUE(c.returnValue) << c.errorText;
    EXPECT_EQ(run("nWorld.GetObjectTile(99)").errorCode, 155);
    EXPECT_EQ(run("nWorld.IsOnLot(1)").unsupportedName, "nWorld.IsOnLot");
}

} // namespace

namespace {

TEST(LuaApiNeighborhood, Manager) {
    ts2::sim::LuaRuntime rt;
    ts2::sim::World world;
    auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
    auto ids = std::make_shared<std::map<std::int32_t, ts2::nhoodid::NeighborhoodId>>();
    (*ids)[1].name = "N001";
    (*ids)[1].kind = 1;
    (*ids)[2].name = "N001";
    (*ids)[2].kind = 2;
    (*ids)[2].quadrantSeasons = {3, 0, 1, 2};
    hood->neighborhoodIds = ids;
    // Both neighborhoods share the name N001, so only their ids tell them apart, and
    // getNeighborhoodIds must list the two.
    hood->neighborhoodsByName = std::make_shared<std::map<std::string, std::vector<std::int32_t>>>(
        std::map<std::string, std::vector<std::int32_t>>{{"N001", {1, 2}}});
    hood->ownNeighborhoodId = 2;
    // The lot tables disagree on purpose. Lot 11 has a type but is missing from lotNumbers, so it
    // is no valid lot, yet getLotType(11) gives 9 and the list of lots includes it. It is also
    // missing from lotTableC, so asking for its neighborhood fails with 155.
    hood->lotNumbers = {10};
    hood->describedLots = {{10, 8}, {11, 9}};
    hood->lotTableC = {{10, 1}};
    world.savedNeighborhood = hood;
    auto run = [&](const std::string& text) {
        ScriptCall c;
        c.world = &world;
        rt.runText(text, text, c);
        return c;
    };
    // An unknown neighborhood is no error here: its type is 'unknown' and its season -1. The
    // latter holds even for quadrant 9, so the neighborhood is looked up before the quadrant is
    // judged; quadrant 4 of the known neighborhood 2 is refused further down.
    const auto c = run("local m = NeighborhoodManager.new() SetScriptReturnValue(m:isValidNeighborhood(1) and "
                       "not m:isValidNeighborhood(5) and m:getNeighborhoodType(1) == 'primary' and "
                       "m:getCurrentNeighborhoodType() == 'university' and m:getNeighborhoodType(5) == 'unknown' and "
                       "m:getSeasonOfQuadrant(2, 0) == 3 and m:getSeasonOfQuadrant(5, 9) == -1 and "
                       "table.concat(m:getNeighborhoodIds(), ',') == '1,2')");
    EXPECT_TRUE(c.returnValue) << c.errorText;
    const auto lots =
        run("local n = Neighborhood.new() SetScriptReturnValue(n:isValidLot(10) and not n:isValidLot(11) and "
            "n:getLotType(11) == 9 and n:getNeighborhoodIdFromLotId(10) == 1 and "
            "table.concat(n:getLotIdsInAllNeighborhoods(), ',') == '10,11')");
    EXPECT_TRUE(lots.returnValue) << lots.errorText;
    EXPECT_EQ(run("Neighborhood.new():getLotType(12)").errorCode, 155);
    EXPECT_EQ(run("Neighborhood.new():getNeighborhoodIdFromLotId(11)").errorCode, 155);
    EXPECT_EQ(run("NeighborhoodManager.new():getSeasonOfQuadrant(2, 4)").unsupportedName,
              "getSeasonOfQuadrant outside quadrants 0-3");
}

// A 4 x 4 lot of levels 0 and 1 with its lot functions answering from small tables.
struct Lot {
    ts2::sim::LuaRuntime rt;
    ts2::sim::World world;
    std::vector<std::array<int, 4>> floorAsks; // (level, row, column, quarter) asked of the floor function
    // Counts the calls of spotBlocked, so that a test can prove that a place was turned down
    // without asking the world.
    int spotAsks = 0;
    // Filled when `run` is called with `snapping`; the recorder doesn't move the object.
    std::vector<std::tuple<std::int16_t, ts2::sim::SnapTarget, std::int16_t>> snaps;
    std::int16_t chair = 0;

    // Takes rooms as (y, x, quarter, room) on level 0 and leaves the other quarters at -1, meaning
    // no room. The map is stored by x first: y 1, x 2, quarter 0 lands at (2 * 4 + 1) * 4 + 0 =
    // 36.
    static ts2::sim::RoomMap roomMap(std::vector<std::tuple<int, int, int, int>> rooms) {
        ts2::sim::RoomMap map;
        map.ySize = map.xSize = 4;
        map.levelCount = 2;
        map.quarters.assign(2 * 4 * 4 * 4, -1);
        for (const auto& [y, x, quarter, room] : rooms) map.quarters[std::size_t((x * 4 + y) * 4 + quarter)] = room;
        return map;
    }

    // The callbacks set here capture `this`, so a Lot must stay where it was built; a copy's
    // callbacks would still write to the first one's counters.
    Lot() {
        // The bounds are wider than the 4 x 4 maps: sizes and limits come from here, while rooms
        // and weather are looked up in the maps. A place such as x 4.5 is thus inside the bounds
        // but outside the weather grid.
        world.lotBounds = std::array<std::int32_t, 6>{0, 0, 39, 29, 0, 2};
        // Room quarter 0 of the map is the scripts' tile quarter 3; walls below are read
        // from quarter 3 of tile (1, 1) and quarter 1 of tile (0, 1).
        world.rooms = roomMap({{1, 2, 0, 7}, {1, 1, 3, 5}, {0, 1, 1, 6}});
        world.layerRooms = roomMap({{1, 2, 0, 9}});
        world.outsideGrid.ySize = world.outsideGrid.xSize = 4;
        world.outsideGrid.levelCount = 2;
        world.outsideGrid.openBits.assign(2 * 4 * 4, 0);
        world.outsideGrid.markedBits.assign(2 * 4 * 4, 0);
        // This grid is stored by row first, unlike the room maps above. All four quarter bits are
        // set, so the whole tile is open.
        world.outsideGrid.openBits[1 * 4 + 2] = 0xF; // level 0, row 1, column 2
        // Notes each question before answering, including those with no floor. The callbacks take
        // the row (y) before the column (x), so the floor at i 2, j 3 is found by
        // HasSolidFloor(3.5, 2.5, 1).
        world.quarterWord = [this](int level, int i, int j, int quarter) -> std::optional<std::uint16_t> {
            floorAsks.push_back({level, i, j, quarter});
            return level == 1 && i == 2 && j == 3 ? std::optional<std::uint16_t>(5) : std::nullopt;
        };
        // Region 4 makes HasStage say yes on tile (1, 1); the 3 given elsewhere doesn't.
        world.platformRegions = [](int level, int i, int j, int) -> std::optional<std::int32_t> {
            return level == 0 && i == 1 && j == 1 ? 4 : 3;
        };
        // Row 3, column 2 is reached by IsLocked(2.9, 3.1, 0). The swapped arguments must miss it,
        // which catches a mix-up of x and y.
        world.tileFlag = [](int level, int i, int j) -> std::optional<bool> {
            if (level == 0 && i == 3 && j == 2) return true;
            return std::nullopt;
        };
        // The height spells out the corner asked for. The chair at x 2.5, y 1.25 gets 1 * 100 + 2
        // = 102, the corner of its tile with no blending across it.
        world.cornerHeight = [](int i, int j) -> std::optional<float> {
            return i == 3 ? std::nullopt : std::optional<float>(float(i * 100 + j));
        };
        // Both walls count in GetNumWallSections, but only the first gives rooms for its sides;
        // the second is there to be refused.
        world.wallSegments =
            std::vector<ts2::sim::WallSegment>{{{1, 1, 1, 0}, {2, 1, 2, 0}, 1}, {{3, 0, 0, 0}, {4, 0, 1, 0}, 0}};
        // Places from x 3 on are taken, which the move tests use for their refusals.
        world.spotBlocked = [this](const ts2::sim::SimObject&, float x, float, int, std::int16_t) {
            ++spotAsks;
            return x >= 3.0f;
        };
        auto* o = world.newObject(1, ts2::sim::ObjectType{}, 0);
        chair = o->id;
        o->x = 2 * ts2::sim::kFixedOne + ts2::sim::kFixedOne / 2;
        o->y = 1 * ts2::sim::kFixedOne + ts2::sim::kFixedOne / 4;
        // World level 1 is the scripts' level 0. The tile below must agree with x, y and level, as
        // GetObjectsOnTile is expected to find the chair there.
        o->level = 1;
        o->tile = ts2::sim::TilePlace{2, 1, 1};
        o->objectData[ts2::sim::od::direction] = 4;
    }
    // Without `withWorld` the call has no world at all. Without `snapping` there is no snap
    // function, and a move then changes the object directly.
    ScriptCall run(const std::string& text, bool withWorld = true, bool snapping = false) {
        ScriptCall c;
        if (withWorld) c.world = &world;
        if (snapping)
            c.snapObject = [this](std::int16_t id, const ts2::sim::SnapTarget& t, std::int16_t facing) {
                snaps.emplace_back(id, t, facing);
            };
        rt.runText(text, text, c);
        return c;
    }
    // Also fails the test on an error or code, so a false result means a real no and not a script
    // that stopped.
    bool answer(const std::string& expr, bool withWorld = true) {
        const auto c = run("SetScriptReturnValue(" + expr + ")", withWorld);
        EXPECT_EQ(c.errorText, "") << expr;
        EXPECT_EQ(c.errorCode, 0) << expr;
        return c.returnValue;
    }
};

TEST(LuaApiWorld, LotAnswers) {
    Lot lot;
    const std::string id = std::to_string(lot.chair);
    // Several rows repeat a question with x and y swapped or on another level, to catch mixed-up
    // arguments. The column 258 is 256 + 2: cut to eight bits it would wrongly find the chair on
    // column 2. Solid ground needs no floor on level 0, but on level 1 it does.
    const std::pair<std::string, bool> rows[] = {
        {"nWorld.GetMaxX() == 40 and nWorld.GetLotSizeX() == 40 and nWorld.GetLotSizeY() == 30 and "
         "nWorld.GetNumLevels() == 3",
         true},
        {"nWorld.GetRoomAtLocation(2, 1, 0) == 7 and nWorld.GetRoomAtLocation(1, 2, 0) == -1", true},
        {"nWorld.GetRoomAtLocation(2, 1, 5) == -1 and nWorld.GetLoadBearingRoomAtLocation(2, 1, 0) == 9", true},
        {"nWorld.IsOutsideForWeather(2.5, 1.5, 0)", true},
        {"nWorld.IsOutsideForWeather(1.5, 1.5, 0) or nWorld.IsOutsideForWeather(2.5, 1.5, 2) or "
         "nWorld.IsOutsideForWeather(4.5, 1.5, 0)",
         false},
        {"nWorld.HasSolidFloor(3.5, 2.5, 1) and nWorld.HasSolidGround(3.5, 2.5, 1)", true},
        {"nWorld.HasSolidFloor(1.5, 1.5, 0) or nWorld.HasSolidGround(1.5, 1.5, 1)", false},
        {"nWorld.HasSolidGround(1.5, 1.5, 0) and nWorld.HasSolidGround(0, 0, 0)", true},
        {"nWorld.HasSolidFloor(-0.5, 2.5, 1) or nWorld.HasSolidFloor(1/0, 2.5, 1) or nWorld.HasSolidGround(-0.5, 1, 0)",
         false},
        {"nWorld.HasStage(1.2, 1.7, 0) and nWorld.HasStageAny(1.2, 1.7, 0) and not nWorld.HasStage(2.2, 1.7, 0)", true},
        {"nWorld.IsLocked(2.9, 3.1, 0) and not nWorld.IsLocked(3.1, 2.9, 0) and not nWorld.IsLocked(2, 3, 1)", true},
        {"nWorld.IsLocked(2000000, 3, 0)", false},
        {"nWorld.GetTerrainElevationForObject(" + id + ") == 102", true},
        {"nWorld.GetNumWallSections() == 2 and nWorld.GetRoomOnSideOfWall(0, 0) == 5 and nWorld.GetRoomOnSideOfWall(0, "
         "1) == 6",
         true},
        {"nWorld.GetObjectsOnTile(2, 1, 0)[1] == " + id + " and nWorld.GetObjectsOnTile(258, 1, 0)[1] == nil", true},
    };
    for (const auto& [expr, expected] : rows) EXPECT_EQ(lot.answer(expr), expected) << expr;
    // The floor is asked in the lot's own order: level, row y, column x, then the tile quarter.
    lot.floorAsks.clear();
    lot.answer("nWorld.HasSolidFloor(3.9, 2.5, 1)");
    ASSERT_EQ(lot.floorAsks.size(), 1u);
    // The fractions also go y first: 2.5 leaves 0.5 and 3.9 leaves 0.9.
    EXPECT_EQ(lot.floorAsks[0], (std::array<int, 4>{1, 2, 3, ts2::sim::tileQuarter(0.5, 0.9)}));
    // Without a world every question answers no (or -1 for rooms).
    EXPECT_TRUE(lot.answer("nWorld.GetRoomAtLocation(2, 1, 0) == -1 and not nWorld.HasSolidGround(1, 1, 1) and "
                           "not nWorld.IsLocked(2, 3, 0) and not nWorld.IsBeachLocation(1, 1, 7) and "
                           "not nWorld.IsOutsideForWeather(2.5, 1.5, 0)",
                           false));
    // With no height function the elevation is 0 and no error is raised.
    lot.world.cornerHeight = nullptr;
    EXPECT_TRUE(lot.answer("nWorld.GetTerrainElevationForObject(" + id + ") == 0"));
}

TEST(LuaApiWorld, BeachBands) {
    Lot lot;
    lot.world.lotBounds = std::array<std::int32_t, 6>{0, 0, 59, 59, 0, 1};
    EXPECT_FALSE(lot.answer("nWorld.IsBeachLocation(55, 10, 1)")); // the lot has no beach edge
    lot.world.beachEdge = 0;
    // With edge 0 column 55 is in the band, column 30 in the middle isn't, and 61 is past the last
    // column, 59.
    EXPECT_TRUE(lot.answer("nWorld.IsBeachLocation(55, 10, 1) and not nWorld.IsBeachLocation(30, 10, 7) and "
                           "not nWorld.IsBeachLocation(61, 10, 1)"));
    lot.world.beachEdge = 2;
    EXPECT_TRUE(lot.answer("nWorld.IsBeachLocation(10, 5, 2)"));
    // Missing bounds give a plain no here, while GetMaxLevel refuses to answer without them.
    lot.world.lotBounds.reset();
    EXPECT_FALSE(lot.answer("nWorld.IsBeachLocation(10, 5, 2)"));
}

TEST(LuaApiWorld, RefusedWithoutTheLotsShape) {
    Lot lot;
    // There are two walls, so index 2 is the first past the end, and -1 gets the same refusal.
    // These rows must run before the walls are reset below, or they would be refused for having no
    // walls.
    const std::pair<std::string, std::string> rows[] = {
        {"nWorld.GetRoomOnSideOfWall(2, 0)", "nWorld.GetRoomOnSideOfWall past the last wall"},
        {"nWorld.GetRoomOnSideOfWall(-1, 0)", "nWorld.GetRoomOnSideOfWall past the last wall"},
        {"nWorld.GetRoomOnSideOfWall(1, 0)", "nWorld.GetRoomOnSideOfWall on a wall the room graph doesn't have"},
    };
    for (const auto& [text, name] : rows) EXPECT_EQ(lot.run(text).unsupportedName, name) << text;
    lot.world.wallSegments.reset();
    lot.world.lotBounds.reset();
    const std::pair<std::string, std::string> bare[] = {
        {"nWorld.GetNumWallSections()", "nWorld.GetNumWallSections without the lot's walls"},
        {"nWorld.GetRoomOnSideOfWall(0, 0)", "nWorld.GetRoomOnSideOfWall without the lot's walls"},
        {"nWorld.GetMaxLevel()", "nWorld.GetMaxLevel without the lot's bounds"},
    };
    for (const auto& [text, name] : bare) EXPECT_EQ(lot.run(text).unsupportedName, name) << text;
    EXPECT_EQ(lot.run("nWorld.GetTerrainElevationForObject(99)").errorCode, 155);
    // The bounds are gone by now, yet the code is 155: the missing object is noticed first.
    EXPECT_EQ(lot.run("nWorld.MoveObjectToLocation(99, 1, 1, 0)").errorCode, 155);
}

TEST(LuaApiWorld, MovesAndTheirFacings) {
    struct Row {
        std::string args;
        bool answer;
        std::int32_t x, y, level;
        std::int16_t facing;
    };
    // The first four values are in fixed point: 1.5 * 65536 = 98304 and 2.25 * 65536 = 147456,
    // with the script's level 0 stored as 1. Facings wrap around at eight, so 9 becomes 1 and -1
    // becomes 7.
    const Row rows[] = {
        {"1.5, 2.25, 0, 9", true, 98304, 147456, 1, 1},
        {"1.5, 2.25, 1, -1", true, 98304, 147456, 2, 7},
        {"1.5, 2.25, 0", true, 98304, 147456, 1, 4},      // four arguments: the facing stays
        {"1.5, 2.25, 0, 'x'", true, 98304, 147456, 1, 4}, // a facing that is no number: the same
        {"3.5, 2, 0, 2", false, 0, 0, 0, 0},              // the place is taken
        {"-0.5, 2, 0, 2", false, 0, 0, 0, 0},             // off the lot
    };
    for (const auto& row : rows) {
        // A new lot for each row puts the chair back at x 2.5, facing 4, which the refused moves
        // and the kept facings are compared with.
        Lot lot;
        const auto c = lot.run("SetScriptReturnValue(nWorld.MoveObjectToLocation(" + std::to_string(lot.chair) + ", " +
                               row.args + "))");
        EXPECT_EQ(c.returnValue, row.answer) << row.args << c.errorText;
        const auto& o = *lot.world.object(lot.chair);
        if (!row.answer) {
            EXPECT_EQ(o.x, 2 * 65536 + 32768) << row.args;
            continue;
        }
        EXPECT_EQ(o.x, row.x) << row.args;
        EXPECT_EQ(o.y, row.y) << row.args;
        EXPECT_EQ(o.level, row.level) << row.args;
        EXPECT_EQ(o.objectData[ts2::sim::od::direction], row.facing) << row.args;
    }
    // With the machine's snap function the move goes through it: first the place, then the turn.
    Lot lot;
    const std::string id = std::to_string(lot.chair);
    EXPECT_TRUE(lot.run("SetScriptReturnValue(nWorld.MoveObjectToLocation(" + id + ", 1.5, 2.25, 0, 3))", true, true)
                    .returnValue);
    ASSERT_EQ(lot.snaps.size(), 1u);
    const auto& [snapped, target, facing] = lot.snaps[0];
    EXPECT_EQ(snapped, lot.chair);
    // The facing travels as the separate third argument, so the target itself carries no
    // direction.
    EXPECT_FALSE(target.hasDirection);
    EXPECT_TRUE(target.sameRoom && target.wallCheck);
    EXPECT_EQ(target.x, 98304);
    EXPECT_EQ(facing, 3);
    EXPECT_EQ(lot.world.object(lot.chair)->x, 2 * 65536 + 32768); // left to the machine
    // The test asks the world only for a place within reach.
    EXPECT_TRUE(lot.answer("nWorld.CanMoveObjectToLocation(" + id +
                           ", 1, 1, 0) and not nWorld.CanMoveObjectToLocation(" + id + ", 3.5, 1, 0)"));
    // The two questions above did ask the world, so the count starts again. A column or level of
    // 20000 and the not-a-number 0/0 must be turned down before spotBlocked is called.
    lot.spotAsks = 0;
    EXPECT_FALSE(lot.answer("nWorld.CanMoveObjectToLocation(" + id +
                            ", 20000, 1, 0) or nWorld.CanMoveObjectToLocation(" + id +
                            ", 1, 1, 20000) or nWorld.CanMoveObjectToLocation(" + id + ", 0/0, 1, 0)"));
    EXPECT_EQ(lot.spotAsks, 0);
}

TEST(LuaApiWorld, ObjectLocationOfAQuarterTile) {
    Lot lot;
    auto& o = *lot.world.object(lot.chair);
    // Only x and y change and the tile stays at (2, 1), so 5.5 and 3.25 show that the location is
    // read from the fixed-point place and not from the tile.
    o.x = 5 * 65536 + 32768;
    o.y = 3 * 65536 + 16384;
    // The function called on the spot lets `local` statements stand where `answer` expects a
    // single expression.
    EXPECT_TRUE(lot.answer("(function() local x, y, l = nWorld.GetObjectLocation(" + std::to_string(lot.chair) +
                           ") return x == 5.5 and y == 3.25 and l == 0 end)()"));
}

} // namespace

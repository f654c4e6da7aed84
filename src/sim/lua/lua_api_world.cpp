// nWorld: the lot's bounds and levels and where objects stand, for scripts.

#include "content/world_bounds.hpp"
#include "sim/lua/lua_api.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace ts2::sim::lua_detail {
namespace {

// Lot bounds: minimum x, minimum y, maximum x, maximum y, minimum level, maximum level.
const std::array<std::int32_t, 6>& bounds(lua_State* L, const char* function) {
    const World* world = context(L)->world;
    if (!world || !world->lotBounds)
        unsupportedFeature(L, (std::string("nWorld.") + function + " without the lot's bounds").c_str());
    return *world->lotBounds;
}

int pushNumber(lua_State* L, lua_Number n) {
    lua_pushnumber(L, n);
    return 1;
}

// Either bit 0 or bit 2 hides the object: flags of 4 hide it, flags of 2 do not.
bool hidden(const SimObject& o) { return (o.objectData[od::hiddenFlags] & 0x5) != 0; }

int pushBool(lua_State* L, bool b) {
    lua_pushboolean(L, b);
    return 1;
}

// A level or tile number for the lot's look-ups, which take ints; values past them stay past
// every lot.
int toInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// The lot-grid answers ask (level, row y, column x, quarter), the lot's own order.
bool floorAt(const World& world, const PointArg& p) {
    if (!p.valid || !world.quarterWord) return false;
    const auto word = world.quarterWord(p.level, p.tileY, p.tileX, p.quarter);
    return word && *word != 0;
}

// Shares pointArg's rules with the floor tests. A quarter counts as stage when its region is
// exactly 4; a missing answer does not.
bool stageAt(lua_State* L) {
    const PointArg p = pointArg(L);
    const World* world = context(L)->world;
    if (!p.valid || !world || !world->platformRegions) return false;
    const auto region = world->platformRegions(p.level, p.tileY, p.tileX, p.quarter);
    return region && *region == 4;
}

// Hands out the world's own list, not a copy, and stops the script when there is none. Callers may
// therefore use the world afterwards without a null check.
const std::vector<WallSegment>& walls(lua_State* L, const char* function) {
    const World* world = context(L)->world;
    if (!world || !world->wallSegments)
        unsupportedFeature(L, (std::string("nWorld.") + function + " without the lot's walls").c_str());
    return *world->wallSegments;
}

// The room map asks a wall end as a wall-graph node, whose first coordinate is the row y.
lotrecords::WallGraph::Node wallNode(const WallNodePoint& p) {
    lotrecords::WallGraph::Node node;
    node.id = static_cast<std::uint32_t>(p.id);
    // The swap in numbers: a wall end at x 3, y 7 becomes a node with x 7, y 3.
    node.x = p.y;
    node.y = p.x;
    node.level = p.level;
    return node;
}

// The map argument picks which of the world's room maps is asked, so both room functions share the
// argument reading and the -1 given without a world.
int roomAtTile(lua_State* L, const RoomMap& (*map)(const World&)) {
    const World* world = context(L)->world;
    const int x = toInt(integerArg(L, 1)), y = toInt(integerArg(L, 2)), level = toInt(integerArg(L, 3));
    // Tile quarter 3 of the scripts is the quarter toward x - 1, room quarter 0 of the map.
    return pushNumber(L, world ? map(*world).roomAt(level, y, x, 0) : -1);
}

} // namespace

// Reads (x, y, level) into a tile and a quarter of it. For x 3.75, y 5.25 the tile is x 3, y 5,
// and the quarter comes from the fractions 0.25 down the rows and 0.75 along the columns. Level is
// filled in even when the point is not valid; the tile and quarter are not, so callers must test
// valid first.
PointArg pointArg(lua_State* L) {
    PointArg p;
    const double x = lua_tonumber(L, 1), y = lua_tonumber(L, 2);
    p.level = toInt(integerArg(L, 3));
    // The limits keep the casts to int below defined, and with no negative values cutting the
    // fraction is the same as rounding down.
    p.valid = std::isfinite(x) && std::isfinite(y) && x >= 0 && y >= 0 && x <= 1000000.0 && y <= 1000000.0;
    if (!p.valid) return p;
    p.tileX = static_cast<int>(x);
    p.tileY = static_cast<int>(y);
    p.quarter = tileQuarter(y - p.tileY, x - p.tileX);
    return p;
}

// Reads (x, y, level, optional facing) from argument 2 on, since argument 1 is the object, and
// gives nothing when the place is out of range.
std::optional<SnapTarget> snapTargetArg(lua_State* L, std::int16_t defaultFacing) {
    const double x = lua_tonumber(L, 2), y = lua_tonumber(L, 3);
    const std::int64_t level = integerArg(L, 4);
    std::int16_t facing = defaultFacing;
    // The facing counts only with exactly five arguments and a true number, not numeric text.
    // Masking wraps it into 0 to 7: 9 becomes 1 and -1 becomes 7.
    if (lua_gettop(L) == 5 && lua_type(L, 5) == LUA_TNUMBER)
        facing = static_cast<std::int16_t>(static_cast<std::uint16_t>(integerArg(L, 5)) & 7);
    // The comparisons are negated so that NaN is refused too. Positions carry 16 fraction bits, as
    // GetObjectTile reads them, so 16384 tiles come to 2^30 and still fit in 32 signed bits.
    if (!(std::fabs(x) < 16384.0) || !(std::fabs(y) < 16384.0) || level < -16384 || level > 16384) return std::nullopt;
    SnapTarget target;
    target.x = static_cast<std::int32_t>(std::trunc(x * kFixedOne));
    target.y = static_cast<std::int32_t>(std::trunc(y * kFixedOne));
    // Scripts number levels one lower than the world does: script level 0 is world level 1.
    target.level = static_cast<std::int32_t>(level) + 1;
    target.direction = facing;
    target.hasDirection = true;
    target.sameRoom = true;
    target.wallCheck = true;
    return target;
}

int apiWorldGetMinX(lua_State* L) { return pushNumber(L, bounds(L, "GetMinX")[0]); }
int apiWorldGetMinY(lua_State* L) { return pushNumber(L, bounds(L, "GetMinY")[1]); }
// The maximum is the last tile itself, so adding 1 gives the far edge: last tile 29 gives 30.
// Working in double keeps the sum from overflowing.
int apiWorldGetMaxX(lua_State* L) { return pushNumber(L, double(bounds(L, "GetMaxX")[2]) + 1); }
int apiWorldGetMaxY(lua_State* L) { return pushNumber(L, double(bounds(L, "GetMaxY")[3]) + 1); }
int apiWorldGetLotSizeX(lua_State* L) {
    const auto& b = bounds(L, "GetLotSizeX");
    // Both end tiles count: 0 to 29 is a size of 30.
    return pushNumber(L, double(b[2]) + 1 - b[0]);
}
int apiWorldGetLotSizeY(lua_State* L) {
    const auto& b = bounds(L, "GetLotSizeY");
    return pushNumber(L, double(b[3]) + 1 - b[1]);
}
int apiWorldGetMinLevel(lua_State* L) { return pushNumber(L, bounds(L, "GetMinLevel")[4]); }
int apiWorldGetMaxLevel(lua_State* L) { return pushNumber(L, bounds(L, "GetMaxLevel")[5]); }
int apiWorldGetNumLevels(lua_State* L) {
    const auto& b = bounds(L, "GetNumLevels");
    return pushNumber(L, double(b[5]) - b[4] + 1);
}

int apiWorldGetObjectTile(lua_State* L) {
    const SimObject& o = objectOf(L, static_cast<std::int16_t>(integerArg(L, 1)));
    // Takes the whole-tile half of the position and restores its sign, which rounds down: half a
    // tile below zero gives tile -1.
    lua_pushnumber(L, static_cast<std::int16_t>(static_cast<std::uint32_t>(o.x) >> 16));
    lua_pushnumber(L, static_cast<std::int16_t>(static_cast<std::uint32_t>(o.y) >> 16));
    lua_pushnumber(L, o.level - 1);
    return 3;
}

int apiWorldGetObjectLocation(lua_State* L) {
    const SimObject& o = objectOf(L, static_cast<std::int16_t>(integerArg(L, 1)));
    lua_pushnumber(L, static_cast<float>(o.x) / float(kFixedOne));
    lua_pushnumber(L, static_cast<float>(o.y) / float(kFixedOne));
    lua_pushnumber(L, o.level - 1);
    return 3;
}

int apiWorldGetObjectsOnTile(lua_State* L) {
    const std::int64_t x = integerArg(L, 1), y = integerArg(L, 2), level = integerArg(L, 3);
    const bool includeHidden = lua_type(L, 4) == LUA_TBOOLEAN && lua_toboolean(L, 4);
    // Made before the world is checked, so a script gets an empty table and not nil when there is
    // no world.
    lua_newtable(L);
    const World* world = context(L)->world;
    if (!world) return 1;
    int n = 0;
    for (const auto& [id, o] : world->objects) {
        if (!o || o->removed || !o->tile) continue;
        // Compared at 64 bits, so an argument far out of range matches nothing instead of wrapping
        // onto a tile.
        if (o->tile->x != x || o->tile->y != y || o->tile->level != level + 1) continue;
        if (!includeHidden && hidden(*o)) continue;
        lua_pushnumber(L, id);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int apiWorldGetRoomAtLocation(lua_State* L) {
    return roomAtTile(L, [](const World& w) -> const RoomMap& { return w.rooms; });
}

int apiWorldGetLoadBearingRoomAtLocation(lua_State* L) {
    return roomAtTile(L, [](const World& w) -> const RoomMap& { return w.layerRooms; });
}

int apiWorldIsOutsideForWeather(lua_State* L) {
    const World* world = context(L)->world;
    const auto x = static_cast<float>(lua_tonumber(L, 1)), y = static_cast<float>(lua_tonumber(L, 2));
    const std::int64_t level = integerArg(L, 3);
    if (!world) return pushBool(L, false);
    const RoomMap& map = world->layerRooms;
    // NaN fails these comparisons and so answers false. The level is tested at its full width
    // before toInt narrows it, and the last level is baseLevel + levelCount - 1.
    const bool inside = x >= 0 && y >= 0 && x < static_cast<float>(map.xSize) && y < static_cast<float>(map.ySize) &&
                        level >= map.baseLevel && level - map.baseLevel < map.levelCount;
    return pushBool(L, inside && world->outsideGrid.isOutsideAt(toInt(level), y, x).value_or(false));
}

int apiWorldHasSolidFloor(lua_State* L) {
    const World* world = context(L)->world;
    return pushBool(L, world && floorAt(*world, pointArg(L)));
}

int apiWorldHasSolidGround(lua_State* L) {
    const PointArg p = pointArg(L);
    // Level 0 is ground at any valid point, whatever the floor there, and even without a world.
    if (p.valid && p.level == 0) return pushBool(L, true);
    const World* world = context(L)->world;
    return pushBool(L, world && floorAt(*world, p));
}

int apiWorldHasStage(lua_State* L) { return pushBool(L, stageAt(L)); }

int apiWorldIsLocked(lua_State* L) {
    const World* world = context(L)->world;
    const double x = lua_tonumber(L, 1), y = lua_tonumber(L, 2);
    const int level = toInt(integerArg(L, 3));
    if (!world || !world->tileFlag || !(std::fabs(x) < 1048576.0) || !(std::fabs(y) < 1048576.0))
        return pushBool(L, false);
    return pushBool(L, world->tileFlag(level, static_cast<int>(y), static_cast<int>(x)).value_or(false));
}

int apiWorldIsBeachLocation(lua_State* L) {
    const World* world = context(L)->world;
    const double x = lua_tonumber(L, 1), y = lua_tonumber(L, 2);
    const int bands = toInt(integerArg(L, 3));
    if (!world || !world->lotBounds) return pushBool(L, false);
    const auto& b = *world->lotBounds;
    // Picked out of order because the minimum level, b[4], goes ahead of the maximum x and y.
    const content::WorldBounds bounds{b[0], b[1], b[4], b[2], b[3], b[5]};
    return pushBool(L, bounds.inEdgeBand(world->beachEdge, x, y, bands));
}

int apiWorldGetTerrainElevationForObject(lua_State* L) {
    const SimObject& o = objectOf(L, static_cast<std::int16_t>(integerArg(L, 1)));
    const World* world = context(L)->world;
    const int tileX = static_cast<int>(o.x / kFixedOne), tileY = static_cast<int>(o.y / kFixedOne);
    // Asks by row first; with no look-up or no height for the tile the answer is 0.
    const auto height = world->cornerHeight ? world->cornerHeight(tileY, tileX) : std::nullopt;
    return pushNumber(L, height.value_or(0.0f));
}

int apiWorldGetNumWallSections(lua_State* L) {
    return pushNumber(L, static_cast<lua_Number>(walls(L, "GetNumWallSections").size()));
}

int apiWorldGetRoomOnSideOfWall(lua_State* L) {
    const auto& list = walls(L, "GetRoomOnSideOfWall");
    const std::int64_t index = integerArg(L, 1);
    const bool reversed = integerArg(L, 2) != 0;
    if (index < 0 || static_cast<std::uint64_t>(index) >= list.size())
        unsupportedFeature(L, "nWorld.GetRoomOnSideOfWall past the last wall");
    const WallSegment& wall = list[static_cast<std::size_t>(index)];
    if (!wall.found) unsupportedFeature(L, "nWorld.GetRoomOnSideOfWall on a wall the room graph doesn't have");
    const auto a = wallNode(wall.a), b = wallNode(wall.b);
    const RoomMap& rooms = context(L)->world->rooms;
    // The map answers for the left of a wall walked from one end to the other, so swapping the
    // ends gives the opposite side.
    return pushNumber(L, static_cast<std::int16_t>(reversed ? rooms.roomLeftOfWall(b, a) : rooms.roomLeftOfWall(a, b)));
}

int apiWorldCanMoveObjectToLocation(lua_State* L) {
    const SimObject& o = objectOf(L, static_cast<std::int16_t>(integerArg(L, 1)));
    // With no facing given, the test uses facing 2, where MoveObjectToLocation uses the object's
    // own.
    const auto target = snapTargetArg(L, 2);
    return pushBool(L, target && !context(L)->world->placeRefusal(o, *target, true));
}

int apiWorldMoveObjectToLocation(lua_State* L) {
    SimObject& o = objectOf(L, static_cast<std::int16_t>(integerArg(L, 1)));
    const auto target = snapTargetArg(L, o.objectData[od::direction]);
    ScriptCall& call = *context(L);
    // The same refusal test as in CanMoveObjectToLocation runs before anything changes, so a
    // refused object stays where it was and the script gets false, not an error.
    if (!target || call.world->placeRefusal(o, *target, true)) return pushBool(L, false);
    if (call.snapObject) {
        // The machine moves the object first and turns it after, as its own moves do.
        SnapTarget place = *target;
        // The facing is taken out of place and travels as the separate last argument; target still
        // holds it.
        place.hasDirection = false;
        call.snapObject(o.id, place, target->direction);
    } else {
        call.world->moveObject(o, *target);
    }
    return pushBool(L, true);
}

const std::vector<std::pair<const char*, lua_CFunction>>& worldFunctions() {
    // Built on the first call and then kept. HasStageAny shares HasStage's function, so a change
    // there reaches both names.
    static const std::vector<std::pair<const char*, lua_CFunction>> functions{
        {"GetMinX", apiWorldGetMinX},
        {"GetMinY", apiWorldGetMinY},
        {"GetMaxX", apiWorldGetMaxX},
        {"GetMaxY", apiWorldGetMaxY},
        {"GetLotSizeX", apiWorldGetLotSizeX},
        {"GetLotSizeY", apiWorldGetLotSizeY},
        {"GetMinLevel", apiWorldGetMinLevel},
        {"GetMaxLevel", apiWorldGetMaxLevel},
        {"GetNumLevels", apiWorldGetNumLevels},
        {"GetObjectTile", apiWorldGetObjectTile},
        {"GetObjectLocation", apiWorldGetObjectLocation},
        {"GetObjectsOnTile", apiWorldGetObjectsOnTile},
        {"GetRoomAtLocation", apiWorldGetRoomAtLocation},
        {"GetLoadBearingRoomAtLocation", apiWorldGetLoadBearingRoomAtLocation},
        {"IsOutsideForWeather", apiWorldIsOutsideForWeather},
        {"HasSolidFloor", apiWorldHasSolidFloor},
        {"HasSolidGround", apiWorldHasSolidGround},
        {"HasStage", apiWorldHasStage},
        {"HasStageAny", apiWorldHasStage},
        {"IsLocked", apiWorldIsLocked},
        {"IsBeachLocation", apiWorldIsBeachLocation},
        {"GetTerrainElevationForObject", apiWorldGetTerrainElevationForObject},
        {"GetNumWallSections", apiWorldGetNumWallSections},
        {"GetRoomOnSideOfWall", apiWorldGetRoomOnSideOfWall},
        {"CanMoveObjectToLocation", apiWorldCanMoveObjectToLocation},
        {"MoveObjectToLocation", apiWorldMoveObjectToLocation}};
    return functions;
}

} // namespace ts2::sim::lua_detail

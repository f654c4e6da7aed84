/*
 * Answers which room lies at a point or tile quarter, and builds a room map straight from saved
 * room ids instead of walls. Both lookups compute the same index into one flat array and return -1
 * for anything outside it. A last helper passes an object's place and room on to whatever its
 * slots hold.
 */
#include "sim/rooms.hpp"

#include "diagnostics/log.hpp"
#include "sim/route/lot_axes.hpp"
#include "sim/world.hpp"

#include <cmath>

namespace ts2::sim {

// Splits the tile along its two diagonals, taking the position within the tile from 0 to 1. At fy
// 0.9, fx 0.5 the y offset of 0.4 is larger, giving quarter 1. Equal offsets go to the x quarters,
// and the exact centre to 0.
int roomQuarterOf(double fy, double fx) {
    fy -= 0.5;
    fx -= 0.5;
    if (std::fabs(fy) > std::fabs(fx)) return fy > 0 ? 1 : 3;
    return fx > 0 ? 2 : 0;
}

int RoomMap::roomAtPoint(int level, float y, float x) const {
    if (quarters.empty()) return -1;
    if (level < baseLevel || level - baseLevel >= levelCount) return -1;
    // The negated comparisons also turn NaN away before it reaches the casts. A point exactly on
    // the far border, y equal to ySize, is already outside.
    if (!(y >= 0) || !(x >= 0) || !(y < static_cast<float>(ySize)) || !(x < static_cast<float>(xSize))) return -1;
    const auto tileY = static_cast<std::int64_t>(std::floor(y));
    const auto tileX = static_cast<std::int64_t>(std::floor(x));
    const int quarter = roomQuarterOf(y - static_cast<double>(tileY), x - static_cast<double>(tileX));
    const std::int64_t index =
        ((static_cast<std::int64_t>(level - baseLevel) * xSize + tileX) * ySize + tileY) * 4 + quarter;
    if (index < 0 || static_cast<std::uint64_t>(index) >= quarters.size()) return -1;
    return quarters[static_cast<std::size_t>(index)];
}

RoomMap RoomMap::fromSavedRooms(const lotrecords::LevelGrid& grid, int baseLevel) {
    RoomMap map;
    // Four quarters of 16 bits each make up a cell; any other size yields an empty map.
    if (grid.bytesPerCell != 8) return map;
    // Checked before the sizes are converted and multiplied for the allocation below.
    if (grid.sizeX > 256 || grid.sizeY > 256 || grid.levelCount > 16) {
        log::warnOnce("rooms: saved rooms larger than 256 tiles or 16 levels are dropped", "src/sim/rooms", __LINE__);
        return map;
    }
    if (baseLevel < -16 || baseLevel > 16) {
        log::warnOnce("rooms: saved rooms starting past level 16 are dropped", "src/sim/rooms", __LINE__);
        return map;
    }
    map.ySize = static_cast<std::int32_t>(grid.sizeX); // the grid's rows are the lot's y
    map.xSize = static_cast<std::int32_t>(grid.sizeY);
    map.baseLevel = baseLevel;
    map.levelCount = static_cast<std::int32_t>(grid.levelCount);
    map.quarters.assign(static_cast<std::size_t>(map.ySize) * map.xSize * map.levelCount * 4, -1);
    for (int level = 0; level < map.levelCount; ++level) {
        for (int y = 0; y < map.ySize; ++y) {
            for (int x = 0; x < map.xSize; ++x) {
                const bool edge = y == 0 || x == 0 || y == map.ySize - 1 || x == map.xSize - 1;
                for (int q = 0; q < 4; ++q) {
                    // Saved cells hold the quarters in reverse order, so quarter 0 is read from
                    // position 3. The signed cast turns a stored 65535 into -1, the id for no
                    // room.
                    const auto id =
                        static_cast<std::int16_t>(gridU16(grid, level, y, x, static_cast<std::size_t>(3 - q)));
                    const std::size_t index = ((static_cast<std::size_t>(level) * map.xSize + x) * map.ySize + y) * 4 +
                                              static_cast<std::size_t>(q);
                    map.quarters[index] = id;
                    auto& record = map.rooms[id];
                    if (record.quarterCount == 0) {
                        record.id = id;
                        record.level = level + baseLevel;
                    }
                    ++record.quarterCount;
                    // Here any quarter of a border tile counts, whereas the fill from walls needs
                    // an unwalled way out.
                    if (edge) record.reachesLotEdge = true;
                }
            }
        }
    }
    return map;
}

// Takes an absolute level, like roomAtPoint, and subtracts baseLevel itself.
int RoomMap::roomAt(int level, int y, int x, int quarter) const {
    if (quarters.empty() || level < baseLevel || level - baseLevel >= levelCount) return -1;
    if (y < 0 || x < 0 || y >= ySize || x >= xSize || quarter < 0 || quarter > 3) return -1;
    const std::size_t index =
        ((static_cast<std::size_t>(level - baseLevel) * xSize + x) * ySize + y) * 4 + static_cast<std::size_t>(quarter);
    return index < quarters.size() ? quarters[index] : -1;
}

const RoomMap::Room* RoomMap::room(int id) const {
    const auto it = rooms.find(id);
    return it == rooms.end() ? nullptr : &it->second;
}

// Set the holder's own place first, as it is copied down through nested contents.
void copyPlaceToContents(World& world, const SimObject& object, int depth) {
    // Ends the recursion if objects hold each other in a loop; the id check below catches only an
    // object holding itself.
    if (depth >= 16) return;
    for (const auto id : object.slotContents) {
        if (id == 0 || id == object.id) continue;
        SimObject* inside = world.object(id);
        if (!inside) continue;
        inside->x = object.x;
        inside->y = object.y;
        inside->level = object.level;
        inside->objectData[od::room] = object.objectData[od::room];
        copyPlaceToContents(world, *inside, depth + 1);
    }
}

} // namespace ts2::sim

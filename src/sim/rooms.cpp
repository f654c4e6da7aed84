#include "sim/rooms.hpp"

#include "sim/world.hpp"

#include <cmath>

namespace ts2::sim {

int roomQuarterOf(double fy, double fx) {
    fy -= 0.5;
    fx -= 0.5;
    if (std::fabs(fy) > std::fabs(fx)) return fy > 0 ? 1 : 3;
    return fx > 0 ? 2 : 0;
}

int RoomMap::roomAtPoint(int level, float y, float x) const {
    if (quarters.empty()) return -1;
    if (level < baseLevel || level - baseLevel >= levelCount) return -1;
    if (!(y >= 0) || !(x >= 0) || !(y < static_cast<float>(ySize)) || !(x < static_cast<float>(xSize))) return -1;
    const auto tileY = static_cast<std::int64_t>(std::floor(y));
    const auto tileX = static_cast<std::int64_t>(std::floor(x));
    const int quarter = roomQuarterOf(y - static_cast<double>(tileY), x - static_cast<double>(tileX));
    const std::int64_t index =
        ((static_cast<std::int64_t>(level - baseLevel) * xSize + tileX) * ySize + tileY) * 4 + quarter;
    if (index < 0 || static_cast<std::uint64_t>(index) >= quarters.size()) return -1;
    return quarters[static_cast<std::size_t>(index)];
}

const RoomMap::Room* RoomMap::room(int id) const {
    const auto it = rooms.find(id);
    return it == rooms.end() ? nullptr : &it->second;
}

void copyPlaceToContents(World& world, const SimObject& object, int depth) {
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

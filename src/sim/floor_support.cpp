/*
 * Decides whether a tile on an upper level can carry floor, judging by what stands on the level
 * beneath. The constructor reduces the lot's objects, walls and fence posts to flags per tile and
 * per corner, which floorUnder and wallUnder read for isSupported. setFloors replaces the object
 * flags only, while walls and posts stay as built. Heights and floor values are read from the lot
 * at each query, so the lot must outlive this object.
 */
#include "sim/floor_support.hpp"

#include "content/lot.hpp"
#include "sim/route/lot_axes.hpp"

#include <cmath>
#include <map>
#include <unordered_map>

namespace ts2::sim {

namespace {

constexpr int kMostTiles = 256;
constexpr int kMostLevels = 16;
constexpr std::uint32_t kFloorGrid = 0;
constexpr std::uint32_t kHeightGrid = 1;
constexpr std::uint32_t kLayerSixGraph = 6;

// Inclusive at the top because it tests corners, which number one more than the tiles on a side.
bool onLot(float v) { return v >= 0 && v <= kMostTiles; }

} // namespace

FloorSupport::FloorSupport(const content::Lot& lotModel, const PartitionQuery& partitions, const ObjectQuery& objects)
    : lot(&lotModel) {
    // isSupported later takes the first grid as the floor grid without looking at its key, so any
    // other first entry ends the setup here.
    if (lotModel.levelGrids.empty() || lotModel.levelGrids.begin()->first != kFloorGrid) return;
    const auto& grid = lotModel.levelGrids.begin()->second;
    const auto rows = gridRows(grid);
    const auto columns = gridColumns(grid);
    if (grid.bytesPerCell != 8 || rows == 0 || columns == 0 || rows > kMostTiles || columns > kMostTiles ||
        grid.levelCount > kMostLevels)
        return;
    ground = lotModel.groundLevelIndex();
    ySize = static_cast<std::int32_t>(rows);
    xSize = static_cast<std::int32_t>(columns);
    levelCount = static_cast<std::int32_t>(grid.levelCount);
    bounds = lotModel.worldBounds;
    // Added to a level index before asking layerRooms, whose levels are counted from the wall
    // graph's lowest one.
    levelOffset = lotModel.wallGraph ? lotModel.wallGraph->lowestLevel : 0;
    if (const auto layer = lotModel.wallGraphs.find(kLayerSixGraph); layer != lotModel.wallGraphs.end())
        layerRooms = buildRoomMap(layer->second);
    const auto tiles = static_cast<std::size_t>(levelCount) * ySize * xSize;
    // Each byte holds bits: 1 for a wall on the tile's low x side, 2 on its low y side, 4 and 8
    // for the two diagonals.
    walls.assign(tiles, 0);
    carried.assign(tiles, 0);
    posts.assign(static_cast<std::size_t>(levelCount) * (ySize + 1) * (xSize + 1), 0);

    if (objects) {
        for (const auto& object : lotModel.objects) {
            const float x = object.record.reals1[0];
            const float y = object.record.reals1[1];
            if (!(x >= 0 && x < kMostTiles && y >= 0 && y < kMostTiles) || !object.typeEntry) continue;
            const auto value = objects(object.typeEntry->definitionId);
            if (!value) continue;
            // An object exactly on a corner marks no tile unless its value is 8; one at (3.5, 4)
            // marks column 3, row 4.
            if (x == std::floor(x) && y == std::floor(y) && *value != 8) continue;
            const int level = lotModel.objectLevelIndex(static_cast<int>(object.record.number1));
            const int ty = static_cast<int>(y);
            const int tx = static_cast<int>(x);
            if (inSizes(level, ty, tx)) carried[tileIndex(level, ty, tx)] = 1;
        }
    }

    if (partitions && lotModel.wallGraph) {
        std::map<std::int32_t, std::uint32_t> layerValues;
        for (const auto& entry : lotModel.wallLayer) layerValues[entry.wallId] = static_cast<std::uint32_t>(entry.type);
        std::unordered_map<std::uint32_t, const lotrecords::WallGraph::Node*> nodes;
        for (const auto& node : lotModel.wallGraph->nodes) nodes[node.id] = &node;
        for (const auto& wall : lotModel.wallGraph->walls) {
            const auto value = layerValues.find(wall.id);
            const auto a = nodes.find(wall.nodeA);
            const auto b = nodes.find(wall.nodeB);
            if (value == layerValues.end() || a == nodes.end() || b == nodes.end()) continue;
            if (a->second->level != b->second->level) continue;
            const auto answer = partitions(value->second);
            if (!answer || !answer->supports || answer->shape != 0) continue;
            const float y0 = nodeY(*a->second), x0 = nodeX(*a->second);
            const float y1 = nodeY(*b->second), x1 = nodeX(*b->second);
            if (!onLot(y0) || !onLot(x0) || !onLot(y1) || !onLot(x1)) continue;
            const int level = lotModel.levelIndex(a->second->level);
            const int Y = static_cast<int>(std::lround(std::min(y0, y1)));
            const int X = static_cast<int>(std::lround(std::min(x0, x1)));
            const float dy = y1 - y0;
            const float dx = x1 - x0;
            const int ny = static_cast<int>(std::lround(std::fabs(dy)));
            const int nx = static_cast<int>(std::lround(std::fabs(dx)));
            // Bits are added, so several walls can share a tile, and pieces past the grid are
            // dropped. A wall from row 2 to row 5 at column 5 sets bit 1 on rows 2, 3 and 4.
            const auto mark = [&](int ty, int tx, std::uint8_t bit) {
                if (inSizes(level, ty, tx)) walls[tileIndex(level, ty, tx)] |= bit;
            };
            if (nx == 0) {
                for (int i = 0; i < ny; ++i) mark(Y + i, X, 1);
            } else if (ny == 0) {
                for (int i = 0; i < nx; ++i) mark(Y, X + i, 2);
            } else if (nx == ny) {
                // From row 2, column 7 to row 4, column 5 the product is negative, so tiles (2, 6)
                // and (3, 5) get bit 8. Slopes other than 45 degrees mark nothing.
                for (int k = 0; k < nx; ++k) {
                    if (dy * dx > 0) mark(Y + k, X + k, 4);
                    else mark(Y + k, X + nx - 1 - k, 8);
                }
            }
        }
        for (const auto& post : lotModel.fencePosts) {
            const auto answer = partitions(post.fenceId);
            if (!answer || !answer->supports || answer->shape != 1) continue;
            const float y = post.x; // the first stored coordinate is the row
            const float x = post.y;
            if (!onLot(y) || !onLot(x)) continue;
            const int level = lotModel.levelIndex(post.level);
            const int Y = static_cast<int>(std::lround(y));
            const int X = static_cast<int>(std::lround(x));
            // Y and X may equal the sizes, since the corner table has one extra row and column.
            if (level < 0 || level >= levelCount || Y > ySize || X > xSize) continue;
            posts[cornerIndex(level, Y, X)] = 1;
        }
    }
}

// Does no range check; callers test inSizes first.
std::size_t FloorSupport::tileIndex(int level, int y, int x) const {
    return (static_cast<std::size_t>(level) * ySize + y) * xSize + x;
}
std::size_t FloorSupport::cornerIndex(int level, int y, int x) const {
    return (static_cast<std::size_t>(level) * (ySize + 1) + y) * (xSize + 1) + x;
}
bool FloorSupport::inSizes(int level, int y, int x) const {
    return level >= 0 && level < levelCount && y >= 0 && y < ySize && x >= 0 && x < xSize;
}

bool FloorSupport::inBounds(int level, int y, int x) const {
    if (!inSizes(level, y, x)) return false;
    // The bounds' X is compared with the row and their Y with the column.
    if (bounds) return y >= bounds->minX && y <= bounds->maxX && x >= bounds->minY && x <= bounds->maxY;
    return true;
}

// Clears every earlier flag first, including those the constructor took from objects.
void FloorSupport::setFloors(const std::vector<std::array<std::int32_t, 3>>& tiles) {
    std::fill(carried.begin(), carried.end(), 0);
    for (const auto& [level, y, x] : tiles)
        if (inSizes(level, y, x)) carried[tileIndex(level, y, x)] = 1;
}

// The level is the one to be carried; the lookups go one below it. The mask limits only the room
// test, since a carried flag counts for the whole tile.
bool FloorSupport::floorUnder(int level, int y, int x, unsigned quarterMask) const {
    if (inSizes(level - 1, y, x) && carried[tileIndex(level - 1, y, x)]) return true;
    if (layerRooms) {
        for (int r = 0; r < 4; ++r)
            if ((quarterMask & (1u << r)) && layerRooms->roomAt(level + levelOffset - 1, y, x, r) > 0) return true;
    }
    return false;
}

// A tile's far sides are stored as the near sides of the tiles at x + 1 and y + 1, so those are
// read too. The corner reads need no check because y + 1 and x + 1 still fit the corner table.
bool FloorSupport::wallUnder(int level, int y, int x) const {
    const int e = level - 1;
    if (!inSizes(e, y, x)) return false;
    if (walls[tileIndex(e, y, x)] & 0xF) return true;
    if (inSizes(e, y, x + 1) && (walls[tileIndex(e, y, x + 1)] & 1)) return true;
    if (inSizes(e, y + 1, x) && (walls[tileIndex(e, y + 1, x)] & 2)) return true;
    for (const int cy : {y, y + 1})
        for (const int cx : {x, x + 1})
            if (posts[cornerIndex(e, cy, cx)]) return true;
    return false;
}

// Ground level and below pass before any range check. Above it the tile must lie inside the border
// and be level at all four corners, compared exactly; only then does support from below or from
// nearby count.
bool FloorSupport::isSupported(int level, int y, int x) const {
    if (level <= ground) return true;
    if (!inBounds(level, y, x) || y <= 0 || y >= ySize - 1 || x <= 0 || x >= xSize - 1) return false;
    if (bounds && !(y > bounds->minX && y < bounds->maxX && x > bounds->minY && x < bounds->maxY)) return false;
    const auto heights = lot->levelGrids.find(kHeightGrid);
    if (heights == lot->levelGrids.end() || heights->second.bytesPerCell != 4 ||
        !gridContains(heights->second, level, y + 1, x + 1))
        return false;
    const auto& h = heights->second;
    const float corner = gridFloat(h, level, y, x, 0);
    if (gridFloat(h, level, y + 1, x, 0) != corner || gridFloat(h, level, y, x + 1, 0) != corner ||
        gridFloat(h, level, y + 1, x + 1, 0) != corner)
        return false;
    if (floorUnder(level, y, x, 0xF) || wallUnder(level, y, x)) return true;

    // Row step, column step and the neighbour's quarter that borders this tile. The floor grid
    // numbers its four values the other way round, so the neighbour at y + 1 uses quarter 3 but
    // value 0.
    static constexpr int kNeighbours[4][3] = {{1, 0, 3}, {-1, 0, 1}, {0, 1, 0}, {0, -1, 2}};
    const auto& floors = lot->levelGrids.begin()->second;
    bool facingFloor = false;
    for (const auto& [dy, dx, quarter] : kNeighbours) {
        const int ny = y + dy;
        const int nx = x + dx;
        if (!inBounds(level, ny, nx)) continue;
        if (floorUnder(level, ny, nx, 1u << quarter)) return true;
        if (gridContains(floors, level, ny, nx) &&
            gridU16(floors, level, ny, nx, static_cast<std::size_t>(3 - quarter)) != 0)
            facingFloor = true;
    }
    // Support from further away counts only when a direct neighbour already has floor on the side
    // facing this tile.
    if (!facingFloor) return false;
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            // Distances 0 and 1 were tried above, and 4 leaves out the corners of the 5 by 5
            // square: two rows and one column away still supports, two and two does not.
            const int distance = std::abs(i) + std::abs(j);
            if ((distance == 2 || distance == 3) && inBounds(level, y + i, x + j) &&
                floorUnder(level, y + i, x + j, 0xF))
                return true;
        }
    }
    // Walls and posts reach less far than floors, only to the eight surrounding tiles.
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (inBounds(level, y + i, x + j) && wallUnder(level, y + i, x + j)) return true;
    return false;
}

} // namespace ts2::sim

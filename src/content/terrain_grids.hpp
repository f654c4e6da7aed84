#pragma once
// The lot grids the terrain edit and the build rules read and write, reached safely: cells
// addressed by world corners through the lot's bounds, the pond water grid by its own x and
// y, and corner rectangles clipped to what a lot can hold.

#include "content/lot.hpp"
#include "content/world_bounds.hpp"
#include "formats/lot_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

namespace ts2::content::grids {

inline constexpr std::uint32_t kFloorCoveringGrid = 0;
inline constexpr std::uint32_t kHeightGrid = 1;
inline constexpr std::uint32_t kOutsideGrid = 3;
inline constexpr std::uint32_t kPlatformGrid = 20;
inline constexpr std::uint32_t kFloorPermissionGrid = 21;
inline constexpr std::uint32_t kTakenGrid = 27;
inline constexpr std::uint32_t kQuarterFlagGrid = 32;
inline constexpr std::uint32_t kPondWaterGrid = 15222;

// Levels a lot could ever hold; bounds beyond them come from damaged data.
inline constexpr std::int32_t kLevelLimit = 16;
inline constexpr std::int32_t kCoordinateLimit = 1 << 24;
// Corners along one side of a rectangle that an edit walks at most: a lot is at most 256
// tiles wide.
inline constexpr std::int64_t kCornerSpan = 258;

inline bool usable(float v) { return std::fabs(v) < 1.0e7f; }
inline bool fitsInt(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}
// Toward zero; far off every lot for values that are not usable.
inline std::int32_t truncated(float v) { return usable(v) ? static_cast<std::int32_t>(std::trunc(v)) : (1 << 30); }
inline std::int32_t floored(float v) { return usable(v) ? static_cast<std::int32_t>(std::floor(v)) : (1 << 30); }

inline WorldBounds editBounds(const Lot& lot) {
    WorldBounds b = lot.worldBounds.value_or(WorldBounds{});
    b.minX = std::clamp(b.minX, -kCoordinateLimit, kCoordinateLimit);
    b.minY = std::clamp(b.minY, -kCoordinateLimit, kCoordinateLimit);
    b.maxX = std::clamp(b.maxX, -kCoordinateLimit, kCoordinateLimit);
    b.maxY = std::clamp(b.maxY, -kCoordinateLimit, kCoordinateLimit);
    b.minLevel = std::clamp(b.minLevel, -kLevelLimit, kLevelLimit);
    b.maxLevel = std::clamp(b.maxLevel, -kLevelLimit, kLevelLimit);
    return b;
}

inline const lotrecords::LevelGrid* levelGrid(const Lot& lot, std::uint32_t id, std::size_t bytesPerCell) {
    const auto it = lot.levelGrids.find(id);
    return it != lot.levelGrids.end() && it->second.bytesPerCell == bytesPerCell ? &it->second : nullptr;
}
inline lotrecords::LevelGrid* levelGrid(Lot& lot, std::uint32_t id, std::size_t bytesPerCell) {
    const auto it = lot.levelGrids.find(id);
    return it != lot.levelGrids.end() && it->second.bytesPerCell == bytesPerCell ? &it->second : nullptr;
}
inline const lotrecords::LevelGrid* heightGrid(const Lot& lot) { return levelGrid(lot, kHeightGrid, 4); }
inline lotrecords::LevelGrid* heightGrid(Lot& lot) { return levelGrid(lot, kHeightGrid, 4); }

// The grid indices of a world corner or tile; none when they lie beyond int.
struct CellIndex {
    int level, i, j;
};
inline std::optional<CellIndex> cellIndex(const Lot& lot, const WorldBounds& b, std::int64_t x, std::int64_t y,
                                          std::int64_t level) {
    const std::int64_t i = x - b.minX, j = y - b.minY;
    if (!fitsInt(i) || !fitsInt(j)) return std::nullopt;
    return CellIndex{lot.levelIndex(level), int(i), int(j)};
}
inline std::span<const std::byte> cellOf(const Lot& lot, const lotrecords::LevelGrid& grid, const WorldBounds& b,
                                         std::int64_t x, std::int64_t y, std::int64_t level) {
    const auto at = cellIndex(lot, b, x, y, level);
    return at ? grid.cell(at->level, at->i, at->j) : std::span<const std::byte>{};
}
inline std::span<std::byte> cellOf(const Lot& lot, lotrecords::LevelGrid& grid, const WorldBounds& b, std::int64_t x,
                                   std::int64_t y, std::int64_t level) {
    const auto at = cellIndex(lot, b, x, y, level);
    return at ? grid.mutableCell(at->level, at->i, at->j) : std::span<std::byte>{};
}

inline const lotrecords::TileGrid* waterGrid(const Lot& lot) {
    const auto it = lot.tileGrids.find(kPondWaterGrid);
    return it != lot.tileGrids.end() && it->second.bytesPerCell == 4 ? &it->second : nullptr;
}
inline lotrecords::TileGrid* waterGrid(Lot& lot) {
    const auto it = lot.tileGrids.find(kPondWaterGrid);
    return it != lot.tileGrids.end() && it->second.bytesPerCell == 4 ? &it->second : nullptr;
}
// The byte offset of water cell (x, y), or none outside the grid and its bytes.
inline std::optional<std::size_t> waterOffset(const lotrecords::TileGrid& g, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= std::int64_t(g.width) || y >= std::int64_t(g.height)) return std::nullopt;
    const std::size_t at = (std::size_t(y) * g.width + std::size_t(x)) * 4;
    if (at + 4 > g.cells.size()) return std::nullopt;
    return at;
}
inline std::optional<float> waterAt(const lotrecords::TileGrid& g, std::int64_t x, std::int64_t y) {
    const auto at = waterOffset(g, x, y);
    if (!at) return std::nullopt;
    float w;
    std::memcpy(&w, g.cells.data() + *at, 4);
    return w;
}
inline void writeWater(lotrecords::TileGrid& g, std::int64_t x, std::int64_t y, float value) {
    if (const auto at = waterOffset(g, x, y)) std::memcpy(g.cells.data() + *at, &value, 4);
}

// A rectangle of corners given by two corners in either order, clipped to the corners of the
// world and to kCornerSpan a side; `clipped` tells that a corner was left out, (outX, outY)
// names the first such one.
struct CornerRect {
    std::int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool clipped = false;
    std::int64_t outX = 0, outY = 0;
};
inline CornerRect cornerRect(const WorldBounds& b, std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    CornerRect r;
    const std::int64_t lx = std::min(ax, bx), hx = std::max(ax, bx), ly = std::min(ay, by), hy = std::max(ay, by);
    r.x0 = std::max<std::int64_t>(lx, b.minX);
    r.x1 = std::min<std::int64_t>(hx, std::int64_t(b.maxX) + 1);
    r.y0 = std::max<std::int64_t>(ly, b.minY);
    r.y1 = std::min<std::int64_t>(hy, std::int64_t(b.maxY) + 1);
    r.x1 = std::min(r.x1, r.x0 + kCornerSpan - 1);
    r.y1 = std::min(r.y1, r.y0 + kCornerSpan - 1);
    if (r.x0 > r.x1 || r.y0 > r.y1) {
        r.x1 = r.x0 - 1;
        r.y1 = r.y0 - 1;
    }
    const bool bad = b.minX >= b.maxX || b.minY >= b.maxY;
    r.clipped = bad || r.x0 != lx || r.x1 != hx || r.y0 != ly || r.y1 != hy;
    if (r.clipped) {
        r.outX = lx < r.x0 || bad ? lx : hx;
        r.outY = ly < r.y0 || bad ? ly : hy;
    }
    if (bad) r.x1 = r.x0 - 1;
    return r;
}

} // namespace ts2::content::grids

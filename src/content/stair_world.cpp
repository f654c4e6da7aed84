// The stair world over a lot's grids, walls and terrain edit.

#include "content/stair_world.hpp"

#include "content/lot.hpp"
#include "content/terrain_grids.hpp"
#include "content/wall_manager.hpp"

#include <array>
#include <optional>

namespace ts2::content {

namespace {

constexpr std::uint32_t kPlatformValue = 4;

// The platform region value of one quarter (bit 1, 2, 4, 8 reads the cell's number 3, 2, 1, 0);
// none outside the grid.
std::optional<std::uint32_t> regionValue(const Lot& lot, const StairTile& t, std::uint8_t bit) {
    const lotrecords::LevelGrid* grid = grids::levelGrid(lot, grids::kPlatformGrid, 16);
    const int level = lot.levelIndex(t.level);
    if (!grid || !grid->contains(level, t.y, t.x)) return std::nullopt;
    // Expects a single side bit: whatever is not 1, 2 or 4 falls through to number 0, so a
    // combined mask would be answered as if it were quarter 8.
    const std::size_t index = bit == 1 ? 3 : bit == 2 ? 2 : bit == 4 ? 1 : 0;
    return grid->u32At(level, t.y, t.x, index);
}

bool platformAt(const Lot& lot, const StairTile& t, std::uint8_t bit) {
    // An empty optional compares unequal to any number, so a lot without the grid and a tile
    // outside it both count as having no platform.
    return regionValue(lot, t, bit) == kPlatformValue;
}

} // namespace

TerrainCorner stairCorner(const WorldBounds& b, const StairTile& c) {
    // Summed in 64 bits, then narrowed. With both minimums 0, stair corner (3, 5) becomes terrain
    // corner (5, 3).
    return {static_cast<std::int32_t>(std::int64_t{b.minX} + c.y),
            static_cast<std::int32_t>(std::int64_t{b.minY} + c.x), c.level};
}

// The functions stored here hold references to the edit and its lot, so the world must not be
// called after either is gone. The bounds are copied and stay as they were at this call.
void bindStairTerrain(StairWorld& w, TerrainEdit& edit) {
    const WorldBounds b = edit.bounds;
    const Lot& lot = edit.lot;
    const auto cornerHeight = [&edit, b](const StairTile& c) { return edit.heightAt(stairCorner(b, c)); };
    const auto inBounds = [b](const StairTile& t) {
        return b.minY <= t.x && t.x <= b.maxY && b.minX <= t.y && t.y <= b.maxX && b.minLevel <= t.level &&
               t.level <= b.maxLevel;
    };
    w.cornerHeight = cornerHeight;
    w.tileInBounds = inBounds;
    w.cornerInBounds = [b](const StairTile& c) {
        // A row of n tiles has n + 1 corners, hence the extra one at the upper end; it is added in
        // 64 bits so the largest bound cannot overflow.
        return b.minY <= c.x && std::int64_t{c.x} <= std::int64_t{b.maxY} + 1 && b.minX <= c.y &&
               std::int64_t{c.y} <= std::int64_t{b.maxX} + 1 && b.minLevel <= c.level && c.level <= b.maxLevel;
    };
    w.minLevel = b.minLevel;
    const std::array<std::int32_t, 2> cornerMin{b.minY, b.minX}, cornerMax{b.maxY + 1, b.maxX + 1};
    w.surfaceHeight = [heights = w.cornerHeight, tiles = w.tileInBounds, b, cornerMin, cornerMax](const StairPoint& p) {
        return stairSurfaceHeight(heights, tiles, p, b.minLevel, b.maxLevel, cornerMin, cornerMax);
    };
    w.waterAt = [&lot, &edit, b](int x, int y) {
        const lotrecords::TileGrid* pond = grids::waterGrid(lot);
        const auto water = pond ? grids::waterAt(*pond, y, x) : std::nullopt;
        // Ground level exactly with the water is not under it, and a missing pond or cell gives
        // false.
        return water && *water > edit.heightAt(stairCorner(b, {x, y, 0}));
    };
    w.platformQuarter = [&lot](const StairTile& t, std::uint8_t bit) { return platformAt(lot, t, bit); };
    w.platformTile = [&lot](const StairTile& t) {
        for (const std::uint8_t bit : {1, 2, 4, 8})
            if (platformAt(lot, t, bit)) return true;
        return false;
    };
    w.platformCorner = [inBounds, &lot](const StairTile& c) {
        struct Touch {
            int dx, dy;
            std::uint8_t a, b;
        };
        // The four tiles that share a corner, each with the two quarters that touch it. For corner
        // (5, 5), tile (4, 4) meets it at its high x and high y end, so its +y and +x quarters (2
        // and 4) are asked.
        static constexpr std::array<Touch, 4> touching{{{-1, -1, 2, 4}, {0, -1, 1, 2}, {0, 0, 1, 8}, {-1, 0, 4, 8}}};
        for (const Touch& t : touching) {
            const StairTile tile{c.x + t.dx, c.y + t.dy, c.level};
            if (inBounds(tile) && (platformAt(lot, tile, t.a) || platformAt(lot, tile, t.b))) return true;
        }
        return false;
    };
    w.regionBelow = [inBounds, &lot](const StairTile& t) {
        const StairTile below{t.x, t.y, t.level - 1};
        if (!inBounds(below)) return false;
        const auto first = regionValue(lot, below, 1);
        // All four quarters must hold the same number, 3 or 5; a mixed tile fails below.
        if (!first || (*first != 3 && *first != 5)) return false;
        for (const std::uint8_t bit : {2, 4, 8})
            if (regionValue(lot, below, bit) != first) return false;
        return true;
    };
    w.wallBetween = [&edit](float x0, float y0, float x1, float y1, int level) {
        return edit.walls.hasWall(WallSegment{y0, x0, y1, x1, level});
    };
    w.walls = [&lot] {
        std::vector<StairWorld::Wall> list;
        if (!lot.wallGraph) return list;
        const auto& graph = *lot.wallGraph;
        for (const auto& wall : graph.walls) {
            const auto* a = graph.node(static_cast<int>(wall.nodeA));
            const auto* c = graph.node(static_cast<int>(wall.nodeB));
            if (a && c) list.push_back({a->y, a->x, c->y, c->x, a->level});
        }
        return list;
    };
    w.canSetCorner = [&edit, b](const StairTile& c, float h) {
        return edit.canSetHeight(stairCorner(b, c), h, TerrainEdit::kHeightFlags, nullptr);
    };
    // Moves the corner without asking whether it may move, so canSetCorner has to be asked first
    // with the same height. The false leaves the floor veto out for the levels above.
    w.setCorner = [&edit, b](const StairTile& c, float h) { edit.setHeight(stairCorner(b, c), h, false); };
}

} // namespace ts2::content

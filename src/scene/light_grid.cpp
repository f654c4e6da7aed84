/*
 * Turns one lot level into the graph that light can spread over. makeLevelFloor reduces the stored
 * floor records and the mapped walls to a LevelFloor, one floor flag and one set of wall bits per
 * tile. makeLightGrid splits each floored tile into four cells and works in a fixed order: it
 * closes directions at walls tile by tile, lets linkCell agree each remaining opening with the
 * neighbour, and last has closeCorners drop diagonals that would slip past a wall's end. Input
 * that is empty or too large gives a plan or grid of width 0, for which LightGrid::valid is false.
 */
#include "scene/light_grid.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace ts2::scene {

namespace {

// At 256 tiles a side a grid has at most 512 by 512 cells, so the 32-bit products y * width + x
// used as indices below stay far from overflow.
constexpr std::int32_t kGridTileLimit = 256;
constexpr std::int32_t kGridLevelLimit = 64;

void warnTooLarge() {
    log::warnOnce("light grid: a level past 64 or a lot larger than 256 tiles is left unlit", __FILE__, __LINE__);
}

// Walks the wall one tile step at a time. A wall between two tiles is recorded in both, each
// seeing it as its own edge.
void markWall(LevelFloor& plan, const wallruns::MappedWall& w) {
    const std::int64_t dx = std::int64_t(w.x1) - w.x0;
    const std::int64_t dy = std::int64_t(w.y1) - w.y0;
    const std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    // Only walls along an axis or at exactly 45 degrees can be walked in unit steps. A segment of
    // no length, or one from (0, 0) to (2, 1), is dropped.
    if (n == 0 || (dx != 0 && dy != 0 && std::llabs(dx) != std::llabs(dy))) return;
    // The wall map keeps corners within 0..256; longer segments mark only what lies on the plan.
    if (n > 2 * kGridTileLimit + 2) return;
    const int sx = (dx > 0) - (dx < 0);
    const int sy = (dy > 0) - (dy < 0);
    const auto mark = [&](std::int64_t tx, std::int64_t ty, std::uint8_t bit) {
        if (tx < 0 || ty < 0 || tx >= plan.width || ty >= plan.height) return;
        plan.walls[std::size_t(ty * plan.width + tx)] |= bit;
    };
    std::int64_t x = w.x0, y = w.y0;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t nx = x + sx, ny = y + sy;
        // The lower corner of the step names the tile whichever way the wall was drawn. A step
        // from (3, 2) to (2, 3) crosses tile (2, 2), and as sx is -1 and sy is 1 it sets bit 16
        // there.
        const std::int64_t tx = std::min(x, nx), ty = std::min(y, ny);
        if (sy == 0) {
            // The line at y is the high-y edge of the row before it and the low-y edge of the row
            // after it. On the plan's rim one of the two lies outside, and mark ignores it.
            mark(tx, ty - 1, 4);
            mark(tx, ty, 1);
        } else if (sx == 0) {
            mark(tx - 1, ty, 8);
            mark(tx, ty, 2);
        } else {
            mark(tx, ty, sx == sy ? 32 : 16);
        }
        x = nx;
        y = ny;
    }
}

// Closes directions of slot `slot` in the tile's cells (ix, iy each 0 or 1).
struct TileCells {
    LightGrid& grid;
    std::int32_t x, y;
    // The result of cellAt is dereferenced unchecked, so x and y must name a tile of the grid.
    LightGrid::Slot& at(int ix, int iy, int slot) {
        return grid.cellAt(2 * x + ix, 2 * y + iy)->slots[std::size_t(slot)];
    }
    // Only clears bits, so the closings of several walls on one tile add up in any order.
    void close(int ix, int iy, int slot, std::initializer_list<int> directions) {
        LightGrid::Slot& s = at(ix, iy, slot);
        for (const int k : directions) s.open = std::uint8_t(s.open & ~(1u << k));
    }
    // Copies the whole slot, with its used flag and the directions the edge walls have closed. It
    // must therefore run after the edge walls and before the diagonal's own closings, which differ
    // between the two sides.
    void copyToSlot1() {
        for (int iy = 0; iy < 2; ++iy)
            for (int ix = 0; ix < 2; ++ix) at(ix, iy, 1) = at(ix, iy, 0);
    }
    void setRoom(int slot, std::int16_t room) {
        for (int iy = 0; iy < 2; ++iy) {
            for (int ix = 0; ix < 2; ++ix) {
                at(ix, iy, slot).room = room;
                at(ix, iy, slot).outside = room == 0 ? 1 : 0;
            }
        }
    }
};

bool bitOf(std::uint8_t mask, int k) { return (mask >> k) & 1u; }
void setBit(std::uint8_t& mask, int k, bool on) {
    mask = on ? std::uint8_t(mask | (1u << k)) : std::uint8_t(mask & ~(1u << k));
}

// Settles, for each direction, which slot of this cell meets which slot of the neighbour. An
// opening survives only if both sides left it open; once every cell has been visited, the open
// bits agree in both directions and unused slots have none left.
void linkCell(LightGrid& grid, std::int32_t cx, std::int32_t cy) {
    LightGrid::Cell& cell = *grid.cellAt(cx, cy);
    for (int k = 0; k < 8; ++k) {
        LightGrid::Cell* r =
            grid.cellAt(cx + kLightGridSteps[std::size_t(k)][0], cy + kLightGridSteps[std::size_t(k)][1]);
        LightGrid::Slot& s0 = cell.slots[0];
        LightGrid::Slot& s1 = cell.slots[1];
        if (!r) {
            setBit(s0.open, k, false);
            setBit(s1.open, k, false);
            continue;
        }
        const int back = (k + 4) % 8;
        const bool a0 = s0.used && bitOf(s0.open, k);
        const bool a1 = s1.used && bitOf(s1.open, k);
        const bool b0 = r->slots[0].used && bitOf(r->slots[0].open, back);
        const bool b1 = r->slots[1].used && bitOf(r->slots[1].open, back);
        // Pairs this cell's slot with R's slot: each side's far bit tells the other's slot.
        const auto pair = [&](LightGrid::Slot& mine, int theirs, bool mineIsOne) {
            setBit(mine.farSlot, k, theirs == 1);
            setBit(r->slots[std::size_t(theirs)].farSlot, back, mineIsOne);
        };
        // Both sides of a diagonal reach this border, so slot 0 may only meet slot 0 and slot 1
        // only slot 1. Crossing them over would carry light through the wall.
        if (a0 && a1) {
            if (b0) {
                pair(s0, 0, false);
            } else {
                setBit(s0.open, k, false);
            }
            if (b1) {
                pair(s1, 1, true);
            } else {
                setBit(s1.open, k, false);
            }
        } else if (a0) {
            // A single open slot takes whichever slot the neighbour has open, slot 0 first. This
            // is how slot 1 of a cut tile comes to meet slot 0 of an uncut one, which is what
            // farSlot records.
            if (b0) {
                pair(s0, 0, false);
            } else if (b1) {
                pair(s0, 1, false);
            } else {
                setBit(s0.open, k, false);
            }
            setBit(s1.open, k, false);
        } else if (a1) {
            setBit(s0.open, k, false);
            if (b0) {
                pair(s1, 0, true);
            } else if (b1) {
                pair(s1, 1, true);
            } else {
                setBit(s1.open, k, false);
            }
        } else {
            setBit(s0.open, k, false);
            setBit(s1.open, k, false);
        }
    }
}

// Keeps a diagonal open only where light could also go round through the two straight steps.
void closeCorners(LightGrid& grid, std::int32_t cx, std::int32_t cy) {
    LightGrid::Cell& cell = *grid.cellAt(cx, cy);
    // Direction d lies between the straight directions k and k + 2: for k = 6 these are 6 and 0,
    // with diagonal 7 between them.
    for (int k = 0; k < 8; k += 2) {
        const int d = k + 1;
        for (LightGrid::Slot& slot : cell.slots) {
            if (!slot.used || !bitOf(slot.open, d)) continue;
            const bool side = bitOf(slot.farSlot, d);
            const auto path = [&](int first, int second) {
                if (!bitOf(slot.open, first)) return false;
                const LightGrid::Cell* mid = grid.cellAt(cx + kLightGridSteps[std::size_t(first)][0],
                                                         cy + kLightGridSteps[std::size_t(first)][1]);
                if (!mid) return false;
                const LightGrid::Slot& met = mid->slots[bitOf(slot.farSlot, first) ? 1 : 0];
                // The detour must end at the same slot of the far cell as the direct diagonal;
                // arriving on the other side of a diagonal wall does not count.
                return met.used && bitOf(met.open, second) && bitOf(met.farSlot, second) == side;
            };
            const int turned = (k + 2) % 8;
            if (path(k, turned) || path(turned, k)) continue;
            // Both ends are closed so that the link stays mutual. Only odd directions are cleared
            // here while path reads only even ones, so the order in which cells are visited does
            // not matter.
            setBit(slot.open, d, false);
            if (LightGrid::Cell* diagonal =
                    grid.cellAt(cx + kLightGridSteps[std::size_t(d)][0], cy + kLightGridSteps[std::size_t(d)][1]))
                setBit(diagonal->slots[side ? 1 : 0].open, (d + 4) % 8, false);
        }
    }
}

} // namespace

bool LightGrid::valid() const {
    return width >= 1 && width <= kGridTileLimit && height >= 1 && height <= kGridTileLimit &&
           cells.size() == std::size_t(4) * std::size_t(width) * std::size_t(height) &&
           tiles.size() == std::size_t(width) * std::size_t(height);
}

const LightGrid::Cell* LightGrid::cellAt(std::int32_t cx, std::int32_t cy) const {
    // The size is checked first, which keeps 2 * width from overflowing; the later check against
    // cells.size() covers a grid whose vector does not match its size.
    if (width < 1 || width > kGridTileLimit || height < 1 || height > kGridTileLimit) return nullptr;
    if (cx < 0 || cx >= 2 * width || cy < 0 || cy >= 2 * height) return nullptr;
    const std::size_t index = std::size_t(cy) * std::size_t(2 * width) + std::size_t(cx);
    return index < cells.size() ? &cells[index] : nullptr;
}

LightGrid::Cell* LightGrid::cellAt(std::int32_t cx, std::int32_t cy) {
    // Casting const away is allowed here because this overload runs only on a non-const grid.
    return const_cast<Cell*>(static_cast<const LightGrid&>(*this).cellAt(cx, cy));
}

LevelFloor makeLevelFloor(const content::Lot& lot, std::int32_t level,
                          const std::vector<wallruns::MappedWall>& wallMap) {
    LevelFloor plan;
    const auto found = lot.levelGrids.find(0);
    const lotrecords::LevelGrid* grid = found == lot.levelGrids.end() ? nullptr : &found->second;
    const std::int64_t g = lot.groundLevelIndex();
    const bool tooLarge =
        grid && (grid->sizeX > std::uint32_t(kGridTileLimit) || grid->sizeY > std::uint32_t(kGridTileLimit));
    if (level >= kGridLevelLimit) {
        warnTooLarge();
        return plan;
    }
    if (level < -g) {
        if (tooLarge) warnTooLarge();
        return plan;
    }
    if (!grid || grid->sizeX == 0 || grid->sizeY == 0) return plan;
    if (tooLarge) {
        warnTooLarge();
        return plan;
    }
    plan.level = level;
    plan.width = std::int32_t(grid->sizeX);
    plan.height = std::int32_t(grid->sizeY);
    const std::size_t count = std::size_t(plan.width) * std::size_t(plan.height);
    plan.floor.assign(count, 0);
    plan.walls.assign(count, 0);
    // The ground index shifts lot levels to stored ones: with an index of 2, level -1 is stored as
    // 1. Levels below -g have already returned, so this is never negative.
    const std::int64_t stored = g + level;
    const auto floored = [&](std::int64_t l, int x, int y) {
        if (l < 0 || l > kGridLevelLimit * 2 || !grid->contains(int(l), x, y)) return false;
        for (std::size_t q = 0; q < 4; ++q)
            if (grid->u16At(int(l), x, y, q) != 0) return true;
        return false;
    };
    // A tile also counts when the level above has a floor record over it, and on level 0 every
    // tile counts.
    for (int y = 0; y < plan.height; ++y)
        for (int x = 0; x < plan.width; ++x)
            plan.floor[std::size_t(y * plan.width + x)] =
                level == 0 || floored(stored, x, y) || floored(stored + 1, x, y) ? 1 : 0;
    for (const wallruns::MappedWall& wall : wallMap)
        if (wall.level == level) markWall(plan, wall);
    // roomAt is still empty, so the caller has to set it before makeLightGrid if any slot is to
    // get a room.
    return plan;
}

LightGrid makeLightGrid(const LevelFloor& plan) {
    LightGrid grid;
    if (plan.width > kGridTileLimit || plan.height > kGridTileLimit) {
        log::warnOnce("light grid: a level larger than 256 tiles is left unlit", __FILE__, __LINE__);
        return grid;
    }
    // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
    // counts.
    const std::size_t count = std::size_t(std::max(plan.width, 0)) * std::size_t(std::max(plan.height, 0));
    if (plan.width <= 0 || plan.height <= 0 || plan.floor.size() != count || plan.walls.size() != count) return grid;
    grid.level = plan.level;
    grid.width = plan.width;
    grid.height = plan.height;
    grid.cells.assign(4 * count, {});
    grid.tiles.assign(count, {});

    for (std::int32_t y = 0; y < grid.height; ++y) {
        for (std::int32_t x = 0; x < grid.width; ++x) {
            const std::size_t t = std::size_t(y * grid.width + x);
            if (!plan.floor[t]) continue;
            grid.tiles[t].hasFloor = 1;
            TileCells cells{grid, x, y};
            for (int iy = 0; iy < 2; ++iy)
                for (int ix = 0; ix < 2; ++ix) cells.at(ix, iy, 0).used = 1;
        }
    }
    for (std::int32_t y = 0; y < grid.height; ++y) {
        for (std::int32_t x = 0; x < grid.width; ++x) {
            const std::size_t t = std::size_t(y * grid.width + x);
            if (!plan.floor[t]) continue;
            const std::uint8_t bits = plan.walls[t];
            TileCells c{grid, x, y};
            // Each edge wall closes the three directions that cross it, on the two cells beside
            // it: for the low-y edge these are 0, 1 and 7, the steps with y - 1.
            if (bits & 1) {
                c.close(0, 0, 0, {0, 1, 7});
                c.close(1, 0, 0, {0, 1, 7});
            }
            if (bits & 2) {
                c.close(0, 0, 0, {1, 2, 3});
                c.close(0, 1, 0, {1, 2, 3});
            }
            if (bits & 4) {
                c.close(0, 1, 0, {3, 4, 5});
                c.close(1, 1, 0, {3, 4, 5});
            }
            if (bits & 8) {
                c.close(1, 0, 0, {5, 6, 7});
                c.close(1, 1, 0, {5, 6, 7});
            }
            // Slot 0 is the side of the low corner, slot 1 that of the high corner. A cell wholly
            // on the other side keeps its slot, open only towards the tile's middle: cell (1, 1)
            // leaves slot 0 just directions 0, 1 and 2.
            if (bits & 16) {
                c.copyToSlot1();
                c.close(0, 1, 0, {4, 5});
                c.close(1, 1, 0, {3, 4, 5, 6, 7});
                c.close(1, 0, 0, {5, 6});
                c.close(0, 1, 1, {1, 2});
                c.close(0, 0, 1, {0, 1, 2, 3, 7});
                c.close(1, 0, 1, {0, 1});
                grid.tiles[t].diagonal = 1;
            }
            if (bits & 32) {
                c.copyToSlot1();
                c.close(0, 0, 0, {2, 3});
                c.close(0, 1, 0, {1, 2, 3, 4, 5});
                c.close(1, 1, 0, {3, 4});
                c.close(0, 0, 1, {0, 7});
                c.close(1, 0, 1, {0, 1, 5, 6, 7});
                c.close(1, 1, 1, {6, 7});
                grid.tiles[t].diagonal = 2;
            }
            const auto room = [&](float px, float py) -> std::int16_t {
                return plan.roomAt ? plan.roomAt(px, py) : std::int16_t(0);
            };
            const float fx = float(x), fy = float(y);
            switch (grid.tiles[t].diagonal) {
            case 0: c.setRoom(0, room(fx + 0.5f, fy + 0.5f)); break;
            case 1:
                // The two points lie a quarter tile in from opposite corners, clear of the
                // diagonal, so each look-up falls on its own side.
                c.setRoom(0, room(fx + 0.25f, fy + 0.25f));
                c.setRoom(1, room(fx + 0.75f, fy + 0.75f));
                break;
            default:
                c.setRoom(0, room(fx + 0.75f, fy + 0.25f));
                c.setRoom(1, room(fx + 0.25f, fy + 0.75f));
                break;
            }
        }
    }
    // All wall closings must be in place before linking, and all cells linked before corners are
    // tested, since closeCorners reads the farSlot and open bits of neighbouring cells.
    for (std::int32_t cy = 0; cy < 2 * grid.height; ++cy)
        for (std::int32_t cx = 0; cx < 2 * grid.width; ++cx) linkCell(grid, cx, cy);
    for (std::int32_t cy = 0; cy < 2 * grid.height; ++cy)
        for (std::int32_t cx = 0; cx < 2 * grid.width; ++cx) closeCorners(grid, cx, cy);
    return grid;
}

} // namespace ts2::scene

/*
 * Lights a floor's grid, which has two cells a tile each way and two slots a cell, and reads the
 * light back at a point. lightFloor resets the slots to ambient, admits the sources worth
 * lighting, then seeds and spreads them in groups of nearly equal falloff, smallest first. Light
 * isn't summed: a slot channel is replaced only when a source or a neighbour offers more.
 * FloorLighter carries one work budget through all these stages, and when it runs out the rest is
 * left undone. sampleFloorLight reads a single slot, without blending between cells.
 */
#include "scene/floor_light.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

namespace {

// A cell bound from a tile coordinate: clamped so that any float gives a bound just past the grid.
std::int32_t clampedFloor(float v) {
    // Converting a NaN or an out-of-range float to an integer is undefined, so these are caught
    // before the cast.
    if (std::isnan(v) || v <= -2.0f) return -1;
    if (v >= 514.0f) return 514;
    return std::int32_t(std::floor(v));
}

// Picks the cells whose centres lie within the source's rectangle: 1 to 3 tiles gives cells 2 to
// 5. The ends are put in order, so a source of no width at 1, which gives 2 and 1, still covers
// cells 1 and 2. A rectangle off the grid comes out with its last cell before its first.
CellRect areaOf(const LightGrid& grid, const LightSource& source) {
    const std::int32_t a = clampedFloor(2 * source.minX + 0.5f);
    const std::int32_t b = clampedFloor(2 * source.minY + 0.5f);
    const std::int32_t c = clampedFloor(2 * source.maxX - 0.5f);
    const std::int32_t d = clampedFloor(2 * source.maxY - 0.5f);
    return {std::max(std::min(a, c), 0), std::max(std::min(b, d), 0), std::min(std::max(a, c), 2 * grid.width - 1),
            std::min(std::max(b, d), 2 * grid.height - 1)};
}

struct FloorLighter {
    LightGrid& grid;
    const FloorStop& stops;
    // Shared by all sources of one run. It is signed because a charge may take it below 0, so
    // tests compare with 0 rather than look for equality.
    std::int64_t budget = kFloorLightBudget;

    // The coordinates must lie on the grid, since the pointer is used unchecked; areaOf and spread
    // clamp theirs.
    LightGrid::Cell& cell(std::int32_t cx, std::int32_t cy) { return *grid.cellAt(cx, cy); }

    bool inRoom(const LightGrid::Slot& slot, const LightSource& source) const {
        return slot.used && slot.room == source.room;
    }

    // Whether no floor between the source's level and the grid's stops light at the cell.
    bool pathDown(std::int32_t cx, std::int32_t cy, const LightSource& source) {
        // A source on level 3 over a grid on level 1 tests the floors of levels 3 and 2. On the
        // same level nothing is tested, and without a `stops` function nothing blocks.
        for (std::int32_t k = source.level; k > grid.level; --k) {
            --budget;
            if (stops && stops(cx, cy, k)) return false;
        }
        return true;
    }

    // A source is admitted once a single cell of its area is in its room with a clear path down.
    // No light is written here.
    bool admits(const LightSource& source) {
        if (source.level < grid.level) return false;
        // Widened first, so that the difference of two extreme levels can't overflow.
        if (std::int64_t(source.level) - grid.level > kFloorLightLevelReach) {
            log::warnOnce("floor light: a light more than 32 levels above a floor leaves it unlit", __FILE__, __LINE__);
            return false;
        }
        // A NaN falloff would break the ordering that the sort in lightFloor relies on.
        if (!std::isfinite(source.falloff)) return false;
        const CellRect area = areaOf(grid, source);
        if (area.lastY < area.firstY) return false;
        for (std::int32_t cy = area.firstY; cy <= area.lastY; ++cy) {
            for (std::int32_t cx = area.firstX; cx <= area.lastX && budget > 0; ++cx) {
                --budget;
                const LightGrid::Cell& c = cell(cx, cy);
                if (!inRoom(c.slots[0], source) && !inRoom(c.slots[1], source)) continue;
                if (pathDown(cx, cy, source)) return true;
            }
            if (budget <= 0) return false;
        }
        return false;
    }

    // Writes the source's own light into the slots of its room and adds each cell that rose to
    // `collected`, where the spreading will start.
    bool seed(const LightSource& source, CellRect& collected) {
        const CellRect area = areaOf(grid, source);
        if (area.lastY < area.firstY) return false;
        bool any = false;
        const std::int32_t levels = source.level - grid.level;
        for (std::int32_t cy = area.firstY; cy <= area.lastY && budget > 0; ++cy) {
            for (std::int32_t cx = area.firstX; cx <= area.lastX && budget > 0; ++cx) {
                --budget;
                LightGrid::Cell& c = cell(cx, cy);
                if (!inRoom(c.slots[0], source) && !inRoom(c.slots[1], source)) continue;
                float s = source.floorScale;
                if (levels > 0) {
                    if (source.interFloorFalloff >= 1) continue;
                    if (!pathDown(cx, cy, source)) continue;
                    // Each level crossed takes its part of what is left: two levels at 0.25 leave
                    // 0.75 * 0.75 = 0.5625 of the floor scale.
                    for (std::int32_t k = 0; k < levels; ++k) s *= 1 - source.interFloorFalloff;
                }
                bool rose = false;
                for (LightGrid::Slot& slot : c.slots) {
                    // Slots are tested one by one, since the two of a cell can belong to different
                    // rooms.
                    if (!inRoom(slot, source)) continue;
                    for (std::size_t ch = 0; ch < 3; ++ch) {
                        const float v = s * source.color[ch];
                        if (v > slot.light[ch]) {
                            slot.light[ch] = v;
                            // The mark makes this slot a source for the first step of the
                            // spreading.
                            slot.changed = 1;
                            rose = true;
                        }
                    }
                }
                if (rose) {
                    collected.include(cx, cy);
                    any = true;
                }
            }
        }
        return any;
    }

    // The spreading factor of a straight (0) and a diagonal (1) step, and 1 / (1 + factor).
    std::array<double, 2> factor{0, 0};
    std::array<double, 2> share{0, 0};

    // 1.4 is about the length of a diagonal step. A factor of 0.25 gives 0.35 on the diagonal, and
    // shares of 0.8 and about 0.74.
    void setFactor(double x) {
        factor = {x, x * 1.4};
        share = {1.0 / (1.0 + factor[0]), 1.0 / (1.0 + factor[1])};
    }

    // Raises the cell's slots towards their neighbours in the directions; the raised channels.
    int pull(std::int32_t cx, std::int32_t cy, const std::array<int, 3>& directions, bool changedOnly) {
        if (budget <= 0) return 0;
        --budget;
        int raised = 0;
        const std::int32_t cellsX = 2 * grid.width, cellsY = 2 * grid.height;
        LightGrid::Cell& c = grid.cells[std::size_t(cy) * std::size_t(cellsX) + std::size_t(cx)];
        for (LightGrid::Slot& slot : c.slots) {
            if (!slot.used) continue;
            for (const int k : directions) {
                if (!((slot.open >> k) & 1u)) continue;
                const std::int32_t nx = cx + kLightGridSteps[std::size_t(k)][0];
                const std::int32_t ny = cy + kLightGridSteps[std::size_t(k)][1];
                if (nx < 0 || ny < 0 || nx >= cellsX || ny >= cellsY) continue;
                const LightGrid::Cell& n = grid.cells[std::size_t(ny) * std::size_t(cellsX) + std::size_t(nx)];
                // Bit k of `farSlot` says which of the neighbour's two slots lies across direction
                // k.
                const LightGrid::Slot& from = n.slots[(slot.farSlot >> k) & 1u];
                if (!from.used || (changedOnly && !from.changed)) continue;
                const double d = factor[std::size_t(k % 2)];
                const double keep = share[std::size_t(k % 2)];
                bool rose = false;
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    const double own = slot.light[ch];
                    const double theirs = from.light[ch];
                    // The same as asking whether `own` is below the neighbour's share. With factor
                    // 0.25, a neighbour at 1 raises 0.5 to 0.8 + 0.01 = 0.81; the extra 0.01 puts
                    // it past the test, so the same neighbour doesn't raise it again.
                    if (own * d < theirs - own) {
                        slot.light[ch] = float(theirs * keep + 0.01);
                        rose = true;
                        ++raised;
                    }
                }
                if (rose) {
                    // `changed` lets later pulls of this same step see the rise, while
                    // `changedNow` carries it over to the next step.
                    slot.changed = 1;
                    slot.changedNow = 1;
                }
            }
        }
        return raised;
    }

    // Sweeps each row forth and back, then each column. A cell raised early in a sweep feeds those
    // after it, so light can run a long way in one step. `r` is widened as cells beyond it rise,
    // while `next` gathers only the cells that rose.
    int step(CellRect& r, CellRect& next) {
        int raised = 0;
        const std::int32_t cellsX = 2 * grid.width, cellsY = 2 * grid.height;
        for (std::int32_t y = r.firstY; y <= r.lastY; ++y) {
            // Looks one cell past the edge, and the bound is read afresh each time: from 4 to 6, a
            // rise in cell 7 moves the edge there and cell 8 is tried next.
            for (std::int32_t cx = r.firstX; cx <= r.lastX + 1 && cx < cellsX; ++cx) {
                const int n = pull(cx, y, {1, 2, 3}, true);
                if (n == 0) continue;
                raised += n;
                next.include(cx, y);
                if (cx > r.lastX) r.lastX = cx;
            }
            for (std::int32_t cx = r.lastX; cx >= r.firstX - 1 && cx >= 0; --cx) {
                const int n = pull(cx, y, {5, 6, 7}, true);
                if (n == 0) continue;
                raised += n;
                next.include(cx, y);
                if (cx < r.firstX) r.firstX = cx;
            }
        }
        for (std::int32_t cx = r.firstX; cx <= r.lastX; ++cx) {
            for (std::int32_t y = r.firstY; y <= r.lastY + 1 && y < cellsY; ++y) {
                const int n = pull(cx, y, {7, 0, 1}, false);
                if (n == 0) continue;
                raised += n;
                next.include(cx, y);
                if (y > r.lastY) r.lastY = y;
            }
            for (std::int32_t y = r.lastY; y >= r.firstY - 1 && y >= 0; --y) {
                const int n = pull(cx, y, {3, 4, 5}, true);
                if (n == 0) continue;
                raised += n;
                next.include(cx, y);
                if (y < r.firstY) r.firstY = y;
            }
        }
        // Only slots raised in this step stay marked for the next one. The widened rectangle takes
        // in every cell raised, so no mark is missed.
        for (std::int32_t y = r.firstY; y <= r.lastY; ++y) {
            for (std::int32_t cx = r.firstX; cx <= r.lastX; ++cx) {
                for (LightGrid::Slot& slot : cell(cx, y).slots) {
                    slot.changed = slot.changedNow;
                    slot.changedNow = 0;
                }
            }
        }
        return raised;
    }

    void spread(CellRect r, double x) {
        if (budget <= 0) return;
        // Charged for the whole grid at once, because the marks of all cells are cleared below.
        budget -= std::int64_t(grid.cells.size());
        setFactor(x);
        r.firstX = std::max(r.firstX, 0);
        r.firstY = std::max(r.firstY, 0);
        r.lastX = std::min(r.lastX, 2 * grid.width - 1);
        r.lastY = std::min(r.lastY, 2 * grid.height - 1);
        // lightFloor resets `changed` but not this mark, and step copies it into `changed`, so an
        // old one would count as a rise.
        for (LightGrid::Cell& c : grid.cells)
            for (LightGrid::Slot& slot : c.slots) slot.changedNow = 0;
        const std::int32_t steps = std::clamp(grid.propagationSteps, 0, 1000);
        for (std::int32_t i = 0; i < steps; ++i) {
            if (r.empty() || budget <= 0) return;
            CellRect next;
            // A step that raises nothing would leave the next one nothing to do.
            if (step(r, next) == 0) return;
            r = next;
        }
    }
};

} // namespace

void CellRect::include(std::int32_t x, std::int32_t y) {
    // An empty rectangle has no bounds worth comparing, so the first cell replaces them. From {2,
    // 3, 2, 3}, adding (5, 1) gives {2, 1, 5, 3}.
    if (empty()) {
        *this = {x, y, x, y};
        return;
    }
    firstX = std::min(firstX, x);
    firstY = std::min(firstY, y);
    lastX = std::max(lastX, x);
    lastY = std::max(lastY, y);
}

// False means that the budget ran out and the light in the grid is only partly worked out; an
// invalid grid is left alone and gives true.
bool lightFloor(LightGrid& grid, const std::vector<LightSource>& sources, const FloorStop& stops) {
    if (!grid.valid()) return true;
    for (LightGrid::Cell& c : grid.cells) {
        for (LightGrid::Slot& slot : c.slots) {
            if (!slot.used) continue;
            slot.light = slot.outside ? grid.outsideAmbient : grid.insideAmbient;
            slot.changed = 0;
        }
    }
    FloorLighter lighter{grid, stops};
    std::vector<const LightSource*> admitted;
    for (const LightSource& source : sources) {
        if (lighter.budget <= 0) break;
        if (lighter.admits(source)) admitted.push_back(&source);
    }
    // Falloffs A 0.5, B 0.2 and C 0.5 sort to A, C, B, and the reversal below makes that B, C, A.
    std::stable_sort(admitted.begin(), admitted.end(),
                     [](const LightSource* a, const LightSource* b) { return a->falloff > b->falloff; });
    // Smallest falloff first; among equal ones the later source first.
    std::reverse(admitted.begin(), admitted.end());
    for (std::size_t i = 0; i < admitted.size();) {
        const float f = admitted[i]->falloff;
        CellRect collected;
        bool rose = lighter.seed(*admitted[i], collected);
        // Compared with the first of the group, not the one before: 0.200 and 0.208 go together,
        // 0.216 starts a new group. seed stands before the || so that it runs even when an earlier
        // source has raised something.
        for (++i; i < admitted.size() && std::fabs(admitted[i]->falloff - f) < 0.01f; ++i)
            rose = lighter.seed(*admitted[i], collected) || rose;
        // The whole group spreads once, with the falloff of its first source.
        if (rose) lighter.spread(collected, double(f * grid.floorThreshold));
    }
    return lighter.budget > 0;
}

std::array<float, 3> sampleFloorLight(const LightGrid& grid, float x, float y) {
    // The negated comparisons turn away NaN as well as negative coordinates, before the casts
    // below.
    if (!grid.valid() || !(x >= 0) || !(y >= 0) || x >= float(grid.width) || y >= float(grid.height)) return {0, 0, 0};
    const std::int32_t tx = std::int32_t(std::floor(x));
    const std::int32_t ty = std::int32_t(std::floor(y));
    const LightGrid::Tile& tile = grid.tiles[std::size_t(ty * grid.width + tx)];
    if (!tile.hasFloor) return {0, 0, 0};
    // Offsets from the tile's centre, whose signs pick one of its four cells: x = 3.7 gives u =
    // 0.2 and cell column 7.
    const float u = x - float(tx) - 0.5f;
    const float v = y - float(ty) - 0.5f;
    const LightGrid::Cell* cell = grid.cellAt(2 * tx + (u >= 0 ? 1 : 0), 2 * ty + (v >= 0 ? 1 : 0));
    std::size_t slotIndex = 0;
    // A diagonal splits the tile in two, and the slot is the side the point is on. At u = 0.2, v =
    // -0.3 both kinds give slot 0: the sum is below 0, and u is above v. Without a diagonal slot 0
    // serves the whole cell.
    if (tile.diagonal == 1) slotIndex = u + v >= 0 ? 1 : 0;
    if (tile.diagonal == 2) slotIndex = u > v ? 0 : 1;
    const LightGrid::Slot& slot = cell->slots[slotIndex];
    if (!slot.used) return {0, 0, 0};
    std::array<float, 3> light = slot.light;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        // The ambient comes off before the doubling: an outside slot at 0.75 with ambient 0.25
        // gives 1, while without the subtraction it gives 1.5.
        if (grid.outdoorSampleLessAmbient && slot.outside) light[ch] -= grid.outsideAmbient[ch];
        light[ch] *= 2;
    }
    return light;
}

} // namespace ts2::scene

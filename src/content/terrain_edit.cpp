/*
 * Reads and moves terrain corners of a lot, keeps its storeys apart and resettles pond water after
 * the ground has moved. A height move writes the corner, pushes levels that have come too close,
 * usually carries the upper levels along, and then settles the pond around that corner. The
 * settling needs the ground height from before the move, so callers read it first. Changed heights
 * and water values go into a shared TerrainChanges record, which can later swap them back and
 * forth on the lot. The levelling functions for walls and rectangles are loops over trySetHeight
 * that decide which corners to move and gather the refusals.
 */
#include "content/terrain_edit.hpp"

#include "content/lot.hpp"
#include "content/lot_heights.hpp"
#include "content/terrain_grids.hpp"
#include "content/wall_manager.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ts2::content {

namespace {

// A push restores a gap of 0.75, but starts only when the gap is 0.703125 (0.75 less the slack) or
// smaller, so tiny differences do not set off a chain of writes.
constexpr float kLevelGap = 0.75f;
constexpr float kGapSlack = 0.046875f;
// A corner is wet while its ground stands at most 0.3 above its water value, even if that water
// lies below the ground. Dry corners without a wet neighbour get water 0.5 below the ground, which
// is past the 0.3 limit and so reads as dry.
constexpr float kWetDepth = 0.3f;
constexpr float kDryDepth = 0.5f;
constexpr float kBankStep = 0.1f;

// Unlike ==, this tells 0.0 from -0.0 and finds a NaN equal to its own copy.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The eight corners around a corner, in the order the water rule walks them.
constexpr std::array<std::array<int, 2>, 8> kAround{
    {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

} // namespace

// ---- the record

void TerrainChanges::recordHeight(const TerrainCorner& c, float before, float after) {
    // The first "before" is kept however often the corner is written: a move from 1 to 2 and then
    // to 3 leaves the single entry 1 to 3, so one swap restores the state before the whole action.
    const auto key = std::make_tuple(c.x, c.y, c.level);
    const auto it = heights.find(key);
    if (it == heights.end()) heights.emplace(key, HeightChange{c.x, c.y, c.level, before, after});
    else it->second.after = after;
}

void TerrainChanges::recordWater(std::int32_t x, std::int32_t y, float before, float after) {
    const auto key = std::make_pair(x, y);
    const auto it = water.find(key);
    if (it == water.end()) water.emplace(key, WaterChange{x, y, before, after});
    else it->second.after = after;
}

// Writes the "before" values into the lot and then swaps each pair, so a first call undoes the
// action, a second redoes it, and so on.
void TerrainChanges::applyTo(Lot& lot) {
    // The same bounds the edit addressed the cells with.
    const WorldBounds offset = grids::editBounds(lot);
    if (lotrecords::LevelGrid* grid = grids::heightGrid(lot)) {
        for (auto& [key, change] : heights) {
            if (const auto cell = grids::cellOf(lot, *grid, offset, change.x, change.y, change.level); !cell.empty())
                std::memcpy(cell.data(), &change.before, sizeof(float));
            std::swap(change.before, change.after);
        }
    }
    if (lotrecords::TileGrid* pond = grids::waterGrid(lot)) {
        for (auto& [key, change] : water) {
            grids::writeWater(*pond, change.x, change.y, change.before);
            std::swap(change.before, change.after);
        }
    }
}

// ---- construction and reading

TerrainEdit::TerrainEdit(Lot& lot_, WallManager& walls_, const BuildCatalog& catalog_, ObjectsAt objectsAt_,
                         TerrainChanges& changes_, std::optional<std::uint8_t> edge_)
    : lot(lot_), walls(walls_), catalog(catalog_), objectsAt(std::move(objectsAt_)), changes(changes_),
      bounds(grids::editBounds(lot_)), edge(edge_) {}

// A missing grid or cell reads as height 0, so callers cannot tell it from ground that really lies
// at 0.
float TerrainEdit::heightAt(const TerrainCorner& c) const {
    const lotrecords::LevelGrid* grid = grids::heightGrid(lot);
    if (!grid) return 0;
    const auto cell = grids::cellOf(lot, *grid, bounds, c.x, c.y, c.level);
    if (cell.size() < sizeof(float)) return 0;
    float h;
    std::memcpy(&h, cell.data(), sizeof h);
    return h;
}

// The bilinear surface height at a point as it would be if corner c stood at h, without writing
// anything. With c = (2, 3) and the point (2.5, 3), the result is half of h plus half the height
// of corner (3, 3).
float TerrainEdit::heightAtPointWith(const TerrainCorner& c, float h, float px, float py, int level) const {
    // Checked before the casts to int below, because casting a float that does not fit an int is
    // undefined.
    if (!grids::usable(px) || !grids::usable(py)) return std::numeric_limits<float>::quiet_NaN();
    const float fx = std::floor(px), fy = std::floor(py);
    const int tx = static_cast<int>(fx), ty = static_cast<int>(fy);
    const float u = px - fx, v = py - fy;
    const auto corner = [&](int x, int y) {
        const TerrainCorner k{x, y, level};
        return k == c ? h : heightAt(k);
    };
    return corner(tx, ty) * (1 - u) * (1 - v) + corner(tx + 1, ty) * u * (1 - v) + corner(tx, ty + 1) * (1 - u) * v +
           corner(tx + 1, ty + 1) * u * v;
}

// Corners run one past the last tile on x and y, but not on levels. A world whose minimum equals
// its maximum on either axis holds no corner at all.
bool TerrainEdit::inWorld(const TerrainCorner& c) const {
    return bounds.minX < bounds.maxX && bounds.minY < bounds.maxY && cornerWithinBounds(c.x, c.y) &&
           bounds.minLevel <= c.level && c.level <= bounds.maxLevel;
}

bool TerrainEdit::tileInWorld(int x, int y, int level) const {
    return bounds.minX <= x && x <= bounds.maxX && bounds.minY <= y && y <= bounds.maxY && bounds.minLevel <= level &&
           level <= bounds.maxLevel;
}

bool TerrainEdit::cornerWithinBounds(std::int64_t x, std::int64_t y) const {
    return bounds.minX <= x && x <= std::int64_t(bounds.maxX) + 1 && bounds.minY <= y &&
           y <= std::int64_t(bounds.maxY) + 1;
}

// A known fence id is settled by the fence alone and asks nothing of its top; other ids go to the
// wall styles, and an unknown id needs no level ground.
bool TerrainEdit::needsLevelGround(int id, bool top) const {
    if (walls.fenceLookup) {
        if (const auto fence = walls.fenceLookup(static_cast<std::uint32_t>(id)))
            return !top && (fence->isHalfWall || fence->bearsLoad);
    }
    const auto it = catalog.wallStyles.find(static_cast<std::uint32_t>(id));
    if (it == catalog.wallStyles.end()) return false;
    return top ? it->second.requiresFlatTop : it->second.requiresFlatBottom;
}

std::optional<float> TerrainEdit::waterAt(std::int64_t x, std::int64_t y) const {
    const lotrecords::TileGrid* pond = grids::waterGrid(lot);
    if (!pond) return std::nullopt;
    return grids::waterAt(*pond, x, y);
}

void TerrainEdit::writeWater(std::int32_t x, std::int32_t y, float value) {
    if (lotrecords::TileGrid* pond = grids::waterGrid(lot)) grids::writeWater(*pond, x, y, value);
}

// ---- writing

void TerrainEdit::writeHeight(const TerrainCorner& c, float h) {
    // Recorded before the copy below, while heightAt still gives the old height.
    changes.recordHeight(c, heightAt(c), h);
    lotrecords::LevelGrid* grid = grids::heightGrid(lot);
    if (!grid || !inWorld(c)) return;
    if (const auto cell = grids::cellOf(lot, *grid, bounds, c.x, c.y, c.level); cell.size() >= sizeof(float))
        std::memcpy(cell.data(), &h, sizeof h);
}

// A push travels away from the moved corner only: the level it came from already stands at
// the gap, and turning back could go on for ever between two levels the grid does not hold.
void TerrainEdit::keepLevelClearance(const TerrainCorner& c, float h) {
    // Expects c to stand at h already and moves only the other levels. With the ground at 5.5 and
    // the floor above at 6.0, the wanted height is 6.25, and 6.0 is within the slack limit, so the
    // floor rises to 6.25. The climb ends at the first level with enough room, since those beyond
    // it are not affected.
    if (c.level < bounds.minLevel || c.level > bounds.maxLevel) return;
    TerrainCorner at = c;
    float height = h;
    while (at.level < bounds.maxLevel) {
        const TerrainCorner a{at.x, at.y, at.level + 1};
        const float b = height + kLevelGap;
        // Written as a negated test so that a NaN height ends the loop instead of being spread to
        // further levels.
        if (!(heightAt(a) <= b - kGapSlack)) break;
        writeHeight(a, b);
        at = a;
        height = b;
    }
    // Starts again from the moved corner and pushes downwards: a level 1 corner at 2.0 over ground
    // at 1.5 lowers that ground to 1.25.
    at = c;
    height = h;
    while (at.level > bounds.minLevel) {
        const TerrainCorner d{at.x, at.y, at.level - 1};
        const float e = height - kLevelGap;
        if (!(heightAt(d) >= e + kGapSlack)) break;
        writeHeight(d, e);
        at = d;
        height = e;
    }
}

// Does not ask whether c itself may move; callers that need that check call canSetHeight first.
void TerrainEdit::setHeight(const TerrainCorner& c, float h, bool withFloorVeto) {
    if (heightAt(c) == h) return;
    const TerrainCorner ground{c.x, c.y, 0};
    // The ground is remembered even when c is on another level, because a lowered floor can push
    // the ground down and the pond must then follow.
    const float g = heightAt(ground);
    moveCornerWithUpperLevels(c, h, withFloorVeto);
    settlePondWater(ground, g);
}

// The checks that let the sculpt tool's corner pass assume the neighbouring levels make room;
// they are moved here so that the ground never passes the floor above it.
void TerrainEdit::setGroundHeight(const TerrainCorner& c, float h) {
    // Unlike setHeight, this does not shift the upper levels by the same amount; they move only
    // where the clearance pushes them.
    const float old = heightAt(c);
    if (old == h) return;
    writeHeight(c, h);
    keepLevelClearance(c, h);
    settlePondWater(c, old);
}

void TerrainEdit::moveCornerWithUpperLevels(const TerrainCorner& c, float h, bool withFloorVeto) {
    const float old = heightAt(c);
    if (old == h) return;
    const float diff = h - old;
    // The level right under the ground is put one storey below the new height, whatever height it
    // had before.
    if (c.level == 0 && bounds.minLevel < 0) writeHeight({c.x, c.y, -1}, h - kStoreyHeight);
    // Levels below the world's refuse at once, so only the world's levels are remembered.
    const std::int64_t firstUp = std::int64_t(c.level) + 1;
    // Read before the write, because the clearance push may already raise these levels and the
    // shift would then count twice. Ground going from 0 to 2.5 pushes a floor at 3 to 3.25; the
    // remembered 3 gives the right 5.5, not 5.75.
    std::vector<float> above;
    for (std::int64_t l = std::max<std::int64_t>(firstUp, bounds.minLevel); l <= bounds.maxLevel; ++l)
        above.push_back(heightAt({c.x, c.y, static_cast<std::int32_t>(l)}));
    writeHeight(c, h);
    keepLevelClearance(c, h);
    // Past this point the list above starts at firstUp, so k and l stay in step in the loop.
    if (firstUp < bounds.minLevel) return;
    const unsigned flags = kHeightFlags | (withFloorVeto ? 8u : 0u);
    std::size_t k = 0;
    // Stopping at level 0 keeps a move below ground from carrying the ground and the floors over
    // it along. The first level that refuses ends the climb as well, so floors above it are not
    // shifted.
    for (std::int64_t l = firstUp; l <= bounds.maxLevel && l != 0; ++l, ++k) {
        const TerrainCorner up{c.x, c.y, static_cast<std::int32_t>(l)};
        const float nh = above[k] + diff;
        if (!canSetHeight(up, nh, flags, nullptr)) break;
        writeHeight(up, nh);
        keepLevelClearance(up, nh);
    }
}

// Works in three passes from corner g: collect the connected wet corners, give each wet region a
// common water level below its lowest dry bank, then reset the water of the dry corners. It does
// nothing where the pond grid does not hold g. oldGround must be the height before the move, as it
// tells whether g was dry then.
void TerrainEdit::settlePondWater(const TerrainCorner& g, float oldGround) {
    lotrecords::TileGrid* pond = grids::waterGrid(lot);
    if (!pond || !grids::waterAt(*pond, g.x, g.y)) return;
    struct Corner {
        std::int32_t x, y;
        float ground, water0, water;
        bool visited = false, wet = false;
    };
    std::vector<Corner> list;
    // The list's place of each corner of the grid taken so far, by the corner's cell: a flood
    // over a whole pond looks every corner up many times.
    std::vector<std::int64_t> index(pond->cells.size() / 4, -1);
    // Minus one marks a corner not yet in the list. The byte offset is divided by four because
    // each cell is one float.
    const auto slot = [&](std::int32_t x, std::int32_t y) -> std::int64_t& {
        return index[*grids::waterOffset(*pond, x, y) / 4];
    };
    const auto groundAt = [&](std::int32_t x, std::int32_t y) { return heightAt({x, y, 0}); };
    const auto add = [&](std::int32_t x, std::int32_t y, bool wet) {
        const float w = *grids::waterAt(*pond, x, y);
        slot(x, y) = static_cast<std::int64_t>(list.size());
        list.push_back({x, y, groundAt(x, y), w, w, false, wet});
    };
    const auto wetInGrid = [&](std::int32_t x, std::int32_t y) {
        return groundAt(x, y) - *grids::waterAt(*pond, x, y) <= kWetDepth;
    };
    // Visits the neighbours of (x, y) that the grid holds.
    const auto forNeighbours = [&](std::int32_t x, std::int32_t y, auto&& fn) {
        for (const auto& d : kAround) {
            const std::int64_t nx = std::int64_t(x) + d[0], ny = std::int64_t(y) + d[1];
            if (grids::waterAt(*pond, nx, ny)) fn(static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny));
        }
    };

    add(g.x, g.y, false);
    {
        Corner& first = list[0];
        // A corner that was dry stays dry. With old ground 5, water 4.5 and new ground 4, the
        // water drops to 3.5; left at 4.5 it would flood the lowered corner. A corner that was wet
        // keeps its water and is judged against the new ground.
        if (oldGround - first.water0 > kWetDepth) {
            first.water = first.ground - kDryDepth;
            grids::writeWater(*pond, first.x, first.y, first.water);
        }
        first.wet = first.ground - first.water <= kWetDepth;
    }
    // The list grows while it is walked, which makes this a breadth-first flood, so the size must
    // be read again on each turn.
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Copied rather than referenced, because add may reallocate the list during the visit.
        const std::int32_t x = list[i].x, y = list[i].y;
        forNeighbours(x, y, [&](std::int32_t nx, std::int32_t ny) {
            if (slot(nx, ny) < 0 && wetInGrid(nx, ny)) add(nx, ny, true);
        });
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].wet) {
            list[i].visited = true;
            continue;
        }
        if (list[i].visited) continue;
        std::vector<std::size_t> region{i}, stack{i};
        list[i].visited = true;
        std::optional<float> rim;
        while (!stack.empty()) {
            const std::size_t at = stack.back();
            stack.pop_back();
            forNeighbours(list[at].x, list[at].y, [&](std::int32_t nx, std::int32_t ny) {
                // Dry neighbours join the list here so that the last pass resets their water too.
                // The reference n below must be taken after this add, which may move the list's
                // storage.
                if (slot(nx, ny) < 0) add(nx, ny, false);
                const auto found = static_cast<std::size_t>(slot(nx, ny));
                Corner& n = list[found];
                if (!n.wet) {
                    // The lowest dry corner around the region decides its level, as water would
                    // spill there first.
                    if (!rim || n.ground < *rim) rim = n.ground;
                } else if (!n.visited) {
                    n.visited = true;
                    region.push_back(found);
                    stack.push_back(found);
                }
            });
        }
        // A region without a dry corner around it inside the grid keeps what it holds.
        if (!rim) continue;
        const float f = *rim - kWetDepth;
        for (const std::size_t r : region) {
            Corner& k = list[r];
            // With the rim at 5.0 the common level is 4.7. A corner with ground 4.9 takes 4.7; one
            // with ground 5.4 stands 0.7 above that level, so it gets 4.9, half a unit under its
            // own ground, and becomes dry.
            k.water = k.ground - f <= kWetDepth ? f : k.ground - kDryDepth;
            grids::writeWater(*pond, k.x, k.y, k.water);
        }
    }
    // Wetness is judged again from the grid, since the region pass may have dried corners that
    // were collected as wet.
    for (Corner& k : list) {
        if (k.ground - *grids::waterAt(*pond, k.x, k.y) <= kWetDepth) continue;
        std::optional<float> bank;
        forNeighbours(k.x, k.y, [&](std::int32_t nx, std::int32_t ny) {
            // The first wet neighbour in kAround order counts. Beside water at 4.7, a bank corner
            // with ground 5.0 gets 4.6, which is 0.4 below its ground and so still dry.
            if (!bank && wetInGrid(nx, ny)) bank = *grids::waterAt(*pond, nx, ny) - kBankStep;
        });
        k.water = bank ? *bank : k.ground - kDryDepth;
        grids::writeWater(*pond, k.x, k.y, k.water);
    }
    // Compared by their bits, so that an undo gives back every byte.
    for (const Corner& k : list)
        if (!sameBits(k.water, k.water0)) changes.recordWater(k.x, k.y, k.water0, k.water);
}

// False does not always mean that nothing moved: a ground corner under water adds refusal 71 and
// makes the answer false, yet the move still goes ahead. Only a refusal from canSetHeight leaves
// the corner where it was.
bool TerrainEdit::trySetHeight(const TerrainCorner& c, float h, BuildRefusals* refusals) {
    bool result = true;
    if (c.level == 0 && cornerWithinBounds(c.x, c.y) && bounds.minLevel <= 0 && 0 <= bounds.maxLevel) {
        const auto water = waterAt(c.x, c.y);
        if (water && *water > heightAt(c)) {
            if (refusals) refusals->push_back({71, float(c.x), float(c.y), c.level});
            result = false;
        }
    }
    if (!canSetHeight(c, h, kHeightFlags, refusals)) return false;
    if (heightAt(c) == h) return result;
    const TerrainCorner ground{c.x, c.y, 0};
    const float g = heightAt(ground);
    moveCornerWithUpperLevels(c, h, false);
    settlePondWater(ground, g);
    return result;
}

void TerrainEdit::setPlatformCornerHeight(const TerrainCorner& c, float h) {
    // Corners on the outer border stay put: with tiles 0 to 9 the corners run from 0 to 10, and
    // only 1 to 9 can move.
    if (!(bounds.minX + 1 <= c.x && c.x <= bounds.maxX && bounds.minY + 1 <= c.y && c.y <= bounds.maxY)) return;
    if (!inWorld(c) || heightAt(c) == h || !canSetHeight(c, h, kHeightFlags, nullptr)) return;
    const TerrainCorner down{c.x, c.y, c.level - 1};
    // The level below makes room before the corner comes down. For h = 3.5 over a corner at 3.0,
    // the lower one goes to 2.75 first; if that is the ground, the pond is settled with its
    // earlier height.
    if (c.level > std::numeric_limits<std::int32_t>::min() && inWorld(down) && h - kLevelGap < heightAt(down)) {
        const TerrainCorner ground{c.x, c.y, 0};
        const float g = heightAt(ground);
        writeHeight(down, h - kLevelGap);
        keepLevelClearance(down, h - kLevelGap);
        if (down.level == 0) settlePondWater(down, g);
    }
    moveCornerWithUpperLevels(c, h, false);
}

// Puts the corner back one storey above the level below it. The lowest level has nothing to
// measure from and the outer border is left alone, so both return early.
void TerrainEdit::restoreFloorCorner(const TerrainCorner& c) {
    if (!(bounds.minX + 1 <= c.x && c.x <= bounds.maxX && bounds.minY + 1 <= c.y && c.y <= bounds.maxY)) return;
    if (!(std::int64_t(bounds.minLevel) + 1 <= c.level && c.level <= bounds.maxLevel)) return;
    if (!(bounds.minX < bounds.maxX && bounds.minY < bounds.maxY)) return;
    const float target = heightAt({c.x, c.y, c.level - 1}) + kStoreyHeight;
    if (target == heightAt(c)) return;
    // The veto flags are left out only on level 1 with no platform region near.
    const unsigned flags = c.level != 1 || platformNear(c) ? kVetoHeightFlags : kHeightFlags;
    if (canSetHeight(c, target, flags, nullptr)) moveCornerWithUpperLevels(c, target, false);
}

bool TerrainEdit::platformNear(const TerrainCorner& c) const {
    if (!grids::levelGrid(lot, grids::kPlatformGrid, 16)) return false;
    // Offsets of the four tiles around a corner, with a mask of the two quarters touching it: 6 is
    // 2 + 4, 3 is 1 + 2, 9 is 1 + 8 and 12 is 4 + 8.
    static constexpr std::array<std::array<int, 3>, 4> kTiles{{{-1, -1, 6}, {0, -1, 3}, {0, 0, 9}, {-1, 0, 12}}};
    const std::int64_t below = std::int64_t(c.level) - 1;
    if (below < std::numeric_limits<std::int32_t>::min()) return false;
    // Looks at c and the eight corners around it, on the level below. A tile counts when both
    // touching quarters hold the same value and that value is not -1.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (const auto& t : kTiles) {
                const std::int64_t tx = std::int64_t(c.x) + dx + t[0], ty = std::int64_t(c.y) + dy + t[1];
                if (!grids::fitsInt(tx) || !grids::fitsInt(ty)) continue;
                if (!tileInWorld(int(tx), int(ty), int(below))) continue;
                std::optional<std::int32_t> value;
                bool same = true;
                for (int bit = 1; bit <= 8; bit <<= 1) {
                    if (!(t[2] & bit)) continue;
                    const std::int32_t v = platformValue(int(tx), int(ty), int(below), bit);
                    if (value && *value != v) same = false;
                    value = v;
                }
                if (same && value && *value != -1) return true;
            }
        }
    }
    return false;
}

// ---- levelling

bool TerrainEdit::levelForWall(const TerrainCorner& c, float h, int wallId, BuildRefusals* refusals) {
    if (!needsLevelGround(wallId, false)) return true;
    if (!trySetHeight(c, h, refusals)) return false;
    if (c.level < std::numeric_limits<std::int32_t>::max()) {
        // The top is levelled only after the bottom succeeded, and its target is measured from the
        // bottom's height as it stands after the move.
        const TerrainCorner up{c.x, c.y, c.level + 1};
        if (needsLevelGround(wallId, true) && inWorld(up))
            return trySetHeight(up, heightAt(c) + kStoreyHeight, refusals);
    }
    return true;
}

bool TerrainEdit::levelRectForWall(const TerrainCorner& c1, const TerrainCorner& c2, float h, int wallId,
                                   BuildRefusals* refusals) {
    const grids::CornerRect rect = grids::cornerRect(bounds, c1.x, c1.y, c2.x, c2.y);
    bool all = true;
    // The call stands before "&& all" so that one refused corner does not keep the rest from being
    // tried and reported.
    for (std::int64_t x = rect.x0; x <= rect.x1; ++x)
        for (std::int64_t y = rect.y0; y <= rect.y1; ++y)
            all = levelForWall({int(x), int(y), c1.level}, h, wallId, refusals) && all;
    // Corners off the world can never be levelled; one refusal stands for them all.
    if (rect.clipped && needsLevelGround(wallId, false)) {
        if (refusals) refusals->push_back({90, float(rect.outX), float(rect.outY), c1.level});
        all = false;
    }
    return all;
}

bool TerrainEdit::levelDiagonalForWall(const TerrainCorner& c1, const TerrainCorner& c2, float h, int wallId,
                                       BuildRefusals* refusals) {
    // An exact diagonal spans no area between its ends, so nothing is levelled.
    const std::int64_t dx = std::abs(std::int64_t(c1.x) - c2.x), dy = std::abs(std::int64_t(c1.y) - c2.y);
    if (dx == dy) return true;
    const bool alongY = dy > dx;
    const bool c1Low = alongY ? c1.y <= c2.y : c1.x <= c2.x;
    const TerrainCorner& lo = c1Low ? c1 : c2;
    const TerrainCorner& hi = c1Low ? c2 : c1;
    // Uses the diagonal axes u = x + y and v = x - y, in which a box turned by 45 degrees has
    // straight sides. For lo (2, 0) and hi (4, 6), p1 is (0, 2) and p2 is (6, 4), the two other
    // corners of that box.
    const std::int64_t uL = std::int64_t(lo.x) + lo.y, vL = std::int64_t(lo.x) - lo.y;
    const std::int64_t uH = std::int64_t(hi.x) + hi.y, vH = std::int64_t(hi.x) - hi.y;
    const std::int64_t p1x = (uL + vH) / 2, p1y = (uL - vH) / 2;
    const std::int64_t p2x = (uH + vL) / 2, p2y = (uH - vL) / 2;
    struct Vertex {
        std::int64_t x, y;
        std::int32_t level;
    };
    std::array<Vertex, 4> v;
    // Each tip moves out by 2 along the longer of the two spans. In the example above, u widens
    // from 2..10 to 0..12 and v from -2..2 to -4..4.
    if (alongY)
        v = {{{p1x - 2, p1y, lo.level},
              {p2x + 2, p2y, lo.level},
              {lo.x, std::int64_t(lo.y) - 2, lo.level},
              {hi.x, std::int64_t(hi.y) + 2, hi.level}}};
    else
        v = {{{std::int64_t(lo.x) - 2, lo.y, lo.level},
              {std::int64_t(hi.x) + 2, hi.y, hi.level},
              {p1x, p1y - 2, lo.level},
              {p2x, p2y + 2, lo.level}}};
    std::int64_t minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    std::int64_t minU = v[0].x + v[0].y, maxU = minU, minV = v[0].x - v[0].y, maxV = minV;
    for (const Vertex& p : v) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        minU = std::min(minU, p.x + p.y), maxU = std::max(maxU, p.x + p.y);
        minV = std::min(minV, p.x - p.y), maxV = std::max(maxV, p.x - p.y);
    }
    // Only corners of the world can change; the rest would be refused one by one.
    const grids::CornerRect rect = grids::cornerRect(bounds, minX, minY, maxX, maxY);
    bool all = true;
    for (std::int64_t x = rect.x0; x <= rect.x1; ++x) {
        for (std::int64_t y = rect.y0; y <= rect.y1; ++y) {
            // The loop covers the upright bounding box, so corners outside the turned box are
            // dropped here: (3, 3) has u 6 and v 0 and stays, while (7, 0) has v 7 and is skipped.
            if (x + y < minU || x + y > maxU || x - y < minV || x - y > maxV) continue;
            // The four outer tips only set the limits and are not levelled themselves.
            const bool isVertex = std::any_of(
                v.begin(), v.end(), [&](const Vertex& p) { return p.x == x && p.y == y && p.level == lo.level; });
            if (isVertex) continue;
            all = levelForWall({int(x), int(y), lo.level}, h, wallId, refusals) && all;
        }
    }
    if (rect.clipped && needsLevelGround(wallId, false)) {
        if (refusals) refusals->push_back({90, float(rect.outX), float(rect.outY), lo.level});
        all = false;
    }
    return all;
}

bool TerrainEdit::levelSegmentForWall(const WallSegment& s, float h, int wallId, BuildRefusals* refusals) {
    const std::int32_t x0 = grids::truncated(s.x0), y0 = grids::truncated(s.y0);
    const std::int32_t x1 = grids::truncated(s.x1), y1 = grids::truncated(s.y1);
    if (s.x0 != s.x1 && s.y0 != s.y1)
        return levelRectForWall({x0, y0, s.level}, {x1, y1, s.level}, h, wallId, refusals);
    // Both ends are levelled before the results are joined, so a refusal at one end does not keep
    // the other from being tried.
    const bool end = levelForWall({x1, y1, s.level}, h, wallId, refusals);
    const bool start = levelForWall({x0, y0, s.level}, h, wallId, refusals);
    return end && start;
}

// Gives no answer: corners outside the world are clipped, and refusals go into a list that is
// thrown away, so some corners may keep their old height.
void TerrainEdit::levelRect(const TerrainCorner& c1, int x2, int y2, float h) {
    const grids::CornerRect rect = grids::cornerRect(bounds, c1.x, c1.y, x2, y2);
    for (std::int64_t x = rect.x0; x <= rect.x1; ++x) {
        for (std::int64_t y = rect.y0; y <= rect.y1; ++y) {
            BuildRefusals ignored;
            trySetHeight({int(x), int(y), c1.level}, h, &ignored);
        }
    }
}

} // namespace ts2::content

// The rules of the terrain edit: whether a corner may take a height and whether a wall piece
// may stand on a segment, each failure reported as a refusal with a code and a point.

#include "content/lot.hpp"
#include "content/lot_heights.hpp"
#include "content/terrain_edit.hpp"
#include "content/terrain_grids.hpp"
#include "content/wall_manager.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace ts2::content {

namespace {

// Corner heights must lie within plus or minus kHeightLimit when that rule is asked for. kLevelGap
// is the distance canSetHeight gives a corner of the next level when it has to move, and kGapSlack
// the margin by which a corner must exceed that gap to be left alone.
constexpr float kHeightLimit = 28.125f;
constexpr float kLevelGap = 0.75f;
constexpr float kGapSlack = 0.046875f;
constexpr float kSteepest = 1.7320508f; // tan 60°
constexpr std::int32_t kId300 = 300;
constexpr std::int32_t kStageSide = 301;

// The tiles around a corner with the quarters of each that touch it.
struct AroundTile {
    int dx, dy;
    std::uint8_t quarters;
};
// Quarter bits name the side of the tile they lie on: 1 low x, 2 high y, 4 high x, 8 low y. The
// tile at (-1, -1) meets the corner at its high x and high y end, so its quarters are 2 and 4,
// together 6.
constexpr std::array<AroundTile, 4> kTilesAround{{{-1, -1, 6}, {0, -1, 3}, {0, 0, 9}, {-1, 0, 12}}};

int quarterIndex(int bit) { return bit == 1 ? 0 : bit == 2 ? 1 : bit == 4 ? 2 : 3; }

// Refusals go into the caller's list, or stop the check at the first one.
struct Refuser {
    // With a list, the checks go on and gather every failure they meet; with null, stop() turns
    // true at the first failure and the caller returns at once. fail() records a failure that adds
    // no entry itself, either because a called check has added its own or because the rule has
    // none.
    BuildRefusals* list;
    bool ok = true;
    void refuse(std::uint32_t code, float x, float y, std::int32_t level) {
        ok = false;
        if (list) list->push_back({code, x, y, level});
    }
    void fail() { ok = false; }
    bool stop() const { return !list && !ok; }
};

// The same line run the other way; passing both directions to tileEdgeOf gives the two sides of a
// wall.
WallSegment reversedSegment(const WallSegment& s) { return {s.x1, s.y1, s.x0, s.y0, s.level}; }

float midX(const WallSegment& s) { return (s.x0 + s.x1) / 2; }
float midY(const WallSegment& s) { return (s.y0 + s.y1) / 2; }

} // namespace

// ---- shared geometry

TileRange tileRange(float ax, float ay, float bx, float by) {
    // The flags tell whether the range leaves half of its end tiles untouched: loX and loY when it
    // starts past the middle, hiX and hiY when it ends before it. A start at 3.7 gives x0 = 3 with
    // loX set; exactly 0.5 sets no flag.
    const auto frac = [](float v) { return v - std::floor(v); };
    TileRange r;
    r.x0 = grids::floored(ax), r.y0 = grids::floored(ay), r.x1 = grids::floored(bx), r.y1 = grids::floored(by);
    r.loX = frac(ax) > 0.5f, r.loY = frac(ay) > 0.5f, r.hiX = frac(bx) < 0.5f, r.hiY = frac(by) < 0.5f;
    return r;
}

namespace {

// The diagonal bits (4 rising, 8 falling) a footprint's range leaves on one of its tiles.
std::uint32_t diagonalBits(const TileRange& r, std::int64_t x, std::int64_t y) {
    // The rising diagonal runs from (x, y) to (x + 1, y + 1), the falling one from (x + 1, y) to
    // (x, y + 1). On a corner tile where the range covers less than a quarter next to one corner,
    // the diagonal that passes that corner by is taken off. With loX and hiY, for instance, the
    // covered part has x above and y below the middle, which the rising diagonal doesn't cross.
    std::uint32_t bits = 4 | 8;
    if (r.loX && r.hiY && x == r.x0 && y == r.y1) bits ^= 4;
    if (r.hiX && r.loY && x == r.x1 && y == r.y0) bits ^= 4;
    if (r.loX && r.loY && x == r.x0 && y == r.y0) bits ^= 8;
    if (r.hiX && r.hiY && x == r.x1 && y == r.y1) bits ^= 8;
    return bits;
}

} // namespace

// Tells whether a diagonal of direction dir (4 rising, 8 falling) crosses one of the rectangles,
// given as low x, low y, high x, high y. Empty rectangles and unusable numbers are passed over.
bool footprintCut(const std::vector<std::array<float, 4>>& rectangles, std::uint32_t dir) {
    for (const auto& q : rectangles) {
        if (!(q[0] < q[2] && q[1] < q[3])) continue;
        if (!grids::usable(q[0]) || !grids::usable(q[1]) || !grids::usable(q[2]) || !grids::usable(q[3])) continue;
        // The small shrink keeps a rectangle that ends on a tile line out of the next tile: 3 to 4
        // becomes 3.001 to 3.999 and covers tile 3 alone. A sliver lying across a line can end up
        // with its ends swapped, which gives a width of 0 and is skipped below.
        const TileRange r = tileRange(q[0] + 0.001f, q[1] + 0.001f, q[2] - 0.001f, q[3] - 0.001f);
        const std::int64_t w = std::int64_t(r.x1) - r.x0 + 1, h = std::int64_t(r.y1) - r.y0 + 1;
        if (w <= 0 || h <= 0) continue;
        // Toggles touch only the range's corner tiles; any other tile keeps both diagonals.
        if (w > 2 || h > 2) {
            if (dir & (4 | 8)) return true;
            continue;
        }
        for (std::int64_t x = r.x0; x <= r.x1; ++x)
            for (std::int64_t y = r.y0; y <= r.y1; ++y)
                if (diagonalBits(r, x, y) & dir) return true;
    }
    return false;
}

// Tells whether the segment lies on one of the object's active sides: four tile edges that count
// when their bit in word77 is set, and two diagonals that count when theirs is clear. Levels
// aren't compared, so the caller must pass objects from the wall's own level.
bool onObjectSide(const TerrainObject& object, const WallSegment& s) {
    struct Side {
        std::uint16_t bit;
        bool set;
        int a, b;
    };
    static constexpr std::array<Side, 6> kSides{{{0x100, true, 3, 1},
                                                 {0x200, true, 1, 7},
                                                 {0x400, true, 7, 5},
                                                 {0x800, true, 5, 3},
                                                 {0x20, false, 7, 3},
                                                 {0x80, false, 1, 5}}};
    if (!grids::usable(object.x) || !grids::usable(object.y)) return false;
    const float fx = std::floor(object.x), fy = std::floor(object.y);
    const int f = object.facing & ~1;
    // Odd codes name the tile's corners: 1 is (0, 1), 3 is (0, 0), 5 is (1, 0) and 7 is (1, 1).
    // Facing 2 leaves a code as it is, and each further step of 2 turns it to the next corner; at
    // facing 4 the side from 3 to 1 becomes 5 to 3, the low y edge. The double remainder keeps the
    // result in 0..7 for a negative sum.
    const auto point = [&](int code) {
        const int e = (((code + f - 2) % 8) + 8) % 8;
        return std::array<float, 2>{fx + (e == 5 || e == 7 ? 1.0f : 0.0f), fy + (e == 1 || e == 7 ? 1.0f : 0.0f)};
    };
    for (const Side& side : kSides) {
        if (((object.word77 & side.bit) != 0) != side.set) continue;
        const auto pa = point(side.a), pb = point(side.b);
        // Exact comparison works because the points are whole numbers. Both directions are tried,
        // since a wall may be given from either end.
        if (s.x0 == pa[0] && s.y0 == pa[1] && s.x1 == pb[0] && s.y1 == pb[1]) return true;
        if (s.x0 == pb[0] && s.y0 == pb[1] && s.x1 == pa[0] && s.y1 == pa[1]) return true;
    }
    return false;
}

// ---- grids of the rules

bool TerrainEdit::outsideTile(int x, int y, int level) const {
    // Without the grid or the cell no tile counts as outside.
    const auto it = lot.levelGrids.find(grids::kOutsideGrid);
    if (it == lot.levelGrids.end() || it->second.bytesPerCell < 1) return false;
    const auto cell = grids::cellOf(lot, it->second, bounds, x, y, level);
    return !cell.empty() && cell[0] != std::byte{0};
}

// A cell holds four 32-bit values, one per quarter in the order of the bits 1, 2, 4, 8; quarter 4
// has index 2 and starts at byte 8. A missing grid or a short cell gives -1, which the callers
// don't take for a platform.
std::int32_t TerrainEdit::platformValue(int x, int y, int level, int quarterBit) const {
    const lotrecords::LevelGrid* grid = grids::levelGrid(lot, grids::kPlatformGrid, 16);
    if (!grid) return -1;
    const auto cell = grids::cellOf(lot, *grid, bounds, x, y, level);
    const std::size_t at = std::size_t(quarterIndex(quarterBit)) * 4;
    if (cell.size() < at + 4) return -1;
    std::int32_t v;
    std::memcpy(&v, cell.data() + at, 4);
    return v;
}

// A missing grid or cell gives -1, the same value the callers read as "nothing here", so a lot
// without this grid passes their tests.
std::int32_t TerrainEdit::firstWordOfGrid27(int x, int y, int level) const {
    const lotrecords::LevelGrid* grid = grids::levelGrid(lot, grids::kTakenGrid, 8);
    if (!grid) return -1;
    const auto cell = grids::cellOf(lot, *grid, bounds, x, y, level);
    if (cell.size() < 4) return -1;
    std::int32_t v;
    std::memcpy(&v, cell.data(), 4);
    return v;
}

// Stricter than tileInWorld in x and y: the outermost ring of tiles is left out, while the levels
// include both ends.
bool TerrainEdit::tileStrictlyInside(int x, int y, int level) const {
    return bounds.minX < x && x < bounds.maxX && bounds.minY < y && y < bounds.maxY && bounds.minLevel <= level &&
           level <= bounds.maxLevel;
}

// One corner whose water stands above the ground is enough; water exactly at ground height leaves
// the tile dry. Levels other than 0 are never under water here.
bool TerrainEdit::underWater(int x, int y, int level) const {
    if (level != 0) return false;
    const auto* pond = grids::waterGrid(lot);
    if (!pond) return false;
    static constexpr std::array<std::array<int, 2>, 4> kCorners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (const auto& d : kCorners) {
        // The sums are made in 64 bits because x + 1 could overflow an int at the top of its
        // range.
        const std::int64_t cx = std::int64_t(x) + d[0], cy = std::int64_t(y) + d[1];
        if (!grids::fitsInt(cx) || !grids::fitsInt(cy)) continue;
        const TerrainCorner c{int(cx), int(cy), 0};
        if (!inWorld(c)) continue;
        const auto w = grids::waterAt(*pond, cx, cy);
        if (w && *w > heightAt(c)) return true;
    }
    return false;
}

bool TerrainEdit::inEdgeBand(const TerrainCorner& c) const {
    if (c.level != 0 || !(bounds.minX < bounds.maxX && bounds.minY < bounds.maxY)) return false;
    // Corners run one further than tiles, so max + 1 is still a corner of the lot; 64 bits keep
    // that sum from overflowing.
    if (!(bounds.minX <= c.x && std::int64_t(c.x) <= std::int64_t(bounds.maxX) + 1 && bounds.minY <= c.y &&
          std::int64_t(c.y) <= std::int64_t(bounds.maxY) + 1))
        return false;
    if (!(bounds.minLevel <= 0 && 0 <= bounds.maxLevel)) return false;
    return bounds.inEdgeBand(edge, c.x, c.y, 7);
}

// Gives 3 for a half wall, 1 for another fence, 4 for type 300, 5 for type 301 and 0 for the rest.
// The fence lookup comes first, so a fence with one of those numbers would count as a fence. Kind
// 2 never comes from here; arches are asked for through hasArch and archesAt.
std::int32_t TerrainEdit::wallKindOf(std::int32_t type) const {
    if (walls.fenceLookup) {
        if (const auto fence = walls.fenceLookup(static_cast<std::uint32_t>(type))) return fence->isHalfWall ? 3 : 1;
    }
    if (type == kId300) return 4;
    if (type == kStageSide) return 5;
    return 0;
}

// ---- corners

bool TerrainEdit::lotRimCheck(const TerrainCorner& c, BuildRefusals* refusals) const {
    // On level 0 a corner on the lot's outline is refused at once; on every level the four tiles
    // around must exist and not be marked outside. One corner can add several entries of code 99:
    // one at the corner, then one at the middle of each failing tile.
    Refuser r{refusals};
    if (c.level == 0 &&
        (c.x == bounds.minX || c.y == bounds.minY || std::int64_t(c.x) == std::int64_t(bounds.maxX) + 1 ||
         std::int64_t(c.y) == std::int64_t(bounds.maxY) + 1)) {
        r.refuse(99, float(c.x), float(c.y), 0);
        if (r.stop()) return false;
    }
    for (const AroundTile& t : kTilesAround) {
        const int tx = c.x + t.dx, ty = c.y + t.dy;
        if (!tileInWorld(tx, ty, c.level) || outsideTile(tx, ty, c.level)) {
            r.refuse(99, float(tx) + 0.5f, float(ty) + 0.5f, c.level);
            if (r.stop()) return false;
        }
    }
    return r.ok;
}

// A non-zero byte among the tile's first eight means that some quarter has a covering. The whole
// tile counts, not just the quarters touching the corner, and a lot without the grid has nothing
// to refuse.
bool TerrainEdit::floorsAround(const TerrainCorner& c, BuildRefusals* refusals) const {
    const lotrecords::LevelGrid* grid = grids::levelGrid(lot, grids::kFloorCoveringGrid, 8);
    if (!grid) return true;
    Refuser r{refusals};
    for (const AroundTile& t : kTilesAround) {
        const int tx = c.x + t.dx, ty = c.y + t.dy;
        if (!tileInWorld(tx, ty, c.level)) continue;
        const auto cell = grids::cellOf(lot, *grid, bounds, tx, ty, c.level);
        if (cell.size() < 8) continue;
        if (std::any_of(cell.begin(), cell.begin() + 8, [](std::byte b) { return b != std::byte{0}; })) {
            r.refuse(91, float(tx) + 0.5f, float(ty) + 0.5f, c.level);
            if (r.stop()) return false;
        }
    }
    return r.ok;
}

// Checks the objects on the four tiles as if the corner already stood at h. Each tile is tested in
// three ways: for objects that forbid the change (98), for objects one level down that would lose
// headroom (97), and for objects the ground would rise above (105).
bool TerrainEdit::objectsAround(const TerrainCorner& c, float h, BuildRefusals* refusals) const {
    if (!objectsAt) return true;
    Refuser r{refusals};
    // The level below matters just when the new height leaves less than a storey above it. The
    // level test must come first, because level - 1 might not exist; the 0.001 forgives rounding.
    const bool checkBelow = c.level > bounds.minLevel && h - heightAt({c.x, c.y, c.level - 1}) + 0.001f < kStoreyHeight;
    struct Sample {
        std::array<float, 4> dx, dy;
    };
    // One row per facing 0, 2, 4 and 6, holding four points around the object's position, each row
    // a quarter turn from the last. At the two middle points the ground may rise 0.1875 above the
    // base. An object at (10.5, 4.5) with facing 0 has its second point at (10, 4.25).
    static constexpr std::array<Sample, 4> kSamples{{
        {{-0.5f, -0.5f, 0.5f, 0.5f}, {0, -0.25f, -0.25f, 0}},
        {{0, 0.25f, 0.25f, 0}, {-0.5f, -0.5f, 0.5f, 0.5f}},
        {{0.5f, 0.5f, -0.5f, -0.5f}, {0, 0.25f, 0.25f, 0}},
        {{0, -0.25f, -0.25f, 0}, {0.5f, 0.5f, -0.5f, -0.5f}},
    }};
    static constexpr std::array<float, 4> kRise{0, 0.1875f, 0.1875f, 0};
    for (const AroundTile& t : kTilesAround) {
        const int tx = c.x + t.dx, ty = c.y + t.dy;
        if (!tileInWorld(tx, ty, c.level)) continue;
        const auto objects = objectsAt(tx, ty, c.level);
        for (const TerrainObject& o : objects) {
            if (o.isPerson || o.objectType == 2 || !(o.word106 & 0x100)) {
                r.refuse(98, float(tx) + 0.5f, float(ty) + 0.5f, c.level);
                if (r.stop()) return false;
                // One such object settles the tile, so each tile gives at most one entry of code
                // 98.
                break;
            }
        }
        if (checkBelow) {
            const auto below = objectsAt(tx, ty, c.level - 1);
            if (std::any_of(below.begin(), below.end(), [](const TerrainObject& o) { return !o.passOver; })) {
                r.refuse(97, float(tx) + 0.5f, float(ty) + 0.5f, c.level - 1);
                if (r.stop()) return false;
            }
        }
        for (const TerrainObject& o : objects) {
            if (!(o.word106 & 0x80)) continue;
            if (o.objectType != 11 && o.objectType != 12) {
                // Objects of other types are tested at their position alone. Ground level with the
                // base is still allowed.
                if (heightAtPointWith(c, h, o.x, o.y, c.level) > o.base) {
                    r.refuse(105, o.x, o.y, c.level);
                    if (r.stop()) return false;
                }
                continue;
            }
            // The table has rows for even facings alone; other values must not reach the index
            // below.
            if (o.facing != 0 && o.facing != 2 && o.facing != 4 && o.facing != 6) continue;
            const Sample& s = kSamples[std::size_t(o.facing / 2)];
            for (std::size_t k = 0; k < 4; ++k) {
                const float px = o.x + s.dx[k], py = o.y + s.dy[k];
                // Just the points on the tile at hand are compared; a point beyond its edges is
                // left out.
                if (!(float(tx) <= px && px <= float(tx) + 1 && float(ty) <= py && py <= float(ty) + 1)) continue;
                if (o.base + kRise[k] < heightAtPointWith(c, h, px, py, c.level)) {
                    r.refuse(105, px, py, c.level);
                    if (r.stop()) return false;
                }
            }
        }
    }
    return r.ok;
}

// Stops at the first wall that needs level ground and gives at most one entry: 92 for a wall on
// the corner's level, 93 for a wall one level down, asked about its top.
bool TerrainEdit::wallsNeedingLevel(const TerrainCorner& c, BuildRefusals* refusals) const {
    const float x = float(c.x), y = float(c.y);
    const auto onLevel = [&](std::int32_t level, bool top) -> std::optional<WallSegment> {
        for (const auto& w : walls.wallsAround(x, y, level))
            if (needsLevelGround(w.type, top)) return w.segment;
        // These four diagonals don't touch the corner. Each crosses one of the tiles around it,
        // and moving the corner tilts that tile, so they are looked up separately.
        const std::array<WallSegment, 4> diagonals{{{x, y + 1, x - 1, y, level},
                                                    {x - 1, y, x, y - 1, level},
                                                    {x, y - 1, x + 1, y, level},
                                                    {x + 1, y, x, y + 1, level}}};
        for (const WallSegment& d : diagonals)
            if (const auto type = walls.wallAt(d); type && needsLevelGround(*type, top)) return d;
        return std::nullopt;
    };
    if (const auto w = onLevel(c.level, false)) {
        if (refusals) refusals->push_back({92, midX(*w), midY(*w), c.level});
        return false;
    }
    // Guards the subtraction, which would overflow at the lowest int.
    if (c.level > std::numeric_limits<std::int32_t>::min()) {
        if (const auto w = onLevel(c.level - 1, true)) {
            if (refusals) refusals->push_back({93, midX(*w), midY(*w), c.level - 1});
            return false;
        }
    }
    return true;
}

// Returns true when the corner may move. It fails when, on a tile one level down, both quarters
// touching the corner hold the same value and that value is 3 or 5. Two quarters with 3 and 5
// differ, so they pass, as does the -1 of a missing cell.
bool TerrainEdit::platformBelow(const TerrainCorner& c) const {
    const std::int64_t below = std::int64_t(c.level) - 1;
    if (!(bounds.minLevel <= below && below < bounds.maxLevel)) return true;
    for (const AroundTile& t : kTilesAround) {
        const int tx = c.x + t.dx, ty = c.y + t.dy;
        if (!tileInWorld(tx, ty, int(below))) continue;
        std::optional<std::int32_t> value;
        bool same = true;
        for (int bit = 1; bit <= 8; bit <<= 1) {
            if (!(t.quarters & bit)) continue;
            const std::int32_t v = platformValue(tx, ty, int(below), bit);
            if (value && *value != v) same = false;
            value = v;
        }
        if (same && value && (*value == 3 || *value == 5)) return false;
    }
    return true;
}

// Tests just types from 0x10000 up, against the height the corner would get. A wall of length 1
// may rise about 1.73 and a diagonal of length 1.414 about 2.45.
bool TerrainEdit::steepWalls(const TerrainCorner& c, float h, BuildRefusals* refusals) const {
    for (const auto& w : walls.wallsAround(float(c.x), float(c.y), c.level)) {
        if (w.type < 0x10000) continue;
        // The segment's second end is taken as the far one; if it lies on the corner itself the
        // distance is 0 and the wall is passed over.
        const float fx = w.segment.x1, fy = w.segment.y1;
        const float d = std::hypot(fx - float(c.x), fy - float(c.y));
        const float far = heightAt({grids::truncated(fx), grids::truncated(fy), c.level});
        if (d > 0 && std::fabs(far - h) / d > kSteepest) {
            if (refusals) refusals->push_back({49, (float(c.x) + fx) / 2, (float(c.y) + fy) / 2, c.level});
            return false;
        }
    }
    return true;
}

// Each bit of flags switches on one rule, while the world and edge band checks need no bit. The
// order of the rules is the order of the entries. Rules 512 and 8192 and the edge band fail
// without an entry, so callers must go by the returned value, not by an empty list.
bool TerrainEdit::canSetHeight(const TerrainCorner& c, float h, unsigned flags, BuildRefusals* refusals) const {
    Refuser r{refusals};
    if (!inWorld(c)) {
        r.refuse(90, float(c.x), float(c.y), c.level);
        return false;
    }
    if ((flags & 1) && !lotRimCheck(c, refusals)) {
        r.fail();
        if (r.stop()) return false;
    }
    // An unchanged height skips all the rules below, so a corner may keep a height they would
    // refuse. When a list is given, a rim failure from above still counts.
    if (heightAt(c) == h) return r.ok;
    if (flags & 2) {
        // A height that is no number is as far from the limits as can be.
        if (!(h >= -kHeightLimit)) r.refuse(102, float(c.x), float(c.y), c.level);
        else if (h > kHeightLimit) r.refuse(103, float(c.x), float(c.y), c.level);
        if (r.stop()) return false;
    }
    if ((flags & 8) && tileHasFloor) {
        for (const AroundTile& t : kTilesAround) {
            const int tx = c.x + t.dx, ty = c.y + t.dy;
            if (tileInWorld(tx, ty, c.level) && tileHasFloor({tx, ty, c.level})) {
                r.refuse(108, float(c.x), float(c.y), c.level);
                // The entry names the corner, not the tile, so a second tile would only repeat it.
                break;
            }
        }
        if (r.stop()) return false;
    }
    if ((flags & 4) && !floorsAround(c, refusals)) {
        r.fail();
        if (r.stop()) return false;
    }
    if ((flags & 128) && !objectsAround(c, h, refusals)) {
        r.fail();
        if (r.stop()) return false;
    }
    // Bit 64 asks for the floor rule on the neighbouring levels only: it adds bit 8 to their flags
    // without changing this level's.
    const unsigned next = flags | ((flags & 64) ? 8u : 0u);
    // The corner above must clear the gap or be able to move up. With h = 2, a height over
    // 2.796875 is left alone; otherwise the corner must accept 2.75. That call drops bit 32 so
    // that it can't come back down, which would never end, and gets no list, so its failure shows
    // as a single 106.
    if ((flags & 16) && c.level < bounds.maxLevel) {
        const TerrainCorner a{c.x, c.y, c.level + 1};
        const float b = h + kLevelGap;
        if (!(heightAt(a) > b + kGapSlack) && !canSetHeight(a, b, next & ~32u, nullptr)) {
            r.refuse(106, float(a.x), float(a.y), a.level);
            if (r.stop()) return false;
        }
    }
    // The mirror of the step above: with h = 2 the corner below must lie under 1.203125 or accept
    // 1.25. Dropping bit 16 keeps the recursion going down until the lowest level.
    if ((flags & 32) && c.level > bounds.minLevel) {
        const TerrainCorner d{c.x, c.y, c.level - 1};
        const float e = h - kLevelGap;
        if (!(heightAt(d) < e - kGapSlack) && !canSetHeight(d, e, next & ~16u, nullptr)) {
            r.refuse(107, float(d.x), float(d.y), d.level);
            if (r.stop()) return false;
        }
    }
    if ((flags & 256) && !wallsNeedingLevel(c, refusals)) {
        r.fail();
        if (r.stop()) return false;
    }
    if ((flags & 512) && !platformBelow(c)) {
        r.fail();
        if (r.stop()) return false;
    }
    if ((flags & 2048) && !steepWalls(c, h, refusals)) {
        r.fail();
        if (r.stop()) return false;
    }
    if ((flags & 8192) && c.level <= bounds.maxLevel) {
        // One tile around the corner whose grid word isn't -1 is enough to fail.
        for (const AroundTile& t : kTilesAround) {
            const int tx = c.x + t.dx, ty = c.y + t.dy;
            if (tileInWorld(tx, ty, c.level) && firstWordOfGrid27(tx, ty, c.level) != -1) {
                r.fail();
                break;
            }
        }
        if (r.stop()) return false;
    }
    if (inEdgeBand(c)) r.fail();
    return r.ok;
}

// ---- walls

bool TerrainEdit::supported(const WallSegment& s) const {
    static constexpr std::array<std::int32_t, 11> kBearingBelow{1, 3, 5, 6, 7, 8, 9, 10, 15, 22, 23};
    // Tries four supports in turn for the tile on one side of the wall: the quarters themselves, a
    // roof below, a floor, and a wall below. The first that holds is enough.
    const auto side = [&](const TileEdge& e) {
        bool all = true;
        for (int bit = 1; bit <= 8; bit <<= 1) {
            if (!(e.code & bit)) continue;
            // Without the quarterSupported callback, anything up to level 0 counts as supported.
            const bool ok = quarterSupported ? quarterSupported({e.x, e.y, e.level, std::uint8_t(bit)}) : e.level < 1;
            all = all && ok;
        }
        if (all) return true;
        const std::int64_t below = std::int64_t(e.level) - 1;
        if (below >= 0) {
            for (const auto& roof : lot.roofs) {
                if (roof.kind != 6 || roof.level != below) continue;
                if (!usableCoordinate(roof.x1) || !usableCoordinate(roof.y1) || !usableCoordinate(roof.x2) ||
                    !usableCoordinate(roof.y2))
                    continue;
                // A roof may be given from either pair of corners, so they are ordered first. The
                // wall's tile must lie three tiles in from each side: a roof from 0 to 10 supports
                // tiles 3 to 6.
                const std::int64_t rx0 = grids::truncated(std::min(roof.x1, roof.x2));
                const std::int64_t ry0 = grids::truncated(std::min(roof.y1, roof.y2));
                const std::int64_t rx1 = grids::truncated(std::max(roof.x1, roof.x2));
                const std::int64_t ry1 = grids::truncated(std::max(roof.y1, roof.y2));
                if (e.x >= rx0 + 3 && e.y >= ry0 + 3 && e.x < rx1 - 3 && e.y < ry1 - 3) return true;
            }
        }
        const lotrecords::LevelGrid* cover = grids::levelGrid(lot, grids::kFloorCoveringGrid, 8);
        const lotrecords::LevelGrid* permit = grids::levelGrid(lot, grids::kFloorPermissionGrid, 4);
        if (cover && permit) {
            const auto c = grids::cellOf(lot, *cover, bounds, e.x, e.y, e.level);
            const auto p = grids::cellOf(lot, *permit, bounds, e.x, e.y, e.level);
            if (c.size() >= 8 && p.size() >= 4) {
                // Every quarter the edge touches needs both a covering id, 16 bits each, and a
                // non-zero permission byte; one bare quarter spoils it.
                bool floored = e.code != 0;
                for (int bit = 1; bit <= 8; bit <<= 1) {
                    if (!(e.code & bit)) continue;
                    const int q = quarterIndex(bit);
                    std::uint16_t id;
                    std::memcpy(&id, c.data() + 2 * q, 2);
                    if (id == 0 || p[std::size_t(q)] == std::byte{0}) floored = false;
                }
                if (floored) return true;
            }
        }
        // The wall one level down must have the same two ends and one of the listed types.
        if (s.level > 0) {
            const WallSegment down{s.x0, s.y0, s.x1, s.y1, s.level - 1};
            if (const auto type = walls.wallAt(down))
                if (std::find(kBearingBelow.begin(), kBearingBelow.end(), *type) != kBearingBelow.end()) return true;
        }
        return false;
    };
    // Support on one side is enough; a side off the lot is skipped.
    for (const TileEdge& e : {tileEdgeOf(s), tileEdgeOf(reversedSegment(s))})
        if (tileInWorld(e.x, e.y, e.level) && side(e)) return true;
    return false;
}

// True when all the quarters the edge touches hold the same value one level down and it is 3 or 5,
// the same values platformBelow looks for. An edge with no quarters gives false.
bool TerrainEdit::edgeOnPlatform(const TileEdge& e) const {
    const std::int64_t below = std::int64_t(e.level) - 1;
    if (!(bounds.minLevel <= below && below < bounds.maxLevel)) return false;
    std::optional<std::int32_t> value;
    for (int bit = 1; bit <= 8; bit <<= 1) {
        if (!(e.code & bit)) continue;
        const std::int32_t v = platformValue(e.x, e.y, int(below), bit);
        if (value && *value != v) return false;
        value = v;
    }
    return value && (*value == 3 || *value == 5);
}

// Looks for walls inside the box around all the object's usable footprint rectangles, not inside
// each one. Walls along the outer border don't count. A footprint with x from 2 to 4 and y from 5
// to 6 covers tiles 2 and 3, so a wall on the line x = 3 is found, while those on x = 2 and x = 4
// aren't.
bool TerrainEdit::wallThroughFootprint(const TerrainObject& object, int level) const {
    if (!(bounds.minLevel <= level && level <= bounds.maxLevel)) return false;
    bool any = false;
    float ax = 0, ay = 0, bx = 0, by = 0;
    for (const auto& q : object.footprint) {
        if (!(q[2] > q[0] && q[1] < q[3])) continue;
        if (!grids::usable(q[0]) || !grids::usable(q[1]) || !grids::usable(q[2]) || !grids::usable(q[3])) continue;
        if (!any) ax = q[0], ay = q[1], bx = q[2], by = q[3];
        ax = std::min(ax, q[0]), ay = std::min(ay, q[1]), bx = std::max(bx, q[2]), by = std::max(by, q[3]);
        any = true;
    }
    if (!any) return false;
    const auto clampTo = [](float v, std::int32_t lo, std::int32_t hi) {
        // std::clamp must not get an upper bound below the lower one, so the bound is raised if
        // the lot's range is empty.
        return std::clamp(v, float(lo), std::max(float(lo), float(hi)));
    };
    const TileRange r =
        tileRange(clampTo(ax + 0.001f, bounds.minX, bounds.maxX), clampTo(ay + 0.001f, bounds.minY, bounds.maxY),
                  clampTo(bx - 0.001f, bounds.minX, bounds.maxX), clampTo(by - 0.001f, bounds.minY, bounds.maxY));
    // An object is never wider than a lot.
    const std::int64_t x1 = std::min<std::int64_t>(r.x1, std::int64_t(r.x0) + 255);
    const std::int64_t y1 = std::min<std::int64_t>(r.y1, std::int64_t(r.y0) + 255);
    for (std::int64_t i = r.x0; i <= x1; ++i) {
        for (std::int64_t j = r.y0; j <= y1; ++j) {
            const float fi = float(i), fj = float(j);
            // The line at the first tile's low side is the border of the box, so the test starts
            // with the second tile.
            if (i != r.x0 && walls.hasPlacementWall({fi, fj, fi, fj + 1, level})) return true;
            if (j != r.y0 && walls.hasPlacementWall({fi, fj, fi + 1, fj, level})) return true;
            const std::uint32_t bits = diagonalBits(r, i, j);
            if ((bits & 4) && walls.hasPlacementWall({fi, fj, fi + 1, fj + 1, level})) return true;
            if ((bits & 8) && walls.hasPlacementWall({fi + 1, fj, fi, fj + 1, level})) return true;
        }
    }
    return false;
}

// Works in stages. Position comes first, then the rules about other walls and the ground, which
// gather all their entries; objects and the limits of each kind follow if those added none. Two
// outcomes give false without an entry: a taken tile under a diagonal and an unknown kind.
bool TerrainEdit::canPlaceWall(const WallSegment& s, const WallKind& k, BuildRefusals* refusals) const {
    BuildRefusals own;
    BuildRefusals& list = refusals ? *refusals : own;
    // The caller's list may already hold entries, so success is judged by whether it has grown
    // since here.
    const std::size_t first = list.size();
    const float mx = midX(s), my = midY(s);
    const auto refuse = [&](std::uint32_t code, float x, float y, std::int32_t level) {
        list.push_back({code, x, y, level});
    };
    const TileEdge e1 = tileEdgeOf(s), e2 = tileEdgeOf(reversedSegment(s));
    // A segment off every lot, or no numbers at all, lies outside whatever its sides say.
    if (!usableCoordinate(s.x0) || !usableCoordinate(s.y0) || !usableCoordinate(s.x1) || !usableCoordinate(s.y1)) {
        refuse(64, float(e1.x) + 0.5f, float(e1.y) + 0.5f, e1.level);
        return false;
    }
    const bool in1 = tileInWorld(e1.x, e1.y, e1.level), in2 = tileInWorld(e2.x, e2.y, e2.level);
    // Kinds 1 and 3 may stand on the lot's border with one side off it; the two tests below refuse
    // them only when both sides are off.
    const bool fenceLike = k.kind == 1 || k.kind == 3;
    if (!in1 && !fenceLike) {
        refuse(64, float(e1.x) + 0.5f, float(e1.y) + 0.5f, e1.level);
        return false;
    }
    if (!in2 && !(fenceLike && in1)) {
        refuse(64, float(e2.x) + 0.5f, float(e2.y) + 0.5f, e2.level);
        return false;
    }
    const bool diagonal = s.x0 != s.x1 && s.y0 != s.y1;
    // Both diagonals of the tile are looked up, so a crossing wall conflicts as well as one in the
    // same place. Kind 5 conflicts with type 301 alone, the other kinds with everything except
    // types 300 and 301.
    if (k.mayPlaceDiagonal && diagonal) {
        const float x = float(e1.x), y = float(e1.y);
        for (const WallSegment& d :
             {WallSegment{x, y, x + 1, y + 1, s.level}, WallSegment{x + 1, y, x, y + 1, s.level}}) {
            const auto t = walls.wallAt(d);
            if (!t) continue;
            const bool conflicts = k.kind == 5 ? *t == kStageSide : *t != kId300 && *t != kStageSide;
            if (conflicts) {
                refuse(76, mx, my, s.level);
                break;
            }
        }
    }
    // Bit i of a mask stands for kind i.
    static constexpr std::array<std::uint32_t, 6> kAlreadyThere{0b1111, 0b1011, 0b0101, 0b1111, 0b10000, 0b100000};
    // kAlreadyThere lists the kinds that may not share the segment, kEnds those that may not touch
    // its ends. For kind 2, 0b0101 bars kinds 0 and 2 from the segment, and 0b1 bars kind 0 at the
    // ends.
    static constexpr std::array<std::uint32_t, 6> kEnds{0b100, 0, 0b1, 0b100, 0b100, 0b100};
    if (k.kind >= 0 && k.kind < 6) {
        const std::optional<std::int32_t> here = walls.wallAt(s);
        for (int i = 0; i < 6; ++i) {
            bool there = false;
            if (i == 2) there = walls.hasArch(s);
            else if (i == 5) there = here && *here == kStageSide;
            else if (i != 4) there = here && *here != kStageSide && wallKindOf(*here) == i;
            if ((kAlreadyThere[std::size_t(k.kind)] >> i & 1) && there) refuse(65, mx, my, s.level);
            if (!(kEnds[std::size_t(k.kind)] >> i & 1)) continue;
            std::optional<WallSegment> met;
            // The first match at either end is enough. The entry then points at the middle of the
            // wall that was met, not of the new one.
            for (const auto& [px, py] : {std::pair{s.x0, s.y0}, std::pair{s.x1, s.y1}}) {
                if (i == 2) {
                    const auto arches = walls.archesAt(px, py, s.level);
                    if (!arches.empty()) met = arches.front();
                } else {
                    for (const auto& w : walls.wallsAround(px, py, s.level))
                        if (w.type != kId300 && w.type != kStageSide && wallKindOf(w.type) == i) {
                            met = w.segment;
                            break;
                        }
                }
                if (met) break;
            }
            if (!met) continue;
            std::uint32_t code = 0;
            if ((k.kind == 0 || k.kind == 3) && i == 2) code = 77;
            else if (k.kind == 2 && i == 0) code = 80;
            refuse(code, midX(*met), midY(*met), met->level);
        }
    }
    if (!k.mayPlaceDiagonal && diagonal) refuse(76, mx, my, s.level);
    const auto out = [&](const TileEdge& e) {
        return !tileInWorld(e.x, e.y, e.level) || outsideTile(e.x, e.y, e.level);
    };
    // Kinds 1 and 3 need one good side, the others need both.
    if (fenceLike ? out(e1) && out(e2) : out(e1) || out(e2)) refuse(69, mx, my, s.level);
    // The two ends must have exactly the same height; there is no tolerance.
    if (k.requiresFlatBottom && !(heightAt({grids::truncated(s.x1), grids::truncated(s.y1), s.level}) ==
                                  heightAt({grids::truncated(s.x0), grids::truncated(s.y0), s.level})))
        refuse(73, mx, my, s.level);
    if (k.requiresSupportUnderneath && !supported(s)) refuse(72, mx, my, s.level);
    {
        bool anyInside = false, anyFree = false;
        for (const TileEdge& e : {e1, e2}) {
            if (!tileInWorld(e.x, e.y, e.level)) continue;
            anyInside = true;
            if (!edgeOnPlatform(e)) anyFree = true;
        }
        // Refused when each side on the lot lies on a platform; one free side is enough to pass.
        if (anyInside && !anyFree) {
            constexpr float third = 1.0f / 3.0f;
            float x = float(e1.x) + 0.5f, y = float(e1.y) + 0.5f;
            // Moves the reported point from the middle of the tile towards the wall's edge: tile
            // (4, 7) with code 1 gives x of about 4.17 and y of 7.5.
            if (e1.code & 1) x -= third;
            if (e1.code & 4) x += third;
            if (e1.code & 2) y += third;
            if (e1.code & 8) y -= third;
            refuse(70, x, y, e1.level);
        }
    }
    if (!k.submersible) {
        const auto wet = [&](const TileEdge& e) {
            return !tileInWorld(e.x, e.y, e.level) || underWater(e.x, e.y, e.level);
        };
        // A side off the lot counts as wet, so a border wall is refused when its inner side is
        // under water.
        if (wet(e1) && wet(e2)) refuse(71, mx, my, s.level);
    }
    if (inEdgeBand({grids::truncated(s.x0), grids::truncated(s.y0), s.level}) &&
        inEdgeBand({grids::truncated(s.x1), grids::truncated(s.y1), s.level}))
        refuse(164, mx, my, s.level);
    // The checks below run just for a wall that has passed everything above.
    if (list.size() != first) return false;

    const bool unitDiagonal = std::fabs(s.x1 - s.x0) == 1 && std::fabs(s.y1 - s.y0) == 1;
    if (objectsAt && k.kind != 4 && k.kind != 2) {
        // The product of the two differences is positive for a rising diagonal. For a straight
        // wall the value means nothing, but it is read only together with unitDiagonal.
        const std::uint32_t dir = (s.y1 - s.y0) * (s.x1 - s.x0) > 0 ? 4 : 8;
        for (const TileEdge& e : {e1, e2}) {
            if (!tileInWorld(e.x, e.y, e.level)) continue;
            for (const TerrainObject& o : objectsAt(e.x, e.y, e.level)) {
                if (o.word98 != 0) continue;
                if (o.isPerson) {
                    refuse(75, o.x, o.y, s.level);
                    // A person ends the search on this tile, while the other side is still looked
                    // at.
                    break;
                }
                if (k.kind == 3 && (o.word106 & 0x1000)) continue;
                if (onObjectSide(o, s) || (unitDiagonal && footprintCut(o.footprint, dir))) {
                    refuse(12, o.x, o.y, s.level);
                    // Going on to the next object keeps the test below from adding a second entry
                    // for the same one.
                    continue;
                }
                if (!k.blocksLocomotion) continue;
                // Counts the object's active sides by the rule of onObjectSide: four bits that
                // count when set and two when clear. A word77 of 0x5A0 has two of the four set and
                // neither of the two clear, so j is 2. An object without active sides is not
                // tested further.
                const int j = std::popcount(unsigned(o.word77 & 0xF00)) + !(o.word77 & 0x20) + !(o.word77 & 0x80);
                if (j > 0 && o.footprintFlag && wallThroughFootprint(o, s.level)) refuse(12, o.x, o.y, s.level);
            }
        }
        if (list.size() != first) return false;
    }
    // A diagonal needs a tile whose grid word is -1. This failure adds no entry, so just the
    // returned value shows it.
    if (k.kind != 4 && k.kind != 2 && unitDiagonal && tileInWorld(e1.x, e1.y, e1.level) &&
        firstWordOfGrid27(e1.x, e1.y, e1.level) != -1)
        return false;
    switch (k.kind) {
    case 0:
    case 5:
        // These kinds must keep off the outermost ring of tiles on both sides, which is stricter
        // than the test for code 69 above.
        if (!tileStrictlyInside(e1.x, e1.y, e1.level) || !tileStrictlyInside(e2.x, e2.y, e2.level)) {
            refuse(69, mx, my, s.level);
            return false;
        }
        return true;
    case 1:
    case 3: {
        // Kind 3 must keep off the outer ring too; kind 1 may stand there.
        if (k.kind == 3 && (!tileStrictlyInside(e1.x, e1.y, e1.level) || !tileStrictlyInside(e2.x, e2.y, e2.level))) {
            refuse(69, mx, my, s.level);
            return false;
        }
        const float length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
        const float rise = heightAt({grids::truncated(s.x1), grids::truncated(s.y1), s.level}) -
                           heightAt({grids::truncated(s.x0), grids::truncated(s.y0), s.level});
        // The same slope limit as in steepWalls, here between the wall's own ends: over a length
        // of 1, a rise of 1.74 is refused.
        if (length > 0 && std::fabs(rise) / length > kSteepest) refuse(49, mx, my, s.level);
        if (s.level < 0) refuse(28, mx, my, s.level);
        return list.size() == first;
    }
    case 2:
    case 4: return true;
    default: return false;
    }
}

} // namespace ts2::content

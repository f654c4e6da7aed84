// The modular stairs' planning and placement rules over a StairWorld.

#include "content/stair_rules.hpp"

#include "content/terrain_grids.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ts2::content {

namespace {

// Slack for comparing heights that were built up by repeated subtraction, where exact equality
// can't be relied on.
constexpr float kTolerance = 0.001f;
// Used for two limits in `layStairs`: how far ground beside a step may stand above it, and how far
// the last step may hang above the ground.
constexpr float kGroundAboveStep = 0.09375f;
constexpr float kLevelHeight = 3.0f;
// A run never walks farther than a lot is wide, however wide damaged bounds say it is.
constexpr int kMostTilesOfRun = 258;
// Every run lays at most this many steps: far more than any lot's levels can ask for.
constexpr std::int64_t kMostSteps = 1024;

struct Refuser {
    BuildRefusals& list;
    void at(std::uint32_t code, float x, float y, std::int32_t level) { list.push_back({code, x, y, level}); }
    // Tile refusals point at the tile's centre: tile (3, 4) is reported at 3.5, 4.5.
    void atTile(std::uint32_t code, const StairTile& t) {
        at(code, static_cast<float>(t.x) + 0.5f, static_cast<float>(t.y) + 0.5f, t.level);
    }
};

// The same position as `Refuser::atTile`, but returned, so that `planStairs` can hold a reason
// back until every level has been tried.
BuildRefusal tileRefusal(std::uint32_t code, const StairTile& t) {
    return {code, static_cast<float>(t.x) + 0.5f, static_cast<float>(t.y) + 0.5f, t.level};
}

StairTile tileOf(float x, float y, std::int32_t level) { return {grids::floored(x), grids::floored(y), level}; }

// The corner height doesn't include a platform, so the platform's rise is added here for
// comparisons with the run.
float raisedHeight(const StairWorld& w, const StairTile& corner) {
    return w.cornerHeight(corner) + (w.platformCorner(corner) ? kPlatformRise : 0.0f);
}

// The tolerance grows with the values: around 100 a difference of 0.0004 still counts as equal.
// Two zeros are equal, as the test is `<=`.
bool sameWithin(float a, float b) { return std::fabs(a - b) <= 4.0e-6f * std::max(std::fabs(a), std::fabs(b)); }

// The sign tells on which side of the first vector the second one lies; zero means they are
// parallel.
float cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// Strictly on opposite sides, or both on the line.
bool splits(float s1, float s2) { return (s1 < 0 && s2 > 0) || (s1 > 0 && s2 < 0) || (s1 == 0 && s2 == 0); }

} // namespace

// Sides are the single bits 1, 2, 4 and 8 for -x, +y, +x and -y. Other values give no step, so
// `neighbourTile` then returns the tile itself.
std::array<int, 2> sideStep(std::uint8_t side) {
    switch (side) {
    case 1: return {-1, 0};
    case 2: return {0, 1};
    case 4: return {1, 0};
    case 8: return {0, -1};
    default: return {0, 0};
    }
}

// Facings count eighths of a turn, and a side only ever gives an even one, with 0 towards +y.
int sideFacing(std::uint8_t side) {
    switch (side) {
    case 1: return 2;
    case 2: return 0;
    case 4: return 6;
    case 8: return 4;
    default: return 0;
    }
}

std::uint8_t oppositeSide(std::uint8_t side) {
    switch (side) {
    case 1: return 4;
    case 2: return 8;
    case 4: return 1;
    case 8: return 2;
    default: return 0;
    }
}

StairTile neighbourTile(const StairTile& tile, std::uint8_t side) {
    const auto d = sideStep(side);
    return {tile.x + d[0], tile.y + d[1], tile.level};
}

std::array<StairTile, 4> tileCorners(const StairTile& t, int facing) {
    // After turning, elements 0 and 3 are the corners of the edge the facing points to and 1 and 2
    // those of the edge behind. For side 4 (+x, facing 6) the first index is 3, so elements 0 and
    // 3 both lie at x + 1. The planning and laying code depends on this order.
    const std::array<StairTile, 4> corners{
        {{t.x, t.y + 1, t.level}, {t.x, t.y, t.level}, {t.x + 1, t.y, t.level}, {t.x + 1, t.y + 1, t.level}}};
    // The second modulo brings negative facings into range: -2 gives -1, then 3, the same as
    // facing 6.
    const int first = ((facing / 2) % 4 + 4) % 4;
    std::array<StairTile, 4> turned;
    for (int k = 0; k < 4; ++k)
        turned[static_cast<std::size_t>(k)] = corners[static_cast<std::size_t>((first + k) % 4)];
    return turned;
}

// The two diagonals cut the tile into quarters, each named after the side it touches. The point
// (0.1, 0.5) gives 1, (0.5, 0.9) gives 2, and the exact centre falls to 2.
std::uint8_t tileQuarterAt(float u, float v) {
    if (u <= v) return v >= 1 - u ? 2 : 1;
    return v >= 1 - u ? 4 : 8;
}

float stairSurfaceHeight(const std::function<float(const StairTile&)>& cornerHeight,
                         const std::function<bool(const StairTile&)>& tileInBounds, const StairPoint& p,
                         std::int32_t minLevel, std::int32_t maxLevel, const std::array<std::int32_t, 2>& cornerMin,
                         const std::array<std::int32_t, 2>& cornerMax) {
    // Levels beyond the bounds are stacked on the nearest one, 3.0 a level.
    float offset = 0;
    std::int32_t level = p.level;
    if (level < minLevel) {
        // With `minLevel` -1 and level -3 the offset is -6. The subtraction is done in 64 bits so
        // that extreme level numbers can't overflow.
        offset = -kLevelHeight * static_cast<float>(std::int64_t{minLevel} - level);
        level = minLevel;
    } else if (level > maxLevel) {
        offset = kLevelHeight * static_cast<float>(std::int64_t{level} - maxLevel);
        level = maxLevel;
    }
    const StairTile tile = tileOf(p.x, p.y, level);
    if (tileInBounds(tile)) {
        const float u = p.x - static_cast<float>(tile.x), v = p.y - static_cast<float>(tile.y);
        const float h00 = cornerHeight({tile.x, tile.y, level}), h10 = cornerHeight({tile.x + 1, tile.y, level});
        const float h01 = cornerHeight({tile.x, tile.y + 1, level});
        const float h11 = cornerHeight({tile.x + 1, tile.y + 1, level});
        // Blends along x on both edges, then along y between them. Corner heights 0, 0 at the near
        // edge and 1, 1 at the far edge give 0.5 halfway across.
        const float low = h00 + (h10 - h00) * u, high = h01 + (h11 - h01) * u;
        return offset + low + (high - low) * v;
    }
    // Beyond the tiles the nearest allowed corner supplies the height, so the surface goes on
    // without a slope.
    const StairTile corner{std::clamp(tile.x, cornerMin[0], cornerMax[0]),
                           std::clamp(tile.y, cornerMin[1], cornerMax[1]), level};
    return offset + cornerHeight(corner);
}

std::int64_t stairPreviewSteps(const StairTile& start, const StairPoint& end) {
    // Measured from the start tile's centre along the longer axis. The half tile up to the edge is
    // then taken off, and each remaining tile holds four steps.
    const double run = std::max(std::fabs(double(end.x) - (start.x + 0.5)), std::fabs(double(end.y) - (start.y + 0.5)));
    const double steps = std::nearbyint((run - 0.5) * 4.0);
    // Written as a negated comparison so that a NaN gives 0 as well as a run that is too short.
    if (!(steps > 0)) return 0;
    const auto n = static_cast<std::int64_t>(std::min(steps, 1.0e9));
    // Rounds up to whole tiles of four: from tile 2 (centre 2.5) to 5.0 gives 8 steps, while 4.75
    // gives 7 and is also raised to 8.
    return 4 * ((n + 3) / 4);
}

// --- the world's own checks

std::uint8_t StairWorld::chooseDirection(const StairTile& tile, std::uint8_t q, float u, float v) const {
    // Keeps the side `q` the pointer is nearest to when the floor ends there or changes between
    // platform and ordinary floor. Otherwise it looks for another edge to go down from.
    if (!floorAt(tile)) return q;
    const StairTile across = neighbourTile(tile, q);
    if (!floorAt(across) || platformTile(across) != platformTile(tile)) return q;
    // `r` and `s` are the two sides at right angles to `q`; the order in each pair matters for the
    // comparisons below.
    std::uint8_t r = 0, s = 0;
    switch (q) {
    case 1: r = 2, s = 8; break;
    case 2: r = 4, s = 1; break;
    case 4: r = 8, s = 2; break;
    case 8: r = 1, s = 4; break;
    default: return q;
    }
    const bool floorR = floorAt(neighbourTile(tile, r)), floorS = floorAt(neighbourTile(tile, s));
    if (floorS && !floorR) return r;
    if (floorR && !floorS) return s;
    // Both edges are open, so the one nearer to the point within the tile wins.
    if (!floorR && !floorS) {
        switch (q) {
        case 1: return v > 0.5f ? r : s;
        case 2: return u > 0.5f ? r : s;
        case 4: return v < 0.5f ? r : s;
        default: return u < 0.5f ? r : s;
        }
    }
    // Floor on both flanks leaves the way behind: it is taken when open, otherwise `q` stands.
    return floorAt(neighbourTile(tile, oppositeSide(q))) ? q : oppositeSide(q);
}

// Finds one height for a tile's corners and, with `apply`, sets it. Mode 0 works from the front
// edge and moves the back corners along; any other mode moves only the two front corners to a
// height of the back edge. Without `apply` it is a trial run, and `height` is written only on
// success.
bool StairWorld::levelTile(const StairTile& tile, int facing, int mode, bool apply, float* height) const {
    const auto k = tileCorners(tile, facing);
    std::array<StairTile, 3> moved{};
    std::size_t count = 0;
    float target = 0;
    if (mode == 0) {
        const float h0 = cornerHeight(k[0]), h3 = cornerHeight(k[3]);
        const bool firstLower = h0 < h3;
        const StairTile lower = firstLower ? k[0] : k[3], higher = firstLower ? k[3] : k[0];
        // Raising is preferred: front corners at 2 and 3 aim for 3. If the lower one can't be
        // raised, the target is 2 and the higher one comes down instead.
        target = std::max(h0, h3);
        moved = {k[1], k[2], lower};
        if (!canSetCorner(lower, target)) {
            target = std::min(h0, h3);
            moved[2] = higher;
        }
        count = 3;
    } else {
        const float h1 = cornerHeight(k[1]), h2 = cornerHeight(k[2]);
        // Here lowering is preferred; the higher back corner is the target only when a front
        // corner refuses the lower one.
        target = std::min(h1, h2);
        if (!canSetCorner(k[0], target) || !canSetCorner(k[3], target)) target = std::max(h1, h2);
        // The third element only fills the array; `count` 2 keeps it from being used.
        moved = {k[0], k[3], k[0]};
        count = 2;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!canSetCorner(moved[i], target)) return false;
        if (apply) setCorner(moved[i], target);
    }
    if (height) *height = target;
    return true;
}

bool StairWorld::isFlat(const StairTile& t) const {
    // Exact comparison on purpose of the test: a corner that differs by any amount makes the tile
    // uneven. Platforms don't enter into it.
    const float h = cornerHeight({t.x, t.y, t.level});
    return cornerHeight({t.x + 1, t.y, t.level}) == h && cornerHeight({t.x, t.y + 1, t.level}) == h &&
           cornerHeight({t.x + 1, t.y + 1, t.level}) == h;
}

bool StairWorld::underWater(const StairTile& t) const {
    // Levels above 0 are never under water. Below that a single wet corner is enough, and corners
    // outside the bounds are skipped before the water is looked up.
    if (t.level > 0) return false;
    for (const auto& [dx, dy] : std::array<std::array<int, 2>, 4>{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}) {
        const StairTile c{t.x + dx, t.y + dy, t.level};
        if (cornerInBounds(c) && waterAt(c.x, c.y)) return true;
    }
    return false;
}

bool StairWorld::wallCrosses(const StairPoint& from, const StairPoint& to) const {
    // A path with both ends at the same place has no direction and crosses nothing.
    if (from.level == to.level && sameWithin(from.x, to.x) && sameWithin(from.y, to.y)) return false;
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y, length = std::hypot(dx, dy);
    // Two points may lie straight above each other on different levels; the length is then 0 and
    // the division must be avoided.
    const float nx = length > 0 ? static_cast<float>(dx / length) : 0.0f;
    const float ny = length > 0 ? static_cast<float>(dy / length) : 0.0f;
    const std::int32_t low = std::min(from.level, to.level), high = std::max(from.level, to.level);
    for (const Wall& wall : walls()) {
        if (wall.level < low || wall.level > high) continue;
        float ax = from.x, ay = from.y, bx = to.x, by = to.y;
        // The path is lengthened by a quarter tile at the end that shares the wall's level, so a
        // wall standing right at that end is still met.
        if (wall.level == from.level) ax -= nx * 0.25f, ay -= ny * 0.25f;
        if (wall.level == to.level) bx += nx * 0.25f, by += ny * 0.25f;
        const float ends1 = cross(bx - ax, by - ay, wall.x0 - ax, wall.y0 - ay);
        const float ends2 = cross(bx - ax, by - ay, wall.x1 - ax, wall.y1 - ay);
        const float wx = wall.x1 - wall.x0, wy = wall.y1 - wall.y0;
        const float run1 = cross(wx, wy, ax - wall.x0, ay - wall.y0);
        const float run2 = cross(wx, wy, bx - wall.x0, by - wall.y0);
        // Two segments cross when each one's ends lie on opposite sides of the other. A wall that
        // merely touches the path with one end gives one zero and isn't counted.
        if (splits(ends1, ends2) && splits(run1, run2)) return true;
    }
    return false;
}

// --- planning

std::optional<StairPoint> planStairs(const StairWorld& w, const StairStyle& style, const StairTile& start,
                                     std::uint8_t side, BuildRefusals& refusals) {
    // Checks the start tile first, then walks outwards tile by tile, on the start's level and then
    // on each lower one, until the falling run meets a floor it can land on. Nothing is changed in
    // the world. A result of nullopt always comes with a refusal added.
    Refuser refuse{refusals};
    if (!w.floorAt(start)) {
        refuse.atTile(109, start);
        return std::nullopt;
    }
    if (w.underWater(start)) {
        refuse.atTile(29, start);
        return std::nullopt;
    }
    const int facing = sideFacing(side);
    const auto d = sideStep(side);
    const StairPoint centre{static_cast<float>(start.x) + 0.5f, static_cast<float>(start.y) + 0.5f, start.level};
    // For an uneven tile this is the height that levelling would give; `layStairs` does the
    // levelling later with the same mode.
    float startHeight = 0;
    if (w.isFlat(start)) startHeight = w.surfaceHeight(centre);
    else if (!w.levelTile(start, facing, 0, false, &startHeight)) {
        refuse.atTile(111, start);
        return std::nullopt;
    }
    const bool startOnPlatform = w.platformTile(start);
    if (startOnPlatform) startHeight += kPlatformRise;
    if (w.pieceBlocked(style.landing, start, facing)) {
        refuse.atTile(113, start);
        return std::nullopt;
    }
    const auto k = tileCorners(start, facing);
    const auto wallOn = [&](const StairTile& a, const StairTile& b) {
        return w.wallBetween(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                             static_cast<float>(b.y), start.level);
    };
    // The front edge and both diagonals must be free of walls, since the stairs leave across the
    // first and the landing covers the others.
    if (wallOn(k[0], k[3]) || wallOn(k[1], k[3]) || wallOn(k[2], k[0])) {
        refuse.atTile(119, start);
        return std::nullopt;
    }
    const StairTile first = neighbourTile(start, side);
    if (!w.tileInBounds(first)) {
        refuse.atTile(117, first);
        return std::nullopt;
    }

    // The reason to report if no level works. A blocking obstacle overwrites it, while the reasons
    // 112 and 120 are kept only when nothing was recorded before.
    std::optional<BuildRefusal> pending;
    // The levels a run may end on: never more than a lot can hold, however low damaged bounds go.
    const std::int32_t lowest = std::max(w.minLevel, start.level - 64);
    for (std::int32_t level = start.level; level >= lowest; --level) {
        StairTile o{first.x, first.y, level};
        // Each level starts again at the first tile with the full start height, because the same
        // run is being tested against a different floor.
        float g = startHeight;
        bool descending = false;
        for (int walked = 0; walked < kMostTilesOfRun && w.tileInBounds(o); ++walked) {
            // `g` is the run's height at the tile's near edge and `j` its height at the far edge,
            // one tile's drop lower.
            const float j = g - kStairTileDrop;
            std::uint32_t blocking = 0;
            if (w.underWater(o)) blocking = 29;
            else if (w.regionBelow(o)) blocking = 28;
            else if (w.pieceBlocked(style.step, o, facing)) blocking = 114;
            // An obstacle ends only this level's walk; a lower level may still offer a landing.
            if (blocking != 0) {
                pending = tileRefusal(blocking, o);
                break;
            }
            bool stopLevel = false;
            if (w.floorAt(o)) {
                const auto c = tileCorners(o, facing);
                // Once the run cuts into the ground, the near edge has the run's own height, so
                // the stored corner heights no longer count there.
                const float r = descending ? g : raisedHeight(w, c[1]);
                const float q = descending ? g : raisedHeight(w, c[2]);
                const float front0 = raisedHeight(w, c[0]), front3 = raisedHeight(w, c[3]);
                const StairTile& higher = front0 >= front3 ? c[0] : c[3];
                float y = std::max(front0, front3);
                // The higher front corner decides where the run meets the floor, unless it can be
                // lowered to `j`; then the other corner does.
                if (!w.platformCorner(higher) && w.canSetCorner(higher, j)) y = std::min(front0, front3);
                // The tile matters only when the run reaches its floor. With both near corners
                // above the run, or the front still below it, the walk goes on to the next tile.
                if (!(r >= g + kTolerance && q >= g + kTolerance) && y > j - kTolerance) {
                    const bool bothDown = w.canSetCorner(c[0], j) && w.canSetCorner(c[3], j);
                    // Directly beside the start on the same level the run has to go down into the
                    // ground, so both front corners must allow it.
                    if (walked == 0 && level == start.level) {
                        if (!bothDown) {
                            refuse.atTile(121, o);
                            return std::nullopt;
                        }
                        descending = true;
                    } else if (w.isFlat(o) || w.levelTile(o, facing, 1, false, nullptr)) {
                        // The run lands on this tile.
                        const float steps = std::min(std::nearbyint((y - j) / kStairStep), 4.0f);
                        StairPoint end{static_cast<float>(o.x) + 0.5f + static_cast<float>(d[0]) * 0.5f,
                                       static_cast<float>(o.y) + 0.5f + static_cast<float>(d[1]) * 0.5f, level};
                        if (!(r > y + kTolerance) && !(q > y + kTolerance)) {
                            end.x -= static_cast<float>(d[0]) * steps * 0.25f;
                            end.y -= static_cast<float>(d[1]) * steps * 0.25f;
                        }
                        // The tile half a tile beyond the end has to carry the lower landing, so
                        // it must pass the same kinds of check as the start.
                        const StairTile past = tileOf(end.x + 0.5f * static_cast<float>(d[0]),
                                                      end.y + 0.5f * static_cast<float>(d[1]), level);
                        std::uint32_t code = 0;
                        if (!w.tileInBounds(past)) code = 114;
                        else if (w.underWater(past)) code = 29;
                        else if (w.regionBelow(past)) code = 28;
                        else if (!w.levelTile(past, facing, 3, false, nullptr)) code = 114;
                        else if (w.pieceBlocked(style.landing, past, facing)) code = 114;
                        if (code != 0) {
                            refuse.atTile(code, past);
                            return std::nullopt;
                        }
                        if (startOnPlatform && pending && pending->code == 114) return StairPoint{-1, -1, 0};
                        return end;
                    } else if (bothDown) {
                        // No landing here, but both front corners can be lowered, so the run
                        // continues through the ground.
                        descending = true;
                    } else {
                        if (!pending) pending = tileRefusal(112, o);
                        // The ground can be neither landed on nor cut, so the run can't get past
                        // this tile on this level.
                        stopLevel = true;
                    }
                }
            }
            if (stopLevel) break;
            if (!pending) pending = tileRefusal(120, o);
            o = neighbourTile(o, side);
            g = j;
        }
    }
    refusals.push_back(pending.value_or(tileRefusal(120, first)));
    return std::nullopt;
}

// --- laying

bool layStairs(const StairWorld& w, const StairStyle& style, const StairTile& start, std::uint8_t side,
               const StairPoint& end, bool editTerrain, const LayStairPiece& layPiece, BuildRefusals& refusals) {
    // Walks the run again step by step, changing terrain and handing out pieces as it goes. A
    // refusal returns at once and takes back nothing already done. With `editTerrain` false no
    // corner is set, and with an empty `layPiece` no piece is made, which leaves a check of the
    // run.
    Refuser refuse{refusals};
    const auto d = sideStep(side);
    const float ux = static_cast<float>(d[0]), uy = static_cast<float>(d[1]);
    const int facing = sideFacing(side);
    const float tcx = static_cast<float>(start.x) + 0.5f, tcy = static_cast<float>(start.y) + 0.5f;
    if (!w.floorAt(start)) {
        refuse.atTile(109, start);
        return false;
    }
    // Must come before `tileOf`, which turns the coordinates into whole numbers.
    if (!std::isfinite(end.x) || !std::isfinite(end.y)) {
        refuse.atTile(114, start);
        return false;
    }
    const StairTile endTile = tileOf(end.x, end.y, end.level);
    if (endTile.x == start.x && endTile.y == start.y && end.level == start.level) {
        refuse.atTile(121, start);
        return false;
    }
    if (end.level == 0 && w.waterAt(endTile.x, endTile.y)) {
        refuse.atTile(114, endTile);
        return false;
    }
    const double angle = std::atan2(double(end.y) - tcy, double(end.x) - tcx);
    // Counts quarter turns from +y. An end straight along +x has angle 0, which gives -1, then 3,
    // then facing 6, the value `sideFacing` has for side 4. An end in another direction is
    // refused.
    const long quadrant = std::lround(std::nearbyint((angle - std::numbers::pi / 2) / (2 * std::numbers::pi) * 4));
    if (((quadrant % 4 + 4) % 4) * 2 != facing) {
        refuse.atTile(114, endTile);
        return false;
    }
    const double run = std::hypot(double(end.x) - tcx, double(end.y) - tcy);
    // The first step stands 0.75 from the centre and the rest follow every 0.25. A run of 2.5
    // gives 8 steps, the last at 0.75 + 7 * 0.25 = 2.5, exactly on the end. The limit is applied
    // before the cast.
    const std::int64_t count = static_cast<std::int64_t>(std::min(std::ceil((run - 0.5) * 4), double(kMostSteps)));
    if (!w.isFlat(start) && editTerrain && !w.levelTile(start, facing, 0, true, nullptr)) {
        refuse.atTile(111, start);
        return false;
    }
    if (layPiece) {
        StairPiece top;
        top.guid = style.landing;
        top.x = tcx, top.y = tcy, top.level = start.level;
        top.facing = static_cast<std::int16_t>(facing);
        if (!layPiece(top)) {
            refuse.atTile(113, start);
            return false;
        }
    }
    // Read only after the start tile was levelled, because every step height is counted down from
    // it.
    const float h0 = w.surfaceHeight({tcx, tcy, start.level}) + (w.platformTile(start) ? kPlatformRise : 0.0f);
    float px = tcx, py = tcy;
    // Gives the checks after the loop a value even when the run is too short for a single step.
    float f = h0 - w.surfaceHeight({px, py, end.level});
    for (std::int64_t i = 0; i < count; ++i) {
        const float along = 0.75f + 0.25f * static_cast<float>(i);
        px = tcx + along * ux, py = tcy + along * uy;
        const StairPoint p{px, py, end.level};
        const float u = h0 - kStairStep * static_cast<float>(i + 1);
        f = u - w.surfaceHeight(p);
        const StairTile under = tileOf(px, py, end.level);
        // A platform under the step needs at least one tile's drop of clearance. The test looks
        // only at the quarter of the tile that the step stands over.
        if (f + kTolerance < kStairTileDrop &&
            w.platformQuarter(under,
                              tileQuarterAt(px - static_cast<float>(under.x), py - static_cast<float>(under.y)))) {
            refuse.at(121, px, py, end.level);
            return false;
        }
        const StairTile ahead = tileOf(px + 0.25f * ux, py + 0.25f * uy, end.level);
        if (i == count - 1) {
            if (editTerrain)
                for (const StairTile& c : tileCorners(ahead, facing))
                    if (w.canSetCorner(c, u)) w.setCorner(c, u);
        } else {
            // Ground that stands above the step on either side is cut down to the step's slope.
            const float left = w.surfaceHeight({px - 0.5f * uy, py + 0.5f * ux, end.level});
            const float right = w.surfaceHeight({px + 0.5f * uy, py - 0.5f * ux, end.level});
            if (left > u + kGroundAboveStep || right > u + kGroundAboveStep) {
                const auto c = tileCorners(under, facing);
                // The step's place within a group of four. For 1, the front corners go two
                // `kStairStep` below the step and the back corners one above it. For 0 only the
                // front corners are touched.
                const int k = static_cast<int>(i % 4);
                std::array<std::pair<StairTile, float>, 4> targets{};
                std::size_t n = 0;
                const float front = u - static_cast<float>(3 - k) * kStairStep;
                targets[n++] = {c[0], front};
                targets[n++] = {c[3], front};
                if (k != 0) {
                    const float back = u + static_cast<float>(k) * kStairStep;
                    targets[n++] = {c[1], back};
                    targets[n++] = {c[2], back};
                }
                for (std::size_t t = 0; t < n; ++t) {
                    const auto& [corner, h] = targets[t];
                    // A corner already at its target needs no permission, so a run over ground
                    // that was cut before can pass with `editTerrain` false.
                    if (w.cornerHeight(corner) == h) continue;
                    if (!editTerrain || !w.canSetCorner(corner, h)) {
                        refuse.atTile(112, ahead);
                        return false;
                    }
                    w.setCorner(corner, h);
                }
                f = u - w.surfaceHeight(p);
            }
        }
        if (layPiece) {
            StairPiece piece;
            // The first step is tested first, so a run of one step gets the top piece. A
            // `bottomStep` of 0 means the style has none and the ordinary step is used.
            piece.guid = i == 0           ? style.topStep
                         : i == count - 1 ? (style.bottomStep != 0 ? style.bottomStep : style.step)
                                          : style.step;
            piece.x = px, piece.y = py;
            piece.level = i == 0 ? start.level : end.level;
            piece.facing = static_cast<std::int16_t>(facing);
            piece.staircaseHeight = u;
            // The price has to fit 16 bits: a negative one becomes 0 and 70000 becomes 65535.
            piece.value = static_cast<std::uint16_t>(std::clamp(style.stepPrice, 0, 0xFFFF));
            piece.bought = true;
            if (!layPiece(piece)) {
                if (i == 0) refuse.at(116, px, py, start.level);
                else refuse.at(117, px, py, end.level);
                return false;
            }
            // The third step of every four also puts a placeholder on each level above the end up
            // to the start's. From level 1 down to -1 that is levels 0 and 1. The first group, at
            // `i` 2, gets flags 0 and the later ones 1024.
            if (end.level != start.level && i % 4 == 2) {
                for (std::int32_t level = end.level + 1; level <= start.level; ++level) {
                    StairPiece holder;
                    holder.guid = style.placeholder;
                    holder.x = px, holder.y = py, holder.level = level;
                    holder.facing = static_cast<std::int16_t>(facing);
                    holder.flags = i >= 4 ? 1024 : 0;
                    holder.setFlags = true;
                    if (!layPiece(holder)) {
                        refuse.at(115, px, py, level);
                        return false;
                    }
                }
            }
        }
    }
    // The lower landing stands half a tile beyond the last step, and the remaining checks are made
    // for that spot.
    const float bx = px + 0.5f * ux, by = py + 0.5f * uy;
    const StairTile past = tileOf(bx, by, end.level);
    if (!w.floorAt(past) || w.regionBelow(past)) {
        refuse.atTile(110, past);
        return false;
    }
    // A run that ends on a platform lands 0.75 above the corner heights there.
    const StairTile nearCorner{static_cast<std::int32_t>(std::lround(bx)), static_cast<std::int32_t>(std::lround(by)),
                               end.level};
    const float allowance = w.platformCorner(nearCorner) ? kPlatformRise : 0.0f;
    // The last step may hang only slightly above the ground, once a platform's rise has been
    // allowed for.
    if (f - allowance > kGroundAboveStep) {
        refuse.at(120, bx, by, end.level);
        return false;
    }
    // Tested from the start tile's edge to the last step, over all the levels in between.
    if (w.wallCrosses({tcx + 0.5f * ux, tcy + 0.5f * uy, start.level}, {px, py, end.level})) {
        refuse.at(119, bx, by, end.level);
        return false;
    }
    if (!w.isFlat(past) && editTerrain && !w.levelTile(past, facing, 3, true, nullptr)) {
        refuse.atTile(112, past);
        return false;
    }
    if (!layPiece) return true;
    StairPiece bottom;
    bottom.guid = style.landing;
    bottom.x = bx, bottom.y = by, bottom.level = end.level;
    // The lower landing faces back up the run: facing 6 becomes 2.
    bottom.facing = static_cast<std::int16_t>((facing + 4) % 8);
    if (!layPiece(bottom)) {
        refuse.at(114, bx, by, end.level);
        return false;
    }
    return true;
}

bool placeStairs(const StairWorld& world, const StairStyle& style, const StairTile& start, std::uint8_t side,
                 bool editTerrain, const LayStairPiece& layPiece, BuildRefusals& refusals) {
    const auto end = planStairs(world, style, start, side, refusals);
    // Without an end the reason is already in `refusals`. With one, `layStairs` makes its own
    // checks, so a planned run can still be refused.
    return end && layStairs(world, style, start, side, *end, editTerrain, layPiece, refusals);
}

} // namespace ts2::content

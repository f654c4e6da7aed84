/*
 * Works out the grid points, edge segments and tile quarters of a platform, either along the tile
 * axes or at 45 degrees, and reads and writes platform types in a lot's grid. Diagonal areas are
 * mostly handled as ranges of u = x + y and v = x - y, in which they are plain rectangles.
 * planArea turns two corner points into an area, and diagonalBetween prepares the fields that
 * edgeSegments and tileQuarters walk by. Separately, traceRegionOutline follows the border of any
 * tile region, and columnPlaces takes such a loop and finds tiles along it.
 */
#include "content/platform_area.hpp"

#include "content/lot.hpp"
#include "content/terrain_grids.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace ts2::content {

namespace {

struct Diagonal {
    PlatformPoint p1, p2;
};

// The two other corners of the diagonal rectangle between a and b, in u = x + y, v = x - y.
Diagonal otherCorners(const PlatformPoint& a, const PlatformPoint& b) {
    // Each new corner takes u from one point and v from the other: (0, 0) and (4, 2) give (1, -1)
    // and (3, 3). The halves are exact only when x + y has the same parity at both points, which
    // planArea checks.
    const std::int64_t ua = std::int64_t{a.x} + a.y, va = std::int64_t{a.x} - a.y;
    const std::int64_t ub = std::int64_t{b.x} + b.y, vb = std::int64_t{b.x} - b.y;
    return {{static_cast<std::int32_t>((ua + vb) / 2), static_cast<std::int32_t>((ua - vb) / 2)},
            {static_cast<std::int32_t>((ub + va) / 2), static_cast<std::int32_t>((ub - va) / 2)}};
}

// Areas of damaged limits are walked at most this many points a side: a lot is at most 256
// tiles wide, and the ring adds one on each side.
constexpr std::int64_t kSideLimit = 260;

// A walk along a diagonal area's columns ends within its width; damaged fields end it sooner.
std::int64_t walkLimit(const PlatformArea& a) {
    const std::int64_t span = std::llabs(std::int64_t{a.x1} - a.x0) + std::llabs(std::int64_t{a.y1} - a.y0);
    return std::min<std::int64_t>(span + 4, 2 * kSideLimit + 4);
}

// Both ends of each range belong to the area.
struct UV {
    std::int64_t uLow, uHigh, vLow, vHigh;
};
// Taking the extremes of all four corners also works for grown ones: growing by g widens both
// ranges by g at either end.
UV uvRange(const std::array<PlatformPoint, 4>& c) {
    UV r{std::int64_t{c[0].x} + c[0].y, std::int64_t{c[0].x} + c[0].y, std::int64_t{c[0].x} - c[0].y,
         std::int64_t{c[0].x} - c[0].y};
    for (const PlatformPoint& p : c) {
        r.uLow = std::min<std::int64_t>(r.uLow, std::int64_t{p.x} + p.y);
        r.uHigh = std::max<std::int64_t>(r.uHigh, std::int64_t{p.x} + p.y);
        r.vLow = std::min<std::int64_t>(r.vLow, std::int64_t{p.x} - p.y);
        r.vHigh = std::max<std::int64_t>(r.vHigh, std::int64_t{p.x} - p.y);
    }
    return r;
}

// Goes column by column through the grown diamond and leaves out its four tips. The diamond from
// (0, 0) to (2, 0), grown by 1, gives the 3 x 3 points around (1, 0), which are the corners of the
// four tiles it touches.
std::vector<PlatformPoint> diamondPoints(const PlatformArea& area, std::int32_t grow) {
    std::vector<PlatformPoint> out;
    const auto c = area.corners(grow);
    const UV uv = uvRange(c);
    std::int64_t xLow = c[0].x, xHigh = c[0].x;
    for (const PlatformPoint& p : c) {
        xLow = std::min<std::int64_t>(xLow, p.x);
        xHigh = std::max<std::int64_t>(xHigh, p.x);
    }
    xHigh = std::min(xHigh, xLow + 2 * kSideLimit);
    for (std::int64_t x = xLow; x <= xHigh; ++x) {
        // Both ranges limit y in this column: u gives uLow - x to uHigh - x, and v gives x - vHigh
        // to x - vLow. The tighter limits win.
        const std::int64_t yLow = std::max(uv.uLow - x, x - uv.vHigh);
        const std::int64_t yHigh = std::min({uv.uHigh - x, x - uv.vLow, yLow + 2 * kSideLimit});
        for (std::int64_t y = yLow; y <= yHigh; ++y) {
            const PlatformPoint p{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
            if (std::find(c.begin(), c.end(), p) == c.end()) out.push_back(p);
        }
    }
    return out;
}

// Both ends are included, so n tiles give n + 1 points; reversed limits give none.
std::vector<PlatformPoint> rectanglePoints(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    std::vector<PlatformPoint> out;
    x1 = std::min(x1, x0 + kSideLimit);
    y1 = std::min(y1, y0 + kSideLimit);
    for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y)
            out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    return out;
}

WallSegment segment(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int32_t value) {
    return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1), value};
}

// Rules out NaN, infinity and numbers too large to convert to a 32-bit integer, a conversion C++
// leaves undefined.
bool usable(float v) { return std::isfinite(v) && std::fabs(v) < 1.0e7f; }

} // namespace

// Keeps the limits as given. They must be in ascending order, as planArea passes them; reversed
// ones contain no point and yield no segments or quarters.
PlatformArea PlatformArea::rectangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    PlatformArea a;
    a.x0 = x0;
    a.y0 = y0;
    a.x1 = x1;
    a.y1 = y1;
    return a;
}

// Needs b to lie further than a along the axis on which they are further apart, an order planArea
// sets up. Besides the two points it stores the leftmost corner and the x at which the low and the
// high edge turn, where a walk from left to right changes direction.
PlatformArea PlatformArea::diagonalBetween(const PlatformPoint& a, const PlatformPoint& b) {
    PlatformArea area;
    area.diagonal = true;
    area.x0 = a.x;
    area.y0 = a.y;
    area.x1 = b.x;
    area.y1 = b.y;
    const Diagonal d = otherCorners(a, b);
    // Here y is the longer axis, so a and b are the lowest and highest corners and the computed p1
    // is the left one. In the other case a itself is leftmost: (0, 0) to (4, 2) turns at x = 1
    // below and x = 3 above.
    if (std::int64_t{b.x} - a.x < std::int64_t{b.y} - a.y) {
        area.leftX = d.p1.x;
        area.leftY = d.p1.y;
        area.lowTurnX = a.x;
        area.highTurnX = b.x;
    } else {
        area.leftX = a.x;
        area.leftY = a.y;
        area.lowTurnX = d.p1.x;
        area.highTurnX = d.p2.x;
    }
    return area;
}

// The order is fixed: smallest x, smallest y, largest y, largest x. Growing, bounds and frame all
// rely on these positions.
std::array<PlatformPoint, 4> PlatformArea::corners(std::int32_t grow) const {
    const PlatformPoint a{x0, y0}, b{x1, y1};
    const Diagonal d = otherCorners(a, b);
    std::array<PlatformPoint, 4> c;
    if (std::llabs(std::int64_t{x0} - x1) < std::llabs(std::int64_t{y0} - y1)) c = {d.p1, a, b, d.p2};
    else c = {a, d.p1, d.p2, b};
    c[0].x -= grow;
    c[1].y -= grow;
    c[2].y += grow;
    c[3].x += grow;
    return c;
}

// An origin followed by two edge vectors, each written y before x. A diagonal area starts at its
// corner of smallest y, with one edge to the leftmost corner and the other to the rightmost.
std::array<float, 6> PlatformArea::frame() const {
    const auto f = [](std::int64_t v) { return static_cast<float>(v); };
    if (!diagonal) return {f(y0), f(x0), f(std::int64_t{y1} - y0), 0.0f, 0.0f, f(std::int64_t{x1} - x0)};
    const auto c = corners(0);
    return {f(c[1].y),
            f(c[1].x),
            f(std::int64_t{c[0].y} - c[1].y),
            f(std::int64_t{c[0].x} - c[1].x),
            f(std::int64_t{c[3].y} - c[1].y),
            f(std::int64_t{c[3].x} - c[1].x)};
}

std::array<std::int32_t, 4> PlatformArea::bounds() const {
    if (!diagonal) return {x0, y0, x1, y1};
    const auto c = corners(0);
    return {c[0].x, c[1].y, c[3].x, c[2].y};
}

// Points on the edge count as inside. For the diagonal area (0, 0) to (4, 2), the point (3, 0.5)
// is within the bounds, but its v of 2.5 exceeds the limit of 2, so it is outside.
bool PlatformArea::contains(float px, float py) const {
    if (!diagonal) return x0 <= px && px <= x1 && y0 <= py && py <= y1;
    const UV uv = uvRange(corners(0));
    const double u = double{px} + py, v = double{px} - py;
    return double(uv.uLow) <= u && u <= double(uv.uHigh) && double(uv.vLow) <= v && v <= double(uv.vHigh);
}

std::vector<PlatformPoint> PlatformArea::cornerPoints() const {
    // Growing by 1 takes in the outer corners of tiles that the diagonal edge only cuts through.
    if (diagonal) return diamondPoints(*this, 1);
    return rectanglePoints(x0, y0, x1, y1);
}

std::vector<PlatformPoint> PlatformArea::ringPoints() const {
    if (diagonal) return diamondPoints(*this, 2);
    return rectanglePoints(std::int64_t{x0} - 1, std::int64_t{y0} - 1, std::int64_t{x1} + 1, std::int64_t{y1} + 1);
}

std::vector<WallSegment> PlatformArea::edgeSegments(std::int32_t value) const {
    std::vector<WallSegment> out;
    if (!diagonal) {
        const std::int64_t xEnd = std::min<std::int64_t>(x1, std::int64_t{x0} + kSideLimit);
        const std::int64_t yEnd = std::min<std::int64_t>(y1, std::int64_t{y0} + kSideLimit);
        // One segment per tile side, so each piece borders a single tile on either side.
        for (std::int64_t x = x0; x < xEnd; ++x) {
            out.push_back(segment(x, y0, x + 1, y0, value));
            out.push_back(segment(x, y1, x + 1, y1, value));
        }
        for (std::int64_t y = y0; y < yEnd; ++y) {
            out.push_back(segment(x0, y, x0, y + 1, value));
            out.push_back(segment(x1, y, x1, y + 1, value));
        }
        return out;
    }
    // Both edges start at the left corner and move one column at a time until they meet at the
    // right one. For (0, 0) to (4, 2) the low edge runs 0, -1, 0, 1, 2 and the high edge 0, 1, 2,
    // 3, 2, giving eight segments.
    std::int64_t x = leftX, lo = leftY, hi = leftY;
    for (std::int64_t step = walkLimit(*this); step > 0; --step) {
        const std::int64_t lo2 = x < lowTurnX ? lo - 1 : lo + 1;
        const std::int64_t hi2 = x < highTurnX ? hi + 1 : hi - 1;
        out.push_back(segment(x, lo, x + 1, lo2, value));
        out.push_back(segment(x, hi, x + 1, hi2, value));
        if (lo2 >= hi2) break;
        lo = lo2;
        hi = hi2;
        ++x;
    }
    return out;
}

// Quarters are the triangles that a tile's two diagonals cut: 0 touches the side of low x, 1 high
// y, 2 high x and 3 low y.
std::vector<PlatformQuarter> PlatformArea::tileQuarters() const {
    std::vector<PlatformQuarter> out;
    const auto add = [&out](std::int64_t x, std::int64_t y, std::int32_t q) {
        out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), q});
    };
    if (!diagonal) {
        const std::int64_t xEnd = std::min<std::int64_t>(x1, std::int64_t{x0} + kSideLimit);
        const std::int64_t yEnd = std::min<std::int64_t>(y1, std::int64_t{y0} + kSideLimit);
        for (std::int64_t x = x0; x < xEnd; ++x)
            for (std::int64_t y = y0; y < yEnd; ++y)
                for (std::int32_t q = 0; q < 4; ++q) add(x, y, q);
        return out;
    }
    // Here lo and hi bound the rows of whole tiles in the column, so the edges cut through the
    // tiles lo - 1 and hi, which add two quarters each. The diamond (0, 0) to (2, 0) has no whole
    // tiles and gets eight quarters from four cut ones.
    std::int64_t x = leftX, lo = leftY, hi = leftY;
    for (std::int64_t step = walkLimit(*this); step > 0 && lo <= hi; --step) {
        if (x >= lowTurnX) add(x, lo - 1, 0);
        add(x, lo - 1, 1);
        if (x < lowTurnX) add(x, lo - 1, 2);
        for (std::int64_t y = lo; y < hi && y < lo + 2 * kSideLimit; ++y)
            for (std::int32_t q = 0; q < 4; ++q) add(x, y, q);
        add(x, hi, x < highTurnX ? 2 : 0);
        add(x, hi, 3);
        ++x;
        // In the very column where an edge turns, its row stays the same: the edge comes back
        // through the row it has just crossed.
        if (x < lowTurnX) --lo;
        else if (x > lowTurnX) ++lo;
        if (x < highTurnX) ++hi;
        else if (x > highTurnX) --hi;
    }
    return out;
}

// Expects a segment no longer than one tile, since only its lowest corner picks the tile. Bit q of
// a mask stands for quarter q as in tileQuarters. A straight segment separates two tiles; a
// diagonal one splits a single tile, into 12 and 3 when x and y rise together, else into 9 and 6.
std::array<QuarterMask, 2> quartersBeside(const WallSegment& s) {
    const auto cx = static_cast<std::int32_t>(std::floor(std::min(s.x0, s.x1)));
    const auto cy = static_cast<std::int32_t>(std::floor(std::min(s.y0, s.y1)));
    if (s.y0 == s.y1) return {{{cx, cy - 1, 2}, {cx, cy, 8}}};
    if (s.x0 == s.x1) return {{{cx - 1, cy, 4}, {cx, cy, 1}}};
    if ((s.y1 - s.y0) * (s.x1 - s.x0) > 0) return {{{cx, cy, 12}, {cx, cy, 3}}};
    return {{{cx, cy, 9}, {cx, cy, 6}}};
}

// Collects the connected region around (x, y), lists its border as directed unit edges and follows
// them from the one that matches start. The result is empty if the tile is outside the region or
// start is not on its border.
std::vector<OutlineEdge> traceRegionOutline(const std::function<bool(int, int)>& region, int x, int y,
                                            const WallSegment& start) {
    std::vector<OutlineEdge> loop;
    if (!region || !region(x, y)) return loop;
    // The region's tiles, by flood fill over the four neighbours.
    std::set<std::pair<int, int>> tiles{{x, y}};
    std::vector<std::pair<int, int>> stack{{x, y}};
    // The tile limit ends the fill for huge or endless regions; the outline then follows the part
    // collected so far.
    while (!stack.empty() && tiles.size() < kOutlineTileLimit) {
        const auto [tx, ty] = stack.back();
        stack.pop_back();
        for (const auto& [nx, ny] :
             {std::pair{tx + 1, ty}, std::pair{tx - 1, ty}, std::pair{tx, ty + 1}, std::pair{tx, ty - 1}}) {
            if (tiles.size() >= kOutlineTileLimit) break;
            if (tiles.count({nx, ny}) != 0 || !region(nx, ny)) continue;
            tiles.insert({nx, ny});
            stack.push_back({nx, ny});
        }
    }
    // Boundary edges, filed by their start corner.
    std::map<std::pair<int, int>, std::vector<OutlineEdge>> byStart;
    const auto file = [&byStart](OutlineEdge e) { byStart[{e.x, e.y}].push_back(e); };
    // Each edge is directed so that its tile lies on the (-dy, dx) side. The turn order below and
    // columnPlaces depend on that.
    for (const auto& [tx, ty] : tiles) {
        if (tiles.count({tx, ty - 1}) == 0) file({tx, ty, 1, 0});
        if (tiles.count({tx + 1, ty}) == 0) file({tx + 1, ty, 0, 1});
        if (tiles.count({tx, ty + 1}) == 0) file({tx + 1, ty + 1, -1, 0});
        if (tiles.count({tx - 1, ty}) == 0) file({tx, ty + 1, 0, -1});
    }
    const auto at = [](float v, std::int64_t c) { return v == static_cast<float>(c); };
    std::optional<OutlineEdge> first;
    for (const auto& [corner, edges] : byStart) {
        for (const OutlineEdge& e : edges) {
            const std::int64_t ex = std::int64_t{e.x} + e.dx, ey = std::int64_t{e.y} + e.dy;
            // The start segment may be given in either direction, but its ends must match exactly.
            if ((at(start.x0, e.x) && at(start.y0, e.y) && at(start.x1, ex) && at(start.y1, ey)) ||
                (at(start.x1, e.x) && at(start.y1, e.y) && at(start.x0, ex) && at(start.y0, ey))) {
                first = e;
                break;
            }
        }
        if (first) break;
    }
    if (!first) return loop;
    OutlineEdge edge = *first;
    while (loop.size() <= kOutlineEdgeLimit) {
        loop.push_back(edge);
        const auto found = byStart.find({edge.x + edge.dx, edge.y + edge.dy});
        if (found == byStart.end()) break;
        std::optional<OutlineEdge> next;
        // Tries the turn towards the region first, then straight on, then away. Where two tiles
        // touch only at a corner, this stays with the current tile instead of crossing to the
        // other.
        for (const std::array<int, 2> dir :
             {std::array{-edge.dy, edge.dx}, std::array{edge.dx, edge.dy}, std::array{edge.dy, -edge.dx}}) {
            for (const OutlineEdge& e : found->second)
                if (e.dx == dir[0] && e.dy == dir[1]) {
                    next = e;
                    break;
                }
            if (next) break;
        }
        // Back at the first edge the loop is complete, and that edge isn't stored twice.
        if (!next || *next == *first) break;
        edge = *next;
    }
    return loop;
}

ColumnPlaces columnPlaces(const std::vector<OutlineEdge>& loop) {
    ColumnPlaces places;
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const OutlineEdge& e = loop[k];
        // The last edge is paired with the first, as the loop is taken to be closed.
        const OutlineEdge& n = loop[(k + 1) % loop.size()];
        // Half a step along the edge and half a step inwards lands in the middle of the tile
        // inside it: the edge from (1, 0) in direction (0, 1) gives (0.5, 0.5), so tile (0, 0).
        places.edgeTiles.push_back({static_cast<std::int32_t>(std::floor((e.dx - e.dy) * 0.5 + e.x)),
                                    static_cast<std::int32_t>(std::floor((e.dx + e.dy) * 0.5 + e.y))});
        if (n.dx == e.dx && n.dy == e.dy) continue;
        // The sum of both directions, turned towards the inside, points diagonally into the region
        // from the corner. This holds for turns either way.
        const double l = e.dx + n.dx, j = e.dy + n.dy, m = std::hypot(l, j);
        if (m == 0) continue; // a turn back on itself has no inside corner
        places.turnTiles.push_back(
            {static_cast<std::int32_t>(std::floor(n.x - j / m)), static_cast<std::int32_t>(std::floor(n.y + l / m))});
    }
    return places;
}

// Finds which quarter of its tile the point is in and takes the two ends of that quarter's tile
// side. Their parities of x + y differ, so exactly one fits the anchor. With the anchor at (0, 0),
// the point (2.2, 3.5) chooses between (2, 3) and (2, 4) and gets (2, 4).
PlatformPoint snapDiagonalCorner(const PlatformPoint& anchor, float u, float v) {
    if (!usable(u) || !usable(v)) return anchor;
    const float bu = std::floor(u), bv = std::floor(v);
    const float fu = u - bu, fv = v - bv;
    const auto x = static_cast<std::int32_t>(bu), y = static_cast<std::int32_t>(bv);
    std::array<PlatformPoint, 2> ends;
    if (fv >= fu && fu + fv < 1) ends = {{{x, y}, {x, y + 1}}};
    else if (fv >= fu) ends = {{{x, y + 1}, {x + 1, y + 1}}};
    else if (fu + fv >= 1) ends = {{{x + 1, y}, {x + 1, y + 1}}};
    else ends = {{{x, y}, {x + 1, y}}};
    // The remainder of a negative number is negative in C++, so it is brought back to 0 or 1.
    const auto parity = [](std::int64_t s) { return ((s % 2) + 2) % 2; };
    const std::int64_t want = parity(std::int64_t{anchor.x} + anchor.y);
    return parity(std::int64_t{ends[0].x} + ends[0].y) == want ? ends[0] : ends[1];
}

// Always returns the two ordered points, but an area only if they span one.
PlannedArea planArea(const PlatformPoint& anchor, const PlatformPoint& current, bool diagonal) {
    PlannedArea plan{std::nullopt, anchor, current};
    if (diagonal) {
        const std::int64_t d0 = std::llabs(std::int64_t{current.x} - anchor.x);
        const std::int64_t d1 = std::llabs(std::int64_t{current.y} - anchor.y);
        const bool firstMajor = d0 >= d1;
        const std::int32_t am = firstMajor ? anchor.x : anchor.y, cm = firstMajor ? current.x : current.y;
        // Puts the point that is lower along the longer axis first, as diagonalBetween requires.
        if (cm <= am) std::swap(plan.a, plan.b);
        const PlatformPoint& a = plan.a;
        const PlatformPoint& b = plan.b;
        const std::int64_t sa = std::int64_t{a.x} + a.y, sb = std::int64_t{b.x} + b.y;
        const std::int64_t da = std::int64_t{a.x} - a.y, db = std::int64_t{b.x} - b.y;
        // Equal sums or equal differences would give a strip without width, and unlike parities
        // would put the other corners between grid points.
        if (!(a == b) && (sb - sa) % 2 == 0 && sa != sb && da != db) plan.area = PlatformArea::diagonalBetween(a, b);
        return plan;
    }
    plan.a = {std::min(anchor.x, current.x), std::min(anchor.y, current.y)};
    plan.b = {std::max(anchor.x, current.x), std::max(anchor.y, current.y)};
    if (plan.a.x < plan.b.x && plan.a.y < plan.b.y)
        plan.area = PlatformArea::rectangle(plan.a.x, plan.a.y, plan.b.x, plan.b.y);
    return plan;
}

// Each entry is one quarter tile and costs a quarter of its type's price. An old type is credited
// at 80 percent, rounded down: replacing four quarters of price 10 by price 20 costs 4 * (20 - 8)
// / 4 = 12. Quarters already of the new type cost nothing, and without a build type only the
// credit remains, as a negative sum.
std::int64_t platformPlanPrice(const std::vector<std::int32_t>& currentTypes, std::optional<std::int32_t> buildType,
                               const std::function<int(int)>& price) {
    const auto priceOf = [&price](std::int32_t type) { return type < 0 || !price ? 0.0 : double(price(type)); };
    double sum = 0;
    for (const std::int32_t old : currentTypes) {
        const double kept = std::floor(priceOf(old) * 0.8);
        if (buildType) {
            if (old != *buildType) sum += (priceOf(*buildType) - kept) * 0.25;
        } else if (old >= 0) {
            sum -= kept * 0.25;
        }
    }
    // Rounding down applies to credits too: removing one quarter of price 3 gives -0.5, which
    // becomes -1.
    return static_cast<std::int64_t>(std::floor(sum));
}

// Side 5 counts as side 3, so those two match each other; other numbers match only themselves.
bool sameSide(std::int32_t a, std::int32_t b) { return (a == 5 ? 3 : a) == (b == 5 ? 3 : b); }

namespace {

const lotrecords::LevelGrid* platformGrid(const Lot& lot) { return grids::levelGrid(lot, grids::kPlatformGrid, 16); }

} // namespace

// Returns -1 if the grid is missing, the quarter is not 0 to 3 or the cell is too short.
std::int32_t platformTypeAt(const Lot& lot, std::int32_t gridLevel, std::int32_t x, std::int32_t y,
                            std::int32_t quarter) {
    const lotrecords::LevelGrid* grid = platformGrid(lot);
    if (!grid || quarter < 0 || quarter > 3) return -1;
    const auto cell = grid->cell(gridLevel, x, y);
    if (cell.size() < 16) return -1;
    std::int32_t type;
    // The four quarters' types lie in a row, four bytes each; copying them avoids any demand on
    // alignment.
    std::memcpy(&type, cell.data() + 4 * quarter, 4);
    return type;
}

// The type is stored unchecked. On false, nothing has been written.
bool setPlatformType(Lot& lot, std::int32_t gridLevel, std::int32_t x, std::int32_t y, std::int32_t quarter,
                     std::int32_t type) {
    lotrecords::LevelGrid* grid = grids::levelGrid(lot, grids::kPlatformGrid, 16);
    if (!grid || quarter < 0 || quarter > 3) return false;
    const auto cell = grid->mutableCell(gridLevel, x, y);
    if (cell.size() < 16) return false;
    std::memcpy(cell.data() + 4 * quarter, &type, 4);
    return true;
}

// The type shared by all four quarters, or -1 if they differ. A tile whose quarters all read -1
// gives the same answer, so the two cases can't be told apart.
std::int32_t platformTileType(const Lot& lot, std::int32_t gridLevel, std::int32_t x, std::int32_t y) {
    const std::int32_t t = platformTypeAt(lot, gridLevel, x, y, 0);
    for (std::int32_t q = 1; q < 4; ++q)
        if (platformTypeAt(lot, gridLevel, x, y, q) != t) return -1;
    return t;
}

bool hasPlatformGrid(const Lot& lot) { return platformGrid(lot) != nullptr; }

} // namespace ts2::content

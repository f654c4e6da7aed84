/*
 * Cuts the walls of a lot into per-tile side bits, then answers questions about segments, points
 * and objects from those bits. The builders filter the wall graph and hand each wall to
 * markWallSides, so later queries look only at tiles near them and not at every wall. Crossing and
 * touching share one tile scan that takes the exact geometric test as a parameter. The idle spot
 * check and the room look-up read the map kept by World, whose levels are one below an object's
 * level.
 */
#include "sim/idle_spot.hpp"

#include "content/lot.hpp"
#include "diagnostics/log.hpp"
#include "sim/route/lot_axes.hpp"
#include "sim/walk/goto_primitives.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

namespace ts2::sim {

namespace {

constexpr float kWallReach = 256.0f;
// Needed besides the coordinate limit: a wall from -200 to 200 has both ends in reach but is 400
// steps long.
constexpr long kLongestWall = 256;
constexpr float kFar = 1000000.0f;

// Cross product whose sign tells on which side of the line ab the point p lies; zero means on the
// line. With a (0, 0) and b (1, 0), p (0, 1) gives 1 and p (0, -1) gives -1.
float side(SidePoint p, SidePoint a, SidePoint b) { return (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y); }

void addBits(WallSideMap& map, int level, long x, long y, std::uint8_t bits) {
    map[{level, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}] |= bits;
}

// The segment of one wall-side bit of tile (x, y).
std::pair<SidePoint, SidePoint> sideSegment(int bit, float x, float y) {
    switch (bit) {
    case 1: return {{x, y}, {x + 1, y}};
    case 2: return {{x, y}, {x, y + 1}};
    case 4: return {{x, y + 1}, {x + 1, y + 1}};
    case 8: return {{x + 1, y}, {x + 1, y + 1}};
    case 16: return {{x, y + 1}, {x + 1, y}};
    default: return {{x, y}, {x + 1, y + 1}};
    }
}

template <class Test>
bool anyWallSide(const WallSideMap& map, int level, float x0, float y0, float x1, float y1, Test test) {
    // Clamping bounds the scan to tiles 0 to 256 however far the segment reaches; the test itself
    // still gets the unclamped ends.
    const auto clampFloor = [](float v) { return static_cast<long>(std::floor(std::clamp(v, 0.0f, kWallReach))); };
    // NaN would pass through the clamp, and casting it to long is undefined, so it has to be
    // refused first.
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return false;
    const long lowX = clampFloor(std::min(x0, x1));
    const long highX = clampFloor(std::max(x0, x1));
    const long lowY = clampFloor(std::min(y0, y1));
    const long highY = clampFloor(std::max(y0, y1));
    const SidePoint a{x0, y0};
    const SidePoint b{x1, y1};
    for (long tx = lowX; tx <= highX; ++tx) {
        for (long ty = lowY; ty <= highY; ++ty) {
            const std::uint8_t bits = wallSideFlags(map, level, static_cast<int>(tx), static_cast<int>(ty));
            for (int bit = 1; bit <= 32; bit <<= 1) {
                if (!(bits & bit)) continue;
                const auto [c, d] = sideSegment(bit, static_cast<float>(tx), static_cast<float>(ty));
                if (test(a, b, c, d)) return true;
            }
        }
    }
    return false;
}

enum class WallFilter { all, layered, plain };

// The layer entries are gathered into id sets before the walls are walked, so a wall with several
// entries is marked once and counts as plain as soon as one of them qualifies. A lot without a
// wall graph gives an empty map.
WallSideMap wallSidesOf(const content::Lot& lot, WallFilter filter) {
    WallSideMap map;
    if (!lot.wallGraph) return map;
    const auto& graph = *lot.wallGraph;
    std::unordered_map<std::uint32_t, const lotrecords::WallGraph::Node*> nodes;
    for (const auto& node : graph.nodes) nodes[node.id] = &node;
    std::set<std::int32_t> layered;
    std::set<std::int32_t> plain;
    for (const auto& entry : lot.wallLayer) {
        layered.insert(entry.wallId);
        // Compared as unsigned, so a negative value would land above 0xFFFF and not count as
        // plain.
        if (static_cast<std::uint32_t>(entry.type) <= 0xFFFF) plain.insert(entry.wallId);
    }
    for (const auto& wall : graph.walls) {
        const auto a = nodes.find(wall.nodeA);
        const auto b = nodes.find(wall.nodeB);
        // A wall needs both end nodes, and on the same level, because a map key holds just one
        // level.
        if (a == nodes.end() || b == nodes.end() || a->second->level != b->second->level) continue;
        if (filter == WallFilter::layered && !layered.contains(wall.id)) continue;
        if (filter == WallFilter::plain && !plain.contains(wall.id)) continue;
        markWallSides(map, a->second->level, nodeX(*a->second), nodeY(*a->second), nodeX(*b->second),
                      nodeY(*b->second));
    }
    return map;
}

} // namespace

// Walks the wall in unit steps from its first end and sets bits for each step. Only the signs of
// the differences steer the walk, so a wall is expected to run along an axis or at 45 degrees.
void markWallSides(WallSideMap& map, int level, float x0, float y0, float x1, float y1) {
    for (const float v : {x0, y0, x1, y1}) {
        // Written as a negated range test so that NaN fails it too; the wall is dropped whole, not
        // clipped.
        if (!(v >= -kWallReach && v <= kWallReach)) {
            log::warnOnce("idle spots: a wall past 256 tiles is left out", "src/sim/idle_spot", __LINE__);
            return;
        }
    }
    // The longer axis gives the number of steps; a wall that rounds to no step, such as one 0.4
    // long, leaves no mark.
    const long n = std::lround(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)));
    if (n <= 0) return;
    if (n > kLongestWall) {
        log::warnOnce("idle spots: a wall longer than 256 tiles is left out", "src/sim/idle_spot", __LINE__);
        return;
    }
    const int sx = (x1 > x0) - (x1 < x0);
    const int sy = (y1 > y0) - (y1 < y0);
    long x = std::lround(x0);
    long y = std::lround(y0);
    if (sx != 0) {
        for (long i = 0; i < n; ++i, x += sx, y += sy) {
            // Going down, a step covers the tile before its corner: from x = 5 to 2 the columns
            // are 4, 3, 2, the same tiles as from 2 to 5.
            const long column = sx > 0 ? x : x - 1;
            if (sy != 0) {
                // A diagonal lies inside one tile per step, so one bit is enough. From (2, 3) to
                // (4, 5) both signs agree and tiles (2, 3) and (3, 4) get wallDiagonalB; from (2,
                // 5) to (4, 3) tiles (2, 4) and (3, 3) get wallDiagonalA.
                addBits(map, level, column, sy > 0 ? y : y - 1, sx == sy ? wallDiagonalB : wallDiagonalA);
            } else {
                // A straight wall is the border of two tiles and must be marked in both, since
                // wallDistance reads only the point's own tile. A wall from (2, 3) to (3, 3) marks
                // tile (2, 3) low and tile (2, 2) high.
                addBits(map, level, column, y, wallLowY);
                addBits(map, level, column, y - 1, wallHighY);
            }
        }
    } else {
        for (long i = 0; i < n; ++i, y += sy) {
            const long row = sy > 0 ? y : y - 1;
            addBits(map, level, x, row, wallLowX);
            addBits(map, level, x - 1, row, wallHighX);
        }
    }
}

WallSideMap wallSidesOfGraph(const content::Lot& lot) { return wallSidesOf(lot, WallFilter::all); }
WallSideMap wallSidesOfLayer(const content::Lot& lot) { return wallSidesOf(lot, WallFilter::layered); }
WallSideMap wallSidesOfWalls(const content::Lot& lot) { return wallSidesOf(lot, WallFilter::plain); }

std::uint8_t wallSideFlags(const WallSideMap& map, int level, int x, int y) {
    const auto found = map.find({level, x, y});
    return found == map.end() ? 0 : found->second;
}

bool segmentsCross(SidePoint a, SidePoint b, SidePoint c, SidePoint d) {
    const float sa = side(a, c, d);
    const float sb = side(b, c, d);
    // Both ends on one side of cd cannot cross it, which settles most pairs without the other two
    // products.
    if ((sa > 0) == (sb > 0)) return false;
    const float sc = side(c, a, b);
    const float sd = side(d, a, b);
    // The zero checks drop segments that merely end on each other, so a path stopping exactly on a
    // wall does not cross it.
    return (sc > 0) != (sd > 0) && sa != 0 && sb != 0 && sc != 0 && sd != 0;
}

bool segmentsTouch(SidePoint a, SidePoint b, SidePoint c, SidePoint d) {
    const float sa = side(a, c, d);
    const float sb = side(b, c, d);
    // With both ends on the line cd the side test says nothing more, so the segments meet only if
    // their extents overlap on both axes.
    if (sa == 0 && sb == 0) {
        const auto overlap = [](float p0, float p1, float q0, float q1) {
            return std::max(std::min(p0, p1), std::min(q0, q1)) <= std::min(std::max(p0, p1), std::max(q0, q1));
        };
        return overlap(a.x, b.x, c.x, d.x) && overlap(a.y, b.y, c.y, d.y);
    }
    // Zero counts as either sign, so an end point lying on the other segment is a touch.
    const auto opposite = [](float u, float v) { return (u >= 0 && v <= 0) || (u <= 0 && v >= 0); };
    return opposite(sa, sb) && opposite(side(c, a, b), side(d, a, b));
}

bool wallCrossed(const WallSideMap& map, int level, float x0, float y0, float x1, float y1) {
    return anyWallSide(map, level, x0, y0, x1, y1, segmentsCross);
}

bool wallTouched(const WallSideMap& map, int level, float x0, float y0, float x1, float y1) {
    return anyWallSide(map, level, x0, y0, x1, y1, segmentsTouch);
}

float wallDistance(const WallSideMap& map, int level, float x, float y) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const float tx = std::floor(x);
    const float ty = std::floor(y);
    // Also turns away NaN and infinity, and keeps the casts to int below in range.
    if (!(std::fabs(tx) < kFar) || !(std::fabs(ty) < kFar)) return infinity;
    const float fx = x - tx;
    const float fy = y - ty;
    const std::uint8_t bits = wallSideFlags(map, level, static_cast<int>(tx), static_cast<int>(ty));
    const float root2 = std::sqrt(2.0f);
    float best = infinity;
    if (bits & wallLowY) best = std::min(best, fy);
    if (bits & wallLowX) best = std::min(best, fx);
    if (bits & wallHighY) best = std::min(best, 1 - fy);
    if (bits & wallHighX) best = std::min(best, 1 - fx);
    // Distance to the line fx + fy = 1: at (0.5, 0.75) within the tile it is 0.25 / 1.414, about
    // 0.18.
    if (bits & wallDiagonalA) best = std::min(best, std::fabs(fx + fy - 1) / root2);
    if (bits & wallDiagonalB) best = std::min(best, std::fabs(fy - fx) / root2);
    return best;
}

// Returns the first match in the order of the object table, which need not be the nearest, or
// null.
SimObject* World::standingPersonNear(const SimObject& sim, float x, float y) const {
    for (const auto& [id, object] : objects) {
        if (!object || object->removed || object.get() == &sim) continue;
        if (object->type.word(9) != 2) continue;
        // A Sim whose walk still belongs to a frame of its stack is on its way and stands nowhere
        // yet; a walk record its stack has left behind no longer moves it.
        if (frameMarkValid(*object)) continue;
        if (object->x == kNoPlace || object->y == kNoPlace) continue;
        // Places are stored in fixed point, so they are scaled to tiles before being compared with
        // x and y.
        const double dx = static_cast<double>(object->x) / kFixedOne - x;
        const double dy = static_cast<double>(object->y) / kFixedOne - y;
        if (std::hypot(dx, dy) < 0.6) return object.get();
    }
    return nullptr;
}

bool World::isIdleSpotClear(const SimObject& sim) const {
    // A Sim without a place has no spot to judge and counts as clear.
    if (sim.x == kNoPlace || sim.y == kNoPlace) return true;
    const float x = static_cast<float>(sim.x) / kFixedOne;
    const float y = static_cast<float>(sim.y) / kFixedOne;
    if (standingPersonNear(sim, x, y)) return false;
    // A tile without walls gives infinity and passes. With a wall on the low x side, 0.3 into the
    // tile is too close and 0.5 is fine.
    return wallDistance(wallSides, sim.level - 1, x, y) >= 0.4f;
}

// Casts a ray ahead of the object, collects the centres of the tiles beside each wall it crosses,
// and asks for the room at the centre nearest to the object. No crossed wall gives no room.
std::optional<int> roomAtFacingWall(const World& world, const SimObject& object) {
    if (object.x == kNoPlace || object.y == kNoPlace) return std::nullopt;
    const float x = static_cast<float>(object.x) / kFixedOne;
    const float y = static_cast<float>(object.y) / kFixedOne;
    // Directions are eighths of a turn: 0 gives a quarter circle and looks toward lower y, 2 gives
    // angle 0 and looks toward higher x.
    const float angle = static_cast<float>(2 - object.data(od::direction)) * 3.14159265f / 4;
    const SidePoint from{x, y};
    const SidePoint end{x + 1.5f * std::cos(angle), y - 1.5f * std::sin(angle)};
    const int level = object.level - 1;
    std::optional<SidePoint> best;
    float bestDistance = 0;
    const auto consider = [&](float cx, float cy) {
        const float distance = std::hypot(cx - x, cy - y);
        if (!best || distance < bestDistance) {
            best = SidePoint{cx, cy};
            bestDistance = distance;
        }
    };
    const long lowX = static_cast<long>(std::floor(std::min(x, end.x)));
    const long highX = static_cast<long>(std::floor(std::max(x, end.x)));
    const long lowY = static_cast<long>(std::floor(std::min(y, end.y)));
    const long highY = static_cast<long>(std::floor(std::max(y, end.y)));
    for (long tx = lowX; tx <= highX; ++tx) {
        for (long ty = lowY; ty <= highY; ++ty) {
            const std::uint8_t bits = wallSideFlags(world.wallSides, level, static_cast<int>(tx), static_cast<int>(ty));
            const float fx = static_cast<float>(tx);
            const float fy = static_cast<float>(ty);
            for (int bit = 1; bit <= 32; bit <<= 1) {
                if (!(bits & bit)) continue;
                const auto [c, d] = sideSegment(bit, fx, fy);
                if (!segmentsCross(from, end, c, d)) continue;
                // From (2.5, 2.5) in direction 2, a wall at x = 3 offers the centres (2.5, 2.5)
                // and (3.5, 2.5); the first wins at distance 0.
                consider(fx + 0.5f, fy + 0.5f);
                // The centre of the tile on the other side of the wall; a diagonal stays in its tile.
                if (bit == wallLowX) consider(fx - 0.5f, fy + 0.5f);
                else if (bit == wallHighX) consider(fx + 1.5f, fy + 0.5f);
                else if (bit == wallLowY) consider(fx + 0.5f, fy - 0.5f);
                else if (bit == wallHighY) consider(fx + 0.5f, fy + 1.5f);
                else consider(fx + 0.5f, fy + 0.5f);
            }
        }
    }
    if (!best) return std::nullopt;
    // The room look-up takes the row before the column.
    return world.rooms.roomAtPoint(level, best->y, best->x);
}

} // namespace ts2::sim

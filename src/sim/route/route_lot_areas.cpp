// The areas the lot's own records give a routed level: walls and fences with their rounded-off
// ends, floors and bare ground with the edges of the walkable part, water, ground under low
// platforms, and fence posts.

#include "sim/route/lot_axes.hpp"
#include "sim/route/route_world.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace ts2::sim {

namespace {

// The nine degrees above a half turn leave slack, so a wall that runs straight on through a point,
// with a gap of 180 degrees on each side, does not count as an end there.
constexpr double kOpenGap = 3.2986722862692828; // 189 degrees

std::partial_ordering floatOrder(float a, float b) { return a <=> b; }

// The floor field is 1 whichever level is being built; callers vary only the rectangle, cost and
// block class.
RouteArea groundArea(RouteRect rect, float cost, std::int32_t blockClass) {
    RouteArea area;
    area.rect = rect;
    area.cost = cost;
    area.blockClass = blockClass;
    area.kind = route_kind::ground;
    area.floor = 1;
    return area;
}

RouteRect grown(const RouteRect& r, float by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

} // namespace

// Orders by level first, then by the coordinates, so segments can be keys in a std::set. A NaN
// coordinate would compare unordered and break that ordering, which is why appendWallRouteAreas
// drops non-finite nodes before it builds a segment.
std::partial_ordering operator<=>(const LevelSegment& a, const LevelSegment& b) {
    if (a.level != b.level) return a.level <=> b.level;
    for (const auto& [p, q] :
         {std::pair{a.y1, b.y1}, std::pair{a.x1, b.x1}, std::pair{a.y0, b.y0}, std::pair{a.x0, b.x0}}) {
        const auto c = floatOrder(p, q);
        if (c != 0) return c;
    }
    return std::partial_ordering::equivalent;
}

// Makes one key for a wall whichever way round its nodes are stored: the end with the larger y
// goes first, and on equal y the one with the larger x. A wall from (2, 5) to (2, 8) and one from
// (2, 8) to (2, 5) both give (2, 8, 2, 5). The coordinates are the nodes' stored ones, not those
// from nodeX and nodeY.
LevelSegment wallSegment(const lotrecords::WallGraph::Node& a, const lotrecords::WallGraph::Node& b) {
    const bool aFirst = a.y > b.y || (a.y == b.y && a.x >= b.x);
    const auto& p = aFirst ? a : b;
    const auto& q = aFirst ? b : a;
    return {p.x, p.y, q.x, q.y, a.level};
}

// Adds two areas per rectangle: the body itself, then the same rectangle grown by just under an
// eighth of a tile, with a block class one lower. The cost is not reset in between, so the margin
// carries kBlockedCost too and only the class tells them apart. Both keep the wall's id as owner.
void addWallRect(std::vector<RouteArea>& out, const RouteRect& rect, bool fence, std::uint32_t wallId) {
    RouteArea area;
    area.rect = rect;
    area.cost = kBlockedCost;
    area.blockClass = fence ? 13 : 15;
    area.kind = route_kind::wall;
    area.owner = wallId;
    out.push_back(area);
    area.rect = grown(rect, 0.12499f);
    area.blockClass = fence ? 12 : 14;
    out.push_back(area);
}

// Decides from the directions in which walls leave a point whether some side of it is free of
// walls over more than kOpenGap. One wall is an end by definition; no walls is not.
bool isOpenWallEnd(std::span<const std::pair<float, float>> directions) {
    if (directions.size() == 1) return true;
    if (directions.empty()) return false;
    std::vector<double> angles;
    for (const auto& [dx, dy] : directions) {
        double angle;
        // With a dy of zero, atan2 would give minus pi for a negative zero and a leftward wall;
        // this gives plus pi for either zero.
        if (dy == 0) angle = dx > 0 ? 0.0 : 3.141592653589793;
        else angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
        angles.push_back(angle);
    }
    std::sort(angles.begin(), angles.end());
    constexpr double twoPi = 6.283185307179586;
    // Each angle is compared with the next one round the circle, and the last with the first,
    // whose negative difference is brought back by a full turn. Walls at 0 and 90 degrees leave
    // gaps of 90 and 270, so a corner is open; a T with 0, 90 and 180 leaves at most 180 and is
    // not.
    for (std::size_t i = 0; i < angles.size(); ++i) {
        double gap = angles[(i + 1) % angles.size()] - angles[i];
        gap = std::fmod(gap, twoPi);
        if (gap < 0) gap += twoPi;
        if (gap > kOpenGap) return true;
    }
    return false;
}

std::vector<RouteArea> wallRouteAreas(const lotrecords::WallGraph& graph,
                                      std::span<const lotrecords::WallLayerEntry> wallLayer, std::int32_t level,
                                      const FenceBlocks& fenceBlocks, std::int32_t width, std::int32_t height,
                                      const lotrecords::WallGraph* secondGraph) {
    std::vector<RouteArea> out;
    appendWallRouteAreas(out, graph, wallLayer, level, fenceBlocks, width, height, secondGraph);
    return out;
}

// Works in three passes: the walls of the main graph that the layer or the second graph vouches
// for, then the second graph's segments not yet done, then the open ends of all walls taken. The
// ends must come last, because a point's directions are complete only when both graphs have been
// read.
void appendWallRouteAreas(std::vector<RouteArea>& out, const lotrecords::WallGraph& graph,
                          std::span<const lotrecords::WallLayerEntry> wallLayer, std::int32_t level,
                          const FenceBlocks& fenceBlocks, std::int32_t width, std::int32_t height,
                          const lotrecords::WallGraph* secondGraph) {
    std::map<std::int32_t, std::uint32_t> fenceTypes;
    // If a wall id occurs more than once in the layer, its last entry decides the type.
    for (const auto& entry : wallLayer) fenceTypes[entry.wallId] = static_cast<std::uint32_t>(entry.type);
    const auto index = lotrecords::indexWallNodes(graph);
    lotrecords::WallNodeIndex secondIndex;
    std::set<LevelSegment> secondSegments;
    // Gives both nodes of a wall, or nothing when a node is not found, node A is on another level,
    // or a coordinate is not finite. The finite test also protects the ordered sets and maps
    // below, whose keys are these coordinates.
    const auto endsOf = [&](const lotrecords::WallNodeIndex& idx, const lotrecords::WallGraph::Wall& wall)
        -> std::optional<std::pair<const lotrecords::WallGraph::Node*, const lotrecords::WallGraph::Node*>> {
        const auto* a = lotrecords::findWallNode(idx, static_cast<int>(wall.nodeA));
        const auto* b = lotrecords::findWallNode(idx, static_cast<int>(wall.nodeB));
        if (!a || !b || a->level != level) return std::nullopt;
        if (!std::isfinite(a->x) || !std::isfinite(a->y) || !std::isfinite(b->x) || !std::isfinite(b->y))
            return std::nullopt;
        return std::pair{a, b};
    };
    // The second graph's segments are gathered before the main pass, since that pass looks them
    // up. Ids are not compared between the graphs; only the position and level of a segment link
    // them.
    if (secondGraph) {
        secondIndex = lotrecords::indexWallNodes(*secondGraph);
        for (const auto& wall : secondGraph->walls)
            if (const auto ends = endsOf(secondIndex, wall))
                secondSegments.insert(wallSegment(*ends->first, *ends->second));
    }
    std::set<LevelSegment> done;
    std::map<std::pair<float, float>, std::vector<std::pair<float, float>>> ends;
    // Tiles already stepped by a diagonal, kept per direction, so overlapping diagonals of the
    // same slope fill a tile once while two crossing ones both get their steps.
    std::set<std::tuple<bool, std::int64_t, std::int64_t>> diagonals;

    const auto addWall = [&](const lotrecords::WallGraph::Node& na, const lotrecords::WallGraph::Node& nb,
                             std::uint32_t wallId, bool fence) {
        // From here on the coordinates are lot axes from nodeX and nodeY; the segment keys use the
        // stored ones, so the two must not be mixed.
        const float ax = nodeX(na), ay = nodeY(na), bx = nodeX(nb), by = nodeY(nb);
        // Directions are noted before the shape of the wall is checked, so a slanted wall that
        // gets no rectangles below still counts at both of its points.
        ends[{ax, ay}].push_back({bx - ax, by - ay});
        ends[{bx, by}].push_back({ax - bx, ay - by});
        if (ay == by) {
            // A straight wall is 0.15 thick about its line and stops exactly at its nodes. One
            // along y = 5 from x = 2 to 6 covers y 4.925 to 5.075.
            addWallRect(out, {std::min(ax, bx), ay - 0.075f, std::max(ax, bx), ay + 0.075f}, fence, wallId);
            return;
        }
        if (ax == bx) {
            addWallRect(out, {ax - 0.075f, std::min(ay, by), ax + 0.075f, std::max(ay, by)}, fence, wallId);
            return;
        }
        const float dx = bx - ax, dy = by - ay;
        // Only exact 45 degree walls between whole tile corners, at most 256 tiles long, can be
        // split into tiles below; other slants add no rectangles.
        if (std::fabs(dx) != std::fabs(dy) || std::fabs(dx) > 256.0f || std::trunc(dx) != dx || std::trunc(ax) != ax ||
            std::trunc(ay) != ay)
            return;
        const bool rising = (dx > 0) == (dy > 0);
        const float lowX = std::min(ax, bx);
        const float lowXy = ax < bx ? ay : by;
        const auto steps = static_cast<std::int64_t>(std::fabs(dx));
        for (std::int64_t i = 0; i < steps; ++i) {
            // Tiles are walked from the left end, and a tile is named by its low corner, so a
            // falling wall takes the row below its current height. From (2, 5) to (4, 3) that
            // gives tiles (2, 4) and (3, 3); from (2, 3) to (4, 5) it gives (2, 3) and (3, 4).
            const std::int64_t column = static_cast<std::int64_t>(lowX) + i;
            const std::int64_t row =
                rising ? static_cast<std::int64_t>(lowXy) + i : static_cast<std::int64_t>(lowXy) - (i + 1);
            // A tile off the lot is skipped alone; the rest of the wall still counts.
            if (column < 0 || column >= width || row < 0 || row >= height) continue;
            if (!diagonals.insert({rising, row, column}).second) continue;
            // The areas are upright rectangles, so the diagonal becomes sixteen squares of a
            // sixteenth of a tile that touch at their corners. In falling tile (2, 4) the first
            // lies at (2, 4.9375) and the last at (2.9375, 4).
            for (int k = 0; k < 16; ++k) {
                const float x0 = static_cast<float>(column) + static_cast<float>(k) * 0.0625f;
                const float y0 = rising ? static_cast<float>(row) + static_cast<float>(k) * 0.0625f
                                        : static_cast<float>(row) + 1.0f - static_cast<float>(k) * 0.0625f - 0.0625f;
                addWallRect(out, {x0, y0, x0 + 0.0625f, y0 + 0.0625f}, fence, wallId);
            }
        }
    };

    for (const auto& wall : graph.walls) {
        const auto nodes = endsOf(index, wall);
        if (!nodes) continue;
        const auto segment = wallSegment(*nodes->first, *nodes->second);
        bool fence = false;
        if (const auto it = fenceTypes.find(wall.id); it != fenceTypes.end()) {
            // Types from 0x10000 up are handled as fences and count only if the callback says they
            // block; with no callback none do. A fence skipped here is not entered in done.
            if (it->second >= 0x10000) {
                if (!fenceBlocks || !fenceBlocks(it->second)) continue;
                fence = true;
            }
        } else if (!secondSegments.contains(segment)) {
            // A wall without a layer entry is kept only when the second graph has the same
            // segment; with no second graph it is dropped.
            continue;
        }
        done.insert(segment);
        addWall(*nodes->first, *nodes->second, static_cast<std::uint32_t>(wall.id), fence);
    }
    if (secondGraph) {
        for (const auto& wall : secondGraph->walls) {
            const auto nodes = endsOf(secondIndex, wall);
            if (!nodes) continue;
            const auto segment = wallSegment(*nodes->first, *nodes->second);
            // The insert both tests and records, so a segment repeated within the second graph is
            // added once.
            if (!done.insert(segment).second) continue;
            addWall(*nodes->first, *nodes->second, static_cast<std::uint32_t>(wall.id), false);
        }
    }
    for (const auto& [point, directions] : ends) {
        if (!isOpenWallEnd(directions)) continue;
        RouteArea end;
        // An end costs 12 rather than being blocked, over a square of 0.6 centred on the point:
        // (4, 7) covers x 3.7 to 4.3 and y 6.7 to 7.3.
        end.rect = {point.first - 0.3f, point.second - 0.3f, point.first + 0.3f, point.second + 0.3f};
        end.cost = 12.0f;
        end.blockClass = 0;
        end.kind = route_kind::wallEnd;
        out.push_back(end);
    }
}

// A tile counts when level 1 has all four floor patterns and no zero platform byte above it, and
// at least one corner has less than 3 units between the two levels' heights. Any grid that is
// absent makes the answer no.
bool isUnderLowPlatform(const FloorSources& s, std::int32_t lowestLevel, std::int32_t x, std::int32_t y) {
    if (!s.heights || !s.platforms || !s.floors) return false;
    // Grids are indexed from the lowest level, so with a lowest level of -1 the ground is at index
    // 1 and the level above at 2.
    const int g0 = -lowestLevel;
    const int g1 = 1 - lowestLevel;
    if (!gridContains(*s.platforms, g1, y, x) || !gridContains(*s.floors, g1, y, x)) return false;
    for (std::size_t k = 0; k < 4; ++k)
        if (gridU16(*s.floors, g1, y, x, k) == 0) return false;
    for (const auto b : gridCell(*s.platforms, g1, y, x))
        if (b == std::byte{0}) return false;
    for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        if (!gridContains(*s.heights, g0, y + dy, x + dx) || !gridContains(*s.heights, g1, y + dy, x + dx)) continue;
        // The 0.001 keeps rounding from making a full 3 units look low: 2.9995 passes as full
        // height, 2.5 is low. A corner missing from either level is passed over.
        if (gridFloat(*s.heights, g1, y + dy, x + dx, 0) - gridFloat(*s.heights, g0, y + dy, x + dx, 0) + 0.001f < 3.0f)
            return true;
    }
    return false;
}

namespace {

// The name must begin with "road_" exactly, in lower case. The length test comes first so that the
// fifth character exists when it is read.
bool isRoadPattern(const lotrecords::StringMap* names, std::uint16_t pattern) {
    if (!names) return false;
    const auto it = names->find(pattern);
    if (it == names->end()) return false;
    const auto& name = it->second.name;
    return name.size() > 4 && name.compare(0, 4, "road") == 0 && name[4] == '_';
}

// One corner below the water is enough, and ground level with the water is dry. The water grid's
// 32-bit cells hold the bits of a float, hence the size test and the bit_cast.
bool underWater(const FloorSources& s, std::int32_t g0, std::int32_t x, std::int32_t y) {
    if (!s.heights || !s.waterLevels) return false;
    for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        const auto water = s.waterLevels->u32At(y + dy, x + dx);
        if (!water || s.waterLevels->bytesPerCell != 4) continue;
        if (!gridContains(*s.heights, g0, y + dy, x + dx)) continue;
        if (gridFloat(*s.heights, g0, y + dy, x + dx, 0) < std::bit_cast<float>(*water)) return true;
    }
    return false;
}

} // namespace

std::vector<RouteArea> floorRouteAreas(const FloorSources& s, std::int32_t level, std::int32_t lowestLevel,
                                       std::int32_t width, std::int32_t height) {
    std::vector<RouteArea> out;
    appendFloorRouteAreas(out, s, level, lowestLevel, width, height);
    return out;
}

// Goes over the tiles twice: first it adds the blocked and walkable areas and marks walkable
// tiles, then it adds the edge strips, which need the marks of all neighbours, including those
// visited later.
void appendFloorRouteAreas(std::vector<RouteArea>& out, const FloorSources& s, std::int32_t level,
                           std::int32_t lowestLevel, std::int32_t width, std::int32_t height) {
    if (!s.floors) return;
    const int li = level - lowestLevel;
    const int g0 = -lowestLevel;
    // Tiles are visited column by column, so the list stays in (x, y) order.
    std::vector<std::pair<std::int32_t, std::int32_t>> walkable;
    // Flags are stored column by column, at x * height + y, and every lookup must use the same
    // formula. The clamp to zero keeps a negative size from turning into a huge unsigned one.
    std::vector<char> walkableAt(
        static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)), 0);
    walkable.reserve(walkableAt.size());
    out.reserve(out.size() + walkableAt.size() + 64);
    for (std::int32_t x = 0; x < width; ++x) {
        for (std::int32_t y = 0; y < height; ++y) {
            bool hasFloor = false;
            bool road = false;
            // The cell's first four 16-bit numbers (little-endian) are its patterns; a short cell
            // reads zero past its end.
            const auto cell = gridCell(*s.floors, li, y, x);
            for (std::size_t k = 0; k < 4 && 2 * k + 1 < cell.size(); ++k) {
                const auto pattern = static_cast<std::uint16_t>(std::to_integer<unsigned>(cell[2 * k]) |
                                                                (std::to_integer<unsigned>(cell[2 * k + 1]) << 8));
                if (pattern == 0) continue;
                hasFloor = true;
                road = road || isRoadPattern(s.floorNames, pattern);
            }
            bool water = false, platform = false, open = false;
            if (level == 0) {
                // Water is tested first and rules out the platform, so a ground tile is exactly
                // one of water, platform or open. On other levels all three stay false and only a
                // floor makes a tile walkable.
                water = underWater(s, g0, x, y);
                platform = !water && isUnderLowPlatform(s, lowestLevel, x, y);
                open = !water && !platform;
            }
            const RouteRect tile{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 1),
                                 static_cast<float>(y + 1)};
            if (water || platform) {
                out.push_back(groundArea(tile, kBlockedCost, water ? 15 : 7));
                // The margin reaches an eighth of a tile into the neighbours at normal cost;
                // unlike a wall's margin it is not blocked by cost.
                out.push_back(groundArea(grown(tile, 0.125f), 1.0f, water ? 14 : 6));
            }
            if (hasFloor || open) {
                walkable.emplace_back(x, y);
                walkableAt[static_cast<std::size_t>(x) * static_cast<std::size_t>(height) +
                           static_cast<std::size_t>(y)] = 1;
                // Floor costs 1, bare ground 1.3, and a floor with any road pattern 4. A floored
                // tile that is also under water or a platform gets this area besides the blocked
                // one.
                out.push_back(groundArea(tile, hasFloor ? (road ? 4.0f : 1.0f) : 1.3f, 0));
            }
        }
    }
    const auto inside = [&](std::int32_t x, std::int32_t y) { return x >= 0 && x < width && y >= 0 && y < height; };
    const auto isWalkable = [&](std::int32_t x, std::int32_t y) {
        return inside(x, y) && walkableAt[static_cast<std::size_t>(x) * static_cast<std::size_t>(height) +
                                          static_cast<std::size_t>(y)] != 0;
    };
    for (const auto& [x, y] : walkable) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        const struct {
            int dx, dy;
            RouteRect rect;
        } strips[] = {{-1, 0, {fx, fy, fx + 0.125f, fy + 1}},
                      {1, 0, {fx + 0.875f, fy, fx + 1, fy + 1}},
                      {0, -1, {fx, fy, fx + 1, fy + 0.125f}},
                      {0, 1, {fx, fy + 0.875f, fx + 1, fy + 1}}};
        for (const auto& strip : strips) {
            const auto nx = x + strip.dx, ny = y + strip.dy;
            // On the ground only the lot's border is an edge; elsewhere any neighbour that is not
            // walkable makes one.
            const bool edge = level == 0 ? !inside(nx, ny) : !isWalkable(nx, ny);
            if (edge) out.push_back(groundArea(strip.rect, 1.0f, 2));
        }
        if (level == 0) continue;
        for (const auto& [dx, dy] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{-1, 1}, std::pair{1, 1}}) {
            // Fills an inner corner, where both side neighbours are walkable but the diagonal tile
            // is not, so no strip of this tile reaches it. For tile (5, 5) with (6, 6) missing it
            // is the square from 5.875 to 6 both ways. The ground needs none, as a rectangular lot
            // has no such corner.
            if (isWalkable(x + dx, y) && isWalkable(x, y + dy) && !isWalkable(x + dx, y + dy)) {
                const float cx = dx < 0 ? fx : fx + 0.875f;
                const float cy = dy < 0 ? fy : fy + 0.875f;
                out.push_back(groundArea({cx, cy, cx + 0.125f, cy + 0.125f}, 1.0f, 2));
            }
        }
    }
}

// Each post gives a blocked body, its bounds being offsets from the post's position, and a margin
// an eighth of a tile wider that keeps the blocked cost. Posts whose fence has no bounds add
// nothing.
std::vector<RouteArea> fencePostRouteAreas(std::span<const lotrecords::FencePost> posts, std::int32_t level,
                                           const FencePostBounds& fencePostBounds) {
    std::vector<RouteArea> out;
    if (!fencePostBounds) return out;
    for (const auto& post : posts) {
        const auto b = fencePostBounds(post.fenceId);
        if (post.level != level || !b) continue;
        // Posts are stored like wall nodes: first coordinate the row y, second the column x.
        const float x = post.y;
        const float y = post.x;
        RouteArea area;
        area.rect = {x + b->x0, y + b->y0, x + b->x1, y + b->y1};
        area.cost = kBlockedCost;
        area.blockClass = 15;
        area.kind = route_kind::fencePost;
        out.push_back(area);
        area.rect = grown(area.rect, 0.125f);
        area.blockClass = 14;
        out.push_back(area);
    }
    return out;
}

} // namespace ts2::sim

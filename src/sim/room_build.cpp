/*
 * Turns the lot's wall graph into a map that gives each quarter of a tile a room id, or -1 for
 * none. Walls are cut into pieces one tile long; a piece blocks passage between the quarters on
 * its two sides and votes there for the rooms its wall names. A flood fill then gathers connected
 * quarters into regions and the votes inside a region name it, so the fill has to run after the
 * last wall is added. The remaining functions compare a finished map with a layer map and look up
 * the room on the left of a wall.
 */
#include "diagnostics/log.hpp"
#include "sim/rooms.hpp"
#include "sim/route/lot_axes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace ts2::sim {

namespace {

// Together with the level limit this caps a map at 256 * 256 * 16 * 4 = 4194304 quarters.
constexpr int kMostTiles = 256;
constexpr int kMostLevels = 16;
constexpr float kMostWallReach = 512.0f;

// The neighbouring tile across a room quarter's tile edge and the quarter it meets there.
constexpr int kAcrossY[4] = {0, 1, 0, -1};
constexpr int kAcrossX[4] = {-1, 0, 1, 0};
// Quarter 0 touches the tile's low x edge, 1 the high y edge, 2 the high x edge and 3 the low y
// edge, as in roomQuarterOf. Leaving tile y 4 through quarter 1 therefore enters tile y 5 through
// quarter 3.
constexpr int kAcrossQuarter[4] = {2, 3, 0, 1};

int sign(int v) { return (v > 0) - (v < 0); }

// Working state for one map. Levels passed to its methods count from 0 at map.baseLevel, and marks
// must be as long as map.quarters because index() addresses both.
struct Builder {
    RoomMap& map;
    std::vector<std::uint8_t> marks; // bit 1 << q walled edge, bit 16 << r separated from quarter r
    // Votes per quarter and room id. Only quarters beside a wall piece get an entry; the others
    // take their room from the region they are filled into.
    std::unordered_map<std::size_t, std::map<std::int32_t, std::int64_t>> votes;

    bool inside(int y, int x) const { return y >= 0 && x >= 0 && y < map.ySize && x < map.xSize; }
    // Same layout as the lookups in RoomMap: level, then x, then y, then quarter. With ySize 10,
    // level 0, y 2, x 3 and quarter 1 give (3 * 10 + 2) * 4 + 1 = 129.
    std::size_t index(int level, int y, int x, int q) const {
        return ((static_cast<std::size_t>(level) * map.xSize + x) * map.ySize + y) * 4 + static_cast<std::size_t>(q);
    }
    // Marks one side of an edge, so the caller marks the tile on the other side too. A wall on the
    // lot's border has a side off the lot, which is dropped here.
    void wallEdge(int level, int y, int x, int q) {
        if (inside(y, x)) marks[index(level, y, x, q)] |= static_cast<std::uint8_t>(1 << q);
    }
    void vote(int level, int y, int x, int q, std::int32_t room) {
        if (inside(y, x)) ++votes[index(level, y, x, q)][room];
    }
    // Both quarters get the mark because the fill looks only at the marks of the quarter it is
    // leaving; with one mark the diagonal could be crossed from the other side.
    void separate(int level, int y, int x, int a, int b) {
        if (!inside(y, x)) return;
        marks[index(level, y, x, a)] |= static_cast<std::uint8_t>(16 << b);
        marks[index(level, y, x, b)] |= static_cast<std::uint8_t>(16 << a);
    }

    // Left and right are as seen when going from the piece's first point to its second, so the
    // direction decides which side gets which vote. The piece {2, 3, 2, 4} runs along x: left goes
    // to tile y 2, x 3, quarter 3, and right to tile y 1, x 3, quarter 1.
    void addPiece(int level, const std::array<int, 4>& piece, std::int32_t left, std::int32_t right) {
        const auto [y, x, y2, x2] = piece;
        if (y == y2) {
            const int m = std::min(x, x2);
            wallEdge(level, y - 1, m, 1);
            wallEdge(level, y, m, 3);
            vote(level, y, m, 3, x2 > x ? left : right);
            vote(level, y - 1, m, 1, x2 > x ? right : left);
        } else if (x == x2) {
            const int m = std::min(y, y2);
            wallEdge(level, m, x - 1, 2);
            wallEdge(level, m, x, 0);
            vote(level, m, x - 1, 2, y2 > y ? left : right);
            vote(level, m, x, 0, y2 > y ? right : left);
        } else if (y2 - y == x2 - x) {
            // This diagonal joins the tile's low corner to its high corner, leaving quarters 0 and
            // 1 on one side and 2 and 3 on the other. Cutting 0 from 3 and 1 from 2 closes the two
            // places where the sides meet.
            const int ty = std::min(y, y2);
            const int tx = std::min(x, x2);
            separate(level, ty, tx, 0, 3);
            separate(level, ty, tx, 1, 2);
            const bool forward = y2 > y;
            for (const int q : {0, 1}) vote(level, ty, tx, q, forward ? left : right);
            for (const int q : {2, 3}) vote(level, ty, tx, q, forward ? right : left);
        } else {
            // The other diagonal, on which y falls while x rises, groups quarters 1 and 2 against
            // 0 and 3.
            const int ty = std::min(y, y2);
            const int tx = std::min(x, x2);
            separate(level, ty, tx, 0, 1);
            separate(level, ty, tx, 2, 3);
            const bool forward = x2 > x;
            for (const int q : {1, 2}) vote(level, ty, tx, q, forward ? left : right);
            for (const int q : {0, 3}) vote(level, ty, tx, q, forward ? right : left);
        }
    }

    // Starts a region at each quarter not yet visited and spreads with an explicit stack, so a
    // large open lot needs no deep recursion. Regions stay within one level, and each is named as
    // soon as it is complete.
    void fill() {
        std::vector<std::uint8_t> visited(map.quarters.size(), 0);
        std::vector<std::size_t> stack;
        std::vector<std::size_t> region;
        for (int level = 0; level < map.levelCount; ++level) {
            for (int x = 0; x < map.xSize; ++x) {
                for (int y = 0; y < map.ySize; ++y) {
                    for (int q = 0; q < 4; ++q) {
                        const std::size_t start = index(level, y, x, q);
                        if (visited[start]) continue;
                        region.clear();
                        bool reachesEdge = false;
                        // Quarters are flagged when pushed, not when popped, so none enters the
                        // stack or the region's count twice.
                        visited[start] = 1;
                        stack.push_back(start);
                        while (!stack.empty()) {
                            const std::size_t at = stack.back();
                            stack.pop_back();
                            region.push_back(at);
                            const int cq = static_cast<int>(at % 4);
                            // Undoes index(): 129 with ySize 10 gives quarter 1 and tile 32, hence
                            // y 2 and x 3.
                            const std::size_t tile = at / 4;
                            const int cy = static_cast<int>(tile % static_cast<std::size_t>(map.ySize));
                            const int cx = static_cast<int>((tile / static_cast<std::size_t>(map.ySize)) %
                                                            static_cast<std::size_t>(map.xSize));
                            const std::uint8_t mark = marks[at];
                            // Only the two quarters next to this one share a side with it; the
                            // opposite one meets it at the tile's centre alone and is reached
                            // through a neighbour.
                            for (const int nq : {(cq + 1) % 4, (cq + 3) % 4}) {
                                if (mark & (16 << nq)) continue;
                                const std::size_t next = tile * 4 + static_cast<std::size_t>(nq);
                                if (!visited[next]) {
                                    visited[next] = 1;
                                    stack.push_back(next);
                                }
                            }
                            if (mark & (1 << cq)) continue;
                            const int ny = cy + kAcrossY[cq];
                            const int nx = cx + kAcrossX[cq];
                            if (!inside(ny, nx)) {
                                // Only an edge without a wall gets this far, so a room fully
                                // walled along the border does not count as reaching the lot's
                                // edge.
                                reachesEdge = true;
                                continue;
                            }
                            const std::size_t next = index(level, ny, nx, kAcrossQuarter[cq]);
                            if (!visited[next]) {
                                visited[next] = 1;
                                stack.push_back(next);
                            }
                        }
                        name(level, region, reachesEdge);
                    }
                }
            }
        }
    }

    // Gives the region the room with the most votes among its quarters. With votes of 3 for room 5
    // and 1 for room 2, the whole region becomes room 5.
    void name(int level, const std::vector<std::size_t>& region, bool reachesEdge) {
        std::map<std::int32_t, std::int64_t> totals;
        for (const auto at : region) {
            const auto found = votes.find(at);
            if (found == votes.end()) continue;
            for (const auto& [room, count] : found->second) totals[room] += count;
        }
        // A region that no wall piece touches has no votes, and its quarters keep the -1 they
        // started with.
        if (totals.empty()) return;
        // The ordered map meets the smaller room first, so a tie keeps it.
        auto winner = totals.begin();
        for (auto it = totals.begin(); it != totals.end(); ++it)
            if (it->second > winner->second) winner = it;
        const std::int32_t room = winner->first;
        if (room == -1) return;
        auto& record = map.rooms[room];
        // Separate regions can carry the same room id and then share a record: the first sets id
        // and level, later ones only add to the count and the edge flag.
        if (record.quarterCount == 0) {
            record.id = room;
            record.level = level + map.baseLevel;
        }
        record.quarterCount += static_cast<std::int32_t>(region.size());
        if (reachesEdge) record.reachesLotEdge = true;
        for (const auto at : region) map.quarters[at] = room;
    }
};

} // namespace

// Splits a wall into unit steps in its own direction, which addPiece needs to tell left from
// right. From y 2, x 3 to y 4, x 5 it gives {2, 3, 3, 4} and {3, 4, 4, 5}; a wall whose ends round
// to the same point gives none.
std::vector<std::array<int, 4>> rasterizeWall(float y0, float x0, float y1, float x1) {
    std::vector<std::array<int, 4>> pieces;
    // Has to come before the casts below, since converting NaN or a value too large for int is
    // undefined.
    for (const float v : {y0, x0, y1, x1}) {
        if (!std::isfinite(v) || std::fabs(v) > kMostWallReach) {
            log::warnOnce("rooms: a wall past 512 tiles or with broken numbers divides no rooms", "src/sim/rooms",
                          __LINE__);
            return pieces;
        }
    }
    const int ay = static_cast<int>(std::round(y0));
    const int ax = static_cast<int>(std::round(x0));
    const int by = static_cast<int>(std::round(y1));
    const int bx = static_cast<int>(std::round(x1));
    const int dy = by - ay;
    const int dx = bx - ax;
    // Only walls along an axis or at exactly 45 degrees can be stepped tile by tile; others yield
    // no pieces.
    if (dy != 0 && dx != 0 && std::abs(dy) != std::abs(dx)) return pieces;
    const int n = std::max(std::abs(dy), std::abs(dx));
    int y = ay;
    int x = ax;
    pieces.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        pieces.push_back({y, x, y + sign(dy), x + sign(dx)});
        y += sign(dy);
        x += sign(dx);
    }
    return pieces;
}

// The early returns leave quarters empty, which the lookups answer with -1.
RoomMap buildRoomMap(const lotrecords::WallGraph& graph) {
    RoomMap map;
    map.ySize = graphRows(graph);
    map.xSize = graphColumns(graph);
    if (graph.nodes.empty() || map.ySize <= 0 || map.xSize <= 0) return map;
    if (map.ySize > kMostTiles || map.xSize > kMostTiles) {
        log::warnOnce("rooms: a lot larger than 256 tiles has no rooms", "src/sim/rooms", __LINE__);
        return map;
    }
    std::unordered_map<std::uint32_t, const lotrecords::WallGraph::Node*> nodes;
    std::int32_t lowest = graph.nodes.front().level;
    std::int32_t highest = lowest;
    for (const auto& node : graph.nodes) {
        nodes[node.id] = &node;
        lowest = std::min(lowest, node.level);
        highest = std::max(highest, node.level);
    }
    // The span counts both ends: levels 0 to 15 are 16 levels and pass, 0 to 16 are refused.
    if (lowest < -kMostLevels || highest > kMostLevels || std::int64_t(highest) - lowest >= kMostLevels) {
        log::warnOnce("rooms: walls spread over more than 16 levels leave the lot without rooms", "src/sim/rooms",
                      __LINE__);
        return map;
    }
    map.baseLevel = lowest;
    map.levelCount = highest - lowest + 1;
    map.quarters.assign(static_cast<std::size_t>(map.ySize) * map.xSize * map.levelCount * 4, -1);

    Builder builder{map, std::vector<std::uint8_t>(map.quarters.size(), 0), {}};
    for (const auto& wall : graph.walls) {
        const auto a = nodes.find(wall.nodeA);
        const auto b = nodes.find(wall.nodeB);
        // A wall naming an unknown node is skipped, leaving the rest of the map intact.
        if (a == nodes.end() || b == nodes.end()) continue;
        const int level = a->second->level - map.baseLevel;
        for (const auto& piece :
             rasterizeWall(nodeY(*a->second), nodeX(*a->second), nodeY(*b->second), nodeX(*b->second)))
            builder.addPiece(level, piece, wall.valueA, wall.valueB);
    }
    builder.fill();
    return map;
}

// Records for each room which region of the layer map covers most of its quarters, in slot 0 or 1
// of layerRegion; other slots are ignored.
void markLayerRegions(RoomMap& map, unsigned index, const RoomMap& layer) {
    if (index >= 2) return;
    std::map<std::int32_t, std::map<std::int32_t, std::int64_t>> tally;
    for (int level = 0; level < map.levelCount; ++level) {
        for (int x = 0; x < map.xSize; ++x) {
            for (int y = 0; y < map.ySize; ++y) {
                for (int q = 0; q < 4; ++q) {
                    const std::size_t at = ((static_cast<std::size_t>(level) * map.xSize + x) * map.ySize + y) * 4 +
                                           static_cast<std::size_t>(q);
                    if (at >= map.quarters.size()) continue;
                    // The layer may start at another level, so it is asked by absolute level.
                    // Quarters it does not cover come back as -1 and count for region 0.
                    const int other = layer.roomAt(level + map.baseLevel, y, x, q);
                    ++tally[map.quarters[at]][other == -1 ? 0 : other];
                }
            }
        }
    }
    for (auto& [id, record] : map.rooms) {
        record.layerRegion[index] = -1;
        const auto found = tally.find(id);
        if (found == tally.end() || found->second.empty()) continue;
        // Only a larger count replaces the best, so on a tie the lower region id stays.
        auto best = found->second.begin();
        for (auto it = found->second.begin(); it != found->second.end(); ++it)
            if (it->second > best->second) best = it;
        record.layerRegion[index] = best->first;
    }
}

// Picks a point in the tile just left of the line from p to q and returns the room there; swapping
// the arguments asks for the other side. From y 2, x 3 to y 2, x 4 the point is y 2.17, x 3.5, in
// quarter 3, the one addPiece gives the left vote.
int RoomMap::roomLeftOfWall(const lotrecords::WallGraph::Node& p, const lotrecords::WallGraph::Node& q) const {
    const float py = nodeY(p);
    const float px = nodeX(p);
    const float qy = nodeY(q);
    const float qx = nodeX(q);
    // A third off the centre lands well inside a quarter for straight walls. For a diagonal the
    // point falls on the line between two quarters, but both lie on the same side of the wall, so
    // either answer serves.
    constexpr float third = 1.0f / 3.0f;
    float baseY = 0;
    float baseX = 0;
    float oy = 0;
    float ox = 0;
    if (qy > py) {
        if (qx > px) baseY = py, baseX = px, oy = third, ox = -third;
        else if (qx < px) baseY = py, baseX = qx, oy = -third, ox = -third;
        else baseY = py, baseX = px - 1, oy = 0, ox = third;
    } else if (qy < py) {
        if (qx < px) baseY = qy, baseX = qx, oy = -third, ox = third;
        else if (qx > px) baseY = qy, baseX = px, oy = third, ox = third;
        else baseY = qy, baseX = qx, oy = 0, ox = -third;
    } else {
        if (qx > px) baseY = py, baseX = px, oy = -third, ox = 0;
        else baseY = qy - 1, baseX = qx, oy = third, ox = 0;
    }
    // Written as negated comparisons so that NaN is refused as well.
    if (!(std::fabs(baseY) < 1000000.0f) || !(std::fabs(baseX) < 1000000.0f)) return -1;
    const float y = std::trunc(baseY) + 0.5f + oy;
    const float x = std::trunc(baseX) + 0.5f + ox;
    return roomAtPoint(p.level, y, x);
}

} // namespace ts2::sim

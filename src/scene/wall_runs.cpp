/*
 * Turns the lot's wall graph into closed chains of straight wall runs, one face per direction of
 * travel. wallMap picks the usable walls; buildRuns cuts them into one-tile steps, walks those
 * steps face by face, and starts a new wall wherever the direction changes. A key made from a
 * step's direction names the tile, side and diagonal half the face looks onto, and from it come
 * the room, the floor test and the links between levels. Walls, segments and keys share their
 * indices, so they must be added or reordered together.
 */
#include "scene/wall_runs.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace ts2::scene::wallruns {

namespace {

// A directed one-tile step standing for one face; its twin with swapped ends is the face on the
// other side. `used` marks a step already placed in a chain.
struct UnitSegment {
    std::int32_t level = 0;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool used = false;
};

// The range test also protects the later conversion to integer, which is undefined for NaN or
// values too large for the type.
bool wholeTile(float v) { return std::isfinite(v) && v >= 0 && v <= float(kTileLimit) && v == std::floor(v); }
bool inTiles(std::int32_t v) { return v >= 0 && v <= kTileLimit; }

std::pair<int, int> directionOf(const UnitSegment& s) { return {s.x1 - s.x0, s.y1 - s.y0}; }

// The signed turn from one direction to the next; the way back scores pi.
double turnOf(std::pair<int, int> current, std::pair<int, int> next) {
    // Needed because of signed zero: going (0,1) and back (0,-1), the cross product comes out as
    // -0.0, and atan2(-0.0, -1) is -pi. The way back would then win as the smallest turn instead
    // of being the last resort.
    if (next.first == -current.first && next.second == -current.second) return 3.14159265358979323846;
    const double cross = double(current.first) * next.second - double(current.second) * next.first;
    const double dot = double(current.first) * next.first + double(current.second) * next.second;
    return std::atan2(cross, dot);
}

// Wall index in the low 32 bits, segment index in the high 32: wall 5, segment 2 gives 2 ×
// 4294967296 + 5 = 8589934597.
std::int64_t linkOf(std::size_t wall, std::size_t segment) {
    return std::int64_t(wall) | (std::int64_t(segment) << 32);
}

// Unit steps of the walls, each once, as directed segments both ways; false once the limit stopped it.
bool unitSegments(const std::vector<MappedWall>& map, std::vector<UnitSegment>& out) {
    std::set<std::tuple<int, int, int, int, int>> seen;
    for (const MappedWall& w : map) {
        if (w.level < -kLevelLimit || w.level > kLevelLimit || !inTiles(w.x0) || !inTiles(w.y0) || !inTiles(w.x1) ||
            !inTiles(w.y1)) {
            log::warnOnce("wall runs: a wall past 256 tiles or 64 levels is left out", __FILE__, __LINE__);
            continue;
        }
        const int dx = w.x1 - w.x0;
        const int dy = w.y1 - w.y0;
        // Zero-length walls and slopes other than 45 degrees are dropped, since they can't be cut
        // into whole-tile steps; a wall 4 across and 2 down is skipped.
        if ((dx == 0 && dy == 0) || (dx != 0 && dy != 0 && std::abs(dx) != std::abs(dy))) continue;
        const int sx = (dx > 0) - (dx < 0);
        const int sy = (dy > 0) - (dy < 0);
        const int steps = std::max(std::abs(dx), std::abs(dy));
        for (int i = 0; i < steps; ++i) {
            int ax = w.x0 + i * sx, ay = w.y0 + i * sy;
            // Ordering the ends makes overlapping walls drawn in opposite directions match in
            // `seen`: the first step of (3,5) to (1,5) runs (3,5) to (2,5) and is stored as (2,5)
            // to (3,5).
            int bx = ax + sx, by = ay + sy;
            // The start is the end with the smaller coordinate along the step's main axis.
            if (sx != 0 ? bx < ax : by < ay) {
                std::swap(ax, bx);
                std::swap(ay, by);
            }
            if (!seen.emplace(w.level, ax, ay, bx, by).second) continue;
            // Tested for two at once so a step never goes in without its twin; the walk in
            // chainsOf relies on a way back from each end.
            if (out.size() + 2 > kUnitSegmentLimit) return false;
            out.push_back({w.level, ax, ay, bx, by});
            out.push_back({w.level, bx, by, ax, ay});
        }
    }
    return true;
}

// Chains along the room faces, each rotated to begin where its direction changes.
std::vector<std::vector<std::size_t>> chainsOf(std::vector<UnitSegment>& segments) {
    // The level is part of the lookup, so a chain never leaves its level.
    std::map<std::tuple<int, int, int>, std::vector<std::size_t>> byStart;
    for (std::size_t i = 0; i < segments.size(); ++i)
        byStart[{segments[i].level, segments[i].x0, segments[i].y0}].push_back(i);
    std::vector<std::vector<std::size_t>> chains;
    for (std::size_t first = 0; first < segments.size(); ++first) {
        if (segments[first].used) continue;
        std::vector<std::size_t> chain;
        std::size_t current = first;
        while (true) {
            segments[current].used = true;
            chain.push_back(current);
            if (chain.size() >= segments.size()) break;
            const UnitSegment& c = segments[current];
            const auto it = byStart.find({c.level, c.x1, c.y1});
            if (it == byStart.end() || it->second.empty()) break;
            // The smallest signed turn keeps the walk on one face: heading (1,0), a step to (0,-1)
            // scores -pi/2 and beats straight on at 0. That is the side keyOf puts the tile on. At
            // a loose wall end only the way back remains, so the chain wraps round onto the
            // opposite face.
            std::size_t best = it->second.front();
            double bestTurn = turnOf(directionOf(c), directionOf(segments[best]));
            for (std::size_t k = 1; k < it->second.size(); ++k) {
                const double turn = turnOf(directionOf(c), directionOf(segments[it->second[k]]));
                if (turn < bestTurn) {
                    bestTurn = turn;
                    best = it->second[k];
                }
            }
            // Each step has exactly one predecessor under this rule, so the used step met here is
            // the one the chain began with and the loop is closed.
            if (segments[best].used) break;
            current = best;
        }
        const std::size_t n = chain.size();
        const auto differs = [&](std::size_t i) {
            return directionOf(segments[chain[i]]) != directionOf(segments[chain[(i + n - 1) % n]]);
        };
        // The walk may have begun in the middle of a straight run. Left so, buildRuns would split
        // that run into two walls, one at each end of the chain.
        if (!differs(0)) {
            for (std::size_t i = 1; i < n; ++i) {
                if (differs(i)) {
                    std::rotate(chain.begin(), chain.begin() + std::ptrdiff_t(i), chain.end());
                    break;
                }
            }
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

} // namespace

// Bits for the tile quarters touching the face: 1 toward smaller x, 2 toward larger y, 4 toward
// larger x, 8 toward smaller y. Diagonal faces cover two, such as 9 = 1 + 8.
std::uint32_t Key::quarters() const {
    switch (side) {
    case 1: return 8;
    case 2: return 1;
    case 4: return 2;
    case 8: return 4;
    case 16: return half == 2 ? 9 : 6;
    case 32: return half == 1 ? 12 : 3;
    default: return 0;
    }
}

// Expects a one-tile step. Straight steps get the tile on the side of negative turns: (2,3) to
// (3,3) gives tile (2,2) side 4, and the reverse gives tile (2,3) side 1. Both directions of a
// diagonal share a tile and side and differ in `half`. A face on the lot's edge can get a
// coordinate of -1.
Key keyOf(std::int32_t level, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    Key key;
    key.level = level;
    if (x0 == x1) {
        key.y = std::min(y0, y1);
        if (y1 > y0) {
            key.x = x0;
            key.side = 2;
        } else {
            key.x = x0 - 1;
            key.side = 8;
        }
    } else if (y0 == y1) {
        key.x = std::min(x0, x1);
        if (x1 > x0) {
            key.y = y0 - 1;
            key.side = 4;
        } else {
            key.y = y0;
            key.side = 1;
        }
    } else {
        key.x = std::min(x0, x1);
        key.y = std::min(y0, y1);
        if (std::int64_t(x1 - x0) * (y1 - y0) < 0) {
            key.side = 16;
            key.half = y1 <= y0 ? 2 : 4;
        } else {
            key.side = 32;
            key.half = y1 <= y0 ? 3 : 1;
        }
    }
    return key;
}

// Moves from the tile's centre toward the face but stays short of it, so the room lookup can't
// land on the wall line. Tile (2,2) side 4 gives about (2.5, 2.83), in front of the wall at y = 3.
std::array<float, 2> samplePoint(const Key& key) {
    constexpr float third = 0.33333334f;
    float x = float(key.x) + 0.5f;
    float y = float(key.y) + 0.5f;
    const std::uint32_t mask = key.quarters();
    if (mask & 1) x -= third;
    if (mask & 2) y += third;
    if (mask & 4) x += third;
    if (mask & 8) y -= third;
    return {x, y};
}

std::int16_t roomOf(const Key& key, const RoomLookup& roomAt) {
    if (!roomAt) return 0;
    const auto [x, y] = samplePoint(key);
    return roomAt(key.level, x, y);
}

std::vector<MappedWall> wallMap(const content::Lot& lot, const WallFilter& filter) {
    std::vector<MappedWall> out;
    if (!lot.wallGraph) return out;
    std::map<std::int32_t, std::int32_t> types;
    for (const auto& entry : lot.wallLayer) types[entry.wallId] = entry.type; // a later pair wins
    std::map<std::uint32_t, const lotrecords::WallGraph::Node*> nodes;
    for (const auto& node : lot.wallGraph->nodes) nodes.emplace(node.id, &node); // the first node wins
    for (const auto& wall : lot.wallGraph->walls) {
        const auto a = nodes.find(wall.nodeA);
        const auto b = nodes.find(wall.nodeB);
        // Walls with a missing end node, or with ends on different levels, have no place in a
        // single-level chain.
        if (a == nodes.end() || b == nodes.end() || a->second->level != b->second->level) continue;
        const auto type = types.find(wall.id);
        // A wall without a type entry is left out even when no filter is given.
        if (type == types.end() || (filter && !filter(type->second))) continue;
        const auto& na = *a->second;
        const auto& nb = *b->second;
        if (!wholeTile(na.x) || !wholeTile(na.y) || !wholeTile(nb.x) || !wholeTile(nb.y)) continue;
        out.push_back(
            {na.level, std::int32_t(na.x), std::int32_t(na.y), std::int32_t(nb.x), std::int32_t(nb.y), type->second});
    }
    return out;
}

FloorSolid floorSolidOf(const content::Lot& lot) {
    const auto grid = lot.levelGrids.find(0);
    if (grid == lot.levelGrids.end()) return [](std::int32_t level, const Key&) { return level == 0; };
    // The grid and ground index are captured by value because the returned function can outlive
    // this call. Level 0 counts as solid whatever the grid holds.
    return [floor = grid->second, ground = lot.groundLevelIndex()](std::int32_t level, const Key& key) {
        if (level == 0) return true;
        const std::uint32_t mask = key.quarters();
        // Grid levels count from the lowest stored one: with ground index 1, level 1 is read at 2.
        // The 64-bit sum lets the range be checked before narrowing to int.
        const std::int64_t stored = std::int64_t(ground) + level;
        if (mask == 0 || stored < 0 || stored > 0x7FFFFFFF || !floor.contains(int(stored), key.x, key.y)) return false;
        // One empty quarter under the face is enough to make the floor open, so a diagonal face
        // needs both of its quarters filled.
        for (std::size_t q = 0; q < 4; ++q)
            if ((mask >> q) & 1u && floor.u16At(int(stored), key.x, key.y, q) == 0) return false;
        return true;
    };
}

Runs buildRuns(const std::vector<MappedWall>& map, const RoomLookup& roomAt, const FloorSolid& floorSolid) {
    Runs runs;
    std::vector<UnitSegment> segments;
    // When the limit is hit, the steps gathered so far still become runs, and `complete` tells the
    // caller that some are missing.
    runs.complete = unitSegments(map, segments);
    for (const std::vector<std::size_t>& chain : chainsOf(segments)) {
        const std::size_t f = runs.walls.size();
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const UnitSegment& s = segments[chain[i]];
            const Key key = keyOf(s.level, s.x0, s.y0, s.x1, s.y1);
            if (i == 0 || directionOf(s) != directionOf(segments[chain[i - 1]])) {
                Wall wall;
                wall.level = s.level;
                wall.diagonal = s.x0 != s.x1 && s.y0 != s.y1 ? 1 : 0;
                // The room is looked up once, at the run's first segment, and holds for the whole
                // run.
                wall.room = roomOf(key, roomAt);
                runs.walls.push_back(std::move(wall));
                runs.keys.emplace_back();
            }
            Segment segment;
            segment.x0 = float(s.x0);
            segment.y0 = float(s.y0);
            segment.x1 = float(s.x1);
            segment.y1 = float(s.y1);
            runs.walls.back().segments.push_back(segment);
            runs.keys.back().push_back(key);
        }
        const std::size_t n = runs.walls.size() - f;
        for (std::size_t m = f; m < runs.walls.size(); ++m) {
            Wall& wall = runs.walls[m];
            // Neighbours wrap within the chain's own walls: with f = 3 and n = 4, wall 3 has
            // previous 3 + (4 + 3 - 3 - 1) % 4 = 6, and wall 6 has next 3. Adding n first keeps
            // the unsigned sum from going below zero.
            wall.previous = std::int32_t(f + (n + m - f - 1) % n);
            wall.next = std::int32_t(f + (m - f + 1) % n);
            const Segment& s = wall.segments.front();
            wall.angle = std::atan2(s.y1 - s.y0, s.x1 - s.x0);
        }
    }
    // Built only after all chains are done, because the faces above and below belong to other
    // chains.
    std::map<Key, std::pair<std::size_t, std::size_t>> index;
    for (std::size_t w = 0; w < runs.keys.size(); ++w)
        for (std::size_t s = 0; s < runs.keys[w].size(); ++s) index.emplace(runs.keys[w][s], std::pair{w, s});
    for (std::size_t w = 0; w < runs.keys.size(); ++w) {
        for (std::size_t s = 0; s < runs.keys[w].size(); ++s) {
            const Key& key = runs.keys[w][s];
            Key up = key;
            ++up.level;
            // A floor belongs to the level standing on it, so the upward link asks about the upper
            // level and the downward one about the face's own. Both directions thus test the same
            // floor and agree. Without a floorSolid function nothing separates the levels.
            if (const auto it = index.find(up); it != index.end() && !(floorSolid && floorSolid(up.level, up)))
                runs.walls[w].segments[s].above = linkOf(it->second.first, it->second.second);
            Key down = key;
            --down.level;
            if (const auto it = index.find(down); it != index.end() && !(floorSolid && floorSolid(key.level, key)))
                runs.walls[w].segments[s].below = linkOf(it->second.first, it->second.second);
        }
    }
    return runs;
}

} // namespace ts2::scene::wallruns

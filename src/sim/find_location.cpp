/*
 * Searches outward from a requested point for the first tile where an object may stand.
 * findLocation takes offsets from a clamped start tile, along a line or from Spiral, and drops
 * tiles by occupancy, by room and last by World::placeRefusal. Directions are eighths of a turn
 * throughout, 0 towards lower y and 2 towards higher x. The caller's random state decides which
 * allowed facing is tried first, and it advances even when nothing is found.
 */
#include "sim/find_location.hpp"

#include "sim/snap.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ts2::sim {

namespace {

constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Walks the spiral one offset at a time: ring by ring, each ring once around.
struct Spiral {
    int s = 6;
    int x = 0, y = 0;
    int ring = 0;
    int walked = 0; // points of the ring visited
    int dir = 0;

    // An even start direction begins each ring one step past a corner, an odd one on the corner
    // itself. With s = 6, ring 1 runs from (-1, 0) round to (-1, -1), and ring 2 starts beside
    // that at (-2, -1).
    void startRing(int r) {
        ring = r;
        walked = 1;
        if (s % 2 == 0) {
            x = r * kDx[s] + (r - 1) * kDx[(s + 2) % 8];
            y = r * kDy[s] + (r - 1) * kDy[(s + 2) % 8];
            dir = (s + 6) % 8;
        } else {
            x = r * kDx[s];
            y = r * kDy[s];
            dir = (s + 5) % 8;
        }
    }
    void next() {
        if (ring == 0 || walked >= 8 * ring) {
            startRing(ring + 1);
            return;
        }
        // A step that would leave the ring means a corner, so the walk turns a quarter and tries
        // again. dir stays even, which keeps the steps along the sides.
        for (;;) {
            const int nx = x + kDx[dir];
            const int ny = y + kDy[dir];
            if (std::max(std::abs(nx), std::abs(ny)) == ring) {
                x = nx;
                y = ny;
                ++walked;
                return;
            }
            dir = (dir + 6) % 8;
        }
    }
};

// Takes the y difference first, then x. The factor is the tangent of 22.5 degrees, so each
// direction covers an equal eighth of the circle; two zeros give 3.
int directionFrom(float a, float b) {
    const float t = 0.41421357f;
    if (std::fabs(a) < std::fabs(b) * t) return b >= 0 ? 2 : 6;
    if (std::fabs(b) < std::fabs(a) * t) return a >= 0 ? 4 : 0;
    if (b >= 0 && a >= 0) return 3;
    if (b < 0 && a >= 0) return 5;
    if (b >= 0) return 1;
    return 7;
}

} // namespace

// Replays the offset's ring from its start until it meets the offset, then steps once more. From
// direction 6, (-1, -1) is the last of ring 1 and yields (-2, -1).
std::pair<int, int> nextSpiralPoint(int startDirection, std::pair<int, int> offset) {
    Spiral sp;
    sp.s = startDirection & 7;
    const int r = std::max(std::abs(offset.first), std::abs(offset.second));
    if (r == 0) {
        sp.next();
        return {sp.x, sp.y};
    }
    sp.startRing(r);
    while (sp.x != offset.first || sp.y != offset.second) {
        if (sp.walked >= 8 * r) return offset;
        sp.next();
    }
    sp.next();
    return {sp.x, sp.y};
}

FoundLocation findLocation(World& world, SimObject& object, const LocationRequest& req, std::uint32_t& randomState) {
    auto size = [](std::int32_t v) { return v >= 1 && v <= 256 ? v : 256; };
    const int xSize = size(world.rooms.xSize);
    const int ySize = size(world.rooms.ySize);
    if (xSize <= 2 || ySize <= 2) return {};
    auto clampTo = [](int v, int hi) { return std::clamp(v, 1, hi); };
    // The start tile is kept off the outermost tiles, but the search may still reach them.
    int cx = clampTo(req.x <= 0 ? 1 : req.x >> 16, xSize - 2);
    int cy = clampTo(req.y <= 0 ? 1 : req.y >> 16, ySize - 2);
    const int startRoom = world.rooms.roomAtPoint(req.level - 1, cy + 0.5f, cx + 0.5f);
    // Counts only tiles off the lot in a row; one tile on it resets the count. A longer side of
    // 256 allows 2048, the size of ring 256.
    const int missLimit = 8 * std::max(xSize, ySize);
    const bool evenOnly = object.isMultiTile() || object.objectData[23] >= 2;
    Spiral spiral;
    spiral.s = req.preferredDirection >= 0 ? (req.preferredDirection & 7) : 6;
    int misses = 0;
    bool centreMoved = false;
    for (std::int64_t n = 0; n <= 0x40000; ++n) {
        int dx = 0, dy = 0;
        if (n == 0 || centreMoved) {
            spiral = Spiral{spiral.s};
            centreMoved = false;
        } else if (req.lineDirection >= 0) {
            // Odd steps go along the line and even ones go the opposite way: n = 1 and 2 both test
            // distance 1, n = 3 and 4 distance 2.
            const int k = static_cast<int>((n + 1) / 2);
            const int d = (n % 2 == 1) ? (req.lineDirection & 7) : ((req.lineDirection + 4) & 7);
            dx = k * kDx[d];
            dy = k * kDy[d];
        } else {
            spiral.next();
        }
        if (req.lineDirection < 0 && n != 0) {
            dx = spiral.x;
            dy = spiral.y;
        }
        const int tx = cx + dx;
        const int ty = cy + dy;
        if (tx < 0 || tx >= xSize || ty < 0 || ty >= ySize) {
            if (++misses >= missLimit) return {};
            continue;
        }
        misses = 0;
        if (req.avoidObjects) {
            bool taken = false;
            for (const auto& [id, o] : world.objects) {
                if (id == object.id || o->removed || !o->tile) continue;
                if (o->tile->x == static_cast<std::uint8_t>(tx) && o->tile->y == static_cast<std::uint8_t>(ty) &&
                    o->tile->level == static_cast<std::uint8_t>(req.level) && !(o->objectData[8] & 0x6)) {
                    taken = true;
                    break;
                }
            }
            if (taken) continue;
        }
        if (req.sameRoom && world.rooms.roomAtPoint(req.level - 1, ty + 0.5f, tx + 0.5f) != startRoom) continue;
        SnapTarget target;
        target.x = tx * 65536 + 0x8000;
        target.y = ty * 65536 + 0x8000;
        target.level = req.level;
        std::optional<std::int16_t> facing;
        if (req.directions != 0) {
            // One draw for each tile that gets this far, so the filters above also affect later
            // random results.
            const std::uint64_t v = static_cast<std::uint64_t>(randomState) * 1103515245ull + 12345ull;
            randomState = static_cast<std::uint32_t>(v);
            const int first = static_cast<int>((v >> 45) & 7);
            for (int i = 0; i < 8 && !facing; ++i) {
                const int bit = (first + i) & 7;
                if (!(req.directions >> bit & 1)) continue;
                const auto f = static_cast<std::int16_t>((bit + req.facing) & 7);
                if (evenOnly && (f & 1)) continue;
                target.direction = f;
                target.hasDirection = true;
                if (!world.placeRefusal(object, target, true)) facing = f;
            }
            if (!facing) continue;
        } else {
            target.direction = object.objectData[od::direction];
            target.hasDirection = true;
            if (world.placeRefusal(object, target, true)) continue;
        }
        // Only the centre tile can fail this, and only in a spiral search with a preferred
        // direction.
        const bool accept = req.lineDirection >= 0 || req.preferredDirection < 0 || dx != 0 || dy != 0;
        bool take = accept;
        if (!accept) {
            const float a = ty + 0.5f - static_cast<float>(req.y) / 65536.0f;
            const float b = tx + 0.5f - static_cast<float>(req.x) / 65536.0f;
            const int d = req.preferredDirection & 7;
            if (directionFrom(a, b) == d) {
                take = true;
            } else {
                // Counted from the requested point, not from cx and cy, so the centre moves once
                // at most. With direction 2 and a point at x = 5.8 in the middle of its row, tile
                // 5's centre lies behind it, so the search restarts on tile 6. startRoom stays
                // that of the first tile.
                const int nx = clampTo((req.x >> 16) + kDx[d], xSize - 2);
                const int ny = clampTo((req.y >> 16) + kDy[d], ySize - 2);
                if (nx == cx && ny == cy) {
                    take = true;
                } else {
                    cx = nx;
                    cy = ny;
                    centreMoved = true;
                }
            }
        }
        if (!take) continue;
        FoundLocation out;
        out.x = target.x;
        out.y = target.y;
        out.found = true;
        if (facing) {
            out.facing = *facing;
            out.hasFacing = true;
        }
        return out;
    }
    return {};
}

} // namespace ts2::sim

/*
 * Searches outward from a reference tile for a spot where world.placeRefusal accepts the object.
 * findLocation tries the centre tile first, then walks either a line to both sides of it or the
 * square spiral from nextSpiralPoint, whose next step depends on nothing but the last offset.
 * Cheap filters (lot bounds, other objects, room) run before the placement check. When the centre
 * itself fits but lies on the wrong side of the reference point, the search starts again one tile
 * over. The caller's random state advances with the tiles tried for a facing, so the order of the
 * filters affects later draws.
 */
#include "sim/route/find_location.hpp"

#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ts2::sim {

namespace {

constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kMostSteps = 0x40000;

// Ring r's points in walking order, starting at its corner (r, -r): along the low-y edge toward
// -x, down the -x edge, along the high-y edge, up the +x edge.
std::int64_t ringIndex(int r, int x, int y) {
    // The strict comparisons give each corner to one side only, so a ring of radius r has the
    // indices 0 to 8r - 1 without repeats. For r = 2, (2, -2) is 0, (-2, -2) is 4 and (0, 2) is
    // 10.
    if (y == -r && x > -r) return r - x;
    if (x == -r && y < r) return 2 * r + (y + r);
    if (y == r && x < r) return 4 * r + (x + r);
    return 6 * r + (r - y);
}

// Inverse of ringIndex, for i from 0 to 8r - 1.
std::pair<int, int> ringPoint(int r, std::int64_t i) {
    const auto k = static_cast<int>(i);
    if (k < 2 * r) return {r - k, -r};
    if (k < 4 * r) return {-r, k - 2 * r - r};
    if (k < 6 * r) return {k - 4 * r - r, r};
    return {r, r - (k - 6 * r)};
}

// An odd direction starts a ring at its corner; an even one starts one point past the corner
// before that side, so the walk ends on that corner. For s = 6, ring 1 starts at (-1, 0) and ring
// 2 at (-2, -1).
std::pair<int, int> ringStart(int s, int r) {
    s &= 7;
    if (s % 2 == 0) {
        const int t = (s + 2) & 7;
        return {r * kDx[s] + (r - 1) * kDx[t], r * kDy[s] + (r - 1) * kDy[t]};
    }
    return {r * kDx[s], r * kDy[s]};
}

// Takes the row difference a and the column difference b and picks one of eight 45-degree sectors.
// t is the tangent of 22.5 degrees, half a sector. Two zeros fall through to 3.
int directionTo(float a, float b) {
    constexpr float t = 0.41421357f;
    if (std::fabs(a) < std::fabs(b) * t) return b >= 0 ? 2 : 6;
    if (std::fabs(b) < std::fabs(a) * t) return a >= 0 ? 4 : 0;
    if (b >= 0 && a >= 0) return 3;
    if (b < 0 && a >= 0) return 5;
    if (b >= 0) return 1;
    return 7;
}

} // namespace

std::pair<int, int> nextSpiralPoint(int s, std::pair<int, int> offset) {
    const auto [x, y] = offset;
    const int r = std::max(std::abs(x), std::abs(y));
    if (r == 0) return ringStart(s, 1);
    const std::int64_t size = 8 * static_cast<std::int64_t>(r);
    const auto [sx, sy] = ringStart(s, r);
    const std::int64_t at = ringIndex(r, x, y);
    // The remainder of a negative difference is negative in C++, so size is added before the
    // second remainder. The point with relative index size - 1 closes the ring, and the walk moves
    // to the next one.
    const std::int64_t relative = ((at - ringIndex(r, sx, sy)) % size + size) % size;
    if (relative == size - 1) return ringStart(s, r + 1);
    return ringPoint(r, (at + 1) % size);
}

FoundLocation findLocation(World& world, SimObject& object, const LocationRequest& request,
                           std::uint32_t& randomState) {
    const int xSize = world.rooms.xSize >= 1 && world.rooms.xSize <= 256 ? world.rooms.xSize : 256;
    const int ySize = world.rooms.ySize >= 1 && world.rooms.ySize <= 256 ? world.rooms.ySize : 256;
    // Start tiles are clamped to 1..size - 2, a range that is empty for a size of 2 or less.
    if (xSize <= 2 || ySize <= 2) return {};
    const auto startOf = [](std::int32_t v, int size) { return std::clamp(std::max(v >> 16, 1), 1, size - 2); };
    int centreX = startOf(request.x, xSize);
    int centreY = startOf(request.y, ySize);
    const int startRoom = world.rooms.roomAtPoint(request.level - 1, static_cast<float>(centreY) + 0.5f,
                                                  static_cast<float>(centreX) + 0.5f);
    const int spiral = request.preferredDirection >= 0 ? request.preferredDirection : 6;
    // Counts consecutive tiles off the lot, not their total; a tile inside resets it. A 64 by 64
    // lot gives up after 512 in a row.
    const int missLimit = 8 * std::max(xSize, ySize);
    const bool evenOnly = object.isMultiTile() || object.data(od::facingStep) >= 2;
    const float refX = static_cast<float>(request.x) / kFixedOne;
    const float refY = static_cast<float>(request.y) / kFixedOne;

    std::pair<int, int> offset{0, 0};
    bool recentred = true;
    int misses = 0;
    for (int n = 0; n <= kMostSteps; ++n) {
        if (recentred) {
            offset = {0, 0};
            recentred = false;
        } else if (request.lineDirection >= 0) {
            // Steps alternate between the two sides: n = 1 is one tile along the line, n = 2 one
            // tile the opposite way, n = 3 two tiles along. A line search never recentres, so n
            // stays in step with the distance.
            const int k = (n + 1) / 2;
            const int d = (n % 2 == 1 ? request.lineDirection : request.lineDirection + 4) & 7;
            offset = {k * kDx[d], k * kDy[d]};
        } else {
            const auto next = nextSpiralPoint(spiral, offset);
            if (next == offset) return {};
            offset = next;
        }
        const int tx = centreX + offset.first;
        const int ty = centreY + offset.second;
        if (tx < 0 || ty < 0 || tx >= xSize || ty >= ySize) {
            if (++misses >= missLimit) return {};
            continue;
        }
        misses = 0;
        if (request.avoidObjects) {
            bool taken = false;
            for (const auto& [id, other] : world.objects) {
                if (!other || other->removed || other->id == object.id || !other->tile) continue;
                if (other->tile->x != static_cast<std::uint8_t>(tx) ||
                    other->tile->y != static_cast<std::uint8_t>(ty) ||
                    other->tile->level != static_cast<std::uint8_t>(request.level))
                    continue;
                if (other->data(8) & 0x6) continue;
                taken = true;
                break;
            }
            if (taken) continue;
        }
        // When the start tile has no room, both sides can be -1, and other tiles without a room
        // pass.
        if (request.sameRoom && world.rooms.roomAtPoint(request.level - 1, static_cast<float>(ty) + 0.5f,
                                                        static_cast<float>(tx) + 0.5f) != startRoom)
            continue;
        SnapTarget target;
        target.x = tx * kFixedOne + 0x8000;
        target.y = ty * kFixedOne + 0x8000;
        target.level = request.level;
        target.hasDirection = true;
        FoundLocation answer;
        if (request.directions != 0) {
            // The product is kept in 64 bits because the first facing comes from bits 45 to 47,
            // while the low 32 bits become the next state. One draw is made per tile, however many
            // facings are then tried.
            const std::uint64_t v = static_cast<std::uint64_t>(randomState) * 1103515245ull + 12345ull;
            randomState = static_cast<std::uint32_t>(v);
            const int first = static_cast<int>((v >> 45) & 7);
            bool placed = false;
            for (int k = 0; k < 8 && !placed; ++k) {
                // From a random start the eight bits are tried cyclically, so 6 leads to 6, 7, 0,
                // 1 and so on. A bit counts relative to request.facing; evenOnly tests the
                // resulting facing.
                const int bit = (first + k) & 7;
                if (!(request.directions & (1u << bit))) continue;
                const int facing = (bit + request.facing) & 7;
                if (evenOnly && (facing & 1)) continue;
                target.direction = static_cast<std::int16_t>(facing);
                if (!world.placeRefusal(object, target, true)) {
                    placed = true;
                    answer.facing = static_cast<std::int16_t>(facing);
                    answer.hasFacing = true;
                }
            }
            if (!placed) continue;
        } else {
            // The object keeps its own direction here, and hasFacing stays false in the answer.
            target.direction = object.data(od::direction);
            if (world.placeRefusal(object, target, true)) continue;
        }
        answer.x = target.x;
        answer.y = target.y;
        answer.found = true;
        // Only a spiral search with a preferred direction that succeeds on its centre tile needs
        // the side check below.
        if (request.lineDirection >= 0 || request.preferredDirection < 0 || offset != std::pair{0, 0}) return answer;
        const int d = request.preferredDirection & 7;
        if (directionTo(static_cast<float>(ty) + 0.5f - refY, static_cast<float>(tx) + 0.5f - refX) == d) return answer;
        // With x = 5.9, y = 5.5 and direction 2, the centre of tile 5 lies toward 6, so the centre
        // moves to column 6. The new centre comes from the request, not from the current centre; a
        // second success there computes the same tile and returns, so this cannot loop.
        const int nextX = std::clamp((request.x >> 16) + kDx[d], 1, xSize - 2);
        const int nextY = std::clamp((request.y >> 16) + kDy[d], 1, ySize - 2);
        if (nextX == centreX && nextY == centreY) return answer;
        centreX = nextX;
        centreY = nextY;
        recentred = true;
    }
    return {};
}

} // namespace ts2::sim

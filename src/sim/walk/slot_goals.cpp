/*
 * Turns slot targets into scored route goals. slotGoals tries one spot per bone and slotTargetGoal
 * a single spot without a bone; both send the spot through goalTest, which refuses it or returns a
 * cost. Refusals are noted in the caller's GoalFlags, and goalFailureCode picks one reason from
 * them. Objects hold 16.16 fixed-point positions, which become float tiles here before the
 * callbacks of SpotTests are asked.
 */
#include "sim/walk/slot_goals.hpp"

#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace ts2::sim {

// The constant is tan(22.5 degrees), so the eight sectors are equally wide without a call to
// atan2. For (1, 0.3), 0.414 > 0.3 gives 2; for (1, 1) neither axis test holds and the signs give
// 3. A zero vector falls through to 7, so callers that care must test for it first.
int directionCode(float dx, float dy) {
    constexpr float t = 0.41421357f;
    const float ax = std::fabs(dx);
    const float ay = std::fabs(dy);
    if (ax * t > ay) return dx > 0 ? 2 : 6;
    if (ax < ay * t) return dy > 0 ? 4 : 0;
    if (dx > 0) return dy > 0 ? 3 : 1;
    return dy > 0 ? 5 : 7;
}

float addFixed(float a, float b) {
    // The range check must come before the casts, because converting a non-finite or too large
    // float to an integer is undefined. Truncation goes towards zero, so 0.00001 and -0.00001 both
    // become 0.
    if (std::isfinite(a) && std::isfinite(b) && std::fabs(a) < 2048.0f && std::fabs(b) < 2048.0f) {
        const auto fa = static_cast<std::int64_t>(a * 65536.0f);
        const auto fb = static_cast<std::int64_t>(b * 65536.0f);
        return static_cast<float>(static_cast<double>(fa + fb) / 65536.0);
    }
    return a + b;
}

namespace {

float tiles(std::int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }

} // namespace

// goalTest sets flags and does not clear them, so they gather over a whole run of spots and must
// start at zero. One refused floored spot outranks any number of wall refusals.
std::int16_t goalFailureCode(const GoalFlags& flags) {
    if (flags[0]) return 7;
    if (flags[1]) return 9;
    return 6;
}

// Returns no value for a refused spot, else a cost that slotGoals takes off 100. A spot 0.35 from
// a wall on a door tile costs 10 + 5 = 15. An empty callback or a null wall map counts as passed.
std::optional<float> goalTest(const SpotTests& tests, int level, float fromX, float fromY, float x, float y,
                              std::int16_t id, std::int16_t secondId, bool checkSims, GoalFit fit, GoalFlags* flags) {
    const auto spotCheck = [&] {
        if (!tests.spotFree || tests.spotFree(level, x, y, id, fit)) return true;
        // A spot refused where there is no floor leaves the flags alone, so it does not count as
        // blocked by an object.
        if (flags && (!tests.floorAt || tests.floorAt(level, x, y))) (*flags)[0] = 1;
        return false;
    };
    if (tests.skipWallTests) {
        if (!spotCheck()) return std::nullopt;
        return 0.0f;
    }
    // Infinity stands for no wall nearby, so without a wall map both the refusal and the extra
    // cost below are passed over.
    float w = INFINITY;
    bool crossed = false;
    if (tests.wallSides) {
        w = wallDistance(*tests.wallSides, level, x, y);
        crossed = wallCrossed(*tests.wallSides, level, fromX, fromY, x, y);
    }
    // Walls are tested before the spot check, so a spot that fails both is recorded only as a wall
    // refusal.
    if (crossed || w < 0.3f) {
        if (flags) (*flags)[1] = 1;
        return std::nullopt;
    }
    if (!spotCheck()) return std::nullopt;
    float cost = w < 0.4f ? 10.0f : 0.0f;
    if (tests.doorTile && tests.doorTile(level, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))))
        cost += 5;
    if (checkSims && tests.simNear && tests.simNear(level, x, y, secondId)) cost += 30;
    return cost;
}

std::uint8_t wallDirections(const WallSideMap& map, int level, int tileX, int tileY, int baseFacing) {
    const auto walls = wallSideFlags(map, level, tileX, tileY);
    std::uint8_t mask = 0;
    const std::pair<std::uint8_t, int> sides[] = {{wallLowY, 0}, {wallHighX, 2}, {wallHighY, 4}, {wallLowX, 6}};
    for (const auto& [bit, direction] : sides) {
        if ((walls & bit) == 0) continue;
        // The second modulo step brings negative differences into 0 to 7: a low-y wall (0) seen
        // from base facing 2 gives -2, then 6.
        const int d = ((direction - baseFacing) % 8 + 8) % 8;
        // d + 7 is the neighbour below d without going negative. A high-x wall at base facing 0
        // sets bits 1, 2 and 3, so the mask is 0x0E.
        for (const int k : {d + 7, d, d + 1}) mask = static_cast<std::uint8_t>(mask | (1u << (k % 8)));
    }
    return mask;
}

std::vector<RouteGoal> slotGoals(const SimObject& object, const slot::Entry& entry,
                                 const std::vector<std::optional<ModelBone>>& bones, const SimObject& sim,
                                 const SpotTests& tests, std::int32_t* random, GoalFlags* flags) {
    std::vector<RouteGoal> goals;
    const float x = tiles(object.x), y = tiles(object.y);
    if (!std::isfinite(x) || !std::isfinite(y) || !tests.wallSides) return goals;
    const int level = object.level - 1;
    const int tx = static_cast<int>(std::floor(x)), ty = static_cast<int>(std::floor(y));
    // Flag 0x80000 leaves the mask empty, so each accepted goal gets the 25 points below whatever
    // walls stand round the object's tile.
    const std::uint8_t mask = (entry.flags & 0x80000) ? 0 : wallDirections(*tests.wallSides, level, tx, ty, 0);
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (!bones[i]) continue;
        const auto target = slotTarget(object, entry, bones[i]);
        if (!target) continue;
        const float px = tiles(target->x), py = tiles(target->y);
        const auto cost = goalTest(tests, level, x, y, px, py, object.id, object.id, true, GoalFit::box, flags);
        if (!cost) continue;
        float score = 100 - *cost;
        // The random draw happens only for accepted spots, so moving it above the test would
        // change how many draws are made.
        if (entry.flags & 0x2000) score = static_cast<float>(score + (nextRandom(random) * 20 - 10));
        const float fx = std::floor(px), fy = std::floor(py);
        const bool otherTile = static_cast<int>(fx) != tx || static_cast<int>(fy) != ty;
        // The bonus is lost only when the goal lies on another tile, in a direction the mask
        // covers. From (5.5, 5.5) to a goal on tile (6, 5) the direction is 2; with a wall on the
        // high-x side the score stays 100 instead of 125.
        if (!(otherTile && (mask & (1u << directionCode(fx + 0.5f - x, fy + 0.5f - y))))) score += 25;
        // Favours the spot the Sim already stands on. The raw fixed-point values are compared, so
        // the match has to be exact.
        if (!(entry.flags & 0x40000) && sim.x == target->x && sim.y == target->y) score += 20;
        RouteGoal goal;
        goal.x = px;
        goal.y = py;
        goal.score = score;
        // This is the index in the bone list, not the number of the slot, so skipped bones leave
        // gaps in the numbers.
        goal.slot = static_cast<std::int16_t>(i);
        goals.push_back(goal);
    }
    return goals;
}

std::vector<RouteGoal> slotTargetGoal(const SimObject& object, const slot::Entry& entry, const SpotTests& tests,
                                      GoalFlags* flags) {
    const auto target = slotTarget(object, entry, std::nullopt);
    if (!target || (!tests.wallSides && !tests.skipWallTests)) return {};
    const float px = tiles(target->x), py = tiles(target->y);
    // The cost serves only as pass or fail here: a nearby Sim or a door tile does not lower the
    // fixed score of 100. A missing wall map is accepted only with skipWallTests, where goalTest
    // returns before it looks at walls.
    if (!goalTest(tests, object.level - 1, tiles(object.x), tiles(object.y), px, py, object.id, -1, true, GoalFit::box,
                  flags))
        return {};
    RouteGoal goal;
    goal.x = px;
    goal.y = py;
    goal.score = 100.0f;
    return {goal};
}

} // namespace ts2::sim

#pragma once
// Route search: a best-first search from a Sim's start spots to the best of a list of scored
// goal spots over the route grids of the lot's levels and the links (stairs, passages) between
// them; the path found is tightened and smoothed into route points. Reproducible: randomness
// comes only from the two random states the caller hands in.

#include "sim/route/route_world.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ts2::sim {

struct LeafAdjacency;

struct RouteStart {
    float x = 0;
    float y = 0;
    std::int32_t level = 0;
};

struct RouteGoal {
    float x = 0;
    float y = 0;
    float score = 0;
    std::int16_t tag = 0;
    std::int16_t slot = -1;
    std::int32_t facing = 0;
    std::uint8_t hasFacing = 0;
    std::int32_t level = 0;
};

enum class RoutePointKind : std::uint8_t {
    Cell = 0,
    LinkEntry = 1,
    LinkExit = 2,
    Door = 3,
    DoorMid = 4,
    Start = 5,
    Goal = 6
};

inline constexpr float kNoHeading = -999.0f;

struct RoutePoint {
    float x = 0;
    float y = 0;
    float cost = 0;
    RoutePointKind kind = RoutePointKind::Cell;
    float heading = kNoHeading;
    float startPull = 0;
    float forwardPull = 0;
    float backwardPull = 0;
    std::int32_t level = 0;
    std::int32_t link = -1;
    std::uint32_t object = 0;
};

struct RoutePlan {
    std::int32_t goal = 0;
    std::vector<RoutePoint> rawPoints;
    std::vector<RoutePoint> points;
};

struct RouteLevel {
    const RouteGrid* grid = nullptr;
    const LeafAdjacency* adjacency = nullptr;
};

struct LevelLink {
    float ax = 0, bx = 0, ay = 0, by = 0;
    std::int32_t levelA = 0;
    std::int32_t levelB = 0;
    std::uint8_t twoWay = 1;
    float cost = 0;
    std::uint8_t closed = 0;
};

struct DoorRule {
    std::uint32_t door = 0;
    float crossCost = 1.0f;
    std::uint8_t areaSide[2] = {0, 0};
    std::uint8_t blockedFrom[2] = {0, 0};
};

struct LeafPassage {
    bool passable = false;
    double cost = 0;
};

// Limits of one search.
inline constexpr std::size_t kMaxRouteStarts = 64;
inline constexpr std::size_t kMaxRouteGoals = 256;
inline constexpr std::size_t kMaxRouteLevels = 64;
inline constexpr std::size_t kMaxLevelLinks = 4096;

// Advances a route random state (state * 663608941, wrapping) and gives a value in [0, 1).
double nextRandom(std::int32_t* state);

std::optional<RoutePlan> planRoute(std::span<const RouteLevel> levels, std::span<const LevelLink> links,
                                   std::span<const RouteStart> starts, std::span<const RouteGoal> goals, float aimX,
                                   float aimY, std::span<const DoorRule> doorRules, std::int32_t* lotNoise,
                                   std::int32_t* routeRandom, const IntersectionAnswer* areaCostOverride);

std::optional<RoutePlan> planRouteOnLevel(const RouteGrid& grid, const LeafAdjacency& adjacency,
                                          std::span<const RouteStart> starts, std::span<const RouteGoal> goals,
                                          float aimX, float aimY, std::span<const DoorRule> doorRules,
                                          std::int32_t* lotNoise, std::int32_t* routeRandom,
                                          const IntersectionAnswer* areaCostOverride);

} // namespace ts2::sim

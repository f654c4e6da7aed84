#pragma once
// Goal spots made from an object's slots: bone goals, the single target goal and the direction
// goals (standing spots in wedges around the object and seats that face it), each spot tested
// against walls, objects and other Sims before it becomes a scored goal of the route search.

#include "formats/slot.hpp"
#include "sim/idle_spot.hpp"
#include "sim/route/route_hooks.hpp"
#include "sim/route/route_search.hpp"
#include "sim/route/spot_tests.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ts2::sim {

struct SimObject;

// The eight-way direction of a vector: 0 is -y, 2 is +x, 4 is +y, 6 is -x.
int directionCode(float dx, float dy);

// a + b on the 16.16 grid of object positions (each truncated first); the plain sum for values
// that are not finite or reach 2048 tiles.
float addFixed(float a, float b);

// A seat on a tile: the seat object, whether function-table entries 26 (A) and 27 (B) have action
// trees, and (with A) its slot entries with their bone positions.
struct Seat {
    const SimObject* object = nullptr;
    bool flagA = false;
    bool flagB = false;
    std::vector<std::pair<slot::Entry, std::vector<std::optional<ModelBone>>>> slots;
};

// What the goal makers may ask about one level; every member may be empty.
struct SpotTests {
    const WallSideMap* wallSides = nullptr;
    std::function<bool(int level, int tileX, int tileY)> doorTile;
    std::function<float(int level, float x, float y)> leafCost;
    std::function<bool(int level, float x, float y, std::int16_t id, GoalFit fit)> spotFree;
    std::function<bool(int level, float x, float y)> floorAt;
    std::function<bool(int level, float x, float y, std::int16_t id)> simNear;
    std::function<std::vector<Seat>(int level, int tileX, int tileY)> seatsAt;
    bool skipWallTests = false;
};

// Byte 0: a floored spot was refused by the spot test; byte 1: a spot was refused for a wall.
using GoalFlags = std::array<std::uint8_t, 2>;

// 7 for a refused floored spot, else 9 for a wall, else 6.
std::int16_t goalFailureCode(const GoalFlags& flags);

std::optional<float> goalTest(const SpotTests& tests, int level, float fromX, float fromY, float x, float y,
                              std::int16_t id, std::int16_t secondId, bool checkSims, GoalFit fit, GoalFlags* flags);

// The directions (relative to the base facing) that walls on the tile's sides face, and their
// neighbours.
std::uint8_t wallDirections(const WallSideMap& map, int level, int tileX, int tileY, int baseFacing);

std::vector<RouteGoal> slotGoals(const SimObject& object, const slot::Entry& entry,
                                 const std::vector<std::optional<ModelBone>>& bones, const SimObject& sim,
                                 const SpotTests& tests, std::int32_t* random, GoalFlags* flags);
std::vector<RouteGoal> slotTargetGoal(const SimObject& object, const slot::Entry& entry, const SpotTests& tests,
                                      GoalFlags* flags);

// Whether the point lies in the 45-degree wedge of the direction around the centre, between the
// distances (grown by the margin).
bool inWedge(int direction, float cx, float cy, float x, float y, float margin, float minDistance, float maxDistance);

std::vector<RouteGoal> slotDirectionGoals(const SimObject& object, const slot::Entry& entry, const SimObject& sim,
                                          const SpotTests& tests, std::int32_t* random, GoalFlags* flags);

} // namespace ts2::sim

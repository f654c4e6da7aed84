#pragma once
// Questions a spot asks of its level's route grid before it becomes a goal or a Sim steps on
// it: is it blocked, is there floor, what does walking there cost, which object's footprint is in
// the way of a Sim's body.

#include "sim/route/route_world.hpp"

#include <cstdint>
#include <optional>

namespace ts2::sim {

// How strictly a goal spot must be free.
enum class GoalFit : std::uint8_t { box = 0, margin = 1, point = 2 };

bool areaBlocks(const RouteArea& area, std::uint32_t objectId, const IntersectionAnswer* answer);
bool spotFreeAt(const RouteGrid& grid, float x, float y, std::uint32_t objectId, const IntersectionAnswer* answer,
                GoalFit fit);
bool floorAtPoint(const RouteGrid& grid, float x, float y);
float leafCostAt(const RouteGrid& grid, float x, float y);
// The owner of the first object footprint in the way of a Sim's body at the point; mode 1 also
// reaches 0.3 around it.
std::optional<std::uint32_t> bodyBlocker(const RouteGrid& grid, float x, float y, std::uint32_t objectId,
                                         const IntersectionAnswer* answer, int mode);

} // namespace ts2::sim

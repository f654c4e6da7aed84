#pragma once
// Object poses for the lot save and the order and marks of the household's portraits.

#include "formats/cobject.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ts2::scene {
struct Bone;
struct Transform;
} // namespace ts2::scene

namespace app {

struct Portrait;

// An object's placement as the lot save stores it: position, then the rotation (x, y, z, w).
ts2::cobject::Placement placementOf(const ts2::scene::Transform& transform);
// Each named joint's pose relative to its parent joint; none when the counts differ.
std::optional<std::vector<ts2::cobject::PosedJoint>> posedJoints(const std::vector<ts2::scene::Bone>& joints,
                                                                 const std::vector<ts2::scene::Transform>& transforms);

// The marks from the Sim's person data.
void markPortrait(Portrait& portrait, std::span<const std::int16_t> personData);
// Person data 58 descending, then 91 ascending, then the neighbor id ascending; stable.
void orderPortraits(std::vector<Portrait>& portraits,
                    const std::function<std::span<const std::int16_t>(std::int16_t)>& personData,
                    const std::function<std::int16_t(std::int16_t)>& neighborId);

} // namespace app

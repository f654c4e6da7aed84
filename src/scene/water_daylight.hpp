#pragma once
// The day and night looks of a scene's water and outdoor ground, switched in place; each returns
// the instances it changed so that only those are sent again.

#include "scene/scene.hpp"

#include <cstddef>
#include <vector>

namespace ts2::scene {

std::vector<std::size_t> setWaterDaylight(Scene& scene, bool day);
std::vector<std::size_t> setDaylightLevel(Scene& scene, bool day);

} // namespace ts2::scene

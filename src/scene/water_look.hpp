#pragma once
// How pond water fades with depth: the "AlphaVsDepthCurve" line of the game's terrain settings.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::scene {

// The (depth, value) points of the first "AlphaVsDepthCurve" line: 1 to 64 points with depths
// that never fall; none when the line is missing or its value is not such a list.
std::optional<std::vector<std::pair<float, float>>> readWaterLook(std::string_view text);

} // namespace ts2::scene

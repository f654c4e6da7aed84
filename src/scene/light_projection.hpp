#pragma once
// The orthographic view of a box as a light shining along a direction sees it, as the object
// shadow pictures lay it out: x and y run -1..1 across the box with half a unit of margin,
// depth 0..1 along the light.

#include <array>
#include <optional>

namespace ts2::scene::objectshadow {

// Four rows of four floats; none when the light is too low, straight above or no direction, the
// box (its lowest z raised to 0) is smaller than 0.15 or larger than 10000 across, or the box is
// seen as 1e-4 or less across.
std::optional<std::array<float, 16>> lightProjection(const std::array<float, 3>& min, const std::array<float, 3>& max,
                                                     const std::array<float, 3>& direction);

} // namespace ts2::scene::objectshadow

#pragma once
// View arithmetic the game's cameras and clicks share: world point to window pixel, window pixel
// to view direction, and turning a vector by a quaternion.

#include "render/renderer.hpp"

#include <array>
#include <optional>

namespace app {

struct WindowPixel {
    int x = 0;
    int y = 0;
    bool operator==(const WindowPixel&) const = default;
};

// The vector scaled to length 1; unchanged when its length is 0.
std::array<float, 3> unitVector(std::array<float, 3> v);

// The window pixel of a world point; none behind or on the eye's plane, or far off the window.
std::optional<WindowPixel> windowPoint(const ts2::render::Camera& camera, int width, int height,
                                       const std::array<float, 3>& point);
// The direction through a window pixel, not normalised.
std::array<float, 3> viewRay(const ts2::render::Camera& camera, int width, int height, float px, float py);
// v turned by the unit quaternion q (w, x, y, z).
std::array<float, 3> rotateByQuaternion(const std::array<float, 4>& q, const std::array<float, 3>& v);

} // namespace app

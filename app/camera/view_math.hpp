#pragma once
// View arithmetic the game's cameras and clicks share: world point to window pixel, window pixel
// to view direction, and turning a vector by a quaternion.

#include "render/renderer.hpp"

#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

// The camera's right and up that the neighborhood's plumbobs turn to face; a camera looking
// straight down or up takes its right from the y axis instead.
std::pair<std::array<float, 3>, std::array<float, 3>> plumbobAxes(const ts2::render::Camera& camera);

// Changed plumbob placements: scene instance and placement.
using PlumbobPlacements = std::vector<std::pair<std::uint64_t, ts2::scene::Transform>>;
// The plumbob set's animation: seconds since the neighborhood was shown, right, up, placements out.
using AnimatePlumbobSet = std::function<void(double seconds, const std::array<float, 3>& right,
                                             const std::array<float, 3>& up, PlumbobPlacements& changed)>;

// Turns the plumbobs towards the camera for this time and gives the renderer each changed
// placement; `changed` is emptied first and kept between frames by the caller.
void animatePlumbobs(const ts2::render::Camera& camera, double seconds, const AnimatePlumbobSet& animate,
                     PlumbobPlacements& changed, ts2::render::IRenderer& renderer);

} // namespace app

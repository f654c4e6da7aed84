#pragma once
// Pointer arithmetic of the game's input: the ray from the eye through a window point and the
// neighborhood lot under the pointer.

#include "render/renderer.hpp"
#include "scene/neighborhood_stats.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace app {

// The direction (not of unit length) from the camera's eye through the window point (x, y), as
// the renderer projects: the horizontal field of view when there is one, else the vertical.
std::array<float, 3> pointerRay(const ts2::render::Camera& camera, int width, int height, float x, float y);

// The id of the nearest lot whose ground plane the pointer's ray meets inside the lot's area
// ([x0, x1) x [y0, y1)); 0 for none.
std::uint32_t lotUnderPointer(const ts2::render::Camera& camera, int width, int height, float x, float y,
                              const std::vector<ts2::scene::NeighborhoodLotRect>& lots);

} // namespace app

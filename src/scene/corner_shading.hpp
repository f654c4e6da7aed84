#pragma once
// Darkening at right-angle wall corners: where a lamplit wall meets an unlit one, the lamplit
// face next to the corner is pulled towards the wall ambient; at every right-angle corner not
// between two lamplit walls, the floor cells inside the corner are pulled towards the floor
// ambient.

#include "scene/light_grid.hpp"
#include "scene/wall_light.hpp"
#include "scene/wall_runs.hpp"

#include <cstdint>
#include <vector>

namespace ts2::scene::walllight {

// A corner between two walls of a chain.
struct Corner {
    std::int32_t x = 0, y = 0, level = 0; // the face tile of the first wall's last segment
    std::uint8_t direction = 0;           // a light grid direction pointing into the corner
    std::uint8_t small = 0;               // either wall has exactly one segment
    friend bool operator==(const Corner&, const Corner&) = default;
};

// Whether the wall after a wall of angle a turns a quarter turn right from it (angle b = a - pi/2).
bool meetAtRightAngle(float a, float b);
void shadeWallCorners(Walls& walls);
// Each wall end takes part in at most one corner.
std::vector<Corner> findCorners(const Walls& walls, const std::vector<std::vector<wallruns::Key>>& keys);
void shadeFloorCorners(LightGrid& grid, const std::vector<Corner>& corners);

} // namespace ts2::scene::walllight

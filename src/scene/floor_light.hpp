#pragma once
// The light of a level's floor: each light source lights the cells of its own room inside its
// area (also from up to 32 levels above, through open floors), and the light then spreads from
// cell to cell, fading by a fixed factor per half-tile step and stopped by walls; all on a fixed
// work budget.

#include "scene/lamp_lights.hpp"
#include "scene/light_grid.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace ts2::scene {

inline constexpr std::int64_t kFloorLightBudget = 32000000;
inline constexpr std::int32_t kFloorLightLevelReach = 32;

// A rectangle of cells, bounds included; empty when a last bound is below its first.
struct CellRect {
    std::int32_t firstX = 0, firstY = 0, lastX = -1, lastY = -1;
    bool empty() const { return lastX < firstX || lastY < firstY; }
    void include(std::int32_t x, std::int32_t y);
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

// Whether a floor of that level stops light at the cell (cx, cy).
using FloorStop = std::function<bool(std::int32_t cx, std::int32_t cy, std::int32_t level)>;

// Lights the grid from the sources; false when the work budget ran out. An invalid grid is left
// as it is.
bool lightFloor(LightGrid& grid, const std::vector<LightSource>& sources, const FloorStop& stops);
// The floor light at a point in tile units: twice the slot's light (less the outside ambient on
// outside slots when the grid says so); black off the floor.
std::array<float, 3> sampleFloorLight(const LightGrid& grid, float x, float y);

} // namespace ts2::scene

#pragma once
// How pond water fades with depth: the "AlphaVsDepthCurve" line of the game's terrain settings.

#include "formats/lot_grid.hpp"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::scene {

// The (depth, value) points of the first "AlphaVsDepthCurve" line: 1 to 64 points with depths
// that never fall; none when the line is missing or its value is not such a list.
std::optional<std::vector<std::pair<float, float>>> readWaterLook(std::string_view text);

// A float grid's value at corner (x, y): present when the cell exists, is one float and finite.
std::optional<float> terrainValue(const lotrecords::TileGrid& grid, int x, int y);
// The grid's value at a point between corners, over the two triangles of its cell split along
// the rising diagonal; present only where the cell's four corners are.
std::optional<float> terrainValueAt(const lotrecords::TileGrid& grid, float x, float y);

} // namespace ts2::scene

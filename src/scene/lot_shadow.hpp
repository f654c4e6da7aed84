#pragma once
// The lot as the sun's shadow sees it: a height field of floors, walls and roofs at 8 cells a
// tile, with the shade height of every cell from the sun sweep. A point of a cell at height z
// lies in the shadow by the depth shade - z. Coordinates are tiles from the lot's corner, x along
// the lot grids' first coordinate.

#include "content/lot.hpp"
#include "content/roof_shapes.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene {

struct Scene;

// A roof that throws a shadow: an axis-aligned grid or one turned by 45 degrees.
struct ShadowRoof {
    std::optional<content::RoofGrid> shape;
    std::optional<content::DiagonalRoofGrid> diagonal;
};

namespace lotshadow {

inline constexpr float kNothing = -1000.0f;
inline constexpr int kCellsPerTile = 8;
inline constexpr int kTileLimit = 256;
inline constexpr int kLevelLimit = 16;

struct ShadowWall {
    std::int32_t level = 0; // negative: casts nothing
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint8_t hasOwnHeight = 0; // fences and half walls
    float ownHeight = 0;           // above the floor it stands on
};

struct Inputs {
    std::int32_t width = 0; // 0: no shadow inputs at all
    std::int32_t height = 0;
    std::int32_t levels = 0; // floor levels from the ground level up
    std::function<float(int x, int y, int level)> heights;
    // Triangle 0 along the tile's low-x edge, 1 its high-y edge, 2 its high-x edge, 3 its low-y edge.
    std::function<bool(int x, int y, int level, int triangle)> floorAt;
    std::vector<ShadowWall> walls;
    std::shared_ptr<const std::vector<ShadowRoof>> roofs;
    float roofOffset = 0;
    std::function<float(float x, float y)> groundHeight; // empty: the ground level's corners
};

struct Grid {
    std::int32_t width = 0; // cells
    std::int32_t height = 0;
    std::vector<float> tops; // row by row; kNothing where nothing is
    std::vector<float> ground;
    std::vector<float> shade;

    // The shade of the cell holding the point; kNothing outside the grid or for a point that is
    // not a number.
    float shadeAt(float x, float y) const;
    float groundAt(std::int32_t cx, std::int32_t cy) const;
};

// A wall type's own height (fences, half walls), none for a full wall.
using WallHeight = std::function<std::optional<float>(std::uint32_t type)>;

Inputs fromLot(const content::Lot& lot, const WallHeight& wallHeight, const content::PagodaTuning& pagoda);
// The inputs widened by `margin` tiles on every side: the outermost corners repeat outwards.
Inputs around(const Inputs& in, int margin);
// `sun`: the unit direction towards the sun.
Grid cast(const Inputs& in, const std::array<float, 3>& sun);
// The floor height of a level at a point, from the inputs' corner heights.
float heightAt(const Inputs& in, float x, float y, int level);
// The highest finite vertex height at most 16 of the meshes of that name (the fallback when the
// name is empty), compared without regard to case; 0 when there is none.
float meshHeight(const Scene& scene, const std::string& name, const std::string& fallback);

} // namespace lotshadow
} // namespace ts2::scene

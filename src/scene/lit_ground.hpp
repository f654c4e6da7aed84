#pragma once
// The bounce light of a lot's floors and walls, built by the lot light from its light maps and
// shared read-only by the scene, the renderer and the objects' bounce pass.

#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene {

struct LitGround {
    // The objects' bounce volume, filled by the lot light's objects' bounce pass: per cell and
    // direction (+x, -x, +y, -y, +z, -z) the light the lit surfaces in it send that way and how
    // much of the cell they cover; cells holding a floor or a wall are solid.
    struct Grid {
        std::array<float, 3> origin{0, 0, 0}; // lot coordinates of cell (0, 0, 0)
        float cellSize = 0.5f;
        std::int32_t width = 0, height = 0, depth = 48;
        std::int32_t levels = 0;          // resolution levels, 1 to 5
        std::vector<std::uint32_t> cells; // six packed words per cell, level after level

        // The level-0 cell holding a lot point, or -1.
        std::int64_t cellIndex(const std::array<float, 3>& point) const;
    };

    std::int32_t width = 0;  // cells across (two per tile)
    std::int32_t height = 0; // cells down
    std::int32_t levels = 0;
    std::vector<std::array<float, 4>> direct;   // sun light sent back (RGB), floor height
    std::vector<std::array<float, 4>> indirect; // the rest of the bounced light (RGB), room value
    std::vector<std::array<float, 4>> ground;   // ground colour (RGB), indoor flag
    std::vector<std::array<float, 4>> walls;    // three entries per unit wall position
    std::shared_ptr<const Grid> grid;
    Transform placement; // world to lot coordinates
    float strength = 0;

    // Whether the floor found under the lot point (x, y, z) lies indoors.
    bool indoorAt(float x, float y, float z) const;
};

} // namespace ts2::scene

namespace ts2::scene {

struct Scene;

// What the lot light tells the lit ground about floors, rooms and coverings.
struct LitGroundInputs {
    // (level index, tile x, tile y, triangle) -> colour of that floor triangle; empty where nothing bounces.
    std::function<std::optional<std::array<float, 3>>(int, int, int, int)> floorColor;
    std::function<float(int, int, int)> cornerHeight; // (level index, corner x, corner y)
    std::function<bool(int, int, int, int)> outside;  // may be empty
    std::function<int(int, int, int, int)> room;      // may be empty
    std::array<float, 3> sunColor{0, 0, 0};
    float indoorTint = 0;
    std::function<std::optional<std::array<float, 3>>(const std::string&)> coveringColor;
    std::int32_t baseLevel = 0;
    float strength = 0;
};

// Never fails: unusable inputs give an empty lit ground.
LitGround buildLitGround(const Scene& scene, const LitGroundInputs& inputs);

// The ground colour of the floor found under the lot point (x, y, z); zeros when none.
std::array<float, 3> groundColorAt(const LitGround& lit, float x, float y, float z);
// The process-wide bounce-light switch, set once at start-up from "--bounce-light".
void setBounceLight(bool on);
bool bounceLight();
} // namespace ts2::scene

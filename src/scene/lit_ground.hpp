#pragma once
// The bounce light of a lot's floors and walls, built by the lot light from its light maps and
// shared read-only by the scene, the renderer and the objects' bounce pass.

#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace ts2::scene {

struct LitGround {
    // The objects' bounce volume, filled by the lot light's objects' bounce pass.
    struct Grid {
        std::array<float, 3> origin{0, 0, 0};
        float cellSize = 0.5f;
        std::int32_t width = 0, height = 0, depth = 48;
        std::int32_t levels = 0;
        std::vector<std::uint32_t> cells; // six packed words per cell, level after level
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
// The ground colour of the floor found under the lot point (x, y, z); zeros when none.
std::array<float, 3> groundColorAt(const LitGround& lit, float x, float y, float z);
// The process-wide bounce-light switch, set once at start-up from "--bounce-light".
void setBounceLight(bool on);
bool bounceLight();
} // namespace ts2::scene

#pragma once
// The light grid of one lot level: half-tile cells with up to two light slots each (a tile cut by
// a diagonal wall has two sides), the room of each slot and the neighbours light may flow to;
// built from the level's floor plan (floored tiles, wall bits, a room look-up).

#include "content/lot.hpp"
#include "scene/wall_runs.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace ts2::scene {

// Neighbour direction k as a step in cells; k + 4 (mod 8) is the opposite, odd k the diagonals.
inline constexpr std::array<std::array<int, 2>, 8> kLightGridSteps{
    {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}}};

struct LevelFloor {
    std::int32_t level = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> floor; // 1 where tile (x, y), at y * width + x, has a floor
    // 1 low-y edge, 2 low-x edge, 4 high-y edge, 8 high-x edge, 16 diagonal from (x+1, y) to
    // (x, y+1), 32 diagonal from (x, y) to (x+1, y+1).
    std::vector<std::uint8_t> walls;
    std::function<std::int16_t(float x, float y)> roomAt; // empty: everything is outside
};

struct LightGrid {
    struct Slot {
        std::array<float, 3> light{0, 0, 0};
        std::uint8_t open = 0xFF; // bit k: takes light from the neighbour in direction k
        std::uint8_t farSlot = 0; // bit k: that neighbour is met at its slot 1
        std::uint8_t used = 0;    // part of the floor
        std::uint8_t outside = 1; // in no room
        std::int16_t room = 0;
        std::uint8_t changed = 0;    // rose in the previous spreading step
        std::uint8_t changedNow = 0; // rose in the current spreading step
    };
    struct Cell {
        std::array<Slot, 2> slots;
    };
    struct Tile {
        std::uint8_t hasFloor = 0;
        std::uint8_t diagonal = 0; // 0 none, 1 wall bit 16, 2 wall bit 32
    };

    std::int32_t level = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Cell> cells; // (2 width) x (2 height), row by row
    std::vector<Tile> tiles;
    std::array<float, 3> insideAmbient{0, 0, 0};
    std::array<float, 3> outsideAmbient{0, 0, 0};
    float floorThreshold = 0.4f;
    std::int32_t propagationSteps = 50;
    bool outdoorSampleLessAmbient = false;

    bool valid() const;
    Cell* cellAt(std::int32_t cx, std::int32_t cy);
    const Cell* cellAt(std::int32_t cx, std::int32_t cy) const;
};

LevelFloor makeLevelFloor(const content::Lot& lot, std::int32_t level,
                          const std::vector<wallruns::MappedWall>& wallMap);
LightGrid makeLightGrid(const LevelFloor& plan);

} // namespace ts2::scene

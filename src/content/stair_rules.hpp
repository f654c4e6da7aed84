#pragma once
// The rules of modular stairs: where a straight run going down from a tile edge ends, whether
// every tile, wall, piece and terrain corner on the way allows it, and the laying of its pieces
// with the terrain cut or raised under them. The rules ask everything about the lot through a
// StairWorld that the stairs tool fills, so one set of rules serves the preview (nothing laid,
// terrain edited into a scratch record) and the real placement.

#include "content/stair_piece.hpp"
#include "content/terrain_edit.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ts2::content {

// A tile (x, y) on a level; the same record names the corner (x, y) of that level.
struct StairTile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    friend bool operator==(const StairTile&, const StairTile&) = default;
};

struct StairPoint {
    float x = 0;
    float y = 0;
    std::int32_t level = 0;
    friend bool operator==(const StairPoint&, const StairPoint&) = default;
};

// The chosen stair kind: its five object GUIDs and the price of one step. A bottom step of 0
// lays the plain step last too.
struct StairStyle {
    std::uint32_t landing = 0;
    std::uint32_t placeholder = 0;
    std::uint32_t step = 0;
    std::uint32_t topStep = 0;
    std::uint32_t bottomStep = 0;
    std::int32_t stepPrice = 0;
};

// A floor level is 3.0 high, a tile of run 0.75 down, a step a quarter tile long and 0.1875 high.
inline constexpr float kStairTileDrop = 0.75f;
inline constexpr float kStairStep = 0.1875f;
inline constexpr float kPlatformRise = 0.75f;

// What the stair rules may ask of a lot. A platform tile or corner stands 0.75 higher than its
// corner heights say; the rules add that themselves.
struct StairWorld {
    struct Wall {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::int32_t level = 0;
    };
    std::function<bool(const StairTile&)> floorAt;
    std::function<float(const StairTile&)> cornerHeight;
    std::function<float(const StairPoint&)> surfaceHeight;
    std::function<bool(const StairTile&)> tileInBounds;
    std::function<bool(const StairTile&)> cornerInBounds;
    std::int32_t minLevel = 0;
    std::function<bool(int x, int y)> waterAt;
    std::function<bool(const StairTile&, std::uint8_t quarter)> platformQuarter;
    std::function<bool(const StairTile&)> platformTile;
    std::function<bool(const StairTile&)> platformCorner;
    std::function<bool(const StairTile&)> regionBelow;
    std::function<bool(std::uint32_t guid, const StairTile&, int facing)> pieceBlocked;
    std::function<bool(float x0, float y0, float x1, float y1, int level)> wallBetween;
    std::function<std::vector<Wall>()> walls;
    std::function<bool(const StairTile&, float)> canSetCorner;
    std::function<void(const StairTile&, float)> setCorner;

    // Which way a run from this tile goes: towards a drop, from the quarter under the cursor and
    // the cursor's place (u, v) inside the tile.
    std::uint8_t chooseDirection(const StairTile& tile, std::uint8_t quarter, float u, float v) const;
    // Levels the tile towards its front (mode 0) or its back (1, 3); `apply` false only checks.
    bool levelTile(const StairTile& tile, int facing, int mode, bool apply, float* height) const;
    bool isFlat(const StairTile& tile) const;
    bool underWater(const StairTile& tile) const;
    bool wallCrosses(const StairPoint& from, const StairPoint& to) const;
};

// The unit step and facing of a side bit (1 -x, 2 +y, 4 +x, 8 -y); (0, 0) and 0 for any other.
std::array<int, 2> sideStep(std::uint8_t side);
int sideFacing(std::uint8_t side);
std::uint8_t oppositeSide(std::uint8_t side);
StairTile neighbourTile(const StairTile& tile, std::uint8_t side);
// The tile's corners (x, y+1), (x, y), (x+1, y), (x+1, y+1), turned to start at facing / 2: the
// first and last lie on the far edge in the direction of travel.
std::array<StairTile, 4> tileCorners(const StairTile& tile, int facing);
// The quarter a point with tile fractions (u, v) lies in, as a side bit.
std::uint8_t tileQuarterAt(float u, float v);

// The floor or ground height under a point over the world's corner heights: one level up less
// 3.0 below `minLevel`, one level down plus 3.0 above `maxLevel`, the bilinear height of the tile
// in bounds, else the height of its corner clamped into the corner bounds [cornerMin, cornerMax].
float stairSurfaceHeight(const std::function<float(const StairTile&)>& cornerHeight,
                         const std::function<bool(const StairTile&)>& tileInBounds, const StairPoint& p,
                         std::int32_t minLevel, std::int32_t maxLevel, const std::array<std::int32_t, 2>& cornerMin,
                         const std::array<std::int32_t, 2>& cornerMax);

using LayStairPiece = std::function<bool(const StairPiece&)>;

std::optional<StairPoint> planStairs(const StairWorld& world, const StairStyle& style, const StairTile& start,
                                     std::uint8_t side, BuildRefusals& refusals);
bool layStairs(const StairWorld& world, const StairStyle& style, const StairTile& start, std::uint8_t side,
               const StairPoint& end, bool editTerrain, const LayStairPiece& layPiece, BuildRefusals& refusals);
bool placeStairs(const StairWorld& world, const StairStyle& style, const StairTile& start, std::uint8_t side,
                 bool editTerrain, const LayStairPiece& layPiece, BuildRefusals& refusals);

// The steps a run from the start tile's centre to its end point takes, rounded up to whole tiles
// (4 steps each): what the preview's price counts.
std::int64_t stairPreviewSteps(const StairTile& start, const StairPoint& end);

} // namespace ts2::content

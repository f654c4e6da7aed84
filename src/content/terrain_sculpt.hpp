#pragma once
// The arithmetic of the terrain tools that needs no running game: a sculpt brush's profile
// picture read from the install and stamped onto the corners around a point, the new height of
// a raised, lowered or smoothed corner, one brush dab with its running price, and the
// rectangle, price and writes of a levelling. Heights move on a grid of 0.1875 (3/16).

#include "content/build_scripts.hpp"
#include "content/install_products.hpp"
#include "content/terrain_edit.hpp"
#include "content/world_bounds.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ts2::content {

inline constexpr float kSculptStep = 0.1875f;
// The profile pictures: type, group and the largest side the picture reader takes.
inline constexpr std::uint32_t kSculptProfileType = 0x856DDBAC;
inline constexpr std::uint32_t kSculptProfileGroup = 0x4B72DA28;
inline constexpr std::uint32_t kSculptProfileMaxSide = 256;
// The brush radii of the three brush sizes.
inline constexpr std::array<float, 3> kBrushRadii{1.0f, 5.5f, 10.0f};

// One entry of the terrain catalog: a sculpt brush (none for the level tool) and its price per
// unit of height moved.
struct TerrainPaint {
    std::optional<SculptBrush> brush;
    std::int32_t price = 0;
};

// A brush's profile picture as one byte a pixel, row by row.
struct SculptProfile {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> values;

    struct Bounds {
        int minX = 0, minY = 0, maxX = 0, maxY = 0;
    };
    // Every corner within the bounds that the profile, scaled to the radius around (cx, cy),
    // covers, with the profile's byte there.
    void stamp(float radius, int cx, int cy, const Bounds& bounds,
               const std::function<void(int x, int y, std::uint8_t value)>& visit) const;
};

// A profile picture from its bytes: none when the picture reader refuses it or it is empty.
std::optional<SculptProfile> sculptProfileOf(std::span<const std::byte> bytes);
// The brush's profile from the newest product whose "Terrain/terrain.package" holds it.
std::optional<SculptProfile> readSculptProfile(const std::vector<InstallProduct>& products,
                                               std::uint32_t profileTextureId);

// The new height of a raised or lowered corner on the step grid; none when it stays.
std::optional<float> raisedHeight(float h, std::uint8_t value, float strength, float step);
std::optional<float> loweredHeight(float h, std::uint8_t value, float strength, float step);
// The corner pulled a fifth of the way towards its neighbourhood's mean; none when it stays.
std::optional<float> smoothedHeight(int x, int y, float radius, float step,
                                    const std::function<float(int x, int y)>& heightAt);

// The tools work on the lot plane (p0, p1): a tool tile or corner (c0, c1) is the world corner
// (c1 + minX, c0 + minY), and the sculpt brush's centre likewise. These two functions are the
// only places where the axes swap.
TerrainCorner toolCorner(int c0, int c1, int level, const std::optional<WorldBounds>& bounds);
std::array<float, 2> worldCornerPoint(float p0, float p1, const std::optional<WorldBounds>& bounds);

// A tile of the level tool: lot-plane tile (t0, t1) of a level (0 is the ground).
struct ToolTile {
    std::int32_t t0 = 0;
    std::int32_t t1 = 0;
    std::int32_t level = 0;
    friend bool operator==(const ToolTile&, const ToolTile&) = default;
};

// The whole steps of 0.1875 between two heights, halves to even.
std::int64_t levelSteps(float from, float to);
// The price of levelling every corner of the tiles between s and e to the height: each corner
// the rules let move costs its steps times the price. 0 across levels.
std::int64_t levelCost(const TerrainEdit& edit, const ToolTile& s, const ToolTile& e, float height, std::int32_t price);
// Levels every corner of the rectangle that the rules let move; false across levels.
bool levelTiles(TerrainEdit& edit, const ToolTile& s, const ToolTile& e, float height);

// A sculpt stroke's running totals: the height moved so far and what it costs.
struct SculptStroke {
    double moved = 0;
    std::int64_t cost = 0;
};

// What one dab did: whether a corner moved, whether the money ran out, the refusals met.
struct DabResult {
    bool changed = false;
    bool allowed = true;
    BuildRefusals refusals;
};

// One dab of the brush of the operation (0 raise, 1 lower, 2 smooth) and strength at the world
// point, with the brush size's radius: the corners of level 0 that the profile reaches within
// the lot's inner corners move by the operation's rule when the rules allow it. `funds` is none
// when nobody pays (then nothing costs); a corner whose running price passes the funds stops
// the dab. A point that is not a number changes nothing.
DabResult sculptDab(TerrainEdit& edit, const SculptProfile& profile, std::uint32_t operation, float strength,
                    int brushSize, const std::array<float, 2>& point, std::int32_t price,
                    std::optional<std::int64_t> funds, SculptStroke& stroke);

} // namespace ts2::content

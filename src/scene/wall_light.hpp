#pragma once
// The light on wall faces, kept in byte pixels: every face of the wall runs starts from its
// room's wall ambient, takes the lamps of its room (projected onto the face and fading along it)
// and the floor light bouncing up in front of it, and the light then spreads pixel by pixel
// within segments, along walls and between the same face on stacked levels. Each segment ends
// with a padded picture bordered by its neighbours.

#include "scene/lamp_lights.hpp"
#include "scene/lot_lighting_settings.hpp"
#include "scene/portal_records.hpp"
#include "scene/wall_runs.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace ts2::scene::walllight {

using Color = std::array<float, 3>;

inline constexpr std::int64_t kLampBudget = 4000000;
inline constexpr std::int64_t kSpreadBudget = 1000000;
inline constexpr std::size_t kWallSegmentLimit = 4096;
inline constexpr int kStackDepthLimit = 32;

// The wall part of the lot lighting result.
struct Walls {
    std::vector<wallruns::Wall> walls;
    float wallThreshold = 0.4f;
    Color insideWallLight{0, 0, 0};
    Color outsideWallLight{0, 0, 0};
    std::int32_t propagationSteps = 50;
    float brightFloorContribution = 1.0f; // for lamplit walls
    float darkFloorContribution = 0.5f;
};

// Whether a floor of that level stops light at the point (tile units).
using FloorStopAt = std::function<bool(float x, float y, std::int32_t level)>;
// The floor light of that level at the point.
using FloorSampler = std::function<Color(float x, float y, std::int32_t level)>;

// v × 256 rounded to even, within 0..255; NaN gives 255 when positive, else 0.
std::uint8_t toByte(float v);
Pixel toPixel(const Color& color);
// 4096 / (1 + x) rounded to even: a spreading factor in units of 1/4096.
std::int32_t factorOf(double x);
Pixel attenuate(Pixel p, std::int32_t factor);
// Each byte takes the larger; true when any grew.
bool raise(Pixel& target, const Pixel& by);

// Lights every face; false when a work budget ran out.
bool lightWalls(Walls& walls, const std::vector<LightSource>& sources, const FloorStopAt& stops,
                const FloorSampler& floorLight);
// The light of the face with that key (black without one), less the outside colour × factor on an
// outside face when `lessOutside` is set.
Color faceLight(const Walls& walls, const std::vector<std::vector<wallruns::Key>>& keys, const wallruns::Key& key,
                bool lessOutside, const Color& outside, float factor);

// The light a window or door lets in, worked out from the sun and sky and the wall light there.
struct PortalLightValues {
    Color directColor{0, 0, 0};
    float directValue = 0;
    Color spillColor{0, 0, 0};
    float spillValue = 0;
    bool spillLit = false;
    Color roomLight{0, 0, 0};         // what the opening gives its room
    std::vector<LightSource> sources; // the direct one before the spill one
};

// The sky mix along a direction: the first four lights of the settings by how far each faces
// it, the rest from the skylight, times the outdoor strength.
Color skyMix(const lotlighting::Settings& settings, const std::array<float, 3>& n);
// `fromOutside`: the light comes from room 0.
PortalLightValues portalLight(const portalrecords::WindowPart& window, bool fromOutside,
                              const lotlighting::Settings& settings, const Color& wallLight);

} // namespace ts2::scene::walllight

#pragma once
// The texels of the lot light maps, 8 × 8 a tile: one level's light grid turned into texels with
// smooth light across half-tile cells and diagonal walls, the rooms' unlit colour and the outdoor
// sun and sky added to them, a wall segment's light samples stretched into a block of wall
// texels, and the colour encodings every light-map texel shares.

#include "scene/light_grid.hpp"
#include "scene/lot_lighting_settings.hpp"
#include "scene/wall_runs.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ts2::scene::lightmaptexels {

inline constexpr int kTexelsPerTile = 8;

struct TexelGrid {
    std::int32_t width = 0; // texels across (8 × tiles)
    std::int32_t height = 0;
    std::vector<std::uint32_t> texels; // row by row, 0xAARRGGBB

    std::optional<std::uint32_t> texelAt(std::int32_t x, std::int32_t y) const;
};

// The sun at one outdoor texel.
struct OutdoorTexel {
    std::array<float, 3> normal{0, 0, 1};
    float sunVisibility = 1; // 0..1
    std::uint8_t sunLevel = 255;
};

// What the outdoor light is made of: the Settings' incidence lights, sky colour and strength.
struct LightsBlock {
    const std::vector<lotlighting::DirectionalLight>* lights = nullptr;
    std::array<float, 3> skyColor{0, 0, 0};
    float terrainStrength = 1;

    static LightsBlock of(const lotlighting::Settings& settings);
};

using RoomColour = std::function<walllight::Pixel(std::int16_t room)>;
using OutdoorFunction = std::function<OutdoorTexel(int tileX, int tileY, int subX, int subY)>;

// Whether texel (c, r) of a diagonal tile of that kind (1 or 2) lies in half 0.
bool inHalfZero(int kind, bool ground, int c, int r);

// clamp(round(v × 256), 0, 255) halves to even; NaN is 255 when positive, else 0.
std::uint8_t texelByte(float v);
// 0xFFRRGGBB of the texel encoding.
std::uint32_t encodeTexel(const std::array<float, 3>& light);
// x = v × 0.5 × scale; q = round(clamp(x, 0, 1) × 256); q - q / 256.
std::uint8_t halfStrength(double v, double scale);
// Red, green and blue added separately, each capped at 255; alpha kept.
std::uint32_t addColour(std::uint32_t texel, std::uint32_t colour);
std::uint32_t packed(walllight::Pixel p);

TexelGrid tileTexels(const LightGrid& grid, std::uint32_t defaultTexel);
void addRoomTexels(TexelGrid& texels, const LightGrid& grid, const RoomColour& roomColour);
void addOutdoorTexels(TexelGrid& texels, const LightGrid& grid, const LightsBlock& lights,
                      const OutdoorFunction& outdoor);
void addToTexels(TexelGrid& texels, std::uint32_t colour);
// `samples`: 4 columns × 8 rows, column by column, row 0 at the top of the face. The block is
// width × height texels, rows from the bottom of the face; empty outside 2..64 × 1..256.
std::vector<std::uint32_t> wallBlock(const std::array<walllight::Pixel, 32>& samples, int width, int height,
                                     const std::array<float, 3>& base, float scale, float fallOff);
// 0x00RRGGBB of the lights' sum for the normal, the first light scaled by the sun factor.
std::uint32_t lightColour(const LightsBlock& lights, const std::array<float, 3>& normal, float sunFactor);
std::uint32_t roomLightColour(const std::array<float, 3>& colour, float amount);

} // namespace ts2::scene::lightmaptexels

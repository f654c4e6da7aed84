/*
 * Works out where hills shade a height grid and paints one texel per grid quad from a light map.
 * shadeTerrain gets a shade height for each vertex from sunVisibility, which picks the main axis
 * and has sweepSunShadow fill the result; it then bends the normals of shaded vertices and looks
 * them up in the map. shadeNeighborhoodTerrain sends a single flat quad down the same path, so its
 * colour matches open flat ground in the full picture.
 */
#include "scene/terrain_shading.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts2::scene {

namespace {

// Start height of each shadow lane and the unshaded result; it means no shadow only while terrain
// heights stay above it.
constexpr float kNoShadow = -1000.0f;

// The larger horizontal component must reach 0.001 because the sweep divides by it; a sun nearer
// the vertical casts nothing.
bool sunCasts(const std::array<float, 3>& sun) {
    return sun[2] > 0 && (std::abs(sun[0]) >= 0.001f || std::abs(sun[1]) >= 0.001f);
}

// Rounds to the nearest 1/256 in floats (halves to even), then to a byte.
std::uint8_t quantise(float x) {
    // Floats between 32768 and 65536 are 1/256 apart, so the addition itself does the rounding. It
    // needs plain float arithmetic: wider intermediates or algebraic simplification would cancel
    // it. An x of 1 gives 256 and is capped at 255.
    const float lifted = x + 49152.0f;
    const float rounded = (lifted - 49152.0f) * 256.0f;
    // Written as a negation so that a value that is not a number also ends as 0 and never reaches
    // the cast.
    if (!(rounded > 0)) return 0;
    return rounded >= 255.0f ? 255 : static_cast<std::uint8_t>(rounded);
}

// floor(v) as an index masked to the picture side; a value that is not a number reads index 0.
std::uint32_t maskedIndex(float v, std::uint32_t size) {
    const float f = std::floor(v);
    if (!(f == f)) return 0;
    // The clamp keeps the integer cast in range. Masking then wraps negatives round, so -1 on a
    // side of 256 becomes 255; this works only for sides that are powers of two.
    const auto clamped = static_cast<std::int64_t>(std::clamp(f, -1.0e9f, 1.0e9f));
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(clamped) & (size - 1u));
}

} // namespace

void sweepSunShadow(std::vector<float>& out, const std::vector<float>& heights, std::uint32_t a, std::uint32_t b,
                    float minor, float major, float sunZ, double spacing, bool majorIsX) {
    const std::uint32_t steps = majorIsX ? a : b;
    const std::uint32_t across = majorIsX ? b : a;
    if (steps == 0 || across == 0) return;
    const double absMajor = std::abs(static_cast<double>(major));
    // Fall of the shadow over one grid line: with sun (0.6, 0, 0.8) and spacing 10 it is 10 × 0.8
    // / 0.6, about 13.3.
    const auto drop = static_cast<float>(spacing * static_cast<double>(sunZ) / absMajor);
    // Sideways drift in lanes per line. It stays within -1 to 1 when major is the larger
    // component, which keeps the blend below between two neighbouring lanes.
    const auto shift = static_cast<float>(static_cast<double>(minor) / absMajor);
    std::vector<float> shadow(across, kNoShadow);
    for (std::uint32_t n = 0; n < steps; ++n) {
        // Starts at the edge nearest the sun, the high end for a positive major, so that a hill is
        // met before the ground it shades.
        const std::uint32_t step = major < 0 ? n : steps - 1 - n;
        for (std::uint32_t i = 0; i < across; ++i) {
            const std::size_t v = majorIsX ? std::size_t(i) * a + step : std::size_t(step) * a + i;
            const float h = std::max(heights[v], shadow[i]);
            out[v] = h;
            shadow[i] = h - drop;
        }
        // The lanes are blended in place, so the loop direction matters: each step must read a
        // neighbour that has not been moved yet. The edge lane on the sun's side has no neighbour
        // to draw from and keeps its value.
        if (shift > 0) {
            for (std::uint32_t j = 1; j < across; ++j)
                shadow[j - 1] = static_cast<float>(double(shadow[j - 1]) +
                                                   (double(shadow[j]) - double(shadow[j - 1])) * double(shift));
        } else {
            for (std::uint32_t j = across - 1; j >= 1; --j)
                shadow[j] = static_cast<float>(double(shadow[j]) +
                                               (double(shadow[j - 1]) - double(shadow[j])) * -double(shift));
        }
    }
}

std::vector<float> sunVisibility(const std::vector<float>& heights, std::uint32_t a, std::uint32_t b,
                                 const std::array<float, 3>& sun, double spacing) {
    std::vector<float> out(heights.size(), kNoShadow);
    if (a == 0 || b == 0 || heights.size() != std::uint64_t(a) * b || !sunCasts(sun)) return out;
    const bool majorIsX = std::abs(sun[0]) >= std::abs(sun[1]);
    sweepSunShadow(out, heights, a, b, majorIsX ? sun[1] : sun[0], majorIsX ? sun[0] : sun[1], sun[2], spacing,
                   majorIsX);
    return out;
}

Image shadeTerrain(std::uint32_t a, std::uint32_t b, const std::vector<float>& heights,
                   const std::vector<float>& normals, float spacing, const TerrainLighting& lighting) {
    Image out;
    const std::uint64_t vertices = static_cast<std::uint64_t>(a) * b;
    const Image& map = lighting.lightMap;
    // The look-up reads the light map's bytes, so a picture shorter than its sizes is no map.
    if (a <= 1 || b <= 1 || heights.size() != vertices || normals.size() != 3 * vertices || !map.hasPixels())
        return out;
    const auto& sun = lighting.sun;
    const std::vector<float> shadow = sunVisibility(heights, a, b, sun, static_cast<double>(spacing));
    out.width = a - 1;
    out.height = b - 1;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    const float w = static_cast<float>(map.width), h = static_cast<float>(map.height);
    for (std::uint32_t y = 0; y + 1 < b; ++y)
        for (std::uint32_t x = 0; x + 1 < a; ++x) {
            const std::size_t v = std::size_t(y) * a + x;
            std::array<float, 3> n{normals[3 * v], normals[3 * v + 1], normals[3 * v + 2]};
            if (shadow[v] > heights[v]) {
                const float depth = (shadow[v] - heights[v]) * lighting.shadowStrength;
                // Only horizontal parts turn away from the sun; z grows, so the normal keeps
                // pointing up. A flat normal at depth 0.5 under sun (0.6, 0, 0.8) becomes (-0.3,
                // 0, 1.4) before it is made unit length.
                n = {n[0] - depth * sun[0], n[1] - depth * sun[1], n[2] + depth * sun[2]};
                const float squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
                if (squared > 0) {
                    const float length = std::sqrt(squared);
                    for (float& c : n) c /= length;
                }
            }
            // Maps -1..1 onto the picture side: 0 lands on column 128 of 256, and exactly 1 gives
            // 256, which wraps to column 0.
            const std::uint32_t column = maskedIndex((n[0] + 1.0f) * w * 0.5f, map.width);
            const std::uint32_t row = maskedIndex((n[1] + 1.0f) * h * 0.5f, map.height);
            const std::size_t texel = (std::size_t(row) * map.width + column) * 4;
            std::uint8_t* to = &out.pixels[(std::size_t(y) * out.width + x) * 4];
            for (std::size_t c = 0; c < 3; ++c) {
                // Bytes are divided by 255 but rounded in 256ths, twice over, so texel 128 becomes
                // 129 here and 130 after a colour of 1. Merging the two roundings would change the
                // picture.
                const std::uint8_t first = quantise(static_cast<float>(map.pixels[texel + c]) / 255.0f);
                to[c] = quantise(static_cast<float>(first) / 255.0f * lighting.color[c]);
            }
            to[3] = 255;
        }
    return out;
}

std::array<float, 3> shadeNeighborhoodTerrain(const TerrainLighting& lighting) {
    TerrainLighting flat = lighting;
    flat.sun = {0, 0, 1};
    const Image patch = shadeTerrain(2, 2, std::vector<float>(4, 0.0f), {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 1, flat);
    if (patch.pixels.size() < 3) return {1, 1, 1};
    return {patch.pixels[0] / 255.0f, patch.pixels[1] / 255.0f, patch.pixels[2] / 255.0f};
}

} // namespace ts2::scene

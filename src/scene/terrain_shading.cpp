#include "scene/terrain_shading.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

Image shadeTerrain(std::uint32_t a, std::uint32_t b, const std::vector<float>& heights,
                   const std::vector<float>& normals, float /*spacing*/, const TerrainLighting& lighting) {
    Image out;
    const std::uint64_t vertices = static_cast<std::uint64_t>(a) * b;
    if (a <= 1 || b <= 1 || heights.size() != vertices || normals.size() != 3 * vertices) return out;
    out.width = a - 1;
    out.height = b - 1;
    std::array<std::uint8_t, 4> texel{0, 0, 0, 255};
    // A grey picture, as bright as the lighting's colour on average: day and night still differ,
    // but no tint is baked into the ground before the real sun shading exists.
    float sum = 0;
    for (const float c : lighting.color) sum += std::isfinite(c) ? c : 0.0f;
    const auto grey = static_cast<std::uint8_t>(std::clamp(std::nearbyint(sum / 3.0f * 255.0f), 0.0f, 255.0f));
    texel[0] = texel[1] = texel[2] = grey;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (std::size_t i = 0; i < out.pixels.size(); i += 4)
        std::copy(texel.begin(), texel.end(), out.pixels.begin() + i);
    return out;
}

} // namespace ts2::scene

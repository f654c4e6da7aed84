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
    for (int c = 0; c < 3; ++c) {
        const float v = std::isfinite(lighting.color[c]) ? lighting.color[c] * 255.0f : 0.0f;
        texel[c] = static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0f, 255.0f));
    }
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) std::copy(texel.begin(), texel.end(), out.pixels.begin() + i);
    return out;
}

} // namespace ts2::scene

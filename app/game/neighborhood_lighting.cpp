/*
 * Shades terrain under the used light and the day light, then divides their luminances.
 */
#include "app/game/neighborhood_lighting.hpp"

#include "scene/terrain_shading.hpp"

#include <algorithm>

namespace app {

float lightLuminance(const std::array<float, 3>& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

float NeighborhoodLighting::nightBrightness() const {
    const float day = lightLuminance(ts2::scene::shadeNeighborhoodTerrain(this->day.shading));
    // The negated test also catches NaN, so neither that nor zero reaches the division.
    if (!(day > 0)) return 1;
    return std::clamp(lightLuminance(ts2::scene::shadeNeighborhoodTerrain(used().shading)) / day, 0.0f, 1.0f);
}

} // namespace app

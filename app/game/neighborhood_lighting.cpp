#include "app/game/neighborhood_lighting.hpp"

#include <algorithm>

namespace app {

namespace {
float luminance(const std::array<float, 3>& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }
} // namespace

float NeighborhoodLighting::nightBrightness() const {
    const float dayLight = luminance(day.light);
    if (!(dayLight > 0)) return 1;
    return std::clamp(luminance(used().light) / dayLight, 0.0f, 1.0f);
}

} // namespace app

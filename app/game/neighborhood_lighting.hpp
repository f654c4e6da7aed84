#pragma once
// The neighborhood's two lighting states, day and (when the install has one) night, and which of
// them is in use.

#include "scene/image.hpp"
#include "scene/scene.hpp"
#include "scene/terrain_shading.hpp"

#include <array>
#include <optional>
#include <vector>

namespace app {

struct NeighborhoodLightState {
    std::array<float, 3> light{1, 1, 1}; // the colour of the light, also the scene's tint
    std::optional<ts2::scene::ObjectLighting> sceneLighting;
    std::vector<ts2::scene::Image> sky;  // six faces, or none
    ts2::scene::TerrainLighting terrain; // how the terrain is shaded in this state
};

struct NeighborhoodLighting {
    NeighborhoodLightState day;
    std::optional<NeighborhoodLightState> night;
    bool nightShown = false;

    // The night state while night is shown, else the day state.
    const NeighborhoodLightState& used() const { return nightShown && night ? *night : day; }
    // The luminance of the used light over the day light, within 0..1; 1 when the day is black.
    float nightBrightness() const;
};

} // namespace app

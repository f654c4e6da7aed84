#pragma once
// The neighborhood's two lights, day and (when the install has one) night, and whether the
// neighborhood shows at night.

#include "scene/neighborhood_scene.hpp"

#include <optional>

namespace app {

struct NeighborhoodLighting {
    ts2::scene::TerrainLight day;
    std::optional<ts2::scene::TerrainLight> night;
    bool showsAtNight = false;

    // The night light while the neighborhood shows at night and has one, else the day light.
    const ts2::scene::TerrainLight& used() const { return showsAtNight && night ? *night : day; }
    // How bright the used light makes flat ground against the day light, within 0..1; 1 when the
    // day's ground is black.
    float nightBrightness() const;
};

// 0.299 R + 0.587 G + 0.114 B.
float lightLuminance(const std::array<float, 3>& colour);

} // namespace app

#pragma once
// Water over quarter tiles: the water quarters of a lot, the surface over a set of quarters, the
// three depth layers under it, and the level water stands at above the ground.

#include "content/lot.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace ts2::scene {

struct WaterQuarter {
    std::int32_t x = 0, y = 0, q = 0;
    friend auto operator<=>(const WaterQuarter&, const WaterQuarter&) = default;
};

struct WaterSurface {
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
};

struct WaterLayer {
    std::vector<float> positions;
    std::vector<float> opacities;
    std::vector<std::uint32_t> indices;
    float weight = 0;
};

using HeightFunction = std::function<float(float x, float y)>;

// Pool and pond water stands 2.75 above the ground height it is computed from.
inline float waterLevel(float groundHeight) { return groundHeight + 2.75f; }

std::vector<WaterQuarter> pondQuarters(const content::Lot& lot);
WaterSurface waterSurfaceMesh(const std::vector<WaterQuarter>& quarters, const HeightFunction& height);
std::array<WaterLayer, 3> waterLayers(const std::vector<WaterQuarter>& quarters, const HeightFunction& height);

} // namespace ts2::scene

#pragma once
// What a built neighborhood scene reports: its size, name and sea level and how many lots,
// imposters, plants and decorations it holds.

#include <cstdint>
#include <string>
#include <vector>

namespace ts2::scene {

struct NeighborhoodLotRect {
    std::uint32_t id = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float z = 0;
};

struct NeighborhoodSceneStats {
    std::uint32_t width = 0;  // tiles
    std::uint32_t height = 0; // tiles
    std::string name;
    float seaLevel = 0;
    std::uint32_t lots = 0;
    std::uint32_t imposters = 0;
    std::uint32_t plants = 0;
    std::uint32_t plantsShown = 0;
    std::uint32_t decorations = 0;
    std::uint32_t decorationsShown = 0;
    std::vector<NeighborhoodLotRect> lotRects;
};

} // namespace ts2::scene

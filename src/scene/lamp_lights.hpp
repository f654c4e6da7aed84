#pragma once
// The lights of lamps: the rectangular diffusion light a lamp spreads over floors and walls.

#include <array>
#include <cstdint>

namespace ts2::scene {

// The area light of a lamp, spread over the floors and walls of its room.
struct LightSource {
    std::array<float, 3> color{0, 0, 0}; // the diffusion colour times its intensity
    std::int32_t level = 0;
    std::int16_t room = 0; // 0 outside
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    float falloff = 1;
    float floorScale = 1;
    float wallScale = 1;
    float interFloorFalloff = 0.5f; // the fraction lost per level to a floor below
    bool directional = false;
    float heading = 0; // radians, the way the light faces in the lot plane
    float directionalFalloff = 0;
};

} // namespace ts2::scene

#pragma once
// One vertex of the effect sprites a frame draws: position, texture coordinates and colour,
// 24 bytes as the particle pipelines read them.

#include <array>
#include <cstdint>

namespace ts2::scene {

struct ParticleVertex {
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 2> uv{0, 0};
    std::array<std::uint8_t, 4> color{255, 255, 255, 255}; // RGBA
};
static_assert(sizeof(ParticleVertex) == 24);

} // namespace ts2::scene

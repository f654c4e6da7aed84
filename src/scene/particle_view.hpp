#pragma once
// How the frame's camera sees effect particles: its unit axes and its clip transform.

#include <array>

namespace ts2::scene {

struct ParticleView {
    std::array<float, 3> right{1, 0, 0}, up{0, 0, 1}, forward{0, 1, 0};
    std::array<float, 16> viewProjection{}; // by rows
};

} // namespace ts2::scene

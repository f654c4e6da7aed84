#pragma once
// How the frame's camera sees effect particles: its clip transform and its axes.

#include <array>

namespace ts2::scene {

struct ParticleView {
    std::array<float, 16> viewProjection{}; // by rows
    std::array<float, 3> eye{}, right{1, 0, 0}, up{0, 0, 1}, forward{0, 1, 0};
};

} // namespace ts2::scene

#pragma once
// Where a posed Sim's head is, as the posing hands it to lot life's head pass, and what the
// head pass gives back for a looking head.

#include <array>

namespace ts2::content {

struct HeadPlace {
    std::array<float, 4> parentRotation{0, 0, 0, 1}; // quaternion x, y, z, w
    std::array<float, 3> position{};
    std::array<float, 3> eyeOffset{}; // in the head's rest frame
    std::array<float, 4> animatedRotation{0, 0, 0, 1};
    std::array<float, 4> restRotation{0, 0, 0, 1};
};

struct HeadLook {
    float weight = 0;
    std::array<float, 3> point{};
    std::array<float, 3> up{};
};

} // namespace ts2::content

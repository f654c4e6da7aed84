#pragma once
// Where a posed Sim's head is, as the posing hands it to lot life's head pass, and what the
// head pass gives back for a looking head. Both are in the space of the posed bones.

#include <array>

namespace ts2::content {

struct HeadPlace {
    std::array<float, 4> parentRotation{0, 0, 0, 1}; // quaternion x, y, z, w
    std::array<float, 3> headPosition{};
    std::array<float, 3> gripOffset{};             // the grip's rest translation from the head
    std::array<float, 4> headRotation{0, 0, 0, 1}; // the head's local rotation as the clips posed it
    std::array<float, 4> bindRotation{0, 0, 0, 1};
};

struct HeadLook {
    float weight = 0; // 0.00075 or less: no look
    std::array<float, 3> target{};
    std::array<float, 3> up{}; // the point towards which the head's up axis leans
};

} // namespace ts2::content

/*
 * Sorts vectors into eight 45-degree sectors and adds coordinates in whole 65536ths.
 */
#include "sim/slot_goals.hpp"

#include <cmath>

namespace ts2::sim {

int directionCode(float dx, float dy) {
    // The tangent of 22.5 degrees, which centres every sector on its axis or diagonal: (10, 3)
    // gives 2, since 4.14 exceeds 3.
    constexpr float t = 0.41421357f;
    const float ax = std::fabs(dx);
    const float ay = std::fabs(dy);
    if (ax * t > ay) return dx > 0 ? 2 : 6;
    if (ax < ay * t) return dy > 0 ? 4 : 0;
    if (dx > 0) return dy > 0 ? 3 : 1;
    return dy > 0 ? 5 : 7;
}

float addFixed(float a, float b) {
    if (std::isfinite(a) && std::isfinite(b) && std::fabs(a) < 2048.0f && std::fabs(b) < 2048.0f) {
        const auto fa = static_cast<std::int64_t>(a * 65536.0f);
        const auto fb = static_cast<std::int64_t>(b * 65536.0f);
        return static_cast<float>(static_cast<double>(fa + fb) / 65536.0);
    }
    return a + b;
}

} // namespace ts2::sim

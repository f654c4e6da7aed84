/*
 * Converts between headings, vectors and the eight directions, and counts the 45-degree steps of a
 * turn.
 */
#include "sim/route/route_facing.hpp"

#include <cmath>

namespace ts2::sim {

std::uint16_t directionOfAngle(float heading) {
    const float m = heading - std::floor(heading / kTwoPi) * kTwoPi;
    // The extra half rounds to the nearest direction and the mask wraps negatives: heading 3/2 pi
    // gives floor(2.5 - 6) = -4, and -4 & 7 is 4.
    const auto d = static_cast<std::int32_t>(std::floor(2.5f - m / kQuarterPi));
    return static_cast<std::uint16_t>(d & 7);
}

float angleOfDirection(int direction) { return static_cast<float>(2 - direction) * kQuarterPi; }

float snapAngle(float heading) { return angleOfDirection(directionOfAngle(heading)); }

float roundToOctant(float heading) { return std::floor(heading / kQuarterPi + 0.5f) * kQuarterPi; }

int directionOfVector(float dx, float dy) {
    const float ax = std::fabs(dx), ay = std::fabs(dy);
    if (ay < kTan22_5 * ax) return dx >= 0 ? 2 : 6;
    if (ax < kTan22_5 * ay) return dy >= 0 ? 4 : 0;
    if (dy >= 0) return dx >= 0 ? 3 : 5;
    return dx >= 0 ? 1 : 7;
}

float wrapAngle(float angle) {
    float r = std::remainder(angle, kTwoPi);
    // remainder can return either end of the range; this keeps the result in (-pi, pi].
    if (r <= -kPi) r += kTwoPi;
    return r;
}

int turnSteps(float from, float to) {
    float c = std::remainder(to - from, kTwoPi);
    // Half turns go the negative way: 180 degrees becomes -180 and counts as -4 steps.
    if (c > kDegrees171) c -= kTwoPi;
    int n = 0;
    while (c < -kDegrees40) {
        c += kQuarterPi;
        --n;
    }
    while (c > kDegrees40) {
        ++n;
        c -= kQuarterPi;
    }
    return n;
}

float snapTowards(float reference, float x, float y) {
    // A zero vector has no heading, so the reference stands.
    if (!(std::hypot(x, y) > 0)) return reference;
    // y is negated because positive headings turn towards -y.
    float d = wrapAngle(std::atan2(-y, x) - reference);
    int n = 0;
    while (d < -kDegrees40 && n >= -7) {
        d += kQuarterPi;
        --n;
    }
    while (d > kDegrees40 && n < 8) {
        ++n;
        d -= kQuarterPi;
    }
    return reference + static_cast<float>(n) * kQuarterPi;
}

} // namespace ts2::sim

#pragma once
// Facing directions and headings: objects and Sims face one of eight directions,
// walking and turning work with headings in radians. Heading 0 points along +x and a
// positive heading turns towards -y; direction d has the heading (2 - d) * pi/4, so 0 is
// -y, 2 is +x, 4 is +y and 6 is -x.

#include <cstdint>

namespace ts2::sim {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kQuarterPi = 0.7853982f;
inline constexpr float kDegrees40 = 0.69813174f;
inline constexpr float kDegrees171 = 2.984513f;
inline constexpr float kTan22_5 = 0.41421354f;

std::uint16_t directionOfAngle(float heading);
float angleOfDirection(int direction);
float snapAngle(float heading);
float roundToOctant(float heading);
int directionOfVector(float dx, float dy);
float wrapAngle(float angle);
int turnSteps(float from, float to);
float snapTowards(float reference, float x, float y);

} // namespace ts2::sim

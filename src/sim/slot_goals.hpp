#pragma once
// Goal spots made from an object's slots, and the small direction and fixed-point helpers they
// share with slot positions.

#include <cstdint>

namespace ts2::sim {

// The eight-way direction of a vector: 0 is -y, 2 is +x, 4 is +y, 6 is -x.
int directionCode(float dx, float dy);

// a + b on the 16.16 grid of object positions (each truncated first); the plain sum for values
// that are not finite or reach 2048 tiles.
float addFixed(float a, float b);

} // namespace ts2::sim

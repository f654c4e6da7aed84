#pragma once
// Timing rules shared by the animation primitives and the lot simulation that tells the
// animations' events: blend times, blend ratios and synchronised starts.

#include <cstdint>
#include <string>
#include <utility>

namespace ts2::sim {

struct SimObject;

// The standard blend time in ms (the float 0x43695555).
inline constexpr float kStandardBlendMs = 233.33333f;

// The blend-in and blend-out times of an animation of the given length: the standard time for
// each blend asked for, else 0; both scaled down to fit when together longer than the animation;
// a time of 1 ms or less counts as none.

// elapsed / duration clamped to 0..1; 1 when the duration is not above 0.
float blendRatio(double elapsed, double duration);

// When an animation of the object starts: at the end (or the end minus the blend-out) of its last
// finished Sim animation when that lies within 140 ms of now, else at `fallback`.
double syncedStartTime(const SimObject& object, bool syncToEnd, bool syncToEndMinusBlendOut, double now,
                       double fallback);

// A float as "%f" writes it (six decimals).
std::string floatText(float value);

} // namespace ts2::sim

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

// A reach of Reach/Put in progress: kept on the Sim from the tick it starts until its animation
// has played out, so the object moves once, at the animation's event 0.
struct ReachState {
    // The Reach/Put instruction that started it.
    std::uint64_t depth = 0;
    std::uint32_t treeGroup = 0;
    std::uint16_t treeId = 0;
    std::uint16_t node = 0;
    std::uint8_t mode = 0; // 0 pick up, 1 put into a slot, 2 put down on the floor
    std::int16_t object = 0;
    std::int16_t container = 0;
    std::int16_t slot = 0;
    std::int16_t oldContainer = 0;
    std::int16_t stackObject = 0;
    double eventTime = 0;
    double endTime = 0;
    std::uint8_t done = 0;
    std::string objectAnimation;
};

// Where a Sim puts an object down on the floor: the middle of the tile 0.7 tiles ahead of it,
// and the direction the object then faces.
struct FloorSpot {
    float x = 0;
    float y = 0;
    std::int16_t direction = 0;
};
FloorSpot reachFloorSpot(const SimObject& sim, const SimObject& object);

} // namespace ts2::sim

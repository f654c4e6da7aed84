#pragma once
// Timed events of animation clips as the simulation tells them to behaviour code.

#include <cstdint>
#include <string>

namespace ts2::sim {

// One event of a clip: its time in ms from the clip's start at speed 1, its id, and its name
// (empty for a numbered event).
struct AnimationEvent {
    float time = 0;
    std::int16_t id = 0;
    std::string name;
};

// Event codes the simulation adds.
inline constexpr std::int16_t kEventNearEnd = 9997;
inline constexpr std::int16_t kEventEnd = 9998;
inline constexpr std::int16_t kEventAfterEnd = 9999;

} // namespace ts2::sim

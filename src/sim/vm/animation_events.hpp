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

#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace ts2::sim {

class World;
class Vm;
struct RunResult;
struct ResyncState;

// Receives the result of an event tree that did not return.
using ErrorReporter = std::function<void(const RunResult&)>;

inline constexpr float kStandardBlend = 233.33333f;

// Main and second animations of one object: at most 64 events per call.
void tellAnimationEvents(World& world, Vm& vm, std::int16_t id, const ErrorReporter& reporter, double time);
// Overlay animations of one object.
void tellOverlayEvents(World& world, Vm& vm, std::int16_t id, const ErrorReporter& reporter, double time);
// Moves the cursor past the events told before a load.
void skipPassedEvents(ResyncState& resync, std::uint64_t& cursor, std::span<const AnimationEvent> events, double start,
                      double speed);

} // namespace ts2::sim

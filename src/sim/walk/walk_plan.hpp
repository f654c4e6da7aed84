#pragma once
// The walk plan: the game's locomotion clips laid along a walk path (start, cycle, stop or a
// short step) with the speed segments that turn time since the walk's start into distance.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ts2::sim {

// One animation clip with the locomotion figures of its header.
struct LocoClip {
    std::string name;
    float duration = 0;
    float distance = 0;
    float phase = 0;
    float velocity = 0;
    float speed = 0;
    float turn = 0;
    std::int16_t kind = 0;
};

// Finds a clip by name (installed by lot life); none when there is no such animation.
using ClipLookup = std::function<std::optional<LocoClip>(const std::string& name)>;

// A clip and an optional longer variant of it, blended by distance.
struct LocoBlend {
    LocoClip main;
    std::optional<LocoClip> second;
    bool mirrored = false;

    // Share of the main clip when the pair must cover `length` tiles.
    float mainWeight(float length) const;
};

struct StepClip {
    LocoBlend clips;
    float angle = 0;
};

struct WalkVariant {
    LocoBlend clips;
    float weight = 0;
};

struct WalkClip {
    std::uint32_t kind = 0; // 0 start, 1 walk cycle, 2 stop, 3 step
    LocoBlend clips;
    float start = 0;
    float end = 0;
    float blend = 0;
    float weight = 1;
    float length = 0;
    float endLength = 0;
    float cycleOrigin = 0;
    float rampOrigin = 0;
    float rampStart = 0;
    bool hasRamp = false;
    float rampDistance = 0;
    float rampStartSpeed = 0;
    float rampEndSpeed = 0;
    float rampDuration = 0;
    std::optional<LocoBlend> variantBlend;

    // Stride and phase of a walk-cycle clip at a distance.
    std::pair<float, float> cycleAt(float distance) const;
};

struct SpeedSegment {
    float startSpeed = 0;
    float endSpeed = 0;
    float duration = 0;
};

// One clip in play at a distance; `clip` points into the plan and is valid while it is unchanged.
struct ClipInPlay {
    const LocoClip* clip = nullptr;
    float weight = 0;
    float phase = 0;
    bool mirrored = false;
    float turn = 0;
};

// How a Sim's last walk ended: lets the next walk keep its step rhythm.
struct KeptEndPose {
    double endTime = 0;
    double travelEndTime = 0;
    std::optional<float> phase;
};

inline constexpr float kWalkBlendTime = 233.33f;
inline constexpr float kWalkOverlap = 116.665f;
inline constexpr float walkPoseBlendTime = 92.9907f;

struct WalkPlan {
    float length = 0;
    bool inPlace = false;
    std::vector<WalkClip> clips;
    std::vector<SpeedSegment> speeds;

    float rawDuration() const;
    // The greatest speed of the speed segments in tiles per second; 0 when not finite.
    float topSpeed() const;
    float duration() const;
    float distanceAt(float time) const;
    float weightAt(float time) const;
    void clipsAt(float distance, std::vector<ClipInPlay>& out, bool normalise) const;
    // Cuts the walk short with a stop clip (locomotion planner): 0 stopped, 1 nothing to cut,
    // 2 the Sim is not moving at that time.
    int stopAt(float time, const std::optional<LocoBlend>& stopClips, float scale, float naturalSpeed);
};

} // namespace ts2::sim

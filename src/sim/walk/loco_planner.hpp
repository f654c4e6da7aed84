#pragma once
// The locomotion planner: turns a walk request into a walk plan (start, cycles, stop and the speed
// over time), plans very short moves as steps, cuts a running walk short, and answers the small
// decisions of walk planning and route following.

#include "sim/route/route_search.hpp"
#include "sim/walk/walk_plan.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace ts2::sim {

struct WalkRequest {
    float length = 0;
    std::optional<LocoBlend> start;
    std::optional<LocoBlend> stop;
    std::optional<LocoBlend> altStop;
    std::vector<WalkVariant> variants;
    float speed = 0;
    float naturalSpeed = 0;
    float slowSpeed = 0;
    float scale = 1;
};

struct WalkLayout {
    float startLength = 0;
    float stopLength = 0;
    float cycles = 0;
    float leftover = 0;
    float cycleLength = 0;
    float lastCycleLength = 0;
    bool laysCycles = false;
    bool useAltStop = false;
};

struct SpeedProfile {
    float startClipSpeed = 0;
    float cruiseSpeed = 0;
    float stopClipSpeed = 0;
    float startClipTime = 0;
    float stopClipTime = 0;
    float rampUpFrom = 0;
    float rampUpTime = 0;
    float rampDownTo = 0;
    float rampDownTime = 0;
    float cruiseTime = 0;
};

using StepChooser = std::function<std::optional<StepClip>(float angle)>;

LocoClip sanitizedClip(LocoClip clip);
LocoBlend sanitizedBlend(LocoBlend blend);
// Sanitises the request in place: lengths, clips, variant weights (at most 20) and speeds.
void sanitizeRequest(WalkRequest& request);
LocoBlend blendVariants(const std::vector<WalkVariant>& variants);
// Layout of a sanitised request.
WalkLayout layoutWalk(const WalkRequest& request);

WalkPlan planWalk(const WalkRequest& request);
std::optional<WalkPlan> planShortStep(float length, float direction, float scale, const StepChooser& chooser,
                                      const std::optional<LocoClip>& stepInPlace);
std::optional<LocoBlend> pickStepClip(std::vector<LocoClip> clips, float angle, float phase);

bool isStepInPlaceMove(float length, float straightDistance, float headingChange);
float walkSpeedFor(float speed, float length);
bool isSmallMove(const std::vector<RoutePoint>& points, float x, float y);
// When a new walk continues the previous one, the time it starts at; absent means it starts now.
std::optional<double> walkContinuationTime(double now, double firstTime, double secondTime, bool smallMove);

} // namespace ts2::sim

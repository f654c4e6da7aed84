#pragma once
// Turn Body Towards (opcode 22): a Sim turns in place to face a target over a turn clip, with its
// start and end trees; and the same turn clip before and after a walk.

#include "sim/vm/vm_execution.hpp"
#include "sim/walk/walking.hpp"

#include <optional>

namespace ts2::sim {

// A turn kept across ticks.
struct TurnInProgress {
    FrameMark mark;
    std::int16_t mode = 0;
    std::int16_t direction = 0;
    float startFacing = 0;
    float target = 0;
    bool needsTarget = false;
    ResultPair startTree;
    std::optional<bool> turnResult;
    bool endTreeDone = false;
};

// The kept facing angle when it agrees with object data 1, else the angle of object data 1.
float facingAngle(const SimObject& sim);
void setFacing(SimObject& sim, float angle);

} // namespace ts2::sim

namespace ts2::sim::vm_detail {

using TurnOutcome = RouteStep;

TurnOutcome turnBodyTowards(Execution& exec, const bhav::Instruction& in, Frame& frame);
std::optional<float> turnTargetAngle(Execution& exec, const bhav::Instruction& in, std::int16_t mode, float facing,
                                     std::int16_t direction);
// The walk's pending turn in place; true when done.
bool turnBeforeWalk(Execution& exec, SimObject& sim, Walking& walking, double now);
// Writes a returned start or end tree's answer into the Sim's turn; false when no turn waits there.
bool answerTurnWaiting(SimObject& sim, std::size_t frameIndex, bool result);

} // namespace ts2::sim::vm_detail

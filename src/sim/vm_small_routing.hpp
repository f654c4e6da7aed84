#pragma once
// Small routing primitives: a Sim's pushed walk animations (opcode 114), the direction (opcode 12)
// and the distance (opcode 11) from an object to the stack object.

#include "sim/vm_execution.hpp"

namespace ts2::sim::vm_detail {

bool walkAnimationsPrimitive(Execution& exec, const bhav::Instruction& in, Frame& frame);
bool directionToPrimitive(Execution& exec, const bhav::Instruction& in, Frame& frame);
bool distanceToPrimitive(Execution& exec, const bhav::Instruction& in, Frame& frame);

} // namespace ts2::sim::vm_detail

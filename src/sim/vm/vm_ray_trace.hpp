#pragma once
// The RayTrace primitive (opcode 120): asks the World's ray query whether one object sees another,
// or what lies ahead of it, and judges the answer.

#include "sim/vm/vm_execution.hpp"

namespace ts2::sim::vm_detail {

// The object an operand reference names, or the lead of its multi-tile group.
SimObject& rayEndpointObject(Execution& exec, std::uint8_t owner, std::uint8_t indexLow, std::uint8_t indexHigh,
                             Frame& frame);
bool rayTracePrimitive(Execution& exec, const bhav::Instruction& in, Frame& frame);

} // namespace ts2::sim::vm_detail

namespace ts2::sim {

// Installs the walking primitives that are built into the machine's routing handlers.
void installWalkingPrimitives(Vm& machine);

} // namespace ts2::sim

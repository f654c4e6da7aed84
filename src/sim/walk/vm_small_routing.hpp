#pragma once
// Small routing primitives: a Sim's pushed walk animations (opcode 114), the direction (opcode 12)
// and the distance (opcode 11) from an object to the stack object.

#include "sim/room_reach.hpp"
#include "sim/vm/vm_execution.hpp"

#include <set>

namespace ts2::sim::vm_detail {

bool walkAnimationsPrimitive(Execution& exec, const bhav::Instruction& in, Frame& frame);
bool directionToPrimitive(Execution& exec, const bhav::Instruction& in, Frame& frame);
bool distanceToPrimitive(Execution& exec, const bhav::Instruction& in, Frame& frame);
// The rooms a Sim reaches from its own room over the lot's room links; a link through a
// door-like object is open when the object's passage check tree says yes for the Sim.
std::set<std::int16_t> accessibleRooms(Execution& exec, SimObject& sim);
std::set<std::int16_t> accessibleRoomsOver(Execution& exec, SimObject& sim, const RoomLinks& links);

} // namespace ts2::sim::vm_detail

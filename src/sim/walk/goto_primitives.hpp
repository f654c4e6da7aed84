#pragma once
// Go To Routing Slot (opcode 45) and go to relative position (opcode 27): a Sim plans a route to
// a slot of the stack object, calls its start, approach, passage, portal and end trees, and
// walks the route tick by tick; each execution tells the machine to finish, wait a tick or run
// a callback tree whose result the route picks up when the instruction runs again.

#include "formats/slot.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/walk/walking.hpp"

#include <optional>

namespace ts2::sim {

class Vm;

// True when the Sim's queued or stopped interactions ask it to give up its route.
bool routeInterrupted(const SimObject& sim);
// True when the Sim's walking record names the frame at its index of the Sim's own thread.
bool frameMarkValid(const SimObject& sim);
// The routing slot entry of a relative-position go-to; none when the facing code is out of range.
std::optional<slot::Entry> relativePositionEntry(const bhav::Instruction& in);

// Installs the go-to handlers, the write-back of their callback trees and dropInteractionsOf.
void installGoTo(Vm& machine);

} // namespace ts2::sim

namespace ts2::sim::vm_detail {

using GoToOutcome = RouteStep;

GoToOutcome goToRoutingSlot(Execution& exec, const bhav::Instruction& in, Frame& frame,
                            const slot::Entry* entryOverride);
GoToOutcome goToRelativePosition(Execution& exec, const bhav::Instruction& in, Frame& frame);
void dropInteractionsOf(Execution& exec, SimObject& sim);
// Writes a returned callback tree's result into the record of the Sim that waits for it.
void answerGoToWaiting(SimObject& sim, std::size_t frameIndex, bool result);
// Ends a Sim's route: its walking record is destroyed.
void dropWalking(SimObject& sim);
// The same, letting go of its make-way requests and the destination of its own detour.
void dropWalking(World& world, SimObject& sim);
// A Sim's walker pose at a time: on its walk path while it walks, else where it stands.
WalkerPose walkerPoseAt(const SimObject& sim, double time);
// The first Sim the walking Sim would touch in a short look ahead along both walks, or 0.
std::int16_t findCollision(World& world, SimObject& sim, Walking& walking, double now);

} // namespace ts2::sim::vm_detail

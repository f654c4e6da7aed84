// The run context and the one opcode table: every primitive opcode reaches its
// handler here, or stops the run as not implemented.

#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

namespace ts2::sim::vm_detail {

// Binds one run of a thread to its machine and routes primitive opcodes to the members that carry
// them out. The constructor copies pointers from the machine, so a run may lack a world or a 'me'
// object, and the accessors turn that gap into a stop when a primitive needs the value.
// primitive() answers with a plain true or false, waitingPrimitive() can also answer "not yet",
// and routing opcodes go on to handlers held by the machine. The runs started from inside a run
// are handed to the machine, which differ in the thread and object they use.
Execution::Execution(Vm& vm, ThreadState& t, SimObject* me)
    : offerList(vm.offerList), offerIcon(vm.offerIcon),
      interaction(vm.interactionContext ? &*vm.interactionContext : nullptr), code(vm.code), machine(&vm), thread(&t),
      worldPtr(vm.world), mePtr(me), random(&vm.randomState) {}

// Hands over just the object and the tree, with no thread, unlike the two nested forms below.
RunResult Execution::runTreeOnObject(SimObject& object, std::uint32_t group, std::uint16_t treeId,
                                     std::int16_t stackObject, std::span<const std::int16_t> params) {
    return machine->runTreeOn(object, group, treeId, stackObject, params);
}

// Stays on this run's thread and object. mePtr is passed as it is, without the check in me(), so a
// run with no 'me' object hands on a null pointer.
RunResult Execution::runNestedHere(std::uint32_t group, std::uint16_t treeId, std::int16_t stackObject,
                                   std::span<const std::int16_t> params) {
    return machine->runNested(*thread, mePtr, group, treeId, stackObject, params);
}

// Uses the target object's own thread, so the nested tree works on that object's frames and not on
// those of the running thread.
RunResult Execution::runNestedOnObject(SimObject& object, std::uint32_t group, std::uint16_t treeId,
                                       std::int16_t stackObject, std::span<const std::int16_t> params) {
    return machine->runNested(object.thread, &object, group, treeId, stackObject, params);
}

// `tested` is read-only, while handBack, icon and offers are places the machine can write to. The
// caller's icon and offers are passed on here, not this run's offerIcon and offerList.
RunResult Execution::runInteractionCheck(SimObject& object, std::uint32_t group, std::uint16_t treeId,
                                         std::int16_t stackObject, std::span<const std::int16_t> params,
                                         const ttab::Interaction& tested, ttab::Interaction& handBack,
                                         InteractionIcon* icon, std::vector<OfferedAction>* offers) {
    return machine->runInteractionCheck(object, group, treeId, stackObject, params, tested, handBack, icon, offers);
}

SimObject& Execution::me() {
    // stop does not return, so the dereference below is reached only with a non-null pointer. Code
    // 3 is also used for a missing world or handler; a missing stack object gives code 2.
    if (!mePtr) stop(3, "run has no 'me' object");
    return *mePtr;
}

World& Execution::world() {
    if (!worldPtr) stop(3, "run has no world");
    return *worldPtr;
}

// Gives a reference, so assigning to it changes the stack object of the top frame, or of the
// thread when it has no frame. Do not hold it across a call that pushes or pops a frame: it would
// then refer to the wrong frame or to a destroyed one.
std::int16_t& Execution::stackObjectId() {
    if (thread->frames.empty()) return thread->stackObject;
    return thread->frames.back().stackObject;
}

// Looks the id up afresh on each call, so a change made through stackObjectId() takes effect at
// once. An id the world cannot resolve stops the run, with the id in the message.
SimObject& Execution::stackObject() {
    World& w = world();
    const std::int16_t id = stackObjectId();
    SimObject* o = w.object(id);
    if (!o) stop(2, "stack object does not exist", std::to_string(id));
    return *o;
}

// Differs from stackObject() only in the lookup, which goes through objectIncludingRemoved.
// Swapping the two changes which ids stop the run.
SimObject& Execution::operandStackObject() {
    World& w = world();
    const std::int16_t id = stackObjectId();
    SimObject* o = w.objectIncludingRemoved(id);
    if (!o) stop(2, "stack object does not exist", std::to_string(id));
    return *o;
}

std::uint32_t Execution::codeGroupOf(std::uint16_t treeId, std::uint32_t ownerGroup) {
    return machine->codeGroupOf(treeId, ownerGroup);
}

// Either operand byte 1 or 2 being non-zero selects the stack object. With bytes 0 and 1 and stack
// id 12, object 12 is used if the world has it, otherwise 'me'. The result is true even when no
// handler is installed.
bool Execution::stopObjectSounds(const bhav::Instruction& in, Frame&) {
    SimObject* target = nullptr;
    if ((in.operands[1] != 0 || in.operands[2] != 0) && worldPtr) target = worldPtr->object(stackObjectId());
    // The fallback covers three cases: both operand bytes zero, no world, and an id without an
    // object. me() stops the run if there is no such object either.
    if (!target) target = &me();
    if (worldPtr && worldPtr->stopSoundsHandler) worldPtr->stopSoundsHandler(target->id);
    return true;
}

namespace {
[[noreturn]] void notImplemented(std::uint16_t opcode) { stop(3, "primitive not implemented", hexText(opcode, 4)); }
} // namespace

// The routing handlers are optional callables held by the machine. One that is not set stops the
// run just like an unknown opcode, so it must be tested before the call. The handler gets this
// Execution as its first argument and works through its public members.
bool Execution::distanceTo(const bhav::Instruction& in, Frame& f) {
    if (!machine->routing.distanceTo) notImplemented(in.opcode);
    return machine->routing.distanceTo(*this, in, f);
}
bool Execution::directionTo(const bhav::Instruction& in, Frame& f) {
    if (!machine->routing.directionTo) notImplemented(in.opcode);
    return machine->routing.directionTo(*this, in, f);
}
bool Execution::walkAnimations(const bhav::Instruction& in, Frame& f) {
    if (!machine->routing.walkAnimations) notImplemented(in.opcode);
    return machine->routing.walkAnimations(*this, in, f);
}
bool Execution::rayTrace(const bhav::Instruction& in, Frame& f) {
    if (!machine->routing.rayTrace) notImplemented(in.opcode);
    return machine->routing.rayTrace(*this, in, f);
}
// This and the next two return a RouteStep instead of a bool, which is why they have no case in
// primitive(); the stepper's routeStep takes that type.
RouteStep Execution::turnBodyTowards(const bhav::Instruction& in, Frame& f) {
    if (!machine->routing.turnBodyTowards) notImplemented(in.opcode);
    return machine->routing.turnBodyTowards(*this, in, f);
}
RouteStep Execution::goToRelativePosition(const bhav::Instruction& in, Frame& f) {
    if (!machine->routing.goToRelativePosition) notImplemented(in.opcode);
    return machine->routing.goToRelativePosition(*this, in, f);
}
RouteStep Execution::goToRoutingSlot(const bhav::Instruction& in, Frame& f) {
    if (!machine->routing.goToRoutingSlot) notImplemented(in.opcode);
    return machine->routing.goToRoutingSlot(*this, in, f);
}
// There is no instruction here whose opcode could be reported, so a missing handler means that
// nothing is dropped and the run goes on.
void Execution::dropInteractionsOf(SimObject& sim) {
    if (machine->routing.dropInteractionsOf) machine->routing.dropInteractionsOf(*this, sim);
}
// A missing handler gives an empty set, which a caller cannot tell apart from a Sim that can reach
// no room.
std::set<std::int16_t> Execution::accessibleRooms(SimObject& sim) {
    if (!machine->routing.accessibleRooms) return {};
    return machine->routing.accessibleRooms(*this, sim);
}

// An empty result means the primitive has to wait; a value is its final true or false.
std::optional<bool> Execution::waitingPrimitive(const bhav::Instruction& in, Frame& frame) {
    switch (in.opcode) {
    case 1: return waitForSimLook(frame);
    case 19: return makeNewCharacter(in, frame);
    case 36: return dialog(in, frame);
    case 106: {
        // A zero high byte: not done yet.
        const std::uint16_t done = animateSim(in, frame);
        if ((done >> 8) == 0) return std::nullopt;
        // The low byte counts once the high byte is set: 0x0101 ends with true and 0x0100 with
        // false, while 0x0001 still waits.
        return (done & 0xFF) != 0;
    }
    case 116: {
        // The first flag says whether to wait and is tested first; the second is ignored until the
        // wait is over.
        const auto [wait, result] = reachPut(in, frame);
        if (wait) return std::nullopt;
        return result;
    }
    // Opcode 19 and 116 only reach here through the thread stepper's waiting cases.
    default: notImplemented(in.opcode);
    }
}

// A bool cannot say "not yet", so opcodes 19, 36, 106 and 116 have no case here and would stop the
// run as not implemented.
bool Execution::primitive(const bhav::Instruction& in, Frame& frame) {
    switch (in.opcode) {
    // Opcode 1 stands in both tables: genericSimsCall here, waitForSimLook in waitingPrimitive.
    // The caller's choice of table decides which one runs.
    case 1: return genericSimsCall(in);
    case 2: return expression(in, frame);
    case 3: return findBestInteraction(in);
    case 7: return refresh(in, frame);
    case 8: return randomNumber(in, frame);
    case 11: return distanceTo(in, frame);
    case 12: return directionTo(in, frame);
    case 13: return pushInteraction(in, frame);
    case 14: return findBestObject(in, frame);
    case 15: return breakpoint(in, frame);
    case 16: return findLocationFor(in, frame);
    case 18: return removeObject(in, frame);
    case 23: return playSoundEvent(in, frame);
    case 25: return transferFunds(in, frame);
    case 26: return relationship(in, frame);
    case 29: return setMotiveChange(in, frame);
    case 31: return setToNext(in, frame);
    case 32: return testObjectType(in, frame);
    case 33: return findWorstMotives(in);
    case 37: return stackObjectHeld(in, frame);
    case 42: return createObject(in, frame);
    case 46: return snap(in, frame);
    case 48: return stopObjectSounds(in, frame);
    case 49: return wakeStackObject(in, frame);
    case 50: return actionString(in, frame);
    case 51: return manageInventory(in, frame);
    case 105: return animateObject(in, frame);
    case 107: return animateOverlay(in, frame);
    case 108: return stopAnimations(in, frame);
    case 109: return changeMaterial(in, frame);
    case 110: return lookAt(in, frame);
    case 111: return changeLight(in, frame);
    case 112: return effect(in, frame);
    case 113: return putInSlot(in, frame);
    case 114: return walkAnimations(in, frame);
    // Accepted without doing anything. Dropping this case would make the opcode stop the run.
    case 115: return true;
    case 117: return age(in);
    case 118: return arrays(in, frame);
    case 119: return sendMessage(in, frame);
    case 120: return rayTrace(in, frame);
    case 121: return changeOutfit(in, frame);
    case 122: return timer(in, frame);
    case 123: return objectArrayCheck(in, frame);
    case 124: return wantSatisfy(in, frame);
    case 125: return falseForPerson();
    case 126: return luaScript(in, frame);
    // Opcodes without a handler, and those the thread stepper runs itself.
    default: notImplemented(in.opcode);
    }
}

} // namespace ts2::sim::vm_detail

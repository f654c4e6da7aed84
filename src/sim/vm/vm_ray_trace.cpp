/*
 * Tests whether a ray from one object gets through, to a second object or without a target.
 * Operands are resolved to lead objects, the world's scene returns the hits along the ray, and
 * traceHits reduces them to a verdict and an object id. The verdict is the primitive's result and
 * the id goes to temp 0. Scripts reach it through the routing entries that
 * installWalkingPrimitives sets on a machine.
 */
#include "sim/vm/vm_ray_trace.hpp"

#include "sim/walk/goto_primitives.hpp"
#include "sim/walk/vm_small_routing.hpp"
#include "sim/world.hpp"

namespace ts2::sim::vm_detail {

// An object with a nonzero lead is replaced by that lead, so both the request and the filter use
// the lead's id. A missing object or lead stops the run.
SimObject& rayEndpointObject(Execution& exec, std::uint8_t owner, std::uint8_t lo, std::uint8_t hi, Frame& frame) {
    const auto id = static_cast<std::int16_t>(exec.read(owner, static_cast<std::uint16_t>(lo | hi << 8), frame));
    SimObject* object = exec.world().object(id);
    if (!object) stop(2, "could not find object reference", "RayTrace");
    if (const std::int16_t lead = object->data(od::lead); lead != 0) {
        SimObject* leadObject = exec.world().object(lead);
        if (!leadObject) stop(2, "could not find object reference", "RayTrace");
        object = leadObject;
    }
    return *object;
}

bool rayTracePrimitive(Execution& exec, const bhav::Instruction& in, Frame& frame) {
    const auto& op = in.operands;
    const std::uint8_t mode = op[0];
    if (mode > 1) return false;
    // Kinds above 3 count as 0, the object itself.
    auto slotKind = [](std::uint8_t kind) -> std::uint8_t { return kind <= 3 ? kind : 0; };
    const std::uint8_t fromKind = slotKind(op[4]);
    SimObject& from = rayEndpointObject(exec, op[1], op[2], op[3], frame);
    if (fromKind == 1 || fromKind == 2) stop(3, "RayTrace from a targeting or routing slot not implemented");
    RayRequest request;
    request.from = {from.id, static_cast<std::uint8_t>(fromKind == 3 ? 3 : 0), op[5]};
    SimObject* target = nullptr;
    std::uint8_t targetKind = 0;
    // Mode 1 has no target: the pointer stays null and the filter gets id 0.
    if (mode == 0) {
        targetKind = slotKind(op[11]);
        target = &rayEndpointObject(exec, op[8], op[9], op[10], frame);
        if (targetKind == 1 || targetKind == 2) stop(3, "RayTrace from a targeting or routing slot not implemented");
        request.target = RayEndpoint{target->id, static_cast<std::uint8_t>(targetKind == 3 ? 3 : 0), op[12]};
    }
    World& world = exec.world();
    if (!world.rayTrace) stop(3, "RayTrace needs the lot's scene");
    const auto answer = world.rayTrace(request);
    // No answer means false, and temp 0 keeps its old value.
    if (!answer) return false;
    if (answer->notDrawn) stop(2, "could not find object reference", "RayTrace: not drawn");
    if (answer->slotOutOfRange) stop(2, "Slot number out of range", "RayTrace");
    RayFilter filter;
    filter.from = from.id;
    filter.target = target ? target->id : 0;
    filter.fromIsSlot = fromKind == 3;
    filter.targetIsSlot = target && targetKind == 3;
    filter.passThrough = (op[15] & 1) != 0;
    // The filter looks objects up by id through the world; an id with no object has container 0
    // and does not let the ray pass.
    filter.containerOf = [&world](std::int16_t id) -> std::int16_t {
        const SimObject* o = world.object(id);
        return o ? o->data(od::container) : 0;
    };
    filter.letsRayPass = [&world](std::int16_t id) {
        const SimObject* o = world.object(id);
        return o && o->type.word(9) == 9;
    };
    const auto [reached, id] = traceHits(answer->hits, filter);
    // Written whether or not the ray got through, so a false result can still come with an id.
    exec.write(static_cast<std::uint8_t>(DataOwner::temp), 0, frame, static_cast<std::uint16_t>(id));
    return reached;
}

} // namespace ts2::sim::vm_detail

namespace ts2::sim {

// Fills the machine's routing entries, then lets installGoTo add its own.
void installWalkingPrimitives(Vm& machine) {
    machine.routing.rayTrace = vm_detail::rayTracePrimitive;
    machine.routing.walkAnimations = vm_detail::walkAnimationsPrimitive;
    machine.routing.directionTo = vm_detail::directionToPrimitive;
    machine.routing.distanceTo = vm_detail::distanceToPrimitive;
    machine.routing.accessibleRooms = vm_detail::accessibleRooms;
    installGoTo(machine);
}

} // namespace ts2::sim

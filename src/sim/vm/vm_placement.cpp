// How a run moves objects: every move goes through these operations so that the object, its
// former container and its rooms are told through their function tables, in the game's order.

#include "sim/route/find_location.hpp"
#include "sim/vm/code_source.hpp"

#include "sim/room_reach.hpp"
#include "sim/route/route_slot_bones.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/walk/snap.hpp"
#include "sim/world.hpp"
#include <cmath>

namespace ts2::sim {

// The cast to const picks the other overload; without it this function would call itself without
// end.
std::optional<std::pair<std::int16_t, std::int16_t>> objectRoom(World& world, CodeSource& code, SimObject& object) {
    // The lot geometry's answer: the group's room pair, present only when it changed.
    const auto rooms = objectRoom(world, code, static_cast<const SimObject&>(object));
    if (!rooms) return std::nullopt;
    return std::pair{(*rooms)[0], (*rooms)[1]};
}

} // namespace ts2::sim

namespace ts2::sim::vm_detail {

// Runs one entry of the object's function table on that object. Having no code, definition, table
// entry or tree is normal and does nothing. Only an unsupported result stops the calling run;
// other outcomes are dropped.
void Execution::runObjectFunction(SimObject& object, std::uint16_t entry, std::int16_t stackObject,
                                  std::span<const std::int16_t> params) {
    if (!code) return;
    const CodeSource::Definition* d = code->definition(object.guid());
    if (!d) return;
    const CodeSource::FunctionTable* table = code->objectFunctions(*d);
    if (!table || entry >= table->size()) return;
    const std::uint16_t treeId = (*table)[entry].actionTree;
    if (treeId == 0) return;
    const RunResult r = runTreeOnObject(object, d->group, treeId, stackObject, params);
    if (r.kind == RunKind::unsupported) stop(3, r.message, r.detail);
}

// Tells an object that it has been placed. Entry 9 runs first with stack object 0; the room is
// asked for afterwards, so it reflects whatever entry 9 did. Entry 7 then runs only if the room
// changed, with the object as its own stack object and the room pair as the first two parameters.
void Execution::objectPlaced(SimObject& object) {
    runObjectFunction(object, 9, 0, {});
    if (!code) return;
    if (const auto rooms = objectRoom(world(), *code, object)) {
        const std::array<std::int16_t, 4> params{rooms->first, rooms->second, 0, 0};
        runObjectFunction(object, 7, object.id, params);
    }
}

// The first half of a move: the object's own functions run while it is still in its old place,
// then it leaves its container. Multi-tile objects skip their own functions but are still taken
// out of the slot.
void Execution::detachForMove(SimObject& object, bool notify) {
    World& w = world();
    if (!object.isMultiTile()) {
        if (notify) objectPlaced(object);
        runObjectFunction(object, 10, 0, {});
    }
    // Read after the functions above, which may themselves have changed the container.
    const std::int16_t containerId = object.objectData[od::container];
    if (containerId > 0) {
        // Fetched before the object leaves the slot and told afterwards, so the former container's
        // functions see the slot already vacated.
        SimObject* container = w.object(containerId);
        w.takeOutOfSlot(object);
        if (container) objectPlaced(*container);
    }
}

// The order matters: leave the old place, move, then announce the new place. Announcing earlier
// would have the object's functions work from the old position.
void Execution::placeObject(SimObject& object, const SnapTarget& target) {
    World& w = world();
    detachForMove(object, true);
    w.moveObject(object, target);
    if (!object.isMultiTile()) objectPlaced(object);
}

// The former container is told inside detachForMove, before the object enters the new slot. The
// object itself and then the new container are told once it is there.
void Execution::moveIntoSlot(SimObject& object, SimObject& container, std::int16_t slot) {
    World& w = world();
    detachForMove(object, true);
    if (code) w.putInSlot(*code, object, container, slot);
    if (!object.isMultiTile()) objectPlaced(object);
    objectPlaced(container);
}

// Turns by moving the object to the place it already has, with a new direction. It does not detach
// first, so entry 10 is not run and no container is told.
void Execution::turnObject(SimObject& object, std::int16_t facing) {
    World& w = world();
    SnapTarget t;
    t.x = object.x;
    t.y = object.y;
    t.level = object.level;
    t.direction = facing;
    t.hasDirection = true;
    t.sameRoom = true;
    t.wallCheck = true;
    w.moveObject(object, t);
    if (!object.isMultiTile()) objectPlaced(object);
}

// Runs no object functions; detachForMove is the form that tells the container.
void Execution::takeOutOfSlot(SimObject& object) { world().takeOutOfSlot(object); }

// Clears every trace of a position: slot, room, coordinates and tile, and flag bit 0x100. It runs
// no functions itself, so a caller that wants them must call detachForMove first, while the old
// place still stands.
void Execution::takeOffLot(SimObject& object) {
    World& w = world();
    w.takeOutOfSlot(object);
    object.objectData[od::flags] = static_cast<std::int16_t>(object.objectData[od::flags] & ~0x100);
    object.objectData[od::room] = -1;
    object.x = kNoPlace;
    object.y = kNoPlace;
    object.tile.reset();
    w.markChanged(object.id);
}

// Finds where a slot's bone is. The bone text may list several names separated by commas, and only
// the first is used. Without a definition the global group's list is read; a negative index, an
// absent text or no bone lookup gives no position.
std::optional<ModelBone> Execution::slotBonePosition(const SimObject& object, const CodeSource::Definition* definition,
                                                     const slot::Entry& entry) {
    World& w = world();
    if (!code) return std::nullopt;
    const std::int32_t nameIndex = entry.int8;
    if (nameIndex < 0) return std::nullopt;
    std::uint32_t group = kGlobalGroup;
    if (definition) group = slotNameGroup(*code, *definition);
    const auto text = code->text(group, 0x90, static_cast<std::size_t>(nameIndex));
    if (!text || !w.boneOf) return std::nullopt;
    const auto names = splitCommaList(*text);
    return slotPosition(w, object, names.front());
}

} // namespace ts2::sim::vm_detail

namespace ts2::sim::vm_detail {

namespace {} // namespace

// Form 1 takes the object off the lot, forms 0, 2, 3 and 4 search near a reference object, and
// forms 5 to 8 use one of its slots. It returns false when no spot fits; bad operands stop the run
// instead.
bool Execution::findLocationFor(const bhav::Instruction& in, Frame& frame) {
    const std::uint8_t form = in.operands[0];
    const std::uint8_t flags = in.operands[2];
    World& w = world();
    // Flag 0x8 names both objects by operand: bytes 4 to 6 give the one to move and bytes 7 to 9
    // the reference.
    const std::int16_t objectId =
        (flags & 0x8) ? static_cast<std::int16_t>(read(in.operands[4], operandWord(in, 5), frame)) : stackObjectId();
    SimObject* object = w.object(objectId);
    if (!object) stop(2, "no object to place", std::to_string(objectId));
    // Handled before the reference is looked up, since leaving the lot needs none.
    if (form == 1) {
        detachForMove(*object, true);
        takeOffLot(*object);
        return true;
    }
    const bool near = form == 0 || form == 2 || form == 3 || form == 4;
    if ((!near && (form < 5 || form > 8)) || (near && (flags & 0xA0)))
        stop(3, "Find Location For form not implemented", hexText(form, 2) + " " + hexText(flags, 2));
    SimObject& m = me();
    // The running object is the reference unless flag 0x8 or, failing that, flag 0x1 names
    // another.
    std::int16_t refId = m.id;
    if (flags & 0x8) {
        refId = static_cast<std::int16_t>(read(in.operands[7], operandWord(in, 8), frame));
    } else if (flags & 0x1) {
        const std::uint8_t n = in.operands[1];
        if (n >= frame.locals.size()) stop(2, "local index out of range", std::to_string(n));
        refId = frame.locals[n];
    }
    SimObject* reference = w.object(refId);
    if (!reference) stop(2, "no reference object to place by", std::to_string(refId));
    if (!near) {
        // Form 5 treats this word as a parameter index and form 6 as a local index; forms 7 and 8
        // use it as the slot number. The unsigned casts make a negative index fail the range test.
        std::int16_t slot = static_cast<std::int16_t>(operandWord(in, 10));
        if (form == 5) {
            if (static_cast<std::uint16_t>(slot) >= frame.params.size())
                stop(2, "param index out of range", std::to_string(slot));
            slot = frame.params[static_cast<std::uint16_t>(slot)];
        } else if (form == 6) {
            if (static_cast<std::uint16_t>(slot) >= frame.locals.size())
                stop(2, "local index out of range", std::to_string(slot));
            slot = frame.locals[static_cast<std::uint16_t>(slot)];
        }
        return placeBySlot(in, slot, *object, *reference);
    }
    LocationRequest req;
    req.x = reference->x;
    req.y = reference->y;
    req.level = reference->level;
    req.facing = reference->objectData[od::direction];
    // Operand 3 marks the directions to leave out and the request wants those to allow, so the
    // bits are inverted: 0xFE leaves only direction 0.
    req.directions = static_cast<std::uint8_t>(~in.operands[3]);
    req.avoidObjects = !(flags & 0x2);
    req.sameRoom = true;
    if ((form == 0 || form == 2) && (flags & 0x40)) req.preferredDirection = reference->objectData[od::direction] & 7;
    // Directions count 0 to 7 and wrap. Form 4 looks two steps round from the reference's facing,
    // so 7 becomes 1.
    if (form == 3 || form == 4) req.lineDirection = (reference->objectData[od::direction] + (form == 4 ? 2 : 0)) & 7;
    // Kept because flag 0x10 clears a surface bit before the search. A failed search restores the
    // word; a successful one leaves the bit cleared.
    const std::int16_t saved42 = object->objectData[od::surfaceFlags];
    if (flags & 0x10)
        object->objectData[od::surfaceFlags] = static_cast<std::int16_t>(object->objectData[od::surfaceFlags] & ~0x100);
    FoundLocation found = findLocation(w, *object, req, *random);
    // Only form 0 gets a second try, this time without the same-room rule.
    if (!found.found && form == 0) {
        req.sameRoom = false;
        found = findLocation(w, *object, req, *random);
    }
    if (!found.found) {
        object->objectData[od::surfaceFlags] = saved42;
        return false;
    }
    SnapTarget t;
    t.x = found.x;
    t.y = found.y;
    t.level = reference->level;
    t.sameRoom = true;
    t.wallCheck = true;
    placeObject(*object, t);
    turnObject(*object, found.hasFacing ? found.facing : object->objectData[od::direction]);
    return true;
}

// Goes through the spots in the order the handler gives them and uses the first that allows an
// acceptable facing. Returns false, with the object unmoved, if none does.
bool Execution::placeBySlot(const bhav::Instruction& in, std::int16_t slot, SimObject& object, SimObject& reference) {
    const std::uint8_t form = in.operands[0];
    const std::vector<slot::Entry>* list = nullptr;
    std::uint32_t group = kGlobalGroup;
    // Form 8 takes the slot from the global list and bone names from the global group; other forms
    // use the reference's own definition.
    if (form == 8) {
        if (code) list = &code->globalSlots();
    } else if (const CodeSource::Definition* d = code ? code->definition(reference.guid()) : nullptr) {
        list = &d->kindThreeSlots;
        group = d->group;
    }
    if (!list || (slot & 0x8000) || static_cast<std::size_t>(slot) >= list->size())
        stop(2, "invalid routing slot specified", std::to_string(slot));
    const slot::Entry& entry = (*list)[static_cast<std::size_t>(slot)];
    if ((entry.flags & 0x200000) && (entry.flags & 0x2000000))
        stop(3, "Find Location For slot kind not implemented", hexText(entry.flags, 8));
    World& w = world();
    if (!w.placementSpotHandler) stop(3, "placing by a slot needs the lot's route grid");
    // Single-tile objects with a facing step of 0 or 1 may face any of the eight ways; others only
    // the even ones.
    const bool anyFacing = !object.isMultiTile() && object.objectData[od::facingStep] <= 1;
    auto allowed = [&](std::int16_t f) { return anyFacing || (f & 1) == 0; };
    const auto bones = slotBoneTargets(w, *code, reference, entry, group);
    const auto spots = w.placementSpotHandler(object, reference, entry, bones);
    for (const auto& [x, y] : spots) {
        std::optional<std::int16_t> facing;
        if (slotUsesBone(entry)) {
            for (const auto& bone : bones) {
                const auto target = slotTarget(reference, entry, bone);
                if (!target) continue;
                // Finds the bone this spot came from by position. Targets are fixed point with
                // 65536 units to a tile, so 98304 is 1.5, and the tolerance absorbs rounding.
                if (std::fabs(target->x / 65536.0f - x) > 0.001f || std::fabs(target->y / 65536.0f - y) > 0.001f)
                    continue;
                if (target->hasDirection) facing = target->direction;
                break;
            }
        } else {
            const auto f = slotFacing(reference, entry, static_cast<std::int32_t>(std::lroundf(x * 65536.0f)),
                                      static_cast<std::int32_t>(std::lroundf(y * 65536.0f)));
            if (f) facing = static_cast<std::int16_t>(*f);
        }
        std::optional<std::int16_t> chosen;
        // A facing set by the slot is final: if the object can't take it, the spot is skipped
        // without a random draw.
        if (facing) {
            if (allowed(*facing)) chosen = facing;
        } else {
            // Advances the run's shared random state. The low 32 bits of the product become the
            // new state, while the starting direction comes from bits 45 to 47 of the full 64-bit
            // value.
            const std::uint64_t v = static_cast<std::uint64_t>(*random) * 1103515245ull + 12345ull;
            *random = static_cast<std::uint32_t>(v);
            const int start = static_cast<int>((v >> 45) & 7);
            // Tries all eight directions from a random start, so 6 goes 6, 7, 0 and on to 5.
            // Operand 3 rules out directions relative to the reference: n = 3 with the reference
            // facing 6 gives (3 + 6) & 7 = 1.
            for (int i = 0; i < 8 && !chosen; ++i) {
                const int n = (start + i) & 7;
                const auto f = static_cast<std::int16_t>((n + reference.objectData[od::direction]) & 7);
                if (!(in.operands[3] >> n & 1) && allowed(f)) chosen = f;
            }
        }
        if (!chosen) continue;
        SnapTarget t;
        t.x = static_cast<std::int32_t>(std::lroundf(x * 65536.0f));
        t.y = static_cast<std::int32_t>(std::lroundf(y * 65536.0f));
        t.level = reference.level;
        t.sameRoom = true;
        t.wallCheck = true;
        placeObject(object, t);
        turnObject(object, *chosen);
        return true;
    }
    return false;
}

} // namespace ts2::sim::vm_detail

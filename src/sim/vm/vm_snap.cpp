// Snap (opcode 46) and the slot primitive (opcode 113): an object put at a routing slot of
// another, or into one of its container slots. What stops ordinary play (an occupied slot, a
// place off the lot) answers false with a result code in object-data word 52 of 'me', which the
// game's code reads to tell the player why.

#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

namespace ts2::sim::vm_detail {

namespace {

// Both primitives zero this word first, so a code found there after a false answer belongs to the
// latest call. It can still be 0 after false: snap has a refusal that sets no code.
constexpr int kResultWord = 52;

// Operand words are stored low byte first: bytes 0x2C 0x01 read as 0x012C, 300. The byte after
// `at` is read too, so `at` must not be the last operand.
std::uint16_t word(const bhav::Instruction& in, std::size_t at) {
    return static_cast<std::uint16_t>(in.operands[at] | (in.operands[at + 1] << 8));
}

// A missing list stops the thread just as a bad number does, so callers may pass null for a target
// without a definition.
const slot::Entry& slotIn(const std::vector<slot::Entry>* list, std::int32_t slot) {
    if (!list || slot < 0 || static_cast<std::size_t>(slot) >= list->size())
        stop(2, "slot number out of range", std::to_string(slot));
    return (*list)[static_cast<std::size_t>(slot)];
}

} // namespace

// Works in three stages: the operands choose a slot and its place, two checks may refuse that
// place, and then 'me' is moved. Until the move, nothing but the result word changes, so a refusal
// leaves 'me' where it was.
bool Execution::snap(const bhav::Instruction& in, Frame& frame) {
    SimObject& m = me();
    m.objectData[kResultWord] = 0;
    World& w = world();
    SimObject& target = stackObject();
    const std::uint16_t mode = word(in, 2);
    const std::uint8_t flags = in.operands[4];
    std::int32_t slot = 0;
    switch (mode) {
    case 0: {
        const std::uint16_t n = word(in, 0);
        if (n >= frame.params.size()) stop(2, "param index out of range", std::to_string(n));
        slot = frame.params[n];
        break;
    }
    case 1:
    case 2: stop(3, "Snap form not implemented", hexText(mode, 2));
    case 3:
    // With flag 0x08 the number comes from temp 0. Otherwise the operand is read as signed, so
    // 0xFFFF becomes -1 and slotIn stops on it instead of looking up entry 65535.
    case 4: slot = (flags & 0x08) ? thread->temps[0] : static_cast<std::int16_t>(word(in, 0)); break;
    default: stop(2, "invalid snapping mode", std::to_string(mode));
    }
    const CodeSource::Definition* d = code ? code->definition(target.guid()) : nullptr;
    const std::vector<slot::Entry>* list =
        mode == 4 ? (code ? &code->globalSlots() : nullptr) : (d ? &d->kindThreeSlots : nullptr);
    // The bone is looked up just for entries that use one. If slotTarget then yields no place, the
    // thread stops, so code after this call can rely on having one.
    auto targetOf = [&](const slot::Entry& entry, const CodeSource::Definition* definition, std::int32_t number) {
        std::optional<ModelBone> bone;
        if (slotUsesBone(entry)) bone = slotBonePosition(target, definition, entry);
        auto t = slotTarget(target, entry, bone);
        if (!t) stop(3, "Snap slot's bone not found", std::to_string(number));
        return *t;
    };
    const SnapTarget place = targetOf(slotIn(list, slot), mode == 4 ? nullptr : d, slot);

    // The fit may be judged from a second slot, as if 'me' already stood there.
    std::optional<SimObject> standIn;
    // The copy takes x and y from the slot numbered in temp 1, and 'me' itself stays untouched.
    // That slot comes from the target's own list even in mode 4, where the destination is a global
    // slot.
    if (word(in, 10) == 1) {
        const std::int16_t second = thread->temps[1];
        const SnapTarget from = targetOf(slotIn(d ? &d->kindThreeSlots : nullptr, second), d, second);
        standIn.emplace(m);
        standIn->x = from.x;
        standIn->y = from.y;
    }
    // The codes don't carry over directly: refusal 1 is reported as 4 and refusal 2 as 2, while
    // others answer false with the word left at 0.
    switch (w.snapMoveRefusal(standIn ? *standIn : m, place)) {
    case 0: break;
    case 1: m.objectData[kResultWord] = 4; return false;
    case 2: m.objectData[kResultWord] = 2; return false;
    default: return false;
    }
    if (const auto refused = w.placeRefusal(m, place, false)) {
        m.objectData[kResultWord] = static_cast<std::int16_t>(*refused + 2);
        return false;
    }
    // With flag 0x10 the instruction just asks whether the snap would work, so it must answer
    // before anything below moves 'me'.
    if (flags & 0x10) return true;

    if (m.isPerson()) {
        const std::int16_t containerId = m.objectData[od::container];
        const SimObject* container = containerId > 0 ? w.object(containerId) : nullptr;
        const std::int16_t held = m.objectData[od::containerSlot];
        // The container word may disagree with the container. The slot is emptied just when it
        // really lists this person; otherwise the person's own word is cleared and whatever the
        // slot holds stays. The test for held >= 0 must come before the cast, which would turn -1
        // into a huge index.
        if (container && held >= 0 && static_cast<std::size_t>(held) < container->slotContents.size() &&
            container->slotContents[static_cast<std::size_t>(held)] == m.id)
            takeOutOfSlot(m);
        else if (containerId > 0) m.objectData[od::container] = 0;
        w.moveObject(m, place);
        return true;
    }
    SnapTarget unturned = place;
    unturned.hasDirection = false;
    placeObject(m, unturned);
    // Turning is a step of its own after placing. A slot without a direction leaves the object
    // facing the way its direction word says.
    turnObject(m, place.hasDirection ? place.direction : m.objectData[od::direction]);
    return true;
}

// The checks run in a fixed order and the first that fails gives the code: 19 for a multi-tile
// object, 16 for a slot that doesn't exist, 14 for an occupied slot or a containment loop, 17 for
// too little room.
bool Execution::putInSlot(const bhav::Instruction& in, Frame& frame) {
    SimObject& m = me();
    m.objectData[kResultWord] = 0;
    m.objectData[od::snapResult] = 0;
    const auto objectId = static_cast<std::int16_t>(read(in.operands[0], word(in, 1), frame));
    const auto containerId = static_cast<std::int16_t>(read(in.operands[3], word(in, 4), frame));
    World& w = world();
    SimObject* object = w.object(objectId);
    SimObject* container = w.object(containerId);
    // The detail names the id that failed; when both are missing it is the object's.
    if (!object || !container)
        stop(2, "could not find object reference", std::to_string(object ? containerId : objectId));
    const std::uint8_t flags = in.operands[11];
    const std::int32_t slot = (flags & 0x01) ? thread->temps[0] : in.operands[6];

    auto refuse = [&](std::int16_t result) {
        m.objectData[kResultWord] = result;
        return false;
    };
    if (object->isMultiTile()) return refuse(19);
    if (slot < 0 || static_cast<std::size_t>(slot) >= container->slotContents.size()) return refuse(16);
    const std::int16_t held = container->slotContents[static_cast<std::size_t>(slot)];
    // Finding the object already in this slot is no refusal, so repeating the same put goes
    // through.
    if (held != 0 && held != object->id) return refuse(14);
    // No containment loop: the object may not hold, however deep, its own container.
    const SimObject* holder = container;
    // The walk starts at the container itself, so putting an object into itself is refused too.
    // With a cup on a tray on a table, putting the table on the cup meets cup, tray, table and
    // answers 14. Sixteen levels is the limit, which also ends the walk if container words form a
    // ring.
    for (int n = 0; holder && n < 16; ++n) {
        if (holder->id == object->id) return refuse(14);
        const std::int16_t up = holder->objectData[od::container];
        if (up < 1) break;
        holder = w.object(up);
    }
    if (container->objectData[od::slotRoom] < object->objectData[od::slotSize]) return refuse(17);
    // Flag 0x02 is the test form: all refusals above apply, but nothing is moved.
    if (flags & 0x02) return true;

    // The object is detached first, then put in the slot, and objectPlaced runs for both objects
    // once the new containment is set.
    detachForMove(*object, true);
    if (code) w.putInSlot(*code, *object, *container, static_cast<std::int16_t>(slot));
    objectPlaced(*object);
    objectPlaced(*container);
    if (flags & 0x04) resetToZeroPose(*object);
    return true;
}

} // namespace ts2::sim::vm_detail

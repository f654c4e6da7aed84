// How a run moves objects: every move goes through these operations so that the object, its
// former container and its rooms are told through their function tables, in the game's order.

#include "sim/code_source.hpp"
#include "sim/route_slot_bones.hpp"
#include "sim/snap.hpp"
#include "sim/vm_execution.hpp"
#include "sim/world.hpp"

namespace ts2::sim {

// Moves are wrapped in calls to the moved object's function table. placeObject and moveIntoSlot
// first detach the object, which runs its entries 9 and 10 and tells a former container, then
// change the world, then run entry 9 again at the new place. Multi-tile objects skip their own
// calls, but their containers are still told. turnObject reports only after the turn, while
// takeOutOfSlot and takeOffLot call no entries themselves.
std::optional<std::pair<std::int16_t, std::int16_t>> objectRoom(World& world, CodeSource&, SimObject& object) {
    // The rooms an object group stands in come from the route models of its doors and
    // windows; a lot without route models has no object standing in two rooms.
    if (object.x == kNoPlace || !object.tile) return std::nullopt;
    const std::int16_t lead = object.objectData[od::lead] >= 1 ? object.objectData[od::lead] : object.id;
    if (!world.object(lead)) return std::nullopt;
    return std::nullopt;
}

} // namespace ts2::sim

namespace ts2::sim::vm_detail {

// An object without a definition, with a table too short for the entry or with tree id 0 there has
// nothing to run and is passed over. Of the results, only unsupported code stops the calling run;
// the tree's true or false is not used.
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

void Execution::objectPlaced(SimObject& object) {
    runObjectFunction(object, 9, 0, {});
    if (!code) return;
    if (const auto rooms = objectRoom(world(), *code, object)) {
        const std::array<std::int16_t, 4> params{rooms->first, rooms->second, 0, 0};
        runObjectFunction(object, 7, object.id, params);
    }
}

// `notify` governs only the first objectPlaced call; entry 10 and the notice to the container do
// not depend on it.
void Execution::detachForMove(SimObject& object, bool notify) {
    World& w = world();
    if (!object.isMultiTile()) {
        if (notify) objectPlaced(object);
        runObjectFunction(object, 10, 0, {});
    }
    // Read after the object's functions have run, because those trees may themselves have changed
    // the container.
    const std::int16_t containerId = object.objectData[od::container];
    if (containerId > 0) {
        SimObject* container = w.object(containerId);
        w.takeOutOfSlot(object);
        if (container) objectPlaced(*container);
    }
}

void Execution::placeObject(SimObject& object, const SnapTarget& target) {
    World& w = world();
    detachForMove(object, true);
    w.moveObject(object, target);
    if (!object.isMultiTile()) objectPlaced(object);
}

void Execution::moveIntoSlot(SimObject& object, SimObject& container, std::int16_t slot) {
    World& w = world();
    detachForMove(object, true);
    if (code) w.putInSlot(*code, object, container, slot);
    if (!object.isMultiTile()) objectPlaced(object);
    objectPlaced(container);
}

// The target repeats the present position and level, so only the facing changes. The object is not
// detached first: entry 10 does not run and this method does not take it out of a slot.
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

void Execution::takeOutOfSlot(SimObject& object) { world().takeOutOfSlot(object); }

// The object leaves its slot before its place is wiped. Room -1, kNoPlace in both coordinates and
// an empty tile together mark it as off the lot, and code such as playSoundEvent tests x for this,
// so they must change together.
void Execution::takeOffLot(SimObject& object) {
    World& w = world();
    w.takeOutOfSlot(object);
    // Clears bit 0x100 and keeps the others: 0x0105 becomes 0x0005.
    object.objectData[8] = static_cast<std::int16_t>(object.objectData[8] & ~0x100);
    object.objectData[od::room] = -1;
    object.x = kNoPlace;
    object.y = kNoPlace;
    object.tile.reset();
    w.markChanged(object.id);
}

// Finds the bone by name: the entry's int8 is an index into text list 0x90, taken from the
// definition's slot name group or from the global group without a definition. A negative index, a
// missing text or no boneOf handler gives no position.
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
    // The text may list several names separated by commas; only the first is used, so "a,b" looks
    // up "a".
    return slotPosition(w, object, names.front());
}

} // namespace ts2::sim::vm_detail

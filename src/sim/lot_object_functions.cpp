// What runs when objects are put down or into slots: the placement and room functions, the
// container's admission of a slot, the redirection of a dragged object; and two look-ups of the
// build and buy tools, an object's footprint and its pictures.

#include "sim/route/lot_route_hooks.hpp"

#include "sim/route/route_slot_bones.hpp"
#include "sim/vm/vm.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/walk/snap.hpp"

namespace ts2::sim {
namespace {

constexpr std::uint32_t kPictureType = 0x856DDBAC;

} // namespace

void LotRouteHooks::report(const RunResult& result, std::int16_t id) {
    if (reportRun) reportRun(result, id);
}

// Runs function 9 through the hook first and looks the object up only afterwards, so the rest
// works on what that run left. Then the tree of table entry 7 is run with the object's rooms,
// provided the object, its rooms, the table and the tree are all there.
void LotRouteHooks::objectPlaced(std::int16_t id) {
    if (runObjectFunction) runObjectFunction(id, 9);
    auto* object = world_.object(id);
    if (!object || !objectRoom) return;
    const auto rooms = objectRoom(*object);
    const auto* definition = rooms ? code_.definition(object->type.guid()) : nullptr;
    const auto* table = definition ? code_.objectFunctions(*definition) : nullptr;
    // Entry 7 is read next, so the table needs at least 8 entries.
    if (!table || table->size() < 8 || !vm_) return;
    const auto tree = (*table)[7].actionTree;
    if (tree == 0 || !vm_->hasTree(definition->group, tree)) return;
    // The room value is split into two 16-bit words, low word first: 0x00020005 is passed as 5 and
    // 2.
    const std::int16_t params[4]{static_cast<std::int16_t>(*rooms & 0xFFFF), static_cast<std::int16_t>(*rooms >> 16), 0,
                                 0};
    report(vm_->runTreeWithTemps(*object, definition->group, tree, id, params, true), id);
}

// Asks in turn whether the place is blocked, whether the slot rules refuse, whether the slot's
// kind forbids it, and last the container's own tree. The first refusal ends the check, so the
// tree runs only for an object that passed the rest.
bool LotRouteHooks::mayPlaceInSlot(std::int16_t objectId, std::int16_t containerId, std::int16_t slotIndex) {
    auto* object = world_.object(objectId);
    auto* container = world_.object(containerId);
    if (!object || !container) return false;
    const auto* definition = code_.definition(container->type.guid());
    const std::vector<slot::Entry>* slots = definition ? &definition->kindZeroSlots : nullptr;
    if (slots && slotIndex >= 0 && static_cast<std::size_t>(slotIndex) < slots->size()) {
        const auto& entry = (*slots)[static_cast<std::size_t>(slotIndex)];
        std::optional<ModelBone> bone;
        // The bone is named through int4, an index into the slot name list; of a comma-separated
        // entry only the first name is used. Without a name the bone stays empty.
        if (slotUsesBone(entry) && world_.boneOf && entry.int4 >= 0) {
            const auto names =
                code_.text(slotNameGroup(code_, *definition), kSlotNameList, static_cast<std::size_t>(entry.int4));
            const auto list = names ? splitCommaList(*names) : std::vector<std::string>{};
            if (!list.empty()) bone = slotPosition(world_, *container, list.front());
        }
        // If the slot yields no target, the blocker test falls back to the container's own place
        // and level.
        auto target = slotTarget(*container, entry, bone);
        if (!target) {
            SnapTarget own;
            own.x = container->x;
            own.y = container->y;
            own.level = container->level;
            target = own;
        }
        if (world_.placementBlocker(*object, *target)) return false;
    }
    // Asked even when there is no slot table or the index is outside it; the table pointer may
    // then be null.
    if (slotRefusal(world_, slots, *object, *container, slotIndex)) return false;
    if (slots && slotIndex >= 0 && static_cast<std::size_t>(slotIndex) < slots->size()) {
        // The entry's kind number: kinds 5 to 7 never take an object put in by hand.
        const auto kind = (*slots)[static_cast<std::size_t>(slotIndex)].int1;
        if (kind >= 5 && kind <= 7) return false;
    }
    const auto* table = definition ? code_.objectFunctions(*definition) : nullptr;
    // A container without entry 52 or without its tree has no say, and the object is admitted.
    if (!table || table->size() < 53 || !vm_) return true;
    const auto tree = (*table)[52].actionTree;
    if (tree == 0 || !vm_->hasTree(definition->group, tree)) return true;
    const std::int16_t params[4]{slotIndex, 0, 0, 0};
    const auto result = vm_->runTreeWithTemps(*container, definition->group, tree, objectId, params, false);
    report(result, containerId);
    // The tree answers whether to refuse: returning true keeps the object out, and any other
    // result lets it in.
    return result.kind != RunKind::returnedTrue;
}

std::optional<std::array<std::int16_t, 3>> LotRouteHooks::slotRedirection(std::int16_t id, std::int16_t a,
                                                                          std::int16_t b, std::int16_t c) {
    auto* object = world_.object(id);
    const auto* definition = object ? code_.definition(object->type.guid()) : nullptr;
    if (!definition || !vm_) return std::nullopt;
    std::optional<std::uint16_t> tree;
    // The object's own group comes first, then its semi-global group, then the global one, so a
    // more specific tree of that name hides a general one.
    for (const std::uint32_t group : {definition->group, code_.semiGlobalGroup(definition->group), kGlobalGroup}) {
        tree = code_.treeIdByName(group, "Slot Redirection");
        if (tree) break;
    }
    if (!tree) return std::nullopt;
    const std::int16_t params[3]{a, b, c};
    // The tree runs in the context of the object's own group, whichever group its name was found
    // in.
    const auto result = vm_->runTreeWithTemps(*object, definition->group, *tree, id, params, false);
    report(result, id);
    if (result.kind != RunKind::returnedTrue) return std::nullopt;
    // The tree hands back its three values in the first temps of the object's thread; they are
    // read only after it returned true.
    return std::array<std::int16_t, 3>{object->thread.temps[0], object->thread.temps[1], object->thread.temps[2]};
}

std::vector<std::array<float, 4>> LotRouteHooks::footprintOf(const SimObject& object) {
    const auto* definition = code_.definition(object.type.guid());
    if (!definition) return {};
    // The shape may come from another object, while place and direction are taken from the object
    // asked about.
    const auto& source = footprintSource(object);
    std::vector<std::array<float, 4>> out;
    for (const auto& r :
         footprintAt(object, source, *definition, routeModelOf(source), static_cast<float>(object.x) / 65536.0f,
                     static_cast<float>(object.y) / 65536.0f, object.objectData[od::direction]))
        out.push_back({r.x0, r.y0, r.x1, r.y1});
    return out;
}

std::vector<std::byte> LotRouteHooks::objectImage(std::int16_t id, std::uint32_t instance) {
    const auto* object = world_.object(id);
    if (!object || !index) return {};
    // The picture is looked up in the object's own group; a missing object, index or entry gives
    // an empty result.
    const auto* entry = index->find({kPictureType, object->groupId, instance, 0});
    if (!entry) return {};
    return index->read(*entry);
}

} // namespace ts2::sim

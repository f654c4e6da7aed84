// The rules the buy hand and the stairs tool ask before they act: why an object may not be
// lifted, whether it may be moved or sold, where it may stand, into which slot of an object
// under the hand it goes, whether a purchase repeats, and the stairs tool's probe test.

#include "app/lot/lot_life.hpp"

#include "formats/slot.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/walk/snap.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

using ts2::sim::SimObject;
namespace dw = ts2::xobj::dataWord;

// The last of the three groups in which isLinkedObject looks for its tree.
constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;

// Turns a 32-bit id into the simulation's 16-bit one. Ids outside 1 to 0x7FFF become 0 instead of
// being cut down to some other object's number.
std::int16_t idOf(std::int32_t id) { return id >= 1 && id <= 0x7FFF ? static_cast<std::int16_t>(id) : 0; }

bool inUse(const SimObject& o) { return dataWordOf(o, 126) > 0 || (dataWordOf(o, dw::objectFlags) & 0x20) != 0; }

// The length test comes first, so a definition with 40 words or fewer does not count as barred
// from sale by this test.
bool notForSale(const ts2::sim::ObjectType& type) { return type.words.size() > 40 && (type.word(40) & 0xC00) != 0; }

// A positive remainder: the slot search's base may be any temp, negative ones included.
std::int64_t modulo(std::int64_t value, std::int64_t n) { return ((value % n) + n) % n; }

} // namespace

// Returns nothing when the object may be lifted, otherwise the first reason that applies, so the
// order of the tests decides what is reported. With flags 0x22 an object in use answers 39, and
// the same object standing idle gets as far as the last test and answers 38.
std::optional<LotLife::Refusal> LotLife::pickUpRefusal(std::int32_t id) const {
    auto& world = simulation_->world;
    const std::int16_t lead = leadObjectId(id);
    const SimObject* o = object(idOf(lead));
    if (!o || o->isPerson() || o->x == ts2::sim::kNoPlace) return Refusal{0, 0};
    // Lying in another object's slot is no obstacle, but being held by a Sim, or by a container
    // that no longer exists, is.
    if (const std::int16_t container = dataWordOf(*o, dw::container); container > 0) {
        const SimObject* holder = world.object(container);
        if (!holder || holder->isPerson()) return Refusal{0, 0};
    }
    if (isMultiTileMaster(o->type)) return Refusal{0, 0};
    const auto flags = static_cast<std::uint16_t>(dataWordOf(*o, ts2::xobj::dataWord::handFlags));
    if ((flags & 0x2) == 0) return Refusal{38, lead};
    const auto group = groupOf(lead);
    // The parts are lifted together, so one part in use holds back the whole group.
    for (const std::int16_t part : group)
        if (const SimObject* p = world.object(part); p && inUse(*p)) return Refusal{39, lead};
    // Flag 0x80 lets the object be lifted with Sims still in its slots.
    if ((flags & 0x80) == 0 && hasSimInSlots(id)) return Refusal{57, lead};
    for (const std::int16_t part : group) {
        const SimObject* p = world.object(part);
        if (!p) continue;
        for (const std::int16_t inside : p->slotContents) {
            const SimObject* s = inside > 0 ? world.object(inside) : nullptr;
            // A slot entry counts only when the object in it names this part as its container, so
            // an outdated entry does not block lifting.
            if (s && dataWordOf(*s, dw::container) == p->id && inUse(*s)) return Refusal{58, lead};
        }
    }
    if ((flags & 0x20) != 0) return Refusal{38, lead};
    return std::nullopt;
}

bool LotLife::mayMoveObject(std::int32_t id) const {
    const SimObject* o = object(idOf(id));
    // The mask 0x5F leaves out bit 0x20, so an object with that placement flag alone may not be
    // moved.
    return o && (dataWordOf(*o, dw::placementFlags) & 0x5F) != 0 && dataWordOf(*o, dw::objectKind) != 125;
}

// Collects what lies in the slots of the lead's whole group, hands each object and the same list
// on to addSlotContents, and then looks for a person among them.
bool LotLife::hasSimInSlots(std::int32_t id) const {
    auto& world = simulation_->world;
    std::int16_t lead = static_cast<std::int16_t>(id);
    // Asked about one tile of a larger object, this goes over to its lead so that the other tiles'
    // slots are looked at too.
    if (const SimObject* o = object(idOf(id)); o && isMultiTilePart(o->type))
        if (const SimObject* l = world.object(dataWordOf(*o, dw::lead))) lead = l->id;
    std::vector<std::int16_t> held;
    for (const std::int16_t part : groupOf(lead)) {
        const SimObject* p = world.object(part);
        if (!p) continue;
        for (const std::int16_t inside : p->slotContents) {
            const SimObject* s = inside > 0 ? world.object(inside) : nullptr;
            if (!s || dataWordOf(*s, dw::container) != p->id) continue;
            held.push_back(inside);
            addSlotContents(world, *s, held, 1);
        }
    }
    return std::any_of(held.begin(), held.end(), [&](std::int16_t h) {
        const SimObject* s = world.object(h);
        return s && s->isPerson();
    });
}

// The force flag skips the sale and value tests at the end but not the earlier ones on persons,
// place, kind and hand flags. Kind 167 is the exception: forced, it passes before the hand flags
// are looked at.
bool LotLife::maySell(std::int32_t id, bool force) const {
    const SimObject* o = object(idOf(id));
    if (!o || o->isPerson() || o->x == ts2::sim::kNoPlace) return false;
    const std::int16_t w123 = dataWordOf(*o, dw::objectKind);
    const std::uint16_t type = o->type.word(9);
    if (w123 == 118 || type == 11 || type == 12 || w123 == 182) return false;
    if (force && w123 == 167) return true;
    // Needs bit 0x2 set and bit 0x20 clear, the same two bits for which pickUpRefusal answers 38.
    if ((dataWordOf(*o, ts2::xobj::dataWord::handFlags) & 0x22) != 0x2) return false;
    if (force) return true;
    if (notForSale(o->type)) return false;
    const auto value = objectValue(id);
    if (!value) return false;
    // The words tested from here on belong to the definition that objectValue names, which need
    // not be the object's own type.
    const auto* d = simulation_->codeSource.definition(value->guid);
    if (!d) return false;
    const auto& w = d->type;
    if (w.word(21) == 0 && w.word(22) == 0) return true;
    if (w.words.size() > 69 && w.signedWord(69) > 0) return true;
    // The length tests keep short definitions from being read past their end. A word 40 that is
    // negative when signed passes this line but not the next, so it then needs word 94 at zero and
    // word 100 above zero.
    if (w.words.size() <= 40 || w.word(40) == 0) return false;
    if (w.signedWord(40) > 0 && w.words.size() > 94 && w.signedWord(94) > 0) return true;
    if (w.words.size() <= 94 || w.word(94) != 0) return false;
    return w.words.size() > 100 && w.signedWord(100) > 0;
}

bool LotLife::placementFirst(std::int32_t id) const {
    const SimObject* o = object(idOf(leadObjectId(id)));
    return o && (dataWordOf(*o, dw::moreFlags) & 0x200) != 0;
}

// Asks the object's own script by running a tree on its thread, so this is no mere lookup: the run
// can change the thread's temps, and the answer is read from temp 2.
bool LotLife::isLinkedObject(std::int32_t id) {
    auto& world = simulation_->world;
    auto& code = simulation_->codeSource;
    for (const std::int16_t part : groupOf(id)) {
        SimObject* o = world.object(part);
        if (!o) continue;
        // The object's own group comes before its semi-global group and the global one. The first
        // that has the tree decides, and the break below keeps the others from being run.
        for (const std::uint32_t group : {o->groupId, code.semiGlobalGroup(o->groupId), kGlobalGroup}) {
            if (group == 0) continue;
            const auto tree = code.treeIdByName(group, "CT - Get Link Data");
            if (!tree) continue;
            bool ended = false;
            // A run that is stopped leaves ended false, so temps from an unfinished run are not
            // taken for an answer.
            try {
                const auto result = simulation_->vm.runNested(o->thread, o, group, *tree, o->id, {});
                ended =
                    result.kind == ts2::sim::RunKind::returnedTrue || result.kind == ts2::sim::RunKind::returnedFalse;
            } catch (const ts2::sim::vm_detail::Stop&) {}
            if (ended && (o->thread.temps[2] == 1 || o->thread.temps[2] == 4)) return true;
            break;
        }
    }
    return false;
}

// Plain word tests come first because isLinkedObject runs scripts. The force flag replaces just
// the last test, on word 96; a linked object or one not for sale is still refused.
bool LotLife::keepsBuying(std::int32_t id, std::uint32_t guid, bool force) {
    const auto* d = simulation_->codeSource.definition(guid);
    const SimObject* target = object(idOf(leadObjectId(id)));
    if (!d || !target) return false;
    if (d->type.word(9) == 10 || notForSale(d->type)) return false;
    if (target->type.words.size() > 46 && target->type.word(46) != 0) return false;
    if (isLinkedObject(id)) return false;
    if (force) return true;
    return d->type.words.size() > 96 && d->type.word(96) != 0;
}

// Returns nothing when the place is allowed. The world's blocker is asked first, and the routing
// hook decides only if that finds nothing.
std::optional<LotLife::PlaceRefusal> LotLife::tryPlacement(std::int32_t id, const PlaceTarget& target, bool flag) {
    const SimObject* o = object(idOf(id));
    if (!o) return PlaceRefusal{0, target.x, target.y, target.level};
    ts2::sim::SnapTarget snap;
    // Tile positions become fixed point with 16 fraction bits: 2.5 gives 163840.
    snap.x = static_cast<std::int32_t>(std::lround(static_cast<double>(target.x) * 65536.0));
    snap.y = static_cast<std::int32_t>(std::lround(static_cast<double>(target.y) * 65536.0));
    snap.level = target.level;
    snap.direction = target.facing;
    snap.hasDirection = true;
    snap.sameRoom = snap.wallCheck = true;
    if (const auto code = simulation_->world.placementBlocker(*o, snap))
        return PlaceRefusal{*code, target.x, target.y, target.level};
    return simulation_->routeHooks.checkPlacement(*o, target.x, target.y, target.level, target.facing, flag);
}

// Keeps one temporary object for each guid and asks the world whether it may stand there. It is
// made again if it has vanished. When it can't be made, or no mayStand hook is set, the place is
// not refused.
bool LotLife::probeRefuses(std::uint32_t guid, float x, float y, std::int32_t level, std::int16_t facing) {
    auto& world = simulation_->world;
    std::int16_t& probe = temporaryObjects[guid];
    if (probe == 0 || !world.object(probe)) {
        const auto made = createObject(guid);
        if (!made) return false;
        probe = idOf(*made);
    }
    const SimObject* o = world.object(probe);
    if (!world.mayStand || !o) return false;
    return !world.mayStand(*o, x, y, level, facing);
}

// Looks for a container on the target tile and really puts the held object into its slot, so a
// call changes the world. The anchor remembers the slot and container for the next
// slotRedirection, and is reset to -1 whenever nothing was placed.
std::optional<LotLife::PlaceTarget> LotLife::slotPlaceAt(std::int32_t id, const PlaceTarget& target) {
    auto& world = simulation_->world;
    const SimObject* held = object(idOf(id));
    if (!held) {
        handAnchor = {-1, -1};
        return std::nullopt;
    }
    // Positions off the lot are drawn to its edge tiles: -0.5 becomes 0 and 300 becomes 255.
    const auto clampTile = [](double v) { return static_cast<int>(std::clamp(std::floor(v), 0.0, 255.0)); };
    const int tileX = clampTile(target.x), tileY = clampTile(target.y);
    const int tileLevel = std::clamp(target.level, 0, 255);
    const auto mask = static_cast<std::uint16_t>(dataWordOf(*held, dw::slotKinds));
    const auto parts = groupOf(id);
    auto& code = simulation_->codeSource;
    for (const auto& [candidateId, candidate] : world.objects) {
        const SimObject* c = candidate.get();
        if (c->removed || c->isPerson() || !c->tile) continue;
        if (c->tile->x != tileX || c->tile->y != tileY || c->tile->level != tileLevel) continue;
        if (std::find(parts.begin(), parts.end(), candidateId) != parts.end()) continue;
        std::int64_t base = 0;
        // The hook may send the search to another object and name the slot number to start from.
        if ((dataWordOf(*c, ts2::xobj::dataWord::slotFlags) & 0x4) != 0)
            if (const auto answer =
                    simulation_->routeHooks.slotRedirection(c->id, held->id, handAnchor[0], handAnchor[1])) {
                if (const SimObject* other = world.object((*answer)[0])) c = other;
                base = (*answer)[1];
            }
        // A positive word 31 points to the part of the group that carries the same number negated,
        // so 3 leads to the part with -3, whose slots are then used.
        if (const std::int16_t k = c->type.signedWord(31); k > 0)
            for (const std::int16_t part : groupOf(c->id))
                if (const SimObject* p = world.object(part); p && p->type.signedWord(31) == -k) {
                    c = p;
                    break;
                }
        const auto* d = code.definition(c->guid());
        if (!d) continue;
        // The smaller of the two counts keeps the index valid for both the slot definitions and
        // their contents.
        const auto n = static_cast<std::int64_t>(std::min(d->kindZeroSlots.size(), c->slotContents.size()));
        if (n == 0) continue;
        // A slot fits when its kinds overlap those of the held object and it is empty or already
        // holds that very object, so hovering over the same slot keeps working.
        const auto fits = [&](std::int64_t i) {
            const auto s = static_cast<std::size_t>(i);
            const std::int16_t inside = c->slotContents[s];
            return (ts2::slot::maskOf(static_cast<std::uint32_t>(d->kindZeroSlots[s].int1)) & mask) != 0 &&
                   (inside == 0 || inside == held->id);
        };
        std::int64_t i = 0;
        while (i < n && !fits(i)) ++i;
        // With 4 slots, a base of -3 gives ((-3 % 4) + 4) % 4 = 1.
        const std::int64_t b = modulo(base, n);
        std::optional<std::int64_t> found;
        if (b == 0) {
            if (i < n) found = i;
        } else {
            for (std::int64_t j = b + modulo(i, n); j < b + n; ++j)
                if (fits(modulo(j, n))) {
                    found = j;
                    break;
                }
        }
        if (!found) continue;
        const auto slot = static_cast<std::int16_t>(modulo(*found, n));
        SimObject* container = world.object(c->id);
        SimObject* moved = world.object(held->id);
        // A refusal here ends the search instead of trying the next object on the tile.
        if (!container || !moved || !simulation_->routeHooks.mayPlaceInSlot(moved->id, container->id, slot)) {
            handAnchor = {-1, -1};
            return std::nullopt;
        }
        // The function returns soon after this, so the walk over world.objects is not continued
        // once the world has changed.
        world.putInSlot(code, *moved, *container, slot);
        handAnchor = {slot, container->id};
        PlaceTarget placed;
        placed.x = static_cast<float>(container->x * (1.0 / 65536.0));
        placed.y = static_cast<float>(container->y * (1.0 / 65536.0));
        placed.level = container->level;
        placed.facing = dataWordOf(*container, dw::facing);
        placed.container = container->id;
        placed.slot = slot;
        return placed;
    }
    handAnchor = {-1, -1};
    return std::nullopt;
}

} // namespace app

// The Sims' primitives of the behaviour machine: relationships between objects and between
// neighbors, whether a Sim is busy with an object, and small services about neighbors.

#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"
#include "sim/idle_spot.hpp"
#include "sim/sim_clock.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ts2::sim {

// Carries out the behaviour instructions that concern Sims, together with the World lookups they
// lean on. Each primitive decodes its operands with word16 and read, checks the objects or
// neighbors it names, changes World or person data, and returns true or false as its answer, while
// stop ends the run on bad input. Generic calls take their arguments from the thread's temps and
// leave results there. Neighbor relationships are copied from the saved neighborhood on first use,
// and from then on the copy is what is read and written.
std::vector<std::int16_t>& World::relationshipsOf(std::int16_t from, std::int16_t to) {
    if (const auto it = neighborRelationships.find({from, to}); it != neighborRelationships.end()) return it->second;
    std::vector<std::int16_t> values;
    bool saved = false;
    if (savedNeighborhood) {
        if (const auto it = savedNeighborhood->relationships.find({from, to});
            it != savedNeighborhood->relationships.end()) {
            values = it->second;
            saved = true;
        }
    }
    // Only a pair that the saved neighborhood doesn't hold counts as new. It is noted once, since
    // the next call finds the entry made below and returns early.
    if (!saved) newRelationshipPairs.emplace_back(from, to);
    relationshipsChanged = 1;
    return neighborRelationships.emplace(IdPair{from, to}, std::move(values)).first->second;
}

// Steps through the family's playable Sims in ascending id order: pass 0 to start, then the id of
// the last Sim returned. The search starts strictly after afterId, which need not exist itself.
// The family word is compared as unsigned, so ids above 32767 still match.
SimObject* World::nextPlayableOfFamily(std::int16_t afterId, std::uint16_t family) const {
    for (auto it = objects.upper_bound(afterId); it != objects.end(); ++it) {
        SimObject& o = *it->second;
        if (o.removed || !o.isPerson()) continue;
        if (static_cast<std::uint16_t>(o.personWord(person::familyId)) == family && isPlayable(o)) return &o;
    }
    return nullptr;
}

// Gives a rectangle only for a lot whose lotTableC value equals the reference: that of the current
// lot, or ownNeighborhoodId when there is no lot number. If the current lot isn't in the table,
// the reference stays empty and the answer is nullopt.
std::optional<std::array<std::int32_t, 4>> World::lotRectOf(std::int32_t lot) const {
    if (!savedNeighborhood) return std::nullopt;
    const SavedNeighborhood& hood = *savedNeighborhood;
    const auto area = hood.lotAreas.find(lot);
    if (area == hood.lotAreas.end()) return std::nullopt;
    std::optional<std::int32_t> reference;
    if (lotNumber) {
        if (const auto it = hood.lotTableC.find(*lotNumber); it != hood.lotTableC.end()) reference = it->second;
    } else {
        reference = hood.ownNeighborhoodId;
    }
    const auto own = hood.lotTableC.find(lot);
    if (!reference || own == hood.lotTableC.end() || own->second != *reference) return std::nullopt;
    // The order x0, y0, x1, y1 matters: Generic Sims Call 34 averages elements 0 and 2 for x, 1
    // and 3 for y.
    return std::array<std::int32_t, 4>{area->second.x0, area->second.y0, area->second.x1, area->second.y1};
}

// The change counter goes up on each call, even if the name is the same as before; setLastName
// does likewise.
void World::setFirstName(std::int16_t neighbor, std::string name) {
    givenFirstNames[neighbor] = std::move(name);
    ++namesChangeCount;
}

void World::setLastName(std::int16_t neighbor, std::string name) {
    givenLastNames[neighbor] = std::move(name);
    ++namesChangeCount;
}

namespace vm_detail {

namespace {

// Operand words are stored low byte first: bytes 0x34, 0x12 give 0x1234. The caller must keep at +
// 1 inside the operands.
std::uint16_t word16(const bhav::Instruction& in, std::size_t at) {
    return static_cast<std::uint16_t>(in.operands[at] | in.operands[at + 1] << 8);
}

std::string pairText(std::int16_t a, std::int16_t b) { return std::to_string(a) + " " + std::to_string(b); }

// The motives that can change over time, with the person data word holding each one's decay.
constexpr std::pair<std::uint8_t, int> kMotiveDecayWords[] = {{15, 101}, {8, 97}, {9, 95},  {14, 99}, {7, 93},
                                                              {5, 96},   {6, 94}, {0, 100}, {1, 106}};

} // namespace

// Reads or writes one value of the list that belongs to an ordered pair. Flag 0x02 takes the
// operands as neighbor ids, otherwise they are object ids; 0x04 writes instead of reading; 0x01
// makes a missing value answer false instead of being created.
bool Execution::relationship(const bhav::Instruction& in, Frame& frame) {
    const std::uint8_t variable = in.operands[0], flags = in.operands[1];
    const auto first = static_cast<std::int16_t>(read(in.operands[2], word16(in, 3), frame));
    const auto second = static_cast<std::int16_t>(read(in.operands[5], word16(in, 6), frame));
    std::vector<std::int16_t>* list = nullptr;
    if (flags & 0x02) {
        World& w = world();
        if (!w.savedNeighborhood) stop(3, "Relationship with neighbor ids needs the neighborhood");
        const auto& known = w.savedNeighborhood->neighbors;
        if (!known.contains(first) || !known.contains(second)) stop(2, "neighbor not found", pairText(first, second));
        list = &w.relationshipsOf(first, second);
    } else {
        World& w = world();
        SimObject* a = w.objectIncludingRemoved(first);
        // With this flag only the first object must exist. The second id is used as a plain key,
        // so no lookup may be required of it here.
        if (flags & 0x08) {
            if (!a) stop(2, "could not find object reference", std::to_string(first));
            list = &w.relationshipValues(first, second);
        } else {
            SimObject* b = w.objectIncludingRemoved(second);
            if (!a || !b) stop(2, "could not find object reference", pairText(first, second));
            // Two Sims share the neighbors' store, so this reaches the same list as flag 0x02
            // would with their neighbor ids. A pair with at least one other object uses the values
            // kept by object id.
            if (a->isPerson() && b->isPerson()) {
                if (!w.savedNeighborhood) stop(3, "Relationship between Sims needs the neighborhood");
                // A GUID of 0 is treated as having no neighbor, which leads to the stop below.
                const std::int16_t na = a->guid() == 0 ? std::int16_t(0) : w.neighborIdOf(*a);
                const std::int16_t nb = b->guid() == 0 ? std::int16_t(0) : w.neighborIdOf(*b);
                if (na == 0 || nb == 0) stop(2, "Sim has no neighbor", pairText(first, second));
                list = &w.relationshipsOf(na, nb);
            } else {
                list = &w.relationshipValues(first, second);
            }
        }
    }
    // Variable 5 on a list of two values either answers false or grows the list to six, the new
    // ones being 0. The growth must come before the access below, for reads as well as writes.
    if (variable >= list->size()) {
        if (flags & 0x01) return false;
        list->resize(std::size_t(variable) + 1, 0);
    }
    if (flags & 0x04) {
        const auto value = static_cast<std::int16_t>(read(in.operands[8], word16(in, 9), frame));
        (*list)[variable] = value;
    } else {
        write(in.operands[8], word16(in, 9), frame, static_cast<std::uint16_t>((*list)[variable]));
    }
    return true;
}

// Looks through the whole frame stack of this Sim's thread, not just the top frame, for an
// interaction frame owned by the stack object.
bool Execution::stackObjectHeld(const bhav::Instruction& in, Frame&) {
    SimObject& m = me();
    if (!m.isPerson()) stop(2, "primitive not supported for this type of object", hexText(in.opcode, 4));
    const std::int16_t id = stackObjectId();
    for (const Frame& f : m.thread.frames)
        if (f.interactionFrame && f.ownerObject == id) return true;
    return false;
}

bool Execution::setMotiveChange(const bhav::Instruction& in, Frame& frame) {
    SimObject& m = me();
    if (!m.isPerson()) stop(3, "Set Motive Change on an object that is not a person");
    const std::uint8_t motive = in.operands[2], flags = in.operands[3];
    // Clearing drops the changes of all motives and returns before the motive operand is checked,
    // so that operand doesn't matter here.
    if (flags & 0x01) {
        m.motiveChanges.clear();
        return true;
    }
    const auto* entry = std::find_if(std::begin(kMotiveDecayWords), std::end(kMotiveDecayWords),
                                     [&](const auto& e) { return e.first == motive; });
    if (entry == std::end(kMotiveDecayWords)) stop(2, "motive number out of range", std::to_string(motive));
    const auto delta = static_cast<std::int16_t>(read(in.operands[0], word16(in, 4), frame));
    const auto stopValue = static_cast<std::int16_t>(read(in.operands[1], word16(in, 6), frame));
    // Changes are appended, so the front one is the oldest. Dropping it before the push keeps the
    // list within the limit.
    if (m.motiveChanges.size() >= kMaxMotiveChanges) {
        log::warnOnce("motives: more than 64 motive changes at once drops the oldest", "src/sim/vm_sims", 1149);
        m.motiveChanges.erase(m.motiveChanges.begin());
    }
    // Zeroes the motive's own decay word, for example word 93 for motive 7. It comes after the
    // checks, so a call that stops leaves the decay as it was.
    if (flags & 0x02) m.personData()[entry->second] = 0;
    // The operand is divided by 1800 to get the stored rate, so 900 becomes 0.5. The stop value is
    // stored unscaled. Earlier changes of the same motive are not merged or replaced.
    m.motiveChanges.push_back(MotiveChange{motive, static_cast<float>(delta / 1800.0), float(stopValue)});
    return true;
}

// Sorts eight motives from lowest to highest and puts the numbers of the first five in temps 0 to
// 4. Selector 1 means the stack object, 2 stops, and other values mean the running object.
bool Execution::findWorstMotives(const bhav::Instruction& in) {
    const std::uint16_t whose = word16(in, 4), searchType = word16(in, 6);
    SimObject* sim = nullptr;
    if (whose == 1) sim = world().object(stackObjectId());
    else if (whose == 2) stop(2, "Find 5 Worst Motives needs a person", "2");
    else sim = &me();
    if (!sim || !sim->isPerson()) stop(2, "Find 5 Worst Motives needs a person", std::to_string(whose));
    if (searchType > 2) stop(2, "search type is invalid", std::to_string(searchType));
    std::array<std::uint8_t, 8> order{5, 6, 7, 8, 9, 13, 14, 15};
    // Motives closer than this keep their order in the table: 9.995 after 10 stays put, 9.5 moves
    // ahead. Such a comparison isn't transitive, so std::sort must not be given it; the insertion
    // sort below copes and its result depends on the starting order.
    constexpr float kTolerance = -0.01f;
    for (std::size_t k = 1; k < order.size(); ++k)
        for (std::size_t j = k; j > 0 && sim->motives[order[j]] - sim->motives[order[j - 1]] < kTolerance; --j)
            std::swap(order[j], order[j - 1]);
    for (std::size_t i = 0; i < 5; ++i) thread->temps[i] = order[i];
    return true;
}

// No instruction is passed in, so the error names opcode 125 itself.
bool Execution::falseForPerson() {
    if (!mePtr) stop(3, "run has no 'me' object");
    if (mePtr->isPerson()) return false;
    stop(2, "primitive not supported for this type of object", hexText(125, 4));
}

namespace {

// These calls answer true and do nothing. The list is searched before the switch, so a case added
// for one of these numbers won't run until the number is taken out of here.
constexpr std::uint8_t kNoOpSimsCalls[] = {1, 2, 3, 18, 24, 28, 30, 31, 37, 40, 41, 42, 44, 51};
// Index in the globals of the selected Sim's object id; 0 there means nobody is selected.
constexpr std::int16_t kSelectedSim = 3;

// Must stay noreturn: case 60 and the default end in this call without a return, and case 60 would
// otherwise run on into the next case.
[[noreturn]] void simsCallNotImplemented(std::uint8_t n) {
    stop(3, "Generic Sims Call not implemented", hexText(n, 2));
}

// The first Sim on the lot, in id order, whose definition GUID is the given one.
SimObject* simOfGuid(World& w, std::uint32_t guid) {
    for (const auto& [id, o] : w.objects)
        if (id >= 1 && !o->removed && o->isPerson() && o->guid() == guid) return o.get();
    return nullptr;
}

// Funds x percent / 100 as the game computes it: in double precision with 0.01 as a float,
// then rounded to a float and to the nearest integer.
std::int64_t scaledFunds(std::int64_t funds, std::int16_t percent) {
    // 20000 at 50 percent gives about 9999.9998 in double, which the float step turns into 10000.
    // Floats above 16777216 can't hold every integer, so large sums come out slightly coarse; keep
    // both conversions to get the same figures.
    const double product = static_cast<double>(funds) * percent * static_cast<double>(0.01f);
    return std::llrint(static_cast<double>(static_cast<float>(product)));
}

} // namespace

bool Execution::genericSimsCall(const bhav::Instruction& in) {
    const std::uint8_t n = in.operands[0];
    if (std::find(std::begin(kNoOpSimsCalls), std::end(kNoOpSimsCalls), n) != std::end(kNoOpSimsCalls)) return true;
    auto& temps = thread->temps;
    switch (n) {
    case 4: return addToFamily();
    case 6: return leaveFamily();
    // Registering doesn't look for an earlier entry, so an object may be listed twice. Call 11
    // takes out one entry at a time, and does nothing if there is none.
    case 10: {
        const std::int16_t id = me().id;
        world().registeredObjects.push_back(id);
        return true;
    }
    case 11: {
        const std::int16_t id = me().id;
        auto& list = world().registeredObjects;
        if (const auto it = std::find(list.begin(), list.end(), id); it != list.end()) list.erase(it);
        return true;
    }
    case 13: {
        const std::int16_t id = stackObjectId();
        SimObject* o = world().objectIncludingRemoved(id);
        if (!o) stop(2, "stack object does not exist", std::to_string(id));
        if (machine->simResetHandler) machine->simResetHandler(*o);
        return true;
    }
    case 21:
    case 23: {
        World& w = world();
        // Both ids are checked before any tie is touched, so an unknown second neighbor leaves the
        // ties unchanged.
        for (const std::int16_t id : {temps[0], temps[1]})
            if (!w.savedNeighborhood || !w.savedNeighborhood->neighbors.contains(id))
                stop(2, "neighbor not found", std::to_string(id));
        if (n == 21) w.addFamilyTie(temps[0], temps[1], 4);
        else w.removeTiesBetween(temps[0], temps[1]);
        return true;
    }
    // Selects the Sim in temp 0, or nobody for 0. A Sim that isn't playable or can't be selected
    // leaves the selection alone, and the answer is still true.
    case 25: {
        if (temps[0] == 0) {
            globals()[kSelectedSim] = 0;
            return true;
        }
        SimObject* o = world().object(temps[0]);
        if (!o) stop(2, "reference to tree parameter when no parameter exists", std::to_string(temps[0]));
        if (!o->isPerson()) stop(2, "object referred to must be a person", std::to_string(temps[0]));
        if (isPlayable(*o) && !isUnselectable(*o)) globals()[kSelectedSim] = temps[0];
        return true;
    }
    case 32: return outfitsInformation();
    case 33: {
        const std::int16_t id = stackObjectId();
        World& w = world();
        if (!w.object(id)) stop(2, "stack object does not exist", std::to_string(id));
        w.markChanged(id);
        return true;
    }
    // Distance between the centres of two lots, rounded down. Rectangles (0, 0, 2, 2) and (6, 8,
    // 8, 10) have centres (1, 1) and (7, 9), so the result is 10. If either rectangle is
    // unavailable the result is 32767.
    case 34: {
        World& w = world();
        const auto r0 = w.lotRectOf(temps[0]), r1 = w.lotRectOf(temps[1]);
        if (!r0 || !r1) {
            temps[2] = 32767;
            return true;
        }
        // In 64 bits: far-apart rectangles of a damaged neighborhood must not overflow.
        const auto centre = [](const std::array<std::int32_t, 4>& r) {
            return std::pair<std::int64_t, std::int64_t>((std::int64_t(r[0]) + r[2]) / 2,
                                                         (std::int64_t(r[1]) + r[3]) / 2);
        };
        const auto [x0, y0] = centre(*r0);
        const auto [x1, y1] = centre(*r1);
        const std::int64_t dx = x0 - x1, dy = y0 - y1, squared = dx * dx + dy * dy;
        // From 2^31 on the result is 0, not a large number: centres 46340 apart on one axis still
        // give the capped 32767, 46341 apart give 0.
        if (squared >= (std::int64_t(1) << 31)) {
            temps[2] = 0;
            return true;
        }
        const auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(squared)));
        temps[2] = static_cast<std::int16_t>(std::min<std::int64_t>(root, 32767));
        return true;
    }
    case 47:
        if (!me().isPerson()) simsCallNotImplemented(n);
        return true;
    case 48: {
        World& w = world();
        if (w.remapUnreadable) stop(3, "Get Remapped Neighbor Id with unreadable remap tables");
        // Stays -1 both when there is no remap table and when the table has no entry for the
        // neighbor.
        temps[1] = -1;
        if (w.neighborRemap)
            if (const auto it = w.neighborRemap->find(temps[0]); it != w.neighborRemap->end()) temps[1] = it->second;
        return true;
    }
    case 60:
        if (!me().isPerson()) return false;
        if (temps[0] == 0) return true;
        simsCallNotImplemented(n);
    case 38: return removeNeighbor();
    case 39: return noteWantChangeCall();
    case 43: {
        SimObject& m = me();
        return world().isIdleSpotClear(m);
    }
    case 49: return footprintTest();
    case 52: {
        SimObject& m = me();
        const auto room = roomAtFacingWall(world(), m);
        if (!room) return false;
        temps[1] = static_cast<std::int16_t>(*room);
        return true;
    }
    case 27: {
        // The lots of the neighborhood that keep an inventory.
        const auto& hood = world().savedNeighborhood;
        const std::size_t count = hood ? hood->inventoryOwnerCount(1) : 0;
        temps[0] = static_cast<std::int16_t>(std::min<std::size_t>(count, 32767));
        return true;
    }
    case 62: return scaledFamilyFunds();
    case 65: {
        // The flag words are combined with OR so that their other bits survive; the remaining
        // words are overwritten outright.
        auto& data = me().objectData;
        data[od::moreFlags] = static_cast<std::int16_t>(data[od::moreFlags] | 0x2020);
        data[od::surfaceFlags] = static_cast<std::int16_t>(data[od::surfaceFlags] | 0x3);
        data[43] = static_cast<std::int16_t>(data[43] | 0xA);
        data[od::slotKinds] = static_cast<std::int16_t>(data[od::slotKinds] | 0x1);
        data[od::facingStep] = 2;
        data[od::roomRegion] = 0;
        data[49] = 1;
        data[od::definitionFlags] = 5;
        return true;
    }
    default: simsCallNotImplemented(n);
    }
}

// Returns nullopt while the wait must go on, and true once the look is ready, can't be asked
// about, or the rounds have run out.
std::optional<bool> Execution::waitForSimLook(Frame& frame) {
    auto& temps = thread->temps;
    // The count is taken from temp 1 once and kept in the frame, so later rounds go on counting
    // down instead of starting over.
    if (!frame.simsCallValue) frame.simsCallValue = temps[1];
    World& w = world();
    if (!w.simLookReady || !w.savedNeighborhood || !w.savedNeighborhood->neighbors.contains(temps[0])) return true;
    const std::optional<bool> ready = w.simLookReady(temps[0]);
    if (!ready || *ready) return true;
    std::int16_t& counter = *frame.simsCallValue;
    // A count of 3 gives three waiting rounds and lets the fourth through. A negative count is
    // never lowered, so only the look itself can end that wait.
    if (counter == 0) return true;
    if (counter > 0) --counter;
    return std::nullopt;
}

// Membership lives in the neighbor's person data, the family's member list and the person data of
// the Sim on the lot, and all of them are updated here. Everything that can stop is checked first.
// Family 0 in temp 0 means the household, and joining the family one is already in answers false.
bool Execution::addToFamily() {
    const std::int16_t a = stackObjectId();
    World& w = world();
    const auto* record = w.savedNeighborRecord(a);
    std::vector<std::int16_t>* pd = record ? w.neighborPersonData(a) : nullptr;
    if (!record || !pd || pd->size() <= 67) stop(2, "missing neighbor for data access", std::to_string(a));
    auto& temps = thread->temps;
    std::uint32_t f = static_cast<std::uint16_t>(temps[0]);
    if (f == 0) {
        const auto household = w.householdFamily();
        if (!household) stop(3, "add to family: no household on the lot");
        f = *household;
    }
    const auto e = static_cast<std::uint16_t>((*pd)[person::familyId]);
    if (e == f) return false;
    // Only a neighbor without a family can be added; the old family's member list isn't touched
    // here, so moving straight across would leave the neighbor in both.
    if (e != 0) stop(3, "add to family: moving out of another family", std::to_string(e));
    w.ensureFamily(f);
    temps[0] = 0;
    (*pd)[person::familyId] = static_cast<std::int16_t>(f);
    (*pd)[67] = 0;
    const std::uint32_t g = record->guid;
    w.addToFamily(f, static_cast<std::int32_t>(g));
    // GUID 0 identifies nobody, and a search for it could hit an unrelated Sim.
    if (g != 0)
        if (SimObject* sim = simOfGuid(w, g)) {
            sim->personData()[person::familyId] = static_cast<std::int16_t>(f);
            sim->personData()[67] = 0;
        }
    return true;
}

// Undoes addToFamily in the same places. A neighbor with no family, or one missing from the
// family's member list, gets false before anything changes.
bool Execution::leaveFamily() {
    const std::int16_t a = stackObjectId();
    World& w = world();
    const auto* record = w.savedNeighborRecord(a);
    std::vector<std::int16_t>* pd = record ? w.neighborPersonData(a) : nullptr;
    if (!record || !pd || pd->size() <= 61) stop(2, "missing neighbor for data access", std::to_string(a));
    const auto c = static_cast<std::uint16_t>((*pd)[person::familyId]);
    const std::uint32_t g = record->guid;
    if (c == 0) return false;
    const auto& members = w.savedNeighborhood->familyMembers;
    const auto family = members.find(c);
    if (family == members.end() ||
        std::find(family->second.begin(), family->second.end(), static_cast<std::int32_t>(g)) == family->second.end())
        return false;
    // The Sim's family word must be cleared before a new selected Sim is sought below, or
    // nextPlayableOfFamily could return the very Sim that is leaving.
    if (SimObject* sim = simOfGuid(w, g)) sim->personData()[person::familyId] = 0;
    (*pd)[person::familyId] = 0;
    w.removeFromFamily(c, static_cast<std::int32_t>(g));
    const SimObject* selected = w.object(globals()[kSelectedSim]);
    if (selected && selected->isPerson() && selected->personWord(person::neighborId) == a) {
        const SimObject* best = nullptr;
        // The walk is by id, but the choice is the lowest serial. If no playable member remains,
        // the selection becomes 0.
        for (const SimObject* o = w.nextPlayableOfFamily(0, c); o; o = w.nextPlayableOfFamily(o->id, c))
            if (!best || o->serial < best->serial) best = o;
        globals()[kSelectedSim] = best ? best->id : std::int16_t(0);
    }
    return true;
}

// Answers in temp 1 whether the object in temp 3 owns an outfit of the category in temp 0.
bool Execution::outfitsInformation() {
    auto& temps = thread->temps;
    const std::int16_t t = temps[3];
    if (t == 0 || t == -1)
        stop(3, "Get Outfits Information for the family or every character not implemented", std::to_string(t));
    // Read as unsigned, -1 becomes 65535 and so falls under the rule for 14 and above, which uses
    // bit 1.
    const auto index = static_cast<std::uint16_t>(temps[0]);
    const std::uint16_t bit = index < 14 ? outfitCategoryFlag(static_cast<std::int16_t>(index)) : std::uint16_t(1);
    World& w = world();
    const SimObject* o = w.objectIncludingRemoved(t);
    if (!o) {
        temps[1] = 0;
        return true;
    }
    if (!w.ownsOutfit) stop(3, "Get Outfits Information needs the Sims' looks");
    const std::optional<bool> owns = w.ownsOutfit(*o, bit);
    // An answer that can't be given counts as not owned.
    temps[1] = owns && *owns ? 1 : 0;
    return true;
}

// Reads (temp 1 is 0) or sets a family's funds, scaled by the percentage in temp 4. Temp 0 names
// the family, and -2 takes the first one with an id from 1 to 31999. The amount is split over
// temps 2 and 3: 123456 travels as 12 and 3456.
bool Execution::scaledFamilyFunds() {
    auto& temps = thread->temps;
    World& w = world();
    std::optional<std::int32_t> family;
    if (w.savedNeighborhood) {
        const auto& families = w.savedNeighborhood->familyLot;
        if (temps[0] == -2) {
            for (const auto& [id, lot] : families)
                if (id >= 1 && id <= 31999) {
                    family = id;
                    break;
                }
        } else if (temps[0] >= 0 && families.contains(temps[0])) {
            family = temps[0];
        }
    }
    if (!family) stop(2, "Object Error running script!", std::to_string(temps[0]));
    const auto household = w.householdFamily();
    const bool isHousehold = household && static_cast<std::int64_t>(*household) == *family;
    const std::int16_t percent = temps[4];
    if (temps[1] == 0) {
        std::int64_t funds = 0;
        // The order of sources matters: the household's money is in the globals, other families'
        // changed funds are in World, and the saved amount is used only when neither applies.
        if (isHousehold) funds = familyFunds(globals());
        else if (const auto it = w.familyFunds.find(*family); it != w.familyFunds.end()) funds = it->second;
        else if (const auto saved = w.savedNeighborhood->familyFunds.find(*family);
                 saved != w.savedNeighborhood->familyFunds.end())
            funds = saved->second;
        const std::int64_t v = scaledFunds(funds, percent);
        temps[2] = static_cast<std::int16_t>(std::clamp<std::int64_t>(v / 10000, INT16_MIN, INT16_MAX));
        // Division truncates toward zero, so the remainder keeps the sign: -5 gives 0 and -5.
        temps[3] = static_cast<std::int16_t>(v - (v / 10000) * 10000);
        return true;
    }
    // Money in 64 bits, kept to what the household can hold, as setFamilyFunds keeps it.
    const std::int64_t v =
        std::clamp<std::int64_t>(scaledFunds(std::int64_t(temps[2]) * 10000 + temps[3], percent), 0, 327679999);
    if (isHousehold) setFamilyFunds(globals(), v);
    w.familyFunds[*family] = static_cast<std::int32_t>(v);
    return true;
}

// A key holds the category bit in its upper half and a part number in the lower. For category bit
// 1 either 0x10008 alone will do, or 0x10004 and 0x10010 together; one of that pair isn't enough.
bool hasOutfit(const std::set<std::uint32_t>& keys, std::uint16_t categoryBit) {
    const std::uint32_t c = std::uint32_t(categoryBit) << 16;
    return keys.contains(c | 8) || (keys.contains(c | 4) && keys.contains(c | 16));
}

// Collects the keys whose numbered switch is not 0. When listcntStd is present, the lks and lss
// entries are used and the plain lk and ls ones are ignored.
std::set<std::uint32_t> outfitKeysOf(const std::map<std::string, std::string>& ages) {
    const bool standard = ages.contains("listcntStd");
    const std::string countKey = standard ? "listcntStd" : "listcnt";
    const std::string keyPrefix = standard ? "lks" : "lk", switchPrefix = standard ? "lss" : "ls";
    // Each key needs an entry of its own, so a genuine count can't exceed the map's size. The
    // limit keeps a damaged count from making the loop run for ages.
    const std::uint64_t count = std::min<std::uint64_t>(ages.size(), propertyset::uintValue(ages, countKey));
    std::set<std::uint32_t> keys;
    for (std::uint64_t n = 0; n < count; ++n)
        if (propertyset::uintValue(ages, switchPrefix + std::to_string(n)) != 0)
            keys.insert(propertyset::uintValue(ages, keyPrefix + std::to_string(n)));
    return keys;
}

// Finds the source of the outfit, then has buildOutfit work out the keys or falls back on known
// ones, and sets the outfit only if the keys cover the category. Wrong objects stop; a Sim without
// age data or without the outfit still gets true.
bool Execution::changeOutfit(const bhav::Instruction& in, Frame& frame) {
    const auto id = static_cast<std::int16_t>(read(in.operands[9], word16(in, 10), frame));
    World& w = world();
    SimObject* sim = w.object(id);
    if (!sim) stop(2, "invalid object id", std::to_string(id));
    if (!sim->isPerson()) stop(2, "object referred to must be a person", std::to_string(id));
    const std::uint8_t flags = in.operands[0];
    std::optional<std::uint32_t> source;
    // The first flag set wins. If 0x01 is set but the stack object is gone, the source stays empty
    // and the later flags aren't tried.
    if (flags & 0x01) {
        if (const SimObject* so = w.object(stackObjectId())) source = so->guid();
    } else if (flags & 0x02) {
        source = std::uint32_t(in.operands[4]) | std::uint32_t(in.operands[5]) << 8 |
                 std::uint32_t(in.operands[6]) << 16 | std::uint32_t(in.operands[7]) << 24;
    } else if (flags & 0x40) {
        source = std::uint32_t(std::uint16_t(tempValue(0))) | std::uint32_t(std::uint16_t(tempValue(1))) << 16;
    }
    const std::int16_t index = (flags & 0x04) ? static_cast<std::int16_t>(read(in.operands[1], word16(in, 2), frame))
                                              : std::int16_t(in.operands[8]);
    std::int16_t* pd = sim->personData();
    // Flag 0x20 clears the source even for a Sim without age data, while 0x10 does so only after
    // that check below.
    if (flags & 0x20) pd[person::outfitSourceLow] = pd[person::outfitSourceHigh] = 0;
    const CodeSource::Definition* def = code->definition(sim->guid());
    const CodeSource::TextMap* ages = def ? code->ageData(def->group) : nullptr;
    if (!ages) return true;
    if (flags & 0x10) pd[person::outfitSourceLow] = pd[person::outfitSourceHigh] = 0;
    const std::uint16_t bit = outfitCategoryFlag(index);
    std::optional<World::BuiltOutfit> built;
    if (w.buildOutfit) built = w.buildOutfit(*sim, {source.value_or(0), (flags & 0x10) != 0, (flags & 0x08) != 0});
    if (built) {
        if (source && built->sourceApplies) {
            // The Sim's own GUID is stored as 0, meaning no foreign source. Others are split in
            // two words: 0x12345678 gives 0x5678 low and 0x1234 high.
            const std::uint32_t v = *source == sim->guid() ? 0 : *source;
            pd[person::outfitSourceLow] = static_cast<std::int16_t>(v & 0xFFFF);
            pd[person::outfitSourceHigh] = static_cast<std::int16_t>(v >> 16);
        }
        if (hasOutfit(built->keys, bit)) {
            pd[person::outfit] = index;
            sim->pendingOutfit = SimObject::PendingOutfit{index, source};
        }
        return true;
    }
    if (source) {
        log::warnOnce("Change Outfit: an outfit from a source isn't worn yet (PR-63)", "src/sim/vm_sims", 1004);
        return true;
    }
    // Keys left by the age primitive take precedence, because the definition's data doesn't
    // reflect a change of age made during play.
    const auto aged = w.agedOutfitKeys.find(sim->guid());
    const std::set<std::uint32_t> keys = aged != w.agedOutfitKeys.end() ? aged->second : outfitKeysOf(*ages);
    if (hasOutfit(keys, bit)) {
        pd[person::outfit] = index;
        sim->pendingOutfit = SimObject::PendingOutfit{index, std::nullopt};
    }
    return true;
}

// Maps the value to a single bit: 1, 2 and 3 give 2, 4 and 8, and everything else, 0 included,
// gives 1.
std::uint16_t Execution::speciesFlagOf(std::int16_t neighbor) {
    switch (world().neighborPersonValue(neighbor, 186)) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    default: return 1;
    }
}

// Takes the neighbor in temp 0 out of the world: first its objects, then the neighbor itself. The
// answer is true even when nothing is removed, as for an unknown id, no character file, or a
// nonzero person value 165.
bool Execution::removeNeighbor() {
    const std::int16_t a = thread->temps[0];
    World& w = world();
    const auto* record = a >= 1 ? w.savedNeighborRecord(a) : nullptr;
    if (!record || !w.hasCharacterFile) return true;
    if (!w.hasCharacterFile(a) || w.neighborPersonValue(a, 165) != 0) return true;
    const std::uint32_t guid = record->guid;
    // Each round removes one object, so the walk ends; the bound guards a removal that fails.
    for (std::size_t round = 0; round <= w.objects.size(); ++round) {
        SimObject* found = nullptr;
        // The search starts afresh each round because removing an object may invalidate iterators
        // into the map.
        for (const auto& [id, o] : w.objects)
            if (!o->removed && o->guid() == guid) {
                found = o.get();
                break;
            }
        if (!found) break;
        takeOffLot(*found);
        w.removeObject(*found);
    }
    w.detachNeighbor(a);
    return true;
}

// Modes below 10 concern the running Sim, and only mode 0 notes a change. From 10 up temp 1 names
// a neighbor, which must exist, and only mode 10 notes a change, provided findSimOfNeighbor finds
// its Sim.
bool Execution::noteWantChangeCall() {
    const auto& temps = thread->temps;
    const std::int16_t mode = temps[0];
    // Levels 0 to 3 pass through. The unsigned comparison sends negative values to 0 along with
    // those above 3.
    const auto level = [](std::int16_t v) { return static_cast<std::uint16_t>(v) <= 3 ? v : std::int16_t(0); };
    if (mode < 10) {
        SimObject& m = me();
        if (!m.isPerson()) stop(2, "not a person");
        if (mode == 0) world().noteWantChange(world().neighborIdOf(m), level(temps[1]));
        return true;
    }
    World& w = world();
    if (!w.savedNeighborRecord(temps[1])) stop(2, "neighbor not found", std::to_string(temps[1]));
    if (mode == 10 && w.findSimOfNeighbor(temps[1])) w.noteWantChange(temps[1], level(temps[2]));
    return true;
}

// Asks whether the stack object would fit with the footprint variant in temp 0. The variant is set
// only for the duration of the test; the one already in use is accepted at once.
bool Execution::footprintTest() {
    World& w = world();
    const std::int16_t id = stackObjectId();
    SimObject* o = w.object(id);
    if (!o) stop(2, "stack object does not exist", std::to_string(id));
    const std::int16_t trial = thread->temps[0];
    if (trial == o->objectData[od::footprintVariant]) return true;
    // Positions are fixed point with 16 fraction bits, so 0x18000 becomes 1.5.
    float x = static_cast<float>(o->x) * 0x1p-16f;
    float y = static_cast<float>(o->y) * 0x1p-16f;
    if (w.lotBounds) {
        const auto& b = *w.lotBounds;
        // Elements 0 and 2 bound y, 1 and 3 bound x. The upper bounds are extended by 1, and both
        // edges are inside.
        if (!(b[0] <= y && y <= b[2] + 1 && b[1] <= x && x <= b[3] + 1)) return false;
    }
    if (!w.footprintFits) return true;
    if (o->x == kNoPlace || o->y == kNoPlace)
        stop(3, "footprint test for an object off the lot without the lot's bounds", std::to_string(id));
    const std::int16_t old = o->objectData[od::footprintVariant];
    o->objectData[od::footprintVariant] = trial;
    // The destructor restores the variant after the result has been computed, and also if the test
    // throws.
    struct PutBack {
        SimObject& object;
        std::int16_t value;
        ~PutBack() { object.objectData[od::footprintVariant] = value; }
    } putBack{*o, old};
    int level = o->level;
    std::int16_t facing = o->objectData[od::direction];
    return w.footprintFits(*o, x, y, level, facing);
}

// Changes the Sim's age by the row that operand 0 selects. Held objects are detached first, then
// the looks and person data change, then the objects go back. An unlisted choice returns true
// before anything is touched.
bool Execution::age(const bhav::Instruction& in) {
    SimObject& m = me();
    if (!m.isPerson()) stop(3, "only a Sim can age", hexText(m.guid(), 8));
    // The age code goes into person data, the flag chooses the outfits of the new age, and rebuild
    // says whether the looks change at all. Choices 0 and 14 share code 19 and differ in flag and
    // in the youngAdult word.
    struct Row {
        std::int16_t code;
        std::uint32_t flag;
        bool rebuild;
    };
    static constexpr std::array<std::pair<std::uint8_t, Row>, 7> kRows{{{0, {19, 8, true}},
                                                                        {1, {3, 2, true}},
                                                                        {2, {2, 1, true}},
                                                                        {3, {16, 4, true}},
                                                                        {4, {51, 16, true}},
                                                                        {13, {0, 0, false}},
                                                                        {14, {19, 64, true}}}};
    const std::uint8_t choice = in.operands[0];
    const auto row = std::find_if(kRows.begin(), kRows.end(), [&](const auto& r) { return r.first == choice; });
    if (row == kRows.end()) return true;

    // What the Sim holds is lifted off and put back after, so that it follows the new body.
    std::vector<std::pair<std::size_t, std::int16_t>> held;
    for (std::size_t i = 0; i < m.slotContents.size(); ++i) {
        const std::int16_t id = m.slotContents[i];
        if (id == 0) continue;
        World& w = world();
        if (SimObject* o = w.object(id)) {
            // The slot index is kept with the id so that each object returns to the slot it came
            // from.
            held.emplace_back(i, id);
            detachForMove(*o, false);
        }
    }
    if (row->second.rebuild) {
        World& w = world();
        if (!w.newAgeOutfits) {
            m.newAgeFlag = static_cast<int>(row->second.flag);
        } else if (auto keys = w.newAgeOutfits(m, row->second.flag)) {
            w.agedOutfitKeys[m.guid()] = std::move(*keys);
            m.newAgeFlag = static_cast<int>(row->second.flag);
        }
    }
    std::int16_t* pd = m.personData();
    // Written for every choice, so that a Sim going from choice 14 to another loses the mark.
    pd[person::youngAdult] = choice == 14 ? 1 : 0;
    pd[person::outfitSourceLow] = 0;
    pd[person::outfitSourceHigh] = 0;
    pd[person::age] = row->second.code;
    for (const auto& [i, id] : held) {
        // Objects are looked up again by id rather than kept as pointers, so one that has vanished
        // meanwhile is skipped.
        SimObject* o = worldPtr ? worldPtr->object(id) : nullptr;
        if (o && i < m.slotContents.size()) moveIntoSlot(*o, m, static_cast<std::int16_t>(i));
    }
    return true;
}

} // namespace vm_detail
} // namespace ts2::sim

// The Sims' primitives of the behaviour machine: relationships between objects and between
// neighbors, whether a Sim is busy with an object, and small services about neighbors.

#include "diagnostics/log.hpp"
#include "sim/code_source.hpp"
#include "sim/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <array>

namespace ts2::sim {

// Answers from the live map when the pair is there. On a miss it copies the saved neighborhood's
// values, or starts an empty list, and stores that in the live map, so the next call gets the same
// list. The saved neighborhood itself is not modified here.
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
    // Only a pair without saved values is listed as new. Since the pair enters the live map below,
    // later lookups return early and do not list it again.
    if (!saved) newRelationshipPairs.emplace_back(from, to);
    relationshipsChanged = 1;
    return neighborRelationships.emplace(IdPair{from, to}, std::move(values)).first->second;
}

void World::setFirstName(std::int16_t neighbor, std::string name) {
    givenFirstNames[neighbor] = std::move(name);
    // The counter rises even when the same name is given again, so it counts calls and not real
    // differences.
    ++namesChangeCount;
}

void World::setLastName(std::int16_t neighbor, std::string name) {
    givenLastNames[neighbor] = std::move(name);
    ++namesChangeCount;
}

namespace vm_detail {

namespace {

// Operand words are stored low byte first: bytes 0x34, 0x12 give 0x1234. The caller must leave
// room for the byte at at + 1.
std::uint16_t word16(const bhav::Instruction& in, std::size_t at) {
    return static_cast<std::uint16_t>(in.operands[at] | in.operands[at + 1] << 8);
}

std::string pairText(std::int16_t a, std::int16_t b) { return std::to_string(a) + " " + std::to_string(b); }

// The motives that can change over time, with the person data word holding each one's decay.
constexpr std::pair<std::uint8_t, int> kMotiveDecayWords[] = {{15, 101}, {8, 97}, {9, 95}, {14, 99}, {7, 93},
                                                              {5, 96},   {6, 94}, {0, 100}, {1, 106}};

} // namespace

// Reads or writes one value of a relationship list. Flag 0x02 takes the two ids as neighbors, 0x08
// uses the objects' own values, and with neither flag two Sims are mapped to their neighbors
// first. Flag 0x04 writes the value and its absence reads it; both ways share the same size check.
bool Execution::relationship(const bhav::Instruction& in, Frame& frame) {
    const std::uint8_t variable = in.operands[0], flags = in.operands[1];
    const auto first = static_cast<std::int16_t>(read(in.operands[2], word16(in, 3), frame));
    const auto second = static_cast<std::int16_t>(read(in.operands[5], word16(in, 6), frame));
    std::vector<std::int16_t>* list = nullptr;
    if (flags & 0x02) {
        World& w = world();
        if (!w.savedNeighborhood) stop(3, "Relationship with neighbor ids needs the neighborhood");
        const auto& known = w.savedNeighborhood->neighbors;
        // Checked before the lookup because relationshipsOf would create a list for whatever pair
        // it is given.
        if (!known.contains(first) || !known.contains(second)) stop(2, "neighbor not found", pairText(first, second));
        list = &w.relationshipsOf(first, second);
    } else {
        World& w = world();
        SimObject* a = w.objectIncludingRemoved(first);
        if (flags & 0x08) {
            // With flag 0x08 only the first object has to exist; the second id is passed on
            // without a lookup.
            if (!a) stop(2, "could not find object reference", std::to_string(first));
            list = &w.relationshipValues(first, second);
        } else {
            SimObject* b = w.objectIncludingRemoved(second);
            if (!a || !b) stop(2, "could not find object reference", pairText(first, second));
            if (a->isPerson() && b->isPerson()) {
                if (!w.savedNeighborhood) stop(3, "Relationship between Sims needs the neighborhood");
                // A guid of 0 counts as having no neighbor, and id 0 stops the run below.
                const std::int16_t na = a->guid() == 0 ? std::int16_t(0) : w.neighborIdOf(*a);
                const std::int16_t nb = b->guid() == 0 ? std::int16_t(0) : w.neighborIdOf(*b);
                if (na == 0 || nb == 0) stop(2, "Sim has no neighbor", pairText(first, second));
                list = &w.relationshipsOf(na, nb);
            } else {
                list = &w.relationshipValues(first, second);
            }
        }
    }
    // A value that is not there yet either fails the primitive (flag 0x01, list left as it was) or
    // grows the list with zeros. Variable 5 on a list of two values makes it six long.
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

// Searches the Sim's own call stack, not its queue, for an interaction frame owned by the stack
// object. An empty stack gives false.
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
    // Clearing returns before the motive number is checked, so operand 2 does not matter with this
    // flag.
    if (flags & 0x01) {
        m.motiveChanges.clear();
        return true;
    }
    const auto* entry = std::find_if(std::begin(kMotiveDecayWords), std::end(kMotiveDecayWords),
                                     [&](const auto& e) { return e.first == motive; });
    if (entry == std::end(kMotiveDecayWords)) stop(2, "motive number out of range", std::to_string(motive));
    // The delta is divided by 1800 when stored below, so 900 becomes a change of 0.5; the stop
    // value is kept unscaled.
    const auto delta = static_cast<std::int16_t>(read(in.operands[0], word16(in, 4), frame));
    const auto stopValue = static_cast<std::int16_t>(read(in.operands[1], word16(in, 6), frame));
    if (m.motiveChanges.size() >= kMaxMotiveChanges) {
        log::warnOnce("motives: more than 64 motive changes at once drops the oldest", "src/sim/vm_sims", 1149);
        // New changes are appended, so the front entry is the oldest.
        m.motiveChanges.erase(m.motiveChanges.begin());
    }
    // Zeroes the decay word paired with this motive in the table, for example word 101 for motive
    // 15.
    if (flags & 0x02) m.personData()[entry->second] = 0;
    m.motiveChanges.push_back(MotiveChange{motive, static_cast<float>(delta / 1800.0), float(stopValue)});
    return true;
}

// Sorts eight motive numbers by the Sim's current values, lowest first, and puts the first five in
// temps 0 to 4. The search type is checked for range but does not change the result.
bool Execution::findWorstMotives(const bhav::Instruction& in) {
    const std::uint16_t whose = word16(in, 4), searchType = word16(in, 6);
    SimObject* sim = nullptr;
    if (whose == 1) sim = world().object(stackObjectId());
    else if (whose == 2) stop(2, "Find 5 Worst Motives needs a person", "2");
    else sim = &me();
    if (!sim || !sim->isPerson()) stop(2, "Find 5 Worst Motives needs a person", std::to_string(whose));
    if (searchType > 2) stop(2, "search type is invalid", std::to_string(searchType));
    std::array<std::uint8_t, 8> order{5, 6, 7, 8, 9, 13, 14, 15};
    constexpr float kTolerance = -0.01f;
    // Insertion sort with a tolerance: a motive moves ahead only if it is lower by more than 0.01.
    // With 50.0 before 49.995 the order stays, while 49.9 would move up, so near ties keep the
    // order of the list.
    for (std::size_t k = 1; k < order.size(); ++k)
        for (std::size_t j = k; j > 0 && sim->motives[order[j]] - sim->motives[order[j - 1]] < kTolerance; --j)
            std::swap(order[j], order[j - 1]);
    for (std::size_t i = 0; i < 5; ++i) thread->temps[i] = order[i];
    return true;
}

// Gives false for a Sim and stops the run for other objects. The last call has no return after it
// because stop does not come back.
bool Execution::falseForPerson() {
    if (!mePtr) stop(3, "run has no 'me' object");
    if (mePtr->isPerson()) return false;
    stop(2, "primitive not supported for this type of object", hexText(125, 4));
}

// Turns the person value into a single bit: 1, 2 and 3 give 2, 4 and 8. Zero and other values fall
// to bit 1.
std::uint16_t Execution::speciesFlagOf(std::int16_t neighbor) {
    switch (world().neighborPersonValue(neighbor, 186)) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    default: return 1;
    }
}

} // namespace vm_detail
} // namespace ts2::sim

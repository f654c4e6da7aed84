// The Sims' primitives of the behaviour machine: relationships between objects and between
// neighbors, whether a Sim is busy with an object, and small services about neighbors.

#include "sim/code_source.hpp"
#include "sim/vm_execution.hpp"
#include "sim/world.hpp"

namespace ts2::sim {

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
    if (!saved) newRelationshipPairs.emplace_back(from, to);
    relationshipsChanged = 1;
    return neighborRelationships.emplace(IdPair{from, to}, std::move(values)).first->second;
}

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

std::uint16_t word16(const bhav::Instruction& in, std::size_t at) {
    return static_cast<std::uint16_t>(in.operands[at] | in.operands[at + 1] << 8);
}

std::string pairText(std::int16_t a, std::int16_t b) { return std::to_string(a) + " " + std::to_string(b); }

} // namespace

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
        if (flags & 0x08) {
            if (!a) stop(2, "could not find object reference", std::to_string(first));
            list = &w.relationshipValues(first, second);
        } else {
            SimObject* b = w.objectIncludingRemoved(second);
            if (!a || !b) stop(2, "could not find object reference", pairText(first, second));
            if (a->isPerson() && b->isPerson()) {
                if (!w.savedNeighborhood) stop(3, "Relationship between Sims needs the neighborhood");
                const std::int16_t na = a->guid() == 0 ? std::int16_t(0) : w.neighborIdOf(*a);
                const std::int16_t nb = b->guid() == 0 ? std::int16_t(0) : w.neighborIdOf(*b);
                if (na == 0 || nb == 0) stop(2, "Sim has no neighbor", pairText(first, second));
                list = &w.relationshipsOf(na, nb);
            } else {
                list = &w.relationshipValues(first, second);
            }
        }
    }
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

bool Execution::stackObjectHeld(const bhav::Instruction& in, Frame&) {
    SimObject& m = me();
    if (!m.isPerson()) stop(2, "primitive not supported for this type of object", hexText(in.opcode, 4));
    const std::int16_t id = stackObjectId();
    for (const Frame& f : m.thread.frames)
        if (f.interactionFrame && f.ownerObject == id) return true;
    return false;
}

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

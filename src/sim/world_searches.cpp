// Ordered walks over the World's objects that the behaviour machine's searches use.

#include "sim/world.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

namespace ts2::sim {

// Lists ids strictly greater than after in ascending order, so passing the last id already handled
// continues a walk.
void World::objectIds(std::int16_t after, std::vector<std::int16_t>& out) const {
    out.clear();
    for (auto it = objects.upper_bound(after); it != objects.end(); ++it)
        if (!it->second->removed) out.push_back(it->first);
}

std::vector<std::int16_t> World::personsOfNeighbor(std::int16_t neighbor) const {
    std::vector<std::int16_t> ids;
    for (const auto& [id, object] : objects)
        if (!object->removed && object->isPerson() && object->personWord(person::neighborId) == neighbor)
            ids.push_back(id);
    return ids;
}

} // namespace ts2::sim

namespace ts2::sim {

// Steps down through the parts of a multi-tile group and wraps from the lowest id to the highest.
// With parts 4, 7 and 9, 7 gives 4 and 4 gives 9; a lone part gives itself. An unknown or
// single-tile current gives nothing.
std::optional<std::int16_t> World::previousGroupPart(std::int16_t current) const {
    const SimObject* c = object(current);
    if (!c || !c->isMultiTile()) return std::nullopt;
    const std::int16_t lead = c->objectData[od::lead];
    auto fits = [&](const SimObject& o) {
        // A lead of 0 or less names no group, so then just current itself can match.
        return !o.removed && (o.id == current || (lead > 0 && o.objectData[od::lead] == lead && o.isMultiTile()));
    };
    for (auto it = std::make_reverse_iterator(objects.lower_bound(current)); it != objects.rend(); ++it)
        if (fits(*it->second)) return it->first;
    for (auto it = objects.rbegin(); it != objects.rend() && it->first >= current; ++it)
        if (fits(*it->second)) return it->first;
    return std::nullopt;
}

// The same wrapping walk as previousGroupPart, but upwards and by tile. current is tried last, so
// it may be returned, and when it has no tile nothing matches. passes is called just for objects
// already known to share the tile.
std::optional<std::int16_t> World::nextOnSameTile(const SimObject& current,
                                                  const std::function<bool(const SimObject&)>& passes) const {
    auto same = [&](const SimObject& o) {
        return !o.removed && o.tile && current.tile && o.tile->x == current.tile->x && o.tile->y == current.tile->y &&
               o.tile->level == current.tile->level && passes(o);
    };
    for (auto it = objects.upper_bound(current.id); it != objects.end(); ++it)
        if (same(*it->second)) return it->first;
    for (auto it = objects.begin(); it != objects.end() && it->first <= current.id; ++it)
        if (same(*it->second)) return it->first;
    return std::nullopt;
}

// Objects flagged removed are listed too, unlike in personsOfNeighbor.
std::vector<std::int16_t> World::idsOfTypes13And18() const {
    std::vector<std::int16_t> ids;
    for (const auto& [id, o] : objects)
        if (o->type.word(9) == 13 || o->type.word(9) == 18) ids.push_back(id);
    return ids;
}

std::vector<std::int32_t> World::familyIds() const {
    std::vector<std::int32_t> ids;
    if (!savedNeighborhood) return ids;
    for (const auto& [family, lot] : savedNeighborhood->familyLot) ids.push_back(family);
    for (const auto& [family, members] : savedNeighborhood->familyMembers) ids.push_back(family);
    // A family found in both tables was added twice, and unique drops only neighbouring
    // duplicates, hence the sort first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// No value means no saved neighbourhood or no entry for this neighbor; an empty list means an
// entry without ties of this kind.
std::optional<std::vector<std::int16_t>> World::familyTies(std::int16_t neighbor, std::uint32_t kind) const {
    if (!savedNeighborhood) return std::nullopt;
    const auto it = savedNeighborhood->familyTies.find(neighbor);
    if (it == savedNeighborhood->familyTies.end()) return std::nullopt;
    std::vector<std::int16_t> out;
    for (const auto& tie : it->second)
        if (static_cast<std::uint32_t>(tie.tieType) == kind) out.push_back(tie.otherSim);
    return out;
}

std::vector<std::int16_t> World::relationshipTargets(std::int16_t from) const {
    std::vector<std::int16_t> out;
    // Keys sort by source first, so the smallest possible second id lands on the first pair of
    // from, and the walk ends at the next source.
    for (auto it = relationships.lower_bound({from, std::numeric_limits<std::int16_t>::min()});
         it != relationships.end() && it->first.first == from; ++it)
        out.push_back(it->first.second);
    return out;
}

} // namespace ts2::sim

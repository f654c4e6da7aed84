// Ordered walks over the World's objects that the behaviour machine's searches use.

#include "sim/world.hpp"

namespace ts2::sim {

void World::objectIds(std::int16_t after, std::vector<std::int16_t>& out) const {
    out.clear();
    for (auto it = objects.upper_bound(after); it != objects.end(); ++it)
        if (!it->second->removed) out.push_back(it->first);
}

std::vector<std::int16_t> World::personsOfNeighbor(std::int16_t neighbor) const {
    std::vector<std::int16_t> ids;
    for (const auto& [id, object] : objects)
        if (!object->removed && object->isPerson() && object->personWord(31) == neighbor) ids.push_back(id);
    return ids;
}

} // namespace ts2::sim

#pragma once
// The leaves of a route grid that share an edge, found by descending the quadtree on both sides
// of every edge at once.

#include "sim/route/route_world.hpp"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace ts2::sim {

struct LeafAdjacency {
    // Every cell's neighbouring leaves in one table: cell c's run from offsets[c] to offsets[c + 1]
    // (inner cells have none), in the order the descent found them.
    std::vector<std::int32_t> offsets;
    std::vector<std::int32_t> neighbours;
    bool stale = false;
    // The links a rebuild meets, kept so that the next rebuild reuses the room.
    std::vector<std::pair<std::int32_t, std::int32_t>> met;

    std::size_t cellCount() const { return offsets.empty() ? 0 : offsets.size() - 1; }
    std::span<const std::int32_t> of(std::int32_t cell) const {
        const auto c = static_cast<std::size_t>(cell);
        return {neighbours.data() + offsets[c], static_cast<std::size_t>(offsets[c + 1] - offsets[c])};
    }
    void rebuild(const RouteGrid& grid);
};

LeafAdjacency makeLeafAdjacency(const RouteGrid& grid);

} // namespace ts2::sim

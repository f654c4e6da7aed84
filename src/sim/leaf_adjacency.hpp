#pragma once
// The leaves of a route grid that share an edge, found by descending the quadtree on both sides
// of every edge at once.

#include "sim/route_world.hpp"

#include <cstdint>
#include <vector>

namespace ts2::sim {

struct LeafAdjacency {
    std::vector<std::vector<std::int32_t>> lists; // per grid cell; inner cells keep empty lists
    bool stale = false;

    void rebuild(const RouteGrid& grid);
};

LeafAdjacency makeLeafAdjacency(const RouteGrid& grid);

} // namespace ts2::sim

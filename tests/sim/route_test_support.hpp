#pragma once
// Route areas for the routing tests and benchmarks.

#include "sim/route/route_world.hpp"

namespace ts2::test {

inline sim::RouteArea routeArea(sim::RouteRect rect, float cost, std::int32_t blockClass, std::int16_t kind,
                                std::uint8_t floor, std::uint32_t owner = 0) {
    sim::RouteArea a;
    a.rect = rect;
    a.cost = cost;
    a.blockClass = blockClass;
    a.kind = kind;
    a.floor = floor;
    a.owner = owner;
    return a;
}

} // namespace ts2::test

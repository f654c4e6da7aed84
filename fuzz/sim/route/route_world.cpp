// A lot package read into the lot model, its route world built and a route planned across it.
#include "sim/route/route_world.hpp"
#include "content/lot_reader.hpp"
#include "formats/package.hpp"
#include "sim/route/leaf_adjacency.hpp"
#include "sim/route/route_search.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2;
    content::Lot lot;
    try {
        dbpf::Package package(std::span(reinterpret_cast<const std::byte*>(data), size));
        lot = content::readLot(package);
    } catch (const std::exception&) {
        return 0;
    }
    // The callbacks answer in place of object data: odd GUIDs get true and even ones false, and
    // each GUID gets the same 0.2 by 0.2 rectangle centred on the origin.
    const auto world = sim::RouteWorld::build(
        lot, [](std::uint32_t guid) { return (guid & 1) != 0; },
        [](std::uint32_t) {
            return std::optional<sim::RouteRect>(sim::RouteRect{-0.1f, -0.1f, 0.1f, 0.1f});
        });
    std::vector<sim::LeafAdjacency> adjacencies;
    // Each level keeps a pointer into adjacencies, so the full room is reserved first; a push_back
    // that had to reallocate would leave the earlier levels pointing at freed memory.
    adjacencies.reserve(world.grids.size());
    std::vector<sim::RouteLevel> levels;
    for (const auto& grid : world.grids) {
        adjacencies.push_back(sim::makeLeafAdjacency(grid));
        levels.push_back({&grid, &adjacencies.back()});
    }
    // A lot may give no grids, and front() on an empty vector is undefined.
    if (levels.empty()) return 0;
    const auto& first = world.grids.front();
    const sim::RouteStart start{0.5f, 0.5f, 0};
    sim::RouteGoal goal;
    // The goal lies half a unit inside the far corner, so a grid 10 wide puts it at x 9.5.
    goal.x = first.width() - 0.5f;
    goal.y = first.height() - 0.5f;
    goal.score = 100;
    std::int32_t noise = 1, random = 1;
    (void)sim::planRoute(levels, {}, std::span(&start, 1), std::span(&goal, 1), goal.x, goal.y, {}, &noise, &random,
                         nullptr);
    return 0;
}

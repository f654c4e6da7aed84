/*
 * Builds the table of neighbouring leaves of a route grid's quadtree. linkLeaves descends from the
 * root, handing each cell its four neighbours, and linkLeafTo goes down into a neighbour that is
 * split more finely. The links noted in met are then laid out by counting sort and stripped of
 * duplicates. Neighbours are in the order east, north, west, south; children 0 to 3 are
 * south-west, south-east, north-west and north-east.
 */
#include "sim/route/leaf_adjacency.hpp"

#include <algorithm>
#include <array>

namespace ts2::sim {

namespace {

using Nodes = std::vector<RouteGrid::Node>;

// The neighbour of a child cell: a larger leaf stands for itself, a split cell gives its child k,
// and -1 at the grid's border passes through.
std::int32_t childFacing(const Nodes& nodes, std::int32_t cell, int k) {
    if (cell < 0) return -1;
    const auto& node = nodes[static_cast<std::size_t>(cell)];
    return node.isLeaf() ? cell : node.firstChild + k;
}

// `link(cell, neighbour)` takes each pair of leaves met, in the order met; the pair links both ways,
// the cell's way first.
template <class Link>
void linkLeafTo(const Nodes& nodes, Link& link, std::int32_t leaf, std::int32_t other, int d) {
    if (other < 0) return;
    const auto& node = nodes[static_cast<std::size_t>(other)];
    if (node.isLeaf()) {
        link(leaf, other);
        return;
    }
    // The two children on the side turned toward the leaf, by direction d. An east neighbour (d =
    // 0) touches it with its western children 0 and 2.
    static constexpr std::array<std::array<int, 2>, 4> facingBack{{{0, 2}, {0, 1}, {1, 3}, {2, 3}}};
    for (const int k : facingBack[static_cast<std::size_t>(d)]) linkLeafTo(nodes, link, leaf, node.firstChild + k, d);
}

template <class Link>
void linkLeaves(const Nodes& nodes, Link& link, std::int32_t cell, std::array<std::int32_t, 4> n) {
    const auto& node = nodes[static_cast<std::size_t>(cell)];
    if (node.isLeaf()) {
        for (int d = 0; d < 4; ++d) linkLeafTo(nodes, link, cell, n[static_cast<std::size_t>(d)], d);
        return;
    }
    const auto [c0, c1, c2, c3] = node.children();
    const auto [east, north, west, south] = n;
    // Siblings are neighbours on the inner sides; outer sides take the nearest child of the
    // parent's neighbour. Child 0 therefore meets child 1 of the west cell and child 2 of the
    // south cell.
    linkLeaves(nodes, link, c0, {c1, c2, childFacing(nodes, west, 1), childFacing(nodes, south, 2)});
    linkLeaves(nodes, link, c1, {childFacing(nodes, east, 0), c3, c0, childFacing(nodes, south, 3)});
    linkLeaves(nodes, link, c2, {c3, childFacing(nodes, north, 0), childFacing(nodes, west, 3), c0});
    linkLeaves(nodes, link, c3, {childFacing(nodes, east, 2), childFacing(nodes, north, 1), c2, c1});
}

} // namespace

// One descent notes the links met; they are then sorted by cell keeping the order met, and each
// run keeps a neighbour's first link only.
void LeafAdjacency::rebuild(const RouteGrid& grid) {
    const auto& nodes = grid.nodes();
    stale = false;
    offsets.assign(nodes.size() + 1, 0);
    neighbours.clear();
    met.clear();
    if (nodes.empty()) return;
    auto note = [&](std::int32_t cell, std::int32_t other) { met.emplace_back(cell, other); };
    linkLeaves(nodes, note, 0, {-1, -1, -1, -1});
    // Counts go one slot up, so that the running sum below turns offsets[c] into the start of cell
    // c's run.
    for (const auto& [a, b] : met) {
        ++offsets[static_cast<std::size_t>(a) + 1];
        ++offsets[static_cast<std::size_t>(b) + 1];
    }
    for (std::size_t c = 1; c < offsets.size(); ++c) offsets[c] += offsets[c - 1];
    neighbours.resize(static_cast<std::size_t>(offsets.back()));
    // Each cell's start serves as its cursor, leaving it at the next cell's start.
    for (const auto& [a, b] : met) {
        neighbours[static_cast<std::size_t>(offsets[static_cast<std::size_t>(a)]++)] = b;
        neighbours[static_cast<std::size_t>(offsets[static_cast<std::size_t>(b)]++)] = a;
    }
    // Two touching leaves meet once from each side, and both links are written both ways, so a run
    // such as 2, 3, 2, 3 shrinks to 2, 3. Compacting in place works because kept never passes the
    // read position i.
    std::size_t kept = 0;
    std::size_t from = 0;
    for (std::size_t c = 0; c < nodes.size(); ++c) {
        // After the fill, offsets[c] holds the end of c's run; it is read before the new start
        // overwrites it.
        const auto to = static_cast<std::size_t>(offsets[c]);
        const auto start = kept;
        for (std::size_t i = from; i < to; ++i) {
            const auto value = neighbours[i];
            const auto first = neighbours.begin() + static_cast<std::ptrdiff_t>(start);
            const auto last = neighbours.begin() + static_cast<std::ptrdiff_t>(kept);
            if (std::find(first, last, value) == last) neighbours[kept++] = value;
        }
        offsets[c] = static_cast<std::int32_t>(start);
        from = to;
    }
    offsets[nodes.size()] = static_cast<std::int32_t>(kept);
    neighbours.resize(kept);
}

LeafAdjacency makeLeafAdjacency(const RouteGrid& grid) {
    LeafAdjacency adjacency;
    adjacency.rebuild(grid);
    return adjacency;
}

} // namespace ts2::sim

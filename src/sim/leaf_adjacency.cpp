/*
 * Links neighbouring leaves of the quadtree by carrying each cell's four edge neighbours down from
 * the root. A neighbour may be larger or more finely split than the cell, so a leaf descends into
 * a split neighbour along the shared edge. Pairs are entered in both lists, and cells that meet
 * only at a corner are not linked.
 */
#include "sim/leaf_adjacency.hpp"

#include <algorithm>
#include <array>

namespace ts2::sim {

namespace {

using Nodes = std::vector<RouteGrid::Node>;

// A leaf neighbour stands for itself however small the asking cell is; -1 means the grid's edge.
std::int32_t childFacing(const Nodes& nodes, std::int32_t cell, int k) {
    if (cell < 0) return -1;
    const auto& node = nodes[static_cast<std::size_t>(cell)];
    return node.isLeaf() ? cell : node.children[static_cast<std::size_t>(k)];
}

void addOnce(std::vector<std::int32_t>& list, std::int32_t value) {
    // The same pair can be reached from both of its leaves, so repeats are dropped here.
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

void linkLeafTo(const Nodes& nodes, LeafAdjacency& adjacency, std::int32_t leaf, std::int32_t other, int d) {
    if (other < 0) return;
    const auto& node = nodes[static_cast<std::size_t>(other)];
    if (node.isLeaf()) {
        addOnce(adjacency.lists[static_cast<std::size_t>(leaf)], other);
        addOnce(adjacency.lists[static_cast<std::size_t>(other)], leaf);
        return;
    }
    // Indexed by direction east, north, west, south: a neighbour to the east touches the leaf with
    // its western children 0 and 2.
    static constexpr std::array<std::array<int, 2>, 4> facingBack{{{0, 2}, {0, 1}, {1, 3}, {2, 3}}};
    for (const int k : facingBack[static_cast<std::size_t>(d)])
        linkLeafTo(nodes, adjacency, leaf, node.children[static_cast<std::size_t>(k)], d);
}

void linkLeaves(const Nodes& nodes, LeafAdjacency& adjacency, std::int32_t cell, std::array<std::int32_t, 4> n) {
    const auto& node = nodes[static_cast<std::size_t>(cell)];
    if (node.isLeaf()) {
        for (int d = 0; d < 4; ++d) linkLeafTo(nodes, adjacency, cell, n[static_cast<std::size_t>(d)], d);
        return;
    }
    const auto [c0, c1, c2, c3] = node.children;
    const auto [east, north, west, south] = n;
    // Child 1 lies east of child 0 and child 2 north of it; outer neighbours are narrowed to the
    // child across the edge.
    linkLeaves(nodes, adjacency, c0, {c1, c2, childFacing(nodes, west, 1), childFacing(nodes, south, 2)});
    linkLeaves(nodes, adjacency, c1, {childFacing(nodes, east, 0), c3, c0, childFacing(nodes, south, 3)});
    linkLeaves(nodes, adjacency, c2, {c3, childFacing(nodes, north, 0), childFacing(nodes, west, 3), c0});
    linkLeaves(nodes, adjacency, c3, {childFacing(nodes, east, 2), childFacing(nodes, north, 1), c2, c1});
}

} // namespace

void LeafAdjacency::rebuild(const RouteGrid& grid) {
    lists.resize(grid.nodes().size());
    for (auto& list : lists) list.clear();
    stale = false;
    // Cell 0 is the root and has nothing around it.
    if (!grid.nodes().empty()) linkLeaves(grid.nodes(), *this, 0, {-1, -1, -1, -1});
}

LeafAdjacency makeLeafAdjacency(const RouteGrid& grid) {
    LeafAdjacency adjacency;
    adjacency.rebuild(grid);
    return adjacency;
}

} // namespace ts2::sim

/*
 * Answers point and body questions from the leaf of a level's route grid that lies under a spot.
 * The point tests look up one leaf and trust the areas listed there, without checking their
 * rectangles. bodyBlocker instead samples many leaves around the spot and tests the object
 * rectangles themselves. spotFreeAt joins the two: the leaf decides floor and blockers, and for
 * the box and margin fits objects are left to bodyBlocker. Nothing here changes the grid.
 */
#include "sim/route/spot_tests.hpp"

#include "sim/route/object_footprint.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ts2::sim {

namespace {

// Null for a coordinate that is not finite or a point off the grid, so callers must test it. The
// pointer goes into the grid's node table and must not outlive a change to the grid.
const RouteGrid::Node* leafUnder(const RouteGrid& grid, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return nullptr;
    const int leaf = grid.leafAt(x, y);
    return leaf < 0 ? nullptr : &grid.nodes()[static_cast<std::size_t>(leaf)];
}

} // namespace

bool areaBlocks(const RouteArea& area, std::uint32_t objectId, const IntersectionAnswer* answer) {
    // An object never blocks itself, and an owner the Sim may pass through blocks only with its
    // areas that are not dynamic.
    if (area.kind == route_kind::object && area.owner == objectId) return false;
    if (area.dynamic && answer && *answer && (*answer)(area.owner)) return false;
    return area.kind != route_kind::doorOpening && area.kind != route_kind::doorArea && area.blockClass > 1;
}

bool spotFreeAt(const RouteGrid& grid, float x, float y, std::uint32_t objectId, const IntersectionAnswer* answer,
                GoalFit fit) {
    const auto* leaf = leafUnder(grid, x, y);
    if (!leaf) return false;
    bool floor = false;
    for (const auto a : grid.leafAreas(*leaf)) {
        const auto& area = grid.areas()[static_cast<std::size_t>(a)];
        // A leaf can list an object whose rectangle covers just part of it, so only the point fit
        // refuses on that alone; the other fits wait for the exact test below.
        if (areaBlocks(area, objectId, answer) && (fit == GoalFit::point || area.kind != route_kind::object))
            return false;
        floor = floor || area.floor != 0;
    }
    if (!floor) return false;
    if (fit == GoalFit::point) return true;
    // The enum values double as bodyBlocker's mode: box is 0, margin is 1.
    return !bodyBlocker(grid, x, y, objectId, answer, static_cast<int>(fit));
}

bool floorAtPoint(const RouteGrid& grid, float x, float y) {
    const auto* leaf = leafUnder(grid, x, y);
    if (!leaf) return false;
    const auto list = grid.leafAreas(*leaf);
    return std::any_of(list.begin(), list.end(),
                       [&](std::int32_t a) { return grid.areas()[static_cast<std::size_t>(a)].floor != 0; });
}

// A missing leaf and a blocked one both cost 1, so the result never tells whether the spot can be
// walked.
float leafCostAt(const RouteGrid& grid, float x, float y) {
    const auto* leaf = leafUnder(grid, x, y);
    if (!leaf) return 1.0f;
    const auto cost = grid.leafCost(*leaf);
    return cost.blockClass <= 1 ? cost.cost : 1.0f;
}

std::optional<std::uint32_t> bodyBlocker(const RouteGrid& grid, float x, float y, std::uint32_t objectId,
                                         const IntersectionAnswer* answer, int mode) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const auto placed = rotatedRects({{-0.1f, -0.1f, 0.1f, 0.1f}}, x, y, 0);
    if (placed.empty()) return std::nullopt;
    const RouteRect b{placed[0][0], placed[0][1], placed[0][2], placed[0][3]};
    const float e = mode == 1 ? 0.3f : 0.0f;
    const float x0 = std::min(x - e, b.x0), x1 = std::max(x + e, b.x1);
    const float y0 = std::min(y - e, b.y0), y1 = std::max(y + e, b.y1);
    // Samples lie 1/16 apart, half the smallest leaf side, so no leaf is stepped over. A span of
    // 0.6 gives ceil(9.6) = 10 steps and 11 samples, the last held back to the far edge.
    const auto columns = static_cast<int>(std::ceil((x1 - x0) * 16));
    const auto rows = static_cast<int>(std::ceil((y1 - y0) * 16));
    std::vector<std::int32_t> seen;
    // Neighbouring samples mostly share a leaf: its half-open square answers them without a descent.
    const RouteGrid::Node* last = nullptr;
    RouteRect lastBox;
    for (int i = 0; i <= columns; ++i) {
        const float sx = std::min(x0 + static_cast<float>(i) / 16, x1);
        for (int j = 0; j <= rows; ++j) {
            const float sy = std::min(y0 + static_cast<float>(j) / 16, y1);
            const RouteGrid::Node* leaf;
            if (last && sx >= lastBox.x0 && sx < lastBox.x1 && sy >= lastBox.y0 && sy < lastBox.y1) {
                leaf = last;
            } else {
                leaf = leafUnder(grid, sx, sy);
                if (!leaf) continue;
                last = leaf;
                lastBox = {static_cast<float>(leaf->column) * leaf->size(),
                           static_cast<float>(leaf->row) * leaf->size(),
                           static_cast<float>(leaf->column + 1) * leaf->size(),
                           static_cast<float>(leaf->row + 1) * leaf->size()};
            }
            for (const auto a : grid.leafAreas(*leaf)) {
                // An area is listed in each leaf it reaches; one test is enough, as the result
                // does not depend on the sample.
                if (std::find(seen.begin(), seen.end(), a) != seen.end()) continue;
                seen.push_back(a);
                const auto& area = grid.areas()[static_cast<std::size_t>(a)];
                if (area.kind != route_kind::object || area.margin || !areaBlocks(area, objectId, answer)) continue;
                const auto& r = area.rect;
                bool hit;
                if (mode == 0 || area.objectFlag) {
                    // Strict comparisons: a body that only touches the footprint is not blocked.
                    hit = b.x1 > r.x0 && b.x0 < r.x1 && b.y1 > r.y0 && r.y1 > b.y0;
                } else {
                    // True within 0.3 of the rectangle: first the bands beside its sides, then
                    // round corners. For a rectangle from 0 to 1, the point (1.2, 1.2) gives 0.04
                    // + 0.04 = 0.08 and hits, while (1.25, 1.2) gives 0.1025 and misses.
                    hit = (x >= r.x0 && x <= r.x1 && y >= r.y0 - 0.3f && y <= r.y1 + 0.3f) ||
                          (y >= r.y0 && y <= r.y1 && x >= r.x0 - 0.3f && x <= r.x1 + 0.3f);
                    if (!hit) {
                        const float dx = std::max({r.x0 - x, x - r.x1, 0.0f});
                        const float dy = std::max({r.y0 - y, y - r.y1, 0.0f});
                        hit = dx * dx + dy * dy < 0.09f;
                    }
                }
                if (hit) return area.owner;
            }
        }
    }
    return std::nullopt;
}

} // namespace ts2::sim

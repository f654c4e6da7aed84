#pragma once
// Smoothing one level piece of a route: keep it off blocked cells, drop needless points,
// subdivide long steps and pull the movable points towards their neighbours while the path stays
// clear. Anchors (first, last, start, goal and link points) never move.

#include "sim/route/route_search.hpp"

#include <functional>
#include <optional>

namespace ts2::sim {

struct SmoothingWorld {
    const RouteGrid* grid = nullptr;
    std::function<LeafPassage(std::int32_t cell)> passage; // by cell index of the grid
};

struct SmoothingOptions {
    std::uint8_t deriveHeadings = 0;
    std::uint8_t snapHeadings = 0;
    float referenceAngle = 0;
};

void smoothPath(std::vector<RoutePoint>& points, const SmoothingWorld& world, const SmoothingOptions& options = {});

bool segmentBlocked(const SmoothingWorld& world, float x0, float y0, float x1, float y1, float tolerance);
bool segmentUniform(const SmoothingWorld& world, float x0, float y0, float x1, float y1);
bool segmentCost(const SmoothingWorld& world, float x0, float y0, float x1, float y1, float& cost);
void pushOutOfBlockedCells(const SmoothingWorld& world, float x, float y, float radius, float& dx, float& dy);

// Clips the parameter range [t0, t1] of p0 -> p1 to the slab lo..hi; false when it misses.
bool clipSlab(float lo, float hi, float p0, float p1, float& t0, float& t1);
// Whether the segment meets the box grown by the tolerance, and the length inside it.
bool clipSegmentToBox(const RouteRect& box, float tolerance, float x0, float y0, float x1, float y1,
                      float* length = nullptr);

} // namespace ts2::sim

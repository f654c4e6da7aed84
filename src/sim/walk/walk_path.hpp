#pragma once
// The smooth walk path: a uniform cubic B-spline laid over a route that leaves the start along the
// Sim's facing and arrives along the end heading, measured by arc length so walk-plan distances map
// onto positions and headings. Also the headings of very short moves.

#include "sim/route/route_search.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ts2::sim {

using PathXY = std::pair<float, float>;

struct PathPoint {
    float x = 0;
    float y = 0;
    std::optional<float> heading;
};

struct WalkPath {
    std::vector<PathXY> controls; // first and last stored four times
    std::vector<float> lengths;   // 32 samples per span; the last is the path's length
    // Equal stretches of arc length, each with the first sample index past its start, so that a
    // look-up searches a handful of samples; empty means search them all.
    std::vector<std::uint32_t> buckets;
    float bucketWidth = 0;

    PathPoint pointAt(float distance) const;
    float nearestDistance(float x, float y, float from) const;
    float length() const { return lengths.empty() ? 0.0f : lengths.back(); }
};

struct WalkHeadings {
    bool straight = false;
    float turnTo = 0;
    float startHeading = 0;
    float endHeading = 0;
    std::optional<float> finalFacing;
};

WalkPath buildWalkPath(const std::vector<RoutePoint>& points, float startHeading, float endHeading, bool straight);
std::vector<PathXY> densePath(const std::vector<RoutePoint>& points, float startHeading, float endHeading,
                              float& finalHeading);
WalkHeadings walkHeadings(const std::vector<RoutePoint>& points, float facing, float wantedFacing, bool canStep);

} // namespace ts2::sim

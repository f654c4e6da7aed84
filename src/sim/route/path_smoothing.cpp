/*
 * Turns a raw route into a smoother one that keeps away from blocked grid cells. The path is first
 * pushed clear of obstacles, thinned and cut into short legs, then its points are relaxed towards
 * their neighbours and bent to meet the headings at its ends and links. Moves in the relaxing and
 * heading steps are kept only if the segment queries accept both adjoining legs. Those queries
 * share one walk over the grid's cell tree. The steps rely on their order, since the heading step
 * records pull strengths that the last relaxation reads.
 */
#include "sim/route/path_smoothing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace ts2::sim {

namespace {

// Cells are grown by this much in clearance tests, so an accepted leg stays about 0.04 from a
// blocked cell.
constexpr float kClearTolerance = 0.04f;
constexpr float kCostTolerance = 0.001f;
constexpr float kPushRadius = 0.0625f;
constexpr float kInsertStep = 0.125f;
constexpr float kSubdivideLength = 0.5f;
constexpr std::size_t kPointCap = 4096;
constexpr std::size_t kWalkDepth = 16;
constexpr float kImpassable = 1.7014117e38f;

// A walk that gave up has not seen the whole tree, so the segment queries below treat it as a
// failure, just like a stopped one.
enum class Walk { Done, Stopped, GaveUp };

// Row and column count in units of the node's own size: column 3 at size 0.5 spans x from 1.5 to
// 2.
RouteRect boxOf(const RouteGrid::Node& n) {
    return {static_cast<float>(n.column) * n.size(), static_cast<float>(n.row) * n.size(),
            static_cast<float>(n.column + 1) * n.size(), static_cast<float>(n.row + 1) * n.size()};
}

// Visits the leaves whose boxes pass the test (the root itself is never tested); `leaf` returns
// false to stop the walk.
template <class Test, class Leaf>
Walk walkGrid(const RouteGrid& grid, const Test& test, const Leaf& leaf) {
    const auto& nodes = grid.nodes();
    std::array<std::pair<std::int32_t, int>, kWalkDepth> stack{};
    std::size_t depth = 0;
    // Each entry holds a node and the next child to try, which replaces recursion with a fixed
    // stack. Node 0 is the root.
    stack[depth++] = {0, 0};
    while (depth > 0) {
        auto& top = stack[depth - 1];
        if (top.second >= 4) {
            --depth;
            continue;
        }
        const auto& parent = nodes[static_cast<std::size_t>(top.first)];
        const auto child = parent.child(top.second++);
        if (child < 0) continue;
        const auto& node = nodes[static_cast<std::size_t>(child)];
        if (!test(node)) continue;
        if (node.isLeaf()) {
            if (!leaf(child, node)) return Walk::Stopped;
            continue;
        }
        // The stack is full, so the walk ends here rather than skip this branch and report a
        // complete visit.
        if (depth == kWalkDepth) return Walk::GaveUp;
        stack[depth++] = {child, 0};
    }
    return Walk::Done;
}

float distance(float x0, float y0, float x1, float y1) {
    // Widening to double before subtracting avoids float rounding in the difference and overflow
    // when squaring.
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}
float distance(const RoutePoint& a, const RoutePoint& b) { return distance(a.x, a.y, b.x, b.y); }

// Only these kinds may be shifted by relaxation and heading pulls; other points stay where they
// are.
bool isMovable(const RoutePoint& p) {
    return p.kind == RoutePointKind::Cell || p.kind == RoutePointKind::Door || p.kind == RoutePointKind::DoorMid;
}
bool isAnchorKind(const RoutePoint& p) {
    return p.kind == RoutePointKind::LinkEntry || p.kind == RoutePointKind::LinkExit ||
           p.kind == RoutePointKind::Start || p.kind == RoutePointKind::Goal;
}

bool blocked(const SmoothingWorld& w, const RoutePoint& a, const RoutePoint& b) {
    return segmentBlocked(w, a.x, a.y, b.x, b.y, kClearTolerance);
}
bool blockedTo(const SmoothingWorld& w, const RoutePoint& a, float x, float y) {
    return segmentBlocked(w, a.x, a.y, x, y, kClearTolerance);
}

// The copy becomes a plain cell without a heading, so a point cloned from an anchor can be moved
// or dropped and never acts as an anchor itself. It keeps the other fields, including the cost.
RoutePoint insertedCopy(const RoutePoint& of, float x, float y) {
    RoutePoint p = of;
    p.kind = RoutePointKind::Cell;
    p.heading = kNoHeading;
    p.x = x;
    p.y = y;
    return p;
}

// Legs are judged between the input positions, not the pushed ones, so one point's shift does not
// alter the test of the next leg.
void keepClearOfBlockedCells(std::vector<RoutePoint>& points, const SmoothingWorld& w) {
    if (points.size() < 2) return;
    const auto input = points;
    std::vector<RoutePoint> out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto p = input[i];
        // The leg leading into a link exit is left untested and unsplit; the path only resumes at
        // the exit.
        if (i == 0 || p.kind == RoutePointKind::LinkExit) {
            out.push_back(p);
            continue;
        }
        const auto& a = input[i - 1];
        if (blocked(w, a, p)) {
            const float h = distance(a, p);
            const float step = kInsertStep / h;
            // Legs shorter than 0.25 get no extra points, and a zero-length leg gives an infinite
            // step that fails here too. A leg of length 1 has step 0.125 and gains six points, at
            // t = 0.125 to 0.75.
            if (step <= 0.5f) {
                for (int k = 1;; ++k) {
                    const float t = static_cast<float>(k) * step;
                    if (!(t < 1 - step) || out.size() >= kPointCap) break;
                    auto q = insertedCopy(p, (1 - t) * a.x + t * p.x, (1 - t) * a.y + t * p.y);
                    float dx = 0, dy = 0;
                    pushOutOfBlockedCells(w, q.x, q.y, kPushRadius, dx, dy);
                    q.x += dx;
                    q.y += dy;
                    out.push_back(q);
                }
            }
            // Anchors and the last point must keep their exact places, so only the others are
            // pushed.
            if (i + 1 != input.size() && !isAnchorKind(p)) {
                float dx = 0, dy = 0;
                pushOutOfBlockedCells(w, p.x, p.y, kPushRadius, dx, dy);
                p.x += dx;
                p.y += dy;
            }
        }
        out.push_back(p);
    }
    points = std::move(out);

    for (int sweep = 0; sweep < 5; ++sweep) {
        const auto in = points;
        std::vector<RoutePoint> kept;
        bool removed = false;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const auto& p = in[i];
            // Pushing can bunch points together. A cell within 0.1 of both neighbours goes if the
            // direct leg between them is clear; comparing with the last kept point stops a run of
            // removals from opening a large gap. Removals can enable others, hence the repeated
            // sweeps.
            if (i > 0 && i + 1 < in.size() && p.kind == RoutePointKind::Cell && distance(kept.back(), p) <= 0.1f &&
                distance(p, in[i + 1]) <= 0.1f && !blocked(w, kept.back(), in[i + 1])) {
                removed = true;
                continue;
            }
            kept.push_back(p);
        }
        points = std::move(kept);
        if (!removed) break;
    }
}

// Removes cells whose detour saves less than 0.5 of cost over the direct leg. Point costs are
// running totals along the path, so the cost between two points is the difference of theirs.
void dropSlackPoints(std::vector<RoutePoint>& points, const SmoothingWorld& w) {
    if (points.size() <= 2) return;
    const auto input = points;
    std::vector<RoutePoint> out;
    float correction = 0, pending = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto p = input[i];
        if (i > 0 && i + 1 < input.size() && p.kind == RoutePointKind::Cell) {
            const auto& last = out.back();
            const auto& next = input[i + 1];
            float c = 0;
            if (segmentCost(w, last.x, last.y, next.x, next.y, c) && c < kImpassable) {
                const float diff = next.cost - last.cost;
                // With totals 2 and 5 the stored difference is 3. A direct cost of 3.2 gives 2.7 <
                // 3, so the point goes; a direct cost of 3.6 would keep it, unless it lies within
                // 0.1 of the last kept point.
                if (c - 0.5f < diff || distance(p, last) < 0.1f) {
                    // Overwritten rather than summed over a run of drops, because the direct cost
                    // is measured from the last kept point each time.
                    pending = c - diff;
                    continue;
                }
            }
        }
        // The change in cost is carried into this point and the ones after it. In the example
        // above, the next point's total goes from 5 to 5.2.
        correction += pending;
        p.cost += correction;
        pending = 0;
        out.push_back(p);
    }
    points = std::move(out);
}

// Halves long legs until none exceeds 0.5 or a limit is reached, giving relaxation enough points
// to bend. A leg of length 3 becomes 1.5, 0.75, then 0.375 after three sweeps.
void subdividePath(std::vector<RoutePoint>& points) {
    if (points.size() < 2) return;
    for (int sweep = 0; sweep < 24; ++sweep) {
        const auto input = points;
        std::vector<RoutePoint> out{input[0]};
        bool inserted = false;
        for (std::size_t j = 1; j < input.size(); ++j) {
            const auto& p = input[j];
            const auto& a = input[j - 1];
            if (p.kind != RoutePointKind::LinkExit && out.size() < kPointCap && distance(a, p) > kSubdivideLength) {
                out.push_back(insertedCopy(p, (a.x + p.x) / 2, (a.y + p.y) / 2));
                inserted = true;
            }
            out.push_back(p);
        }
        points = std::move(out);
        if (!inserted) break;
    }
}

// Moves each free interior point part of the way to the midpoint of its neighbours. Targets come
// from the input positions, so the result does not lean towards the direction of the loop.
template <class Test>
void relaxPath(std::vector<RoutePoint>& points, float weight, const Test& test, bool reduce) {
    if (points.size() <= 2) return;
    const auto input = points;
    std::vector<RoutePoint> out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto p = input[i];
        // A point held fully by a heading has a pull of 1 and gets weight 0, so relaxing does not
        // undo the bend.
        const float w = reduce ? (1 - std::max(p.forwardPull, p.backwardPull)) * weight : weight;
        if (i > 0 && i + 1 < input.size() && isMovable(p) && w > 0) {
            const auto& a = input[i - 1];
            const auto& b = input[i + 1];
            const float tx = p.x + w * ((a.x + b.x) / 2 - p.x);
            const float ty = p.y + w * ((a.y + b.y) / 2 - p.y);
            // Tiny moves are skipped. The leg behind is tested against the neighbour's new place
            // and the leg ahead against its old one; if that neighbour moves later, it tests this
            // leg again.
            if (distance(p.x, p.y, tx, ty) > 0.0025f && test(out.back().x, out.back().y, tx, ty) &&
                test(tx, ty, b.x, b.y)) {
                p.x = tx;
                p.y = ty;
            }
        }
        out.push_back(p);
    }
    points = std::move(out);
}

struct Pulled {
    float x = 0, y = 0, strength = 0;
};

constexpr float kEighth = 0.7853982f;

float roundedToEighth(float angle) {
    if (!std::isfinite(angle)) return angle;
    return std::nearbyint(angle / kEighth) * kEighth; // ties to even
}

// A start heading kept within 40 degrees of the reference's eighth, moved in 45-degree steps.
float snappedStartHeading(float angle, float reference) {
    if (!std::isfinite(angle) || !std::isfinite(reference)) return angle;
    // The remainder brings the difference into -pi to pi, so angles on either side of the wrap
    // compare correctly.
    float offset = std::remainder(angle - reference, 6.2831855f);
    int steps = 0;
    // The limit is 40 degrees. With reference 0, an angle of 50 leaves 5 after one step and gives
    // 45, while 86 takes two steps and gives 90.
    while (offset > 0.6981317f) {
        offset -= kEighth;
        ++steps;
    }
    while (offset < -0.6981317f) {
        offset += kEighth;
        --steps;
    }
    return roundedToEighth(reference) + static_cast<float>(steps) * kEighth;
}

// Headings for the anchors that have none, from their legs.
void deriveHeadings(std::vector<RoutePoint>& points, const SmoothingOptions& options) {
    if (!options.deriveHeadings || points.size() < 2) return;
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto& p = points[i];
        // Headings already set are kept as they are, and so is their start pull.
        if (p.heading != kNoHeading) continue;
        const bool starts = p.kind == RoutePointKind::Start || p.kind == RoutePointKind::LinkExit;
        const bool ends = p.kind == RoutePointKind::Goal || p.kind == RoutePointKind::LinkEntry;
        if (starts && i + 1 < points.size()) {
            const auto& next = points[i + 1];
            float heading = std::atan2(-(next.y - p.y), next.x - p.x);
            if (options.snapHeadings) heading = snappedStartHeading(heading, options.referenceAngle);
            p.heading = heading;
            // A derived start heading is only a guess from the first leg, so it pulls at 0.2
            // instead of the full strength link exits get.
            if (p.kind == RoutePointKind::Start) p.startPull = 0.2f;
        } else if (ends && i > 0) {
            const auto& last = points[i - 1];
            float heading = std::atan2(-(p.y - last.y), p.x - last.x);
            if (options.snapHeadings) heading = roundedToEighth(heading);
            p.heading = heading;
        }
    }
}

// Bends the path near anchors so that it leaves and arrives along their headings. One pass carries
// pull forward from starts and link exits, another backward from goals and link entries, and the
// two are then blended. Both read the unmoved points.
void pullHeadings(std::vector<RoutePoint>& points, const SmoothingWorld& w) {
    if (points.size() <= 2) return;
    const auto n = points.size();
    const auto interiorMovable = [&](std::size_t i) { return i > 0 && i + 1 < n && isMovable(points[i]); };
    const auto pass = [&](bool forward) {
        std::vector<Pulled> out(n);
        float c = 0, ax = 0, ay = 0, theta = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = forward ? k : n - 1 - k;
            const auto& p = points[i];
            if (interiorMovable(i)) {
                const auto& before = points[forward ? i - 1 : i + 1];
                if (c > 0.01f) {
                    // Strength shrinks with distance walked along the path: from 1 it is 0.35
                    // after one unit and about 0.59 after half a unit.
                    c = c * std::pow(0.35f, distance(before, p));
                    const float r = distance(ax, ay, p.x, p.y);
                    const float sign = forward ? 1.0f : -1.0f;
                    // The target lies on the heading's line at the point's straight distance from
                    // the anchor. The backward pass uses the opposite sign, because the path
                    // approaches from behind the goal.
                    out[i] = {(1 - c) * p.x + c * (ax + sign * r * std::cos(theta)),
                              (1 - c) * p.y + c * (ay + sign * r * std::sin(theta)), c};
                } else {
                    out[i] = {p.x, p.y, c};
                }
                continue;
            }
            // A fixed point ends the pull of the anchor before it, so no pull passes through a
            // link.
            c = 0;
            const bool anchor = p.heading != kNoHeading &&
                                (forward ? (p.kind == RoutePointKind::Start || p.kind == RoutePointKind::LinkExit)
                                         : (p.kind == RoutePointKind::Goal || p.kind == RoutePointKind::LinkEntry));
            if (anchor) {
                ax = p.x;
                ay = p.y;
                theta = p.heading;
                c = forward && p.kind == RoutePointKind::Start ? p.startPull : 1.0f;
            }
            out[i] = {p.x, p.y, c};
        }
        return out;
    };
    const auto fwd = pass(true);
    const auto bwd = pass(false);
    const auto input = points;
    std::vector<RoutePoint> out;
    for (std::size_t i = 0; i < n; ++i) {
        auto p = input[i];
        // Stored even when the point doesn't move, since the final relaxation reduces its weight
        // by the stronger of the two.
        p.forwardPull = fwd[i].strength;
        p.backwardPull = bwd[i].strength;
        const bool moved = fwd[i].x != p.x || fwd[i].y != p.y || bwd[i].x != p.x || bwd[i].y != p.y;
        if (i > 0 && i + 1 < n && isMovable(p) && moved) {
            float wx = p.x, wy = p.y;
            const float cf = fwd[i].strength, cb = bwd[i].strength;
            // Where both pulls act, their targets are averaged by strength: 0.6 and 0.2 put the
            // point three quarters of the way to the forward target.
            if (cf > 0.001f && cb > 0.001f) {
                wx = (cf * fwd[i].x + cb * bwd[i].x) / (cf + cb);
                wy = (cf * fwd[i].y + cb * bwd[i].y) / (cf + cb);
            } else if (cf > 0.001f) {
                wx = fwd[i].x;
                wy = fwd[i].y;
            } else if (cb > 0.001f) {
                wx = bwd[i].x;
                wy = bwd[i].y;
            }
            const auto tryMove = [&](float x, float y) {
                if (!(distance(p.x, p.y, x, y) > 0.0025f)) return false;
                if (blockedTo(w, out.back(), x, y) ||
                    segmentBlocked(w, x, y, input[i + 1].x, input[i + 1].y, kClearTolerance))
                    return false;
                p.x = x;
                p.y = y;
                return true;
            };
            // If the full move is refused, a third of it is tried before the point is left in
            // place.
            if (!tryMove(wx, wy)) tryMove(0.6666f * p.x + 0.3334f * wx, 0.6666f * p.y + 0.3334f * wy);
        }
        out.push_back(p);
    }
    points = std::move(out);
}

} // namespace

// Narrows the range t0..t1 of a segment from p0 to p1 to the part between lo and hi. Going from 0
// to 4 through 1..2 leaves 0.25..0.5. A segment that only touches an edge or runs along it counts
// as outside.
bool clipSlab(float lo, float hi, float p0, float p1, float& t0, float& t1) {
    if (lo >= p0) {
        if (lo >= p1) return false;
        // Division happens only when the ends lie strictly on either side of the edge, so the
        // divisor is never zero.
        if (lo > p0 && p1 > lo) t0 = std::max(t0, (lo - p0) / (p1 - p0));
    } else if (lo > p1 && p0 > lo) {
        t1 = std::min(t1, (lo - p0) / (p1 - p0));
    }
    if (t0 > t1) return false;
    if (p0 >= hi && p1 >= hi) return false;
    if (hi > p0 && p1 > hi) t1 = std::min(t1, (hi - p0) / (p1 - p0));
    else if (hi > p1 && p0 > hi) t0 = std::max(t0, (hi - p0) / (p1 - p0));
    return t1 >= t0;
}

bool clipSegmentToBox(const RouteRect& box, float tolerance, float x0, float y0, float x1, float y1, float* length) {
    float t0 = 0, t1 = 1;
    if (!clipSlab(box.x0 - tolerance, box.x1 + tolerance, x0, x1, t0, t1)) return false;
    if (!clipSlab(box.y0 - tolerance, box.y1 + tolerance, y0, y1, t0, t1)) return false;
    // Rejects segments that merely graze a corner. A zero-length segment inside the box keeps the
    // range 0..1 and still counts as a hit.
    if (!(t1 - t0 >= 1e-5f)) return false;
    if (length) *length = distance(x0, y0, x1, y1) * (t1 - t0);
    return true;
}

// The first impassable cell stops the walk. An incomplete walk also reports blocked, so a tree
// that is too deep refuses a move rather than allowing it.
bool segmentBlocked(const SmoothingWorld& w, float x0, float y0, float x1, float y1, float tolerance) {
    const auto walk = walkGrid(
        *w.grid, [&](const RouteGrid::Node& n) { return clipSegmentToBox(boxOf(n), tolerance, x0, y0, x1, y1); },
        [&](std::int32_t cell, const RouteGrid::Node&) { return w.passage(cell).passable; });
    return walk != Walk::Done;
}

// True when the segment crosses passable cells of a single cost, which keeps early relaxation from
// dragging the path into ground of another cost.
bool segmentUniform(const SmoothingWorld& w, float x0, float y0, float x1, float y1) {
    bool first = true;
    double firstCost = 0;
    const auto walk = walkGrid(
        *w.grid, [&](const RouteGrid::Node& n) { return clipSegmentToBox(boxOf(n), kClearTolerance, x0, y0, x1, y1); },
        [&](std::int32_t cell, const RouteGrid::Node&) {
            const auto p = w.passage(cell);
            if (!p.passable || p.cost > kImpassable) return false;
            if (first) {
                first = false;
                firstCost = p.cost;
                return true;
            }
            // Compared with the first cell rather than the previous one, so small differences
            // can't add up along the segment.
            return std::fabs(p.cost - firstCost) <= kCostTolerance;
        });
    return walk == Walk::Done;
}

// Sums length times cost over the cells crossed: half a unit at cost 2 and half at cost 4 come to
// about 3. On a false return the cost must not be used.
bool segmentCost(const SmoothingWorld& w, float x0, float y0, float x1, float y1, float& cost) {
    double sum = 0;
    bool impassable = false;
    const auto walk = walkGrid(
        *w.grid, [&](const RouteGrid::Node& n) { return clipSegmentToBox(boxOf(n), kCostTolerance, x0, y0, x1, y1); },
        [&](std::int32_t cell, const RouteGrid::Node& n) {
            const auto p = w.passage(cell);
            if (p.cost > kImpassable) {
                impassable = true;
                return false;
            }
            float inside = 0;
            clipSegmentToBox(boxOf(n), kCostTolerance, x0, y0, x1, y1, &inside);
            sum += static_cast<double>(inside) * p.cost;
            return true;
        });
    if (impassable) {
        cost = std::numeric_limits<float>::max();
        return false;
    }
    cost = static_cast<float>(sum);
    return walk == Walk::Done;
}

// Adds to dx and dy the shift that takes a point out to the given radius from blocked cells.
// Callers start both at 0 and apply the shift themselves.
void pushOutOfBlockedCells(const SmoothingWorld& w, float x, float y, float radius, float& dx, float& dy) {
    walkGrid(
        *w.grid,
        [&](const RouteGrid::Node& n) {
            const float half = n.size() / 2 + radius;
            const float cx = (static_cast<float>(n.column) + 0.5f) * n.size();
            const float cy = (static_cast<float>(n.row) + 0.5f) * n.size();
            return std::fabs(x - cx) < half && std::fabs(y - cy) < half;
        },
        [&](std::int32_t cell, const RouteGrid::Node& n) {
            if (w.passage(cell).passable) return true;
            const float cx = (static_cast<float>(n.column) + 0.5f) * n.size();
            const float cy = (static_cast<float>(n.row) + 0.5f) * n.size();
            const float ox = x - cx, oy = y - cy, l = n.size() / 2 + radius;
            // The cell's two diagonals pick the nearest side. For size 0.5 and radius 0.0625, l is
            // 0.3125; a point 0.1 right of the centre and 0.2 towards lower y gets dy = -0.1125,
            // which puts it exactly on the grown edge.
            if (ox + oy < 0) {
                if (ox >= oy) dy = std::min(dy, -(l + oy));
                else dx = std::min(dx, -(l + ox));
            } else {
                if (ox >= oy) dx = std::max(dx, l - ox);
                else dy = std::max(dy, l - oy);
            }
            return true;
        });
}

void smoothPath(std::vector<RoutePoint>& points, const SmoothingWorld& w, const SmoothingOptions& options) {
    // Any non-finite coordinate or cost leaves the path untouched, as does a missing grid or
    // passage function.
    for (const auto& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.cost)) return;
    if (!w.grid || !w.passage) return;
    keepClearOfBlockedCells(points, w);
    dropSlackPoints(points, w);
    subdividePath(points);
    const auto uniform = [&](float x0, float y0, float x1, float y1) { return segmentUniform(w, x0, y0, x1, y1); };
    const auto clear = [&](float x0, float y0, float x1, float y1) {
        return !segmentBlocked(w, x0, y0, x1, y1, kClearTolerance);
    };
    // Runs before headings are derived, so they come from smoothed legs rather than the raw first
    // and last steps.
    for (int i = 0; i < 8; ++i) relaxPath(points, 0.45f, uniform, false);
    deriveHeadings(points, options);
    pullHeadings(points, w);
    // The last passes even out kinks left by the heading pulls. They need only clear legs, not
    // uniform cost, and act less on points near anchors.
    for (int i = 0; i < 2; ++i) relaxPath(points, 0.325f, clear, true);
}

} // namespace ts2::sim

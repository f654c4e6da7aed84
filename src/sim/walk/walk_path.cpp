/*
 * Turns a route into a smooth curve that can be asked for a point by distance walked, and chooses
 * the headings for short walks. densePath adds lead-out, in-between and lead-in points, and
 * buildWalkPath uses them as controls of a cubic B-spline and stores the running arc length at
 * each sample. pointAt and nearestDistance read those tables, so controls, lengths and buckets
 * must come from the same build. Headings are atan2(-dy, dx) throughout, which is why the sine is
 * subtracted from y when a point is laid along a heading.
 */
#include "sim/walk/walk_path.hpp"

#include "sim/route/route_facing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace ts2::sim {
namespace {

// A last guard on densePath's output. The route and fill limits keep it to about 12,300 points, so
// the final points are not cut off by it.
constexpr std::size_t kMaxPoints = 100000;
constexpr std::size_t kMaxRoutePoints = 8192;
// Points laid between route points in all. A route on a lot asks for a few hundred; huge or
// damaged coordinates would ask for millions, and each costs 32 samples, so past this budget
// legs go straight from route point to route point.
constexpr std::size_t kMaxFillPoints = 4096;
// Building and look-up must share this number, as sample k of span s is stored at index 32 * s +
// k.
constexpr int kSamples = 32;

float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

using SplineWeights = std::array<float, 4>;

// Uniform cubic B-spline weights, which add up to 1. At t = 0 they are 1/6, 4/6, 1/6 and 0, so the
// curve passes near its controls rather than through them.
SplineWeights splineWeights(float t) {
    const float u = 1 - t, t2 = t * t, t3 = t2 * t;
    return {u * u * u / 6, (3 * t3 - 6 * t2 + 4) / 6, (-3 * t3 + 3 * t2 + 3 * t + 1) / 6, t3 / 6};
}

// Reads controls s to s + 3, so s must be below spanCount.
PathXY spline(const std::vector<PathXY>& c, std::size_t s, const SplineWeights& w) {
    return {w[0] * c[s].first + w[1] * c[s + 1].first + w[2] * c[s + 2].first + w[3] * c[s + 3].first,
            w[0] * c[s].second + w[1] * c[s + 1].second + w[2] * c[s + 2].second + w[3] * c[s + 3].second};
}

PathXY spline(const std::vector<PathXY>& c, std::size_t s, float t) { return spline(c, s, splineWeights(t)); }

// Plain square root of the sum: hypot's extra range is not needed at lot scale and costs a lot here.
float norm(float x, float y) { return std::sqrt(x * x + y * y); }
float dist(PathXY a, PathXY b) { return norm(b.first - a.first, b.second - a.second); }

std::vector<PathXY> copyPoints(const std::vector<RoutePoint>& points) {
    std::vector<PathXY> r;
    r.reserve(std::min(points.size(), kMaxRoutePoints));
    // Stops one short of the limit to leave room for the route's last point. 8191 points are
    // copied whole; with 8192 or more, the first 8191 and the last are kept.
    for (std::size_t i = 0; i < points.size() && i + 1 < kMaxRoutePoints; ++i)
        r.emplace_back(finiteOr0(points[i].x), finiteOr0(points[i].y));
    if (points.size() >= kMaxRoutePoints) // an overlong route still ends where it ends
        r.emplace_back(finiteOr0(points.back().x), finiteOr0(points.back().y));
    return r;
}

std::size_t spanCount(const WalkPath& p) { return p.controls.size() < 4 ? 0 : p.controls.size() - 3; }

// The index of the first length above x (the size when none): a branch-free binary search, as
// walkers ask for points every tick and the data-dependent branches of a plain search mispredict.
std::size_t upperIndex(const std::vector<float>& lengths, float x) {
    // Needs a non-empty, ascending list, since the last line reads *base. For lengths 0, 1, 2, 3
    // and x = 1.5 the base settles on index 1, and the final test makes it 2.
    const float* base = lengths.data();
    std::size_t n = lengths.size();
    while (n > 1) {
        const std::size_t half = n / 2;
        base = base[half] <= x ? base + half : base;
        n -= half;
    }
    return static_cast<std::size_t>(base - lengths.data()) + (*base <= x ? 1 : 0);
}

// The first sample index whose length is above x, searching only x's bucket when the path has them.
std::size_t sampleAbove(const WalkPath& p, float x) {
    // Entry b of the buckets is the first sample index whose length is above b * bucketWidth. A
    // path without buckets, such as one of zero length, is searched in full.
    const auto& L = p.lengths;
    const std::size_t n = p.buckets.size();
    if (n < 2 || !(p.bucketWidth > 0)) return upperIndex(L, x);
    auto start = [&](std::size_t b) { return static_cast<float>(b) * p.bucketWidth; };
    // Negative quotients are raised to 0 before the conversion to an unsigned type, and n - 2
    // keeps b + 1 a valid index.
    std::size_t b = std::min(n - 2, static_cast<std::size_t>(std::max(0.0f, x / p.bucketWidth)));
    while (b > 0 && start(b) > x) --b; // rounding of the division
    if (start(b) > x) return upperIndex(L, x);
    const std::size_t lo = p.buckets[b];
    // If rounding left x at or past the next bucket's start, the search runs to the end of the
    // list instead of missing the answer.
    const std::size_t hi = x < start(b + 1) ? p.buckets[b + 1] : L.size();
    // No sample length falls inside this bucket, so the first one above its start is also the
    // first one above x.
    if (lo >= hi) return lo;
    const float* base = L.data() + lo;
    std::size_t m = hi - lo;
    while (m > 1) {
        const std::size_t half = m / 2;
        base = base[half] <= x ? base + half : base;
        m -= half;
    }
    return static_cast<std::size_t>(base - L.data()) + (*base <= x ? 1 : 0);
}

// The point at arc length x. `index`, when given, holds the entry found by the last look-up (or
// SIZE_MAX) and receives this one's, so nearby lengths further on need no second search.
PathXY pointAtLength(const WalkPath& p, float x, std::size_t* index = nullptr) {
    if (!std::isfinite(x)) x = 0;
    x = std::clamp(x, 0.0f, p.lengths.back());
    const auto& L = p.lengths;
    std::size_t i;
    // The remembered entry is usable only if it does not lie past x, because the scan runs
    // forwards only; otherwise a fresh search is made.
    if (index && *index < L.size() && L[*index] <= x) {
        i = *index;
        while (i < L.size() && L[i] <= x) ++i;
    } else {
        i = sampleAbove(p, x);
    }
    // At the full length no entry is above x, so the index is pulled back to the last sample.
    i = std::min(i, L.size() - 1);
    std::size_t lo = i == 0 ? 0 : i - 1, hi = i == 0 ? 1 : i;
    if (index) *index = lo;
    float diff = L[hi] - L[lo];
    // Repeated controls give neighbouring samples equal lengths; the test avoids dividing by zero.
    float e = diff > 0 ? (x - L[lo]) / diff : 0.0f;
    // Turns a sample index back into span and parameter: lo = 70 with e = 0.5 is span 2 at t = 6.5
    // / 32, about 0.2.
    std::size_t s = std::min(spanCount(p) - 1, lo / kSamples);
    float t = std::clamp((static_cast<float>(lo - kSamples * s) + e) / kSamples, 0.0f, 1.0f);
    return spline(p.controls, s, t);
}

} // namespace

std::vector<PathXY> densePath(const std::vector<RoutePoint>& route, float a, float b, float& finalHeading) {
    // Set before the early returns, so an empty or one-point route hands back b unchanged.
    finalHeading = b;
    auto pts = copyPoints(route);
    std::vector<PathXY> out;
    if (pts.empty()) return out;
    if (!std::isfinite(a)) a = 0;
    const float E = std::isfinite(b) ? roundToOctant(b) : 0.0f;
    auto add = [&](PathXY p) {
        if (out.size() < kMaxPoints) out.push_back(p);
    };
    add(pts[0]);
    if (pts.size() == 1) return out;
    PathXY anchor = pts[0];
    float o = 1;
    float m = dist(pts[0], pts[1]);
    if (m > 0) {
        // The lead-out point lies about a third of the first leg away, at most 0.25: a leg of 0.6
        // gives 0.2, a leg of 3 gives 0.25. It makes the curve leave along h instead of straight
        // at the next point.
        o = std::min(0.3333f * m, 0.25f);
        float h = snapTowards(a, pts[1].first - pts[0].first, pts[1].second - pts[0].second);
        anchor = {pts[0].first + o * std::cos(h), pts[0].second - o * std::sin(h)};
        add(anchor);
    }
    PathXY stretch{0, 0};
    std::size_t fill = kMaxFillPoints;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        // Each leg adds its own starting point, so the lead-out point goes in twice and the
        // route's end is left for after the loop. A leg of zero length sets o to 0, which keeps
        // its point from being repeated.
        if (o > 0) add(anchor);
        const float dx = pts[i].first - anchor.first, dy = pts[i].second - anchor.second;
        o = norm(dx, dy);
        // Five pieces per unit: a leg of 2 gives k = 10 and nine points between. The cap comes
        // before the cast because converting a float too large for the integer type is undefined.
        auto k = static_cast<std::size_t>(std::min(100000.0f, 5 * o));
        // k pieces need k - 1 points. With the budget used up k is at most 1, and the leg stays
        // bare.
        if (k > fill + 1) k = fill + 1;
        fill -= k > 0 ? k - 1 : 0;
        for (std::size_t j = 1; j < k; ++j) {
            float f = static_cast<float>(j) / static_cast<float>(k);
            add({anchor.first + dx * f, anchor.second + dy * f});
        }
        // Keeps the last piece as a vector, since its direction and length shape the arrival
        // below. Legs shorter than 0.2 have k = 0 and count as one piece.
        stretch = k == 0 ? PathXY{dx, dy} : PathXY{dx / static_cast<float>(k), dy / static_cast<float>(k)};
        anchor = pts[i];
    }
    const float last = norm(stretch.first, stretch.second);
    const float v = last > 0 ? std::atan2(-stretch.second, stretch.first) : a;
    float d = wrapAngle(E - v);
    int n = 0;
    // Takes whole eighth turns off the gap between wanted facing and walking direction until at
    // most 40 degrees remain. Wanted 90 and walking at 20 leaves 70, then 25, so n = 1 and the
    // arrival heading is 45. As 45 is taken from more than 40, the rest stays above -5 and the
    // second loop does not undo the first.
    while (d > kDegrees40 && n < 8) {
        ++n;
        d -= kQuarterPi;
    }
    while (d < -kDegrees40 && n > -8) {
        --n;
        d += kQuarterPi;
    }
    const float F = E - static_cast<float>(n) * kQuarterPi;
    finalHeading = F;
    const float q = std::min(0.3333f * last, 0.25f);
    // Lies behind the end as seen along F, so the curve comes in with that heading.
    add({pts.back().first - q * std::cos(F), pts.back().second + q * std::sin(F)});
    add(pts.back());
    return out;
}

WalkPath buildWalkPath(const std::vector<RoutePoint>& points, float a, float b, bool straight) {
    std::vector<PathXY> poly;
    // A straight path ignores both headings and any points in between; with fewer than two points
    // it takes the ordinary way.
    if (straight && points.size() >= 2) {
        poly = {{points.front().x, points.front().y}, {points.back().x, points.back().y}};
    } else {
        float ignored = 0;
        poly = densePath(points, a, b, ignored);
    }
    WalkPath p;
    if (poly.empty()) return p;
    // Needed for the straight case, whose coordinates have not been through copyPoints.
    for (auto& q : poly) q = {finiteOr0(q.first), finiteOr0(q.second)};
    p.controls.reserve(poly.size() + 6);
    // Three more copies at each end make four equal controls, which pin the curve to the route's
    // exact start and end. Two points become 8 controls, 5 spans and 161 lengths.
    p.controls.insert(p.controls.end(), 3, poly.front());
    p.controls.insert(p.controls.end(), poly.begin(), poly.end());
    p.controls.insert(p.controls.end(), 3, poly.back());
    // A single point would leave seven equal controls; four are enough for the one span that the
    // look-ups need.
    if (poly.size() == 1) p.controls.resize(4);
    const std::size_t spans = spanCount(p);
    p.lengths.reserve(spans * kSamples + 1);
    p.lengths.push_back(0);
    // Every span is sampled at the same parameters: their weights once.
    static const auto sampleWeights = [] {
        std::array<SplineWeights, kSamples + 1> w{};
        for (int k = 0; k <= kSamples; ++k)
            w[static_cast<std::size_t>(k)] = splineWeights(static_cast<float>(k) / kSamples);
        return w;
    }();
    PathXY prev = p.controls.front();
    float sum = 0;
    for (std::size_t s = 0; s < spans; ++s) {
        // Starts at 1 because a span's sample 0 is the last sample of the span before.
        for (int k = 1; k <= kSamples; ++k) {
            PathXY q = spline(p.controls, s, sampleWeights[static_cast<std::size_t>(k)]);
            sum += dist(prev, q);
            p.lengths.push_back(sum);
            prev = q;
        }
    }
    // Zero or overflowed lengths get no buckets, which sends sampleAbove to the full search.
    if (std::isfinite(sum) && sum > 0) {
        // Aims at about eight lengths per bucket: 161 lengths give 20 buckets and 21 entries, the
        // extra one closing the last bucket.
        const std::size_t n = std::max<std::size_t>(1, p.lengths.size() / 8);
        p.bucketWidth = sum / static_cast<float>(n);
        p.buckets.resize(n + 1);
        std::size_t i = 0;
        for (std::size_t b = 0; b <= n; ++b) {
            const float start = static_cast<float>(b) * p.bucketWidth;
            while (i < p.lengths.size() && p.lengths[i] <= start) ++i;
            p.buckets[b] = static_cast<std::uint32_t>(i);
        }
    }
    return p;
}

PathPoint WalkPath::pointAt(float d) const {
    if (controls.empty()) return {};
    if (lengths.size() < 2) return {controls[0].first, controls[0].second, std::nullopt};
    const float L = lengths.back();
    if (!std::isfinite(d)) d = 0;
    const float c = std::clamp(d, 0.0f, L);
    // Steps back near the end so that both probes stay on the path: with L = 5 and d = 5 they are
    // at 4.99 and 5. The position itself still comes from c.
    const float m = std::min(std::max(L - 0.01f, 0.0f), c);
    std::size_t index = SIZE_MAX; // none yet: the first look-up searches
    const PathXY p1 = pointAtLength(*this, m, &index);
    const PathXY p2 = pointAtLength(*this, m + 0.01f, &index);
    const PathXY at = m == c ? p1 : pointAtLength(*this, c, &index);
    PathPoint r{at.first, at.second, std::nullopt};
    // Where the probes coincide there is no direction, so the heading stays empty instead of
    // becoming a meaningless 0.
    if (dist(p1, p2) > 0.000001f) r.heading = std::atan2(-(p2.second - p1.second), p2.first - p1.first);
    return r;
}

// Compares whole samples only and returns the stored length of the closest, without refining
// between samples. Samples before from are skipped, so the result does not move backwards along
// the path; a from past the end gives the full length.
float WalkPath::nearestDistance(float x, float y, float from) const {
    const float L = length();
    if (!std::isfinite(from)) from = 0;
    float best = std::clamp(from, 0.0f, L);
    if (lengths.size() < 2) return best;
    const std::size_t spans = spanCount(*this);
    float bestDist = INFINITY;
    for (std::size_t j = 0; j < lengths.size(); ++j) {
        if (lengths[j] < from) continue;
        PathXY q;
        if (j == 0) {
            q = spline(controls, 0, 0);
        } else {
            // Sample j is taken as the end of its span: j = 32 is span 0 at t = 1, and j = 33 is
            // span 1 at t = 1/32.
            std::size_t s = std::min(spans - 1, (j - 1) / kSamples);
            q = spline(controls, s, static_cast<float>(j - kSamples * s) / kSamples);
        }
        float dd = dist(q, {x, y});
        // The strict comparison keeps the earlier of two equally near samples.
        if (dd < bestDist) {
            bestDist = dd;
            best = lengths[j];
        }
    }
    return best;
}

WalkHeadings walkHeadings(const std::vector<RoutePoint>& points, float a, float b, bool canStep) {
    if (!std::isfinite(a)) a = 0;
    const float D = std::isfinite(b) ? roundToOctant(b) : 0.0f;
    WalkHeadings h{false, a, a, D, std::nullopt};
    if (points.size() < 2) return h;
    auto pts = copyPoints(points);
    float S = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) S += dist(pts[i - 1], pts[i]);
    // Special headings are for short moves only: at most 0.75 along the route and 0.5 between its
    // ends. Others keep the defaults set above.
    if (!(S > 0) || !std::isfinite(S) || S > 0.75f || dist(pts.front(), pts.back()) > 0.5f) return h;
    auto straightTo = [&] {
        h.straight = true;
        // The whole turn is made before moving, so the Sim already has its final facing while it
        // covers the distance.
        h.turnTo = h.startHeading = D;
        return h;
    };
    // Lengths above 0.25 and up to 0.75 go straight whatever canStep says; the tests below are for
    // still shorter moves.
    if (S > 0.25f) return straightTo();
    if (canStep) {
        const float dx = pts.back().first - pts.front().first, dy = pts.back().second - pts.front().second;
        const float mv = std::atan2(-dy, dx);
        // Goes straight when the move points at least a quarter turn away from both facings, or
        // when the facings agree within 0.01. Facing 0, ending at 45 and moving towards 180 gives
        // gaps of 180 and 135, so it applies.
        if ((std::fabs(wrapAngle(mv - a)) >= kPi / 2 && std::fabs(wrapAngle(mv - D)) >= kPi / 2) ||
            std::fabs(wrapAngle(D - a)) < 0.01f)
            return straightTo();
    }
    const float l = snapTowards(a, pts[1].first - pts[0].first, pts[1].second - pts[0].second);
    h.turnTo = h.startHeading = l;
    float F = 0;
    // Run only for the arrival heading; the points are thrown away. F can differ from D by whole
    // eighth turns, so D is stored separately as the final facing.
    densePath(points, l, D, F);
    h.endHeading = F;
    h.finalFacing = D;
    return h;
}

} // namespace ts2::sim

/*
 * Walks a ray's hits in order and decides whether it reaches its target or its end. The position s
 * moves from 0 towards 1, and e places each hit within the stretch still ahead. Hits at the
 * source, permitted walls and pass-through objects are stepped over; another hit ends the trace.
 */
#include "sim/route/ray_trace.hpp"

#include <cmath>

namespace ts2::sim {

std::pair<bool, std::int16_t> traceHits(const std::vector<RayHit>& hits, const RayFilter& filter) {
    auto container = [&](std::int16_t id) -> std::int16_t { return filter.containerOf ? filter.containerOf(id) : 0; };
    const std::int16_t a = container(filter.from);
    const std::int16_t b = filter.target ? container(filter.target) : 0;
    const bool hasTarget = filter.target != 0;
    double s = 0;
    int n = 1;
    bool passedWall = false;
    std::int16_t lastPassed = 0;
    std::size_t i = 0;
    // A fraction out of 0..1 (or not a number) would stall the position; each hit is also taken
    // once only, so a damaged answer can never hold the tick.
    auto fractionOf = [](double f) { return std::isnan(f) ? 0.0 : std::fmin(std::fmax(f, 0.0), 1.0); };
    while (true) {
        while (i < hits.size() && fractionOf(hits[i].fraction) < s) ++i;
        if (i >= hits.size() || s >= 1)
            return passedWall ? std::pair<bool, std::int16_t>{false, -1} : std::pair<bool, std::int16_t>{true, 0};
        const RayHit& h = hits[i++];
        const double e = (fractionOf(h.fraction) - s) / (1 - s);
        // Steps just past the hit, by 0.1% of the remaining ray: from s = 0 a hit at 0.5 gives s =
        // 0.501, so one at 0.5005 is skipped.
        s += (e + 0.001) * (1 - s);
        if (h.kind == 1) return {false, -1};
        if (h.kind == 2) {
            // One wall is allowed, plus two more per object passed through. After a wall, only
            // hitting the target counts as success.
            if (n <= 0) return {false, -1};
            --n;
            passedWall = true;
            continue;
        }
        const std::int16_t f = h.object;
        if (filter.fromIsSlot) {
            const std::int16_t cf = container(f);
            if (f == filter.from || (a != 0 && f == a) || (b != 0 && f == b) ||
                (cf != 0 && (cf == filter.from || cf == filter.target)))
                continue;
        }
        if (e < 0.00001 && (f == filter.from || (a != 0 && f == a))) continue;
        if (hasTarget && (f == filter.target || (b != 0 && f == b))) {
            // A target slot counts only when hit at the very end of the ray; an earlier hit goes
            // on to the pass-through test.
            if (!filter.targetIsSlot || e > 0.99999) return {true, f};
        }
        if (filter.passThrough && filter.letsRayPass && filter.letsRayPass(f) && f != lastPassed) {
            n += 2;
            lastPassed = f;
            continue;
        }
        return {false, f};
    }
}

} // namespace ts2::sim

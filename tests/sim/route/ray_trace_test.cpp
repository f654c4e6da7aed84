/*
 * Feeds hand-made hit lists to traceHits and checks whether the ray gets through and which id it
 * reports. The filters grow out of one another by copying, so each differs from its base in one or
 * two settings. A row pairs a hit list with a filter and the expected answer, where id -1 reports
 * a wall or lot part and 0 reports nothing met.
 */
#include "sim/route/ray_trace.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2::sim;

// An object hit has kind 0 and a fraction along the ray, 0 at the start and 1 at the end; walls
// below use kind 2 and no id.
RayHit obj(std::int16_t id, double f) { return {0, id, f}; }
RayHit wall(double f) { return {2, 0, f}; }

TEST(RayTrace, JudgesHits) {
    RayFilter plain;
    plain.from = 1;
    RayFilter toTarget = plain;
    toTarget.target = 5;
    RayFilter passing = plain;
    passing.passThrough = true;
    passing.letsRayPass = [](std::int16_t id) { return id == 7; };
    RayFilter slotTarget = toTarget;
    slotTarget.targetIsSlot = true;
    RayFilter fromSlot = toTarget;
    fromSlot.fromIsSlot = true;
    // Start 1 sits in 9, target 5 sits in 8, and 6 sits in 1. None of these related objects stops
    // the ray in the row that uses this filter.
    fromSlot.containerOf = [](std::int16_t id) -> std::int16_t { return id == 1 ? 9 : id == 5 ? 8 : id == 6 ? 1 : 0; };

    struct Row {
        const char* what;
        std::vector<RayHit> hits;
        const RayFilter* filter;
        bool reached;
        std::int16_t id;
    };
    const Row rows[] = {
        {"no hits", {}, &plain, true, 0},
        {"one wall", {wall(0.5)}, &plain, false, -1},
        {"two walls", {wall(0.3), wall(0.6)}, &plain, false, -1},
        {"lot part", {{1, 0, 0.2}}, &plain, false, -1},
        {"wall then target", {wall(0.3), obj(5, 0.8)}, &toTarget, true, 5},
        {"blocker", {obj(3, 0.4), obj(5, 0.8)}, &toTarget, false, 3},
        {"own body at the start", {obj(1, 0), obj(5, 0.8)}, &toTarget, true, 5},
        {"own body further on", {obj(1, 0.5)}, &plain, false, 1},
        {"pass through twice", {obj(7, 0.2), wall(0.4), wall(0.5), wall(0.6)}, &passing, false, -1},
        {"passed object blocks again", {obj(7, 0.2), obj(7, 0.4)}, &passing, false, 7},
        {"slot target early", {obj(5, 0.5)}, &slotTarget, false, 5},
        {"slot target at the end", {obj(5, 1.0)}, &slotTarget, true, 5},
        {"from slot ignores containers",
         {obj(9, 0.3), obj(8, 0.4), obj(6, 0.5), obj(1, 0.6), obj(5, 0.9)},
         &fromSlot,
         true,
         5},
        // Damaged answers: a NaN or out-of-range fraction is read within 0..1 and never hangs.
        {"nan fraction", {obj(1, NAN), obj(1, NAN)}, &plain, true, 0},
        {"negative and huge", {wall(-5), obj(5, 1e300)}, &toTarget, true, 5},
    };
    for (const auto& r : rows) {
        auto [reached, id] = traceHits(r.hits, *r.filter);
        EXPECT_EQ(reached, r.reached) << r.what;
        EXPECT_EQ(id, r.id) << r.what;
    }
}

} // namespace

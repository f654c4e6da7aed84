// Walking's hot paths: building the walk path and plan of a 30-point route, a point of the walk path
// at a distance, and judging the 100 hits of a ray.

#include "sim/loco_planner.hpp"
#include "sim/ray_trace.hpp"
#include "sim/walk_path.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace ts2::sim;

// Steps of 0.8 in x and 0.6 up or down in y make each leg 1.0 long (0.64 + 0.36 = 1), and the
// route bends at each inner point: 30 points give 29 legs.
std::vector<RoutePoint> zigzag(int n) {
    std::vector<RoutePoint> r;
    for (int i = 0; i < n; ++i) {
        RoutePoint p;
        p.x = 10.0f + 0.8f * static_cast<float>(i);
        p.y = 10.0f + ((i % 2) ? 0.6f : 0.0f);
        r.push_back(p);
    }
    return r;
}

LocoClip clip(float distance, float speed, float velocity) {
    LocoClip c;
    c.name = "clip";
    c.distance = distance;
    c.speed = speed;
    c.velocity = velocity;
    c.duration = 1000;
    return c;
}

WalkRequest request(float length) {
    WalkRequest r;
    r.length = length;
    r.start = LocoBlend{clip(0.5f, 0.001f, 1), clip(0.7f, 0.0012f, 2), false};
    r.stop = LocoBlend{clip(0.5f, 0.001f, 1), clip(0.7f, 0.0012f, 2), false};
    r.altStop = r.stop;
    r.variants.push_back({LocoBlend{clip(1.0f, 0.0015f, 1), clip(1.4f, 0.002f, 2), false}, 1});
    // The wanted speed lies between those of the variant's two clips, 0.0015 and 0.002.
    r.speed = r.naturalSpeed = 0.0018f;
    r.slowSpeed = 0.001f;
    return r;
}

void BM_WalkPathAndPlan30Points(benchmark::State& state) {
    const auto route = zigzag(30);
    for (auto _ : state) {
        // The route is built outside the loop and not timed; the request, with its clips and their
        // name strings, is made anew in each pass and counts.
        WalkPath path = buildWalkPath(route, 0, 1.5707964f, false);
        WalkPlan plan = planWalk(request(path.length()));
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_WalkPathAndPlan30Points);

void BM_WalkPathPointAt(benchmark::State& state) {
    const WalkPath path = buildWalkPath(zigzag(30), 0, 0, false);
    const float length = path.length();
    float d = 0;
    for (auto _ : state) {
        d += 0.37f;
        // One subtraction is enough to wrap while the path is longer than a step: d passes length
        // by at most 0.37.
        if (d > length) d -= length;
        benchmark::DoNotOptimize(path.pointAt(d));
    }
}
BENCHMARK(BM_WalkPathPointAt);

void BM_TraceHits100(benchmark::State& state) {
    std::vector<RayHit> hits;
    // Even hits carry 1, the same as filter.from, and odd ones 7, which containerOf puts in 1; the
    // last value rises from 0.0 to 0.99.
    for (int i = 0; i < 100; ++i) hits.push_back({0, static_cast<std::int16_t>(i % 2 ? 7 : 1), i / 100.0});
    RayFilter filter;
    filter.from = 1;
    filter.passThrough = true;
    filter.letsRayPass = [](std::int16_t) { return false; };
    filter.fromIsSlot = true;
    filter.containerOf = [](std::int16_t id) -> std::int16_t { return id == 7 ? 1 : 0; };
    for (auto _ : state) benchmark::DoNotOptimize(traceHits(hits, filter));
}
BENCHMARK(BM_TraceHits100);

} // namespace

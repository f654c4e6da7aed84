// Walking's hot paths: building the walk path and plan of a 30-point route (alone and as a Sim's
// walk planning), a point of the walk path at a distance, judging the 100 hits of a ray, and a tick
// of ten Sims walking their routes.

#include "../../../tests/sim/vm_fixture.hpp"
#include "sim/route/ray_trace.hpp"
#include "sim/vm/vm_ray_trace.hpp"
#include "sim/walk/goto_primitives.hpp"
#include "sim/walk/loco_planner.hpp"
#include "sim/walk/walk_path.hpp"
#include "sim/walk/walk_planning.hpp"
#include "sim/world.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>

namespace {

using namespace ts2::sim;

// Each step goes 0.8 along x and 0.6 up or down in y, so every segment is 1.0 long and every inner
// point is a corner. Thirty points run from x = 10 to 33.2.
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
    // Copies stop, so it has to come after stop is set.
    r.altStop = r.stop;
    r.variants.push_back({LocoBlend{clip(1.0f, 0.0015f, 1), clip(1.4f, 0.002f, 2), false}, 1});
    // The wanted speed lies between the variant's two clips, 0.0015 and 0.002, so neither clip
    // matches it alone.
    r.speed = r.naturalSpeed = 0.0018f;
    r.slowSpeed = 0.001f;
    return r;
}

void BM_WalkPathAndPlan30Points(benchmark::State& state) {
    const auto route = zigzag(30);
    for (auto _ : state) {
        WalkPath path = buildWalkPath(route, 0, 1.5707964f, false);
        // The plan needs the length of the finished path. The request is built inside the loop
        // too, so its cost is part of the figure.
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
        // Wraps the distance so that it stays within the path: with a length of 29, 28.9 + 0.37 =
        // 29.27 becomes 0.27. One subtraction is enough because the step is much shorter than the
        // path.
        if (d > length) d -= length;
        benchmark::DoNotOptimize(path.pointAt(d));
    }
}
BENCHMARK(BM_WalkPathPointAt);

void BM_TraceHits100(benchmark::State& state) {
    std::vector<RayHit> hits;
    // Hits come in rising order from 0 to 0.99. Even ones are on object 1, where the ray starts,
    // and odd ones on object 7, which containerOf places in object 1, so each hit is tied to the
    // ray's start.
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

// Heap allocations, counted for the walking ticks below.
static std::atomic<std::uint64_t> allocations{0};
// Counts before allocating, so a failed request is counted as well. A zero size becomes one byte
// because malloc(0) may return null.
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct WalkBench : ts2::test::VmFixture {
    WalkBench() {
        for (const char* name : {"a-male-walk-alt0-normal", "a-male-walkShort-alt0-normal", "a-turnAndGo-alt-0",
                                 "a-turnAndStop-alt-0", "a-step-0"}) {
            LocoClip c;
            c.name = name;
            // Distance, duration and speed agree: 0.0016 per ms over 1000 ms gives 1.6.
            c.distance = 1.6f;
            c.duration = 1000;
            c.speed = 0.0016f;
            c.kind = 100;
            clips[name] = c;
        }
        // The callback keeps a pointer to this fixture, so a WalkBench must not be copied or
        // moved: a copy would go on reading the clips of the first one. An unknown name yields no
        // clip instead of an error.
        world.clipLookup = [this](const std::string& name) -> std::optional<LocoClip> {
            const auto it = clips.find(name);
            if (it == clips.end()) return std::nullopt;
            return it->second;
        };
    }
    std::map<std::string, LocoClip> clips;
};

void BM_PlanWalkFor30Points(benchmark::State& state) {
    WalkBench f;
    ts2::sim::vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    Walking w;
    for (const auto& p : zigzag(30)) w.leg.points.emplace_back(p.x, p.y);
    // The walk has to start on the first point of its own route.
    w.startX = w.leg.points[0].first;
    w.startY = w.leg.points[0].second;
    for (auto _ : state) {
        ts2::sim::vm_detail::planWalkFor(exec, *f.sim, w);
        benchmark::DoNotOptimize(w.plan.length);
    }
}
BENCHMARK(BM_PlanWalkFor30Points);

// Ten Sims walking long routes with Go To Routing Slot, one tick per iteration.
void BM_TenWalkersTick(benchmark::State& state) {
    using namespace ts2;
    WalkBench f;
    // Installed before a thread runs, because the tree below depends on these primitives.
    installWalkingPrimitives(f.vm);
    f.obj->x = 100 << 16;
    f.obj->y = 10 << 16;
    // Hands out a ready-made route, so the search for a route is not part of the tick. It has 41
    // points 2.4 apart in x: a Sim at x = 2 is led to x = 98, with y moving by 0.3 at the odd
    // points.
    f.world.slotRoute = [](const SimObject& s, const SimObject&, const slot::Entry&,
                           const std::vector<std::optional<ModelBone>>&) {
        SlotRoute r;
        const float x = static_cast<float>(s.x) / 65536, y = static_cast<float>(s.y) / 65536;
        for (int i = 0; i <= 40; ++i) r.points.emplace_back(x + 2.4f * static_cast<float>(i), y + (i % 2 ? 0.3f : 0));
        r.facing = 2;
        return r;
    };
    f.code.defs[test::kObjGuid]->kindThreeSlots.resize(1);
    f.code.put(test::kSimGroup, 0x1000,
               test::tree("Go", {test::op(45, bhav::kReturnTrue, bhav::kReturnFalse, {0, 0, 1, 0, 1})}));
    std::vector<SimObject*> sims{f.sim};
    for (int i = 1; i < 10; ++i)
        sims.push_back(f.world.newObject(test::kSimGroup, f.code.definition(test::kSimGuid)->type, 0));
    for (std::size_t i = 0; i < sims.size(); ++i) {
        SimObject* s = sims[i];
        s->personData()[sim::person::age] = 30;
        s->x = 2 << 16;
        // Positions are in units of 1/65536. The Sims start in lanes two apart, y = 2 to 20, much
        // wider than the 0.3 swing of the routes.
        s->y = static_cast<std::int32_t>((2 + 2 * i) << 16);
        s->objectData[od::direction] = 2;
        test::startThread(f.code, *s, 0x1000);
        // Has to follow startThread, since it changes the frame which that call put on the stack.
        s->thread.frames.back().stackObject = f.obj->id;
    }
    std::uint64_t quiet = 0, ticks = 0;
    for (auto _ : state) {
        f.world.clockMs += 33.0;
        // Taken anew for each tick, so the counter gives the share of ticks without allocation,
        // not an average that a few planning ticks would dominate.
        const std::uint64_t before = allocations.load(std::memory_order_relaxed);
        for (SimObject* s : sims) {
            // The walk has ended, so the Sim starts over. The pause keeps this out of the time but
            // not out of the allocation count, so a restart that allocates makes the tick not
            // quiet. Only x is put back, as the route's last point, number 40, has the y it began
            // with.
            if (s->thread.frames.empty()) {
                state.PauseTiming();
                s->x = 2 << 16;
                test::startThread(f.code, *s, 0x1000);
                s->thread.frames.back().stackObject = f.obj->id;
                state.ResumeTiming();
            }
            benchmark::DoNotOptimize(f.vm.runObjectThread(*s));
        }
        ++ticks;
        if (allocations.load(std::memory_order_relaxed) == before) ++quiet;
    }
    state.counters["ticks without allocation"] = static_cast<double>(quiet) / static_cast<double>(ticks);
}
BENCHMARK(BM_TenWalkersTick);

} // namespace

// Walk plans and ray judgements from arbitrary figures: planWalk, planShortStep, stopAt, the walk
// path, walker contact and traceHits must neither crash nor hang on any request or answer.

#include "sim/walk/walking.hpp"
#include "sim/route/ray_trace.hpp"
#include "sim/walk/loco_planner.hpp"
#include "sim/walk/walk_path.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// A cursor over the input that never runs past its end: a value that can't be read in full comes
// back as zero. With fewer than four bytes left, f() consumes nothing, but b() can still take
// them. Floats are copied bit for bit, so NaN, infinities and denormals all occur.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    float f() {
        float v = 0;
        if (size >= 4) {
            std::memcpy(&v, data, 4);
            data += 4;
            size -= 4;
        }
        return v;
    }
    std::uint8_t b() {
        if (!size) return 0;
        --size;
        return *data++;
    }
};

// Each field is read in its own statement, which fixes the byte order. A clip takes 25 bytes: six
// floats and one byte for the kind.
ts2::sim::LocoClip clipFrom(Bytes& in) {
    ts2::sim::LocoClip c;
    c.duration = in.f();
    c.distance = in.f();
    c.phase = in.f();
    c.velocity = in.f();
    c.speed = in.f();
    c.turn = in.f();
    c.kind = static_cast<std::int16_t>(in.b());
    return c;
}

ts2::sim::LocoBlend blendFrom(Bytes& in) {
    ts2::sim::LocoBlend b;
    b.main = clipFrom(in);
    // The low bit decides whether a second clip follows, so a blend takes 27 or 52 bytes.
    if (in.b() & 1) b.second = clipFrom(in);
    b.mirrored = in.b() & 1;
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2::sim;
    Bytes in{data, size};
    const std::uint8_t which = in.b();
    // The first byte picks one of three groups of calls: walk plans, short steps with paths and
    // contact, or ray hits.
    if (which % 3 == 0) {
        WalkRequest r;
        r.length = in.f();
        if (in.b() & 1) r.start = blendFrom(in);
        if (in.b() & 1) r.stop = blendFrom(in);
        if (in.b() & 1) r.altStop = blendFrom(in);
        // Braced values are evaluated left to right, so the blend is read before its number. At
        // most 23 variants are made, and zeros fill them once the input runs out.
        for (int n = in.b() % 24; n > 0; --n) r.variants.push_back({blendFrom(in), in.f()});
        r.speed = in.f();
        r.naturalSpeed = in.f();
        r.slowSpeed = in.f();
        r.scale = in.f();
        WalkPlan plan = planWalk(r);
        std::vector<ClipInPlay> out;
        const float t = in.f();
        plan.clipsAt(plan.distanceAt(t), out, true);
        (void)plan.weightAt(t);
        std::optional<LocoBlend> stop;
        if (in.b() & 1) stop = blendFrom(in);
        (void)plan.stopAt(in.f(), stop, in.f(), in.f());
        plan.clipsAt(in.f(), out, false);
    } else if (which % 3 == 1) {
        std::vector<StepClip> answers;
        for (int n = in.b() % 4; n > 0; --n) answers.push_back({blendFrom(in), in.f()});
        std::size_t asked = 0;
        // Ignores the figure it is asked about and deals the answers in turn, so three answers
        // come as 0, 1, 2, 0. With no answers it offers no clip at all.
        StepChooser chooser = [&](float) -> std::optional<StepClip> {
            if (answers.empty()) return std::nullopt;
            return answers[asked++ % answers.size()];
        };
        std::optional<LocoClip> still;
        if (in.b() & 1) still = clipFrom(in);
        (void)planShortStep(in.f(), in.f(), in.f(), chooser, still);
        std::vector<RoutePoint> route;
        for (int n = in.b() % 40; n > 0; --n) {
            RoutePoint p;
            p.x = in.f();
            p.y = in.f();
            route.push_back(p);
        }
        const WalkPath path = buildWalkPath(route, in.f(), in.f(), in.b() & 1);
        (void)path.pointAt(in.f());
        (void)path.nearestDistance(in.f(), in.f(), in.f());
        (void)walkHeadings(route, in.f(), in.f(), in.b() & 1);
        const WalkerPose a0{in.f(), in.f(), in.f(), in.f()}, a1{in.f(), in.f(), in.f(), in.f()};
        const WalkerPose b0{in.f(), in.f(), in.f(), in.f()}, b1{in.f(), in.f(), in.f(), in.f()};
        // A contact time, when there is one, must lie from 0 to 1. The test is negated as a whole
        // so that NaN, which fails both comparisons, traps too.
        if (const auto m = walkerContactTime(a0, a1, b0, b1); m && !(*m >= 0 && *m <= 1)) __builtin_trap();
        (void)collisionStepMs(in.f());
    } else {
        std::vector<RayHit> hits;
        // Up to 255 hits may be asked for, but the loop also stops when the input is used up.
        for (int n = in.b(); n > 0 && in.size; --n) {
            RayHit h;
            h.kind = in.b() % 4;
            // Hits, from and target all draw their ids from 0 to 7, so matches between them are
            // common.
            h.object = static_cast<std::int16_t>(in.b() % 8);
            double f = in.f();
            // Replaces the fraction with one far beyond float range: 2 becomes 2e300, and 1e10
            // overflows to infinity.
            if (in.b() & 1) f = static_cast<double>(in.f()) * 1e300;
            h.fraction = f;
            hits.push_back(h);
        }
        RayFilter filter;
        filter.from = static_cast<std::int16_t>(in.b() % 8);
        filter.target = static_cast<std::int16_t>(in.b() % 8);
        const std::uint8_t flags = in.b();
        filter.fromIsSlot = flags & 1;
        filter.targetIsSlot = flags & 2;
        filter.passThrough = flags & 4;
        // Containers here run in circles: 1 is in 3 and 3 in 1, while 0 and 4 contain themselves.
        // A trace that follows containers without a bound would never end.
        filter.containerOf = [](std::int16_t id) -> std::int16_t { return static_cast<std::int16_t>((id * 3) % 8); };
        filter.letsRayPass = [](std::int16_t id) { return id % 2 == 1; };
        (void)traceHits(hits, filter);
    }
    return 0;
}

/*
 * Plays back a finished walk plan: time since the start becomes a distance through the speed
 * segments, and that distance becomes a set of weighted clips with their phases. The result of
 * distanceAt suits clipsAt, while duration and weightAt say how long the walk holds and how
 * strongly its pose counts. Nothing here changes the plan, and a non-finite time or distance
 * passed in is read as 0. Times are milliseconds and speeds are tiles per millisecond.
 */
#include "sim/walk/walk_plan.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {
namespace {

constexpr float kPiF = 3.14159265f;

float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

} // namespace

// Linear in distance: with main at 0.5 and second at 1.0, x = 0.75 gives 0.5. Equal distances
// return early because the division would be by zero.
float LocoBlend::mainWeight(float x) const {
    if (!second || second->distance == main.distance) return 1.0f;
    return std::clamp((second->distance - x) / (second->distance - main.distance), 0.0f, 1.0f);
}

std::pair<float, float> WalkClip::cycleAt(float x) const {
    float p = 0;
    if (hasRamp && x > rampStart) {
        float T = rampDuration;
        if (T <= 0) {
            p = 1;
        } else {
            float s0 = rampStartSpeed, s1 = rampEndSpeed, dx = x - rampStart, tau;
            if (std::fabs(s0 - s1) < 0.00001f) {
                tau = (s0 + s1 <= 0) ? T : 2 * dx / (s0 + s1);
            } else {
                // Solves dx = s0 * tau + a * tau^2 for the time spent in the ramp. Slowing from
                // 0.002 to 0.001 over 400 ms, dx = 0.35 gives tau = 200 and p = 0.5. A negative D
                // means dx is further than the ramp can reach, so it counts as over.
                float a = (s1 - s0) / (2 * T);
                float D = 4 * a * dx + s0 * s0;
                tau = (std::isnan(D) || D < 0) ? T : (std::sqrt(D) - s0) / (2 * a);
            }
            p = std::clamp(finiteOr0(tau / T), 0.0f, 1.0f);
        }
    }
    float e;
    // The ramp spans half a cycle, added to the cycles already walked at rampStart so that the
    // phase does not jump there.
    if (p >= 1) e = (x - rampOrigin) / endLength;
    else if (p > 0) e = (x - rampStart) / rampDistance * 0.5f + (rampStart - cycleOrigin) / length;
    else e = (x - cycleOrigin) / length;
    e = finiteOr0(e);
    return {(1 - p) * length + p * endLength, e - std::floor(e)};
}

float WalkPlan::rawDuration() const {
    float s = 0;
    for (const auto& seg : speeds) s += seg.duration;
    return s;
}

float WalkPlan::topSpeed() const {
    float top = 0;
    for (const auto& seg : speeds) top = std::max({top, seg.startSpeed, seg.endSpeed});
    const float perSecond = top * 1000.0f;
    return std::isfinite(perSecond) ? perSecond : 0.0f;
}

float WalkPlan::duration() const {
    float s = rawDuration();
    if (!std::isfinite(s) || s < 0) return 0;
    if (s >= kWalkBlendTime) s -= kWalkOverlap;
    return s;
}

float WalkPlan::distanceAt(float t) const {
    if (!std::isfinite(t) || t < 0) t = 0;
    float r = t, s = 0;
    for (const auto& seg : speeds) {
        if (r <= 0) break;
        float m = std::min(seg.duration, r);
        // Mean speed over the part used, times that part: from 0 to 0.002 over 400 ms, the first
        // 200 ms give 200 * 0.0005 = 0.1 tiles.
        s += m * (seg.startSpeed + (seg.endSpeed - seg.startSpeed) * m / (2 * seg.duration));
        r -= m;
    }
    if (!std::isfinite(s)) return 0;
    return std::clamp(s, 0.0f, std::max(length, 0.0f));
}

float WalkPlan::weightAt(float t) const {
    if (!std::isfinite(t)) t = 0;
    float D = duration();
    float raw = rawDuration();
    float b = 1;
    // A long enough walk begins at half weight, 116.665 / 233.33, and is full 116.665 ms later; a
    // shorter one starts at full weight.
    if (!speeds.empty() && !(raw < kWalkBlendTime)) b = std::clamp((t + kWalkOverlap) / kWalkBlendTime, 0.0f, 1.0f);
    float a = 1 - std::clamp((t - D) / kWalkBlendTime, 0.0f, 1.0f);
    return std::min(a, b) * 0.999f + 0.001f;
}

void WalkPlan::clipsAt(float c, std::vector<ClipInPlay>& out, bool normalise) const {
    out.clear();
    if (!std::isfinite(c)) c = 0;
    for (const auto& clip : clips) {
        if (c < clip.start - clip.blend / 2) continue;
        float f = (clip.start <= c && c <= clip.end) ? 1.0f : 0.0f;
        if (clip.blend > 0) {
            float h = std::clamp(
                std::min((clip.end - c + clip.blend / 2) / clip.blend, (c - clip.start + clip.blend / 2) / clip.blend),
                0.0f, 1.0f);
            // Half the blend lies on each side of an edge, so h is 0.5 exactly at start. Two clips
            // sharing an edge and a blend width add up to 1 across it.
            f = (1 - std::cos(kPiF * h)) / 2;
        }
        if (!(f > 0)) continue;
        float k, phase;
        if (clip.kind == 1) {
            std::tie(k, phase) = clip.cycleAt(c);
        } else {
            k = clip.length;
            phase = clip.end > clip.start ? std::clamp((c - clip.start) / (clip.end - clip.start), 0.0f, 1.0f) : 1.0f;
        }
        float m = clip.variantBlend ? clip.variantBlend->mainWeight(k) : clip.clips.mainWeight(k);
        f *= clip.weight;
        // Only a step turns the Sim; a mirrored clip turns the other way.
        auto turnOf = [&](const LocoClip& l) {
            if (clip.kind != 3) return 0.0f;
            return clip.clips.mirrored ? -l.turn : l.turn;
        };
        if (f * m > 0.001f)
            out.push_back({&clip.clips.main, f * m, phase, clip.clips.mirrored, turnOf(clip.clips.main)});
        if (clip.clips.second && (1 - m) * f > 0.001f)
            out.push_back({&*clip.clips.second, (1 - m) * f, phase, clip.clips.mirrored, turnOf(*clip.clips.second)});
    }
    if (normalise && !out.empty()) {
        float sum = 0;
        for (const auto& e : out) sum += e.weight;
        if (sum > 0)
            for (auto& e : out) e.weight /= sum;
    }
}

} // namespace ts2::sim

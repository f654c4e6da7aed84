/*
 * Turns a requested walk length into a plan of animation clips laid along the distance and speed
 * segments laid along the time. planWalk sanitises a copy of its request, has layoutWalk split the
 * length between start clip, walk cycles and stop clip, derives a speed profile from that split,
 * then lets fitProfile and segmentsOf turn the profile into segments. Very short moves go through
 * planShortStep, which uses one or two step clips and a single constant speed. WalkPlan::stopAt
 * rewrites an existing plan in place so that it ends early, reusing the same profile code. Clip
 * kinds are 0 start, 1 cycle, 2 stop and 3 step.
 */
#include "sim/walk/loco_planner.hpp"

#include "sim/route/route_facing.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {
namespace {

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
// A NaN would pass through std::clamp unchanged, so it is first replaced by 0, as is an infinity,
// and then held to the range.
float clampFinite(float v, float lo, float hi) { return std::clamp(finiteOr(v, 0), lo, hi); }

// A blend without a second clip counts its main clip as both ends of its range, so callers can
// interpolate without a special case.
const LocoClip& longer(const LocoBlend& b) { return b.second ? *b.second : b.main; }

// The length of a blend at a velocity, when its second clip is faster than its main one.
std::optional<float> lengthAtVelocity(const std::optional<LocoBlend>& b, float k) {
    // The strict velocity comparison also keeps the division below from being by zero.
    if (!b || !b->second || !(b->second->velocity > b->main.velocity)) return std::nullopt;
    const auto &m = b->main, &s = *b->second;
    return m.distance +
           (s.distance - m.distance) * std::clamp((k - m.velocity) / (s.velocity - m.velocity), 0.0f, 1.0f);
}

// The share of the walk cycle's main clip whose velocity matches the blend at length a.
std::optional<float> velocityFit(const std::optional<LocoBlend>& b, float a, float k1, float k2) {
    // This is the inverse direction of lengthAtVelocity: length a gives a position between the two
    // clips, that position gives a velocity g, and g gives the share. The share is 1 when g equals
    // k1 and 0 when it equals k2; a length or velocity outside the ranges gives no answer rather
    // than a clamped one.
    if (!b || !b->second || !(k2 > k1) || !(b->second->distance > b->main.distance)) return std::nullopt;
    const auto &m = b->main, &s = *b->second;
    float f = (a - m.distance) / (s.distance - m.distance);
    if (!(f >= 0 && f <= 1)) return std::nullopt;
    float g = (1 - f) * m.velocity + f * s.velocity;
    if (!(k1 <= g && g <= k2)) return std::nullopt;
    return (k2 - g) / (k2 - k1);
}

// Makes the profile cover distance x by shrinking the other phases if they are too long, and then
// giving the cruise whatever remains. Callers must have set every other field first, since
// cruiseTime is overwritten here.
void fitProfile(SpeedProfile& p, float x) {
    auto allButCruise = [&] {
        return p.startClipTime * p.startClipSpeed + p.stopClipTime * p.stopClipSpeed +
               (p.cruiseSpeed + p.rampUpFrom) * p.rampUpTime / 2 + (p.cruiseSpeed + p.rampDownTo) * p.rampDownTime / 2;
    };
    float a = allButCruise();
    if (a > x + 0.000001f && a > 0) {
        // Distance is speed times time, so scaling both by the square root of the ratio scales
        // distance by the ratio. With x = 1 and a = 4, k is 0.5: half the speed for half the time
        // gives a quarter of the distance.
        float k = std::sqrt(x / a);
        p.startClipTime *= k;
        p.stopClipTime *= k;
        p.rampUpTime *= k;
        p.rampDownTime *= k;
        p.startClipSpeed *= k;
        p.stopClipSpeed *= k;
        // The extra 0.98 makes the ramps fall slightly short of their share, which leaves some
        // distance for the cruise.
        p.cruiseSpeed *= 0.98f * k;
        p.rampUpFrom *= 0.98f * k;
        p.rampDownTo *= 0.98f * k;
    }
    // The added 0.01 makes the speeds cover slightly more than x, so rounding does not leave the
    // walk short of its end.
    p.cruiseTime = p.cruiseSpeed > 0 ? std::fabs((x - allButCruise() + 0.01f) / p.cruiseSpeed) : 0.0f;
}

std::vector<SpeedSegment> segmentsOf(const SpeedProfile& p) {
    // Where the profile has no ramp, a transition of up to 50 time units replaces the jump in
    // speed. Half of it is taken from each neighbouring phase, and since its mean speed is the
    // average of the two, the distance covered does not change.
    const float pu = p.rampUpTime == 0 ? std::min({50.0f, p.startClipTime, p.cruiseTime}) : 0.0f;
    const float qd = p.rampDownTime == 0 ? std::min({50.0f, p.stopClipTime, p.cruiseTime}) : 0.0f;
    std::vector<SpeedSegment> out;
    auto add = [&](float a, float b, float d) {
        // Phases without a positive duration are left out, so the result can have fewer than five
        // segments or none.
        if (!(d > 0) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(d)) return;
        out.push_back({std::max(a, 0.0f), std::max(b, 0.0f), d});
    };
    add(p.startClipSpeed, p.startClipSpeed, p.startClipTime - pu / 2);
    add(p.rampUpTime > 0 ? p.rampUpFrom : p.startClipSpeed, p.cruiseSpeed, p.rampUpTime > 0 ? p.rampUpTime : pu);
    add(p.cruiseSpeed, p.cruiseSpeed, p.cruiseTime - pu / 2 - qd / 2);
    add(p.cruiseSpeed, p.rampDownTime > 0 ? p.rampDownTo : p.stopClipSpeed, p.rampDownTime > 0 ? p.rampDownTime : qd);
    add(p.stopClipSpeed, p.stopClipSpeed, p.stopClipTime - qd / 2);
    return out;
}

WalkClip newClip(std::uint32_t kind, const LocoBlend& b, float start, float end, float blend, float length) {
    WalkClip c;
    c.kind = kind;
    c.clips = b;
    c.start = start;
    c.end = end;
    c.blend = blend;
    c.length = c.endLength = length;
    return c;
}

} // namespace

LocoClip sanitizedClip(LocoClip c) {
    c.duration = clampFinite(c.duration, 0, 3600000);
    c.distance = clampFinite(c.distance, 0, 1000);
    c.phase = clampFinite(c.phase, 0, 1);
    c.velocity = clampFinite(c.velocity, -1000, 1000);
    c.speed = clampFinite(c.speed, 0, 1);
    c.turn = clampFinite(c.turn, -kTwoPi, kTwoPi);
    return c;
}

// The mirrored flag is kept as it is; only the clips' numbers are brought into range.
LocoBlend sanitizedBlend(LocoBlend b) {
    b.main = sanitizedClip(std::move(b.main));
    if (b.second) b.second = sanitizedClip(std::move(*b.second));
    return b;
}

// Scale is applied here to the variants' distances only, not to start and stop. It stays set in
// the request, so sanitising the same request twice would scale the variants twice.
void sanitizeRequest(WalkRequest& r) {
    r.length = clampFinite(r.length, 0, 100000);
    r.scale = clampFinite(r.scale, 0, 10);
    for (auto* b : {&r.start, &r.stop, &r.altStop})
        if (*b) **b = sanitizedBlend(std::move(**b));
    std::vector<WalkVariant> taken;
    float sum = 0;
    for (auto& v : r.variants) {
        if (taken.size() >= 20) break;
        WalkVariant t{sanitizedBlend(std::move(v.clips)), clampFinite(v.weight, 0, 1)};
        t.clips.main.distance *= r.scale;
        if (t.clips.second) t.clips.second->distance *= r.scale;
        sum += t.weight;
        taken.push_back(std::move(t));
    }
    // Later code relies on at least one variant and on weights that add up to 1. An empty list
    // gets one clip of zero length, which makes planWalk lay no cycles; if all weights are 0, the
    // first variant takes the full weight.
    if (taken.empty()) taken.push_back({LocoBlend{}, 1});
    for (auto& t : taken) t.weight = sum > 0 ? t.weight / sum : 0.0f;
    if (!(sum > 0)) taken.front().weight = 1;
    r.variants = std::move(taken);
    r.speed = clampFinite(r.speed, 0, 1);
    r.naturalSpeed = clampFinite(r.naturalSpeed, 0, 1);
    r.slowSpeed = clampFinite(r.slowSpeed, 0, 1);
}

// Averages distance and velocity by weight, so the weights must already add up to 1. A variant
// without a second clip adds its main clip to the second average as well; the other clip fields
// keep their defaults.
LocoBlend blendVariants(const std::vector<WalkVariant>& variants) {
    LocoBlend out;
    bool anySecond = false;
    LocoClip second;
    for (const auto& v : variants) {
        out.main.distance += v.weight * v.clips.main.distance;
        out.main.velocity += v.weight * v.clips.main.velocity;
        anySecond = anySecond || v.clips.second.has_value();
        second.distance += v.weight * longer(v.clips).distance;
        second.velocity += v.weight * longer(v.clips).velocity;
    }
    if (anySecond) out.second = second;
    return out;
}

// Splits the length between start, cycles and stop. Each part has a short form, its main clip, and
// a long form, its second clip; the method looks for the mix of the two that adds up to the
// length. The suffixes 1 and 2 below mark the short and long form.
WalkLayout layoutWalk(const WalkRequest& r) {
    WalkLayout lay;
    const float x = r.length;
    auto dists = [](const std::optional<LocoBlend>& b) {
        return b ? std::pair{b->main.distance, longer(*b).distance} : std::pair{0.0f, 0.0f};
    };
    const auto [S1, S2] = dists(r.start);
    const auto [E1, E2] = dists(r.stop);
    const LocoBlend V = blendVariants(r.variants);
    const float C1 = V.main.distance, C2 = longer(V).distance, K1 = V.main.velocity, K2 = longer(V).velocity;
    const float s = S1 + E1, L = S2 + E2;
    if (x <= 0.9f * L) {
        // w is the share of the short forms. With s = 1, L = 2 and x = 1.5 it is 0.5, and start
        // and stop together come to 1.5. Below s it stays 1, and the next step shrinks both clips
        // in proportion to fit x.
        const float w = s >= L ? 1.0f : std::min(1.0f, 1 - (x - s) / (L - s));
        lay.startLength = S2 * (1 - w) + S1 * w;
        lay.stopLength = E2 * (1 - w) + E1 * w;
        if (x < s) {
            const float sum = lay.startLength + lay.stopLength;
            lay.startLength = sum > 0 ? x * lay.startLength / sum : 0.0f;
            lay.stopLength = x - lay.startLength;
        } else {
            auto fs = velocityFit(r.start, lay.startLength, K1, K2);
            auto fe = velocityFit(r.stop, lay.stopLength, K1, K2);
            // Start and stop already fill the whole length here, so the cycle count stays 0. The
            // cycle length is set only so that planWalk can lay a cycle across the seam between
            // them, and only when both clips match a velocity of the cycle.
            if (fs && fe) {
                const float h = (*fs + *fe) / 2;
                lay.laysCycles = true;
                lay.cycleLength = lay.lastCycleLength = (1 - h) * C2 + h * C1;
            }
        }
        return lay;
    }
    const auto SK1 = lengthAtVelocity(r.start, K1), SK2 = lengthAtVelocity(r.start, K2);
    auto pairOf = [&](const std::optional<LocoBlend>& b) {
        auto a1 = lengthAtVelocity(b, K1), a2 = lengthAtVelocity(b, K2);
        // Lengths matched to the cycle's velocities are used only if both the start and this stop
        // clip have them; otherwise the plain clip distances serve.
        if (SK1 && SK2 && a1 && a2) return std::pair{std::pair{*a1, *a2}, true};
        return std::pair{dists(b), false};
    };
    const auto stopPair = pairOf(r.stop);
    const auto P = stopPair.first;
    const bool fromVelocities = stopPair.second;
    const auto A = pairOf(r.altStop ? r.altStop : r.stop).first;
    const auto T = fromVelocities ? std::pair{*SK1, *SK2} : std::pair{S1, S2};
    const auto [T1, T2] = T;
    float t = 0;
    std::pair<float, float> Q = P;
    auto chooseStop = [&] {
        // An odd number of half cycles ends on the opposite half of the cycle, which calls for the
        // alternative stop.
        lay.useAltStop = static_cast<long>(2 * t) % 2 == 1;
        Q = lay.useAltStop ? A : P;
    };
    if (C2 > 0) {
        // Counts in half cycles of the long form, rounded up. With C2 = 2, T2 = P.second = 1 and x
        // = 7, five halves are needed, so t is 2.5 and the alternative stop is chosen.
        t = std::min(std::ceil(std::max((x - T2 - P.second) / (C2 / 2), 0.0f)), 100000.0f) / 2;
        chooseStop();
        // The alternative stop may be shorter than the one the count was based on, so up to two
        // more half cycles are added until the long forms reach x.
        for (int i = 0; i < 2; ++i) {
            if (x > t * C2 + Q.second + T2) {
                t += 0.5f;
                chooseStop();
            }
        }
    }
    const auto [Q1, Q2] = Q;
    const float longest = t * C2 + Q2 + T2, shortest = t * C1 + Q1 + T1;
    float u = 1, w = 1, n = t;
    if (shortest < longest) {
        float r0 = (longest - x) / (longest - shortest);
        // Rather than shorten all steps by more than 0.3 of the range, half a cycle is taken out
        // of the count and its distance becomes the leftover, over which the walk slows down.
        if (r0 > 0.3f && t >= 0.5f) {
            n = t - 0.5f;
            const float div = (t - 0.25f) * (C1 - C2) + (T1 - T2);
            for (int i = 10; i >= 0; --i) {
                u = static_cast<float>(i) / 10;
                // Solves for the share w of the start and cycles, given share u for the stop, with
                // t - 0.25 cycles at the first length and a quarter cycle at the last. The loop
                // starts with the shortest stop and lengthens it until w is no longer negative. As
                // n is t - 0.5, the leftover is a quarter of each cycle length unless w gets
                // clamped.
                r0 = div == 0 ? 1.0f
                              : (x - T2 - (t - 0.25f) * C2 - ((1 - u) * C2 + u * C1) / 4 - u * Q1 - (1 - u) * Q2) / div;
                if (r0 >= 0) break;
            }
        } else {
            u = r0;
        }
        w = std::clamp(r0, 0.0f, 1.0f);
    }
    lay.laysCycles = x >= S1 + E1;
    lay.cycleLength = w * C1 + (1 - w) * C2;
    lay.startLength = (1 - w) * T2 + w * T1;
    lay.stopLength = (1 - u) * Q2 + u * Q1;
    lay.cycles = n;
    lay.leftover = x - lay.startLength - lay.cycleLength * n - lay.stopLength;
    // This also turns a negative rest into 0, because planWalk takes any positive leftover as a
    // slowing stretch.
    if (lay.leftover < 0.001f) lay.leftover = 0;
    lay.lastCycleLength = (1 - u) * C2 + u * C1;
    return lay;
}

// Works on a copy, so the caller's request stays unsanitised and can be used again.
WalkPlan planWalk(const WalkRequest& request) {
    WalkRequest r = request;
    sanitizeRequest(r);
    const float x = r.length;
    WalkPlan plan;
    plan.length = x;
    const WalkLayout lay = layoutWalk(r);
    if (lay.useAltStop && r.altStop) r.stop = r.altStop;

    SpeedProfile p;
    float b = r.speed > 0 && r.naturalSpeed > 0 ? r.speed / r.naturalSpeed : 1.0f;
    const float c = r.start ? longer(*r.start).distance : 0.0f, d = r.stop ? longer(*r.stop).distance : 0.0f;
    const float e = 0.9f * (c + d);
    // f runs from 0 at 0.9 of the long start and stop to 1 at length 4, and blends the cruise from
    // slow to full speed. With e = 2, a length of 3 gives 0.5; a length of 1 gives -0.5, which
    // keeps the slow speed and divides the clip speed factor by 1.5.
    const float f = 4 - e > 0 ? (x - e) / (4 - e) : 1.0f;
    float g;
    if (f <= 0) {
        b = b / (1 - f);
        g = 0;
    } else {
        g = std::min(f, 1.0f);
    }
    p.cruiseSpeed = (1 - g) * r.slowSpeed + g * r.speed;
    p.startClipSpeed = r.start ? b * longer(*r.start).speed : 0.0f;
    p.stopClipSpeed = r.stop ? b * longer(*r.stop).speed : 0.0f;
    p.startClipTime = p.startClipSpeed > 0 ? lay.startLength / p.startClipSpeed : 0.0f;
    p.stopClipTime = p.stopClipSpeed > 0 ? lay.stopLength / p.stopClipSpeed : 0.0f;
    const float o = 0.7f * p.cruiseSpeed + 0.3f * r.slowSpeed;
    p.rampUpFrom = p.rampDownTo = p.cruiseSpeed;
    // Each ramp spans at most two cycles and at most half of them, so the two cannot overlap: 3
    // cycles give 1.5 each, 6 give 2 each.
    const float q = std::min(2.0f, lay.cycles / 2);
    if (lay.cycles > 1 && o + p.cruiseSpeed > 0) {
        p.rampUpFrom = o;
        // Time is distance over mean speed, hence twice the distance over the sum of the end
        // speeds.
        p.rampUpTime = 2 * q * lay.cycleLength / (o + p.cruiseSpeed);
    }
    if (r.stop && (lay.leftover > 0 || lay.cycles > 1) && o + p.cruiseSpeed > 0) {
        p.rampDownTo = o;
        p.rampDownTime = 2 * (lay.leftover > 0 ? lay.leftover : q * lay.cycleLength) / (o + p.cruiseSpeed);
    }
    fitProfile(p, x);
    plan.speeds = segmentsOf(p);

    float l = 0.2f;
    // The blend stays shorter than either end clip, so a very short clip is not all blend.
    if (r.start) l = std::min(l, 0.95f * lay.startLength);
    if (r.stop) l = std::min(l, 0.95f * lay.stopLength);
    l = std::max(l, 0.0f);
    if (r.start) plan.clips.push_back(newClip(0, *r.start, 0, lay.startLength, l, lay.startLength));
    if (lay.laysCycles && lay.cycleLength > 0 && lay.lastCycleLength > 0) {
        WalkClip t;
        t.kind = 1;
        t.blend = l;
        t.length = lay.cycleLength;
        t.endLength = lay.lastCycleLength;
        if (r.variants.size() > 1) t.variantBlend = blendVariants(r.variants);
        float B = 0.5f;
        if (r.start) {
            B = r.start->main.phase;
            // A mirrored start clip ends half a cycle away, wrapped into 0 to 1: phase 0.75
            // becomes 0.25.
            if (r.start->mirrored) B = B + 0.5f - std::floor(B + 0.5f);
        }
        // Places the cycle's origin B cycles before the end of the start clip, so the cycle takes
        // over at the phase where that clip leaves off.
        t.cycleOrigin = lay.startLength - B * lay.cycleLength;
        t.rampOrigin = (x - lay.stopLength) -
                       (lay.cycles + B - std::max(std::ceil(lay.cycles + B - 1), 0.0f)) * lay.lastCycleLength;
        if (lay.leftover > 0) {
            t.hasRamp = true;
            t.rampStart = (x - lay.stopLength) - lay.leftover;
            t.rampDistance = lay.leftover;
            t.rampStartSpeed = p.cruiseSpeed;
            t.rampEndSpeed = p.rampDownTo;
            t.rampDuration = p.rampDownTime;
        }
        auto overlap = [&](const LocoBlend& bl, float len) {
            // Lets the cycle reach up to 9 percent into the neighbouring clip. The reach shrinks
            // with the clip's turn and is 0 from half a turn on.
            return std::max(0.0f, 1 - std::fabs(bl.main.turn) / kPi) * 0.09f * (len - l / 2);
        };
        t.start = lay.startLength - (r.start ? overlap(*r.start, lay.startLength) : 0.0f);
        t.end = (x - lay.stopLength) + (r.stop ? overlap(*r.stop, lay.stopLength) : 0.0f);
        // Every variant with weight gets its own clip over the same span and with the same
        // origins, so they stay in step while mixed.
        for (const auto& v : r.variants) {
            if (!(v.weight > 0)) continue;
            WalkClip cl = t;
            cl.clips = v.clips;
            cl.weight = v.weight;
            plan.clips.push_back(std::move(cl));
        }
    }
    if (r.stop) plan.clips.push_back(newClip(2, *r.stop, x - lay.stopLength, x, l, lay.stopLength));
    return plan;
}

// Covers a short distance with the step nearest the wanted direction, mixed with a neighbouring
// one when the angles differ. Gives nothing without a chooser, a positive length, a step that
// reaches far enough or a positive speed.
std::optional<WalkPlan> planShortStep(float d, float direction, float scale, const StepChooser& chooser,
                                      const std::optional<LocoClip>& stepInPlace) {
    d = clampFinite(d, 0, 100000);
    direction = clampFinite(direction, -kPi, kPi);
    scale = std::clamp(finiteOr(scale, 1), 0.01f, 100.0f);
    if (!chooser || d <= 0) return std::nullopt;
    struct Slot {
        LocoBlend blend;
        float angle = 0;
        float weight = 0;
        bool filled = false;
    };
    Slot slots[2];
    // Asks for a step at e and fills the slot when it fits; returns the answer and whether it fit.
    auto ask = [&](float e, Slot& slot) -> std::pair<std::optional<StepClip>, bool> {
        auto answer = chooser(e);
        if (!answer) return {std::nullopt, false};
        LocoBlend blend = sanitizedBlend(answer->clips);
        blend.main.distance *= scale;
        if (blend.second) blend.second->distance *= scale;
        const float o = blend.main.distance, t = longer(blend).distance;
        // A step whose longest form falls short of d cannot be used, but its answer is still
        // returned so the caller knows one existed.
        if (!(d <= t)) return {answer, false};
        // The step's shortest form overshoots d, so it is mixed with a standing clip of distance 0
        // to allow anything in between.
        if (d < o && stepInPlace) {
            LocoClip still = sanitizedClip(*stepInPlace);
            still.distance = 0;
            blend = LocoBlend{still, blend.main, blend.mirrored};
        }
        slot = {std::move(blend), answer->angle, 1, true};
        return {answer, true};
    };
    float e = direction, h = 0;
    auto [first, fits] = ask(e, slots[0]);
    if (first) {
        if (!fits) {
            ask(e, slots[1]);
        } else {
            e = first->angle;
            h = wrapAngle(direction - e);
            // The second step lies 45 degrees further towards the wanted direction.
            if (std::fabs(h) > 0.01f) ask(h > 0 ? e + kQuarterPi : e - kQuarterPi, slots[1]);
        }
    }
    if (!slots[0].filled && !slots[1].filled) return std::nullopt;
    if (slots[0].filled && slots[1].filled) {
        // The weight follows the angle between the two steps: 22.5 degrees off gives each of them
        // 0.5.
        const float m = std::fabs(h) * 4 / kPi;
        slots[0].weight = 1 - m;
        slots[1].weight = m;
    }
    const bool mirrored = (slots[0].filled && slots[0].blend.mirrored) || (slots[1].filled && slots[1].blend.mirrored);
    WalkPlan plan;
    float vsum = 0;
    int count = 0;
    for (const auto& s : slots) {
        if (!s.filled || !(s.weight > 0)) continue;
        const auto& b = s.blend;
        float v = b.main.speed;
        if (b.second && b.second->distance != b.main.distance) {
            // Finds where d lies between the two clip distances, to take the speed from the same
            // mix.
            const float w = std::clamp((d - b.main.distance) / (b.second->distance - b.main.distance), 0.0f, 1.0f);
            v = (1 - w) * b.main.speed + w * b.second->speed;
        }
        vsum += v;
        ++count;
        WalkClip c = newClip(3, b, 0, d, 0, d);
        c.clips.mirrored = mirrored;
        c.weight = s.weight;
        plan.clips.push_back(std::move(c));
    }
    const float m = count ? 1.4f * vsum / static_cast<float>(count) : 0.0f;
    if (!(m > 0)) return std::nullopt;
    plan.length = d;
    plan.inPlace = true;
    plan.speeds.push_back({m, m, d / m});
    return plan;
}

// Sorting by distance first makes the shorter match the main clip and the next one the second. A
// clip matches directly with equal phase and turn, or mirrored with phase half a cycle away and
// opposite turn; the mirrored flag comes from the first match alone.
std::optional<LocoBlend> pickStepClip(std::vector<LocoClip> clips, float a, float p) {
    for (auto& c : clips) c = sanitizedClip(std::move(c));
    std::stable_sort(clips.begin(), clips.end(),
                     [](const LocoClip& x, const LocoClip& y) { return x.distance < y.distance; });
    a = finiteOr(a, 0);
    p = finiteOr(p, 0);
    std::optional<LocoBlend> out;
    for (auto& c : clips) {
        const float g = std::fabs(p - c.phase);
        const bool direct = g <= 0.01f && std::fabs(a - c.turn) <= 0.01f;
        const bool mirrored = std::fabs(g - 0.5f) <= 0.01f && std::fabs(a + c.turn) <= 0.01f;
        if (!direct && !mirrored) continue;
        if (!out) {
            out = LocoBlend{std::move(c), std::nullopt, !direct};
        } else {
            out->second = std::move(c);
            break;
        }
    }
    return out;
}

// Returns 2 when the walk has no speed at that time, 1 when a stop or step is already playing, and
// 0 otherwise. If no stop clip matches, it also returns 0, with the old stop removed but length
// and speeds unchanged.
int WalkPlan::stopAt(float time, const std::optional<LocoBlend>& stopClips, float scale, float naturalSpeed) {
    if (!std::isfinite(time) || time < 0) time = 0;
    float h = 0, r = time;
    for (const auto& s : speeds) {
        if (r < s.duration) {
            h = s.startSpeed + (s.endSpeed - s.startSpeed) * r / s.duration;
            break;
        }
        r -= s.duration;
    }
    if (!(h > 0)) return 2;
    float o = distanceAt(time);
    const WalkClip* inPlay = nullptr;
    // Clips overlap at their seams; of those already begun, the one reaching furthest counts as
    // playing.
    for (const auto& c : clips)
        if (c.start <= o && (!inPlay || c.end > inPlay->end)) inPlay = &c;
    if (!inPlay || inPlay->kind == 2 || inPlay->kind == 3) return 1;
    // The kind is copied because erasing from the vector invalidates the pointer. A walk still in
    // its start clip also loses its cycles, so the stop follows the start directly.
    const std::uint32_t kind = inPlay->kind;
    std::erase_if(clips, [&](const WalkClip& c) { return c.kind == 2 || (kind == 0 && c.kind == 1); });
    auto ref = std::find_if(clips.begin(), clips.end(), [&](const WalkClip& c) { return c.kind == kind; });
    if (ref == clips.end()) return 1;
    const LocoBlend& refBlend = ref->variantBlend ? *ref->variantBlend : ref->clips;
    float v, w;
    if (kind == 1) {
        std::tie(v, w) = ref->cycleAt(o);
    } else {
        v = ref->length;
        w = ref->clips.main.phase;
    }
    const bool foot = w == 0 || w > 0.5f;
    std::optional<LocoBlend> E;
    if (stopClips) {
        const float sc = clampFinite(scale, 0, 10);
        LocoBlend s = sanitizedBlend(*stopClips);
        s.main.distance *= sc;
        if (s.second) s.second->distance *= sc;
        std::vector<LocoClip> pair{s.main};
        if (s.second) pair.push_back(*s.second);
        // Picks the stop clip for the half of the cycle the walk will end on; a mirrored walk
        // swaps the halves.
        E = pickStepClip(std::move(pair), 0, foot == ref->clips.mirrored ? 0.5f : 0.0f);
    }
    if (!E) return 0;
    float J = refBlend.mainWeight(v);
    float G = ref->end;
    if (kind == 1) {
        // The walk goes on to the next half cycle boundary. At phase 0.3 or 0.8 that is 0.2 of a
        // cycle away, so a cycle length of 2 puts the stop 0.4 further on.
        const float k = (w > 0 && w < 0.5f) ? 0.5f - w : w >= 0.5f ? 1 - w : 0.0f;
        G = k * v + o;
        for (auto& c : clips)
            if (c.kind == 1) c.end = 0.05f * v + G;
    }
    const float N =
        refBlend.second ? (1 - J) * refBlend.second->velocity + J * refBlend.main.velocity : refBlend.main.velocity;
    // Mixes the stop so that its velocity equals the walk's: with clips at 1 and 3 and a walk at
    // 2, each gets half. Otherwise the mix of the walk itself is kept.
    if (E->second && E->main.velocity > 0 && E->second->velocity > E->main.velocity)
        J = std::clamp((E->second->velocity - N) / (E->second->velocity - E->main.velocity), 0.0f, 1.0f);
    const float L = E->second ? (1 - J) * E->second->distance + J * E->main.distance : E->main.distance;
    clips.push_back(newClip(2, *E, G, G + L, 0, L));
    length = G + L;
    float N2 = longer(*E).speed;
    if (kind == 1 && std::isfinite(naturalSpeed) && naturalSpeed > 0) N2 = h / naturalSpeed * N2;
    float T = std::floor(time);
    // segmentsOf centres its transition of up to 50 on the end of the walked part. Moving that end
    // back by 25 lets the transition finish by the present time, so the walker keeps its current
    // speed.
    if (T >= 25 && o - 25 * h >= 0) {
        T -= 25;
        o -= 25 * h;
    }
    SpeedProfile p;
    // The part already walked is replaced by its average speed, so the position at the present
    // time stays about where it was.
    p.startClipSpeed = T == 0 ? 0.0f : o / T;
    p.startClipTime = T;
    p.cruiseSpeed = p.rampUpFrom = p.rampDownTo = h;
    p.stopClipSpeed = N2;
    p.stopClipTime = N2 == 0 ? 0.0f : L / N2;
    fitProfile(p, G + L);
    speeds = segmentsOf(p);
    return 0;
}

// True for a move under length 1 that is almost straight, its length within 0.02 of the direct
// distance, and hardly changes heading.
bool isStepInPlaceMove(float a, float b, float c) {
    return a < 1 && std::fabs(b - a) <= 0.02f && std::fabs(wrapAngle(c)) <= 0.01f;
}

float walkSpeedFor(float speed, float length) {
    float f = 1;
    if (length < 0.25f) f = 0.5f;
    else if (length < 0.5f) f = 0.5f + 0.8f * (length - 0.25f);
    else if (length < 1) f = 0.7f + 0.6f * (length - 0.5f);
    return std::max(finiteOr(speed, 0), 0.0f) * f;
}

bool isSmallMove(const std::vector<RoutePoint>& points, float x, float y) {
    if (points.size() < 2) return false;
    // Measures from the actual position, so the first route point is not used.
    float s = std::hypot(points[1].x - x, points[1].y - y);
    for (std::size_t i = 2; i < points.size(); ++i)
        s += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return s > 0 && s <= 0.75f && std::hypot(points.back().x - x, points.back().y - y) <= 0.5f;
}

// A time close to the first mark wins over the second, except for small moves, which look only at
// the second and within 40. For a small move with the second mark at 1000, a now of 970 gives 980.
// The result can lie before now.
std::optional<double> walkContinuationTime(double now, double first, double second, bool small) {
    if (!std::isfinite(now) || !std::isfinite(first) || !std::isfinite(second)) return std::nullopt;
    double e = 40;
    if (!small) {
        if (std::fabs(now - first) < 140) return first + 70;
        e = 140;
    }
    if (std::fabs(now - second) < e) return now < second ? second - e / 2 : now;
    return std::nullopt;
}

} // namespace ts2::sim

/*
 * Turns a slot route into the legs a Sim walks and works out distances and times along them.
 * routeLegsOf copies the route into a RouteLegs, and splitLegs cuts it at its first leg passage,
 * keeping the rest in `remaining`. planPassageDistances then measures the current leg's inner
 * passages against `path`, so the path has to be built for that leg first. The free functions
 * below stand apart from this state: they weigh walk variants and find when two moving walkers
 * touch.
 */
#include "sim/walk/walking.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {
namespace {

float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

float percentShare(std::int16_t v) { return std::clamp(static_cast<float>(v) * 0.01f, 0.0f, 1.0f); }

} // namespace

RouteLegs routeLegsOf(const SlotRoute& route) {
    RouteLegs legs;
    legs.points.reserve(route.points.size());
    for (const auto& [x, y] : route.points) legs.points.emplace_back(finiteOr0(x), finiteOr0(y));
    for (RoutePassage p : route.linkSteps) {
        // The facing word holds the direction in its low half and its engaged byte above it.
        const auto direction = static_cast<std::int16_t>(p.facingWord & 0xFFFF);
        // A passage gets a new facing only when bits 16 to 23 are non-zero and the low half is 0
        // to 7; otherwise it keeps the facing it came with. 0x00010003 gives 3, while 0x00000003
        // changes nothing.
        if (((p.facingWord >> 16) & 0xFF) != 0 && direction >= 0 && direction <= 7) p.facing = direction;
        legs.legPassages.push_back(p);
    }
    for (const RoutePassage& p : route.passageSteps) legs.innerPassages.push_back(p);
    legs.facing = route.facing;
    legs.failure = route.failure;
    legs.goalTag = route.goalTag;
    legs.goalSlot = route.goalSlot;
    return legs;
}

void Walking::splitLegs() {
    RouteLegs& plan = leg;
    // A cut needs at least one point after the passage. With 5 points a passage at point 3 cuts,
    // one at point 4 leaves the leg whole and clears the remainder.
    if (plan.legPassages.empty() || plan.legPassages.front().point < 0 ||
        static_cast<std::uint64_t>(plan.legPassages.front().point) + 1 >= plan.points.size()) {
        remaining.reset();
        return;
    }
    // The passage's own point stays in this leg. For a passage at point 2 of 6, n is 3: points 0
    // to 2 stay, 3 to 5 move on, and a passage at point 4 becomes point 1 of the rest.
    const auto n = static_cast<std::size_t>(plan.legPassages.front().point + 1);
    RouteLegs rest;
    rest.points.assign(plan.points.begin() + static_cast<std::ptrdiff_t>(n), plan.points.end());
    for (std::size_t i = 1; i < plan.legPassages.size(); ++i) {
        RoutePassage p = plan.legPassages[i];
        p.point -= static_cast<std::int64_t>(n);
        rest.legPassages.push_back(p);
    }
    std::vector<RoutePassage> kept;
    for (const auto& p : plan.innerPassages) {
        if (p.point >= static_cast<std::int64_t>(n)) {
            RoutePassage moved = p;
            moved.point -= static_cast<std::int64_t>(n);
            rest.innerPassages.push_back(moved);
        } else {
            kept.push_back(p);
        }
    }
    // The rest takes the goal facing before the shortened leg's facing is overwritten with that of
    // its passage.
    rest.facing = plan.facing;
    rest.failure = plan.failure;
    rest.goalTag = plan.goalTag;
    rest.goalSlot = plan.goalSlot;
    plan.points.resize(n);
    plan.legPassages.resize(1);
    plan.innerPassages = std::move(kept);
    plan.facing = plan.legPassages.front().facing;
    remaining = std::move(rest);
}

void Walking::planPassageDistances(float speed) {
    passageDistances.clear();
    nextPassage = 0;
    const float lead = 420.0f * std::max(finiteOr0(speed), 0.0f);
    float from = 0;
    for (const auto& p : leg.innerPassages) {
        if (p.point < 0 || static_cast<std::uint64_t>(p.point) >= leg.points.size()) {
            // An entry is kept even for a point outside the leg, so that distances and inner
            // passages share the same indices.
            passageDistances.push_back(kNeverFires);
            continue;
        }
        const auto& [x, y] = leg.points[static_cast<std::size_t>(p.point)];
        const float at = path.nearestDistance(x, y, from);
        from = at;
        // At a speed of 0.001 the lead is 0.42, so a passage at 3.0 gets 2.58 and one at 0.3 gets
        // 0.
        passageDistances.push_back(std::max(at - lead, 0.0f));
    }
}

float pathLengthFrom(const RoutePoints& points, std::size_t from, float x, float y) {
    float sum = 0;
    for (std::size_t i = from; i < points.size(); ++i) {
        const float dx = points[i].first - x, dy = points[i].second - y;
        sum += std::sqrt(dx * dx + dy * dy);
        x = points[i].first;
        y = points[i].second;
    }
    return finiteOr0(sum);
}

std::array<float, 20> walkVariantWeights(const std::int16_t* pd) {
    std::array<float, 20> w{};
    if (!pd) return w;
    // Variant B takes its share and everything else is scaled by what is left. A share of 30 with
    // walkWeight0 at 50 gives w[0] = 0.7 * 0.5 = 0.35.
    const float b = percentShare(pd[person::walkVariantBShare]);
    const float a = 1 - b;
    w[0] = a * percentShare(pd[person::walkWeight0]);
    w[1] = a * percentShare(pd[person::walkWeight1]);
    if (pd[person::walkVariantA] >= 2 && pd[person::walkVariantA] <= 19)
        w[static_cast<std::size_t>(pd[person::walkVariantA])] = a * percentShare(pd[person::walkVariantAWeight]);
    if (pd[person::walkVariantB] >= 2 && pd[person::walkVariantB] <= 19)
        w[static_cast<std::size_t>(pd[person::walkVariantB])] += b;
    return w;
}

// Treats q as fixed and solves for the fraction of the step at which the distance falls to r.
// Starting 2 apart and closing by 2 with r = 0.5 gives m = 3.75, w = 4, b = -8 and t = 0.75.
std::optional<float> circleContactTime(float p0x, float p0y, float p1x, float p1y, float q0x, float q0y, float q1x,
                                       float q1y, float r) {
    const float dx = p0x - q0x, dy = p0y - q0y;
    const float m = dx * dx + dy * dy - r * r;
    if (!std::isfinite(m)) return std::nullopt;
    if (m <= 0) return 0.0f;
    const float vx = (p1x - q1x) - dx, vy = (p1y - q1y) - dy;
    const float w = vx * vx + vy * vy;
    // Without relative motion the gap stays as it is, and the division below would be by zero.
    if (w == 0) return std::nullopt;
    const float b = 2 * (vx * dx + vy * dy);
    const float disc = b * b - 4 * w * m;
    if (!(disc >= 0)) return std::nullopt;
    // The smaller root is the moment the circles first meet; the larger is when they part.
    const float t = (-b - std::sqrt(disc)) / (2 * w);
    if (t >= 0 && t <= 1) return t;
    return std::nullopt;
}

std::optional<float> walkerContactTime(const WalkerPose& a0, const WalkerPose& a1, const WalkerPose& b0,
                                       const WalkerPose& b1) {
    constexpr float kBody = 0.3165f, kAhead = 0.35f, kFront = 0.204f;
    const auto body = circleContactTime(a0.x, a0.y, a1.x, a1.y, b0.x, b0.y, b1.x, b1.y, kBody);
    // With a zero heading this point falls on the body centre.
    auto ahead = [&](const WalkerPose& p) { return std::pair{p.x + kAhead * p.hx, p.y + kAhead * p.hy}; };
    const auto [fa0x, fa0y] = ahead(a0);
    const auto [fa1x, fa1y] = ahead(a1);
    const auto [fb0x, fb0y] = ahead(b0);
    const auto [fb1x, fb1y] = ahead(b1);
    const auto front = circleContactTime(fa0x, fa0y, fa1x, fa1y, fb0x, fb0y, fb1x, fb1y, kFront);
    if (body && front) return std::min(*body, *front);
    return body ? body : front;
}

std::int32_t collisionStepMs(float speed) {
    if (!(speed > 0.01f)) return 200;
    // The time to cover 0.05 tiles: a speed of 0.7 gives 71 ms. Speeds above 50 truncate to 0 and
    // are raised to 1 ms.
    const float step = std::trunc(50.0f / speed);
    if (!(step >= 1)) return 1;
    return step > 1.0e6f ? 1000000 : static_cast<std::int32_t>(step);
}

} // namespace ts2::sim

/*
 * Turns a Sim's route into the path and plan of one walk. planWalkFor works out the headings,
 * builds the path, picks the clips that fit its bends and hands them to the planner as one
 * request; a very short move takes an earlier exit with a step plan. Clips come from the Sim's
 * walk style when that yields any, otherwise from names built from age and gender, and both ways
 * end in the World's clip look-up. The results are written into the Walking passed in, whose leg
 * and start position must be set beforehand.
 */
#include "sim/walk/walk_planning.hpp"

#include "sim/route/route_facing.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/walk/loco_planner.hpp"
#include "sim/walk/walk_turn.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {
namespace {

// Tiles per millisecond, used when neither plain walk clip gives a positive speed.
constexpr float kFallbackSpeed = 0.00175f;

std::vector<RoutePoint> routePointsOf(const RoutePoints& points) {
    std::vector<RoutePoint> out(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        out[i].x = points[i].first;
        out[i].y = points[i].second;
    }
    return out;
}

float speedOf(const std::optional<LocoClip>& clip) { return clip ? clip->speed : 0.0f; }

} // namespace

// The flag tells a continued walk from a fresh one that merely starts now. Without a kept end
// pose, or when walkContinuationTime gives nothing, the start is `now`.
std::pair<double, bool> continuedWalkStart(const SimObject& sim, const Walking& walking, double now) {
    if (!sim.endPose) return {now, false};
    const bool small = isSmallMove(routePointsOf(walking.leg.points), walking.startX, walking.startY);
    const auto t = walkContinuationTime(now, sim.endPose->endTime, sim.endPose->travelEndTime, small);
    return t ? std::pair{*t, true} : std::pair{now, false};
}

} // namespace ts2::sim

namespace ts2::sim::vm_detail {

namespace {

constexpr std::uint32_t kGlobalCodeGroup = 0x7FD46CD0;

float facingOf(const SimObject& sim) { return facingAngle(sim); }

} // namespace

std::optional<LocoClip> findClip(Execution& exec, const std::string& name) {
    // The look-up is a std::function that may be unset, and calling an empty one throws, so that
    // is tested along with the World and the name.
    if (name.empty() || !exec.worldPtr || !exec.worldPtr->clipLookup) return std::nullopt;
    const auto& lookup = exec.worldPtr->clipLookup;
    if (auto clip = lookup(name)) return clip;
    const std::string adult = adultClipName(name);
    if (adult.empty()) return std::nullopt;
    return lookup(adult);
}

const WalkStyle* walkStyle(Execution& exec, const SimObject& sim) {
    World& world = exec.world();
    // The default style is read only for a Sim without styles of its own. A missing text becomes
    // an empty string and the style is stored all the same, so the texts are not read again while
    // it stays set.
    if (sim.walkStyles.empty() && !world.walkStyle) {
        auto text = [&](std::size_t i) {
            return exec.code ? exec.code->text(kGlobalCodeGroup, 132, i).value_or(std::string()) : std::string();
        };
        world.walkStyle = WalkStyle{text(6), text(7), text(8)};
    }
    return world.walkStyleOf(sim);
}

// An empty result is the signal, here and in WalkClipChooser, to fall back to clip names built
// from age.
std::vector<LocoClip> styleClipsOf(Execution& exec, const SimObject& sim) {
    const WalkStyle* style = walkStyle(exec, sim);
    if (!style) return {};
    World& world = exec.world();
    const ClipLookup lookup =
        world.clipLookup ? world.clipLookup : ClipLookup([](const std::string&) { return std::optional<LocoClip>(); });
    return walkStyleClips(*style, sim.personWord(person::age), sim.personWord(person::gender), lookup,
                          sim.personWord(person::species));
}

std::optional<StepClipNames> WalkClipChooser::step(float angle) const {
    return styleClips.empty() ? stepClipNames(angle, age) : stepClipNamesFromStyle(styleClips, 9, 0, angle);
}
std::optional<StepClipNames> WalkClipChooser::turnAndGo(float from, float to) const {
    return styleClips.empty() ? goClipNames(from, to, age) : stepClipNamesFromStyle(styleClips, 6, from, to);
}
std::optional<StepClipNames> WalkClipChooser::turnAndStop(float from, float to) const {
    return styleClips.empty() ? stopClipNames(from, to, age) : stepClipNamesFromStyle(styleClips, 7, from, to);
}

// Missing clips are left out, so pickStepClip may receive anything from none to four, in the order
// short, long, short R, long R.
std::optional<LocoBlend> stepClipOf(Execution& exec, const std::optional<StepClipNames>& names, float phase) {
    if (!names) return std::nullopt;
    std::vector<LocoClip> found;
    for (const std::string* name : {&names->shortName, &names->name, &names->shortNameR, &names->nameR})
        if (auto clip = findClip(exec, *name)) found.push_back(std::move(*clip));
    return pickStepClip(std::move(found), names->angle, phase);
}

std::optional<LocoBlend> pickStopClip(Execution& exec, const std::optional<StepClipNames>& names) {
    if (!names) return std::nullopt;
    auto shortClip = findClip(exec, names->shortName);
    auto longClip = findClip(exec, names->name);
    if (!shortClip && !longClip) return std::nullopt;
    LocoBlend blend;
    blend.mirrored = names->mirrored;
    // The short clip leads when it exists, so `second` is set only when both were found. With the
    // long clip alone there is nothing to blend.
    if (shortClip) {
        blend.main = std::move(*shortClip);
        blend.second = std::move(longClip);
    } else {
        blend.main = std::move(*longClip);
    }
    return blend;
}

// Fills in turn, headings, path and plan of w. The order matters: the headings shape the path, the
// path's own end headings choose the start and stop clips, and its length decides between a step
// and a full walk.
void planWalkFor(Execution& exec, const SimObject& sim, Walking& w) {
    // 1-4: start facing, route end heading, the Sim, the cleaned points.
    w.stopped = false;
    const float f0 = facingOf(sim);
    const RoutePoints& route = w.leg.points;
    float hr = f0;
    // The route's end heading comes from its last stretch longer than 0.01, as a shorter one gives
    // no reliable direction. The y difference is negated, so a stretch of (0, -1) gives a heading
    // of pi/2. With no such stretch the Sim's facing stands in.
    for (std::size_t i = route.size(); i >= 2; --i) {
        const float dx = route[i - 1].first - route[i - 2].first, dy = route[i - 1].second - route[i - 2].second;
        if (std::sqrt(dx * dx + dy * dy) > 0.01f) {
            hr = std::atan2(-dy, dx);
            break;
        }
    }
    const int age = sim.personWord(person::age);
    const int gender = sim.personWord(person::gender);
    // The walk's start replaces the route's first point, and points within 0.0001 of the last one
    // kept are dropped.
    std::vector<RoutePoint> cleaned(1);
    cleaned[0].x = w.startX;
    cleaned[0].y = w.startY;
    for (std::size_t i = 1; i < route.size(); ++i) {
        const float dx = route[i].first - cleaned.back().x, dy = route[i].second - cleaned.back().y;
        if (std::sqrt(dx * dx + dy * dy) > 0.0001f) {
            RoutePoint p;
            p.x = route[i].first;
            p.y = route[i].second;
            cleaned.push_back(p);
        }
    }
    // When every later point was dropped, the last one is put back so that the path still has two
    // ends.
    if (cleaned.size() == 1 && route.size() >= 2) {
        RoutePoint p;
        p.x = route.back().first;
        p.y = route.back().second;
        cleaned.push_back(p);
    }

    // 5-10: clips to choose from, the step probe and the headings.
    WalkClipChooser chooser{styleClipsOf(exec, sim), age};
    const bool hasStyle = !chooser.styleClips.empty();
    bool canStep = false;
    if (const auto probe = chooser.step(0)) canStep = findClip(exec, probe->name).has_value();
    const float wanted = w.leg.facing ? angleOfDirection(*w.leg.facing & 7) : hr;
    const WalkHeadings h = walkHeadings(cleaned, f0, wanted, canStep);
    // A turn on the spot is queued only when the facing really differs; turnBeforeWalk plays it
    // later.
    if (std::fabs(wrapAngle(h.turnTo - f0)) > 0.0001f) {
        w.turn.from = f0;
        w.turn.to = h.turnTo;
        w.turn.started = false;
        w.turn.pending = true;
    }
    // The names cross over: finalFacing takes the heading the path ends on, while finalTurn takes
    // the optional facing still to be reached after it.
    w.finalTurn = h.finalFacing;
    w.finalFacing = h.endHeading;
    w.startHeading = h.startHeading;
    const float w0 = h.startHeading, ff = h.endHeading;

    // 11-12: the path and its end headings.
    w.path = buildWalkPath(cleaned, w0, ff, h.straight);
    const float length = w.path.length();
    // Sampled just inside both ends of the curve. The bend from w0 to hs chooses the start clip,
    // and the one from he to ff the stop clip.
    const float hs = w.path.pointAt(0.01f).heading.value_or(w0);
    const float he = w.path.pointAt(std::max(length - 0.01f, 0.0f)).heading.value_or(hr);

    WalkRequest request;
    request.length = length;

    // 14: a very short move is a step.
    if (!route.empty()) {
        const float dx = route.back().first - w.startX, dy = route.back().second - w.startY;
        const float straight = std::sqrt(dx * dx + dy * dy);
        if (isStepInPlaceMove(length, straight, wrapAngle(ff - w0))) {
            float scale = 1.0f;
            if (exec.worldPtr && exec.worldPtr->sizeScale) scale = exec.worldPtr->sizeScale(sim.id);
            const float direction = wrapAngle(std::atan2(-dy, dx) - w0);
            std::optional<LocoClip> inPlace =
                hasStyle ? firstClipOfKind(chooser.styleClips, 10) : findClip(exec, stepInPlaceName(age));
            const StepChooser steps = [&](float angle) -> std::optional<StepClip> {
                const auto names = chooser.step(angle);
                auto blend = pickStopClip(exec, names);
                if (!blend) return std::nullopt;
                return StepClip{std::move(*blend), names->angle};
            };
            // If no step plan can be made, control falls through and the move is planned as an
            // ordinary walk.
            if (auto plan = planShortStep(length, direction, scale, steps, inPlace)) {
                w.plan = std::move(*plan);
                w.planPassageDistances(0);
                return;
            }
        }
    }

    // 15-17: the step phase, the start and the stops.
    float phase = 0.5f;
    // The last walk's step phase is kept only when this walk really continues it; otherwise phase
    // stays 0.5.
    if (sim.endPose && sim.endPose->phase && exec.worldPtr && continuedWalkStart(sim, w, exec.worldPtr->clockMs).second)
        phase = *sim.endPose->phase;
    request.start = stepClipOf(exec, chooser.turnAndGo(w0, hs), phase);
    const auto stopNames = chooser.turnAndStop(he, ff);
    request.stop = stepClipOf(exec, stopNames, phase);
    // The alternative stop is picked for a different phase: 0.5 becomes 0, and 0 becomes 0.5.
    request.altStop = stepClipOf(exec, stopNames, std::fabs(phase - 0.5f));

    // 18-22: plain clips, variants and speeds.
    const std::optional<LocoClip> shortWalk =
        hasStyle ? firstClipOfKind(chooser.styleClips, 100) : findClip(exec, walkShortName(age, gender));
    const std::optional<LocoClip> walk =
        hasStyle ? secondClipOfKind(chooser.styleClips, 100) : findClip(exec, walkName(age, gender));
    std::array<std::int16_t, 256> pd{};
    // Person words keep their own indices in a zeroed array, because the weights function takes
    // the array's start.
    for (std::size_t i = 112; i <= 117; ++i) pd[i] = sim.personWord(i);
    const auto weights = walkVariantWeights(pd.data());
    float weightedSum = 0, weightSum = 0;
    for (int i = 0; i < 20; ++i) {
        const float wi = weights[static_cast<std::size_t>(i)];
        // Variant 0 is tried even at zero weight, so the request can still have a variant when
        // none is weighted.
        if (i != 0 && !(wi > 0)) continue;
        const std::optional<LocoClip> a = hasStyle ? firstClipOfKind(chooser.styleClips, 100 + i)
                                                   : findClip(exec, walkVariantName(age, gender, i, true));
        const std::optional<LocoClip> b = hasStyle ? secondClipOfKind(chooser.styleClips, 100 + i)
                                                   : findClip(exec, walkVariantName(age, gender, i, false));
        if (!a && !b) continue;
        WalkVariant v;
        v.clips.main = a ? *a : *b;
        if (a && b) v.clips.second = *b;
        v.weight = wi;
        request.variants.push_back(std::move(v));
        // Only variants with a clip enter the two sums, so the mean covers what can be played.
        // Speeds 0.002 and 0.001 with weights 1 and 3 give 0.005 / 4 = 0.00125.
        weightedSum += (b ? b->speed : a->speed) * wi;
        weightSum += wi;
    }
    float natural = std::max(speedOf(walk), speedOf(shortWalk));
    if (!(natural > 0)) natural = kFallbackSpeed;
    float slow = 0;
    // Zero angles ask for the straight start and stop clips; the fastest one found sets the slow
    // speed.
    for (const auto& names : {chooser.turnAndGo(0, 0), chooser.turnAndStop(0, 0)}) {
        if (!names) continue;
        slow = std::max({slow, speedOf(findClip(exec, names->name)), speedOf(findClip(exec, names->shortName))});
    }
    if (!(slow > 0)) slow = 0.65f * natural;
    float cruise = natural;
    if (weightedSum > 0 && weightSum > 0) cruise = weightedSum / weightSum;
    else if (walk && walk->speed > 0) cruise = walk->speed;
    request.speed = walkSpeedFor(cruise, length);
    request.naturalSpeed = natural;
    request.slowSpeed = slow;

    // 24-27: the plan.
    World& world = exec.world();
    if (world.sizeScale) request.scale = world.sizeScale(sim.id);
    w.plan = planWalk(request);
    // Gets the cruise speed itself, not the value walkSpeedFor adjusted for the path's length.
    w.planPassageDistances(cruise);
}

} // namespace ts2::sim::vm_detail

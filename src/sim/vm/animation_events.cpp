/*
 * Tells object trees what animations have reached by a given time: clip events, the near end, the
 * end, and changes of a Sim's look target. Trees can delete the object or change its animations,
 * so the functions look the object up again by id after a run and copy what they still need
 * beforehand. Progress (eventCursor, endState, nearEndTold) is recorded before a tree runs, so an
 * event isn't told twice. Named events go to world.tellNamedEvent instead of a tree. mirrorLook
 * copies the current look state into the Sim's person data.
 */
#include "sim/vm/animation_events.hpp"

#include "sim/vm/vm.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {

namespace {

// Bounds the passes of one call for the main and second animations together, and for each overlay,
// so trees that keep starting clips can't hold it forever.
constexpr int kMostEvents = 64;
constexpr double kNever = std::numeric_limits<double>::infinity();

// A negative speed times events like the positive one, and a speed of 0 counts as 1, so the
// callers don't divide by zero.
double effectiveSpeed(float speed) {
    const double s = std::fabs(double(speed));
    return s == 0 ? 1.0 : s;
}

// Whole percent, rounded down and kept within 0 to 100: start 1000, length 400 and time 1150 give
// 37.
std::int16_t progressAt(double time, double start, double length) {
    if (!(length > 0)) return 100;
    return static_cast<std::int16_t>(std::clamp((time - start) * 100.0 / length, 0.0, 100.0));
}

// Runs an animation's event tree on the object with the event's time as the clock.
void runEventTree(World& world, Vm& vm, std::int16_t id, std::uint32_t group, std::int16_t tree, std::int16_t value,
                  std::int16_t code, std::int16_t progress, double now, double eventTime,
                  const ErrorReporter& reporter) {
    if (tree == 0) return;
    SimObject* object = world.object(id);
    if (!object) return;
    const auto previous = world.eventClock;
    // A late event runs with the clock at its own time, never past now; the old clock returns
    // after the run.
    world.eventClock = std::min(now, eventTime);
    const std::array<std::int16_t, 5> params{code, value, progress, 1, 0};
    const RunResult result = vm.runTreeWithTemps(*object, group, static_cast<std::uint16_t>(tree), value, params, true);
    world.eventClock = previous;
    if (static_cast<int>(result.kind) > 1 && reporter) reporter(result);
}

struct Candidate {
    double time = kNever;
    std::int16_t code = 0;
    std::string name;
    bool stop = false;
    bool fromEvent = false;
};

} // namespace

// With start 1000, speed 2 and a resync time of 1200, an event at 400 ms falls at 1200 and is
// skipped, while one at 410 falls at 1205 and stays. Clearing pending makes this happen once.
void skipPassedEvents(ResyncState& resync, std::uint64_t& cursor, std::span<const AnimationEvent> events, double start,
                      double speed) {
    if (!resync.pending) return;
    while (cursor < events.size() && events[cursor].time / speed + start <= resync.time) ++cursor;
    resync.pending = 0;
}

void tellAnimationEvents(World& world, Vm& vm, std::int16_t id, const ErrorReporter& reporter, double t) {
    for (int pass = 0; pass < kMostEvents; ++pass) {
        SimObject* object = world.object(id);
        if (!object || !world.animationEventsOf) return;
        std::optional<PlayedAnimation>* taken = nullptr;
        Candidate chosen;
        // The second animation goes first: the main one is looked at only when the second has
        // nothing due, even if its own event is earlier.
        for (auto* record : {&object->secondAnimation, &object->mainAnimation}) {
            if (!*record) continue;
            PlayedAnimation& a = **record;
            const auto events = world.animationEventsOf(a.name);
            const double speed = effectiveSpeed(a.speed);
            const double end = a.start + a.length;
            skipPassedEvents(a.resync, a.eventCursor, events, a.start, speed);
            Candidate c;
            if (a.eventCursor < events.size()) {
                const auto& e = events[a.eventCursor];
                c = {e.time / speed + a.start, e.id, e.name, false, true};
            }
            if (a.eventsOn) {
                if (a.endState == 0) {
                    if (a.skipNearEnd) {
                        // Passes over the near end untold, so the end can be picked in this same
                        // pass.
                        a.endState = 1;
                    } else {
                        const double blendOut = a.blendTimesSet ? a.blendOutTime : kStandardBlend;
                        // A strict comparison, so a clip event at the same moment is told first.
                        // With start 1000, length 800 and the standard blend, the near end falls
                        // at about 1566.7.
                        if (end - blendOut < c.time) c = {end - blendOut, kEventNearEnd, {}, false, false};
                    }
                }
                if (a.endState == 1 && end < c.time) c = {end, kEventEnd, {}, false, false};
            }
            // A stop time earlier than the next event wins; it is only marked as told, and no tree
            // runs for it.
            if (a.hasStopTime && !a.stopTold && a.stopTime < c.time) c = {a.stopTime, -1, {}, true, false};
            if (c.time <= t) {
                taken = record;
                chosen = std::move(c);
                break;
            }
        }
        if (!taken) return;
        PlayedAnimation& a = **taken;
        if (chosen.stop) {
            a.stopTold = 1;
        } else if (!chosen.fromEvent && chosen.code == kEventNearEnd) {
            a.endState = 1;
        } else if (!chosen.fromEvent && chosen.code == kEventEnd) {
            a.endState = 2;
        } else {
            ++a.eventCursor;
        }
        if (chosen.stop) continue;
        if (!chosen.name.empty()) {
            if (world.tellNamedEvent) world.tellNamedEvent(id, chosen.name);
            continue;
        }
        // Copied out now, since the tree may replace the record that a refers to.
        const auto group = a.eventGroup;
        const auto tree = a.eventTree;
        const auto value = a.eventStackObject;
        const auto progress = progressAt(t, a.start, a.length);
        runEventTree(world, vm, id, group, tree, value, chosen.code, progress, t, chosen.time, reporter);
        // The end is told twice in a row, as 9998 and then 9999, with the same clock and progress.
        if (!chosen.fromEvent && chosen.code == kEventEnd)
            runEventTree(world, vm, id, group, tree, value, kEventAfterEnd, progress, t, chosen.time, reporter);
    }
}

void tellOverlayEvents(World& world, Vm& vm, std::int16_t id, const ErrorReporter& reporter, double t) {
    SimObject* object = world.object(id);
    if (!object || object->overlays.empty()) return;
    std::int32_t count = 0;
    // The numbers stay with the overlays when a tree adds or removes some and the vector moves
    // them, which pointers and indexes would not survive.
    for (auto& overlay : object->overlays) overlay.ordinal = ++count;
    const auto find = [&](std::int32_t ordinal) -> PlayingAnimation* {
        SimObject* o = world.object(id);
        if (!o) return nullptr;
        for (auto& overlay : o->overlays)
            if (overlay.ordinal == ordinal) return &overlay;
        return nullptr;
    };
    const auto remove = [&](std::int32_t ordinal) {
        if (SimObject* o = world.object(id))
            std::erase_if(o->overlays, [ordinal](const PlayingAnimation& p) { return p.ordinal == ordinal; });
    };
    for (std::int32_t ordinal = 1; ordinal <= count; ++ordinal) {
        PlayingAnimation* overlay = find(ordinal);
        if (!overlay) continue;
        const double elapsed = t - overlay->start;
        // Such an overlay leaves silently: no near end, clip event or end is told.
        if (overlay->removeAtEnd) {
            if (elapsed >= overlay->length) remove(ordinal);
            continue;
        }
        if (overlay->playCount < 0) continue;
        const double speed = effectiveSpeed(overlay->speed);
        const float blendOut = overlay->hasBlendOutTime ? overlay->blendOutTime : kStandardBlend;
        std::span<const AnimationEvent> events;
        // Clip events are told only for a play count of 1; other overlays that get this far still
        // have their near end and end told.
        if (overlay->playCount == 1 && world.animationEventsOf) events = world.animationEventsOf(overlay->name);
        skipPassedEvents(overlay->resync, overlay->eventCursor, events, overlay->start, speed);
        for (int pass = 0; pass < kMostEvents; ++pass) {
            overlay = find(ordinal);
            if (!overlay) break;
            const double eventTime = overlay->eventCursor < events.size()
                                         ? events[overlay->eventCursor].time / speed + overlay->start
                                         : kNever;
            const double nearEnd = overlay->nearEndTold ? kNever : overlay->start + overlay->length - double(blendOut);
            const double next = std::min(eventTime, nearEnd);
            if (!(next <= t)) break;
            const auto progress = progressAt(t, overlay->start, overlay->length);
            // On a tie the near end goes first, unlike in tellAnimationEvents.
            if (nearEnd <= eventTime) {
                overlay->nearEndTold = 1;
                runEventTree(world, vm, id, overlay->eventGroup, overlay->eventTree, overlay->eventStackObject,
                             kEventNearEnd, progress, t, nearEnd, reporter);
            } else {
                const auto& event = events[overlay->eventCursor++];
                if (!event.name.empty()) {
                    if (world.tellNamedEvent) world.tellNamedEvent(id, event.name);
                } else {
                    runEventTree(world, vm, id, overlay->eventGroup, overlay->eventTree, overlay->eventStackObject,
                                 event.id, progress, t, eventTime, reporter);
                }
            }
        }
        overlay = find(ordinal);
        if (!overlay || elapsed < overlay->length) continue;
        // Copied before removal, so the end trees find the overlay gone and still get its group,
        // tree and stack object.
        const PlayingAnimation ended = *overlay;
        remove(ordinal);
        if (ended.eventTree != 0) {
            const double at = std::min(t, ended.start + double(ended.length));
            for (const auto code : {kEventEnd, kEventAfterEnd})
                runEventTree(world, vm, id, ended.eventGroup, ended.eventTree, ended.eventStackObject, code, 100, t, at,
                             reporter);
        }
    }
}

void tellLookChanges(World& world, Vm& vm, std::int16_t id, std::span<const LookController::Change> changes,
                     const std::function<void(const RunResult&)>& reporter) {
    for (const auto& change : changes) {
        SimObject* sim = world.object(id);
        if (!sim) return;
        const auto request = std::find_if(sim->lookTargets.begin(), sim->lookTargets.end(),
                                          [&](const LookRequest& r) { return r.id == change.targetId; });
        if (request == sim->lookTargets.end() || request->eventTree == 0) continue;
        // A copy, since a tree may change lookTargets during the first run and the second still
        // needs the request.
        const LookRequest r = *request;
        // Fits the 16-bit parameter: -5 becomes -1 and 40000 becomes 32767.
        const auto remaining = static_cast<std::int16_t>(std::clamp(change.remaining, -1, 32767));
        const std::int16_t released = change.state == 9904 || change.state == 9906 ? 1 : 0;
        for (const std::int32_t code : {change.state, std::int32_t{9999}}) {
            // States from 9905 up are followed by a second run with 9999; 9904 gets only its own.
            if (code == 9999 && change.state < 9905) break;
            SimObject* again = world.object(id);
            if (!again) return;
            const std::array<std::int16_t, 5> params{static_cast<std::int16_t>(code), r.stackObject,
                                                     static_cast<std::int16_t>(change.progress), remaining, released};
            const auto result = vm.runTreeWithTemps(*again, r.group, static_cast<std::uint16_t>(r.eventTree),
                                                    r.stackObject, params, false);
            if (static_cast<int>(result.kind) > 1 && reporter) reporter(result);
        }
    }
    SimObject* sim = world.object(id);
    if (!sim) return;
    // Requests below both the look target and the active id are dropped, after the changes that
    // needed them were told: with target 7 and active 5, ids under 5 go.
    std::int32_t limit = sim->lookAt.lookTarget();
    if (const auto* active = sim->lookAt.active()) limit = std::min(limit, active->id);
    std::erase_if(sim->lookTargets, [limit](const LookRequest& r) { return r.id < limit; });
}

void SimObject::mirrorLook() {
    auto* person = personData();
    const auto* active = lookAt.active();
    const LookRequest* request = nullptr;
    if (active)
        for (const auto& r : lookTargets)
            if (r.id == active->id) request = &r;
    if (!active || !request) {
        person[person::lookTarget] = 0;
        person[person::lookTargetSlot] = 0;
        person[person::lookState] = 9900;
        person[person::lookBone] = 0;
        return;
    }
    person[person::lookTarget] = request->object;
    // Packs both numbers into one word: 2 and 5 give 8192 + 5 = 8197.
    person[person::lookTargetSlot] = static_cast<std::int16_t>((request->first << 12) | request->second);
    person[person::lookState] = static_cast<std::int16_t>(active->state);
    person[person::lookBone] = active->holdsUnlimited
                                   ? std::int16_t{-1}
                                   : static_cast<std::int16_t>(std::clamp(active->timeLimit, 0.0f, 32767.0f));
}

} // namespace ts2::sim

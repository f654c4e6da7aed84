// Blocked routes: a walking Sim whose way is blocked waits, asks the blocker to make way, steps
// aside itself, runs the game's route-blocked tree or gives the route up through the failure tree.

#include "diagnostics/log.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/walk/blocked_routes.hpp"
#include "sim/walk/goto_run.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ts2::sim::vm_detail::go_to {

// One below the Sim's own priority but at least 1: 50 gives 49, and 1 stays 1. Since askToMakeWay
// wants strictly more than the blocker's priority, a Sim at 50 can move one at 48 but not one at
// 49.
std::int16_t makeWayPriority(SimObject& me) {
    if (!me.isPerson()) return 1;
    return static_cast<std::int16_t>(std::max(1, me.personData()[person::priority] - 1));
}

// Cancels the interaction in the other Sim's queue. The ids are cleared even if that Sim is gone,
// so no later step acts on an old request.
void dropMakeWayRequest(World& world, BlockedState& b) {
    if (b.makeWaySim && b.makeWayInteraction) {
        if (SimObject* h = world.object(b.makeWaySim)) world.cancelInteraction(*h, b.makeWayInteraction);
    }
    b.makeWaySim = 0;
    b.makeWayInteraction = 0;
}

void removeMakeWayDestination(World& world, SimObject& sim, std::int16_t id) {
    if (id == 0) return;
    std::erase(sim.routeAids, id);
    SimObject* d = world.object(id);
    // The guid test keeps another object that has since got this id from being removed.
    if (d && !d->removed && d->guid() == kMakeWayGuid) world.removeObject(*d);
}

// Notes in state which tree is running, so that resumeBlocked knows where to go on once it
// returns. State and result are touched only after the tree is found; with none found, the caller
// can fall back as if nothing had happened.
std::optional<GoToOutcome> GoTo::blockedTreeCall(std::int32_t state, std::uint32_t group, std::uint16_t id,
                                                 std::int16_t stackObject, const std::array<std::int16_t, 9>& params) {
    if (!exec_.code) return std::nullopt;
    TreeRef tree{group, id, exec_.code->tree(group, id)};
    if (!tree.tree) return std::nullopt;
    if (sim_->walk) {
        walk().blocked.state = state;
        // Clears the last result, so that resumeBlocked can't take it for the answer of this call.
        walk().blocked.tree = {};
    }
    return callTree(7, tree, params, stackObject, sim_->groupId);
}

// Ends the route in one of three ways: back to the interrupted route if this was a detour, through
// the failure tree, or at once with a failed result.
GoTo::RouteDecision GoTo::failRoute(std::int16_t code, std::int16_t value) {
    if (sim_->walk && walk().detour != 0) {
        // A make-way detour that fails gives the route it interrupted back.
        dropMakeWayRequest(*world_, walk().blocked);
        endDetour();
        return replanning();
    }
    report(fmt::format("route failed: code {}", code));
    pd()[person::routeFailure] = code;
    // A route can fail before there is any walk; the run's own fields then supply these values.
    // They are read now because dropWalking discards the walk.
    const bool nested = sim_->walk ? walk().nested : nested_;
    const bool wantTree = sim_->walk ? walk().runFailureTree : failureTreeWanted_;
    const FrameMark mark = sim_->walk ? walk().mark : mark_;
    if (!nested && wantTree) {
        if (auto call = blockedTreeCall(4, kGlobalCodeGroup, kRouteFailureTree, sim_->id, {code, value, 1, 1})) {
            // Keeps the failed result while the failure tree runs, as the walk is dropped before
            // that tree has finished.
            PendingGoToResult pending;
            pending.mark = mark;
            pending.failed = 1;
            sim_->pendingGoTo = Owned<PendingGoToResult>::make(pending);
            dropWalking(*world_, *sim_);
            return answer(called("route failure", *call));
        }
    }
    dropWalking(*world_, *sim_);
    return answer(finish(false));
}

GoTo::RouteDecision GoTo::waitBlocked() {
    BlockedState& b = walk().blocked;
    const std::int16_t count = b.waitCount;
    // The tree gets the number of waits before this one. The count stops at 32767 and doesn't wrap
    // round to a negative number.
    if (auto call = blockedTreeCall(1, kGlobalCodeGroup, kWaitTree, sim_->id, {count, b.blocker})) {
        if (b.waitCount < 32767) ++b.waitCount;
        return answer(called("wait", *call));
    }
    return replanning();
}

// Looks for the tree by name in the Sim's own group, then in its semi-global group, then in the
// global one. It runs at most once for a blocked state, and not for nested routes or detours; in
// all other cases the route fails with code 14.
GoTo::RouteDecision GoTo::callRouteBlockedTree() {
    Walking& w = walk();
    BlockedState& b = w.blocked;
    if (!w.nested && w.detour == 0 && !b.routeBlockedTreeRun && exec_.code) {
        const std::array<std::uint32_t, 3> groups{sim_->groupId, exec_.code->semiGlobalGroup(sim_->groupId),
                                                  kGlobalCodeGroup};
        for (const std::uint32_t group : groups) {
            const auto id = exec_.code->treeIdByName(group, kRouteBlockedTree);
            if (!id) continue;
            // Slots of the global kind are told apart by adding 1000, so global slot 3 is passed
            // as 1003.
            const auto slotParam = static_cast<std::int16_t>(w.slot + (w.globalSlot ? 1000 : 0));
            if (auto call = blockedTreeCall(3, group, *id, b.blocker, {w.target, slotParam, w.leg.goalSlot, 0})) {
                b.routeBlockedTreeRun = true;
                return answer(called("route blocked", *call));
            }
            // The first group that has the name decides, even if its tree can't be called.
            break;
        }
    }
    return failRoute(14, b.blocker);
}

// Entered once from decideBlocked after a request and again from resumeBlocked after each wait
// tree. It goes on until the asked Sim is gone or out of the way, or the time is up.
GoTo::RouteDecision GoTo::waitForMakeWay(int decisions) {
    Walking& w = walk();
    BlockedState& b = w.blocked;
    SimObject* h = world_->object(b.makeWaySim);
    if (!h) {
        b.makeWaySim = 0;
        b.makeWayInteraction = 0;
        b.state = 0;
        b.waitStart.reset();
        return replanning();
    }
    const float distance = std::hypot(tiles(h->x) - simX(), tiles(h->y) - simY());
    // More than 1.25 tiles apart means the way may be free, so the route is planned afresh. The
    // negated comparison treats a NaN distance the same way.
    if (!placed(*h) || !placed(*sim_) || !(distance <= 1.25f)) {
        b.state = 0;
        b.waitStart.reset();
        return replanning();
    }
    const std::uint64_t t = world_->tickCount;
    if (!b.waitStart) {
        b.waitStart = t;
        if (auto call = blockedTreeCall(2, kGlobalCodeGroup, kMakeWayWaitTree, h->id, {}))
            return answer(called("make-way wait", *call));
        return decideBlocked(b.blocker, decisions + 1);
    }
    const std::uint64_t limit = (h->objectData[od::flags] & 0x40) ? 420 : 126;
    // makeWaySim is still set at this point, so decideBlocked won't ask the same Sim a second
    // time.
    if (t - *b.waitStart >= limit) return decideBlocked(b.blocker, decisions + 1);
    // Calls the repeat tree at most once per tick; a tree that returns at once would otherwise be
    // started over and over in the same tick.
    if (b.repeatTick == t) return answer(wait());
    b.repeatTick = t;
    // Grows as the other Sim gets nearer: 0.75 tiles gives 0.5 * 24 = 12, and 1.25 tiles would
    // give 0 but is raised to 1.
    const auto closeness = static_cast<std::int16_t>(std::max(1.0f, std::trunc((1.25f - distance) * 24)));
    if (auto call = blockedTreeCall(2, kGlobalCodeGroup, kMakeWayRepeatTree, sim_->id, {b.repeatCount, closeness})) {
        if (b.repeatCount < 32767) ++b.repeatCount;
        return answer(called("make-way wait", *call));
    }
    return decideBlocked(b.blocker, decisions + 1);
}

// Goes on according to the state that blockedTreeCall left. After the route-blocked tree, only a
// true result from a tree that returned allows a new plan; otherwise the route fails.
GoTo::RouteDecision GoTo::resumeBlocked() {
    BlockedState& b = walk().blocked;
    switch (b.state) {
    case 0:
    case 1: b.state = 0; return replanning();
    case 2: return waitForMakeWay(0);
    case 3: {
        const bool result = b.tree.returned && b.tree.result;
        b.state = 0;
        if (result) return replanning();
        return failRoute(14, b.blocker);
    }
    default: dropWalking(*world_, *sim_); return answer(finish(false));
    }
}

// Chooses the next step from how often in a row the same blocker was met at about the same spot,
// and from what that blocker is doing. Early meetings lead to waiting, replanning or making way,
// later ones to the route-blocked tree or failure.
GoTo::RouteDecision GoTo::decideBlocked(std::int16_t a, int decisions) {
    Walking& w = walk();
    BlockedState& b = w.blocked;
    b.state = 0;
    b.waitStart.reset();
    // decideBlocked and waitForMakeWay can call each other, and this count, passed along by both,
    // limits how deep that goes.
    if (decisions >= 9) {
        ts2::log::warnOnce("routing: a blocked route deciding again too often in one go fails, blocked by a person",
                           "src/sim/vm_route_blocked", 100);
        return failRoute(14, a);
    }
    b.count = static_cast<std::int16_t>(std::min(b.count + 1, 1000));
    if (a == 0) return failRoute(1, 0);
    if (a != b.blocker) {
        b.blocker = a;
        b.count = 1;
    }
    const std::pair<float, float> here{simX(), simY()};
    // Half a tile or more since the last block counts as progress, so the count starts again at 1.
    if (b.lastPosition && std::hypot(here.first - b.lastPosition->first, here.second - b.lastPosition->second) >= 0.5f)
        b.count = 1;
    b.lastPosition = here;
    if (b.makeWaySim && !world_->object(b.makeWaySim)) {
        b.makeWaySim = 0;
        b.makeWayInteraction = 0;
    }
    SimObject* r = world_->object(a);
    if (!r || r->removed) return failRoute(1, a);
    if (!r->isPerson()) return failRoute(15, a);
    report(fmt::format("blocked by {} ({} in a row)", a, b.count));
    bool listed = false, moved = false;
    // Compares the blocker's position with the one noted in the walk. If it has moved, a new plan
    // may find the way free.
    for (const auto& [id, x, y] : w.otherSims) {
        if (id != a) continue;
        listed = true;
        moved = x != r->x || y != r->y;
        break;
    }
    if (frameMarkValid(*r)) {
        const BlockedState& theirs = r->walk->blocked;
        // The blocker is itself held up by someone else: wait first, then replan once if it moved,
        // then call the tree.
        if (theirs.blocker != sim_->id) {
            if (b.count <= 1) return waitBlocked();
            if (b.count == 2 && moved) return replanning();
            return callRouteBlockedTree();
        }
        // Each blocks the other.
        const bool mayAsk = !w.nested && w.detour == 0;
        if (!mayAsk) return callRouteBlockedTree();
        if (b.ownDetours == 0 && b.count <= 2 && makeWayMyself(*r)) return replanning();
        if (theirs.makingWay) {
            // Takes back the step added above, so that waiting for a Sim already stepping aside
            // doesn't use up the attempts.
            --b.count;
            return waitBlocked();
        }
        if (b.count > 4 || !listed) return callRouteBlockedTree();
        if (moved) return replanning();
        return waitBlocked();
    }
    // Such a blocker is neither waited for nor asked: the first meeting replans, the next fails
    // the route.
    if (r->motives[11] < 0) {
        if (b.count <= 1) return replanning();
        return failRoute(14, a);
    }
    if (b.count <= 1 && moved) return replanning();
    if (b.count > 3 || b.makeWaySim) return callRouteBlockedTree();
    if (askToMakeWay(*r)) {
        b.state = 2;
        b.repeatCount = 0;
        b.repeatTick.reset();
        // Hands the count on unchanged, so that asking doesn't restart the limit on repeated
        // decisions.
        return waitForMakeWay(decisions);
    }
    if (b.ownDetours != 0) return callRouteBlockedTree();
    if (makeWayMyself(*r)) return replanning();
    return callRouteBlockedTree();
}

// Makes the object that s walks to when stepping aside for o and lists it in routeAids. It starts
// at the place of s; the slot to go to is handed back through spotOut. Returns null if there is no
// slot, no definition or no room in the list.
SimObject* GoTo::makeWayDestination(SimObject& s, const SimObject& o, bool fixed, slot::Entry* spotOut) {
    // Ids are reused: only live destination objects count, and only those are ever removed.
    std::erase_if(s.routeAids, [&](std::int16_t id) {
        const SimObject* d = world_->object(id);
        return !d || d->removed || d->guid() != kMakeWayGuid;
    });
    if (s.routeAids.size() >= kMaxMakeWayDestinations) {
        ts2::log::warnOnce("routing: a Sim keeping too many destinations to make way makes no more",
                           "src/sim/vm_route_blocked", 391);
        return nullptr;
    }
    // Spot and definition are looked up before the object is created, so giving up here leaves
    // nothing to clean up.
    const auto spot = blockedRouteSlot(fixed ? 1 : 0, s, o);
    if (!spot || !exec_.code) return nullptr;
    const auto* def = exec_.code->definition(kMakeWayGuid);
    if (!def) return nullptr;
    SimObject* d = world_->newObject(def->group, def->type, slotCountFor(*exec_.code, *def));
    d->objectData[od::routingSlotCount] =
        static_cast<std::int16_t>(std::min<std::size_t>(def->kindFourSlots.size(), 32767));
    d->objectData[od::semiGlobalTextCount] = static_cast<std::int16_t>(semiGlobalTextCount(*exec_.code, *def));
    d->x = s.x;
    d->y = s.y;
    d->tile = s.tile;
    d->level = s.level;
    world_->updateRoomOf(*d);
    if (exec_.machine) exec_.machine->createObjectRun(*d, def->type);
    // The run above can remove the new object, so it is listed only after this test.
    if (d->removed) return nullptr;
    s.routeAids.push_back(d->id);
    if (spotOut) *spotOut = *spot;
    return d;
}

bool GoTo::askToMakeWay(SimObject& r) {
    Walking& w = walk();
    BlockedState& b = w.blocked;
    // Not when r is out of reach, already on its way aside, or does something that matters more.
    if (std::hypot(tiles(r.x) - simX(), tiles(r.y) - simY()) > 2.0f) return false;
    const auto makingWay = [&](const QueuedInteraction& qi) {
        if (qi.source != kMakeWayKind) return false;
        const SimObject* t = world_->object(qi.target);
        return t && (t->guid() == kMakeWayGuid || t->guid() == kMakeWayOtherGuid);
    };
    if (r.running && makingWay(*r.running)) return false;
    if (std::any_of(r.queue.begin(), r.queue.end(), makingWay)) return false;
    const std::int16_t priority = makeWayPriority(*sim_);
    // A blocker with flag 0x2 can be asked whatever its priority.
    if (!(r.personData()[person::makeWayFlags] & 0x2) && !(priority > r.personData()[person::priority])) return false;
    // A Sim already waiting for another to make way isn't asked as well, so requests don't form a
    // chain.
    if (r.walk && r.walk->blocked.makeWaySim != 0) return false;
    const SimObject* g = world_->object(w.detour ? w.detour : w.target);
    // The limit is the root of 1.5: a goal one tile straight from the blocker is near, one
    // diagonally next to it (1.414) is not.
    const bool near = g && std::hypot(tiles(g->x) - tiles(r.x), tiles(g->y) - tiles(r.y)) < 1.2247449f;
    SimObject* d = makeWayDestination(r, *sim_, near, nullptr);
    if (!d) return false;
    const InteractionTableRef ref = interactionTableOf(*exec_.code, *d);
    const ttab::Interaction* entry = ref.table ? ref.table->find(3) : nullptr;
    // With no interaction 3 or a full queue the request fails, and the destination made above is
    // taken back at the end.
    if (entry && r.queue.size() < 7) {
        QueuedInteraction qi;
        qi.target = d->id;
        qi.codeGroup = d->groupId;
        qi.source = kMakeWayKind;
        qi.number = 3;
        qi.actionTree = static_cast<std::int16_t>(entry->actionTree);
        qi.priority = priority;
        qi.tableFlags = entry->flags;
        qi.nested = (entry->flags & 0x8000) ? 1 : 0;
        qi.attenuationCode = entry->attenuationCode;
        qi.attenuationValue = std::bit_cast<float>(entry->attenuationValue);
        r.pushInteraction(qi);
        b.makeWaySim = r.id;
        // This id lets dropMakeWayRequest cancel this one interaction later.
        b.makeWayInteraction = r.queue.back().queueId;
        report(fmt::format("asks {} to make way", r.id));
        return true;
    }
    std::erase(r.routeAids, d->id);
    world_->removeObject(*d);
    return false;
}

// Turns the current walk into a detour. Nothing moves here; the caller replans and then finds
// detour set.
bool GoTo::makeWayMyself(SimObject& r) {
    slot::Entry spot;
    SimObject* d = makeWayDestination(*sim_, r, false, &spot);
    if (!d) return false;
    Walking& w = walk();
    // Counted before the state is saved, so the count is still there when endDetour restores it
    // and decideBlocked doesn't detour again.
    w.blocked.ownDetours = static_cast<std::int16_t>(std::min(w.blocked.ownDetours + 1, 32767));
    w.savedBlocked = w.blocked;
    BlockedState fresh;
    fresh.blocker = w.blocked.blocker;
    // The other Sim's decideBlocked reads this and waits without counting.
    fresh.makingWay = true;
    w.blocked = fresh;
    w.detour = d->id;
    w.detourEntry = spot;
    report(fmt::format("makes way for {}", r.id));
    return true;
}

void GoTo::endDetour() {
    // A detour that ends takes its destination object with it, or the Sim's list only grows.
    Walking& w = walk();
    // Copied because the field is cleared before the object is removed.
    const std::int16_t detour = w.detour;
    w.detour = 0;
    w.detourEntry.reset();
    if (w.savedBlocked) {
        w.blocked = *w.savedBlocked;
        w.savedBlocked.reset();
    }
    removeMakeWayDestination(*world_, *sim_, detour);
}

} // namespace ts2::sim::vm_detail::go_to

/*
 * Walks a Sim to a routing slot or a relative position as one instruction that is run again and
 * again until it has a result. The walk's state lives on the Sim and carries a mark of the stack
 * frame that owns it; each run picks up from there, through planning, starting, stepping along the
 * legs, portals and arrival. Trees called on the way report back through answerGoToWaiting, and
 * the next run reads their answer. Failures leave a code in the Sim's person data. A predictive
 * collision check stops walks before Sims meet.
 */
#include "sim/walk/goto_primitives.hpp"

#include "sim/route/route_facing.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm.hpp"
#include "sim/walk/goto_run.hpp"
#include "sim/walk/loco_planner.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/walk/walk_planning.hpp"
#include "sim/walk/walk_turn.hpp"
#include "sim/world.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ts2::sim {

using namespace vm_detail::go_to;

namespace {

// Identifies the instruction in progress by stack depth, tree and node. The thread must have at
// least one frame.
FrameMark markOf(const ThreadState& thread) {
    const Frame& f = thread.frames.back();
    return {thread.frames.size() - 1, f.treeGroup, f.treeId, f.node};
}

} // namespace

// A nonzero delay word holds off even an interaction that is being stopped. After that, the first
// queued entry without flag 0x8000 decides alone: against a priority of 50, an entry of 60
// interrupts and one of 50 does not, and entries behind it are not looked at.
bool routeInterrupted(const SimObject& sim) {
    if (sim.personWord(person::interruptDelay) != 0) return false;
    if ((sim.pending && sim.pending->stopping) || (sim.running && sim.running->stopping)) return true;
    for (const auto& qi : sim.queue) {
        if (qi.tableFlags & 0x8000) continue;
        return sim.personWord(person::priority) < qi.priority;
    }
    return false;
}

// The walk outlives single runs, so its frame may have been popped or have moved to another node
// since; then the state is stale and must not be used.
bool frameMarkValid(const SimObject& sim) {
    if (!sim.walk) return false;
    const FrameMark& m = sim.walk->mark;
    if (m.frameIndex >= sim.thread.frames.size()) return false;
    const Frame& f = sim.thread.frames[m.frameIndex];
    return f.treeGroup == m.treeGroup && f.treeId == m.treeId && f.node == m.node;
}

// Builds a slot entry from the operands: location in byte 2, facing in byte 3, flags in byte 6. A
// facing outside -2 to 7 gives none, which the caller turns into a false result.
std::optional<slot::Entry> relativePositionEntry(const bhav::Instruction& in) {
    const auto facing = static_cast<std::int8_t>(in.operands[3]);
    if (facing < -2 || facing > 7) return std::nullopt;
    const auto location = static_cast<std::int8_t>(in.operands[2]);
    std::uint32_t bits = 0;
    float greatest = 1.0f;
    switch (location) {
    case 0:
    case 2:
    case 4:
    case 6: bits = 1u << location; break;
    // An odd location lies between two even directions and allows both: 1 sets bits 0 and 2, and 7
    // wraps round to bits 6 and 0.
    case 1: bits = 0b101; break;
    case 3: bits = 0b10100; break;
    case 5: bits = 0b1010000; break;
    case 7: bits = 0b1000001; break;
    case -2: bits = 0; break;
    // Any other location, -1 included, accepts all four even directions and a distance of up to
    // two tiles.
    default:
        bits = 0b1010101;
        greatest = 2.0f;
        break;
    }
    slot::Entry e;
    e.kind = 3;
    e.x = e.y = e.z = 0;
    e.int1 = 1;
    e.int2 = 0;
    e.int3 = 0;
    e.flags = bits;
    // The operand bit is inverted: leaving it clear sets 0x4000, which plan later reads as the
    // wish for a failure tree.
    if (!(in.operands[6] & 2)) e.flags |= 0x4000;
    if (in.operands[6] & 4) e.flags |= 0x8000;
    e.int4 = -1;
    e.float1 = 1.0f;
    e.float2 = greatest;
    e.float3 = 1.0f;
    e.float4 = 0.1875f;
    e.int5 = facing == -1 ? -3 : facing;
    e.float5 = 1.0f;
    e.int6 = 0;
    e.heightKind = 0;
    e.int7 = 0;
    e.int8 = -1;
    e.int9 = -1;
    return e;
}

} // namespace ts2::sim

namespace ts2::sim::vm_detail {

namespace go_to {

// Entry N of an object's function table, or none.
std::optional<TreeRef> functionTableTree(Execution& exec, const SimObject& object, std::size_t entry) {
    // An entry that is absent or has action tree 0 means there is nothing to call, and callers
    // carry on without it. An entry naming a tree that cannot be found stops the run instead.
    if (!exec.code) return std::nullopt;
    const auto* definition = exec.code->definition(object.guid());
    const auto* table = definition ? exec.code->objectFunctions(*definition) : nullptr;
    if (!table || table->size() <= entry || (*table)[entry].actionTree == 0) return std::nullopt;
    TreeRef ref;
    ref.id = (*table)[entry].actionTree;
    ref.group = exec.codeGroupOf(ref.id, object.groupId);
    ref.tree = exec.code->tree(ref.group, ref.id);
    if (!ref.tree) stop(6, "BHAV not found", hexText(ref.group, 8) + " " + hexText(ref.id, 4));
    return ref;
}

// Fits a value into a tree parameter: -5 becomes 0, 40000 becomes 32767, and a value that is not
// finite becomes 0.
std::int16_t clampShort(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int16_t>(std::clamp(v, 0.0, 32767.0));
}

// Returns the slot number and whether it is a global slot. The number comes from a parameter, temp
// 0, a local or the operand itself; an index past the end of its list stops the run.
std::pair<std::int32_t, bool> GoTo::slotOperand() {
    const std::uint16_t raw = operandWord(in_, 0);
    const auto mode = static_cast<std::int16_t>(operandWord(in_, 2));
    std::int32_t number = raw;
    auto checked = [](const std::vector<std::int16_t>& list, std::uint16_t index, const char* name) {
        if (index >= list.size()) stop(2, std::string(name) + " index out of range", std::to_string(index));
        return static_cast<std::int32_t>(list[index]);
    };
    switch (mode) {
    case 0: number = checked(frame_.params, raw, "param"); break;
    case 1: number = (in_.operands[4] & 2) ? exec_.thread->temps[0] : static_cast<std::int16_t>(raw); break;
    case 2: return {static_cast<std::int16_t>(raw), true};
    case 3: number = checked(frame_.locals, raw, "local"); break;
    default: stop(2, "invalid routing slot specified", std::to_string(mode));
    }
    // Numbers from 1000 up name global slots: 1003 gives slot 3, global. plan adds the 1000 back
    // when it hands the number to trees and person data.
    if (number >= 1000) return {number - 1000, true};
    return {number, false};
}

// The instruction overrides the slot's own two bits 0x4000 and 0x8000. The first is set when its
// operand bit is clear, the second when its bit is set.
std::uint32_t GoTo::entryFlags(std::uint32_t flags) const {
    flags &= ~0xC000u;
    if (!(in_.operands[4] & 1)) flags |= 0x4000;
    if (in_.operands[4] & 8) flags |= 0x8000;
    return flags;
}

// Asks the world for a route to a target's slot. No value means the target is gone or not placed;
// a route without points means the search failed and may carry a failure code. An overriding entry
// is used with its flags unchanged.
std::optional<SlotRoute> GoTo::routeFor(std::int16_t targetId, std::int32_t slotNumber, bool global, bool ownEntry,
                                        std::uint32_t* flagsUsed) {
    SimObject* target = world_->object(targetId);
    if (!target || !placed(*target)) return std::nullopt;
    if (!world_->slotRoute) stop(3, "routing needs the lot's route grid");
    if (ownEntry && override_) {
        if (flagsUsed) *flagsUsed = override_->flags;
        return world_->slotRoute(*sim_, *target, *override_, {});
    }
    const std::vector<slot::Entry>* list = nullptr;
    std::uint32_t group = kGlobalCodeGroup;
    if (global) {
        list = exec_.code ? &exec_.code->globalSlots() : nullptr;
    } else if (const auto* definition = exec_.code ? exec_.code->definition(target->guid()) : nullptr) {
        list = &definition->kindThreeSlots;
        group = definition->group;
    }
    if (!list || slotNumber < 0 || static_cast<std::size_t>(slotNumber) >= list->size())
        stop(2, "invalid routing slot specified", std::to_string(slotNumber));
    // Works on a copy, so that the changed flags do not end up in the shared definition.
    slot::Entry entry = (*list)[static_cast<std::size_t>(slotNumber)];
    entry.flags = entryFlags(entry.flags);
    if (flagsUsed) *flagsUsed = entry.flags;
    const auto bones = exec_.code ? slotBoneTargets(*world_, *exec_.code, *target, entry, group)
                                  : std::vector<std::optional<ModelBone>>{};
    return world_->slotRoute(*sim_, *target, entry, bones);
}

// Takes a fresh snapshot of where the other placed Sims are, up to a fixed number. It is renewed
// whenever a route is planned for walking, so that it matches that route.
void GoTo::recordOtherSims() {
    auto& list = walk().otherSims;
    list.clear();
    for (const auto& [id, o] : world_->objects) {
        if (!o || o->removed || !o->isPerson() || o.get() == sim_ || !placed(*o)) continue;
        if (list.size() >= kMaxOtherSims) break;
        list.push_back({o->id, o->x, o->y});
    }
}

// Replaces the route of the current walk. The old remainder is cleared before splitLegs, which
// fills it again when the new route needs more than one leg. The start position is noted so that
// walkStart can tell whether the Sim has moved since.
void GoTo::adopt(const SlotRoute& route) {
    Walking& w = walk();
    w.leg = routeLegsOf(route);
    w.remaining.reset();
    w.savedGoalFacing = route.facing;
    w.splitLegs();
    w.startX = simX();
    w.startY = simY();
    w.atEnd = w.turning = false;
    w.finalTurn.reset();
}

// Entry point of each run. It settles a result left by an end tree, drops a walk owned by another
// instruction, then sends control to the stage the walk has reached.
GoToOutcome GoTo::run() {
    sim_ = &exec_.me();
    if (!sim_->isPerson()) stop(2, "Go To Routing Slot on an object that is not a person");
    world_ = &exec_.world();
    mark_ = markOf(*exec_.thread);

    // A pending result of this instruction decides it; a stale one is dropped.
    if (sim_->pendingGoTo) {
        const PendingGoToResult& p = *sim_->pendingGoTo;
        // A record from a deeper frame, or from another instruction at the same depth, can no
        // longer be answered here and is dropped.
        if (p.mark.frameIndex > mark_.frameIndex || (p.mark.frameIndex == mark_.frameIndex && !(p.mark == mark_))) {
            sim_->pendingGoTo.reset();
        } else if (p.mark.frameIndex == mark_.frameIndex) {
            // The end tree counts as a success unless it came back false, which is recorded as
            // code 12, or the record is marked as failed.
            bool result = true;
            if (p.failed) {
                result = false;
            } else if (p.returned && !p.result) {
                result = false;
                pd()[person::routeFailure] = 12;
            }
            sim_->pendingGoTo.reset();
            return finish(result);
        } else if (!p.returned) {
            // The record belongs to a frame further down that still waits for its end tree, so
            // this go-to runs inside that tree. Being nested, it will not call an end tree of its
            // own.
            nested_ = true;
        }
    }
    if (sim_->walk && !(sim_->walk->mark == mark_)) dropWalking(*world_, *sim_);
    if (!sim_->walk) return plan();
    if (!walk().walkingStarted) return walkStart();
    if (walk().blocked.state != 0) {
        const std::int32_t state = walk().blocked.state;
        if ((state == 1 || state == 2) && routeInterrupted(*sim_)) return interrupted();
        return resolve(resumeBlocked());
    }
    // No value means carry on: from the portal into the step, and from the step to arrival, which
    // is reached once no leg is left.
    std::optional<GoToOutcome> out;
    if (walk().portalWaiting) out = afterPortal();
    if (!out) out = stepRoute();
    if (!out) return arrive();
    return *out;
}

GoToOutcome GoTo::interrupted() {
    report("route interrupted");
    pd()[person::routeFailure] = 3;
    dropWalking(*world_, *sim_);
    return finish(false);
}

GoToOutcome GoTo::plan() {
    if (routeInterrupted(*sim_)) return interrupted();
    const std::int16_t targetId = exec_.stackObjectId();
    std::int32_t slotNumber = -1;
    bool global = false;
    // With an overriding entry the operands do not hold a slot number, so the number stays -1.
    if (!override_) std::tie(slotNumber, global) = slotOperand();
    const SimObject* target = world_->object(targetId);
    if (!target || !placed(*target)) return finish(false); // no route, no failure mark
    std::uint32_t flags = 0;
    const auto route = routeFor(targetId, slotNumber, global, override_ != nullptr, &flags);
    const bool found = route && !route->points.empty();
    // A failed search passes its own code on; code 1 is filled in below when it gave none.
    pd()[person::routeFailure] = found ? 0 : (route ? route->failure : 0);
    if (!found) {
        if (pd()[person::routeFailure] == 0) pd()[person::routeFailure] = 1;
        report(fmt::format("no route to object {}: code {}", targetId, pd()[person::routeFailure]));
        failureTreeWanted_ = (flags & 0x4000) != 0;
        planFailed_ = true;
        return failPlanning();
    }
    if (!override_) {
        pd()[person::routeTarget] = targetId;
        pd()[person::routeGoalSlot] = static_cast<std::int16_t>(slotNumber + (global ? 1000 : 0));
        pd()[person::routeGoalSlotIndex] = route->goalSlot;
    }
    // Created only once a route exists, so a failed plan leaves no walk behind and the failure
    // handling must cope without one.
    sim_->walk = Owned<Walking>::make();
    Walking& w = walk();
    w.mark = mark_;
    w.target = targetId;
    w.slot = static_cast<std::int16_t>(slotNumber);
    w.globalSlot = global;
    w.runFailureTree = (flags & 0x4000) != 0;
    w.nested = nested_;
    adopt(*route);
    const float length = legLength();
    report(fmt::format(
        "route to object {} slot {}: {} points, {:.2f} tiles", targetId, slotNumber, route->points.size(),
        pathLengthFrom(w.leg.points, 1, simX(), simY()) +
            (w.remaining ? pathLengthFrom(w.remaining->points, 0, w.leg.points.back().first, w.leg.points.back().second)
                         : 0.0f)));
    if (length > 0 || w.remaining) {
        recordOtherSims();
        // Without a slot number or index of its own, the tree is told -1.
        const std::int16_t slotParam = override_ ? -1 : static_cast<std::int16_t>(slotNumber + (global ? 1000 : 0));
        const std::int16_t indexParam = override_ || global ? -1 : route->goalSlot;
        // The next run finds the walk not yet started and goes to walkStart, which reads the
        // tree's answer.
        if (auto tree = functionTableTree(exec_, *sim_, kStartTree)) {
            return called("start", callTree(2, *tree,
                                            {targetId, slotParam, 0, targetId, indexParam,
                                             clampShort(std::round(length)), 0, 0, 0}));
        }
        // No tree to ask, so the answer is set as returned and true; walkStart would otherwise
        // fail the walk.
        w.startTree = {1, 1};
        return walkStart();
    }
    // Already at the goal: at most a turn to the goal facing.
    const float facing = facingAngle(*sim_);
    if (w.leg.facing || w.remaining) {
        const float goal = angleOfDirection(w.leg.facing.value_or(0) & 7);
        if (w.leg.facing && std::fabs(wrapAngle(goal - facing)) > 0.0001f) {
            w.turn = {facing, goal, false, true};
            // Marks the walk as started and at its end, so that later runs pass through stepRoute
            // only for the turn and then arrive without an approach or end tree.
            w.turning = w.atEnd = w.walkingStarted = w.noEndTree = w.approachAsked = true;
            w.startTree = {1, 1};
            w.walkStart = now();
            w.keepPosition = true;
            return wait();
        }
    }
    dropWalking(*world_, *sim_);
    return finish(true);
}

// Without a planning failure this just ends in false. Otherwise it goes on to fail; the walk is
// tested first because plan gets here before making one.
GoToOutcome GoTo::failPlanning() {
    if (!planFailed_) {
        dropWalking(*world_, *sim_);
        return finish(false);
    }
    if (sim_->walk) walk().runFailureTree = failureTreeWanted_;
    return fail(pd()[person::routeFailure] == 0 ? 1 : pd()[person::routeFailure]);
}

GoToOutcome GoTo::fail(std::int16_t code) { return resolve(failRoute(code, 0)); }

// A decision either holds a finished outcome or asks for a new plan. When the decision dropped the
// walk there is nothing to plan for, so the result is false.
GoToOutcome GoTo::resolve(const RouteDecision& d) {
    if (!d.replan) return d.outcome;
    if (!sim_->walk) return finish(false);
    auto out = replan();
    return out ? *out : wait();
}

GoToOutcome GoTo::walkStart() {
    Walking& w = walk();
    // The start tree has a veto: no answer or a false one ends the go-to without a failure code.
    if (!w.startTree.returned || !w.startTree.result) {
        dropWalking(*world_, *sim_);
        return finish(false);
    }
    const float dx = simX() - w.startX, dy = simY() - w.startY;
    // The limit is on the squared distance, so a move of more than 0.01 tiles counts.
    if (dx * dx + dy * dy > 0.0001f) {
        // The start tree moved the Sim: plan again from where it stands.
        const auto route = routeFor(w.target, w.slot, w.globalSlot, override_ != nullptr, nullptr);
        if (!route || route->points.empty()) {
            if (route) pd()[person::routeFailure] = route->failure;
            planFailed_ = true;
            failureTreeWanted_ = w.runFailureTree;
            return failPlanning();
        }
        adopt(*route);
        recordOtherSims();
        if (!(legLength() > 0) && !w.remaining) {
            dropWalking(*world_, *sim_);
            return finish(true);
        }
    }
    if (!w.approachAsked) {
        // Set before the call, because the run after the tree's return passes here again and must
        // not ask twice.
        w.approachAsked = true;
        if (auto call = approachCall(legLength())) return *call;
    }
    if (w.approachWaiting) {
        w.approachWaiting = false;
        // The answer was cleared when the tree was called, so a missing answer counts as a
        // refusal.
        if (!w.approach.result) return fail(13);
    }
    w.walkStart = now();
    w.walkingStarted = true;
    planWalkFor(exec_, *sim_, w);
    const auto continued = continuedWalkStart(*sim_, w, now());
    sim_->endPose.reset();
    if (w.turn.pending) {
        // The walk's clock must not run during the turn. It starts when the turn is done, here or
        // in stepRoute; without a turn it takes the time worked out by continuedWalkStart.
        w.turning = true;
        if (!turnPiece()) return wait();
        w.turning = false;
        w.walkStart = now();
    } else {
        w.walkStart = continued.first;
    }
    showRouteClip(0);
    return wait();
}

// The initial or final turn in place; true when done.
bool GoTo::turnPiece() {
    if (!turnBeforeWalk(exec_, *sim_, walk(), now())) return false;
    walk().turn.pending = false;
    return true;
}

// Tells the approach tree how far is left, with later legs added to the present one. No value
// means there is no such tree and the walk simply goes on.
std::optional<GoToOutcome> GoTo::approachCall(float left) {
    Walking& w = walk();
    SimObject* me = world_->object(frame_.me != 0 ? frame_.me : sim_->id);
    if (!me) me = sim_;
    const auto tree = functionTableTree(exec_, *me, kApproachTree);
    if (!tree) return std::nullopt;
    double rest = left;
    if (w.remaining && !w.leg.points.empty()) {
        const auto& [x, y] = w.leg.points.back();
        rest += pathLengthFrom(w.remaining->points, 0, x, y);
    }
    // The waiting mark and the cleared answer are what answerGoToWaiting looks for when the tree
    // returns.
    w.approachWaiting = true;
    w.approach = {};
    // The distance goes out in hundredths of a tile, cut to a whole number: 2.345 tiles become
    // 234, and more than 327.67 tiles stay at 32767.
    return called("approach", callTree(6, *tree,
                                       {pd()[person::routeGoalSlot], pd()[person::routeGoalSlotIndex], 0,
                                        clampShort(std::trunc(rest * 100)), 0, 0, 0, 0, 0},
                                       frame_.stackObject, me->groupId));
}

std::array<std::int16_t, 9> GoTo::passageParams(const RoutePassage& p, float x1, float y1, float x2, float y2) {
    const auto room = [&](std::int32_t level, float x, float y) {
        // Passage levels count from one where the room lookup takes one less, and the lookup takes
        // y before x.
        return static_cast<std::int16_t>(world_->rooms.roomAtPoint(level - 1, y, x));
    };
    return {room(p.fromLevel, x1, y1),
            room(p.toLevel, x2, y2),
            static_cast<std::int16_t>(p.fromLevel),
            static_cast<std::int16_t>(p.toLevel),
            p.objectA,
            p.objectB,
            static_cast<std::int16_t>(p.slotA),
            static_cast<std::int16_t>(p.slotB),
            1};
}

// Calls the passage tree for something the Sim walks through within a leg. The first object's tree
// is preferred and the second's is a substitute, run with its owner's group; the first object is
// passed on in both cases. Without a tree the Sim walks on.
std::optional<GoToOutcome> GoTo::innerPassageCall(const RoutePassage& p) {
    SimObject* a = world_->object(p.objectA);
    SimObject* b = world_->object(p.objectB);
    if (!a || !b) return std::nullopt;
    SimObject* owner = a;
    auto tree = functionTableTree(exec_, *a, kPassageTree);
    if (!tree) {
        owner = b;
        tree = functionTableTree(exec_, *b, kPassageTree);
    }
    if (!tree) return std::nullopt;
    return called("passage", callTree(5, *tree, passageParams(p, p.x1, p.y1, p.x2, p.y2), a->id, owner->groupId));
}

std::optional<GoToOutcome> GoTo::enterPortal() {
    Walking& w = walk();
    SimObject* a = w.leg.legPassages.empty() ? nullptr : world_->object(w.leg.legPassages.front().objectA);
    SimObject* b = w.leg.legPassages.empty() ? nullptr : world_->object(w.leg.legPassages.front().objectB);
    std::optional<TreeRef> tree;
    SimObject* owner = a;
    if (a) tree = functionTableTree(exec_, *a, kPassageTree);
    if (!tree && b) {
        owner = b;
        tree = functionTableTree(exec_, *b, kPassageTree);
    }
    // Both objects, a tree, and points on either side are needed. A portal cannot simply be walked
    // past as an inner passage can, so a gap here ends the walk with code 16.
    if (!a || !b || !tree || !w.remaining || w.remaining->points.empty() || w.leg.points.empty()) {
        pd()[person::routeFailure] = 16;
        dropWalking(*world_, *sim_);
        return finish(false);
    }
    // Cleared before the tree runs, so that finding it set in afterPortal means it was set in the
    // meantime.
    sim_->objectData[od::routeFlags] = static_cast<std::int16_t>(sim_->objectData[od::routeFlags] & ~0x40);
    w.portalWaiting = true;
    w.portal = {};
    const auto& [x1, y1] = w.leg.points.back();
    const auto& [x2, y2] = w.remaining->points.front();
    return called("portal",
                  callTree(4, *tree, passageParams(w.leg.legPassages.front(), x1, y1, x2, y2), a->id, owner->groupId));
}

// Goes on after the portal tree has answered. A false or absent answer fails with code 16, and
// route flag 0x40 asks for a new route in place of the planned next leg.
std::optional<GoToOutcome> GoTo::afterPortal() {
    Walking& w = walk();
    w.portalWaiting = false;
    const bool ok = w.portal.returned && w.portal.result;
    if (!ok) return fail(16);
    if (sim_->objectData[od::routeFlags] & 0x40) {
        sim_->objectData[od::routeFlags] = static_cast<std::int16_t>(sim_->objectData[od::routeFlags] & ~0x40);
        return replan();
    }
    // Moved out before the reset, because splitLegs may store a further remainder for the next
    // portal. enterPortal has made sure that there is one.
    RouteLegs next = std::move(*w.remaining);
    w.remaining.reset();
    w.leg = std::move(next);
    w.splitLegs();
    w.startX = simX();
    w.startY = simY();
    w.atEnd = w.turning = false;
    w.finalTurn.reset();
    // The next leg may have no length; it then counts as finished, and stepRoute goes on to its
    // final turn or the following portal in the same run.
    if (!(legLength() > 0)) {
        w.atEnd = true;
        return std::nullopt;
    }
    return startLeg();
}

// Starts a leg's clock and distance marks anew, since the plan measures both from the leg's
// beginning. A turn that takes more than this run is finished by stepRoute.
std::optional<GoToOutcome> GoTo::startLeg() {
    Walking& w = walk();
    w.walkStart = now();
    w.nextTileMark = 1.0f;
    planWalkFor(exec_, *sim_, w);
    if (w.turn.pending) {
        w.turning = true;
        if (!turnPiece()) return wait();
        w.turning = false;
    }
    showRouteClip(0);
    return wait();
}

// Makes a new route from where the Sim stands. An interruption comes first, then a detour if one
// is set, and after that the original target. Having nothing left to walk counts as arrival.
std::optional<GoToOutcome> GoTo::replan() {
    if (routeInterrupted(*sim_)) return interrupted();
    Walking& w = walk();
    if (w.detour) {
        // Stepping aside: to the routing slot beside the Sim it makes way for.
        SimObject* d = world_->object(w.detour);
        std::optional<SlotRoute> aside;
        if (d && w.detourEntry && world_->slotRoute) aside = world_->slotRoute(*sim_, *d, *w.detourEntry, {});
        // A detour without a route, or with no distance to cover, is given up, and planning falls
        // through to the real target.
        if (aside && !aside->points.empty() && pathLengthFrom(routeLegsOf(*aside).points, 1, simX(), simY()) > 0) {
            adopt(*aside);
            recordOtherSims();
            return startLeg();
        }
        endDetour();
    }
    const auto route = routeFor(w.target, w.slot, w.globalSlot, override_ != nullptr, nullptr);
    if (!route || route->points.empty()) {
        if (route) pd()[person::routeFailure] = route->failure;
        planFailed_ = true;
        failureTreeWanted_ = w.runFailureTree;
        return failPlanning();
    }
    adopt(*route);
    recordOtherSims();
    if (legLength() > 0 || w.remaining) return startLeg();
    dropWalking(*world_, *sim_);
    return finish(true);
}

void GoTo::stopWalkNow() {
    Walking& w = walk();
    // Worked out before stopped is set, since it depends on it. A second call, or one during a
    // turn, therefore leaves the stop time and animation alone.
    const bool walking = w.walkingStarted && !w.turning && !w.atEnd && !w.stopped;
    w.stopped = true;
    sim_->endPose.reset();
    if (walking) {
        sim_->walkStopTime = now();
        sim_->mainAnimation.reset();
    }
}

// Brings the walk to an early end with a stop clip where possible. If the Sim is not moving along
// its path, just the wish to stop is noted, and stepRoute acts on it.
void GoTo::stopWalkShort() {
    Walking& w = walk();
    w.stopping = true;
    if (!w.walkingStarted || w.turning || w.atEnd || w.stopped) return;
    const WalkStyle* style = walkStyle(exec_, *sim_);
    const auto styleClips = style ? styleClipsOf(exec_, *sim_) : std::vector<LocoClip>{};
    const auto names = styleClips.empty() ? stopClipNames(0, 0, sim_->personWord(person::age))
                                          : stepClipNamesFromStyle(styleClips, 7, 0, 0);
    const auto stepClip = pickStopClip(exec_, names);
    float speed = 0;
    if (styleClips.empty()) {
        for (const auto& name : {walkName(sim_->personWord(person::age), sim_->personWord(person::gender)),
                                 walkShortName(sim_->personWord(person::age), sim_->personWord(person::gender))})
            if (const auto clip = findClip(exec_, name)) speed = std::max(speed, clip->speed);
    } else {
        for (const auto& clip : {firstClipOfKind(styleClips, 100), secondClipOfKind(styleClips, 100)})
            if (clip) speed = std::max(speed, clip->speed);
    }
    // With no clip giving a speed, a fixed one is used so that stopAt gets a positive value.
    if (!(speed > 0)) speed = kStopSpeed;
    const float factor = world_->walkFactor ? world_->walkFactor(sim_->id) : 1.0f;
    const double t = std::max(0.0, now() - w.walkStart);
    const int result = w.plan.stopAt(static_cast<float>(t), stepClip, factor, speed);
    // Result 0 leaves the Sim where the shortened plan ends; without this mark advanceWalk would
    // put it on the leg's last point. Result 2 stops it on the spot.
    if (result == 0) w.keepPosition = true;
    if (result == 2) stopWalkNow();
}

// Chooses the clip that fits distance d along the plan: the first clip of kind 0 that has not
// ended, or of kind 2 or 3 that has begun. If there is none, the last one of kind 1 is taken.
void GoTo::showRouteClip(float d) {
    Walking& w = walk();
    const WalkClip* chosen = nullptr;
    for (const auto& c : w.plan.clips) {
        if ((c.kind == 0 && c.end > d) || ((c.kind == 2 || c.kind == 3) && c.start <= d)) {
            chosen = &c;
            break;
        }
    }
    if (!chosen)
        for (const auto& c : w.plan.clips)
            if (c.kind == 1) chosen = &c;
    const std::uint32_t kind = !chosen ? 1 : chosen->kind == 0 ? 0 : chosen->kind == 1 ? 1 : 2;
    // This runs on each step, so a clip of the same kind already shown since the walk began is
    // left running; setting it again would restart it.
    if (sim_->mainAnimation && sim_->mainAnimation->start >= w.walkStart && kind == w.shownKind) return;
    w.shownKind = kind;
    if (!chosen) return;
    const LocoClip& clip = chosen->clips.second ? *chosen->clips.second : chosen->clips.main;
    PlayedAnimation shown;
    shown.name = clip.name;
    shown.start = now();
    shown.length = clip.duration;
    shown.mirrored = chosen->clips.mirrored ? 1 : 0;
    shown.repeats = chosen->kind == 1 ? 1 : 0;
    float facing = facingAngle(*sim_);
    // A mirrored clip turns the other way, hence the change of sign.
    if (chosen->kind == 3) facing += chosen->clips.mirrored ? -clip.turn : clip.turn;
    shown.baseFacing = facing;
    sim_->mainAnimation = shown;
}

// The walk is over: its last stop or step clip stays shown at its end, else the Sim stands in
// its walk pose.
void GoTo::publishWalk() {
    Walking& w = walk();
    std::vector<ClipInPlay> inPlay;
    w.plan.clipsAt(w.plan.length, inPlay, true);
    const ClipInPlay* best = nullptr;
    // Several clips can blend at the end of the plan; the one with the most weight stands for
    // them.
    for (const auto& c : inPlay)
        if (c.clip && (!best || c.weight > best->weight)) best = &c;
    if (best && w.shownKind == 2) {
        PlayedAnimation shown;
        shown.name = best->clip->name;
        shown.length = best->clip->duration;
        // Dated back by its own length, so that it is already at its last frame.
        shown.start = now() - shown.length;
        shown.mirrored = best->mirrored ? 1 : 0;
        // The heading is read a hundredth of a tile before the end of the path, with the final
        // facing as a substitute.
        const float heading = w.plan.inPlace ? w.finalFacing + best->turn
                                             : w.path.pointAt(w.path.length() - 0.01f).heading.value_or(w.finalFacing);
        shown.baseFacing = heading;
        sim_->mainAnimation = shown;
        return;
    }
    const ClipLookup lookup = world_->clipLookup
                                  ? world_->clipLookup
                                  : ClipLookup([](const std::string&) { return std::optional<LocoClip>(); });
    const std::string pose = walkPoseName(walkStyle(exec_, *sim_), sim_->personWord(person::age),
                                          sim_->personWord(person::gender), lookup, sim_->personWord(person::species));
    const auto length = world_->animationLength && !pose.empty() ? world_->animationLength(pose) : std::nullopt;
    if (length) {
        PlayedAnimation shown;
        shown.name = pose;
        shown.start = now();
        shown.length = *length;
        sim_->mainAnimation = shown;
    } else if (sim_->mainAnimation && sim_->mainAnimation->repeats) {
        // A repeating walk clip would go on looping on a Sim that stands still.
        sim_->mainAnimation.reset();
    }
}

// Places the Sim where the plan has it at this moment and sets over once the plan is finished. A
// returned outcome means that the step was blocked; otherwise the caller goes on.
std::optional<GoToOutcome> GoTo::advanceWalk(bool& over) {
    Walking& w = walk();
    const double t = std::max(0.0, now() - w.walkStart);
    const float d = w.plan.distanceAt(static_cast<float>(t));
    const PathPoint p = w.path.pointAt(d);
    // Asked before the Sim is moved, so that it stays at its last free position.
    if (world_->stepBlocker) {
        if (const std::int16_t blocker = world_->stepBlocker(*sim_, p.x, p.y, sim_->level)) {
            stopWalkNow();
            if (w.stopping) return interrupted();
            return resolve(decideBlocked(blocker, 0));
        }
    }
    if (p.heading && !w.plan.inPlace) {
        setFacing(*sim_, *p.heading);
    }
    auto moveTo = [&](float x, float y) {
        sim_->x = static_cast<std::int32_t>(std::lround(static_cast<double>(x) * 65536.0));
        sim_->y = static_cast<std::int32_t>(std::lround(static_cast<double>(y) * 65536.0));
        // The tile is held in single bytes, so it is updated only for positions from 0 up to 256.
        if (x >= 0 && x < 256 && y >= 0 && y < 256) {
            sim_->tile = TilePlace{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                   static_cast<std::uint8_t>(sim_->level & 0xFF)};
            world_->updateRoomOf(*sim_);
        }
    };
    // Positions are stored as 32-bit fixed point, which holds values below 32768; the test keeps
    // out what would not fit.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < 32767 && std::fabs(p.y) < 32767) moveTo(p.x, p.y);
    // Plans of half a tile or less end 40 milliseconds ahead of their raw duration; longer ones
    // run their full time.
    over = w.plan.length > 0.5f ? t >= w.plan.duration() : w.plan.rawDuration() - t < 40.0;
    if (!over) {
        showRouteClip(d);
        return std::nullopt;
    }
    KeptEndPose pose;
    pose.endTime = w.walkStart + w.plan.duration();
    pose.travelEndTime = w.walkStart + w.plan.rawDuration();
    if (!w.plan.clips.empty() && w.plan.clips.back().kind == 2) {
        const auto& stop = w.plan.clips.back().clips;
        float phase = stop.main.phase;
        // A mirrored clip is half a cycle off, wrapped back into 0 to 1: phase 0.7 becomes 0.2.
        if (stop.mirrored) phase = phase + 0.5f - std::floor(phase + 0.5f);
        pose.phase = phase;
    }
    sim_->endPose = pose;
    // Steps are sampled in time and need not hit the end exactly, so the Sim is set on the leg's
    // last point. A walk cut short keeps the place it reached.
    if (!w.keepPosition && !w.leg.points.empty()) {
        moveTo(w.leg.points.back().first, w.leg.points.back().second);
        setFacing(*sim_, w.finalFacing);
    }
    publishWalk();
    w.atEnd = true;
    return std::nullopt;
}

// Runs one step of the leg in a fixed order: interruption, turn, approach answer, marks and
// collisions, movement, end of leg. No value means that the route is done and arrive may follow.
std::optional<GoToOutcome> GoTo::stepRoute() {
    Walking& w = walk();
    // 1: an interaction more urgent than the walk.
    if (!w.stopping && routeInterrupted(*sim_)) {
        stopWalkShort();
        if (w.stopped) return interrupted();
    }
    // 2: turning.
    if (w.turning) {
        if (!turnPiece()) return wait();
        w.turning = false;
        if (w.stopping) return interrupted();
        // Time spent turning must not count as walking, so the clock starts again here.
        w.walkStart = now();
        if (!w.atEnd) {
            showRouteClip(0);
            return wait();
        }
    }
    // 3: the approach tree's answer.
    if (w.approachWaiting) {
        w.approachWaiting = false;
        if (!w.stopping && !w.approach.result) return fail(13);
    }
    // 4: marks and passages along the walk.
    if (!w.atEnd && !w.stopping) {
        const double t = std::max(0.0, now() - w.walkStart);
        const float d = w.plan.distanceAt(static_cast<float>(t));
        // One call serves however many marks were passed: at distance 3.4 the next mark moves on
        // to 4. At the end of the plan there is no call.
        if (d >= w.nextTileMark && d < w.plan.length) {
            while (w.nextTileMark <= d) w.nextTileMark += 1.0f;
            if (auto call = approachCall(w.plan.length - d)) return call;
        }
        if (w.nextPassage < w.passageDistances.size() && w.nextPassage < w.leg.innerPassages.size() &&
            d >= w.passageDistances[w.nextPassage]) {
            // Counted as passed before the call, so the passage is not announced again on the next
            // run.
            const RoutePassage passage = w.leg.innerPassages[w.nextPassage++];
            if (auto call = innerPassageCall(passage)) return call;
        }
        // Looks ahead in time and comes before the move, so the Sim halts before touching the
        // other.
        if (const std::int16_t blocker = findCollision(*world_, *sim_, w, now())) {
            stopWalkNow();
            return resolve(decideBlocked(blocker, 0));
        }
    }
    // 5: move.
    if (!w.atEnd) {
        bool over = false;
        if (auto out = advanceWalk(over)) return out;
        if (!over) return wait();
    }
    // 6: a walk stopped short ends in the interruption.
    if (w.stopping) {
        // Lets the stop clip play out and blend before the interruption is reported.
        if (!w.plan.clips.empty() && w.plan.length > 0 &&
            now() - w.walkStart < static_cast<double>(w.plan.duration()) + kWalkBlendTime)
            return wait();
        sim_->walkStopTime = now();
        sim_->mainAnimation.reset();
        return interrupted();
    }
    // 7: the end of the leg.
    if (w.finalTurn) {
        w.turn = {w.finalFacing, *w.finalTurn, false, true};
        w.turning = true;
        // Cleared before the turn begins, so it is started once; step 2 carries it on in later
        // runs.
        w.finalTurn.reset();
        if (!turnPiece()) return wait();
        w.turning = false;
    }
    if (w.detour) {
        // The Sim has stepped aside; now it plans again for its real target.
        endDetour();
        return replan();
    }
    if (!w.remaining) return std::nullopt;
    return enterPortal();
}

GoToOutcome GoTo::arrive() {
    // Both values are read before the walk holding them is dropped.
    const bool skipEnd = walk().nested || walk().noEndTree;
    const std::int16_t tag = walk().leg.goalTag;
    dropWalking(*world_, *sim_);
    report(fmt::format("arrived at ({:.2f}, {:.2f}) facing {}", simX(), simY(), sim_->objectData[od::direction]));
    if (!skipEnd) {
        if (auto tree = functionTableTree(exec_, *sim_, kEndTree)) {
            // The end tree's answer arrives after the walk is gone, so it is kept in a separate
            // record with this instruction's mark, which run reads on its next turn.
            PendingGoToResult pending;
            pending.mark = mark_;
            sim_->pendingGoTo = Owned<PendingGoToResult>::make(pending);
            return called("end", callTree(3, *tree, {tag, 0, 0, 0, 0, 0, 0, 0, 0}));
        }
    }
    return finish(true);
}

} // namespace go_to

GoToOutcome goToRoutingSlot(Execution& exec, const bhav::Instruction& in, Frame& frame,
                            const slot::Entry* entryOverride) {
    return GoTo(exec, in, frame, entryOverride).run();
}

GoToOutcome goToRelativePosition(Execution& exec, const bhav::Instruction& in, Frame& frame) {
    SimObject& me = exec.me();
    if (!me.isPerson()) stop(2, "Go To Routing Slot on an object that is not a person");
    const auto entry = relativePositionEntry(in);
    if (!entry) return finish(false);
    // The entry is a local of this function; the pointer is good for this one call, and the next
    // run builds the entry again from the operands.
    return goToRoutingSlot(exec, in, frame, &*entry);
}

// Frees the walk state alone. The overload that takes the world also withdraws what the walk has
// asked of others.
void dropWalking(SimObject& sim) { sim.walk.reset(); }

void dropWalking(World& world, SimObject& sim) {
    if (sim.walk) {
        Walking& w = *sim.walk;
        dropMakeWayRequest(world, w.blocked);
        if (w.savedBlocked) dropMakeWayRequest(world, *w.savedBlocked);
        // Copied first because the walk is destroyed before the destination made for the detour is
        // removed.
        const std::int16_t detour = w.detour;
        sim.walk.reset();
        removeMakeWayDestination(world, sim, detour);
    }
}

namespace {

constexpr std::size_t kMaxCandidates = 32;
constexpr int kMaxSteps = 32;
constexpr float kReach = 0.35f + 0.3165f + 0.1f;

// Sims inside a container or with one of these flag bits take no part in collision checks, neither
// as walker nor as obstacle.
bool outOfChecks(const SimObject& o) {
    return o.objectData[od::container] != 0 || (o.objectData[od::flags] & 0x14) != 0;
}

} // namespace

// Predicts where a Sim is at a given time by reading its plan, without moving it. A Sim that is
// not walking under a valid mark gets its present position and a zero heading. Times outside the
// plan are clamped to its start and end.
WalkerPose walkerPoseAt(const SimObject& sim, double time) {
    WalkerPose pose{tiles(sim.x), tiles(sim.y), 0, 0};
    if (!frameMarkValid(sim)) return pose;
    const Walking& w = *sim.walk;
    if (!w.walkingStarted || w.turning || w.atEnd || w.stopped || w.portalWaiting) return pose;
    const double t = std::clamp(time - w.walkStart, 0.0, std::max(0.0, static_cast<double>(w.plan.rawDuration())));
    const PathPoint p = w.path.pointAt(w.plan.distanceAt(static_cast<float>(t)));
    pose.x = p.x;
    pose.y = p.y;
    if (p.heading) {
        pose.hx = std::cos(*p.heading);
        pose.hy = -std::sin(*p.heading);
    }
    return pose;
}

// Plays the walk forward against nearby Sims and returns the id of the first one it would touch,
// or 0. The window runs from the last check to about ten steps past now, limited to the plan, and
// is tested in slices.
std::int16_t findCollision(World& world, SimObject& sim, Walking& w, double now) {
    if (!w.walkingStarted || w.atEnd || w.turning || w.portalWaiting || outOfChecks(sim)) return 0;
    const float speed = w.plan.topSpeed();
    const double step = collisionStepMs(speed);
    const double from = w.lastCollisionCheck ? std::max(w.walkStart, *w.lastCollisionCheck) : w.walkStart;
    const double to = std::min(w.walkStart + static_cast<double>(w.plan.rawDuration()), std::floor(now + step * 10.02));
    // Stores now and not the end of the window, so the part looked at in advance is tested again
    // next time with fresh positions.
    w.lastCollisionCheck = now;
    if (!(from < to)) return 0;
    std::array<SimObject*, kMaxCandidates> candidates{};
    std::size_t count = 0;
    for (const auto& [id, o] : world.objects) {
        if (count >= kMaxCandidates) break;
        if (!o || o->removed || !o->isPerson() || o.get() == &sim || o->level != sim.level || o->x == kNoPlace ||
            outOfChecks(*o))
            continue;
        const float theirs = frameMarkValid(*o) ? o->walk->plan.topSpeed() : 0.0f;
        const float dx = tiles(o->x) - tiles(sim.x), dy = tiles(o->y) - tiles(sim.y);
        // Sims too far off to meet within the window are left out. Speeds of 1 each over 500 ms
        // give a reach of 1.0 + 0.7665 tiles.
        const double reach = static_cast<double>(theirs + speed) * (to - from) / 1000.0 + kReach;
        if (std::sqrt(dx * dx + dy * dy) <= reach) candidates[count++] = o.get();
    }
    if (count == 0) return 0;
    std::array<bool, kMaxCandidates> ignored{};
    double h = from;
    for (int n = 0; h < to && n < kMaxSteps; ++n) {
        const double h2 = std::min(to, h + step);
        const WalkerPose a0 = walkerPoseAt(sim, h), a1 = walkerPoseAt(sim, h2);
        std::optional<float> best;
        std::int16_t bestId = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (ignored[i]) continue;
            const WalkerPose b0 = walkerPoseAt(*candidates[i], h), b1 = walkerPoseAt(*candidates[i], h2);
            const auto m = walkerContactTime(a0, a1, b0, b1);
            if (!m) continue;
            // Contact within the first millisecond means the two already overlap. If they are
            // moving apart the other is ignored for this check; otherwise two overlapping Sims
            // could not get away from each other.
            if (h == from && (h2 - h) * *m < 1) {
                const float d0 = std::hypot(a0.x - b0.x, a0.y - b0.y), d1 = std::hypot(a1.x - b1.x, a1.y - b1.y);
                if (d0 < d1) {
                    ignored[i] = true; // overlapping already, and moving apart
                    continue;
                }
            }
            // The contact time is a fraction of the slice, so the smallest one is the earliest
            // contact.
            if (!best || *m < *best) {
                best = m;
                bestId = candidates[i]->id;
            }
        }
        if (best) return bestId;
        h = h2;
    }
    return 0;
}

void dropInteractionsOf(Execution& exec, SimObject& sim) {
    World& world = exec.world();
    // A finished go-to leaves no route behind; should one be left (a record of another frame),
    // its make-way requests and detour destination go with it rather than linger on other Sims.
    if (sim.walk && !frameMarkValid(sim)) dropWalking(world, sim);
}

// Hands a tree's result to whichever part is waiting for it. The first open wait that fits takes
// the answer, so the order of the tests matters; the blocked state and the end tree must also
// match the frame index.
void answerGoToWaiting(SimObject& sim, std::size_t frameIndex, bool result) {
    if (answerTurnWaiting(sim, frameIndex, result)) return;
    // The pair is the result first, then the mark that it has come back, matching the {1, 1} set
    // where there is no start tree.
    const ResultPair answer{static_cast<std::uint8_t>(result ? 1 : 0), 1};
    if (sim.walk) {
        Walking& w = *sim.walk;
        if (w.approachWaiting && !w.approach.returned) {
            w.approach = answer;
            return;
        }
        if (!w.walkingStarted && !w.startTree.returned) {
            w.startTree = answer;
            return;
        }
        if (w.portalWaiting && !w.portal.returned) {
            w.portal = answer;
            return;
        }
        if (w.blocked.state != 0 && !w.blocked.tree.returned && w.mark.frameIndex == frameIndex) {
            w.blocked.tree = answer;
            return;
        }
    }
    if (sim.pendingGoTo && !sim.pendingGoTo->returned && sim.pendingGoTo->mark.frameIndex == frameIndex) {
        sim.pendingGoTo->result = answer.result;
        sim.pendingGoTo->returned = 1;
    }
}

} // namespace ts2::sim::vm_detail

namespace ts2::sim {

// Plugs the go-to functions into the machine's routing hooks. The slot version is wrapped in order
// to pass no overriding entry.
void installGoTo(Vm& machine) {
    machine.routing.goToRoutingSlot = [](vm_detail::Execution& exec, const bhav::Instruction& in, Frame& frame) {
        return vm_detail::goToRoutingSlot(exec, in, frame, nullptr);
    };
    machine.routing.goToRelativePosition = vm_detail::goToRelativePosition;
    machine.routing.dropInteractionsOf = vm_detail::dropInteractionsOf;
    machine.routing.answerWaiting = vm_detail::answerGoToWaiting;
    machine.routing.turnBodyTowards = vm_detail::turnBodyTowards;
}

} // namespace ts2::sim

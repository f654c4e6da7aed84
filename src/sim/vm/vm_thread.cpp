// Stepping one thread: starting and resuming it, one instruction per step,
// tree calls and returns, parameters, waiting, and the opcodes that change the
// shape of the thread rather than answering true or false.

#include "sim/autonomy/interaction_queue.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim::vm_detail {

namespace {

// Under opcode 22 routeStep passes these in place of the step's own parameters: this set for kind
// 2, the other for kind 3.
constexpr std::array<std::int16_t, 7> kTurnParamsTowards{0, -1, 0, 0, -1, 0, 0};
constexpr std::array<std::int16_t, 4> kTurnParamsAway{0, 1, 0, 0};

[[noreturn]] void missingTree(std::uint32_t group, std::uint16_t id) {
    stop(6, "BHAV not found", hexText(group, 8) + " " + hexText(id, 4));
}

} // namespace

// With a tree id this begins a run on an empty thread; with null it resumes one that has frames.
// Here, in step and in advance, 0 means there is more to run, 1 that the last frame returned, and
// 2 that the thread sleeps.
int ThreadRun::start(const std::uint16_t* treeId, std::span<const std::int16_t> params, std::uint32_t group,
                     std::optional<std::uint32_t> treeGroup) {
    if (treeId) {
        if (!thread.frames.empty()) stop(2, "thread is already running a behavior");
        thread.group = group;
        // A given tree group is used as it is, without the lookup in findTree. The frame's owner
        // group is still `group`, so calls made from this tree resolve against the owner.
        if (treeGroup) {
            checkDepth();
            auto t = vm.code ? vm.code->tree(*treeGroup, *treeId) : nullptr;
            if (!t) missingTree(*treeGroup, *treeId);
            pushFrame(*treeGroup, std::move(t), *treeId, params, group);
        } else {
            auto [g, t] = findTree(*treeId, group);
            pushFrame(g, std::move(t), *treeId, params, group);
        }
        return 0;
    }
    if (thread.frames.empty()) stop(2, "nothing to resume");
    // Set by a timed sleep, whose instruction is already done and just needs its answer. The mark
    // is cleared before advancing so the answer is given once. Without the mark the current
    // instruction runs again, which is how wait() retries.
    if (thread.resumePending) {
        thread.resumePending = 0;
        thread.sleepTicks = 0;
        return advance(thread.resumeResult != 0);
    }
    return 0;
}

// pushFrame doesn't check the depth itself, so each path that leads to it must come through here
// first, directly or by way of findTree.
void ThreadRun::checkDepth() {
    if (thread.frames.size() > vm.depthLimit) stop(5, "call depth limit reached", std::to_string(vm.depthLimit));
}

// The group returned is where the tree was found, which can differ from ownerGroup. Callers keep
// both, since the frame needs the owner for its own calls.
std::pair<std::uint32_t, std::shared_ptr<const bhav::Behavior>> ThreadRun::findTree(std::uint16_t treeId,
                                                                                    std::uint32_t ownerGroup) {
    checkDepth();
    const std::uint32_t g = vm.codeGroupOf(treeId, ownerGroup);
    auto t = vm.code ? vm.code->tree(g, treeId) : nullptr;
    if (!t) missingTree(g, treeId);
    return {g, std::move(t)};
}

// The bottom frame takes its stack object from the thread; frames above inherit stack object and
// owner from the one below. Callers that need other objects overwrite them right after the push.
void ThreadRun::pushFrame(std::uint32_t group, std::shared_ptr<const bhav::Behavior> tree, std::uint16_t treeId,
                          std::span<const std::int16_t> params, std::uint32_t ownerGroup) {
    auto pooled = [&]() {
        if (vm.parameterPool.empty()) return std::vector<std::int16_t>{};
        std::vector<std::int16_t> v = std::move(vm.parameterPool.back());
        vm.parameterPool.pop_back();
        // Emptied so that the resize that follows writes zeros throughout. Otherwise a reused
        // buffer would hand old values to the new frame.
        v.clear();
        return v;
    };
    Frame f;
    f.treeGroup = group;
    f.ownerGroup = ownerGroup;
    f.treeId = treeId;
    f.params = pooled();
    // A frame has at least four parameters, whatever the tree declares. A tree declaring 2 and
    // given 6 values keeps the first four; given 1, it sees zeros in the other three.
    f.params.resize(std::max<std::size_t>(tree->argumentCount, 4), 0);
    std::copy_n(params.begin(), std::min(f.params.size(), params.size()), f.params.begin());
    if (tree->localCount > 0) {
        f.locals = pooled();
        f.locals.resize(tree->localCount, 0);
    }
    // Moved last, because the counts above are still read through this pointer.
    f.tree = std::move(tree);
    if (thread.frames.empty()) {
        f.stackObject = thread.stackObject;
        if (me) {
            // Code from the object's own group is owned by 'me'. Other code is owned by the stack
            // object, or by 'me' when there is no stack object.
            if (ownerGroup == me->groupId) f.ownerObject = me->id;
            else f.ownerObject = thread.stackObject != 0 ? thread.stackObject : me->id;
        }
    } else {
        f.stackObject = thread.frames.back().stackObject;
        f.ownerObject = thread.frames.back().ownerObject;
    }
    thread.frames.push_back(std::move(f));
}

void ThreadRun::callTree(const TreeCall& call) {
    checkDepth();
    pushFrame(call.group, call.tree, call.treeId, call.params, call.ownerGroup);
}

// Picks among the ways an instruction can describe its arguments: operand triples, the caller's
// own parameters, the temps, or plain constants. The result is the count passed in, with zeros
// wherever nothing was supplied.
std::size_t ThreadRun::callParameters(const bhav::Instruction& in, Frame& caller, std::size_t count,
                                      std::array<std::int16_t, 8>& out) {
    // The caller's array isn't initialised, so this is what makes unfilled parameters zero.
    out.fill(0);
    const auto& o = in.operands;
    const bool allSet = std::all_of(o.begin(), o.begin() + 8, [](std::uint8_t b) { return b == 0xFF; });
    // The low two bits of operand 12 choose the newer forms, in trees of format 0x8003 or later.
    // 0xFF there has those bits set too but is excluded, and the older forms below apply.
    if (caller.tree->format >= 0x8003 && o[12] != 0xFF && (o[12] & 3) != 0) {
        if (allSet) return count;
        if (o[12] & 1) {
            // Each argument takes three operand bytes, a source and a 16-bit value, so the twelve
            // bytes before the flag byte hold four. A tree with six arguments gets zeros for the
            // last two.
            for (std::size_t i = 0; i < std::min<std::size_t>(count, 4); ++i)
                out[i] = static_cast<std::int16_t>(
                    exec.read(o[3 * i], static_cast<std::uint16_t>(o[3 * i + 1] | o[3 * i + 2] << 8), caller));
        } else {
            for (std::size_t i = 0; i < std::min(count, caller.params.size()); ++i) out[i] = caller.params[i];
        }
        return count;
    }
    if (allSet) {
        // In the older form eight bytes of 0xFF mean "pass the temps"; anything else is read as
        // constants, low byte first.
        for (std::size_t i = 0; i < count; ++i) out[i] = thread.temps[i];
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int16_t>(o[2 * i] | o[2 * i + 1] << 8);
    }
    return count;
}

// On a thread other than the object's own, the frames of the object's own thread count too.
// recordDepth and advance both measure this way, so their numbers can be compared.
std::size_t ThreadRun::stackDepth() const {
    std::size_t n = thread.frames.size();
    if (me && &me->thread != &thread) n += me->thread.frames.size();
    return n;
}

// Must be called after the push it belongs to. With three frames it records 3; when a return
// brings the depth to 2, advance sees 2 < 3 and drops the record.
void ThreadRun::recordDepth() {
    if (me && me->isPerson()) me->depthRecord.push_back(stackDepth());
}

// Frames also come from saved lots: one may name a tree that is gone or a node past its end.
void ThreadRun::checkFrame(const Frame& f) {
    if (!f.tree) missingTree(f.treeGroup, f.treeId);
    if (f.tree->instructions.empty()) stop(2, "BHAV has no instructions");
    if (f.node >= f.tree->instructions.size()) stop(2, "jump to a missing instruction", std::to_string(f.node));
}

// Leaves the node where it is and sets no resume mark, so the same instruction runs again when the
// thread wakes.
int ThreadRun::wait() {
    thread.sleepTicks = 1;
    result.kind = RunKind::sleeping;
    return 2;
}

// No value means the instruction hasn't finished yet and must be tried again.
int ThreadRun::waitOr(std::optional<bool> value) { return value ? advance(*value) : wait(); }

// The queue id tells which interaction this frame was running. advance calls it while the frame is
// still on the stack and before the mode changes that follow the pop.
void ThreadRun::endInteractionFrame(Frame& frame) {
    if (vm.world) vm.world->releaseFrameObject(frame);
    SimObject& m = *me;
    std::int16_t* pd = m.personData();
    // A nested interaction ended while the running one goes on, so the shown words return to the
    // running one's values.
    if (m.pending && m.pending->queueId == frame.queueId) {
        m.pending = nullptr;
        pd[person::nestedTarget] = 0;
        pd[person::shownInteraction] = pd[person::interaction];
        pd[person::shownTarget] = pd[person::interactionTarget];
    } else {
        // These words are cleared even if the running interaction has another queue id. Its links,
        // priority and flag are touched just when the ids match.
        pd[person::interaction] = pd[person::interactionTarget] = pd[person::shownInteraction] =
            pd[person::shownTarget] = 0;
        if (m.running && m.running->queueId == frame.queueId) {
            // Comes before the reset below because it needs the interaction that the reset lets
            // go.
            exec.dropLinked(*m.running, &m);
            m.running = nullptr;
            pd[person::priority] = pd[person::interactionFlag] = 0;
        }
    }
}

// Applies an answer to the current instruction. If its target is a return, the frame is popped and
// its answer becomes that of the calling instruction, which may return in turn; hence the loop. A
// call placed last in its tree so ends both frames in one go.
int ThreadRun::advance(bool value) {
    for (;;) {
        Frame& f = thread.frames.back();
        checkFrame(f);
        const bhav::Instruction& in = f.tree->instructions[f.node];
        const std::uint16_t target = value ? in.trueTarget : in.falseTarget;
        if (target == bhav::kErrorExit) stop(2, "reached an error exit");
        if (target != bhav::kReturnTrue && target != bhav::kReturnFalse) {
            f.node = target;
            return 0;
        }
        // The mark makes a frame answer true however its tree ended. startInteraction sets it on
        // nested interactions.
        const bool returned = target == bhav::kReturnTrue || f.falseCountsAsTrue;
        if (f.interactionFrame && me) endInteractionFrame(f);
        // Taken off the stack by move, since its marks, stack object and buffers are still needed
        // after the pop.
        Frame popped = std::move(thread.frames.back());
        thread.frames.pop_back();
        // The last frame hands its stack object back to the thread, where the next bottom frame
        // will pick it up.
        if (thread.frames.empty()) thread.stackObject = popped.stackObject;
        else if (popped.runsRunning) thread.frames.back().hasPushedAbove = 0;
        // Buffers go back for pushFrame to reuse, up to the pool's size. One with no capacity is
        // skipped, as it would save no allocation.
        if (vm.parameterPool.size() < Vm::kPoolSize && popped.params.capacity()) {
            vm.parameterPool.push_back(std::move(popped.params));
        }
        if (vm.parameterPool.size() < Vm::kPoolSize && popped.locals.capacity()) {
            vm.parameterPool.push_back(std::move(popped.locals));
        }
        if (me && me->isPerson() && !me->depthRecord.empty()) {
            // Measured after the pop. When the last record goes, the person is no longer inside a
            // recorded call, and the mode below is settled.
            if (stackDepth() < me->depthRecord.back()) {
                me->depthRecord.pop_back();
                if (me->depthRecord.empty()) {
                    if (me->personMode == 1) {
                        auto& g36 = vm.globals[36];
                        // Global 36 holds the next value to give out, with 0 counted as 1. At 5
                        // the person gets 5 and the global becomes 6.
                        const std::int16_t v = g36 == 0 ? 1 : g36;
                        me->personModeValue = v;
                        g36 = static_cast<std::int16_t>(v + 1);
                    } else {
                        me->personMode = 1;
                    }
                }
            }
        }
        if (thread.frames.empty()) {
            result.kind = returned ? RunKind::returnedTrue : RunKind::returnedFalse;
            return 1;
        }
        // The frame below stays on its instruction, which runs again at the next step. An ordinary
        // interaction returns to its idle instruction this way.
        if (popped.callerDoesNotAdvance) return 0;
        // The answer goes to the routing code together with the index of the frame that waits.
        // That frame's instruction isn't advanced, so it runs again and can carry on its route.
        if (popped.answerToWaiting) {
            if (me && vm.routing.answerWaiting) vm.routing.answerWaiting(*me, thread.frames.size() - 1, returned);
            return 0;
        }
        value = returned;
    }
}

// Runs the tree to its end inside this one instruction and gives its answer. A failure is mostly
// charged to the object it ran on, not to this thread.
bool ThreadRun::runOnOther(const TreeCall& call) {
    SimObject* target = me;
    ThreadState* shared = &thread;
    if (call.onGivenObject) {
        const std::int16_t id = call.object.value_or(0);
        SimObject* o = vm.world ? vm.world->object(id) : nullptr;
        if (!o) stop(2, "stack object does not exist", std::to_string(id));
        target = o;
        // For 'me' the thread in progress is used, which need not be the object's own.
        shared = o == me ? &thread : &o->thread;
    }
    if (!target) stop(2, "Run Tree by Name needs an object to run as");
    // An object that has already failed runs nothing more through here while the mark stands; the
    // call just answers false.
    if (target->failureFromOther) return false;
    if (vm.nestedRuns >= Vm::kMaxNestedRuns) stop(5, "too many nested runs");
    RunResult r =
        vm.runNested(*shared, target, call.ownerGroup, call.treeId, call.object.value_or(0), call.params, call.group);
    switch (r.kind) {
    case RunKind::returnedTrue: return true;
    case RunKind::returnedFalse: return false;
    case RunKind::unsupported:
    // These two kinds are passed on as a stop of the calling run, whereas the kinds below mark the
    // target and answer false.
    case RunKind::missingCode: throw Stop{static_cast<std::int32_t>(r.kind), r.message, r.detail};
    // The caller needs an answer now, so a tree that goes to sleep counts as a failure.
    case RunKind::sleeping: target->failureFromOther = "a tree run on it waited"; return false;
    default: target->failureFromOther = r.message; return false;
    }
}

// Pushes the chosen interaction's tree above the idle instruction. A nested one becomes pending
// beside the running interaction; otherwise it becomes the running one. The marks set at the end
// decide how advance treats the return.
int ThreadRun::startInteraction(const IdleResult& idle) {
    const QueuedInteraction& qi = idle.interaction;
    if (vm.interactionStartedHook && me) vm.interactionStartedHook(*me, qi);
    auto [g, t] = findTree(static_cast<std::uint16_t>(qi.actionTree), qi.codeGroup);
    pushFrame(g, std::move(t), static_cast<std::uint16_t>(qi.actionTree), qi.params, qi.codeGroup);
    recordDepth();
    {
        Frame& nf = thread.frames.back();
        // Replaces what pushFrame inherited from the idle frame: the interaction works on its
        // target, and the target owns the code.
        nf.stackObject = qi.target;
        nf.ownerObject = qi.target;
    }
    if (me) {
        SimObject& m = *me;
        m.interactionTarget = qi.shownObject != 0 ? qi.shownObject : qi.target;
        std::int16_t* pd = m.personData();
        if (idle.nested) {
            // The earlier pending interaction's links are dropped while it still exists, before
            // the new one takes its place.
            if (m.pending) exec.dropLinked(*m.pending, nullptr);
            m.pending = Owned<QueuedInteraction>::make(qi);
            pd[person::interruptDelay] = 0;
            pd[person::linkStopped] = 0;
            pd[person::nestedTarget] = qi.target;
            m.refreshNestedWords();
        } else {
            m.personMode = 2;
            m.setInteractionWords(static_cast<std::int16_t>(qi.number), qi.target);
            pd[person::priority] = qi.priority;
            pd[person::interactionFlag] = qi.word166 ? 1 : 0;
            m.startRunning(qi, vm.globals);
        }
        Frame& nf = thread.frames.back();
        // The queue id is how endInteractionFrame recognises the interaction later. The hold below
        // is matched by the release there, which runs because interactionFrame is set.
        nf.queueId = qi.queueId;
        nf.interactionFrame = 1;
        if (vm.world) vm.world->holdFrameObject(nf);
    }
    Frame& nf = thread.frames.back();
    // The marks say which interaction the frame runs; a save keeps them as the waiting flag of the
    // frame below, from which a load rebuilds this frame's interaction state.
    nf.pushedByIdle = 1;
    if (idle.nested) {
        // The idle instruction below is to go on as true when a nested interaction ends, even if
        // its tree returned false.
        nf.falseCountsAsTrue = 1;
        nf.runsPending = 1;
    } else {
        nf.callerDoesNotAdvance = 1;
        nf.runsRunning = 1;
        if (thread.frames.size() >= 2) {
            Frame& below = thread.frames[thread.frames.size() - 2];
            below.idleMark = 1;
            below.hasPushedAbove = 1;
        }
    }
    return 0;
}

// Turns a routing result into a thread action: kind 1 waits, callback kinds push a tree whose
// answer goes back to routing, and the rest end the instruction with the step's result. Kinds 4 to
// 7 are callbacks except under opcode 22.
int ThreadRun::routeStep(const bhav::Instruction&, std::uint16_t opcode, const RouteStep& s) {
    const bool callback = s.kind == 2 || s.kind == 3 || (opcode != 22 && s.kind >= 4 && s.kind <= 7);
    if (s.kind == 1) return wait();
    if (!callback) {
        if (opcode != 22 && me) exec.dropInteractionsOf(*me);
        return advance(s.result);
    }
    checkDepth();
    if (!s.tree) missingTree(s.group, s.treeId);
    // Kinds 2 and 3 run a tree of 'me' with 'me' as stack object. The others use the owner and
    // stack object named by the step.
    const bool forMe = s.kind == 2 || s.kind == 3;
    const std::uint32_t owner = forMe ? (me ? me->groupId : 0) : s.ownerGroup;
    std::span<const std::int16_t> params = s.params;
    if (opcode == 22)
        params = s.kind == 2 ? std::span<const std::int16_t>(kTurnParamsTowards)
                             : std::span<const std::int16_t>(kTurnParamsAway);
    pushFrame(s.group, s.tree, s.treeId, params, owner);
    recordDepth();
    Frame& nf = thread.frames.back();
    nf.stackObject = forMe ? (me ? me->id : 0) : s.stackObject;
    // Without this mark advance would take the callback's answer as the result of the routing
    // instruction itself and leave it early.
    nf.answerToWaiting = 1;
    return 0;
}

// Runs one instruction. The limits are checked before it, so a thread that stops on them has not
// run the instruction it stands on.
int ThreadRun::step() {
    ++result.steps;
    ++vm.stepCounter;
    ++vm.totalSteps;
    if (vm.globals[51] & 1) {
        if (vm.currentStepLimit < vm.raisedStepLimit) {
            vm.currentStepLimit = vm.raisedStepLimit;
            // Remembers the count at the moment the limit is raised. When bit 0 of global 51 is
            // cleared, the count goes back to it, so steps under the raised limit aren't charged
            // to the normal one: raised at 100 and lowered 5,000 steps later, it resumes from 100.
            thread.savedStepCount = vm.stepCounter;
        }
    } else if (vm.currentStepLimit > vm.stepLimit) {
        vm.currentStepLimit = vm.stepLimit;
        vm.stepCounter = thread.savedStepCount;
    }
    if (vm.stepCounter >= vm.currentStepLimit) stop(4, "step limit reached", std::to_string(vm.currentStepLimit));
    // This total isn't turned back with the other counter, so raising and lowering the limit can't
    // keep a thread going forever.
    if (vm.totalSteps >= Vm::kTotalStepLimit) stop(4, "step limit reached", std::to_string(Vm::kTotalStepLimit));

    Frame& f = thread.frames.back();
    checkFrame(f);
    const bhav::Instruction& in = f.tree->instructions[f.node];
    if (vm.stepHook) {
        StepInfo info;
        info.depth = thread.frames.size() - 1;
        info.treeGroup = f.treeGroup;
        info.treeId = f.treeId;
        info.node = f.node;
        info.instruction = &in;
        info.tree = f.tree.get();
        info.me = me ? me->id : 0;
        vm.stepHook(info);
    }

    // Opcodes from 256 up are tree numbers, looked up from the caller's owner group. Arguments are
    // read before the push, while the caller's frame is on top, and are cut to the eight the array
    // holds.
    if (in.opcode >= 256) {
        auto [g, t] = findTree(in.opcode, f.ownerGroup);
        std::array<std::int16_t, 8> params;
        const std::size_t n = callParameters(in, f, std::min<std::size_t>(t->argumentCount, 8), params);
        const std::uint32_t owner = f.ownerGroup;
        pushFrame(g, std::move(t), in.opcode, std::span(params.data(), n), owner);
        return 0;
    }
    switch (in.opcode) {
    case 0: {
        const std::int16_t ticks = exec.sleepTicks(in, f);
        // A sleep of 0 ticks goes straight on. Otherwise the true answer is stored, and start()
        // delivers it on waking instead of running the sleep again.
        if (ticks == 0) return advance(true);
        thread.sleepTicks = ticks;
        thread.resumeResult = 1;
        thread.resumePending = 1;
        result.kind = RunKind::sleeping;
        return 2;
    }
    case 1:
        // Primitive 1 with 29 in its first operand can ask to wait; its other forms answer at
        // once.
        if (in.operands[0] == 29) return waitOr(exec.waitingPrimitive(in, f));
        return advance(exec.primitive(in, f));
    case 17: {
        // Code 1 waits for input, 0 ends the idle as true, and other codes bring an interaction to
        // start.
        IdleResult idle = exec.idleForInput(in, f);
        if (idle.code == 1) return wait();
        if (idle.code == 0) {
            thread.frames.back().idleMark = 0;
            return advance(true);
        }
        return startInteraction(idle);
    }
    case 19:
    case 36:
    case 106:
    case 116: return waitOr(exec.waitingPrimitive(in, f));
    case 35: return waitOr(exec.setGlobalsAndWait(in, f));
    case 20: {
        auto call = exec.runFunctionalTree(in, f);
        if (!call) return advance(false);
        callTree(*call);
        recordDepth();
        // Set after the push, since the new frame has just inherited the caller's stack object.
        if (call->object) thread.frames.back().stackObject = *call->object;
        return 0;
    }
    case 28: {
        auto call = exec.runTreeByName(in, f);
        if (!call) return advance(false);
        // The nested form gives its answer at once and pushes nothing on this stack.
        if (call->runNested) return advance(runOnOther(*call));
        callTree(*call);
        recordDepth();
        if (call->object) thread.frames.back().stackObject = *call->object;
        return 0;
    }
    // Starts a found interaction as the running one, directly above this instruction and without
    // the idle. Its frame lacks the idle marks, so its answer does advance this instruction. The
    // call must carry an interaction, an object and an owner, which are used unchecked below.
    case 30: {
        auto call = exec.gosubFoundAction(in);
        if (!call) return advance(false);
        callTree(*call);
        recordDepth();
        SimObject& m = *me;
        m.personMode = 2;
        QueuedInteraction qi = std::move(*call->interaction);
        {
            Frame& nf = thread.frames.back();
            nf.stackObject = *call->object;
            nf.ownerObject = *call->ownerObject;
            nf.interactionFrame = 1;
            if (vm.world) vm.world->holdFrameObject(nf);
        }
        m.setInteractionWords(m.objectData[od::foundInteraction], *call->object);
        std::int16_t* pd = m.personData();
        pd[person::priority] = qi.priority;
        pd[person::interactionFlag] = qi.word166 ? 1 : 0;
        // A fresh queue id is given before the hook and startRunning see the interaction. The
        // frame then copies it from the running interaction, so endInteractionFrame can match the
        // two when the tree returns.
        m.lastQueueId += 1;
        qi.queueId = m.lastQueueId;
        if (vm.interactionStartedHook) vm.interactionStartedHook(m, qi);
        m.startRunning(qi, vm.globals);
        thread.frames.back().queueId = m.running->queueId;
        return 0;
    }
    case 22: return routeStep(in, 22, exec.turnBodyTowards(in, f));
    case 27: return routeStep(in, 27, exec.goToRelativePosition(in, f));
    case 45: return routeStep(in, 45, exec.goToRoutingSlot(in, f));
    default: return advance(exec.primitive(in, f));
    }
}

} // namespace ts2::sim::vm_detail

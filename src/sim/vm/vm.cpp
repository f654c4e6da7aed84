/*
 * Runs behaviour trees on threads of frames and reports how each run ended. The public run methods
 * prepare a thread, decide which temps and counters it shares with its surroundings, and hand it
 * to execute, which starts the tree, steps it to an end and cleans up. An object's own thread
 * keeps its frames while it sleeps; the temporary threads lose theirs through dropFrames. Step and
 * nesting counters, the interaction context and the offer targets belong to the Vm and are shared
 * by nested runs, so guards put them back on the way out.
 */
#include "sim/vm/vm.hpp"

#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <exception>
#include <fmt/format.h>

namespace ts2::sim {

using vm_detail::Execution;
using vm_detail::Stop;
using vm_detail::ThreadRun;

// These numbers are the values of RunKind, which the rest of the code also writes as bare integers
// in resultOf and stop; the two must stay in step.
std::string_view runResultName(std::int32_t kind) {
    switch (kind) {
    case 0: return "returned true";
    case 1: return "returned false";
    case 2: return "error";
    case 3: return "unsupported";
    case 4: return "step limit";
    case 5: return "depth limit";
    case 6: return "missing code";
    case 7: return "sleeping";
    case 8: return "me was removed";
    default: return "?";
    }
}

namespace vm_detail {

// Leaves a run from any depth of calls by throwing; execute catches the Stop and turns it into the
// result.
void stop(std::int32_t kind, std::string message, std::string detail) {
    throw Stop{kind, std::move(message), std::move(detail)};
}

std::string hexText(std::uint64_t value, int digits) {
    std::string s = fmt::format("0x{:0{}X}", value, digits);
    // Cut to 15 characters, the prefix included, so at most 13 digits survive: a 16-digit value
    // loses its last three.
    if (s.size() > 15) s.resize(15);
    return s;
}

std::string stackText(const std::vector<Frame>& frames) {
    std::string out;
    auto one = [&](const Frame& f) {
        if (!out.empty()) out += " > ";
        out += f.tree ? f.tree->name : std::string("?");
        out += " at ";
        out += std::to_string(f.node);
    };
    // Deep stacks show the outermost and innermost 12 frames. With 30 frames that is 0 to 11, then
    // "(6 more)", then 18 to 29.
    if (frames.size() > 24) {
        for (std::size_t i = 0; i < 12; ++i) one(frames[i]);
        out += fmt::format(" > ({} more)", frames.size() - 24);
        for (std::size_t i = frames.size() - 12; i < frames.size(); ++i) one(frames[i]);
    } else {
        for (const Frame& f : frames) one(f);
    }
    return out;
}

} // namespace vm_detail

namespace {

RunResult resultOf(std::int32_t kind, std::string message = {}, std::string detail = {}) {
    RunResult r;
    r.kind = static_cast<RunKind>(kind);
    r.message = std::move(message);
    r.detail = std::move(detail);
    return r;
}

// Puts a counter back on every way out of a nested run.
struct Restore {
    // Initialised as {counter, counter}: the first binds to the live counter, the second copies
    // its value at that moment. The guard must therefore be made before the counter is changed.
    std::uint64_t& value;
    std::uint64_t saved;
    ~Restore() { value = saved; }
};
struct RestoreCount {
    std::int32_t& value;
    std::int32_t saved;
    ~RestoreCount() { value = saved; }
};

} // namespace

// A temporary thread that waited cannot be resumed: its frames go, and with
// them the use counts they held.
void Vm::dropFrames(ThreadState& thread) {
    if (thread.frames.empty()) return;
    // Must come before the clear, as the world finds the held objects through the frames.
    if (world) world->releaseFrameObjects(thread.frames);
    thread.frames.clear();
}

Vm::Vm(CodeSource* codeSource, VmLimits limits, World* w)
    : code(codeSource), stepLimit(limits.stepLimit), depthLimit(limits.depthLimit),
      raisedStepLimit(limits.raisedStepLimit), world(w), currentStepLimit(limits.stepLimit) {
    // execute adds one entry per level and refuses to go past kMaxExecutionDepth, so its pushes
    // don't make the vector move while outer runs are in progress.
    runningThreads.reserve(kMaxExecutionDepth + 1);
    checkTreeEffects.code = codeSource;
}

Vm::~Vm() = default;

std::uint32_t Vm::draw() {
    // A linear congruential step. The low 32 bits become the next state, and the answer is taken
    // from bit 16 upwards. State 1 gives v = 1103527590, which is the new state, and returns
    // 16838. The same state yields the same sequence.
    const std::uint64_t v = std::uint64_t(randomState) * 1103515245ull + 12345ull;
    randomState = static_cast<std::uint32_t>(v);
    return static_cast<std::uint32_t>(v >> 16);
}

// The id's range tells where a tree lives: below 0x1000 in the global group, 0x1000 to 0x1FFF in
// the owner's own, and from 0x2000 in the owner's semi-global group. Without a code source the
// last case stays with the owner.
std::uint32_t Vm::codeGroupOf(std::uint16_t treeId, std::uint32_t ownerGroup) {
    if (treeId < 0x1000) return kGlobalGroup;
    if (treeId < 0x2000) return ownerGroup;
    return code ? code->semiGlobalGroup(ownerGroup) : ownerGroup;
}

bool Vm::hasTree(std::uint32_t group, std::uint16_t treeId) {
    // Loads the tree to find out, so an id whose tree can't be read counts as absent.
    return code && code->tree(codeGroupOf(treeId, group), treeId) != nullptr;
}

RunResult Vm::checkTreeLimit() { return resultOf(5, "too many nested check trees"); }

// A null treeId is how runObjectThread asks for the thread's own work, while the other callers
// name a tree. Errors and limits come back as a result, not as exceptions.
RunResult Vm::execute(ThreadState& thread, std::uint32_t group, SimObject* me, const std::uint16_t* treeId,
                      std::span<const std::int16_t> params, std::optional<std::uint32_t> treeGroup) {
    // Past this depth a tree that starts a run that starts the same tree would
    // only end when the stack overflows.
    if (executionDepth >= kMaxExecutionDepth) return resultOf(5, "too many nested runs", "execution depth");
    // Read at the first run that finds it unset, not in the constructor, so building a Vm doesn't
    // touch the resources.
    if (!autonomyTuning) autonomyTuning = readAutonomyTuning(code ? code->autonomyTuning() : nullptr);
    // Only the outermost run clears the counters. A nested run adds to totalSteps, and also to
    // stepCounter unless its caller has set that to zero.
    if (executionDepth++ == 0) {
        stepCounter = 0;
        totalSteps = 0;
    }
    runningThreads.push_back({&thread, me});
    // Declared before exec and run, so it is destroyed after them: the thread still counts as
    // running while they are torn down.
    struct Leave {
        Vm& vm;
        ~Leave() {
            vm.runningThreads.pop_back();
            --vm.executionDepth;
        }
    } leave{*this};

    Execution exec(*this, thread, me);
    // Capacity 0 means the thread has not allocated frames, so it can take a used vector and save
    // an allocation. A sleeping thread has capacity and keeps its own.
    if (thread.frames.capacity() == 0 && !framePool.empty()) {
        thread.frames = std::move(framePool.back());
        thread.frames.clear();
        framePool.pop_back();
    }
    RunResult result = resultOf(2);
    ThreadRun run(*this, thread, me, exec, result);
    bool stopped = false;
    try {
        int answer = run.start(treeId, params, group, treeGroup);
        while (answer == 0) answer = run.step();
        stopped = answer == 2;
    } catch (const Stop& s) {
        result.kind = static_cast<RunKind>(s.kind);
        result.message = s.message;
        result.detail = s.detail;
        stopped = true;
    } catch (const std::exception& ex) {
        result.kind = RunKind::error;
        result.message = "exception";
        result.detail = ex.what();
        stopped = true;
    }
    if (stopped) {
        // The place of the stop and the stack text are taken from the frames, so this has to
        // happen before they are cleared.
        if (!thread.frames.empty()) {
            const Frame& top = thread.frames.back();
            result.group = top.treeGroup;
            result.tree = top.treeId;
            result.node = top.node;
        }
        const auto kind = static_cast<std::int32_t>(result.kind);
        if (kind == 4 || kind == 5) result.stack = vm_detail::stackText(thread.frames);
        // A sleeping thread (7) keeps its frames and sleep state to continue later; any other stop
        // ends it for good.
        if (kind != 7) {
            // Done while the frames are whole, since the loop below moves their params and locals
            // away.
            if (world) world->releaseFrameObjects(thread.frames);
            for (Frame& f : thread.frames) {
                if (parameterPool.size() < kPoolSize) {
                    f.params.clear();
                    parameterPool.push_back(std::move(f.params));
                }
                // Checked again because the params just added may have filled the pool. Clearing
                // keeps the capacity, which is what makes the buffers worth pooling.
                if (parameterPool.size() < kPoolSize) {
                    f.locals.clear();
                    parameterPool.push_back(std::move(f.locals));
                }
            }
            thread.frames.clear();
            thread.resumePending = 0;
            thread.sleepTicks = 0;
        }
    }
    // Sleeping threads don't pass this test, as their frames are not empty.
    if (thread.frames.empty() && thread.frames.capacity() > 0 && framePool.size() < kPoolSize)
        framePool.push_back(std::move(thread.frames));
    return result;
}

RunResult Vm::runObjectThread(SimObject& object) {
    // Uses the object's lasting thread, so a sleep carries over to the next call.
    return execute(object.thread, object.thread.group, &object, nullptr, {});
}

RunResult Vm::runTree(SimObject* object, std::uint32_t group, std::uint16_t treeId,
                      std::span<const std::int16_t> params) {
    ThreadState thread;
    // The thread starts with fresh temps, and the step counter is not reset: called inside another
    // run, the steps count towards that run's limit.
    RunResult r = execute(thread, group, object, &treeId, params);
    dropFrames(thread);
    return r;
}

RunResult Vm::runTreeWithTemps(SimObject& object, std::uint32_t group, std::uint16_t treeId, std::int16_t stackObject,
                               std::span<const std::int16_t> params, bool keepTemps) {
    ThreadState thread;
    thread.temps = object.thread.temps;
    thread.stackObject = stackObject;
    RunResult r;
    {
        Restore counter{stepCounter, stepCounter};
        // Gives the tree a full step allowance of its own; the guard then returns the surrounding
        // run's count.
        stepCounter = 0;
        r = execute(thread, group, &object, &treeId, params);
    }
    dropFrames(thread);
    // keepTemps protects the object's temps: the tree sees a copy, and its changes are thrown
    // away.
    if (!keepTemps) object.thread.temps = thread.temps;
    return r;
}

RunResult Vm::runTreeOn(SimObject& object, std::uint32_t group, std::uint16_t treeId, std::int16_t stackObject,
                        std::span<const std::int16_t> params) {
    // At the limit the caller gets a depth-limit result and goes on. The object's temps are
    // neither read nor changed by this run.
    if (nestedRuns >= kMaxNestedRuns) return checkTreeLimit();
    ThreadState thread;
    thread.stackObject = stackObject;
    RestoreCount count{nestedRuns, nestedRuns};
    ++nestedRuns;
    Restore counter{stepCounter, stepCounter};
    stepCounter = 0;
    RunResult r = execute(thread, group, &object, &treeId, params);
    dropFrames(thread);
    return r;
}

RunResult Vm::runNested(ThreadState& shared, SimObject* me, std::uint32_t group, std::uint16_t treeId,
                        std::int16_t stackObject, std::span<const std::int16_t> params,
                        std::optional<std::uint32_t> treeGroup) {
    // Unlike runTreeOn, this throws, so the limit ends the calling run as well.
    if (nestedRuns >= kMaxNestedRuns) vm_detail::stop(5, "too many nested runs");
    // Answers "returned false" without running the tree.
    if (me && me->failureFromOther) return resultOf(1);
    ThreadState thread;
    thread.temps = shared.temps;
    thread.stackObject = stackObject;
    thread.group = group;
    thread.savedStepCount = shared.savedStepCount;
    RunResult r;
    {
        RestoreCount count{nestedRuns, nestedRuns};
        ++nestedRuns;
        Restore counter{stepCounter, stepCounter};
        stepCounter = 0;
        r = execute(thread, group, me, &treeId, params, treeGroup);
    }
    dropFrames(thread);
    // Hands back what the nested tree changed, so to the calling thread it acts like part of its
    // own run.
    shared.temps = thread.temps;
    shared.savedStepCount = thread.savedStepCount;
    return r;
}

RunResult Vm::runInteractionCheck(SimObject& object, std::uint32_t group, std::uint16_t treeId,
                                  std::int16_t stackObject, std::span<const std::int16_t> params,
                                  const ttab::Interaction& tested, ttab::Interaction& handBack, InteractionIcon* icon,
                                  std::vector<OfferedAction>* offers) {
    if (nestedRuns >= kMaxNestedRuns) return checkTreeLimit();
    RestoreCount count{nestedRuns, nestedRuns};
    ++nestedRuns;
    Restore counter{stepCounter, stepCounter};
    stepCounter = 0;
    std::optional<ttab::Interaction> savedContext = interactionContext;
    struct PutBack {
        // References, not copies: the destructor moves the saved context back into the Vm on
        // return.
        std::optional<ttab::Interaction>& target;
        std::optional<ttab::Interaction>& saved;
        ~PutBack() { target = std::move(saved); }
    } putBack{interactionContext, savedContext};
    std::vector<OfferedAction> collected;
    RunResult r = runCheckTree(object, group, treeId, stackObject, params, tested, offers ? &collected : nullptr, icon);
    // Added after the run, so the caller's list keeps what it already held.
    if (offers) offers->insert(offers->end(), collected.begin(), collected.end());
    // Read here because the guards restore the outer context and step count on return; the same
    // holds for the steps below.
    if (interactionContext) handBack = *interactionContext;
    r.steps = stepCounter;
    return r;
}

RunResult Vm::runCheckTree(SimObject& object, std::uint32_t group, std::uint16_t treeId, std::int16_t stackObject,
                           std::span<const std::int16_t> params, const ttab::Interaction& tested,
                           std::vector<OfferedAction>* offers, InteractionIcon* icon) {
    // Left set after the run so that runInteractionCheck can read the tree's changes; putting the
    // old one back is that caller's duty.
    interactionContext = tested;
    auto* savedList = offerList;
    auto* savedIcon = offerIcon;
    // Offers are gathered only when an icon is wanted too; without one the list stays out of the
    // tree's reach.
    offerList = icon ? offers : nullptr;
    offerIcon = icon;
    ThreadState thread;
    thread.temps = object.thread.temps;
    thread.stackObject = stackObject;
    struct PutBack {
        Vm& vm;
        std::vector<OfferedAction>* list;
        InteractionIcon* icon;
        ~PutBack() {
            vm.offerList = list;
            vm.offerIcon = icon;
        }
    } putBack{*this, savedList, savedIcon};
    RunResult r = execute(thread, group, &object, &treeId, params);
    dropFrames(thread);
    // Changes to temps are written back to the object whatever the check's result was.
    object.thread.temps = thread.temps;
    return r;
}

} // namespace ts2::sim

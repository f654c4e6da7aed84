#pragma once
// The behaviour machine of one lot: runs the game's behaviour trees on the
// objects and Sims of a World. Every run goes through one execution that steps
// a thread until it returns, waits or stops, and answers a RunResult saying
// exactly why it ended. Runs nest by plain recursion (a primitive starts
// another run), bounded in steps, frames, nested runs and execution depth.

#include "formats/behavior.hpp"
#include "formats/interaction_table.hpp"
#include "sim/autonomy/autonomy_tuning.hpp"
#include "sim/vm/vm_types.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace ts2::sim {

class CodeSource;
class World;
struct ObjectType;
struct SimObject;

// Handed to the step hook before every instruction.
struct StepInfo {
    std::uint64_t depth = 0; // frames of the thread minus 1
    std::uint32_t treeGroup = 0;
    std::uint16_t treeId = 0;
    std::uint16_t node = 0;
    const bhav::Instruction* instruction = nullptr;
    const bhav::Behavior* tree = nullptr;
    std::int16_t me = 0;
};

// Step budget, frame budget of a thread, and the budget while bit 0 of global 51 is set.
struct VmLimits {
    std::uint64_t stepLimit = 100000;
    std::uint64_t depthLimit = 64;
    std::uint64_t raisedStepLimit = 300000;
};

// The picture that stands for an interaction.
struct InteractionIcon {
    std::uint16_t objectId = 0;
    std::uint32_t guid = 0;
    std::uint32_t index = 0;
    friend bool operator==(const InteractionIcon&, const InteractionIcon&) = default;
};

// One action string a check tree added while offers were listed.
struct OfferedAction {
    std::string name;
    std::uint16_t stackObject = 0;
    std::array<std::uint16_t, 3> params{};
    std::uint32_t state = 0;
    InteractionIcon icon;
    std::optional<ttab::Interaction> interaction;
};

// The answer of the routing handlers of Turn Body Towards, Go To Relative
// Position and Go To Routing Slot.
struct RouteStep {
    std::int32_t kind = 0; // 1 wait; 2, 3 callback for 'me'; 4..7 callback for another object; else done
    bool result = false;
    std::uint32_t group = 0;
    std::uint16_t treeId = 0;
    std::shared_ptr<const bhav::Behavior> tree;
    std::array<std::int16_t, 9> params{};
    std::int16_t stackObject = 0;
    std::uint32_t ownerGroup = 0;
};

std::string_view runResultName(std::int32_t kind);

namespace vm_detail {

// Stops a run. Deliberately not a standard exception: only the machine catches it.
struct Stop {
    std::int32_t kind = 2;
    std::string message;
    std::string detail;
};

[[noreturn]] void stop(std::int32_t kind, std::string message, std::string detail = {});
// "0x%0*X" of the value with that many digits.
std::string hexText(std::uint64_t value, int digits);
// The thread's frames as "name at node > name at node", the middle left out past 24 frames.
std::string stackText(const std::vector<Frame>& frames);

class Execution;
class ThreadRun;

} // namespace vm_detail

class Vm {
public:
    Vm(CodeSource* code, VmLimits limits, World* world);
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;
    ~Vm();

    std::array<std::int16_t, 256> globals{};
    std::function<void(const StepInfo&)> stepHook;
    std::function<void(const SimObject&, const QueuedInteraction&)> interactionStartedHook;
    std::function<void(SimObject&)> simResetHandler;
    std::uint32_t randomState = 20786;
    // Autonomy: the tuning, read on the first run, and the check-tree answers kept for the Vm's life.
    std::optional<AutonomyTuning> autonomyTuning;
    CheckTreeEffects checkTreeEffects;
    CodeSource* code = nullptr;
    std::uint64_t stepLimit = 100000;
    std::uint64_t depthLimit = 64;
    std::uint64_t raisedStepLimit = 300000;
    World* world = nullptr;
    std::int32_t nestedRuns = 0;
    std::int32_t executionDepth = 0;
    std::uint64_t stepCounter = 0;
    std::uint64_t currentStepLimit = 100000;
    std::vector<OfferedAction>* offerList = nullptr;
    InteractionIcon* offerIcon = nullptr;
    std::optional<ttab::Interaction> interactionContext{std::in_place};
    struct RunningThread {
        ThreadState* thread = nullptr;
        SimObject* me = nullptr;
    };
    std::vector<RunningThread> runningThreads;
    std::vector<std::vector<std::int16_t>> parameterPool;
    std::vector<std::vector<Frame>> framePool;

    // Steps of one outermost execution across all its nested runs, whatever
    // their own budgets: one runaway tree may not freeze the game.
    std::uint64_t totalSteps = 0;
    static constexpr std::uint64_t kTotalStepLimit = 10'000'000;
    // Executions active at once, the outermost included.
    static constexpr std::int32_t kMaxExecutionDepth = 64;
    static constexpr std::int32_t kMaxNestedRuns = 8;
    static constexpr std::size_t kPoolSize = 64;

    // The routing service's handlers; until it installs them, each stops the
    // run as "primitive not implemented".
    struct Routing {
        std::function<bool(vm_detail::Execution&, const bhav::Instruction&, Frame&)> distanceTo, directionTo,
            walkAnimations, rayTrace;
        std::function<RouteStep(vm_detail::Execution&, const bhav::Instruction&, Frame&)> turnBodyTowards,
            goToRelativePosition, goToRoutingSlot;
        // Told that a Go To ended, before the thread moves on.
        std::function<void(vm_detail::Execution&, SimObject&)> dropInteractionsOf;
        // The answer of a callback tree for the waiting records of 'me'; the
        // frame index is the caller's.
        std::function<void(SimObject&, std::size_t callerFrame, bool result)> answerWaiting;
        std::function<std::set<std::int16_t>(vm_detail::Execution&, SimObject&)> accessibleRooms;
    } routing;

    RunResult runObjectThread(SimObject& object);
    RunResult runTree(SimObject* object, std::uint32_t group, std::uint16_t treeId,
                      std::span<const std::int16_t> params);
    RunResult runTreeWithTemps(SimObject& object, std::uint32_t group, std::uint16_t treeId, std::int16_t stackObject,
                               std::span<const std::int16_t> params, bool keepTemps);
    RunResult runTreeOn(SimObject& object, std::uint32_t group, std::uint16_t treeId, std::int16_t stackObject,
                        std::span<const std::int16_t> params);
    RunResult runNested(ThreadState& shared, SimObject* me, std::uint32_t group, std::uint16_t treeId,
                        std::int16_t stackObject, std::span<const std::int16_t> params,
                        std::optional<std::uint32_t> treeGroup = std::nullopt);
    RunResult runInteractionCheck(SimObject& object, std::uint32_t group, std::uint16_t treeId,
                                  std::int16_t stackObject, std::span<const std::int16_t> params,
                                  const ttab::Interaction& tested, ttab::Interaction& handBack, InteractionIcon* icon,
                                  std::vector<OfferedAction>* offers);
    RunResult runCheckTree(SimObject& object, std::uint32_t group, std::uint16_t treeId, std::int16_t stackObject,
                           std::span<const std::int16_t> params, const ttab::Interaction& tested,
                           std::vector<OfferedAction>* offers, InteractionIcon* icon);
    bool hasTree(std::uint32_t group, std::uint16_t treeId);
    static RunResult checkTreeLimit();
    // The code group a tree id lives in, for code of the given owner group.
    std::uint32_t codeGroupOf(std::uint16_t treeId, std::uint32_t ownerGroup);

    // Making objects: lot life's entry points and the creation runs of new objects.
    SimObject* createObjectAt(std::uint32_t guid);
    SimObject* createMultiTileObject(std::uint32_t guid);
    SimObject* createObjectAtPoint(World& world, const SimObject* selectedSim, float x, float y, std::int32_t level);
    void createObjectRun(SimObject& object, const ObjectType& type);
    void createPartsRun(std::span<SimObject* const> parts);
    void resetSim(std::int16_t id);

    // Draws from the machine's generator: the next state's bits 16..47 of the unreduced product.
    std::uint32_t draw();

private:
    void dropFrames(ThreadState& thread);
    friend class vm_detail::ThreadRun;
    friend class vm_detail::Execution;
    RunResult execute(ThreadState& thread, std::uint32_t group, SimObject* me, const std::uint16_t* treeId,
                      std::span<const std::int16_t> params, std::optional<std::uint32_t> treeGroup = std::nullopt);
};

} // namespace ts2::sim

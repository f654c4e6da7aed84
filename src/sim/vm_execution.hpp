#pragma once
// What a primitive sees while it runs: the run context of one execution, and
// the stepper that moves one thread through its frames. Both live on the stack
// of the execution; nothing may keep pointers into them.

#include "sim/vm.hpp"

#include <cstdint>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <span>
#include <utility>

namespace ts2::sim {

class CodeSource;
class World;
struct SimObject;
struct EffectCommand;

namespace vm_detail {

using ExpressionOperands = bhav::ExpressionOperands;

// A tree that Run Tree by Name, Run Functional Tree or Gosub Found Action calls.
struct TreeCall {
    std::uint32_t group = 0;
    std::uint16_t treeId = 0;
    std::shared_ptr<const bhav::Behavior> tree;
    std::uint32_t ownerGroup = 0;
    std::vector<std::int16_t> params;
    std::optional<std::int16_t> object;
    std::optional<std::int16_t> ownerObject;
    bool runNested = false;
    bool onGivenObject = false;
    std::optional<QueuedInteraction> interaction;
};

// What Idle For Input asks of the stepper: 0 nothing to do, 1 wait, 2 start the interaction.
struct IdleResult {
    int code = 0;
    QueuedInteraction interaction;
    bool nested = false;
};

// Flag numbers 1..16 as masks; 0 and below none.
std::uint16_t flagMask(std::int16_t flag);
std::int16_t checkDivisor(std::int16_t value);
// Refuses an add to an array that holds 32767 values.
void checkArrayNotFull(const std::vector<std::int16_t>& array);
// Refuses personality types above 22.
void checkPersonalityType(std::uint16_t value);

// Entry `number` of a material or mesh-group text list: of the global group, of the text
// group's semi-global group (none when it has none), or of the text group itself.
std::string materialText(CodeSource& code, std::uint32_t group, bool global, bool semiGlobal, std::uint16_t list,
                         std::int32_t number);
// Gives a mesh group (all of them for an empty name) another material.
void setMaterialOverride(SimObject& object, const std::string& meshGroup, const std::string& material);

// Points an effect command's picture at an object definition's thumbnail.
void setObjectPicture(EffectCommand& command, std::uint32_t guid, std::uint16_t neighbor, std::int32_t number);

// Whether outfit keys hold the outfit of a category: its key 8, or both its keys 4 and 16.
bool hasOutfit(const std::set<std::uint32_t>& keys, std::uint16_t categoryBit);
// The outfit keys an age data property set lists.
std::set<std::uint32_t> outfitKeysOf(const std::map<std::string, std::string>& ages);

// Names of the operand owners (0..51).
enum class DataOwner : std::uint8_t {
    myAttribute = 0,
    stackAttribute = 1,
    mySemiAttribute = 2,
    myObjectData = 3,
    stackObjectData = 4,
    stackSemiAttribute = 5,
    global = 6,
    literal = 7,
    temp = 8,
    param = 9,
    stackObjectId = 10,
    tempByTemp = 11,
    advertisementRange = 12,
    stackTemp = 13,
    myMotive = 14,
    stackMotive = 15,
    stackSlot = 16,
    stackMotiveByTemp = 17,
    myPersonData = 18,
    stackPersonData = 19,
    mySlot = 20,
    stackDefinition = 21,
    stackAttributeByParam = 22,
    roomField = 23,
    neighborField = 24,
    local = 25,
    constant = 26,
    advertisementPersonality = 28,
    advertisementBase = 29,
    myPersonDataByTemp = 30,
    stackPersonDataByTemp = 31,
    neighborPersonData = 32,
    stackHasFunction = 35,
    neighborDefinition = 38,
    temporaryToken = 39,
    myArrayIterator = 41,
    stackArrayIterator = 42,
    myArrayAtIterator = 43,
    stackArrayAtIterator = 44,
    myArrayAtTemp0 = 45,
    stackArrayAtTemp0 = 46,
    constantByTemp = 47,
    mySlotByTemp = 48,
    stackSlotByTemp = 49,
    stackSemiAttributeByParam = 50,
    stackMasterDefinition = 51,
};

class Execution {
public:
    Execution(Vm& vm, ThreadState& thread, SimObject* me);

    std::vector<OfferedAction>* offerList = nullptr;
    InteractionIcon* offerIcon = nullptr;
    ttab::Interaction* interaction = nullptr;
    CodeSource* code = nullptr;
    Vm* machine = nullptr;
    ThreadState* thread = nullptr;
    World* worldPtr = nullptr;
    SimObject* mePtr = nullptr;
    std::uint32_t* random = nullptr;

    // Runs started from inside this run.
    RunResult runTreeOnObject(SimObject& object, std::uint32_t group, std::uint16_t treeId, std::int16_t stackObject,
                              std::span<const std::int16_t> params);
    RunResult runNestedHere(std::uint32_t group, std::uint16_t treeId, std::int16_t stackObject,
                            std::span<const std::int16_t> params);
    RunResult runNestedOnObject(SimObject& object, std::uint32_t group, std::uint16_t treeId, std::int16_t stackObject,
                                std::span<const std::int16_t> params);
    RunResult runInteractionCheck(SimObject& object, std::uint32_t group, std::uint16_t treeId,
                                  std::int16_t stackObject, std::span<const std::int16_t> params,
                                  const ttab::Interaction& tested, ttab::Interaction& handBack,
                                  InteractionIcon* icon, std::vector<OfferedAction>* offers);

    // Shared accessors.
    SimObject& me();
    World& world();
    std::int16_t& stackObjectId();
    SimObject& stackObject();
    SimObject& operandStackObject();
    std::int16_t& stackObjectTemp(std::size_t n);
    std::int16_t tempValue(std::size_t n) const;
    std::array<std::int16_t, 256>& globals() { return machine->globals; }
    std::uint32_t codeGroupOf(std::uint16_t treeId, std::uint32_t ownerGroup);

    bool primitive(const bhav::Instruction& in, Frame& frame);

    // Operand access.
    std::uint16_t read(std::uint8_t owner, std::uint16_t index, Frame& frame);
    void write(std::uint8_t owner, std::uint16_t index, Frame& frame, std::uint16_t value);
    std::int16_t objectSlot(SimObject& object, std::int32_t slot);
    const std::vector<std::int16_t>& constantTable(std::int32_t table, std::int32_t bound, std::uint32_t ownerGroup);

    // Expression and arrays.
    bool expression(const bhav::Instruction& in, Frame& frame);
    bool evaluateExpression(const ExpressionOperands& ops, Frame& frame);
    void assign32(const ExpressionOperands& ops, Frame& frame);
    void refreshModelName(SimObject& object);
    bool arrays(const bhav::Instruction& in, Frame& frame);

    // Timers, random numbers and small control primitives.
    bool timer(const bhav::Instruction& in, Frame& frame);
    bool randomNumber(const bhav::Instruction& in, Frame& frame);
    std::int16_t sleepTicks(const bhav::Instruction& in, Frame& frame);
    bool refresh(const bhav::Instruction& in, Frame& frame);
    bool breakpoint(const bhav::Instruction& in, Frame& frame);
    std::optional<bool> setGlobalsAndWait(const bhav::Instruction& in, Frame& frame);
    bool stopObjectSounds(const bhav::Instruction& in, Frame& frame);

    // Interaction queue.
    bool pushInteraction(const bhav::Instruction& in, Frame& frame);
    IdleResult idleForInput(const bhav::Instruction& in, Frame& frame);
    std::optional<TreeCall> gosubFoundAction(const bhav::Instruction& in);
    std::optional<TreeCall> runFunctionalTree(const bhav::Instruction& in, Frame& frame);
    bool testPushedInteraction(SimObject& sim, QueuedInteraction& qi, const ttab::Interaction& entry,
                               SimObject& object);
    bool interactionTest(SimObject& sim, SimObject& target, QueuedInteraction& qi);
    std::optional<QueuedInteraction> takeNextInteraction(bool nested);
    void runAtOnce(SimObject& sim, SimObject& target, const QueuedInteraction& qi);
    void dropLinked(QueuedInteraction& qi, const SimObject* owner);
    void queueSkipped(SimObject& sim, SimObject& target);
    void dropLowerPriority(SimObject& sim, bool nested, std::int16_t priority);

    // Control flow.
    std::optional<TreeCall> runTreeByName(const bhav::Instruction& in, Frame& frame);

    // Routing, through the handlers the Vm holds.
    bool distanceTo(const bhav::Instruction& in, Frame& frame);
    bool directionTo(const bhav::Instruction& in, Frame& frame);
    bool walkAnimations(const bhav::Instruction& in, Frame& frame);
    bool rayTrace(const bhav::Instruction& in, Frame& frame);
    RouteStep turnBodyTowards(const bhav::Instruction& in, Frame& frame);
    RouteStep goToRelativePosition(const bhav::Instruction& in, Frame& frame);
    RouteStep goToRoutingSlot(const bhav::Instruction& in, Frame& frame);
    void dropInteractionsOf(SimObject& sim);
    std::set<std::int16_t> accessibleRooms(SimObject& sim);

    // The waiting primitives of other families, run by the stepper.
    std::optional<bool> waitingPrimitive(const bhav::Instruction& in, Frame& frame);

    // Animations (vm_animation.cpp): names from the game's animation lists, and the
    // primitives that start and stop them.
    std::optional<std::string> listedAnimation(const Frame& frame, std::uint16_t list, std::int32_t index,
                                               bool exact, int* kind);
    std::string objectAnimationName(std::uint32_t group, const SimObject* sim, std::int32_t index);
    std::optional<std::string> simListAnimation(SimObject& sim, std::int32_t index, int* kind);
    std::optional<std::string> socialAnimation(const Frame& frame, SimObject& sim, std::int32_t index, int* kind);
    std::string childAnimationName(const SimObject& sim, const std::string& name);
    std::uint8_t animationKind(const std::string& name, int kind);
    void pushOverlay(SimObject& object, PlayingAnimation overlay);
    bool animateObject(const bhav::Instruction& in, Frame& frame);
    std::uint16_t animateSim(const bhav::Instruction& in, Frame& frame);
    bool animateOverlay(const bhav::Instruction& in, Frame& frame);
    bool stopAnimations(const bhav::Instruction& in, Frame& frame);
    void resetToZeroPose(SimObject& object);
    bool lookAt(const bhav::Instruction& in, Frame& frame);

    // Messages, lights, materials and sound events (vm_outputs.cpp).
    bool sendMessage(const bhav::Instruction& in, Frame& frame);
    void deliverMessage(SimObject& receiver, std::span<const std::int16_t> params);
    bool changeLight(const bhav::Instruction& in, Frame& frame);
    bool changeMaterial(const bhav::Instruction& in, Frame& frame);
    bool playSoundEvent(const bhav::Instruction& in, Frame& frame);
    bool effect(const bhav::Instruction& in, Frame& frame);

    // Relationships and neighbors (vm_sims.cpp).
    bool relationship(const bhav::Instruction& in, Frame& frame);
    bool stackObjectHeld(const bhav::Instruction& in, Frame& frame);
    std::uint16_t speciesFlagOf(std::int16_t neighbor);
    bool setMotiveChange(const bhav::Instruction& in, Frame& frame);
    bool findWorstMotives(const bhav::Instruction& in);
    bool falseForPerson();
    bool genericSimsCall(const bhav::Instruction& in);
    std::optional<bool> waitForSimLook(Frame& frame);
    bool addToFamily();
    bool leaveFamily();
    bool outfitsInformation();
    bool scaledFamilyFunds();
    bool changeOutfit(const bhav::Instruction& in, Frame& frame);

    // Lua scripts (vm_lua_script.cpp).
    bool luaScript(const bhav::Instruction& in, Frame& frame);
    std::int32_t runTreeForScript(const std::string& name, std::int16_t stackObject,
                                  std::span<const std::int16_t> params, std::uint32_t guid);

private:
    SimObject& objectOf(bool stack);
    std::int16_t& motiveOwnerCheck(SimObject& object, std::int32_t motive);
    std::int16_t& personWord(SimObject& object, std::int32_t n);
    std::uint16_t roomField(std::int32_t field);
    std::int16_t& arrayElement(SimObject& object, std::uint8_t owner, std::int32_t array);
};

class ThreadRun {
public:
    ThreadRun(Vm& vm, ThreadState& thread, SimObject* me, Execution& exec, RunResult& result)
        : vm(vm), thread(thread), me(me), exec(exec), result(result) {}

    int start(const std::uint16_t* treeId, std::span<const std::int16_t> params, std::uint32_t group,
              std::optional<std::uint32_t> treeGroup);
    int step();
    int advance(bool value);
    int waitOr(std::optional<bool> value);
    void checkDepth();
    std::pair<std::uint32_t, std::shared_ptr<const bhav::Behavior>> findTree(std::uint16_t treeId,
                                                                             std::uint32_t ownerGroup);
    void pushFrame(std::uint32_t group, std::shared_ptr<const bhav::Behavior> tree, std::uint16_t treeId,
                   std::span<const std::int16_t> params, std::uint32_t ownerGroup);
    void callTree(const TreeCall& call);
    std::size_t callParameters(const bhav::Instruction& in, Frame& caller, std::size_t count,
                               std::array<std::int16_t, 8>& out);
    void recordDepth();
    std::size_t stackDepth() const;

    Vm& vm;
    ThreadState& thread;
    SimObject* me;
    Execution& exec;
    RunResult& result;

private:
    int wait();
    void checkFrame(const Frame& f);
    bool runOnOther(const TreeCall& call);
    int startInteraction(const IdleResult& idle);
    int routeStep(const bhav::Instruction& in, std::uint16_t opcode, const RouteStep& step);
    void endInteractionFrame(Frame& frame);
};

} // namespace vm_detail
} // namespace ts2::sim

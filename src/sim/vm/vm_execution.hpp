/*
 * Declares what the primitives share: free helpers, small operand and result records, and the
 * classes Execution and ThreadRun. ThreadRun works on a thread's frames and calls on an Execution,
 * which reaches the machine, world and objects through pointers. The return type tells the stepper
 * what comes next: a bool is final, an empty optional bool means wait, and TreeCall, IdleResult
 * and RouteStep describe work for the stepper to carry out. Both classes refer to the same thread,
 * so a frame pushed by one changes what the other sees as the current stack object.
 */
#pragma once
// What a primitive sees while it runs: the run context of one execution, and
// the stepper that moves one thread through its frames. Both live on the stack
// of the execution; nothing may keep pointers into them.

#include "formats/inventory.hpp"
#include "sim/dialog_requests.hpp"
#include "sim/idle_spot.hpp"
#include "sim/route/route_hooks.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm.hpp"
#include "sim/walk/snap.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

namespace ts2::sim {

class CodeSource;
class World;
struct SimObject;
struct EffectCommand;

// First and last name of a neighbor: its catalog texts, replaced by names given on the lot.
std::optional<std::pair<std::string, std::string>> neighborName(World& world, CodeSource& code, std::int16_t id);
// Blend-in and blend-out times of an animation of that length.
std::array<float, 2> animationBlendTimes(float length, bool blendIn, bool blendOut);

// The tiles (x, y, level byte) a Sim sees in front of it, and the objects it sees there.
std::set<std::array<std::uint8_t, 3>> viewConeTiles(const SimObject& sim, std::int16_t range);
std::vector<std::int16_t> objectsInView(const World& world, const SimObject& sim, std::int16_t range);

// A ground-click point moved clear of the wall sides of its tile.
std::array<float, 2> keepOffWallSides(const WallSideMap& map, float x, float y, std::int32_t level);
// The rooms an object group stands in, given only when they changed since last asked.
std::optional<std::pair<std::int16_t, std::int16_t>> objectRoom(World& world, CodeSource& code, SimObject& object);

namespace vm_detail {

using ExpressionOperands = bhav::ExpressionOperands;

// A tree that Run Tree by Name, Run Functional Tree or Gosub Found Action calls.
struct TreeCall {
    std::uint32_t group = 0;
    std::uint16_t treeId = 0;
    // Shared ownership keeps the behavior alive while the call is passed from the primitive to the
    // stepper. It is null until filled in.
    std::shared_ptr<const bhav::Behavior> tree;
    std::uint32_t ownerGroup = 0;
    std::vector<std::int16_t> params;
    // An optional, so that "no object given" stays distinct from every 16-bit id, zero included.
    std::optional<std::int16_t> object;
    std::optional<std::int16_t> ownerObject;
    bool runNested = false;
    bool onGivenObject = false;
    // Carries a queued interaction along with the call; it is empty for a call that has none.
    std::optional<QueuedInteraction> interaction;
};

// What Idle For Input asks of the stepper: 0 nothing to do, 1 wait, 2 start the interaction.
struct IdleResult {
    // The default 0 makes an untouched result mean that there is nothing to do. The interaction
    // below matters with code 2 and otherwise keeps its default value.
    int code = 0;
    QueuedInteraction interaction;
    bool nested = false;
};

// Operand bytes at..at+1 of an instruction as a little-endian 16-bit value.
inline std::uint16_t operandWord(const bhav::Instruction& in, std::size_t at) {
    // The shift binds tighter than the or, so only the second byte moves up: bytes 0x34 and 0x12
    // give 0x1234. Neither index is checked, so at + 1 must still lie inside the operands.
    return static_cast<std::uint16_t>(in.operands[at] | in.operands[at + 1] << 8);
}

// Flag numbers 1..16 as masks; 0 and below none.
std::uint16_t flagMask(std::int16_t flag);
// Takes and returns the same type, so a call can stand in the place of the divisor itself.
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
    // The values are spelled out because read() and write() take the owner as a plain byte, so
    // inserting or reordering names must not shift them. The numbers 27, 33, 34, 36, 37 and 40
    // have no name here, so a byte cast to this type may match no enumerator and a switch over it
    // needs a default.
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

// Where Create Object means to put the new object.
struct Placement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Starts at 1, while tileLevel below starts at 0, so a default Placement does not have
    // matching levels.
    std::int32_t level = 1;
    std::uint8_t tileX = 0;
    std::uint8_t tileY = 0;
    std::uint8_t tileLevel = 0;
    // Needed because tile 0, 0 is also the default of the tile fields; without the flag an unset
    // tile would look like a real one.
    bool tileSet = false;
    std::uint16_t facing = 0;
    // Facing 0 is a usable value as well as the default, so this flag tells whether a facing was
    // given.
    bool hasFacing = false;
};

// The name is a view and owns no text, so it must refer to characters that outlive the entry, such
// as a string literal.
struct TextToken {
    std::string_view name;
    bool filled = false;
};
// The size is part of the type, so adding a token means changing the 50 here and in the definition
// together. An initializer with fewer entries would still compile and leave entries with empty
// names at the end.
extern const std::array<TextToken, 50> textTokens;
// Takes the kind of pair that neighborName gives, first name before last name.
std::string fullName(const std::pair<std::string, std::string>& name);
std::string formatThousands(std::int64_t value);

// The operands of Animate Sim.
struct AnimateSimOperands {
    std::uint16_t animation = 0;
    bool animationIsParam = false;
    bool mark = false;
    bool markFromTemp = false;
    bool speedFromTemp = false;
    // Signed, so it can hold negative speeds from -128 up; the default is 32.
    std::int8_t speed = 32;
    std::uint16_t eventTree = 0;
    std::uint8_t byte7 = 0;
    std::uint8_t animationList = 0;
    std::uint8_t priority = 0;
    std::uint8_t byte13 = 0;
    std::uint8_t relatedOwner = 0;
    std::uint16_t relatedIndex = 0;

    // Gets nothing but the operand bytes, with no frame or thread. Whatever depends on a temp or a
    // parameter can therefore only be marked by the flags above and has to be resolved later by
    // the caller.
    static AnimateSimOperands decode(std::span<const std::uint8_t> bytes);
};

// The globals come in as an argument, so this can be called without an Execution; makeObjectParts
// below takes none.
std::vector<SimObject*> newMultiTileParts(World& world, CodeSource& code, const CodeSource::Definition& definition,
                                          std::span<const std::int16_t> globals);
std::uint64_t slotCountFor(CodeSource& code, const CodeSource::Definition& definition);
std::uint16_t semiGlobalTextCount(CodeSource& code, const CodeSource::Definition& definition);
// (any object, an object of that GUID) on the tile.
std::pair<bool, bool> objectsOnTile(const World& world, std::uint8_t x, std::uint8_t y, std::uint8_t level,
                                    std::uint32_t guid);
// Shares its name with a member of Execution. Inside that class the member hides this function, so
// a call with two arguments has to be qualified with the namespace.
void stampCreationGlobals(SimObject& object, std::span<const std::int16_t> globals);
void takeDefinitionPrice(SimObject& object);
void recordFailure(SimObject& object, const RunResult& result);
bool addCount(std::vector<InventoryToken>& list, std::uint32_t guid, std::uint8_t key, std::uint16_t flags,
              std::int16_t amount);
// Like addCount, this takes the list by non-const reference. Pointers, references and positions
// taken from the list before either call must be looked up again afterwards.
bool removeCount(std::vector<InventoryToken>& list, std::uint32_t guid, std::uint8_t key, std::int16_t amount);
// Gives a position and not a pointer, and an empty result when nothing matches, so position 0 is a
// valid hit. The list is const: the search itself changes nothing, and a later change to the list
// can make the position stale.
std::optional<std::size_t> findSingularToken(const std::vector<InventoryToken>& list, std::optional<std::uint32_t> guid,
                                             std::int32_t start, std::uint16_t value, std::uint16_t mask,
                                             bool backwards);
std::vector<SimObject*> makeObjectParts(World& world, CodeSource& code, const CodeSource::Definition& definition);

// Owns nothing: its fields are raw pointers to things that must outlive the run, and destroying an
// Execution frees none of them. The pointers are public so that free functions and routing
// handlers can use them.
class Execution {
public:
    Execution(Vm& vm, ThreadState& thread, SimObject* me);

    // Copied from the machine when the run context is built. If the machine's pointer is changed
    // later, this run still uses the old one; the same holds for offerIcon.
    std::vector<OfferedAction>* offerList = nullptr;
    InteractionIcon* offerIcon = nullptr;
    // Points into the machine's optional interactionContext, or is null if that was empty at
    // construction. Resetting the optional during the run leaves this pointer dangling, and
    // filling an empty one later is not noticed.
    ttab::Interaction* interaction = nullptr;
    CodeSource* code = nullptr;
    // The constructor takes the machine and the thread by reference, so these two pointers start
    // out non-null and are used without a check.
    Vm* machine = nullptr;
    ThreadState* thread = nullptr;
    // May be null. Call world() where a primitive cannot go on without one, and test the pointer
    // where it can, as stopObjectSounds does.
    World* worldPtr = nullptr;
    // May be null as well; me() is the checked way to it.
    SimObject* mePtr = nullptr;
    // Points at the machine's random state, not at a copy, so runs on one machine draw from a
    // single sequence. Adding, removing or reordering a draw changes the numbers that later draws
    // get.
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
                                  const ttab::Interaction& tested, ttab::Interaction& handBack, InteractionIcon* icon,
                                  std::vector<OfferedAction>* offers);

    // Shared accessors.
    SimObject& me();
    World& world();
    std::int16_t& stackObjectId();
    SimObject& stackObject();
    SimObject& operandStackObject();
    // Gives a reference that can be written through, whereas tempValue below returns a copy and
    // leaves the run unchanged.
    std::int16_t& stackObjectTemp(std::size_t n);
    std::int16_t tempValue(std::size_t n) const;
    // The array belongs to the machine, so a write here is seen by other runs on it. Indexing with
    // [] is unchecked, and valid indexes are 0 to 255.
    std::array<std::int16_t, 256>& globals() { return machine->globals; }
    std::uint32_t codeGroupOf(std::uint16_t treeId, std::uint32_t ownerGroup);

    bool primitive(const bhav::Instruction& in, Frame& frame);

    // Operand access.
    std::uint16_t read(std::uint8_t owner, std::uint16_t index, Frame& frame);
    // Counterpart of read(), with the same owner and index. Values pass as unsigned words although
    // temps and globals are signed: -1 travels as 0xFFFF, and must be cast back to a signed 16-bit
    // type before it is compared as a number.
    void write(std::uint8_t owner, std::uint16_t index, Frame& frame, std::uint16_t value);
    std::int16_t objectSlot(SimObject& object, std::int32_t slot);
    // Gives a reference and not a copy, so the caller must not keep it longer than the table
    // itself lives.
    const std::vector<std::int16_t>& constantTable(std::int32_t table, std::int32_t bound, std::uint32_t ownerGroup);

    // Expression and arrays.
    bool expression(const bhav::Instruction& in, Frame& frame);
    // Works on operands that are already decoded, while expression() above starts from the raw
    // instruction.
    bool evaluateExpression(const ExpressionOperands& ops, Frame& frame);
    void assign32(const ExpressionOperands& ops, Frame& frame);
    void refreshModelName(SimObject& object);
    bool arrays(const bhav::Instruction& in, Frame& frame);

    // Timers, random numbers and small control primitives.
    bool timer(const bhav::Instruction& in, Frame& frame);
    bool randomNumber(const bhav::Instruction& in, Frame& frame);
    // Returns a number of ticks and has no case in the opcode table, so it is left to the caller
    // to turn the number into a wait.
    std::int16_t sleepTicks(const bhav::Instruction& in, Frame& frame);
    bool refresh(const bhav::Instruction& in, Frame& frame);
    bool breakpoint(const bhav::Instruction& in, Frame& frame);
    // Can answer "wait", yet stands in neither opcode table, so it has to be called directly and
    // not by opcode.
    std::optional<bool> setGlobalsAndWait(const bhav::Instruction& in, Frame& frame);
    bool stopObjectSounds(const bhav::Instruction& in, Frame& frame);

    // Interaction queue.
    bool pushInteraction(const bhav::Instruction& in, Frame& frame);
    // Describes what to do next instead of doing it. ThreadRun::startInteraction takes the
    // returned value when an interaction is to begin.
    IdleResult idleForInput(const bhav::Instruction& in, Frame& frame);
    // Returns a request, so no frame has to be pushed while the caller is still using a Frame
    // reference. An empty result means there is no tree to call; ThreadRun::callTree takes a
    // filled one. runFunctionalTree below works the same way.
    std::optional<TreeCall> gosubFoundAction(const bhav::Instruction& in);
    std::optional<TreeCall> runFunctionalTree(const bhav::Instruction& in, Frame& frame);
    // The queued interaction is passed by non-const reference, so testing it can change it; the
    // table entry is read-only.
    bool testPushedInteraction(SimObject& sim, QueuedInteraction& qi, const ttab::Interaction& entry,
                               SimObject& object);
    bool interactionTest(SimObject& sim, SimObject& target, QueuedInteraction& qi);
    // An empty result means that no interaction was taken, and callers must test for it.
    std::optional<QueuedInteraction> takeNextInteraction(bool nested);
    void runAtOnce(SimObject& sim, SimObject& target, const QueuedInteraction& qi);
    void dropLinked(QueuedInteraction& qi, const SimObject* owner);
    void queueSkipped(SimObject& sim, SimObject& target);
    void dropLowerPriority(SimObject& sim, bool nested, std::int16_t priority);

    // Placement operations: every move of an object by a run goes through these.
    void runObjectFunction(SimObject& object, std::uint16_t entry, std::int16_t stackObject,
                           std::span<const std::int16_t> params);
    void objectPlaced(SimObject& object);
    void detachForMove(SimObject& object, bool notify);
    void placeObject(SimObject& object, const SnapTarget& target);
    void moveIntoSlot(SimObject& object, SimObject& container, std::int16_t slot);
    void turnObject(SimObject& object, std::int16_t facing);
    void takeOutOfSlot(SimObject& object);
    void takeOffLot(SimObject& object);
    // May give no position, so callers need a path for an empty result. The definition comes as a
    // pointer, the object and the slot entry as read-only references.
    std::optional<ModelBone> slotBonePosition(const SimObject& object, const CodeSource::Definition* definition,
                                              const slot::Entry& entry);

    bool findLocationFor(const bhav::Instruction& in, Frame& frame);
    bool snap(const bhav::Instruction& in, Frame& frame);
    bool putInSlot(const bhav::Instruction& in, Frame& frame);
    bool placeBySlot(const bhav::Instruction& in, std::int16_t slot, SimObject& object, SimObject& reference);

    // Objects: create, remove, test, wake.
    bool createObject(const bhav::Instruction& in, Frame& frame);
    bool createMultiTile(const CodeSource::Definition& definition, std::uint8_t placement, std::uint8_t flags);
    // An empty result means that no tile was found. A parameter called `me` hides the accessor
    // me() inside a body that keeps the name.
    std::optional<Placement> tileBeside(SimObject& me, std::int16_t offset);
    void passValue(SimObject& object, std::uint8_t flags);
    // Takes no globals, unlike the free function of the same name, because a member can reach the
    // machine's own through globals().
    void stampCreationGlobals(SimObject& object);
    bool removeObject(const bhav::Instruction& in, Frame& frame);
    bool testObjectType(const bhav::Instruction& in, Frame& frame);
    bool objectArrayCheck(const bhav::Instruction& in, Frame& frame);
    bool wakeStackObject(const bhav::Instruction& in, Frame& frame);

    // Texts: tokens and names.
    std::string fillTextTokens(std::string text, Frame& frame, NotificationSubject* subject);
    // An empty optional is not the same as an empty string: the first says there is no value for
    // the token, the second that its value is blank.
    std::optional<std::string> tokenValue(std::string_view token, std::int32_t n, std::int32_t m, Frame& frame,
                                          NotificationSubject* subject);
    std::string objectName(const SimObject& object);
    std::string catalogName(std::uint32_t guid);
    NotificationSubject subjectOf(const SimObject& object);
    std::optional<std::string> listString(std::uint32_t group, std::optional<std::int32_t> list,
                                          std::optional<std::int32_t> entry);

    // Action strings and money.
    bool actionString(const bhav::Instruction& in, Frame& frame);
    void addOfferedAction(const std::string& text, std::uint16_t flags, const Frame& frame);
    // The object to change is passed in as `me`, a name that hides the accessor me() in a body
    // that keeps it.
    void setInteractionIcon(SimObject& me, std::uint16_t flags, std::int16_t object, std::uint32_t guid,
                            std::uint32_t index);
    bool transferFunds(const bhav::Instruction& in, Frame& frame);

    // Searches.
    bool setToNext(const bhav::Instruction& in, Frame& frame);

    // Inventories, tokens and archived objects.
    bool manageInventory(const bhav::Instruction& in, Frame& frame);
    bool countedTokenOperation(Inventory& inventory, std::uint8_t operation, std::uint32_t guid,
                               const bhav::Instruction& in, Frame& frame, std::int32_t kind, std::int32_t owner);
    // Has the same parameter list as countedTokenOperation, so calling the wrong one compiles
    // without complaint. The choice between them has to be made before the call.
    bool singularTokenOperation(Inventory& inventory, std::uint8_t operation, std::uint32_t guid,
                                const bhav::Instruction& in, Frame& frame, std::int32_t kind, std::int32_t owner);
    void takeTemporaryToken(const InventoryToken& token, std::int32_t kind, std::int32_t owner, bool counted,
                            std::int32_t position);
    std::int16_t createFromToken(std::uint32_t guid);
    std::int16_t restoreArchived(std::uint32_t link, std::span<const std::int16_t> params);

    // Autonomy.
    bool findBestInteraction(const bhav::Instruction& in);
    bool findBestObject(const bhav::Instruction& in, Frame& frame);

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
    std::optional<std::string> listedAnimation(const Frame& frame, std::uint16_t list, std::int32_t index, bool exact,
                                               int* kind);
    std::string objectAnimationName(std::uint32_t group, const SimObject* sim, std::int32_t index);
    // Has two results: the name, which may be missing, and a number that can be written through
    // `kind`. socialAnimation below has the same form.
    std::optional<std::string> simListAnimation(SimObject& sim, std::int32_t index, int* kind);
    std::optional<std::string> socialAnimation(const Frame& frame, SimObject& sim, std::int32_t index, int* kind);
    std::string childAnimationName(const SimObject& sim, const std::string& name);
    std::uint8_t animationKind(const std::string& name, int kind);
    // The overlay is taken by value, so changes made to it here do not reach the caller's copy.
    void pushOverlay(SimObject& object, PlayingAnimation overlay);
    bool animateObject(const bhav::Instruction& in, Frame& frame);
    // Returns a packed word and not a truth value: the high byte tells whether the animation is
    // done and the low byte holds the result. Converting the word straight to bool would read
    // 0x0100, done with false, as true.
    std::uint16_t animateSim(const bhav::Instruction& in, Frame& frame);
    bool animateOverlay(const bhav::Instruction& in, Frame& frame);
    bool stopAnimations(const bhav::Instruction& in, Frame& frame);
    void resetToZeroPose(SimObject& object);
    // The pair is (wait, result). Both are bools, so swapping them compiles but would turn a
    // finished false into an endless wait or a result.
    std::pair<bool, bool> reachPut(const bhav::Instruction& in, Frame& frame);
    bool completeReach(SimObject& sim, const ReachState& reach);
    void runEventTreeByName(std::int16_t objectId, const std::string& name, std::int16_t stackObject);
    void playObjectReachAnimation(const ReachState& reach);
    void playHandOverlays(SimObject& sim, const SimObject& object, bool pickingUp, std::uint8_t hand,
                          std::int32_t index, float reachLength, float eventTime, double now);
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
    // Takes neither instruction nor frame, so its answer cannot depend on the operands.
    bool falseForPerson();
    bool genericSimsCall(const bhav::Instruction& in);
    // The waiting side of opcode 1; genericSimsCall above is the side that answers at once.
    std::optional<bool> waitForSimLook(Frame& frame);
    bool addToFamily();
    bool leaveFamily();
    bool outfitsInformation();
    bool scaledFamilyFunds();
    bool removeNeighbor();
    bool footprintTest();
    bool noteWantChangeCall();
    bool changeOutfit(const bhav::Instruction& in, Frame& frame);
    bool age(const bhav::Instruction& in);

    // New characters (vm_new_characters.cpp).
    std::optional<bool> makeNewCharacter(const bhav::Instruction& in, Frame& frame);
    // The parameter stackObject has the name of an accessor and hides it in a body that keeps the
    // name. An empty result again means wait.
    std::optional<bool> makeChildren(const bhav::Instruction& in, Frame& frame,
                                     std::optional<std::uint32_t> templateGuid, SimObject& stackObject);
    std::int16_t parentOperand(const bhav::Instruction& in, Frame& frame, std::uint8_t owner, std::uint16_t index,
                               std::uint8_t mask);
    std::uint32_t registerCharacterDefinition(const CodeSource::Definition& base, std::uint32_t top);
    void nameNewCharacter(std::int16_t id, const CodeSource::Definition& base, std::uint32_t species, std::int32_t sex);
    // Besides the name it returns, `texts` and `keep` are non-const references through which it
    // can change the caller's values.
    std::optional<std::string> pickName(std::uint16_t list, bool firstHalf,
                                        std::vector<std::pair<std::string, std::string>>& texts, bool& keep);
    // An empty result means that no child was made, which keeps failure apart from any 16-bit id.
    std::optional<std::int16_t> makeChild(std::int16_t a, std::int16_t b, std::optional<std::uint32_t> templateGuid);
    std::int16_t parentValue(std::int16_t parent, std::uint64_t index);
    std::string lastNameOf(std::int16_t neighbor);
    std::optional<std::map<std::uint32_t, std::pair<std::string, std::string>>> neighborGenes(std::int16_t neighbor);

    // The Dialog primitive (vm_dialog.cpp).
    std::optional<bool> dialog(const bhav::Instruction& in, Frame& frame);
    // The answer can reach the caller in two ways: the returned true or false, and the value
    // written to resultTemp. An empty result means the dialog still waits, so resultTemp should
    // not be read as an answer yet.
    std::optional<bool> messageBoxDialog(const bhav::Instruction& in, Frame& frame, std::int16_t& resultTemp);
    std::optional<bool> objectChoiceDialog(const bhav::Instruction& in, Frame& frame);
    std::optional<bool> guidChoiceDialog(const bhav::Instruction& in, Frame& frame);
    std::optional<bool> appearanceDialog(Frame& frame);
    std::optional<bool> neighborDialog(Frame& frame);
    std::uint32_t dialogTextGroup(const bhav::Instruction& in, const Frame& frame);
    std::string dialogText(std::uint32_t group, std::uint16_t number, Frame& frame, NotificationSubject& subject);
    // Only declared here, so a source file that uses it must also see its definition, or linking
    // fails. The request type, the step that fills a request and the step that takes the answer
    // vary, so that one waiting scheme can serve several choice dialogs.
    template <class Request, class Fill, class Take>
    std::optional<bool> choiceDialog(std::vector<Request>& queue, const bhav::Instruction& in, Frame& frame, Fill fill,
                                     Take take);

    // Notifications (vm_notifications.cpp): dialog kinds 8, 10 and 28.
    bool writeNotification(const bhav::Instruction& in, Frame& frame, std::int16_t* idTemp);

    // Want Satisfy and the want trees (vm_wants.cpp).
    bool wantSatisfy(const bhav::Instruction& in, Frame& frame);
    std::uint16_t neighborOfSim(std::uint16_t value, bool isNeighborId);
    std::uint32_t guidOfObject(std::int16_t id);
    // Const and with read-only arguments, so a comparison cannot alter either want or the fields
    // of the run.
    bool wantMatches(const swaf::Want& slot, const swaf::Want& event, content::WantOperator op) const;
    std::vector<std::int16_t> wantSimArray(const std::string& tree, std::int16_t n);
    void runWantFeedback(const content::WantDefinition& definition, std::int16_t n, const swaf::Want& want,
                         bool satisfied, std::uint16_t v);
    // The event is a non-const reference, so the caller may find it changed after the call.
    bool satisfyWants(std::int16_t n, swaf::Want& event, const content::WantDefinition& definition, std::uint16_t v);
    // Gets a bare pointer without a length, so the caller must pass a complete block of person
    // data. The form below takes a vector, which knows its own size.
    void gainAspiration(std::int16_t* personData, std::int64_t points);
    void gainNeighborAspiration(std::vector<std::int16_t>& data, std::int64_t points);
    // The group is both a parameter and a possible output, so read it again after the call and do
    // not rely on the value passed in.
    std::optional<std::uint16_t> wantTreeId(const std::string& name, std::uint32_t& group);

    // Lua scripts (vm_lua_script.cpp).
    bool luaScript(const bhav::Instruction& in, Frame& frame);
    // Gives a 32-bit number where the tree runners above give a RunResult.
    std::int32_t runTreeForScript(const std::string& name, std::int16_t stackObject,
                                  std::span<const std::int16_t> params, std::uint32_t guid);

private:
    SimObject& objectOf(bool stack);
    // Returns a reference into stored data, so a single lookup can serve both reading and writing;
    // personWord, advertisementEntry and arrayElement do the same. Use the reference at once: a
    // change to the container behind it can leave it dangling.
    std::int16_t& motiveOwnerCheck(SimObject& object, std::int32_t motive);
    std::int16_t& personWord(SimObject& object, std::int32_t n);
    // Returns a value and not a reference, so room fields cannot be written through it.
    std::uint16_t roomField(std::int32_t field);
    ttab::Advertisement& advertisementEntry(std::int32_t motive);
    std::int16_t& arrayElement(SimObject& object, std::uint8_t owner, std::int32_t array);
};

// A free function and no friend of Execution, so it can use just the public members. An empty
// result means that no object was chosen.
std::optional<std::int16_t> bestObject(Execution& exec, std::uint16_t function, const SimObject& reference,
                                       std::uint8_t flags, bool arrayFlag);
bool roomFilterPasses(Execution& exec, const SimObject& object, const SimObject& reference, std::uint8_t flags,
                      bool arrayFlag);

// Holds references and one raw pointer and owns none of them, so the machine, thread, run context
// and result must outlive it.
class ThreadRun {
public:
    // The run context already points at a thread and an object, and the same ones must be passed
    // here. With a different thread, the stepper would move one set of frames while
    // stackObjectId() reads another.
    ThreadRun(Vm& vm, ThreadState& thread, SimObject* me, Execution& exec, RunResult& result)
        : vm(vm), thread(thread), me(me), exec(exec), result(result) {}

    // The tree id comes by pointer and the tree group as an optional, so a caller can leave either
    // out.
    int start(const std::uint16_t* treeId, std::span<const std::int16_t> params, std::uint32_t group,
              std::optional<std::uint32_t> treeGroup);
    int step();
    // Turns a primitive's true or false into a step code. The int that comes back is a code like
    // those of start() and step(), not a truth value.
    int advance(bool value);
    // Accepts what waitingPrimitive returns: empty for a primitive that has to wait, a value for
    // one that is finished.
    int waitOr(std::optional<bool> value);
    void checkDepth();
    // Returns the group together with the tree, because the group a tree is found in need not be
    // the owner group that was asked for.
    std::pair<std::uint32_t, std::shared_ptr<const bhav::Behavior>> findTree(std::uint16_t treeId,
                                                                             std::uint32_t ownerGroup);
    // The tree is taken as a shared pointer by value, so the new frame can hold its own share of
    // it. Once pushed, the frame is the one stackObjectId() refers to, and Frame references taken
    // earlier may no longer be valid.
    void pushFrame(std::uint32_t group, std::shared_ptr<const bhav::Behavior> tree, std::uint16_t treeId,
                   std::span<const std::int16_t> params, std::uint32_t ownerGroup);
    void callTree(const TreeCall& call);
    // The output has room for eight words, so a larger count cannot be passed on in full.
    std::size_t callParameters(const bhav::Instruction& in, Frame& caller, std::size_t count,
                               std::array<std::int16_t, 8>& out);
    void recordDepth();
    std::size_t stackDepth() const;

    Vm& vm;
    ThreadState& thread;
    // May be null, as in Execution, for a run without an object.
    SimObject* me;
    Execution& exec;
    // Belongs to the caller, who can read it after the run has ended and this object is gone.
    RunResult& result;

private:
    int wait();
    void checkFrame(const Frame& f);
    bool runOnOther(const TreeCall& call);
    int startInteraction(const IdleResult& idle);
    // Takes the RouteStep that the three movement primitives return and turns it into a step code,
    // as advance() does for a bool.
    int routeStep(const bhav::Instruction& in, std::uint16_t opcode, const RouteStep& step);
    void endInteractionFrame(Frame& frame);
};

} // namespace vm_detail
} // namespace ts2::sim

#pragma once
// The behaviour machine's records that the World and its objects hold: a thread with its
// stack of frames, queued interactions, timers, run results, motive changes, autonomy
// memory and animation records. The machine itself lives in vm.hpp.

#include "formats/behavior.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::sim {

// The global code group: tree ids below 0x1000 are always found there.
inline constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;

// One stack frame of a behaviour thread.
struct Frame {
    std::shared_ptr<const bhav::Behavior> tree;
    std::uint32_t treeGroup = 0;  // code group in which the tree was found
    std::uint32_t ownerGroup = 0; // private code group of the code being run; passed on to called trees
    std::uint16_t treeId = 0;
    std::uint16_t node = 0;
    std::vector<std::int16_t> params; // at least 4
    std::vector<std::int16_t> locals;
    std::int16_t stackObject = 0;
    // The object whose code this frame runs (the saved frame's "me"); its use count (object
    // data 62) is held while the frame runs an interaction.
    std::int16_t ownerObject = 0;
    std::int16_t me = 0; // the object the frame runs as
    std::uint8_t falseCountsAsTrue = 0;
    std::uint8_t callerDoesNotAdvance = 0;
    std::uint8_t idleMark = 0;
    std::uint8_t answerToWaiting = 0;
    // Scratch state of waiting primitives, kept in their own frame between ticks.
    std::uint8_t dialogWaiting = 0;
    std::uint8_t newCharacterFlag = 0;
    std::optional<std::int16_t> simsCallValue;
    std::uint8_t waitState = 0;
    // The frame runs an interaction and holds a use count on ownerObject.
    std::uint8_t interactionFrame = 0;
    // Marks that Idle for Input sets on the frames it pushes, and on the frame below.
    std::uint8_t runsPending = 0;
    std::uint8_t runsRunning = 0;
    std::uint8_t hasPushedAbove = 0;
    std::uint8_t pushedByIdle = 0;
    std::int32_t queueId = 0; // interaction sequence id of the interaction this frame runs
};

// A behaviour thread, one per object.
struct ThreadState {
    std::array<std::int16_t, 8> temps{};
    std::int16_t stackObject = 0;
    std::vector<Frame> frames; // bottom first
    std::uint32_t group = 0;
    std::uint8_t resumeResult = 0;
    std::uint8_t resumePending = 0; // a resumed run continues the top frame with resumeResult
    std::int32_t sleepTicks = 0;    // ticks until the thread runs again; 0 when not waiting
    std::uint64_t savedStepCount = 0;
};

// An interaction on a Sim's queue, or the running or pending one.
struct QueuedInteraction {
    std::int16_t target = 0;
    std::uint32_t codeGroup = 0;
    std::uint16_t number = 0;
    std::int16_t actionTree = 0;
    std::int16_t priority = 0;
    std::array<std::int16_t, 4> params{};
    std::int16_t shownObject = 0;
    std::uint8_t source = 0; // 0 a tree, 1 the player, 2 autonomy
    std::uint8_t word166 = 0;
    std::uint8_t atFront = 0;
    std::uint8_t pushOption = 0;
    std::int16_t pushedBy = -1;
    std::uint8_t savedByte = 0;
    std::optional<std::int32_t> testFlags;
    std::int16_t testValue = 0;
    std::uint8_t autonomous = 0;
    std::uint32_t tableFlags = 0;
    std::uint32_t attenuationCode = 0;
    float attenuationValue = 0;
    std::uint32_t iconGuid = 0;
    std::uint32_t iconIndex = 0;
    std::int16_t iconObject = 0;
    std::uint8_t shownObjectMissing = 0;
    std::uint8_t nested = 0;
    std::uint8_t negativeNumber = 0; // a saved lot held a negative number (then number is 0)
    std::uint8_t stopping = 0;
    std::uint8_t objectLost = 0; // the object it needs left the lot
    std::int32_t queueId = 0;
    std::int16_t linkId = 0;
    std::int16_t nextLinkId = 0;
    std::optional<std::int16_t> loadedLinkId;
    std::string name;
    // Values a saved lot carries beside the above.
    std::uint32_t targetGuid = 0;
    std::uint8_t iconWasNegative = 0;
    std::int16_t secondId = 0;
    std::uint8_t waitsForIdle = 0;
    std::uint8_t showable = 0; // the icon can be shown
};

// One timer of an object.
struct ObjectTimer {
    std::int32_t remaining = 0;
    std::int32_t interval = 0;
    std::uint16_t tree = 0;
    std::uint8_t repeat = 0;
    std::uint16_t id = 0;
    std::int16_t setter = 0;
    std::array<std::int16_t, 8> parameters{};
};
inline constexpr std::size_t kMaxTimers = 256;

enum class RunKind : std::int32_t {
    returnedTrue = 0,
    returnedFalse = 1,
    error = 2,
    unsupported = 3,
    stepLimit = 4,
    depthLimit = 5,
    missingCode = 6,
    sleeping = 7,
    meRemoved = 8,
};

// The answer of every behaviour run.
struct RunResult {
    RunKind kind = RunKind::returnedTrue;
    std::string message;
    std::string detail;
    std::uint64_t steps = 0;
    std::uint32_t group = 0;
    std::uint16_t tree = 0;
    std::uint16_t node = 0;
    std::string stack;
};

inline std::string_view runResultName(RunKind kind) {
    switch (kind) {
    case RunKind::returnedTrue: return "returned true";
    case RunKind::returnedFalse: return "returned false";
    case RunKind::error: return "error";
    case RunKind::unsupported: return "unsupported";
    case RunKind::stepLimit: return "step limit";
    case RunKind::depthLimit: return "depth limit";
    case RunKind::missingCode: return "missing code";
    case RunKind::sleeping: return "sleeping";
    case RunKind::meRemoved: return "me was removed";
    }
    return "?";
}

// A motive change in force on a Sim: the motive moves by `rate` each tick toward `limit`.
struct MotiveChange {
    std::uint8_t motive = 0;
    float rate = 0;
    float limit = 0;
};
inline constexpr std::size_t kMaxMotiveChanges = 64;

// A named sound event of an object, for the game's sound system.
struct SoundEvent {
    std::string name;
    std::int16_t objectId = 0;
    std::uint8_t stop = 0; // stop that sound of the object instead of playing it
};

// One notification of the lot, as the lot-mode interface shows it.
struct Notification {
    std::int16_t id = 0;   // 1..32767
    std::uint8_t kind = 0; // 0..2
    std::string text;
    std::int16_t subjectNeighbor = 0; // the Sim the text is about, 0 none
    std::uint32_t subjectGuid = 0;    // the object the text is about, 0 none
    std::int16_t objectId = 0;        // the object on the lot it points to, 0 none
    std::uint8_t style1 = 0;
    std::uint8_t style2 = 0;
    std::uint32_t changeNumber = 0; // the change count at its last change
};
inline constexpr std::size_t kMaxNotifications = 64;

// What autonomy remembers of an interaction it chose.
struct AutonomyMemory {
    std::int16_t object = 0;
    std::int16_t interaction = 0;
    std::int64_t expiryTick = 0;
};

// Where an animation's event telling stands after a load: events at or before `time` are
// not told again.
struct ResyncState {
    double time = 0;
    std::uint8_t pending = 0;
};

// A main (or second) animation of an object or Sim.
struct PlayedAnimation {
    std::string name;
    double start = 0;
    float speed = 1.0f;
    float length = 0;
    std::uint8_t mark = 0;
    std::uint8_t repeats = 0;
    std::uint8_t blendOut = 1;
    std::uint8_t blendIn = 1;
    struct ReachTarget {
        float x = 0, y = 0;
        std::int16_t level = 0;
        float height = 0;
        float facing = 0;
    };
    std::optional<ReachTarget> reachTarget;
    std::int16_t relatedObject = 0;
    std::uint64_t clipValue = 0;
    std::uint8_t clipByte = 0;
    std::int32_t priority = 0;
    std::uint8_t kind = 1;
    std::uint64_t startedDepth = 0;
    std::uint32_t startedGroup = 0;
    std::uint16_t startedTree = 0;
    std::uint16_t startedNode = 0;
    std::int16_t eventTree = 0;
    std::uint32_t eventGroup = 0;
    std::int16_t eventStackObject = 0;
    std::uint64_t eventsDone = 0;
    std::uint8_t eventsOn = 0;
    std::int32_t state = 0;
    std::uint8_t held = 0;
    double cutTime = 0;
    std::uint8_t cutMark = 0;
    std::uint8_t blendTimesSet = 0;
    float blendInTime = 0;
    float blendOutTime = 0;
    // Walks and turns: a mirrored clip and the facing it plays from.
    std::uint8_t mirrored = 0;
    std::optional<float> baseFacing;
    // Event telling.
    std::uint8_t backward = 0;
    std::uint64_t eventCursor = 0;
    ResyncState resync;
    std::uint8_t endState = 0; // 0 none told, 1 near end told, 2 end told
    std::uint8_t skipNearEnd = 0;
    double stopTime = 0;
    std::uint8_t hasStopTime = 0;
    std::uint8_t stopTold = 0;
};

// An overlay animation.
struct PlayingAnimation {
    std::string name;
    double start = 0;
    float length = 0;
    float speed = 1.0f;
    std::uint8_t mark = 0;
    std::int16_t playCount = 1; // -1 repeats without end
    float weight = 1.0f;
    std::uint8_t layer = 0;
    std::uint8_t blendIn = 1;
    std::uint8_t blendOut = 1;
    std::int16_t eventTree = 0;
    std::uint32_t eventGroup = 0;
    std::int16_t eventStackObject = 0;
    std::uint8_t stopping = 0;
    // Event telling.
    std::int32_t overlayIndex = 0;
    float fraction = 1.0f;
    std::int32_t classValue = 1;
    float blendInTime = 0;
    std::uint8_t hasBlendInTime = 0;
    float blendOutTime = 0;
    std::uint8_t hasBlendOutTime = 0;
    std::uint64_t eventCursor = 0;
    ResyncState resync;
    std::uint8_t removeAtEnd = 0;
    std::uint8_t nearEndTold = 0;
    std::int32_t ordinal = 0;
    std::uint8_t kind = 2;
    std::optional<float> weightAtStop;                       // the weight it had when its fade-out began
    std::int16_t extraWord = 0;                              // temp 6 when the primitive asks for it
    std::optional<PlayedAnimation::ReachTarget> reachTarget; // a hand overlay of a reach
    std::int16_t savedWordA = 0;
    std::int16_t savedWordB = 0;
    std::uint32_t savedValueA = 0;
    std::uint32_t savedValueB = 0;

    // Starts fading the overlay out over `fadeTime` ms from `now` (vm_animation.cpp).
    void fadeOut(double now, float fadeTime);
};
inline constexpr std::size_t kMaxOverlays = 8;

} // namespace ts2::sim

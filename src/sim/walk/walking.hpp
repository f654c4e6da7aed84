#pragma once
// A Sim's route in progress (its walking record), the passages a route crosses, the result a
// go-to waits for, and the walk planning of a Sim: the route cleaned, its headings settled, the
// walk path built and the Sim's own start, stop and cycle clips laid along it.

#include "formats/slot.hpp"
#include "sim/route/route_hooks.hpp"
#include "sim/walk/walk_path.hpp"
#include "sim/walk/walk_plan.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace ts2::sim {

class World;
struct SimObject;
struct WalkStyle;

using RoutePoints = std::vector<std::pair<float, float>>;

// The route-to-slot result as the walk uses it: points, legs and passages, codes of the goal.
struct RouteLegs {
    RoutePoints points;
    std::vector<RoutePassage> legPassages;
    std::vector<RoutePassage> innerPassages;
    std::optional<std::int16_t> facing;
    std::int16_t failure = 0;
    std::int16_t goalTag = -1;
    std::int16_t goalSlot = -1;
};

RouteLegs routeLegsOf(const SlotRoute& route);

// A result pair a go-to waits on: the called tree's result and whether it returned.
struct ResultPair {
    std::uint8_t result = 0;
    std::uint8_t returned = 0;
};

// The frame whose go-to made a record: a record whose mark names another frame is stale.
struct FrameMark {
    std::uint64_t frameIndex = 0;
    std::uint32_t treeGroup = 0;
    std::uint16_t treeId = 0;
    std::uint16_t node = 0;
    friend bool operator==(const FrameMark&, const FrameMark&) = default;
};

// A go-to that waits for the route-end or route-failure tree whose result decides its own.
struct PendingGoToResult {
    FrameMark mark;
    std::uint8_t result = 0;
    std::uint8_t returned = 0;
    std::uint8_t failed = 0;
};

// What a blocked route does while it waits: 0 nothing, 1 the waiting tree runs, 2 it waits for a
// Sim asked to make way, 3 the route-blocked tree runs, 4 the failure tree runs.
struct BlockedState {
    std::int32_t state = 0;
    ResultPair tree;
    std::int16_t count = 0;
    std::int16_t blocker = 0;
    std::optional<std::pair<float, float>> lastPosition;
    std::int16_t makeWaySim = 0;
    std::int32_t makeWayInteraction = 0;
    std::int16_t ownDetours = 0;
    bool makingWay = false;
    std::int16_t waitCount = 0;
    bool routeBlockedTreeRun = false;
    std::optional<std::uint64_t> waitStart;
    std::optional<std::uint64_t> repeatTick;
    std::int16_t repeatCount = 0;
};

struct TurnPiece {
    float from = 0;
    float to = 0;
    bool started = false;
    bool pending = false;
};

struct Walking {
    FrameMark mark;
    RouteLegs leg;
    std::optional<RouteLegs> remaining;
    std::optional<std::int16_t> savedGoalFacing;
    float startX = 0, startY = 0;

    WalkPlan plan;
    WalkPath path;
    double walkStart = 0;
    std::uint32_t shownKind = 1; // 0 start clip, 1 walk cycle or none, 2 stop or step clip

    float finalFacing = 0;
    float startHeading = 0;
    TurnPiece turn;
    bool turning = false;
    std::optional<float> finalTurn;

    bool atEnd = false;
    bool stopped = false;
    bool stopping = false;
    bool keepPosition = false;
    bool walkingStarted = false;
    bool nested = false;
    bool noEndTree = false;
    bool runFailureTree = false;

    ResultPair startTree;
    bool portalWaiting = false;
    ResultPair portal;
    bool approachAsked = false;
    bool approachWaiting = false;
    ResultPair approach;
    float nextTileMark = 1.0f;

    std::int16_t target = 0;
    std::int16_t slot = 0;
    bool globalSlot = false;

    std::vector<float> passageDistances;
    std::size_t nextPassage = 0;

    BlockedState blocked;
    std::optional<BlockedState> savedBlocked;
    std::optional<double> lastCollisionCheck;
    std::int16_t detour = 0;
    std::optional<slot::Entry> detourEntry;             // the routing slot beside the Sim it makes way for
    std::vector<std::array<std::int32_t, 3>> otherSims; // id, x, y (16.16)

    // Cuts the plan after its first leg; the rest becomes the remaining plan.
    void splitLegs();
    // One walk distance per inner passage of the leg, 420 ms of walking ahead of its point.
    void planPassageDistances(float speed);
};

// Length of the route from (x, y) through the points from `from` on.
float pathLengthFrom(const RoutePoints& points, std::size_t from, float x, float y);

// Twenty walk-variant weights from person data 112 to 117.
std::array<float, 20> walkVariantWeights(const std::int16_t* personData);

// Walker collision geometry: a point pose with its heading vector ((0, 0) for none).
struct WalkerPose {
    float x = 0, y = 0;
    float hx = 0, hy = 0;
};
std::optional<float> circleContactTime(float p0x, float p0y, float p1x, float p1y, float q0x, float q0y, float q1x,
                                       float q1y, float radius);
std::optional<float> walkerContactTime(const WalkerPose& a0, const WalkerPose& a1, const WalkerPose& b0,
                                       const WalkerPose& b1);
// Time step of a collision check in whole milliseconds for a speed in tiles per second.
std::int32_t collisionStepMs(float speed);

inline constexpr float kNeverFires = std::numeric_limits<float>::max();

} // namespace ts2::sim

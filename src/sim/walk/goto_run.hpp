#pragma once
// One execution of a go-to for the running Sim: the route following and the blocked-route
// decisions beside it share it.

#include "formats/slot.hpp"
#include "sim/walk/goto_primitives.hpp"
#include "sim/world.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ts2::sim::vm_detail::go_to {

inline constexpr std::uint32_t kGlobalCodeGroup = 0x7FD46CD0;
inline constexpr std::uint16_t kRouteFailureTree = 0x018E;
inline constexpr std::size_t kStartTree = 37;
inline constexpr std::size_t kEndTree = 38;
inline constexpr std::size_t kApproachTree = 39;
inline constexpr std::size_t kPassageTree = 15;
inline constexpr std::size_t kMaxOtherSims = 64;
inline constexpr std::uint16_t kWaitTree = 0x01BB;
inline constexpr std::uint16_t kMakeWayWaitTree = 0x01BC;
inline constexpr std::uint16_t kMakeWayRepeatTree = 0x01BD;
inline constexpr const char* kRouteBlockedTree = "CT - Route Blocked";
inline constexpr std::uint32_t kMakeWayGuid = 0x000007C4;
inline constexpr std::uint32_t kMakeWayOtherGuid = 0xECFEDB37;
inline constexpr std::size_t kMaxMakeWayDestinations = 16;
inline constexpr float kStopSpeed = 0.00175f;
inline constexpr std::uint8_t kMakeWayKind = 3; // an interaction pushed on a Sim to make way

inline float tiles(std::int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }
inline bool placed(const SimObject& o) { return o.x != kNoPlace && o.y != kNoPlace; }

inline GoToOutcome finish(bool result) {
    GoToOutcome o;
    o.kind = 0;
    o.result = result;
    return o;
}

inline GoToOutcome wait() {
    GoToOutcome o;
    o.kind = 1;
    return o;
}

struct TreeRef {
    std::uint32_t group = 0;
    std::uint16_t id = 0;
    std::shared_ptr<const bhav::Behavior> tree;
};

inline GoToOutcome callTree(std::int32_t kind, const TreeRef& tree, const std::array<std::int16_t, 9>& params,
                            std::int16_t stackObject = 0, std::uint32_t codeGroup = 0) {
    GoToOutcome o;
    o.kind = kind;
    o.group = tree.group;
    o.treeId = tree.id;
    o.tree = tree.tree;
    o.params = params;
    o.stackObject = stackObject;
    o.ownerGroup = codeGroup;
    return o;
}

// What a Sim asking others to make way offers as the priority of that request.
std::int16_t makeWayPriority(SimObject& me);
// Lets go of the interaction a blocked state pushed on another Sim to make way.
void dropMakeWayRequest(World& world, BlockedState& b);
// Takes a make-way destination off a Sim's list and out of the World; ids are reused, so only
// a live destination object is ever removed.
void removeMakeWayDestination(World& world, SimObject& sim, std::int16_t id);

// One execution of a go-to for the running Sim.
class GoTo {
public:
    GoTo(Execution& exec, const bhav::Instruction& in, Frame& frame, const slot::Entry* entryOverride)
        : exec_(exec), in_(in), frame_(frame), override_(entryOverride) {}

    GoToOutcome run();

private:
    Execution& exec_;
    const bhav::Instruction& in_;
    Frame& frame_;
    const slot::Entry* override_;
    SimObject* sim_ = nullptr;
    World* world_ = nullptr;
    FrameMark mark_;
    bool failureTreeWanted_ = false;
    bool planFailed_ = false;
    bool nested_ = false;

    std::int16_t* pd() { return sim_->personData(); }
    void report(const std::string& text) {
        if (world_ && world_->routeReport) world_->routeReport(sim_->id, text);
    }
    GoToOutcome called(const char* what, GoToOutcome call) {
        report(fmt::format("calls the {} tree 0x{:04X}", what, call.treeId));
        return call;
    }
    double now() const { return world_->clockMs; }
    float simX() const { return tiles(sim_->x); }
    float simY() const { return tiles(sim_->y); }
    Walking& walk() { return *sim_->walk; }

    // Slot operands of opcode 45: the slot number and whether it names a global slot.
    std::pair<std::int32_t, bool> slotOperand();
    std::uint32_t entryFlags(std::uint32_t flags) const;
    std::optional<SlotRoute> routeFor(std::int16_t targetId, std::int32_t slot, bool global, bool ownEntry,
                                      std::uint32_t* flagsUsed);
    GoToOutcome plan();
    GoToOutcome walkStart();
    GoToOutcome fail(std::int16_t code);
    // A blocked-route decision: re-plan and walk on, or the outcome for the machine.
    struct RouteDecision {
        bool replan = false;
        GoToOutcome outcome;
    };
    static RouteDecision replanning() { return {true, {}}; }
    static RouteDecision answer(GoToOutcome o) { return {false, std::move(o)}; }
    GoToOutcome resolve(const RouteDecision& d);
    RouteDecision failRoute(std::int16_t code, std::int16_t value);
    RouteDecision decideBlocked(std::int16_t blocker, int decisions);
    RouteDecision resumeBlocked();
    RouteDecision waitBlocked();
    RouteDecision waitForMakeWay(int decisions);
    RouteDecision callRouteBlockedTree();
    bool askToMakeWay(SimObject& r);
    bool makeWayMyself(SimObject& r);
    SimObject* makeWayDestination(SimObject& s, const SimObject& o, bool fixed, slot::Entry* spotOut);
    void endDetour();
    std::optional<GoToOutcome> blockedTreeCall(std::int32_t state, std::uint32_t group, std::uint16_t id,
                                               std::int16_t stackObject, const std::array<std::int16_t, 9>& params);
    GoToOutcome failPlanning();
    GoToOutcome interrupted();
    GoToOutcome arrive();
    std::optional<GoToOutcome> stepRoute();
    std::optional<GoToOutcome> startLeg();
    std::optional<GoToOutcome> replan();
    std::optional<GoToOutcome> afterPortal();
    std::optional<GoToOutcome> enterPortal();
    std::optional<GoToOutcome> approachCall(float left);
    std::optional<GoToOutcome> innerPassageCall(const RoutePassage& passage);
    std::optional<GoToOutcome> advanceWalk(bool& over);
    bool turnPiece();
    void stopWalkShort();
    void stopWalkNow();
    void showRouteClip(float distance);
    void publishWalk();
    void recordOtherSims();
    void adopt(const SlotRoute& route);
    float legLength() { return pathLengthFrom(walk().leg.points, 1, simX(), simY()); }
    std::array<std::int16_t, 9> passageParams(const RoutePassage& p, float x1, float y1, float x2, float y2);
};

} // namespace ts2::sim::vm_detail::go_to

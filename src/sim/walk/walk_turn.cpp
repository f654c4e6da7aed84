/*
 * Turns a Sim on the spot, either for the Turn Body Towards instruction or ahead of a walk. Both
 * choose a turning clip, let its root rotation drive the facing tick by tick and set the exact
 * target facing when it ends. The instruction is run again until it is done and keeps its progress
 * in sim.turn, with an optional tree before and after the clip. Whoever runs those trees must
 * report back through answerTurnWaiting before the instruction is entered again. A turn before a
 * walk keeps its state in the Walking instead and runs no trees.
 */
#include "sim/walk/walk_turn.hpp"

#include "sim/route/route_facing.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/walk/snap.hpp"
#include "sim/walk/walk_planning.hpp"
#include "sim/world.hpp"

#include <cmath>

namespace ts2::sim {

// The exact angle counts only while it still rounds to the stored direction. If other code changes
// the direction word, the kept angle no longer matches and the direction's own angle is returned.
float facingAngle(const SimObject& sim) {
    const int direction = sim.objectData[od::direction] & 7;
    if (sim.keptFacing && directionOfAngle(*sim.keptFacing) == direction) return *sim.keptFacing;
    return angleOfDirection(direction);
}

// Both forms are written together, otherwise facingAngle would reject the new angle.
void setFacing(SimObject& sim, float angle) {
    sim.keptFacing = angle;
    sim.objectData[od::direction] = static_cast<std::int16_t>(directionOfAngle(angle));
}

} // namespace ts2::sim

namespace ts2::sim::vm_detail {

namespace {

constexpr std::size_t kStartTree = 37;
constexpr std::size_t kEndTree = 38;
constexpr float kPiF = 3.14159265f;
constexpr float kTurnRate = 1.6f;
// Modes 12 to 18 index this table: 12 adds an eighth of a turn, 15 takes one away and 18 is a half
// turn.
constexpr float kOffsets[] = {kPiF / 4, kPiF / 2, 3 * kPiF / 4, -kPiF / 4, -kPiF / 2, -3 * kPiF / 4, kPiF};

TurnOutcome done(bool result) {
    TurnOutcome o;
    o.kind = 0;
    o.result = result;
    return o;
}

TurnOutcome waitTick() {
    TurnOutcome o;
    o.kind = 1;
    return o;
}

// Gives nothing when the object has no such tree, and callers then go on without it. An entry
// naming a tree that cannot be found is an error instead. `kind` tells the outcomes apart: 2 asks
// for the start tree and 3 for the end tree.
std::optional<TurnOutcome> treeCall(Execution& exec, const SimObject& sim, std::size_t entry, std::int32_t kind) {
    if (!exec.code) return std::nullopt;
    const auto* definition = exec.code->definition(sim.guid());
    const auto* table = definition ? exec.code->objectFunctions(*definition) : nullptr;
    if (!table || table->size() <= entry || (*table)[entry].actionTree == 0) return std::nullopt;
    TurnOutcome o;
    o.kind = kind;
    o.treeId = (*table)[entry].actionTree;
    o.group = exec.codeGroupOf(o.treeId, sim.groupId);
    o.tree = exec.code->tree(o.group, o.treeId);
    if (!o.tree) stop(6, "BHAV not found", hexText(o.group, 8) + " " + hexText(o.treeId, 4));
    return o;
}

float angleTowards(const SimObject& sim, double x, double y) {
    // Positions are fixed point with 65536 to the tile, whereas x and y arrive in tiles. The y
    // difference is negated to match the other headings, so a target at lower y lies at pi/2.
    const double sx = sim.x / 65536.0, sy = sim.y / 65536.0;
    return static_cast<float>(std::atan2(-(y - sy), x - sx));
}

std::optional<TurnClipName> turnInPlaceClip(Execution& exec, const SimObject& sim, float from, float to) {
    const auto style = styleClipsOf(exec, sim);
    return style.empty() ? turnInPlaceName(from, to, sim.personWord(person::age))
                         : turnInPlaceFromStyle(style, from, to);
}

std::optional<float> lengthOf(World& world, const std::optional<TurnClipName>& choice) {
    if (!choice || !world.animationLength) return std::nullopt;
    const auto length = world.animationLength(choice->name);
    // Rejects zero and non-finite lengths too, so callers need to test only for a missing value.
    if (!length || !std::isfinite(*length) || !(*length > 0)) return std::nullopt;
    return length;
}

PlayedAnimation turnClip(const TurnClipName& choice, float length, double now, float from, bool blendIn) {
    PlayedAnimation clip;
    clip.name = choice.name;
    clip.start = now;
    clip.speed = kTurnRate;
    // `length` becomes playing time: a clip of 800 ms at rate 1.6 lasts 500 ms. followClip
    // multiplies by speed again to get back to the clip's own time.
    clip.length = length / kTurnRate;
    clip.mirrored = choice.mirrored ? 1 : 0;
    const auto times = animationBlendTimes(clip.length, blendIn, true);
    clip.blendInTime = times[0];
    clip.blendOutTime = times[1];
    clip.blendTimesSet = 1;
    clip.baseFacing = from;
    return clip;
}

// Follows the clip's root rotation while it plays; true when it is over.
bool followClip(World& world, SimObject& sim, float from, double now) {
    const auto& clip = sim.mainAnimation;
    // The turn is over when the blend-out begins, not when the clip ends. A clip that has gone
    // also counts as over, so nobody waits for it.
    if (!clip || now - clip->start >= static_cast<double>(clip->length - clip->blendOutTime)) return true;
    if (world.rootRotation) {
        // The rotation is applied to the facing at the clip's start, not added to the current one,
        // so skipped ticks cause no drift.
        if (const auto rot = world.rootRotation(*clip, (now - clip->start) * clip->speed))
            setFacing(sim, from + (clip->mirrored ? -*rot : *rot));
    }
    return false;
}

std::optional<float> slotTargetAngle(Execution& exec, const bhav::Instruction& in, std::int16_t mode,
                                     const SimObject& sim) {
    World& world = exec.world();
    const auto id =
        static_cast<std::int16_t>(exec.read(in.operands[2], operandWord(in, 3), exec.thread->frames.back()));
    const SimObject* object = world.object(id);
    if (!object || object->x == kNoPlace || object->y == kNoPlace) return std::nullopt;
    const std::int32_t number = in.operands[5];
    const auto* definition = exec.code ? exec.code->definition(object->guid()) : nullptr;
    // Modes 19 to 21 face a slot and 22 to 24 face away from it, with the same three lists in the
    // same order. Mode 23 gives 4 % 3 = 1, the kindThreeSlots list, plus a half turn.
    const int kind = (mode - 19) % 3;
    const std::vector<slot::Entry>* list = !definition ? nullptr
                                           : kind == 0 ? &definition->kindFourSlots
                                           : kind == 1 ? &definition->kindThreeSlots
                                                       : &definition->kindZeroSlots;
    if (!list || static_cast<std::size_t>(number) >= list->size())
        stop(2, "Slot number out of range", std::to_string(number));
    const slot::Entry& entry = (*list)[static_cast<std::size_t>(number)];
    // exec.code can be dereferenced from here on: without it there is no definition and no list,
    // which the check above has already stopped.
    const SimObject placed = objectAtSlot(world, *exec.code, *object);
    const auto bones = slotBoneTargets(world, *exec.code, placed, entry, definition->group);
    const auto target = slotTarget(placed, entry, bones.empty() ? std::nullopt : bones.front());
    if (!target) return std::nullopt;
    const float angle = angleTowards(sim, target->x / 65536.0, target->y / 65536.0);
    return mode >= 22 ? angle + kPiF : angle;
}

} // namespace

// No value means there is nothing to face, such as an object that is missing or has no place. The
// angle may lie outside one turn, so callers wrap or round it. `direction` matters only for modes
// 25 and 26.
std::optional<float> turnTargetAngle(Execution& exec, const bhav::Instruction& in, std::int16_t mode, float facing,
                                     std::int16_t direction) {
    SimObject& sim = exec.me();
    switch (mode) {
    case 1: {
        World& world = exec.world();
        const auto camera = world.cameraPosition ? world.cameraPosition() : std::nullopt;
        if (!camera) stop(3, "Turn Body Towards needs the camera");
        return angleTowards(sim, camera->first, camera->second);
    }
    case 2:
    case 3: {
        World& world = exec.world();
        const SimObject* object = world.object(exec.stackObjectId());
        if (!object || object->x == kNoPlace || object->y == kNoPlace) return std::nullopt;
        const SimObject placed = exec.code ? objectAtSlot(world, *exec.code, *object) : *object;
        double x = placed.x / 65536.0, y = placed.y / 65536.0;
        if (mode == 3) {
            // Facing away means facing the object's mirror image through the Sim: a Sim at x = 5
            // and an object at 7 give a target at 3.
            x = 2 * (sim.x / 65536.0) - x;
            y = 2 * (sim.y / 65536.0) - y;
        }
        return angleTowards(sim, x, y);
    }
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24: return slotTargetAngle(exec, in, mode, sim);
    case 25:
    case 26: return angleOfDirection(direction);
    default:
        if (mode >= 4 && mode <= 11) return angleOfDirection(mode - 4);
        if (mode >= 12 && mode <= 18) return facing + kOffsets[mode - 12];
        return std::nullopt;
    }
}

// Each call moves the turn on by one stage: choose the target, run the start tree, play the clip,
// run the end tree, finish. Only modes 1 to 3, which need a target, can end with false.
TurnOutcome turnBodyTowards(Execution& exec, const bhav::Instruction& in, Frame& frame) {
    SimObject& sim = exec.me();
    if (!sim.isPerson()) stop(2, "Turn Body Towards on an object that is not a person");
    const auto mode = static_cast<std::int16_t>(operandWord(in, 0));
    if (mode < 0 || mode > 26) stop(2, "Turn Body Towards mode out of range", std::to_string(mode));
    const FrameMark mark{exec.thread->frames.size() - 1, frame.treeGroup, frame.treeId, frame.node};
    // Progress left by a different instruction or frame is dropped, so it cannot be taken for this
    // one's.
    if (sim.turn && !(sim.turn->mark == mark)) sim.turn.reset();

    auto finishTurn = [&](bool success) -> TurnOutcome {
        // Must be set before the end tree runs, since answerTurnWaiting uses its presence to tell
        // which tree has returned.
        sim.turn->turnResult = success;
        if (auto end = treeCall(exec, sim, kEndTree, 3)) return *end;
        // Copied first because the reset destroys the turn it is read from.
        const bool needs = sim.turn->needsTarget;
        sim.turn.reset();
        return done(success || !needs);
    };
    auto endTurn = [&](bool flag) {
        const bool needs = sim.turn->needsTarget;
        sim.turn.reset();
        return done(flag || !needs);
    };

    if (!sim.turn) {
        if (mode == 0) return done(true);
        std::int16_t direction = 0;
        // The temp is read once and kept in the turn, as the start tree may overwrite it. Mode 26
        // counts from the current direction: 6 plus 3 gives 9 & 7 = 1.
        if (mode == 25) direction = static_cast<std::int16_t>(exec.thread->temps[0] & 7);
        if (mode == 26)
            direction = static_cast<std::int16_t>((sim.objectData[od::direction] + exec.thread->temps[0]) & 7);
        const float f = facingAngle(sim);
        const bool needs = mode >= 1 && mode <= 3;
        const auto target = turnTargetAngle(exec, in, mode, f, direction);
        if (!target) return done(!needs);
        // Within half an octant the Sim already counts as facing the target, and neither tree is
        // run.
        if (std::fabs(wrapAngle(*target - f)) <= kPiF / 8) return done(true);
        TurnInProgress turn;
        turn.mark = mark;
        turn.mode = mode;
        turn.direction = direction;
        turn.startFacing = f;
        turn.target = roundToOctant(*target);
        turn.needsTarget = needs;
        sim.turn = Owned<TurnInProgress>::make(turn);
        if (auto start = treeCall(exec, sim, kStartTree, 2)) return *start;
        // With no start tree, it is marked as returned with true so that the checks below let the
        // turn go on at once.
        sim.turn->startTree = {1, 1};
    }
    TurnInProgress& turn = *sim.turn;
    if (!turn.startTree.returned || !turn.startTree.result) {
        const bool needs = turn.needsTarget;
        sim.turn.reset();
        return done(!needs);
    }
    if (turn.endTreeDone) {
        // After the end tree the target must still exist, since the tree may have removed or moved
        // it.
        const bool ok = turn.turnResult.value_or(false) &&
                        turnTargetAngle(exec, in, turn.mode, facingAngle(sim), turn.direction).has_value();
        return endTurn(ok);
    }
    World& world = exec.world();
    const double now = world.clockMs;
    const auto& clip = sim.mainAnimation;
    // Tells this instruction's own turning clip from any other main animation by who started it
    // and by its base facing.
    const bool ours = clip && clip->startedDepth == mark.frameIndex && clip->startedGroup == mark.treeGroup &&
                      clip->startedTree == mark.treeId && clip->startedNode == mark.node && clip->baseFacing;
    if (ours) {
        if (now - clip->start >= static_cast<double>(clip->length - clip->blendOutTime)) {
            // The clip still has its blend-out left, so it moves to the second animation rather
            // than being dropped.
            sim.secondAnimation = sim.mainAnimation;
            sim.mainAnimation.reset();
            setFacing(sim, turn.target);
            return finishTurn(true);
        }
        followClip(world, sim, turn.startFacing, now);
        return waitTick();
    }
    // Reached before the clip starts, or when another animation has replaced it. Facing and target
    // are worked out afresh because the Sim or its target may have moved meanwhile.
    const float f = facingAngle(sim);
    const auto target = turnTargetAngle(exec, in, turn.mode, f, turn.direction);
    if (!target) return finishTurn(false);
    turn.startFacing = f;
    turn.target = roundToOctant(*target);
    const auto choice = turnInPlaceClip(exec, sim, f, turn.target);
    const auto length = lengthOf(world, choice);
    if (!length) {
        const bool needs = turn.needsTarget;
        sim.turn.reset();
        return done(!needs);
    }
    PlayedAnimation played = turnClip(*choice, *length, now, f, false);
    played.blendInTime = 0;
    // These four fields are what the `ours` test compares on the next tick.
    played.startedDepth = mark.frameIndex;
    played.startedGroup = mark.treeGroup;
    played.startedTree = mark.treeId;
    played.startedNode = mark.node;
    sim.mainAnimation = played;
    return waitTick();
}

// Returns true once the walk may begin. The first call starts the clip and later calls follow it;
// without a usable clip the Sim snaps to the new facing at once.
bool turnBeforeWalk(Execution& exec, SimObject& sim, Walking& w, double now) {
    if (!w.turn.started) {
        w.turn.started = true;
        const auto choice = turnInPlaceClip(exec, sim, w.turn.from, w.turn.to);
        World& world = exec.world();
        const auto length = lengthOf(world, choice);
        if (!length) {
            setFacing(sim, w.turn.to);
            return true;
        }
        sim.mainAnimation = turnClip(*choice, *length, now, w.turn.from, true);
        setFacing(sim, w.turn.from);
        return false;
    }
    if (followClip(exec.world(), sim, w.turn.from, now)) {
        setFacing(sim, w.turn.to);
        return true;
    }
    return false;
}

// Returns false when the finished frame is not the one this turn waits for. The start tree's
// result decides whether the turn goes on, while the end tree's result is ignored and only its
// return is noted.
bool answerTurnWaiting(SimObject& sim, std::size_t frameIndex, bool result) {
    if (!sim.turn || sim.turn->mark.frameIndex != frameIndex) return false;
    if (sim.turn->turnResult) {
        sim.turn->endTreeDone = true;
    } else {
        sim.turn->startTree = {static_cast<std::uint8_t>(result ? 1 : 0), 1};
    }
    return true;
}

} // namespace ts2::sim::vm_detail

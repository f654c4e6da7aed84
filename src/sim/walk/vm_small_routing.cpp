/*
 * Carries out script opcodes that push or drop a Sim's walk styles and that measure direction and
 * distance between two objects, and finds the rooms a Sim can get to. The three primitives decode
 * their operands from the instruction and leave their result in the Sim's style stack or in script
 * data. Bad input goes to stop, which must not return, because the code after it uses the pointer
 * or stack just tested. The room search runs script trees on portal objects, so it needs both a
 * code source and a machine.
 */
#include "sim/walk/vm_small_routing.hpp"

#include "sim/route/route_facing.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <cmath>

namespace ts2::sim::vm_detail {
namespace {

// The limit is tested before a push, so a push here never makes the stack longer than nine.
constexpr std::size_t kMaxWalkAnimations = 9;
constexpr std::size_t kPassageFunction = 15;

// The object an opcode names: the reference when its flag is set, else object data 11 of 'me'.
std::int16_t referencedId(Execution& exec, bool fromReference, std::uint8_t owner, std::uint16_t index, Frame& frame) {
    if (fromReference) return static_cast<std::int16_t>(exec.read(owner, index, frame));
    return static_cast<std::int16_t>(
        exec.read(static_cast<std::uint8_t>(DataOwner::myObjectData), od::objectId, frame));
}

// Positions are 16.16 fixed point: 98304 becomes 1.5 tiles.
float tiles(std::int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }

} // namespace

bool walkAnimationsPrimitive(Execution& exec, const bhav::Instruction& in, Frame& frame) {
    SimObject& me = exec.me();
    if (!me.isPerson()) stop(2, "only a Sim has walk animations", hexText(me.guid(), 8));
    // The first operand word is command and index in one: 0 empties the stack, 1 takes off the
    // newest style, and n from 2 up pushes text set n - 2.
    const std::uint16_t n = operandWord(in, 0);
    auto& stack = me.walkStyles;
    if (n == 0) {
        stack.clear();
        return true;
    }
    if (n == 1) {
        if (stack.empty()) stop(2, "no pushed walk animations to take off");
        stack.pop_back();
        return true;
    }
    if (stack.size() >= kMaxWalkAnimations) stop(2, "too many walk animations pushed");
    const std::uint8_t flags = in.operands[2];
    // Flag 2 is tested first and wins when flag 4 is set too.
    const std::uint32_t group = (flags & 2)   ? exec.code->semiGlobalGroup(frame.ownerGroup)
                                : (flags & 4) ? kGlobalGroup
                                              : frame.ownerGroup;
    // Sets lie six texts apart although three are read: n = 3 gives first = 6 and reads texts 6, 7
    // and 8. A text that is not found becomes an empty string, so the push still happens and a
    // later take-off stays paired with it.
    const std::size_t first = 6 * static_cast<std::size_t>(n - 2);
    auto textAt = [&](std::size_t i) { return exec.code->text(group, 132, first + i).value_or(std::string()); };
    // The walk style reads the first group of three clip texts.
    stack.push_back(WalkStyle{textAt(0), textAt(1), textAt(2)});
    return true;
}

bool directionToPrimitive(Execution& exec, const bhav::Instruction& in, Frame& frame) {
    const auto& op = in.operands;
    World& world = exec.world();
    const std::int16_t v = referencedId(exec, op[4] & 1, op[5], operandWord(in, 6), frame);
    const SimObject* o = world.object(v);
    if (!o) stop(2, "could not find object reference", std::to_string(v));
    const std::int16_t sid = exec.stackObjectId();
    const SimObject* s = world.object(sid);
    if (!s) stop(2, "stack object does not exist", std::to_string(sid));
    // The vector runs from the referenced object to the stack object; swapping them would turn the
    // answer half round.
    const float dx = tiles(s->x) - tiles(o->x), dy = tiles(s->y) - tiles(o->y);
    std::int32_t value;
    if (op[8] & 2) {
        // Degrees are cut towards zero, shifted a quarter turn and wrapped into 0 to 359: dx = 1,
        // dy = 0 gives 0, then 450, then 90. Adding 360 first matters because fmod keeps the sign
        // of its input.
        const float a = std::trunc(std::atan2(dy, dx) * 57.295776f);
        value = static_cast<std::int32_t>(std::fmod((a + 90.0f) + 360.0f, 360.0f));
    } else {
        value = directionOfVector(dx, dy);
    }
    exec.write(op[2], operandWord(in, 0), frame, static_cast<std::uint16_t>(value));
    return true;
}

bool distanceToPrimitive(Execution& exec, const bhav::Instruction& in, Frame& frame) {
    const auto& op = in.operands;
    // Read as signed, so an operand of 65535 becomes -1 and is stopped with the other values
    // outside 0 to 7.
    const auto k = static_cast<std::int16_t>(operandWord(in, 0));
    if (k < 0 || k > 7) stop(2, "temporary reference out of range", std::to_string(k));
    const std::int16_t v = referencedId(exec, op[2] & 1, op[3], operandWord(in, 4), frame);
    World& world = exec.world();
    const SimObject* o = world.object(v);
    const std::int16_t sid = exec.stackObjectId();
    const SimObject* s = world.object(sid);
    if (!o) stop(2, "could not find object reference", std::to_string(v));
    if (!s) stop(2, "could not find object reference", std::to_string(sid));
    const float dx = tiles(s->x) - tiles(o->x), dy = tiles(s->y) - tiles(o->y);
    // One level counts as ten tiles. Offsets of 3 and 4 tiles give 5 on the same level, and
    // sqrt(125), stored as 11, one level apart.
    const float dl = 10.0f * static_cast<float>(s->level - o->level);
    float d = std::sqrt(dl * dl + dx * dx + dy * dy);
    // Scaling before the cast keeps two decimals: 11.18 tiles are stored as 1118, not 1100.
    if (op[6] & 2) d *= 100;
    exec.write(static_cast<std::uint8_t>(DataOwner::temp), static_cast<std::uint16_t>(k), frame,
               static_cast<std::uint16_t>(static_cast<std::int32_t>(d)));
    return true;
}

std::set<std::int16_t> accessibleRoomsOver(Execution& exec, SimObject& sim, const RoomLinks& links) {
    World& world = exec.world();
    // A link is open only when its portal object's passage check tree, run for the Sim, says so;
    // any missing piece keeps it closed.
    const auto opens = [&](const RoomLink& link) {
        // Side A's object alone is asked; side B's object only travels along as a parameter.
        SimObject* portal = world.object(link.sideA.object);
        if (!portal || !exec.code || !exec.machine) return false;
        const auto* definition = exec.code->definition(portal->guid());
        const auto* table = definition ? exec.code->objectFunctions(*definition) : nullptr;
        // The size test must come before the index, since a table may be too short to hold this
        // entry; tree number 0 means the object has no such tree.
        if (!table || table->size() <= kPassageFunction || (*table)[kPassageFunction].firstTree == 0) return false;
        const std::array<std::int16_t, 9> params{static_cast<std::int16_t>(link.fromRoom),
                                                 static_cast<std::int16_t>(link.toRoom),
                                                 static_cast<std::int16_t>(link.sideA.level),
                                                 static_cast<std::int16_t>(link.sideB.level),
                                                 link.sideA.object,
                                                 link.sideB.object,
                                                 static_cast<std::int16_t>(link.sideA.slot),
                                                 static_cast<std::int16_t>(link.sideB.slot),
                                                 1};
        // Any result kind other than returnedTrue leaves the link closed.
        const RunResult r =
            exec.runTreeOnObject(sim, definition->group, (*table)[kPassageFunction].firstTree, portal->id, params);
        return r.kind == RunKind::returnedTrue;
    };
    return reachableRooms(links, world, sim.objectData[od::room], opens);
}

std::set<std::int16_t> accessibleRooms(Execution& exec, SimObject& sim) {
    World& world = exec.world();
    // Without a code source the set is empty, so even the starting room is not in it.
    if (!exec.code) return {};
    return accessibleRoomsOver(exec, sim, roomLinks(world, *exec.code, world.walkOverWalls));
}

} // namespace ts2::sim::vm_detail

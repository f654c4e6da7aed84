// Reach/Put (opcode 116): a Sim picks an object up into a hand, puts a held object into a
// container's slot or down on the floor before it. The reach animation is chosen by height and
// distance; the object moves at the animation's event 0, the game's event trees are told, and
// the Sim's thread waits on the instruction until the animation has played out.

#include "content/animation_naming.hpp"
#include "sim/route/route_facing.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_animation.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {

namespace {

// A facingIndex of zero or more means the free angle in facing counts; below zero the angle is
// rebuilt from the direction word. completeReach sets -1 on an object it lays down for that
// reason.
float facingAngle(const SimObject& sim) {
    return sim.facingIndex >= 0 ? sim.facing : angleOfDirection(sim.objectData[od::direction]);
}

} // namespace

// Takes the point 0.7 tiles ahead of the Sim and snaps it to the centre of its tile; y falls as
// the sine grows. At (10.5, 10.5) with angle 0, x is floor(11.2) + 0.5 = 11.5 and y stays 10.5.
// reachPut calls it to aim the hand and completeReach calls it again to place the object, so both
// must use the same rule.
FloorSpot reachFloorSpot(const SimObject& sim, const SimObject& object) {
    const float angle = facingAngle(sim);
    const double x = static_cast<double>(sim.x) / kFixedOne;
    const double y = static_cast<double>(sim.y) / kFixedOne;
    FloorSpot spot;
    spot.x = static_cast<float>(std::floor(std::cos(angle) * 0.7 + x) + 0.5);
    spot.y = static_cast<float>(std::floor(y - std::sin(angle) * 0.7) + 0.5);
    const int d = directionOfAngle(angle);
    const std::int16_t step = object.objectData[od::facingStep];
    // The object is turned to face the Sim, four eighths from the Sim's direction, unless that
    // breaks its facingStep; then it turns one eighth further. With step 2, direction 2 gives (2 -
    // 4) & 7 = 6, while direction 3 gives 3 - 3 = 0. The zero test also keeps the modulo from
    // dividing by zero.
    const bool turnsOne = step != 0 && (d - 4) % step != 0;
    spot.direction = static_cast<std::int16_t>((d - (turnsOne ? 3 : 4)) & 7);
    return spot;
}

namespace vm_detail {

namespace {

constexpr std::uint16_t kReachList = 146;
// Base list for the hand overlays; playHandOverlays first tries a list number derived from it and
// the Sim's age.
constexpr std::uint16_t kHandList = 129;
constexpr float kBlend = kStandardBlendMs;
constexpr const char* kZeroPose = "o-generic-resettozero-pose";

// Low byte first; the byte after `at` must exist too.
std::uint16_t word16(const bhav::Instruction& in, std::size_t at) {
    return static_cast<std::uint16_t>(in.operands[at] | in.operands[at + 1] << 8);
}

} // namespace

// Works as a state machine over repeated calls. The first call checks the operands, starts the
// animation and stores a ReachState on the Sim; later calls from the same instruction compare the
// clock with its times. In the result, the first flag asks the thread to wait, and the second is
// the outcome once it need not.
std::pair<bool, bool> Execution::reachPut(const bhav::Instruction& in, Frame& frame) {
    SimObject& m = me();
    if (!m.isPerson()) stop(2, "Reach/Put on an object that is not a person");
    World& w = world();
    const double now = w.clockMs;
    const std::uint64_t depth = thread->frames.size() - 1;
    // Frame depth, tree group, tree id and node together identify the instruction that began a
    // reach.
    const auto startedHere = [&](const ReachState& r) {
        return r.depth == depth && r.treeGroup == frame.treeGroup && r.treeId == frame.treeId && r.node == frame.node;
    };
    // A reach left by another instruction would be mistaken for progress on this one, so it is
    // dropped and a new one begins below.
    if (m.reach && !startedHere(*m.reach)) m.reach.reset();

    if (m.reach) {
        // The done mark is set before the trees run, so the move and its events happen once
        // however often the instruction is polled afterwards.
        if (!m.reach->done && now >= m.reach->eventTime) {
            m.reach->done = 1;
            // The trees below may replace or drop the Sim's reach: work on a copy.
            const ReachState r = *m.reach;
            const bool moved = completeReach(m, r);
            // For a pick-up this tells the former container; an oldContainer of 0 makes the call
            // return at once.
            runEventTreeByName(r.mode == 0 ? r.oldContainer : r.container, "CT - Reach - Events", r.stackObject);
            // The put tree also runs when a pick-up could not be completed.
            if (!moved || r.mode != 0) runEventTreeByName(r.object, "CT - Put", r.stackObject);
            // A failed move ends the instruction as false right away, without waiting for endTime.
            if (!moved) {
                m.reach.reset();
                return {false, false};
            }
            if (r.mode == 0) runEventTreeByName(r.object, "CT - Grab", r.stackObject);
            playObjectReachAnimation(r);
            // One of the trees dropped the reach, so there is no end time left to wait for and the
            // instruction finishes as true.
            if (!m.reach) return {false, true};
        }
        if (now < m.reach->endTime) return {true, false};
        m.reach.reset();
        return {false, true};
    }

    const std::uint8_t flags = in.operands[9];
    std::uint8_t mode = in.operands[10];
    // Mode 0 picks up, 1 puts into a slot, 2 puts on the floor; larger values fall back to picking
    // up.
    if (mode > 2) mode = 0;
    const std::uint8_t hand = (flags & 0x02) && tempValue(3) != 0 ? 1 : 0;
    const auto readId = static_cast<std::int16_t>(read(in.operands[3], word16(in, 4), frame));
    SimObject* named = w.objectIncludingRemoved(readId);
    // Putting on the floor needs no named object, so `named` may be null from here on in mode 2.
    // The other two modes dereference it.
    if (mode != 2 && (!named || named->removed)) stop(2, "could not find object reference", std::to_string(readId));
    if (hand >= m.slotContents.size()) stop(2, "the Sim has no such hand slot", std::to_string(hand));

    // Without a code source, slot geometry cannot be worked out, so the object's own position at
    // height 0 stands in.
    const auto spotOf = [&](const SimObject& o) {
        return code ? containerSlotPosition(w, *code, o) : SlotSpot{o.x, o.y, 0};
    };
    const SlotSpot simSpot = spotOf(m);
    ReachState r;
    r.depth = depth;
    r.treeGroup = frame.treeGroup;
    r.treeId = frame.treeId;
    r.node = frame.node;
    r.mode = mode;
    r.stackObject = frame.stackObject;
    SimObject* object = nullptr;
    SimObject* container = nullptr;
    SlotSpot target = simSpot;
    if (mode != 0) {
        // Both put modes act on what the hand holds; an empty hand fails before an animation is
        // started.
        object = w.object(m.slotContents[hand]);
        if (m.slotContents[hand] == 0 || !object) return {false, false};
        if (mode == 1) {
            container = named;
            // The slot comes from temp 0 or from operand 6, and temp 0 may be negative, hence the
            // check on both ends before it is stored.
            const std::int32_t slot = (flags & 0x01) ? tempValue(0) : in.operands[6];
            if (slot < 0 || static_cast<std::size_t>(slot) >= container->slotContents.size())
                stop(2, "bad slot number", std::to_string(slot));
            r.container = container->id;
            r.slot = static_cast<std::int16_t>(slot);
            target = code ? slotPositionOf(w, *code, *container, slot) : SlotSpot{container->x, container->y, 0};
        }
    } else {
        object = named;
        // The object is already in this hand: success at once, with no animation and no event
        // trees.
        if (object->objectData[od::container] == m.id && object->objectData[od::containerSlot] == hand)
            return {false, true};
        r.slot = hand;
        // A negative container word is clamped to 0, which the code below reads as "not in a
        // container".
        r.oldContainer = std::max<std::int16_t>(object->objectData[od::container], 0);
        target = spotOf(*object);
    }
    r.object = object->id;

    std::int32_t index = in.operands[15];
    // Unless flag 0x08 takes the list index straight from operand 15, it is built from height
    // band, direction and distance. Putting at a rise of 0.75 and a distance of 1.0 tile gives 2 +
    // 8 + 4 = 14. For the floor the target is the Sim's own spot, so rise and distance are 0 and
    // the index is 8.
    if (!(flags & 0x08)) {
        const float rise = target.height - simSpot.height;
        index = rise < 0.4f ? 0 : rise < 0.7f ? 1 : rise < 0.9f ? 2 : 3;
        if (mode != 0) index += 8;
        const double dx = static_cast<double>(target.x - simSpot.x) / kFixedOne;
        const double dy = static_cast<double>(target.y - simSpot.y) / kFixedOne;
        if (std::sqrt(dx * dx + dy * dy) > 0.8) index += 4;
    }

    // The reach list of the container reached into, then its semi-global code, then the global one.
    std::uint32_t group = 0;
    if (mode == 1) {
        group = container->groupId;
    } else if (mode == 0 && r.oldContainer > 0) {
        if (const SimObject* old = w.objectIncludingRemoved(r.oldContainer)) group = old->groupId;
    }
    std::string name;
    if (code) {
        const std::uint32_t semi = group ? code->semiGlobalGroup(group) : 0;
        // The first group with a non-empty entry decides. The search does not go on if that
        // entry's animation turns out to be missing; the check on length stops the run instead.
        // Group 0 means there is no such group.
        for (const std::uint32_t g : {group, semi, kGlobalGroup}) {
            if (g == 0) continue;
            const auto text = code->text(g, kReachList, static_cast<std::size_t>(index));
            if (!text || text->empty()) continue;
            name = childAnimationName(m, content::animationBaseName(*text));
            break;
        }
    }
    const std::optional<float> length =
        !name.empty() && w.animationLength ? w.animationLength(name) : std::optional<float>{};
    if (!length) stop(2, "Missing reach animation", name.empty() ? std::to_string(index) : name);
    // The move is timed by event 0, so an animation without it could not complete the reach.
    const std::optional<float> first = w.firstEventTime ? w.firstEventTime(name) : std::optional<float>{};
    if (!first) stop(2, "Reach animation does not contain event 0", name);

    // Both times are absolute clock values, which later calls compare with the current clock.
    r.eventTime = now + *first;
    r.endTime = now + *length;
    // Settled now but played by playObjectReachAnimation after the move, since the operands are
    // not passed there.
    if (flags & 0x10) r.objectAnimation = kZeroPose;
    else if (code)
        r.objectAnimation = content::animationBaseName(objectAnimationName(object->groupId, nullptr, word16(in, 13)));

    PlayedAnimation a;
    a.name = name;
    a.start = now;
    a.speed = 1.0f;
    a.length = *length;
    a.mark = hand;
    a.blendIn = a.blendOut = 1;
    a.priority = 2;
    a.kind = content::kAnimationPlain;
    // Each blend is held to half the length, so that blending in and out cannot overlap in a short
    // clip.
    a.blendInTime = a.blendOutTime = std::min(*length * 0.5f, kBlend);
    a.blendTimesSet = 1;
    a.startedDepth = depth;
    a.startedGroup = frame.treeGroup;
    a.startedTree = frame.treeId;
    a.startedNode = frame.node;
    a.eventsOn = 0;
    PlayedAnimation::ReachTarget aim;
    // On the floor the hand aims at the tile centre that completeReach will work out again;
    // otherwise it aims at the slot or the object itself.
    if (mode == 2) {
        const FloorSpot spot = reachFloorSpot(m, *object);
        aim.x = spot.x;
        aim.y = spot.y;
        aim.level = static_cast<std::int16_t>(m.level);
    } else {
        aim.x = static_cast<float>(static_cast<double>(target.x) / kFixedOne);
        aim.y = static_cast<float>(static_cast<double>(target.y) / kFixedOne);
        aim.level = static_cast<std::int16_t>(mode == 1 ? container->level : object->level);
    }
    aim.height = target.height;
    aim.facing = facingAngle(m);
    a.reachTarget = aim;
    m.mainAnimation = std::move(a);
    m.animationSync.reset();
    m.reach = Owned<ReachState>::make(r);

    // Must follow the assignment of mainAnimation, because the first overlay copies its
    // reachTarget.
    playHandOverlays(m, *object, mode == 0, hand, static_cast<std::int16_t>(word16(in, 11)), *length, *first, now);
    return {true, false};
}

// Time has passed since the reach began, so object, container and slot are looked up and checked
// afresh. False means nothing was moved, and reachPut then fails the instruction.
bool Execution::completeReach(SimObject& sim, const ReachState& r) {
    World& w = world();
    SimObject* object = w.object(r.object);
    if (!object) return false;
    if (r.mode != 2) {
        // In a pick-up the Sim is the container and r.slot is the hand.
        SimObject* container = r.mode == 0 ? &sim : w.object(r.container);
        if (!container || r.slot < 0 || static_cast<std::size_t>(r.slot) >= container->slotContents.size())
            return false;
        const std::int16_t held = container->slotContents[static_cast<std::size_t>(r.slot)];
        // A slot filled by something else in the meantime refuses the object; finding the object
        // itself there is accepted.
        if (held != 0 && held != object->id) return false;
        moveIntoSlot(*object, *container, r.slot);
        return true;
    }
    const FloorSpot spot = reachFloorSpot(sim, *object);
    // Written as a negated range test so that a NaN coordinate is refused as well. This and the
    // blocked test come before the first change to the object.
    if (!(spot.x >= 0 && spot.x < 256 && spot.y >= 0 && spot.y < 256)) return false;
    if (w.spotBlocked && w.spotBlocked(*object, spot.x, spot.y, sim.level, spot.direction)) return false;
    object->objectData[od::direction] = spot.direction;
    // Drops the free angle, so the direction word just written is the one that counts.
    object->facingIndex = -1;
    if (!object->isMultiTile()) objectPlaced(*object);
    SnapTarget t;
    t.x = static_cast<std::int32_t>(std::lround(static_cast<double>(spot.x) * kFixedOne));
    t.y = static_cast<std::int32_t>(std::lround(static_cast<double>(spot.y) * kFixedOne));
    t.level = sim.level;
    t.sameRoom = true;
    t.wallCheck = true;
    placeObject(*object, t);
    return true;
}

// Looks the tree up by name in the object's own group, then its semi-global group, then the global
// one. Having no such tree is normal and passes silently.
void Execution::runEventTreeByName(std::int16_t objectId, const std::string& name, std::int16_t stackObject) {
    if (objectId <= 0) return;
    World& w = world();
    SimObject* object = w.object(objectId);
    if (!object || !code) return;
    std::optional<std::uint16_t> treeId;
    for (const std::uint32_t g : {object->groupId, code->semiGlobalGroup(object->groupId), kGlobalGroup}) {
        if (g == 0) continue;
        if ((treeId = code->treeIdByName(g, name))) break;
    }
    if (!treeId) return;
    const std::array<std::int16_t, 5> params{0, stackObject, 0, 0, 0};
    // The tree runs on this thread, so the caller's temps are saved and put back; otherwise an
    // event tree could change values the calling code still needs.
    const auto temps = thread->temps;
    const RunResult result = runTreeOnObject(*object, object->groupId, *treeId, stackObject, params);
    thread->temps = temps;
    // These two outcomes stop the calling run too; other results, a false return among them, are
    // ignored.
    if (result.kind == RunKind::unsupported || result.kind == RunKind::missingCode)
        throw Stop{static_cast<std::int32_t>(result.kind), name + ": " + result.message, result.detail};
}

// Called after the move and event trees. An object or animation that cannot be found just means no
// animation, not an error.
void Execution::playObjectReachAnimation(const ReachState& r) {
    World& w = world();
    SimObject* object = w.object(r.object);
    if (!object || !w.animationLength) return;
    const auto length = w.animationLength(r.objectAnimation);
    if (!length) return;
    PlayedAnimation a;
    a.name = r.objectAnimation;
    a.start = w.eventClock.value_or(w.clockMs);
    a.speed = 1.0f;
    a.length = *length;
    a.blendIn = a.blendOut = 1;
    a.kind = content::kAnimationPlain;
    const auto times = animationBlendTimes(*length, true, true);
    a.blendInTime = times[0];
    a.blendOutTime = times[1];
    a.blendTimesSet = 1;
    // The animation playing until now moves to the second place instead of being discarded,
    // replacing what was there.
    if (object->mainAnimation) object->secondAnimation = std::move(object->mainAnimation);
    object->mainAnimation = std::move(a);
}

void Execution::playHandOverlays(SimObject& sim, const SimObject& object, bool pickingUp, std::uint8_t hand,
                                 std::int32_t index, float reachLength, float eventTime, double now) {
    // Putting down ends the carry pose of this hand; overlays marked with the other hand are left
    // alone.
    if (!pickingUp)
        for (PlayingAnimation& o : sim.overlays)
            if (!o.stopping && o.kind == content::kAnimationCarry && o.mark == hand) o.fadeOut(now, kBlend);
    sim.personData();
    if (!code || index < 0) return;
    const auto ageList = content::animationAgeCode(static_cast<std::uint8_t>(kHandList), sim.personWord(person::age));
    std::optional<std::string> text;
    // The object's group comes before its semi-global group, and within each the list for the
    // Sim's age before the base list. An empty entry is reset, or the outer test would take it for
    // a find.
    for (const std::uint32_t g : {object.groupId, code->semiGlobalGroup(object.groupId)}) {
        for (const std::uint16_t list : {std::uint16_t(ageList), kHandList}) {
            text = code->text(g, list, static_cast<std::size_t>(index));
            if (text && !text->empty()) break;
            text.reset();
        }
        if (text) break;
    }
    if (!text) return;
    // An entry is "A" or "A,B": A is the one-off hand movement and B the looping pose that follows
    // a pick-up. Without a comma, A is the whole text.
    const auto comma = text->find(',');
    const std::string partA = text->substr(0, comma);
    const std::string partB = comma == std::string::npos ? std::string() : text->substr(comma + 1);

    World& w = world();
    const auto play = [&](const std::string& part, bool first, double start, float length, float blendIn,
                          float blendOut) {
        const std::string name = childAnimationName(sim, content::animationBaseName(part));
        if (name.empty()) return;
        std::optional<float> clip;
        if (w.animationLength) {
            clip = w.animationLength(name);
            if (!clip) return;
        }
        PlayingAnimation o;
        o.name = name;
        o.start = start;
        o.speed = 1.0f;
        o.weight = 1.0f;
        o.mark = hand;
        o.kind = animationKind(name, content::animationKindOf(part));
        // Marked as carry so that a later put finds this overlay by kind and hand and fades it
        // out.
        if (!first && o.kind == content::kAnimationPlain) o.kind = content::kAnimationCarry;
        o.layer = first ? 1 : 2;
        o.playCount = first ? 1 : -1;
        o.length = first ? length : clip.value_or(0.0f);
        o.blendInTime = blendIn;
        o.blendOutTime = blendOut;
        o.hasBlendInTime = o.hasBlendOutTime = 1;
        if (first && sim.mainAnimation) o.reachTarget = sim.mainAnimation->reachTarget;
        pushOverlay(sim, std::move(o));
    };
    if (pickingUp) {
        // With event 0 at 1000 and a length of 2000, the overlay starts at s = 600 and blends in
        // over f = 350, fully in at 950, 50 ms before the object moves. Without a B part it lasts
        // g = 1400. The blend out, h, is cut down when both blends would not fit into g.
        const float f = eventTime * 0.4f - 50.0f;
        const float s = eventTime * 0.6f;
        const float g = reachLength - s - (partB.empty() ? 0.0f : kBlend);
        const float h = f + kBlend + 50.0f > g ? g - f - 25.0f : kBlend;
        if (g > 0) play(partA, true, now + s, g, f, h);
        if (!partB.empty()) play(partB, false, now + reachLength - 466.66666, 0, kBlend, 0);
        return;
    }
    // The overlay outlasts the event by 23% of the remaining time and fades over that stretch:
    // event 1000 and length 2000 give c = 230, d = 1230.
    float c = (reachLength - eventTime) * 0.23f;
    const float d = c + eventTime;
    float blendIn = kBlend;
    // True when the event comes sooner than one standard blend; the two blends then share the
    // duration equally.
    if (c + kBlend > d) {
        c = d * 0.5f;
        blendIn = c;
    }
    if (d > 0) play(partA, true, now, d, blendIn, c);
}

} // namespace vm_detail
} // namespace ts2::sim

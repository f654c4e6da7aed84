// The effects that the drawn clips' animation events start and stop, told once each as the lot's
// time passes them, and where an object's effect is shown: at a bone of its actor, at a named
// slot of its model or at the object itself.

#include "app/lot/effect_rules.hpp"
#include "app/lot/lot_life.hpp"

#include "formats/resource_key.hpp"
#include "scene/lowercase.hpp"
#include "scene/scene.hpp"
#include "sim/effect_command.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cctype>

namespace app {

namespace {

using ts2::scene::Transform;

// Sizes are compared first because std::equal is given only b's start and would otherwise read
// past a shorter b. The casts to unsigned char are needed since std::tolower is undefined for a
// negative char.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Null means the pose does not place that actor, and the callers then fall back to the scene's own
// placement. The pointer leads into the pose's map, so it must not outlive it.
const Transform* posePlacement(const ts2::scene::ScenePose& pose, std::uint32_t id) {
    const auto found = pose.actorPlacements.find(id);
    return found == pose.actorPlacements.end() ? nullptr : &found->second;
}

// Answer 3 is the one that comes with a place. The result is a fresh Where, so effectPlace has to
// copy its hidden flag back in after each call.
ts2::scene::ObjectEffects::Where placedAt(const Transform& t) {
    ts2::scene::ObjectEffects::Where where;
    where.answer = 3;
    where.place = emitterPlaceOf(t);
    return where;
}

} // namespace

// Swaps the side prefix and keeps the rest: "L_hand" gives "r_hand", with the new prefix in lower
// case. Without an underscore as second character, as in "left", the name comes back unchanged.
std::string mirroredSide(const std::string& name) {
    if (name.size() < 2 || name[1] != '_') return name;
    if (name[0] == 'l' || name[0] == 'L') return "r_" + name.substr(2);
    if (name[0] == 'r' || name[0] == 'R') return "l_" + name.substr(2);
    return name;
}

// Reads a clip's effect events once and answers from the cache afterwards. A clip that can't be
// found is cached as an empty list, so it isn't looked up again at each call.
const std::vector<LotLife::EffectEvent>& LotLife::effectEventsOf(const std::string& clip) {
    if (const auto known = effectEvents.find(clip); known != effectEvents.end()) return known->second;
    std::vector<EffectEvent> list;
    if (const auto animation = animations.animation(clip))
        for (const auto& event : animation->events)
            if (auto e = ts2::anim::effectEvent(event))
                list.push_back({static_cast<float>(event.time), std::move(e->effectName), std::move(e->boneName),
                                std::move(e->operation)});
    // The stable sort keeps events with equal times in the clip's order, so a stop and a start at
    // one moment are told in the order the clip gives them.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    return effectEvents.emplace(clip, std::move(list)).first->second;
}

// Tells the events whose moment lies after the last time told for that clip and not after now.
// With start 1000 and speed 2, an event at 500 falls at 1250: a call at 1260 after one at 1200
// tells it, and the next call, counting from 1260, does not.
void LotLife::tellEffectEvents(const ts2::scene::Scene& scene,
                               const std::function<void(const ts2::sim::EffectCommand&)>& tell) {
    const auto& world = simulation_->world;
    const double now = world.eventClock ? *world.eventClock : world.clockMs;
    std::map<PlayedClipKey, double> told;
    const auto tellClip = [&](std::int16_t id, const std::string& name, double start, double speed, bool mirrored) {
        // The start time is part of the key, so the same clip started again on the same object
        // counts as a new one and its events are told anew.
        const PlayedClipKey key{name, start, id};
        const auto previous = toldTimes.find(key);
        // A clip first seen on a later call counts from just before its start, so an event at time
        // 0 is still told. On the very first call it counts from now, which leaves out whatever
        // the running clips have already passed.
        const double from = previous != toldTimes.end() ? previous->second : effectsToldBefore ? start - 1.0 : now;
        told.try_emplace(key, now);
        for (const auto& e : effectEventsOf(name)) {
            const double t = start + e.time / speed;
            // The negated comparison also skips a time that is not a number.
            if (!(t > from) || t > now) continue;
            ts2::sim::EffectCommand command;
            if (sameText(e.op, "softStart") || sameText(e.op, "hardStart")) command.kind = 0;
            else if (sameText(e.op, "softStop") || sameText(e.op, "hardStop")) command.kind = 2;
            else continue;
            command.hard = sameText(e.op, "hardStart") || sameText(e.op, "hardStop");
            command.objectId = id;
            // A mirrored clip needs both the effect's name and the bone's name turned to the other
            // side. Overlays are passed as not mirrored.
            command.effect = mirrored ? mirroredSide(e.effect) : e.effect;
            command.slot = mirrored ? mirroredSide(e.bone) : e.bone;
            tell(command);
        }
    };
    const auto tellObject = [&](std::int32_t objectId) {
        if (objectId < 0 || objectId > 0x7FFF) return;
        const auto id = static_cast<std::int16_t>(objectId);
        const ts2::sim::SimObject* o = world.object(id);
        if (!o) return;
        // Playing backwards uses the same magnitude, so -2 counts as 2. The floor of 0.001 keeps
        // tellClip from dividing by zero for a halted clip.
        const auto speedOf = [](float rate) { return std::max(std::fabs(static_cast<double>(rate)), 0.001); };
        if (o->mainAnimation)
            tellClip(id, o->mainAnimation->name, o->mainAnimation->start, speedOf(o->mainAnimation->speed),
                     o->mainAnimation->mirrored != 0);
        for (const auto& overlay : o->overlays)
            tellClip(id, overlay.name, overlay.start, speedOf(overlay.speed), false);
    };
    for (const auto& actor : scene.actors) tellObject(static_cast<std::int32_t>(actor.id));
    for (const auto& placed : scene.placedObjects) tellObject(placed.id);
    // Replaced after both loops because tellClip reads the old times. Clips that no longer play
    // are not in the new map and so are forgotten.
    toldTimes = std::move(told);
    effectsToldBefore = true;
}

// Answers 2 when there is no such object, 1 when the name is no bone of the rig, and 3 with a
// place. An object that exists but has nothing drawn to measure from gets the default answer with
// just its hidden flag set.
ts2::scene::ObjectEffects::Where LotLife::effectPlace(const ts2::scene::Scene& scene,
                                                      const ts2::scene::ScenePose& drawn, std::int32_t objectId,
                                                      const std::string& slot, std::int32_t shownLevel) const {
    using Where = ts2::scene::ObjectEffects::Where;
    Where where;
    if (objectId < 0 || objectId > 0x7FFF) {
        where.answer = 2;
        return where;
    }
    const ts2::sim::SimObject* o = simulation_->world.object(static_cast<std::int16_t>(objectId));
    if (!o) {
        where.answer = 2;
        return where;
    }
    where.hidden = o->data(29) == -1 || o->level > shownLevel;
    const std::string name = ts2::lowercase(slot);
    // An empty slot name and "locator" in either case stand for the object itself, so no bone is
    // searched.
    const bool itself = name.empty() || name == "locator";
    const auto id = static_cast<std::uint32_t>(objectId);
    if (o->isPerson()) {
        for (std::size_t i = 0; i < scene.actors.size(); ++i) {
            const auto& actor = scene.actors[i];
            if (actor.id != id || !actor.rig) continue;
            const Transform* moved = posePlacement(drawn, id);
            // The drawn pose's placement wins over the scene's, so the effect sits where the Sim
            // is shown in this frame.
            const Transform base = moved ? *moved : actor.placement;
            Where result = where;
            if (itself) {
                result = placedAt(base);
                result.hidden = where.hidden;
                return result;
            }
            // The pose files a Sim's bones under its index in scene.actors, not its object id, so
            // the pose has to belong to this same actor list.
            for (const auto& [index, bones] : drawn.simBones) {
                if (index != i) continue;
                const std::int32_t bone = actor.rig->boneIndex(name);
                if (bone < 0 || static_cast<std::size_t>(bone) >= bones.size()) {
                    where.answer = 1;
                    return where;
                }
                result = placedAt(base.compose(bones[static_cast<std::size_t>(bone)]));
                result.hidden = where.hidden;
                return result;
            }
            return where;
        }
        return where;
    }
    const auto placed = std::find_if(scene.placedObjects.begin(), scene.placedObjects.end(),
                                     [objectId](const auto& p) { return p.id == objectId; });
    if (placed == scene.placedObjects.end() || placed->instance >= scene.instances.size()) return where;
    Transform base = scene.instances[placed->instance].placement;
    if (const Transform* moved = posePlacement(drawn, id)) {
        base = *moved;
    } else {
        // Used when the pose has no actor placement for the object. The loop does not stop at a
        // match, so the last entry for the instance wins.
        for (const auto& [instance, placement] : drawn.placements)
            if (instance == placed->instance) base = placement;
    }
    std::optional<Transform> result;
    if (itself) {
        result = base;
    } else {
        const auto actor = std::find_if(scene.extraActors.begin(), scene.extraActors.end(),
                                        [id](const auto& a) { return a.id == id && a.rig; });
        const auto bones = drawn.objectBones.find(id);
        if (actor != scene.extraActors.end() && bones != drawn.objectBones.end()) {
            const std::int32_t bone = actor->rig->boneIndex(name);
            if (bone >= 0 && static_cast<std::size_t>(bone) < bones->second.size()) {
                const Transform* moved = posePlacement(drawn, id);
                result = (moved ? *moved : actor->placement).compose(bones->second[static_cast<std::size_t>(bone)]);
            }
        }
        if (!result) {
            // Joints are known by the hash of the lowercased name. Their transforms are taken as
            // they stand, without base, since followBones stores them already composed with the
            // rest placement.
            const std::uint32_t hash = ts2::dbpf::crc32(name);
            for (const auto& joint : placed->joints)
                if (joint.hash == hash) {
                    result = joint.transform;
                    break;
                }
        }
        if (!result) {
            const auto rig = const_cast<LiveModels&>(liveModels).objectRig(placed->name, placed->posedJoints);
            const std::int32_t bone = rig->boneIndex(name);
            if (bone < 0) {
                where.answer = 1;
                return where;
            }
            Transform rest;
            // Climbs from the bone to its root, putting each parent on the left. For bone 5 under
            // 2 under 0 the result is T0 * T2 * T5, the bone's place in the model.
            for (std::int32_t b = bone; b >= 0 && static_cast<std::size_t>(b) < rig->bones.size();
                 b = rig->bones[static_cast<std::size_t>(b)].parent) {
                const auto& bb = rig->bones[static_cast<std::size_t>(b)];
                rest = Transform::fromPositionRotation(bb.translation, bb.rotation).compose(rest);
                // A parent is expected to have a lower index than its child. Stopping otherwise
                // keeps a rig whose parents form a loop from running forever.
                if (bb.parent >= b) break;
            }
            result = base.compose(rest);
        }
    }
    Where answer = placedAt(*result);
    answer.hidden = where.hidden;
    return answer;
}

} // namespace app

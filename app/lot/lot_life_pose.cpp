// Sims posed from what the simulation says they do: where they stand or sit and which way they
// face, the clips they play layered with the clips they fade out of, their walks with the walk
// clips in play, the blend of a stopped walk, and their placement in containers' slots.

#include "app/lot/lot_life.hpp"

#include "scene/object_footprint.hpp"
#include "scene/scene.hpp"
#include "sim/route/route_facing.hpp"
#include "sim/walk/walk_clip_names.hpp"
#include "sim/walk/walk_turn.hpp"
#include "sim/walk/walking.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

using ts2::scene::ActorClip;
using ts2::scene::Transform;
using ts2::sim::PlayedAnimation;
using ts2::sim::SimObject;

// The doubles are widened from floats, so they carry the rounded float values. This one times
// walks, the next one clips.
constexpr double kWalkBlendMs = static_cast<double>(233.33f);
constexpr double kClipBlendMs = static_cast<double>(233.33333f);
constexpr float kClipBlendSeconds = 0.23333333f;
constexpr double kStopBlendMs = 186;
// The joints held after a stopped walk fade over this shorter time, while the walk pose shown with
// them lasts kStopBlendMs.
constexpr float kStopHoldSeconds = 0.121f;

// Takes word numbers that start at 64: word 66 is data index 2 and word 67 is index 3.
std::int16_t word(const SimObject& o, int number) { return o.data(static_cast<std::size_t>(number - 64)); }

// The placement in the lot's scene frame of a lot-plane point at a height, turned by a yaw.
Transform placementAt(float x, float y, float height, float yaw) {
    const auto [sx, sy] = ts2::scene::scenePointOf(x, y);
    return Transform::fromPositionYaw(sx, sy, height, yaw);
}

// Name and start time together identify one playing, so the same clip started again later counts
// as a new one.
bool sameClip(const std::optional<PlayedAnimation>& a, const PlayedAnimation& b) {
    return a && a->name == b.name && a->start == b.start;
}

// A negative length counts as 0, so a clip can't end before it starts.
double endOf(const PlayedAnimation& a) { return a.start + std::max(0.0, static_cast<double>(a.length)); }
// A result of 0 means the clip has no timed blend, which the code below tests for in many places;
// blendInMs works the same way.
double blendOutMs(const PlayedAnimation& a) { return a.blendTimesSet && a.blendOut ? a.blendOutTime : 0.0; }
double blendInMs(const PlayedAnimation& a) { return a.blendTimesSet && a.blendIn ? a.blendInTime : 0.0; }

bool walkUnderWay(const ts2::sim::Walking* w) { return w && !w->atEnd && !w->stopped && w->walkingStarted; }

} // namespace

// True for a short overlap between two clips that both blend out and both have code 1. If a ends
// at 1000 ms, a b that starts at 800 overlaps by 200 and cross-fades; one that starts at 700
// overlaps by 300, more than 233.33, and doesn't.
bool LotLife::crossFades(const PlayedAnimation& a, const PlayedAnimation& b) {
    const double end = endOf(a);
    if (!(blendOutMs(a) > 0) || !(b.start < end) || !a.blendOut || !b.blendOut) return false;
    if (end - b.start > kClipBlendMs) return false;
    return animations.hasCode(a.name, 1) && animations.hasCode(b.name, 1);
}

// When the earlier clip may be forgotten. For an end at 1000 and a next start at 800 that is
// 1033.33 with a cross-fade and 1000 without; for a next start after the end, it is that start.
double LotLife::fadeEnd(const PlayedAnimation& a, const PlayedAnimation& b) {
    if (crossFades(a, b)) return b.start + kClipBlendMs;
    const double end = endOf(a);
    return end > b.start ? end : b.start;
}

// Turns the simulation's milliseconds into the seconds of an ActorClip. Both fades start out at
// 0.25 s; poseSim overwrites them where the clip has its own times.
ActorClip LotLife::clipOf(const ts2::scene::Actor& actor, const PlayedAnimation& played, float snappedFacing) {
    ActorClip clip;
    clip.animation = animations.rigAnimation(actor.rig, played.name, played.mirrored);
    clip.start = played.start / 1000.0;
    clip.end = endOf(played) / 1000.0;
    clip.rate = played.speed;
    clip.loops = played.repeats != 0;
    clip.fadesIn = clip.fadesOut = true;
    clip.fadeIn = clip.fadeOut = 0.25f;
    // The actor is placed at the snapped facing, so a clip with its own base facing needs the
    // difference as an extra turn.
    if (played.baseFacing) clip.turnAngle = ts2::sim::wrapAngle(*played.baseFacing - snappedFacing);
    return clip;
}

float LotLife::heightAt(const ts2::scene::Actor& actor, const SimObject& sim, std::int32_t level, float x,
                        float y) const {
    if (!actor.floorHeight) return 0;
    float h;
    // A raised Sim is measured from the floor of level 0 plus 2.75, whatever its level; others
    // stand on their level's floor plus the platform lift. The floor callback takes y before x.
    if (sim.personWord(ts2::sim::person::raised) != 0) h = actor.floorHeight(0, y, x) + 2.75f;
    else h = actor.floorHeight(level, y, x) + simulation_->world.platformLift(level - 1, x, y);
    // A height that isn't finite would spoil the whole placement, so it becomes 0.
    return std::isfinite(h) ? h : 0.0f;
}

// Updates what is remembered of clips and walks, finds the placement, and rebuilds the actor's
// clip list from both. Last it stores the places clips started from and relights a Sim that moved.
// The order matters, since early steps read the placement of the previous frame and later ones the
// new one.
void LotLife::poseSim(ts2::scene::Actor& actor, const SimObject& sim, ts2::scene::Scene& scene) {
    auto& world = simulation_->world;
    const double now = world.clockMs;
    // Poses are worked out for a moment leadMs ahead of the simulation's clock; `now` serves just
    // to tell whether a clip is already over after a walk.
    const double shown = now + leadMs;
    PoseRecord& memory = poseMemory[actor.id];
    const bool hasRoot = actor.rig && actor.rig->boneIndex("root_trans") >= 0;

    // 2: a walk the simulation stopped midway blends from where the Sim was drawn.
    if (sim.walkStopTime && memory.stopStamp != sim.walkStopTime) {
        // The stamp makes this happen once per stop. actor.placement still holds the last drawn
        // place here, because it is replaced near the end of the function. Clearing the remembered
        // clips and walk keeps them from fading alongside the held pose.
        memory.stopStamp = sim.walkStopTime;
        memory.stopPlacement = actor.placement;
        memory.current.reset();
        memory.blendOut.reset();
        memory.finished.reset();
        memory.rememberedWalk.reset();
    }

    // 3: the clips and walk remembered from frame to frame.
    const ts2::sim::Walking* walk = sim.walk.get();
    const bool walking = walkUnderWay(walk);
    const auto& current = sim.mainAnimation;
    // A walk lasts 233.33 ms past its plan: one started at 1000 that takes 2000 is done at
    // 3233.33.
    const auto walkDone = [&](const ts2::sim::Walking& w, double at) {
        return at >= w.walkStart + w.plan.duration() + kWalkBlendMs;
    };
    if (walking) {
        // A walk is recognized by its start time, so a different one means a new walk even when no
        // frame without walking came between.
        if (walk->walkStart != memory.lastWalkStart) {
            // One walk straight after another: the earlier one fades out.
            if (memory.lastWalk && memory.lastWalk->walkStart == memory.lastWalkStart)
                memory.rememberedWalk = memory.lastWalk;
            memory.current.reset();
            memory.lastWalkStart = walk->walkStart;
            // Dropped so that a copy of the new walk is taken below.
            memory.lastWalk.reset();
        }
        if (memory.rememberedWalk &&
            (walkDone(*memory.rememberedWalk, walk->walkStart) || walkDone(*memory.rememberedWalk, shown)))
            memory.rememberedWalk.reset();
        // What fades under the walk: the clip remembered from the previous frame, else nothing if
        // an earlier walk is fading out, else the clip that finished last.
        if (memory.current) memory.blendOut = memory.current;
        else if (memory.rememberedWalk) memory.blendOut.reset();
        else memory.blendOut = memory.finished;
        // A clip with a timed blend-out that was over before the walk began has nothing left to
        // fade.
        if (memory.blendOut && blendOutMs(*memory.blendOut) > 0 &&
            walk->walkStart >= memory.blendOut->start + memory.blendOut->length)
            memory.blendOut.reset();
        memory.finished.reset();
        memory.current = current;
        // A copy of the walk is kept for its fade-out; taken again only when the simulation cut
        // or planned it anew.
        if (!memory.lastWalk || memory.lastWalk->plan.length != walk->plan.length ||
            memory.lastWalk->plan.clips.size() != walk->plan.clips.size())
            memory.lastWalk = std::make_shared<const ts2::sim::Walking>(*walk);
    } else {
        if (memory.lastWalk) {
            // The first frame after a walk: its clips fade out from where it ended.
            memory.blendOut.reset();
            memory.current.reset();
            memory.finished.reset();
            // A main animation that is already over goes straight to `finished`; otherwise the
            // test for a new clip below would start it again.
            if (current && now >= endOf(*current)) memory.finished = current;
            // The copy is used only if it belongs to the walk last seen; it is then cleared, so
            // this block runs once after each walk.
            memory.rememberedWalk = memory.lastWalk->walkStart == memory.lastWalkStart ? memory.lastWalk : nullptr;
            memory.lastWalk.reset();
        }
        if (memory.rememberedWalk && walkDone(*memory.rememberedWalk, shown)) memory.rememberedWalk.reset();
        // A clip that is neither the current nor the finished one is new. After a walk nothing
        // else fades under it, as the walk's own clips do; otherwise the previous clip is the one
        // to fade out.
        if (current && !sameClip(memory.current, *current) && !sameClip(memory.finished, *current)) {
            if (memory.rememberedWalk) memory.blendOut.reset();
            else memory.blendOut = memory.current ? memory.current : memory.finished;
            if (memory.blendOut && blendOutMs(*memory.blendOut) > 0 && !(current->start < endOf(*memory.blendOut)))
                memory.blendOut.reset();
            memory.current = current;
            memory.finished.reset();
        }
        if (memory.blendOut && current && shown > fadeEnd(*memory.blendOut, *current)) memory.blendOut.reset();
        // The Sim no longer has a main animation, but the last clip stays until its blend-out is
        // due. Started at 1000 with length 2000 and blend-out 500, it finishes at 2500, or at 3000
        // while it is still the Sim's second animation. Repeating and held clips stay.
        if (!current && memory.current && !memory.current->repeats && !memory.current->held) {
            const double ends = memory.current->start + memory.current->length - blendOutMs(*memory.current);
            const bool previous = sameClip(sim.secondAnimation, *memory.current);
            if (shown >= ends && !(previous && shown < endOf(*memory.current))) {
                memory.finished = memory.current;
                memory.current.reset();
                memory.blendOut.reset();
            }
        }
    }

    // 4: position and facing.
    float x = static_cast<float>(sim.x) / 65536.0f, y = static_cast<float>(sim.y) / 65536.0f;
    float facing = ts2::sim::facingAngle(sim);
    float walkWeight = 1;
    if (walking) {
        // The elapsed time is held at 0 or above, so a walk whose start lies ahead is drawn at its
        // beginning.
        const float elapsed = static_cast<float>(std::max(0.0, shown - walk->walkStart));
        const float distance = walk->plan.distanceAt(elapsed);
        const auto point = walk->path.pointAt(distance);
        x = point.x;
        y = point.y;
        // A point without a heading borrows the one near the start of the path. With keepPosition
        // set, the Sim's own facing stays instead.
        const auto heading = point.heading ? point.heading : walk->path.pointAt(0.01f).heading;
        if (heading && !walk->keepPosition) facing = *heading;
        // Rises from 0 to 1 over the first 233.33 ms: 0 at the start, about 0.43 after 100 ms.
        walkWeight = static_cast<float>(std::clamp((shown - walk->walkStart) / kWalkBlendMs, 0.0, 1.0));
    }
    // The placement gets just the snapped facing; the remainder goes to the walk clips as a turn.
    const float snapped = ts2::sim::snapAngle(facing);
    const float offset = ts2::sim::wrapAngle(facing - snapped);

    // 5 and 10: sitting in a container's slot, else standing at its own place.
    const std::int16_t container = word(sim, 66), slot = word(sim, 67);
    // Slot 0 is a real slot, while container 0 means none.
    const bool inSlot = container > 0 && slot >= 0;
    std::optional<Transform> slotPlace;
    // Cleared on every call, so a Sim that has left its carrier doesn't stay attached to it.
    actor.carrierId = 0;
    const bool placed = sim.x != ts2::sim::kNoPlace && sim.y != ts2::sim::kNoPlace;
    Transform placement;
    if (!placed) {
        // A matrix of zeros collapses the model to a point, so a Sim without a place isn't seen.
        placement.m.fill(0);
    } else {
        bool found = false;
        if (inSlot) {
            const auto cid = static_cast<std::uint32_t>(container);
            // The container may be another Sim, so the actors are searched by id, leaving out this
            // one.
            const auto sims = std::find_if(scene.actors.begin(), scene.actors.end(),
                                           [&](const auto& a) { return a.id == cid && &a != &actor; });
            if (sims != scene.actors.end()) {
                actor.carrierId = container;
                actor.carrierSlot = static_cast<std::uint64_t>(slot);
                // The carrier's own placement serves until a pose with the slot's bone is found,
                // which then refines it.
                placement = sims->placement;
                found = true;
                if (pose && static_cast<std::size_t>(slot) < sims->slotBones.size()) {
                    const std::int32_t bone = sims->slotBones[static_cast<std::size_t>(slot)];
                    // The pose lists bones by position in scene.actors, so the found actor's index
                    // is needed rather than its id.
                    const auto index = static_cast<std::uint64_t>(&*sims - scene.actors.data());
                    for (const auto& [i, bones] : pose->simBones)
                        if (i == index && bone >= 0 && static_cast<std::size_t>(bone) < bones.size())
                            placement = sims->placement.compose(bones[static_cast<std::size_t>(bone)]);
                }
            } else {
                // Next, an object with a bone for the slot: its placement for this Sim comes ready
                // from the pose.
                const auto objects = std::find_if(scene.extraActors.begin(), scene.extraActors.end(),
                                                  [cid](const auto& a) { return a.id == cid; });
                if (objects != scene.extraActors.end() && static_cast<std::size_t>(slot) < objects->slotBones.size() &&
                    objects->slotBones[static_cast<std::size_t>(slot)] >= 0 && pose)
                    if (const auto carried = pose->carriedPlacements.find(actor.id);
                        carried != pose->carriedPlacements.end()) {
                        actor.carrierId = container;
                        actor.carrierSlot = static_cast<std::uint64_t>(slot);
                        placement = carried->second;
                        found = true;
                    }
                // Last, the slot's place worked out from the object or its lead. slotPlace is set
                // in this case alone, and the start places noted further down then follow the
                // slot.
                if (!found) {
                    if (const auto* cp = placedObjectOf(scene, container))
                        slotPlace = slotTransform(*cp, static_cast<std::size_t>(slot), scene);
                    else slotPlace = leadSlotTransform(container, static_cast<std::size_t>(slot), scene);
                    if (slotPlace) {
                        placement = *slotPlace;
                        found = true;
                    }
                }
            }
        }
        // Not in a slot, or the slot's place couldn't be found: the Sim stands at its own
        // position.
        if (!found)
            placement = actor.modelFrame.compose(placementAt(x, y, heightAt(actor, sim, sim.level, x, y), snapped));
    }

    // 6 and 7: the clips of the walk under way and of the one fading out.
    walkPlanClips.clear();
    std::optional<Transform> walkPlacement;
    float rememberedProgress = 0;
    // The fading walk goes on along its own path and plan, with the clips' weights scaled by the
    // plan's weight for that moment.
    if (memory.rememberedWalk) {
        const auto& w = *memory.rememberedWalk;
        const float elapsed = static_cast<float>(std::max(0.0, shown - w.walkStart));
        rememberedProgress = w.plan.weightAt(elapsed);
        const float distance = w.plan.distanceAt(elapsed);
        w.plan.clipsAt(distance, walkPlanClips, false);
        for (auto& c : walkPlanClips) c.weight *= rememberedProgress;
        // With a floor to stand on, the fading clips get the walk's own place, so they don't jump
        // to where the next clip plays. Without it they are turned by `offset` instead.
        if (actor.floorHeight) {
            const auto point = w.path.pointAt(distance);
            const float heading = point.heading.value_or(memory.walkHeading);
            walkPlacement = actor.modelFrame.compose(
                placementAt(point.x, point.y, heightAt(actor, sim, sim.level, point.x, point.y), heading));
        }
    }
    walkClips.clear();
    if (walking) {
        const float elapsed = static_cast<float>(std::max(0.0, shown - walk->walkStart));
        const float progress = walk->plan.weightAt(elapsed);
        walk->plan.clipsAt(walk->plan.distanceAt(elapsed), walkClips, false);
        for (auto& c : walkClips) {
            c.weight *= progress;
            // Adds the part of the facing that snapping left out of the placement.
            c.turn = ts2::sim::wrapAngle(c.turn + offset);
        }
        // Kept for a fading walk whose path point has no heading.
        memory.walkHeading = facing;
    }

    // 8: the layered clips.
    actor.clips.clear();
    // A walk clip doesn't run by itself: it is held at the time its phase gives, so 0.25 of a 1.2
    // s clip shows 0.3 s. Its root translation is skipped because the path already moves the Sim.
    const auto locoClip = [&](const ts2::sim::ClipInPlay& c, float turn) {
        ActorClip clip;
        clip.animation = animations.rigAnimation(actor.rig, c.clip->name, c.mirrored ? 1 : 0);
        clip.weight = c.weight;
        clip.holds = true;
        clip.holdTime = c.phase * c.clip->duration;
        clip.turnAngle = turn;
        clip.skipRootTranslation = true;
        return clip;
    };
    if (actor.baseClip) {
        ActorClip base;
        base.animation = actor.baseClip;
        // Below the other layers used here, so the base shows where nothing covers it.
        base.layer = -1;
        base.loops = true;
        // While the walk blends in, the base keeps the heading the walk started with.
        if (walking && walkWeight < 1) base.turnAngle = ts2::sim::wrapAngle(walk->startHeading - snapped);
        actor.clips.push_back(std::move(base));
    }
    if (walking) {
        // Only a clip with a timed blend-out fades under a walk.
        if (memory.blendOut && blendOutMs(*memory.blendOut) > 0) {
            ActorClip out = clipOf(actor, *memory.blendOut, snapped);
            out.fadeOut = static_cast<float>(blendOutMs(*memory.blendOut) / 1000.0);
            actor.clips.push_back(std::move(out));
        }
        for (const auto& c : walkClips)
            if (c.clip) actor.clips.push_back(locoClip(c, c.turn));
    }
    for (const auto& c : walkPlanClips) {
        if (!c.clip) continue;
        ActorClip clip = locoClip(c, walkPlacement ? 0.0f : offset);
        if (walkPlacement) clip.placement = walkPlacement;
        actor.clips.push_back(std::move(clip));
    }
    // A clip that moves the root must go on from the place where it began, or its motion would be
    // added to the Sim's newer position. Clips without a root translation channel keep the actor's
    // placement.
    const auto startPlacement = [&](ActorClip& clip, const PlayedAnimation& played) {
        if (!hasRoot || !clip.animation) return;
        const std::int32_t root = actor.rig->boneIndex("root_trans");
        if (static_cast<std::size_t>(root) >= clip.animation->translationChannels.size() ||
            clip.animation->translationChannels[static_cast<std::size_t>(root)] < 0)
            return;
        for (const auto& record : memory.clipPlacements)
            if (record.clip == played.name && record.start == played.start) {
                clip.placement = record.placement;
                return;
            }
    };
    if (!walking && current) {
        // The old clip's weight is frozen at what it had when the new one began. With start 0,
        // length 1000, blend-in 200 and blend-out 400, a new clip at 800 gives 4 and 0.5, which
        // clamp to 1 and 0.5, so the weight is 0.5.
        if (memory.blendOut && crossFades(*memory.blendOut, *current)) {
            const auto& a = *memory.blendOut;
            ActorClip fading = clipOf(actor, a, snapped);
            const double at = current->start - a.start;
            const double in = blendInMs(a) > 0 ? at / blendInMs(a) : 1.0;
            const double out = blendOutMs(a) > 0 ? (a.length - at) / blendOutMs(a) : 1.0;
            fading.weight = static_cast<float>(std::min(std::clamp(in, 0.0, 1.0), std::clamp(out, 0.0, 1.0)));
            fading.fadesIn = false;
            // The end moves to 233.33 ms after the new clip's start and the fade lasts as long, so
            // the fade begins just as the new clip does.
            fading.end = (current->start + kClipBlendMs) / 1000.0;
            fading.fadeOut = kClipBlendSeconds;
            startPlacement(fading, a);
            actor.clips.push_back(std::move(fading));
        } else if (memory.blendOut && current->start < endOf(*memory.blendOut)) {
            ActorClip out = clipOf(actor, *memory.blendOut, snapped);
            out.fadeOut = static_cast<float>(blendOutMs(*memory.blendOut) / 1000.0);
            startPlacement(out, *memory.blendOut);
            actor.clips.push_back(std::move(out));
        }
        // While a walk is still fading out, a clip without a timed blend-out waits until the walk
        // is forgotten.
        if (blendOutMs(*current) > 0 || !memory.rememberedWalk) {
            ActorClip clip = clipOf(actor, *current, snapped);
            // Without a timed blend-out the clip keeps its full weight to its end.
            if (blendOutMs(*current) > 0) clip.fadeOut = static_cast<float>(blendOutMs(*current) / 1000.0);
            else clip.fadesOut = false;
            if (blendInMs(*current) > 0) clip.fadeIn = static_cast<float>(blendInMs(*current) / 1000.0);
            startPlacement(clip, *current);
            actor.clips.push_back(std::move(clip));
        }
    }
    for (const auto& pushed : sim.overlays) {
        ActorClip clip;
        clip.animation = animations.rigAnimation(actor.rig, pushed.name, 0);
        clip.start = pushed.start / 1000.0;
        clip.end = (pushed.start + std::max(0.0f, pushed.length)) / 1000.0;
        clip.rate = pushed.speed;
        // A negative play count means the overlay repeats.
        clip.loops = pushed.playCount < 0;
        const std::uint8_t priority = pushed.layer;
        // Priorities 0 to 3 map to layers 1, 3, 5 and 7; higher numbers fall to layer 0.
        clip.layer = priority <= 3 ? 1 + 2 * priority : 0;
        clip.fadesIn = clip.fadesOut = true;
        clip.fadeIn = pushed.hasBlendInTime ? pushed.blendInTime / 1000.0f : kClipBlendSeconds;
        clip.fadeOut = pushed.hasBlendOutTime ? pushed.blendOutTime / 1000.0f : kClipBlendSeconds;
        clip.weight = pushed.weight;
        // An overlay that reaches for a target is placed at that target, its height counted from
        // the floor of the target's level, not at the Sim's own place.
        if (pushed.reachTarget && actor.floorHeight) {
            const auto& t = *pushed.reachTarget;
            clip.placement = actor.modelFrame.compose(
                placementAt(t.x, t.y, heightAt(actor, sim, t.level, t.x, t.y) + t.height, t.facing));
        }
        actor.clips.push_back(std::move(clip));
    }

    // 9: a stopped walk holds where it was drawn and shows the walk pose for a moment.
    if (memory.stopStamp && shown < *memory.stopStamp + kStopBlendMs) {
        const double stop = *memory.stopStamp / 1000.0;
        ActorClip hold;
        // The joints as last drawn are held at the stop placement and fade over their whole 0.121
        // s.
        hold.holdsJoints = true;
        hold.start = stop;
        hold.end = stop + kStopHoldSeconds;
        hold.fadesOut = true;
        hold.fadeOut = kStopHoldSeconds;
        // Above the overlays, whose highest layer is 7.
        hold.layer = 9;
        hold.placement = memory.stopPlacement;
        actor.clips.push_back(std::move(hold));
        const std::string name = ts2::sim::walkPoseName(world.walkStyleOf(sim), sim.personWord(ts2::sim::person::age),
                                                        sim.personWord(ts2::sim::person::gender), world.clipLookup,
                                                        sim.personWord(ts2::sim::person::species));
        // If the pose has no clip for this rig, the held joints fade alone.
        if (auto bound = animations.rigAnimation(actor.rig, name, 0)) {
            ActorClip walkPose;
            walkPose.animation = std::move(bound);
            walkPose.start = stop;
            // A stop at 5000 ms shows the pose from 5.0 to 5.186 s.
            walkPose.end = stop + kStopBlendMs / 1000.0;
            walkPose.fadesIn = walkPose.fadesOut = true;
            walkPose.fadeIn = walkPose.fadeOut = ts2::sim::walkPoseBlendTime / 1000.0f;
            walkPose.layer = 9;
            actor.clips.push_back(std::move(walkPose));
        }
    }

    // Set this late because the stop handling above needs the old value. A Sim carried by this one
    // and posed later reads the new one.
    actor.placement = placement;

    // 11: the places clips started from, kept while their clips play.
    std::erase_if(memory.clipPlacements, [&](const ClipPlacement& record) {
        const auto is = [&](const std::optional<PlayedAnimation>& a) {
            return a && a->name == record.clip && a->start == record.start;
        };
        if (is(memory.current) || is(memory.blendOut) || is(memory.finished)) return false;
        return std::none_of(sim.overlays.begin(), sim.overlays.end(),
                            [&](const auto& o) { return o.name == record.clip && o.start == record.start; });
    });
    // Records the placement the first time a clip is seen. In a slot it also stores that place
    // relative to the slot, and on later frames recomputes it from there, so the start place moves
    // along with the container.
    const auto note = [&](const std::string& name, double start) {
        for (auto& record : memory.clipPlacements)
            if (record.clip == name && record.start == start) {
                if (slotPlace) {
                    // First time in this slot, or a change of container or slot: the offset is
                    // taken anew from the place the record has now, so the clip doesn't jump.
                    if (!record.relative || record.container != container || record.slot != slot) {
                        record.relative = slotPlace->inverse().compose(record.placement);
                        record.container = container;
                        record.slot = slot;
                    }
                    record.placement = slotPlace->compose(*record.relative);
                }
                return;
            }
        ClipPlacement record{name, start, placement, std::nullopt, 0, -1};
        if (slotPlace) {
            record.relative = slotPlace->inverse().compose(placement);
            record.container = container;
            record.slot = slot;
        }
        memory.clipPlacements.push_back(std::move(record));
    };
    // This runs after the clip list was built, so on a clip's first frame startPlacement finds no
    // record and the clip uses the actor's placement, the same one stored here.
    if (!walking && current) note(current->name, current->start);
    for (const auto& pushed : sim.overlays) note(pushed.name, pushed.start);

    // 12 and 13: the Sim's level, and its light when it moved.
    const std::int32_t level = sim.level + scene.lowestLevel() - 1;
    for (const auto& part : actor.parts)
        if (part.instance < scene.instances.size()) scene.instances[part.instance].level = level;
    for (const auto& held : actor.attachments)
        if (held.instance < scene.instances.size()) scene.instances[held.instance].level = level;
    // Relighting is skipped for a Sim that neither moved nor changed level.
    if (placement != memory.lastPlacement || level != memory.lastLevel) {
        memory.lastPlacement = placement;
        memory.lastLevel = level;
        // Takes the model frame back out, since the light is looked up by the placement in the
        // lot.
        const Transform inLot = actor.modelFrame.inverse().compose(placement);
        for (const auto& part : actor.parts) relightInstance(scene, part.instance, inLot, sim.level - 1);
        for (const auto& held : actor.attachments) relightInstance(scene, held.instance, inLot, sim.level - 1);
    }
}

// Takes off the lot's translation and projects onto its first two axes, which works as an inverse
// as long as they are perpendicular and of unit length. The axes swap: with no rotation and an
// offset of (10, 20, 0), the point (13, 24, 0) gives x 4 and y 3.
std::array<float, 2> LotLife::toLotPlane(const std::array<float, 3>& point) const {
    const auto& m = lotTransform.m;
    const float dx = point[0] - m[3], dy = point[1] - m[7], dz = point[2] - m[11];
    return {dx * m[1] + dy * m[5] + dz * m[9], dx * m[0] + dy * m[4] + dz * m[8]};
}

// The opposite way for directions, so the translation is left out: with no rotation, (1, 0) on the
// lot becomes (0, 1, 0).
std::array<float, 3> LotLife::lotDirectionToWorld(float x, float y) const {
    const auto& m = lotTransform.m;
    return {x * m[1] + y * m[0], x * m[5] + y * m[4], x * m[9] + y * m[8]};
}

} // namespace app

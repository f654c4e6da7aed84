// Lot objects that play animations drawn skinned and posed like characters: their actors made
// once their model has a skinned mesh and a rig, their clips set from the animations they play,
// held at their ends, and the blend weights they save.

#include "app/lot/lot_life.hpp"

#include "scene/lowercase.hpp"
#include "scene/scene.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace app {

namespace {

using ts2::lowercase;
using ts2::scene::ActorClip;
using ts2::scene::Scene;
using ts2::sim::PlayedAnimation;
using ts2::sim::SimObject;

// Each weight is a float kept as raw bits in an integer, so it is cast back before the test. NaN,
// infinity and negative zero all count as no weight.
bool hasWeights(const ts2::scene::PlacedObject& placed) {
    return std::any_of(placed.blendWeights.begin(), placed.blendWeights.end(), [](const auto& link) {
        const float w = std::bit_cast<float>(link.value);
        return std::isfinite(w) && w != 0;
    });
}

// In milliseconds. A play of infinite length has an infinite end, so it never counts as finished.
double endOf(const PlayedAnimation& a) { return a.start + static_cast<double>(a.length); }

// Tells the plays of animations apart: the same clip started again is another play.
std::int32_t playTag(const PlayedAnimation& a) {
    // An FNV-1a style hash of the name's bytes and then of both halves of the start time's bits.
    // The mask keeps 30 bits, so a tag is never negative, can't equal the -1 given to a held clip,
    // and has room for the 2 added to a main tag.
    std::uint32_t h = 2166136261u;
    for (const char c : a.name) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    const auto bits = std::bit_cast<std::uint64_t>(a.start);
    h = (h ^ static_cast<std::uint32_t>(bits)) * 16777619u;
    h = (h ^ static_cast<std::uint32_t>(bits >> 32)) * 16777619u;
    return static_cast<std::int32_t>(h & 0x3FFFFFFF);
}

} // namespace

// Case is ignored and the clip's name may carry an extra "_anim": a play of "Open" matches a clip
// named "open_anim", but not the reverse. A clip without a bound animation matches nothing.
bool clipPlaysAnimation(const ActorClip& clip, const PlayedAnimation& played) {
    if (!clip.animation || !clip.animation->animation) return false;
    const std::string name = lowercase(clip.animation->animation->name);
    const std::string wanted = lowercase(played.name);
    return name == wanted || name == wanted + "_anim";
}

// Makes an actor the first time a placed object needs one, then hands it to animateObjectActor.
// Actors aren't removed here: once made, one goes on being updated even when its object has
// nothing left to play.
void LotLife::updateObjectActors(Scene& scene) {
    auto& world = simulation_->world;
    const double now = shownTimeMs();
    for (const auto& placed : scene.placedObjects) {
        if (placed.name.empty() || placed.id < 0 || placed.id > 0x7FFF || placed.instance >= scene.instances.size())
            continue;
        const SimObject* o = world.object(static_cast<std::int16_t>(placed.id));
        const auto id = static_cast<std::uint32_t>(placed.id);
        auto actor = std::find_if(scene.extraActors.begin(), scene.extraActors.end(),
                                  [id](const auto& a) { return a.id == id; });
        const bool weights = hasWeights(placed);
        const bool animating = o && (o->mainAnimation || !o->overlays.empty() || weights);
        if (!placed.rootNode.empty() && actor == scene.extraActors.end() && !heldInstances.contains(placed.instance)) {
            // An object that follows a bone of its own model is animated as an actor only when its
            // skinned mesh has blend targets; otherwise it follows the bone.
            if (!animating) continue;
            const int m = liveModels.skinnedModelMesh(placed.name, placed.materialPairs, scene);
            if (m < 0 || scene.meshes[static_cast<std::size_t>(m)].namePairs.empty()) continue;
        }
        // An actor whose object is gone, or is a person, stays in the list but loses its clips and
        // takes its instance's placement.
        if (!o || o->isPerson()) {
            if (actor != scene.extraActors.end()) {
                actor->placement = scene.instances[placed.instance].placement;
                actor->clips.clear();
            }
            continue;
        }
        if (actor == scene.extraActors.end()) {
            // A failure is remembered by id, so that later updates don't look up the model and rig
            // again for an object that can't be an actor.
            if (!animating || failedActors.contains(placed.id)) continue;
            const int m = liveModels.skinnedModelMesh(placed.name, placed.materialPairs, scene);
            const auto rig = m >= 0 ? liveModels.objectRig(placed.name, placed.posedJoints) : nullptr;
            if (m < 0 || !rig || rig->bones.empty()) {
                failedActors.insert(placed.id);
                continue;
            }
            ts2::scene::Actor made;
            made.id = id;
            made.rig = rig;
            made.parts.push_back(
                {placed.instance, ts2::scene::jointBones(scene.meshes[static_cast<std::size_t>(m)], *rig)});
            for (const auto& link : placed.blendWeights)
                made.morphs.push_back({link.first, link.second, std::bit_cast<float>(link.value)});
            const std::uint32_t guid = o->guid();
            // One entry per slot in slot order, with -1 for an unnamed slot, so that an index into
            // slotBones stays a slot number.
            for (std::size_t s = 0; s < placed.slots.size(); ++s) {
                const std::string name = lowercase(assets.slotName(guid, s));
                made.slotBones.push_back(name.empty() ? -1 : rig->boneIndex(name));
            }
            scene.instances[placed.instance].mesh = m;
            changedInstances.push_back(placed.instance);
            if (static_cast<std::size_t>(placed.id) < liveModels.materialVersions.size())
                liveModels.materialVersions[static_cast<std::size_t>(placed.id)] = 0;
            scene.extraActors.push_back(std::move(made));
            // push_back may have moved the list's storage, and actor was end() before it, so the
            // iterator is taken afresh.
            actor = scene.extraActors.end() - 1;
        }
        animateObjectActor(*actor, placed, *o, scene, now);
    }
}

// Rebuilds the actor's clips on each call from the object's current and previous plays. A previous
// play without a current one gives no clips.
void LotLife::animateObjectActor(ts2::scene::Actor& actor, const ts2::scene::PlacedObject& placed, const SimObject& o,
                                 const Scene& scene, double now) {
    if (const auto rest = restPlacement(scene, placed)) actor.placement = *rest;
    const auto& current = o.mainAnimation;
    const auto& previous = o.secondAnimation;
    bool blending = false;
    // The plays blend when the previous fades out and the current fades in, or when they overlap.
    // A previous from 1000 lasting 500 ends at 1500: a current starting at 1400 blends, one
    // starting at 1500 does so only with both flags.
    if (current && previous) blending = (previous->blendOut && current->blendIn) || current->start < endOf(*previous);
    // The previous play takes over as main once the current one has finished inside it: with the
    // previous running from 0 to 3000 and the current from 1000 to 2000, it is main from 2000 on.
    const bool previousMain =
        blending && std::isfinite(current->length) && endOf(*previous) > endOf(*current) && now >= endOf(*current);
    const PlayedAnimation* main = previousMain ? &*previous : current ? &*current : nullptr;
    const PlayedAnimation* second = blending && !previousMain ? &*previous : nullptr;
    actor.clips.clear();
    // The second clip goes in before the main one; the tagging below relies on that order through
    // front() and back().
    if (second) actor.clips.push_back(clipOf(actor, *second, 0));
    if (main) actor.clips.push_back(clipOf(actor, *main, 0));
    const std::int32_t mainTag = main ? playTag(*main) + (previousMain ? 2 : 0) : 0;
    if (second) actor.clips.front().tag = playTag(*second);
    if (main) actor.clips.back().tag = playTag(*main);
    if (previousMain) {
        // As main, the previous play is tagged with its own tag plus 2, which frees its plain tag
        // for the held clip added next.
        for (auto& clip : actor.clips)
            if (clip.tag == playTag(*previous) && clipPlaysAnimation(clip, *previous)) clip.tag = mainTag;
        // The finished current animation stays shown at its end.
        if (auto bound = animations.rigAnimation(actor.rig, current->name, current->mirrored);
            bound && bound->animation) {
            ActorClip held;
            held.animation = bound;
            held.tag = playTag(*previous);
            held.start = current->start / 1000.0;
            held.holds = true;
            held.holdTime = clipTime(*current, bound->animation->length, endOf(*current));
            actor.clips.push_back(std::move(held));
        }
    } else if (current && previous && !blending && current->start >= endOf(*previous)) {
        // Without a blend, the previous play's last pose is kept in front of the current clip.
        // When the current animation moves the root_trans bone itself, the previous one is kept
        // only if it has side parts, and then under the tag -1.
        const std::int32_t root = actor.rig ? actor.rig->boneIndex("root_trans") : -1;
        const auto mainBound = animations.rigAnimation(actor.rig, current->name, current->mirrored);
        const bool rootDriven = root >= 0 && mainBound &&
                                static_cast<std::size_t>(root) < mainBound->translationChannels.size() &&
                                mainBound->translationChannels[static_cast<std::size_t>(root)] >= 0;
        const auto bound = animations.rigAnimation(actor.rig, previous->name, previous->mirrored);
        if (bound && bound->animation && (!rootDriven || !bound->animation->sideParts.empty())) {
            ActorClip held;
            held.animation = bound;
            held.tag = rootDriven ? -1 : playTag(*current);
            held.start = previous->start / 1000.0;
            held.holds = true;
            held.holdTime = clipTime(*previous, bound->animation->length, endOf(*previous));
            actor.clips.insert(actor.clips.begin(), std::move(held));
        }
    }
    // A main play that has run its length is held instead of fading: started at 1000 with length
    // 500, it holds from 1500. The name is checked besides the tag because the held previous clip
    // can carry the main tag too.
    if (main && now - main->start >= main->length) {
        for (auto& clip : actor.clips)
            if (clip.tag == mainTag && clipPlaysAnimation(clip, *main) && clip.animation && clip.animation->animation) {
                clip.holds = true;
                clip.holdTime = clipTime(*main, clip.animation->animation->length, now);
                clip.fadesOut = false;
            }
    }
}

// Turns pose weights, which follow the order of the mesh's targets, into links named by the
// model's own pairs, with the weight as raw float bits again. Gives nothing if the actor, placed
// object, mesh or pose weights can't be found.
std::optional<std::vector<ts2::cobject::TextLink>>
LotLife::namedWeights(const Scene& scene, const std::unordered_map<std::uint64_t, std::vector<float>>& poseWeights,
                      std::int16_t id) {
    const auto actor = std::find_if(scene.extraActors.begin(), scene.extraActors.end(),
                                    [id](const auto& a) { return a.id == static_cast<std::uint32_t>(id); });
    const auto placed = std::find_if(scene.placedObjects.begin(), scene.placedObjects.end(),
                                     [id](const auto& p) { return p.id == id; });
    if (actor == scene.extraActors.end() || placed == scene.placedObjects.end() || actor->parts.empty() ||
        placed->name.empty())
        return std::nullopt;
    const std::uint64_t instance = actor->parts.front().instance;
    if (instance >= scene.instances.size()) return std::nullopt;
    const auto weights = poseWeights.find(instance);
    const std::int32_t mesh = scene.instances[instance].mesh;
    if (weights == poseWeights.end() || mesh < 0 || static_cast<std::size_t>(mesh) >= scene.meshes.size())
        return std::nullopt;
    const auto key = lowercase(placed->name);
    auto pairs = liveModels.blendPairs.find(key);
    if (pairs == liveModels.blendPairs.end())
        pairs = liveModels.blendPairs.emplace(key, liveModels.builder.modelNamePairs(placed->name)).first;
    const auto& targets = scene.meshes[static_cast<std::size_t>(mesh)].namePairs;
    std::vector<ts2::cobject::TextLink> result;
    for (const auto& [first, second] : pairs->second) {
        float weight = 0;
        const std::string a = lowercase(first), b = lowercase(second);
        // The mesh's names are compared as they are, so they must already be lowercase. A pair
        // without a target in the mesh is still written, with weight 0.
        for (std::size_t i = 0; i < targets.size() && i < weights->second.size(); ++i)
            if (targets[i].first == a && targets[i].second == b) weight = weights->second[i];
        result.push_back({first, second, std::bit_cast<std::uint32_t>(weight)});
    }
    if (result.empty()) return std::nullopt;
    return result;
}

} // namespace app

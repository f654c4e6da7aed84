/*
 * Works out the pose of a whole scene at one time: bones, skin matrices, morph weights, eye values
 * and part placements, kept in a ScenePose that lives from pass to pass. Objects are posed first,
 * then Sims with carriers before those they carry, and last the objects attached to other objects
 * are settled. Clips can ask for joints of other actors through a resolver, which mixes this
 * pass's results with the last one's. New tables are therefore gathered beside the old ones and
 * moved into the pose only at the end.
 */
#include "scene/pose_actors.hpp"

#include "diagnostics/timing.hpp"
#include "formats/resource_key.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/eyes_and_head.hpp"
#include "scene/lowercase.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

namespace {

// Carried Sims are posed after their carriers; chains are counted this deep at most.
constexpr int kDeepestCarry = 4;
// Objects carried by objects are placed again at most this often in one pass.
constexpr int kAttachmentPasses = 8;

// These slots are reused between passes. Entries at or beyond the pass's posedObjectCount may
// point at actors of an earlier scene and must not be read.
struct PosedObject {
    const Actor* actor = nullptr;
    std::vector<Transform> bones;
};

// Buffers kept between passes to save allocations. Whatever a pass reads from them it must first
// have cleared, overwritten or counted.
struct PoseActorsScratch {
    std::vector<const RigAnimation*> playing;
    std::vector<PosedObject> posedObjects;
    // Carry depth first, then the Sim's index in scene.actors.
    std::vector<std::pair<int, std::size_t>> simOrder;
    std::vector<std::pair<std::uint64_t, Transform>> objectAttachments;
    std::vector<const Actor*> posedSims;
    // Instances that some actor carries as an attachment; sorted, because they are looked up by
    // binary search.
    std::vector<std::uint64_t> attachmentInstances;
    std::vector<Transform> bones;
    std::vector<LayeredClip> layers;
};

// One set per thread, so poses can be made on several threads at once. A second poseActors started
// inside a running one on the same thread would overwrite its buffers.
PoseActorsScratch& scratch() {
    thread_local PoseActorsScratch s;
    return s;
}

// Gives a pointer into the map instead of a copy; it stays good until that entry is erased or the
// map is replaced.
template <class Map, class Key>
auto* findIn(Map& map, const Key& key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// What the joint resolver reads while a pass runs.
struct PassState {
    const Scene& scene;
    const ScenePose& pose;
    PoseActorsScratch& s;
    // How many entries of s.posedObjects belong to this pass.
    std::size_t posedObjectCount = 0;
    // World placements of the Sims found so far to be carried, for the resolver and for Sims they
    // carry in turn.
    std::unordered_map<const Actor*, Transform> carried;
    std::unordered_map<const Rig*, std::vector<std::uint32_t>> boneHashes;

    // Hashes a rig's bone names once per pass, in bone order, so a position in the list is a bone
    // index. A nameless bone gets 0, which boneFrame refuses to look up.
    const std::vector<std::uint32_t>& hashesOf(const Rig& rig) {
        auto [it, made] = boneHashes.try_emplace(&rig);
        if (made) {
            it->second.reserve(rig.bones.size());
            for (const Bone& bone : rig.bones) it->second.push_back(bone.name.empty() ? 0 : dbpf::crc32(bone.name));
        }
        return it->second;
    }

    bool attachmentInstance(std::uint64_t instance) const {
        return std::binary_search(s.attachmentInstances.begin(), s.attachmentInstances.end(), instance);
    }

    std::optional<Transform> boneFrame(const Rig& rig, const std::vector<Transform>& bones, const Transform& placement,
                                       std::uint32_t hash) {
        if (hash == 0) return std::nullopt;
        const auto& hashes = hashesOf(rig);
        // The first bone with the hash wins. The double bound covers a pose with fewer bones than
        // its rig, or more.
        for (std::size_t b = 0; b < bones.size() && b < hashes.size(); ++b)
            if (hashes[b] == hash) return placement.compose(bones[b]);
        return std::nullopt;
    }

    // Finds a joint's world transform by actor id: Sims first, then posed objects, then placed
    // objects with joints. The first Sim or posed object with the id settles the answer, even if
    // that answer is none.
    std::optional<Transform> jointTransform(std::uint32_t id, std::uint32_t hash) {
        for (std::size_t i = 0; i < scene.actors.size(); ++i) {
            const Actor& actor = scene.actors[i];
            if (actor.id != id) continue;
            if (!actor.rig) return std::nullopt;
            const std::vector<Transform>* bones = nullptr;
            // Until a Sim has had its turn, the bones found here are left over from the previous
            // pass.
            for (const auto& [index, posed] : pose.simBones)
                if (index == i) {
                    bones = &posed;
                    break;
                }
            if (!bones) return std::nullopt;
            Transform placement = actor.placement;
            const bool posed = std::find(s.posedSims.begin(), s.posedSims.end(), &actor) != s.posedSims.end();
            // Bones and placement have to come from the same pass. A Sim not yet posed still has
            // its old bones, so its old placement is preferred; a posed one takes its carried
            // placement, or its own.
            const Transform* previous = posed ? nullptr : findIn(pose.actorPlacements, id);
            if (previous) placement = *previous;
            else if (const Transform* c = findIn(carried, &actor)) placement = *c;
            return boneFrame(*actor.rig, *bones, placement, hash);
        }
        for (std::size_t i = 0; i < posedObjectCount; ++i) {
            const PosedObject& posed = s.posedObjects[i];
            if (posed.actor->id != id) continue;
            Transform placement = posed.actor->placement;
            bool attached = false;
            for (const PartInstance& part : posed.actor->parts)
                attached = attached || attachmentInstance(part.instance);
            // An attached object is placed by whatever carries it, and this pass's result for that
            // is not visible here yet, so the previous pass's placement stands in.
            if (attached)
                if (const Transform* previous = findIn(pose.actorPlacements, id)) placement = *previous;
            return boneFrame(*posed.actor->rig, posed.bones, placement, hash);
        }
        for (const PlacedObject& placed : scene.placedObjects) {
            // Objects without joints are passed over, so a later one with the same id can still
            // answer.
            if (static_cast<std::uint32_t>(placed.id) != id || placed.joints.empty()) continue;
            if (hash == 0) return std::nullopt;
            for (const PlacedJoint& joint : placed.joints)
                if (joint.hash == hash) return joint.transform;
            return std::nullopt;
        }
        return std::nullopt;
    }
};

// Sims are searched before objects, so a Sim wins when both use the id.
const Actor* actorWithId(const Scene& scene, std::int32_t id) {
    for (const Actor& a : scene.actors)
        if (a.id == static_cast<std::uint32_t>(id)) return &a;
    for (const Actor& a : scene.extraActors)
        if (a.id == static_cast<std::uint32_t>(id)) return &a;
    return nullptr;
}

// Counts the carriers above an actor: 0 if nobody carries it, 2 if its carrier is itself carried.
// The limit also ends loops; two Sims carrying each other both count 4 and keep their list order.
int carryDepth(const Scene& scene, const Actor& actor) {
    int depth = 0;
    const Actor* current = &actor;
    while (depth < kDeepestCarry && current->carrierId != 0) {
        const Actor* carrier = actorWithId(scene, current->carrierId);
        if (!carrier || carrier == current) break;
        ++depth;
        current = carrier;
    }
    return depth;
}

// Tests whether the pointer lies inside extraActors, so it must be an address in the scene's own
// lists, not that of a copy.
bool isObjectActor(const Scene& scene, const Actor* actor) {
    return !scene.extraActors.empty() && actor >= scene.extraActors.data() &&
           actor < scene.extraActors.data() + scene.extraActors.size();
}

// The part's instance and its mesh, when both are in the scene.
const Mesh* partMesh(const Scene& scene, const PartInstance& part, std::int32_t& meshIndex) {
    if (part.instance >= scene.instances.size()) return nullptr;
    meshIndex = scene.instances[part.instance].mesh;
    return scene.meshAt(meshIndex);
}

// Hands out the next slot and grows the list only when it is full, so inner vectors keep their
// memory. The slot still holds old contents that the caller must overwrite, and growing can move
// the list, so the reference is good only until the next call.
template <class Slots>
auto& nextSlot(Slots& slots, std::size_t& used) {
    if (used == slots.size()) slots.emplace_back();
    return slots[used++];
}

// Records `world` for every object actor that has this instance among its parts, so that whatever
// the object carries can follow it.
void placeObjectActorsOf(const Scene& scene, std::uint64_t instance, const Transform& world,
                         std::unordered_map<std::uint32_t, Transform>& placements) {
    for (const Actor& object : scene.extraActors)
        for (const PartInstance& part : object.parts)
            if (part.instance == instance) {
                placements[object.id] = world;
                break;
            }
}

bool carriesEyes(const Mesh& mesh) {
    // The builder keeps the eye data of an eye part as its second texture coordinates.
    for (const MeshPart& part : mesh.parts)
        if (!part.uvs2.empty()) return true;
    return false;
}

} // namespace

void Mesh::skinMatrices(std::span<const std::int32_t> jointMap, const Rig& rig,
                        std::span<const RigAnimation* const> playing, const std::vector<Transform>& bones,
                        std::vector<Transform>& matrices, bool allAnimated) const {
    matrices.resize(joints.size());
    // Bones beyond the shorter of the pose and the rig are treated as missing.
    const std::size_t n = std::min(bones.size(), rig.bones.size());
    for (std::size_t i = 0; i < joints.size(); ++i) {
        const MeshJoint& joint = joints[i];
        const std::int32_t b = i < jointMap.size() ? jointMap[i] : -1;
        // A joint without a usable bone stays at its own placement instead of taking part in the
        // pose.
        if (b < 0 || static_cast<std::size_t>(b) >= n) {
            matrices[i] = joint.placement;
            continue;
        }
        const auto bi = std::size_t(b);
        bool animated = allAnimated;
        for (const RigAnimation* ra : playing) {
            if (animated) break;
            if (!ra) continue;
            // A bone counts as animated when a playing clip has a rotation or translation channel
            // for it, or lists it in an IK chain.
            animated = (bi < ra->rotationChannels.size() && ra->rotationChannels[bi] >= 0) ||
                       (bi < ra->translationChannels.size() && ra->translationChannels[bi] >= 0);
            for (const IkChain& chain : ra->ikChains)
                animated = animated || std::find(chain.bones.begin(), chain.bones.end(), b) != chain.bones.end();
        }
        const std::int32_t p = rig.bones[bi].parent;
        // A bone that no clip moves hangs from its parent by the mesh's own local placement, in
        // place of the rig's bone transform. With allAnimated this branch is never taken and the
        // posed bone is used.
        if (joint.localPlacement && p >= 0 && static_cast<std::size_t>(p) < n && !animated)
            matrices[i] = joint.placement.compose(bones[std::size_t(p)])
                              .compose(*joint.localPlacement)
                              .compose(joint.jointTransform);
        else matrices[i] = joint.placement.compose(bones[bi]).compose(joint.jointTransform);
    }
}

void Mesh::skinMatrices(std::span<const std::int32_t> jointMap, const Rig& rig, const RigAnimation* playing,
                        const std::vector<Transform>& bones, std::vector<Transform>& matrices) const {
    // The span covers just the local pointer, which lives as long as the call. Without a clip the
    // list is empty and no bone counts as animated.
    if (playing) skinMatrices(jointMap, rig, std::span<const RigAnimation* const>(&playing, 1), bones, matrices, false);
    else skinMatrices(jointMap, rig, std::span<const RigAnimation* const>(), bones, matrices, false);
}

// Fills the eye values and morph weights of one instance, starting from the last pass's so that
// they carry on over time.
void instanceMorphs(MorphTables& tables, ScenePose& previous, const Scene& scene, std::uint64_t instance,
                    std::int32_t meshIndex, std::span<const LayeredClip> layers,
                    std::span<const MorphWeight> requests) {
    const Mesh* mesh = scene.meshAt(meshIndex);
    if (!mesh) return;
    // Eye values are set once per instance and pass. They start from the previous ones, or from
    // zeros for a new instance, before the clips are applied.
    if (carriesEyes(*mesh) && !tables.eyeParams.contains(instance)) {
        std::array<float, 4> params{0, 0, 0, 0};
        if (const auto* old = findIn(previous.eyeParams, instance)) params = *old;
        clipEyeParams(layers, params);
        tables.eyeParams[instance] = params;
    }
    const auto& targets = mesh->namePairs;
    if (targets.empty()) return;
    tables.morphMeshes[instance] = meshIndex;
    std::vector<float>& weights = tables.morphWeights[instance];
    if (auto* old = findIn(previous.morphWeights, instance)) {
        const std::int32_t* oldMesh = findIn(previous.morphMeshes, instance);
        // Weights are stored by target position, so after a change of mesh they are matched again
        // by group and name. Old targets a, b with 0.2, 0.7 and new targets b, c give 0.7, 0. If
        // the old mesh is gone, the list stays empty here.
        if (oldMesh && *oldMesh != meshIndex) {
            weights.clear();
            if (const Mesh* before = scene.meshAt(*oldMesh)) {
                weights.assign(targets.size(), 0.0f);
                for (std::size_t k = 0; k < targets.size(); ++k)
                    for (std::size_t j = 0; j < before->namePairs.size() && j < old->size(); ++j)
                        if (before->namePairs[j] == targets[k]) {
                            weights[k] = (*old)[j];
                            break;
                        }
            }
        } else {
            // Moved, not copied: the old table is used up during the pass and replaced at its end.
            weights = std::move(*old);
        }
    } else if (!requests.empty()) {
        // Requests only seed an instance that has no weights from the last pass; after that the
        // carried weights stand. Names are lowercased on the request's side alone, so the mesh's
        // pairs must already be lowercase. Of several matching requests the last finite one wins.
        weights.assign(targets.size(), 0.0f);
        for (std::size_t k = 0; k < targets.size(); ++k)
            for (const MorphWeight& request : requests)
                if (std::isfinite(request.weight) && lowercase(request.group) == targets[k].first &&
                    lowercase(request.name) == targets[k].second)
                    weights[k] = request.weight;
    }
    clipMorphWeights(*mesh, layers, weights, &previous.morphChannelCache, meshIndex);
}

// Replaces the contents of `pose` with the scene's pose at `seconds`. The same ScenePose should be
// passed each time, since held joints, morph weights and previous placements are read back from
// it.
void poseActors(const Scene& scene, double seconds, ScenePose& pose) {
    const timing::Scope timed("pose actors");
    // A scene time that is no number would reach every clip's phase and fade weight.
    if (!std::isfinite(seconds)) seconds = 0;
    PoseActorsScratch& s = scratch();
    // Placements are appended, so they start empty. Skins and Sim bones are not cleared: their
    // slots are reused, and the resolver still reads the old Sim bones.
    pose.placements.clear();
    s.posedSims.clear();
    s.attachmentInstances.clear();
    for (const auto* list : {&scene.actors, &scene.extraActors})
        for (const Actor& actor : *list)
            for (const Attachment& a : actor.attachments) s.attachmentInstances.push_back(a.instance);
    // Has to be done before the first actor is posed, as the resolver and the object loop both
    // search this list.
    std::sort(s.attachmentInstances.begin(), s.attachmentInstances.end());

    std::unordered_map<std::uint32_t, std::shared_ptr<const Rig>> actorRigs;
    for (const auto* list : {&scene.actors, &scene.extraActors})
        for (const Actor& actor : *list) {
            // Joint states from another rig must not reach the new one, so they go before anything
            // reads them. Rigs are compared by address; the stored shared pointer keeps the old
            // rig alive, so a new rig can't turn up at the same address.
            if (const auto* old = findIn(pose.actorRigs, actor.id); old && *old != actor.rig) {
                pose.poseStates.erase(actor.id);
                pose.heldPoses.erase(actor.id);
            }
            actorRigs[actor.id] = actor.rig;
        }

    PassState pass{scene, pose, s, 0, {}, {}};
    // Holds `pass` by reference and is valid only while this call runs.
    const JointResolver resolver = [&pass](std::uint32_t id, std::uint32_t hash) {
        return pass.jointTransform(id, hash);
    };
    // Filled beside the tables in `pose`, which still serve as the previous pass. Moving them in
    // at the end also drops the entries of actors that have left the scene.
    std::unordered_map<std::uint32_t, std::vector<HeldJoint>> poseStates;
    std::unordered_map<std::uint32_t, std::pair<double, std::vector<HeldJoint>>> heldPoses;
    std::unordered_map<std::uint32_t, Transform> carriedPlacements, actorPlacements;
    MorphTables morphs;
    std::size_t skinCount = 0, simCount = 0;

    // Uses the playing clips and layers left in the scratch, so it must run after its actor's
    // clips are set up and before the next actor's. It returns false for a part without a mesh,
    // which then gets no placement.
    const auto skinPart = [&](const Actor& actor, const PartInstance& part, const std::vector<Transform>& bones,
                              bool allAnimated) -> bool {
        std::int32_t meshIndex = -1;
        const Mesh* mesh = partMesh(scene, part, meshIndex);
        if (!mesh) return false;
        auto& slot = nextSlot(pose.skins, skinCount);
        slot.first = part.instance;
        mesh->skinMatrices(part.jointBones, *actor.rig, s.playing, bones, slot.second, allAnimated);
        instanceMorphs(morphs, pose, scene, part.instance, meshIndex, s.layers, actor.morphs);
        return true;
    };

    // Objects come first because Sims can be carried by them and need their bones. A clip here
    // that asks for a Sim's joint gets the previous pass's.
    for (const Actor& actor : scene.extraActors) {
        if (!actor.rig) continue;
        clipsAt(actor, seconds, s.layers, s.playing, resolver, nullptr);
        std::vector<HeldJoint>& state = poseStates[actor.id];
        if (const auto* old = findIn(pose.poseStates, actor.id)) state = *old;
        actor.rig->pose(s.layers, s.bones, &state, nullptr);
        PosedObject& posed = nextSlot(s.posedObjects, pass.posedObjectCount);
        posed.actor = &actor;
        // Copied, because the scratch bones are overwritten by the next actor.
        posed.bones = s.bones;
        // Attached parts are skinned too, as skinPart is evaluated first, but their placement is
        // left to the carrier so that they aren't placed twice.
        for (const PartInstance& part : actor.parts)
            if (skinPart(actor, part, s.bones, true) && !pass.attachmentInstance(part.instance))
                pose.placements.emplace_back(part.instance, actor.placement);
    }

    s.simOrder.clear();
    for (std::size_t i = 0; i < scene.actors.size(); ++i)
        s.simOrder.emplace_back(carryDepth(scene, scene.actors[i]), i);
    // Carriers first, list order kept among equal depths (an insertion sort needs no scratch).
    for (std::size_t i = 1; i < s.simOrder.size(); ++i)
        for (std::size_t j = i; j > 0 && s.simOrder[j].first < s.simOrder[j - 1].first; --j)
            std::swap(s.simOrder[j], s.simOrder[j - 1]);

    for (const auto& [depth, index] : s.simOrder) {
        const Actor& actor = scene.actors[index];
        if (!actor.rig) continue;
        const Rig& rig = *actor.rig;
        std::optional<Transform> carried;
        if (const Actor* carrier = actor.carrierId != 0 ? actorWithId(scene, actor.carrierId) : nullptr;
            carrier && carrier != &actor && actor.carrierSlot < carrier->slotBones.size()) {
            const std::int32_t b = carrier->slotBones[actor.carrierSlot];
            const std::vector<Transform>* bones = nullptr;
            Transform base = carrier->placement;
            if (isObjectActor(scene, carrier)) {
                for (std::size_t i = 0; i < pass.posedObjectCount && !bones; ++i)
                    if (s.posedObjects[i].actor == carrier) bones = &s.posedObjects[i].bones;
                // An earlier Sim in the order may have picked this object up and moved it;
                // otherwise its own placement stands.
                if (const Transform* moved = findIn(actorPlacements, carrier->id)) base = *moved;
            } else {
                const auto carrierIndex = static_cast<std::uint64_t>(carrier - scene.actors.data());
                // Only the first simCount slots are from this pass. The carrier is among them when
                // the depth order put it earlier; if it isn't, the Sim keeps its own placement.
                for (std::size_t i = 0; i < simCount && !bones; ++i)
                    if (pose.simBones[i].first == carrierIndex) bones = &pose.simBones[i].second;
                // Starting from the carrier's carried placement makes chains add up: a Sim held by
                // a held Sim follows both.
                if (const Transform* c = findIn(pass.carried, carrier)) base = *c;
            }
            if (bones && b >= 0 && static_cast<std::size_t>(b) < bones->size()) {
                carried = base.compose((*bones)[std::size_t(b)]);
                pass.carried[&actor] = *carried;
                carriedPlacements[actor.id] = *carried;
            }
        }
        const Transform effective = carried ? *carried : actor.placement;

        if (actor.clips.empty()) {
            s.layers.clear();
            s.playing.clear();
            // Only tells the skinning which bones the base clip moves; the pose itself is made
            // further down.
            if (actor.baseClip) s.playing.push_back(actor.baseClip.get());
        } else {
            const std::vector<HeldJoint>* held = nullptr;
            const auto h =
                std::find_if(actor.clips.begin(), actor.clips.end(), [](const ActorClip& c) { return c.holdsJoints; });
            // Freezes the joints as they were when a holding clip began. For a start of 12.0, the
            // first pass at or after it copies the state left by the pass before, and later passes
            // find 12.0 stored and keep that copy. A clip with another start captures anew. Actors
            // with id 0 keep no state, so they hold nothing.
            if (actor.id != 0 && h != actor.clips.end() && seconds >= h->start) {
                std::optional<std::pair<double, std::vector<HeldJoint>>> captured;
                if (const auto* old = findIn(pose.heldPoses, actor.id); old && old->first == h->start) captured = *old;
                else if (const auto* state = findIn(pose.poseStates, actor.id)) captured.emplace(h->start, *state);
                if (captured) {
                    auto& stored = heldPoses[actor.id] = std::move(*captured);
                    if (!stored.second.empty()) held = &stored.second;
                }
            }
            clipsAt(actor, seconds, s.layers, s.playing, resolver, held);
            if (actor.id != 0) {
                std::vector<HeldJoint>& state = poseStates[actor.id];
                // Moves the old state out, so it must come after the capture above, which copies
                // from the same entry.
                if (auto* old = findIn(pose.poseStates, actor.id)) state = std::move(*old);
                rig.pose(s.layers, s.bones, &state, actor.headLook ? &actor.headLook : nullptr);
            } else {
                rig.pose(s.layers, s.bones, nullptr, nullptr);
            }
        }
        if (actor.clips.empty()) {
            const RigAnimation* base = actor.baseClip.get();
            float baseTime = 0;
            if (base && base->animation && base->animation->length > 0) {
                // Scene time is in seconds and the clip phase takes milliseconds: 12.5 with a
                // start of 12 gives 500. Before the start the elapsed time counts as 0. Without a
                // base clip poseRig still runs, with a null clip at time 0.
                const double elapsed = seconds - actor.baseStart;
                baseTime = clipPhase(base->animation->length, elapsed > 0 ? elapsed * 1000.0 : 0.0, actor.baseRate,
                                     actor.baseLoops);
            }
            poseRig(rig, base, baseTime, s.bones, nullptr);
        }
        for (const PartInstance& part : actor.parts)
            if (skinPart(actor, part, s.bones, false)) pose.placements.emplace_back(part.instance, effective);
        auto& slot = nextSlot(pose.simBones, simCount);
        slot.first = index;
        slot.second = s.bones;
        // Marks the switch for the resolver: from here on this Sim's new bones go with its new
        // placement.
        s.posedSims.push_back(&actor);
        actorPlacements[actor.id] = effective;
        for (const Attachment& a : actor.attachments) {
            // An attachment without a valid bone hangs from the Sim's placement. For objects,
            // below, such an attachment is skipped.
            const bool onBone = a.bone >= 0 && static_cast<std::size_t>(a.bone) < s.bones.size();
            const Transform base = onBone ? effective.compose(s.bones[std::size_t(a.bone)]) : effective;
            const Transform world = base.compose(a.offset);
            pose.placements.emplace_back(a.instance, world);
            placeObjectActorsOf(scene, a.instance, world, actorPlacements);
        }
    }

    s.objectAttachments.clear();
    // Repeats until nothing moves, since an object may be listed before the one that carries it.
    // With a tray listed before its table, round one places the cup from the tray's old spot and
    // then moves the tray, round two corrects the cup, and round three finds no change.
    // Attachments that form a loop stop at the limit.
    for (int round = 0; round < kAttachmentPasses; ++round) {
        bool changed = false;
        for (std::size_t i = 0; i < pass.posedObjectCount; ++i) {
            const PosedObject& posed = s.posedObjects[i];
            if (posed.actor->attachments.empty()) continue;
            const Transform* moved = findIn(actorPlacements, posed.actor->id);
            const Transform placement = moved ? *moved : posed.actor->placement;
            for (const Attachment& a : posed.actor->attachments) {
                if (a.bone < 0 || static_cast<std::size_t>(a.bone) >= posed.bones.size()) continue;
                const Transform world = placement.compose(posed.bones[std::size_t(a.bone)]).compose(a.offset);
                // One entry per instance, updated in place, so repeated rounds don't add a second
                // placement.
                auto at = std::find_if(s.objectAttachments.begin(), s.objectAttachments.end(),
                                       [&](const auto& e) { return e.first == a.instance; });
                if (at == s.objectAttachments.end()) {
                    s.objectAttachments.emplace_back(a.instance, world);
                } else if (at->second != world) {
                    at->second = world;
                } else {
                    continue;
                }
                changed = true;
                placeObjectActorsOf(scene, a.instance, world, actorPlacements);
            }
        }
        if (!changed) break;
    }

    // Added only now, when the transforms have settled.
    pose.placements.insert(pose.placements.end(), s.objectAttachments.begin(), s.objectAttachments.end());
    // Cuts off slots left from a pass with more Sims or skins; readers of `pose` would otherwise
    // take them as current.
    pose.simBones.resize(simCount);
    pose.skins.resize(skinCount);
    // Nothing may read the previous pass after this point, as its tables are replaced here.
    pose.poseStates = std::move(poseStates);
    pose.heldPoses = std::move(heldPoses);
    pose.morphWeights = std::move(morphs.morphWeights);
    pose.morphMeshes = std::move(morphs.morphMeshes);
    pose.eyeParams = std::move(morphs.eyeParams);
    pose.carriedPlacements = std::move(carriedPlacements);
    pose.actorPlacements = std::move(actorPlacements);
    pose.actorRigs = std::move(actorRigs);
    // Bones of objects that were not posed this time are removed. The remaining entries are
    // overwritten below and can reuse their memory.
    for (auto it = pose.objectBones.begin(); it != pose.objectBones.end();) {
        bool posed = false;
        for (std::size_t i = 0; i < pass.posedObjectCount && !posed; ++i)
            posed = s.posedObjects[i].actor->id == it->first;
        it = posed ? std::next(it) : pose.objectBones.erase(it);
    }
    for (std::size_t i = 0; i < pass.posedObjectCount; ++i)
        pose.objectBones[s.posedObjects[i].actor->id] = s.posedObjects[i].bones;
}

} // namespace ts2::scene

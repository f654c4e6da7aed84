/*
 * Builds one Sim's part instances and poses its skeleton, using a cache of rigs and of clips bound
 * to them. makeActor takes the rig and base clip from the cache, switches to a private copy of the
 * rig if parts adjust its bones, and poses it. It then makes the skin composites once for the
 * whole look, and for each part settles the override materials, makes the mesh and adds an
 * instance. Materials must be settled before the mesh, which is made from the override pairs.
 */
#include "scene/sim_actor.hpp"

#include "scene/builder.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/sim_animations.hpp"
#include "scene/sim_materials.hpp"
#include "scene/sims.hpp"

#include <algorithm>

namespace ts2::scene {

// The float in the key is compared exactly, so 0.94f and a value a hair away from it give two
// rigs.
std::shared_ptr<const Rig> RigCache::rig(const std::string& skeleton, float stretch, bool armRule) {
    if (skeleton.empty()) return nullptr;
    auto& entry = rigs[{armRule, stretch, skeleton}];
    if (!entry) {
        Rig made = loadRig(*assets, skeleton);
        if (armRule) made.markArmBones();
        made = stretchRig(std::move(made), stretch);
        // A rig without bones is not stored: the entry stays null, and so does the result.
        if (!made.bones.empty()) entry = std::make_shared<const Rig>(std::move(made));
    }
    return entry;
}

std::shared_ptr<const RigAnimation> RigCache::rigAnimation(const std::string& skeleton, float stretch,
                                                           const std::string& animation, bool armRule) {
    const auto bound = rig(skeleton, stretch, armRule);
    if (!bound || animation.empty()) return nullptr;
    // The clip is bound to the cached, unadjusted rig, so its key holds that rig's whole key
    // beside the animation name.
    auto& entry = rigAnimations[{animation, {armRule, stretch, skeleton}}];
    if (!entry)
        if (auto read = readAnimation(*assets, animation))
            entry = std::make_shared<const RigAnimation>(
                bindAnimation(*bound, std::make_shared<const anim::Animation>(std::move(*read)), false));
    return entry;
}

void Rig::adjustFor(const SimLook& look) {
    std::vector<const SimPart*> parts;
    for (const auto& part : look.parts) parts.push_back(&part);
    // Adjustments run in ascending kind, and the stable sort keeps parts of one kind in look
    // order: kinds 8, 4, 4 run as first 4, second 4, then 8.
    std::stable_sort(parts.begin(), parts.end(), [](const SimPart* a, const SimPart* b) { return a->kind < b->kind; });
    for (const SimPart* part : parts) applyAdjustments(part->boneAdjustments);
}

Actor makeActor(SceneBuilder& builder, RigCache& rigs, const SimLook& look, const Transform& placement, int level,
                const std::string& name, const std::string& animation, std::vector<Transform>& bones) {
    Actor actor;
    actor.age = look.age;
    actor.gender = look.gender;
    actor.placement = placement;
    const bool armRule = look.age == 4 && look.species == 1;
    actor.rig = rigs.rig(look.skeleton, look.stretch, armRule);
    actor.baseClip = rigs.rigAnimation(look.skeleton, look.stretch, animation, armRule);
    const bool adjusted =
        std::any_of(look.parts.begin(), look.parts.end(), [](const SimPart& p) { return !p.boneAdjustments.empty(); });
    // An adjusted rig is the actor's own; the cached one, and the base clip bound to it, stay.
    if (actor.rig && adjusted) {
        Rig own = *actor.rig;
        own.adjustFor(look);
        actor.rig = std::make_shared<const Rig>(std::move(own));
    }
    // Without a base clip the pose gets a null clip; without a rig, bones stays as the caller
    // passed it.
    if (actor.rig) poseRig(*actor.rig, actor.baseClip.get(), 0, bones, nullptr);
    const SkinComposites composites = lookCompositeMaterials(builder, builder.assets, look, {});
    const bool markedSkin = usesSkinShading(look.skinColor);
    for (std::size_t p = 0; p < look.parts.size(); ++p) {
        const SimPart& part = look.parts[p];
        // The pairs keep the order of part.overrides, so o indexes both. The composite look-up by
        // {p, o} relies on that.
        OverridePairs pairs;
        for (const auto& o : part.overrides) pairs.emplace_back(o.material, o.subset);
        for (std::size_t o = 0; o < pairs.size(); ++o) {
            auto& material = pairs[o].first;
            if (part.kind == 1) {
                // The look's own hair layer is left as it is, since layering it would put its
                // texture under itself.
                if (lowercase(pairs[o].second) == "hair" && material != look.category128Materials[0])
                    material = lookHairMaterial(builder, builder.assets, look, material);
            } else if (part.kind == 2) {
                material = lookSkinMaterial(builder, look, material);
            } else if (const auto it = composites.find({p, o}); it != composites.end()) {
                material = it->second;
            }
        }
        const scenegraph::Link* variant = part.modelKey ? &*part.modelKey : nullptr;
        const bool hair = part.kind == 1;
        const int mesh = actor.rig ? builder.skinnedMesh(part.model, pairs, part.edit.get(), variant, hair)
                                   : builder.modelMeshWithMaterials(part.model, pairs, part.edit.get(), variant, hair);
        const std::size_t index = builder.scene.instances.size();
        Instance* instance =
            builder.addInstance(mesh, name + " " + part.model, placement, instance_kind::object, level);
        if (!instance) continue;
        instance->actor = 1;
        instance->shading = 3;
        instance->lightGroup = 1;
        instance->shaderFlag = markedSkin ? 1 : 0;
        instance->noJoin = true;
        const Mesh& made = builder.scene.meshes[static_cast<std::size_t>(mesh)];
        // A part without joints, or one made without a rig, still has its instance in the scene
        // but is not listed among the parts the rig drives.
        if (actor.rig && !made.joints.empty()) actor.parts.push_back({index, jointBones(made, *actor.rig)});
    }
    return actor;
}

} // namespace ts2::scene

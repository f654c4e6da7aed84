/*
 * Builds actors from Sim looks over a small written install and checks what lands in the scene. A
 * look names a skeleton and parts; makeActor takes the rig from the RigCache, adds an instance for
 * each part that can be made to the builder's scene, and fills the caller's list of bone
 * transforms. The install must be written before Assets opens it, and the builder and cache both
 * work on that same Assets. The tests follow rig sharing, material layering, bone adjustments and
 * the case without a skeleton.
 */
#include "scene/sim_actor.hpp"

#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/sims.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

namespace ts2::scene {
namespace {

// Every model and material goes into the images before finish() writes them, because Assets is
// made from the written packages. The body and hair are skinned on a bone; the prop is a plain
// model, for the actor that has no rig.
struct ActorInstall : simbody::BodyInstall {
    ActorInstall() {
        simbody::putSkeleton(models, "auskel", {"root_trans", "l_upperarm", "spine"});
        simbody::putSkinnedModel(models, "body", {{"body", "body_mat"}});
        simbody::putSkinnedModel(models, "hair", {{"hair", "hair_mat"}});
        simbody::putModel(models, "prop", {{"all", "body_mat"}});
        for (const char* m : {"body_mat", "hair_mat", "tone_mat"}) simbody::putSimMaterial(models, m);
        finish();
    }
};

SimPart part(std::uint32_t kind, const std::string& model, std::vector<MaterialOverride> overrides) {
    SimPart p;
    p.kind = kind;
    p.model = model;
    p.overrides = std::move(overrides);
    return p;
}

// The hair stands first in the list, so parts[0] of a finished actor is the hair and parts[1] the
// body. The hair's subset is in capitals to show that case doesn't matter when subsets are
// matched.
SimLook adult() {
    SimLook look;
    look.age = 8;
    look.gender = 2;
    look.skeleton = "auskel";
    look.parts = {part(1, "hair", {{"hair_mat", "HAIR"}}), part(8, "body", {{"body_mat", "body"}})};
    return look;
}

TEST(SimActors, RigsFromTheCacheByArmRuleAndStretch) {
    ActorInstall install;
    Assets assets(install.install());
    RigCache cache(assets);
    const auto plain = cache.rig("auskel", 1.0f, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(cache.rig("auskel", 1.0f, false), plain);
    // The arm rule and the stretch are both part of the cache's key, so a change in either gives
    // another rig, while equal arguments give the same pointer.
    EXPECT_NE(cache.rig("auskel", 1.0f, true), plain);
    EXPECT_NE(cache.rig("auskel", 0.94f, false), plain);
    EXPECT_FLOAT_EQ(cache.rig("auskel", 0.94f, false)->stretch, 0.94f);
    EXPECT_EQ(cache.rig("", 1.0f, false), nullptr);
    EXPECT_EQ(cache.rig("nowhere", 1.0f, false), nullptr);
    // The four entries are the plain rig, the one with the arm rule, the one stretched to 0.94 and
    // the empty one for "nowhere". The empty name adds no entry.
    EXPECT_EQ(cache.rigs.size(), 4u); // the failed load is kept empty and tried again
    EXPECT_EQ(cache.rigAnimation("auskel", 1.0f, "missing", false), nullptr);
    EXPECT_EQ(cache.rigAnimation("nowhere", 1.0f, "missing", false), nullptr);
}

TEST(SimActors, AnActorsPartsMaterialsAndBones) {
    ActorInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    RigCache cache(assets);
    SimLook look = adult();
    look.skinColor = "6BAF064A-85AD-4E37-8D81-A987E9F8DA46";
    look.category128Materials[0] = "tone_mat";
    std::vector<Transform> bones;
    const Transform placement = Transform::fromPositionYaw(3, 4, 0, 0);
    // The "7" becomes the start of each instance's name, the 2 its level, and the empty text asks
    // for no base clip.
    const Actor actor = makeActor(builder, cache, look, placement, 2, "7", "", bones);
    ASSERT_TRUE(actor.rig);
    EXPECT_EQ(actor.rig, cache.rig("auskel", 1.0f, false));
    EXPECT_FALSE(actor.baseClip);
    EXPECT_EQ(actor.age, 8u);
    EXPECT_EQ(actor.gender, 2u);
    EXPECT_EQ(actor.id, 0u);
    // makeActor leaves one transform per rig bone in the caller's list.
    EXPECT_EQ(bones.size(), actor.rig->bones.size());
    ASSERT_EQ(actor.parts.size(), 2u);
    for (const auto& p : actor.parts) {
        const Instance& instance = builder.scene.instances[p.instance];
        // The first actor is number 1 in its instances, not 0.
        EXPECT_EQ(instance.actor, 1);
        EXPECT_EQ(instance.shading, 3);
        EXPECT_EQ(instance.lightGroup, 1);
        EXPECT_EQ(instance.shaderFlag, 1); // the marked skin, written in capitals
        EXPECT_EQ(instance.level, 2);
        EXPECT_EQ(instance.kind, instance_kind::object);
        // The fixture skins its models on root_trans alone, so each part has one joint, mapped to
        // that bone's index in the actor's rig.
        EXPECT_EQ(p.jointBones, std::vector<std::int32_t>{actor.rig->boneIndex("root_trans")});
    }
    EXPECT_EQ(builder.scene.instances[actor.parts[0].instance].name, "7 hair");
    // The hair's subset "HAIR" counts as "hair": its material takes the hair tone's layers.
    const auto& hairMesh =
        builder.scene.meshes[static_cast<std::size_t>(builder.scene.instances[actor.parts[0].instance].mesh)];
    // Stops here if the mesh has no part, since the next line reads its first one.
    ASSERT_FALSE(hairMesh.parts.empty());
    EXPECT_EQ(builder.scene.materials[static_cast<std::size_t>(hairMesh.parts[0].material)].name, "_tone_mat_hair_mat");

    // The same look again shares the rig; a hair whose material is the hair key keeps it.
    look.category128Materials[0] = "hair_mat";
    look.skinColor = "00000002-0000-0000-0000-000000000000";
    const Actor second = makeActor(builder, cache, look, placement, 0, "8", "", bones);
    EXPECT_EQ(second.rig, actor.rig);
    // The mesh is looked up afresh, because the second makeActor may have grown the scene's mesh
    // list and moved its elements.
    const auto& kept =
        builder.scene.meshes[static_cast<std::size_t>(builder.scene.instances[second.parts[0].instance].mesh)];
    EXPECT_EQ(builder.scene.materials[static_cast<std::size_t>(kept.parts[0].material)].name, "hair_mat");
    EXPECT_EQ(builder.scene.instances[second.parts[0].instance].shaderFlag, 0);
}

TEST(SimActors, BoneAdjustmentsMakeTheActorsOwnRig) {
    ActorInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    RigCache cache(assets);
    SimLook look = adult();
    look.parts.push_back(part(3, "body", {}));
    BoneAdjustment early{"spine", Vec3{1, 0, 0}, std::nullopt}, late{"spine", Vec3{2, 0, 0}, std::nullopt};
    look.parts[2].boneAdjustments = {early}; // kind 3: applied after kind 1
    look.parts[0].boneAdjustments = {late};
    std::vector<Transform> bones;
    const Actor actor = makeActor(builder, cache, look, {}, 0, "a", "", bones);
    ASSERT_TRUE(actor.rig);
    // Adjusted bones must not reach other actors, so this actor gets a rig apart from the cached
    // one, which still has the spine at x = 0 below.
    EXPECT_NE(actor.rig, cache.rig("auskel", 1.0f, false));
    const auto spine = static_cast<std::size_t>(actor.rig->boneIndex("spine"));
    // Kind 1 puts the spine at x = 2 and kind 3 then puts it at 1. The result is 1 and not 3, so a
    // later adjustment replaces the translation instead of adding to it.
    EXPECT_FLOAT_EQ(actor.rig->bones[spine].translation[0], 1.0f);
    EXPECT_FLOAT_EQ(cache.rig("auskel", 1.0f, false)->bones[spine].translation[0], 0.0f);
    // A part of a model that can't be made gets no instance.
    look.parts.push_back(part(4, "nowhere", {}));
    // The count is taken before the call: four parts are asked for, "nowhere" fails, and the other
    // three are still made.
    const std::size_t before = builder.scene.instances.size();
    EXPECT_EQ(makeActor(builder, cache, look, {}, 0, "b", "", bones).parts.size(), 3u);
    EXPECT_EQ(builder.scene.instances.size(), before + 3);
}

TEST(SimActors, WithoutASkeletonThePartsStandUnskinned) {
    ActorInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    RigCache cache(assets);
    SimLook look = adult();
    look.skeleton = "";
    look.parts = {part(8, "prop", {})};
    std::vector<Transform> bones;
    const Actor actor = makeActor(builder, cache, look, {}, 0, "c", "", bones);
    // Without a rig the actor lists no parts and no bones, yet the prop still gets its instance in
    // the scene, marked with the actor's number.
    EXPECT_FALSE(actor.rig);
    EXPECT_TRUE(actor.parts.empty());
    EXPECT_TRUE(bones.empty());
    ASSERT_EQ(builder.scene.instances.size(), 1u);
    EXPECT_EQ(builder.scene.instances[0].actor, 1);
    EXPECT_EQ(builder.scene.instances[0].name, "c prop");
}

} // namespace
} // namespace ts2::scene

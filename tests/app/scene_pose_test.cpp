// The scene step hands the renderer what posing the scene's actors made: the scene time, the
// skinning matrices, morph weights and eye parameters of every posed part and the placements of
// parts and attachments (a recording renderer, nothing drawn).

#include "app/viewer.hpp"

#include "scene/pose_actors.hpp"
#include "scene/scene.hpp"
#include "support/render_state_only.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace app {
namespace {

using ts2::scene::Transform;

struct Recorder : ts2::test::StateOnly {
    std::map<std::size_t, std::vector<Transform>> bones;
    std::map<std::size_t, std::vector<float>> morphs;
    std::map<std::size_t, std::array<float, 4>> params;
    std::map<std::size_t, Transform> placed;
    void setInstanceBones(std::size_t index, const std::vector<Transform>& b) override { bones[index] = b; }
    void setInstanceMorphs(std::size_t index, const std::vector<float>& w) override { morphs[index] = w; }
    void setInstanceParams(std::size_t index, const std::array<float, 4>& p) override { params[index] = p; }
    void setInstancePlacement(std::size_t index, const Transform& t) override { placed[index] = t; }
};

ts2::anim::Channel channel(std::string name, std::uint32_t kind, std::vector<float> values) {
    ts2::anim::Channel c{std::move(name), 0x8000u | (15u << 25) | (kind << 22), {}};
    for (const float v : values) c.curves.push_back({{{0, v, 0, 0}}});
    return c;
}

} // namespace

TEST(ScenePoseHandOver, ThePosedActorsReachTheRenderer) {
    ts2::scene::Scene scene;
    auto rig = std::make_shared<ts2::scene::Rig>();
    rig->bones.resize(3);
    rig->bones[1].name = "spine";
    rig->bones[1].parent = 0;
    rig->bones[2].name = "head";
    rig->bones[2].parent = 1;
    rig->bones[2].translation = {0, 1, 0};
    ts2::scene::Mesh mesh;
    mesh.joints = {{"spine", {}, {}, {}}, {"head", {}, {}, {}}};
    mesh.parts.resize(1);
    mesh.parts[0].uvs2 = {0, 0}; // an eye part
    mesh.namePairs = {{"face", "smile"}};
    scene.meshes.push_back(mesh);
    scene.instances.resize(2);
    scene.instances[0].mesh = 0;
    auto a = std::make_shared<ts2::anim::Animation>();
    a->length = 1000;
    a->headerValues[6] = 1;
    a->channels = {channel("spine", 3, {0, 0, 90})};
    a->sideParts = {{9, "eyes", {channel("l_eyestretch", 0, {0.4f})}}, {7, "*", {channel("smile", 0, {0.7f})}}};
    ts2::scene::ActorClip clip;
    clip.animation = std::make_shared<const ts2::scene::RigAnimation>(ts2::scene::bindAnimation(*rig, a, false));
    ts2::scene::Actor actor;
    actor.id = 4;
    actor.rig = rig;
    actor.placement = Transform::fromPositionYaw(3, 0, 0, 0);
    actor.parts = {{0, ts2::scene::jointBones(scene.meshes[0], *rig)}};
    actor.attachments = {{1, 2, {}}};
    actor.clips = {clip};
    scene.actors.push_back(actor);

    Recorder renderer;
    ts2::scene::ScenePose pose;
    updateScenePose(scene, 1.25, renderer, pose);
    EXPECT_EQ(renderer.sceneTime, 1.25);
    ASSERT_EQ(renderer.bones.size(), 1u);
    EXPECT_EQ(renderer.bones.at(0), pose.skins.at(0).second);
    // The head is one unit up the spine, which the clip turned to -x.
    const auto& head = renderer.bones.at(0)[1];
    EXPECT_NEAR(head.m[3], -1, 1e-6f);
    EXPECT_EQ(renderer.morphs.at(0), (std::vector<float>{0.7f}));
    EXPECT_FLOAT_EQ(renderer.params.at(0)[2], 0.4f);
    EXPECT_EQ(renderer.placed.at(0), actor.placement);
    // The attachment on the head: at the placement, one unit along -x.
    EXPECT_NEAR(renderer.placed.at(1).m[3], 2, 1e-6f);
}

} // namespace app

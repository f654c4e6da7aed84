// The family picture drawn from hand-made actors on a stage through a recording renderer: only
// the posed actors shown, the stage's camera and lights, the pose clips asked by name, the
// ground shadow laid over the premultiplied picture.

#include "app/game/family_picture.hpp"

#include "scene/assets.hpp"
#include "support/recording_renderer.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

using namespace ts2::scene;

namespace {

std::shared_ptr<const Rig> oneBoneRig() {
    Rig rig;
    Bone root;
    root.name = "root";
    rig.bones = {root};
    return std::make_shared<const Rig>(std::move(rig));
}

// A 1.8 tall skinned slab standing on the ground at the origin.
Mesh body() {
    Mesh mesh;
    MeshPart part;
    part.positions = {-0.3f, 0, 0, 0.3f, 0, 0, 0.3f, 0, 1.8f, -0.3f, 0, 1.8f};
    part.indices = {0, 1, 2, 0, 2, 3};
    for (int v = 0; v < 4; ++v) {
        part.boneIndices.insert(part.boneIndices.end(), {0, 255, 255, 255});
        part.boneWeights.insert(part.boneWeights.end(), {1, 0, 0, 0});
    }
    mesh.parts = {part};
    mesh.joints = {{"root", {}, {}, {}}};
    return mesh;
}

struct FamilyPictureDrawing : public ::testing::Test {
    ts2::test::TempFolder folder;
    Assets assets{folder.path()};
    AnimationCache animations{assets};
    ts2::test::RecordingRenderer renderer;
    Scene scene;
    FamilyPictureStage stage;

    void SetUp() override {
        scene.meshes = {body()};
        scene.instances.resize(4);
        for (auto& instance : scene.instances) instance.mesh = 0;
        stage.camera.eye = {0, -6, 1.5f};
        stage.camera.target = {0, 0, 0.9f};
        stage.camera.verticalFov = 0.6f;
        stage.camera.nearPlane = 0.5f;
        stage.camera.farPlane = 30;
        stage.camera.lighting.ambient = {0.5f, 0.5f, 0.5f};
    }
    app::PictureActor actor(std::uint64_t instance, const std::string& animation, float x) {
        app::PictureActor a;
        a.actor.rig = oneBoneRig();
        a.actor.parts = {{instance, {0}}};
        a.animation = animation;
        scene.instances[instance].placement = Transform::fromPositionYaw(x, 0, 0, 0);
        return a;
    }
};

} // namespace

TEST(FamilyPictureNames, PoseClipsLoseTheirAnimEnding) {
    EXPECT_EQ(app::poseClipName("a2a-couple-simA-portraitPose-kissCheek_anim"),
              "a2a-couple-simA-portraitPose-kissCheek");
    EXPECT_EQ(app::poseClipName("a-solo-male-portraitPose-slot02"), "a-solo-male-portraitPose-slot02");
    EXPECT_EQ(app::poseClipName("_anim"), "");
    EXPECT_EQ(app::poseClipName("anim"), "anim");
}

TEST_F(FamilyPictureDrawing, OnlyThePosedActorsAreDrawnFromTheStageCameraWithTheirShadow) {
    std::vector<app::PictureActor> actors = {actor(1, "a2a-couple-simA-portraitPose-kissCheek", -0.5f),
                                             actor(3, "a2a-couple-simB-portraitPose-kissCheek", 0.5f)};
    app::PictureActor rigless = actor(2, "none", 0);
    rigless.actor.rig.reset();
    actors.insert(actors.begin() + 1, rigless);
    const auto picture = app::drawFamilyPicture(scene, renderer, animations, actors, stage);
    ASSERT_TRUE(picture);
    ASSERT_EQ(renderer.pictures.size(), 1u);
    const auto& call = renderer.pictures[0];
    EXPECT_EQ(call.shown, (std::vector<std::uint8_t>{0, 1, 0, 1}));
    EXPECT_EQ(call.width, 512u);
    EXPECT_EQ(call.height, 512u);
    EXPECT_EQ(call.camera.eye, stage.camera.eye);
    EXPECT_EQ(call.camera.near, 0.5f);
    ASSERT_TRUE(call.lighting);
    EXPECT_EQ(*call.lighting, stage.camera.lighting);
    EXPECT_TRUE(
        animations.rigAnimations.contains({actors[0].actor.rig.get(), "a2a-couple-simA-portraitPose-kissCheek", 0}));
    ASSERT_EQ(renderer.bones.size(), 2u);

    // The picture stays premultiplied: where no shadow falls (the sky above the horizon) the
    // renderer's colour is kept as it is; at the Sims' feet the ground is darkened.
    ASSERT_EQ(picture->width, 512);
    const auto at = [&](int x, int y) { return &picture->rgba[std::size_t(y * 512 + x) * 4]; };
    EXPECT_EQ(at(256, 2)[0], 50);
    EXPECT_EQ(at(256, 2)[3], 128);
    int darkened = 0;
    for (int y = 256; y < 512; ++y)
        for (int x = 0; x < 512; ++x) darkened += at(x, y)[3] > 128 ? 1 : 0;
    EXPECT_GT(darkened, 100);
}

TEST_F(FamilyPictureDrawing, NoPosedActorOrNoPictureDrawsNothing) {
    std::vector<app::PictureActor> none;
    EXPECT_FALSE(app::drawFamilyPicture(scene, renderer, animations, none, stage));
    auto meshless = actor(1, "pose", 0);
    scene.instances[1].mesh = -1;
    EXPECT_FALSE(app::drawFamilyPicture(scene, renderer, animations, {meshless}, stage));
    EXPECT_TRUE(renderer.pictures.empty());
    EXPECT_TRUE(renderer.shownLists.empty());
    scene.instances[1].mesh = 0;
    renderer.drawsNothing = true;
    EXPECT_FALSE(app::drawFamilyPicture(scene, renderer, animations, {actor(1, "pose", 0)}, stage));
}

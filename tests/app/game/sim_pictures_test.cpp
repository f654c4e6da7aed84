// Single Sims drawn into pictures through a recording renderer: what is shown and handed over,
// the camera and lighting asked for, the random UI pose, the straight alpha of the result and
// the cases that draw nothing.

#include "app/game/sim_pictures.hpp"

#include "scene/assets.hpp"
#include "support/recording_renderer.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace ts2::scene;

namespace {

// A rig of two bones, with the head a child of bone 0 and 1.5 above it.
std::shared_ptr<const Rig> simRig() {
    Rig rig;
    Bone root, head;
    root.name = "root";
    head.name = "head";
    head.parent = 0;
    head.translation = {0, 0, 1.5f};
    rig.bones = {root, head};
    return std::make_shared<const Rig>(std::move(rig));
}

// Members are built in the order they are declared, and each of the first three needs the one
// before: the assets read the folder and the animation cache reads the assets. Reordering them
// would hand over an object that isn't built yet.
struct SimPictureDrawing : public ::testing::Test {
    ts2::test::TempFolder folder;
    Assets assets{folder.path()};
    AnimationCache animations{assets};
    ts2::test::RecordingRenderer renderer;
    Scene scene;
    Actor actor;

    void SetUp() override {
        Mesh mesh;
        MeshPart part;
        part.positions = {0, 0, 0};
        mesh.parts = {part};
        mesh.joints = {{"head", {}, {}, {}}};
        // One name pair gives the mesh one morph, which is why the standing picture expects a
        // single weight.
        mesh.namePairs = {{"face", "smile"}};
        scene.meshes = {mesh};
        // Instance 1 is the Sim's; 0 and 2 belong to the lot.
        scene.instances.resize(3);
        // The lot's instances get a mesh too, so only the shown list keeps them out of a picture.
        for (auto& instance : scene.instances) instance.mesh = 0;
        actor.id = 7;
        actor.age = 8;
        actor.gender = 1;
        actor.rig = simRig();
        // jointBones matches the mesh's joints to the rig's bones, so the joints and the rig must
        // both be set before this line.
        actor.parts = {{1, jointBones(mesh, *actor.rig)}};
    }
};

} // namespace

TEST_F(SimPictureDrawing, AStandingPictureShowsOnlyTheActorAndComesBackWithStraightAlpha) {
    const auto picture =
        app::drawStandingPicture(scene, renderer, animations, actor, "a-pose-neutral-stand", 64, 32, 0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 64);
    EXPECT_EQ(picture->height, 32);
    // (50, 100, 25) at alpha 128, divided by the alpha and rounded.
    EXPECT_EQ(picture->rgba[0], 100);
    // The renderer returns colors already multiplied by alpha. Undoing that gives 50 * 255 / 128 =
    // 99.6, 100 * 255 / 128 = 199.2 and 25 * 255 / 128 = 49.8, rounded to 100, 199 and 50, while
    // alpha stays 128.
    EXPECT_EQ(picture->rgba[1], 199);
    EXPECT_EQ(picture->rgba[2], 50);
    EXPECT_EQ(picture->rgba[3], 128);
    ASSERT_EQ(renderer.pictures.size(), 1u);
    const auto& call = renderer.pictures[0];
    // One byte per scene instance, with 1 only for the actor's part.
    EXPECT_EQ(call.shown, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(call.width, 64u);
    EXPECT_EQ(call.height, 32u);
    EXPECT_EQ(call.camera.horizontalFov, 0.0f);
    EXPECT_EQ(call.camera.orthoLeft, 0.0f);
    EXPECT_GT(call.camera.near, 0.0f);
    EXPECT_NEAR(call.camera.eye[2], 1.55f, 1e-5);
    ASSERT_TRUE(call.lighting);
    EXPECT_EQ(call.lighting->lights.size(), 5u);
    // Only the actor's one part is posed, under its scene instance index and not its place in the
    // part list.
    ASSERT_EQ(renderer.bones.size(), 1u);
    EXPECT_EQ(renderer.bones[0].first, 1u);
    ASSERT_EQ(renderer.morphs.size(), 1u);
    EXPECT_EQ(renderer.morphs[0].second, std::vector<float>{0});
    EXPECT_TRUE(renderer.params.empty());
    // The pose was asked of the animation cache by its name, for this rig, unmirrored.
    EXPECT_TRUE(animations.rigAnimations.contains({actor.rig.get(), "a-pose-neutral-stand", 0}));
}

// Eye, clip planes, field of view and lighting pass through to the renderer unchanged, while the
// size is fixed at 256 by 256.
TEST_F(SimPictureDrawing, ACreateASimThumbnailTakesTheGivenCamera) {
    PictureCamera camera;
    camera.eye = {0, 3, 1.5f};
    camera.target = {0, 0, 1.5f};
    camera.verticalFov = 0.5f;
    camera.nearPlane = 0.5f;
    camera.farPlane = 9;
    camera.lighting.ambient = {0.25f, 0.25f, 0.25f};
    ASSERT_TRUE(app::drawCasThumbnail(scene, renderer, animations, actor, casPose(3), camera));
    const auto& call = renderer.pictures.at(0);
    EXPECT_EQ(call.width, 256u);
    EXPECT_EQ(call.height, 256u);
    EXPECT_EQ(call.camera.eye, camera.eye);
    EXPECT_EQ(call.camera.far, 9.0f);
    EXPECT_EQ(call.camera.near, 0.5f);
    EXPECT_EQ(call.camera.verticalFov, 0.5f);
    ASSERT_TRUE(call.lighting);
    EXPECT_EQ(*call.lighting, camera.lighting);
    EXPECT_TRUE(animations.rigAnimations.contains({actor.rig.get(), "a-pose-neutral-stand-CAS", 0}));
}

TEST_F(SimPictureDrawing, TheUiPortraitPicksItsPoseWithTheCallersGenerator) {
    // Two generators with the same seed give the same numbers, so the second predicts the pose the
    // first will choose. The prediction holds only while the drawing's first draw is one uniform
    // number from 1 to 8; another draw before it or another range would change the pose name.
    std::mt19937 random(1234);
    std::mt19937 same(1234);
    const int n = std::uniform_int_distribution<int>(1, 8)(same);
    ASSERT_TRUE(app::drawUiPosePicture(scene, renderer, animations, actor, random));
    EXPECT_TRUE(animations.rigAnimations.contains({actor.rig.get(), uiPoseName(8, 1, n), 0}));
    EXPECT_EQ(renderer.pictures.at(0).width, 256u);
}

TEST_F(SimPictureDrawing, ByIdTheLastActorOfThatIdIsDrawn) {
    Actor other = actor;
    other.parts = {{2, actor.parts[0].jointBones}};
    // Both actors have id 7 but show different instances, 1 and 2, so the shown list tells which
    // was drawn.
    scene.actors = {actor, other};
    std::mt19937 random(1);
    ASSERT_TRUE(app::drawUiPosePictureById(scene, renderer, animations, 7, random));
    EXPECT_EQ(renderer.pictures.at(0).shown, (std::vector<uint8_t>{0, 0, 1}));
    // No actor has id 0 or 8, so both calls return nothing before reaching the renderer, and the
    // picture count stays at one.
    EXPECT_FALSE(app::drawUiPosePictureById(scene, renderer, animations, 0, random));
    EXPECT_FALSE(app::drawUiPosePictureById(scene, renderer, animations, 8, random));
    EXPECT_EQ(renderer.pictures.size(), 1u);
}

TEST_F(SimPictureDrawing, NothingIsDrawnWithoutAPosableActorOrAPicture) {
    EXPECT_FALSE(app::drawStandingPicture(scene, renderer, animations, actor, "stand", 0, 32, 0));
    EXPECT_FALSE(app::drawStandingPicture(scene, renderer, animations, actor, "stand", 32, 0, 0));
    Actor meshless = actor;
    // The mesh is taken from the scene's instance, which the copied actor still refers to by
    // index.
    scene.instances[1].mesh = -1;
    EXPECT_FALSE(app::drawStandingPicture(scene, renderer, animations, meshless, "stand", 32, 32, 0));
    // An actor with nothing to show leaves the shown list alone.
    EXPECT_TRUE(renderer.shownLists.empty());
    EXPECT_TRUE(renderer.pictures.empty());
    // The mesh is restored so that the next failures come from the renderer and not from an actor
    // without anything to show.
    scene.instances[1].mesh = 0;
    renderer.drawsNothing = true;
    EXPECT_FALSE(app::drawCasThumbnail(scene, renderer, animations, actor, "stand", PictureCamera{}));
    renderer.drawsNothing = false;
    // An exception from the renderer passes through to the caller, unlike a missing picture, which
    // gives an empty result.
    renderer.throws = true;
    std::mt19937 random(3);
    EXPECT_THROW(app::drawUiPosePicture(scene, renderer, animations, actor, random), std::runtime_error);
}

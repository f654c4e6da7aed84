// Sims posed for pictures: UI pose names, the picture lights, the UI and standing cameras, and
// the bone matrices, morph weights and eye parameters gathered per posed instance.

#include "scene/sim_pictures.hpp"

#include "pose_fixture.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace ts2::scene;
using namespace posetest;

namespace {

// A small Sim: a root, a body and a head 1.5 above the root, and an arm.
std::shared_ptr<const Rig> simRig(bool withHead = true) {
    Rig rig;
    rig.bones = {bone("root", -1), bone("body", 0, {0, 0, 0.5f}), bone(withHead ? "head" : "neck", 1, {0, 0, 1.0f}),
                 bone("arm", 1, {0.2f, 0, 0.8f})};
    return std::make_shared<const Rig>(std::move(rig));
}

// A mesh skinned to "arm" and "head", with morph targets and eye data as asked.
Mesh partMesh(bool morphs, bool eyes) {
    Mesh mesh;
    MeshPart part;
    part.positions = {0, 0, 0};
    if (eyes) part.uvs2 = {0, 0};
    mesh.parts = {part};
    mesh.joints = {{"arm", {}, {}, {}}, {"head", {}, {}, {}}};
    if (morphs) mesh.namePairs = {{"face", "smile"}};
    return mesh;
}

struct PictureScene {
    Scene scene;
    Actor actor;
    PictureScene() {
        scene.meshes = {partMesh(true, true), partMesh(false, false)};
        scene.instances = {Instance{}, Instance{}, Instance{}};
        scene.instances[0].mesh = 0;
        scene.instances[1].mesh = 1;
        scene.instances[2].mesh = 7; // no such mesh
        actor.rig = simRig();
        for (std::uint64_t i : {0, 1, 2, 9}) actor.parts.push_back({i, jointBones(scene.meshes[0], *actor.rig)});
    }
};

RigAnimation smiling(const Rig& rig) {
    auto a = animation({rotation("arm", 90, 0, 0)});
    a->sideParts = {{7, "face", {scalar("smile", 0.75f)}},
                    {9, "eyes", {channel("eyedirection", kScalar, {constant(0.3f), constant(-0.2f)})}}};
    return bindAnimation(rig, a, false);
}

void expectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-5f) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << k;
}

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

TEST(SimPictureNames, UiPosesByAgeGenderAndNumber) {
    struct Case {
        int age, gender, number;
        const char* name;
    } cases[] = {{32, 1, 3, "b-UIpose-03"},  {1, 0, 9, "p-UIpose-m08"}, {2, 1, 0, "c-UIpose-F01"},
                 {16, 0, 5, "a-UIpose-M05"}, {32, 0, 6, "b-UIpose-04"}, {1, 1, -2, "p-UIpose-F01"},
                 {8, 1, 8, "a-UIpose-F08"},  {2, 2, 4, "c-UIpose-M04"}};
    for (const auto& c : cases) EXPECT_EQ(uiPoseName(c.age, c.gender, c.number), c.name);
    EXPECT_EQ(uiPoseCount(32), 4u);
    EXPECT_EQ(uiPoseCount(8), 8u);
    for (int age : {1, 32}) EXPECT_EQ(neutralStandPose(age), "p-CAS-clothingPose");
    EXPECT_EQ(neutralStandPose(2), "c-pose-neutral-stand");
    for (int age : {4, 8, 16, 64}) EXPECT_EQ(neutralStandPose(age), "a-pose-neutral-stand");
}

TEST(SimPictureLights, FiveLightsTurnWithTheCamera) {
    const auto lighting = pictureLights({0, 5, 1}, {0, 0, 1}, {0, 0, 2});
    EXPECT_FLOAT_EQ(lighting.scalar, 0.4f);
    EXPECT_EQ(lighting.tint, (std::array<float, 3>{1, 1, 1}));
    ASSERT_EQ(lighting.lights.size(), 5u);
    for (const auto& light : lighting.lights) EXPECT_NEAR(dot(light.direction, light.direction), 1, 1e-5);
    // Forward is -y, right is -x: the second light shines from below, the third from the right.
    expectNear(lighting.lights[1].direction, {0, 0, -1}, 1e-4f);
    EXPECT_NEAR(lighting.lights[2].direction[0], -0.98162f, 1e-4);
    expectNear(lighting.lights[0].color, {1.6452f, 1.6452f, 1.4076f});
    expectNear(lighting.lights[4].color, {0.2976f, 0.39633f, 0.6f});
    // A camera looking along its up vector has no right: the fallback keeps the lights finite.
    for (const auto& light : pictureLights({0, 0, 0}, {0, 0, 1}, {0, 0, 1}).lights)
        EXPECT_TRUE(std::isfinite(light.direction[0]) && std::isfinite(light.direction[2]));
}

TEST(SimPicturePose, EveryPosableInstanceGetsBonesAndItsMorphsAndEyes) {
    PictureScene s;
    const RigAnimation clip = smiling(*s.actor.rig);
    PicturePose pose;
    pose.bones.push_back({42, {}});
    ASSERT_TRUE(casPicturePose(s.scene, s.actor, &clip, pose));
    ASSERT_EQ(pose.bones.size(), 2u);
    EXPECT_EQ(pose.bones[0].instance, 0u);
    EXPECT_EQ(pose.bones[1].instance, 1u);
    ASSERT_EQ(pose.bones[0].transforms.size(), 2u);
    // The arm joint follows the arm's quarter turn about x: its y axis turns to z.
    const auto& arm = pose.bones[0].transforms[0].m;
    EXPECT_NEAR(arm[9], 1, 1e-5);
    ASSERT_EQ(pose.morphs.size(), 1u);
    EXPECT_EQ(pose.morphs[0].instance, 0u);
    EXPECT_EQ(pose.morphs[0].weights, std::vector<float>{0.75f});
    ASSERT_EQ(pose.params.size(), 1u);
    EXPECT_FLOAT_EQ(pose.params[0].values[0], 0.3f);
    EXPECT_FLOAT_EQ(pose.params[0].values[1], -0.2f);
    // The camera is left as it was.
    EXPECT_EQ(pose.camera.verticalFov, 0.0f);

    // Without a clip the rest pose is drawn and the morphs keep 0.
    ASSERT_TRUE(casPicturePose(s.scene, s.actor, nullptr, pose));
    EXPECT_EQ(pose.morphs[0].weights, std::vector<float>{0.0f});
    EXPECT_EQ(pose.params[0].values, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(SimPicturePose, NothingPosableGivesNoPose) {
    PictureScene s;
    PicturePose pose;
    for (auto& instance : s.scene.instances) instance.mesh = -1;
    EXPECT_FALSE(casPicturePose(s.scene, s.actor, nullptr, pose));
    EXPECT_TRUE(pose.bones.empty());
    Actor rigless = s.actor;
    rigless.rig.reset();
    EXPECT_FALSE(casPicturePose(s.scene, rigless, nullptr, pose));
    EXPECT_FALSE(uiPicturePose(s.scene, rigless, nullptr, pose));
    Actor headless = PictureScene().actor;
    headless.rig = simRig(false);
    EXPECT_FALSE(uiPicturePose(PictureScene().scene, headless, nullptr, pose));
    EXPECT_FALSE(standingPicturePose(PictureScene().scene, headless, nullptr, 64, 64, 0, pose));
}

TEST(SimPicturePose, TheUiCameraLooksAtTheHeadFromTheActorsFront) {
    PictureScene s;
    s.actor.placement = Transform::fromPositionYaw(3, 4, 0, std::numbers::pi_v<float> / 2);
    PicturePose pose;
    ASSERT_TRUE(uiPicturePose(s.scene, s.actor, nullptr, pose));
    // The head stands at (0, 0, 1.5); the eye 1.4506 ahead in +y and 0.05 up, turned with the actor.
    expectNear(pose.camera.eye, {3 - 1.4506f, 4, 1.55f});
    expectNear(pose.camera.target, {3 - 1.4506f + 1, 4, 1.55f});
    expectNear(pose.camera.up, {0, 0, 1});
    EXPECT_FLOAT_EQ(pose.camera.verticalFov, 0.34906584f);
    EXPECT_FLOAT_EQ(pose.camera.nearPlane, 0.6805574f);
    EXPECT_FLOAT_EQ(pose.camera.farPlane, 1.7408469f);
    EXPECT_EQ(pose.camera.lighting.lights.size(), 5u);
    EXPECT_EQ(pose.bones.size(), 2u);
}

TEST(SimPicturePose, TheStandingCameraFramesTheHeadForThePicturesShape) {
    PictureScene s;
    s.actor.placement = Transform::fromPositionYaw(10, 0, 0, 0); // the camera doesn't follow it
    const float t = std::tan(0.17453292f);
    struct Case {
        unsigned width, height;
        float angle;
        float fov;
        float d;
        Vec3 eyeDirection;
    } cases[] = {
        {512, 256, 0, 2 * std::atan(t / 2), 0.6f / (2 * t), {0, 1, 0}},
        {256, 512, 0, 2 * std::atan(2 * t), 0.3f / (2 * t), {0, 1, 0}},
        {256, 0, 0, 2 * std::atan(t), 0.3f / (2 * t), {0, 1, 0}},
        {256, 256, std::numbers::pi_v<float> / 2, 2 * std::atan(t), 0.3f / (2 * t), {1, 0, 0}},
    };
    for (const auto& c : cases) {
        PicturePose pose;
        ASSERT_TRUE(standingPicturePose(s.scene, s.actor, nullptr, c.width, c.height, c.angle, pose));
        EXPECT_NEAR(pose.camera.verticalFov, c.fov, 1e-6) << c.width << "x" << c.height;
        const float dd = c.d + 0.15f;
        const Vec3 head{0, 0, 1.55f};
        expectNear(pose.camera.target, head, 1e-5f);
        expectNear(pose.camera.eye, {dd * c.eyeDirection[0], dd * c.eyeDirection[1], 1.55f}, 1e-4f);
        EXPECT_NEAR(pose.camera.nearPlane, 0.2f * c.d, 1e-5);
        EXPECT_NEAR(pose.camera.farPlane, 2.4f * dd, 1e-4);
        expectNear(pose.camera.up, {0, 0, 1});
    }
}

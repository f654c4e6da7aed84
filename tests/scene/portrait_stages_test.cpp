// Picture stages: portrait and family picture cameras with their lights and marks, object
// thumbnail cameras from a camera resource or framing a box, read from a tiny install.

#include "scene/portrait_stages.hpp"

#include "scene/assets.hpp"
#include "stage_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace stagetest;
using ts2::scene::Assets;
using ts2::scene::PictureCamera;
using ts2::scene::Vec3;

namespace {

using Kind = StageNode::Kind;

void expectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-5f) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << k;
}

// Puts a stage whose light reference nodes name the lights, each light linked from the stage.
void putStage(ts2::dbpf::PackageImage& image, const std::string& name, const std::vector<sg::Light>& lights,
              std::vector<StageNode> nodes, std::vector<std::uint32_t> top) {
    std::vector<sg::Link> links;
    for (const auto& l : lights) {
        const auto key = keyOf(lightType(l.lightClass), l.tag + "_lght");
        links.push_back(key);
        image.put(key, lightResource(l));
    }
    image.put(keyOf(kCres, name), stageBytes(name, links, nodes, top));
}

// A camera resource: a translated and turned parent (1) holding the camera node (2).
void putCamera(ts2::dbpf::PackageImage& image, const std::string& name, float fov = 0.6f) {
    StageNode parent = node(Kind::transform, "rig", {5, 5, 5}, turnAbout(2, 90), {2});
    StageNode camera = cameraNode("cam", {1, 2, 3}, turnAbout(0, 90), fov, 0.25f, 40.0f);
    image.put(keyOf(kCres, name), stageBytes(name, {}, {parent, camera}, {1}));
}

class PortraitStages : public ::testing::Test {
protected:
    FixtureInstall install;
    ts2::dbpf::PackageImage image;

    Assets& assets() {
        if (!made) {
            install.write(image);
            made = std::make_unique<Assets>(install.install());
        }
        return *made;
    }

private:
    std::unique_ptr<Assets> made;
};

const std::string kPortraitCamera = "casThumbnailCameras2_camera_thumbnail_adult_face_hair_squareShape_cres";

} // namespace

TEST(PortraitNames, AgeIndexesAndCreateASimPoses) {
    const std::pair<int, int> ages[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 3}, {32, 3}, {64, 3}};
    for (const auto& [flag, index] : ages) EXPECT_EQ(ts2::scene::portraitAgeIndex(flag), index) << flag;
    EXPECT_EQ(ts2::scene::casPose(0), "p-CAS-clothingPose");
    EXPECT_EQ(ts2::scene::casPose(1), "c-pose-neutral-stand-CAS");
    EXPECT_EQ(ts2::scene::casPose(2), "a-pose-neutral-stand-CAS");
    EXPECT_EQ(ts2::scene::casPose(3), "a-pose-neutral-stand-CAS");
}

TEST_F(PortraitStages, APortraitCameraTakesItsNodesOwnPlaceAndItsStagesLights) {
    // A key light turned a quarter about x, an ambient fill, two lights the install's settings
    // change, a light of no known use and the stage light that is never used.
    putStage(image, "casThumbnailCameras2_cres",
             {light("cDirectionalLight", "key", 2.0f, {1, 0.5f, 0.25f}),
              light("cAmbientLight", "fill", 0.5f, {1, 1, 1}), light("cDirectionalLight", "tinted", 1.0f, {1, 1, 1}),
              light("cDirectionalLight", "dimmed", 1.0f, {0, 1, 0}), light("cPointLight", "lamp", 1.0f, {1, 1, 1}),
              light("cDirectionalLight", "casthumb_z", 1.0f, {1, 1, 1}),
              light("cDirectionalLight", "off", 0.0f, {1, 1, 1})},
             {node(Kind::light, "Key", {0, 0, 0}, turnAbout(0, 90)), node(Kind::light, "fill"),
              node(Kind::light, "tinted"), node(Kind::light, "dimmed"), node(Kind::light, "lamp"),
              node(Kind::light, "casthumb_z"), node(Kind::light, "off"), node(Kind::light, "unlinked")},
             {1, 2, 3, 4, 5, 6, 7, 8});
    putCamera(image, kPortraitCamera);
    auto& a = assets();
    a.lighting.overrides["tinted"].color = ts2::content::Lighting::Vector{0, 0, 1};
    a.lighting.overrides["dimmed"].intensity = 0.5f;

    const auto camera = ts2::scene::portraitCamera(a, 3);
    ASSERT_TRUE(camera);
    // The eye is the camera node's own translation; its turn is its parent's and its own.
    expectNear(camera->eye, {1, 2, 3});
    expectNear(camera->target, {1, 2, 4});
    expectNear(camera->up, {1, 0, 0});
    EXPECT_FLOAT_EQ(camera->verticalFov, 0.6f);
    EXPECT_FLOAT_EQ(camera->nearPlane, 0.25f);
    EXPECT_FLOAT_EQ(camera->farPlane, 40.0f);
    const auto& l = camera->lighting;
    EXPECT_FLOAT_EQ(l.scalar, 0.4f);
    expectNear(l.ambient, {0.5f, 0.5f, 0.5f});
    ASSERT_EQ(l.lights.size(), 3u);
    expectNear(l.lights[0].direction, {0, -1, 0});
    expectNear(l.lights[0].color, {2, 1, 0.5f});
    expectNear(l.lights[1].color, {0, 0, 1});
    expectNear(l.lights[2].color, {0, 0.5f, 0});
    for (const auto& light : l.lights) {
        EXPECT_FALSE(light.sun || light.local || light.spot);
        EXPECT_EQ(light.cosInner, 1.0f);
        EXPECT_EQ(light.cosOuter, 1.0f);
    }
    EXPECT_TRUE(l.simLights.empty());
    EXPECT_FALSE(l.optionalVector);

    EXPECT_FALSE(ts2::scene::portraitCamera(a, 4));
    EXPECT_FALSE(ts2::scene::portraitCamera(a, 0)) << "no toddler camera in this install";
}

TEST_F(PortraitStages, MissingDamagedOrCameralessResourcesGiveNoCamera) {
    putStage(image, "casThumbnailCameras2_cres", {}, {}, {});
    // The child's camera has a viewer node of a version without camera values; the teen's is damaged.
    StageNode flat = cameraNode("cam", {0, 0, 0}, {0, 0, 0, 1}, 0.5f, 0.1f, 10.0f, 13);
    image.put(keyOf(kCres, "casThumbnailCameras2_camera_thumbnail_child_face_hair_squareShape_cres"),
              stageBytes("c", {}, {flat}, {1}));
    image.put(keyOf(kCres, "casThumbnailCameras2_camera_thumbnail_teen_face_hair_squareShape_cres"),
              Bytes(7, std::byte{1}));
    auto& a = assets();
    EXPECT_FALSE(ts2::scene::portraitCamera(a, 1));
    EXPECT_FALSE(ts2::scene::portraitCamera(a, 2));
    EXPECT_FALSE(ts2::scene::portraitCamera(a, 3));
    EXPECT_FALSE(ts2::scene::neighborhoodPortraitSetup(a, "A"));
}

TEST_F(PortraitStages, TheFamilyStageMarksWhereSimsStand) {
    // Node 1 moves everything under it; its marks carry its move. Names are lower-cased first;
    // three digits or none are no mark; the first of two nodes naming one mark wins.
    putStage(image, "casNeighborhoodPose_cres", {light("cDirectionalLight", "sun", 1, {1, 1, 1})},
             {node(Kind::transform, "stage", {10, 0, 0}, turnAbout(2, 90), {2, 3, 4, 5, 6}),
              node(Kind::transform, "SimMark_07", {1, 0, 0}), node(Kind::transform, "simmark_007", {2, 0, 0}),
              node(Kind::transform, "simmark_", {3, 0, 0}), node(Kind::transform, "simmark_1", {0, 1, 0}),
              node(Kind::transform, "simmark_01", {0, 2, 0}), node(Kind::light, "sun")},
             {1, 7});
    putCamera(image, "casNeighborhoodPose_camera_thumbnail_casNeighborhoodPose_AShape_cres", 0.4f);
    auto& a = assets();
    const auto stage = ts2::scene::neighborhoodPortraitSetup(a, "A");
    ASSERT_TRUE(stage);
    ASSERT_EQ(stage->marks.size(), 2u);
    const auto& seven = stage->marks.at(7).m;
    EXPECT_NEAR(seven[3], 10, 1e-5);
    EXPECT_NEAR(seven[7], 1, 1e-5);
    const auto& one = stage->marks.at(1).m;
    EXPECT_NEAR(one[3], 9, 1e-5);
    EXPECT_NEAR(one[7], 0, 1e-5);
    EXPECT_FLOAT_EQ(stage->camera.verticalFov, 0.4f);
    EXPECT_EQ(stage->camera.lighting.lights.size(), 1u);
    EXPECT_FALSE(ts2::scene::neighborhoodPortraitSetup(a, "B"));
}

TEST_F(PortraitStages, TheThumbnailStageKeepsItsFourBrightestLights) {
    std::vector<sg::Light> lights;
    std::vector<StageNode> nodes;
    // Two equally bright lights, red and green, keep their stage order.
    const float intensities[] = {1, 3, 2, 3, 0.5f, 4};
    const std::array<float, 3> colours[] = {{1, 1, 1}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}, {1, 1, 1}, {1, 1, 1}};
    for (int i = 0; i < 6; ++i) {
        const std::string tag = "l" + std::to_string(i);
        lights.push_back(light("cDirectionalLight", tag, intensities[i], colours[i]));
        nodes.push_back(node(Kind::light, tag));
    }
    putStage(image, "Thumbnails_cres", lights, nodes, {1, 2, 3, 4, 5, 6});
    putCamera(image, "objectcam_cres");
    auto& a = assets();
    ts2::scene::SceneLighting lighting;
    ASSERT_TRUE(a.readThumbnailStage(lighting));
    ASSERT_EQ(lighting.lights.size(), 4u);
    expectNear(lighting.lights[0].color, {4, 4, 4});
    expectNear(lighting.lights[1].color, {2, 2, 2});
    expectNear(lighting.lights[2].color, {3, 0, 0});
    expectNear(lighting.lights[3].color, {0, 3, 0});
    ASSERT_TRUE(lighting.optionalVector);
    expectNear(*lighting.optionalVector, {0.5f, 0.6f, 0.75f});

    const auto camera = ts2::scene::objectThumbnailCamera(a, "objectcam_cres");
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->lighting.scalar, 0.0f);
    EXPECT_EQ(camera->lighting.lights.size(), 4u);
    expectNear(camera->eye, {1, 2, 3});
    EXPECT_FALSE(ts2::scene::objectThumbnailCamera(a, "nocam_cres"));
}

TEST_F(PortraitStages, WithoutTheThumbnailStageOnlyTheSkyColourIsSet) {
    putCamera(image, "objectcam_cres");
    auto& a = assets();
    ts2::scene::SceneLighting lighting;
    EXPECT_FALSE(a.readThumbnailStage(lighting));
    EXPECT_TRUE(lighting.optionalVector);
    EXPECT_FALSE(ts2::scene::objectThumbnailCamera(a, "objectcam_cres"));
    Vec3 lo{0, 0, 0};
    EXPECT_FALSE(ts2::scene::boxThumbnailCamera(a, lo, {1, 1, 1}));
}

TEST_F(PortraitStages, ABoxIsFramedFromAboveAndBehind) {
    putStage(image, "Thumbnails_cres", {}, {}, {});
    auto& a = assets();
    // Below the ground: the box is raised to it, has no height and is framed by its width.
    Vec3 lo{0, 0, -2};
    const auto flat = ts2::scene::boxThumbnailCamera(a, lo, {2, 1, -1});
    ASSERT_TRUE(flat);
    EXPECT_EQ(lo[2], 0.0f);
    const float d = 2 / (2 * std::tan(0.17453292f));
    EXPECT_NEAR(flat->nearPlane, 0.8f * d, 1e-5);
    EXPECT_NEAR(flat->farPlane, 1.2f * (d + 0.5f), 1e-5);
    EXPECT_NEAR(flat->verticalFov, 0.34906584f, 1e-7);
    expectNear(flat->target, {1, 0.5f, 0});
    // The camera looks down from above the box.
    EXPECT_GT(flat->eye[2], flat->target[2]);
    const float dx = flat->target[0] - flat->eye[0], dy = flat->target[1] - flat->eye[1],
                dz = flat->target[2] - flat->eye[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), d + 0.5f, 1e-4);

    Vec3 point{1, 1, 1};
    const auto tiny = ts2::scene::boxThumbnailCamera(a, point, {1, 1, 1});
    ASSERT_TRUE(tiny);
    EXPECT_NEAR(tiny->nearPlane, 0.008f, 1e-7);
    EXPECT_NEAR(tiny->farPlane, 0.012f, 1e-7);
    Vec3 inverted{1, 1, 1};
    EXPECT_FALSE(ts2::scene::boxThumbnailCamera(a, inverted, {0, 2, 2}));
}

TEST(StageMaths, RotationsAndTransformsWalkUpTheTree) {
    sg::ResourceNode tree;
    tree.nodes.resize(3);
    tree.nodes[0].children = {1, 0};
    tree.nodes[0].rotation = turnAbout(2, 90);
    tree.nodes[0].translation = {1, 0, 0};
    tree.nodes[1].children = {2};
    tree.nodes[1].translation = {0, 1, 0};
    tree.nodes[2].rotation = turnAbout(0, 90);
    tree.nodes[2].translation = {0, 0, 1};
    // A later node listing an earlier parent again changes nothing.
    tree.nodes[2].children = {1};
    const auto rotations = ts2::scene::nodeWorldRotations(tree);
    ASSERT_EQ(rotations.size(), 3u);
    expectNear(ts2::scene::rotateByQuaternion(rotations[2], {0, 1, 0}), {0, 0, 1});
    expectNear(ts2::scene::rotateByQuaternion(rotations[1], {1, 0, 0}), {0, 1, 0});
    const auto t = ts2::scene::nodeWorldTransform(tree, 2);
    // (0, 0, 1) under (0, 1, 0), turned a quarter about z and moved by (1, 0, 0).
    EXPECT_NEAR(t.m[3], 0, 1e-5);
    EXPECT_NEAR(t.m[7], 0, 1e-5);
    EXPECT_NEAR(t.m[11], 1, 1e-5);
}

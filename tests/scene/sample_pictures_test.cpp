// The sample install's picture stages, poses and beard: the adult portrait camera with its
// lights and their Lighting.txt section, the family picture stage of camera A with its ten marks,
// the object thumbnails' four brightest lights, the UI poses on "auskel" and the beard fitted by
// its mask. ORVANE_SAMPLE_MAKER names the sample maker (the tests are skipped without it).

#include "scene/animation_cache.hpp"
#include "scene/assets.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/overlay_fitting.hpp"
#include "scene/portrait_stages.hpp"
#include "scene/sim_pictures.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

using namespace ts2::scene;

namespace {

class SamplePictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
        if (!maker) return;
        folder = new ts2::test::TempFolder;
        const auto root = folder->path() / "sample";
        made = std::system(("\"" + std::string(maker) + "\" \"" + root.string() + "\" >/dev/null").c_str()) == 0;
        if (!made) return;
        assets = new Assets(root / "install");
        rig = std::make_shared<const Rig>(loadRig(*assets, "auskel"));
    }
    static void TearDownTestSuite() {
        delete assets;
        delete folder;
        rig.reset();
    }
    void SetUp() override {
        if (!folder) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
        ASSERT_TRUE(made);
    }

    static ts2::test::TempFolder* folder;
    static bool made;
    static Assets* assets;
    static std::shared_ptr<const Rig> rig;
};
ts2::test::TempFolder* SamplePictures::folder = nullptr;
bool SamplePictures::made = false;
Assets* SamplePictures::assets = nullptr;
std::shared_ptr<const Rig> SamplePictures::rig;

void expectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << k;
}

} // namespace

TEST_F(SamplePictures, TheAdultPortraitIsLitByItsStageAndLightingTxt) {
    const auto camera = portraitCamera(*assets, portraitAgeIndex(8));
    ASSERT_TRUE(camera);
    expectNear(camera->eye, {0, -1.25f, 1.63f});
    expectNear(camera->target, {0, -0.25f, 1.63f});
    EXPECT_FLOAT_EQ(camera->verticalFov, 0.42f);
    expectNear(camera->lighting.ambient, {0.9f * 0.35f, 0.95f * 0.35f, 0.35f});
    // The key light and the rim light, dimmed to 0.6 by its section; "casThumb_z" is never used.
    ASSERT_EQ(camera->lighting.lights.size(), 2u);
    expectNear(camera->lighting.lights[0].color, {1.2f, 0.97f * 1.2f, 0.9f * 1.2f});
    expectNear(camera->lighting.lights[1].color, {0.8f * 0.6f, 0.85f * 0.6f, 0.6f});
    // The key light shines from the front left and above.
    const auto& key = camera->lighting.lights[0].direction;
    EXPECT_LT(key[0], 0);
    EXPECT_LT(key[1], 0);
    EXPECT_GT(key[2], 0);
    for (int age = 0; age < 3; ++age) EXPECT_TRUE(portraitCamera(*assets, age)) << age;
}

TEST_F(SamplePictures, TheFamilyStageHasTenMarksAndItsCameras) {
    const auto stage = neighborhoodPortraitSetup(*assets, "A");
    ASSERT_TRUE(stage);
    ASSERT_EQ(stage->marks.size(), 10u);
    EXPECT_NEAR(stage->marks.at(2).m[3], -0.35f, 1e-6);
    EXPECT_NEAR(stage->marks.at(3).m[3], 0.35f, 1e-6);
    expectNear(stage->camera.eye, {0, -5.0f, 1.25f});
    EXPECT_LT(stage->camera.target[2], stage->camera.eye[2]) << "the camera looks down a little";
    // The key light warmed by its section of Lighting.txt.
    ASSERT_EQ(stage->camera.lighting.lights.size(), 2u);
    expectNear(stage->camera.lighting.lights[0].color, {1.1f, 0.95f * 1.1f, 0.85f * 1.1f});
    for (const char* letter : {"B", "C", "D", "E", "F"}) EXPECT_TRUE(neighborhoodPortraitSetup(*assets, letter));
    for (const char* letter : {"G", "H"}) EXPECT_FALSE(neighborhoodPortraitSetup(*assets, letter));
}

TEST_F(SamplePictures, ObjectThumbnailsKeepTheFourBrightestLights) {
    SceneLighting lighting;
    ASSERT_TRUE(assets->readThumbnailStage(lighting));
    ASSERT_EQ(lighting.lights.size(), 4u);
    const float expected[] = {1.1f, 0.6f, 0.45f, 0.3f};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(lighting.lights[i].color[0], expected[i], 1e-6) << i;
    expectNear(lighting.ambient, {0.3f, 0.3f, 0.3f});
    Vec3 low{-0.5f, -0.5f, 0};
    EXPECT_TRUE(boxThumbnailCamera(*assets, low, {0.5f, 0.5f, 1}));
}

TEST_F(SamplePictures, TheUiPosesLiftTheArms) {
    ASSERT_FALSE(rig->bones.empty());
    AnimationCache cache(*assets);
    std::vector<Transform> rest, posed;
    poseRig(*rig, nullptr, 0, rest, nullptr);
    const auto hand = std::size_t(rig->boneIndex("r_hand"));
    for (int gender : {1, 2})
        for (int n = 1; n <= 8; ++n) {
            const auto name = uiPoseName(8, gender, n);
            const auto clip = cache.rigAnimation(rig, name, 0);
            ASSERT_TRUE(clip) << name;
            poseRig(*rig, clip.get(), 0, posed, nullptr);
            // The odd poses raise the right hand above its rest.
            if (n % 2) {
                EXPECT_GT(posed[hand].m[11], rest[hand].m[11] + 0.1f) << name;
            }
        }
    EXPECT_TRUE(cache.rigAnimation(rig, casPose(3), 0));
    EXPECT_TRUE(cache.rigAnimation(rig, "a2a-couple-simA-portraitPose-kissCheek", 0));
    EXPECT_TRUE(cache.rigAnimation(rig, "a2a-couple-simB-portraitPose-kissCheek", 0));
}

TEST_F(SamplePictures, TheBeardFollowsTheFaceItIsFittedTo) {
    std::string reason;
    const auto beard = outfitPartReferences(*assets, {0x0C1FE246, 0x1C0532FA, 0x4401, 0}, reason);
    ASSERT_TRUE(beard) << reason;
    const auto positions = meshPositions(beard->mesh);
    const auto maskPositions = meshPositions(beard->maskMesh);
    const auto mask = meshMaskBytes(beard->maskMesh);
    ASSERT_EQ(positions.size(), 12u);
    ASSERT_EQ(mask.size(), 16u);
    // The face the beard was made for and a face whose mouth lies 1 cm further forward.
    std::vector<float> moved = maskPositions;
    for (std::size_t i = 1; i < moved.size(); i += 3) moved[i] -= 0.01f;
    const auto fitted = fitOverlayVertices(positions, maskPositions, mask, maskPositions, moved);
    ASSERT_EQ(fitted.size(), positions.size());
    for (std::size_t i = 0; i < fitted.size(); ++i) EXPECT_NEAR(fitted[i], moved[i], 1e-6) << i;
}

// Sim pictures drawn by the renderer under Xvfb with lavapipe: a stick Sim on the sample skeleton
// "auskel", one box skinned to each bone and a red head, in a standing picture of the wave at its
// top against the neutral pose, and in a UI portrait that frames its head. ORVANE_SAMPLE_MAKER
// names the sample maker (the tests are skipped without it).

#include "../render_gpu/gpu_fixture.hpp"

#include "app/game/sim_pictures.hpp"
#include "formats/anim.hpp"
#include "scene/animation_cache.hpp"
#include "scene/assets.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/sim_pictures.hpp"
#include "support/stick_sim.hpp"
#include "support/temp_folder.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace ts2::test {
namespace {

using scene::Transform;
using scene::Vec3;

// The statics are set up once for the suite and shared by both tests, so a clip that one test puts
// in the cache is there for the other. Each test builds its own scene and actor, with the rig held
// in common.
class SimPicturesGpu : public GpuTest {
protected:
    static void SetUpTestSuite() {
        const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
        if (!maker) return;
        folder = new TempFolder;
        const auto root = folder->path() / "sample";
        // The quotes let paths with spaces through the shell. Only the maker's standard output is
        // dropped, and any status but 0 counts as a failure.
        made = std::system(("\"" + std::string(maker) + "\" \"" + root.string() + "\" >/dev/null").c_str()) == 0;
        // After a failed run the assets, the cache and the rig stay null, and SetUp fails on
        // `made` before a test can use them.
        if (!made) return;
        assets = new scene::Assets(root / "install");
        animations = new scene::AnimationCache(*assets);
        rig = std::make_shared<const scene::Rig>(scene::loadRig(*assets, "auskel"));
    }
    static void TearDownTestSuite() {
        // Deleted in the reverse order of their making: the cache was built on the assets, and the
        // assets on a path inside the folder. Null pointers, as after a skipped suite, may be
        // deleted too.
        delete animations;
        delete assets;
        delete folder;
        rig.reset();
    }
    void SetUp() override {
        GpuTest::SetUp();
        // The skip returns from SetUp at once. The checks below it are ordered as well, since
        // `rig` is null unless `made` is true.
        if (!folder) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
        ASSERT_TRUE(made);
        ASSERT_FALSE(rig->bones.empty());
    }

    // White boxes along the bones (one joint each) and a red head box around the head bone.
    static scene::Scene stickSim(scene::Actor& actor) {
        scene::Scene s;
        // Materials take their texture by index: 0 is the near-white of the body, 1 the red of the
        // head. The tests find the head by that red, so the materials are unlit and keep their
        // colour whatever the light.
        s.textures = {plainTexture(4, 4, {230, 230, 230, 255}), plainTexture(4, 4, {230, 20, 20, 255})};
        for (int i = 0; i < 2; ++i) {
            scene::Material m;
            m.name = i ? "head" : "body";
            m.texture = i;
            m.unlit = true;
            s.materials.push_back(m);
        }
        test::addStickSim(s, actor, rig, 0);
        return s;
    }

    // The wave clip held at its top: every curve of the sample's "wave" sampled at 500 ms.
    static void addWaveTop() {
        // The cache outlives a test, so a second call finds the clip and leaves it as it is.
        if (animations->animations.contains("wave-top")) return;
        auto wave = animations->animation("wave");
        ASSERT_TRUE(wave);
        // A copy is changed, so the cached "wave" keeps its own keys.
        auto top = std::make_shared<anim::Animation>(*wave);
        // Each curve shrinks to one key at time 0. Its value is sampled from the old keys before
        // the assignment replaces them.
        for (auto& channel : top->channels)
            for (auto& curve : channel.curves) curve.keys = {{0, anim::sampleCurve(curve, 500), 0, 0}};
        animations->animations["wave-top"] = top;
    }

    static TempFolder* folder;
    static bool made;
    static scene::Assets* assets;
    static scene::AnimationCache* animations;
    static std::shared_ptr<const scene::Rig> rig;
};
TempFolder* SimPicturesGpu::folder = nullptr;
bool SimPicturesGpu::made = false;
scene::Assets* SimPicturesGpu::assets = nullptr;
scene::AnimationCache* SimPicturesGpu::animations = nullptr;
std::shared_ptr<const scene::Rig> SimPicturesGpu::rig;

// The screen rectangle (x0, y0, x1, y1) of the right arm's bones as posed by the clip.
std::array<float, 4> armRectangle(const scene::Rig& rig, const scene::RigAnimation* clip, const render::Camera& camera,
                                  int w, int h) {
    std::vector<Transform> bones;
    scene::poseRig(rig, clip, 0, bones, nullptr);
    // The rectangle starts inside out, so the first projected corner sets all four sides.
    std::array<float, 4> r{1e9f, 1e9f, -1e9f, -1e9f};
    for (const char* name : {"r_upperarm", "r_forearm", "r_hand"}) {
        const auto& t = bones[std::size_t(rig.boneIndex(name))];
        // The eight corners of a bone's box: 0 to 0.3 along y and half a width to either side in x
        // and z. Three bones give 24 points.
        for (const float y : {0.0f, 0.3f})
            for (const float x : {-kStickHalfWidth, kStickHalfWidth})
                for (const float z : {-kStickHalfWidth, kStickHalfWidth}) {
                    Vec3 p{x, y, z};
                    t.apply(p, true);
                    const auto s = camera.project(w, h, p);
                    if (s[0] < 0) continue;
                    r = {std::min(r[0], s[0]), std::min(r[1], s[1]), std::max(r[2], s[0]), std::max(r[3], s[1])};
                }
    }
    return r;
}

// Draws one scene twice with the same camera settings, once for each clip, and compares the
// pictures pixel by pixel. Differences must lie within the area that the arm covers in either
// pose.
TEST_F(SimPicturesGpu, TheWavesRaisedArmIsAllThatChangesTheStandingPicture) {
    addWaveTop();
    scene::Actor actor;
    const scene::Scene s = stickSim(actor);
    r().setScene(r().prepareScene(s));
    const auto neutral = app::drawStandingPicture(s, r(), *animations, actor, "a-pose-neutral-stand", 512, 256, 0);
    const auto wave = app::drawStandingPicture(s, r(), *animations, actor, "wave-top", 512, 256, 0);
    ASSERT_TRUE(neutral && wave);
    ASSERT_EQ(neutral->width, 512);
    ASSERT_EQ(neutral->height, 256);
    ASSERT_EQ(wave->rgba.size(), neutral->rgba.size());

    scene::PicturePose pose;
    // This pose is wanted for its camera only. It takes the same picture size as the drawings, so
    // the projected rectangles are in their pixels.
    ASSERT_TRUE(scene::standingPicturePose(s, actor, nullptr, 512, 256, 0, pose));
    const auto camera = app::pictureRenderCamera(pose.camera);
    const auto clip = animations->rigAnimation(rig, "wave-top", 0);
    auto arm = armRectangle(*rig, clip.get(), camera, 512, 256);
    const auto rest = armRectangle(*rig, nullptr, camera, 512, 256);
    // A moved arm changes the pixels it left as well as those it reached, so both rectangles are
    // joined, with 6 pixels to spare. Left sides at 300 and 280 would give 274.
    arm = {std::min(arm[0], rest[0]) - 6, std::min(arm[1], rest[1]) - 6, std::max(arm[2], rest[2]) + 6,
           std::max(arm[3], rest[3]) + 6};
    int inside = 0, outside = 0, worst = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) {
            // Rows follow one another with four bytes a pixel: x 3, y 1 starts at (512 + 3) * 4 =
            // 2060.
            const std::size_t o = std::size_t(y * 512 + x) * 4;
            int d = 0;
            for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(wave->rgba[o + c]) - int(neutral->rgba[o + c])));
            const bool inArm = x >= arm[0] && x <= arm[2] && y >= arm[1] && y <= arm[3];
            // Inside, the slightest difference counts as change. Outside, a channel may differ by
            // up to 2, and `worst` keeps the largest difference for the message.
            if (inArm && d > 0) ++inside;
            if (!inArm && d > 2) ++outside;
            if (!inArm) worst = std::max(worst, d);
        }
    EXPECT_GE(inside, 200);
    EXPECT_EQ(outside, 0) << "largest difference outside the arm " << worst;
    // The head is drawn in both, opaque red, where its box's centre projects.
    std::vector<Transform> bones;
    scene::poseRig(*rig, nullptr, 0, bones, nullptr);
    const auto& headBone = bones[std::size_t(rig->boneIndex("head"))];
    // Elements 3, 7 and 11 hold the bone's position. The lift along z goes from there to the
    // middle of the head box.
    const auto head = camera.project(512, 256, {headBone.m[3], headBone.m[7], headBone.m[11] + test::kStickHeadLift});
    ASSERT_GE(head[0], 0);
    const std::size_t top = std::size_t(int(head[1]) * 512 + int(head[0])) * 4;
    for (const auto* picture : {&*neutral, &*wave}) {
        EXPECT_EQ(picture->rgba[top + 3], 255);
        EXPECT_GT(picture->rgba[top], 200);
        EXPECT_LT(picture->rgba[top + 1], 60);
    }
}

TEST_F(SimPicturesGpu, TheUiPortraitFramesTheHead) {
    scene::Actor actor;
    const scene::Scene s = stickSim(actor);
    r().setScene(r().prepareScene(s));
    // A fixed seed gives the same random numbers on each run, so the picture doesn't vary with
    // them.
    std::mt19937 random(20250101);
    const auto picture = app::drawUiPosePicture(s, r(), *animations, actor, random);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 256);
    ASSERT_EQ(picture->height, 256);
    double sx = 0, sy = 0;
    int red = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const std::uint8_t* p = &picture->rgba[std::size_t(y * 256 + x) * 4];
            // The head's 230, 20, 20 passes, while the body's 230, 230, 230 fails on green.
            if (p[3] == 255 && p[0] > 180 && p[1] < 80) {
                sx += x;
                sy += y;
                ++red;
            }
        }
    // This also keeps the divisions below from dividing by zero.
    ASSERT_GT(red, 5000);
    // Pixels run from 0 to 255, so the middle is 127.5. The mean position of the red pixels may be
    // 4 off it.
    EXPECT_NEAR(sx / red, 127.5, 4);
    EXPECT_NEAR(sy / red, 127.5, 4);
    int clear = 0;
    // Starts at the first alpha byte and steps from pixel to pixel. 20000 is somewhat under a
    // third of the 65536 pixels.
    for (std::size_t i = 3; i < picture->rgba.size(); i += 4) clear += picture->rgba[i] == 0 ? 1 : 0;
    EXPECT_GT(clear, 20000) << "the background stays clear";
}

} // namespace
} // namespace ts2::test

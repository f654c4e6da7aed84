// A sample Sim's own face drawn by the renderer under Xvfb with lavapipe: the husband of the
// sample, wearing only the sample's made face, given the sample's face template, makeup and beard
// as a made look holds them, his full look made into an actor, posed and drawn from in front of
// his face. ORVANE_SAMPLE_MAKER names the sample maker (the tests are skipped without it).

#include "../render_gpu/gpu_fixture.hpp"

#include "app/game/sim_pictures.hpp"
#include "scene/animation_cache.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/sim_pictures.hpp"
#include "scene/sims.hpp"
#include "support/temp_folder.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>

namespace ts2::test {
namespace {

namespace fs = std::filesystem;

// The sample's makeup and beard overlays by instance.
constexpr std::uint32_t kMakeup = 0x4402, kBeard = 0x4401;

class SimFaceLookGpu : public GpuTest {
protected:
    static void SetUpTestSuite() {
        const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
        if (!maker) return;
        folder = new TempFolder;
        root = new fs::path(folder->path() / "sample");
        made = std::system(("\"" + std::string(maker) + "\" \"" + root->string() + "\" >/dev/null").c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete root;
        delete folder;
    }
    void SetUp() override {
        GpuTest::SetUp();
        if (!folder) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
        ASSERT_TRUE(made);
    }

    struct Drawn {
        std::optional<tga::Pixels> picture;
        std::vector<std::string> notes;
        scene::PictureCamera camera;
    };

    // The husband with the given template family and overlays.
    static Drawn draw(render::IRenderer& renderer, const std::string& faceTemplate, bool makeup, bool beard) {
        scene::Assets assets(*root / "install");
        const auto& catalog = assets.outfitCatalog();
        auto look = scene::readMadeLook(assets, *root / "save" / "The Sims 2" / "Neighborhoods" / "N001" /
                                                    "Characters" / "N001_User00001.package");
        Drawn drawn;
        if (!look) return drawn;
        // Only the sample's made face is worn, so that nothing hides it.
        look->lists = {{0x800002, {{0xEBCF3E27, 0x1C0532FA, 0x610B, 0}}}};
        look->faceTemplate = faceTemplate;
        look->overlays.clear();
        for (const auto& overlay : catalog.overlays)
            if ((makeup && overlay.key.instance == kMakeup) || (beard && overlay.key.instance == kBeard))
                look->overlays.push_back(overlay.key);
        const scene::SimLook simLook = scene::fullSimLook(assets, catalog, *look, 1);
        drawn.notes = simLook.notes;
        scene::SceneBuilder builder(assets);
        scene::RigCache rigs(assets);
        std::vector<scene::Transform> bones;
        const scene::Actor actor =
            scene::makeActor(builder, rigs, simLook, {}, 0, "1", scene::neutralStandPose(8), bones);
        renderer.setScene(renderer.prepareScene(builder.scene));
        // Posed in the neutral stand and seen from in front of the face, lit evenly.
        scene::AnimationCache animations(assets);
        const auto clip = animations.rigAnimation(actor.rig, scene::neutralStandPose(8), 0);
        scene::PicturePose pose;
        if (!scene::casPicturePose(builder.scene, actor, clip.get(), pose)) return drawn;
        drawn.camera.eye = {0, -2.6f, 1.3f};
        drawn.camera.target = {0, 0, 1.3f};
        drawn.camera.verticalFov = 0.5f;
        drawn.camera.nearPlane = 0.1f;
        drawn.camera.farPlane = 10;
        drawn.camera.lighting.ambient = {1, 1, 1};
        drawn.picture = app::drawPosedPicture(builder.scene, renderer, pose, drawn.camera, 256, 256);
        return drawn;
    }

    static TempFolder* folder;
    static fs::path* root;
    static bool made;
};
TempFolder* SimFaceLookGpu::folder = nullptr;
fs::path* SimFaceLookGpu::root = nullptr;
bool SimFaceLookGpu::made = false;

// The screen rectangle (x0, y0, x1, y1) of the head: the box around the face and the beard.
std::array<float, 4> headRectangle(const scene::PictureCamera& camera) {
    const auto view = app::pictureRenderCamera(camera);
    std::array<float, 4> r{1e9f, 1e9f, -1e9f, -1e9f};
    for (const float x : {-0.16f, 0.16f})
        for (const float y : {-0.22f, -0.05f})
            for (const float z : {1.33f, 1.77f}) {
                const auto p = view.project(256, 256, {x, y, z});
                r = {std::min(r[0], p[0]), std::min(r[1], p[1]), std::max(r[2], p[0]), std::max(r[3], p[1])};
            }
    return r;
}

bool inside(const std::array<float, 4>& r, int x, int y) { return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]; }

const std::uint8_t* pixel(const tga::Pixels& p, int x, int y) { return &p.rgba[std::size_t(y * p.width + x) * 4]; }

// The sample's makeup is magenta, its beard orange, its skin green.
bool makeupHue(const std::uint8_t* p) { return p[3] > 200 && p[0] > 170 && p[1] < 90 && p[2] > 170; }
bool beardHue(const std::uint8_t* p) { return p[3] > 200 && p[0] > 150 && p[1] > 60 && p[1] < 140 && p[2] < 50; }

TEST_F(SimFaceLookGpu, MakeupAndBeardShowOnTheHeadAndTheTemplateChangesOnlyIt) {
    std::string family;
    {
        scene::Assets assets(*root / "install");
        const auto& templates = assets.outfitCatalog().faceTemplates;
        ASSERT_FALSE(templates.empty());
        family = templates.front().family;
    }
    const auto plain = draw(r(), "", false, false);
    const auto shaped = draw(r(), family, false, false);
    const auto all = draw(r(), family, true, true);
    ASSERT_TRUE(plain.picture && shaped.picture && all.picture);
    EXPECT_TRUE(all.notes.empty()) << all.notes.front();
    ASSERT_EQ(all.picture->width, 256);
    ASSERT_EQ(all.picture->height, 256);
    const auto head = headRectangle(all.camera);
    ASSERT_GT(head[2] - head[0], 20);

    int makeup = 0, beard = 0, plainHued = 0, changed = 0, changedOutside = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool inHead = inside(head, x, y);
            if (inHead && makeupHue(pixel(*all.picture, x, y))) ++makeup;
            if (inHead && beardHue(pixel(*all.picture, x, y))) ++beard;
            if (makeupHue(pixel(*plain.picture, x, y)) || beardHue(pixel(*plain.picture, x, y))) ++plainHued;
            int d = 0;
            for (int c = 0; c < 4; ++c)
                d = std::max(d, std::abs(int(pixel(*shaped.picture, x, y)[c]) - int(pixel(*plain.picture, x, y)[c])));
            if (d > 2) ++(inHead ? changed : changedOutside);
        }
    EXPECT_GE(makeup, 50);
    EXPECT_GE(beard, 50);
    EXPECT_EQ(plainHued, 0) << "without them the face shows neither";
    EXPECT_GT(changed, 0) << "the face template changes the face";
    EXPECT_EQ(changedOutside, 0);
}

} // namespace
} // namespace ts2::test

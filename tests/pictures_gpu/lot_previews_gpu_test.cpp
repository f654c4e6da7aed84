// The build and buy tools' looks on the sample's lot 1, drawn by the renderer under Xvfb with
// lavapipe: the Design Tool's flat-colour recolour of the counter shows the next frame and the kept
// look comes back; the placement icons under both tiles of the held table, good or bad; the planned
// deck's box yellowish where it may stand and red where it may not; the level tool's tiles green
// and red. ORVANE_SAMPLE_MAKER names the sample maker (the tests are skipped without it).

#include "../render_gpu/gpu_fixture.hpp"

#include "app/lot/load_simulation.hpp"
#include "app/lot/lot_life.hpp"
#include "app/viewer.hpp"
#include "content/lot_reader.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_scene.hpp"
#include "scene/pose_actors.hpp"
#include "support/temp_folder.hpp"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ts2::test {
namespace {

constexpr std::uint32_t kCounter = 0x5A3C0050, kTable = 0x5A3C0052;
constexpr std::array<int, 4> kOak{156, 101, 57, 255}, kCyan{0, 207, 222, 255};
constexpr unsigned kSide = 64;

class LotPreviewsGpu : public GpuTest {
protected:
    static void SetUpTestSuite() {
        const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
        if (!maker) return;
        folder = new TempFolder;
        root = new std::filesystem::path(folder->path() / "sample");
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
        const auto install = *root / "install";
        const auto package = *root / "save" / "The Sims 2" / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
        assets = std::make_unique<scene::Assets>(install);
        builder = std::make_unique<scene::SceneBuilder>(*assets);
        const content::Lot lot = content::readLot(package);
        scene::lotscene::buildLotScene(*builder, lot, package.string(), false);
        auto loaded = app::loadSimulation(install, package, 1u, std::nullopt);
        ASSERT_TRUE(loaded.simulation);
        life = std::make_unique<app::LotLife>(std::move(loaded), *assets, nullptr);
        life->traceIn(scene(), pose, everyInstance);
        life->setPaused(true);
        app::showScene(r(), scene());
        frame();
    }
    void TearDown() override {
        life.reset();
        GpuTest::TearDown();
    }
    scene::Scene& scene() { return builder->scene; }

    // One frame of the lot: its changes handed to the renderer, the counter's own materials drawn
    // unlit so that the picture shows their colours as they are.
    void frame() {
        life->update(16, scene());
        for (auto& m : scene().materials)
            if (m.name.starts_with("samplecounter")) m.unlit = true;
        app::handOverChanges(r(), scene(), *life);
        // Recoloured parts take their materials as the game hands them over.
        if (life->liveModels.materialsAdded) r().syncMaterials(scene());
        for (const auto& [instance, materials] : life->liveModels.partMaterialChanges)
            r().setInstanceList(instance, std::vector<std::int32_t>(materials));
    }
    // A camera looking down at lot-plane (x, y) from 8 above the ground there, leaning a little
    // north: about 20 pixels a tile.
    render::Camera cameraAbove(float x, float y) {
        const auto at = life->worldPoint(x, y, 1, scene());
        render::Camera camera;
        camera.target = at;
        camera.eye = {at[0], at[1] - 1, at[2] + 8};
        camera.verticalFov = 0.4f;
        camera.far = 100;
        return camera;
    }
    // The colour at lot-plane (x, y) in the picture taken above (x0, y0).
    std::array<int, 4> colourAt(float x0, float y0, float x, float y) {
        const auto camera = cameraAbove(x0, y0);
        const auto pic = r().drawPicture(camera, kSide, kSide);
        EXPECT_TRUE(pic);
        if (!pic) return {};
        const auto p = camera.project(int(kSide), int(kSide), life->worldPoint(x, y, 1, scene()));
        EXPECT_TRUE(p[0] >= 0 && p[0] < kSide && p[1] >= 0 && p[1] < kSide) << x << ", " << y;
        if (!(p[0] >= 0 && p[0] < kSide && p[1] >= 0 && p[1] < kSide)) return {};
        return pixelAt(*pic, unsigned(p[0]), unsigned(p[1]));
    }
    std::int16_t buy(std::uint32_t guid, float x, float y) {
        const auto id = life->createObject(guid);
        EXPECT_TRUE(id);
        if (!id) return 0;
        app::LotLife::PlaceTarget t;
        t.x = x;
        t.y = y;
        t.level = 1;
        life->relocateObject(*id, t);
        return static_cast<std::int16_t>(*id);
    }

    static TempFolder* folder;
    static std::filesystem::path* root;
    static bool made;
    std::unique_ptr<scene::Assets> assets;
    std::unique_ptr<scene::SceneBuilder> builder;
    std::unique_ptr<app::LotLife> life;
    scene::ScenePose pose;
    const std::vector<std::uint8_t> everyInstance;
};
TempFolder* LotPreviewsGpu::folder = nullptr;
std::filesystem::path* LotPreviewsGpu::root = nullptr;
bool LotPreviewsGpu::made = false;

void expectNear(const std::array<int, 4>& got, const std::array<int, 4>& want, int tolerance, const char* what) {
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << ", channel " << c;
}

TEST_F(LotPreviewsGpu, TheDesignToolsFlatColourShowsTheNextFrameAndTheKeptLookComesBack) {
    const std::int16_t counter = buy(kCounter, 3.5f, 3.5f);
    ASSERT_NE(counter, 0);
    frame();
    expectNear(colourAt(3.5f, 3.5f, 3.5f, 3.5f), kOak, 6, "as bought");

    life->keepDesign(counter);
    const std::vector<content::RecolourCatalog::Choice> cyan{
        {"samplecounter_cres", "body", "samplecounter_body_cyan", "cyan"}};
    life->setDesign(counter, cyan);
    frame();
    expectNear(colourAt(3.5f, 3.5f, 3.5f, 3.5f), kCyan, 6, "the recolour");

    life->restoreKeptDesign();
    frame();
    expectNear(colourAt(3.5f, 3.5f, 3.5f, 3.5f), kOak, 6, "the kept look");
}

TEST_F(LotPreviewsGpu, TheHeldTableShowsGoodIconsUnderBothTilesAndBadOnesWhenItDoesntFit) {
    const std::int16_t table = buy(kTable, 7.5f, 3.5f);
    ASSERT_NE(table, 0);
    ASSERT_EQ(life->groupOf(table).size(), 2u);
    life->heldObjectId = static_cast<std::uint32_t>(table);
    for (const bool fits : {true, false}) {
        life->heldObjectFits = fits;
        frame();
        // Beside the lead's post, and in the middle of the second tile.
        for (const auto& [x, y] : {std::pair{7.85f, 3.5f}, std::pair{7.5f, 4.5f}}) {
            const auto c = colourAt(7.5f, 4.0f, x, y);
            if (fits) {
                EXPECT_GT(c[1], c[0] + 60) << "green at " << x << ", " << y;
                EXPECT_GT(c[1], c[2] + 60) << "green at " << x << ", " << y;
            } else {
                EXPECT_GT(c[0], c[1] + 60) << "red at " << x << ", " << y;
                EXPECT_GT(c[0], c[2] + 60) << "red at " << x << ", " << y;
            }
        }
    }
}

TEST_F(LotPreviewsGpu, TheDeckBoxIsYellowishWhereItMayStandAndRedWhereItMayNot) {
    const auto ground = colourAt(6.5f, 6.5f, 6.5f, 6.5f);
    // The box stands on the floor, at the floor height there.
    ASSERT_TRUE(scene().floorHeight);
    const float bottom = scene().floorHeight(1, 6.5f, 6.5f);
    for (const bool placeable : {true, false}) {
        // Its cube's y edge along the lot's x, its x edge along the lot's y.
        life->deckPreview = {6, 6, 1, 0, 0, 1, bottom, bottom + 0.5f, 1, placeable, true};
        frame();
        const auto c = colourAt(6.5f, 6.5f, 6.5f, 6.5f);
        EXPECT_NE(c, ground) << "the box is translucent, not missing";
        if (placeable) {
            EXPECT_GT(c[0], c[2] + 30) << "yellowish";
            EXPECT_GT(c[1], c[2] + 30) << "yellowish";
            EXPECT_LT(std::abs(c[0] - c[1]), 40) << "yellowish";
        } else {
            EXPECT_GT(c[0], c[1] + 60) << "red";
            EXPECT_GT(c[0], c[2] + 60) << "red";
        }
    }
}

TEST_F(LotPreviewsGpu, LevelTilesAreGreenWhereTheyMayBeLevelledAndRedWhereNot) {
    life->levelTiles = {{3, 6, {0, 0, 0, 0}, 1, 15, 0}, {4, 6, {0, 0, 0, 0}, 1, 15, 1}};
    life->levelTilesLevel = 1;
    life->levelTilesChanged = true;
    frame();
    const auto green = colourAt(4.0f, 6.5f, 3.5f, 6.5f), red = colourAt(4.0f, 6.5f, 4.5f, 6.5f);
    EXPECT_GT(green[1], green[0] + 100);
    EXPECT_GT(green[1], green[2] + 100);
    EXPECT_GT(red[0], red[1] + 100);
    EXPECT_GT(red[0], red[2] + 100);
}

} // namespace
} // namespace ts2::test

/*
 * Checks pond water from the depth curve up to the finished scene instance. The first two tests
 * call the free functions on small grids made in code, with the ground passed as a callback. The
 * last one puts a pool into the scene before the pond pass runs, since that pass joins its own box
 * with the box of water already there and rewrites both.
 */
#include "scene/lot_scene.hpp"

#include "lot_model.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

// Pairs of depth and opacity out of 255, by rising depth. Depth 1.0 appears twice, so the curve
// jumps there from 100 to 120; the last value passes 255 to exercise the clamp.
const std::vector<std::pair<float, float>> kCurve{{0.0f, 0.0f}, {1.0f, 100.0f}, {1.0f, 120.0f}, {2.0f, 300.0f}};

struct Fixture {
    scenetest::FixtureInstall install;
    Assets assets;
    SceneBuilder builder;
    // The comma expression writes the empty install before install() reads it. Member order
    // matters: assets is built from install, and builder from assets.
    Fixture() : assets((install.write({}), install.install())), builder(assets) { assets.waterAlphaCurve = kCurve; }
};

} // namespace

TEST(PondWater, OpacityFollowsTheCurve) {
    const std::vector<std::pair<float, float>> cases{
        {-1.0f, 0.0f}, {0.5f, 50.0f / 255.0f}, {1.0f, 100.0f / 255.0f}, {1.5f, 210.0f / 255.0f}, {9.0f, 1.0f}};
    // Depth 1.0 takes the first of its two points; 1.5 lies halfway from 120 to 300, which gives
    // 210. Past the end the curve holds 300, clamped to 1.
    for (const auto& [depth, expected] : cases) EXPECT_FLOAT_EQ(opacityAt(depth, kCurve), expected) << depth;
    EXPECT_EQ(opacityAt(0.5f, {{0.0f, -50.0f}, {1.0f, -10.0f}}), 0.0f);
    EXPECT_EQ(opacityAt(0.5f, {}), 0.0f);
}

TEST(PondWater, SheetSharesCornersAndSkipsDryCells) {
    // Three cells in a row; the last one's ground stands above its water everywhere.
    const auto water = lotmodel::floatArray(4, 2, [](int, int) { return 1.0f; });
    // Depth is water minus ground: 1 at x 0 and 1, 0 at x 2, -1 at x 3. The third cell therefore
    // has no corner with positive depth.
    const CornerHeight ground = [](int x, int) { return x >= 3 ? 2.0f : (x == 2 ? 1.0f : 0.0f); };
    const auto surface = pondSurface(water, ground, kCurve);
    EXPECT_EQ(surface.positions.size() / 3, 6u + 2u); // six corners, two centres
    EXPECT_EQ(surface.indices.size(), 2u * 4u * 3u);
    EXPECT_EQ(surface.opacities.size(), surface.positions.size() / 3);
    EXPECT_FLOAT_EQ(surface.opacities[0], 100.0f / 255.0f); // depth 1 at corner (0, 0)
    EXPECT_TRUE(pondSurface(water, ground, {}).indices.empty());
    // A grid one corner wide encloses no cell, so there is nothing to draw.
    EXPECT_TRUE(pondSurface(lotmodel::floatArray(1, 5, [](int, int) { return 1.0f; }), ground, kCurve).indices.empty());
    // The pond shapes take the highest water over wet corners, else the grid's own value.
    EXPECT_FLOAT_EQ(pondWaterHeight(water, ground, 0.5f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(pondWaterHeight(
                        water, [](int, int) { return 5.0f; }, 0.5f, 0.5f),
                    1.0f);
    EXPECT_FLOAT_EQ(pondWaterHeight(water, ground, 50.5f, 0.5f), 0.0f);
}

TEST(PondWater, PondsAsPoolsShareTheirBoxWithPools) {
    Fixture f;
    f.builder.poolStylePonds = true;
    content::Lot lot = lotmodel::flatLot(4);
    lot.tileGrids[kWaterSurfaceArray] =
        lotmodel::floatArray(5, 5, [](int x, int y) { return x <= 1 && y <= 1 ? 0.5f : -1.0f; });
    Instance pool;
    pool.waterBody = 1;
    pool.waterBox = {2, 2, -3, 3, 3, 0};
    f.builder.scene.instances.push_back(pool);
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.drawPondWater();
    ASSERT_EQ(f.builder.scene.instances.size(), 2u);
    const Instance& pond = f.builder.scene.instances[1];
    EXPECT_EQ(pond.name, "pond water");
    EXPECT_EQ(pond.kind, 2);
    EXPECT_EQ(pond.waterBody, 1);
    // The union of both bodies: the low corner 0, 0 and the top 0.5 come from the pond, the bottom
    // -3 from the pool.
    const std::array<float, 6> both{0, 0, -3, 3, 3, 0.5f};
    EXPECT_EQ(pond.waterBox, both);
    EXPECT_EQ(f.builder.scene.instances[0].waterBox, both);
    const Mesh& mesh = f.builder.scene.meshes.at(std::size_t(pond.mesh));
    EXPECT_GE(mesh.parts.size(), 1u);
    for (const auto& part : mesh.parts)
        for (const float a : part.alphas) EXPECT_LE(a, 0.9f);

    // A grid larger than any lot is left out.
    Fixture g;
    g.builder.poolStylePonds = true;
    lot.tileGrids[kWaterSurfaceArray] = lotmodel::floatArray(258, 3, [](int, int) { return 0.5f; });
    LotSceneBuilder large(g.builder, lot, "lot", false);
    large.drawPondWater();
    EXPECT_TRUE(g.builder.scene.instances.empty());
}

// The lot shadow and the ground under it on a sloped lot of 3 × 5 tiles: the drawn ground's
// height sampler, the normals of the terrain grid and of the lot's corners, the cells' ground and
// the slope's own shadow; walls drawn on the sun's side of their line, fences and full walls,
// roofs, the widened inputs, the look-ups' edges and the limits.

#include "scene/ground_normals.hpp"
#include "scene/lot_shadow.hpp"
#include "scene/scene.hpp"

#include "../content/roof_records.hpp"
#include "diagnostics/log.hpp"
#include "lot_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace ts2::scene;
using lotshadow::Inputs;
using lotshadow::kNothing;

std::string recentLog() {
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    return std::string(buffer.data(), ts2::log::copyRecentLines(buffer.data(), buffer.size()));
}

// Rising 0.5 a tile along x; two levels, the upper 3 above the ground.
float slope(int level, int x, int) { return 0.5f * float(x) + 3.0f * float(level); }

ts2::content::Lot slopedLot() {
    ts2::content::Lot lot;
    lot.levelGrids[0] = lotmodel::levelGrid(3, 5, 2, 8);
    lot.levelGrids[1] = lotmodel::heightGrid(4, 6, 2, slope);
    return lot;
}

// The drawn ground of the same slope, x-major, `s` samples a tile.
Scene::DrawnGround drawnSlope(std::uint32_t s, float waterLevel = -100) {
    Scene::DrawnGround g;
    g.samplesPerTile = s;
    g.width = 3 * s + 1;
    g.height = 5 * s + 1;
    for (std::uint32_t i = 0; i < g.width; ++i)
        for (std::uint32_t j = 0; j < g.height; ++j) g.heights.push_back(0.5f * float(i) / float(s));
    g.waterLevel = waterLevel;
    return g;
}

void expectNear(const std::array<float, 3>& a, const std::array<float, 3>& b, const char* what) {
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 1e-5) << what << " channel " << c;
}

const std::array<float, 3> kSlopeNormal{-0.5f / std::sqrt(1.25f), 0, 1 / std::sqrt(1.25f)};

TEST(GroundNormals, SlopedLotHeightsAndBothNormalGrids) {
    const auto ground = drawnSlope(2);
    EXPECT_FLOAT_EQ(sampleHeight(ground, 1.5f, 2.0f), 0.75f);
    EXPECT_FLOAT_EQ(sampleHeight(ground, 1.25f, 4.9f), 0.625f);
    EXPECT_FLOAT_EQ(sampleHeight(ground, -3, 2), 0);    // clamped to the near edge
    EXPECT_FLOAT_EQ(sampleHeight(ground, 10, 2), 1.5f); // and to the far one
    EXPECT_FLOAT_EQ(sampleHeight(ground, NAN, 2), 0);

    const NormalGrid terrain = terrainNormals(ground);
    ASSERT_EQ(terrain.tilesX, 3);
    ASSERT_EQ(terrain.tilesY, 5);
    ASSERT_EQ(terrain.normals.size(), 7u * 11u);
    expectNear(terrain.normals[4 * 7 + 3], kSlopeNormal, "terrain inside");
    const auto in = lotshadow::fromLot(slopedLot(), {}, {});
    const NormalGrid lot = lotGroundNormals(in);
    ASSERT_EQ(lot.normals.size(), 4u * 6u);
    for (const auto& n : lot.normals) expectNear(n, kSlopeNormal, "lot corners");
    expectNear(sampleNormal(lot, 1.3f, 2.7f), kSlopeNormal, "sampled");
    // The far edge uses the last cell with a fraction of 1.
    expectNear(sampleNormal(lot, 3.0f, 5.0f), kSlopeNormal, "far edge");

    // Half a unit under the reference height the slope mixes half and half with straight up;
    // a full unit under it points straight up.
    const NormalGrid half = terrainNormals(drawnSlope(2, 0.5f * 1.5f + 0.5f));
    const auto& n = half.normals[4 * 7 + 3];
    const std::array<float, 3> mixed{0.5f * kSlopeNormal[0], 0, 0.5f * kSlopeNormal[2] + 0.5f};
    const float length = std::sqrt(mixed[0] * mixed[0] + mixed[2] * mixed[2]);
    expectNear(n, {mixed[0] / length, 0, mixed[2] / length}, "half under water");
    expectNear(terrainNormals(drawnSlope(2, 3.0f)).normals[4 * 7 + 3], {0, 0, 1}, "deep under water");
}

TEST(GroundNormals, UnusableGridsAreEmptyAndSampleStraightUp) {
    for (const std::uint32_t s : {0u, 17u}) {
        auto g = drawnSlope(2);
        g.samplesPerTile = s;
        EXPECT_TRUE(terrainNormals(g).normals.empty()) << s;
    }
    auto odd = drawnSlope(2);
    odd.width += 1; // not tiles × s + 1
    odd.heights.resize(std::size_t(odd.width) * odd.height);
    EXPECT_TRUE(terrainNormals(odd).normals.empty());
    EXPECT_EQ(sampleNormal(NormalGrid{}, 1, 1), (std::array<float, 3>{0, 0, 1}));
    Inputs wide = lotshadow::fromLot(slopedLot(), {}, {});
    wide.width = 300;
    EXPECT_TRUE(lotGroundNormals(wide).normals.empty());
}

TEST(LotShadow, SlopedGroundShadesItselfOnlyUnderALowSunBehindIt) {
    Inputs in = lotshadow::fromLot(slopedLot(), {}, {});
    ASSERT_EQ(in.width, 3);
    ASSERT_EQ(in.levels, 2);
    const auto drawn = std::make_shared<const Scene::DrawnGround>(drawnSlope(2));
    in.groundHeight = [drawn](float x, float y) { return sampleHeight(*drawn, x, y); };
    const auto facing = lotshadow::cast(in, {-0.6f, 0, 0.8f});
    ASSERT_EQ(facing.width, 24);
    ASSERT_EQ(facing.height, 40);
    const auto cell = [](const lotshadow::Grid& g, int cx, int cy) { return std::size_t(cy * g.width + cx); };
    EXPECT_FLOAT_EQ(facing.ground[cell(facing, 12, 20)], 0.5f * 12.5f / 8);
    EXPECT_EQ(facing.tops, facing.ground); // no floors above the ground, no walls
    EXPECT_EQ(facing.shade, facing.tops);  // the slope faces the sun
    // From the high side, lower than the slope's 27 degrees, the ground lies in its own shadow.
    const auto behind = lotshadow::cast(in, {0.97f, 0, 0.2431f});
    const std::size_t i = cell(behind, 4, 20);
    EXPECT_GT(behind.shade[i] - behind.ground[i], 0.1f);
    EXPECT_FLOAT_EQ(behind.shade[cell(behind, 23, 20)], behind.ground[cell(behind, 23, 20)]);
}

Inputs flatInputs(int size, int levels) {
    Inputs in;
    in.width = in.height = size;
    in.levels = levels;
    in.heights = [](int, int, int level) { return 3.0f * float(level); };
    return in;
}

TEST(LotShadow, WallsAreDrawnOnTheSunsSideOfTheirLine) {
    Inputs in = flatInputs(4, 1);
    in.walls.push_back({0, 2, 1, 2, 3, 0, 0});
    struct Case {
        float sunX, sunY;
        bool column15, column16;
        int firstRow, lastRow;
    };
    for (const Case c : {Case{-0.6f, 0, false, true, 7, 24}, Case{0, -0.6f, true, true, 8, 24},
                         Case{0.6f, 0, true, false, 7, 24}, Case{0, 0.6f, true, true, 7, 23}}) {
        const auto g = lotshadow::cast(in, {c.sunX, c.sunY, 0.8f});
        const auto top = [&](int cx, int cy) { return g.tops[std::size_t(cy * g.width + cx)]; };
        EXPECT_EQ(top(15, 12) == 3.0f, c.column15) << c.sunX << ", " << c.sunY;
        EXPECT_EQ(top(16, 12) == 3.0f, c.column16) << c.sunX << ", " << c.sunY;
        const int column = c.column16 ? 16 : 15;
        EXPECT_EQ(top(column, c.firstRow), 3.0f) << c.sunY;
        EXPECT_EQ(top(column, c.firstRow - 1), 0.0f) << c.sunY;
        EXPECT_EQ(top(column, c.lastRow), 3.0f) << c.sunY;
        EXPECT_EQ(top(column, c.lastRow + 1), 0.0f) << c.sunY;
    }
    // A fence of its own height 1.2; a full wall under a second level takes that level's heights.
    Inputs fence = flatInputs(4, 2);
    fence.walls.push_back({0, 1, 1, 3, 1, 1, 1.2f});
    fence.walls.push_back({0, 1, 3, 3, 3, 0, 0});
    const auto g = lotshadow::cast(fence, {0, -0.6f, 0.8f});
    EXPECT_FLOAT_EQ(g.tops[std::size_t(8 * g.width + 12)], 1.2f);
    EXPECT_FLOAT_EQ(g.tops[std::size_t(24 * g.width + 12)], 3.0f);
    // Behind the full wall the ground lies in its shadow, falling 0.125 × 0.8 / 0.6 a cell.
    EXPECT_NEAR(g.shade[std::size_t(26 * g.width + 12)], 3.0f - 2 * (0.125f * 0.8f / 0.6f), 1e-5);
}

TEST(LotShadow, RoofsRaiseTheirCellsAndFarRoofsAreLeftOut) {
    ts2::content::Lot lot = slopedLot();
    lot.roofs.push_back(rooftest::roofOf(1, 0, 1, 3, 4));
    lot.roofs.push_back(rooftest::roofOf(1, 300, 1, 303, 4, 0.5f, 2));
    const Inputs in = lotshadow::fromLot(lot, {}, {});
    ASSERT_EQ(in.roofs->size(), 1u); // the far one has broken numbers
    const auto& roof = *in.roofs->front().shape;
    const auto g = lotshadow::cast(in, {0, 0, 1});
    const int cx = 12, cy = 20;
    EXPECT_FLOAT_EQ(g.tops[std::size_t(cy * g.width + cx)], roof.heightAt(1.5f, 2.5f, roof.level));
    EXPECT_GT(g.tops[std::size_t(cy * g.width + cx)], g.ground[std::size_t(cy * g.width + cx)]);
    // The sun straight overhead shades nothing.
    for (const float s : g.shade) ASSERT_EQ(s, kNothing);
}

TEST(LotShadow, AroundLookUpsAndLimits) {
    Inputs in = flatInputs(64, 1);
    in.heights = [](int x, int y, int) { return float(x) + 100.0f * float(y); };
    in.walls.push_back({0, 1, 1, 2, 1, 0, 0});
    const Inputs wide = lotshadow::around(in, 16);
    EXPECT_EQ(wide.width, 96);
    EXPECT_EQ(wide.height, 96);
    EXPECT_FLOAT_EQ(wide.heights(0, 0, 0), 0);             // the corner repeats outwards
    EXPECT_FLOAT_EQ(wide.heights(95, 20, 0), 64 + 400.0f); // x clamped to 64, y to 4
    EXPECT_EQ(wide.walls[0].x0, 17);
    EXPECT_FLOAT_EQ(wide.roofOffset, 16);
    EXPECT_EQ(lotshadow::around(in, 0).width, 0);
    EXPECT_EQ(lotshadow::around(Inputs{}, 4).width, 0);

    lotshadow::Grid g;
    g.width = g.height = 8;
    g.shade.assign(64, 5.0f);
    EXPECT_EQ(g.shadeAt(-0.0005f, 0), 5.0f);
    EXPECT_EQ(g.shadeAt(-0.002f, 0), kNothing);
    EXPECT_EQ(g.shadeAt(NAN, 0), kNothing);
    EXPECT_EQ(g.shadeAt(1.0f, 0), kNothing);

    EXPECT_EQ(lotshadow::cast(flatInputs(4, 0), {0.6f, 0, 0.8f}).width, 0);
    EXPECT_EQ(recentLog().find("lot shadow: a lot larger"), std::string::npos);
    EXPECT_EQ(lotshadow::cast(flatInputs(257, 1), {0.6f, 0, 0.8f}).width, 0);
    EXPECT_EQ(lotshadow::cast(flatInputs(4, 17), {0.6f, 0, 0.8f}).width, 0);
    EXPECT_NE(recentLog().find("lot shadow: a lot larger than 256 tiles or 16 levels casts no shadows"),
              std::string::npos);
    Inputs far = flatInputs(4, 1);
    far.walls.push_back({0, 300, 0, 300, 2, 0, 0});
    far.walls.push_back({0, 1, 0, 1, 2, 0, 0});
    const auto kept = lotshadow::cast(far, {0.6f, 0, 0.8f});
    EXPECT_EQ(kept.tops[std::size_t(4 * kept.width + 7)], 3.0f); // the near wall still stands
    EXPECT_NE(recentLog().find("lot shadow: a wall more than 256 tiles out casts no shadow"), std::string::npos);
    EXPECT_FLOAT_EQ(lotshadow::heightAt(in, 2.5f, 0.5f, 0), 2.5f + 50.0f);
    EXPECT_FLOAT_EQ(lotshadow::heightAt(in, 2, 0, 3), 2 + 9.0f);
    EXPECT_FLOAT_EQ(lotshadow::heightAt(in, 2e6f, 0, 0), 0);
}

TEST(LotShadow, MeshHeightIsTheHighestVertexUpTo16) {
    Scene scene;
    Mesh& mesh = scene.meshes.emplace_back();
    mesh.name = "Fence_Post";
    mesh.parts.emplace_back().positions = {0, 0, 20, 0, 0, 4, 1, 1, NAN, 1, 1, 1};
    EXPECT_FLOAT_EQ(lotshadow::meshHeight(scene, "fence_post", "rail"), 4);
    EXPECT_FLOAT_EQ(lotshadow::meshHeight(scene, "", "FENCE_POST"), 4);
    EXPECT_FLOAT_EQ(lotshadow::meshHeight(scene, "other", "fence_post"), 0);
}

} // namespace

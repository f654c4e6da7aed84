/*
 * Checks how pictures become direction maps, how terrain vertices gather weighted paints and how a
 * decal is cut out of a height grid. Pictures come from flatPicture and height grids from slope,
 * so the expected bytes, ids and counts can be worked out by hand. The paint test builds one rule
 * set and runs it over flat, steep and shoreline terrain. Each test makes its own data, so their
 * order does not matter.
 */
#include "scene/incidence_paint.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2::scene;

// All four bytes of a pixel get v, the fourth included, so a map's alpha of 255 cannot simply be
// copied from a picture filled with another value.
Image flatPicture(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
    Image p;
    p.width = w;
    p.height = h;
    p.pixels.assign(std::size_t(w) * h * 4, v);
    return p;
}

// A picture needs at least two pixels each way, a full buffer, a finite bias and a scale that is
// neither 0 nor NaN; otherwise the result has no pixels. The map halves each side and drops the
// remainder, so 5 × 3 gives 2 × 1.
TEST(IncidenceMap, RefusedPictures) {
    EXPECT_FALSE(incidenceMap(flatPicture(1, 4, 9), 20, 1).hasPixels());
    EXPECT_FALSE(incidenceMap(flatPicture(4, 1, 9), 20, 1).hasPixels());
    EXPECT_FALSE(incidenceMap(flatPicture(4, 4, 9), 0, 1).hasPixels());
    EXPECT_FALSE(incidenceMap(flatPicture(4, 4, 9), NAN, 1).hasPixels());
    EXPECT_FALSE(incidenceMap(flatPicture(4, 4, 9), 20, INFINITY).hasPixels());
    Image shortPicture = flatPicture(4, 4, 9);
    shortPicture.pixels.pop_back();
    EXPECT_FALSE(incidenceMap(shortPicture, 20, 1).hasPixels());
    const Image odd = incidenceMap(flatPicture(5, 3, 9), 20, 1);
    EXPECT_EQ(odd.width, 2u);
    EXPECT_EQ(odd.height, 1u);
}

TEST(IncidenceMap, AFlatPictureFacesStraightUp) {
    // a = 20, b = 0.8: A = 0.1, base = round(0.2 × 0.1 × 255) = 5, c = 25.5²,
    // T2[0] = round(25 × 2.00784325 / 25.5) = 2, blue = 2 / 4 - 5 + 383 = 378 -> 255.
    const Image map = incidenceMap(flatPicture(4, 4, 77), 20, 0.8f);
    ASSERT_TRUE(map.hasPixels());
    for (std::size_t i = 0; i < map.pixels.size(); i += 4) {
        EXPECT_EQ(map.pixels[i], 128);
        EXPECT_EQ(map.pixels[i + 1], 128);
        EXPECT_EQ(map.pixels[i + 2], 255);
        EXPECT_EQ(map.pixels[i + 3], 255);
    }
    // A strong bias: base = round(-99 × 0.1 × 255) = -2524; T2[0] = round(2524² × 2.00784325 / 25.5).
    const Image low = incidenceMap(flatPicture(2, 2, 0), 20, 100);
    // t2 comes to about 501,600, which puts blue near 128,300 before clamping, so this case
    // exercises the upper clamp and expects 255.
    const double t2 = std::nearbyint(2524.0 * 2524.0 * 2.00784325 / 25.5);
    const double blue = std::floor(t2 / 4) + 2524 + 383;
    EXPECT_EQ(low.pixels[2], blue > 255 ? 255 : int(blue));
}

TEST(IncidenceMap, ABrightnessStepLeansAway) {
    Image p = flatPicture(2, 2, 0);
    // Byte offsets 4 and 12 are pixels 1 and 3 of the row-major 2 × 2 picture. Both rows stay
    // equal, which is why green must remain at its neutral 128 while red moves.
    for (std::size_t at : {4u, 12u}) p.pixels[at] = p.pixels[at + 1] = p.pixels[at + 2] = 200; // the right column
    const Image map = incidenceMap(p, 20, 1);
    EXPECT_GT(map.pixels[0], 128); // brighter to the right
    EXPECT_EQ(map.pixels[1], 128);
}

TEST(IncidenceMap, ExtremeScalesSaturateInsteadOfOverflowing) {
    Image p = flatPicture(4, 4, 0);
    // A stride of 8 bytes touches every second pixel, so columns 0 and 2 of each row hold the
    // largest possible step in the first channel.
    for (std::size_t i = 0; i < p.pixels.size(); i += 8) p.pixels[i] = 255;
    for (float scale : {1e-30f, 1e-7f, 1e30f, 3.4e38f})
        for (float bias : {-1e30f, 0.0f, 1.0f, 1e30f}) {
            const Image map = incidenceMap(p, scale, bias);
            ASSERT_TRUE(map.hasPixels()) << scale << " " << bias;
            for (std::size_t i = 3; i < map.pixels.size(); i += 4) EXPECT_EQ(map.pixels[i], 255);
        }
    // A tiny scale: gradients saturate to the ends, the blue to its clamp.
    const Image tiny = incidenceMap(p, 1e-30f, 0);
    EXPECT_TRUE(tiny.pixels[0] == 0 || tiny.pixels[0] == 255 || tiny.pixels[0] == 128);
}

TEST(PaintLayers, AddingLayers) {
    PaintLayers l;
    addLayer(l, 3, 0.5f);
    addLayer(l, 3, 0.2f);
    EXPECT_EQ(l.ids[0], 3);
    EXPECT_EQ(l.weights[0], 128); // the larger kept: int(0.5 × 255 + 1)
    // By the same formula the slots now hold 128, 26 and 77. A strength of 0.05 gives 13 and loses
    // to 26, while 0.2 gives 52 and takes over that slot in place; the slots are not sorted.
    addLayer(l, 4, 0.1f);
    addLayer(l, 5, 0.3f);
    addLayer(l, 6, 0.05f); // weaker than all: nothing changes
    EXPECT_EQ(l.ids, (std::array<std::uint8_t, 3>{3, 4, 5}));
    addLayer(l, 7, 0.2f); // replaces the weakest, id 4
    EXPECT_EQ(l.ids, (std::array<std::uint8_t, 3>{3, 7, 5}));
    EXPECT_EQ(l.weights[1], 52);
}

// Heights are row-major and depend on x alone. With cells 10 wide, a rise of 30 climbs three units
// for each unit along x, while a rise of 0 is level ground.
HeightGrid slope(std::uint32_t n, float rise) {
    HeightGrid g;
    g.width = g.height = n;
    g.cellSize = 10;
    for (std::uint32_t y = 0; y < n; ++y)
        for (std::uint32_t x = 0; x < n; ++x) g.heights.push_back(rise * float(x));
    return g;
}

TEST(PaintWeights, NormalsAndPaints) {
    const auto flat = vertexNormals(slope(3, 0), 1);
    for (std::size_t i = 0; i < flat.size(); i += 3) EXPECT_NEAR(flat[i + 2], 1.0f, 1e-6f);
    const auto tilted = vertexNormals(slope(3, 1), 1);
    // Vertex 4 is the centre of the 3 × 3 grid, and each normal takes three floats.
    EXPECT_LT(tilted[4 * 3 + 0], 0.0f); // rising along x leans back along -x

    ts2::content::TerrainTunables rules;
    rules.paints[1] = {1.0f, "grass", 1, "", {{0, 1}, {20, 0}}};
    rules.paints[2] = {1.0f, "sand", 1, "", {{0, 1}, {10, 0}}};
    rules.paints[3] = {1.0f, "rock", 1, "", {}};
    ts2::content::TerrainTypeInfo type;
    type.cliffPaint = 3;
    type.beachPaint = 2;
    // Filling the whole paint map with id 1 makes grass the expected first layer wherever neither
    // the cliff nor the beach paint takes over.
    for (auto& row : type.paintMap) row.fill(1);
    rules.terrainTypes["Temperate"] = type;

    // No rules exist under "Desert", so every vertex must keep its default, empty layers.
    PaintTerrain terrain{slope(8, 0), -10, "Desert"};
    const auto none = paintWeights(terrain, rules, 1, {}, {});
    for (const auto& l : none.layers) EXPECT_EQ(l, PaintLayers{});
    terrain.type = "Temperate";
    const auto painted = paintWeights(terrain, rules, 1, {}, {});
    ASSERT_EQ(painted.layers.size(), 64u);
    for (const auto& l : painted.layers) {
        EXPECT_EQ(l.ids[0], 1);
        EXPECT_LE(l.weights[0] + l.weights[1] + l.weights[2], 250);
    }
    // A steep slope takes the cliff paint.
    PaintTerrain cliff{slope(8, 30), -10, "Temperate"};
    const auto steep = paintWeights(cliff, rules, 1, {}, {});
    EXPECT_EQ(steep.layers[3 * 8 + 3].ids[0], 3);
    // At the water's edge the beach paint.
    PaintTerrain shore{slope(8, 0), 0, "Temperate"};
    // Only the first column drops below 0; the rest sits exactly at it. The vertex checked below
    // is at x = 1, right beside the drowned column.
    for (std::uint32_t y = 0; y < 8; ++y) shore.grid.heights[y * 8] = -1;
    const auto beach = paintWeights(shore, rules, 1, {}, {});
    EXPECT_EQ(beach.layers[3 * 8 + 1].ids[0], 2);
}

TEST(DecalMesh, CutsTheCellsUnderTheDecal) {
    const HeightGrid g = slope(5, 0);
    // A zero size, a last argument of 200 and a NaN angle each give an empty mesh.
    EXPECT_TRUE(decalMesh(g, 20, 20, 0, 0, 7, 1).indices.empty());
    EXPECT_TRUE(decalMesh(g, 20, 20, 10, 0, 7, 200).indices.empty());
    EXPECT_TRUE(decalMesh(g, 20, 20, 10, NAN, 7, 1).indices.empty());
    const DecalMesh m = decalMesh(g, 20, 20, 5, 0, 7, 1);
    EXPECT_EQ(m.id, 7u);
    EXPECT_EQ(m.indices.size(), 4u * 6); // the four cells around the centre
    // Vertices are not shared between triangles: each index has its own three position floats and
    // two uv floats.
    EXPECT_EQ(m.positions.size(), m.indices.size() * 3);
    EXPECT_EQ(m.uvs.size(), m.indices.size() * 2);
    // Over the grid's corner only cells inside it.
    const DecalMesh corner = decalMesh(g, 0, 0, 5, 0.125f, 1, 1);
    // Three of the four cells around (0, 0) would lie off the grid, which leaves one cell of two
    // triangles.
    EXPECT_EQ(corner.indices.size(), 6u);
    for (std::size_t i = 0; i < corner.positions.size(); i += 3) EXPECT_GE(corner.positions[i], 0.0f);
}

} // namespace

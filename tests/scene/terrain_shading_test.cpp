// The sun's shadow over a height grid and the neighborhood terrain's light-map picture: shadow
// heights falling behind a spike, the sideways shift, the suns that shade nothing, the look-up
// by the tilted normal with its double rounding, and the grids and light maps that give the
// empty picture, a light map shorter than its sizes among them.

#include "scene/terrain_shading.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2::scene;

constexpr float kNone = -1000.0f;

TEST(SunVisibility, ShadowFallsOneUnitAVertexBehindASpikeAndShiftsSideways) {
    std::vector<float> heights(10 * 3, 0.0f);
    heights[1 * 10 + 7] = 10; // row 1, column 7
    const auto shade = sunVisibility(heights, 10, 3, {0.70710678f, 0, 0.70710678f}, 1.0);
    for (int x = 0; x <= 7; ++x) EXPECT_FLOAT_EQ(shade[1 * 10 + x], std::max(0.0f, 10.0f - float(7 - x))) << x;
    EXPECT_FLOAT_EQ(shade[1 * 10 + 9], 0); // on the sun's side: its own height
    EXPECT_FLOAT_EQ(shade[0 * 10 + 5], 0); // another line: untouched
    // With |minor| = |major| the shadow moves one full line per step.
    std::vector<float> diagonal(6 * 6, 0.0f);
    diagonal[5 * 6 + 5] = 10;
    const auto shifted = sunVisibility(diagonal, 6, 6, {0.5f, 0.5f, 0.70710678f}, 1.0);
    const float drop = float(0.70710678 / 0.5);
    EXPECT_FLOAT_EQ(shifted[4 * 6 + 4], 10 - drop);
    EXPECT_NEAR(shifted[3 * 6 + 3], 10 - 2 * drop, 1e-5);
    EXPECT_FLOAT_EQ(shifted[3 * 6 + 4], 0);
    // The line at the far edge keeps its own shadow: it is not shifted away.
    EXPECT_FLOAT_EQ(shifted[5 * 6 + 4], 10 - drop);
}

TEST(SunVisibility, SunsThatShadeNothingAndGridsOfTheWrongSize) {
    const std::vector<float> flat(16, 2.0f);
    struct Case {
        const char* what;
        std::array<float, 3> sun;
        std::uint32_t a, b;
        bool shaded;
    };
    for (const Case c :
         {Case{"below the horizon", {0.7f, 0, -0.1f}, 4, 4, false},
          Case{"overhead", {0.0005f, 0.0005f, 1}, 4, 4, false}, Case{"wrong size", {0.7f, 0, 0.7f}, 3, 4, false},
          Case{"no width", {0.7f, 0, 0.7f}, 0, 4, false}, Case{"low sun", {0.7f, 0, 0.7f}, 4, 4, true}}) {
        const auto shade = sunVisibility(flat, c.a, c.b, c.sun, 1.0);
        ASSERT_EQ(shade.size(), flat.size()) << c.what;
        // A flat grid shades nothing: every vertex keeps its own height.
        for (const float s : shade) EXPECT_FLOAT_EQ(s, c.shaded ? 2.0f : kNone) << c.what;
    }
}

TEST(ShadeTerrain, LooksTheColourUpByTheNormalWithTwoRoundings) {
    TerrainLighting lighting;
    lighting.lightMap.width = lighting.lightMap.height = 4;
    lighting.lightMap.pixels.assign(64, 0);
    const auto texel = [&](int column, int row) {
        return &lighting.lightMap.pixels[std::size_t(row * 4 + column) * 4];
    };
    texel(2, 2)[0] = 128, texel(2, 2)[1] = 200, texel(2, 2)[2] = 255; // straight up
    texel(0, 2)[0] = 64;                                              // x = -1 and, masked, x = +1
    std::vector<float> heights(9, 0.0f), normals;
    for (int i = 0; i < 9; ++i) normals.insert(normals.end(), {0, 0, 1});
    normals[0] = 1, normals[2] = 0; // vertex 0 faces +x: column 4, masked to 0
    const Image picture = shadeTerrain(3, 3, heights, normals, 1, lighting);
    ASSERT_TRUE(picture.hasPixels());
    EXPECT_EQ(picture.width, 2u);
    EXPECT_EQ((std::vector<std::uint8_t>(picture.pixels.begin() + 4, picture.pixels.begin() + 8)),
              (std::vector<std::uint8_t>{130, 202, 255, 255}));
    EXPECT_EQ(picture.pixels[0], 64);
    lighting.color = {0.5f, 0, 2};
    const Image tinted = shadeTerrain(3, 3, heights, normals, 1, lighting);
    EXPECT_EQ(tinted.pixels[4], 65);
    EXPECT_EQ(tinted.pixels[5], 0);
    EXPECT_EQ(tinted.pixels[6], 255);
    EXPECT_EQ(shadeNeighborhoodTerrain(lighting), (std::array<float, 3>{65 / 255.0f, 0, 1}));
}

TEST(ShadeTerrain, ShadedVerticesTiltAwayFromTheSun) {
    TerrainLighting lighting;
    lighting.sun = {0.70710678f, 0, 0.70710678f};
    lighting.shadowStrength = 1;
    lighting.lightMap.width = lighting.lightMap.height = 8;
    lighting.lightMap.pixels.assign(256, 0);
    for (int column = 0; column < 8; ++column) lighting.lightMap.pixels[std::size_t(4 * 8 + column) * 4] = 10 * column;
    std::vector<float> heights(5 * 2, 0.0f), normals;
    heights[4] = 3;
    for (int i = 0; i < 10; ++i) normals.insert(normals.end(), {0, 0, 1});
    const Image picture = shadeTerrain(5, 2, heights, normals, 1, lighting);
    ASSERT_TRUE(picture.hasPixels());
    // Vertex 3 lies 2 under the shadow: its normal leans towards -x, to a column left of the middle.
    EXPECT_LT(picture.pixels[3 * 4], 40);
    EXPECT_EQ(picture.pixels[0], 40); // vertex 0: 3 - 4 = out of the shadow
}

TEST(ShadeTerrain, EmptyPictureForBadGridsAndALightMapShorterThanItsSizes) {
    TerrainLighting lighting;
    lighting.lightMap.width = lighting.lightMap.height = 4;
    lighting.lightMap.pixels.assign(64, 255);
    struct Case {
        std::uint32_t a, b;
        std::size_t heights, normals, mapBytes;
    };
    for (const Case c : {Case{1, 3, 3, 9, 64}, Case{4, 1, 4, 12, 64}, Case{4, 3, 11, 36, 64}, Case{4, 3, 12, 12, 64},
                         Case{4, 3, 12, 36, 60}, Case{4, 3, 12, 36, 0}}) {
        TerrainLighting l = lighting;
        l.lightMap.pixels.resize(c.mapBytes);
        EXPECT_FALSE(
            shadeTerrain(c.a, c.b, std::vector<float>(c.heights), std::vector<float>(c.normals), 10, l).hasPixels())
            << c.a << " x " << c.b << ", map " << c.mapBytes;
    }
    TerrainLighting none;
    EXPECT_EQ(shadeNeighborhoodTerrain(none), (std::array<float, 3>{1, 1, 1}));
}

} // namespace

// The terrain's light-map picture: one texel per quad of the height grid grey at the lighting colour's mean,
// nothing for grids of the wrong size.

#include "scene/terrain_shading.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TerrainShading, OneGreyTexelPerQuadAtTheLightingsBrightness) {
    ts2::scene::TerrainLighting lighting;
    lighting.color = {1, 0.5f, 0};
    const std::vector<float> heights(12, 0), normals(36, 0);
    const ts2::scene::Image picture = ts2::scene::shadeTerrain(4, 3, heights, normals, 10, lighting);
    ASSERT_TRUE(picture.hasPixels());
    EXPECT_EQ(picture.width, 3u);
    EXPECT_EQ(picture.height, 2u);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
        EXPECT_EQ((std::vector<std::uint8_t>(picture.pixels.begin() + i, picture.pixels.begin() + i + 4)),
                  (std::vector<std::uint8_t>{128, 128, 128, 255}));
    struct Case {
        std::uint32_t a, b;
        std::size_t heights, normals;
    };
    for (const Case c : {Case{1, 3, 3, 9}, Case{4, 1, 4, 12}, Case{4, 3, 11, 36}, Case{4, 3, 12, 12}})
        EXPECT_FALSE(ts2::scene::shadeTerrain(c.a, c.b, std::vector<float>(c.heights), std::vector<float>(c.normals),
                                              10, lighting)
                         .hasPixels())
            << c.a << " x " << c.b;
}

} // namespace

/*
 * These tests build lit ground cells from a lot's light maps with buildLitGround and read colours
 * back at points with groundColorAt. One helper makes a scene whose light map has a single flat
 * colour, the other the callbacks for floors, heights and open sky, so expected values can be
 * worked out by hand. The cases cover cell values and level lookup, inputs that give no levels,
 * and the entries made for lit wall faces.
 */
#include "scene/lit_ground.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

using namespace ts2::scene;

namespace {

// Both level entries share texture 0, whose texels are 0.2, 0.4 and 0.6 of full. The side is in
// texels: 16 gives four cells over two tiles, so a tile takes 8 texels and a cell 4.
Scene lightMapScene(std::uint32_t side, std::int32_t firstLevel) {
    Scene scene;
    Image map;
    map.width = map.height = side;
    for (std::uint32_t i = 0; i < side * side; ++i) map.pixels.insert(map.pixels.end(), {51, 102, 153, 255});
    scene.textures.push_back(map);
    scene.lotLightMaps = LotLightMaps{};
    scene.lotLightMaps->levelTextures = {0, 0};
    scene.lotLightMaps->firstLevel = firstLevel;
    return scene;
}

LitGroundInputs outdoors() {
    LitGroundInputs in;
    in.floorColor = [](int, int x, int, int) -> std::optional<std::array<float, 3>> {
        if (x == 1) return std::nullopt; // the second tile column has no floor
        return std::array<float, 3>{1, 1, 1};
    };
    in.cornerHeight = [](int level, int, int) { return static_cast<float>(level) * 3.0f; };
    in.outside = [](int, int, int, int) { return true; };
    in.sunColor = {1, 1, 1};
    in.strength = 1.3f;
    return in;
}

} // namespace

TEST(LitGround, CellsFromLightMaps) {
    const Scene scene = lightMapScene(16, 0);
    const LitGround lit = buildLitGround(scene, outdoors());
    EXPECT_EQ(lit.width, 4);
    EXPECT_EQ(lit.height, 4);
    EXPECT_EQ(lit.levels, 2);
    EXPECT_EQ(lit.strength, 1.3f);
    // Outside under full sun: all the light is direct.
    EXPECT_NEAR(lit.direct[0][0], 0.4f, 1e-5f);
    EXPECT_NEAR(lit.direct[0][2], 1.0f, 1e-5f); // blue 1.2 capped by the sun colour
    EXPECT_EQ(lit.direct[2][3], -10000.0f);     // no floor on tile column 1
    const auto colour = groundColorAt(lit, 0.25f, 0.25f, 0.0f);
    EXPECT_NEAR(colour[0], 0.4f, 1e-5f);
    EXPECT_FALSE(lit.indoorAt(0.25f, 0.25f, 0.0f));
    // The four half-tile cells cover x from 0 up to, but not including, 2. Points outside give
    // black, not the nearest cell's colour.
    EXPECT_EQ(groundColorAt(lit, -0.1f, 0.25f, 0), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(groundColorAt(lit, 2.0f, 0.25f, 0), (std::array<float, 3>{0, 0, 0}));
    // Level 1 lies at 3: a point 0.04 below it still finds it, 0.06 below finds level 0.
    EXPECT_NE(groundColorAt(lit, 0.25f, 0.25f, 2.96f)[0], 0.0f);
    // Both levels come from the same map, so a marker value is needed to tell which one a lookup
    // reached.
    LitGround marked = lit;
    marked.ground[marked.ground.size() / 2][0] = 9; // level 1, cell 0
    EXPECT_EQ(groundColorAt(marked, 0.25f, 0.25f, 2.96f)[0], 9.0f);
    EXPECT_NE(groundColorAt(marked, 0.25f, 0.25f, 2.94f)[0], 9.0f);
}

TEST(LitGround, UnusableInputs) {
    EXPECT_EQ(buildLitGround(Scene{}, outdoors()).levels, 0);
    EXPECT_EQ(buildLitGround(lightMapScene(16, 0), LitGroundInputs{}).levels, 0);
    // An entry for level -1 is passed over.
    EXPECT_EQ(buildLitGround(lightMapScene(16, -1), outdoors()).levels, 1);
    EXPECT_EQ(buildLitGround(lightMapScene(2048, 0), outdoors()).levels, 0);
    setBounceLight(true);
    EXPECT_TRUE(bounceLight());
}

TEST(LitGround, LoneLitWallFaceEndsAtZero) {
    Scene scene = lightMapScene(16, 0);
    scene.lotLightMaps->wallAtlas = 0;
    // The key is the level and the wall's two ends, so it fits the one-tile wall from (1, 1) to
    // (2, 1) but not the longer one.
    scene.lotLightMaps->wallFaces[{0, 1, 1, 2, 1}] = {0, 0, 4, 4};
    scene.walls = std::make_shared<LotWalls>();
    LotWall wall;
    wall.x0 = 1;
    wall.y0 = 1;
    wall.x1 = 2;
    wall.y1 = 1;
    wall.top0 = wall.top1 = 3;
    wall.frontShown = true;
    wall.rightCovering = "paint";
    LotWall longWall = wall;
    longWall.x1 = 3;
    scene.walls->records = {wall, longWall};
    LitGroundInputs in = outdoors();
    in.coveringColor = [](const std::string&) { return std::array<float, 3>{1, 1, 1}; };
    const LitGround lit = buildLitGround(scene, in);
    // Two tiles each way have 3 by 3 corners, so two levels hold 6 * 3 * 3 * 2 = 108 entries, and
    // corner (1, 1) starts at (1 * 3 + 1) * 3 = 12.
    const int w2 = lit.width / 2 + 1, h2 = lit.height / 2 + 1;
    ASSERT_EQ(lit.walls.size(), static_cast<std::size_t>(6 * w2 * h2 * lit.levels));
    const std::size_t base = static_cast<std::size_t>((1 * w2 + 1) * 3);
    EXPECT_EQ(lit.walls[base], (std::array<float, 4>{0, 3, 1, 0}));
    EXPECT_EQ(lit.walls[base + 2], (std::array<float, 4>{0, 0, 0, 1})); // its value minus its own mean
    std::size_t marked = 0;
    for (std::size_t i = 0; i < lit.walls.size(); i += 3) marked += lit.walls[i][2] > 0 ? 1 : 0;
    EXPECT_EQ(marked, 1u); // the two-tile wall adds nothing
}

// A neighbor's house set on the neighborhood ground: the terrain's height under a point, the walls
// that close the gap under the lot's edges, the ground cut away where other lots stand, and the
// images shared by name.

#include "app/game/neighbor_houses.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::scene::PaintedTerrain;
using ts2::scene::Scene;
using ts2::scene::Transform;

// A 3 x 3 grid of 10-unit cells whose heights rise by 1 along x and by 10 along y.
PaintedTerrain slope() {
    PaintedTerrain t;
    t.width = t.height = 3;
    t.cellSize = 10;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) t.heights.push_back(static_cast<float>(i + 10 * j));
    return t;
}

TEST(NeighborHouses, TheTerrainHeightLiesOnTheCellsTriangleAndTheGridsEdgeHoldsOutside) {
    PaintedTerrain bent = slope();
    bent.heights[4] = 50; // the middle point: the two triangles of cell (0, 0) now differ
    bent.heights[8] = 20; // the far corner
    struct Case {
        float x, y, height;
    };
    const std::vector<Case> cases = {
        {0, 0, 0},
        {5, 0, 0.5f},
        {10, 10, 50},
        {5, 2, 0.5f + (50 - 1) * 0.2f},       // below the diagonal: along x, then up the far side
        {2, 5, 10 * 0.5f + (50 - 10) * 0.2f}, // above it: along y, then along the far row
        {-30, -30, 0},                        // before the grid: its first corner
        {99, 99, 20},                         // past it: its last corner
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(app::terrainHeightAt(bent, c.x, c.y), c.height) << c.x << "," << c.y;
    PaintedTerrain thin = slope();
    thin.width = 1;
    EXPECT_EQ(app::terrainHeightAt(thin, 5, 5), 0) << "one column tells nothing";
    PaintedTerrain flat = slope();
    flat.cellSize = 0;
    EXPECT_EQ(app::terrainHeightAt(flat, 5, 5), 0);
    PaintedTerrain shortList = slope();
    shortList.heights.pop_back();
    EXPECT_EQ(app::terrainHeightAt(shortList, 5, 5), 0);
}

// A lot of 2 x 2 tiles whose ground ("terrain") is four corners at height 4, the right edge's
// corners at 6.
Scene lotWithGround() {
    Scene s;
    s.lotSize = {2, 2};
    ts2::scene::Mesh mesh;
    ts2::scene::MeshPart part;
    part.material = 3;
    part.positions = {0, 0, 4, 2, 0, 6, 2, 2, 6, 0, 2, 4};
    part.indices = {0, 1, 2, 0, 2, 3};
    mesh.parts.push_back(part);
    s.meshes.push_back(mesh);
    ts2::scene::Instance ground;
    ground.name = "terrain";
    ground.mesh = 0;
    s.instances.push_back(ground);
    return s;
}

TEST(NeighborHouses, EdgeWallsReachDownToTheNeighborhoodGroundOnBothFaces) {
    Scene s = lotWithGround();
    PaintedTerrain ground = slope();
    for (float& h : ground.heights) h = 3;
    const Transform placement = Transform::fromPositionYaw(1, 1, 10, 0);
    app::addLotEdgeWalls(s, ground, placement);
    ASSERT_EQ(s.meshes[0].parts.size(), 2u);
    const ts2::scene::MeshPart& band = s.meshes[0].parts[1];
    EXPECT_EQ(band.material, 3);
    ASSERT_EQ(band.vertexCount(), 16u) << "one quad a side";
    ASSERT_EQ(band.indices.size(), 48u);
    // The first side is y = 0 from x = 0 to 2: its tops at the lot's heights, its bottoms 0.01 below
    // the neighborhood's ground at 3, less the lot's lift of 10.
    const std::vector<float> first = {0, 0, 4, 2, 0, 6, 2, 0, -7.01f, 0, 0, -7.01f};
    for (std::size_t k = 0; k < first.size(); ++k) EXPECT_NEAR(band.positions[k], first[k], 1e-5f) << k;
    EXPECT_EQ(std::vector<std::uint32_t>(band.indices.begin(), band.indices.begin() + 12),
              (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}));
    EXPECT_FLOAT_EQ(band.uvs[2], 2.0f / 20);
    EXPECT_FLOAT_EQ(band.uvs2[2], 1.0f);

    Scene none = lotWithGround();
    none.instances[0].name = "terrain2";
    app::addLotEdgeWalls(none, ground, placement);
    EXPECT_EQ(none.meshes[0].parts.size(), 1u) << "no ground by that name";
    Scene flat = lotWithGround();
    flat.lotSize = {0, 2};
    app::addLotEdgeWalls(flat, ground, placement);
    EXPECT_EQ(flat.meshes[0].parts.size(), 1u) << "no lot extent";
}

TEST(NeighborHouses, GroundUnderAnotherLotIsCutAwayStrictlyInside) {
    const Transform placement = Transform::fromPositionYaw(100, 200, 0, 0);
    struct Case {
        std::vector<std::array<float, 4>> rectangles;
        std::vector<std::uint32_t> kept;
    };
    // The first triangle's middle lies at (101.33, 200.67), the second's at (100.67, 201.33).
    const std::vector<Case> cases = {
        {{}, {0, 1, 2, 0, 2, 3}},
        {{{101, 200, 102, 201}}, {0, 2, 3}},
        {{{90, 190, 110, 210}}, {}},
        {{{100.6667f, 201.3333f, 120, 220}}, {0, 1, 2, 0, 2, 3}}, // the middle not strictly inside
        {{{0, 0, 1, 1}, {100, 201, 101, 202}}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        Scene s = lotWithGround();
        app::cutCoveredTerrain(s, placement, c.rectangles);
        EXPECT_EQ(s.meshes[0].parts[0].indices, c.kept) << c.rectangles.size();
    }
    Scene bad = lotWithGround();
    bad.meshes[0].parts[0].indices = {0, 1, 9, 0, 2, 3};
    app::cutCoveredTerrain(bad, placement, {});
    EXPECT_EQ(bad.meshes[0].parts[0].indices, (std::vector<std::uint32_t>{0, 2, 3})) << "an index past the vertices";
}

TEST(NeighborHouses, ImagesAreSharedByName) {
    const std::map<std::string, std::uint64_t> known = {{"wall", 7}, {"floor", 2}};
    EXPECT_EQ(app::sharedImageIndices({"floor", "roof", "wall"}, known, 4), (std::vector<int>{2, -1, 7, -1}));
    EXPECT_EQ(app::sharedImageIndices({"floor", "wall"}, known, 1), (std::vector<int>{2}));
    EXPECT_TRUE(app::sharedImageIndices({"floor"}, known, 0).empty());
}

} // namespace

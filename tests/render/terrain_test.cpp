/*
 * Checks how painted terrain becomes a ground grid and a sea mesh, and that terrain whose arrays
 * don't match its size is refused. terrainProblem names the fault, while both mesh builders answer
 * the same terrain with an empty mesh.
 */
#include "render/scene_gpu.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ts2;

scene::PaintedTerrain flatTerrain(uint32_t w, uint32_t h) {
    scene::PaintedTerrain t;
    t.width = w;
    t.height = h;
    t.heights.assign(std::size_t(w) * h, 0.0f);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) t.normals.insert(t.normals.end(), {0, 0, 1});
    t.paintMapSize = 4;
    t.paintWeights.assign(16, 255);
    // Heights and normals belong to grid points, water and holes to the cells between them, one
    // fewer each way.
    t.waterCells.assign(std::size_t(w - 1) * (h - 1), 0);
    return t;
}

TEST(TerrainMeshes, GridAndSeaLeaveHolesOut) {
    auto t = flatTerrain(3, 3);
    t.waterCells = {1, 1, 0, 1};
    t.holes = {0, 1, 0, 0};
    const auto grid = render::terrainMesh(t);
    EXPECT_EQ(grid.vertices.size(), 9u * 8);
    // Three of the four cells remain, with two triangles each; the points of the hole stay among
    // the nine vertices.
    EXPECT_EQ(grid.indices.size(), 3u * 6);
    EXPECT_EQ(grid.indices[0], 0u);
    EXPECT_EQ(grid.indices[2], 4u);
    EXPECT_FLOAT_EQ(grid.vertices[8 * 4 + 0], 10.0f); // point (1, 1) at x = cellSize
    EXPECT_FLOAT_EQ(grid.vertices[8 * 4 + 7], 1.0f);  // its row
    const auto sea = render::seaMesh(t);
    EXPECT_EQ(sea.indices.size(), 2u * 6); // cells 0 and 3; cell 1 is a hole
    // Sea cells don't share corners: cells 0 and 3 meet at the middle point, yet have four
    // vertices of five floats each.
    EXPECT_EQ(sea.vertices.size(), 8u * 5);
}

TEST(TerrainMeshes, BadSizesAreNamedNotRead) {
    struct Case {
        const char* name;
        void (*spoil)(scene::PaintedTerrain&);
    };
    const Case cases[] = {
        {"zero width", [](scene::PaintedTerrain& t) { t.width = 0; }},
        {"one row", [](scene::PaintedTerrain& t) { t.height = 1; }},
        {"short heights", [](scene::PaintedTerrain& t) { t.heights.pop_back(); }},
        {"short normals", [](scene::PaintedTerrain& t) { t.normals.pop_back(); }},
        {"short water", [](scene::PaintedTerrain& t) { t.waterCells.pop_back(); }},
        {"short holes", [](scene::PaintedTerrain& t) { t.holes.assign(3, 0); }},
        {"short paint", [](scene::PaintedTerrain& t) { t.paintWeights.resize(15); }},
        {"short variants", [](scene::PaintedTerrain& t) { t.variantMapWidth = t.variantMapHeight = 2; }},
        {"huge", [](scene::PaintedTerrain& t) { t.width = t.height = 100000; }},
    };
    EXPECT_EQ(render::terrainProblem(flatTerrain(3, 3)), "");
    for (const auto& c : cases) {
        auto t = flatTerrain(3, 3);
        // The huge case would have 10,000,000,000 points, more than 32 bits can count, against
        // arrays still sized for nine.
        c.spoil(t);
        EXPECT_NE(render::terrainProblem(t), "") << c.name;
        EXPECT_TRUE(render::terrainMesh(t).indices.empty()) << c.name;
        EXPECT_TRUE(render::seaMesh(t).indices.empty()) << c.name;
    }
}

} // namespace

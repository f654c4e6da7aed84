/*
 * Checks the water, layers and tile grid drawn for a pool one tile wide. poolLot builds a lot with
 * a level under the ground and opens one tile of the ground above it; the test runs the pool pass
 * and looks up the resulting instances by name. A second builder then gets a lot without a lower
 * level and must stay empty.
 */
#include "scene/lot_scene.hpp"

#include "lot_model.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

// The textures are gathered in one package image and written last, so they are on disk before the
// test calls install() to build its Assets.
struct PoolInstall : scenetest::FixtureInstall {
    PoolInstall() {
        dbpf::PackageImage models;
        scenetest::putTexture(models, "floor-grid", 4, {255, 255, 255, 255});
        scenetest::putTexture(models, "poolShape-body-bump", 4, {128, 128, 255, 255});
        write(models);
    }
};

// A lot whose ground is level 1 above a floor level 0, with a pool of tile (2, 2) dug into it.
content::Lot poolLot() {
    // Six tiles give 7 × 7 corners, with level 0 at height 0 and level 1 at 3.0. The wall graph's
    // lowest level of -1 makes grid level 1 the ground.
    content::Lot lot = lotmodel::flatLot(6, 2);
    lotrecords::WallGraph graph;
    graph.lowestLevel = -1;
    graph.levelCount = 2;
    lot.wallGraph = graph;
    // Grid 21 holds four bytes per cell, one for each quarter of a tile. They start at 1, and the
    // loop clears the four of tile (2, 2) on level 1 while flooring the same quarters on level 0.
    auto& quarters = lot.levelGrids[21] = lotmodel::levelGrid(7, 7, 2, 4);
    for (auto& b : quarters.cells) b = std::byte{1};
    for (std::size_t q = 0; q < 4; ++q) {
        quarters.mutableCell(1, 2, 2)[q] = std::byte{0};
        lotmodel::setU16(lot.levelGrids[kFloorGridKey], 0, 2, 2, q, 3);
    }
    return lot;
}

// Gives the first instance with this name, or null. The pointer aims into the scene's vector, so
// take it after the drawing is done.
const Instance* named(const Scene& s, const std::string& name) {
    for (const auto& inst : s.instances)
        if (inst.name == name) return &inst;
    return nullptr;
}

} // namespace

TEST(LotPools, WaterBoxLayersAndGrid) {
    PoolInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    const content::Lot lot = poolLot();
    LotSceneBuilder b(builder, lot, "lot", false);
    b.drawPoolWater();
    const auto& s = builder.scene;
    const Instance* water = named(s, "pool water");
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->kind, 2);
    EXPECT_EQ(water->level, 1);
    EXPECT_EQ(water->waterBody, 1);
    // The box reaches 0.075 past tile (2, 2) on each side, from the pool floor at 0 up to the
    // ground at 3.0.
    EXPECT_EQ(water->waterBox, (std::array<float, 6>{1.925f, 1.925f, 0.0f, 3.075f, 3.075f, 3.0f}));
    const auto& mesh = s.meshes[std::size_t(water->mesh)];
    ASSERT_EQ(mesh.parts.size(), 4u); // the surface and three layers
    // The surface lies 0.25 below the ground at 3.0.
    EXPECT_FLOAT_EQ(mesh.parts[0].positions[2], 2.75f);
    const Instance* grid = named(s, "pool grid");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->kind, 7);
    // Four triangles, one per quarter of the open tile, lifted 0.004 above the ground.
    EXPECT_EQ(s.meshes[std::size_t(grid->mesh)].parts[0].indices.size(), 12u);
    EXPECT_FLOAT_EQ(s.meshes[std::size_t(grid->mesh)].parts[0].positions[2], 3.004f);

    // No level below the ground: no pool.
    SceneBuilder flat(assets);
    const content::Lot ground = lotmodel::flatLot(6, 2);
    LotSceneBuilder none(flat, ground, "lot", false);
    none.drawPoolWater();
    none.drawCurvedPoolWalls();
    EXPECT_TRUE(flat.scene.instances.empty());
}

/*
 * Checks the parts of a lot scene that are shared by its passes: floor heights, lighting, edge
 * materials, notes, published walls and the storey grid. The first test runs the whole build on a
 * lot without heights; the others call one step on a LotSceneBuilder and read its report or the
 * shared scene. Several builders may write to one SceneBuilder, and what they draw adds up in the
 * same scene.
 */
#include "scene/lot_scene.hpp"

#include "lot_model.hpp"
#include "scene/lot_levels.hpp"
#include "scene/lot_scene_roofs.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

// An install with the two floor-grid textures and nothing else.
struct GridInstall : scenetest::FixtureInstall {
    // The grid pass draws with these two textures. There is no "wall-top" here, which the edge
    // material test depends on.
    GridInstall() {
        dbpf::PackageImage models;
        scenetest::putTexture(models, "floor-grid", 4, {255, 255, 255, 255});
        scenetest::putTexture(models, "floor-grid-active", 4, {255, 255, 0, 255});
        write(models);
    }
};

// The order of the members is the order of building, and each one needs the one before it.
struct Fixture {
    GridInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
};

} // namespace

TEST(LotScene, FrameWithoutHeightsOrDayLight) {
    Fixture f;
    // Lighting is set beforehand so that the check below proves that the build clears it.
    f.builder.scene.lighting = ObjectLighting{};
    content::Lot lot = lotmodel::flatLot(4, 2);
    lot.levelGrids.erase(1);
    const auto report = buildLotScene(f.builder, lot, "lot", false);
    EXPECT_FALSE(f.builder.scene.lighting);
    EXPECT_TRUE(report.notes.empty());
    ASSERT_TRUE(f.builder.scene.floorHeight);
    // Levels count from 1 here. With the height grid gone, level 2 still stands one storey of 3.0
    // up.
    EXPECT_EQ(f.builder.scene.floorHeight(2, 1.5f, 1.5f), 3.0f);
    ASSERT_TRUE(f.builder.scene.walls);
    // Without a "wall-top" texture, wall tops take the wall edge colour.
    LotSceneBuilder again(f.builder, lot, "lot", false);
    again.edgeMaterials();
    EXPECT_GE(again.wallEdgeMaterial, 0);
    EXPECT_EQ(again.wallTopMaterial, again.wallEdgeMaterial);
}

TEST(LotScene, NotesOnlyWithTheSwitch) {
    Fixture f;
    const content::Lot lot = lotmodel::flatLot(2);
    LotSceneBuilder quiet(f.builder, lot, "lot", false);
    // The empty second argument shows up as "?" in the noted line further down.
    quiet.note(7, "", "chair", 1.5f, 2.5f, 1, 2, "no model");
    EXPECT_TRUE(quiet.report.notes.empty());
    LotSceneBuilder noisy(f.builder, lot, "lot", true);
    noisy.note(7, "", "chair", 1.5f, 2.5f, 1, 2, "no model");
    EXPECT_EQ(noisy.report.notes, std::vector<std::string>{"7 ? (chair) at 1.5 2.5 level 1 dir 2: no model"});
}

TEST(LotScene, PublishedWallsShareRoofShapes) {
    Fixture f;
    const content::Lot lot = lotmodel::flatLot(2);
    LotSceneBuilder b(f.builder, lot, "lot", false);
    // A local shape that two wall records point to. Publishing must put a single copy into the
    // scene and aim both records at it, or the scene would keep pointers to a shape that ends with
    // this test.
    RoofShape shape;
    shape.base = 3.0f;
    b.wallRecords.resize(3);
    b.wallRecords[0].roofs = {&shape};
    b.wallRecords[1].roofs = {&shape};
    b.wallRecordBase = 4;
    b.wallInstances = {1, 2};
    b.publishWalls();
    const auto& walls = *f.builder.scene.walls;
    ASSERT_EQ(walls.roofShapes.size(), 1u);
    EXPECT_EQ(walls.records[0].roofs[0], walls.roofShapes[0].get());
    EXPECT_EQ(walls.records[1].roofs[0], walls.roofShapes[0].get());
    EXPECT_EQ(walls.roofShapes[0]->base, 3.0f);
    EXPECT_EQ(walls.recordBase, 4);
    EXPECT_EQ(walls.instances, (std::vector<std::uint64_t>{1, 2}));
}

TEST(LotScene, StoreyGridOnUncoveredQuarters) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(2, 3);
    auto& floors = lot.levelGrids[kFloorGridKey];
    for (std::size_t k = 0; k < 4; ++k) lotmodel::setU16(floors, 1, 0, 0, k, 5); // tile (0, 0) floored
    lotmodel::setU16(floors, 1, 1, 0, 0, 5);                                     // two quarters of (1, 0)
    lotmodel::setU16(floors, 1, 1, 0, 1, 5);
    // Allows the grid on tiles (0, 0) and (1, 0) from level 1 up. It must be set before the draw,
    // which asks it where a floor could stand.
    f.builder.setSupportTest([](int level, int x, int y) { return level >= 1 && y == 0 && x < 2; });
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.drawStoreyGrid();
    const auto& s = f.builder.scene;
    // Level 1: two triangles on tile (1, 0); level 2: eight on the two tiles; never the ground.
    ASSERT_EQ(s.instances.size(), 4u);
    // Each drawn level adds two instances, one of kind 8 and one of kind 9, so level 2 starts at
    // index 2.
    EXPECT_EQ(s.instances[0].kind, 8);
    EXPECT_EQ(s.instances[1].kind, 9);
    EXPECT_EQ(s.instances[0].level, 1);
    EXPECT_EQ(s.meshes[std::size_t(s.instances[0].mesh)].parts[0].indices.size(), 6u);
    EXPECT_EQ(s.meshes[std::size_t(s.instances[2].mesh)].parts[0].indices.size(), 24u);
    // Two storeys of 3.0 plus a lift of 0.004.
    EXPECT_FLOAT_EQ(s.meshes[std::size_t(s.instances[2].mesh)].parts[0].positions[2], 6.004f);
    // A redraw of level 2 only.
    LotSceneBuilder redraw(f.builder, lot, "lot", false);
    redraw.redrawLevels = {2};
    redraw.drawStoreyGrid();
    // The redraw adds two instances for level 2 and leaves the earlier four in place; removing old
    // ones is not part of this step.
    ASSERT_EQ(s.instances.size(), 6u);
    EXPECT_EQ(s.instances[4].level, 2);
}

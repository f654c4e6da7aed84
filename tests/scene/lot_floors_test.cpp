/*
 * These tests check how LotSceneBuilder turns a lot's floor grids into scene meshes and light
 * maps. Each drawing test edits the level grids of a small flat lot, calls edgeMaterials and then
 * drawFloors, and looks up the resulting instances by name and level to count their triangles. A
 * tile is split into four triangular quarters, so one covered quarter adds one floor triangle. The
 * remaining tests call the quarter lookups and floorLightMaps directly.
 */
#include "scene/lot_scene.hpp"

#include "lot_model.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

struct EmptyInstall : scenetest::FixtureInstall {
    EmptyInstall() { write({}); }
};

// The member order matters: assets is initialised from install and builder from assets, so each
// must be declared after the one it uses.
struct Fixture {
    EmptyInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
};

// A 3 × 3 tile lot on two levels with covering 1 named "tile".
content::Lot coveredLot() {
    content::Lot lot = lotmodel::flatLot(3, 2);
    lot.levelGrids[kFloorGridKey] = lotmodel::levelGrid(3, 3, 2, 8);
    lot.floorPatternMap[1] = {"tile", 1};
    return lot;
}

// Returns the first match, or null when nothing of that name was drawn on the level, which some
// tests expect.
const Instance* named(const Scene& s, const std::string& name, int level) {
    for (const auto& inst : s.instances)
        if (inst.name == name && inst.level == level) return &inst;
    return nullptr;
}

// Sums over all parts of the mesh. The instance must not be null, so look it up with care when the
// piece may be absent.
std::size_t triangles(const Scene& s, const Instance* inst) {
    std::size_t n = 0;
    for (const auto& part : s.meshes[std::size_t(inst->mesh)].parts) n += part.indices.size() / 3;
    return n;
}

} // namespace

TEST(LotFloors, OneCoveredTriangleOnTheUpperStorey) {
    Fixture f;
    auto lot = coveredLot();
    lotmodel::setU16(lot.levelGrids[kFloorGridKey], 1, 1, 1, 3, 1); // triangle 0 (quarter 3) of tile (1, 1)
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.edgeMaterials();
    b.drawFloors();
    const auto& s = f.builder.scene;
    const auto* floors = named(s, "floors", 1);
    ASSERT_NE(floors, nullptr);
    EXPECT_EQ(triangles(s, floors), 1u);
    EXPECT_EQ(floors->kind, 2);
    // Floors are drawn 0.004 above their storey's height of 3, while the ceiling part keeps the
    // plain 3.0.
    EXPECT_FLOAT_EQ(s.meshes[std::size_t(floors->mesh)].parts[0].positions[2], 3.004f);
    const auto* ceilings = named(s, "ceilings", 1);
    ASSERT_NE(ceilings, nullptr);
    EXPECT_EQ(triangles(s, ceilings), 1u);
    EXPECT_EQ(ceilings->floorPart, 1);
    EXPECT_EQ(ceilings->floorPartHeight, 3.0f);
    const auto* edges = named(s, "floor edges", 1);
    ASSERT_NE(edges, nullptr);
    EXPECT_EQ(triangles(s, edges), 6u); // one outer and two inner quads
    EXPECT_EQ(edges->shading, 4);
    EXPECT_EQ(named(s, "wall edge bands", 1), nullptr);
    EXPECT_EQ(b.report.floorPieces, 1u);
    ASSERT_TRUE(s.lotLightMaps);
    EXPECT_EQ(s.lotLightMaps->levelTextures.size(), 2u);
    EXPECT_EQ(floors->lightTexture, s.lotLightMaps->levelTextures[1]);
    // A ceiling is seen from the room beneath, so it takes the light map of level 0 although its
    // instance is on level 1.
    EXPECT_EQ(ceilings->lightTexture, s.lotLightMaps->levelTextures[0]);
    // Three tiles at 8 texels each make 24; the extra texture has 4 per tile, making 12.
    EXPECT_EQ(s.textures[std::size_t(s.lotLightMaps->levelTextures[0])].width, 24u);
    EXPECT_EQ(s.textures[std::size_t(s.lotLightMaps->extraTextures[0])].width, 12u);
}

TEST(LotFloors, EmptyQuartersStagesAndWallBands) {
    Fixture f;
    auto lot = coveredLot();
    auto& cov = lot.levelGrids[kFloorGridKey];
    for (std::size_t q = 0; q < 4; ++q) lotmodel::setU16(cov, 1, 0, 0, q, 1);
    for (std::size_t q = 0; q < 4; ++q) lotmodel::setU16(cov, 0, 2, 2, q, 1);
    lot.levelGrids[21] = lotmodel::levelGrid(3, 3, 2, 4);
    auto& holes = lot.levelGrids[21];
    // A zero byte means an empty quarter, so every quarter is set to 1 before a single one is
    // cleared.
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            for (int l = 0; l < 2; ++l)
                for (auto& byte : holes.mutableCell(l, x, y)) byte = std::byte{1};
    holes.mutableCell(1, 0, 0)[0] = std::byte{0}; // quarter 0 of tile (0, 0) is empty
    lot.levelGrids[20] = lotmodel::levelGrid(3, 3, 2, 16);
    lot.levelGrids[20].mutableCell(0, 2, 2)[0] = std::byte{4}; // quarter 0 of tile (2, 2) is a stage
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.edgeMaterials();
    LotWall wall; // a thick wall along the low-x side of tile (0, 0) on the ground storey
    wall.x0 = 0, wall.y0 = 0, wall.x1 = 0, wall.y1 = 1, wall.level = 0;
    b.wallRecords = {wall};
    b.drawFloors();
    const auto& s = f.builder.scene;
    // The tile has all four quarters covered, but the empty one loses both its floor and its
    // ceiling triangle, leaving three of each.
    EXPECT_EQ(triangles(s, named(s, "floors", 1)), 3u);
    EXPECT_EQ(triangles(s, named(s, "ceilings", 1)), 3u);
    const auto* stage = named(s, "stage floors", 0);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->stageFloor, 1);
    // A stage quarter is raised by 0.75, plus the usual 0.004. It moves out of the plain floors,
    // which keep the tile's other three quarters.
    EXPECT_FLOAT_EQ(s.meshes[std::size_t(stage->mesh)].parts[0].positions[2], 0.754f);
    EXPECT_EQ(triangles(s, named(s, "floors", 0)), 3u);
    // Edges of the empty quarter are still drawn: three outer edges, one on the wall below.
    const auto* bands = named(s, "wall edge bands", 1);
    ASSERT_NE(bands, nullptr);
    EXPECT_EQ(bands->floorPart, 2);
    EXPECT_EQ(triangles(s, bands), 2u);
    // The tile's four sides make one quad each: three here, six triangles, and the fourth in the
    // bands over the wall.
    EXPECT_EQ(triangles(s, named(s, "floor edges", 1)), 6u);
}

TEST(LotFloors, QuarterTests) {
    auto quarters = lotmodel::levelGrid(4, 8, 1, 4);
    for (auto& byte : quarters.cells) byte = std::byte{1};
    quarters.mutableCell(0, 2, 5)[2] = std::byte{0};
    // The place within the tile picks the quarter: 0.9 across tile (2, 5) falls in the cleared
    // quarter 2, while 0.1 across falls in another.
    EXPECT_TRUE(noFloorAt(quarters, 0, 2.9f, 5.5f));
    EXPECT_FALSE(noFloorAt(quarters, 0, 2.1f, 5.5f));
    EXPECT_FALSE(noFloorAt(quarters, 0, -0.5f, 5.5f));
    EXPECT_FALSE(noFloorAt(quarters, 0, 4.0f, 5.5f));
    EXPECT_TRUE(floorQuarterEmpty(quarters, 0, 2, 5, 2));
    // Anything out of range counts as not empty: quarters run from 0 to 3, x must be below 4, and
    // the grid must have 4 bytes per cell.
    EXPECT_FALSE(floorQuarterEmpty(quarters, 0, 2, 5, 4));
    EXPECT_FALSE(floorQuarterEmpty(quarters, 0, 9, 5, 2));
    EXPECT_FALSE(floorQuarterEmpty(lotmodel::levelGrid(4, 8, 1, 8), 0, 2, 5, 2));
}

TEST(LotFloors, LightMapLimit) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(2);
    // At 8 texels per tile this would need five maps of 2048 by 2048, which is over the limit, so
    // no level textures are made.
    lot.levelGrids[kFloorGridKey] = lotmodel::levelGrid(256, 256, 5, 8);
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.floorLightMaps();
    EXPECT_TRUE(f.builder.scene.lotLightMaps->levelTextures.empty());
    lot.levelGrids[kFloorGridKey] = lotmodel::levelGrid(64, 32, 3, 8);
    // The empty result does not block another try, and the builder sees the lot's replaced grid,
    // giving one texture per level.
    b.floorLightMaps();
    EXPECT_EQ(f.builder.scene.lotLightMaps->levelTextures.size(), 3u);
    EXPECT_EQ(f.builder.scene.lotLightMaps->firstLevel, 0);
    b.floorLightMaps(); // once per scene
    EXPECT_EQ(f.builder.scene.lotLightMaps->levelTextures.size(), 3u);
}
